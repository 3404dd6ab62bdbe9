// Printing of a loaded browser page with the program's header and footer:
// the page goes to PDF through the browser, our layer paints its pages onto
// a printer (here a PDF file) with the texts in the margins. What the pages
// say is read back with pdftotext.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "WaitFor.h"
#include "BrowserPrint.h"

namespace {

// A page of `lines` numbered paragraphs, loaded into a page of a private
// profile.
struct LoadedPage {
  // The profile is declared before the page, so the page is built on it and destroyed before it.
  QWebEngineProfile profile;
  QWebEnginePage page{&profile};
  // Each paragraph is one numbered line of 14-pixel text, so more lines spread the page over more
  // printed sheets. True only when the load finished and succeeded.
  bool load(int lines) {
    QString html = QStringLiteral("<html><body style=\"font-size:14px\">");
    for (int i = 1; i <= lines; ++i) html += QStringLiteral("<p>Zeile %1 des Berichts</p>").arg(i);
    html += QStringLiteral("</body></html>");
    bool done = false, ok = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool result) {
      done = true;
      ok = result;
    });
    page.setHtml(html);
    return waitFor([&] { return done; }) && ok;
  }
};

// Text of a PDF through pdftotext, keeping the layout. first and last are 1-based page numbers, 0
// meaning no limit, and "-" sends the text to standard output. Empty when the tool does not end
// within 30 seconds.
QString pdfText(const QString& file, int first = 0, int last = 0) {
  QStringList args{QStringLiteral("-layout")};
  if (first > 0) args << QStringLiteral("-f") << QString::number(first);
  if (last > 0) args << QStringLiteral("-l") << QString::number(last);
  args << file << QStringLiteral("-");
  QProcess p;
  p.start(QStringLiteral("pdftotext"), args);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Page count from pdfinfo's "Pages:" line; -1 when the tool does not finish or prints no such
// line.
int pdfPages(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  if (!p.waitForFinished(30000)) return -1;
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& line : out.split(u'\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

struct PrintResult {
  bool called = false;
  bool ok = false;
  QString error;
};

// The callback writes into r, which lives in this frame until waitFor returns. The wait lasts up
// to 60 seconds, and a result that never arrives leaves called false.
PrintResult printTo(QWebEnginePage* page, QPrinter* printer, const TPrintDecoration& deco) {
  PrintResult r;
  BrowserPrint::PrintPage(page, printer, deco, [&r](bool ok, const QString& error) {
    r.called = true;
    r.ok = ok;
    r.error = error;
  });
  // Never called from inside the call itself.
  if (r.called) r.error = QStringLiteral("called synchronously");
  waitFor([&] { return r.called; }, 60000);
  return r;
}

}  // namespace

class TestBrowserPrint : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Every case that reads PDFs back needs pdftotext, so without it the whole run is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
  }

  void expandText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // ExpandText gets page 3 of 12 and a fixed moment, so every row's expected text is exact.
    QTest::newRow("page of pages") << "Seite &p von &P"
                                   << "Seite 3 von 12";
    QTest::newRow("date and time") << "am &d, &T"
                                   << "am 24.12.2026, 17:05:09";
    // "&&" gives a literal "&", and the letter after it is not expanded: "&&p" becomes "&p".
    QTest::newRow("escaped ampersand") << "A && B &&p"
                                       << "A & B &p";
    // An unknown code and a trailing "&" are kept as written.
    QTest::newRow("unknown code stays") << "Fish &chips &"
                                        << "Fish &chips &";
    QTest::newRow("empty") << ""
                           << "";
  }
  void expandText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2026, 12, 24), QTime(17, 5, 9));
    QCOMPARE(BrowserPrint::ExpandText(text, 3, 12, when), expected);
  }

  // Header and footer on every page, with the page numbers of a page of
  // several sheets, and the page range of the printer honoured.
  void printsHeaderAndFooter() {
    LoadedPage lp;
    // 150 paragraphs give the page several sheets; the check below requires at least two.
    QVERIFY(lp.load(150));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    TPrintDecoration deco;
    deco.Header = QString::fromUtf8("Nuvasto®2.1 Detailbericht (Alle) Seite &p von &P");
    deco.Footer = QStringLiteral("Bericht gedruckt am &d, &T");
    deco.When = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    printer.setOutputFileName(all);
    const PrintResult r = printTo(&lp.page, &printer, deco);
    QVERIFY2(r.ok, qPrintable(r.error));

    const int pages = pdfPages(all);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    for (int p = 1; p <= pages; ++p) {
      // Each page is read on its own, so a wrong number on one page cannot be hidden by another
      // page's text.
      const QString text = pdfText(all, p, p);
      QVERIFY2(text.contains(
                   QString::fromUtf8("Nuvasto®2.1 Detailbericht (Alle) Seite %1 von %2").arg(p).arg(pages)),
               qPrintable(text));
      QVERIFY2(text.contains(QStringLiteral("Bericht gedruckt am 01.03.2026, 09:30:00")), qPrintable(text));
    }

    // Only the second page, still counted against the whole.
    QPrinter second(QPrinter::HighResolution);
    second.setOutputFormat(QPrinter::PdfFormat);
    const QString part = dir.filePath(QStringLiteral("part.pdf"));
    second.setOutputFileName(part);
    // Page 2 alone: the PDF has one page, but its header must still say "Seite 2 von" the full
    // count.
    second.setPrintRange(QPrinter::PageRange);
    second.setFromTo(2, 2);
    const PrintResult r2 = printTo(&lp.page, &second, deco);
    QVERIFY2(r2.ok, qPrintable(r2.error));
    QCOMPARE(pdfPages(part), 1);
    QVERIFY(pdfText(part).contains(QStringLiteral("Seite 2 von %1").arg(pages)));
  }

  // A one-sheet page in landscape: one page, the texts in place, the paper
  // of the printer kept.
  void landscapeSinglePage() {
    LoadedPage lp;
    QVERIFY(lp.load(3));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The page-size check below asserts that width exceeds height, so landscape must survive
    // printing.
    printer.setPageOrientation(QPageLayout::Landscape);
    const QString file = dir.filePath(QStringLiteral("one.pdf"));
    printer.setOutputFileName(file);
    TPrintDecoration deco;
    deco.Header = QStringLiteral("Kopf &p/&P");
    // "&&" must come out as a single "&" in the printed footer.
    deco.Footer = QStringLiteral("Fuß && mehr");
    const PrintResult r = printTo(&lp.page, &printer, deco);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(pdfPages(file), 1);
    const QString text = pdfText(file);
    QVERIFY2(text.contains(QStringLiteral("Kopf 1/1")), qPrintable(text));
    QVERIFY2(text.contains(QString::fromUtf8("Fuß & mehr")), qPrintable(text));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    QVERIFY(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    QVERIFY(m.captured(1).toDouble() > m.captured(2).toDouble());
  }

  // Failures come back as errors, never as a silent success.
  void failures() {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("x.pdf")));
    QString error;
    // Empty bytes and a file with only a PDF header both fail and set an error text.
    QVERIFY(!BrowserPrint::PaintPdf(QByteArray(), &printer, {}, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!BrowserPrint::PaintPdf(QByteArrayLiteral("%PDF-1.4 broken"), &printer, {}, &error));
    QVERIFY(!error.isEmpty());

    // A null page still calls back, with ok false and an error, so printTo does not wait out its
    // time-out.
    const PrintResult none = printTo(nullptr, &printer, {});
    QVERIFY(none.called);
    QVERIFY(!none.ok);
    QVERIFY(!none.error.isEmpty());

    // A range beyond the page's sheets prints nothing and says so.
    LoadedPage lp;
    QVERIFY(lp.load(2));
    QPrinter range(QPrinter::HighResolution);
    range.setOutputFormat(QPrinter::PdfFormat);
    range.setOutputFileName(dir.filePath(QStringLiteral("range.pdf")));
    range.setPrintRange(QPrinter::PageRange);
    // A two-paragraph page fits on fewer than five sheets, so sheets 5 to 6 do not exist.
    range.setFromTo(5, 6);
    const PrintResult r = printTo(&lp.page, &range, {});
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
  }
};

int main(int argc, char** argv) {
  // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before the
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestBrowserPrint tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_browserprint.moc"
