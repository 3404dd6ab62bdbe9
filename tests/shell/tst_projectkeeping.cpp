// The project commands keep what the user entered and open the project the
// user chose: every value through the all-projects file and back, a rename
// with unsaved edits, "Nein" to the save question, history entries of
// projects that are gone or whose names hold "&", names at the name field's
// size, and the commands that need a project while none is open.

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>

#include "AllProjects.h"
#include "Cp1252.h"
#include "DataNuva.h"
#include "IniFile.h"
#include "Main.h"
#include "PrjData.h"
#include "SaveSettings.h"
#include "support/EntryFixture.h"

namespace {

// Calls the File menu's click handler so the menu is rebuilt as on opening it, then returns only
// the actions after the fixed entries: a separator first, then one action per shown history entry.
QList<QAction*> historyEntries(TfrmMain* w) {
  w->menDateiClick();
  return w->menDatei->actions().mid(TfrmMain::kFixedFileEntries);
}

// Separators are skipped, so element 0 is the first history entry's caption, such as "&1: Shop";
// unlike a check-marked variant, no " *" is added for the ticked entry.
QStringList historyTexts(TfrmMain* w) {
  QStringList out;
  for (QAction* a : historyEntries(w))
    if (!a->isSeparator()) out << a->text();
  return out;
}

// The id of the project table's current row; the tests compare it with the id of the project that
// should be open after a command.
int currentId() {
  return Data->PrjTbl->fieldByName("PrjInd")->asInteger();
}

// The ids of every stored project whose name is exactly this one.
QList<int> idsNamed(const EntryFixture& f, const QString& name) {
  // Only ids 1 to 99 are scanned, the range every fixture in these tests stays within; the name
  // match is exact, so "Kunde" and "KUNDE" are different names here.
  QList<int> ids;
  for (int id = 1; id < 100; ++id) {
    const QVariantMap row = f.storedRow(id);
    // An empty row means no project is stored under that id.
    if (!row.isEmpty() && row.value("PrjNam").toString() == name) ids << id;
  }
  return ids;
}

}  // namespace

