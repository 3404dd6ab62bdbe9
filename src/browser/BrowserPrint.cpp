/*
 * Prints a browser page in two stages. RenderPdf asks the page for a PDF laid out by PageLayout,
 * and once the bytes arrive on the event loop, PaintPdf draws each PDF page onto the printer as an
 * image, adding the header and footer texts that ExpandText fills in. PrintPage chains the two.
 * Until the PDF arrives it holds a copy of the decoration and the raw printer pointer, so the
 * printer must still exist by then. The decoration's margins shape both the browser's layout and
 * the bands where the header and footer are written.
 */
#include "BrowserPrint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>

namespace {

// Pages are painted as pictures of at most this resolution: enough for
// print, and a page stays a few megabytes.
constexpr int kMaxRenderDpi = 300;

// Returns the text unchanged, read as UTF-8; no translation is looked up.
QString tr(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

namespace BrowserPrint {

QString ExpandText(const QString& text, int page, int pages, const QDateTime& when) {
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A lone "&" at the very end has no code after it and is copied as it is.
    if (c != u'&' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const QChar code = text[i + 1];
    // For example, "Seite &p von &P" on page 2 of 5 becomes "Seite 2 von 5".
    if (code == u'p')
      out += QString::number(page);
    else if (code == u'P')
      out += QString::number(pages);
    else if (code == u'd')
      out += when.date().toString(QStringLiteral("dd.MM.yyyy"));
    else if (code == u'T')
      out += when.time().toString(QStringLiteral("hh:mm:ss"));
    else if (code == u'&')
      out += u'&';
    else {
      // An unknown code such as "&x" writes only the "&"; the index is not advanced, so the next
      // pass copies the "x" and "&x" stays as written.
      out += c;
      continue;
    }
    // Skips the code letter that has just been replaced.
    ++i;
  }
  return out;
}

QPageLayout PageLayout(const QPrinter& printer, const TPrintDecoration& decoration) {
  const QPageLayout current = printer.pageLayout();
  // A fresh layout in millimetres, the unit of the decoration's margins, keeping only the
  // printer's paper and orientation.
  QPageLayout layout(current.pageSize(), current.orientation(), QMarginsF(), QPageLayout::Millimeter);
  // In standard mode, setMargins refuses margins outside the allowed range, which is why they are
  // cut to maximumMargins first.
  layout.setMode(QPageLayout::StandardMode);
  // Margins larger than the paper allows are cut to what it allows.
  const QMarginsF most = layout.maximumMargins();
  const QMarginsF& m = decoration.Margins;
  layout.setMargins(QMarginsF(std::min(m.left(), most.left()), std::min(m.top(), most.top()),
                              std::min(m.right(), most.right()), std::min(m.bottom(), most.bottom())));
  return layout;
}

void RenderPdf(QWebEnginePage* page, const QPageLayout& layout,
               std::function<void(const QByteArray& pdf)> done) {
  // Without a page, done still gets empty bytes on the event loop, and PaintPdf turns them into an
  // error.
  if (!page) {
    QTimer::singleShot(0, [done] { done({}); });
    return;
  }
  // The bytes arrive inside the browser engine's callback; what the caller
  // does with them (paint, show an error box, open a preview) may run an
  // event loop of its own, which must not run in there.
  page->printToPdf([done](const QByteArray& pdf) { QTimer::singleShot(0, [done, pdf] { done(pdf); }); },
                   layout);
}

bool PaintPdf(const QByteArray& pdf, QPrinter* printer, const TPrintDecoration& decoration, QString* error) {
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (pdf.isEmpty()) return fail(tr("Die Seite konnte nicht gedruckt werden."));
  // The PDF reader takes files; the bytes go to a private temporary file.
  QTemporaryFile file;
  // A short write or a failed flush would leave the PDF reader a truncated file.
  if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
    return fail(tr("Die Druckdaten konnten nicht zwischengespeichert werden."));
  QPdfDocument document;
  if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() <= 0)
    return fail(tr("Die Druckdaten konnten nicht gelesen werden."));

  const int pages = document.pageCount();
  int first = 1, last = pages;
  // The range is used only when the printer asks for one with a positive start; a "to" of 0 means
  // the last page. With 5 pages, 4 to 9 prints pages 4 and 5, and a start of 7 gives first 7 >
  // last 5, which fails below.
  if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
    first = std::max(1, printer->fromPage());
    last = std::min(pages, printer->toPage() > 0 ? printer->toPage() : pages);
  }
  if (first > last) return fail(tr("Der gewählte Seitenbereich enthält keine Seite."));

  // With the full page, painter coordinates start at the paper's corner and match fullRectPixels,
  // so only the decoration's margins count.
  printer->setFullPage(true);
  QPainter painter;
  if (!painter.begin(printer)) return fail(tr("Der Drucker kann nicht angesprochen werden."));

  const QDateTime when = decoration.When.isValid() ? decoration.When : QDateTime::currentDateTime();
  const int resolution = printer->resolution();
  const QRectF paper = printer->pageLayout().fullRectPixels(resolution);
  // There are 25.4 mm in an inch. At 600 dpi this is about 23.6 px/mm, so a 19.05 mm margin is 450
  // px.
  const double pxPerMm = resolution / 25.4;
  const QMarginsF& m = decoration.Margins;
  // On a 600 dpi printer an A4 page of 595×842 pt is rendered at 300 dpi, giving 2479×3508 pixels.
  const int renderDpi = std::min(resolution, kMaxRenderDpi);

  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8);
  painter.setFont(font);
  // Measured on the printer's device, so eliding works in the same pixels the text is drawn in.
  const QFontMetricsF metrics(painter.font(), printer);

