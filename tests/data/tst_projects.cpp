/*
 * Drives the project handling of TData through DataFixture. DataFixture builds project tables in a
 * temporary folder, starts TData, and records dialogs together with their scripted answers. A test
 * adds projects, calls start, then works on d.PrjTbl through NewProject, OpenProject,
 * ConfirmProject, SavePrjAs and DeleteProject. It checks both the current row and the rows stored
 * on disk, which are read back with DataFixture::rows. FakePage stands in for the page and records
 * which of its methods TData calls, while History and ProgramSettings are globals that the history
 * tests also round-trip through StoreSettings and LoadSettings.
 */
#include <QtTest>

#include "DataFixture.h"
#include "IniFile.h"
#include "NuvaError.h"
#include "SaveSettings.h"

namespace {

// Reads a field of the current project row as text. The name must exist in PrjTbl.
QString field(TData& d, const char* name) {
  return d.PrjTbl->fieldByName(name)->asString();
}
int intField(TData& d, const char* name) {
  return d.PrjTbl->fieldByName(name)->asInteger();
}

// Reads the names straight from Prj.dat on disk in PrjInd order. It shows what was written, not
// what the open table holds.
QStringList projectNames(const DataFixture& fx) {
  QStringList out;
  for (const auto& r : DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd"))
    out << r["PrjNam"].toString();
  return out;
}

// This warning appears when a save-as name matches an existing project. %1 is the name as typed,
// and tests compare the whole text.
const QString kExists =
    "Projekt %1 besteht bereits.\r\n„Ja“: Das aktuelle Projekt wird als neues Projekt unter diesem Namen mit "
    "angehängter Nummer gespeichert; das bestehende Projekt bleibt.\r\n„Nein“: Es wird nichts gespeichert; "
    "beide Projekte bleiben, wie sie sind.\r\n„Abbrechen“: Sie geben einen anderen Namen ein.";
// This is the follow-up question after Yes to kExists, asking whether the old project's reports
// carry over.
const QString kTakeOver =
    "Projekt wird mit gleichem Namen neu angelegt.\r\nMöchten Sie, dass die Eintragsberichte des alten "
    "Projektes zu dem neuen Projekt übernommen werden?";

}  // namespace

class TestProjects : public QObject {
  Q_OBJECT
 private slots:
  // FormatLngText fills %s and %d markers with the values in order, in one left-to-right pass.
  void languageTextsFilledInOnePass_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << "%s erfolgreich exportiert!" << QStringList{"Shop"}
                         << "Shop erfolgreich exportiert!";
    // A single value fills every marker.
    QTest::newRow("one value for all") << "%s, %s und %s" << QStringList{"A"} << "A, A und A";
    QTest::newRow("in order") << "%d von %s" << QStringList{"3", "4"} << "3 von 4";
    // A percent sign not followed by s or d stays as it is, also at the end of the text.
    QTest::newRow("stray percent") << "100% sicher: %s 50%" << QStringList{"x"} << "100% sicher: x 50%";
    // The %s inserted from the first value is not scanned again, so the second value goes to the
    // second marker only.
    QTest::newRow("value holding %s") << "%s und %s" << QStringList{"%s", "b"} << "%s und b";
    // With no values, each marker becomes empty.
    QTest::newRow("no values") << "Name %s" << QStringList{} << "Name ";
  }
  void languageTextsFilledInOnePass() {
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(FormatLngText(text, values), expected);
  }

