/*
 * Tokenizes HTML in one forward pass. The SetContent methods cache the text with every line break
 * as CR LF and a CR LF at the end. Execute then walks it, choosing at each position among
 * scanText, scanComment, scanTag and scanScript; these raise the handler events and record errors
 * through setError. Execute reports each recorded error after the step that set it, and stops if
 * the handler asks. Names, values and text runs pass through clean, which applies
 * TranslateEntities and NormalizeSpace according to the two flags. m_p, m_n and m_attributes hold
 * the state of one scan and are reset when it ends.
 */
#include "hpReg.h"

#include "AsciiFold.h"
#include "Cp1252.h"
#include "HtmlEntities.h"

#include <climits>
#include <cstring>

namespace {

inline bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Trims characters up to the blank at both ends.
QStringView trimmed(QStringView s) {
  // Every code unit at or below the blank counts, so control characters are trimmed too, not only
  // the four characters of isSpace.
  qsizetype b = 0;
  qsizetype e = s.size();
  const char16_t* p = s.utf16();
  while (b < e && p[b] <= u' ') ++b;
  while (e > b && p[e - 1] <= u' ') --e;
  return s.sliced(b, e - b);
}

// Names for the codes 160 to 255 in code order; makeEntityNames puts entry i at index 160 + i.
constexpr const char16_t* kLatin1Names[96] = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",   u"uml",
    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",   u"deg",    u"plusmn",
    u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot", u"cedil",  u"sup1",   u"ordm",
    u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest", u"Agrave", u"Aacute", u"Acirc",  u"Atilde",
    u"Auml",   u"Aring",  u"AElig",  u"Ccedil", u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave",
    u"Iacute", u"Icirc",  u"Iuml",   u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde",
    u"Ouml",   u"times",  u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",
    u"szlig",  u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",   u"eth",
    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide", u"oslash", u"ugrave",
    u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml",
};

std::array<QString, 256> makeEntityNames() {
  std::array<QString, 256> names;
  names[34] = QStringLiteral("quot");
  names[38] = QStringLiteral("amp");
  names[60] = QStringLiteral("lt");
  names[62] = QStringLiteral("gt");
  for (int i = 0; i < 96; ++i) names[160 + i] = QString::fromUtf16(kLatin1Names[i]);
  return names;
}

// The character a numeric reference stands for, as a browser reads it, or
// -1 when the number does not convert.
int numericReference(QStringView ref) {
  // ref is the text between "&" and ";" and starts with "#".
  qint64 value = 0;
  // A hex reference: "#x" with no digits gives -1, and so does any character that is not a hex
  // digit. Example: "#x41" gives 4*16+1 = 65.
  if (ref.size() >= 2 && (ref[1] == u'x' || ref[1] == u'X')) {
    if (ref.size() == 2) return -1;
    for (qsizetype i = 2; i < ref.size(); ++i) {
      const char16_t c = ref[i].unicode();
      int d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        return -1;
      value = value * 16 + d;
      // Stopping once the value passes 0x7FFFFFFF keeps the accumulator from overflowing, however
      // long the digit run is; such a reference then stays as written.
      if (value > 0x7FFFFFFF) return -1;
    }
  } else {
    // A lone "#" is no reference. Example: "#65" gives 6*10+5 = 65.
    if (ref.size() == 1) return -1;
    for (qsizetype i = 1; i < ref.size(); ++i) {
      const char16_t c = ref[i].unicode();
      if (c < u'0' || c > u'9') return -1;
      value = value * 10 + (c - u'0');
      if (value > 0x7FFFFFFF) return -1;
    }
  }
  // The page is decoded before it is read: every character of Unicode
  // stands for itself, 128 to 159 for the code page's characters.
  return static_cast<int>(HtmlEntities::NumericCode(static_cast<quint64>(value)));
}

// The character of a named reference (the names of HTML 4 and "apos").
int entityCode(QStringView name) {
  return HtmlEntities::NamedCode(name);
}

