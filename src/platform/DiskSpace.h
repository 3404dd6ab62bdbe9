#pragma once

// DiskSpace: asks the system for the total and free bytes of the drive that
// holds a path.

#include <QString>
#include <functional>

// Total and free bytes of the drive that holds a path, as the system reports
// them; both 0 when it cannot report that drive.
struct TDiskSpaceInfo {
  double total = 0;
  double free = 0;
};

TDiskSpaceInfo QueryDiskSpace(const QString& path);

// Tests put a probe of their own in (a nearly full disk, a drive that cannot
// be read); an empty one restores the system's.
using TDiskSpaceProbe = std::function<TDiskSpaceInfo(const QString& path)>;
void SetDiskSpaceProbe(TDiskSpaceProbe probe);
