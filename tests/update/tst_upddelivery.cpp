/*
 * Tests the update delivery code: reading the update-info page, comparing stamps, building
 * delivery addresses, judging download sources and sorting delivered file names into kinds, then
 * applying archives to a temporary program folder. ApplyFolder starts the data modules on a
 * two-engine database and prepares a delivery that updates one engine and adds another; its
 * apply() writes the archive into a TStaging folder, runs TDeliveryApply and records the status
 * keys. Refusal tests take a digest of the folder before and after to show that nothing changed.
 * killedDuringTheMoveIn runs this same executable as a child, which main() detects through an
 * environment variable; the child is killed with SIGKILL partway through its move-in, and the next
 * start of the data modules must either finish the update or undo it.
 */
#include <QDir>
#include <QFile>
#include <QtTest>
#include <csignal>
#include <optional>

#include "ChildProcess.h"
#include "DataFixture.h"
#include "DiskSpace.h"
#include "EngineDbCursors.h"
#include "ErrorOf.h"
#include "ProgramFolder.h"
#include "TableDefs.h"
#include "TdbTable.h"
#include "UpdDelivery.h"
#include "ZLIBArchive.h"
#include "support/DeliveryBuilder.h"
#include "support/UpdFixture.h"

using namespace UpdDelivery;
// Registers TDeliveredKind with the meta-type system, which lets classify_data use it as the type
// of a QTest data column.
Q_DECLARE_METATYPE(UpdDelivery::TDeliveredKind)

namespace {

// The data modules on a program folder with a small engine database, and a
// delivery to apply.
struct ApplyFolder {
  // Owns the temporary folder and the running data modules; its dir is the program folder, with
  // the database in its "DB" subfolder.
  DataFixture data;
  DeliveryBuilder delivery;
  // Tests build paths by appending file names straight onto these, as in db + "Mch.dat", so both
  // serve as folder prefixes.
  QString db, program;
  // Status keys passed to OnStatus, in the order they were reported; the list keeps growing over
  // every apply() on the same fixture.
  QStringList statuses;

  // The local database and its stamp 20230101 are written before data.start(), so the cursors open
  // on the two-engine tables. The delivered engine "Alpha" matches a local name and carries a new
  // URL; "Gamma" is new and comes with one option equivalent and one field link, so a merge
  // touches all three engine tables.
  ApplyFolder() {
    db = data.dbFolder();
    program = data.dir.path();
    UpdFixture::MakeLocalDatabase(db, {{1, "Alpha"}, {2, "Beta"}});
    data.dir.write("DB/Date.txt", "20230101\r\n");
    // Without running data modules no test here can run, so the whole test binary is stopped.
    if (!data.start()) qFatal("data modules did not start");
    ProgramFolder::reset();
    delivery.addEngine(10, "Alpha", {{"MchSta", "C"}, {"MchUrl", "http://delivered/alpha"}});
    delivery.addEngine(11, "Gamma", {{"MchSta", "C"}});
    delivery.addEquivalent(1, 11, "gamma-eq", 5);
    delivery.addFieldLink(1, 11, "gamma-field", 3);
  }
  // The stamp is always 20240105; the delivered Date.txt has to name this same stamp
  // (stampFileOfTheDelivery), and after a successful database update it becomes the new local
  // stamp.
  TApplyRequest request(bool dbUpdate, bool programUpdate, bool trusted = true, bool category = false) const {
    TApplyRequest r;
    r.dbFolder = db;
    r.programFolder = program;
    r.dbUpdate = dbUpdate;
    r.programUpdate = programUpdate;
    r.trusted = trusted;
    r.categoryMode = category;
    r.dbStamp = "20240105";
    return r;
  }
  // Applies an archive; the error's message, or "" with the result.
  QString apply(const QByteArray& archive, const TApplyRequest& r, TApplyResult* result = nullptr) {
    std::optional<TStaging> staging;
    // Held in an optional so the staging can be destroyed at a chosen point, before the caller
    // checks for leftovers in the database folder.
    staging.emplace(db);
    QFile f(staging->ArchivePath());
    f.open(QIODevice::WriteOnly);
    f.write(archive);
    f.close();
    TDeliveryApply apply;
    apply.OnStatus = [this](const QString& key) { statuses << key; };
    TApplyResult out;
    const QString error = errorOf([&] { out = apply.Apply(*staging, r); });
    staging.reset();
    if (result) *result = out;
    return error;
  }
  QStringList engineNames() const { return UpdFixture::EngineNames(db); }
  QStringList leftovers() const { return UpdFixture::Leftovers(db); }
};

// The part of the child process that applies a delivery (the program killed
// in the middle of a move-in): the database folder, the program folder and
// the archive, TAB-separated.
const char* const kApplyVariable = "NUVA_TEST_APPLY";

// Entry point of the child process. Exit codes: 2 when the variable lacks three fields, 3 when the
// archive cannot be copied, 4 when Apply reports an error, 0 on success. In killedDuringTheMoveIn
// the parent kills the child before it returns.
int applyAsChild() {
  const QStringList parts = qEnvironmentVariable(kApplyVariable).split(u'\t');
  if (parts.size() != 3) return 2;
  // Puts back the roomy disk-space probe, so the free-space check cannot stop the child before its
  // move-in.
  UpdFixture::RoomyDisk();
  TStaging staging(parts[0]);
  // Copies the archive rather than moving it, so the parent's copy of the delivery stays in place.
  if (!QFile::copy(parts[2], staging.ArchivePath())) return 3;
  TApplyRequest r;
  r.dbFolder = parts[0];
  r.programFolder = parts[1];
  r.dbUpdate = r.programUpdate = r.trusted = true;
  r.dbStamp = "20240105";
  TDeliveryApply apply;
  const QString error = errorOf([&] { apply.Apply(staging, r); });
  return error.isEmpty() ? 0 : 4;
}

// Returns the one-letter process state from Linux's /proc/<pid>/stat, or an empty array when the
// file cannot be read. The search uses the last ')' because the command name in parentheses can
// contain ')' itself. For "1234 (tst) T 1 …" the ')' sits at index 9, and mid(11, 1) gives "T".
QByteArray processState(qint64 pid) {
  QFile f(QString("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = f.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 ? QByteArray() : line.mid(close + 2, 1);
}

}  // namespace

class TestUpdDelivery : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function, so a program folder or disk-space probe that one test changed
  // does not carry over into the next.
  void init() {
    ProgramFolder::reset();
    UpdFixture::RoomyDisk();
  }
  void infoPage_data();
  void infoPage();
  void stamps_data();
  void stamps();
  void addresses();
  void trustedSources_data();
  void trustedSources();
  void classify_data();
  void classify();
  void moveInCommitsAndRollsBack();
  void databaseUpdate();
  void incompleteDeliveries_data();
  void incompleteDeliveries();
  void brokenAndHostileDeliveries_data();
  void brokenAndHostileDeliveries();
  void programFilesOnlyWhenAskedAndTrusted_data();
  void programFilesOnlyWhenAskedAndTrusted();
  void categoryExtension();
  void languageTableNeverDelivered_data();
  void languageTableNeverDelivered();
  void roomToSpare_data();
  void roomToSpare();
  void registryClosesEveryCursor();
  void categoryExtensionBringsCategoryTablesOnly_data();
  void categoryExtensionBringsCategoryTablesOnly();
  void stampFileOfTheDelivery_data();
  void stampFileOfTheDelivery();
  void backupKeepsTheUsersFiles();
  void killedDuringTheMoveIn_data();
  void killedDuringTheMoveIn();
};

// A stamp counts only as exactly eight digits straight after its key: seven digits, four digits or
// a letter O in place of a zero give "". Only lower-case "<html>" ends the part that is read. When
// the database key comes before the program key, only the program stamp is found.
void TestUpdDelivery::infoPage_data() {
  QTest::addColumn<QByteArray>("page");
  QTest::addColumn<QString>("prog");
  QTest::addColumn<QString>("db");
  QTest::newRow("both") << QByteArray("prog.zip=20240101\r\ndb.zlb=20240102\r\n") << "20240101" << "20240102";
  QTest::newRow("text around") << QByteArray("x prog.zip=20240101 y db.zlb=20240102 z") << "20240101" << "20240102";
  QTest::newRow("html cut") << QByteArray("prog.zip=20240101<html>db.zlb=20240102") << "20240101" << "";
  QTest::newRow("all inside html") << QByteArray("<html>prog.zip=20240101 db.zlb=20240102") << "" << "";
  QTest::newRow("upper-case HTML is no cut")
      << QByteArray("<HTML>prog.zip=20240101 db.zlb=20240102") << "20240101" << "20240102";
  QTest::newRow("database before program") << QByteArray("db.zlb=20240102 prog.zip=20240101") << "20240101" << "";
  QTest::newRow("database only") << QByteArray("db.zlb=20240102") << "" << "20240102";
  QTest::newRow("program not digits") << QByteArray("prog.zip=2024O101 db.zlb=20240102") << "" << "20240102";
  QTest::newRow("database not digits") << QByteArray("prog.zip=20240101 db.zlb=2024-01-") << "20240101" << "";
  QTest::newRow("short stamp") << QByteArray("prog.zip=2024 db.zlb=20240102") << "" << "20240102";
  QTest::newRow("stamp at the end") << QByteArray("prog.zip=20240101 db.zlb=2024010") << "20240101" << "";
  QTest::newRow("empty") << QByteArray() << "" << "";
}

void TestUpdDelivery::infoPage() {
  QFETCH(QByteArray, page);
  QFETCH(QString, prog);
  QFETCH(QString, db);
  const TUpdateInfo info = ParseUpdateInfo(page);
  QCOMPARE(info.ProgStamp, prog);
  QCOMPARE(info.DbStamp, db);
}

// StampAbove compares the stamps as text: "9" is above "20240101" because '9' sorts after '2'. A
// prefix sorts below the longer string, and "" sorts below every stamp.
void TestUpdDelivery::stamps_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<bool>("above");
  QTest::newRow("later day") << "20240102" << "20240101" << true;
  QTest::newRow("same") << "20240101" << "20240101" << false;
  QTest::newRow("earlier") << "20231231" << "20240101" << false;
  QTest::newRow("prefix is below") << "2024010" << "20240101" << false;
  QTest::newRow("longer is above its prefix") << "20240101" << "2024010" << true;
  QTest::newRow("empty below all") << "" << "19930219" << false;
  QTest::newRow("all above empty") << "19930219" << "" << true;
  QTest::newRow("compared as text") << "9" << "20240101" << true;
}

