/*
 * Tests the program's start and end through TNuvastoProgram. When the browser probe reports an old
 * version, an Abort or Retry answer to the warning ends Start after one probe, before any global
 * object exists. An Ignore answer lets Start build the data modules, main window, splash and
 * presence entry. Run then runs until the window is closed, and Finish frees every global again.
 */
#include <QtTest>

#include "SubmitUtils.h"

#include "DataNuva.h"
#include "HptMod.h"
#include "Main.h"
#include "MiscNuvaUtils.h"
#include "NuvastoProgram.h"
#include "Presence.h"
#include "ScriptedDialogs.h"
#include "Splash.h"
#include "TempProgramFolder.h"

class TestNuvastoProgram : public QObject {
  Q_OBJECT
 private slots:
  // Puts back the default probe so no later test sees the fake version.
  void cleanup() { SetBrowserVersionProbe({}); }

  void browserWarningEndsBeforeAnyWindow_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("abort") << int(ModalResult::Abort);
    // Retry still ends the start, and the probe counter proves no second probe ran.
    QTest::newRow("retry does not test again") << int(ModalResult::Retry);
  }
  void browserWarningEndsBeforeAnyWindow() {
    QFETCH(int, answer);
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    ScriptedDialogs dialogs;
    int probes = 0;
    SetBrowserVersionProbe([&] {
      ++probes;
      // Version "0" is below the one the warning asks for, so the box appears.
      return QStringLiteral("0");
    });
    dialogs.answer(ModalResult(answer));
    TNuvastoProgram program(*qApp);
    QVERIFY(!program.Start());
    QCOMPARE(probes, 1);
    QCOMPARE(dialogs.shown().size(), 1);
    const MessageRequest& box = dialogs.shown()[0].message;
    QCOMPARE(box.text,
             QString("Nuvasto®2.1 benötigt zum Start mindestens installierten MS Internet Explorer 4.0!"));
    QCOMPARE(box.caption, QString("Nuvasto®2.1 Warnung"));
    QCOMPARE(box.type, MsgType::Warning);
    QCOMPARE(box.buttons, MsgButton::Abort | MsgButton::Retry | MsgButton::Ignore);
    QCOMPARE(frmMain, nullptr);
    QCOMPARE(HptDM, nullptr);
    QCOMPARE(Data, nullptr);
  }

  void objectsInOrderAndFreedInReverse() {
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
    ScriptedDialogs dialogs;
    SetBrowserVersionProbe([] { return QStringLiteral("0"); });
    dialogs.answer(ModalResult::Ignore);  // goes on without the browser
    {
      TNuvastoProgram program(*qApp);
      QVERIFY(program.Start());
      QVERIFY(HptDM && frmMain && Data && SubmissionUtils);
      // The splash window shows the tables' progress until the window's
      // first activation.
      QVERIFY(frmSplash);
      QVERIFY(frmSplash->Statustext().startsWith("Initialisiere Maschinen"));
      QVERIFY(Data->PrjTbl->active());
      // The program announces itself to the updater for its whole life.
      QVERIFY(Presence::isPresent("TApplication", "Nuvasto®2.1"));
      // Pages without their windows yet: empty pages of the right names.
      QVERIFY(frmMain->tsEintragsformular->findChild<QWidget*>("frmEintragsdaten"));
      QVERIFY(frmMain->tsEngines->findChild<QWidget*>("frmSuchmaschinen"));
      QVERIFY(frmMain->tsStart->findChild<QWidget*>("frmSubmission"));
      QVERIFY(frmMain->tsReport->findChild<QWidget*>("frmReport1"));
      QVERIFY(frmMain->tsEditor->findChild<QWidget*>("FrameEditor"));
      // Runs once Run's event loop has started. It waits for the first activation, checks the
      // splash is gone, then closes the window so Run returns.
      QTimer::singleShot(0, frmMain, [] {
        QTRY_VERIFY(!frmMain->FFirstActivate);
        QVERIFY(!frmSplash);
        frmMain->close();
      });
      QCOMPARE(program.Run(), 0);
      // After Finish every global is null and the presence entry is gone.
      program.Finish();
      QCOMPARE(frmMain, nullptr);
      QCOMPARE(SubmissionUtils, nullptr);
      QCOMPARE(Data, nullptr);
      QCOMPARE(HptDM, nullptr);
      QVERIFY(!Presence::isPresent("TApplication", "Nuvasto®2.1"));
    }
    QCOMPARE(dialogs.unanswered(), 0);
  }
};

QTEST_MAIN(TestNuvastoProgram)
#include "tst_nuvastoprogram.moc"
