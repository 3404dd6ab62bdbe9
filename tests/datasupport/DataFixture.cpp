/*
 * Builds test databases and reads them back. The constructor seeds an engine database, plus a
 * project table in the folder the layout picks, and clears the global History and settings. start
 * and stop create and free the two data modules. The static helpers each open a cursor of their
 * own through a fresh alias. While a RowBatch exists, addRow keeps those cursors in a shared map
 * keyed by folder and table, and the batch frees them when it ends. integrity reads a file with
 * sqlite directly.
 */
#include "DataFixture.h"

#include <sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <map>

#include "SaveSettings.h"
#include "SeedLoader.h"
#include "TableDefs.h"
#include "TdbConnection.h"
#include "TdbTable.h"

namespace {

// A private alias per use, so that nothing disturbs the program's aliases.
class Alias {
 public:
  // The counter only grows, so every alias gets a new name: the third Alias built is "Fixture_3",
  // and two cursors alive at once never share one.
  explicit Alias(const QString& folder) : m_db(QStringLiteral("Fixture_%1").arg(++s_count)) {
    m_db.setLocation(folder);
  }
  QString name() const { return m_db.alias(); }

 private:
  // Shared by all Alias objects for the life of the process; it is not reset between tests.
  static inline int s_count = 0;
  TdbDatabase m_db;
};

// alias is declared before table, so it is built first and destroyed last, and the table never
// outlives the alias it was opened on.
struct OpenCursor {
  explicit OpenCursor(const QString& folder) : alias(folder) {}
  Alias alias;
  TdbTable table;
};

// Null outside a RowBatch; addRow tests it to choose between a kept cursor and a cursor of its
// own.
std::map<QString, std::unique_ptr<OpenCursor>>* s_batch = nullptr;

}  // namespace

RowBatch::RowBatch() {
  if (!s_batch) s_batch = new std::map<QString, std::unique_ptr<OpenCursor>>;
}

// Destroying the map destroys each kept OpenCursor, table first and then its alias.
RowBatch::~RowBatch() {
  delete s_batch;
  s_batch = nullptr;
}

DataFixture::DataFixture(Layout layout) {
  SeedLoader::createEngineDatabase(dbFolder(), {});
  if (layout == Layout::PerProject)
    SeedLoader::createProjectTable(projectFolder());
  else
    SeedLoader::createProjectTable(dbFolder());
  // Clears state a previous test may have left in the globals.
  History.clear();
  ProgramSettings = TProgramSettings{};
}

DataFixture::~DataFixture() {
  stop();
  History.clear();
}

// THptDM must exist before TData. If DataModuleCreate fails, the call returns false and data stays
// empty. With openTables false, the tables stay closed.
bool DataFixture::start(bool openTables) {
  hpt = std::make_unique<THptDM>();
  if (!hpt->DataModuleCreate()) return false;
  data = std::make_unique<TData>();
  return openTables ? data->OpenTables() : true;
}

// Frees in the reverse of the creation order: TData before THptDM.
void DataFixture::stop() {
  data.reset();
  hpt.reset();
}

void DataFixture::addRow(const QString& folder, const QString& table, const QVariantMap& values) {
  // Appends one row, sets each given value on the field of that name, then posts.
  auto fill = [&](TdbTable& t) {
    t.append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) t.fieldByName(it.key())->setValue(it.value());
    t.post();
  };
  if (s_batch) {
    // The key joins folder and table, e.g. "<folder>DB/|Mch.dat"; operator[] makes an empty slot
    // on first use, which the next lines fill.
    auto& slot = (*s_batch)[folder + u'|' + table];
    if (!slot) {
      slot = std::make_unique<OpenCursor>(folder);
      slot->table.setDatabaseName(slot->alias.name());
      slot->table.setTableName(table);
      slot->table.open();
    }
    fill(slot->table);
    return;
  }
  // Without a batch, each row opens, posts and closes its own cursor at the end of this scope.
  Alias alias(folder);
  TdbTable t;
  t.setDatabaseName(alias.name());
  t.setTableName(table);
  t.open();
  fill(t);
}

