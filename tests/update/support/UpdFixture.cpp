/*
 * Gives update tests views of the disk that bypass the running program. Digest and
 * DigestDifference compare before and after snapshots of a folder tree. RawRows reads a table file
 * over its own read-only SQLite connection, and EngineNames and Leftovers build on it and on
 * directory listings. MakeLocalDatabase seeds a local engine database. RoomyDisk replaces the disk
 * space probe with fixed figures.
 */
#include "UpdFixture.h"

#include <sqlite3.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "DataFixture.h"
#include "DiskSpace.h"
#include "SeedLoader.h"
#include "TdbConnection.h"

namespace UpdFixture {

QMap<QString, QByteArray> Digest(const QString& folder) {
  // Open table connections are flushed first, so pending writes reach the files before they are
  // hashed.
  TdbConnection::flushAll();
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The language table learns the texts of every window it translates.
    if (it.fileName() == QLatin1String("Lng.dat")) continue;
    QFile f(path);
    QByteArray hash = "unreadable";
    if (f.open(QIODevice::ReadOnly)) hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    // The permissions are added to the hash, so a change of permissions alone also counts as
    // "changed". Unreadable files share one marker and differ only by permissions.
    out.insert(QDir(folder).relativeFilePath(path), hash + QByteArray::number(int(f.permissions())));
  }
  return out;
}

// Every difference is listed: "gone" and "changed" in key order, then "new". The result is an
// empty string when the maps are equal.
QString DigestDifference(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after) {
  QStringList diff;
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (!after.contains(it.key()))
      diff << "gone: " + it.key();
    else if (after.value(it.key()) != it.value())
      diff << "changed: " + it.key();
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    if (!before.contains(it.key())) diff << "new: " + it.key();
  return diff.join(", ");
}

QList<QVariantMap> RawRows(const QString& file) {
  QList<QVariantMap> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can return a handle even when opening fails, so it is closed before returning an
    // empty list.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  // If the prepare fails, the result is an empty list; ORDER BY rowid keeps insertion order.
  if (sqlite3_prepare_v2(db, "SELECT * FROM data ORDER BY rowid", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      QVariantMap row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER:
            row.insert(name, qint64(sqlite3_column_int64(st, i)));
            break;
          case SQLITE_FLOAT:
            row.insert(name, sqlite3_column_double(st, i));
            break;
          case SQLITE_NULL:
            row.insert(name, QVariant());
            break;
          // Text and blob values both come back as UTF-8 strings.
          default:
            row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        }
      }
      rows << row;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

QStringList EngineNames(const QString& dbFolder) {
  QStringList names;
  // dbFolder needs its trailing '/', because the file name is appended directly.
  for (const QVariantMap& r : RawRows(dbFolder + "Mch.dat")) names << r.value("MchNam").toString();
  return names;
}

QStringList Leftovers(const QString& dbFolder) {
  // AllEntries also catches folders, such as an update's staging folder; the ".*.old" and ".*.new"
  // patterns match hidden files.
  QStringList left =
      QDir(dbFolder).entryList({".NuvaUpdate-*", ".NuvaMoveIn*", "Veltro_*", "DBDL.zlb", ".*.old", ".*.new"},
                               QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& f :
       QDir(dbFolder + "Backup").entryList({".*.old", ".*.new"}, QDir::Files | QDir::Hidden))
    left << "Backup/" + f;
  return left;
}

void MakeLocalDatabase(const QString& folder, const QList<QPair<int, QString>>& engines) {
  // The engine database is created only when Mch.dat is missing, so repeated calls add rows to the
  // existing tables.
  if (!QFile::exists(folder + "Mch.dat")) SeedLoader::createEngineDatabase(folder, {});
  RowBatch batch;
  for (const auto& [id, name] : engines) {
    DataFixture::addRow(folder, "Mch.dat",
                        {{"MchInd", id}, {"MchNam", name}, {"MchTyp", "S"}, {"MchSel", "Y"}, {"MchLst", 2},
                         {"MchUrl", QStringLiteral("http://local/%1").arg(id)}});
    // The equivalent and field link rows reuse the engine's id as their own id and point to that
    // engine.
    DataFixture::addRow(folder, "Leq.dat", {{"LeqInd", id}, {"LeqMch", id}, {"LeqNam", "eq" + name}, {"LeqCat", 1}});
    DataFixture::addRow(folder, "Lpa.dat", {{"LpaInd", id}, {"LpaMch", id}, {"LpaPar", "f" + name}, {"LpaCat", 2}});
  }
}

void RoomyDisk() {
  // The probe ignores the path and reports the same figures for every folder.
  SetDiskSpaceProbe([](const QString&) { return TDiskSpaceInfo{1e12, 5e11}; });
}

}  // namespace UpdFixture