// Index of the first "</script>" at or after from, A to Z folded; -1 if none.
qsizetype findScriptEnd(QStringView text, qsizetype from) {
  // The 8 characters after "<" that are compared, A to Z folded; lt + 9 > n means fewer than 8
  // characters follow that "<".
  static constexpr char16_t tail[] = u"/script>";
  const qsizetype n = text.size();
  const char16_t* p = text.utf16();
  while (true) {
    const qsizetype lt = text.indexOf(u'<', from);
    if (lt < 0 || lt + 9 > n) return -1;
    bool match = true;
    for (int k = 0; k < 8; ++k) {
      if (AsciiFold::lower(p[lt + 1 + k]) != tail[k]) {
        match = false;
        break;
      }
    }
    if (match) return lt;
    // The search goes on from the next character, so a "<" that did not match is not found again.
    from = lt + 1;
  }
}

}  // namespace

// Built once, on first use, as a function-local static, and shared by every caller.
const std::array<QString, 256>& HtmlEntityNames() {
  static const std::array<QString, 256> names = makeEntityNames();
  return names;
}

QString HtmlAttributeValue(const QStringList& attributes, QStringView name) {
  for (const QString& a : attributes) {
    const qsizetype eq = a.indexOf(u'=');
    // eq == name.size() checks the name's length and also skips entries without "=", since -1
    // never equals a size; only the first match counts.
    if (eq == name.size() && AsciiFold::equal(QStringView(a).first(eq), name)) return a.mid(eq + 1);
  }
  return {};
}

bool HtmlHasAttribute(const QStringList& attributes, QStringView name) {
  for (const QString& a : attributes) {
    const qsizetype eq = a.indexOf(u'=');
    if (eq == name.size() && AsciiFold::equal(QStringView(a).first(eq), name)) return true;
  }
  return false;
}

TTokHtmlParser::TTokHtmlParser() {
  m_attributes.reserve(200);
}

QStringList TTokHtmlParser::Content() const {
  if (m_text.isEmpty()) return {};
  QStringList lines = m_text.split(QStringLiteral("\r\n"));
  // Example: splitting "a\r\nb\r\n" gives "a", "b" and ""; removing that last empty entry gives
  // back the lines.
  lines.removeLast();  // the text always ends with a line break
  return lines;
}

void TTokHtmlParser::SetContent(const QStringList& lines) {
  m_text.clear();
  qsizetype size = 0;
  // Each line adds its length plus 2 for CR LF, so the single reserve covers the whole joined
  // text.
  for (const QString& l : lines) size += l.size() + 2;
  m_text.reserve(size);
  for (const QString& l : lines) {
    m_text += l;
    m_text += u"\r\n";
  }
}

void TTokHtmlParser::SetContentText(const QString& text) {
  const qsizetype n = text.size();
  if (n == 0) {
    m_text.clear();
    return;
  }
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  // Already in the joined form (every break a CR LF, one at the end)?
  bool joined = n >= 2 && s[n - 2] == u'\r' && s[n - 1] == u'\n';
  // A CR not followed by LF, or any LF not preceded by CR, breaks the joined form; ++i skips the
  // LF of a pair. Example: "a\r\nb\r\n" is kept as it is, while "a\nb" is rebuilt.
  for (qsizetype i = 0; joined && i < n; ++i) {
    if (s[i] == u'\r') {
      if (i + 1 >= n || s[i + 1] != u'\n') joined = false;
      ++i;
    } else if (s[i] == u'\n') {
      joined = false;
    }
  }
  if (joined) {
    m_text = text;
    return;
  }
  QString out;
  // The first guess is n + n/8 + 2 units, since each lone CR or LF grows by one unit; the loop
  // doubles the buffer when fewer than 2 free units remain.
  out.resize(n + n / 8 + 2);
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  qsizetype o = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (o + 2 > out.size()) {
      out.resize(out.size() * 2 + 2);
      d = reinterpret_cast<char16_t*>(out.data());
    }
    const char16_t c = s[i];
    if (c == u'\r' || c == u'\n') {
      // A CR LF pair gives one break, and so does a lone CR or LF. Example: "a\rb\nc" becomes
      // "a\r\nb\r\nc".
      if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
      d[o++] = u'\r';
      d[o++] = u'\n';
    } else {
      d[o++] = c;
    }
  }
  // Appends the closing CR LF when the text did not end in a break, so that Content's removeLast
  // drops an empty entry and not real text.
  if (o < 2 || d[o - 2] != u'\r' || d[o - 1] != u'\n') {
    if (o + 2 > out.size()) {
      out.resize(o + 2);
      d = reinterpret_cast<char16_t*>(out.data());
    }
    d[o++] = u'\r';
    d[o++] = u'\n';
  }
  out.resize(o);
  m_text = std::move(out);
}

