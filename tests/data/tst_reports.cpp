/*
 * Qt Test suite for the per-project report tables that TData manages. It covers opening or
 * creating Detail_<n>.dat, building and dropping its indexes, recording a manual submission with
 * its Projekte.ini counters, moving and deleting reports, and moving the older layout (Prj.dat and
 * one shared Det.dat in the database folder) into the project folder. Each test seeds tables,
 * files and the ini through DataFixture before fx.start() creates fx.data, then checks files on
 * disk, rows and ini sections. A stop() followed by start() stands for a restart, and a dialog
 * answer must be queued before the call that asks.
 */
#include <QDir>
#include <QtTest>

#include "DataFixture.h"
#include "IniFile.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "SeedLoader.h"
#include "TableDefs.h"

namespace {

// Both DeleteAllReports and DeleteProjectReports must show exactly this prompt, since the tests
// compare it with dialogs.messages(). Any change to the wording, including the \r\n breaks, must
// be made here as well.
const QString kDeleteQuestion =
    "Alle Berichte leeren?\r\nAlle Detailberichte zu Projekteinträgen werden gelöscht.\r\nHierdurch werden "
    "bessere Zugriffszeiten für neue Berichte erreicht.";

// Writes one row straight to a report table on disk, so it does not depend on TData. The arguments
// fill DetInd, DetPrj, DetPrc, DetMch and DetSco in that order. DetHco is fixed at 404 and DetDat
// at 45000.25, so the migration test can check that both values survive the copy unchanged.
void addReportRow(const QString& folder, const QString& table, int id, int project, int run, int engine,
                  int score) {
  DataFixture::addRow(folder, table,
                      {{"DetInd", id},
                       {"DetPrj", project},
                       {"DetPrc", run},
                       {"DetMch", engine},
                       {"DetSco", score},
                       {"DetHco", 404},
                       {"DetDat", 45000.25}});
}

// Keeps the order that tableIndexes() returns, so a comparison checks the order of the indexes as
// well as their names.
QStringList indexNames(TdbTable* t) {
  QStringList out;
  for (const auto& i : t->tableIndexes()) out << i.name;
  return out;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class TestReports : public QObject {
  Q_OBJECT
 private slots:
  // Project 4 already has a table with one row, and project 7 has none. OpenDetailTable creates
  // the missing file but leaves the cursor closed. For an existing file it only points the cursor
  // at it, so the row written before start() is still found.
  void openDetailTableCreatesOrTakes() {
    DataFixture fx;
    DataFixture::createReportTable(fx.projectFolder(), 4);
    addReportRow(fx.projectFolder(), "Detail_4.dat", 1, 4, 1, 1, 0);
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // No Detail_7.dat exists yet, so this call has to create it.
    d.OpenDetailTable(d.DetTbl, 7);
    QVERIFY(!d.DetTbl->active());
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_7.dat"));
    QStringList fields;
    for (const auto& f : d.DetTbl->tableFields()) fields << f.name;
    QCOMPARE(fields, (QStringList{"DetInd", "DetPrj", "DetPrc", "DetMch", "DetSco", "DetHco", "DetDat"}));
    // The date field is last and of type DateTime; addReportRow's 45000.25 is stored in it.
    QCOMPARE(d.DetTbl->tableFields().last().type, TdbFieldType::DateTime);
    d.OpenDetailTable(d.DetTbl, 4);
    d.DetTbl->open();
    QCOMPARE(d.DetTbl->recordCount(), 1);
  }

  // BuildDetailIndexes opens the table and creates six indexes in a fixed order. The checks below
  // rely on those positions: index 0 is unique, index 2 is composite, indexes 4 and 5 sort
  // descending and index 3 sorts ascending.
  void buildAndDropIndexes() {
    DataFixture fx;
    QVERIFY(fx.start());
    TData& d = *fx.data;
    d.OpenDetailTable(d.DetTbl, 1);
    d.BuildDetailIndexes(d.DetTbl);
    QVERIFY(d.DetTbl->active());
    QCOMPARE(indexNames(d.DetTbl),
             (QStringList{"DetInd", "DetPrcSco", "DetPrcMch", "DetMch", "DetSco", "DetDat"}));
    const auto indexes = d.DetTbl->tableIndexes();
    QVERIFY(indexes[0].unique);
    QCOMPARE(indexes[2].fieldList(), QString("DetPrc;DetMch"));
    QVERIFY(indexes[4].fields[0].descending);
    QVERIFY(indexes[5].fields[0].descending);
    QVERIFY(!indexes[3].fields[0].descending);
    d.BuildDetailIndexes(d.DetTbl);  // again: dropped first
    // Six, not twelve, shows that the earlier set was not kept alongside the new one.
    QCOMPARE(d.DetTbl->tableIndexes().size(), 6);
    // Dropping leaves the cursor open but clears both the index list and the current index name.
    d.DropDetailIndexes(d.DetTbl);
    QVERIFY(d.DetTbl->active());
    QVERIFY(d.DetTbl->tableIndexes().isEmpty());
    QVERIFY(d.DetTbl->indexName().isEmpty());
  }

  // Each row gives the score that an earlier result left on engine 8 in run 2, and the ini counter
  // that a manual submission must lower by one. The "repair" row names no counter, so all four
  // stay at 5.
  void manualSubmission_data() {
    QTest::addColumn<int>("oldScore");
    QTest::addColumn<QString>("lowered");
    QTest::newRow("success") << 0x20000 << "cntsuccess";
    QTest::newRow("failure with HTTP error") << 0x42000 << "cntfailure";
    QTest::newRow("lower bound") << 0x3FFFF << "cntfailure";
    QTest::newRow("upper bound") << 0x80000 << "cntfailure";
    QTest::newRow("time-out") << 0x80800 << "cnttimeouts";
    QTest::newRow("code refused") << 0x200000 << "cntfailure";
    QTest::newRow("repair") << 0x2 << "";
  }
  // PrjCou 2 selects run 2 and ini section detail3_2. Row 0 is engine 8 in an earlier run, row 1
  // is engine 8 in run 2 and is the one to replace, and row 2 is another engine in the same run.
  // Only row 1 may change, and no row may be added.
  void manualSubmission() {
    QFETCH(int, oldScore);
    QFETCH(QString, lowered);
    DataFixture fx;
    fx.addProject(3, "Shop", {{"PrjCou", 2}});
    DataFixture::createReportTable(fx.projectFolder(), 3);
    addReportRow(fx.projectFolder(), "Detail_3.dat", 1, 3, 1, 8, 0x20000);
    addReportRow(fx.projectFolder(), "Detail_3.dat", 2, 3, 2, 8, oldScore);
    addReportRow(fx.projectFolder(), "Detail_3.dat", 3, 3, 2, 9, 0x20000);
    // Every counter starts at 5, so the one that was lowered reads 4 and the others still read 5.
    IniFile ini(fx.dir.file("Projekte.ini"));
    for (const char* k : {"cntsuccess", "cntfailure", "cnttimeouts", "cntskipped"})
      ini.writeInteger("detail3_2", k, 5);
    QVERIFY(fx.start());
    fx.data->RecordManualSubmission(8);
    // After recording, the report cursor is left closed.
    QVERIFY(!fx.data->DetTbl->active());
    const auto rows = DataFixture::rows(fx.projectFolder(), "Detail_3.dat");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1]["DetSco"].toInt(), 0x100000);
    // Ties the literal 0x100000 checked above to the mask of a set holding only
    // mssManualSubmitted.
    QCOMPARE(StatusSetToMask(TMachineStatusSet{mssManualSubmitted}), 0x100000);
    QCOMPARE(rows[1]["DetHco"].toInt(), 200);
    // DetDat must be the current time, within a tolerance of 0.001 in DateTime value units, which
    // allows for the time between the call and this check.
    QVERIFY(qAbs(rows[1]["DetDat"].toDouble() - tdbToDateTimeValue(QDateTime::currentDateTime())) < 0.001);
    QCOMPARE(rows[0]["DetSco"].toInt(), 0x20000);  // an earlier run stays
    for (const char* k : {"cntsuccess", "cntfailure", "cnttimeouts", "cntskipped"})
      QCOMPARE(ini.readInteger("detail3_2", k, 0), QLatin1String(k) == lowered ? 4 : 5);
    // cntmanual is created at 1. cntstarted is not written because engine 8 already had a row in
    // this run; compare manualSubmissionOfEngineWithoutRow.
    QCOMPARE(ini.readInteger("detail3_2", "cntmanual", 0), 1);
    QVERIFY(!ini.valueExists("detail3_2", "cntstarted"));
    // The project section gets the name and today's date in dd.MM.yyyy form.
    QCOMPARE(ini.readString("project3", "name", {}), QString("Shop"));
    QCOMPARE(ini.readString("project3", "lastsubmission", {}), QDate::currentDate().toString("dd.MM.yyyy"));
    QVERIFY(DataFixture::rows(fx.projectFolder(), "Detail_3.dat").size() == 3);
    TdbTable t;  // the table has no indexes between uses
    // A separate cursor on the same table reads the index list stored on disk, so this shows that
    // no indexes are left after the call.
    t.setDatabaseName("PrjDet_DBN");
    t.setTableName("Detail_3.dat");
    QVERIFY(t.tableIndexes().isEmpty());
  }

