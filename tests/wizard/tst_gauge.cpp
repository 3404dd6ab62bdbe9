#include <QtTest>
#include <limits>

#include "BzNavigatorGauge.h"
#include "WaitFor.h"

using namespace Tagsmith;

class TestGauge : public QObject {
  Q_OBJECT
 private slots:
  void clamps_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("keptRatio");
    QTest::addColumn<int>("colors");
    QTest::addColumn<int>("keptColors");
    QTest::newRow("defaults") << 0.5 << 0.5 << 64 << 64;
    QTest::newRow("above") << 1.5 << 1.0 << 300 << 255;
    QTest::newRow("below") << -0.2 << 0.0 << 0 << 1;
    QTest::newRow("edges") << 1.0 << 1.0 << 255 << 255;
    QTest::newRow("negative count") << 0.25 << 0.25 << -5 << 1;
  }
  void clamps() {
    QFETCH(double, ratio);
    QFETCH(double, keptRatio);
    QFETCH(int, colors);
    QFETCH(int, keptColors);
    TBzNavigatorGauge g;
    QCOMPARE(g.size(), QSize(75, 10));
    QVERIFY(!g.Active());
    QCOMPARE(g.Delay(), 20);
    g.SetFillRatio(ratio);
    g.SetGradientColorCount(colors);
    QCOMPARE(g.FillRatio(), keptRatio);
    QCOMPARE(g.GradientColorCount(), keptColors);
  }

  void widths_data() {
    QTest::addColumn<int>("bar");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("width");
    QTest::newRow("75 at half") << 75 << 0.5 << 38;  // 37.5: half to even
    QTest::newRow("73 at half") << 73 << 0.5 << 36;  // 36.5
    QTest::newRow("full") << 75 << 1.0 << 75;
    QTest::newRow("none") << 75 << 0.0 << 0;
    QTest::newRow("third") << 200 << 1.0 / 3 << 67;
  }
  void widths() {
    QFETCH(int, bar);
    QFETCH(double, ratio);
    QFETCH(int, width);
    QCOMPARE(TBzNavigatorGauge::PictureWidth(bar, ratio), width);
  }

  void pictures() {
    const QColor back(200, 200, 200), fore(0, 0, 128);
    auto [a, b] = TBzNavigatorGauge::BuildPictures(40, 6, back, fore, 4);
    QCOMPARE(a.size(), QSize(40, 6));
    QCOMPARE(b.size(), QSize(40, 6));
    QCOMPARE(QColor(a.pixel(0, 0)), back);  // back colour at the left
    QCOMPARE(QColor(a.pixel(39, 5)), fore);  // fore colour at the right
    QCOMPARE(QColor(b.pixel(0, 0)), fore);  // the other way round
    QCOMPARE(QColor(b.pixel(39, 0)), back);
    // Four bands of ten pixels.
    QCOMPARE(a.pixel(9, 0), a.pixel(0, 0));
    QVERIFY(a.pixel(10, 0) != a.pixel(9, 0));
    auto [one, oneB] = TBzNavigatorGauge::BuildPictures(10, 2, back, fore, 1);
    QCOMPARE(QColor(one.pixel(0, 0)), fore);
    QVERIFY(TBzNavigatorGauge::BuildPictures(0, 6, back, fore, 4).first.isNull());
  }

  // Running, the bar draws through the main thread: background, pictures, edges.
  void drawsWhileActive() {
    QWidget parent;
    auto* g = new TBzNavigatorGauge(&parent);
    g->resize(60, 8);
    g->SetDelay(1);
    g->SetForeColor(Qt::blue);
    g->SetBackColor(Qt::white);
    parent.show();
    QCOMPARE(g->StepsDrawn(), 0);
    g->SetActive(true);
    QTRY_VERIFY(g->StepsDrawn() > 20);
    QTRY_VERIFY(QColor(g->Surface().pixel(59, 4)) != QColor(Qt::transparent));
    g->SetActive(false);
    // Suspended: once the thread waits, nothing more is queued, and what it
    // queued before is drawn when the queued call has run.
    QTRY_VERIFY_WITH_TIMEOUT(g->DrawingParked(), 30000);
    QVERIFY(deliverPosted());
    const int steps = g->StepsDrawn();
    QVERIFY(deliverPosted());
    QCOMPARE(g->StepsDrawn(), steps);
    QVERIFY(g->DrawingParked());
    QCOMPARE(g->Surface().pixel(10, 4), QColor(Qt::transparent).rgba());
  }

  // Hiding stops the bar; showing it again goes on.
  void hideAndShow() {
    QWidget parent;
    auto* g = new TBzNavigatorGauge(&parent);
    g->SetDelay(1);
    parent.show();
    g->SetActive(true);
    g->hide();
    QVERIFY(!g->Active());
    g->show();
    QVERIFY(g->Active());
    g->hide();
    g->SetActive(false);
    g->show();
    QVERIFY(!g->Active());
  }

  // Destroying the bar ends its thread at once, whatever it is doing: a
  // thread that slept its step out would outlast the test run (a step of
  // weeks), so a bar that is not ended at once hangs the test.
  void promptDestruction_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("delay");
    QTest::newRow("sleeping a long step") << true << std::numeric_limits<int>::max();
    QTest::newRow("suspended") << false << 20;
    QTest::newRow("fast") << true << 0;
  }
  void promptDestruction() {
    QFETCH(bool, active);
    QFETCH(int, delay);
    for (int round = 0; round < 5; ++round) {
      auto* g = new TBzNavigatorGauge;
      g->resize(100, 10);
      g->SetDelay(delay);
      g->show();
      g->SetActive(active);
      QTest::qWait(5);
      delete g;
      // Drawings still queued for it are dropped with it.
      QCoreApplication::processEvents();
    }
  }

  // Values changed while the thread sweeps reach it without a race.
  void changesWhileRunning() {
    TBzNavigatorGauge g;
    g.SetDelay(0);
    g.show();
    g.SetActive(true);
    for (int i = 0; i < 200; ++i) {
      g.SetFillRatio((i % 10) / 10.0);
      g.SetGradientColorCount(i);
      g.SetForeColor(QColor::fromHsv(i % 360, 255, 200));
      g.resize(50 + i % 40, 10);
      QCoreApplication::processEvents();
    }
    QTRY_VERIFY(g.StepsDrawn() > 0);
  }
};

QTEST_MAIN(TestGauge)
#include "tst_gauge.moc"