void TTokHtmlParser::SetContentBytes(QByteArrayView bytes) {
  // A table of the 256 code page 1252 bytes as UTF-16 units, built once; the loop then decodes
  // each byte with one lookup.
  static const auto table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = Cp1252::toUnicode(static_cast<unsigned char>(b)).unicode();
    return t;
  }();
  const qsizetype n = bytes.size();
  if (n == 0) {
    m_text.clear();
    return;
  }
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
  // Decode and turn every line break into CR LF in one pass; the buffer of
  // the last run is reused when nobody else holds it.
  m_text.resize(n + n / 8 + 2);
  char16_t* d = reinterpret_cast<char16_t*>(m_text.data());
  qsizetype cap = m_text.size();
  qsizetype o = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (o + 2 > cap) {
      // Doubling keeps the number of reallocations logarithmic in the input size. d must be
      // re-read after each resize, because the buffer may move.
      m_text.resize(cap * 2);
      cap = m_text.size();
      d = reinterpret_cast<char16_t*>(m_text.data());
    }
    const unsigned char c = s[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
      d[o++] = u'\r';
      d[o++] = u'\n';
    } else {
      d[o++] = table[c];
    }
  }
  if (o < 2 || d[o - 2] != u'\r' || d[o - 1] != u'\n') {
    if (o + 2 > cap) {
      m_text.resize(o + 2);
      d = reinterpret_cast<char16_t*>(m_text.data());
    }
    d[o++] = u'\r';
    d[o++] = u'\n';
  }
  m_text.resize(o);
}

QString TTokHtmlParser::TranslateEntities(QStringView text) {
  // Without any "&" the text is copied as it is.
  qsizetype amp = text.indexOf(u'&');
  if (amp < 0) return text.toString();
  const qsizetype n = text.size();
  QString out;
  out.reserve(n);
  out.append(text.first(amp));
  qsizetype semi = -1;  // the next ";" after the current "&", cached while ahead
  qsizetype i = amp;
  while (i < n) {
    // i stands on a "&".
    if (semi <= i) {
      // With no ";" anywhere behind this "&", the rest cannot hold a reference and is copied
      // unchanged.
      semi = text.indexOf(u';', i + 1);
      if (semi < 0) {
        out.append(text.sliced(i));
        return out;
      }
    }
    // A reference is the text between the "&" and the nearest ";". Example: in "a & b &amp;" the
    // first "&" meets another "&" before the ";", so "& b " is copied and the scan resumes at the
    // second "&", which gives "&".
    const qsizetype next = text.sliced(i + 1, semi - i - 1).indexOf(u'&');
    if (next >= 0) {
      // Another "&" before the ";": this one is plain text.
      out.append(text.sliced(i, next + 1));
      i = i + 1 + next;
      continue;
    }
    const QStringView ref = text.sliced(i + 1, semi - i - 1);
    int code = -1;
    if (!ref.isEmpty() && ref[0] == u'#') {
      code = numericReference(ref);
    } else {
      code = entityCode(ref);
    }
    // An unknown name or an unconvertible number is kept verbatim, ";" included.
    if (code < 0) {
      out.append(text.sliced(i, semi - i + 1));
    } else if (code > 0xFFFF) {
      out.append(QChar(QChar::highSurrogate(static_cast<uint>(code))));
      out.append(QChar(QChar::lowSurrogate(static_cast<uint>(code))));
    } else {
      out.append(QChar(static_cast<char16_t>(code)));
    }
    i = semi + 1;
    // Copies the plain text up to the next "&" in one piece.
    const qsizetype a = text.indexOf(u'&', i);
    if (a < 0) {
      out.append(text.sliced(i));
      return out;
    }
    out.append(text.sliced(i, a - i));
    i = a;
  }
  return out;
}

