/*
 * Creates the engine database tables from their definitions and fills each one from a
 * tab-separated seed file with the table's base name, then copies Date.txt beside them. In a seed
 * file, the first line that is not empty and does not start with '#' names the fields, and each
 * later such line is one record. Each step opens the folder through a numbered temporary alias,
 * and failures are raised as NuvaError naming the file and line.
 */
#include "SeedLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "HptMod.h"
#include "NuvaError.h"
#include "TableDefs.h"
#include "TdbTable.h"

namespace {

// A private alias per call, so that loading never disturbs the program's own.
class TempDatabase {
 public:
  // The counter makes each alias distinct, so the alias loadSeedFile makes, while
  // createEngineDatabase's alias is alive on the same folder, gets another number.
  explicit TempDatabase(const QString& folder) : m_db(QStringLiteral("SeedLoader_%1").arg(++s_counter)) {
    m_db.setLocation(folder);
  }
  QString alias() const { return m_db.alias(); }

 private:
  static inline int s_counter = 0;
  TdbDatabase m_db;
};

void createTable(const QString& alias, const TableDefs::Table& def) {
  TdbTable t;
  t.setDatabaseName(alias);
  t.setTableName(def.fileName);
  TableDefs::define(t, def);
  t.createTable();
}

}  // namespace

namespace SeedLoader {

int loadSeedFile(const QString& seedFile, const QString& dbFolder, const QString& tableFileName) {
  QFile f(seedFile);
  if (!f.open(QIODevice::ReadOnly))
    throw NuvaError(QStringLiteral("%1 kann nicht gelesen werden").arg(seedFile));
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  TempDatabase db(dbFolder);
  TdbTable t;
  t.setDatabaseName(db.alias());
  t.setTableName(tableFileName);
  t.open();
  QStringList header;
  int rows = 0;
  for (int n = 0; n < lines.size(); ++n) {
    QString line = lines[n];
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList cells = line.split(u'\t');
    if (header.isEmpty()) {
      header = cells;
      for (const QString& name : header)
        if (!t.findField(name))
          throw NuvaError(QStringLiteral("%1:%2: unbekanntes Feld %3").arg(seedFile).arg(n + 1).arg(name));
      continue;
    }
    // Fewer cells than field names are allowed and leave the remaining fields unset; more cells
    // are an error.
    if (cells.size() > header.size())
      throw NuvaError(QStringLiteral("%1:%2: mehr Spalten als Feldnamen").arg(seedFile).arg(n + 1));
    try {
      t.append();
      for (int i = 0; i < cells.size(); ++i) {
        TdbField* field = t.fieldByName(header[i]);
        QString value = cells[i];
        if (field->dataType() == TdbFieldType::Memo) value = DecodeOneLine(value);
        // An empty cell leaves a non-text field unset instead of handing it an empty string to
        // convert.
        if (value.isEmpty() && field->dataType() != TdbFieldType::String &&
            field->dataType() != TdbFieldType::Memo)
          continue;
        field->setAsString(value);
      }
      t.post();
    } catch (const NuvaError& e) {
      // The half-filled record is dropped before the error is raised again with the 1-based file
      // line, which also counts skipped and comment lines.
      t.cancel();
      throw NuvaError(QStringLiteral("%1:%2: %3").arg(seedFile).arg(n + 1).arg(e.message()));
    }
    ++rows;
  }
  t.close();
  return rows;
}

void createEngineDatabase(const QString& dbFolder, const QString& seedsFolder) {
  QDir().mkpath(dbFolder);
  TempDatabase db(dbFolder);
  for (const TableDefs::Table* def : TableDefs::engineDatabase()) {
    createTable(db.alias(), *def);
    if (seedsFolder.isEmpty()) continue;
    const QString seed =
        QDir(seedsFolder).filePath(QFileInfo(def->fileName).completeBaseName() + QStringLiteral(".tsv"));
    if (QFileInfo::exists(seed)) loadSeedFile(seed, dbFolder, def->fileName);
  }
  if (!seedsFolder.isEmpty()) {
    const QString date = QDir(seedsFolder).filePath(QStringLiteral("Date.txt"));
    const QString target = QDir(dbFolder).filePath(QStringLiteral("Date.txt"));
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    if (QFileInfo::exists(date) && !QFile::copy(date, target))
      throw NuvaError(QStringLiteral("Date.txt kann nicht kopiert werden"));
    // A copy keeps the source's permissions, so a read-only seed would otherwise give a read-only
    // target.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
  }
}

void createProjectTable(const QString& projectFolder) {
  QDir().mkpath(projectFolder);
  TempDatabase db(projectFolder);
  createTable(db.alias(), TableDefs::projects());
}

}  // namespace SeedLoader