  // Engine 12 has no row in run 2, so a new row is appended. Its DetInd is 7, one above the
  // highest existing value of 6, even though that row belongs to run 1. It gets project 3, run 2
  // from PrjCou, and the manual mask as its score. readSectionValues compares the order of the
  // keys too: cntstarted, then cntskipped at -1, then cntmanual.
  void manualSubmissionOfEngineWithoutRow() {
    DataFixture fx;
    fx.addProject(3, "Shop", {{"PrjCou", 2}});
    DataFixture::createReportTable(fx.projectFolder(), 3);
    addReportRow(fx.projectFolder(), "Detail_3.dat", 1, 3, 2, 8, 0x20000);
    addReportRow(fx.projectFolder(), "Detail_3.dat", 6, 3, 1, 8, 0x20000);
    QVERIFY(fx.start());
    fx.data->RecordManualSubmission(12);
    const auto rows = DataFixture::rows(fx.projectFolder(), "Detail_3.dat");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2]["DetInd"].toInt(), 7);
    QCOMPARE(rows[2]["DetPrj"].toInt(), 3);
    QCOMPARE(rows[2]["DetPrc"].toInt(), 2);
    QCOMPARE(rows[2]["DetMch"].toInt(), 12);
    QCOMPARE(rows[2]["DetSco"].toInt(), 0x100000);
    IniFile ini(fx.dir.file("Projekte.ini"));
    QCOMPARE(ini.readSectionValues("detail3_2"),
             (QStringList{"cntstarted=1", "cntskipped=-1", "cntmanual=1"}));
  }

  // With PrjCou 0 and no report table, no row is written at all. The counters under detail3_0 and
  // the project section are still updated, and project3 holds exactly the two keys name and
  // lastsubmission.
  void manualSubmissionInRunWithoutRows() {
    DataFixture fx;
    fx.addProject(3, "Shop", {{"PrjCou", 0}});
    QVERIFY(fx.start());
    fx.data->RecordManualSubmission(12);
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Detail_3.dat"), 0);
    QVERIFY(fx.data->DetTbl->active());  // indexes stay, the cursor stays open
    IniFile ini(fx.dir.file("Projekte.ini"));
    QCOMPARE(ini.readSectionValues("detail3_0"), QStringList{"cntmanual=1"});
    QCOMPARE(ini.readSection("project3"), (QStringList{"name", "lastsubmission"}));
  }

  // Project 2 has no report table. Moving 2 to 5 must not create Detail_2.dat, and project 5 ends
  // up with an empty table where its leftover one-row table used to be.
  void moveReportsOfMissingTableMovesEmptyOne() {
    DataFixture fx;
    fx.addProject(5, "New", {{"PrjCou", 0}});
    DataFixture::createReportTable(fx.projectFolder(), 5);  // left over from a removed project
    addReportRow(fx.projectFolder(), "Detail_5.dat", 1, 5, 1, 1, 0);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(5));
    fx.data->MoveReports(2, 5);
    QVERIFY(!QFile::exists(fx.projectFolder() + "Detail_2.dat"));
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Detail_5.dat"), 0);
  }

  // Another cursor holds Detail_2.dat open, so MoveReports throws before it changes anything. Both
  // files stay where they were, and detail2_1 remains the only ini section, so nothing was renamed
  // to a detail5_ section.
  void moveReportsRefusesTableInUse() {
    DataFixture fx;
    fx.addProject(5, "New", {{"PrjCou", 1}});
    DataFixture::createReportTable(fx.projectFolder(), 2);
    IniFile ini(fx.dir.file("Projekte.ini"));
    ini.writeString("detail2_1", "cntsuccess", "1");
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(5));
    TdbTable reportView;
    reportView.setDatabaseName("PrjDet_DBN");
    reportView.setTableName("Detail_2.dat");
    reportView.open();
    QVERIFY_THROWS_EXCEPTION(NuvaError, fx.data->MoveReports(2, 5));
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_2.dat"));
    QVERIFY(!QFile::exists(fx.projectFolder() + "Detail_5.dat"));
    QCOMPARE(ini.readSections(), QStringList{"detail2_1"});
  }

  // Three rounds. Answering No shows one warning with Yes and No buttons and deletes nothing.
  // Answering Yes while another cursor holds Detail_2.dat throws and deletes nothing at all.
  // Answering Yes with the table free deletes Detail_1.dat, Detail_2.dat and Detail_old.txt, but
  // keeps Prj.dat, keep.txt and Projekte.ini.
  void deleteAllReports() {
    DataFixture fx;
    fx.addProject(1, "A");
    for (int id : {1, 2}) DataFixture::createReportTable(fx.projectFolder(), id);
    fx.dir.write("Projects/Detail_old.txt", "x");
    fx.dir.write("Projects/keep.txt", "x");
    fx.dir.write("Projekte.ini", "[project1]\r\nname=A\r\n");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // TData's own cursor is left open with indexes; the final round shows this does not block the
    // delete, and that the cursor is closed afterwards.
    d.OpenDetailTable(d.DetTbl, 1);
    d.BuildDetailIndexes(d.DetTbl);
    fx.dialogs.answer(ModalResult::No);
    d.DeleteAllReports();
    // A single entry: the first round asked exactly once.
    QCOMPARE(fx.dialogs.messages(), QStringList{kDeleteQuestion});
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Warning);
    QCOMPARE(fx.dialogs.shown()[0].message.buttons, MsgButton::Yes | MsgButton::No);
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_1.dat"));
    // In use by another cursor: nothing is deleted.
    TdbTable other;
    other.setDatabaseName("PrjDet_DBN");
    other.setTableName("Detail_2.dat");
    other.open();
    fx.dialogs.answer(ModalResult::Yes);
    // Even after a Yes, the foreign lock makes the call throw, and every file, including the
    // non-.dat one, is still there.
    QVERIFY_THROWS_EXCEPTION(NuvaError, d.DeleteAllReports());
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_1.dat"));
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_old.txt"));
    other.close();
    fx.dialogs.answer(ModalResult::Yes);
    d.DeleteAllReports();
    QVERIFY(!d.DetTbl->active());
    // Sorting makes the comparison independent of the listing order.
    QStringList left = QDir(fx.projectFolder()).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, (QStringList{"Prj.dat", "keep.txt"}));
    QVERIFY(QFile::exists(fx.dir.file("Projekte.ini")));
  }

  // Gives the same prompt as deleting all reports, but removes only the open project's table
  // (project 2); Detail_1.dat stays.
  void deleteProjectReports() {
    DataFixture fx;
    fx.addProject(1, "A");
    fx.addProject(2, "B");
    for (int id : {1, 2}) DataFixture::createReportTable(fx.projectFolder(), id);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(2));
    fx.dialogs.answer(ModalResult::Yes);
    fx.data->DeleteProjectReports();
    QCOMPARE(fx.dialogs.messages(), QStringList{kDeleteQuestion});
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_1.dat"));
    QVERIFY(!QFile::exists(fx.projectFolder() + "Detail_2.dat"));
  }

  // Iterating DetTbl yields a MchNam value for each row. Engine 1 is named through addEngine,
  // engine 2 only through CalcMch.dat, and engine 3 through neither, which gives the text
  // "geloescht".
  void reportRowsNameTheirEngines() {
    DataFixture fx;
    fx.addEngine(1, "Live");
    fx.addProject(1, "A");
    // CalcMch.dat in the database folder holds engine 2, which addEngine did not register.
    DataFixture::createTable(fx.dbFolder(), "CalcMch.dat");
    DataFixture::addRow(fx.dbFolder(), "CalcMch.dat", {{"MchInd", 2}, {"MchNam", "Removed"}});
    DataFixture::createReportTable(fx.projectFolder(), 1);
    for (int engine : {1, 2, 3}) addReportRow(fx.projectFolder(), "Detail_1.dat", engine, 1, 1, engine, 0);
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // CalcMchTbl must already be open after start for engine 2's name to be found.
    QVERIFY(d.CalcMchTbl->active());
    d.OpenDetailTable(d.DetTbl, 1);
    d.DetTbl->open();
    QStringList names;
    for (d.DetTbl->first(); !d.DetTbl->eof(); d.DetTbl->next())
      names << d.DetTbl->fieldByName("MchNam")->asString();
    QCOMPARE(names, (QStringList{"Live", "Removed", "geloescht"}));
  }

  // The older layout: projects and every report in the database folder.
  void migrateToProjectFolder() {
    // The project folder is removed, so the move has to create it. Of the Det.dat rows, 10 and 13
    // belong to project 3. Row 11 (project 0) and rows 12 and 14 (project 5, which does not exist)
    // appear in no report table afterwards. Project 4 has no rows, so Detail_4.dat is never
    // created.
    DataFixture fx(DataFixture::Layout::Older);
    QVERIFY(QDir(fx.projectFolder()).removeRecursively());
    fx.addProject(3, "Three", {{"PrjCou", 1}});
    fx.addProject(4, "Four");
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    const QString det = "Det.dat";
    addReportRow(fx.dbFolder(), det, 10, 3, 1, 7, 0x20000);
    addReportRow(fx.dbFolder(), det, 11, 0, 1, 7, 0);
    addReportRow(fx.dbFolder(), det, 12, 5, 1, 7, 0);
    addReportRow(fx.dbFolder(), det, 13, 3, 1, 8, 0x42000);
    addReportRow(fx.dbFolder(), det, 14, 5, 2, 8, 0);
    IniFile ini(fx.dir.file("Projekte.ini"));
    for (const char* s : {"project5", "detail5_1", "detail5_2", "detail5_4", "project3", "detail3_1"})
      ini.writeString(s, "cntsuccess", "1");
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(4));
    fx.data->MigrateToProjectDir();
    TData& d = *fx.data;
    // PrjTbl is reopened under PrjDet_DBN and still stands on project 4, which was open before the
    // move.
    QCOMPARE(d.PrjTbl->databaseName(), QString("PrjDet_DBN"));
    QVERIFY(d.PrjTbl->active());
    QCOMPARE(d.PrjTbl->fieldByName("PrjNam")->asString(), QString("Four"));
    QCOMPARE(d.DetTbl->databaseName(), QString("PrjDet_DBN"));
    QVERIFY(!QFile::exists(fx.dbFolder() + "Det.dat"));
    QVERIFY(!QFile::exists(fx.dbFolder() + "Prj.dat"));
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Prj.dat"), 2);
    // Project 3's rows keep their order but are renumbered from 1: 10 becomes 1 and 13 becomes 2.
    // Score, HTTP code and date are copied unchanged.
    const auto rows = DataFixture::rows(fx.projectFolder(), "Detail_3.dat");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]["DetInd"].toInt(), 1);
    QCOMPARE(rows[1]["DetInd"].toInt(), 2);
    QCOMPARE(rows[1]["DetSco"].toInt(), 0x42000);
    QCOMPARE(rows[1]["DetHco"].toInt(), 404);
    QCOMPARE(rows[1]["DetDat"].toDouble(), 45000.25);
    QCOMPARE(QDir(fx.projectFolder()).entryList({"Detail*"}, QDir::Files), QStringList{"Detail_3.dat"});
    // Exactly detail5_4, project3 and detail3_1 remain; project5, detail5_1 and detail5_2 are
    // removed.
    QCOMPARE(ini.readSections(), (QStringList{"detail5_4", "project3", "detail3_1"}));
    // The backup holds all five original Det.dat rows, including the ones that no table kept, plus
    // a copy of Projekte.ini.
    QCOMPARE(DataFixture::count(fx.dbFolder() + "Backup/", "Det.dat"), 5);
    QVERIFY(QFile::exists(fx.dbFolder() + "Backup/Projekte.ini"));
    // Reports go on in the project folder.
    QVERIFY(d.OpenProject(3));
    // Project 3 has PrjCou 1, so engine 7's run-1 row (old id 10, now row 0) is rewritten in the
    // new file.
    d.RecordManualSubmission(7);
    QCOMPARE(DataFixture::rows(fx.projectFolder(), "Detail_3.dat")[0]["DetSco"].toInt(), 0x100000);
    // After a restart the program opens the project folder's table directly.
    fx.stop();
    fx.dialogs.clear();
    QVERIFY(fx.start());
    QCOMPARE(fx.data->PrjTbl->databaseName(), QString("PrjDet_DBN"));
  }

  // A move interrupted while it copied the project table left an empty or
  // half-copied "Projects/Prj.dat" beside the intact old tables: the start
  // sets it aside, opens the old tables, and the move runs again.
  void interruptedMoveLeftABrokenCopy_data() {
    // Each row names one kind of broken copy, built in the test body: zero bytes, the first half
    // of the whole file, the first 100 bytes, or 5000 'g' bytes.
    QTest::addColumn<QString>("copy");
    QTest::newRow("empty file") << "empty";
    QTest::newRow("half copied") << "half";
    QTest::newRow("header only") << "header";
    QTest::newRow("garbage") << "garbage";
  }
  // Projects 3 and 4 plus ids 10 to 199 (190 more) give 192 rows. The size check ensures the file
  // exceeds 8192 bytes, so the half copy is over 4096 bytes.
  void interruptedMoveLeftABrokenCopy() {
    QFETCH(QString, copy);
    DataFixture fx(DataFixture::Layout::Older);
    QVERIFY(QDir(fx.projectFolder()).removeRecursively());
    fx.addProject(3, "Three", {{"PrjCou", 1}});
    // A non-ASCII name, checked after the move to show that text survives the copy.
    fx.addProject(4, QString::fromUtf8("Vier Ä"));
    // Enough rows that the table spans several pages.
    for (int id = 10; id < 200; ++id)
      fx.addProject(id, QStringLiteral("Projekt %1 ").arg(id) + QString(60, u'x'));
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    addReportRow(fx.dbFolder(), "Det.dat", 10, 3, 1, 7, 0);
    const QByteArray whole = fx.dir.read("DB/Prj.dat");
    QVERIFY(whole.size() > 8192);
    QByteArray broken;
    if (copy == "half") broken = whole.left(whole.size() / 2);
    if (copy == "header") broken = whole.left(100);
    if (copy == "garbage") broken = QByteArray(5000, 'g');
    fx.dir.write("Projects/Prj.dat", broken);
    // The program starts, on the old tables.
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // The broken copy is not used: the start stays on the old Nuva_TDB tables with all 192
    // projects.
    QCOMPARE(d.PrjTbl->databaseName(), QString("Nuva_TDB"));
    QVERIFY(d.PrjTbl->active());
    QCOMPARE(d.PrjTbl->recordCount(), 192);
    // The broken copy lies aside, byte for byte; nothing was deleted.
    const QStringList aside = QDir(fx.projectFolder()).entryList({"Prj.dat.defekt-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(fx.dir.read("Projects/" + aside.first()), broken);
    QVERIFY(!QFile::exists(fx.projectFolder() + "Prj.dat"));
    QCOMPARE(fx.dir.read("DB/Prj.dat"), whole);
    // The move runs again and ends in the project folder.
    QVERIFY(d.OpenProject(4));
    // This time the move completes: the name with Ä and all 192 rows arrive, and both old tables
    // are gone.
    d.MigrateToProjectDir();
    QCOMPARE(d.PrjTbl->databaseName(), QString("PrjDet_DBN"));
    QCOMPARE(d.PrjTbl->fieldByName("PrjNam")->asString(), QString::fromUtf8("Vier Ä"));
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Prj.dat"), 192);
    QVERIFY(!QFile::exists(fx.dbFolder() + "Prj.dat"));
    QVERIFY(!QFile::exists(fx.dbFolder() + "Det.dat"));
    QCOMPARE(DataFixture::rows(fx.projectFolder(), "Detail_3.dat").size(), 1);
    // And the next start uses it.
    fx.stop();
    fx.dialogs.clear();
    QVERIFY(fx.start());
    QCOMPARE(fx.data->PrjTbl->databaseName(), QString("PrjDet_DBN"));
    QCOMPARE(fx.data->PrjTbl->recordCount(), 192);
  }

  // A whole table in the project folder is never set aside, even with the
  // old one beside it.
  void wholeProjectCopyStays() {
    DataFixture fx(DataFixture::Layout::Older);
    QVERIFY(QDir(fx.projectFolder()).removeRecursively());
    fx.addProject(3, "Three");
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    addReportRow(fx.dbFolder(), "Det.dat", 10, 3, 1, 7, 0);
    fx.dir.write("Projects/Prj.dat", fx.dir.read("DB/Prj.dat"));
    QVERIFY(fx.start());
    QCOMPARE(fx.data->PrjTbl->databaseName(), QString("PrjDet_DBN"));
    QCOMPARE(QDir(fx.projectFolder()).entryList({"Prj.dat.*"}, QDir::Files), QStringList());
  }

  // A copy that fails stops the move with a clear error before anything is
  // deleted.
  void migrationStopsOnFailedCopy_data() {
    // Each blocker path is made a directory. In the first row, a directory at DB/Backup/Det.dat
    // makes the backup copy fail, and %1 becomes the database folder. In the second, a directory
    // named Projects/Prj.dat is what the move finds in the way, and %2 becomes the project folder.
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("message");
    QTest::newRow("backup") << "DB/Backup/Det.dat"
                            << "%1Det.dat konnte nicht nach %1Backup/Det.dat kopiert werden.";
    QTest::newRow("projects in the way") << "Projects/Prj.dat"
                                         << "Der Projektordner %2 enthält bereits Projekte oder Berichte";
  }
  // After the failure, Det.dat still holds its one row, Prj.dat's rows are unchanged, and PrjTbl
  // is open again under Nuva_TDB on project Three.
  void migrationStopsOnFailedCopy() {
    QFETCH(QString, blocker);
    QFETCH(QString, message);
    DataFixture fx(DataFixture::Layout::Older);
    QVERIFY(QDir(fx.projectFolder()).removeRecursively());
    fx.addProject(3, "Three");
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    addReportRow(fx.dbFolder(), "Det.dat", 1, 3, 1, 7, 0);
    // A folder where the copy should go makes the copy fail.
    fx.dir.mkdir(blocker);
    QVERIFY(fx.start());
    // Taken after start, so the comparison covers only what the failed move might change.
    const auto projectsBefore = DataFixture::rows(fx.dbFolder(), "Prj.dat");
    try {
      fx.data->MigrateToProjectDir();
      // Without QFAIL, a call that throws nothing would skip the message checks and pass.
      QFAIL("no error");
    } catch (const NuvaError& e) {
      QVERIFY2(e.message().startsWith(
                   QString(message).replace("%1", fx.dbFolder()).replace("%2", fx.projectFolder())),
               qPrintable(e.message()));
      QVERIFY(e.message().contains("nichts gelöscht"));
    }
    QCOMPARE(DataFixture::count(fx.dbFolder(), "Det.dat"), 1);
    QCOMPARE(DataFixture::rows(fx.dbFolder(), "Prj.dat"), projectsBefore);
    QVERIFY(fx.data->PrjTbl->active());
    QCOMPARE(fx.data->PrjTbl->databaseName(), QString("Nuva_TDB"));
    QCOMPARE(fx.data->PrjTbl->fieldByName("PrjNam")->asString(), QString("Three"));
  }

  // A project folder that cannot be made stops the move with a German
  // message that names it; nothing moved.
  void migrationWithoutAProjectFolder() {
    DataFixture fx(DataFixture::Layout::Older);
    QVERIFY(QDir(fx.projectFolder()).removeRecursively());
    QFile blocker(QDir::cleanPath(fx.projectFolder()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("a file where the folder would go");
    blocker.close();
    fx.addProject(3, "Three");
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    QVERIFY(fx.start());
    QString message;
    try {
      fx.data->MigrateToProjectDir();
    } catch (const NuvaError& e) {
      message = e.message();
    }
    QVERIFY2(message.startsWith(QString::fromUtf8("Der Projektordner „")), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("“ kann nicht angelegt werden.")), qPrintable(message));
    QVERIFY(QFile::exists(fx.dbFolder() + "Det.dat"));
  }

  // Another cursor holds Det.dat open, so the move throws before it creates Backup. Both old
  // tables remain, and PrjTbl stays open.
  void migrationRefusesTablesInUse() {
    DataFixture fx(DataFixture::Layout::Older);
    fx.addProject(3, "Three");
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    QVERIFY(fx.start());
    TdbTable reportView;
    reportView.setDatabaseName("Nuva_TDB");
    reportView.setTableName("Det.dat");
    reportView.open();
    QVERIFY_THROWS_EXCEPTION(NuvaError, fx.data->MigrateToProjectDir());
    QVERIFY(!QDir(fx.dbFolder() + "Backup").exists());
    QVERIFY(QFile::exists(fx.dbFolder() + "Det.dat"));
    QVERIFY(QFile::exists(fx.dbFolder() + "Prj.dat"));
    QVERIFY(fx.data->PrjTbl->active());
  }

  // Declared inside the class, so moc registers them as private slots like the inline ones; their
  // bodies follow the class.
  void migrationNeverOverwritesNewerData_data();
  void migrationNeverOverwritesNewerData();
  void migrationReplacesAnEmptyProjectTable();
  void migrationWhenProjectFolderIsTheDatabaseFolder();
  void interruptedMigrationIsFinishedLater();
  void migrationReportsItsOwnError();

  // A second attempt after a failed one writes the report tables afresh.
  void migrationCanBeRepeated() {
    DataFixture fx(DataFixture::Layout::Older);
    QVERIFY(QDir(fx.projectFolder()).removeRecursively());
    fx.addProject(3, "Three");
    DataFixture::createTable(fx.dbFolder(), "Det.dat");
    addReportRow(fx.dbFolder(), "Det.dat", 1, 3, 1, 7, 0);
    addReportRow(fx.dbFolder(), "Det.dat", 2, 3, 1, 8, 0);
    fx.dir.mkdir("DB/Backup/Projekte.ini");
    fx.dir.write("Projekte.ini", "[project3]\r\nname=Three\r\n");
    QVERIFY(fx.start());
    QVERIFY_THROWS_EXCEPTION(NuvaError, fx.data->MigrateToProjectDir());
    QVERIFY(!QFile::exists(fx.projectFolder() + "Detail_3.dat"));
    QVERIFY(QDir(fx.dir.file("DB/Backup/Projekte.ini")).removeRecursively());
    fx.data->MigrateToProjectDir();
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Detail_3.dat"), 2);
    QVERIFY(!QFile::exists(fx.dbFolder() + "Det.dat"));
  }
};

// The per-project layout already holds newer data: the old tables never
// overwrite it; the move stops before anything is copied and names the files.
void TestReports::migrationNeverOverwritesNewerData_data() {
  // The rows cover a newer project table, a newer report table, or both; each conflicting path is
  // added to "expected".
  QTest::addColumn<bool>("projects");
  QTest::addColumn<bool>("reports");
  QTest::newRow("projects") << true << false;
  QTest::newRow("report table") << false << true;
  QTest::newRow("both") << true << true;
}
void TestReports::migrationNeverOverwritesNewerData() {
  QFETCH(bool, projects);
  QFETCH(bool, reports);
  DataFixture fx(DataFixture::Layout::Older);
  fx.addProject(3, "Three");
  DataFixture::createTable(fx.dbFolder(), "Det.dat");
  addReportRow(fx.dbFolder(), "Det.dat", 1, 3, 1, 7, 0x20000);
  QStringList expected;
  if (projects) {
    // SeedLoader creates Prj.dat in the project folder. From then on, addProject writes there, so
    // project 9 exists only in the newer table.
    SeedLoader::createProjectTable(fx.projectFolder());
    fx.addProject(9, "Newer");  // goes to the project folder's table now
    expected << fx.projectFolder() + "Prj.dat";
  }
  if (reports) {
    fx.dir.mkdir("Projects");
    DataFixture::createReportTable(fx.projectFolder(), 3);
    // Run 4 sets this newer row apart from the old Det.dat row, which is in run 1.
    addReportRow(fx.projectFolder(), "Detail_3.dat", 1, 3, 4, 8, 0x42000);
    expected << fx.projectFolder() + "Detail_3.dat";
  }
  QVERIFY(fx.start());
  // Snapshot of the newer projects, taken after start, to prove later that the failed move left
  // them untouched.
  const auto newerProjects =
      projects ? DataFixture::rows(fx.projectFolder(), "Prj.dat") : QList<QVariantMap>();
  try {
    fx.data->MigrateToProjectDir();
    QFAIL("no error");
  } catch (const NuvaError& e) {
    QVERIFY2(e.message().startsWith(QString("Der Projektordner %1 enthält bereits").arg(fx.projectFolder())),
             qPrintable(e.message()));
    // The message must name every conflicting file and state that nothing was copied or deleted.
    for (const QString& file : expected) QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    QVERIFY(e.message().contains("nichts kopiert und nichts gelöscht"));
  }
  // Nothing copied, nothing deleted.
  QVERIFY(!QDir(fx.dbFolder() + "Backup").exists());
  QCOMPARE(DataFixture::count(fx.dbFolder(), "Det.dat"), 1);
  QVERIFY(QFile::exists(fx.dbFolder() + "Prj.dat"));
  if (projects) QCOMPARE(DataFixture::rows(fx.projectFolder(), "Prj.dat"), newerProjects);
  if (reports) QCOMPARE(DataFixture::rows(fx.projectFolder(), "Detail_3.dat")[0]["DetPrc"].toInt(), 4);
  QVERIFY(fx.data->PrjTbl->active());
  // The program can still start.
  fx.stop();
  fx.dialogs.clear();
  QVERIFY(fx.start());
}

// An empty project table in the project folder (a fresh installation) holds
// no projects: the old ones take its place.
void TestReports::migrationReplacesAnEmptyProjectTable() {
  // The fresh, empty Prj.dat from SeedLoader is no conflict. After the move its first row is
  // project Three, and the old Prj.dat is deleted.
  DataFixture fx(DataFixture::Layout::Older);
  fx.addProject(3, "Three");
  DataFixture::createTable(fx.dbFolder(), "Det.dat");
  SeedLoader::createProjectTable(fx.projectFolder());
  QVERIFY(fx.start());
  fx.data->MigrateToProjectDir();
  QCOMPARE(DataFixture::rows(fx.projectFolder(), "Prj.dat")[0]["PrjNam"].toString(), QString("Three"));
  QVERIFY(!QFile::exists(fx.dbFolder() + "Prj.dat"));
}

// When the project folder is the database folder the project table is
// already in place: it is neither copied nor deleted; the reports move.
void TestReports::migrationWhenProjectFolderIsTheDatabaseFolder() {
  // Nuvasto.ini's [Path] Prj= entry points the project folder at the database folder, so the start
  // already uses PrjDet_DBN. The move keeps Prj.dat, splits Det.dat into Detail_3.dat in the same
  // folder and deletes Det.dat; a restart still opens project 3.
  DataFixture fx(DataFixture::Layout::Older);
  QVERIFY(QDir(fx.projectFolder()).removeRecursively());
  fx.dir.write("Nuvasto.ini", ("[Path]\r\nPrj=" + fx.dbFolder() + "\r\n").toUtf8());
  fx.addProject(3, "Three", {{"PrjCou", 1}});
  DataFixture::createTable(fx.dbFolder(), "Det.dat");
  addReportRow(fx.dbFolder(), "Det.dat", 1, 3, 1, 7, 0x20000);
  QVERIFY(fx.start());
  QCOMPARE(fx.data->PrjTbl->databaseName(), QString("PrjDet_DBN"));
  QVERIFY(fx.data->OpenProject(3));
  fx.data->MigrateToProjectDir();
  QVERIFY(QFile::exists(fx.dbFolder() + "Prj.dat"));
  QVERIFY(!QFile::exists(fx.dbFolder() + "Det.dat"));
  QCOMPARE(DataFixture::count(fx.dbFolder(), "Detail_3.dat"), 1);
  QCOMPARE(fx.data->PrjTbl->fieldByName("PrjNam")->asString(), QString("Three"));
  fx.stop();
  fx.dialogs.clear();
  QVERIFY(fx.start());
  QVERIFY(fx.data->OpenProject(3));
}

// A move that was cut off leaves nothing that blocks the next start, and the
// next move finishes it: hidden half-written tables are dropped, and report
// tables already moved (the move ended before "Det.dat" went) are no conflict.
void TestReports::interruptedMigrationIsFinishedLater() {
  // The first move runs to the end, and project 3's rows are saved for comparison. After the
  // debris below is put back, the start still uses the project folder. The second move leaves
  // Detail_3.dat exactly as it was, rebuilds Detail_4.dat with one row, removes both old tables
  // and the .migrating file, and keeps two projects.
  DataFixture fx(DataFixture::Layout::Older);
  fx.addProject(3, "Three");
  fx.addProject(4, "Four");
  DataFixture::createTable(fx.dbFolder(), "Det.dat");
  addReportRow(fx.dbFolder(), "Det.dat", 10, 3, 1, 7, 0x20000);
  addReportRow(fx.dbFolder(), "Det.dat", 11, 3, 2, 8, 0x42000);
  addReportRow(fx.dbFolder(), "Det.dat", 12, 4, 1, 7, 0x20000);
  QVERIFY(fx.start());
  fx.data->MigrateToProjectDir();
  const auto three = DataFixture::rows(fx.projectFolder(), "Detail_3.dat");
  fx.stop();
  // Put back what an interruption after the tables were moved leaves: the old
  // tables still there, and debris of a copy and a split.
  QVERIFY(QFile::copy(fx.dbFolder() + "Backup/Det.dat", fx.dbFolder() + "Det.dat"));
  // With this copy, the same projects exist in both layouts at once.
  QVERIFY(QFile::copy(fx.projectFolder() + "Prj.dat", fx.dbFolder() + "Prj.dat"));
  QVERIFY(QFile::remove(fx.projectFolder() + "Detail_4.dat"));
  fx.dir.write("Projects/.Detail_4.dat.migrating", "half a table");
  fx.dir.write("Projects/.Prj.dat.a1b2c3", "half a copy");
  fx.dialogs.clear();
  QVERIFY(fx.start());
  QCOMPARE(fx.data->PrjTbl->databaseName(), QString("PrjDet_DBN"));
  fx.data->MigrateToProjectDir();
  QCOMPARE(DataFixture::rows(fx.projectFolder(), "Detail_3.dat"), three);
  QCOMPARE(DataFixture::count(fx.projectFolder(), "Detail_4.dat"), 1);
  QVERIFY(!QFile::exists(fx.dbFolder() + "Det.dat"));
  QVERIFY(!QFile::exists(fx.dbFolder() + "Prj.dat"));
  QVERIFY(!QFile::exists(fx.projectFolder() + ".Detail_4.dat.migrating"));
  QCOMPARE(DataFixture::count(fx.projectFolder(), "Prj.dat"), 2);
}

// The error that stopped the move is shown, not one from the clean-up
// after it (here the project table cannot be opened again either).
void TestReports::migrationReportsItsOwnError() {
  // The lock on Det.dat makes the move fail. Because Prj.dat has been renamed away, reopening the
  // project table afterwards fails as well, yet the error must start with the in-use message for
  // Det.dat.
  DataFixture fx(DataFixture::Layout::Older);
  fx.addProject(3, "Three");
  DataFixture::createTable(fx.dbFolder(), "Det.dat");
  QVERIFY(fx.start());
  TdbTable reportView;
  reportView.setDatabaseName("Nuva_TDB");
  reportView.setTableName("Det.dat");
  reportView.open();
  QVERIFY(fx.data->PrjTbl->active());
  QVERIFY(QFile::rename(fx.dbFolder() + "Prj.dat", fx.dbFolder() + "Prj.moved"));
  try {
    fx.data->MigrateToProjectDir();
    QFAIL("no error");
  } catch (const NuvaError& e) {
    QVERIFY2(e.message().startsWith(QString("Die Tabelle %1Det.dat ist in Gebrauch.").arg(fx.dbFolder())),
             qPrintable(e.message()));
  }
  // Puts the project table back under its usual name.
  QVERIFY(QFile::rename(fx.dbFolder() + "Prj.moved", fx.dbFolder() + "Prj.dat"));
}

// Runs every slot in order. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