QList<QVariantMap> DataFixture::rows(const QString& folder, const QString& table, const QString& index) {
  Alias alias(folder);
  TdbTable t;
  t.setDatabaseName(alias.name());
  t.setTableName(table);
  // An empty index leaves the table's default order.
  if (!index.isEmpty()) t.setIndexName(index);
  t.open();
  QList<QVariantMap> out;
  for (t.first(); !t.eof(); t.next()) {
    QVariantMap row;
    for (TdbField* f : t.fields()) row.insert(f->fieldName(), f->value());
    out.append(row);
  }
  return out;
}

// Reads every row just to count them.
int DataFixture::count(const QString& folder, const QString& table) {
  return static_cast<int>(rows(folder, table).size());
}

void DataFixture::createTable(const QString& folder, const QString& table) {
  Alias alias(folder);
  TdbTable t;
  t.setDatabaseName(alias.name());
  t.setTableName(table);
  const TableDefs::Table* def = TableDefs::byFileName(table);
  // An unknown table name ends the whole test run.
  if (!def) qFatal("no table format for %s", qPrintable(table));
  TableDefs::define(t, *def);
  t.createTable();
}

void DataFixture::createReportTable(const QString& folder, int projectId) {
  Alias alias(folder);
  TdbTable t;
  t.setDatabaseName(alias.name());
  // projectId 12 gives "Detail_12.dat".
  t.setTableName(QStringLiteral("Detail_%1.dat").arg(projectId));
  TableDefs::define(t, TableDefs::report());
  t.createTable();
}

QString DataFixture::integrity(const QString& file) {
  sqlite3* db = nullptr;
  // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed on that path
  // too.
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return QStringLiteral("cannot open");
  }
  // Registering the program's collations lets the check read indexes that use them.
  TdbConnection::registerCollations(db);
  sqlite3_stmt* st = nullptr;
  // Kept when prepare fails or no row comes back; otherwise the first row's text, "ok" for a sound
  // file.
  QString result = QStringLiteral("no answer");
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

void DataFixture::addEngine(int id, const QString& name, const QVariantMap& more) {
  QVariantMap v{{"MchInd", id}, {"MchNam", name}, {"MchSel", "Y"}, {"MchUsr", "N"}, {"MchTyp", "S"}};
  // insert replaces a key that is already there, so more overrides the defaults.
  for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
  addRow(dbFolder(), "Mch.dat", v);
}

void DataFixture::addProject(int id, const QString& name, const QVariantMap& more) {
  QVariantMap v{{"PrjInd", id}, {"PrjNam", name}, {"PrjCou", 0},  {"PrjSuc", -1}, {"PrjFai", -1},
                {"PrjMan", -1}, {"PrjTio", -1},   {"PrjSki", -1}, {"PrjCat", -1}};
  for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
  // The project row goes wherever Prj.dat exists: Projects in the per-project layout, DB
  // otherwise.
  const QString folder = QFileInfo::exists(projectFolder() + "Prj.dat") ? projectFolder() : dbFolder();
  addRow(folder, "Prj.dat", v);
}

void DataFixture::addCategory(int id, const QString& typ, int level, int parent, const QString& name,
                              const QVariantMap& more, int language) {
  QVariantMap v{{"CatInd", id}, {"CatTyp", typ}, {"CatLev", level}, {"CatPar", parent}};
  for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
  addRow(dbFolder(), "Cat.dat", v);
  // A null name writes no Ca2 row, while an empty but non-null one does. Id 8001 with language 1
  // gives Ca2Ind 80011.
  if (!name.isNull())
    addRow(dbFolder(), "Ca2.dat",
           {{"Ca2Ind", id * 10 + language}, {"Ca2Spr", language}, {"Ca2Cat", id}, {"Ca2Bez", name}});
}

void FakePage::SaveEditChanges() {
  calls << "SaveEditChanges";
  TdbTable* prj = m_data->PrjTbl;
  // Only a browsing record is put into edit; one already in edit or insert keeps its state.
  if (prj->state() == TdbState::Browse) prj->edit();
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) prj->fieldByName(it.key())->setValue(it.value());
  prj->post();
  // Called after the post so the data module reacts to the saved record.
  m_data->ProjectAfterPost();
}