QString TTokHtmlParser::NormalizeSpace(QStringView text) {
  const qsizetype n = text.size();
  const char16_t* s = text.utf16();
  // The output never grows, so n units suffice; the resize trims the string to what was kept.
  QString out(n, Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  qsizetype o = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = s[i];
    // Only blanks count for the two-character test, so tabs and line breaks are dropped only at
    // the start. Example: "  a   b" gives "a  b", and "a\t\tb" stays unchanged.
    if (isSpace(c) && (o == 0 || (o >= 2 && d[o - 1] == u' ' && d[o - 2] == u' '))) continue;
    d[o++] = c;
  }
  out.resize(o);
  return out;
}

QString TTokHtmlParser::CleanText(QStringView text) const {
  QString storage;
  const QStringView v = clean(text, storage);
  // When clean returned a view of storage, storage already holds the result and is returned
  // without another copy; otherwise the view is of the input and gets copied.
  if (!storage.isNull() && v.utf16() == reinterpret_cast<const char16_t*>(storage.constData()))
    return storage;
  return v.toString();
}

// Cleans a token; returns the text itself when nothing changes, else a view
// of storage.
QStringView TTokHtmlParser::clean(QStringView text, QString& storage) const {
  QStringView v = text;
  if (m_translate && v.contains(u'&')) {
    storage = TranslateEntities(v);
    v = storage;
  }
  if (m_normalize && !v.isEmpty()) {
    // Only rebuild when something would be dropped.
    const char16_t* s = v.utf16();
    // Finds whether NormalizeSpace would drop anything. Until its first drop its output equals the
    // input, so testing the input with the same rule gives the exact answer.
    bool drop = isSpace(s[0]);
    for (qsizetype i = 2; !drop && i < v.size(); ++i)
      drop = isSpace(s[i]) && s[i - 1] == u' ' && s[i - 2] == u' ';
    if (drop) {
      storage = NormalizeSpace(v);
      v = storage;
    }
  }
  return v;
}

void TTokHtmlParser::Execute() {
  // The local copy keeps m_p pointing at live data even if a handler replaces m_text during the
  // scan.
  const QString text = m_text;  // a handler may set new content meanwhile
  m_p = reinterpret_cast<const char16_t*>(text.constData());
  m_n = text.size();
  Mode mode = Mode::Normal;
  qsizetype pos = 0;
  while (pos < m_n) {
    m_attributes.clear();
    m_error = 0;
    const qsizetype before = pos;
    const Mode modeBefore = mode;
    // Script mode takes the next step whatever the character. Otherwise "<!--" starts a comment,
    // any other "<" a tag, and anything else a text run.
    if (mode == Mode::Script)
      pos = scanScript(pos, mode);
    else if (m_p[pos] != u'<')
      pos = scanText(pos);
    else if (pos + 3 < m_n && m_p[pos + 1] == u'!' && m_p[pos + 2] == u'-' && m_p[pos + 3] == u'-')
      pos = scanComment(pos, false);
    else
      pos = scanTag(pos, mode);
    // Every step moves forward or switches out of the script mode; make sure
    // of it whatever the input.
    if (pos <= before && !(modeBefore == Mode::Script && mode == Mode::Normal)) pos = before + 1;
    // Errors are reported after the step that set them, one per step. An abort ends the scan and
    // clears the scan state just as a normal end does.
    if (m_error != 0) {
      const int error = m_error;
      m_error = 0;
      if (OnError) {
        bool abort = false;
        // posError is the 1-based position given to setError, clamped to int.
        OnError(*this, error, static_cast<int>(qMin<qsizetype>(m_errorPos, INT_MAX)), abort);
        if (abort) {
          m_attributes.clear();
          m_p = nullptr;
          m_n = 0;
          return;
        }
      }
    }
  }
  // The text ended right behind a script tag.
  if (mode == Mode::Script && OnError) {
    bool abort = false;
    OnError(*this, 6, static_cast<int>(qMin<qsizetype>(m_n + 1, INT_MAX)), abort);
  }
  m_attributes.clear();
  m_p = nullptr;
  m_n = 0;
}

