/*
 * Tests the store-reading side of the wizard: the text table parser TMemTable, the data-path
 * handling and store loading of TData, and the project picker TfrmProjektAuswahl. Most tests write
 * a store into a temporary folder with StoreWriter, point a TData at it with SetDataPath, and then
 * load project or category lists from it. ScriptedDialogs queues answers for the folder and
 * question dialogs that TData opens and records what was shown, so a test can check both the
 * dialogs raised and the answers used. Errors are captured as text through errorOf and matched by
 * substring.
 */
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "Cp1252.h"
#include "DataNuva.h"
#include "ErrorOf.h"
#include "LzhContainer.h"
#include "MemTable.h"
#include "PrjAuswahl.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"
#include "support/LzhEncoder.h"
#include "support/StoreWriter.h"

using namespace Tagsmith;

namespace {

// Of these, the categories test gets only "Computer" and "Reisen && Urlaub" as main ones (parent
// -1, third field 0, fourth field 2); "Anderer Typ", "Falsche Ebene" and "Ohne Eltern" with its
// unknown parent 99 probe the exclusion and path rules.
QList<StoreWriter::Category> someCategories() {
  return {{1, -1, 0, 2, "Computer"},          {2, -1, 0, 2, "Reisen && Urlaub"},
          {3, 1, 1, 2, "Software"},           {4, 3, 2, 2, "Spiele"},
          {5, -1, 0, 1, "Anderer Typ"},       {6, -1, 1, 2, "Falsche Ebene"},
          {7, 2, 1, 2, "Fernreisen && Meer"}, {8, 99, 1, 2, "Ohne Eltern"}};
}

// Ids go up in steps of ten: for count 3 they are 10, 20 and 30, named "Projekt 1" to "Projekt 3",
// so the highest id belongs to the last name.
QList<StoreWriter::Project> someProjects(int count) {
  QList<StoreWriter::Project> list;
  for (int i = 1; i <= count; ++i)
    list.append({i * 10, QStringLiteral("Projekt %1").arg(i), {}, {}, {}, QStringLiteral("Deutsch"), 3});
  return list;
}

}  // namespace