  void newProjectTakesFreeDefaultNameAndDefaults() {
    DataFixture fx;
    fx.addProject(4, "Projekt1");
    fx.addProject(9, "projekt2");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // Right after start the startup project is current. Creating a new project ends that state.
    QVERIFY(d.IsStartupProject());
    d.NewProject();
    QVERIFY(!d.IsStartupProject());
    // Ids 4 and 9 exist, so the new row gets 10, one above the highest. FNewProjectId holds the id
    // of the inserted but unconfirmed row.
    QCOMPARE(d.FNewProjectId, 10);
    QCOMPARE(intField(d, "PrjInd"), 10);
    QCOMPARE(field(d, "PrjNam"), QString("Projekt3"));
    QCOMPARE(field(d, "PrjUrl"), QString("http://"));
    QCOMPARE(intField(d, "PrjTyp"), 1);
    QCOMPARE(intField(d, "PrjCat"), -1);
    QCOMPARE(intField(d, "PrjCou"), 0);
    QCOMPARE(field(d, "PrjMet"), QString("N"));
    QCOMPARE(field(d, "PrjAut"), QString("N"));
    QCOMPARE(d.PrjTbl->fieldByName("PrjDat")->asFloat(), 0.0);
    // Every run counter starts at -1, unlike PrjCou, which starts at 0.
    for (const char* f : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"}) QCOMPARE(intField(d, f), -1);
    // The new row is already posted, so the table is back in Browse state.
    QCOMPARE(d.PrjTbl->state(), TdbState::Browse);
    // A second new project replaces the unconfirmed first.
    d.NewProject();
    // The same id comes back and only one Projekt3 is on disk, so the unconfirmed row is removed
    // before its replacement is added.
    QCOMPARE(d.FNewProjectId, 10);
    QCOMPARE(projectNames(fx), (QStringList{"Projekt1", "projekt2", "Projekt3"}));
  }

  void defaultNameWithClosedTable() {
    DataFixture fx;
    fx.addProject(1, "Projekt1");
    QVERIFY(fx.start());
    // DefaultProjectName must still answer when PrjTbl is closed.
    fx.data->PrjTbl->close();
    QCOMPARE(fx.data->DefaultProjectName(), QString("Projekt1"));
  }

  void openProjectDiscardsUnconfirmedOne() {
    DataFixture fx;
    fx.addProject(1, "A");
    fx.addProject(2, "B");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    d.NewProject();
    // Opening another project deletes the unconfirmed row from disk and resets FNewProjectId to
    // -1.
    QVERIFY(d.OpenProject(2));
    QCOMPARE(field(d, "PrjNam"), QString("B"));
    QCOMPARE(d.FNewProjectId, -1);
    QCOMPARE(projectNames(fx), (QStringList{"A", "B"}));
    QCOMPARE(ProgramSettings.LastProject, 2);  // the row before the discarded one
    // An unknown id returns false, and the table ends on row A.
    QVERIFY(!d.OpenProject(99));
    QCOMPARE(field(d, "PrjNam"), QString("A"));
  }

  void confirmSavesThePage() {
    DataFixture fx;
    QVERIFY(fx.start());
    // FakePage is bound to TData here. Its fields map holds what the page would write into the
    // row.
    FakePage page(fx.data.get());
    page.fields = {{"PrjTit", "Title"}};
    fx.data->NewProject();
    // Confirming has the page save its edits first, which is how PrjTit reaches the stored row. It
    // then clears FNewProjectId and enters the project in the history.
    fx.data->ConfirmProject();
    QCOMPARE(page.calls, QStringList{"SaveEditChanges"});
    QCOMPARE(fx.data->FNewProjectId, -1);
    QCOMPARE(DataFixture::rows(fx.projectFolder(), "Prj.dat")[0]["PrjTit"].toString(), QString("Title"));
    // History entries have the form 'name=id', newest first.
    QCOMPARE(History, QStringList{"Projekt1=1"});
  }

  void historyKeepsFiveLatest() {
    DataFixture fx;
    for (int i = 1; i <= 7; ++i) fx.addProject(i, QString("P%1").arg(i));
    fx.addProject(8, "  ");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // Six saves into five slots push P1 out.
    for (int i = 1; i <= 6; ++i) {
      QVERIFY(d.OpenProject(i));
      d.ProjectAfterPost();
    }
    QCOMPARE(History, (QStringList{"P6=6", "P5=5", "P4=4", "P3=3", "P2=2"}));
    QVERIFY(d.OpenProject(4));
    // Renaming P4 and saving moves it to the front under its new name, without a second entry for
    // id 4.
    d.PrjTbl->edit();
    d.PrjTbl->fieldByName("PrjNam")->setAsString("p4");
    d.PrjTbl->post();
    d.ProjectAfterPost();
    QCOMPARE(History, (QStringList{"p4=4", "P6=6", "P5=5", "P3=3", "P2=2"}));
    QVERIFY(d.OpenProject(8));
    d.ProjectAfterPost();  // blank names stay out
    QCOMPARE(History.size(), 5);
    QCOMPARE(History.first(), QString("p4=4"));
    d.NewProject();
    d.ProjectAfterPost();  // unconfirmed: nothing
    QCOMPARE(History.first(), QString("p4=4"));
  }

  void listProjects() {
    DataFixture fx;
    fx.addProject(1, " Alpha ");
    fx.addProject(2, "");
    fx.addProject(3, "Gamma");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // The filter narrows PrjTbl to project 3. ListProjects must remove the filter and still leave
    // project 3 as the current row.
    d.PrjTbl->setFilter("(PrjInd = 3)");
    d.PrjTbl->setFiltered(true);
    QList<TProjectItem> list;
    d.ListProjects(list);  // at start-up every project is offered
    // The project with an empty name is left out, and ' Alpha ' comes back trimmed.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].Name, QString("Alpha"));
    QCOMPARE(list[0].Id, 1);
    QCOMPARE(list[1].Id, 3);
    QCOMPARE(intField(d, "PrjInd"), 3);
    QVERIFY(!d.PrjTbl->filtered());
    // Once a project is open it is no longer offered, so only Gamma remains.
    QVERIFY(d.OpenProject(1));
    d.ListProjects(list);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].Name, QString("Gamma"));
    // Listing does not move the current row away from project 1.
    QCOMPARE(intField(d, "PrjInd"), 1);
  }

  void validateListsMissingItems() {
    DataFixture fx;
    fx.addProject(1, "A");
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    QVERIFY(fx.data->ValidateProject());
    // page.missing makes the page report these items as absent, so ValidateProject fails and shows
    // one error box listing them.
    page.missing = {24, 0, 21, 30, 3};
    QVERIFY(!fx.data->ValidateProject());
    QCOMPARE(fx.dialogs.shown().size(), 1);
    const MessageRequest& box = fx.dialogs.shown()[0].message;
    QCOMPARE(box.text, QString("Fehlende Projektfelder!\r\n- URL\r\n- E-Mail-Adresse\r\n- Mindestens 4 "
                               "Schlüsselworte\r\n- Kategorie der Seite\r\n"));
    QCOMPARE(box.type, MsgType::Error);
    // The box has only a Cancel button: it informs and offers no choice.
    QCOMPARE(box.buttons, MsgButtons(MsgButton::Cancel));
    // While a row is inserted the page is not asked.
    page.calls.clear();
    fx.data->PrjTbl->append();
    QVERIFY(fx.data->ValidateProject());
    QVERIFY(page.calls.isEmpty());
  }

  void saveUnderCurrentNameOnlyConfirms() {
    DataFixture fx;
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    fx.data->NewProject();
    // The new project is already called Projekt1, so saving under that name shows no dialog and
    // only confirms it.
    fx.data->SavePrjAs("Projekt1");
    QCOMPARE(fx.dialogs.shown().size(), 0);
    QCOMPARE(page.calls, QStringList{"SaveEditChanges"});
    QCOMPARE(fx.data->FNewProjectId, -1);
    QCOMPARE(projectNames(fx), QStringList{"Projekt1"});
  }

  void saveUnderNewName() {
    DataFixture fx;
    fx.addProject(1, "Old");
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    page.fields = {{"PrjTit", "from page"}};
    QVERIFY(fx.data->OpenProject(1));
    // Saving under a free name adds a row with the next id, fills it from the page and makes it
    // current. Old stays on disk unchanged.
    fx.data->SavePrjAs("Fresh");
    QCOMPARE(fx.dialogs.shown().size(), 0);
    QCOMPARE(projectNames(fx), (QStringList{"Old", "Fresh"}));
    QCOMPARE(field(*fx.data, "PrjNam"), QString("Fresh"));
    QCOMPARE(field(*fx.data, "PrjTit"), QString("from page"));
    QCOMPARE(fx.data->FNewProjectId, -1);
    // The history gets the new project under its new id, 2.
    QCOMPARE(History.first(), QString("Fresh=2"));
  }

  void saveAsExistingCancelled() {
    DataFixture fx;
    fx.addProject(1, "Shop");
    fx.addProject(2, "Other");
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    QVERIFY(fx.data->OpenProject(2));
    // Scripted answers are handed to the dialogs in the order they are queued.
    fx.dialogs.answer(ModalResult::Cancel);
    // The name check ignores case, so 'shop' matches Shop. The message shows the name exactly as
    // typed.
    fx.data->SavePrjAs("shop");
    QCOMPARE(fx.dialogs.messages(), QStringList{kExists.arg("shop")});
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Warning);
    QCOMPARE(fx.dialogs.shown()[0].message.buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    // Cancel hands control back to the page's save-as action so another name can be entered, and
    // nothing else changes.
    QCOMPARE(page.calls, QStringList{"menSaveAsClick"});
    QCOMPARE(intField(*fx.data, "PrjInd"), 2);
    QCOMPARE(projectNames(fx), (QStringList{"Shop", "Other"}));
  }

  // "Nein" to "besteht bereits ... neu anlegen?" writes nothing: the other
  // project keeps its data, the current one stays current and keeps its
  // unsaved edits on the page, also over a restart. Two projects whose
  // names differ only in case stand beside the current one.
  void saveAsExistingNoLeavesEveryProject_data() {
    QTest::addColumn<int>("current");  // 0: an unconfirmed new project
    QTest::addColumn<QString>("name");
    QTest::newRow("opened project, name of one case variant") << 3 << "kunde";
    QTest::newRow("opened project, exact name of the other") << 3 << "KUNDE";
    QTest::newRow("unconfirmed new project") << 0 << "KUNDE";
    QTest::newRow("one variant saved as the other") << 1 << "KUNDE";
  }
  void saveAsExistingNoLeavesEveryProject() {
    QFETCH(int, current);
    QFETCH(QString, name);
    DataFixture fx;
    fx.addProject(1, "Kunde", {{"PrjTit", "Titel Kunde"}, {"PrjCou", 2}, {"PrjSuc", 5}});
    fx.addProject(2, "KUNDE", {{"PrjTit", "Titel KUNDE"}, {"PrjUrl", "http://gross.example/"}});
    fx.addProject(3, "Andere", {{"PrjTit", "Titel Andere"}});
    QVERIFY(fx.start());
    TData& d = *fx.data;
    FakePage page(&d);
    page.fields = {{"PrjTit", "von der Seite"}, {"PrjUrl", "http://seite.example/"}};
    if (current)
      QVERIFY(d.OpenProject(current));
    else
      d.NewProject();
    // Both values are taken before the save so they can be checked unchanged afterwards.
    const int id = intField(d, "PrjInd");
    const int unconfirmed = d.FNewProjectId;
    // This snapshot of every stored row is compared exactly after the save and again after a
    // restart.
    const auto before = DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd");
    // The user typed on the page: the project counts as modified.
    d.PrjTbl->edit();
    // No must end SavePrjAs without further dialogs, without saving and without switching rows.
    fx.dialogs.answer(ModalResult::No);
    d.SavePrjAs(name);
    QCOMPARE(fx.dialogs.messages(), QStringList{kExists.arg(name)});
    QCOMPARE(fx.dialogs.unanswered(), 0);
    QVERIFY(!page.calls.contains("SaveEditChanges"));
    QVERIFY(!page.calls.contains("menSaveAsClick"));
    QCOMPARE(intField(d, "PrjInd"), id);
    QCOMPARE(d.FNewProjectId, unconfirmed);
    // The edit state started above survives, so the page edits are still pending.
    QVERIFY(d.IsProjectModified());
    QCOMPARE(DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd"), before);
    // A restart reads every project as it was.
    d.PrjTbl->cancel();
    fx.data->SetNewProjectId();  // the new row stays for the comparison
    // stop followed by start rereads every project from disk, as at program start.
    fx.stop();
    QVERIFY(fx.start());
    QCOMPARE(DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd"), before);
    // Both case variants are still there, once each.
    QCOMPARE(projectNames(fx).count("Kunde"), 1);
    QCOMPARE(projectNames(fx).count("KUNDE"), 1);
  }

  void saveAsExistingGetsFreeCounterName_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // After Yes, the name gets the first free counter in brackets. A one-digit counter at the end
    // of the typed name is continued, while '(10)' is kept as part of the base.
    QTest::newRow("plain") << QStringList{"Shop"} << "Shop"
                           << "Shop(1)";
    QTest::newRow("counter goes up") << QStringList{"Shop(3)"} << "Shop(3)"
                                     << "Shop(4)";
    QTest::newRow("ten") << QStringList{"Shop(10)"} << "Shop(10)"
                         << "Shop(10)(1)";
    // Taken counters are compared ignoring case, so shop(1) blocks Shop(1).
    QTest::newRow("taken counter") << QStringList{"Shop", "shop(1)", "Shop(2)"} << "Shop"
                                   << "Shop(3)";
    QTest::newRow("taken next") << QStringList{"Shop(3)", "Shop(4)"} << "Shop(3)"
                                << "Shop(5)";
    // At the field's size the base is cut so that the whole name fits.
    const QString full = QString(97, 'x') + "End";  // 100 characters
    // At 100 characters, the field size, the base loses three characters to make room for '(1)'.
    QTest::newRow("name at the field size") << QStringList{full} << full << QString(97, 'x') + "(1)";
    QTest::newRow("field size, counter taken")
        << QStringList{full, QString(97, 'x') + "(1)"} << full << QString(97, 'x') + "(2)";
    QTest::newRow("field size with counter")
        << QStringList{QString(97, 'y') + "(3)"} << QString(97, 'y') + "(3)" << QString(97, 'y') + "(4)";
    // Counter 9 goes to 10, which is taken, then to 11. The 95-character base plus '(11)' is 99
    // characters, which fits the field.
    QTest::newRow("ten at the field size") << QStringList{QString(95, 'z') + "(9)", QString(95, 'z') + "(10)"}
                                           << QString(95, 'z') + "(9)" << QString(95, 'z') + "(11)";
    // Stored names are compared without their trailing blanks.
    QTest::newRow("trailing blanks count as the same name") << QStringList{"Shop  ", "Shop(1) "} << "Shop"
                                                            << "Shop(2)";
  }
  void saveAsExistingGetsFreeCounterName() {
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    DataFixture fx;
    int id = 0;
    // Existing projects take ids from 1 upward. Current has id 50, so the saved copy gets 51.
    for (const QString& n : existing) fx.addProject(++id, n);
    fx.addProject(50, "Current");
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    QVERIFY(fx.data->OpenProject(50));
    // The first answer is Yes to the exists warning, the second is No to taking the reports over.
    fx.dialogs.answer(ModalResult::Yes);
    fx.dialogs.answer(ModalResult::No);
    fx.data->SavePrjAs(name);
    QCOMPARE(fx.dialogs.messages(), (QStringList{kExists.arg(name), kTakeOver}));
    // The second question offers only Yes and No.
    QCOMPARE(fx.dialogs.shown()[1].message.buttons, MsgButton::Yes | MsgButton::No);
    QCOMPARE(field(*fx.data, "PrjNam"), expected);
    QCOMPARE(intField(*fx.data, "PrjInd"), 51);
    QCOMPARE(fx.data->FNewProjectId, -1);
    QCOMPARE(projectNames(fx).count(expected), 1);
  }

  void saveAsExistingTakesReportsOver() {
    DataFixture fx;
    fx.addProject(1, "Shop",
                  {{"PrjCou", 2},
                   {"PrjDat", 45000.5},
                   {"PrjSuc", 7},
                   {"PrjFai", 3},
                   {"PrjTio", 1},
                   {"PrjSki", 4},
                   {"PrjMan", 2}});
    // Reports live in Detail_<id>.dat and in the ini sections project<id> and detail<id>_<n>.
    DataFixture::createReportTable(fx.projectFolder(), 1);
    DataFixture::addRow(fx.projectFolder(), "Detail_1.dat", {{"DetInd", 1}, {"DetPrj", 1}, {"DetPrc", 2}});
    IniFile ini(fx.dir.file("Projekte.ini"));
    ini.writeString("project1", "name", "Shop");
    ini.writeString("detail1_1", "cntsuccess", "5");
    ini.writeString("detail1_2", "cntsuccess", "7");
    ini.writeString("detail1_2", "startdate", "01.03.2023");
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    fx.data->NewProject();
    // The first Yes creates Shop(1), the second takes the reports over.
    fx.dialogs.answer(ModalResult::Yes);
    fx.dialogs.answer(ModalResult::Yes);
    fx.data->SavePrjAs("Shop");
    TData& d = *fx.data;
    // The unconfirmed new project becomes Shop(1) with id 2 and takes over PrjCou, PrjDat and the
    // run counters.
    QCOMPARE(field(d, "PrjNam"), QString("Shop(1)"));
    QCOMPARE(intField(d, "PrjInd"), 2);
    QCOMPARE(intField(d, "PrjCou"), 2);
    QCOMPARE(d.PrjTbl->fieldByName("PrjDat")->asFloat(), 45000.5);
    QCOMPARE(intField(d, "PrjSuc"), 7);
    QCOMPARE(intField(d, "PrjSki"), 4);
    const auto rows = DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd");
    // The old row keeps its name, but the fields taken over go back to new-project defaults.
    // PrjMan is not among them and stays at 2.
    QCOMPARE(rows[0]["PrjCou"].toInt(), 0);
    QCOMPARE(rows[0]["PrjDat"].toDouble(), 0.0);
    QCOMPARE(rows[0]["PrjSuc"].toInt(), -1);
    QCOMPARE(rows[0]["PrjMan"].toInt(), 2);  // not one of the counters taken over
    // The report table and the ini sections move from id 1 to id 2.
    QVERIFY(!QFile::exists(fx.projectFolder() + "Detail_1.dat"));
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Detail_2.dat"), 1);
    QVERIFY(!ini.sectionExists("project1"));
    QCOMPARE(ini.readString("project2", "name", {}), QString("Shop(1)"));
    QCOMPARE(ini.readString("project2", "lastsubmission", {}), QString("15.03.2023"));
    QVERIFY(!ini.sectionExists("detail1_1"));
    QCOMPARE(ini.readString("detail2_1", "cntsuccess", {}), QString("5"));
    QCOMPARE(ini.readString("detail2_2", "startdate", {}), QString("01.03.2023"));
  }

  void saveAsRefusesReportsInUse() {
    DataFixture fx;
    fx.addProject(1, "Shop", {{"PrjCou", 2}});
    fx.addProject(2, "Other");
    DataFixture::createReportTable(fx.projectFolder(), 1);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(2));
    // A second open TdbTable on Detail_1.dat keeps the report in use, so taking it over must fail.
    TdbTable reportView;
    reportView.setDatabaseName("PrjDet_DBN");
    reportView.setTableName("Detail_1.dat");
    reportView.open();
    const auto before = DataFixture::rows(fx.projectFolder(), "Prj.dat");
    fx.dialogs.answer(ModalResult::Yes);
    fx.dialogs.answer(ModalResult::Yes);
    // SavePrjAs must throw a NuvaError naming the report. QFAIL catches a return without an
    // exception.
    try {
      fx.data->SavePrjAs("Shop");
      QFAIL("no error");
    } catch (const NuvaError& e) {
      QCOMPARE(e.message(),
               QString("Der Bericht Detail_1.dat ist in Gebrauch und kann nicht übernommen werden."));
    }
    // After the failure Prj.dat is unchanged, project 2 is still current, and the table controls
    // are not left disabled.
    QCOMPARE(DataFixture::rows(fx.projectFolder(), "Prj.dat"), before);
    QCOMPARE(intField(*fx.data, "PrjInd"), 2);
    QVERIFY(!fx.data->PrjTbl->controlsDisabled());
  }

  void deleteProjectWithReports() {
    DataFixture fx;
    fx.addProject(1, "First");
    fx.addProject(2, "Second", {{"PrjCou", 2}});
    fx.addProject(3, "Third");
    DataFixture::createReportTable(fx.projectFolder(), 2);
    IniFile ini(fx.dir.file("Projekte.ini"));
    for (const char* s : {"project2", "detail2_1", "detail2_2", "detail2_3", "project1"})
      ini.writeString(s, "name", "x");
    History = {"Second=2", "First=1"};
    QVERIFY(fx.start());
    FakePage page(fx.data.get());
    QVERIFY(fx.data->OpenProject(2));
    // PrjCou 2 limits the cleanup to detail2_1 and detail2_2, so detail2_3 stays. The report
    // table, project2 and the history entry go, and First becomes current.
    fx.data->DeleteProject();
    // The page reloads its selections and fields for the project that is now current.
    QCOMPARE(page.calls, (QStringList{"LoadPrjSelections", "SetPrjFields"}));
    QCOMPARE(field(*fx.data, "PrjNam"), QString("First"));
    QCOMPARE(ProgramSettings.LastProject, 1);
    QCOMPARE(History, QStringList{"First=1"});
    QVERIFY(!QFile::exists(fx.projectFolder() + "Detail_2.dat"));
    QCOMPARE(ini.readSections(), (QStringList{"detail2_3", "project1"}));
    QCOMPARE(projectNames(fx), (QStringList{"First", "Third"}));
  }

  void deleteProjectWithoutRunsLeavesReports() {
    DataFixture fx;
    fx.addProject(1, "Only");
    DataFixture::createReportTable(fx.projectFolder(), 1);
    IniFile ini(fx.dir.file("Projekte.ini"));
    ini.writeString("project1", "name", "Only");
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    // This project was added without a PrjCou, and its report table and ini section stay on disk.
    fx.data->DeleteProject();
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_1.dat"));
    QVERIFY(ini.sectionExists("project1"));
    // The only project gone: a new, confirmed project takes its place.
    QCOMPARE(projectNames(fx), QStringList{"Projekt1"});
    QCOMPARE(field(*fx.data, "PrjNam"), QString("Projekt1"));
    QCOMPARE(fx.data->FNewProjectId, -1);
    QCOMPARE(ProgramSettings.LastProject, 1);
  }

  void historyOfNamesWithEqualsSigns();
  void openingPutsAProjectFirstInTheHistory();
  void historyNamesFindTheirOwnProjectAtStart_data();
  void historyNamesFindTheirOwnProjectAtStart();
  void trailingBlanksNameTheSameProject();

  void deleteProjectRefusesReportInUse() {
    DataFixture fx;
    fx.addProject(1, "A", {{"PrjCou", 1}});
    DataFixture::createReportTable(fx.projectFolder(), 1);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    History = QStringList{"A=1"};
    TdbTable reportView;
    reportView.setDatabaseName("PrjDet_DBN");
    reportView.setTableName("Detail_1.dat");
    reportView.open();
    // The open report blocks the delete. NuvaError is thrown, and the project, its history entry,
    // its report table and FNewProjectId all stay as before.
    QVERIFY_THROWS_EXCEPTION(NuvaError, fx.data->DeleteProject());
    QCOMPARE(projectNames(fx), QStringList{"A"});
    QCOMPARE(History, QStringList{"A=1"});  // the project is still there: so is its entry
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_1.dat"));
    QCOMPARE(fx.data->FNewProjectId, -1);
    // The table controls are not left disabled after the exception.
    QVERIFY(!fx.data->PrjTbl->controlsDisabled());
  }
};

