#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "AllProjects.h"
#include "DataFixture.h"
#include "DataNuva.h"
#include "ExceptionGuard.h"
#include "IniFile.h"
#include "Main.h"
#include "PrgStart.h"
#include "PrjAuswahl.h"
#include "PrjData.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "support/EntryFixture.h"

namespace {

QStringList comboItems(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// The File menu's entries after the fixed ones, as the menu shows them.
QList<QAction*> historyEntries(TfrmMain* w) {
  w->menDateiClick();
  return w->menDatei->actions().mid(TfrmMain::kFixedFileEntries);
}

int currentId() {
  return Data->PrjTbl->fieldByName("PrjInd")->asInteger();
}

// The history entries as the menu shows them, " *" after the checked one.
QStringList historyTexts(TfrmMain* w) {
  QStringList out;
  for (QAction* a : historyEntries(w))
    if (!a->isSeparator()) out << a->text() + (a->isChecked() ? " *" : "");
  return out;
}

// A label shows the text as it is written: as plain text, as wide as
// the whole text (markup would be taken away and draw narrower).
void verifyShownAsWritten(const QLabel* label, const QString& text) {
  QCOMPARE(label->text(), text);
  QCOMPARE(label->textFormat(), Qt::PlainText);
  QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(text));
}

QString projectName() {
  return Data->PrjTbl->fieldByName("PrjNam")->asString();
}

// Answers the next modal window of that name with its OK or Cancel.
ModalWatch answerPicker(const QString& choose, std::source_location where = std::source_location::current()) {
  return MainFixture::onWindow(
      "frmProjektAuswahl",
      [choose](QWidget* w) {
        auto* d = static_cast<TfrmProjektAuswahl*>(w);
        if (choose.isEmpty()) {
          d->btnCancel->click();
          return;
        }
        d->rbName->click();
        d->cbProject->setCurrentIndex(d->cbProject->findText(choose));
        d->btnOK->click();
      },
      where);
}

}  // namespace

class TestProjectCommands : public QObject {
  Q_OBJECT

 private slots:
  void init() { History.clear(); }

  // ---------------------------------------------------------------- picker

  void pickerOrdersAndOkState() {
    EntryFixture f;
    f.create();
    f.addProject("beta");
    f.addProject(QString::fromUtf8("Ärger"));
    f.addProject("Alpha");
    f.addProject("gamma");
    {
      // At start-up every project is offered and the current-project group
      // is hidden.
      TfrmProjektAuswahl d(f.main);
      d.show();
      QVERIFY(d.gbCurrentProject->isHidden());
      QCOMPARE(comboItems(d.cbProject), (QStringList{"gamma", "Alpha", QString::fromUtf8("Ärger"), "beta"}));
      // The newest is chosen: OK opens it at once.
      QVERIFY(d.btnOK->isEnabled());
      QCOMPARE(d.ChosenId(), 4);
      QCOMPARE(d.cbProject->currentText(), QString("gamma"));
      d.cbProject->setCurrentIndex(1);
      QVERIFY(d.btnOK->isEnabled());
      QCOMPARE(d.ChosenId(), 3);
      QCOMPARE(d.cbProject->toolTip(), QString("Ausgewähltes Projekt:\nAlpha"));
      // A new order loses the choice.
      d.rbName->click();
      QVERIFY(!d.btnOK->isEnabled());
      QCOMPARE(d.cbProject->currentIndex(), -1);
      // In the locale's order, whatever the test's locale is.
      const QStringList byName = comboItems(d.cbProject);
      QCOMPARE(byName.size(), 4);
      for (int i = 1; i < byName.size(); ++i)
        QVERIFY(QString::localeAwareCompare(byName[i - 1], byName[i]) <= 0);
      QVERIFY(byName.indexOf("Alpha") < byName.indexOf("beta"));
      QVERIFY(byName.indexOf("beta") < byName.indexOf("gamma"));
      QVERIFY(d.windowTitle().startsWith(QString::fromUtf8("Nuvasto®2.1")));
      d.rbDate->click();
      QCOMPARE(comboItems(d.cbProject).first(), QString("gamma"));
    }
    // With a project open: the others only, and the group names it.
    QVERIFY(Data->OpenProject(3));
    TfrmProjektAuswahl d(f.main);
    d.show();
    QVERIFY(!d.gbCurrentProject->isHidden());
    QCOMPARE(d.LabelCurrentProject->text(), QString("Alpha"));
    QCOMPARE(comboItems(d.cbProject), (QStringList{"gamma", QString::fromUtf8("Ärger"), "beta"}));
  }