qsizetype TTokHtmlParser::scanText(qsizetype pos) {
  const QStringView all(m_p, m_n);
  qsizetype end = all.indexOf(u'<', pos);
  // A text run reaches up to the next "<" or to the end of the text.
  if (end < 0) end = m_n;
  const QStringView run = all.sliced(pos, end - pos);
  const qsizetype gt = run.indexOf(u'>');
  if (gt >= 0) {
    // A ">" in the run makes the whole run an error 5 at that ">"'s 1-based position; the run is
    // skipped without events.
    setError(5, pos + gt + 1);
    return end;
  }
  qsizetype len = run.size();
  // One trailing line break (CR LF, LF or CR) is not part of the run, so the break after a tag
  // line gives no empty run.
  if (len > 0 && run[len - 1] == u'\n') {
    --len;
    if (len > 0 && run[len - 1] == u'\r') --len;
  } else if (len > 0 && run[len - 1] == u'\r') {
    --len;
  }
  if (len > 0) {
    const QStringView block = run.first(len);
    if (OnBlock) OnBlock(*this, block);
    if (OnText) {
      QString storage;
      // OnBlock got the run raw; OnText gets it trimmed and cleaned, and only when something
      // remains.
      const QStringView t = clean(trimmed(block), storage);
      if (!t.isEmpty()) OnText(*this, t);
    }
  }
  return end;
}

qsizetype TTokHtmlParser::scanComment(qsizetype pos, bool inScript) {
  const QStringView all(m_p, m_n);
  const qsizetype inner = pos + 4;
  qsizetype from = inner;
  while (true) {
    // Looks for "--" followed by optional further dashes, white space and ">". A "--" not closed
    // that way belongs to the body, and the search goes on behind it.
    const qsizetype dashes = all.indexOf(u"--", from);
    if (dashes < 0) {
      // No "--" at all: error 2, and the rest of the text is consumed.
      setError(2, m_n + 1);
      return m_n;
    }
    qsizetype p = dashes;
    while (p < m_n - 1 && m_p[p] == u'-') ++p;  // the last character is not examined
    while (p < m_n && isSpace(m_p[p])) ++p;
    // The dashes and spaces reach the end with no ">": error 1.
    if (p >= m_n) {
      setError(1, m_n + 1);
      return m_n;
    }
    if (m_p[p] != u'>') {
      from = p;
      continue;
    }
    if (OnBlock) OnBlock(*this, all.sliced(pos, p - pos + 1));
    // The body runs from behind "<!--" to the first dash of the closing run. Example: "<!-- x
    // --->" gives " x ".
    const QStringView body = all.sliced(inner, dashes - inner);
    if (inScript) {
      if (OnScript) OnScript(*this, body);
    } else if (OnComment) {
      OnComment(*this, body);
    }
    ++p;
    // A CR (with its LF) right after ">" is swallowed, so the line break of a comment line makes
    // no text run.
    if (p < m_n && m_p[p] == u'\r') {
      ++p;
      if (p < m_n && m_p[p] == u'\n') ++p;
    }
    return p;
  }
}

