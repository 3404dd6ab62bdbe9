/*
 * Fills "<#Name params>" templates by handing each tag to a callback and splicing its answer in.
 * It also builds HTML tables from column settings and a row callback, and escapes text for HTML
 * and for JavaScript string literals. Fill finds each tag's closing ">" through tagEnd, which
 * skips quoted parameter values. TTableProducer::Content calls its callbacks in a fixed order:
 * OnCreateContent, the caption, then OnFormatCell for the title cells, then Row for each index
 * until it declines.
 */
#include "PageProducer.h"

namespace {

bool isSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The end of a tag whose name starts at `from`: the place of its ">", or -1
// when the text is no tag. Quoted parameter values may hold ">".
qsizetype tagEnd(const QString& text, qsizetype from, qsizetype* nameEnd) {
  // Scans the name, stopping at white space, ">" or "<". An empty name, a name that runs to the
  // end of the text, or one cut off by "<" means no tag; for example "<#>" leaves i equal to from
  // and gives -1.
  qsizetype i = from;
  while (i < text.size() && !isSpace(text[i]) && text[i] != u'>' && text[i] != u'<') ++i;
  if (i == from || i >= text.size() || text[i] == u'<') return -1;
  *nameEnd = i;
  // A null QChar means outside quotes. A quote closes only on the character that opened it, so in
  // "a='x>y'" the ">" is kept as part of the value.
  QChar quote;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      return i;
    } else if (c == u'<') {
      return -1;
    }
  }
  // Reaching the end without ">", for example inside an unclosed quote, also means no tag.
  return -1;
}

QString attr(const QString& name, const QString& value) {
  // An empty value drops the whole attribute, so an unset colour writes nothing at all.
  return value.isEmpty() ? QString() : QStringLiteral(" %1=\"%2\"").arg(name, value);
}

}  // namespace

QString TPageProducer::Content() const {
  return Fill(HTMLDoc, OnHTMLTag);
}

QString TPageProducer::Fill(const QString& templateText, const THTMLTagEvent& handler) {
  QString out;
  // Reserves half again the template's length as a starting size; the string still grows if the
  // answers need more.
  out.reserve(templateText.size() + templateText.size() / 2);
  qsizetype pos = 0;
  while (pos < templateText.size()) {
    const qsizetype start = templateText.indexOf(QLatin1String("<#"), pos);
    if (start < 0) break;
    qsizetype nameEnd = 0;
    const qsizetype end = tagEnd(templateText, start + 2, &nameEnd);
    // Not a tag: copies up to and including "<#" and resumes right after it, so the scan always
    // advances and a later "<#" is still found.
    if (end < 0) {
      out += QStringView(templateText).mid(pos, start + 2 - pos);
      pos = start + 2;
      continue;
    }
    out += QStringView(templateText).mid(pos, start - pos);
    // For example "<#IMG src=a>" at 0 gives nameEnd 5 and end 11, so the name is "IMG" and the
    // trimmed params are "src=a".
    const QString name = templateText.mid(start + 2, nameEnd - start - 2);
    const QString params = templateText.mid(nameEnd, end - nameEnd).trimmed();
    // Without a handler the tag is dropped and nothing takes its place.
    if (handler) out += handler(name, params);
    pos = end + 1;
  }
  // Copies the tail after the last tag, or the whole template when it holds none.
  out += QStringView(templateText).mid(pos);
  return out;
}

QString TTableProducer::Content() {
  // Runs first, so changes it makes to Header, Footer or the other settings read below show up in
  // this same output.
  if (OnCreateContent) OnCreateContent();
  QString out = Header;
  out += QStringLiteral("<table") + attr(QStringLiteral("bgcolor"), BgColor) +
         QStringLiteral(" border=\"%1\" cellspacing=\"%2\" cellpadding=\"%3\"")
             .arg(Border)
             .arg(CellSpacing)
             .arg(CellPadding);
  if (!TableAttributes.isEmpty()) out += u' ' + TableAttributes;
  out += QStringLiteral(">\r\n");
  const QString caption = OnGetTableCaption ? OnGetTableCaption() : QString();
  if (!caption.isEmpty()) out += QStringLiteral("<caption>") + caption + QStringLiteral("</caption>\r\n");

  // The cell is taken by value, so whatever OnFormatCell changes applies to this one cell only.
  auto cell = [&](const char* element, int row, int column, TTableCell c) {
    if (OnFormatCell) OnFormatCell(row, column, c);
    QString s = QStringLiteral("<") + QLatin1String(element) + attr(QStringLiteral("bgcolor"), c.BgColor) +
                attr(QStringLiteral("align"), c.Align) + attr(QStringLiteral("valign"), c.VAlign);
    if (!c.CustomAttrs.isEmpty()) s += u' ' + c.CustomAttrs;
    s += u'>' + c.Text + QStringLiteral("</") + QLatin1String(element) + QStringLiteral(">");
    return s;
  };

  out += QStringLiteral("<tr>");
  // Title cells are row 0 for OnFormatCell and get only the column's TitleAlign, not its VAlign or
  // Custom.
  for (int col = 0; col < Columns.size(); ++col) {
    TTableCell c;
    c.Align = Columns[col].TitleAlign;
    c.Text = Columns[col].Title;
    out += cell("th", 0, col, c);
  }
  out += QStringLiteral("</tr>\r\n");

  QStringList cells;
  // Stops at MaxRows (no limit when it is negative), when Row is unset (then there are no data
  // rows), or when Row answers false; with MaxRows 100 at most indexes 0 to 99 are asked for.
  for (int index = 0; (MaxRows < 0 || index < MaxRows) && Row; ++index) {
    // Cleared for each row, so a short row does not inherit texts from the row before. Missing
    // texts become empty cells through value(), and texts beyond Columns are ignored.
    cells.clear();
    if (!Row(index, cells)) break;
    out += QStringLiteral("<tr") + attr(QStringLiteral("valign"), RowVAlign) + u'>';
    for (int col = 0; col < Columns.size(); ++col) {
      TTableCell c;
      c.VAlign = Columns[col].VAlign;
      c.CustomAttrs = Columns[col].Custom;
      c.Text = cells.value(col);
      // Data rows are numbered from 1 for OnFormatCell, one above Row's index.
      out += cell("td", index + 1, col, c);
    }
    out += QStringLiteral("</tr>\r\n");
  }
  out += QStringLiteral("</table>\r\n");
  out += Footer;
  return out;
}

QString HtmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  // Only the five listed characters change; every other character, line breaks included, is copied
  // as it is.
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      case u'"':
        out += QLatin1String("&quot;");
        break;
      case u'\'':
        out += QLatin1String("&#39;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString JsStringEscape(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\\' || u == u'\'' || u == u'"' || u == u'<' || u == u'>' || u == u'&' || u < 0x20 ||
        u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
    else
      out += c;
  }
  return out;
}
