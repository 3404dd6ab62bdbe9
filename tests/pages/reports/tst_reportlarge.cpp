// The report manager with many engines: the reseller report's list of names
// shown and printed whole, four names to a line, and the report browser's
// page made only when the view is first needed.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "BrowserPrint.h"
#include "DataNuva.h"
#include "Report.h"
#include "ReportBrowser.h"
#include "TdbTable.h"
#include "support/ReportFixture.h"
#include "support/ReportView.h"

namespace {

// A page of 20,000 names takes long to lay out on a busy machine.
constexpr int kLarge = 60000;

// Engine names as the outside has them: umlauts, text beyond code page
// 1252, markup characters and a name at the field's full size.
QString engineName(int i) {
  switch (i % 5) {
    case 0:
      return QStringLiteral("Suchdienst %1 Verzeichnis").arg(i);
    case 1:
      return QString::fromUtf8("Bücherzwerg Ä%1ß").arg(i);
    case 2:
      return QString::fromUtf8("Каталог %1 ĳ").arg(i);
    case 3:
      return QStringLiteral("<A&B> \"%1\"").arg(i);
    default:
      return (QStringLiteral("Index%1 ").arg(i) + QString(100, u'x')).left(100);
  }
}

// A project whose last run (run 1) has `count` successful engines.
struct LargeRun {
  ReportFixture r;
  explicit LargeRun(int count) {
    {
      RowBatch batch;
      for (int i = 1; i <= count; ++i) r.engine(i, engineName(i));
      r.project(1, QStringLiteral("Groß"), {{"PrjCou", 1}, {"PrjSuc", count}});
      r.section(1, 1, {{"startdate", "14.03.2026"}, {"starttime", "09:26:53"}});
      for (int i = 1; i <= count; ++i) r.row(1, 1, i, ReportFixture::Success);
    }
  }
};

// The text of a PDF file in the order it was drawn ("\f" between pages).
QString pdfText(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The page's own list, as the browser laid it out: per name its number,
// text and place.
struct ShownName {
  QString text;
  int top = 0;
  int left = 0;
};

QList<ShownName> shownNames(TfrmReport& f) {
  const QVariantList list =
      eval(f,
           QStringLiteral("Array.from(document.querySelectorAll('div.nuvanames>div>span')).map(function(e){"
                          "var r=e.getBoundingClientRect();return [e.textContent, Math.round(r.top),"
                          "Math.round(r.left)];})"),
           kLarge)
          .toList();
  QList<ShownName> out;
  for (const QVariant& v : list) {
    const QVariantList one = v.toList();
    if (one.size() == 3) out.append({one[0].toString(), one[1].toInt(), one[2].toInt()});
  }
  return out;
}

// Reads the page through as a reader scrolls it, a window's height at a
// time, waiting at each place until every block of names in view has been
// laid out. Blocks out of view are laid out only when they come into view
// and then keep the height they had, so that afterwards the whole list
// stands where the reader saw it.
bool readThrough(TfrmReport& f) {
  const QString inViewLaidOut = QStringLiteral(
      "Array.from(document.querySelectorAll('div.nuvanames>div')).every(function(b){"
      "var r=b.getBoundingClientRect();if(r.bottom<0||r.top>innerHeight)return true;"
      "var bottom=r.top;for(const c of b.children)bottom=Math.max(bottom,c.getBoundingClientRect().bottom);"
      "return Math.abs(r.height-(bottom-r.top))<=2;})");
  const QString atEnd = QStringLiteral("scrollY+innerHeight>=document.documentElement.scrollHeight-1");
  for (int step = 0; step < 10000; ++step) {
    if (!waitFor([&] { return eval(f, inViewLaidOut, kLarge).toBool(); }, kLarge)) return false;
    if (eval(f, atEnd, kLarge).toBool()) return true;
    eval(f, QStringLiteral("scrollBy(0,innerHeight)"), kLarge);
  }
  return false;
}

}  // namespace

class TestReportLarge : public QObject {
  Q_OBJECT
 private slots:
  void resellerListShown_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one name") << 1;
    QTest::newRow("five names") << 5;
    QTest::newRow("many names") << 1203;
  }
  // Every name once, in the order of the run, numbered, four to a line, as
  // a reader sees it scrolling through.
  void resellerListShown() {
    QFETCH(int, count);
    LargeRun run(count);
    QVERIFY(run.r.start(1));
    TfrmReport f;
    f.resize(1000, 700);
    f.show();
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    f.ShowHTMLMenu();
    QVERIFY(waitFor([&] { return ready.count() > 0; }, kLarge));
    ready.clear();
    f.ShowResellerReport();
    QVERIFY(waitFor([&] { return ready.count() > 0; }, kLarge));
    QVERIFY(readThrough(f));
    const QList<ShownName> names = shownNames(f);
    QCOMPARE(names.size(), count);
    // In blocks of a hundred names, each block whole lines of four.
    const QVariantList blocks =
        eval(f,
             QStringLiteral("Array.from(document.querySelectorAll('div.nuvanames>div')).map(function(e){"
                            "return e.children.length;})"),
             kLarge)
            .toList();
    QCOMPARE(blocks.size(), (count + 99) / 100);
    for (qsizetype b = 0; b < blocks.size(); ++b)
      QCOMPARE(blocks[b].toInt(), b + 1 < blocks.size() ? 100 : count - 100 * int(b));
    for (int k = 0; k < count; ++k) {
      const QString want = QString::number(k + 1) + u'.' + QChar(0xA0) + engineName(k + 1);
      QCOMPARE(names[k].text, want);
      // Four to a line, left to right, lines top to bottom.
      if (k % 4 != 0) {
        QCOMPARE(names[k].top, names[k - 1].top);
        QVERIFY(names[k].left > names[k - 1].left);
      } else if (k > 0) {
        QVERIFY(names[k].top > names[k - 1].top);
      }
    }
  }

