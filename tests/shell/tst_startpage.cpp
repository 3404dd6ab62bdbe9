// The start page in the main window: a run started from the command line
// that ends the program by itself, the tabs during a run, the caption while
// minimised, and a close of the window while a run's results are written.

#include <QAbstractButton>
#include <QTabWidget>
#include <QtTest>

#include "DataFixture.h"
#include "EngineFarm.h"
#include "IniFile.h"
#include "Main.h"
#include "NuvaMethods.h"
#include "Queue.h"
#include "QueueChannel.h"
#include "Submission.h"
#include "SubmissionPage.h"
#include "TdbDatabase.h"
#include "TdbTable.h"
#include "support/MainFixture.h"

namespace {

// Replaces the shipped engines (never contacted by tests) by engines of the
// farm and adds the project "Shop".
void prepareData(MainFixture& f, EngineFarm& farm, int engines, const QByteArray& path) {
  {
    TdbDatabase db(QStringLiteral("StartPageTest"));
    db.setLocation(f.dir.file("DB/"));
    TdbTable mch;
    mch.setDatabaseName(db.alias());
    mch.setTableName("Mch.dat");
    mch.open();
    mch.emptyTable();
    mch.close();
  }
  RowBatch batch;
  for (int id = 1; id <= engines; ++id)
    DataFixture::addRow(f.dir.file("DB/"), "Mch.dat",
                        {{"MchInd", id},
                         {"MchNam", QStringLiteral("engine%1").arg(id)},
                         {"MchUrl", farm.url(path)},
                         {"MchSel", "Y"},
                         {"MchMul", "Y"},
                         {"MchTyp", "A"}});
  DataFixture::addRow(f.dir.file("Projects/"), "Prj.dat",
                      {{"PrjInd", 1},
                       {"PrjNam", "Shop"},
                       {"PrjUrl", "http://www.shop.example/"},
                       {"PrjTyp", 0},
                       {"PrjCou", 0}});
  IniFile ini(f.dir.file("Nuvasto.ini"));
  ini.writeBool("Settings", "FirstPreference", true);
  ini.writeInteger("Settings", "Channels", 1);
  ini.writeInteger("Settings", "Timeout", 5);
  ini.writeBool("Settings", "DontShowAgain", true);
}

TfrmSubmission* frame(MainFixture& f) {
  return static_cast<TSubmissionPage*>(f.main->submission())->frame();
}

}  // namespace

class TestStartPage : public QObject {
  Q_OBJECT

 private slots:
  // "Nuvasto Shop s e": the project opens, the run starts without a
  // confirmation, and the window closes by itself after the run.
  void commandLineRunEndsTheProgram() {
    EngineFarm farm;
    FarmEngine alpha;
    alpha.name = "alpha";
    farm.addEngine(alpha);
    MainFixture f;
    UseSubmissionPage();
    prepareData(f, farm, 1, "/alpha/addurl.html");
    f.create({"shop", "se"});
    f.show();
    QCOMPARE(f.main->Page->currentIndex(), 2);
    TfrmSubmission* page = frame(f);
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("frmSubmission"));
    QTRY_VERIFY_WITH_TIMEOUT(f.main->isHidden(), 30000);
    QVERIFY(!page->QueueProcessing());
    QCOMPARE(f.dialogs.unanswered(), 0);
    QVERIFY(f.dialogs.messages().isEmpty());
    QCOMPARE(farm.requestsTo("/alpha/submit").size(), 1);
    QCOMPARE(Data->PrjTbl->fieldByName("PrjCou")->asInteger(), 1);
    QCOMPARE(Data->PrjTbl->fieldByName("PrjSuc")->asInteger(), 1);
    QCOMPARE(IniFile(f.dir.file("Projekte.ini")).readInteger("detail1_1", "cntsuccess", -1), 1);
  }

  // During a run only the start page's tab shows; the menus that change
  // the program are off; the caption shows the share while minimised.
  void tabsAndCaptionDuringARun() {
    EngineFarm farm;
    farm.on("/slow.html", EngineFarm::neverAnswer());
    MainFixture f;
    UseSubmissionPage();
    prepareData(f, farm, 2, "/slow.html");
    f.create({"Shop"});
    f.show();
    TfrmSubmission* page = frame(f);
    f.main->SetPage(2);
    page->ButtonStartClick();  // a project named on the command line: no confirmation
    QVERIFY(page->QueueProcessing());
    for (int i : {0, 1, 3, 4}) QVERIFY(!f.main->Page->isTabVisible(i));
    QVERIFY(!f.main->btnNewProject->isEnabled());
    QVERIFY(!f.main->btnOpen->isEnabled());
    QVERIFY(!f.main->btnPreferences->isEnabled());
    QVERIFY(f.main->MergedMenus().contains(page->MenuSubmit));
    f.main->UpdateMenu();
    QVERIFY(!f.main->menAnsicht->menuAction()->isEnabled());

    // Minimised, the caption follows the counters; restored, it is the
    // window's own again.
    f.main->showMinimized();
    QTRY_VERIFY(f.main->isMinimized());
    page->StatisticInfoChanged(1, 1, 0, 0, 3, 0);
    QCOMPARE(f.main->windowTitle(), QString::fromUtf8("Nuvasto®2.1 (25%)"));
    f.main->showNormal();
    QTRY_VERIFY(!f.main->isMinimized());
    QTRY_COMPARE(f.main->windowTitle(), QString::fromUtf8("Nuvasto®2.1 - Projekt: Shop"));

    page->ButtonCancelClick();
    QTRY_VERIFY_WITH_TIMEOUT(!page->QueueProcessing(), 20000);
    for (int i : {0, 1, 3, 4}) QVERIFY(f.main->Page->isTabVisible(i));
    QVERIFY(f.main->btnNewProject->isEnabled());
    QVERIFY(f.main->menAnsicht->menuAction()->isEnabled());
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  // A close while the results are written waits for them: every engine row
  // is written before the window goes, and no end-of-run question comes.
  void closeWhileWritingBack() {
    EngineFarm farm;
    farm.on("/slow.html", EngineFarm::neverAnswer());
    MainFixture f;
    UseSubmissionPage();
    const int engines = 1500;
    prepareData(f, farm, engines, "/slow.html");
    f.create({"Shop", "s"});
    f.show();
    TfrmSubmission* page = frame(f);
    QVERIFY(page->QueueProcessing());
    QTRY_VERIFY_WITH_TIMEOUT(farm.openRequests() == 1, 20000);

    // Close as soon as the write-back has begun.
    bool closedDuring = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!page->WritingBack()) return;
      poll.stop();
      closedDuring = true;
      f.dialogs.answer(ModalResult::Yes);  // "Eintragsvorgang abbrechen?"
      f.main->close();
    });
    poll.start();
    page->ButtonCancelClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.main->isHidden(), 60000);
    QVERIFY(closedDuring);
    QCOMPARE(f.dialogs.messages(), QStringList{"Eintragsvorgang abbrechen?"});
    QVERIFY(!page->QueueProcessing());
    const QList<QVariantMap> rows = DataFixture::rows(f.dir.file("DB/"), "Mch.dat");
    QCOMPARE(rows.size(), engines);
    const int cancelled = StatusSetToMask({mssFinishCanceled});
    for (const QVariantMap& r : rows) QCOMPARE(r["MchLst"].toInt(), cancelled);
    QCOMPARE(IniFile(f.dir.file("Projekte.ini")).readInteger("detail1_1", "cntsuccess", -1), 0);
  }
};

QTEST_MAIN(TestStartPage)
#include "tst_startpage.moc"
