#pragma once

// PageProducer: small HTML producers of the report pages: a template filler
// that replaces "<#Name>" tags and a maker of HTML tables.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Small HTML producers for the reports: a template filler and a table
// maker, after the page producers the report templates are written for.

// Answers one tag of a template: its name (as written) and the text after
// the name up to the closing ">" (empty when none). The answer replaces the
// whole tag.
using THTMLTagEvent = std::function<QString(const QString& tagName, const QString& params)>;

// Fills a template: every tag "<#Name>" (also "<#Name params>") is replaced
// by what the handler answers for it, an empty text when there is no
// handler; the text around the tags stays as it is, so that "<#IMG>/BG"
// becomes the handler's answer followed by "/BG". A "<#" that no name and
// ">" follow stays as written.
class TPageProducer {
 public:
  QString HTMLDoc;
  THTMLTagEvent OnHTMLTag;

  QString Content() const;
  static QString Fill(const QString& templateText, const THTMLTagEvent& handler);
};

// One column of a produced table.
struct TTableColumn {
  QString Title;
  QString TitleAlign = QStringLiteral("left");
  QString VAlign = QStringLiteral("top");
  // Extra attributes of the column's cells ("nowrap").
  QString Custom;
};

// What a cell handler may change before a cell is written. Row 0 is the
// title row; data rows count from 1.
struct TTableCell {
  QString BgColor;
  QString Align;
  QString VAlign;
  QString CustomAttrs;
  QString Text;
};

// A table of rows with a header and footer text around it and a caption:
//   Header + "<table ...>" + caption + title row + rows + "</table>" + Footer.
// The rows come from Row, asked for 0, 1, 2 ... until it answers false or
// MaxRows rows are in (MaxRows < 0: no limit). Texts that the handlers
// give are written as they are: whoever puts outside values into them
// escapes them first.
class TTableProducer {
 public:
  QString Header;
  QString Footer;
  int MaxRows = 100;
  QString BgColor;
  int Border = 0;
  int CellSpacing = 0;
  int CellPadding = 0;
  // Extra attributes of the table element ("width=545").
  QString TableAttributes;
  // Rows aligned to the top.
  QString RowVAlign = QStringLiteral("top");
  QList<TTableColumn> Columns;

  // Before anything is written (may change Header and Footer).
  std::function<void()> OnCreateContent;
  // The caption; none when empty.
  std::function<QString()> OnGetTableCaption;
  // The texts of row `index` (0-based), one per column; false: no more rows.
  std::function<bool(int index, QStringList& cells)> Row;
  // Each cell, the titles too, before it is written.
  std::function<void(int row, int column, TTableCell& cell)> OnFormatCell;

  QString Content();
};

// A text as HTML shows it as written: "&", "<", ">", '"' and "'" become
// character references. For values from projects, engines and files that
// go into a page, an attribute or a link.
QString HtmlEscape(const QString& text);
// A text inside a JavaScript string literal (single or double quotes) that
// stands in a script element: quotes, backslashes, line breaks and "<", ">",
// "&" are written as escapes, so that the text can neither end the string
// nor the script element.
QString JsStringEscape(const QString& text);