  // Names with markup and character references are data, shown as typed:
  // in the picker, the start dialog and the status bar.
  void labelsShowNamesAsWritten() {
    EntryFixture f;
    f.create();
    const QString name = "TestA &amp; <b>x</b>";
    QVERIFY(Qt::mightBeRichText(name));
    const int id = f.addFullProject(name);
    f.addFullProject("Andere");
    f.show();
    f.openProject(id);
    {
      TfrmProjektAuswahl d(f.main);
      d.show();
      verifyShownAsWritten(d.LabelCurrentProject, name);
    }
    {
      TfrmProgrammStart d(f.main);
      d.Prepare(true, name);
      d.show();
      verifyShownAsWritten(d.lblLastProjectName, "(" + name + ")");
    }
    f.main->StatusPanel2->setText(name);
    verifyShownAsWritten(f.main->StatusPanel2, name);
  }

  void pickerVisibleRows_data() {
    QTest::addColumn<int>("projects");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0 << 8;
    QTest::newRow("20") << 20 << 8;
    QTest::newRow("21") << 21 << 20;
  }
  void pickerVisibleRows() {
    QFETCH(int, projects);
    QFETCH(int, rows);
    EntryFixture f;
    f.create();
    for (int i = 0; i < projects; ++i) f.addProject(QString("P%1").arg(i));
    TfrmProjektAuswahl d(f.main);
    d.show();
    QCOMPARE(d.cbProject->count(), projects);
    QCOMPARE(d.cbProject->maxVisibleItems(), rows);
    // OK waits for a project only where there is none.
    QCOMPARE(d.btnOK->isEnabled(), projects > 0);
  }

  void pickerSortIsAStrictStableOrder() {
    // Id 0 is an ordinary key: no entry compares "equal" to all others.
    QList<TProjectItem> list{{"a", 0}, {"b", 5}, {"c", 0}, {"d", 3}, {"e", 5}};
    TfrmProjektAuswahl::SortById(list);
    QStringList names;
    for (const auto& p : list) names << p.Name;
    QCOMPARE(names, (QStringList{"b", "e", "d", "a", "c"}));
  }

  void openThroughThePicker() {
    EntryFixture f;
    f.create();
    const int shop = f.addFullProject("Shop", {{"PrjTit", "Der Laden"}});
    f.addFullProject("Anderes");
    f.show();
    ModalWatch picker = answerPicker("Shop");
    f.main->btnOpenClick();
    QVERIFY2(picker.ran(), picker.missing());
    QCOMPARE(currentId(), shop);
    QVERIFY(f.main->PageAreaVisible());
    QCOMPARE(f.page->DbEditTITLE->text(), QString("Der Laden"));
    QVERIFY(!f.page->edtUrl->isReadOnly());
    QCOMPARE(ProgramSettings.LastProject, shop);
    // Cancel leaves the project as it is.
    picker = answerPicker({});
    f.main->btnOpenClick();
    QVERIFY2(picker.ran(), picker.missing());
    QCOMPARE(currentId(), shop);
  }

  // ---------------------------------------------------------------- saving

