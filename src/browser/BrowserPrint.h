#pragma once

// Printing a browser page: the page is rendered to PDF, then painted onto the
// printer with the user's header and footer texts and margins.

#include <QByteArray>
#include <QDateTime>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPrinter;
class QWebEnginePage;

// Printing of a browser page with a header and footer of the program's own.
// The browser lays the page out for the printer's paper inside the margins
// and prints it to PDF; the PDF's pages are then painted onto the printer
// (or any paged device a QPrinter stands for: a PDF file, a preview), each
// with the header in the top margin and the footer in the bottom margin.
//
//   TPrintDecoration deco;
//   deco.Header = "My page &p of &P";
//   BrowserPrint::PrintPage(view->page(), &printer, deco,
//                           [](bool ok, const QString& error) { ... });
//
// Used by the report view and the editor; usable with any QWebEnginePage.
struct TPrintDecoration {
  // Texts with "&p" (page number), "&P" (page count), "&d" (date), "&T"
  // (time) and "&&" (one "&"); any other "&" stays.
  QString Header;
  QString Footer;
  // Millimetres of paper around the page's content; header and footer are
  // written into the top and bottom margin.
  QMarginsF Margins{19.05, 19.05, 19.05, 19.05};
  // The moment "&d" and "&T" show; invalid: when the pages are painted.
  QDateTime When;
};

namespace BrowserPrint {

// Fills in the codes of a header or footer text.
QString ExpandText(const QString& text, int page, int pages, const QDateTime& when);

// The layout in which the browser lays a page out for this printer: its
// paper and orientation with the decoration's margins.
QPageLayout PageLayout(const QPrinter& printer, const TPrintDecoration& decoration);

// Asks the page for its PDF in that layout; `done` gets the bytes (empty
// when the browser could not print), later, from the event loop itself
// (never inside the browser engine's callback), so it may show a box.
void RenderPdf(QWebEnginePage* page, const QPageLayout& layout,
               std::function<void(const QByteArray& pdf)> done);

// Paints the pages of a PDF onto the printer, within the printer's page
// range when one is set, each with header and footer. False with *error
// set when the PDF cannot be read or the printer cannot be started.
bool PaintPdf(const QByteArray& pdf, QPrinter* printer, const TPrintDecoration& decoration, QString* error);

// RenderPdf, then PaintPdf. `done` is called on the event loop (never from
// inside this call).
void PrintPage(QWebEnginePage* page, QPrinter* printer, const TPrintDecoration& decoration,
               std::function<void(bool ok, const QString& error)> done);

}  // namespace BrowserPrint
