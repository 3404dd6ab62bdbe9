/*
 * Tests the project text export and the two imports. ExportToASCII writes one project as
 * name=value lines, ImportProjectText reads that form back, and ImportOlderProject reads the older
 * form with other key names. Each slot starts a DataFixture, often seeded by addShop, queues
 * answers for the expected dialogs through fx.dialogs, runs an export or import, and then checks
 * the boxes shown, the project cursor's state, FNewProjectId, the project rows on disk and the
 * file permissions. For encoding checks the binary reruns itself as a child process, selected by
 * environment variables, which reads the file or table straight from disk.
 */
#include <sqlite3.h>
#include <QApplication>
#include <QProcess>
#include <QtTest>
#include <cstdio>

#include "ChildProcess.h"
#include "Cp1252.h"
#include "DataFixture.h"
#include "NuvaError.h"
#include "exportAscii.h"

namespace {

// The question shown when an imported name matches an existing project; %1 takes the name.
const QString kExists = "Projekt \" %1 \" bereits vorhanden!\r\nNeues Projekt anlegen?";

// The project rows on disk, ordered by PrjInd.
QList<QVariantMap> projects(const DataFixture& fx) {
  return DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd");
}

// Environment variables that switch main into child mode and tell the child what to read.
const char* const kChildMode = "NUVA_EXPORT_CHILD";
const char* const kChildFile = "NUVA_EXPORT_CHILD_FILE";
const char* const kChildField = "NUVA_EXPORT_CHILD_FIELD";

// What a fresh process reads: the decoded text of a file ("lines"), or one
// field of every row of a table file, a line each ("table").
QString readInFreshProcess(const QString& mode, const QString& file, const QString& field = {}) {
  // Flushes open connections first, so that what the child reads on disk includes this process's
  // writes.
  TdbConnection::flushAll();
  return QString::fromUtf8(runSelfAsChild({{kChildMode, mode}, {kChildFile, file}, {kChildField, field}}));
}

// The error text for a file that gives no project name; %1 is the file's path.
const QString kNotAProjectFile =
    "%1 ist keine Projektdatei: sie nennt keinen Projektnamen.\r\n"
    "Es wurde nichts importiert.";

}  // namespace

class TestExportAscii : public QObject {
  Q_OBJECT

  static void addShop(DataFixture& fx) {
    RowBatch batch;
    fx.addCategory(3100, "C", 0, -1, "Albanien");
    // CatDom gives a country a domain; the older import maps domain=AT to Österreich, 4001,
    // through it.
    fx.addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    fx.addCategory(4001, "C", 0, -1, "Österreich", {{"CatDom", "at"}});
    fx.addCategory(5001, "L", 0, -1, "Englisch");
    // Project 1 has run counters, a description with line breaks and a tab, a title with Ä and €,
    // and PrjDat 45000.5, whose half-day fraction is exported as the time 12:00:00.
    fx.addProject(1, "Shop",
                  {{"PrjUrl", "http://shop.example"},
                   {"PrjDes", "Line one\r\nLine two\r\n\tindented"},
                   {"PrjTit", "Ä € title"},
                   {"PrjCou", 3},
                   {"PrjDat", 45000.5},
                   {"PrjSuc", 2},
                   {"PrjFai", 1},
                   {"PrjMan", 0},
                   {"PrjTio", 0},
                   {"PrjSki", 4},
                   {"PrjTyp", 0},
                   {"PrjCtr", 4000}});
  }

