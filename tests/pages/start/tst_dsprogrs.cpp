// The progress box of a channel display: its derived values, when it
// repaints, and what it draws (read from grab() pixels).

#include <QImage>
#include <QtTest>

#include "dsprogrs.h"

namespace {

// The rightmost column of the text area that holds a pixel near the colour.
int textExtent(const QImage& img, const QColor& color) {
  int right = -1;
  for (int y = 1; y < img.height() - 2; ++y)
    for (int x = 3; x < img.width() - 2; ++x) {
      const QColor c = img.pixelColor(x, y);
      if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue()) <
              200 &&
          c != img.pixelColor(img.width() - 3, img.height() / 2))
        right = qMax(right, x);
    }
  return right;
}

}  // namespace

class TestDSProgress : public QObject {
  Q_OBJECT

 private slots:
  void derivedValues_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("filled");
    QTest::addColumn<int>("percent");
    QTest::newRow("37 of 100") << 101 << 100 << 37 << 37 << 37;
    QTest::newRow("full") << 151 << 7 << 7 << 150 << 100;
    QTest::newRow("half to even, down") << 5 << 8 << 1 << 0 << 12;
    QTest::newRow("half to even, up") << 5 << 8 << 3 << 2 << 38;
    QTest::newRow("empty") << 150 << 1 << 0 << 0 << 0;
    QTest::newRow("beyond the end") << 101 << 100 << 150 << 150 << 150;
  }
  void derivedValues() {
    QFETCH(int, width);
    QFETCH(int, max);
    QFETCH(int, position);
    QFETCH(int, filled);
    QFETCH(int, percent);
    TDSProgress box;
    box.resize(width, 17);
    box.SetMax(max);
    box.SetPosition(position);
    QCOMPARE(box.FilledWidth(), filled);
    QCOMPARE(box.Percentage(), percent);
    QCOMPARE(box.DisplayText(), QString::number(percent) + "%");
  }

  void defaults() {
    TDSProgress box;
    QCOMPARE(box.size(), QSize(150, 17));
    QCOMPARE(box.Max(), 100);
    QCOMPARE(box.Position(), 0);
    QCOMPARE(box.Seconds(), 0);
    QCOMPARE(box.ProgressColor(), QColor(Qt::white));
    QCOMPARE(box.DisplayText(), QStringLiteral("0%"));
  }

  // With Max 0 or less the derived values keep their last values.
  void noMaximumKeepsValues() {
    TDSProgress box;
    box.resize(101, 17);
    box.SetPosition(40);
    box.SetMax(0);
    box.SetPosition(90);
    QCOMPARE(box.Percentage(), 40);
    QCOMPARE(box.FilledWidth(), 40);
    box.SetMax(-5);
    QCOMPARE(box.Percentage(), 40);
    box.SetMax(100);
    QCOMPARE(box.Percentage(), 90);
  }

  void waitingText() {
    TDSProgress box;
    box.SetCaption("waiting");
    box.SetSeconds(12);
    QCOMPARE(box.DisplayText(), QStringLiteral("wartet   12 Sek."));
    // Other captions are not drawn: the box shows the percentage.
    box.SetCaption("Deaktiviert");
    QCOMPARE(box.DisplayText(), QStringLiteral("0%"));
  }

  // Repaints are asked for only when a shown value changed, and only those
  // are painted.
  void repaintsOnlyOnChange() {
    TDSProgress box;
    box.resize(11, 17);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();
    const int requests = box.RepaintRequests();
    const int paints = box.PaintCount();
    box.SetMax(100000);
    box.SetPosition(1000);  // 1 %, 0 pixels: the percentage changed
    QCOMPARE(box.RepaintRequests(), requests + 1);
    box.SetPosition(1001);  // still 1 %, 0 pixels
    box.SetPosition(1001);
    box.SetMax(100000);
    box.SetCaption(QString());
    box.SetSeconds(0);
    box.SetProgressColor(Qt::white);
    QCOMPARE(box.RepaintRequests(), requests + 1);
    QTRY_COMPARE(box.PaintCount(), paints + 1);
    box.SetCaption("waiting");
    box.SetSeconds(3);
    box.SetProgressColor(Qt::blue);
    QCOMPARE(box.RepaintRequests(), requests + 4);
    QTRY_VERIFY(box.PaintCount() > paints + 1);
    const int after = box.PaintCount();
    for (int i = 0; i < 50; ++i) box.SetPosition(1001);
    // Nothing changed: no repaint was asked for, so none can come.
    QCOMPARE(box.RepaintRequests(), requests + 4);
    QCOMPARE(box.PaintCount(), after);
  }

  // The drawing: the filled part in the progress colour, the rest in the
  // box's colour, the sunken frame, the text in the font colour.
  void drawing() {
    TDSProgress box;
    box.resize(101, 17);
    const QColor face(200, 200, 200);
    box.SetColor(face);
    box.SetProgressColor(Qt::blue);
    box.SetFontColor(Qt::red);
    box.SetMax(100);
    box.SetPosition(50);
    const QImage img = box.grab().toImage();
    QCOMPARE(img.size(), QSize(101, 17));
    const QPalette& pal = box.palette();
    QCOMPARE(img.pixelColor(30, 12).rgb(), QColor(Qt::blue).rgb());
    QCOMPARE(img.pixelColor(49, 14).rgb(), QColor(Qt::blue).rgb());
    QCOMPARE(img.pixelColor(50, 12).rgb(), QColor(face).rgb());
    QCOMPARE(img.pixelColor(80, 8).rgb(), QColor(face).rgb());
    // Shadow on the left and top, highlight on the right and bottom, the
    // face line just inside the bottom and right.
    QCOMPARE(img.pixelColor(0, 8).rgb(), QColor(pal.color(QPalette::Dark)).rgb());
    QCOMPARE(img.pixelColor(60, 0).rgb(), QColor(pal.color(QPalette::Dark)).rgb());
    QCOMPARE(img.pixelColor(100, 8).rgb(), QColor(pal.color(QPalette::Light)).rgb());
    QCOMPARE(img.pixelColor(60, 16).rgb(), QColor(pal.color(QPalette::Light)).rgb());
    QCOMPARE(img.pixelColor(99, 8).rgb(), QColor(pal.color(QPalette::Button)).rgb());
    QCOMPARE(img.pixelColor(60, 15).rgb(), QColor(pal.color(QPalette::Button)).rgb());
    // The percentage is short; the waiting text reaches further.
    const int percent = textExtent(img, Qt::red);
    QVERIFY(percent > 3);
    box.SetCaption("waiting");
    box.SetSeconds(12);
    const int waiting = textExtent(box.grab().toImage(), Qt::red);
    QVERIFY2(waiting > percent + 20, qPrintable(QString("%1 %2").arg(waiting).arg(percent)));
    // A deactivated box draws in grey: no red left.
    box.SetFontColor(Qt::gray);
    QCOMPARE(textExtent(box.grab().toImage(), Qt::red), -1);
  }

  void click() {
    TDSProgress box;
    QSignalSpy clicked(&box, &TDSProgress::clicked);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.size(), 1);
  }
};

QTEST_MAIN(TestDSProgress)
#include "tst_dsprogrs.moc"