class TestStore : public QObject {
  Q_OBJECT
 private slots:
  void tableText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("values");  // of the first record, or the error
    QTest::addColumn<bool>("ok");
    const QByteArray head = "@FIELDS\r\nid:Integer\r\nname:String:20\r\n@DATA\r\n\"id\",\"name\"\r\n";
    QTest::newRow("plain") << head + "\"1\",\"abc\"\r\n" << QStringList{"1", "abc"} << true;
    // In a quoted value %c is CR, %n is LF, %0 is NUL and %% a single percent sign.
    QTest::newRow("escapes") << head + "\"2\",\"a%cb%nc%0d%%e\"\r\n"
                             << QStringList{"2", QString("a\rb\nc") + QChar(0) + "d%e"} << true;
    // A doubled quote inside a value is one quote, a comma inside quotes does not split, and a
    // bare LF ends a line as well as CRLF.
    QTest::newRow("quote and comma") << head + "\"3\",\"say \"\"hi\"\", then go\"\n"
                                     << QStringList{"3", "say \"hi\", then go"} << true;
    // Bytes are read as Windows-1252, so 0xFC becomes ü and 0x80 the euro sign.
    QTest::newRow("code page 1252") << head +
                                           "\"4\",\"M\xFC"
                                           "ller \x80\"\r\n"
                                    << QStringList{"4", "Müller €"} << true;
    // The header line may list fields in another order than @FIELDS; values go by name, so "x","5"
    // gives id 5 and name x.
    QTest::newRow("names reordered")
        << QByteArray("@FIELDS\nid:Integer\nname:String\n@DATA\n\"name\",\"id\"\n\"x\",\"5\"\n")
        << QStringList{"5", "x"} << true;
    // An empty Integer value is accepted and reads back as an empty string.
    QTest::newRow("null number") << head + "\"\",\"n\"\r\n" << QStringList{"", "n"} << true;
    // For failing rows the list holds one substring of the expected error instead of values.
    QTest::newRow("too few values")
        << head + "\"1\"\r\n"
        << QStringList{"Ungültige Tabellendaten (Zeile 6): 1 Werte, aber 2 Felder genannt"} << false;
    QTest::newRow("not a number") << head + "\"x1\",\"a\"\r\n"
                                  << QStringList{"\"x1\" ist keine Zahl für das Feld \"id\""} << false;
    QTest::newRow("open quote") << head + "\"1\",\"abc\r\n"
                                << QStringList{"schließende doppelte Anführungszeichen"} << false;
    QTest::newRow("bad escape") << head + "\"1\",\"a%x\"\r\n"
                                << QStringList{"unbekannte Ersatzfolge \"%x\""} << false;
    QTest::newRow("unquoted") << head + "1,abc\r\n"
                              << QStringList{"mit einem doppelten Anführungszeichen beginnen"} << false;
    QTest::newRow("unknown field") << QByteArray("@FIELDS\nid:Integer\n@DATA\n\"id\",\"other\"\n")
                                   << QStringList{"unbekanntes Feld \"other\""} << false;
    QTest::newRow("bad type") << QByteArray("@FIELDS\nid:Number\n@DATA\n")
                              << QStringList{"ungültige Felddefinition"} << false;
    QTest::newRow("no data part") << QByteArray("@FIELDS\nid:Integer\n") << QStringList{"endet vor \"@DATA\""}
                                  << false;
    QTest::newRow("not a table") << QByteArray("<html>") << QStringList{"\"@FIELDS\" erwartet"} << false;
  }
  void tableText() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, values);
    QFETCH(bool, ok);
    TMemTable t;
    const QString error = errorOf([&] { t.LoadFromText(text); });
    if (!ok) {
      QVERIFY2(error.contains(values.first()), qPrintable(error));
      // A failed load leaves neither fields nor records, not a partly filled table.
      QCOMPARE(t.FieldCount(), 0);
      QCOMPARE(t.RecordCount(), 0);
      return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(t.RecordCount(), 1);
    // "ID" finds the field declared as "id", so FieldIndex ignores case.
    QCOMPARE(t.AsString(0, t.FieldIndex("ID")), values[0]);
    QCOMPARE(t.AsString(0, t.FieldIndex("name")), values[1]);
  }

  // SetDataPath adds a missing trailing slash, turns a trailing backslash into a slash, and leaves
  // an empty path empty rather than making it "/".
  void dataPathDelimiter_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored");
    QTest::newRow("without") << "/srv/nuva"
                             << "/srv/nuva/";
    QTest::newRow("with") << "/srv/nuva/"
                          << "/srv/nuva/";
    QTest::newRow("windows delimiter") << "/srv/nuva\\"
                                       << "/srv/nuva/";
    QTest::newRow("empty") << ""
                           << "";
  }
  void dataPathDelimiter() {
    QFETCH(QString, written);
    QFETCH(QString, stored);
    TData data;
    data.SetDataPath(written);
    QCOMPARE(data.DataPath(), stored);
    // After each of these paths the data counts as the startup project.
    QVERIFY(data.IsStartupProject());
  }

  void projectList() {
    TempProgramFolder dir;
    auto projects = someProjects(3);
    // A name of blanks only is dropped: the expected list has no entry with id 55.
    projects.insert(1, {55, QStringLiteral("   "), {}, {}, {}, {}, 0});           // empty after trimming
    // Names are trimmed, id 0 is kept like any other, and the list keeps the file's order.
    projects.append({0, QStringLiteral("  Trimmed Name  "), {}, {}, {}, {}, 0});  // trimmed
    StoreWriter::writeStore(dir.path(), StoreWriter::projects(projects),
                            StoreWriter::categories(someCategories()));
    ScriptedDialogs dialogs;
    TData data;
    data.SetDataPath(dir.path());
    TStoreList list;
    data.LoadStoreProjectList(list);
    const TStoreList expected = {
        {"Projekt 1", 10}, {"Projekt 2", 20}, {"Projekt 3", 30}, {"Trimmed Name", 0}};
    QCOMPARE(list, expected);
    // A readable store raises no dialog.
    QVERIFY(dialogs.shown().isEmpty());
  }

  void categories() {
    TempProgramFolder dir;
    StoreWriter::writeStore(dir.path(), StoreWriter::projects({}), StoreWriter::categories(someCategories()));
    TData data;
    data.SetDataPath(dir.path());
    TStoreList main;
    data.LoadStoreCategories(main);
    // Names keep their doubled "&&" in lists, while StoreCategoryPath below gives a single "&".
    QCOMPARE(main, (TStoreList{{"Computer", 1}, {"Reisen && Urlaub", 2}}));
    TStoreList sub;
    // With these arguments only "Software" comes back.
    data.ListStoreCategories(1, 1, sub, 2);
    QCOMPARE(sub, (TStoreList{{"Software", 3}}));
    QCOMPARE(data.StoreCategoryPath(1), QString("Computer"));  // a main category: its name
    QCOMPARE(data.StoreCategoryPath(3), QString("Computer; Software"));
    // The path goes one level up only: "Spiele" under "Software" under "Computer" yields two
    // parts, not three.
    QCOMPARE(data.StoreCategoryPath(4), QString("Software; Spiele"));  // one level up only
    QCOMPARE(data.StoreCategoryPath(7), QString("Reisen & Urlaub; Fernreisen & Meer"));
    // A parent id the table lacks gives just the name.
    QCOMPARE(data.StoreCategoryPath(8), QString("Ohne Eltern"));
    QCOMPARE(data.StoreCategoryPath(6), QString("Falsche Ebene"));  // parent -1: none
    QCOMPARE(data.StoreCategoryPath(1234), QString());              // an id the table lacks
  }

  // Without the store the folder is asked for; refused, the list stays empty.
  void storeNotFound_data() {
    QTest::addColumn<QString>("dataPath");
    QTest::newRow("empty data path") << "";
    QTest::newRow("folder without store") << "SUBDIR";
  }
  void storeNotFound() {
    QFETCH(QString, dataPath);
    TempProgramFolder dir;
    StoreWriter::writeStore(dir.path() + "real", StoreWriter::projects(someProjects(2)),
                            StoreWriter::categories(someCategories()));
    ScriptedDialogs dialogs;
    TData data;
    // SUBDIR stands for an existing folder without a store, while the store sits in the "real"
    // folder.
    data.SetDataPath(dataPath == "SUBDIR" ? dir.mkdir("other") : dataPath);
    // The list starts non-empty to show that a refused dialog clears it rather than keeping old
    // entries.
    TStoreList list{{"stale", 1}};
    // An empty answer to the folder dialog is a refusal.
    dialogs.answerFile("");  // refused
    data.LoadStoreProjectList(list);
    QVERIFY(list.isEmpty());
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.shown()[0].file.kind, FileDialogKind::Folder);
    // Chosen: the store is read from there.
    dialogs.answerFile(dir.path() + "real");
    // The second call asks again and loads from the chosen folder, which becomes DataPath with a
    // trailing slash.
    data.LoadStoreProjectList(list);
    QCOMPARE(list.size(), 2);
    QCOMPARE(data.DataPath(), dir.path() + "real/");
  }

  // AskDataPath asks for a folder, then asks whether to create it when it does not exist; the
  // answers are queued in that order.
  void askDataPathCreatesAfterAsking() {
    TempProgramFolder dir;
    ScriptedDialogs dialogs;
    TData data;
    const QString missing = dir.path() + "neu/ordner";
    dialogs.answerFile(missing);
    dialogs.answer(ModalResult::No);
    QVERIFY(!data.AskDataPath());
    // Answering No returns false and creates nothing on disk.
    QVERIFY(!QFileInfo::exists(missing));
    dialogs.answerFile(missing);
    dialogs.answer(ModalResult::Yes);
    QVERIFY(data.AskDataPath());
    // Yes creates both missing levels, "neu" and "ordner".
    QVERIFY(QFileInfo(missing).isDir());
    QCOMPARE(data.DataPath(), missing + "/");
    QCOMPARE(dialogs.unanswered(), 0);
  }

  void damagedStore_data() {
    QTest::addColumn<QByteArray>("projectFile");
    QTest::addColumn<QString>("message");
    // Each broken variant below is made from this valid packed project table.
    const QByteArray text = StoreWriter::text(StoreWriter::projects(someProjects(4)));
    const QByteArray good = LzhEncoder::container(text);
    QTest::newRow("not packed") << text << "Not LZH Compressed !";
    // Dropping the last 10 bytes makes the unpacked length disagree with the stored size.
    QTest::newRow("cut") << good.left(good.size() - 10) << "Decompression Error: Size Mismatch !";
    // Rewraps the packed data with the original text length and a third argument of 0, so decoding
    // gets as far as the CRC check and fails there.
    QTest::newRow("crc") << LzhEncoder::containerWith(good.mid(12), quint32(text.size()), 0)
                         << "CRC Decompression Error !";
    // An empty projectFile means the file is deleted, not written empty.
    QTest::newRow("missing") << QByteArray() << "kann nicht geöffnet werden";
  }
  void damagedStore() {
    QFETCH(QByteArray, projectFile);
    QFETCH(QString, message);
    TempProgramFolder dir;
    StoreWriter::writeStore(dir.path(), StoreWriter::projects({}), StoreWriter::categories(someCategories()));
    if (projectFile.isEmpty())
      QFile::remove(dir.file("Data/Project.dat"));
    else
      dir.write("Data/Project.dat", projectFile);
    TData data;
    data.SetDataPath(dir.path());
    TStoreList list;
    const QString error = errorOf([&] { data.LoadStoreProjectList(list); });
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(list.isEmpty());
    // On each failure the project table stays empty too, not just the list.
    QCOMPARE(data.TableProject.RecordCount(), 0);
  }

  void sortById() {
    TStoreList list = {{"a", 5}, {"zero1", 0}, {"b", 9}, {"c", 5}, {"zero2", 0}, {"d", 1}};
    // SortById orders by descending id and keeps equal ids in input order: a and c, both 5, stay a
    // before c.
    TfrmProjektAuswahl::SortById(list);
    const TStoreList expected = {{"b", 9}, {"a", 5}, {"c", 5}, {"d", 1}, {"zero1", 0}, {"zero2", 0}};
    QCOMPARE(list, expected);
    // Sorting again changes nothing (a consistent, stable order).
    TStoreList again = list;
    TfrmProjektAuswahl::SortById(again);
    QCOMPARE(again, expected);
  }

  // The drop-down shows 8 rows for up to 20 projects and 20 rows from 21 projects on.
  void picker_data() {
    QTest::addColumn<int>("projects");
    QTest::addColumn<int>("visible");
    QTest::newRow("20 projects") << 20 << 8;
    QTest::newRow("21 projects") << 21 << 20;
    QTest::newRow("one project") << 1 << 8;
  }
  void picker() {
    QFETCH(int, projects);
    QFETCH(int, visible);
    TempProgramFolder dir;
    StoreWriter::writeStore(dir.path(), StoreWriter::projects(someProjects(projects)),
                            StoreWriter::categories(someCategories()));
    TData data;
    data.SetDataPath(dir.path());
    TfrmProjektAuswahl dlg(data);
    // FormCreate fills the box from the store, so it runs before any widget is checked.
    dlg.FormCreate();
    auto* box = dlg.findChild<QComboBox*>("cbProject");
    auto* ok = dlg.findChild<QPushButton*>("btnOK");
    QCOMPARE(dlg.windowTitle(), QString("Nuvasto®2000 Projekt auswählen"));
    QCOMPARE(box->count(), projects);
    QCOMPARE(box->maxVisibleItems(), visible);
    // Date order, checked by default, puts the highest id first.
    QCOMPARE(box->itemText(0), QString("Projekt %1").arg(projects));  // newest first
    QVERIFY(dlg.findChild<QRadioButton*>("rbDate")->isChecked());
    // Nothing is selected at start, so OK stays disabled.
    QVERIFY(!ok->isEnabled());
    QVERIFY(dlg.findChild<QWidget*>("grpAktuell")->isHidden());
    QVERIFY(!dlg.findChild<QPushButton*>("btnHelp")->isEnabled());

    // Choosing an entry enables OK and shows its name in the tooltip and in ChosenName.
    box->setCurrentIndex(0);
    QVERIFY(ok->isEnabled());
    QCOMPARE(box->toolTip(), QString("Ausgewähltes Projekt:\nProjekt %1").arg(projects));
    QCOMPARE(dlg.ChosenName(), QString("Projekt %1").arg(projects));

    // Another order leaves nothing chosen.
    dlg.findChild<QRadioButton*>("rbName")->setChecked(true);
    // Switching to name order clears the selection and disables OK again; name order puts "Projekt
    // 1" first.
    QVERIFY(!ok->isEnabled());
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->itemText(0), QString("Projekt 1"));
    dlg.findChild<QRadioButton*>("rbDate")->setChecked(true);
    QCOMPARE(box->itemText(0), QString("Projekt %1").arg(projects));
  }
};

QTEST_MAIN(TestStore)
#include "tst_store.moc"
