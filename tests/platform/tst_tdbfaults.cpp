// The table layer where the outside meets it: another process reading or
// writing the same file, a process killed after a post, other cursors
// changing rows under a walk, hostile filters, values at the limits of
// their fields, and files reached through links and other spellings.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QtTest>
#include <cstdio>
#include <iostream>
#include <string>

#include "ChildProcess.h"
#include "ErrorOf.h"
#include "NuvaError.h"
#include "TdbTable.h"
#include "TempProgramFolder.h"
#include "support/EngineTestTable.h"

namespace {

const char* const kRoleVariable = "NUVA_TDB_CHILD_ROLE";
const char* const kFileVariable = "NUVA_TDB_CHILD_FILE";

void addRow(TdbTable& t, int id, const QString& name, const QString& sel = "Y", int lst = 0) {
  addTestEngine(t, id, name, sel, lst);
}

QString nameOf(const TdbTable& t) {
  return t.fieldByName("MchNam")->asString();
}

// ---------------------------------------------------------------- child roles

// Holds a read transaction on the file until a line arrives on stdin.
int holdRead(const QByteArray& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 2;
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
  if (sqlite3_exec(db, "SELECT count(*) FROM data", nullptr, nullptr, nullptr) != SQLITE_OK) return 4;
  std::printf("locked\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}

// Prints the names of the rows in the file, one a line, in row order.
int listNames(const QByteArray& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 2;
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT MchNam FROM data ORDER BY rowid", -1, &st, nullptr) != SQLITE_OK)
    return 3;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    std::printf("%s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::fflush(stdout);
  return rc == SQLITE_DONE ? 0 : 4;
}

// A program that posts a row through the table layer for every line
// "post NAME" on stdin and says "posted NAME" one turn of the event loop
// later; it runs until it is killed.
int postRows(const QString& file) {
  TdbDatabase db("Child_DB");
  db.setLocation(QFileInfo(file).absolutePath());
  auto* t = new TdbTable(qApp);
  t->setDatabaseName("Child_DB");
  t->setTableName(QFileInfo(file).fileName());
  t->setIndexName("MchInd");
  t->open();
  auto* in = new QFile(qApp);
  if (!in->open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) return 2;
  auto* notifier = new QSocketNotifier(0, QSocketNotifier::Read, qApp);
  int id = 1000;
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [=]() mutable {
    const QString line = QString::fromUtf8(in->readLine()).trimmed();
    if (line.isEmpty()) return;
    const QString name = line.section(u' ', 1);
    try {
      addRow(*t, ++id, name);
    } catch (const NuvaError& e) {
      std::printf("error %s\n", qPrintable(e.message()));
      std::fflush(stdout);
      return;
    }
    QTimer::singleShot(0, qApp, [name] {
      std::printf("posted %s\n", qPrintable(name));
      std::fflush(stdout);
    });
  });
  return qApp->exec();
}

}  // namespace

class TestTdbFaults : public QObject {
  Q_OBJECT

  std::unique_ptr<TempProgramFolder> m_dir;
  std::unique_ptr<TdbDatabase> m_db;

  QString file(const QString& name = "Mch.dat") const { return m_db->filePath(name); }

  std::unique_ptr<TdbTable> makeTable(const QStringList& names, const QString& index = "MchInd",
                                      const QString& table = "Mch.dat") {
    return makeTestEngines("Test_DB", names, index, table);
  }

  std::unique_ptr<TdbTable> cursor(const QString& index = "MchInd", const QString& table = "Mch.dat") {
    auto t = std::make_unique<TdbTable>();
    t->setDatabaseName("Test_DB");
    t->setTableName(table);
    t->setIndexName(index);
    t->open();
    return t;
  }

  static QStringList walk(TdbTable& t) {
    QStringList out;
    for (t.first(); !t.eof(); t.next()) out << nameOf(t);
    return out;
  }

  // A child of this test executable in the given role.
  std::unique_ptr<QProcess> child(const char* role, const QString& path) {
    return startSelfAsChild({{kRoleVariable, role}, {kFileVariable, path}});
  }

  static QByteArray waitLine(QProcess& p, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine()) {
      if (t.elapsed() > ms || (p.state() == QProcess::NotRunning && !p.waitForReadyRead(10))) return {};
      p.waitForReadyRead(50);
      QCoreApplication::processEvents();
    }
    return p.readLine().trimmed();
  }

  // The names in the file as a fresh process reads them.
  QStringList namesOnDisk(const QString& path) {
    auto p = child("list", path);
    if (!p || !p->waitForFinished(20000) || p->exitCode() != 0) return {"<failed>"};
    QStringList names;
    for (const QByteArray& l : p->readAllStandardOutput().split('\n'))
      if (!l.isEmpty()) names << QString::fromUtf8(l);
    return names;
  }

 private slots:
  void init() {
    m_dir = std::make_unique<TempProgramFolder>();
    m_db = std::make_unique<TdbDatabase>("Test_DB");
    m_db->setLocation(m_dir->mkdir("DB"));
  }
  void cleanup() {
    QTRY_VERIFY_WITH_TIMEOUT(!TdbConnection::anyPendingWrites(), 20000);
    m_db.reset();
    m_dir.reset();
  }

  // ------------------------------------------------------------ commits

  // A second process reads the file across a post, the commit on the event
  // loop and the close of the last cursor: nothing is lost, and the rows are
  // in the file once the reader lets go.
  void readerAcrossPostCommitAndClose() {
    auto t = makeTable({"a"});
    QCoreApplication::processEvents();
    auto reader = child("hold", file());
    QVERIFY(reader);
    QCOMPARE(waitLine(*reader), QByteArray("locked"));

    addRow(*t, 2, "b");
    QTest::qWait(300);  // the event loop tries to commit while the reader holds the file
    QVERIFY(TdbConnection::anyPendingWrites());
    t->close();  // the last cursor: the rows must survive it
    t.reset();
    QVERIFY(TdbFiles::inUse(file()));  // still held for the rows not yet in the file
    QVERIFY(!errorOf([&] { TdbFiles::remove(file()); }).isEmpty());

    reader->write("go\n");
    QCOMPARE(waitLine(*reader), QByteArray("released"));
    QVERIFY(reader->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!TdbConnection::anyPendingWrites(), 10000);
    QVERIFY(!TdbFiles::inUse(file()));
    QCOMPARE(namesOnDisk(file()), QStringList({"a", "b"}));
  }

  // A commit that must happen now (before a copy) while another process
  // reads the file is refused with a clear error; the rows stay and are
  // committed when the file is free.
  void flushWhileReaderHoldsTheFile() {
    auto t = makeTable({"a"});
    QCoreApplication::processEvents();
    auto reader = child("hold", file());
    QVERIFY(reader);
    QCOMPARE(waitLine(*reader), QByteArray("locked"));
    addRow(*t, 2, "b");
    const QString error = errorOf([&] { TdbFiles::copy(file(), file("Copy.dat")); });
    QVERIFY2(error.contains("anderes Programm"), qPrintable(error));
    QVERIFY(!QFile::exists(file("Copy.dat")));
    reader->write("go\n");
    QVERIFY(reader->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!TdbConnection::anyPendingWrites(), 10000);
    TdbFiles::copy(file(), file("Copy.dat"));
    QCOMPARE(namesOnDisk(file("Copy.dat")), QStringList({"a", "b"}));
  }

  // A program killed right after a post (one turn of its event loop later)
  // leaves the row in the file, also after an earlier commit of it had to
  // wait for another reader.
  void killedProgramLeavesItsRows() {
    makeTable({"a"})->close();
    auto reader = child("hold", file());
    QVERIFY(reader);
    QCOMPARE(waitLine(*reader), QByteArray("locked"));
    auto writer = child("post", file());
    QVERIFY(writer);
    writer->write("post held\n");
    QCOMPARE(waitLine(*writer), QByteArray("posted held"));
    reader->write("go\n");
    QVERIFY(reader->waitForFinished(10000));
    writer->write("post later\n");
    QCOMPARE(waitLine(*writer), QByteArray("posted later"));
    ::kill(static_cast<pid_t>(writer->processId()), SIGKILL);
    QVERIFY(writer->waitForFinished(10000));
    QCOMPARE(namesOnDisk(file()), QStringList({"a", "held", "later"}));
  }

  // Another writer holding the file: a post waits a bounded time and then
  // reports the error; the row is not reported as stored.
  void writerOnAnotherConnectionMakesPostFail() {
    auto t = makeTable({"a"});
    QCoreApplication::processEvents();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file()).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    t->append();
    t->fieldByName("MchInd")->setAsInteger(2);
    t->fieldByName("MchNam")->setAsString("b");
    QVERIFY(!errorOf([&] { t->post(); }).isEmpty());
    QCOMPARE(t->state(), TdbState::Insert);  // the row is still the user's
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    t->post();
    t->close();
    QCOMPARE(namesOnDisk(file()), QStringList({"a", "b"}));
  }

