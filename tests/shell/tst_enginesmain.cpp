// The engine list in the main window, on the shipped database: placed into
// page 1, bound to the navigator bar, "Alle" after opening a project,
// "Eintrag" by the project's runs, a repair handed to the editor page.
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "DBNav97.h"
#include "DataNuva.h"
#include "Editor2000.h"
#include "EmbeddedWB.h"
#include "EngineListModel.h"
#include "Engines.h"
#include "EnginesLink.h"
#include "Main.h"
#include "TdbTable.h"
#include "support/MainFixture.h"

namespace {

QString selectedIds() {
  TdbTable t;
  t.setDatabaseName("Nuva_TDB");
  t.setTableName("Mch.dat");
  t.setIndexName("MchInd");
  t.open();
  QStringList ids;
  for (t.first(); !t.eof(); t.next())
    if (t.fieldByName("MchSel")->asString() == "Y") ids << t.fieldByName("MchInd")->asString();
  return ids.join(',');
}

}  // namespace

class TestEnginesMain : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { ProjectPicker() = {}; }

  void pageInTheMainWindow() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    auto* link = dynamic_cast<TEngineListPage*>(f.main->engineList());
    QVERIFY(link);
    TfrmSuchmaschinen* page = link->Page();
    QCOMPARE(page->objectName(), QString("frmSuchmaschinen"));
    QCOMPARE(page->parentWidget(), f.main->tsEngines);
    QCOMPARE(link->widget(), page);
    QCOMPARE(f.main->DBNavigator->DataSource(), page->MchDS);
    QCOMPARE(link->EngineCursor(), page->MchTbl);
    QCOMPARE(link->SelectionCursor(), page->MchSelTbl);
    // The shipped engines.
    QCOMPARE(page->GridModel->rowCount(), 6);

    // Opening a project selects every engine.
    page->SelectClick(page->btnSelNone, 1);
    QCOMPARE(selectedIds(), QString());
    const int id = f.addProject("Shop");
    ProjectPicker() = [id](QWidget*) { return id; };
    f.main->btnOpenClick();
    QCOMPARE(selectedIds(), QString("1,2,3,4,5,6"));
    QCOMPARE(page->lblStatus->text(), QString("Alle Suchmaschinen ausgewählt (6)"));

    // Page 1: the list is shown; "Eintrag" only for a project with runs.
    f.main->SetPage(1);
    QVERIFY(page->isVisible());
    QVERIFY(f.main->EngineToolbar->isVisible());
    QVERIFY(!page->btnSubmissionSelect->isEnabled());
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName("PrjCou")->setAsInteger(2);
    Data->PrjTbl->post();
    f.main->SetPage(0);
    f.main->SetPage(1);
    QVERIFY(page->btnSubmissionSelect->isEnabled());

    // The navigator bar moves the list's cursor and its highlight.
    const int before = page->MchTbl->recNo();
    // (the step buttons step when pressed)
    QTest::mouseClick(f.main->DBNavigator->Button(TNavigateBtn::nbNext), Qt::LeftButton);
    QCOMPARE(page->MchTbl->recNo(), before + 1);
    QCOMPARE(page->DBGrid->currentIndex().row(), before);
    f.main->DBNavigator->Button(TNavigateBtn::nbLast)->click();
    QCOMPARE(page->DBGrid->currentIndex().row(), 5);
    QVERIFY(!f.main->DBNavigator->Button(TNavigateBtn::nbNext)->isEnabled());

    // A repair opens the editor page on the engine's add-URL page (the
    // browser offline: the test reaches no outside address).
    auto* editor = f.main->findChild<TFrameEditor*>();
    QVERIFY(editor);
    editor->Browser()->SetOffline(true);
    page->MchTbl->setRecNo(3);
    const QString url = page->MchTbl->fieldByName("MchUrl")->asString();
    f.dialogs.answer(ModalResult::Yes);
    page->menRepair->trigger();
    QCOMPARE(f.main->Page->currentIndex(), 4);
    // An address with a placeholder loads the engine's home page instead.
    QCOMPARE(editor->ComboBoxUrl->currentText(),
             url.contains(u'!') ? page->MchTbl->fieldByName("MchHom")->asString() : url);
    QCOMPARE(Data->MchTbl->fieldByName("MchInd")->asInteger(),
             page->MchTbl->fieldByName("MchInd")->asInteger());

    // The update centre closes the list's cursors and opens them again.
    link->EngineCursor()->close();
    link->SelectionCursor()->close();
    QVERIFY(!f.main->DBNavigator->Button(TNavigateBtn::nbFirst)->isEnabled());
    link->EngineCursor()->open();
    link->SelectionCursor()->open();
    QCOMPARE(page->GridModel->rowCount(), 6);
    f.main->SetPage(1);
    f.main->DBNavigator->Button(TNavigateBtn::nbLast)->click();
    QCOMPARE(page->DBGrid->currentIndex().row(), 5);
    link->SelectAll();
    QCOMPARE(selectedIds(), QString("1,2,3,4,5,6"));
    QCOMPARE(f.dialogs.unanswered(), 0);
  }
};

QTEST_MAIN(TestEnginesMain)
#include "tst_enginesmain.moc"
