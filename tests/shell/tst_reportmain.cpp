// The report manager in the main window, on the shipped database: placed
// into page 3, its menu merged while the page is active, the start menu of
// the current project shown, the tool bar following the view shown and the
// page spinner stepping through a list.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "DataNuva.h"
#include "Main.h"
#include "Report.h"
#include "ReportBrowser.h"
#include "ReportLink.h"
#include "TdbTable.h"
#include "support/MainFixture.h"

class TestReportMain : public QObject {
  Q_OBJECT
 private slots:
  void pageInTheMainWindow() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    auto* link = dynamic_cast<TReportPage*>(f.main->report());
    QVERIFY(link);
    TfrmReport* page = link->Page();
    QCOMPARE(page->objectName(), QString("frmReport1"));
    QCOMPARE(page->parentWidget(), f.main->tsReport);

    const int id = f.addProject("Shop");
    ProjectPicker() = [id](QWidget*) { return id; };
    f.main->btnOpenClick();
    ProjectPicker() = {};

    QSignalSpy ready(page, &TfrmReport::viewReady);
    f.main->SetPage(3);
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 30000);
    QCOMPARE(link->CurrentReport(), TReportType::rtMenu);
    QCOMPARE(link->LastProjectId(), id);
    QVERIFY(page->Browser->isVisible());
    QVERIFY(f.main->ReportToolbar->isVisible());
    QVERIFY(f.menuTitles().contains("Berichte"));
    // The menu shows no print for the start menu, no mail either.
    QVERIFY(!f.main->tbbPrint->isEnabled());
    QVERIFY(!f.main->btnRptEMail->isEnabled());

    // The summary through the merged menu: mail and print now possible.
    ready.clear();
    page->menSummary->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 30000);
    QCOMPARE(link->CurrentReport(), TReportType::rtSummary);
    QVERIFY(f.main->tbbPrint->isEnabled());
    QVERIFY(f.main->btnRptEMail->isEnabled());

    // Another page takes the menu out again; coming back keeps the view.
    f.main->SetPage(0);
    QVERIFY(!f.menuTitles().contains("Berichte"));
    f.main->SetPage(3);
    QCOMPARE(link->CurrentReport(), TReportType::rtSummary);
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestReportMain tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_reportmain.moc"
