#include "Presence.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace {

QString runtimeFolder() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) return xdg;
  return QDir::tempPath();
}

}  // namespace

QString Presence::lockFilePath(const QString& className, const QString& title) {
  // Titles may hold any character; the file is named after a digest of them.
  const QByteArray key = (className + u'\n' + title).toUtf8();
  const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  return runtimeFolder() + QStringLiteral("/nuva-presence-%1-%2.lock")
                               .arg(static_cast<qulonglong>(::getuid()))
                               .arg(QString::fromLatin1(digest));
}

Presence::Presence(const QString& className, const QString& title) {
  const QByteArray path = QFile::encodeName(lockFilePath(className, title));
  // Close-on-exec: a program started from here must not carry the presence on.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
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
  const QByteArray path = QFile::encodeName(lockFilePath(className, title));
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool present = false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0)
    ::flock(fd, LOCK_UN);
  else
    present = errno == EWOULDBLOCK;
  ::close(fd);
  return present;
}