 private slots:
  // The project table holds the engine passwords: whatever mode a copy left
  // it with, it is its owner's alone once the data modules opened it, and
  // stays so after a save.
  void projectTableIsOwnerOnly() {
    DataFixture fx;
    addShop(fx);
    const QString table = fx.projectFolder() + "Prj.dat";
    // Before start, group and other may read the file; opening the tables must narrow it to owner
    // read and write.
    QVERIFY(QFile::setPermissions(table, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(fx.start());
    const auto ownerOnly = QFileDevice::ReadUser | QFileDevice::WriteUser;
    // 0x0FFF drops Qt's owner bits and keeps the user, group and other bits.
    QCOMPARE(QFile::permissions(table) & 0x0FFF, ownerOnly);
    QVERIFY(fx.data->OpenProject(1));
    fx.data->PrjTbl->edit();
    fx.data->PrjTbl->fieldByName("PrjUpa")->setAsString("geheim");
    fx.data->PrjTbl->post();
    // The mode must survive the save as well.
    TdbConnection::flushAll();
    QCOMPARE(QFile::permissions(table) & 0x0FFF, ownerOnly);
  }

  // Without a password the one-project export keeps the mode a new file gets;
  // with one it is owner-only, also over a file that others could read.
  void exportWithPasswordOverAWiderFileIsOwnerOnly() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    fx.data->PrjTbl->edit();
    fx.data->PrjTbl->fieldByName("PrjUpa")->setAsString("geheim");
    fx.data->PrjTbl->post();
    const QString file = fx.dir.file("shop.txt");
    // The target already exists and others may read it; the export replaces its content and
    // narrows its mode.
    fx.dir.write("shop.txt", "old");
    QVERIFY(QFile::setPermissions(file,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QVERIFY(ExportToASCII(file));
    QCOMPARE(QFile::permissions(file) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    QVERIFY(fx.dir.read("shop.txt").contains("PrjUpa=geheim"));
  }

  void exportWritesOneLinePerField() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    const QString file = fx.dir.file("shop.txt");
    QVERIFY(ExportToASCII(file));
    // One information box names the exported project.
    QCOMPARE(fx.dialogs.messages(), QStringList{"Shop erfolgreich exportiert!"});
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Information);
    const QByteArray bytes = fx.dir.read("shop.txt");
    QVERIFY(bytes.endsWith("\r\n"));
    // Every character here fits code page 1252, so the file is decoded with it; empty lines are
    // dropped before the 56 field lines are counted.
    const QStringList lines = Cp1252::toUnicode(bytes).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 56);
    QCOMPARE(lines[0], QString("PrjInd=1"));
    QCOMPARE(lines[1], QString("PrjNam=Shop"));
    QCOMPARE(lines[2], QString("PrjKur="));
    QCOMPARE(lines[3], QString("PrjUrl=http://shop.example"));
    QCOMPARE(lines[5], QString("PrjTit=Ä € title"));
    // The title is stored one byte per character, with no UTF-8 sequences.
    QVERIFY(bytes.contains("PrjTit=\xC4 \x80 title\r\n"));
    // Line breaks and tabs in a memo are written as backslash escapes, so that each field stays on
    // one line.
    QVERIFY(lines.contains("PrjDes=Line one\\nLine two\\n\\tindented"));
    QVERIFY(lines.contains("PrjDat=15.03.2023 12:00:00"));
    QVERIFY(lines.contains("PrjNep="));
    // PrjRes is the last field written, empty here.
    QCOMPARE(lines.last(), QString("PrjRes="));
    for (const QString& l : lines) QVERIFY2(l.contains('='), qPrintable(l));
  }

  // A date of no value (empty, or 0 as a new project stores it) is written
  // empty, not as the day that 0 stands for; a real date as it is.
  void exportWritesEmptyDatesEmpty_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("line");
    QTest::newRow("0, as a new project has it") << QVariant(0.0) << "";
    QTest::newRow("empty") << QVariant() << "";
    QTest::newRow("a date and time") << QVariant(45000.5) << "15.03.2023 12:00:00";
    QTest::newRow("a date at midnight") << QVariant(45000.0) << "15.03.2023";
  }
  void exportWritesEmptyDatesEmpty() {
    QFETCH(QVariant, stored);
    QFETCH(QString, line);
    DataFixture fx;
    fx.addProject(1, "Shop", {{"PrjDat", stored}, {"PrjNep", stored}});
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    QVERIFY(ExportToASCII(fx.dir.file("shop.txt")));
    const QStringList lines = Cp1252::toUnicode(fx.dir.read("shop.txt")).split("\r\n");
    QVERIFY(lines.contains("PrjDat=" + line));
    QVERIFY(lines.contains("PrjNep=" + line));
    // Read back into a project of that name: the date it had.
    fx.dialogs.answer(ModalResult::No);
    fx.dialogs.answer(ModalResult::OK);
    // The title is changed so that the re-import can be seen to write the row.
    fx.dir.write("back.txt", Cp1252::fromUnicode(lines.join("\r\n").replace("PrjTit=", "PrjTit=neu")));
    QVERIFY(ImportProjectText(fx.dir.file("back.txt"), true));
    const QVariant nep = projects(fx)[0]["PrjNep"];
    // A null read back counts as 0, so the empty and 0 cases compare equal, while 45000.0 and
    // 45000.5 must come back exactly.
    QCOMPARE(nep.isNull() ? 0.0 : nep.toDouble(), stored.isNull() ? 0.0 : stored.toDouble());
    QCOMPARE(projects(fx)[0]["PrjTit"].toString(), QString("neu"));
  }