void TestUpdDelivery::stamps() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(bool, above);
  QCOMPARE(StampAbove(a, b), above);
}

// InfoFolder keeps everything up to and including the last slash. A delivery name is "db" + code +
// stamp + ".zlb", with the stamp left out when empty. With no slash the folder is empty, so the
// category address is just the bare file name.
void TestUpdDelivery::addresses() {
  const QString info = "https://upd.example/update_center/nv21veltro.htm";
  QCOMPARE(InfoFolder(info), QString("https://upd.example/update_center/"));
  QCOMPARE(DeliveryUrl(info, "NV21", "20240105"), QString("https://upd.example/update_center/dbNV2120240105.zlb"));
  QCOMPARE(DeliveryUrl(info, "NV21", ""), QString("https://upd.example/update_center/dbNV21.zlb"));
  QCOMPARE(CategoryUrl(info), QString("https://upd.example/update_center/dbExtension21.zlb"));
  QCOMPARE(InfoFolder("no-slash"), QString());
  QCOMPARE(CategoryUrl("no-slash"), QString("dbExtension21.zlb"));
}

void TestUpdDelivery::trustedSources_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<bool>("trusted");
  QTest::newRow("https") << "https://upd.example/x.zlb" << true;
  QTest::newRow("HTTPS") << "HTTPS://upd.example/x.zlb" << true;
  QTest::newRow("http") << "http://upd.example/x.zlb" << false;
  QTest::newRow("loopback") << "http://127.0.0.1:8080/x.zlb" << true;
  QTest::newRow("loopback net") << "http://127.8.9.1/x.zlb" << true;
  QTest::newRow("ipv6 loopback") << "http://[::1]/x.zlb" << true;
  QTest::newRow("localhost") << "http://localhost/x.zlb" << true;
  QTest::newRow("private net") << "http://10.0.0.1/x.zlb" << false;
  QTest::newRow("looks like loopback") << "http://127.0.0.1.example/x.zlb" << false;
  QTest::newRow("empty") << "" << false;
}

void TestUpdDelivery::trustedSources() {
  QFETCH(QString, url);
  QFETCH(bool, trusted);
  QCOMPARE(IsTrustedSource(QUrl(url)), trusted);
}

// The refused project and language table names match in any letter case, while a name that only
// starts like the language table ("Lngx.dat") is an ordinary database file. A Windows-style ".exe"
// name also counts as a database file, not a program.
void TestUpdDelivery::classify_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<TDeliveredKind>("kind");
  using K = TDeliveredKind;
  QTest::newRow("engines") << "Veltro_Mch.dat" << K::EngineTable;
  QTest::newRow("program") << "Nuvasto" << K::ProgramFile;
  QTest::newRow("program of another name") << "Nuvasto22" << K::ProgramFile;
  QTest::newRow("updater") << "Uplinker" << K::Updater;
  QTest::newRow("help") << "NuvastoD.chm" << K::HelpFile;
  QTest::newRow("release notes") << "release21.html" << K::ReleaseNotes;
  QTest::newRow("stamp") << "Date.txt" << K::StampFile;
  QTest::newRow("categories") << "Cat.dat" << K::DatabaseFile;
  QTest::newRow("removed engines") << "CalcMch.dat" << K::DatabaseFile;
  QTest::newRow("windows program is no program here") << "Nuvasto.exe" << K::DatabaseFile;
  QTest::newRow("projects") << "Prj.dat" << K::Refused;
  QTest::newRow("projects any case") << "PRJ.DAT" << K::Refused;
  QTest::newRow("report table") << "Detail_12.dat" << K::Refused;
  QTest::newRow("old report table") << "det.dat" << K::Refused;
  QTest::newRow("hidden") << ".profile" << K::Refused;
  QTest::newRow("parent") << ".." << K::Refused;
  QTest::newRow("the download") << "DBDL.zlb" << K::Refused;
  QTest::newRow("a journal") << "Mch.dat-journal" << K::Refused;
  QTest::newRow("the backup folder") << "Backup" << K::Refused;
  QTest::newRow("empty") << "" << K::Refused;
  QTest::newRow("language table") << "Lng.dat" << K::Refused;
  QTest::newRow("language table, other case") << "lng.DAT" << K::Refused;
  QTest::newRow("language memo") << "Lng.mmo" << K::Refused;
  QTest::newRow("a table named like it") << "Lngx.dat" << K::DatabaseFile;
}

