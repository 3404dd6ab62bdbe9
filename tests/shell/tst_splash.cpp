#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "DataFixture.h"
#include "HptMod.h"
#include "PrgStart.h"
#include "Splash.h"
#include "TempProgramFolder.h"

// The darkest pixel of a row of the canvas between two columns.
static int darkPixels(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(img.pixel(x, y)) < 60) ++n;
  return n;
}

class TestSplash : public QObject {
  Q_OBJECT
 private slots:
  void percentage_data() {
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("percent");
    QTest::newRow("no maximum yet") << 20 << 0 << 0;
    QTest::newRow("negative maximum") << 20 << -5 << 0;
    QTest::newRow("plain") << 20 << 100 << 20;
    QTest::newRow("half to even down") << 1 << 8 << 12;  // 12.5
    QTest::newRow("half to even up") << 3 << 8 << 38;    // 37.5
    QTest::newRow("above the maximum") << 30 << 20 << 150;
  }
  void percentage() {
    QFETCH(int, progress);
    QFETCH(int, max);
    QFETCH(int, percent);
    QCOMPARE(TfrmSplash::Percentage(progress, max), percent);
  }

  void machineDate_data() {
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("text");
    QTest::newRow("2003") << "20030312"
                          << "12.03.03";
    QTest::newRow("2009") << "20091124"
                          << "24.11.09";
    QTest::newRow("2010") << "20100301"
                          << "01.03.10";
    QTest::newRow("2026") << "20261201"
                          << "01.12.26";
    QTest::newRow("blanks around") << " 20261201 "
                                   << "01.12.26";
    QTest::newRow("no date") << "2026120"
                             << "2026120";
  }
  void machineDate() {
    QFETCH(QString, stamp);
    QFETCH(QString, text);
    QCOMPARE(TfrmSplash::MachineDateText(stamp), text);
  }

  void outlineShapesTheWindow() {
    const QPolygon outline = TfrmSplash::Outline();
    QCOMPARE(outline.size(), 130);
    const QRect box = outline.boundingRect();
    QVERIFY(box.left() >= 0 && box.right() <= 368 && box.top() >= 0 && box.bottom() <= 280);
    TfrmSplash splash(nullptr);
    QCOMPARE(splash.size(), QSize(452, 368));
    QVERIFY(splash.mask().contains(QPoint(184, 140)));
    QVERIFY(!splash.mask().contains(QPoint(440, 360)));
    QVERIFY(!splash.mask().contains(QPoint(1, 1)));  // a rounded corner
  }

  void progressHookAndRedraw() {
    DataFixture fx;
    QVERIFY(fx.start(false));
    TData* data = fx.data.get();
    // Whoever listened before the splash listens during and after it.
    QObject listener;
    int heard = 0;
    QObject::connect(data, &TData::OnProgress, &listener, [&] { ++heard; });
    auto onProgress = [data](const QString& text, int progress, int max) {
      emit data->OnProgress(text, progress, max);
    };
    {
      TfrmSplash splash(data);
      splash.show();
      const QRect box(248, 247, 100, 15);
      // The first report: no maximum yet, an empty bar and "0%".
      onProgress("Öffne Datenbank...", 0, 100);
      QCOMPARE(splash.Statustext(), QString("Öffne Datenbank..."));
      QCOMPARE(splash.Max(), 100);
      onProgress("Öffne Datenbank...", 20, 100);
      // 20 of 100: a bar of 20 pixels (frame aside) at the box's left.
      const QImage c1 = splash.Canvas();
      QVERIFY(qGray(c1.pixel(248 + 10, 247 + 2)) < 60);
      QVERIFY(qGray(c1.pixel(248 + 60, 247 + 2)) > 200);
      // The same value with another maximum draws nothing new.
      const QImage before = splash.Canvas();
      onProgress("Initialisiere Maschinen...", 20, 40);
      QCOMPARE(splash.Canvas().copy(box), before.copy(box));
      // The next report is drawn against the maximum of the previous one:
      // 30 of 40 gives 75 %.
      onProgress("Initialisiere Maschinen...", 30, 40);
      const QImage c2 = splash.Canvas();
      QVERIFY(qGray(c2.pixel(248 + 70, 247 + 2)) < 60);
      QVERIFY(qGray(c2.pixel(248 + 80, 247 + 2)) > 200);
      // Above the maximum: the bar fills the box and stops at its edge.
      onProgress("x", 80, 40);
      QVERIFY(darkPixels(splash.Canvas(), QRect(349, 248, 3, 13)) <
              darkPixels(before, QRect(349, 248, 3, 13)) + 5);
      QVERIFY(qGray(splash.Canvas().pixel(248 + 95, 247 + 2)) < 60);
      // An empty status leaves the strip's background.
      splash.setStatustext("");
      QCOMPARE(splash.Canvas().copy(QRect(54, 249, 180, 10)), QPixmap(":/mainwindow/logo.png")
                                                                  .toImage()
                                                                  .convertToFormat(QImage::Format_RGB32)
                                                                  .copy(54, 249, 180, 10));
    }
    // The splash's connection went with it; the listener's stayed.
    onProgress("x", 1, 2);
    QCOMPARE(heard, 6);
  }

