#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "support/MainFixture.h"

// The fixture's answer to a modal window: the window never stays open, a
// late window is answered all the same, and one that never came fails the
// test instead of leaving it to the test run's time-out.
class TestModalWatch : public QObject {
  Q_OBJECT

  // A modal dialog as the program's windows are, named like them.
  static int runDialog(const QString& name) {
    QDialog d;
    d.setObjectName(name);
    auto* ok = new QPushButton("OK", &d);
    ok->setObjectName("btnOK");
    connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    return d.exec();
  }

 private slots:
  // A check that fails inside the action returns from it before the action
  // closes the window; the fixture closes it.
  void closesTheWindowWhateverTheActionDid_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("the action closes it") << "ok" << int(QDialog::Accepted);
    QTest::newRow("a failed check returns early") << "failed check" << int(QDialog::Rejected);
    QTest::newRow("the action forgets it") << "nothing" << int(QDialog::Rejected);
  }
  void closesTheWindowWhateverTheActionDid() {
    QFETCH(QString, how);
    QFETCH(int, result);
    bool reachedTheEnd = false;
    const ModalWatch watch = MainFixture::onWindow("frmProbe", [&](QWidget* w) {
      if (how == "ok") w->findChild<QPushButton*>("btnOK")->click();
      if (how == "failed check") {
        QEXPECT_FAIL("", "a check that fails inside the action", Abort);
        QCOMPARE(w->objectName(), QString("another window"));
      }
      reachedTheEnd = true;
    });
    QCOMPARE(runDialog("frmProbe"), result);
    QVERIFY2(watch.ran(), watch.missing());
    QCOMPARE(reachedTheEnd, how != "failed check");
  }

  // A busy machine shows a window late: the watch still answers it (it used
  // to give up after a few seconds and leave the window open for good).
  void answersAWindowThatComesLate() {
    const ModalWatch watch =
        MainFixture::onWindow("frmLate", [](QWidget* w) { w->findChild<QPushButton*>("btnOK")->click(); });
    QTest::qWait(6000);
    QVERIFY(!watch.ran());
    QCOMPARE(runDialog("frmLate"), int(QDialog::Accepted));
    QVERIFY2(watch.ran(), watch.missing());
  }

  // A window that never came: the test can tell right after the call that
  // should have shown it; a watch still waiting when the fixture ends fails
  // the test there and answers no later window.
  void aWindowThatNeverCameFailsTheTest() {
    const ModalWatch never = MainFixture::onWindow("frmNever", [](QWidget* w) { w->close(); });
    QVERIFY(!never.ran());
    const QString missing = QString::fromUtf8(never.missing());
    QVERIFY2(missing.contains("\"frmNever\" never showed"), qPrintable(missing));
    QVERIFY2(missing.contains("tst_modalwatch.cpp:"), qPrintable(missing));
    int ended = 0;
    QEXPECT_FAIL("", "the window the watch waited for never came", Continue);
    ended = ModalWatch::endAll();
    QCOMPARE(ended, 1);
    // Stopped: a window of that name later is not its business.
    const ModalWatch later =
        MainFixture::onWindow("frmNever", [](QWidget* w) { w->findChild<QPushButton*>("btnOK")->click(); });
    QCOMPARE(runDialog("frmNever"), int(QDialog::Accepted));
    QVERIFY(later.ran());
    QVERIFY(!never.ran());
    QCOMPARE(ModalWatch::endAll(), 0);
  }
};

QTEST_MAIN(TestModalWatch)
#include "tst_modalwatch.moc"