void TestProjects::historyOfNamesWithEqualsSigns() {
  // Saved, written, read back and completed at the next start: the whole
  // name comes back and still finds its project.
  DataFixture fx;
  fx.addProject(5, "a=b");
  fx.addProject(6, "x=7");
  QVERIFY(fx.start());
  History.clear();
  QVERIFY(fx.data->OpenProject(6));
  fx.data->ProjectAfterPost();
  QVERIFY(fx.data->OpenProject(5));
  fx.data->ProjectAfterPost();
  // Entries split at the last '=', so names that contain '=' keep them whole.
  QCOMPARE(History, (QStringList{"a=b=5", "x=7=6"}));
  fx.stop();
  // Only names are written to the settings file. The ids come back once start matches each name to
  // its project.
  StoreSettings();
  LoadSettings();
  QCOMPARE(History, (QStringList{"a=b", "x=7"}));
  fx.dialogs.clear();
  QVERIFY(fx.start());
  QCOMPARE(History, (QStringList{"a=b=5", "x=7=6"}));
  QCOMPARE(HistoryNamePart(History[0]), QString("a=b"));
  QCOMPARE(HistoryIdPart(History[1]), 6);
}

// Opening a project puts it first in the history. Two projects whose names
// differ only in case are two entries: saving or deleting one leaves the
// other's, and each comes back to its own project after a restart.
void TestProjects::openingPutsAProjectFirstInTheHistory() {
  DataFixture fx;
  fx.addProject(1, "Kunde");
  fx.addProject(2, "KUNDE");
  fx.addProject(3, "Drei");
  fx.addProject(4, "Vier");
  QVERIFY(fx.start());
  TData& d = *fx.data;
  // Each open moves that project to the front, and an entry already present moves instead of
  // repeating.
  QVERIFY(d.OpenProject(1));
  QVERIFY(d.OpenProject(3));
  QVERIFY(d.OpenProject(2));
  QCOMPARE(History, (QStringList{"KUNDE=2", "Drei=3", "Kunde=1"}));
  QVERIFY(d.OpenProject(3));
  QCOMPARE(History, (QStringList{"Drei=3", "KUNDE=2", "Kunde=1"}));
  QVERIFY(!d.OpenProject(99));  // no such project: the history stays
  QCOMPARE(History, (QStringList{"Drei=3", "KUNDE=2", "Kunde=1"}));
  QVERIFY(d.OpenProject(1));
  d.ConfirmProject();
  QCOMPARE(History, (QStringList{"Kunde=1", "Drei=3", "KUNDE=2"}));
  QVERIFY(d.OpenProject(4));
  // Opening Vier puts it first, and deleting it takes its entry out again, leaving the others in
  // order.
  d.DeleteProject();
  QCOMPARE(History, (QStringList{"Kunde=1", "Drei=3", "KUNDE=2"}));
  QVERIFY(d.OpenProject(2));
  QVERIFY(d.OpenProject(1));
  QCOMPARE(History, (QStringList{"Kunde=1", "KUNDE=2", "Drei=3"}));
  fx.stop();
  StoreSettings();
  // The settings file stores Count and names numbered from 1, without ids.
  IniFile ini(fx.dir.file("Nuvasto.ini"));
  QCOMPARE(ini.readInteger("History", "Count", 0), 3);
  QCOMPARE(ini.readString("History", "1", {}), QString("Kunde"));
  QCOMPARE(ini.readString("History", "2", {}), QString("KUNDE"));
  LoadSettings();
  // start matches Kunde and KUNDE to ids 1 and 2 by their exact spelling.
  QVERIFY(fx.start());
  QCOMPARE(History, (QStringList{"Kunde=1", "KUNDE=2", "Drei=3"}));
}

