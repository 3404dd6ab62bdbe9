#include "UpdateStaging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include "NuvaError.h"
#include "ProgramFolder.h"

namespace UpdateStaging {

namespace {

const QLatin1String kPrefix(".NuvaUpdate-");
const QLatin1String kLockName(".inuse");
const QLatin1String kRecordName(".NuvaMoveIn");
const QByteArray kRecordHeader("NuvaMoveIn 1");

QString lockPath(const QString& folder) {
  return ProgramFolder::withTrailingDelimiter(folder) + kLockName;
}

bool exists(const QString& path) {
  return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Whether two names are one file (a hard link).
bool sameFile(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A rename that replaces the target in one step.
bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Makes what was written in a folder (a new name) survive a power cut.
void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

QByteArray encodePath(const QString& path) {
  return QUrl::toPercentEncoding(path, "/");
}

QString decodePath(const QByteArray& field) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// The record: a header line, the staging folder, then one line per file
// with its three paths, TAB-separated and percent-encoded.
bool readRecord(const QString& folder, QString* staging, QList<TMoveInItem>* items) {
  QFile f(MoveInRecordPath(folder));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> lines = f.readAll().split('\n');
  if (lines.size() < 3 || lines[0] != kRecordHeader || !lines.last().isEmpty()) return false;
  *staging = decodePath(lines[1]);
  for (int i = 2; i < lines.size() - 1; ++i) {
    const QList<QByteArray> fields = lines[i].split('\t');
    if (fields.size() != 3) return false;
    TMoveInItem item{decodePath(fields[0]), decodePath(fields[1]), decodePath(fields[2])};
    if (item.prepared.isEmpty() || item.target.isEmpty()) return false;
    items->append(item);
  }
  return true;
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
  // The new files of a move-in that could not be put right yet wait there
  // for the next start.
  QString pending;
  QList<TMoveInItem> items;
  if (readRecord(dbFolder, &pending, &items)) pending = QDir::cleanPath(pending);
  const QStringList folders = db.entryList(
      {kPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QString& name : folders) {
    const QString folder = db.absoluteFilePath(name);
    if (QFileInfo(folder).isSymLink() || QDir::cleanPath(folder) == pending) continue;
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

QString MoveInRecordPath(const QString& folder) {
  return ProgramFolder::withTrailingDelimiter(folder) + kRecordName;
}

void WriteMoveInRecord(const QString& folder, const QString& stagingFolder, const QList<TMoveInItem>& items) {
  QByteArray text = kRecordHeader + '\n' + encodePath(stagingFolder) + '\n';
  for (const TMoveInItem& i : items)
    text += encodePath(i.prepared) + '\t' + encodePath(i.target) + '\t' + encodePath(i.aside) + '\n';
  // Whole or not at all: written beside, on disk, then renamed into place.
  const QString record = MoveInRecordPath(folder);
  const QString temp = record + QStringLiteral(".new");
  QFile f(temp);
  const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() &&
                       f.flush() && ::fsync(f.handle()) == 0;
  f.close();
  if (!written || !renameOver(temp, record)) {
    QFile::remove(temp);
    throw NuvaError(
        QString::fromUtf8("Im Ordner %1 kann die Aufzeichnung des Updates nicht geschrieben werden")
            .arg(QDir::toNativeSeparators(folder)));
  }
  syncFolder(QFileInfo(record).absolutePath());
}

void RemoveMoveInRecord(const QString& folder) {
  QFile::remove(MoveInRecordPath(folder));
  syncFolder(QFileInfo(MoveInRecordPath(folder)).absolutePath());
}

TMoveInRecovery CompleteInterruptedMoveIn(const QString& folder) {
  if (!exists(MoveInRecordPath(folder))) return TMoveInRecovery::None;
  QString staging;
  QList<TMoveInItem> items;
  if (!readRecord(folder, &staging, &items)) {
    // A record is renamed into place whole, so this one is no record of
    // ours: nothing can be done with it.
    RemoveMoveInRecord(folder);
    return TMoveInRecovery::None;
  }
  // The staging folder is held while the move-in is put right: a process
  // that holds it is still moving its files in.
  std::unique_ptr<QLockFile> held;
  if (!staging.isEmpty() && QFileInfo(lockPath(staging)).exists()) {
    held = std::make_unique<QLockFile>(lockPath(staging));
    held->setStaleLockTime(0);
    if (!held->tryLock(0)) return TMoveInRecovery::Running;
  }

  // Each new file is either still waiting or already in place (a rename
  // moves it in one step): then the move-in can be completed. A file is in
  // place when its new file is gone and its target is there, and the
  // replaced file, kept aside, is no longer the target.
  const auto moved = [](const TMoveInItem& i) {
    if (exists(i.prepared) || !exists(i.target)) return false;
    return i.aside.isEmpty() || (exists(i.aside) && !sameFile(i.aside, i.target));
  };
  bool complete = true;
  for (const TMoveInItem& i : std::as_const(items))
    if (!exists(i.prepared) && !moved(i)) complete = false;
  bool ok = true;
  if (complete) {
    for (const TMoveInItem& i : std::as_const(items))
      if (exists(i.prepared) && !renameOver(i.prepared, i.target)) ok = false;
  } else {
    for (const TMoveInItem& i : std::as_const(items)) {
      if (!i.aside.isEmpty() && exists(i.aside)) {
        if (!renameOver(i.aside, i.target)) ok = false;
      } else if (i.aside.isEmpty() && moved(i)) {
        // New with the move-in: it goes again.
        QFile::remove(i.target);
      }
    }
  }
  if (!ok) return TMoveInRecovery::Failed;
  RemoveMoveInRecord(folder);
  // Its staging folder has served: it goes with the lock that holds it.
  if (held && QFileInfo(staging).isDir() && !QFileInfo(staging).isSymLink())
    QDir(staging).removeRecursively();
  held.reset();
  for (const TMoveInItem& i : std::as_const(items)) {
    if (!i.aside.isEmpty()) QFile::remove(i.aside);
    // A copy prepared beside its target (another file system) goes too.
    if (!complete && QFileInfo(i.prepared).fileName().startsWith(u'.') &&
        QFileInfo(i.prepared).absolutePath() == QFileInfo(i.target).absolutePath())
      QFile::remove(i.prepared);
  }
  return complete ? TMoveInRecovery::Completed : TMoveInRecovery::Undone;
}

}  // namespace UpdateStaging
