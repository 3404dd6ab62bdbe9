// Table files as files: presence, copies checked against their source, deletion and renaming, each refused
// while a cursor has the file open.

#include "TdbFiles.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

#include "NuvaError.h"
#include "TdbConnection.h"
#include "TdbTypes.h"

namespace TdbFiles {

bool inUse(const QString& filePath) {
  return TdbConnection::isOpen(filePath);
}

bool whole(const QString& filePath) {
  QFile f(filePath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(100);
  if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return false;
  const auto be = [&head](int at, int bytes) {
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(head.at(at + i));
    return v;
  };
  const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
  const quint64 pages = be(28, 4);
  // The page count of the header holds when it was written with the last
  // change (its stamp equals the change counter).
  if (pageSize < 512 || (pages > 0 && be(92, 4) == be(24, 4) && quint64(f.size()) < pageSize * pages))
    return false;
  f.close();
  try {
    return !TdbConnection::readSchema(filePath).fields.isEmpty();
  } catch (const NuvaError&) {
    return false;
  }
}

bool present(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  const QString lowerName = fileName.toLower();
  if (lowerName.endsWith(QLatin1String(".mmo")))
    return dir.exists(fileName.chopped(4) + QStringLiteral(".dat"));
  if (!lowerName.endsWith(QLatin1String(".ind"))) return dir.exists(fileName);
  const QString index = tdbIndexBaseName(fileName);
  // Index files of the original are named after their table: look at the
  // tables whose names begin the index name first, then at all.
  QStringList tables = dir.entryList({QStringLiteral("*.dat")}, QDir::Files);
  std::stable_sort(tables.begin(), tables.end(), [&](const QString& a, const QString& b) {
    const bool pa = index.startsWith(QFileInfo(a).completeBaseName(), Qt::CaseInsensitive);
    const bool pb = index.startsWith(QFileInfo(b).completeBaseName(), Qt::CaseInsensitive);
    return pa && !pb;
  });
  for (const QString& t : tables) {
    try {
      for (const auto& i : TdbConnection::readSchema(dir.filePath(t)).indexes)
        if (i.name.compare(index, Qt::CaseInsensitive) == 0) return true;
    } catch (const EDatabaseError&) {
      // not a table of ours
    }
  }
  return false;
}

namespace {

QByteArray sha256Of(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  if (!*ok) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  *ok = hash.addData(&f);
  return hash.result();
}

}  // namespace

void copy(const QString& from, const QString& to) {
  if (!QFileInfo(from).isFile()) throw EDatabaseError(QStringLiteral("%1 existiert nicht").arg(from));
  if (TdbConnection::sameFile(from, to))
    throw EDatabaseError(
        QStringLiteral("%1 und %2 sind dieselbe Datei; es wurde nichts kopiert").arg(from, to));
  if (TdbConnection::isOpen(to))
    throw EDatabaseError(QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht ersetzt werden").arg(to));
  TdbConnection::flushFile(from);
  const QFileInfo target(to);
  if (target.isDir()) throw EDatabaseError(QStringLiteral("%1 ist ein Ordner").arg(to));
  const QString failed = QStringLiteral("%1 kann nicht nach %2 kopiert werden").arg(from, to);

  // A temporary file beside the target (hidden, so that no file mask of the
  // program takes it for a table), renamed over the target once it is whole.
  QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly) || !temp.open()) throw EDatabaseError(failed);
  QCryptographicHash written(QCryptographicHash::Sha256);
  QByteArray chunk;
  while (!(chunk = source.read(1 << 20)).isEmpty()) {
    written.addData(chunk);
    if (temp.write(chunk) != chunk.size()) throw EDatabaseError(failed);
  }
  if (source.error() != QFileDevice::NoError || !temp.flush() || ::fsync(temp.handle()) != 0)
    throw EDatabaseError(failed);
  temp.close();
  bool okSource = false, okCopy = false;
  const QByteArray sourceHash = sha256Of(from, &okSource);
  const QByteArray copyHash = sha256Of(temp.fileName(), &okCopy);
  if (!okSource || !okCopy || copyHash != written.result() || sourceHash != copyHash)
    throw EDatabaseError(failed + QStringLiteral(" (die Kopie weicht vom Original ab)"));
  QFile::setPermissions(temp.fileName(), QFile::permissions(from) | QFileDevice::WriteOwner);
  // A journal left beside the old target belongs to the old file.
  QFile::remove(to + QStringLiteral("-journal"));
  if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
    throw EDatabaseError(failed);
  temp.setAutoRemove(false);
}

void remove(const QString& filePath) {
  if (TdbConnection::isOpen(filePath))
    throw EDatabaseError(
        QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht gelöscht werden").arg(filePath));
  if (QFileInfo::exists(filePath) && !QFile::remove(filePath))
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht gelöscht werden").arg(filePath));
  QFile::remove(filePath + QStringLiteral("-journal"));
}

void rename(const QString& from, const QString& to) {
  if (TdbConnection::isOpen(from) || TdbConnection::isOpen(to))
    throw EDatabaseError(
        QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht umbenannt werden").arg(from));
  if (!QFileInfo::exists(from)) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(from));
  if (QFileInfo::exists(to)) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert bereits").arg(to));
  if (!QFile::rename(from, to))
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht umbenannt werden").arg(from));
}

}  // namespace TdbFiles