  void reimportAsNewProjects() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    const QString file = fx.dir.file("shop.txt");
    ExportToASCII(file);
    fx.dialogs.clear();
    // Yes to the name question makes a new project named with a counter.
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(file, true));
    QCOMPARE(fx.dialogs.messages(), (QStringList{kExists.arg("Shop"), "Shop(1) erfolgreich importiert!"}));
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Warning);
    QCOMPARE(fx.dialogs.shown()[0].message.buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    TdbTable* prj = fx.data->PrjTbl;
    // The new row is posted and the cursor is back in Browse.
    QCOMPARE(prj->state(), TdbState::Browse);
    QCOMPARE(prj->fieldByName("PrjInd")->asInteger(), 2);
    QCOMPARE(fx.data->FNewProjectId, 2);  // the caller confirms it
    QCOMPARE(prj->fieldByName("PrjNam")->asString(), QString("Shop(1)"));
    // Every line of a memo comes back.
    QCOMPARE(prj->fieldByName("PrjDes")->asString(), QString("Line one\r\nLine two\r\n\tindented"));
    QCOMPARE(prj->fieldByName("PrjTit")->asString(), QString("Ä € title"));
    // A new project has no runs of its own: the counters of the file stay out.
    QCOMPARE(prj->fieldByName("PrjDat")->asFloat(), 0.0);
    QCOMPARE(prj->fieldByName("PrjCou")->asInteger(), 0);
    // Each of these run counters is set to -1, and PrjNep stays null.
    for (const char* c : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"})
      QCOMPARE(prj->fieldByName(c)->asInteger(), -1);
    QCOMPARE(prj->fieldByName("PrjNep")->isNull(), true);
    fx.data->SetNewProjectId();
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(file, true));
    // Shop(1) exists now, so the counter goes up to Shop(2).
    QCOMPARE(prj->fieldByName("PrjNam")->asString(), QString("Shop(2)"));
    QCOMPARE(projects(fx).size(), 3);
  }

  void importOverwritesExistingButKeepsRunCounters() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    // PrjInd from the file never becomes the row id, a repeated key keeps its first value, unknown
    // names and lines without = are skipped, and an empty value is written as null.
    fx.dir.write("in.txt",
                 "PrjInd=77\r\nPrjNam=shop\r\nPrjInd=78\r\nPrjTit=New title\r\nPrjCou=9\r\nPrjSuc=5\r\n"
                 "PrjMan=5\r\nPrjDat=01.01.2020\r\nPrjTit=second line ignored\r\nCtrBez=calculated\r\n"
                 "Unknown=x\r\nno equals sign\r\nPrjDes=a\\nb\r\nPrjTyp=\r\n");
    // With false no question is asked: the match, which ignores case, overwrites the existing
    // project.
    QVERIFY(ImportProjectText(fx.dir.file("in.txt"), false));
    QCOMPARE(fx.dialogs.shown().size(), 0);
    const auto rows = projects(fx);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["PrjInd"].toInt(), 1);
    // The stored spelling of the name is kept.
    QCOMPARE(rows[0]["PrjNam"].toString(), QString("Shop"));
    QCOMPARE(rows[0]["PrjTit"].toString(), QString("New title"));
    QCOMPARE(rows[0]["PrjDes"].toString(), QString("a\r\nb"));
    QVERIFY(rows[0]["PrjTyp"].isNull());
    // The run counters and the date keep the table's values, not the file's.
    QCOMPARE(rows[0]["PrjCou"].toInt(), 3);
    QCOMPARE(rows[0]["PrjSuc"].toInt(), 2);
    QCOMPARE(rows[0]["PrjMan"].toInt(), 0);
    QCOMPARE(rows[0]["PrjDat"].toDouble(), 45000.5);
    QCOMPARE(fx.data->FNewProjectId, -1);
  }

  void importCancelled() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("in.txt", "PrjInd=1\r\nPrjNam=Shop\r\nPrjTit=changed\r\n");
    const auto before = projects(fx);
    // Cancel on the name question ends the import with false and leaves everything unchanged.
    fx.dialogs.answer(ModalResult::Cancel);
    QVERIFY(!ImportProjectText(fx.dir.file("in.txt"), true));
    QCOMPARE(fx.dialogs.messages(), QStringList{kExists.arg("Shop")});
    QCOMPARE(projects(fx), before);
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
  }

  void badValueLeavesTableIntact_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ModalResult>("answer");
    // Three ways to reach the bad value: a new name, an overwrite (No) and a counter name (Yes);
    // None queues no answer, because no question comes for a new name.
    QTest::newRow("new project") << "Fresh" << ModalResult::None;
    QTest::newRow("overwrite") << "Shop" << ModalResult::No;
    QTest::newRow("counter name") << "Shop" << ModalResult::Yes;
  }
  void badValueLeavesTableIntact() {
    QFETCH(QString, name);
    QFETCH(ModalResult, answer);
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("in.txt",
                 QString("PrjInd=1\r\nPrjNam=%1\r\nPrjTit=changed\r\nPrjTyp=abc\r\n").arg(name).toLatin1());
    const auto before = projects(fx);
    if (answer != ModalResult::None) fx.dialogs.answer(answer);
    try {
      ImportProjectText(fx.dir.file("in.txt"), true);
      QFAIL("no error");
    } catch (const NuvaError& e) {
      QCOMPARE(e.message(), QString("%1, Zeile 4, Feld PrjTyp:\r\n'abc' ist kein gültiger Integerwert")
                                .arg(fx.dir.file("in.txt")));
    }
    QCOMPARE(projects(fx), before);
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
    QCOMPARE(fx.data->FNewProjectId, -1);
  }

  void unreadableFile() {
    DataFixture fx;
    QVERIFY(fx.start());
    // A file that cannot be read raises an error instead of showing a box.
    QVERIFY_THROWS_EXCEPTION(NuvaError, ImportProjectText(fx.dir.file("missing.txt"), true));
    QVERIFY_THROWS_EXCEPTION(NuvaError, ImportOlderProject(fx.dir.file("missing.txt"), true));
    // A folder with a file's name makes the export's open fail.
    fx.dir.mkdir("folder.txt");
    QVERIFY_THROWS_EXCEPTION(NuvaError, ExportToASCII(fx.dir.file("folder.txt")));
    QCOMPARE(fx.dialogs.shown().size(), 0);
  }

  void olderProjectFileAsNewProject() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    // Keys match regardless of case and the first URL line wins; tabs become spaces, land and
    // language are looked up by name, domain by CatDom, and only Wahr with a capital gives Y.
    fx.dir.write(
        "old.txt",
        Cp1252::fromUnicode("Project=Neu\r\nURL=http://neu.example\r\nurl=http://second\r\n"
                            "domain=AT\r\ntitle=Titel\tmit Tab\r\naddress=2\r\nfirstname=Jörg\r\n"
                            "land=albanien\r\nlanguage=Englisch\r\nkeyword1=eins\r\nkeyword16=sechzehn\r\n"
                            "type=0\r\ncategory=12\r\nmeta=wahr\r\nspammail=Wahr\r\nauto=Falsch\r\n"
                            "plz=01234\r\nreserved=r\r\n"));
    // A lower bound for the date the import stamps, taken just before the import.
    const double before = tdbToDateTimeValue(QDateTime::currentDateTime());
    QVERIFY(ImportOlderProject(fx.dir.file("old.txt"), true));
    QCOMPARE(fx.dialogs.messages(), QStringList{"Neu erfolgreich importiert!"});
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->state(), TdbState::Edit);  // the caller posts it
    auto f = [&](const char* n) { return prj->fieldByName(n)->asString(); };
    QCOMPARE(f("PrjNam"), QString("Neu"));
    QCOMPARE(f("PrjUrl"), QString("http://neu.example"));
    QCOMPARE(prj->fieldByName("PrjDom")->asInteger(), 4001);
    QCOMPARE(f("PrjTit"), QString("Titel mit Tab"));
    QCOMPARE(prj->fieldByName("PrjAdr")->asInteger(), 2);
    QCOMPARE(f("PrjFna"), QString("Jörg"));
    QCOMPARE(f("PrjLna"), QString());
    QCOMPARE(prj->fieldByName("PrjCtr")->asInteger(), 3100);
    QCOMPARE(prj->fieldByName("PrjLng")->asInteger(), 5001);
    QCOMPARE(f("PrjK01"), QString("eins"));
    QCOMPARE(f("PrjK16"), QString("sechzehn"));
    QCOMPARE(prj->fieldByName("PrjTyp")->asInteger(), 0);
    QCOMPARE(prj->fieldByName("PrjCat")->asInteger(), 12);
    QCOMPARE(f("PrjMet"), QString("N"));
    QCOMPARE(f("PrjSpm"), QString("Y"));
    QCOMPARE(f("PrjAut"), QString("N"));
    QCOMPARE(f("PrjPlz"), QString("01234"));
    QCOMPARE(f("PrjRes"), QString("r"));
    QCOMPARE(prj->fieldByName("PrjCou")->asInteger(), 0);
    // The 0.0001-day tolerance is about 8.6 seconds.
    QVERIFY(prj->fieldByName("PrjDat")->asFloat() >= before - 0.0001);
    for (const char* c : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"})
      QCOMPARE(prj->fieldByName(c)->asInteger(), -1);
    prj->post();
    // Posting and confirming make it the second stored project.
    fx.data->ConfirmProject();
    QCOMPARE(projects(fx).size(), 2);
  }

  void olderProjectFileUnknownNames() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("old.txt", "project=Other\r\nland=Atlantis\r\nlanguage=Klingonisch\r\ndomain=xx\r\n");
    // An unknown country, language and domain fall back to 4000, 5000 and 4000; a missing address
    // stays null.
    QVERIFY(ImportOlderProject(fx.dir.file("old.txt"), false));
    QCOMPARE(fx.dialogs.shown().size(), 0);
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->fieldByName("PrjCtr")->asInteger(), 4000);
    QCOMPARE(prj->fieldByName("PrjLng")->asInteger(), 5000);
    QCOMPARE(prj->fieldByName("PrjDom")->asInteger(), 4000);
    QVERIFY(prj->fieldByName("PrjAdr")->isNull());
  }

  // From the command line: the project of that name is overwritten; its run
  // counters stay with its report table.
  void olderProjectFileOverwritesExisting() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    // SHOP matches Shop: the stored spelling stays, fields the file lacks are emptied, and the run
    // counters stay.
    fx.dir.write("old.txt", "project=SHOP\r\ntitle=Neu\r\n");
    QVERIFY(ImportOlderProject(fx.dir.file("old.txt"), false));
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->state(), TdbState::Edit);
    prj->post();
    const auto rows = projects(fx);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["PrjNam"].toString(), QString("Shop"));
    QCOMPARE(rows[0]["PrjTit"].toString(), QString("Neu"));
    QCOMPARE(rows[0]["PrjDes"].toString(), QString());
    QCOMPARE(rows[0]["PrjCou"].toInt(), 3);
    QCOMPARE(rows[0]["PrjDat"].toDouble(), 45000.5);
    QCOMPARE(rows[0]["PrjSki"].toInt(), 4);
  }

  // Characters outside code page 1252 and the marks of the one-line form
  // survive an export and a re-import; the file holds them (read by a fresh
  // process) as UTF-8 with a byte-order mark.
  void everyCharacterSurvivesExportAndImport() {
    DataFixture fx;
    const QString name = QString::fromUtf8("Łódź Программа 日本");
    // Holds a literal backslash sequence, real CRLF, a tab and a character beyond the basic plane,
    // all of which the escaping must reverse exactly.
    const QString description = QString::fromUtf8("C:\\temp\\new\r\nliteral \\n and\ttab 😀");
    fx.addProject(1, name, {{"PrjDes", description}, {"PrjUna", QString::fromUtf8("Jürgen")}});
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    const QString file = fx.dir.file("export.txt");
    QVERIFY(ExportToASCII(file));
    // Text outside code page 1252 makes the export write UTF-8 with a byte-order mark before the
    // first line.
    QVERIFY(fx.dir.read("export.txt").startsWith("\xEF\xBB\xBFPrjInd=1\r\n"));
    // Decoded in a child process, so nothing held in this process can change how the file reads.
    const QStringList lines = readInFreshProcess("lines", file).split("\r\n");
    QVERIFY(lines.contains("PrjNam=" + name));
    // EscapeOneLine gives the same one-line form the export writes.
    QVERIFY(lines.contains("PrjDes=" + EscapeOneLine(description)));
    fx.dialogs.clear();
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(file, true));
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->fieldByName("PrjNam")->asString(), name + "(1)");
    QCOMPARE(prj->fieldByName("PrjDes")->asString(), description);
    // The table file is an SQLite database with a data table; the child reads PrjDes from both
    // rows, the original and the re-imported one.
    QCOMPARE(readInFreshProcess("table", fx.projectFolder() + "Prj.dat", "PrjDes"),
             description + "\n" + description + "\n");
  }

  // A UTF-8 file made in an editor (no byte-order mark) imports correctly,
  // and the values reach the table file.
  void utf8FileFromAnEditor() {
    DataFixture fx;
    QVERIFY(fx.start());
    // LF line ends and no byte-order mark; the import must still read the text as UTF-8.
    fx.dir.write("editor.txt", QString::fromUtf8("PrjNam=Программа\nPrjTit=Łódź\nPrjCty=日本\n").toUtf8());
    QVERIFY(ImportProjectText(fx.dir.file("editor.txt"), false));
    QCOMPARE(readInFreshProcess("table", fx.projectFolder() + "Prj.dat", "PrjNam"),
             QString::fromUtf8("Программа\n"));
    QCOMPARE(readInFreshProcess("table", fx.projectFolder() + "Prj.dat", "PrjTit"),
             QString::fromUtf8("Łódź\n"));
    QCOMPARE(readInFreshProcess("table", fx.projectFolder() + "Prj.dat", "PrjCty"),
             QString::fromUtf8("日本\n"));
  }

  // A file whose first line names the project gives that name.
  void firstLineNamesTheProject() {
    DataFixture fx;
    QVERIFY(fx.start());
    fx.dir.write("first.txt", "PrjNam=Erste\r\nPrjUrl=http://erste.example\r\n");
    QVERIFY(ImportProjectText(fx.dir.file("first.txt"), false));
    const auto rows = projects(fx);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["PrjNam"].toString(), QString("Erste"));
    QCOMPARE(rows[0]["PrjUrl"].toString(), QString("http://erste.example"));
  }

  // A file that is no project file is refused with a box; nothing is made.
  void notAProjectFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("older");
    QTest::newRow("empty text file") << QByteArray() << false;
    QTest::newRow("no project name") << QByteArray("PrjInd=3\r\nPrjUrl=http://x.example\r\n") << false;
    QTest::newRow("blank project name") << QByteArray("PrjNam=   \r\nPrjUrl=http://x.example\r\n") << false;
    QTest::newRow("some other text") << QByteArray("Dear reader,\r\nthis is a letter.\r\n") << false;
    // The byte count keeps the embedded zero bytes, which a plain C string would cut off.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR=", 17) << false;
    QTest::newRow("older file without project") << QByteArray("url=http://x.example\r\ntitle=T\r\n") << true;
    QTest::newRow("older file, some other text") << QByteArray("hello\r\n") << true;
  }
  void notAProjectFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, older);
    DataFixture fx;
    fx.addProject(1, "Shop");
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    fx.dir.write("none.txt", content);
    const auto before = projects(fx);
    const QString file = fx.dir.file("none.txt");
    // Both imports return false with one error box and change neither the rows nor the cursor
    // state.
    QVERIFY(older ? !ImportOlderProject(file, false) : !ImportProjectText(file, true));
    QCOMPARE(fx.dialogs.messages(), QStringList{kNotAProjectFile.arg(file)});
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Error);
    QCOMPARE(projects(fx), before);
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
    QCOMPARE(fx.data->FNewProjectId, -1);
  }

  // A name at the field's size: the counter name fits the field whole and
  // is checked as it will be stored, so the import ends with a new name.
  void nameAtTheFieldSize() {
    DataFixture fx;
    const QString name = QString(96, 'n') + "Ende";  // 100 characters
    fx.addProject(1, name);
    QVERIFY(fx.start());
    fx.dir.write("long.txt", ("PrjNam=" + name + "\r\n").toLatin1());
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(fx.dir.file("long.txt"), true));
    fx.data->SetNewProjectId();
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(fx.dir.file("long.txt"), true));
    QStringList names;
    for (const auto& r : projects(fx)) names << r["PrjNam"].toString();
    // At the 100-character limit the suffix replaces the end: 96 n plus E(1) is again 100
    // characters, and E(2) follows because the check compares names as they are stored.
    QCOMPARE(names, (QStringList{name, QString(96, 'n') + "E(1)", QString(96, 'n') + "E(2)"}));
  }

  // A name longer than the field, imported twice, ends in two projects of
  // distinct names: the second import finds the first by the name as it was
  // stored.
  void longNameImportedTwice_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("200 letters") << QString(200, u'n');
    QTest::newRow("200 umlauts") << QString(200, u'ä');
    QTest::newRow("outside code page 1252") << QString(200, u'Ω');
    // A cut at 100 leaves 99 n and one blank.
    QTest::newRow("blanks at the cut") << QString(99, u'n') + QString(101, u' ');
    // 100 emoji take 200 UTF-16 units, each being a surrogate pair.
    QTest::newRow("characters beyond the plane") << QString::fromUtf8("😀").repeated(100);
  }
  void longNameImportedTwice() {
    QFETCH(QString, name);
    DataFixture fx;
    QVERIFY(fx.start());
    fx.dir.write("long.txt", ("PrjNam=" + name + "\r\nPrjUrl=http://long.example\r\n").toUtf8());
    // The first import finds no match and stores the name as the field takes it.
    QVERIFY(ImportProjectText(fx.dir.file("long.txt"), true));
    fx.data->SetNewProjectId();
    fx.dialogs.answer(ModalResult::Yes);  // the project exists: a new one
    QVERIFY(ImportProjectText(fx.dir.file("long.txt"), true));
    QStringList names;
    for (const auto& r : projects(fx)) names << r["PrjNam"].toString();
    QCOMPARE(names.size(), 2);
    // The two stored names must not count as the same under SameProjectName.
    QVERIFY2(!SameProjectName(names[0], names[1]), qPrintable(names.join(" | ")));
    QVERIFY(names[1].endsWith("(1)"));
  }

  // An export that holds the engine password is its owner's alone.
  void exportWithPasswordIsOwnerOnly() {
    DataFixture fx;
    fx.addProject(1, "Open");
    fx.addProject(2, "Secret", {{"PrjUpa", "geheim"}});
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(2));
    QVERIFY(ExportToASCII(fx.dir.file("secret.txt")));
    const auto perms = QFile::permissions(fx.dir.file("secret.txt"));
    QVERIFY(perms & QFileDevice::ReadOwner);
    // No group or other bits may be set when the export holds a password.
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther)));
    QVERIFY(fx.data->OpenProject(1));
    QVERIFY(ExportToASCII(fx.dir.file("open.txt")));
    // Without a password, only owner read is required.
    QVERIFY(QFile::permissions(fx.dir.file("open.txt")) & QFileDevice::ReadOwner);
  }

  void olderProjectFileWithBadNumber() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("old.txt", "project=Shop\r\ntitle=Neu\r\naddress=Herr\r\n");
    const auto before = projects(fx);
    try {
      ImportOlderProject(fx.dir.file("old.txt"), false);
      QFAIL("no error");
    } catch (const NuvaError& e) {
      QCOMPARE(e.message(), QString("%1, Zeile 3, Feld PrjAdr:\r\n'Herr' ist kein gültiger Integerwert")
                                .arg(fx.dir.file("old.txt")));
    }
    // The failed import leaves the cursor in Browse and the rows as they were.
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
    QCOMPARE(projects(fx), before);
  }
};

