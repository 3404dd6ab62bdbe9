/*
 * Tests the invisible countdown. With manual ticks, each Tick counts one second: OnWait reports
 * the seconds left, and OnTimeout follows the last one with the countdown already stopped and the
 * start value restored. Stop, Reset, a stop from inside an OnWait handler and the real one-second
 * timer are each checked.
 */
#include <QSignalSpy>
#include <QtTest>

#include "Inv_Wait.h"

using namespace Tagsmith;

class TestInvWait : public QObject {
  Q_OBJECT
 private slots:
  void countdown_data() {
    QTest::addColumn<int>("startValue");
    QTest::addColumn<int>("seconds");  // ticks until OnTimeout
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("one") << 1 << 1;
    // A start value of 0 counts as 15 ticks.
    QTest::newRow("zero means fifteen") << 0 << 15;
    QTest::newRow("sixty") << 60 << 60;
  }
  void countdown() {
    QFETCH(int, startValue);
    QFETCH(int, seconds);
    TInvisibleWait wait;
    // Manual ticks: no timer runs, and Tick drives every step.
    wait.SetManualTicks(true);
    wait.SetStartValue(startValue);
    QList<int> left;
    int timeouts = 0, starts = 0;
    connect(&wait, &TInvisibleWait::OnWait, this, [&](int s) { left << s; });
    connect(&wait, &TInvisibleWait::OnTimeout, this, [&] {
      ++timeouts;
      // By the time OnTimeout fires, the countdown already reports itself stopped.
      QVERIFY(!wait.Running());
    });
    connect(&wait, &TInvisibleWait::OnWaitStart, this, [&] { ++starts; });
    wait.Start();
    QCOMPARE(starts, 1);
    QVERIFY(wait.Running());
    for (int t = 0; t < seconds; ++t) {
      QCOMPARE(timeouts, 0);
      wait.Tick();
    }
    QCOMPARE(timeouts, 1);
    QCOMPARE(left.size(), seconds);
    // Start value 3 gives OnWait the values 2, 1 and 0.
    for (int i = 0; i < seconds; ++i) QCOMPARE(left[i], seconds - 1 - i);
    // The start value is back: a second run counts the same time.
    QCOMPARE(wait.StartValue(), seconds);
    wait.Tick();  // not running: nothing happens
    QCOMPARE(left.size(), seconds);
  }

  void stopAndReset() {
    TInvisibleWait wait;
    wait.SetManualTicks(true);
    wait.SetStartValue(5);
    QSignalSpy stops(&wait, &TInvisibleWait::OnWaitStop);
    QSignalSpy timeouts(&wait, &TInvisibleWait::OnTimeout);
    wait.Start();
    wait.Tick();
    wait.Tick();
    // Two ticks from 5 leave 3; Reset puts 5 back while the countdown keeps running.
    QCOMPARE(wait.StartValue(), 3);
    wait.Reset();
    QCOMPARE(wait.StartValue(), 5);
    QVERIFY(wait.Running());
    wait.Tick();
    wait.Stop();
    QCOMPARE(stops.size(), 1);
    QVERIFY(!wait.Running());
    QCOMPARE(wait.StartValue(), 5);
    QCOMPARE(timeouts.size(), 0);
  }

  // A handler that stops the countdown at a tick ends it there.
  void stopFromHandler() {
    TInvisibleWait wait;
    wait.SetManualTicks(true);
    wait.SetStartValue(4);
    QSignalSpy timeouts(&wait, &TInvisibleWait::OnTimeout);
    connect(&wait, &TInvisibleWait::OnWait, &wait, [&](int left) {
      // A stop at 2 seconds left makes the remaining ticks do nothing; there is no timeout, and
      // the start value is back at 4.
      if (left == 2) wait.Stop();
    });
    wait.Start();
    for (int i = 0; i < 6; ++i) wait.Tick();
    QCOMPARE(timeouts.size(), 0);
    QCOMPARE(wait.StartValue(), 4);
  }

  // The real timer ticks once a second.
  void realTimer() {
    TInvisibleWait wait;
    wait.SetStartValue(1);
    QSignalSpy timeouts(&wait, &TInvisibleWait::OnTimeout);
    QElapsedTimer clock;
    clock.start();
    wait.Start();
    QVERIFY(timeouts.wait(5000));
    // 900 ms rather than 1000 leaves room for timer slack.
    QVERIFY(clock.elapsed() >= 900);
  }
};

QTEST_GUILESS_MAIN(TestInvWait)
#include "tst_invwait.moc"
