#include "Presence.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// A folder no one but the user can write to: a folder (not a link, unless
// follow), owned by the user, not writable by group or others.
bool privateFolder(const QString& folder, bool follow) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(folder);
  if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's own folder below a shared one, made with mode 0700 when
// missing; empty when the name is taken by something that is not the
// user's private folder.
QString ownFolderBelow(const QString& base) {
  if (base.isEmpty() || !QFileInfo(base).isDir()) return {};
  const QString folder = base + QStringLiteral("/nuva-presence-%1").arg(static_cast<qulonglong>(::getuid()));
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) return {};
  return privateFolder(folder, false) ? folder : QString();
}

// Where the presences live: the user's runtime folder when it is private,
// else a private folder of the user's below the temporary folder, or below
// the home folder's cache when another user holds that name.
QString presenceFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && privateFolder(runtime, true)) return runtime;
  if (const QString own = ownFolderBelow(QDir::tempPath()); !own.isEmpty()) return own;
  const QString cache = QDir::homePath() + QStringLiteral("/.cache");
  QDir().mkpath(cache);
  return ownFolderBelow(cache);
}

// A lock file is used only when it is a plain file of the user's.
bool ownFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

QString Presence::lockFilePath(const QString& className, const QString& title) {
  const QString folder = presenceFolder();
  if (folder.isEmpty()) return {};
  // Titles may hold any character; the file is named after a digest of them.
  const QByteArray key = (className + u'\n' + title).toUtf8();
  const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  return folder + QStringLiteral("/nuva-presence-%1-%2.lock")
                      .arg(static_cast<qulonglong>(::getuid()))
                      .arg(QString::fromLatin1(digest));
}

Presence::Presence(const QString& className, const QString& title) {
  const QString file = lockFilePath(className, title);
  if (file.isEmpty()) return;
  const QByteArray path = QFile::encodeName(file);
  // Close-on-exec: a program started from here must not carry the presence on.
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0 && !ownFile(fd)) {
    // Not the user's: it goes, and a file of the user's takes its place.
    ::close(fd);
    ::unlink(path.constData());
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd < 0) return;
  if (!ownFile(fd)) {
    ::close(fd);
    return;
  }
  // Several instances may be present at once, so the lock is shared; a test
  // holds the exclusive lock only for an instant, so a few tries suffice.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      m_fd = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    QThread::msleep(5);
  }
  ::close(fd);
}

Presence::~Presence() {
  withdraw();
}

void Presence::withdraw() {
  if (m_fd < 0) return;
  // The file stays: removing it could race with another instance announcing.
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}

bool Presence::isPresent(const QString& className, const QString& title) {
  const QString file = lockFilePath(className, title);
  if (file.isEmpty()) return false;
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A lock file of someone else's never counts: no one fakes a presence.
  if (!ownFile(fd)) {
    ::close(fd);
    return false;
  }
  const bool present = lockedElsewhere(fd);
  ::close(fd);
  return present;
}

bool Presence::lockedElsewhere(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}
