/*
 * Tests the data module from opening to closing: opening every table with progress reports,
 * resolving history entries to project ids, the older folder layout, failing in order when a table
 * file is missing, and what closing does to engines, links, unconfirmed projects and files. Each
 * slot builds a DataFixture, fills its table files, starts it, works through TData, then stops it
 * and reads the files back with DataFixture::rows to see what reached disk. Where the opening
 * itself is watched, start(false) is followed by an explicit OpenTables call.
 */
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include "DataFixture.h"
#include "NuvaError.h"
#include "SaveProgress.h"
#include "SaveSettings.h"
#include "TableDefs.h"
#include "TdbDatabase.h"
#include "TdbTable.h"

namespace {

// One OnProgress report: caption, position and maximum.
struct Step {
  QString text;
  int pos;
  int max;
};

// Full paths of a folder's .dat files; the plain concatenation matches paths built as folder +
// name elsewhere in these tests.
QStringList fileList(const QString& folder) {
  QStringList out;
  for (const QString& n : QDir(folder).entryList({"*.dat"}, QDir::Files)) out << folder + n;
  return out;
}

}  // namespace

class TestDataLifecycle : public QObject {
  Q_OBJECT
 private slots:
  void opensEveryTableWithProgress() {
    DataFixture fx;
    fx.addEngine(1, "Alpha");
    fx.addEngine(2, "Beta");
    fx.addEngine(3, "Gamma");
    fx.addProject(1, "One");
    QVERIFY(fx.start(false));
    QList<Step> steps;
    QObject listener;
    // The listener object ties the connection's lifetime to this test.
    QObject::connect(fx.data.get(), &TData::OnProgress, &listener, [&](const QString& t, int p, int m) {
      steps.append({t, p, m});
    });
    QVERIFY(fx.data->OpenTables());
    const QString a = "Öffne Datenbank...", b = "Initialisiere Maschinen...";
    // Five table-opening steps in twenties out of 100, then one step per engine counted 1 to 3 out
    // of 3; the step at 60 appears only when projects exist, as the next test shows.
    const QList<Step> expected = {{a, 0, 100},  {a, 20, 100}, {a, 40, 100}, {a, 60, 100},
                                  {a, 80, 100}, {b, 1, 3},    {b, 2, 3},    {b, 3, 3}};
    QCOMPARE(steps.size(), expected.size());
    for (int i = 0; i < steps.size(); ++i) {
      QCOMPARE(steps[i].text, expected[i].text);
      QCOMPARE(steps[i].pos, expected[i].pos);
      QCOMPARE(steps[i].max, expected[i].max);
    }
    TData& d = *fx.data;
    for (TdbTable* t :
         {d.CatTbl, d.Ca2Tbl, d.MchTbl, d.PrjTbl, d.GpaTbl, d.LpaTbl, d.GeqTbl, d.MchSelTbl, d.LeqTbl})
      QVERIFY2(t->active(), qPrintable(t->objectName()));
    QVERIFY(!d.CalcMchTbl->active());  // no "CalcMch.dat"
    QCOMPARE(d.PrjTbl->databaseName(), QString("PrjDet_DBN"));
    QCOMPARE(d.UserDatBas->location(), fx.projectFolder());
    QVERIFY(d.IsStartupProject());
    QVERIFY(!d.IsMachinesModified());
    // -1 means that no new project is waiting for confirmation.
    QCOMPARE(d.FNewProjectId, -1);
    // Each field gets an object name made of the table's name and the field's name.
    QCOMPARE(d.PrjTbl->findField("PrjNam")->objectName(), QString("PrjTblPrjNam"));
  }

  void emptyProjectTableSkipsHistoryStep() {
    DataFixture fx;
    // History is global state; it is set before start so that opening the tables can resolve it.
    History = {"Shop"};
    QVERIFY(fx.start(false));
    QList<int> positions;
    QObject listener;
    QObject::connect(fx.data.get(), &TData::OnProgress, &listener,
                     [&](const QString&, int p, int) { positions << p; });
    QVERIFY(fx.data->OpenTables());
    // With no project rows the step at 60 is skipped and History stays as it was.
    QCOMPARE(positions, (QList<int>{0, 20, 40, 80}));
    QCOMPARE(History, QStringList{"Shop"});
  }