// Each private slot is a Qt Test function and each *_data slot fills the rows its partner runs
// once per row; every test builds its own EntryFixture.
class TestProjectKeeping : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function; History and eSelMails are globals, so a test that fills them
  // would otherwise leave entries for the next one.
  void init() {
    History.clear();
    eSelMails.clear();
  }

  // ---------------------------------------------------------------- all projects

  void allProjectsKeepEveryValue_data() {
    // Each row stores one value in one field that the tab-separated file has to carry unchanged.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // The C++ literal holds backslash-n as two plain characters inside a folder path, not a line
    // break, and must come back the same way.
    QTest::newRow("folder with \\n") << "PrjTit"
                                     << "C:\\neu\\daten";
    QTest::newRow("password a\\nb") << "PrjUpa"
                                    << "a\\nb";
    QTest::newRow("doubled backslash") << "PrjCty"
                                       << "\\\\server\\\\teil\\";
    QTest::newRow("outer blanks") << "PrjStr"
                                  << "  Hauptstraße 1  ";
    // A value of blanks only must not be trimmed to empty.
    QTest::newRow("only blanks") << "PrjFax"
                                 << "   ";
    QTest::newRow("backslash t") << "PrjRes"
                                 << "Pfad\\tabelle";
    // A real CR LF and tab sit beside a written backslash-n, so escaped and real breaks must stay
    // apart after reading.
    QTest::newRow("tab and break in a memo") << "PrjDes"
                                             << "Zeile 1\r\n\tZeile 2 \\n kein Umbruch ";
    // None of these characters exists in code page 1252, and the emoji takes two UTF-16 units, so
    // the export has to fall back to UTF-8.
    QTest::newRow("euro, o double acute, emoji") << "PrjShd" << QString::fromUtf8(" € ő 😀 ");
  }
  void allProjectsKeepEveryValue() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    // The directory outlives the first fixture, so the file is still there once f is destroyed at
    // the end of the inner block.
    QTemporaryDir keep;
    const QString file = keep.filePath("alle.csv");
    // Kept outside the block because the import in the second folder keeps the file's PrjInd, and
    // the value is looked up under that id there.
    int id = 0;
    {
      EntryFixture f;
      f.create();
      id = f.addFullProject(QString::fromUtf8("Größe"), {{field, value}});
      // Checks the value was stored intact before export, so a later mismatch is the file round
      // trip's doing.
      QCOMPARE(f.storedRow(id).value(field).toString(), value);
      f.show();
      f.openProject(id);
      // Queued answers: the file dialog gets the path, then OK closes the success box;
      // unanswered() being 0 shows both were asked for.
      f.dialogs.answerFile(file);
      f.dialogs.answer(ModalResult::OK);
      f.main->menSaveAllProjectsCSVClick();
      QCOMPARE(f.dialogs.unanswered(), 0);
    }
    // Read back into a fresh program folder, as another installation does.
    EntryFixture g;
    g.create();
    g.show();
    g.dialogs.answerFile(file);
    g.dialogs.answer(ModalResult::OK);
    g.main->AlleProjekteausTextdatei1Click();
    // The message keeps the plural form also for a single project.
    QCOMPARE(g.dialogs.messages(), QStringList{"1 Projekte importiert."});
    QCOMPARE(g.storedRow(id).value(field).toString(), value);
    QCOMPARE(g.storedRow(id).value("PrjNam").toString(), QString::fromUtf8("Größe"));
  }

  // Rows of raw bytes as an older writer produced them, without a UTF-8 mark.
  void allProjectsReadFilesOfTheOlderForm_data() {
    QTest::addColumn<QByteArray>("text");  // the value as the older form wrote it
    QTest::addColumn<QString>("value");    // the value it gives
    // The two characters backslash-n in the file become a CR LF in the stored value.
    QTest::newRow("line break") << QByteArray("Zeile 1\\nZeile 2") << "Zeile 1\r\nZeile 2";
    // A backslash not followed by an escape letter is kept, so "C:\daten" stays as written.
    QTest::newRow("plain backslash") << QByteArray("C:\\daten") << "C:\\daten";
    // With no byte-order mark the bytes are decoded as code page 1252, giving the string on the
    // following line.
    QTest::newRow("code page 1252") << QByteArray(
                                           "Gr\xF6\xDF"
                                           "e \x80")
                                    << QString::fromUtf8("Größe €");
  }
  void allProjectsReadFilesOfTheOlderForm() {
    QFETCH(QByteArray, text);
    QFETCH(QString, value);
    EntryFixture f;
    f.create();
    f.show();
    const QString file = f.dir.file("alt.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The header names only six columns and the line fills all of them, with a numeric PrjDom.
    out.write("PrjInd\tPrjNam\tPrjKur\tPrjUrl\tPrjDom\tPrjTit\r\n7\tSieben\tk\thttp://sieben.de/\t4000\t" +
              text + "\r\n");
    out.close();
    f.dialogs.answerFile(file);
    f.dialogs.answer(ModalResult::OK);
    f.main->AlleProjekteausTextdatei1Click();
    QCOMPARE(f.storedRow(7).value("PrjTit").toString(), value);
  }

  // ---------------------------------------------------------------- rename

  void renameKeepsTheUnsavedEdits_data() {
    // The save question comes first because the title is edited before the rename.
    QTest::addColumn<ModalResult>("answer");  // to the save question
    QTest::addColumn<QString>("name");        // stored afterwards
    QTest::addColumn<QString>("title");       // stored afterwards
    QTest::addColumn<QString>("shown");       // on the page afterwards
    // Ja stores the typed title and then the new name.
    QTest::newRow("Ja") << ModalResult::Yes << QString::fromUtf8("Läden & Co")
                        << QString::fromUtf8("Getippt ő") << QString::fromUtf8("Getippt ő");
    // Nein drops the edit: the stored and the shown title go back to the fixture's "Beispiel", yet
    // the rename still happens.
    QTest::newRow("Nein") << ModalResult::No << QString::fromUtf8("Läden & Co") << "Beispiel"
                          << "Beispiel";
    // Abbrechen stops the rename; the typed title stays on the page, unsaved.
    QTest::newRow("Abbrechen") << ModalResult::Cancel << "Shop"
                               << "Beispiel" << QString::fromUtf8("Getippt ő");
  }
  void renameKeepsTheUnsavedEdits() {
    QFETCH(ModalResult, answer);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    EntryFixture f;
    f.create();
    const int other = f.addFullProject("Anderes");
    const int id = f.addFullProject("Shop");
    f.show();
    // Opening and confirming other first and id second leaves History with id's entry first, as
    // checked just below.
    f.openProject(other);
    Data->ConfirmProject();
    f.openProject(id);
    Data->ConfirmProject();
    QCOMPARE(History, (QStringList{QString("Shop=%1").arg(id), QString("Anderes=%1").arg(other)}));
    f.page->DbEditTITLE->setText(QString::fromUtf8("Getippt ő"));
    QVERIFY(Data->IsProjectModified());
    f.dialogs.answer(answer);
    // On Cancel the name prompt is never shown, so no input answer is queued for it.
    if (answer != ModalResult::Cancel) f.dialogs.answerInput(QString::fromUtf8("Läden & Co"));
    f.main->men_RenameProjektClick();
    QCOMPARE(f.dialogs.unanswered(), 0);
    // The question names the project by its old name.
    QCOMPARE(f.dialogs.messages().value(0), QString::fromUtf8("Änderungen in Projekt Shop speichern?"));
    QCOMPARE(f.storedRow(id).value("PrjNam").toString(), name);
    QCOMPARE(f.storedRow(id).value("PrjTit").toString(), title);
    QCOMPARE(f.page->DbEditTITLE->text(), shown);
    QCOMPARE(currentId(), id);
    // After Cancel the edit is still pending, so none of the history checks apply.
    if (answer == ModalResult::Cancel) {
      QVERIFY(Data->IsProjectModified());
      return;
    }
    QVERIFY(!Data->IsProjectModified());
    // The history names the project by its new name only, first.
    QCOMPARE(History,
             (QStringList{QString::fromUtf8("Läden & Co=%1").arg(id), QString("Anderes=%1").arg(other)}));
    // The menu caption doubles the "&" so Qt shows one, while History keeps the name as stored.
    QCOMPARE(historyTexts(f.main), (QStringList{QString::fromUtf8("&1: Läden && Co"), "&2: Anderes"}));
    // What a restart reads: the stored history names.
    StoreSettings();
    IniFile ini(f.dir.file("Nuvasto.ini"));
    QCOMPARE(ini.readString("History", "1", {}), QString::fromUtf8("Läden & Co"));
    QCOMPARE(ini.readString("History", "2", {}), QString("Anderes"));
  }

  // ---------------------------------------------------------------- "Nein"

  void noDiscardsTheEditsOnScreen_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Projekt in Textdatei") << "export";
    QTest::newRow("Alle Projekte in Textdatei") << "exportAll";
    QTest::newRow("Alle Projekte aus Textdatei") << "importAll";
  }
  void noDiscardsTheEditsOnScreen() {
    QFETCH(QString, command);
    EntryFixture f;
    f.create();
    const int id = f.addFullProject("Shop");
    f.show();
    f.openProject(id);
    // Typed edits and the keywords of a meta import, none of them saved.
    QTemporaryDir dir;
    QFile page(dir.filePath("seite.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // A title and four keywords, all different from the stored ones, so a discard that misses
    // either one shows.
    page.write("<title>Importiert</title><meta name=keywords content=\"neu1, neu2, neu3, neu4\">");
    page.close();
    // Lokal1 asks for a file; the queued answer hands it this page, and its title and keywords
    // land on the page unsaved.
    f.dialogs.answerFile(page.fileName());
    f.page->Lokal1->trigger();
    QCOMPARE(f.page->edtKeywords->text(), QString("neu1, neu2, neu3, neu4"));
    f.page->DbEditCity->setText(QString::fromUtf8("Nirgendwo"));
    QVERIFY(Data->IsProjectModified());

    // Nein to the save question, then the command's file dialog is cancelled: the discard must
    // already have happened though the command itself does nothing.
    f.dialogs.answer(ModalResult::No);
    f.dialogs.answerFile({});  // and the file dialog is cancelled
    if (command == "export")
      f.main->menExportToASCIIClick();
    else if (command == "exportAll")
      f.main->menSaveAllProjectsCSVClick();
    else
      f.main->AlleProjekteausTextdatei1Click();
    QCOMPARE(f.dialogs.unanswered(), 0);
    QVERIFY(!Data->IsProjectModified());
    // The page shows the stored project again.
    QCOMPARE(f.page->DbEditTITLE->text(), QString("Beispiel"));
    QCOMPARE(f.page->DbEditCity->text(), f.storedRow(id).value("PrjCty").toString());
    // The stored keywords come back both in the edit field and in Data->KeywordArray, so a later
    // save cannot write the imported ones.
    QCOMPARE(f.page->edtKeywords->text(), QString("eins, zwei, drei, vier"));
    QCOMPARE(Data->KeywordArray[0], QString("eins"));
    // A later save stores nothing of what was discarded.
    f.page->DbEditFax->setText("0123");
    Data->ConfirmProject();
    const QVariantMap row = f.storedRow(id);
    QCOMPARE(row.value("PrjTit").toString(), QString("Beispiel"));
    QCOMPARE(row.value("PrjK01").toString(), QString("eins"));
    QVERIFY(row.value("PrjCty").toString() != QString::fromUtf8("Nirgendwo"));
    QCOMPARE(row.value("PrjFax").toString(), QString("0123"));
  }

  // ---------------------------------------------------------------- history

  void historyEntryOfAMissingProject_data() {
    // History entries read "name=id"; the second row has no "=" and no number.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted project") << "Weg=77"
                                     << "Das Projekt Weg wurde nicht gefunden.";
    QTest::newRow("umlauts, no number")
        << QString::fromUtf8("Gelöscht") << QString::fromUtf8("Das Projekt Gelöscht wurde nicht gefunden.");
  }
  void historyEntryOfAMissingProject() {
    QFETCH(QString, entry);
    QFETCH(QString, message);
    EntryFixture f;
    f.create();
    const int first = f.addFullProject("Erstes");
    const int current = f.addFullProject("Aktuell", {{"PrjTit", "Aktueller Titel"}});
    f.show();
    f.openProject(current);
    // The missing entry sits in the middle so that triggering index 2 hits it (index 0 is the
    // separator, 1 is Aktuell).
    History = QStringList{QString("Aktuell=%1").arg(current), entry, QString("Erstes=%1").arg(first)};
    const QList<QAction*> entries = historyEntries(f.main);
    // The separator plus the three entries.
    QCOMPARE(entries.size(), 4);
    // OK answers the not-found box.
    f.dialogs.answer(ModalResult::OK);
    entries[2]->trigger();
    QCOMPARE(f.dialogs.messages(), QStringList{message});
    QCOMPARE(f.dialogs.unanswered(), 0);
    // The open project stays open and on screen.
    QCOMPARE(currentId(), current);
    QCOMPARE(f.page->DbEditTITLE->text(), QString("Aktueller Titel"));
    // The failed entry is removed from History; the others keep their order and the menu numbers
    // them anew.
    QCOMPARE(History, (QStringList{QString("Aktuell=%1").arg(current), QString("Erstes=%1").arg(first)}));
    QCOMPARE(historyTexts(f.main), (QStringList{"&1: Aktuell", "&2: Erstes"}));
  }

  // Each "&" in a name is doubled in the caption; the leading "&1" stays the menu shortcut.
  void historyShowsAmpersands_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Tom & Jerry") << "Tom & Jerry"
                                 << "&1: Tom && Jerry";
    QTest::newRow("two") << "A&B & C"
                         << "&1: A&&B && C";
    // Two ampersands in the name become four in the caption.
    QTest::newRow("doubled") << QString::fromUtf8("Ü&&Ö") << QString::fromUtf8("&1: Ü&&&&Ö");
  }
  void historyShowsAmpersands() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    EntryFixture f;
    f.create();
    const int id = f.addFullProject(name);
    const int other = f.addFullProject("Anderes");
    f.show();
    f.openProject(other);
    History = QStringList{QString("%1=%2").arg(name).arg(id)};
    const QList<QAction*> entries = historyEntries(f.main);
    // value(1) skips the separator at index 0.
    QCOMPARE(entries.value(1)->text(), caption);
    // Qt shows "&&" as one "&" and takes no shortcut from it.
    QCOMPARE(entries.value(1)->iconText(), "1: " + name);
    // The entry still opens its project by id, whatever the ampersands.
    entries.value(1)->trigger();
    QCOMPARE(currentId(), id);
  }

  // ---------------------------------------------------------------- names at the field's size

  void namesAtTheFieldSize_data() {
    QTest::addColumn<QString>("stored");  // the existing project's name
    QTest::addColumn<QString>("typed");   // the name entered
    // 99 letters plus one two-byte UTF-8 character: 100 QChars.
    const QString hundred = QString(99, u'a') + QString::fromUtf8("ő");
    // The emoji takes two UTF-16 units, so this QString holds 101 units.
    const QString emoji = QString(98, u'b') + QString::fromUtf8("😀€");
    // Each typed name is longer than the stored one, yet the test expects it to count as taken;
    // only the part the name field can hold is compared, ignoring case in the second row.
    QTest::newRow("longer by text") << hundred << hundred + "zusatz";
    QTest::newRow("longer, other case") << hundred << hundred.toUpper() + "Z";
    // The added emoji lies wholly past the stored length.
    QTest::newRow("emoji at the end") << emoji << emoji + QString::fromUtf8("😀");
  }
  void namesAtTheFieldSize() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    EntryFixture f;
    f.create();
    const int existing = f.addFullProject(stored);
    const int id = f.addFullProject("Kurz");
    QCOMPARE(f.storedRow(existing).value("PrjNam").toString(), stored);
    f.show();
    f.openProject(id);
    // Renaming to it: the name exists.
    f.dialogs.answerInput(typed);
    f.dialogs.answer(ModalResult::OK);
    f.main->men_RenameProjektClick();
    QCOMPARE(f.dialogs.messages().size(), 1);
    QVERIFY(f.dialogs.messages().value(0).endsWith("besteht bereits"));
    // The refused rename leaves the project's name unchanged.
    QCOMPARE(f.storedRow(id).value("PrjNam").toString(), QString("Kurz"));
    // Saving under it: the existing project is offered for replacement.
    f.dialogs.clear();
    f.dialogs.answerInput(typed);
    // Cancel to the replace-or-new question, then the next name prompt is cancelled, so nothing is
    // saved.
    f.dialogs.answer(ModalResult::Cancel);  // "besteht bereits ... neu anlegen?"
    f.dialogs.answerInput({}, false);
    f.main->menSaveAsClick();
    QVERIFY(f.dialogs.messages().value(0).startsWith("Projekt "));
    // shown()[0] is the name input; the question with three buttons follows it.
    QCOMPARE(f.dialogs.shown().value(1).message.buttons,
             MsgButtons(MsgButton::Yes | MsgButton::No | MsgButton::Cancel));
    QCOMPARE(f.dialogs.unanswered(), 0);
    // Still exactly one project of the stored name, at its old id: nothing replaced or added.
    QCOMPARE(idsNamed(f, stored), QList<int>{existing});
  }

  void allProjectsLineWithAnExistingName_data() {
    QTest::addColumn<ModalResult>("answer");
    QTest::addColumn<int>("projects");   // stored afterwards
    QTest::addColumn<QString>("title");  // of the existing project afterwards
    // Ja adds a third project, Nein overwrites the existing one with the file's title, Abbrechen
    // skips the line.
    QTest::newRow("Ja: a new project beside it") << ModalResult::Yes << 3 << "Beispiel";
    QTest::newRow("Nein: the existing one") << ModalResult::No << 2 << "Aus der Datei";
    QTest::newRow("Abbrechen: line left out") << ModalResult::Cancel << 2 << "Beispiel";
  }
  void allProjectsLineWithAnExistingName() {
    QFETCH(ModalResult, answer);
    QFETCH(int, projects);
    QFETCH(QString, title);
    EntryFixture f;
    f.create();
    // The same 100-QChar name as in namesAtTheFieldSize.
    const QString stored = QString(99, u'a') + QString::fromUtf8("ő");
    const int existing = f.addFullProject(stored);
    const int current = f.addFullProject("Aktuell");
    f.show();
    f.openProject(current);
    const QString file = f.dir.file("fremd.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Another installation's project 60 of the same name, longer than the field.
    out.write("\xEF\xBB\xBFPrjInd\tPrjNam\tPrjKur\tPrjUrl\tPrjDom\tPrjTit\r\n60\t" +
              (stored.toUpper() + "-lang").toUtf8() + "\tk\thttp://fremd.de/\t4000\tAus der Datei\r\n");
    out.close();
    f.dialogs.answerFile(file);
    // The answer to "bereits vorhanden", then OK for the import summary.
    f.dialogs.answer(answer);
    f.dialogs.answer(ModalResult::OK);
    f.main->AlleProjekteausTextdatei1Click();
    QCOMPARE(f.dialogs.unanswered(), 0);
    QVERIFY(f.dialogs.messages().value(0).contains("bereits vorhanden"));
    int count = 0;
    // Counts the stored projects over ids 1 to 99.
    for (int id = 1; id < 100; ++id) count += f.storedRow(id).isEmpty() ? 0 : 1;
    QCOMPARE(count, projects);
    QCOMPARE(f.storedRow(existing).value("PrjTit").toString(), title);
    // Exactly one project bears the stored name in either case, so with Ja the new one needs
    // another name; the next check expects a "(1)" ending.
    QCOMPARE(idsNamed(f, stored).size() + idsNamed(f, stored.toUpper()).size(), 1);
    if (answer == ModalResult::Yes) {
      QCOMPARE(f.storedRow(60).value("PrjTit").toString(), QString("Aus der Datei"));
      QVERIFY(f.storedRow(60).value("PrjNam").toString().endsWith("(1)"));
    }
    // The import leaves the current project as it was.
    QCOMPARE(currentId(), current);
  }

  // An all-projects file made in another program folder numbers its
  // projects its own way. A line whose id is a project of another name is
  // asked about as a one-project file is: a new project beside it (Ja), the
  // project replaced (Nein) or the line left out (Abbrechen); where another
  // project has the line's name, the question names that one. A line whose
  // id and name match updates. Both folders hold two projects whose names
  // differ only in case.
  void allProjectsFromAnotherProgramFolder_data() {
    // The other folder exports project 1 under this name and project 2 as "Kunde"; this folder
    // holds Autohaus, Kunde and KUNDE as 1, 2 and 3.
    QTest::addColumn<QString>("first");  // the other folder's project 1
    QTest::addColumn<ModalResult>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("names");   // of projects 1, 2, 3 ... afterwards
    QTest::addColumn<QStringList>("titles");  // of the same
    QTest::addColumn<int>("imported");
    // In the "Nein" row the file's project 1 replaces Autohaus at id 1 (title B-Eins), and project
    // 2 matches id and name, so Kunde is updated to B-Zwei: two imported.
    const QString baecker = QString::fromUtf8("Bäcker Müller");
    const QString idQuestion = QString::fromUtf8(
        "Projekt \" Bäcker Müller \" der Datei trägt die Nummer 1 von Projekt \" Autohaus \"!");
    const QString nameQuestion = "Projekt \" KUNDE \" bereits vorhanden!";
    QTest::newRow("id of another project, Ja")
        << baecker << ModalResult::Yes << idQuestion << QStringList{"Autohaus", "Kunde", "KUNDE", baecker}
        << QStringList{"A-Eins", "B-Zwei", "A-Drei", "B-Eins"} << 2;
    QTest::newRow("id of another project, Nein")
        << baecker << ModalResult::No << idQuestion << QStringList{baecker, "Kunde", "KUNDE"}
        << QStringList{"B-Eins", "B-Zwei", "A-Drei"} << 2;
    QTest::newRow("id of another project, Abbrechen")
        << baecker << ModalResult::Cancel << idQuestion << QStringList{"Autohaus", "Kunde", "KUNDE"}
        << QStringList{"A-Eins", "B-Zwei", "A-Drei"} << 1;
    // Here the file's project 1 is "KUNDE": the question names this folder's project 3, Ja adds
    // "KUNDE(1)" as id 4, and Nein overwrites project 3 with B-Eins.
    QTest::newRow("name of the other case, Ja") << "KUNDE" << ModalResult::Yes << nameQuestion
                                                << QStringList{"Autohaus", "Kunde", "KUNDE", "KUNDE(1)"}
                                                << QStringList{"A-Eins", "B-Zwei", "A-Drei", "B-Eins"} << 2;
    QTest::newRow("name of the other case, Nein")
        << "KUNDE" << ModalResult::No << nameQuestion << QStringList{"Autohaus", "Kunde", "KUNDE"}
        << QStringList{"A-Eins", "B-Zwei", "B-Eins"} << 2;
    // Abbrechen leaves out only the asked line; project 2's line still updates, so one is
    // imported.
    QTest::newRow("name of the other case, Abbrechen")
        << "KUNDE" << ModalResult::Cancel << nameQuestion << QStringList{"Autohaus", "Kunde", "KUNDE"}
        << QStringList{"A-Eins", "B-Zwei", "A-Drei"} << 1;
  }
  void allProjectsFromAnotherProgramFolder() {
    QFETCH(QString, first);
    QFETCH(ModalResult, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, names);
    QFETCH(QStringList, titles);
    QFETCH(int, imported);
    // The directory outlives the other fixture so that its export can be read by the second one.
    QTemporaryDir keep;
    const QString file = keep.filePath("alle.csv");
    {
      EntryFixture other;
      other.create();
      other.addFullProject(first, {{"PrjTit", "B-Eins"}});
      other.addFullProject("Kunde", {{"PrjTit", "B-Zwei"}});
      other.show();
      other.dialogs.answerFile(file);
      other.dialogs.answer(ModalResult::OK);
      other.main->menSaveAllProjectsCSVClick();
      QCOMPARE(other.dialogs.messages(), QStringList{"2 Projekte exportiert."});
    }
    EntryFixture f;
    f.create();
    // The current project carries run counters (PrjCou 2, PrjSuc 5) that the import must leave at
    // id 1.
    const int current = f.addFullProject("Autohaus", {{"PrjTit", "A-Eins"}, {"PrjCou", 2}, {"PrjSuc", 5}});
    f.addFullProject("Kunde", {{"PrjTit", "A-Zwei"}});
    f.addFullProject("KUNDE", {{"PrjTit", "A-Drei"}});
    f.show();
    f.openProject(current);
    f.dialogs.answerFile(file);
    // The answer to the one question, then OK for the summary.
    f.dialogs.answer(answer);
    f.dialogs.answer(ModalResult::OK);
    f.main->AlleProjekteausTextdatei1Click();
    QCOMPARE(f.dialogs.unanswered(), 0);
    const QStringList messages = f.dialogs.messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].startsWith(question), qPrintable(messages[0]));
    // shown()[0] is the file dialog; the question is the second dialog shown.
    QCOMPARE(f.dialogs.shown().value(1).message.buttons,
             MsgButtons(MsgButton::Yes | MsgButton::No | MsgButton::Cancel));
    QCOMPARE(messages[1], QString("%1 Projekte importiert.").arg(imported));
    QStringList storedNames, storedTitles;
    // Reads ids from 1 up to the first empty one, in the order the expected lists give.
    for (int id = 1; !f.storedRow(id).isEmpty(); ++id) {
      storedNames << f.storedRow(id).value("PrjNam").toString();
      storedTitles << f.storedRow(id).value("PrjTit").toString();
    }
    QCOMPARE(storedNames, names);
    QCOMPARE(storedTitles, titles);
    // Checks that no project follows the expected ones.
    QVERIFY(f.storedRow(names.size() + 1).isEmpty());
    // Runs stay with the project of their id; the page shows the current
    // project as it is stored now.
    QCOMPARE(f.storedRow(current).value("PrjCou").toInt(), 2);
    QCOMPARE(f.storedRow(current).value("PrjSuc").toInt(), 5);
    QCOMPARE(currentId(), current);
    // The page shows project 1 as stored after the import, e.g. "B-Eins" in the Nein row.
    QCOMPARE(f.page->DbEditTITLE->text(), titles[0]);
  }

  // A date of no value is written empty, not as the day 0 stands for.
  void allProjectsExportWritesEmptyDatesEmpty() {
    EntryFixture f;
    f.create();
    // The first project has zero in both date fields.
    f.addFullProject("Neu", {{"PrjDat", 0.0}, {"PrjNep", 0.0}});
    // The second has a run date set; its PrjNep is left unset.
    f.addFullProject("Gelaufen", {{"PrjDat", 45000.5}});
    const QString file = f.dir.file("alle.csv");
    // The return value is the number of projects written.
    QCOMPARE(ExportAllProjects(file), 2);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // All values here fit code page 1252, so the file is read with that decoding.
    const QStringList lines = Cp1252::toUnicode(in.readAll()).split("\r\n");
    const QStringList header = lines[0].split('\t');
    const int dat = header.indexOf("PrjDat");
    const int nep = header.indexOf("PrjNep");
    // Both columns exist and neither is the first one, PrjInd.
    QVERIFY(dat > 0 && nep > 0);
    QCOMPARE(lines[1].split('\t').value(dat), QString());
    QCOMPARE(lines[1].split('\t').value(nep), QString());
    // A set date is written day first, then the time.
    QCOMPARE(lines[2].split('\t').value(dat), QString("15.03.2023 12:00:00"));
    QCOMPARE(lines[2].split('\t').value(nep), QString());
  }

  // ---------------------------------------------------------------- enabling

  void commandsNeedAProject_data() {
    // Object names of the actions, looked up with findChild.
    QTest::addColumn<QString>("action");
    QTest::newRow("Projekt umbenennen") << "men_RenameProjekt";
    QTest::newRow("Speichern unter") << "menSaveAs";
    QTest::newRow("Projekt löschen") << "menDeleteProject";
    QTest::newRow("Projekt in Textdatei") << "menExportToASCII";
  }
  void commandsNeedAProject() {
    QFETCH(QString, action);
    EntryFixture f;
    f.create();
    const int id = f.addFullProject("Shop");
    f.show();
    // The page area is hidden while no project is open.
    QVERIFY(!f.main->PageAreaVisible());
    auto* a = f.main->findChild<QAction*>(action);
    QVERIFY(a);
    // The menu's click handler updates the enabling, so it runs before each check.
    f.main->menDateiClick();
    QVERIFY(!a->isEnabled());
    f.openProject(id);
    f.main->menDateiClick();
    QVERIFY(a->isEnabled());
  }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestProjectKeeping)
#include "tst_projectkeeping.moc"
