#include "ResultParser.h"

#include "AsciiFold.h"
#include "HtmlEntities.h"
#include "PageEncoding.h"

namespace {

bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0xA0;
}

bool isBlank(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > u' ') return false;
  return true;
}

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// White space runs as one blank, none at the ends.
QString collapsed(QStringView s) {
  QString out;
  out.reserve(s.size());
  bool gap = false;
  for (QChar c : s) {
    if (isSpace(c.unicode())) {
      gap = !out.isEmpty();
      continue;
    }
    if (gap) out += u' ';
    gap = false;
    out += c;
  }
  return out;
}

// Tags that start a block or a line: the text on either side is shown apart.
bool breaksText(QStringView name) {
  static const char16_t* const kBlocks[] = {
      u"address", u"article", u"aside",  u"blockquote", u"body", u"br",       u"caption",
      u"center",  u"dd",      u"div",    u"dl",         u"dt",   u"fieldset", u"figure",
      u"footer",  u"form",    u"h1",     u"h2",         u"h3",   u"h4",       u"h5",
      u"h6",      u"head",    u"header", u"hr",         u"html", u"legend",   u"li",
      u"main",    u"nav",     u"ol",     u"option",     u"p",    u"pre",      u"section",
      u"table",   u"td",      u"th",     u"title",      u"tr",   u"ul"};
  for (const char16_t* b : kBlocks)
    if (AsciiFold::equal(name, QStringView(b))) return true;
  return false;
}

// Index of the first "</name" (A to Z folded) at or after from; -1 if none.
qsizetype findClosing(QStringView text, QStringView name, qsizetype from) {
  while (true) {
    const qsizetype lt = text.indexOf(QStringLiteral("</"), from);
    if (lt < 0 || lt + 2 + name.size() > text.size()) return -1;
    if (AsciiFold::equal(text.sliced(lt + 2, name.size()), name)) return lt;
    from = lt + 2;
  }
}

// The ">" that ends the tag starting at lt, quoted values skipped; the end of
// the text when there is none.
qsizetype tagEnd(QStringView text, qsizetype lt) {
  const qsizetype n = text.size();
  char16_t quote = 0;
  for (qsizetype i = lt + 1; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      // A quote opens a value only behind "=" (white space between allowed).
      qsizetype k = i - 1;
      while (k > lt && isSpace(text[k].unicode())) --k;
      if (text[k] == u'=') quote = c;
    } else if (c == u'>') {
      return i;
    }
  }
  return n;
}

}  // namespace

QString TResultParser::ShownText(QStringView html) {
  const qsizetype n = html.size();
  QString plain;
  plain.reserve(n);
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = html.indexOf(u'<', i);
    if (lt < 0) {
      plain += html.sliced(i);
      break;
    }
    plain += html.sliced(i, lt - i);
    i = lt;
    if (html.sliced(lt).startsWith(QStringLiteral("<!--"))) {
      const qsizetype end = html.indexOf(QStringLiteral("-->"), lt + 4);
      i = end < 0 ? n : end + 3;
      continue;
    }
    const char16_t next = lt + 1 < n ? html[lt + 1].unicode() : 0;
    if (!isAsciiLetter(next) && next != u'/' && next != u'!' && next != u'?') {
      // A "<" that starts no tag is text.
      plain += u'<';
      i = lt + 1;
      continue;
    }
    qsizetype p = lt + 1;
    if (next == u'/') ++p;
    const qsizetype nameStart = p;
    while (p < n && (isAsciiLetter(html[p].unicode()) || (html[p] >= u'0' && html[p] <= u'9'))) ++p;
    const QStringView name = html.sliced(nameStart, p - nameStart);
    const qsizetype end = tagEnd(html, lt);
    i = end < n ? end + 1 : n;
    if (breaksText(name)) plain += u' ';
    if (next != u'/' && (AsciiFold::equal(name, u"script") || AsciiFold::equal(name, u"style") ||
                         AsciiFold::equal(name, u"textarea"))) {
      // Scripts and styles are never shown; a text area shows what was
      // typed into the form (an engine that sends the form back with an
      // error shows the entry there), not the engine's answer.
      const qsizetype close = findClosing(html, name, i);
      i = close < 0 ? n : close;
    }
  }
  return collapsed(HtmlEntities::Resolve(plain, true));
}