  void historyEntriesGetTheirIds() {
    DataFixture fx;
    fx.addProject(3, "SHOP");
    fx.addProject(7, "shop");
    fx.addProject(8, "Other");
    History = {"Shop", "missing", "Other=8", "other"};
    QVERIFY(fx.start());
    // Case is ignored, and of SHOP (3) and shop (7) the first, 3, is taken with its stored
    // spelling; an unknown name stays as written, an entry that already has =8 is kept, and other
    // becomes Other=8.
    QCOMPARE(History, (QStringList{"SHOP=3", "missing", "Other=8", "Other=8"}));
  }

  void olderLayoutKeepsProjectsInDatabaseFolder() {
    // In the older layout projects live in the database folder, so the project table opens through
    // the Nuva_TDB alias.
    DataFixture fx(DataFixture::Layout::Older);
    fx.addProject(1, "Old");
    QVERIFY(fx.start());
    QCOMPARE(fx.data->PrjTbl->databaseName(), QString("Nuva_TDB"));
    QCOMPARE(fx.data->PrjTbl->fieldByName("PrjNam")->asString(), QString("Old"));
  }

  // Start-up walks the engines but changes none of them: success texts,
  // failure counters and repair marks are data.
  void startupKeepsEveryEngineRow() {
    DataFixture fx;
    fx.addEngine(1, "AltaVista", {{"MchSuc", "Danke"}, {"MchRco", 4}, {"MchRep", "Y"}});
    fx.addEngine(2, "Crawler", {{"MchSuc", "Thank you\r\nmerci"}, {"MchRco", 12}, {"MchRep", "Y"}});
    fx.addEngine(3, "Empty", {{"MchSuc", "  "}, {"MchRco", 1}, {"MchRep", "N"}});
    // A snapshot of every row before start, compared whole after stop.
    const auto before = DataFixture::rows(fx.dbFolder(), "Mch.dat");
    QVERIFY(fx.start());
    fx.stop();
    QCOMPARE(DataFixture::rows(fx.dbFolder(), "Mch.dat"), before);
  }

