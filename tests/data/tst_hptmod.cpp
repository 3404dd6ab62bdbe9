/*
 * Tests THptDM, the module that starts the program's data access. DataModuleCreate reads
 * Nuvasto.ini and checks the database folder. If that folder fails, it falls back to a DB folder
 * in the program folder, or asks for one through a file dialog. It then deletes lock files, moves
 * help files out of Data and opens the language table Lng.dat. Other tests cover GetLngText and
 * TranslateComponent, which read and add Lng.dat rows keyed by language, owner, object and kind,
 * and the free helpers for loose integers, tab fields and one-line text. Each test builds its own
 * TempProgramFolder with a seeded engine database, and ScriptedDialogs answers or records every
 * dialog.
 */
#include <sqlite3.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "HptMod.h"
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "SeedLoader.h"
#include "TempProgramFolder.h"

// Counts the rows of "Lng.dat" in a database folder.
static int languageRows(const QString& dbFolder) {
  // The database is opened under its own name, Count_DB, and the table finds it through
  // setDatabaseName. The two names must match, or the table has no location to open from.
  TdbDatabase db("Count_DB");
  db.setLocation(dbFolder);
  TdbTable t;
  t.setDatabaseName("Count_DB");
  t.setTableName("Lng.dat");
  t.open();
  return t.recordCount();
}

// Appends one Lng.dat row. LngSpr takes the language number, LngFrm the owner, LngObj the key,
// LngPro the kind and LngTxt the text, so tests can seed texts before the module starts.
static void addText(const QString& dbFolder, int lang, const QString& owner, const QString& key,
                    const QString& kind, const QString& text) {
  TdbDatabase db("Add_DB");
  db.setLocation(dbFolder);
  TdbTable t;
  t.setDatabaseName("Add_DB");
  t.setTableName("Lng.dat");
  t.open();
  t.append();
  // LngInd is derived from the current row count plus 100, so each call in a test that only adds
  // rows gets a new value.
  t.fieldByName("LngInd")->setAsInteger(t.recordCount() + 100);
  t.fieldByName("LngSpr")->setAsInteger(lang);
  t.fieldByName("LngFrm")->setAsString(owner);
  t.fieldByName("LngObj")->setAsString(key);
  t.fieldByName("LngPro")->setAsString(kind);
  t.fieldByName("LngTxt")->setAsString(text);
  t.post();
}