  // The printed report holds every name, across its pages.
  void resellerListPrintedWhole() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    const int count = 700;
    LargeRun run(count);
    QVERIFY(run.r.start(1));
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    QSignalSpy printed(&f, &TfrmReport::printFinished);
    f.ShowHTMLMenu();
    QVERIFY(waitFor([&] { return ready.count() > 0; }, kLarge));
    ready.clear();
    f.ShowResellerReport();
    QVERIFY(waitFor([&] { return ready.count() > 0; }, kLarge));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("reseller.pdf"));
    f.Printer()->setOutputFormat(QPrinter::PdfFormat);
    f.Printer()->setOutputFileName(pdf);
    f.PrintNow();
    QVERIFY(waitFor([&] { return printed.count() == 1; }, 120000));
    QCOMPARE(printed.takeFirst().at(0).toBool(), true);
    // Every page of the list printed, with the view's header.
    const QString printedText = pdfText(pdf);
    const QRegularExpressionMatch of =
        QRegularExpression(QStringLiteral("Seite 1 von (\\d+)")).match(printedText);
    QVERIFY2(of.hasMatch(), qPrintable(printedText.left(400)));
    const int pages = of.captured(1).toInt();
    QVERIFY(pages > 2);
    QCOMPARE(int(printedText.count(QChar(u'\f'))), pages);
    // The pages the browser laid out for this printer hold every name, in
    // the order of the run.
    QByteArray laidOut;
    bool rendered = false;
    BrowserPrint::RenderPdf(f.Browser->page(), BrowserPrint::PageLayout(*f.Printer(), TPrintDecoration()),
                            [&](const QByteArray& bytes) {
                              laidOut = bytes;
                              rendered = true;
                            });
    QVERIFY(waitFor([&] { return rendered; }, 120000));
    QVERIFY(!laidOut.isEmpty());
    const QString file = dir.filePath(QStringLiteral("laidout.pdf"));
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(laidOut);
    }
    QString text = pdfText(file);
    text.replace(QChar(0xA0), u' ');
    text.replace(u'\n', u' ');
    QVERIFY(text.count(QChar(u'\f')) > 2);
    qsizetype at = 0;
    for (int k = 1; k <= count; ++k) {
      const QString want = QString::number(k) + QStringLiteral(". ") + engineName(k).left(9);
      const qsizetype found = text.indexOf(want, at);
      QVERIFY2(found >= 0, qPrintable(want + QStringLiteral(" | ") + text.mid(at, 300)));
      at = found + want.size();
    }
  }

  // The view's browser engine starts when the view is first needed: a
  // hidden view has no page; showing or writing makes the report's own.
  void browserMadeOnFirstNeed() {
    LargeRun run(3);
    QVERIFY(run.r.start(1));
    {
      TfrmReport f;
      f.resize(800, 600);
      QVERIFY(!f.Browser->HasPage());
      QVERIFY(f.Browser->findChildren<QWebEnginePage*>().isEmpty());
      f.show();
      QVERIFY(QTest::qWaitForWindowExposed(&f));
      QVERIFY(f.Browser->HasPage());
      QCOMPARE(f.Browser->findChildren<QWebEnginePage*>().size(), 1);
      QCOMPARE(f.Browser->page()->profile(), TReportBrowser::Profile());
    }
    {
      TfrmReport f;
      QVERIFY(!f.Browser->HasPage());
      QSignalSpy ready(&f, &TfrmReport::viewReady);
      f.ShowHTMLMenu();
      QVERIFY(f.Browser->HasPage());
      QCOMPARE(f.Browser->page()->profile(), TReportBrowser::Profile());
      QVERIFY(waitFor([&] { return ready.count() > 0; }, kLarge));
      QVERIFY(eval(f, QStringLiteral("document.body.innerText"), kLarge)
                  .toString()
                  .contains(QStringLiteral("Berichtmanager")));
    }
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestReportLarge tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_reportlarge.moc"
