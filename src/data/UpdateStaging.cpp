#include "UpdateStaging.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include "ProgramFolder.h"

namespace UpdateStaging {

namespace {

const QLatin1String kPrefix(".NuvaUpdate-");
const QLatin1String kLockName(".inuse");

QString lockPath(const QString& folder) {
  return ProgramFolder::withTrailingDelimiter(folder) + kLockName;
}

}  // namespace

QString FolderTemplate(const QString& dbFolder) {
  return ProgramFolder::withTrailingDelimiter(dbFolder) + kPrefix + QStringLiteral("XXXXXX");
}

TInUse::TInUse(const QString& stagingFolder) : m_lock(std::make_unique<QLockFile>(lockPath(stagingFolder))) {
  // Only a lock whose process is gone counts as stale, never an old one:
  // a slow download may hold its folder for a long time.
  m_lock->setStaleLockTime(0);
  m_lock->tryLock(0);
}

TInUse::~TInUse() {
  m_lock->unlock();
}

bool TInUse::Held() const {
  return m_lock->isLocked();
}

QStringList RemoveLeftovers(const QString& dbFolder) {
  QStringList removed;
  const QDir db(dbFolder);
  const QStringList folders = db.entryList(
      {kPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QString& name : folders) {
    const QString folder = db.absoluteFilePath(name);
    if (QFileInfo(folder).isSymLink()) continue;
    if (QFileInfo::exists(lockPath(folder))) {
      QLockFile lock(lockPath(folder));
      lock.setStaleLockTime(0);
      // Taken only when its owner is gone; then the folder is ours to remove.
      if (!lock.tryLock(0)) continue;
      lock.unlock();
    } else if (QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < 60) {
      continue;
    }
    if (QDir(folder).removeRecursively()) removed << name;
  }
  return removed;
}

}  // namespace UpdateStaging