// Reads an attribute list from p up to ">" or an empty name; returns where it
// stopped, or -1 when the text ended inside it. With collect set, every
// complete attribute is added to the list, cleaned. outsideLt, when given,
// gets the position of the first "<" read outside a quoted value (-1: none).
qsizetype TTokHtmlParser::readAttributes(qsizetype p, bool collect, qsizetype* outsideLt) {
  const QStringView all(m_p, m_n);
  auto noteLt = [&](qsizetype from, qsizetype to) {
    if (!outsideLt || *outsideLt >= 0 || to <= from) return;
    const qsizetype lt = all.sliced(from, to - from).indexOf(u'<');
    if (lt >= 0) *outsideLt = from + lt;
  };
  if (outsideLt) *outsideLt = -1;
  while (true) {
    while (p < m_n && isSpace(m_p[p])) ++p;
    if (p >= m_n) return -1;
    const qsizetype nameBegin = p;
    while (p < m_n && !isSpace(m_p[p]) && m_p[p] != u'=' && m_p[p] != u'>') ++p;
    noteLt(nameBegin, p);
    if (p >= m_n) return -1;
    // An empty name happens at ">" or at an "=" with nothing before it; the caller looks for the
    // ">" from that point.
    if (p == nameBegin) return p;  // an empty name ends the list
    const qsizetype nameEnd = p;
    while (p < m_n && isSpace(m_p[p])) ++p;
    if (p >= m_n) return -1;
    // A name without "=" is dropped, and the loop reads the next token as a new name.
    if (m_p[p] != u'=') continue;  // a name without value is dropped
    ++p;
    while (p < m_n && isSpace(m_p[p])) ++p;
    if (p >= m_n) return -1;
    qsizetype valueBegin;
    qsizetype valueEnd;
    const char16_t quote = m_p[p];
    if (quote == u'"' || quote == u'\'') {
      valueBegin = p + 1;
      // A quoted value ends at the next matching quote and may hold blanks, ">" and "<". Without
      // the closing quote, the text ended inside the tag.
      valueEnd = all.indexOf(QChar(quote), valueBegin);
      if (valueEnd < 0) return -1;
      p = valueEnd + 1;
    } else {
      valueBegin = p;
      while (p < m_n && !isSpace(m_p[p]) && m_p[p] != u'>') ++p;
      if (p >= m_n) return -1;
      valueEnd = p;
      // Only unquoted names and values are checked for "<"; quoted values are data.
      noteLt(valueBegin, valueEnd);
    }
    if (collect) {
      QString s1;
      QString s2;
      const QStringView name = clean(all.sliced(nameBegin, nameEnd - nameBegin), s1);
      const QStringView value = clean(all.sliced(valueBegin, valueEnd - valueBegin), s2);
      // Builds the entry "name=value" in one allocation from the two cleaned views; s1 and s2 keep
      // those views alive until the copy is made.
      QString entry(name.size() + 1 + value.size(), Qt::Uninitialized);
      QChar* d = entry.data();
      memcpy(static_cast<void*>(d), name.utf16(), name.size() * sizeof(QChar));
      d[name.size()] = u'=';
      memcpy(static_cast<void*>(d + name.size() + 1), value.utf16(), value.size() * sizeof(QChar));
      m_attributes.append(std::move(entry));
    }
  }
}

