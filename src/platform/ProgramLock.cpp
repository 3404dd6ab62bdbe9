#include "ProgramLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include "Presence.h"

namespace {

struct Held {
  int fd = -1;
  QString file;
};

Held& held() {
  static Held h;
  return h;
}

QString canonicalFolder(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// An exclusive lock without waiting; EINTR is tried again.
int tryLock(int fd, int how) {
  int rc;
  do {
    rc = ::flock(fd, how | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

namespace ProgramLock {

QString LockFilePath(const QString& folder) {
  const QString dir = canonicalFolder(folder);
  // The folder itself, as every program of any user on it sees it; a
  // folder the user cannot write keeps the lock in the user's own place.
  if (::access(QFile::encodeName(dir).constData(), W_OK) == 0) return dir + QStringLiteral("/Nuvasto.lock");
  return Presence::lockFilePath(QStringLiteral("NuvastoFolder"), dir);
}

bool Acquire(const QString& folder) {
  const QString file = LockFilePath(folder);
  if (file.isEmpty()) return true;  // nowhere to keep a lock: nothing to refuse
  Held& h = held();
  if (h.fd >= 0) {
    if (h.file == file) return true;
    Release();
  }
  const QByteArray path = QFile::encodeName(file);
  // Close-on-exec: the programs started from here do not carry it on.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // a lock that cannot be made refuses no one
  if (tryLock(fd, LOCK_EX) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    ::close(fd);
    return !taken;
  }
  h.fd = fd;
  h.file = file;
  return true;
}

void Release() {
  Held& h = held();
  if (h.fd < 0) return;
  // The file stays: removing it could race with another program taking it.
  ::flock(h.fd, LOCK_UN);
  ::close(h.fd);
  h.fd = -1;
  h.file.clear();
}

bool HeldHere(const QString& folder) {
  const Held& h = held();
  return h.fd >= 0 && h.file == LockFilePath(folder);
}

bool HeldElsewhere(const QString& folder) {
  if (HeldHere(folder)) return false;
  const QString file = LockFilePath(folder);
  if (file.isEmpty()) return false;
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never made: no program holds it
  const bool elsewhere = Presence::lockedElsewhere(fd);
  ::close(fd);
  return elsewhere;
}

}  // namespace ProgramLock