  for (int page = first; page <= last; ++page) {
    // A new sheet is started only between pages. The painter is ended before failing, so the job
    // is not left open.
    if (page != first && !printer->newPage()) {
      painter.end();
      return fail(tr("Der Drucker kann keine weitere Seite beginnen."));
    }
    // QPdfDocument counts pages from 0, while the loop counts from 1.
    const QSizeF points = document.pagePointSize(page - 1);
    const QSize size(qMax(1, qRound(points.width() / 72.0 * renderDpi)),
                     qMax(1, qRound(points.height() / 72.0 * renderDpi)));
    const QImage image = document.render(page - 1, size);
    // The PDF page is the paper; a page of another size is scaled into it.
    QRectF target(paper.topLeft(),
                  QSizeF(points.width() / 72.0 * resolution, points.height() / 72.0 * resolution));
    // An oversized page is scaled down, keeping its aspect ratio and its top-left corner. A
    // smaller page is never scaled up.
    if (target.width() > paper.width() || target.height() > paper.height()) {
      const double scale = std::min(paper.width() / target.width(), paper.height() / target.height());
      target.setSize(target.size() * scale);
    }
    painter.drawImage(target, image);

    const double left = paper.left() + m.left() * pxPerMm;
    const double width = paper.width() - (m.left() + m.right()) * pxPerMm;
    painter.setPen(Qt::black);
    // "&P" is the document's page count, not the number of pages in the chosen range.
    const QString header = ExpandText(decoration.Header, page, pages, when);
    if (!header.isEmpty()) {
      const QRectF band(left, paper.top(), width, m.top() * pxPerMm);
      painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(header, Qt::ElideRight, width));
    }
    const QString footer = ExpandText(decoration.Footer, page, pages, when);
    if (!footer.isEmpty()) {
      const QRectF band(left, paper.bottom() - m.bottom() * pxPerMm, width, m.bottom() * pxPerMm);
      painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(footer, Qt::ElideRight, width));
    }
  }
  if (!painter.end()) return fail(tr("Der Druckauftrag konnte nicht abgeschlossen werden."));
  return true;
}

void PrintPage(QWebEnginePage* page, QPrinter* printer, const TPrintDecoration& decoration,
               std::function<void(bool ok, const QString& error)> done) {
  RenderPdf(page, PageLayout(*printer, decoration), [printer, decoration, done](const QByteArray& pdf) {
    QString error;
    const bool ok = PaintPdf(pdf, printer, decoration, &error);
    if (done) done(ok, error);
  });
}

}  // namespace BrowserPrint
