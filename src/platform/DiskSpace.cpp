/*
 * Answers disk-space queries from an installed probe when one is set, otherwise from QStorageInfo;
 * the probe lives in one function-local static.
 */
#include "DiskSpace.h"

#include <QStorageInfo>

namespace {

TDiskSpaceProbe& probe() {
  static TDiskSpaceProbe p;
  return p;
}

TDiskSpaceInfo systemDiskSpace(const QString& path) {
  const QStorageInfo info(path);
  // An unreadable or unmounted drive gives zeros.
  if (!info.isValid() || !info.isReady()) return {};
  return {static_cast<double>(info.bytesTotal()), static_cast<double>(info.bytesAvailable())};
}

}  // namespace

TDiskSpaceInfo QueryDiskSpace(const QString& path) {
  return probe() ? probe()(path) : systemDiskSpace(path);
}

void SetDiskSpaceProbe(TDiskSpaceProbe p) {
  probe() = std::move(p);
}