QString TResultParser::Folded(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  const char16_t* src = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = src[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
      const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, src[i + 1]));
      if (QChar::requiresSurrogates(folded)) {
        d[i] = QChar::highSurrogate(folded);
        d[i + 1] = QChar::lowSurrogate(folded);
      } else {
        d[i] = c;
        d[i + 1] = src[i + 1];
      }
      ++i;
      continue;
    }
    const char32_t folded = QChar::toCaseFolded(char32_t(c));
    d[i] = QChar::requiresSurrogates(folded) ? c : char16_t(folded);
  }
  return out;
}

qsizetype TResultParser::find(QStringView text, const QString& pattern) {
  const qsizetype m = pattern.size();
  const char16_t* pat = reinterpret_cast<const char16_t*>(pattern.constData()) - 1;  // 1-based

  m_failure.assign(static_cast<size_t>(m) + 1, 0);
  qsizetype j = 1;
  qsizetype k = 0;
  m_failure[1] = 0;
  while (j < m) {
    if (k == 0 || pat[j] == pat[k]) {
      ++j;
      ++k;
      m_failure[j] = static_cast<int>(k);
    } else {
      k = m_failure[k];
    }
  }

  const char16_t* s = text.utf16();
  const qsizetype size = text.size();
  qsizetype p = 1;
  j = 1;
  while (j <= m && p <= size) {
    ++m_steps;
    if (j == 0 || s[p - 1] == pat[j]) {
      ++p;
      ++j;
    } else {
      j = m_failure[j];
    }
  }
  return j > m ? p - 1 - m : -1;
}

bool TResultParser::findShown(QByteArrayView stream, const QString& engineName, const QString& text,
                              const QByteArray& encoding) {
  m_engineName = engineName;
  m_foundAt = -1;
  m_steps = 0;
  // A no-break space reads as a blank on both sides; white space runs are
  // one blank, as the page shows them.
  QString pattern = text;
  pattern.replace(QChar(0xA0), u' ');
  pattern = Folded(collapsed(pattern));
  if (pattern.isEmpty()) return false;

  const QString answer =
      PageEncoding::Decode(stream, encoding.isEmpty() ? PageEncoding::Detect(stream) : encoding);
  const QString shown = Folded(ShownText(answer));
  m_foundAt = find(shown, pattern);
  if (m_foundAt >= 0) return true;
  // A text written with markup or references ("<b>Danke</b>", "f&uuml;r")
  // is also looked for as the page would show it.
  if (!pattern.contains(u'<') && !pattern.contains(u'&')) return false;
  const QString shownPattern = Folded(ShownText(text));
  if (shownPattern.isEmpty() || shownPattern == pattern) return false;
  m_foundAt = find(shown, shownPattern);
  return m_foundAt >= 0;
}

bool TResultParser::FindSuccessText(QByteArrayView stream, const QString& engineName,
                                    const QString& successText, const QByteArray& encoding) {
  if (isBlank(successText)) {
    m_engineName = engineName;
    m_foundAt = -1;
    m_steps = 0;
    return true;
  }
  return findShown(stream, engineName, successText, encoding);
}

bool TResultParser::FindFailureText(QByteArrayView stream, const QString& engineName,
                                    const QString& failureText, const QByteArray& encoding) {
  if (isBlank(failureText)) {
    m_engineName = engineName;
    m_foundAt = -1;
    m_steps = 0;
    return false;
  }
  return findShown(stream, engineName, failureText, encoding);
}