void TestUpdDelivery::classify() {
  QFETCH(QString, name);
  QFETCH(TDeliveredKind, kind);
  QCOMPARE(Classify(name), kind);
  // Checked on every row: a file inside a subfolder always gets a refusal text.
  QVERIFY(!RefusalReason("Cat.dat", "Sub").isEmpty());
}

// TMoveIn collects source→target pairs and Commit moves them in as one step. In the first block
// the third target's folder does not exist, so Commit throws and the first two moves are undone:
// "a" holds its old bytes again, "b" is gone, and no hidden helper file remains in dst.
void TestUpdDelivery::moveInCommitsAndRollsBack() {
  QTemporaryDir dir;
  const QString d = dir.path() + "/";
  QDir().mkpath(d + "src");
  QDir().mkpath(d + "dst");
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
  };
  auto read = [](const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };
  write(d + "dst/a", "old a");
  // Gives "a" owner read, write and execute bits, so the second commit can show that a replaced
  // file keeps the permissions of the file it replaces.
  QFile::setPermissions(d + "dst/a", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  write(d + "src/a", "new a");
  write(d + "src/b", "new b");
  write(d + "src/c", "new c");

  {  // A target in a folder that does not exist: everything goes back.
    TMoveIn moves(d + "src");
    moves.Add(d + "src/a", d + "dst/a");
    moves.Add(d + "src/b", d + "dst/b");
    moves.Add(d + "src/c", d + "missing/c");
    QVERIFY(!errorOf([&] { moves.Commit(); }).isEmpty());
  }
  QCOMPARE(read(d + "dst/a"), QByteArray("old a"));
  QVERIFY(!QFile::exists(d + "dst/b"));
  // Hidden entries are listed as well, so any temporary file the rollback left behind would
  // appear.
  QCOMPARE(QDir(d + "dst").entryList(QDir::Files | QDir::Hidden), QStringList{"a"});

  // The sources are written again so the second commit starts from known content, whatever the
  // rollback left in src.
  write(d + "src/a", "new a");
  write(d + "src/b", "new b");
  {
    TMoveIn moves(d + "src");
    moves.Add(d + "src/a", d + "dst/a");
    // The third argument marks "b" as a program file, which the checks below expect to become
    // executable.
    moves.Add(d + "src/b", d + "dst/b", true);
    moves.Commit();
  }
  QCOMPARE(read(d + "dst/a"), QByteArray("new a"));
  // The mask 0x0FFF drops Qt's Owner bits (0xF000) and keeps the User, Group and Other bits, so
  // only the user bits set on "a" are compared.
  QCOMPARE(read(d + "dst/b"), QByteArray("new b"));
  // The replaced file's permissions stay; a new program file is executable.
  QCOMPARE(QFile::permissions(d + "dst/a") & 0x0FFF,
           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
  QVERIFY(QFile::permissions(d + "dst/b") & QFileDevice::ExeOwner);
  // Exactly the two targets: no journal or temporary file remains beside them.
  QCOMPARE(QDir(d + "dst").entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A stale file is planted in Backup and a lock file in the database folder before the update. The
// update must leave the stale file in place and remove the lock.
void TestUpdDelivery::databaseUpdate() {
  ApplyFolder f;
  const QByteArray mchBefore = f.data.dir.read("DB/Mch.dat");
  f.data.dir.write("DB/Backup/stale.dat", "from an earlier update");
  f.data.dir.write("DB/Lock.net", "lock");
  TApplyResult result;
  // The delivery is applied as a database update only (no program files).
  QCOMPARE(f.apply(f.delivery.build(), f.request(true, false), &result), QString());
  QVERIFY(result.dbMerged);
  QVERIFY(!result.incomplete);
  QCOMPARE(f.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
  const QList<QVariantMap> mch = UpdFixture::RawRows(f.db + "Mch.dat");
  QCOMPARE(mch[0].value("MchUrl").toString(), QString("http://delivered/alpha"));
  // The new engine "Gamma", delivered as id 11, is stored under the next free local id: the local
  // ids are 1 and 2, so it gets 3.
  QCOMPARE(mch[2].value("MchInd").toInt(), 3);
  QCOMPARE(mch[1].value("MchLst").toInt(), 0);
  // The backup holds the tables as they were, byte for byte, with the list
  // of deleted engines; what else lies in "Backup" stays.
  QCOMPARE(f.data.dir.read("DB/Backup/Mch.dat"), mchBefore);
  QStringList backup = QDir(f.db + "Backup").entryList(QDir::Files | QDir::Hidden);
  backup.sort();
  QCOMPARE(backup, (QStringList{"Leq.dat", "Lpa.dat", "Mch.dat", "MchDel.txt", "stale.dat"}));
  QCOMPARE(f.data.dir.read("DB/Date.txt"), QByteArray("20240105\r\n"));
  QVERIFY(!QFile::exists(f.db + "Lock.net"));
  QCOMPARE(f.leftovers(), QStringList());
  // The exact order of the status keys during one database update; lblStatus5 is reported both
  // first and last.
  QCOMPARE(f.statuses, (QStringList{"lblStatus5", "lblStatus7", "lblStatus8", "lblStatus5"}));
  // The data module's cursors are open again on the new tables.
  QVERIFY(Data->MchTbl->active());
  QCOMPARE(Data->MchTbl->recordCount(), 3);
  QVERIFY(HptDM->LngTbl->active());
  // Each merged table has to pass the fixture's integrity check.
  for (const char* t : {"Mch.dat", "Leq.dat", "Lpa.dat"})
    QCOMPARE(DataFixture::integrity(f.db + QLatin1String(t)), QString("ok"));
}

// Each row damages the delivery or the local tables in one way. "missing" lists the files the
// result must report as missing, and "reason" is a substring its reason must contain ("" matches
// any reason). A missing table is reported together with its index files.
void TestUpdDelivery::incompleteDeliveries_data() {
  QTest::addColumn<QString>("damage");
  QTest::addColumn<QStringList>("missing");
  QTest::addColumn<QString>("reason");
  QTest::newRow("delivered table missing")
      << "omit" << QStringList{"Veltro_Lpa.dat", "Veltro_LpaInd.ind"} << "";
  QTest::newRow("local table missing") << "local" << QStringList{"Lpa.dat", "LpaInd.ind", "LpaMch.ind", "LpaMchPar.ind"}
                                       << "";
  QTest::newRow("other columns") << "columns" << QStringList() << "hat andere Felder";
  QTest::newRow("delivered table damaged") << "damaged" << QStringList() << "beschädigt";
  // Only the delivered engine tables, the stamp and a program release: any
  // other file refuses the database part as foreign, sound or not.
  QTest::newRow("another table damaged") << "cat" << QStringList() << "nicht zu einer Datenbanklieferung gehören: Cat.dat";
  QTest::newRow("another sound table") << "goodcat" << QStringList() << "Cat.dat";
  QTest::newRow("a text file") << "readme" << QStringList() << "readme.txt";
  QTest::newRow("an engine table not delivered") << "veltro" << QStringList() << "Veltro_Geq.dat";
  QTest::newRow("windows program") << "exe" << QStringList() << "Nuvasto.exe";
  // A plain engine table beside the delivered ones would replace the merge's
  // result and with it the user's own engines.
  QTest::newRow("plain Mch.dat") << "plain:Mch.dat" << QStringList() << "lokale Tabelle Mch.dat";
  QTest::newRow("plain Lpa.dat") << "plain:Lpa.dat" << QStringList() << "lokale Tabelle Lpa.dat";
  QTest::newRow("plain Leq.dat") << "plain:Leq.dat" << QStringList() << "lokale Tabelle Leq.dat";
  QTest::newRow("plain mch.dat, other case") << "plain:mch.dat" << QStringList() << "lokale Tabelle mch.dat";
  QTest::newRow("plain index") << "plain:MchNam.ind" << QStringList() << "lokale Tabelle MchNam.ind";
}

// An incomplete delivery returns no error. result.incomplete and the reason describe it, and the
// whole program folder, including the program files packed into the same archive, must be
// unchanged.
void TestUpdDelivery::incompleteDeliveries() {
  QFETCH(QString, damage);
  QFETCH(QStringList, missing);
  QFETCH(QString, reason);
  ApplyFolder f;
  if (damage == "omit") f.delivery.omit << "Veltro_Lpa.dat";
  if (damage == "local") {
    // The cursor is closed before its file is removed; for this row the check at the end skips
    // MchTbl, since the local tables are already broken.
    Data->LpaTbl->close();
    QFile::remove(f.db + "Lpa.dat");
  }
  if (damage == "columns") f.delivery.extraColumns << qMakePair(QString("Veltro_Leq.dat"), QString("LeqXyz"));
  ZlbWriter w = f.delivery.writer();
  if (damage == "damaged") w.add("Veltro_Mch.dat", QByteArray(4096, '\x01'));
  if (damage == "cat") w.add("Cat.dat", QByteArray("SQLite format 3") + QByteArray(4000, '\0'));
  if (damage == "goodcat") w.add("Cat.dat", f.data.dir.read("DB/Cat.dat"));
  if (damage == "readme") w.add("readme.txt", "read me");
  if (damage == "veltro")
    w.add("Veltro_Geq.dat", DeliveryBuilder::makeTable(TableDefs::genericEquivalents(), "GeqInd", {{{"GeqInd", 1}}}));
  if (damage == "exe") w.add("Nuvasto.exe", "MZ");
  if (damage.startsWith("plain:")) {
    const QString name = damage.mid(6);
    if (name.endsWith(".dat", Qt::CaseInsensitive)) {
      // The definition is picked by the name's start: "M" in any case gives the engines, "Lp" the
      // field links, anything else the option equivalents. The index takes the first three letters
      // plus "Ind", so "plain:Leq.dat" builds an option-equivalent table keyed "LeqInd" and
      // "plain:mch.dat" an engine table keyed "mchInd".
      const TableDefs::Table& def = name.startsWith("M", Qt::CaseInsensitive) ? TableDefs::engines()
                                    : name.startsWith("Lp")                   ? TableDefs::fieldLinks()
                                                            : TableDefs::optionEquivalents();
      const QString index = name.left(3) + "Ind";
      w.add(name, DeliveryBuilder::makeTable(def, index, {{{index, 1}}}));
    } else {
      // Index names get placeholder bytes; the row expects a refusal because of the file's name.
      w.add(name, "index");
    }
  }
  // A program release in the same delivery is refused with it: nothing of
  // a refused delivery is installed.
  w.add("Nuvasto", "#!program");
  w.add("Uplinker", "#!updater");
  // The digest of the whole program folder, taken after the archive is built and before anything
  // is applied.
  const auto before = UpdFixture::Digest(f.data.dir.path());
  TApplyResult result;
  QCOMPARE(f.apply(w.build(), f.request(true, true), &result), QString());
  QVERIFY(result.incomplete);
  QVERIFY2(result.missing == missing, qPrintable(result.missing.join(' ')));
  QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
  QVERIFY(!result.programInstalled);
  // Program files are expected in the database folder and the updater in the program folder (see
  // programFilesOnlyWhenAskedAndTrusted); neither of them may appear here.
  QVERIFY(!QFile::exists(f.db + "Nuvasto"));
  QVERIFY(!QFile::exists(f.program + "Uplinker"));
  const auto after = UpdFixture::Digest(f.data.dir.path());
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(f.leftovers(), QStringList());
  if (damage != "local") QVERIFY(Data->MchTbl->active());
}

// Unlike incompleteDeliveries, these cases make Apply throw: a broken archive, or an entry name
// that is never allowed (a project or report table, a subfolder, a hidden file, a journal, the
// language table). "message" is a substring of the error.
void TestUpdDelivery::brokenAndHostileDeliveries_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message");
  QTest::newRow("wrong archive CRC") << "crc" << "Die Archivdatei ist beschädigt";
  QTest::newRow("entry CRC") << "entry" << "ist beschädigt";
  QTest::newRow("not an archive") << "garbage" << "Die Archivdatei ist beschädigt";
  QTest::newRow("project table") << "Prj.dat" << "Projekttabelle";
  QTest::newRow("report table") << "Detail_4.dat" << "Projekttabelle";
  QTest::newRow("into a folder") << "folder" << "Unterordner";
  QTest::newRow("out of the folder") << "parent" << "Unterordner";
  QTest::newRow("hidden file") << ".bashrc" << "kein einfacher Dateiname";
  QTest::newRow("a journal") << "Mch.dat-journal" << "Aktualisierung selbst";
  QTest::newRow("language table") << "Lng.dat" << "Lng.dat (Sprachtabelle)";
}

void TestUpdDelivery::brokenAndHostileDeliveries() {
  QFETCH(QString, kind);
  QFETCH(QString, message);
  ApplyFolder f;
  ZlbWriter w = f.delivery.writer();
  // Each row starts from the fixture's delivery plus a sound copy of the local category table.
  w.add("Cat.dat", f.data.dir.read("DB/Cat.dat"));
  QByteArray archive;
  if (kind == "crc") {
    w.breakCrc = true;
  } else if (kind == "entry") {
    // Overwrites the CRC recorded for the first entry, so the data of that entry fails its check
    // while the archive as a whole still reads.
    w.entry(0).crc = 12345;
  } else if (kind == "folder") {
    // Places the entry inside a subfolder; the next case uses ".." to point outside the database
    // folder.
    w.add("Mch.dat", "x", true, "Sub");
  } else if (kind == "parent") {
    w.add("Mch.dat", "x", true, "..");
  } else if (kind != "garbage") {
    w.add(kind, "x");
  }
  // 1000 bytes of 'g' are not an archive at all, so this case skips the builder.
  archive = kind == "garbage" ? QByteArray(1000, 'g') : w.build();
  const auto before = UpdFixture::Digest(f.data.dir.path());
  const QString error = f.apply(archive, f.request(true, true));
  QVERIFY2(error.contains(message), qPrintable(error));
  const auto after = UpdFixture::Digest(f.data.dir.path());
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QVERIFY(Data->MchTbl->active());
  QVERIFY(HptDM->LngTbl->active());
}

// The four combinations of flags: program files are installed only when a program update was asked
// for over a trusted source, and result.programRefused is set only when one was asked for over an
// untrusted source.
void TestUpdDelivery::programFilesOnlyWhenAskedAndTrusted_data() {
  QTest::addColumn<bool>("dbUpdate");
  QTest::addColumn<bool>("programUpdate");
  QTest::addColumn<bool>("trusted");
  QTest::newRow("database only") << true << false << true;
  QTest::newRow("program only") << false << true << true;
  QTest::newRow("both") << true << true << true;
  QTest::newRow("program over an untrusted connection") << true << true << false;
}

void TestUpdDelivery::programFilesOnlyWhenAskedAndTrusted() {
  QFETCH(bool, dbUpdate);
  QFETCH(bool, programUpdate);
  QFETCH(bool, trusted);
  ApplyFolder f;
  f.data.dir.write("Uplinker", "old updater");
  // Owner rwx plus group read and execute, so the check below can see that the group bits survive
  // whether the updater is replaced or not.
  QFile::setPermissions(f.program + "Uplinker", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup);
  ZlbWriter w = f.delivery.writer();
  // The program file goes in with false as the third argument, unlike the other three files.
  w.add("Nuvasto", "new program", false);
  w.add("Uplinker", "new updater");
  w.add("NuvastoD.chm", "help");
  w.add("release21.html", "<html>notes</html>");
  TApplyResult result;
  QCOMPARE(f.apply(w.build(), f.request(dbUpdate, programUpdate, trusted), &result), QString());
  const bool installed = programUpdate && trusted;
  QCOMPARE(result.programInstalled, installed);
  QCOMPARE(result.programRefused, programUpdate && !trusted);
  QCOMPARE(QFile::exists(f.db + "Nuvasto"), installed);
  QCOMPARE(QFile::exists(f.db + "NuvastoD.chm"), installed);
  QCOMPARE(QFile::exists(f.db + "release21.html"), installed);
  // The updater never lands in the database folder; it replaces the one in the program folder.
  QVERIFY(!QFile::exists(f.db + "Uplinker"));
  QCOMPARE(f.data.dir.read("Uplinker"), installed ? QByteArray("new updater") : QByteArray("old updater"));
  QCOMPARE(QFile::permissions(f.program + "Uplinker") & 0x0FFF,
           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup |
               QFileDevice::ExeGroup);
  // The database changes only with the database update.
  QCOMPARE(f.engineNames().contains("Gamma"), dbUpdate);
  // The stamp changes only with the database part, and the backup of the engine table appears only
  // with it.
  QCOMPARE(f.data.dir.read("DB/Date.txt"), dbUpdate ? QByteArray("20240105\r\n") : QByteArray("20230101\r\n"));
  QCOMPARE(QFile::exists(f.db + "Backup/Mch.dat"), dbUpdate);
  QCOMPARE(f.leftovers(), QStringList());
}

// No delivery brings a language table: not with the database, not with a
// program release, not with the category extension.
void TestUpdDelivery::languageTableNeverDelivered_data() {
  QTest::addColumn<QString>("mode");
  QTest::newRow("database") << "database";
  QTest::newRow("program") << "program";
  QTest::newRow("category extension") << "category";
}

void TestUpdDelivery::languageTableNeverDelivered() {
  QFETCH(QString, mode);
  ApplyFolder f;
  // The category extension starts from an empty archive; the other two modes start from the
  // fixture's engine delivery.
  ZlbWriter w = mode == "category" ? ZlbWriter() : f.delivery.writer();
  if (mode == "program") w.add("Nuvasto", "new program", false);
  w.add("Lng.dat", DeliveryBuilder::makeTable(TableDefs::languageTexts(), "LngInd",
                                              {{{"LngInd", 1}, {"LngSpr", 1}, {"LngTxt", "<script></script>"}}}));
  const auto before = UpdFixture::Digest(f.data.dir.path());
  const QByteArray lng = f.data.dir.read("DB/Lng.dat");
  const QString error = f.apply(w.build(), f.request(mode == "database", mode == "program", true, mode == "category"));
  // The language table causes an error, not an incomplete result, in every mode, and the local
  // Lng.dat keeps its bytes.
  QVERIFY2(error.contains("Lng.dat (Sprachtabelle)"), qPrintable(error));
  QCOMPARE(f.data.dir.read("DB/Lng.dat"), lng);
  const auto after = UpdFixture::Digest(f.data.dir.path());
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QVERIFY(!QFile::exists(f.db + "Nuvasto"));
  QCOMPARE(f.leftovers(), QStringList());
  QVERIFY(HptDM->LngTbl->active());
}

// What an update writes leaves the disk a reserve, the larger of 50 MB and
// 1 % of the disk but at most 500 MB; what it writes are the extracted files
// and, for the engine tables, a backup and a working copy of each (which
// grows by at most the delivered tables). An update that would not fit is
// refused with the figures, naming the disk, before anything is written.
void TestUpdDelivery::roomToSpare_data() {
  QTest::addColumn<double>("total");
  QTest::addColumn<qint64>("reserve");
  QTest::newRow("90 MB disk: 50 MB") << 90e6 << (qint64(50) << 20);
  QTest::newRow("10 GB disk: 1 %") << 1e10 << qint64(100000000);
  QTest::newRow("252 GB disk: at most 500 MB") << 252e9 << (qint64(500) << 20);
}

void TestUpdDelivery::roomToSpare() {
  QFETCH(double, total);
  QFETCH(qint64, reserve);
  QCOMPARE(TZLBArchive::DiskReserve(total), reserve);
  DeliveryBuilder delivery;
  delivery.addEngine(11, "Gamma", {{"MchSta", "C"}});
  const QByteArray archive = delivery.build();
  // The sizes are measured from the built archive itself, so the expected figures follow whatever
  // the builder produces.
  qint64 extracted = 0, tables = 0;
  {
    QTemporaryDir dir;
    QFile a(dir.filePath("a.zlb"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write(archive);
    a.close();
    TZLBArchive reader;
    QVERIFY(reader.OpenArchive(a.fileName()));
    extracted = reader.ExtractedSize();
    for (int i = 0; i < reader.EntryCount(); ++i)
      if (reader.GetEntry(i).FileName().startsWith("Veltro_")) tables += reader.GetEntry(i).FileSize();
  }
  QVERIFY(extracted > 0);
  // Short of the reserve by a byte, short of room for the copies, and just
  // enough.
  for (const QString& room : QStringList{"reserve", "copies", "enough"}) {
    ApplyFolder f;
    const qint64 local = QFileInfo(f.db + "Mch.dat").size() + QFileInfo(f.db + "Leq.dat").size() +
                         QFileInfo(f.db + "Lpa.dat").size();
    // needed = extracted + 2 × local + tables, as the comment before roomToSpare_data describes.
    // With 40 KB extracted, 30 KB of local tables and 20 KB of delivered tables, needed is 40 + 60
    // + 20 = 120 KB.
    const qint64 needed = extracted + 2 * local + tables;
    // "reserve" is one byte short of needed + reserve. "copies" leaves room for the extraction and
    // one copy of the local tables, falling short by local + tables. "enough" is exactly needed +
    // reserve.
    const double free = room == "reserve"  ? double(needed + reserve - 1)
                        : room == "copies" ? double(extracted + reserve + local)
                                           : double(needed + reserve);
    QStringList asked;
    // The probe returns the fixed figures and records each path it is asked about, so the test can
    // confirm the check ran.
    SetDiskSpaceProbe([&](const QString& path) {
      asked << path;
      return TDiskSpaceInfo{total, free};
    });
    const auto before = UpdFixture::Digest(f.data.dir.path());
    TApplyResult result;
    const QString error = f.apply(archive, f.request(true, false), &result);
    // The roomy probe is restored before any check can leave the function early.
    UpdFixture::RoomyDisk();
    QVERIFY(!asked.isEmpty());
    if (room != "enough") {
      QVERIFY2(error.contains(QString::fromUtf8("Auf dem Datenträger des Datenbankordners")),
               qPrintable(error));
      QVERIFY2(error.contains(QString::fromUtf8("nicht genug Platz")), qPrintable(error));
      // The message rounds the reserve up to whole MiB: 1e8 bytes is 95 MiB plus a remainder, so
      // it reads "96 MB", while 50 << 20 reads exactly "50 MB".
      QVERIFY2(error.contains(QString("%1 MB müssen frei bleiben").arg(reserve / (1 << 20) + (reserve % (1 << 20) ? 1 : 0))),
               qPrintable(error));
      const auto after = UpdFixture::Digest(f.data.dir.path());
      QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
      QCOMPARE(f.engineNames(), (QStringList{"Alpha", "Beta"}));
    } else {
      QCOMPARE(error, QString());
      QVERIFY(result.dbMerged);
      QCOMPARE(f.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
    }
    QCOMPARE(f.leftovers(), QStringList());
    QVERIFY(Data->MchTbl->active());
  }
}

// A category extension alone, with neither database nor program flag. The removed-engines table
// does not exist yet, so its cursor starts inactive and must open after the update; the old
// Cat.dat goes to Backup, and the engines stay as they were.
void TestUpdDelivery::categoryExtension() {
  ApplyFolder f;
  const QByteArray catBefore = f.data.dir.read("DB/Cat.dat");
  QVERIFY(!Data->CalcMchTbl->active());
  ZlbWriter w;
  w.add("CalcMch.dat", DeliveryBuilder::makeTable(TableDefs::removedEngines(), "CalcMchInd",
                                                  {{{"MchInd", 99}, {"MchNam", "Removed engine"}}}));
  w.add("Cat.dat",
        DeliveryBuilder::makeTable(TableDefs::categories(), "CatInd",
                                   {{{"CatInd", 1}, {"CatTyp", "K"}, {"CatLev", 0}, {"CatPar", -1}}}));
  QCOMPARE(f.apply(w.build(), f.request(false, false, true, true)), QString());
  QCOMPARE(UpdFixture::RawRows(f.db + "CalcMch.dat").size(), 1);
  QCOMPARE(UpdFixture::RawRows(f.db + "Cat.dat").size(), 1);
  QCOMPARE(f.data.dir.read("DB/Backup/Cat.dat"), catBefore);
  QCOMPARE(f.leftovers(), QStringList());
  // The cursor of the new table opens with the others.
  QVERIFY(Data->CalcMchTbl->active());
  QVERIFY(Data->CatTbl->active());
  QCOMPARE(f.engineNames(), (QStringList{"Alpha", "Beta"}));
}

// The registry closes every cursor on the engine database, in order, and a
// cursor missing from it makes the replacement fail before anything moved.
void TestUpdDelivery::registryClosesEveryCursor() {
  // CloseOrder lists ten cursors, ending with the language table. CloseAll and OpenAll return only
  // the names of cursors they actually closed or opened; CalcMchTbl is inactive here and so
  // appears in neither. Opening starts with the language table, which is last in the closing
  // order.
  ApplyFolder f;
  TEngineDbCursors& reg = TEngineDbCursors::instance();
  QStringList closeNames;
  for (TdbTable* t : reg.CloseOrder()) closeNames << t->objectName();
  QCOMPARE(closeNames, (QStringList{"CatTbl", "Ca2Tbl", "MchTbl", "MchSelTbl", "CalcMchTbl", "LeqTbl", "LpaTbl",
                                    "GeqTbl", "GpaTbl", "LngTbl"}));
  QCOMPARE(reg.OpenOrder().first()->objectName(), QString("LngTbl"));
  QCOMPARE(reg.CloseAll(), (QStringList{"CatTbl", "Ca2Tbl", "MchTbl", "MchSelTbl", "LeqTbl", "LpaTbl", "GeqTbl",
                                        "GpaTbl", "LngTbl"}));
  QCOMPARE(reg.OpenAll(), (QStringList{"LngTbl", "CatTbl", "Ca2Tbl", "MchTbl", "MchSelTbl", "LeqTbl", "LpaTbl",
                                       "GeqTbl", "GpaTbl"}));

  // A window's own cursor, registered: closed and opened with the rest.
  TdbTable own;
  // A cursor of its own on the engine table of the same database; once registered it is closed and
  // reopened with the rest, and afterwards sees three engines.
  own.setObjectName("OwnTbl");
  own.setDatabaseName("Nuva_TDB");
  own.setTableName("Mch.dat");
  own.open();
  reg.Add(&own, TEngineDbCursors::EngineList);
  QVERIFY(f.apply(f.delivery.build(), f.request(true, false)).isEmpty());
  QVERIFY(own.active());
  QCOMPARE(own.recordCount(), 3);
  // After Remove, the cursor stays open but the registry no longer knows it, so the next apply
  // finds Mch.dat still held open.
  reg.Remove(&own);

  // Not registered: the update stops before any file moved in.
  const auto before = UpdFixture::Digest(f.db);
  // Adding "Delta" makes this delivery differ from the one already applied.
  f.delivery.addEngine(12, "Delta", {{"MchSta", "C"}});
  const QString error = f.apply(f.delivery.build(), f.request(true, false));
  QVERIFY2(error.contains("in Gebrauch"), qPrintable(error));
  QVERIFY(Data->MchTbl->active());
  const auto after = UpdFixture::Digest(f.db);
  // Only the backup was made again.
  QStringList changed;
  // Only keys present before the update are compared; any difference under "Backup/" is allowed.
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (after.value(it.key()) != it.value() && !it.key().startsWith("Backup/")) changed << it.key();
  QCOMPARE(changed, QStringList());
  QVERIFY(!f.engineNames().contains("Delta"));
}

// The category extension brings the category tables (and the names of
// removed engines), nothing else: a field-link table in it, which would
// send the project's password into every field of every engine, refuses the
// whole extension with the database delivery's message; nothing changes.
void TestUpdDelivery::categoryExtensionBringsCategoryTablesOnly_data() {
  // Each row adds one file that does not belong in a category extension. The result is incomplete
  // rather than an error; the local engine table "Mch.dat" gets the "lokale Tabelle" reason, and
  // every other file the foreign-file reason.
  QTest::addColumn<QString>("file");
  QTest::newRow("generic field links") << "Gpa.dat";
  QTest::newRow("generic option equivalents") << "Geq.dat";
  QTest::newRow("engines") << "Mch.dat";
  QTest::newRow("delivered engines") << "Veltro_Mch.dat";
  QTest::newRow("languages") << "Spr.dat";
  QTest::newRow("stamp") << "Date.txt";
  QTest::newRow("program") << "Nuvasto";
}

void TestUpdDelivery::categoryExtensionBringsCategoryTablesOnly() {
  QFETCH(QString, file);
  ApplyFolder f;
  ZlbWriter w;
  w.add("Cat.dat",
        DeliveryBuilder::makeTable(TableDefs::categories(), "CatInd",
                                   {{{"CatInd", 1}, {"CatTyp", "K"}, {"CatLev", 0}, {"CatPar", -1}}}));
  // The default payload is stamp text; only "Date.txt" and the program file keep it, and each
  // ".dat" name gets a table instead.
  QByteArray payload = "20990101\r\n";
  if (file == "Gpa.dat")
    // Every field of every engine linked to the project's password.
    payload = DeliveryBuilder::makeTable(TableDefs::genericFieldLinks(), "GpaInd",
                                         {{{"GpaInd", 1}, {"GpaPar", "url"}, {"GpaCat", 50}},
                                          {{"GpaInd", 2}, {"GpaPar", "title"}, {"GpaCat", 50}}});
  else if (file == "Veltro_Mch.dat")
    payload = DeliveryBuilder::makeTable(TableDefs::engines(), "Veltro_MchInd", {});
  else if (file.endsWith(".dat"))
    payload = DeliveryBuilder::makeTable(*TableDefs::byFileName(file), file.left(3) + "Ind", {});
  w.add(file, payload);
  const auto before = UpdFixture::Digest(f.data.dir.path());
  TApplyResult result;
  QCOMPARE(f.apply(w.build(), f.request(false, false, true, true), &result), QString());
  QVERIFY(result.incomplete);
  QVERIFY2(result.reason.contains(file == "Mch.dat" ? "lokale Tabelle" : "nicht zu einer Datenbanklieferung"),
           qPrintable(result.reason));
  QVERIFY2(result.reason.contains(file), qPrintable(result.reason));
  const auto after = UpdFixture::Digest(f.data.dir.path());
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(f.leftovers(), QStringList());
  QVERIFY(Data->CatTbl->active());
}

// A database delivery names its stamp in "Date.txt", the stamp the
// update-info page named: without it, or with another, it is refused (else
// the update would be offered and applied again at every start).
void TestUpdDelivery::stampFileOfTheDelivery_data() {
  // Each row gives the bytes of the delivered Date.txt. An empty value is reported as a missing
  // "Date.txt"; "20240104" and "today" differ from the requested stamp 20240105 and are rejected
  // with the stamp quoted; "20240105" is merged.
  QTest::addColumn<QByteArray>("date");
  QTest::addColumn<QString>("missing");
  QTest::addColumn<QString>("reason");
  QTest::newRow("no Date.txt") << QByteArray() << "Date.txt"
                               << "";
  QTest::newRow("another stamp") << QByteArray("20240104\r\n") << ""
                                 << "Stand \"20240104\"";
  QTest::newRow("no stamp") << QByteArray("today\r\n") << ""
                            << "Stand \"today\"";
  QTest::newRow("the stamp") << QByteArray("20240105\r\n") << ""
                             << "";
}

void TestUpdDelivery::stampFileOfTheDelivery() {
  QFETCH(QByteArray, date);
  QFETCH(QString, missing);
  QFETCH(QString, reason);
  ApplyFolder f;
  // Replaces the Date.txt content the delivery carries.
  f.delivery.dateText = date;
  const auto before = UpdFixture::Digest(f.data.dir.path());
  TApplyResult result;
  QCOMPARE(f.apply(f.delivery.build(), f.request(true, false), &result), QString());
  if (missing.isEmpty() && reason.isEmpty()) {
    QVERIFY(result.dbMerged);
    // After a merge the local Date.txt is byte for byte the delivered one.
    QCOMPARE(f.data.dir.read("DB/Date.txt"), date);
    return;
  }
  QVERIFY(result.incomplete);
  QCOMPARE(result.missing, missing.isEmpty() ? QStringList() : QStringList{missing});
  QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
  const auto after = UpdFixture::Digest(f.data.dir.path());
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(f.engineNames(), (QStringList{"Alpha", "Beta"}));
}

// "Backup" keeps the user's own files and the tables no delivery backs up;
// each backed-up table is replaced only with the whole move-in, so that a
// delivery that fails leaves the previous backup as it was.
void TestUpdDelivery::backupKeepsTheUsersFiles() {
  // Backup starts with the user's note, an older category copy and the engine backup of a previous
  // update. A failed update must leave all three as they were, and a later successful update
  // replaces only the engine tables' backups.
  ApplyFolder f;
  f.data.dir.write("DB/Backup/mein_backup.txt", "meine Notizen");
  f.data.dir.write("DB/Backup/Cat.dat", "an older copy of the categories");
  f.data.dir.write("DB/Backup/Mch.dat", "the backup of the previous update");
  const QByteArray mchBefore = f.data.dir.read("DB/Mch.dat");

  // A delivery that fails at the move-in (a table is held open).
  TdbTable holder;
  // An unregistered cursor holding Lpa.dat open makes the move-in fail with "in Gebrauch".
  holder.setDatabaseName("Nuva_TDB");
  holder.setTableName("Lpa.dat");
  holder.open();
  QVERIFY(f.apply(f.delivery.build(), f.request(true, false)).contains("in Gebrauch"));
  holder.close();
  QCOMPARE(f.data.dir.read("DB/Backup/Mch.dat"), QByteArray("the backup of the previous update"));
  // No backup of the option equivalents appears from the failed attempt.
  QVERIFY(!QFile::exists(f.db + "Backup/Leq.dat"));

  QCOMPARE(f.apply(f.delivery.build(), f.request(true, false)), QString());
  QCOMPARE(f.data.dir.read("DB/Backup/mein_backup.txt"), QByteArray("meine Notizen"));
  QCOMPARE(f.data.dir.read("DB/Backup/Cat.dat"), QByteArray("an older copy of the categories"));
  QCOMPARE(f.data.dir.read("DB/Backup/Mch.dat"), mchBefore);
  QVERIFY(QFile::exists(f.db + "Backup/Leq.dat"));
  QCOMPARE(f.leftovers(), QStringList());
}

// The program killed (kill -9) between the renames of its move-in: the next
// start completes the update (the new files wait in the staging folder) and
// says so, or, when a new file is gone, puts every old file back; never a
// mixed database. The update is then not offered again, and the backup is
// the one of the state before the update.
void TestUpdDelivery::killedDuringTheMoveIn_data() {
  // "moment" names the file whose rename the child stops after. "newFileLost" removes a staged
  // file after the kill, so the next start can no longer finish the update and has to undo it.
  QTest::addColumn<QString>("moment");
  QTest::addColumn<bool>("newFileLost");
  QTest::newRow("after the engines, completed") << "movein:Mch.dat" << false;
  QTest::newRow("after the first backup, completed") << "movein:Backup/Mch.dat" << false;
  QTest::newRow("after the engines, a new file lost: undone") << "movein:Mch.dat" << true;
}

void TestUpdDelivery::killedDuringTheMoveIn() {
  QFETCH(QString, moment);
  QFETCH(bool, newFileLost);
  ApplyFolder f;
  f.data.dir.write("DB/Backup/Mch.dat", "the backup of the previous update");
  ZlbWriter w = f.delivery.writer();
  w.add("Nuvasto", "#!new program", false);
  const QString archive = f.data.dir.file("delivery.zlb");
  // The archive is written to a file in the program folder; the child copies it into its own
  // staging folder.
  w.write(archive);
  // The data modules are stopped before the child runs, and the tables are read afterwards, so
  // these bytes are the state the child starts from.
  f.data.stop();
  const QByteArray mch = f.data.dir.read("DB/Mch.dat"), leq = f.data.dir.read("DB/Leq.dat"),
                   lpa = f.data.dir.read("DB/Lpa.dat"), date = f.data.dir.read("DB/Date.txt");

  // The child receives the database folder, the program folder and the archive in one
  // TAB-separated variable, plus the moment to stop at. The offscreen platform lets its
  // QApplication start without a display.
  auto child = startSelfAsChild({{kApplyVariable, f.db + "\t" + f.program + "\t" + archive},
                                 {"NUVA_STOP_AT", moment},
                                 {"QT_QPA_PLATFORM", "offscreen"}});
  QVERIFY(child);
  // Polls for up to 30 s until the child's state is "T" (stopped), meaning it has halted at the
  // chosen moment. SIGKILL cannot be caught, so no clean-up code in the child runs.
  QTRY_COMPARE_WITH_TIMEOUT(processState(child->processId()), QByteArray("T"), 30000);
  ::kill(pid_t(child->processId()), SIGKILL);
  QVERIFY(child->waitForFinished(10000));
  // A crash exit shows the child ended from the signal and not by returning.
  QCOMPARE(child->exitStatus(), QProcess::CrashExit);
  // Killed in the middle: a record of the move-in is left.
  QVERIFY(QFile::exists(f.db + ".NuvaMoveIn"));
  if (moment == "movein:Mch.dat") {
    // At this moment the engine table is already replaced while the option equivalents are not: a
    // mixed database on disk.
    QVERIFY(f.data.dir.read("DB/Mch.dat") != mch);
    QCOMPARE(f.data.dir.read("DB/Leq.dat"), leq);
  }
  if (newFileLost) {
    // Exactly one staging folder remains; removing its work copy of Lpa.dat leaves the update
    // unable to complete.
    const QStringList staging = QDir(f.db).entryList({".NuvaUpdate-*"}, QDir::Dirs | QDir::Hidden);
    QCOMPARE(staging.size(), 1);
    QVERIFY(QFile::remove(f.db + staging.first() + "/work/Lpa.dat"));
  }

  // The next start.
  f.data.dialogs.clear();
  QVERIFY(f.data.start());
  QVERIFY(!QFile::exists(f.db + ".NuvaMoveIn"));
  QVERIFY2(f.leftovers().isEmpty(), qPrintable(f.leftovers().join(' ')));
  const QStringList boxes = f.data.dialogs.messages();
  QCOMPARE(boxes.size(), 1);
  if (newFileLost) {
    QVERIFY2(boxes.first().contains(QString::fromUtf8("zurückgenommen")), qPrintable(boxes.first()));
    QCOMPARE(f.data.dir.read("DB/Mch.dat"), mch);
    QCOMPARE(f.data.dir.read("DB/Leq.dat"), leq);
    QCOMPARE(f.data.dir.read("DB/Lpa.dat"), lpa);
    QCOMPARE(f.data.dir.read("DB/Date.txt"), date);
    // DbDate, the stamp the data modules read at start, goes back to the local stamp as well.
    QCOMPARE(DbDate, QString("20230101"));
    QCOMPARE(f.data.dir.read("DB/Backup/Mch.dat"), QByteArray("the backup of the previous update"));
    QVERIFY(!QFile::exists(f.db + "Nuvasto"));
    return;
  }
  QVERIFY2(boxes.first().contains("abgeschlossen"), qPrintable(boxes.first()));
  // Every table is the merged one: the new engine with its option
  // equivalents and field links, no row without its engine.
  QCOMPARE(f.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
  // Each option-equivalent and field-link row must point to an engine id in the merged engine
  // table, and Gamma's rows appear exactly once each.
  QList<int> ids;
  for (const QVariantMap& r : UpdFixture::RawRows(f.db + "Mch.dat")) ids << r.value("MchInd").toInt();
  int gammaLeq = 0, gammaLpa = 0;
  for (const QVariantMap& r : UpdFixture::RawRows(f.db + "Leq.dat")) {
    QVERIFY(ids.contains(r.value("LeqMch").toInt()));
    if (r.value("LeqNam").toString() == "gamma-eq") ++gammaLeq;
  }
  for (const QVariantMap& r : UpdFixture::RawRows(f.db + "Lpa.dat")) {
    QVERIFY(ids.contains(r.value("LpaMch").toInt()));
    if (r.value("LpaPar").toString() == "gamma-field") ++gammaLpa;
  }
  QCOMPARE(gammaLeq, 1);
  QCOMPARE(gammaLpa, 1);
  for (const char* t : {"Mch.dat", "Leq.dat", "Lpa.dat"})
    QCOMPARE(DataFixture::integrity(f.db + QLatin1String(t)), QString("ok"));
  QCOMPARE(f.data.dir.read("DB/Date.txt"), QByteArray("20240105\r\n"));
  QCOMPARE(DbDate, QString("20240105"));
  // The backup is the state before the update, whole.
  QCOMPARE(f.data.dir.read("DB/Backup/Mch.dat"), mch);
  QCOMPARE(f.data.dir.read("DB/Backup/Leq.dat"), leq);
  QCOMPARE(f.data.dir.read("DB/Backup/Lpa.dat"), lpa);
  QVERIFY(Data->MchTbl->active());
  QCOMPARE(Data->MchTbl->recordCount(), 3);
}

// Child mode is checked before QTest runs, so a child process only applies the delivery and exits
// with applyAsChild's code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kApplyVariable)) return applyAsChild();
  TestUpdDelivery test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_upddelivery.moc"