  // ------------------------------------------------------------ walks

  // Another cursor deletes the row a walk stands on: the walk goes on with
  // the row that followed it (or preceded it, going back).
  void anotherCursorDeletesTheCurrentRow_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("expected");
    QTest::newRow("next, by id") << "MchInd"
                                 << "c" << QStringList{"c"} << true << "d";
    QTest::newRow("prior, by id") << "MchInd"
                                  << "c" << QStringList{"c"} << false << "b";
    QTest::newRow("next, by name") << "MchNam"
                                   << "c" << QStringList{"c"} << true << "d";
    QTest::newRow("next, neighbour gone too") << "MchInd"
                                              << "c" << QStringList{"c", "d"} << true << "e";
    QTest::newRow("prior, rows before gone") << "MchInd"
                                             << "c" << QStringList{"a", "b", "c"} << false << "d";
    QTest::newRow("next from the last row") << "MchInd"
                                            << "e" << QStringList{"e"} << true << "d";
    QTest::newRow("descending order") << "MchLstNam"
                                      << "c" << QStringList{"c"} << true << "b";
  }
  void anotherCursorDeletesTheCurrentRow() {
    QFETCH(QString, index);
    QFETCH(QString, current);
    QFETCH(QStringList, deleted);
    QFETCH(bool, forward);
    QFETCH(QString, expected);
    auto t = makeTable({});
    const QStringList names{"a", "b", "c", "d", "e"};
    for (int i = 0; i < names.size(); ++i) addRow(*t, i + 1, names[i], "Y", i + 1);
    t->setIndexName(index);
    QVERIFY(t->locate("MchNam", {current}));
    auto other = cursor("MchInd");
    for (const QString& n : deleted) {
      QVERIFY(other->locate("MchNam", {n}));
      other->deleteRecord();
    }
    forward ? t->next() : t->prior();
    QCOMPARE(nameOf(*t), expected);
    // The walk goes on from there in the same direction.
    QStringList rest{nameOf(*t)};
    if (forward) {
      for (t->next(); !t->eof(); t->next()) rest << nameOf(*t);
    } else {
      for (t->prior(); !t->bof(); t->prior()) rest << nameOf(*t);
    }
    QVERIFY(!rest.contains(current));
    QCOMPARE(QSet<QString>(rest.begin(), rest.end()).size(), rest.size());
  }

  // Another cursor moves the current row to the end of the order: the walk
  // goes on from where the row was, and sees every other row once.
  void anotherCursorMovesTheCurrentRow() {
    auto t = makeTable({"a", "b", "c", "d", "e"}, "MchNam");
    auto other = cursor("MchInd");
    QStringList seen;
    for (t->first(); !t->eof(); t->next()) {
      seen << nameOf(*t);
      if (nameOf(*t) == "b") {
        QVERIFY(other->locate("MchNam", {"b"}));
        other->edit();
        other->fieldByName("MchNam")->setAsString("zz");
        other->post();
      }
    }
    QCOMPARE(seen, QStringList({"a", "b", "c", "d", "e", "zz"}));
  }

  // A row the walk itself edited out of the filter is gone from the count and
  // from the next walk once the walk that edited it ended.
  void rowEditedOutOfTheFilter() {
    auto t = makeTable({"a", "b", "c", "d"});
    t->setFilter("(MchSel = 'Y')");
    t->setFiltered(true);
    QStringList seen;
    for (t->first(); !t->eof(); t->next()) {
      seen << nameOf(*t);
      if (nameOf(*t) == "a" || nameOf(*t) == "c") {
        t->edit();
        t->fieldByName("MchSel")->setAsString("N");
        t->post();
        QCOMPARE(t->recordCount(), seen.size() == 1 ? 3 : 2);
      }
    }
    QCOMPARE(seen, QStringList({"a", "b", "c", "d"}));
    QCOMPARE(t->recordCount(), 2);
    t->first();
    QCOMPARE(nameOf(*t), QString("b"));
    QCOMPARE(walk(*t), QStringList({"b", "d"}));
    t->last();
    QCOMPARE(nameOf(*t), QString("d"));
  }

  // An edit posted to a row that another cursor deleted meanwhile raises an
  // error and stays pending; nothing comes back from the dead.
  void editOfADeletedRowIsAnError() {
    auto t = makeTable({"a", "b"});
    auto other = cursor();
    t->first();
    t->edit();
    t->fieldByName("MchSel")->setAsString("N");
    other->first();
    other->deleteRecord();
    const QString error = errorOf([&] { t->post(); });
    QVERIFY2(error.contains("gelöscht"), qPrintable(error));
    QCOMPARE(t->state(), TdbState::Edit);
    t->cancel();
    QCOMPARE(t->recordCount(), 1);
    QCOMPARE(walk(*t), QStringList({"b"}));
  }

  // ------------------------------------------------------------ filters

  void hostileFiltersAreBounded_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    QTest::newRow("deep parentheses")
        << QString(100000, '(') + "MchInd = 1" + QString(100000, ')') << "geschachtelt";
    QString nots;
    for (int i = 0; i < 100000; ++i) nots += "not ";
    QTest::newRow("deep nots") << nots + "(MchInd = 1)"
                               << "geschachtelt";
    QStringList terms;
    for (int i = 0; i < 20000; ++i) terms << QString("(MchInd = %1)").arg(i);
    QTest::newRow("too many terms") << terms.join(" or ") << "Vergleiche";
  }
  void hostileFiltersAreBounded() {
    QFETCH(QString, filter);
    QFETCH(QString, message);
    auto t = makeTable({"a", "b"});
    t->setFilter("(MchInd = 2)");
    t->setFiltered(true);
    const QString error = errorOf([&] { t->setFilter(filter); });
    QVERIFY2(error.contains(message), qPrintable(error.left(300)));
    QVERIFY(error.size() < 1000);
    QCOMPARE(t->filter(), QString("(MchInd = 2)"));
    QCOMPARE(walk(*t), QStringList({"b"}));
  }

  // Long lists of terms within the bounds work (SQLite sees a shallow tree).
  void longFilterWithinTheBounds() {
    auto t = makeTable({"a", "b", "c"});
    QStringList terms;
    for (int i = 2; i < 5002; ++i) terms << QString("(MchInd = %1)").arg(i);
    t->setFilter(terms.join(" or "));
    t->setFiltered(true);
    QCOMPARE(walk(*t), QStringList({"b", "c"}));
    t->setFilter("not not not not (MchInd = 1) and ((((MchSel = 'Y'))))");
    QCOMPARE(walk(*t), QStringList({"a"}));
  }

  // A filter that parses but that SQLite refuses raises SQLite's error and
  // leaves the cursor as it was, switching on as well as setting the text.
  void filterRefusedBySqlite() {
    auto t = makeTable({"a", "b", "c"});
    t->setFilter("(MchInd > 1)");
    t->setFiltered(true);
    t->last();
    sqlite3* h = TdbConnection::acquire(file())->handle();
    const int old = sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, 3);
    const QString four = "(MchInd = 1) or (MchInd = 2) or (MchInd = 3) or (MchInd = 4)";
    QString error = errorOf([&] { t->setFilter(four); });
    QVERIFY2(error.contains("Filterausdruck ungültig"), qPrintable(error));
    QCOMPARE(t->filter(), QString("(MchInd > 1)"));
    QCOMPARE(nameOf(*t), QString("c"));
    QCOMPARE(walk(*t), QStringList({"b", "c"}));
    t->setFiltered(false);
    t->setFilter(four);
    error = errorOf([&] { t->setFiltered(true); });
    QVERIFY2(error.contains("Filterausdruck ungültig"), qPrintable(error));
    QVERIFY(!t->filtered());
    QCOMPARE(walk(*t), QStringList({"a", "b", "c"}));
    sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, old);
  }

  // ------------------------------------------------------------ values

  void integersOutOfRangeAreRefused_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("stored");
    QTest::newRow("max") << QVariant(2147483647) << true << 2147483647;
    QTest::newRow("min") << QVariant(-2147483647 - 1) << true << int(-2147483647 - 1);
    QTest::newRow("text max") << QVariant("2147483647") << true << 2147483647;
    QTest::newRow("text above") << QVariant("2147483648") << false << 0;
    QTest::newRow("long long above") << QVariant(qlonglong(1) << 40) << false << 0;
    QTest::newRow("double above") << QVariant(1e12) << false << 0;
    QTest::newRow("double below") << QVariant(-3e9) << false << 0;
    QTest::newRow("double not finite") << QVariant(qQNaN()) << false << 0;
    QTest::newRow("double rounds") << QVariant(41.5) << true << 42;
    QTest::newRow("unsigned above") << QVariant(qulonglong(1) << 63) << false << 0;
  }
  void integersOutOfRangeAreRefused() {
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(int, stored);
    auto t = makeTable({"a"});
    t->edit();
    t->fieldByName("MchLst")->setAsInteger(7);
    const QString error = errorOf([&] { t->fieldByName("MchLst")->setValue(value); });
    QCOMPARE(error.isEmpty(), accepted);
    t->post();
    t->close();
    t->open();
    QCOMPARE(t->fieldByName("MchLst")->asInteger(), accepted ? stored : 7);
  }

  void textIsCutOnWholeCharacters_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    const QString emoji = QString::fromUtf8("😀");
    const QString han = QString::fromUtf8("日本");
    QTest::newRow("fits") << "abcdefghij"
                          << "abcdefghij";
    QTest::newRow("ascii cut") << "abcdefghijk"
                               << "abcdefghij";
    QTest::newRow("pair at the end stays whole") << "abcdefghi" + emoji + "x"
                                                 << "abcdefghi" + emoji;
    QTest::newRow("pair after the end goes whole") << "abcdefghij" + emoji << "abcdefghij";
    QTest::newRow("ten pairs") << emoji.repeated(12) << emoji.repeated(10);
    QTest::newRow("outside cp1252") << han.repeated(6) << han.repeated(5);
    QTest::newRow("lone high surrogate") << "abc" + QString(QChar(0xD83D)) << "abc";
  }
  void textIsCutOnWholeCharacters() {
    QFETCH(QString, value);
    QFETCH(QString, stored);
    auto t = makeTable({"a"});
    t->edit();
    t->fieldByName("MchNam")->setAsString(value);
    t->post();
    t->close();
    t->open();
    QCOMPARE(nameOf(*t), stored);
    QCOMPARE(tdbFitText(value, 10), stored);
    QVERIFY(tdbTextLength(stored) <= 10);
  }

  // ------------------------------------------------------------ files

  // The refusals for an open table hold for every name of the file.
  void openFilesKnownByTheirRealPath_data() {
    QTest::addColumn<QString>("spelling");
    QTest::newRow("plain") << "DB/Mch.dat";
    QTest::newRow("dot dot") << "DB/../DB/./Mch.dat";
    QTest::newRow("link to the file") << "Link.dat";
    QTest::newRow("link to the folder") << "LinkDir/Mch.dat";
    QTest::newRow("hard link") << "Hard.dat";
  }
  void openFilesKnownByTheirRealPath() {
    QFETCH(QString, spelling);
    auto t = makeTable({"a"});
    QVERIFY(QFile::link(file(), m_dir->file("Link.dat")));
    QVERIFY(QFile::link(m_dir->file("DB"), m_dir->file("LinkDir")));
    QCOMPARE(
        ::link(QFile::encodeName(file()).constData(), QFile::encodeName(m_dir->file("Hard.dat")).constData()),
        0);
    const QString path = m_dir->file(spelling);
    QVERIFY(TdbFiles::inUse(path));
    QVERIFY(!errorOf([&] { TdbFiles::remove(path); }).isEmpty());
    QVERIFY(!errorOf([&] { TdbFiles::rename(path, m_dir->file("Other.dat")); }).isEmpty());
    makeTable({"x"}, "MchInd", "Source.dat")->close();
    QVERIFY(!errorOf([&] { TdbFiles::copy(file("Source.dat"), path); }).isEmpty());
    // A cursor opened through that name shares the open file.
    TdbDatabase other("Other_DB");
    other.setLocation(QFileInfo(path).absolutePath());
    TdbTable second;
    second.setDatabaseName("Other_DB");
    second.setTableName(QFileInfo(path).fileName());
    second.open();
    addRow(*t, 2, "b");
    QCOMPARE(second.recordCount(), 2);
    second.close();
    t->close();
    QVERIFY(!TdbFiles::inUse(path));
    QCOMPARE(namesOnDisk(file()), QStringList({"a", "b"}));
  }

  // A copy onto the same file under another name is refused before anything
  // is touched; a copy goes through a temporary file beside the target.
  void copiesAreSafe() {
    makeTable({"a", "b"})->close();
    QVERIFY(QFile::link(file(), m_dir->file("Link.dat")));
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    for (const QString& same : {m_dir->file("Link.dat"), m_dir->file("DB/../DB/Mch.dat"), file()}) {
      const QString error = errorOf([&] { TdbFiles::copy(file(), same); });
      QVERIFY2(error.contains("dieselbe Datei"), qPrintable(error));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), before);
      f.close();
    }
    // Over an existing file (with a journal the old file left behind).
    makeTable({"old"}, "MchInd", "Target.dat")->close();
    m_dir->write("DB/Target.dat-journal", "stale journal of the old file");
    TdbFiles::copy(file(), file("Target.dat"));
    QCOMPARE(namesOnDisk(file("Target.dat")), QStringList({"a", "b"}));
    QVERIFY(!QFile::exists(file("Target.dat-journal")));
    const QStringList left = QDir(m_db->location()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList({"Mch.dat", "Target.dat"}));
    // A target that cannot be written leaves nothing behind.
    QVERIFY(!errorOf([&] { TdbFiles::copy(file(), m_dir->file("Missing/Target.dat")); }).isEmpty());
    QVERIFY(!errorOf([&] { TdbFiles::copy(file("Nothing.dat"), file("Target.dat")); }).isEmpty());
    QCOMPARE(namesOnDisk(file("Target.dat")), QStringList({"a", "b"}));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray role = qgetenv(kRoleVariable);
  const QByteArray file = qgetenv(kFileVariable);
  if (role == "hold") return holdRead(file);
  if (role == "list") return listNames(file);
  if (role == "post") return postRows(QString::fromUtf8(file));
  TestTdbFaults test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_tdbfaults.moc"