  void saveProposals_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposal");  // empty: no name asked
    QTest::newRow("save, own name") << "save"
                                    << "Shop"
                                    << "";
    QTest::newRow("save, Projekt1") << "save"
                                    << "Projekt1"
                                    << "www.laden.de";
    QTest::newRow("save, PROJEKTalt") << "save"
                                      << "PROJEKTalt"
                                      << "www.laden.de";
    QTest::newRow("save as, own name") << "saveas"
                                       << "Shop"
                                       << "Shop";
    QTest::newRow("save as, projekt7") << "saveas"
                                       << "projekt7"
                                       << "www.laden.de";
  }
  void saveProposals() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, proposal);
    EntryFixture f;
    f.create();
    const int id = f.addFullProject(name, {{"PrjUrl", "http://www.laden.de/start.html"}});
    f.show();
    f.openProject(id);
    f.dialogs.answerInput("Neuer Name");
    if (command == "save")
      f.main->btnSaveClick();
    else
      f.main->menSaveAsClick();
    const auto inputs = [&] {
      QStringList out;
      for (const auto& s : f.dialogs.shown())
        if (s.kind == "input") out << s.input.value;
      return out;
    }();
    if (proposal.isEmpty()) {
      QVERIFY(inputs.isEmpty());
      QCOMPARE(projectName(), name);
    } else {
      QCOMPARE(inputs, QStringList{proposal});
      QCOMPARE(projectName(), QString("Neuer Name"));
    }
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  void saveQuestionAsksANameOnlyForTheDefaultNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asked");
    QTest::newRow("projekt1") << "projekt1" << true;
    QTest::newRow("PROJEKT2") << "PROJEKT2" << true;
    QTest::newRow("Projekt3") << "Projekt3" << false;
  }
  void saveQuestionAsksANameOnlyForTheDefaultNames() {
    QFETCH(QString, name);
    QFETCH(bool, asked);
    EntryFixture f;
    f.create();
    const int id = f.addFullProject(name, {{"PrjUrl", "http://shop.example.org/"}});
    f.show();
    f.openProject(id);
    f.page->DbEditTITLE->setText("Geändert");
    QVERIFY(Data->IsProjectModified());
    f.dialogs.answer(ModalResult::Yes);
    if (asked) f.dialogs.answerInput("Laden");
    QVERIFY(f.main->SaveProjectChanges());
    QVERIFY(f.dialogs.messages().value(0).contains(name));
    QCOMPARE(projectName(), asked ? QString("Laden") : name);
    QCOMPARE(f.storedRow(Data->PrjTbl->fieldByName("PrjInd")->asInteger()).value("PrjTit").toString(),
             QString("Geändert"));
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  // ---------------------------------------------------------------- rename, delete

  void rename_data() {
    QTest::addColumn<QStringList>("answers");  // input answers; "<cancel>" cancels
    QTest::addColumn<QString>("result");       // the name afterwards
    QTest::addColumn<QString>("error");        // the error box, or empty
    QTest::newRow("own name in other case") << QStringList{"SHOP"} << "Shop"
                                            << "Projekt SHOP besteht bereits";
    QTest::newRow("other project's name") << QStringList{"anderes"} << "Shop"
                                          << "Projekt anderes besteht bereits";
    QTest::newRow("blank, then a name") << QStringList{"   ", "Neu "} << "Neu "
                                        << "";
    QTest::newRow("cancel") << QStringList{"<cancel>"} << "Shop"
                            << "";
    QTest::newRow("umlauts fold") << QStringList{QString::fromUtf8("ÄRGER")} << "Shop"
                                  << QString::fromUtf8("Projekt ÄRGER besteht bereits");
  }
  void rename() {
    QFETCH(QStringList, answers);
    QFETCH(QString, result);
    QFETCH(QString, error);
    EntryFixture f;
    f.create();
    const int id = f.addFullProject("Shop");
    f.addFullProject("Anderes");
    f.addFullProject(QString::fromUtf8("ärger"));
    IniFile(f.dir.file("Projekte.ini")).writeString(QString("project%1").arg(id), "name", "Shop");
    f.show();
    f.openProject(id);
    for (const QString& a : answers)
      a == "<cancel>" ? f.dialogs.answerInput({}, false) : f.dialogs.answerInput(a);
    if (!error.isEmpty()) f.dialogs.answer(ModalResult::OK);
    f.main->men_RenameProjektClick();
    QCOMPARE(projectName(), result);
    QCOMPARE(f.storedRow(id).value("PrjNam").toString(), result);
    QCOMPARE(f.dialogs.messages(), error.isEmpty() ? QStringList{} : QStringList{error});
    // (The ini file keeps values without their outer blanks.)
    QCOMPARE(IniFile(f.dir.file("Projekte.ini")).readString(QString("project%1").arg(id), "name", {}),
             result.trimmed());
    const auto first = f.dialogs.shown().value(0);
    QCOMPARE(first.input.caption, QString("Projekt Shop umbenennen"));
    QCOMPARE(first.input.value, QString("Shop"));
    QCOMPARE(f.dialogs.unanswered(), 0);
    if (result != "Shop") QVERIFY(f.main->windowTitle().endsWith(result));
  }

  void deleteAsksFirst() {
    EntryFixture f;
    f.create();
    const int a = f.addFullProject("Eins");
    const int b = f.addFullProject("Zwei");
    f.show();
    f.openProject(b);
    f.dialogs.answer(ModalResult::No);
    f.main->menDeleteProjectClick();
    QVERIFY(!f.storedRow(b).isEmpty());
    f.dialogs.answer(ModalResult::Yes);
    f.main->menDeleteProjectClick();
    QVERIFY(f.storedRow(b).isEmpty());
    QVERIFY(!f.storedRow(a).isEmpty());
    // The question names the project, and Enter keeps it.
    QCOMPARE(f.dialogs.messages(), (QStringList{QString::fromUtf8("Projekt „Zwei“ wirklich löschen?"),
                                                QString::fromUtf8("Projekt „Zwei“ wirklich löschen?")}));
    for (const ScriptedDialogs::Shown& shown : f.dialogs.shown()) {
      QCOMPARE(shown.message.buttons, MsgButton::Yes | MsgButton::No);
      QCOMPARE(shown.message.defaultButton, MsgButtons(MsgButton::No));
    }
  }

  // ---------------------------------------------------------------- File menu

  void historyEntriesInTheFileMenu() {
    EntryFixture f;
    f.create();
    const int shop = f.addFullProject("Shop");
    const int other = f.addFullProject("Other");
    f.show();
    f.openProject(shop);
    History = QStringList{"shop=1", "=7", "Kaputt=abc", QString("Other=%1").arg(other)};
    QList<QAction*> entries = historyEntries(f.main);
    QCOMPARE(entries.size(), 4);  // separator and three entries
    QVERIFY(entries[0]->isSeparator());
    QCOMPARE(entries[1]->text(), QString("&1: shop"));
    QVERIFY(entries[1]->isChecked());
    QCOMPARE(entries[2]->text(), "&3: " + HistoryNamePart("Kaputt=abc"));
    QCOMPARE(entries[2]->property("Tag").toInt(), -2);
    QVERIFY(!entries[2]->isChecked());
    QCOMPARE(entries[3]->text(), QString("&4: Other"));
    QCOMPARE(entries[3]->property("Tag").toInt(), other);
    // Opening the menu again builds the entries anew.
    QCOMPARE(historyEntries(f.main).size(), 4);
    QCOMPARE(f.main->menDatei->actions().size(), TfrmMain::kFixedFileEntries + 4);

    // The checked entry does nothing; another opens its project, which
    // then comes first and is the checked one.
    entries = historyEntries(f.main);
    entries[1]->trigger();
    QCOMPARE(projectName(), QString("Shop"));
    entries[3]->trigger();
    QCOMPARE(projectName(), QString("Other"));
    QCOMPARE(f.page->DbEditTITLE->text(), QString("Beispiel"));
    QVERIFY(!f.page->edtUrl->isReadOnly());
    QCOMPARE(historyTexts(f.main),
             (QStringList{"&1: Other *", "&2: shop", "&4: " + HistoryNamePart("Kaputt=abc")}));

    // A modified project asks first; Cancel keeps it.
    f.page->DbEditTITLE->setText("Geändert");
    f.dialogs.answer(ModalResult::Cancel);
    entries = historyEntries(f.main);
    QCOMPARE(entries[2]->text(), QString("&2: shop"));
    QVERIFY(!entries[2]->isChecked());
    entries[2]->trigger();
    QCOMPARE(projectName(), QString("Other"));
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  // Before a project is opened (the page area hidden) the history ticks no
  // entry, also not the one of the row the project table stands on.
  void noHistoryEntryTickedWithoutAProject() {
    EntryFixture f;
    f.create();
    const int shop = f.addFullProject("Shop");
    f.show();
    QVERIFY(!f.main->PageAreaVisible());
    QVERIFY(Data->PrjTbl->locate("PrjInd", {shop}));
    History = QStringList{QString("Shop=%1").arg(shop)};
    QList<QAction*> entries = historyEntries(f.main);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[1]->text(), QString("&1: Shop"));
    QVERIFY(!entries[1]->isChecked());
    // Choosing it opens the project; then it is the ticked one.
    entries[1]->trigger();
    QVERIFY(f.main->PageAreaVisible());
    QCOMPARE(projectName(), QString("Shop"));
    entries = historyEntries(f.main);
    QVERIFY(entries[1]->isChecked());
  }

  // A project chosen from the history while another page is shown comes up
  // on "Eintragsdaten" with that page's menu only, also when the save
  // question before it is cancelled.
  void historySwitchShowsTheEntryPagesMenu_data() {
    QTest::addColumn<bool>("modified");
    QTest::newRow("unchanged project") << false;
    QTest::newRow("save question cancelled") << true;
  }
  void historySwitchShowsTheEntryPagesMenu() {
    QFETCH(bool, modified);
    EntryFixture f;
    f.create();
    const int shop = f.addFullProject("Shop");
    const int other = f.addFullProject("Other");
    f.show();
    f.openProject(shop);
    f.main->SetPage(1);
    f.main->SetPage(0);
    const QStringList entryMenus = f.menuTitles();
    QVERIFY(entryMenus.contains("Eintragsdaten"));
    f.main->SetPage(3);
    QVERIFY(!f.menuTitles().contains("Eintragsdaten"));
    QCOMPARE(f.menuTitles().size(), entryMenus.size());
    if (modified) {
      f.page->DbEditTITLE->setText("Geändert");
      f.dialogs.answer(ModalResult::Cancel);
    }
    f.main->PrjHistoryClick(other, QString("Other=%1").arg(other));
    QCOMPARE(f.main->Page->currentIndex(), 0);
    QCOMPARE(f.menuTitles().join(u','), entryMenus.join(u','));
    QCOMPARE(projectName(), modified ? QString("Shop") : QString("Other"));
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  // Opening projects puts each first in the File menu's history, and the
  // settings file keeps it; only the current project's entry is checked,
  // also beside a project whose name differs only in case.
  void historyListsTheProjectsOpened() {
    EntryFixture f;
    f.create();
    const int lower = f.addFullProject("Kunde");
    const int upper = f.addFullProject("KUNDE");
    f.addFullProject("Drei");
    f.show();
    for (const char* name : {"Kunde", "Drei", "KUNDE"}) {
      const ModalWatch picker = answerPicker(name);
      f.main->btnOpenClick();
      QVERIFY2(picker.ran(), picker.missing());
    }
    QCOMPARE(currentId(), upper);
    QCOMPARE(historyTexts(f.main), (QStringList{"&1: KUNDE *", "&2: Drei", "&3: Kunde"}));
    historyEntries(f.main)[3]->trigger();
    QCOMPARE(currentId(), lower);
    QCOMPARE(historyTexts(f.main), (QStringList{"&1: Kunde *", "&2: KUNDE", "&3: Drei"}));
    QVERIFY(f.close());
    IniFile ini(f.dir.file("Nuvasto.ini"));
    QCOMPARE(ini.readInteger("History", "Count", 0), 3);
    QCOMPARE(ini.readString("History", "1", {}), QString("Kunde"));
    QCOMPARE(ini.readString("History", "2", {}), QString("KUNDE"));
    QCOMPARE(ini.readString("History", "3", {}), QString("Drei"));
  }

  void fileMenuEnablingAndNoHistoryDuringARun() {
    EntryFixture f;
    f.create();
    const int shop = f.addFullProject("Shop");
    f.show();
    f.openProject(shop);
    History = QStringList{"Shop=1"};
    historyEntries(f.main);
    QVERIFY(!f.main->menSave->isEnabled());
    QVERIFY(f.main->menSaveAs->isEnabled());
    QVERIFY(f.main->menDeleteProject->isEnabled());
    QVERIFY(f.main->menNewProject->isEnabled());
    f.page->DbEditTITLE->setText("Geändert");
    historyEntries(f.main);
    QVERIFY(f.main->menSave->isEnabled());
    f.submission->running = true;
    QVERIFY(historyEntries(f.main).isEmpty());
    for (QAction* a :
         {f.main->menNewProject, f.main->menOpenProject, f.main->menSaveAs, f.main->menDeleteProject})
      QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    f.submission->running = false;
  }

  // ---------------------------------------------------------------- wizard

  void metaTagWizardGetsTwoArguments() {
    EntryFixture f;
    f.create();
    f.show();
    // The program folder with a blank in its name.
    const QString folder = f.dir.mkdir("mit Leerzeichen/");
    const QString previous = qEnvironmentVariable("NUVA_PROGRAM_DIR");
    qputenv("NUVA_PROGRAM_DIR", folder.toUtf8());
    ProgramFolder::reset();
    auto restore = qScopeGuard([&] {
      qputenv("NUVA_PROGRAM_DIR", previous.toUtf8());
      ProgramFolder::reset();
    });
    // Without the wizard: disabled, and the command says so.
    historyEntries(f.main);
    QVERIFY(!f.main->men_MetaTagWizard->isEnabled());
    f.dialogs.answer(ModalResult::OK);
    f.main->men_MetaTagWizardClick();
    QCOMPARE(f.dialogs.messages(), QStringList{"Tagsmith wurde nicht gefunden!"});

    const QString wizard = folder + ProgramFolder::executableName("Tagsmith.exe");
    QFile script(wizard);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.args.tmp\"\n"
        "mv \"$0.args.tmp\" \"$0.args\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    historyEntries(f.main);
    QVERIFY(f.main->men_MetaTagWizard->isEnabled());
    f.main->men_MetaTagWizard->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(wizard + ".args"), 10000);
    QFile args(wizard + ".args");
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()), "[Nuva2000]\n[" + folder + "]\n");
    QVERIFY(folder.endsWith('/'));
  }

  // ---------------------------------------------------------------- text files

  void oneProjectOutAndIn() {
    EntryFixture f;
    f.create();
    const int id =
        f.addFullProject("www.laden.de", {{"PrjTit", QString::fromUtf8("Tür & Tor")}, {"PrjSpm", "Y"}});
    f.show();
    f.openProject(id);
    eSelMails.clear();
    const QString file = f.dir.file("laden.txt");
    f.dialogs.answerFile(file);
    f.dialogs.answer(ModalResult::OK);  // the success box
    f.main->menExportToASCIIClick();
    const auto request = f.dialogs.shown().value(0).file;
    QCOMPARE(request.title, QString("Projekt in Textdatei exportieren"));
    QCOMPARE(request.fileName, QString("www"));
    QCOMPARE(request.defaultExt, QString("txt"));
    QCOMPARE(request.filter, QString("Textdatei (*.TXT)|*.txt|Alle Dateien (*.*)|*.*"));
    QVERIFY(QFileInfo(file).size() > 0);

    // Back in under the same name, into the existing project; the project
    // sends with a sender address though none is ticked: the user declines
    // to tick one, and the project sends with its own address.
    f.page->DbEditTITLE->setText("Anders");
    Data->ConfirmProject();
    f.dialogs.clear();
    f.dialogs.answerFile(file);
    f.dialogs.answer(ModalResult::No);  // "bereits vorhanden": the existing one
    f.dialogs.answer(ModalResult::OK);  // imported
    f.dialogs.answer(ModalResult::No);  // no sender address now
    f.main->menImportFromASCIIClick();
    QCOMPARE(f.dialogs.unanswered(), 0);
    QCOMPARE(f.dialogs.shown().value(0).file.title, QString("Projekt aus Textdatei importieren"));
    QVERIFY(
        f.dialogs.messages().last().startsWith("Das importierte Projekt verwendet eine Werbefilter-eMail"));
    QCOMPARE(f.storedRow(id).value("PrjTit").toString(), QString::fromUtf8("Tür & Tor"));
    QCOMPARE(f.storedRow(id).value("PrjSpm").toString(), QString("N"));
    QCOMPARE(f.page->DbEditTITLE->text(), QString::fromUtf8("Tür & Tor"));
    QCOMPARE(Data->NewProjectId(), -1);
  }

  // The all-projects export holds every engine password: owner-only, also
  // over a file that was readable by others.
  void allProjectsExportIsOwnerOnly() {
    EntryFixture f;
    f.create();
    f.addFullProject("Eins", {{"PrjUpa", "geheim"}, {"PrjUna", "kunde"}});
    const QString file = f.dir.file("alle.csv");
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(ExportAllProjects(file) >= 1);
    QCOMPARE(QFile::permissions(file) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
  }

  void allProjectsFileNameUsesUnderscores() {
    QCOMPARE(AllProjectsFileName("Alle Projekte%s.csv", QDate(2004, 3, 5)),
             QString("Alle Projekte05_03_2004.csv"));
  }

  void allProjectsRoundTripKeepsCountersAndTheCurrentProject() {
    EntryFixture f;
    f.create();
    const QString far = QString::fromUtf8("Ärger – ✓ \"zitiert\"");
    const int a =
        f.addFullProject("Eins", {{"PrjCou", 2}, {"PrjSuc", 7}, {"PrjDes", "Zeile 1\r\nZeile 2\tTab"}});
    const int b = f.addFullProject("Zwei", {{"PrjTit", far}});
    const int c = f.addFullProject("Drei", {{"PrjRes", "Rest"}});
    f.show();
    f.openProject(a);
    const QString file = f.dir.file("alle.csv");
    f.dialogs.answerFile(file);
    f.dialogs.answer(ModalResult::OK);
    f.main->menSaveAllProjectsCSVClick();
    const auto request = f.dialogs.shown().value(0).file;
    QCOMPARE(request.fileName, AllProjectsFileName("Alle Projekte%s.csv", QDate::currentDate()));
    QCOMPARE(request.title, QString("Alle Projekte in CSV-Datei exportieren"));
    QCOMPARE(f.dialogs.messages(), QStringList{"3 Projekte exportiert."});
    QCOMPARE(currentId(), a);

    // The file: a header and three lines, one per project, each on one line.
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));  // "✓" has no byte in code page 1252
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    QCOMPARE(lines.size(), 5);  // and the empty rest after the last break
    QVERIFY(lines[0].startsWith("PrjInd\tPrjNam\t"));
    QVERIFY(lines[1].contains("Zeile 1\\nZeile 2\\tTab"));

    // Changed outside: project 1's counters claim no runs, project 2 gets a
    // new title, project 3's line is cut after its name, a new project 50.
    QStringList one = lines[1].split('\t');
    const int cou = lines[0].split('\t').indexOf("PrjCou");
    one[cou] = "0";
    lines[1] = one.join('\t');
    lines[2].replace(far, "Neuer Titel");
    lines[3] = QString("%1\tDrei neu").arg(c);
    QStringList fresh = lines[2].split('\t');
    fresh[0] = "50";
    fresh[1] = "Neu";
    fresh[cou] = "9";
    lines.insert(4, fresh.join('\t'));
    QVERIFY(in.remove());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(lines.join("\r\n").toUtf8());  // UTF-8 without its mark
    out.close();

    // Project 3 renamed outside: its line carries another name, so the user
    // is asked, and "Nein" replaces the project of that id.
    f.dialogs.clear();
    f.dialogs.answerFile(file);
    f.dialogs.answer(ModalResult::No);
    f.dialogs.answer(ModalResult::OK);
    f.main->AlleProjekteausTextdatei1Click();
    QCOMPARE(f.dialogs.messages().size(), 2);
    QVERIFY(f.dialogs.messages()[0].startsWith("Projekt \" Drei neu \" der Datei trägt die Nummer"));
    QCOMPARE(f.dialogs.messages()[1], QString("4 Projekte importiert."));
    QCOMPARE(f.dialogs.shown().value(0).file.title, QString("Alle Projekte aus CSV-Datei importieren"));
    QCOMPARE(f.storedRow(a).value("PrjCou").toInt(), 2);
    QCOMPARE(f.storedRow(a).value("PrjSuc").toInt(), 7);
    QCOMPARE(f.storedRow(a).value("PrjDes").toString(), QString("Zeile 1\r\nZeile 2\tTab"));
    QCOMPARE(f.storedRow(b).value("PrjTit").toString(), QString("Neuer Titel"));
    QCOMPARE(f.storedRow(c).value("PrjNam").toString(), QString("Drei neu"));
    QCOMPARE(f.storedRow(c).value("PrjRes").toString(), QString("Rest"));
    QCOMPARE(f.storedRow(c).value("PrjTit").toString(), QString("Beispiel"));
    const QVariantMap added = f.storedRow(50);
    QCOMPARE(added.value("PrjNam").toString(), QString("Neu"));
    QCOMPARE(added.value("PrjTit").toString(), QString("Neuer Titel"));
    QCOMPARE(added.value("PrjCou").toInt(), 0);
    QCOMPARE(added.value("PrjSuc").toInt(), -1);

    // The current project is still the one on the page: an edit lands there.
    QCOMPARE(currentId(), a);
    f.page->DbEditTITLE->setText("Nach dem Import");
    Data->ConfirmProject();
    QCOMPARE(f.storedRow(a).value("PrjTit").toString(), QString("Nach dem Import"));
    QCOMPARE(f.storedRow(50).value("PrjTit").toString(), QString("Neuer Titel"));
    QCOMPARE(f.storedRow(c).value("PrjTit").toString(), QString("Beispiel"));
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  void allProjectsImportStopsAtABadValue() {
    EntryFixture f;
    f.create();
    const int a = f.addFullProject("Eins");
    f.show();
    f.openProject(a);
    const QString file = f.dir.file("kaputt.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(
        "PrjInd\tPrjNam\tPrjKur\tPrjUrl\tPrjDom\r\n"
        "7\tSieben\r\n"
        "8\tAcht\tk\thttp://acht.de/\tkeine Zahl\r\n");
    out.close();
    f.dialogs.answerFile(file);
    f.dialogs.answer(ModalResult::OK);  // the error box of the guard
    QVERIFY(!guarded([&] { f.main->AlleProjekteausTextdatei1Click(); }));
    QCOMPARE(f.storedRow(7).value("PrjNam").toString(), QString("Sieben"));
    QVERIFY(f.storedRow(8).isEmpty());
    QCOMPARE(currentId(), a);
  }

  // ---------------------------------------------------------------- command line

  void commandLinePredecessorFileStartsARun() {
    EntryFixture f;
    const QString file = f.dir.file("alt.txt");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("Project=Altes Projekt\r\nURL=http://www.alt.de/\r\nTitle=Alt\r\n");
    out.close();
    f.create({file, "S"});
    f.show();
    QTRY_COMPARE(f.submission->starts, 1);
    QCOMPARE(projectName(), QString("Altes Projekt"));
    QCOMPARE(f.main->Page->currentIndex(), 2);
    QCOMPARE(Data->NewProjectId(), -1);
    QVERIFY(f.dialogs.shown().isEmpty());
  }
};

QTEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
