#include "SecretFiles.h"

#include <QFile>
#include <QSaveFile>

namespace SecretFiles {

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

bool KeepOwnerOnly(const QString& filePath) {
  return QFile::exists(filePath) && QFile::setPermissions(filePath, kOwnerOnly);
}

bool WriteOwnerOnly(const QString& filePath, const QByteArray& bytes) {
  QSaveFile file(filePath);
  // The temporary file gets its mode before the first byte, so that no one
  // else can open it while it is written; the rename keeps that mode.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) ||
      file.write(bytes) != bytes.size() || !file.commit())
    return false;
  return KeepOwnerOnly(filePath);
}

}  // namespace SecretFiles