  void splashShowsOnlyTheVersion() {
    TfrmSplash splash(nullptr);
    splash.show();
    QVERIFY(splash.lblVersionInfo->isVisible());
    QVERIFY(splash.lblVersionInfo->text().startsWith("Version 2.1."));
    QVERIFY(!splash.lblMchInfo->isVisible());
    QVERIFY(!splash.Timer->isActive());
    // A click or a key on the splash window does nothing.
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(184, 140));
    QTest::keyClick(&splash, Qt::Key_Escape);
    QTest::keyClick(&splash, Qt::Key_Space);
    QVERIFY(splash.isVisible());
  }

  // The info box scrolls its line, shows the engine database's date, and
  // closes by a click or by keyboard (Escape, Enter, Space); another key
  // leaves it open.
  void infoBoxScrollsAndCloses_data() {
    QTest::addColumn<int>("key");  // 0: a click
    QTest::newRow("click") << 0;
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void infoBoxScrollsAndCloses() {
    QFETCH(int, key);
    DbDate = "20091124";
    TfrmSplash info(nullptr);
    info.setIsInfo(true);
    info.setScrollText("Nuvasto - ein Programm zum Anmelden von Web-Seiten");
    bool mchVisible = false, versionVisible = false, ticking = false, stayedOpen = false, scrolled = false;
    QString mchText;
    int interval = 0;
    QTimer::singleShot(0, &info, [&] {
      mchVisible = info.lblMchInfo->isVisible();
      mchText = info.lblMchInfo->text();
      versionVisible = info.lblVersionInfo->isVisible();
      ticking = info.Timer->isActive();
      interval = info.Timer->interval();
      // Another key leaves it open.
      QTest::keyClick(&info, Qt::Key_A);
      stayedOpen = info.isVisible();
      const int start = info.ScrollPos();
      scrolled = QTest::qWaitFor([&] { return info.ScrollPos() < start - 2; }, 5000);
      if (key == 0)
        QTest::mouseClick(&info, Qt::LeftButton, {}, QPoint(184, 140));
      else
        QTest::keyClick(&info, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    });
    QTimer::singleShot(15000, &info, [&] { info.reject(); });  // never hang
    QCOMPARE(info.exec(), int(QDialog::Accepted));
    QVERIFY(mchVisible);
    QCOMPARE(mchText, QString("Suchmaschinen: 24.11.09"));
    QVERIFY(versionVisible);
    QVERIFY(ticking);
    QCOMPARE(interval, 30);
    QVERIFY(stayedOpen);
    QVERIFY(scrolled);
  }

  // A line longer than the strip scrolls through whole: its end shows too.
  void longScrollLineShowsItsEnd() {
    TfrmSplash info(nullptr);
    info.setIsInfo(true);
    const QString line = QString(60, u'x') + QStringLiteral("  ENDE ENDE ENDE");
    info.setScrollText(line);
    const int width = info.fontMetrics().horizontalAdvance(line);
    QVERIFY(width > 500);
    // Until the line's end stands in the middle of the strip (10..360).
    const int target = 185 - width;
    int ticks = 0;
    while (info.ScrollPos() > target && ticks < 5000) {
      info.TimerTimer();
      ++ticks;
    }
    QCOMPARE(info.ScrollPos(), target);
    // The strip is at (10, 252), 350 by 18 pixels: the text's end is drawn
    // in its left half (pixels that differ from the strip without text),
    // and nothing is right of it.
    TfrmSplash empty(nullptr);
    empty.setIsInfo(true);
    empty.TimerTimer();
    auto drawn = [&](const QRect& r) {
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          n += info.Canvas().pixel(x, y) != empty.Canvas().pixel(x, y);
      return n;
    };
    const int left = drawn(QRect(10, 252, 175, 18));
    const int right = drawn(QRect(200, 252, 160, 18));
    QVERIFY2(left > 20, qPrintable(QString::number(left)));
    QCOMPARE(right, 0);
  }

  void scrollLineStartsAgain() {
    TfrmSplash info(nullptr);
    info.setIsInfo(true);
    info.setScrollText("ab");
    const int width = info.fontMetrics().horizontalAdvance("ab");
    // From 332 down to minus the text's width, one step a tick; the tick
    // that falls below it starts again at 333.
    int ticks = 0;
    while (info.ScrollPos() != 333 && ticks < 2000) {
      info.TimerTimer();
      ++ticks;
    }
    QCOMPARE(ticks, 332 + width + 1);
    info.TimerTimer();
    QCOMPARE(info.ScrollPos(), 332);
  }

  void startChoiceWithoutLastProject() {
    TfrmProgrammStart dlg;
    QCOMPARE(dlg.windowTitle(), QString("Willkommen bei Nuvasto®2.1"));
    dlg.Prepare(false, "");
    QVERIFY(!dlg.rbLastProject->isEnabled());
    QVERIFY(dlg.rbNewProject->isChecked());
    dlg.show();
    QCOMPARE(dlg.lblLastProjectName->text(), QString());
  }

  void startChoiceWithLastProject_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a name") << "Shop"
                            << "(Shop)";
    QTest::newRow("blanks only") << "   "
                                 << "   ";
  }
  void startChoiceWithLastProject() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    TfrmProgrammStart dlg;
    dlg.Prepare(true, name);
    QVERIFY(dlg.rbLastProject->isEnabled());
    QVERIFY(dlg.rbLastProject->isChecked());
    dlg.show();
    dlg.hide();
    dlg.show();
    QCOMPARE(dlg.lblLastProjectName->text(), shown);
  }

  void startChoiceIsTranslated() {
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    THptDM dm;
    QVERIFY(dm.DataModuleCreate());
    TfrmProgrammStart dlg;
    QCOMPARE(dlg.windowTitle(), QString("Willkommen bei Nuvasto®2.1"));
    // Missing texts were added under the dialog's name with the built-in text.
    QCOMPARE(dm.GetLngText("frmProgrammStart", "rbOpenProject", "Caption", "?"),
             QString("Bestehendes Projekt öffnen"));
    QCOMPARE(dm.GetLngText("frmProgrammStart", "frmProgrammStart", "Caption", "?"),
             QString("Willkommen bei "));
  }
};

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