  void missingTableEndsOrderly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("projectFolder");
    QTest::newRow("categories") << "Cat.dat" << false;
    QTest::newRow("generic links") << "Gpa.dat" << false;
    QTest::newRow("generic equivalents") << "Geq.dat" << false;
    // The flag picks the folder the file is removed from, and so the folder the error text must
    // name.
    QTest::newRow("projects") << "Prj.dat" << true;
  }
  void missingTableEndsOrderly() {
    QFETCH(QString, file);
    QFETCH(bool, projectFolder);
    DataFixture fx;
    fx.addEngine(1, "Alpha");
    if (projectFolder) {
      // No project table anywhere: the module stays on the database folder.
      QVERIFY(QFile::remove(fx.projectFolder() + file));
    } else {
      QVERIFY(QFile::remove(fx.dbFolder() + file));
    }
    QVERIFY(fx.start(false));
    // OpenTables returns false after exactly one error box instead of ending the process.
    QVERIFY(!fx.data->OpenTables());
    QCOMPARE(fx.dialogs.shown().size(), 1);
    const MessageRequest& box = fx.dialogs.shown().first().message;
    QCOMPARE(box.type, MsgType::Error);
    // The message names the folder the table belongs in.
    QCOMPARE(box.text, QString("Die Tabelle \"%1\" fehlt im Ordner %2.\r\nDas Programm wird beendet.")
                           .arg(file, projectFolder ? fx.projectFolder() : fx.dbFolder()));
    // No table may stay open after the failure, whichever file was missing.
    for (QObject* c : fx.data->children())
      if (auto* t = qobject_cast<TdbTable*>(c)) QVERIFY2(!t->active(), qPrintable(t->objectName()));
    fx.stop();
    // Stopping must release every file in both folders and must not show a second box.
    for (const QString& f : fileList(fx.dbFolder()) + fileList(fx.projectFolder()))
      QVERIFY2(!TdbFiles::inUse(f), qPrintable(f));
    QCOMPARE(fx.dialogs.shown().size(), 1);
  }

  // Links and equivalents of removed engines go when engines were changed.
  void closeRemovesLinksOfRemovedEngines() {
    DataFixture fx;
    fx.addEngine(1, "One", {{"MchSel", "N"}, {"MchUsr", "Y"}});
    fx.addEngine(2, "Two", {{"MchUsr", "Y"}});
    int id = 0;
    // Eight link rows and eight equivalent rows with ids 1 to 8 point at engines 0, 0, 1, 5, 5, 6,
    // 2 and 7, of which only 1 and 2 exist.
    for (int engine : {0, 0, 1, 5, 5, 6, 2, 7}) {
      ++id;
      DataFixture::addRow(fx.dbFolder(), "Lpa.dat", {{"LpaInd", id}, {"LpaMch", engine}, {"LpaPar", "f"}});
      DataFixture::addRow(fx.dbFolder(), "Leq.dat", {{"LeqInd", id}, {"LeqMch", engine}, {"LeqNam", "o"}});
    }
    QVERIFY(fx.start());
    // A filter on the link cursor and another index on the engine cursor must not hide rows from
    // the cleanup.
    fx.data->LpaTbl->setFilter("(LpaMch = 1)");
    fx.data->LpaTbl->setFiltered(true);
    fx.data->MchTbl->setIndexName("MchNam");
    fx.data->SetMachinesModified();
    QVERIFY(fx.data->IsMachinesModified());
    // DeleteEquivalents clears the modified flag and creates no save progress window.
    fx.data->DeleteEquivalents();
    QVERIFY(!fx.data->IsMachinesModified());
    QVERIFY(!frmSaveProgress);
    fx.stop();
    QList<int> lpa, leq;
    for (const auto& r : DataFixture::rows(fx.dbFolder(), "Lpa.dat", "LpaInd")) lpa << r["LpaMch"].toInt();
    for (const auto& r : DataFixture::rows(fx.dbFolder(), "Leq.dat", "LeqInd")) leq << r["LeqMch"].toInt();
    // Rows of the missing engines 5, 6 and 7 are gone; those for 0 and for the existing 1 and 2
    // stay.
    QCOMPARE(lpa, (QList<int>{0, 0, 1, 2}));
    QCOMPARE(leq, (QList<int>{0, 0, 1, 2}));
    const auto engines = DataFixture::rows(fx.dbFolder(), "Mch.dat", "MchInd");
    for (const auto& e : engines) {
      // After close every engine is selected and has MchUsr cleared.
      QCOMPARE(e["MchSel"].toString(), QString("Y"));
      QCOMPARE(e["MchUsr"].toString(), QString("N"));
    }
  }

  // An engine deleted in the editor keeps its row, out of the selection,
  // also when the program's end selects every engine again.
  void closeLeavesDeletedEnginesUnselected_data() {
    QTest::addColumn<bool>("enginesChanged");
    QTest::newRow("engines changed in this run") << true;
    QTest::newRow("no engine changed") << false;
  }
  void closeLeavesDeletedEnginesUnselected() {
    QFETCH(bool, enginesChanged);
    DataFixture fx;
    fx.addEngine(1, "One", {{"MchSel", "N"}});
    // Both engines are marked D in status and type; the first of them is also selected.
    fx.addEngine(2, "Deleted, selected", {{"MchSel", "Y"}, {"MchSta", "D"}, {"MchTyp", "D"}});
    fx.addEngine(3, "Deleted", {{"MchSel", "N"}, {"MchSta", "D"}, {"MchTyp", "D"}, {"MchUsr", "Y"}});
    QVERIFY(fx.start());
    if (enginesChanged) fx.data->SetMachinesModified();
    fx.stop();
    QStringList selected;
    for (const auto& e : DataFixture::rows(fx.dbFolder(), "Mch.dat", "MchInd"))
      selected << e["MchSel"].toString() + e["MchUsr"].toString();
    // Engine 1 ends selected; both deleted engines end unselected with MchUsr cleared, whether or
    // not engines were marked modified.
    QCOMPARE(selected, (QStringList{"YN", "NN", "NN"}));
  }

  // A link table of an older version (field names of 40 characters) is
  // widened when the tables open: its rows stay, long names fit.
  void anOlderLinkTableIsWidened() {
    DataFixture fx;
    {
      // Builds Lpa.dat by hand with LpaPar at 40 characters, in its own scope so that the database
      // and table close before the fixture starts.
      TdbDatabase db(QStringLiteral("OlderLinks"));
      db.setLocation(fx.dbFolder());
      TdbTable t;
      t.setDatabaseName(db.alias());
      t.setTableName(QStringLiteral("Lpa.dat"));
      TableDefs::define(t, TableDefs::fieldLinks());
      for (TdbFieldDef& f : t.fieldDefs())
        if (f.name == u"LpaPar") f.size = 40;
      t.createTable();
    }
    DataFixture::addRow(fx.dbFolder(), "Lpa.dat",
                        {{"LpaInd", 1}, {"LpaSta", "C"}, {"LpaMch", 4}, {"LpaPar", "url"}, {"LpaCat", 1}});
    QVERIFY(fx.start());
    TdbTable* links = fx.data->LpaTbl;
    // Opening widened the field to 255 and kept the one row.
    QCOMPARE(links->fieldByName("LpaPar")->size(), 255);
    QCOMPARE(links->recordCount(), 1);
    QVERIFY(links->locate("LpaMch;LpaPar", {4, "url"}));
    // A field name longer than 40 characters, which the older width could not hold.
    const QString name = QStringLiteral("ctl00$MainContent$RegistrationFormular$TextBoxBeschreibung");
    links->append();
    links->fieldByName("LpaInd")->setAsInteger(2);
    links->fieldByName("LpaMch")->setAsInteger(4);
    links->fieldByName("LpaPar")->setAsString(name);
    links->fieldByName("LpaCat")->setAsInteger(32);
    links->post();
    // The link is found by engine and full name, giving its LpaCat, 32.
    QCOMPARE(fx.data->FieldValueKind(4, name), 32);
    // Another name of the same beginning is not that field.
    QCOMPARE(fx.data->FieldValueKind(4, name.left(40) + QStringLiteral("Titel")), -1);
    fx.stop();
    QStringList names;
    for (const auto& r : DataFixture::rows(fx.dbFolder(), "Lpa.dat", "LpaInd"))
      names << r["LpaPar"].toString();
    QCOMPARE(names, (QStringList{"url", name}));
    // The widened file passes the fixture's integrity check after stop.
    QCOMPARE(DataFixture::integrity(fx.dbFolder() + "Lpa.dat"), QStringLiteral("ok"));
  }

  void closeWithoutEngineChangesKeepsLinks() {
    DataFixture fx;
    fx.addEngine(1, "One", {{"MchSel", "N"}, {"MchUsr", "Y"}});
    fx.addEngine(2, "Two", {{"MchSel", "N"}, {"MchTyp", "M"}});
    DataFixture::addRow(fx.dbFolder(), "Lpa.dat", {{"LpaInd", 1}, {"LpaMch", 9}, {"LpaPar", "f"}});
    QVERIFY(fx.start());
    // The walk keeps the engine cursor's filter.
    fx.data->MchTbl->setFilter("(MchTyp = 'S')");
    fx.data->MchTbl->setFiltered(true);
    fx.stop();
    // Without SetMachinesModified, the link to the missing engine 9 survives.
    QCOMPARE(DataFixture::count(fx.dbFolder(), "Lpa.dat"), 1);
    const auto engines = DataFixture::rows(fx.dbFolder(), "Mch.dat", "MchInd");
    // Engine 1 ends selected and loses MchUsr, while engine 2, of type M, stays unselected.
    QCOMPARE(engines[0]["MchSel"].toString(), QString("Y"));
    QCOMPARE(engines[0]["MchUsr"].toString(), QString("N"));
    QCOMPARE(engines[1]["MchSel"].toString(), QString("N"));
  }

  void closeDropsUnconfirmedProjectAndLeavesFilesWhole() {
    DataFixture fx;
    fx.addEngine(1, "One");
    fx.addProject(1, "Kept");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // NewProject adds a project whose id waits in FNewProjectId; stopping without ConfirmProject
    // drops it.
    d.NewProject();
    const int unconfirmed = d.FNewProjectId;
    QVERIFY(unconfirmed > 1);
    d.MchTbl->edit();
    d.MchTbl->fieldByName("MchNam")->setAsString("Renamed");
    d.MchTbl->post();
    // Opens the detail table of project 1, which puts Detail_1.dat in the project folder.
    d.OpenDetailTable(d.DetTbl, 1);
    d.BuildDetailIndexes(d.DetTbl);
    d.DetTbl->append();
    d.DetTbl->fieldByName("DetInd")->setAsInteger(1);
    d.DetTbl->post();
    fx.stop();
    const QStringList files = fileList(fx.dbFolder()) + fileList(fx.projectFolder());
    QVERIFY(files.contains(fx.projectFolder() + "Detail_1.dat"));
    for (const QString& f : files) {
      QVERIFY2(!TdbFiles::inUse(f), qPrintable(f));
      // Every file is released and intact after stop.
      QCOMPARE(DataFixture::integrity(f), QString("ok"));
    }
    const auto projects = DataFixture::rows(fx.projectFolder(), "Prj.dat");
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects[0]["PrjNam"].toString(), QString("Kept"));
    QCOMPARE(DataFixture::rows(fx.dbFolder(), "Mch.dat")[0]["MchNam"].toString(), QString("Renamed"));
    QCOMPARE(DataFixture::count(fx.projectFolder(), "Detail_1.dat"), 1);
    // LastProject holds 1, the kept project.
    QCOMPARE(ProgramSettings.LastProject, 1);
  }

  void regenerateClearsFilterAndKeepsIndexes() {
    DataFixture fx;
    fx.addEngine(1, "One");
    fx.addEngine(2, "Two");
    QVERIFY(fx.start());
    TdbTable* t = fx.data->MchTbl;
    t->setFilter("(MchInd = 2)");
    t->setFiltered(true);
    t->close();
    const auto indexes = t->tableIndexes();
    // The table is closed before RegenerateTbl; afterwards it is open again, with its filter
    // cleared and the same number of indexes.
    fx.data->RegenerateTbl(t);
    QVERIFY(t->active());
    QVERIFY(t->filter().isEmpty());
    QVERIFY(!t->filtered());
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(t->tableIndexes().size(), indexes.size());
  }

  void projectChangesAreAnnounced() {
    DataFixture fx;
    fx.addProject(1, "One");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    int events = 0;
    QObject* sender = nullptr;
    QObject listener;
    QObject::connect(&d, &TData::OnProjectDataChange, &listener, [&](QObject* s) {
      ++events;
      sender = s;
    });
    QVERIFY(!d.IsProjectModified());
    d.PrjTbl->edit();
    // Entering edit counts as modified and sends OnProjectDataChange with the data module as
    // sender.
    QVERIFY(d.IsProjectModified());
    QVERIFY(events > 0);
    QCOMPARE(sender, fx.data.get());
    d.PrjTbl->cancel();
    d.PrjTbl->append();
    QVERIFY(!d.IsProjectModified());  // inserting is not "modified"
    d.PrjTbl->cancel();
  }

  void saveProgressWindowIsTranslated() {
    DataFixture fx;
    DataFixture::addRow(fx.dbFolder(), "Lng.dat",
                        {{"LngInd", 1},
                         {"LngSpr", 1},
                         {"LngFrm", "frmSaveProgress"},
                         {"LngObj", "Label1"},
                         {"LngPro", "Caption"},
                         {"LngTxt", "Please wait"}});
    QVERIFY(fx.start());
    TfrmSaveProgress w;
    QCOMPARE(w.objectName(), QString("frmSaveProgress"));
    QCOMPARE(w.Label1->text(), QString("Please wait"));
    // No Lng row gives the window title, so the built-in text shows.
    QCOMPARE(w.windowTitle(), QString("Daten zurückschreiben"));
    QCOMPARE(w.ProgressBar1->maximum(), 100);
    QVERIFY(w.Label1->wordWrap());
    // The missing caption of the window was added under the current language.
    bool added = false;
    for (const auto& r : DataFixture::rows(fx.dbFolder(), "Lng.dat"))
      added = added || (r["LngFrm"] == "frmSaveProgress" && r["LngObj"] == "frmSaveProgress" &&
                        r["LngTxt"] == "Daten zurückschreiben");
    QVERIFY(added);
  }
};

QTEST_MAIN(TestDataLifecycle)
#include "tst_datalifecycle.moc"