// With the child variable set, the binary only reads a file or a table and prints it as UTF-8;
// otherwise it runs the tests.
int main(int argc, char** argv) {
  // As a child: print what a fresh process reads from disk, as UTF-8.
  if (qEnvironmentVariableIsSet(kChildMode)) {
    QCoreApplication app(argc, argv);
    const QString mode = qEnvironmentVariable(kChildMode);
    const QString file = qEnvironmentVariable(kChildFile);
    QString out;
    if (mode == "lines") {
      QFile f(file);
      // Exit code 2 means the file did not open, 3 means the query did not prepare.
      if (!f.open(QIODevice::ReadOnly)) return 2;
      // The whole file is decoded at once, so a byte-order mark at its start can steer the
      // decoding.
      out = Cp1252::decodeText(f.readAll());
    } else {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
          SQLITE_OK)
        return 2;
      // Waits up to 5000 ms while the parent still holds a lock on the file.
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* st = nullptr;
      // Reads the named column of every row in rowid order, one line per row.
      const QByteArray sql = "SELECT " + qgetenv(kChildField) + " FROM data ORDER BY rowid";
      if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return 3;
      while (sqlite3_step(st) == SQLITE_ROW)
        out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "\n";
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    const QByteArray bytes = out.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return 0;
  }
  // The child needs only QCoreApplication; the tests run under a full QApplication.
  QApplication app(argc, argv);
  TestExportAscii test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_exportascii.moc"