void TestProjects::historyNamesFindTheirOwnProjectAtStart_data() {
  QTest::addColumn<QStringList>("stored");  // [History] of the settings file
  QTest::addColumn<QStringList>("expected");
  // A stored name with an exact match goes to that project. A spelling that matches neither
  // exactly, such as 'kunde', goes to the other project, so each project gets one entry.
  QTest::newRow("exact names, later project first")
      << QStringList{"KUNDE", "Kunde"} << QStringList{"KUNDE=2", "Kunde=1"};
  QTest::newRow("exact names, earlier project first")
      << QStringList{"Kunde", "KUNDE"} << QStringList{"Kunde=1", "KUNDE=2"};
  QTest::newRow("exact name first, then a third spelling")
      << QStringList{"KUNDE", "kunde"} << QStringList{"KUNDE=2", "Kunde=1"};
  QTest::newRow("a third spelling first")
      << QStringList{"kunde", "KUNDE"} << QStringList{"Kunde=1", "KUNDE=2"};
  // A single entry binds to its exact match, id 2.
  QTest::newRow("one entry of the later project") << QStringList{"KUNDE"} << QStringList{"KUNDE=2"};
}
void TestProjects::historyNamesFindTheirOwnProjectAtStart() {
  QFETCH(QStringList, stored);
  QFETCH(QStringList, expected);
  DataFixture fx;
  fx.addProject(1, "Kunde");
  fx.addProject(2, "KUNDE");
  History = stored;
  QVERIFY(fx.start());
  QCOMPARE(History, expected);
}