qsizetype TTokHtmlParser::scanTag(qsizetype pos, Mode& mode) {
  const QStringView all(m_p, m_n);
  qsizetype p = pos + 1;
  while (p < m_n && isSpace(m_p[p])) ++p;
  if (p >= m_n) {
    setError(1, m_n + 1);
    return m_n;
  }
  // A "!" right behind "<" (a "<!--" comment went to scanComment instead) makes a document-type
  // tag. Its text runs to the first ">" and it has no attribute list.
  const bool dtd = m_p[p] == u'!';
  const qsizetype nameBegin = dtd ? p + 1 : p;
  qsizetype nameEnd;
  qsizetype close;             // position of the closing ">"
  qsizetype attributeLt = -1;  // first "<" of the attribute list outside quoted values
  if (dtd) {
    close = all.indexOf(u'>', nameBegin);
    if (close < 0) {
      setError(1, m_n + 1);
      return m_n;
    }
    nameEnd = close;
  } else {
    while (p < m_n && !isSpace(m_p[p]) && m_p[p] != u'>') ++p;
    if (p >= m_n) {
      setError(1, m_n + 1);
      return m_n;
    }
    nameEnd = p;
    if (nameEnd > nameBegin) {
      // This first pass reads the list only to find where it ends and whether it holds a stray
      // "<"; the entries are collected later, only for a complete tag.
      p = readAttributes(p, false, &attributeLt);
      if (p < 0) {
        setError(1, m_n + 1);
        return m_n;
      }
    }
    // A tag named exactly "script", A to Z folded, switches to script mode; "/script" does not.
    if (nameEnd - nameBegin == 6 && AsciiFold::equal(all.sliced(nameBegin, 6), u"script"))
      mode = Mode::Script;
    // The ">" is searched from where the list stopped, so a ">" inside a quoted value does not
    // close the tag.
    close = all.indexOf(u'>', p);
    if (close < 0) {
      setError(1, m_n + 1);
      return m_n;
    }
  }
  // A "<" outside quoted values: in the name, in the attribute list read
  // unquoted, or between where the list stopped and the ">". Quoted values
  // may hold it ("onsubmit='return a<b'", placeholder="<your url>").
  qsizetype inner = -1;
  if (dtd) {
    // For a document-type tag, any "<" between the opening "<" and the ">" counts.
    inner = all.sliced(pos + 1, close - pos - 1).indexOf(u'<');
    if (inner >= 0) inner += pos + 1;
  } else {
    const qsizetype inName = all.sliced(pos + 1, nameEnd - pos - 1).indexOf(u'<');
    // Without a name no list was read, so the rest starts at the name's end.
    const qsizetype listEnd = nameEnd > nameBegin ? p : nameEnd;
    const qsizetype inRest = all.sliced(listEnd, close - listEnd).indexOf(u'<');
    if (inName >= 0)
      inner = pos + 1 + inName;
    else if (attributeLt >= 0)
      inner = attributeLt;
    else if (inRest >= 0)
      inner = listEnd + inRest;
  }
  // Example: "<a <b>" gives error 4 at position 4, the second "<". The tag raises no events, and
  // the scan resumes at its ">", where the next text run reports error 5.
  if (inner >= 0) {
    // Read on from where the tag reading stopped, as text.
    setError(4, inner + 1);
    return close;
  }
  if (OnBlock) OnBlock(*this, all.sliced(pos, close - pos + 1));
  if (dtd) {
    if (OnDTDTag) {
      QString s;
      OnDTDTag(*this, clean(all.sliced(nameBegin, nameEnd - nameBegin), s));
    }
  } else if (OnTag) {
    // The list is built only for a complete tag: a broken one costs no text.
    if (nameEnd > nameBegin) readAttributes(nameEnd, true);
    // The attribute list stays in m_attributes for the event; Execute clears it at the next step.
    QString s;
    OnTag(*this, clean(all.sliced(nameBegin, nameEnd - nameBegin), s), m_attributes);
  }
  qsizetype next = close + 1;
  // As with comments, a CR LF right after ">" is skipped so that it starts no text run.
  if (next < m_n && m_p[next] == u'\r') {
    ++next;
    if (next < m_n && m_p[next] == u'\n') ++next;
  }
  return next;
}

qsizetype TTokHtmlParser::scanScript(qsizetype pos, Mode& mode) {
  const QStringView all(m_p, m_n);
  qsizetype p = pos;
  while (p < m_n && isSpace(m_p[p])) ++p;
  // Only white space is left after a script tag: error 6, and back to normal mode.
  if (p >= m_n) {
    setError(6, m_n + 1);
    mode = Mode::Normal;
    return m_n;
  }
  // A script body that starts, after white space, with "<!--" is read as a comment, and its body
  // goes to OnScript.
  if (p + 3 < m_n && m_p[p] == u'<' && m_p[p + 1] == u'!' && m_p[p + 2] == u'-' && m_p[p + 3] == u'-') {
    mode = Mode::Normal;
    return scanComment(p, true);
  }
  // The body ends at the first "</script>", A to Z folded, even one inside a string of the script.
  const qsizetype end = findScriptEnd(all, p);
  if (end < 0) {
    setError(6, m_n + 1);
    mode = Mode::Normal;
    return m_n;
  }
  // The body starts at pos, so its leading white space is kept. The "</script>" itself is read
  // next as an ordinary tag in normal mode.
  const QStringView body = all.sliced(pos, end - pos);
  if (OnBlock) OnBlock(*this, body);
  if (OnScript) OnScript(*this, body);
  mode = Mode::Normal;
  return end;
}
