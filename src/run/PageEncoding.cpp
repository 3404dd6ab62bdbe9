/*
 * Maps encoding labels to the web's canonical names, finds the encoding a page is read in, picks
 * the one a form sends in, and converts text both ways. Canonical is the lookup that Detect, the
 * META prescan and ForForm all go through. Detect tries, in order, a byte-order mark, the
 * Content-Type charset, a META charset in the first 8192 bytes, and a UTF-8 check, falling back to
 * Cp1252Name. Decode and Encode handle windows-1252, x-user-defined, replacement and UTF-16
 * themselves and pass every other name to a Qt converter. Encode writes a character the target
 * cannot hold as an "&#N;" reference.
 */
#include "PageEncoding.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

#include "AsciiFold.h"
#include "Cp1252.h"

namespace PageEncoding {

namespace {

// How far into a page a META charset is looked for: browsers look at the
// first 1024 bytes and on through the page's head; older pages put it lower,
// after long comments.
constexpr qsizetype kMetaScan = 8192;

// These spell the canonical names exactly as kEncodings does, so that they compare equal to what
// Canonical returns.
const QByteArray kUtf16Le = QByteArrayLiteral("UTF-16LE");
const QByteArray kUtf16Be = QByteArrayLiteral("UTF-16BE");
const QByteArray kUserDefined = QByteArrayLiteral("x-user-defined");
const QByteArray kReplacement = QByteArrayLiteral("replacement");
const QByteArray kIso2022Jp = QByteArrayLiteral("ISO-2022-JP");

// The web's encodings with their labels (the table browsers share).
struct EncodingLabels {
  // name is what Canonical returns for any of the lower-case labels beside it.
  const char* name;
  std::initializer_list<const char*> labels;
};

// Every label is written in lower case, because Canonical lower-cases its input before the lookup.
// A label listed under two entries would map to the later one, since the table build uses insert.
const EncodingLabels kEncodings[] = {
    {"UTF-8", {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987",
      "l2", "latin2"}},
    {"ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988",
      "l3", "latin3"}},
    {"ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988",
      "l4", "latin4"}},
    {"ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
      "iso_8859-5:1988"}},
    {"ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
      "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6",
      "iso_8859-6:1987"}},
    {"ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
      "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
      "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
    {"ISO-8859-8-I", {"csiso88598i", "iso-8859-8-i", "logical"}},
    {"ISO-8859-10", {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", {"iso-8859-16"}},
    {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {"KOI8-U", {"koi8-ru", "koi8-u"}},
    {"macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"windows-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
    {"windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
    {"windows-1252",
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
      "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
      "x-cp1252"}},
    {"windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
    {"windows-1254",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
    {"windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
    {"windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
    {"windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
    {"x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {"GBK",
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
      "x-gbk"}},
    {"gb18030", {"gb18030"}},
    {"Big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
    {"Shift_JIS",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {"EUC-KR",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
      "ksc5601", "ksc_5601", "windows-949"}},
    {"replacement",
     {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {"UTF-16BE", {"unicodefffe", "utf-16be"}},
    {"UTF-16LE", {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {"x-user-defined", {"x-user-defined"}},
};

const QHash<QByteArray, QByteArray>& labelTable() {
  // The table is built once, on the first call, as a function-local static; after that it is only
  // read.
  static const QHash<QByteArray, QByteArray> table = [] {
    QHash<QByteArray, QByteArray> t;
    for (const EncodingLabels& e : kEncodings)
      for (const char* label : e.labels) t.insert(QByteArray(label), QByteArray(e.name));
    return t;
  }();
  return table;
}

// The converter that writes an encoding of the web: the one of the same
// name, but where the web's encoding is a vendor's superset of the name.
const char* encoderName(const QByteArray& name) {
  // The returned pointer for any other name points into name's own data, so it is valid only while
  // name lives.
  if (name == "EUC-KR") return "windows-949";
  if (name == "Shift_JIS") return "windows-31j";
  if (name == "ISO-8859-8-I") return "ISO-8859-8";
  return name.constData();
}

// The converter that reads it (Big5 pages are read with the Hong Kong
// supplement, as browsers read them).
const char* decoderName(const QByteArray& name) {
  // Other names fall through to encoderName, so Shift_JIS and EUC-KR pages are also read with the
  // vendor supersets.
  if (name == "Big5") return "Big5-HKSCS";
  return encoderName(name);
}

bool isAsciiSpace(char c) {
  // These are the five ASCII white space bytes of HTML; a vertical tab is not among them.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

QByteArray lowered(QByteArrayView text) {
  QByteArray out(text.data(), text.size());
  for (char& c : out) c = AsciiFold::lowerByte(c);
  return out;
}

bool isUtf16(const QByteArray& name) {
  return name == kUtf16Le || name == kUtf16Be;
}

// The charset parameter of a Content-Type value ("text/html; charset=utf-8").
QByteArray contentTypeCharset(QByteArrayView contentType) {
  // The search runs on a lower-cased copy, so the result is lower case. For 'text/html;
  // charset="UTF-8"' the quote at 19 is skipped, the value runs from 20 to the closing quote at
  // 25, and the result is "utf-8".
  const QByteArray low = lowered(contentType);
  qsizetype at = low.indexOf("charset");
  while (at >= 0) {
    qsizetype p = at + 7;
    while (p < low.size() && (low[p] == ' ' || low[p] == '\t')) ++p;
    // A "charset" that has no "=" after it (as inside another word) is passed over, and the search
    // goes on 7 bytes later.
    if (p < low.size() && low[p] == '=') {
      ++p;
      while (p < low.size() && (low[p] == ' ' || low[p] == '\t')) ++p;
      const char quote = p < low.size() && (low[p] == '"' || low[p] == '\'') ? low[p] : 0;
      if (quote) ++p;
      qsizetype end = p;
      while (end < low.size() && low[end] != ';' && low[end] != ' ' && low[end] != quote) ++end;
      return low.mid(p, end - p);
    }
    at = low.indexOf("charset", at + 7);
  }
  return {};
}

// ---- the scan a browser makes for a META charset before it reads a page

struct Attribute {
  QByteArray name, value;
};

// Reads the next attribute of a tag at pos; false at the tag's end (pos then
// stands on its ">", or at the end of the bytes).
bool nextAttribute(QByteArrayView s, qsizetype& pos, Attribute& a) {
  const qsizetype n = s.size();
  while (pos < n && (isAsciiSpace(s[pos]) || s[pos] == '/')) ++pos;
  if (pos >= n || s[pos] == '>') return false;
  a.name.clear();
  a.value.clear();
  // The name.
  while (true) {
    if (pos >= n) return true;
    const char c = s[pos];
    // An '=' ends the name only when the name has at least one byte; a leading '=' becomes part of
    // the name.
    if (c == '=' && !a.name.isEmpty()) {
      ++pos;
      break;
    }
    // After white space, a next byte other than '=' means the attribute has no value, and pos is
    // left on the next name.
    if (isAsciiSpace(c)) {
      while (pos < n && isAsciiSpace(s[pos])) ++pos;
      if (pos >= n || s[pos] != '=') return true;
      ++pos;
      break;
    }
    if (c == '/' || c == '>') return true;
    a.name += AsciiFold::lowerByte(c);
    ++pos;
  }
  // The value.
  while (pos < n && isAsciiSpace(s[pos])) ++pos;
  if (pos >= n) return true;
  const char first = s[pos];
  // A quoted value may hold white space and '>'. An unclosed quote takes the rest of the bytes.
  if (first == '"' || first == '\'') {
    ++pos;
    while (pos < n && s[pos] != first) a.value += AsciiFold::lowerByte(s[pos++]);
    if (pos < n) ++pos;
    return true;
  }
  // An '=' followed directly by '>' gives an empty value, and pos stays on '>' so that the next
  // call ends the tag.
  if (first == '>') return true;
  while (pos < n && !isAsciiSpace(s[pos]) && s[pos] != '>') a.value += AsciiFold::lowerByte(s[pos++]);
  return true;
}

// The charset named in a META's content ("text/html; charset=x").
QByteArray charsetOfContent(const QByteArray& content) {
  // The content comes from nextAttribute already lower-cased, so "charset" matches in any case.
  // For "text/html; charset=iso-8859-1" the result is "iso-8859-1". A quoted value with no closing
  // quote gives empty.
  qsizetype p = 0;
  const qsizetype n = content.size();
  while (true) {
    const qsizetype at = content.indexOf("charset", p);
    if (at < 0) return {};
    p = at + 7;
    while (p < n && isAsciiSpace(content[p])) ++p;
    // A "charset" without '=' is passed over, and the search resumes after it.
    if (p >= n || content[p] != '=') continue;
    ++p;
    while (p < n && isAsciiSpace(content[p])) ++p;
    if (p >= n) return {};
    const char c = content[p];
    if (c == '"' || c == '\'') {
      const qsizetype end = content.indexOf(c, p + 1);
      return end < 0 ? QByteArray() : content.mid(p + 1, end - p - 1);
    }
    qsizetype end = p;
    while (end < n && !isAsciiSpace(content[end]) && content[end] != ';') ++end;
    return content.mid(p, end - p);
  }
}

// Walks the bytes as a browser's prescan does. It returns the canonical name from the first META
// that declares a usable charset, else empty.
QByteArray prescan(QByteArrayView s) {
  const qsizetype n = s.size();
  qsizetype pos = 0;
  const auto startsWith = [&](qsizetype at, const char* text) {
    const qsizetype len = qsizetype(std::strlen(text));
    if (at + len > n) return false;
    for (qsizetype i = 0; i < len; ++i)
      if (AsciiFold::lowerByte(s[at + i]) != text[i]) return false;
    return true;
  };
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (pos < n) {
    if (startsWith(pos, "<!--")) {
      // A comment ends at the first "-->" behind its "<" ("<!-->" too).
      qsizetype p = pos + 2;
      while (p + 2 < n && !(s[p] == '-' && s[p + 1] == '-' && s[p + 2] == '>')) ++p;
      pos = p + 3;
      continue;
    }
    if (startsWith(pos, "<meta") && pos + 5 < n && (isAsciiSpace(s[pos + 5]) || s[pos + 5] == '/')) {
      // This skips "<meta" and the separator after it.
      pos += 6;
      // An attribute given twice counts only the first time.
      QList<QByteArray> seen;
      bool gotPragma = false;
      // A charset attribute needs no http-equiv, whereas a charset found in content needs
      // http-equiv="content-type".
      int needPragma = -1;  // unknown, 0 no, 1 yes
      QByteArray charset;
      bool charsetSet = false;
      Attribute a;
      while (nextAttribute(s, pos, a)) {
        if (seen.contains(a.name)) continue;
        seen << a.name;
        if (a.name == "http-equiv") {
          if (a.value == "content-type") gotPragma = true;
        } else if (a.name == "content") {
          // A charset attribute replaces a charset taken from content. A content that comes after
          // any charset is ignored.
          if (!charsetSet) {
            const QByteArray named = charsetOfContent(a.value);
            if (!named.isEmpty()) {
              charset = Canonical(named);
              charsetSet = true;
              needPragma = 1;
            }
          }
        } else if (a.name == "charset") {
          charset = Canonical(a.value);
          charsetSet = true;
          needPragma = 0;
        }
      }
      if (needPragma < 0 || (needPragma == 1 && !gotPragma) || charset.isEmpty()) continue;
      // A UTF-16 label found by this byte scan is read as UTF-8, and x-user-defined as
      // windows-1252.
      if (isUtf16(charset)) return Utf8Name;
      if (charset == kUserDefined) return Cp1252Name;
      return charset;
    }
    // A tag starts with '<' followed by a letter, or by '/' and a letter. Its name is skipped to
    // white space or '>', then its attributes are read and dropped, and ++pos steps over the '>'.
    if (s[pos] == '<' && pos + 1 < n &&
        (isLetter(s[pos + 1]) || (s[pos + 1] == '/' && pos + 2 < n && isLetter(s[pos + 2])))) {
      // Another tag: its name and attributes are skipped (a quoted value may
      // hold anything).
      while (pos < n && !isAsciiSpace(s[pos]) && s[pos] != '>') ++pos;
      Attribute a;
      while (nextAttribute(s, pos, a)) {
      }
      ++pos;
      continue;
    }
    // Declarations, processing instructions and a "</" without a letter after it run to the next
    // '>'. With none, the scan ends.
    if (startsWith(pos, "<!") || startsWith(pos, "</") || startsWith(pos, "<?")) {
      const qsizetype end = s.sliced(pos).indexOf('>');
      pos = end < 0 ? n : pos + end + 1;
      continue;
    }
    ++pos;
  }
  return {};
}

void appendReference(QByteArray& out, char32_t ch) {
  // A decimal reference: U+20AC becomes "&#8364;".
  out += "&#";
  out += QByteArray::number(static_cast<uint>(ch));
  out += ';';
}

// ISO-2022-JP: the value ends in the ASCII state, as a browser's encoder
// leaves it.
void endInAscii(QByteArray& out) {
  // Only the last escape counts: unless it is ESC ( B, one is appended. Output with no escape is
  // left as is.
  const qsizetype esc = out.lastIndexOf('\x1B');
  if (esc >= 0 && out.mid(esc, 3) != "\x1B(B") out += "\x1B(B";
}

// This is the inverse of Decode's x-user-defined mapping. U+F7A9 gives byte 0xA9; ASCII passes
// unchanged, and every other code point becomes a reference.
QByteArray encodeUserDefined(const QString& text) {
  QByteArray out;
  const QList<uint> points = text.toUcs4();
  for (const uint cp : points) {
    if (cp < 0x80)
      out += static_cast<char>(cp);
    else if (cp >= 0xF780 && cp <= 0xF7FF)
      out += static_cast<char>(cp - 0xF780 + 0x80);
    else
      appendReference(out, cp);
  }
  return out;
}

}  // namespace

QByteArray Canonical(QByteArrayView label) {
  // Lower-cases, trims ASCII white space, then looks the label up. " Latin1 " gives
  // "windows-1252"; a blank or unknown label gives empty.
  QByteArray low = lowered(label);
  // White space around a label does not count.
  qsizetype b = 0;
  qsizetype e = low.size();
  while (b < e && isAsciiSpace(low[b])) ++b;
  while (e > b && isAsciiSpace(low[e - 1])) --e;
  low = low.mid(b, e - b);
  if (low.isEmpty()) return {};
  return labelTable().value(low);
}

// True only when at least one multi-byte sequence is met and no sequence is invalid. Pure ASCII
// gives false.
bool IsUtf8BeyondAscii(QByteArrayView bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  bool beyond = false;
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    char32_t cp = 0;
    // Starting at 0xC2 rejects overlong two-byte forms. 0xC0, 0xC1, 0xF5 to 0xFF and lone
    // continuation bytes fall to the else branch.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    qsizetype j = 1;
    for (; j <= more && i + j < n; ++j) {
      if ((s[i + j] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    // A lone "\xC3" at the end of the bytes returns true here even when no earlier sequence was
    // seen.
    if (j <= more) return true;  // a last sequence cut short, as in an answer cut at its size limit
    // This rejects overlong three- and four-byte forms, surrogates and anything above U+10FFFF.
    // "\xE0\x80\x80" decodes to 0 and fails.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    beyond = true;
    i += more + 1;
  }
  return beyond;
}

QByteArray MetaCharset(QByteArrayView body) {
  // Only the first kMetaScan bytes are scanned; a shorter body is scanned whole.
  return prescan(body.first(qMin(body.size(), kMetaScan)));
}

QByteArray Detect(QByteArrayView body, QByteArrayView contentType) {
  // A byte-order mark wins over every label, as in a browser.
  if (body.size() >= 3 && body.first(3) == QByteArrayView("\xEF\xBB\xBF")) return Utf8Name;
  if (body.size() >= 2 && body.first(2) == QByteArrayView("\xFE\xFF")) return kUtf16Be;
  if (body.size() >= 2 && body.first(2) == QByteArrayView("\xFF\xFE")) return kUtf16Le;
  // An unknown or missing Content-Type label falls through to the META scan. A UTF-16 label here
  // is returned as is, unlike one from META.
  QByteArray name = Canonical(contentTypeCharset(contentType));
  if (!name.isEmpty()) return name;
  name = MetaCharset(body);
  if (!name.isEmpty()) return name;
  return IsUtf8BeyondAscii(body) ? Utf8Name : Cp1252Name;
}

QByteArray ForForm(const QString& acceptCharset, const QByteArray& pageEncoding) {
  // Compiled once: a pattern made per call costs more than the form it reads.
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  // accept-charset labels are split on white space and commas. The first one Canonical knows wins,
  // so "foo, ISO-8859-1" gives windows-1252.
  const QStringList labels = acceptCharset.split(separators, Qt::SkipEmptyParts);
  const auto forSending = [](const QByteArray& name) {
    // A form never sends UTF-16 (nor the replacement encoding): browsers
    // send UTF-8 instead.
    return isUtf16(name) || name == kReplacement ? Utf8Name : name;
  };
  for (const QString& label : labels) {
    // toLatin1 turns a character outside Latin-1 into '?', so such a label matches nothing.
    const QByteArray name = Canonical(label.toLatin1());
    if (!name.isEmpty()) return forSending(name);
  }
  // With no known label and no page encoding, the form sends windows-1252.
  if (pageEncoding.isEmpty()) return Cp1252Name;
  return forSending(pageEncoding);
}

QString Decode(QByteArrayView bytes, const QByteArray& encoding) {
  // An empty name and windows-1252 both go through Cp1252.
  if (encoding.isEmpty() || encoding == Cp1252Name) return Cp1252::toUnicode(bytes.data(), bytes.size());
  if (encoding == kUserDefined) {
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      // Bytes 0x80 to 0xFF map to U+F780 to U+F7FF, which encodeUserDefined maps back.
      out += QChar(b < 0x80 ? char16_t(b) : char16_t(0xF780 + b - 0x80));
    }
    return out;
  }
  // A non-empty input becomes a single U+FFFD; an empty input gives an empty string.
  if (encoding == kReplacement) return bytes.isEmpty() ? QString() : QString(QChar(0xFFFD));
  QStringDecoder decoder(decoderName(encoding));
  // A name Qt has no converter for is read as windows-1252.
  if (!decoder.isValid()) return Cp1252::toUnicode(bytes.data(), bytes.size());
  return decoder.decode(bytes);
}

QByteArray Encode(const QString& text, const QByteArray& encoding) {
  // UTF-8, replacement and both UTF-16 names are all written as UTF-8.
  if (encoding == Utf8Name || encoding == kReplacement || isUtf16(encoding)) {
    // Lone surrogates have no UTF-8 form; browsers send U+FFFD.
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
      // A valid pair is stepped over whole. Only an unpaired half becomes U+FFFD.
      if (clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
        ++i;
      else if (clean[i].isSurrogate())
        clean[i] = QChar(0xFFFD);
    }
    return clean.toUtf8();
  }
  if (encoding == kUserDefined) return encodeUserDefined(text);
  QByteArray out;
  const bool cp1252 = encoding.isEmpty() || encoding == Cp1252Name;
  if (cp1252) {
    out.reserve(text.size());
    const QList<uint> points = text.toUcs4();
    for (const uint cp : points) {
      // A negative byteOf result means windows-1252 has no byte for the code point, so a reference
      // is written instead.
      const int b = Cp1252::byteOf(cp);
      if (b >= 0)
        out += static_cast<char>(b);
      else
        appendReference(out, cp);
    }
    return out;
  }
  const bool iso2022 = encoding == kIso2022Jp;
  const char* converter = encoderName(encoding);
  {
    // The whole text is tried in one converter first; when nothing fails, that output is the
    // result.
    QStringEncoder whole(converter);
    if (!whole.isValid()) {
      // A converter this system lacks: ASCII as it is, the rest as references.
      const QList<uint> points = text.toUcs4();
      for (const uint cp : points) {
        if (cp < 0x80)
          out += static_cast<char>(cp);
        else
          appendReference(out, cp);
      }
      return out;
    }
    out = whole.encode(text);
    if (!whole.hasError()) {
      if (iso2022) endInAscii(out);
      return out;
    }
  }
  // Some characters do not fit: the runs that fit go through one converter
  // each (so that a stateful encoding switches as seldom as a browser's),
  // the others as references.
  out.clear();
  QString run;
  const auto flush = [&] {
    if (run.isEmpty()) return;
    QStringEncoder e(converter);
    QByteArray bytes = e.encode(run);
    if (iso2022) endInAscii(bytes);
    out += bytes;
    run.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype len = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) len = 2;
    const QString one = text.mid(i, len);
    QStringEncoder e(converter);
    const QByteArray bytes = e.encode(one);
    if (!e.hasError() && !bytes.isEmpty()) {
      run += one;
    } else {
      flush();
      appendReference(out, len == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode());
    }
    // This skips the low half of a pair that was handled with its high half.
    i += len - 1;
  }
  flush();
  return out;
}

}  // namespace PageEncoding