// Each private slot is one test case. A slot ending in _data supplies the rows for the slot of the
// same name without that suffix.
class TestHptMod : public QObject {
  Q_OBJECT
 private slots:
  // The settings give the Data folder without a trailing delimiter, language 2, update control on
  // and a setup version. The start must finish without any dialog and keep the folder it was
  // given.
  void startsOnConfiguredFolder() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("Data"), {});
    dir.write("Data/Date.txt", "20261201\r\nsecond line\r\n");
    // Files ending in .mov or .net, in any letter case, count as locks and are deleted, both in
    // Data and in Projects. keep.txt and the SQLite journal are left alone.
    dir.write("Data/x.mov", "lock");
    dir.write("Data/y.NET", "lock, any case");
    dir.write("Data/keep.txt", "kept");
    dir.write("Data/z.net", "lock");
    dir.write("Data/Mch.dat-journal", "sqlite's own");
    // Help.chm and release21.html are expected to move from Data into the program folder, as the
    // checks below show.
    dir.write("Data/Help.chm", "help");
    dir.write("Data/release21.html", "notes");
    dir.write("Projects/p.mov", "lock");
    dir.write("Nuvasto.ini",
              QString("[Lng]\r\nInd=2\r\n[Path]\r\nDB=%1\r\n[Upd]\r\nControl=1\r\n[Setup]\r\nVersion=NVX\r\n")
                  .arg(dir.file("Data"))  // without a trailing delimiter
                  .toUtf8());
    ScriptedDialogs dialogs;
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());
    QCOMPARE(dialogs.shown().size(), 0);
    QCOMPARE(dm.LanguageIndex, 2);
    QVERIFY(UpdControl);
    QCOMPARE(SetupVersion, QString("NVX"));
    // SetupProg is not in the settings file. The start sets it to this fixed value.
    QCOMPARE(SetupProg, QString("20030312"));
    // Only the first line of Date.txt becomes DbDate.
    QCOMPARE(DbDate, QString("20261201"));
    QVERIFY(dm.LngTbl->active());
    // The stored location gains the trailing delimiter that the settings value lacked.
    QCOMPARE(dm.TdbDatbas->location(), dir.file("Data/"));
    QVERIFY(!QFile::exists(dir.file("Data/x.mov")));
    QVERIFY(!QFile::exists(dir.file("Data/z.net")));
    QVERIFY(!QFile::exists(dir.file("Projects/p.mov")));
    QVERIFY(QFile::exists(dir.file("Data/Mch.dat-journal")));  // never touched
    QVERIFY(!QFile::exists(dir.file("Data/y.NET")));
    QVERIFY(QFile::exists(dir.file("Data/keep.txt")));
    QCOMPARE(dir.read("Help.chm"), QByteArray("help"));
    QVERIFY(!QFile::exists(dir.file("Data/Help.chm")));
    QCOMPARE(dir.read("release21.html"), QByteArray("notes"));
    QVERIFY(!QFile::exists(dir.file("Data/release21.html")));
    // Nothing was written: the folder was found where the settings said.
    QVERIFY(!dir.read("Nuvasto.ini").contains("Control=0"));
    QVERIFY(HptDM == &dm);
  }

  // ReadIni fills DbPath from the settings, so it must run before CheckDbFiles. The check fails
  // because Lpa.dat is missing. DataModuleCreate then takes the DB folder in the program folder
  // and writes that path back to Nuvasto.ini.
  void missingFileFallsBackToDbFolder() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("Broken"), {});
    QFile::remove(dir.file("Broken/Lpa.dat"));
    SeedLoader::createEngineDatabase(dir.file("DB"), {});
    dir.write("Nuvasto.ini", QString("[Path]\r\nDB=%1\r\n").arg(dir.file("Broken")).toUtf8());
    THptDM dm;
    dm.ReadIni();
    QVERIFY(!dm.CheckDbFiles());  // only "Lpa.dat" is missing
    QVERIFY(dm.DataModuleCreate());
    QCOMPARE(IniFile(dir.file("Nuvasto.ini")).readString("Path", "DB", ""), dir.file("DB"));
    QCOMPARE(DbDate, QString("19930219"));  // no "Date.txt"
  }

  // With no settings file and no usable DB folder, a file dialog opens in the program folder. The
  // folder of the chosen file, here Mch.dat, becomes the database path, with a delimiter, and is
  // saved.
  void asksForFolder() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("Elsewhere/db"), {});
    dir.write("Elsewhere/db/Date.txt", "");
    ScriptedDialogs dialogs;
    dialogs.answerFile(dir.file("Elsewhere/db/Mch.dat"));
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.shown()[0].file.title, QString("Path to database directory"));
    QCOMPARE(dialogs.shown()[0].file.initialDir, dir.path());
    QCOMPARE(IniFile(dir.file("Nuvasto.ini")).readString("Path", "DB", ""), dir.file("Elsewhere/db/"));
    QCOMPARE(DbDate, QString());  // an empty "Date.txt"
  }

  // A chosen folder that fails the check, because Ca2.dat is missing, makes the start return
  // false. The language table stays closed and no settings file is written.
  void endsWhenNoFolderIsFound() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("Bad"), {});
    QFile::remove(dir.file("Bad/Ca2.dat"));
    ScriptedDialogs dialogs;
    dialogs.answerFile(dir.file("Bad/Mch.dat"));  // a folder that fails the check
    THptDM dm;
    QVERIFY(!dm.DataModuleCreate());
    QVERIFY(!dm.LngTbl->active());
    QVERIFY(!QFile::exists(dir.file("Nuvasto.ini")));
    ScriptedDialogs cancelled;  // cancelling the dialog ends as well
    THptDM dm2;
    QVERIFY(!dm2.DataModuleCreate());
    // A cancel is followed by no second dialog.
    QCOMPARE(cancelled.shown().size(), 1);
  }

  // CheckDbFiles looks inside the table files, not only at their existence. Dropping the index
  // LngObj.ind from Lng.dat is enough to make it fail.
  void checkNamesInsideTableFiles() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("DB"), {});
    THptDM dm;
    dm.DbPath = dir.file("DB");
    QVERIFY(dm.CheckDbFiles());
    {
      TdbDatabase db("Drop_DB");
      db.setLocation(dir.file("DB"));
      TdbTable t;
      t.setDatabaseName("Drop_DB");
      t.setTableName("Lng.dat");
      t.deleteIndex("LngObj.ind");
    }
    QVERIFY(!dm.CheckDbFiles());
  }

  void languageTexts() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("DB"), {});
    addText(dir.file("DB"), 1, "frmKeywords", "Key1", "RTMsgDlg", "Deutsch");
    addText(dir.file("DB"), 2, "frmKeywords", "Key1", "RTMsgDlg", "English");
    // Ind=2 selects the rows of language 2, so English is found rather than Deutsch.
    dir.write("Nuvasto.ini", "[Lng]\r\nInd=2\r\n");
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());
    QObject window;
    window.setObjectName("frmKeywords_1");
    // GetLngText with an object cuts a trailing _N from the object's name and renames the object
    // in place, so frmKeywords_1 looks up the owner frmKeywords.
    QCOMPARE(dm.GetLngText(&window, "Key1", "RTMsgDlg", "default"), QString("English"));
    QCOMPARE(window.objectName(), QString("frmKeywords"));
    const int rows = languageRows(dir.file("DB"));
    QCOMPARE(dm.GetLngText(&window, "Missing", "RTMsgDlg", "default"), QString("default"));
    // Key and kind are matched without regard to letter case.
    QCOMPARE(dm.GetLngText("frmKeywords", "key1", "rtmsgdlg", "x"), QString("English"));
    QCOMPARE(languageRows(dir.file("DB")), rows);  // a miss adds nothing
    // The static runtimeText also cuts the suffix, so frmKeywords_2 finds the same row.
    QCOMPARE(THptDM::runtimeText("frmKeywords_2", "Key1", "RTMsgDlg", "d"), QString("English"));
  }

  // The Tag property decides what TranslateComponent handles. Tag 1 covers captions, items, lines
  // and column titles, Tag 2 covers hints only, Tag 3 is used on the menu action here, and an
  // object without a Tag is skipped.
  void translateComponents() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("DB"), {});
    addText(dir.file("DB"), 2, "frmTest", "btnOK", "Caption", "&OK!");
    dir.write("Nuvasto.ini", "[Lng]\r\nInd=2\r\n");
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());

    QWidget window;
    window.setObjectName("frmTest_1");
    window.setWindowTitle("Fenster");
    window.setProperty("Tag", 1);
    auto* label = new QLabel("Beschriftung", &window);
    label->setObjectName("lblName");
    label->setProperty("Tag", 1);
    auto* button = new QPushButton("OK", &window);
    button->setObjectName("btnOK");
    button->setProperty("Tag", 1);
    auto* hintOnly = new QPushButton("Knopf", &window);
    hintOnly->setObjectName("btnHint");
    hintOnly->setProperty("Tag", 2);
    hintOnly->setToolTip("Hinweis");
    // With ShowHint false, the hint of this Tag 2 button is neither translated nor recorded.
    hintOnly->setProperty("ShowHint", false);
    auto* untagged = new QLabel("ohne", &window);
    untagged->setObjectName("lblNoTag");
    auto* action = new QAction("Menüpunkt", &window);
    action->setObjectName("menItem");
    action->setToolTip("Menühinweis");
    action->setProperty("Tag", 3);
    auto* combo = new QComboBox(&window);
    combo->setObjectName("cbItems");
    combo->addItems({"eins", "zwei"});
    combo->setProperty("Tag", 1);
    auto* memo = new QPlainTextEdit("Zeile 1\nZeile 2", &window);
    memo->setObjectName("memLines");
    memo->setProperty("Tag", 1);
    auto* grid = new QTableView(&window);
    grid->setObjectName("grdEngines");
    grid->setProperty("Tag", 1);
    // The grid's three header titles are recorded as Column0 to Column2 under grdEngines.
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({"Name", "Typ", "Datum"});
    grid->setModel(&model);

    const int before = languageRows(dir.file("DB"));
    // Translates the window itself and then its direct children. Objects deeper in the tree are
    // not visited.
    auto translateAll = [&] {
      dm.TranslateComponent(&window, &window);
      for (QObject* c : window.children()) dm.TranslateComponent(&window, c);
    };
    translateAll();
    QCOMPARE(button->text(), QString("&OK!"));         // found in language 2
    QCOMPARE(label->text(), QString("Beschriftung"));  // missing: the German caption stays ...
    // ... and one row per missing text was added under the cut owner name:
    // window caption, label, action caption, combo items, memo lines, 3 columns.
    const int added = languageRows(dir.file("DB")) - before;
    // btnOK is found, so it adds no row. btnHint's hint is skipped because of ShowHint, and
    // lblNoTag has no Tag, which leaves the eight rows listed above.
    QCOMPARE(added, 8);
    translateAll();
    QCOMPARE(languageRows(dir.file("DB")) - before, added);  // nothing twice
    QCOMPARE(dm.GetLngText("frmTest", "lblName", "Caption", "x"), QString("Beschriftung"));
    // Memo lines and combo items are stored as one text, with each line ending in CRLF, the last
    // one included.
    QCOMPARE(dm.GetLngText("frmTest", "memLines", "Memo", "x"), QString("Zeile 1\r\nZeile 2\r\n"));
    QCOMPARE(dm.GetLngText("frmTest", "cbItems", "Items", "x"), QString("eins\r\nzwei\r\n"));
    QCOMPARE(dm.GetLngText("frmTest", "grdEngines", "Column2", "x"), QString("Datum"));
    QCOMPARE(dm.GetLngText("frmTest", "btnHint", "Hint", "x"), QString("x"));  // ShowHint off
    QCOMPARE(dm.GetLngText("frmTest", "menItem", "Hint", "x"), QString("x"));  // menu items show no hints
    QCOMPARE(dm.GetLngText("frmTest", "lblNoTag", "Caption", "x"), QString("x"));
  }

  // Without a settings file the rows of language 1 are used, and the owner frmTest has no suffix
  // to cut.
  void translatedTextsAreUsed() {
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("DB"), {});
    addText(dir.file("DB"), 1, "frmTest", "memLines", "Memo", "A\r\nB\r\n");
    addText(dir.file("DB"), 1, "frmTest", "cbItems", "Items", "x\r\ny\r\nz\r\n");
    addText(dir.file("DB"), 1, "frmTest", "btnHint", "Hint", "Translated hint");
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());
    QWidget window;
    window.setObjectName("frmTest");
    auto* memo = new QPlainTextEdit("old", &window);
    memo->setObjectName("memLines");
    memo->setProperty("Tag", 1);
    auto* combo = new QComboBox(&window);
    combo->setObjectName("cbItems");
    combo->addItems({"a", "b"});
    combo->setProperty("Tag", 1);
    auto* button = new QPushButton("Knopf", &window);
    button->setObjectName("btnHint");
    button->setToolTip("Hinweis");
    button->setProperty("Tag", 2);
    for (QObject* c : window.children()) dm.TranslateComponent(&window, c);
    // The stored CRLF lines become the memo's lines, and the final line break does not add an
    // empty line.
    QCOMPARE(memo->toPlainText(), QString("A\nB"));
    // The stored items replace the combo's list: three texts replace the two that were there.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QString("z"));
    QCOMPARE(button->toolTip(), QString("Translated hint"));
    QCOMPARE(button->text(), QString("Knopf"));  // Tag 2: hints only
  }

  // The rows pin the results. Text around a number is ignored, and a sign directly before the
  // digits counts. A minus between digits, empty text, and a value beyond int all give 0.
  void parseIntLoose_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("Nr. 12") << "Nr. 12" << 12;
    QTest::newRow("minus word") << "-7 Punkte" << -7;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("1-2") << "1-2" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("overflow") << "99999999999" << 0;
  }
  void parseIntLoose() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(ParseIntLoose(text), value);
  }

  void tabFields() {
    // Leading and trailing spaces and the control character are stripped from the field, and the
    // rest of the line is consumed.
    QString line = "  word \x01";
    QString field;
    NextTabField(line, field);
    QCOMPARE(field, QString("word"));
    QCOMPARE(line, QString());
    // Only one tab is consumed per call, so two tabs in a row leave an empty field to read next.
    line = "a\t\tb";
    NextTabField(line, field);
    QCOMPARE(field, QString("a"));
    QCOMPARE(line, QString("\tb"));
    // NextTabInt reads the field up to the tab as a number, ignoring the trailing x, and removes
    // that tab too.
    line = " 42x\trest";
    QCOMPARE(NextTabInt(line), 42);
    QCOMPARE(line, QString("rest"));
  }

  // EncodeOneLine turns CRLF into backslash-n and a tab into a space, and leaves a lone CR or LF
  // as it is. DecodeOneLine turns every backslash-n back into CRLF, so a backslash-n typed by a
  // user also comes back as a line break.
  void oneLineForm() {
    QCOMPARE(EncodeOneLine("a\r\nb\tc"), QString("a\\nb c"));
    QCOMPARE(EncodeOneLine("lone\rcr\nlf"), QString("lone\rcr\nlf"));
    QCOMPARE(DecodeOneLine("typed \\n by user"), QString("typed \r\n by user"));
    QCOMPARE(DecodeOneLine(EncodeOneLine("x\r\ny")), QString("x\r\ny"));
  }

  // The one-line form of the text files gives back exactly what it was given.
  void escapedOneLineForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("line break") << "a\r\nb"
                                << "a\\nb";
    QTest::newRow("tab") << "a\tb"
                         << "a\\tb";
    QTest::newRow("backslash") << "C:\\data\\"
                               << "C:\\\\data\\\\";
    QTest::newRow("typed backslash n") << "typed \\n by user"
                                       << "typed \\\\n by user";
    QTest::newRow("typed backslash t") << "\\t"
                                       << "\\\\t";
    QTest::newRow("lone CR and LF stay") << "lone\rcr\nlf"
                                         << "lone\rcr\nlf";
    // Traced: backslash, CRLF, tab, backslash, n becomes two backslashes, backslash-n,
    // backslash-t, two backslashes, n.
    QTest::newRow("all together") << "\\\r\n\t\\n"
                                  << "\\\\\\n\\t\\\\n";
    QTest::newRow("outside cp1252") << QString::fromUtf8("Łódź\r\n日本") << QString::fromUtf8("Łódź\\n日本");
  }
  void escapedOneLineForm() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(EscapeOneLine(text), escaped);
    QCOMPARE(UnescapeOneLine(escaped), text);
  }

  void escapedOneLineFormReadsOlderFiles() {
    // Files written before: "\n" was the only mark, other backslashes literal.
    QCOMPARE(UnescapeOneLine(EncodeOneLine("a\r\nb")), QString("a\r\nb"));
    // A backslash followed by anything other than a backslash, n or t stays literal, and so does a
    // backslash at the very end.
    QCOMPARE(UnescapeOneLine("C:\\data\\x"), QString("C:\\data\\x"));
    QCOMPARE(UnescapeOneLine("end\\"), QString("end\\"));
  }

  // A language table that cannot take a new text never stops the program:
  // the built-in text is used.
  void languageTableThatCannotBeWritten_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only file") << "readonly";
    QTest::newRow("another program writes it") << "writer";
  }
  void languageTableThatCannotBeWritten() {
    QFETCH(QString, how);
    TempProgramFolder dir;
    SeedLoader::createEngineDatabase(dir.file("DB"), {});
    dir.write("Nuvasto.ini", "[Lng]\r\nInd=2\r\n");
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());
    const int rows = languageRows(dir.file("DB"));
    sqlite3* writer = nullptr;
    if (how == "readonly") {
      // As SQLite sees a file it may not write (tests run as root, whom file
      // modes do not stop).
      QCOMPARE(sqlite3_exec(TdbConnection::acquire(dir.file("DB/Lng.dat"))->handle(), "PRAGMA query_only=1",
                            nullptr, nullptr, nullptr),
               SQLITE_OK);
    } else {
      QCOMPARE(sqlite3_open(QFile::encodeName(dir.file("DB/Lng.dat")).constData(), &writer), SQLITE_OK);
      // BEGIN IMMEDIATE takes the write lock at once and keeps it until the rollback below.
      // Inserts from any other connection fail while the labels are translated.
      QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    QWidget window;
    window.setObjectName("frmTest");
    auto* first = new QLabel("Erster", &window);
    first->setObjectName("lblFirst");
    first->setProperty("Tag", 1);
    auto* second = new QLabel("Zweiter", &window);
    second->setObjectName("lblSecond");
    second->setProperty("Tag", 1);
    dm.TranslateComponent(&window, first);
    // A second miss after a failed insert is still handled the same way, and the German captions
    // stay.
    dm.TranslateComponent(&window, second);
    QCOMPARE(first->text(), QString("Erster"));
    QCOMPARE(second->text(), QString("Zweiter"));
    // LookupOrAddText gives back the text it was handed when it cannot add the row.
    QCOMPARE(dm.LookupOrAddText("frmTest", "Other", "RTMsgDlg", "built in"), QString("built in"));
    if (writer) {
      // The lock is released before the rows are counted, so the count can read the table.
      sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(writer);
    }
    dm.LngTbl->close();
    QCOMPARE(languageRows(dir.file("DB")), rows);  // nothing half written
  }

  void waitPumping() {
    // No wait returns at once: it runs no event loop, so what is queued
    // stays queued.
    bool queued = false;
    QMetaObject::invokeMethod(
        qApp, [&] { queued = true; }, Qt::QueuedConnection);
    // A zero wait returns without processing events.
    WaitPumping(0);
    QVERIFY(!queued);
    // QTRY_VERIFY runs the event loop until the queued call arrives.
    QTRY_VERIFY(queued);
    QElapsedTimer t;
    t.start();
    bool fired = false;
    // The 10 ms timer fires during the 60 ms wait, so WaitPumping processes events while it waits.
    // It still waits the full time rather than returning when the timer fires.
    QTimer::singleShot(10, [&] { fired = true; });
    WaitPumping(60);
    QVERIFY(fired);
    QVERIFY(t.elapsed() >= 60);
  }
};

// QTEST_MAIN creates the application object that the widgets here need, then runs every private
// slot.
QTEST_MAIN(TestHptMod)
#include "tst_hptmod.moc"