void TestProjects::trailingBlanksNameTheSameProject() {
  DataFixture fx;
  fx.addProject(1, "Shop");
  fx.addProject(2, "Other");
  QVERIFY(fx.start());
  FakePage page(fx.data.get());
  // This history entry carries trailing blanks after the name.
  History = QStringList{"Shop  =1"};
  QVERIFY(fx.data->OpenProject(2));
  // The lookup ignores case and trailing blanks, so 'shop   ' finds id 1.
  QCOMPARE(fx.data->FindProjectByName("shop   "), 1);
  // Saving as "Shop " finds the project Shop and asks.
  fx.dialogs.answer(ModalResult::Cancel);
  fx.data->SavePrjAs("Shop ");
  QCOMPARE(fx.dialogs.messages(), QStringList{kExists.arg("Shop ")});
  QCOMPARE(page.calls, QStringList{"menSaveAsClick"});
  // The history entry of "Shop  " is the entry of Shop.
  QVERIFY(fx.data->OpenProject(1));
  // The blank-padded entry is replaced by the trimmed name instead of being added a second time.
  fx.data->ProjectAfterPost();
  QCOMPARE(History, (QStringList{"Shop=1", "Other=2"}));
}

QTEST_MAIN(TestProjects)
#include "tst_projects.moc"
