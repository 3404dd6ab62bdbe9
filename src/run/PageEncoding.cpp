#include "PageEncoding.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include "AsciiFold.h"
#include "Cp1252.h"

namespace PageEncoding {

namespace {

// How far into a page a META charset is looked for: browsers look at the
// first 1024 bytes; older pages put it lower, after long comments.
constexpr qsizetype kMetaScan = 8192;

QByteArray lowered(QByteArrayView text) {
  QByteArray out(text.data(), text.size());
  for (char& c : out) c = AsciiFold::lowerByte(c);
  return out;
}

bool isUtf16(const QByteArray& name) {
  return name.startsWith("UTF-16");
}

// The charset parameter of a Content-Type value ("text/html; charset=utf-8").
QByteArray contentTypeCharset(QByteArrayView contentType) {
  const QByteArray low = lowered(contentType);
  qsizetype at = low.indexOf("charset");
  while (at >= 0) {
    qsizetype p = at + 7;
    while (p < low.size() && (low[p] == ' ' || low[p] == '\t')) ++p;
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

QByteArray metaCharset(QByteArrayView body) {
  static const QRegularExpression meta(
      QStringLiteral("<meta\\b[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString head = QString::fromLatin1(body.first(qMin(body.size(), kMetaScan)));
  const QRegularExpressionMatch m = meta.match(head);
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

void appendReference(QByteArray& out, char32_t ch) {
  out += "&#";
  out += QByteArray::number(static_cast<uint>(ch));
  out += ';';
}

}  // namespace

QByteArray Canonical(QByteArrayView label) {
  const QByteArray low = lowered(label).trimmed();
  if (low.isEmpty()) return {};
  if (low == "utf-8" || low == "utf8" || low == "unicode-1-1-utf-8") return Utf8Name;
  // Browsers read pages labelled Latin-1 or ASCII as code page 1252.
  if (low == "windows-1252" || low == "cp1252" || low == "x-cp1252" || low == "iso-8859-1" ||
      low == "iso8859-1" || low == "iso_8859-1" || low == "latin1" || low == "l1" || low == "us-ascii" ||
      low == "ascii" || low == "iso-ir-100" || low == "csisolatin1" || low == "ibm819" || low == "cp819")
    return Cp1252Name;
  const QStringEncoder encoder(low.constData());
  if (!encoder.isValid()) return {};
  const QByteArray name = encoder.name();
  if (name.compare("windows-1252", Qt::CaseInsensitive) == 0) return Cp1252Name;
  if (name.compare("UTF-8", Qt::CaseInsensitive) == 0) return Utf8Name;
  return name;
}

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
    if (j <= more) return true;  // a last sequence cut short, as in an answer cut at its size limit
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    beyond = true;
    i += more + 1;
  }
  return beyond;
}

QByteArray Detect(QByteArrayView body, QByteArrayView contentType) {
  // A byte-order mark wins over every label, as in a browser.
  if (body.size() >= 3 && body.first(3) == QByteArrayView("\xEF\xBB\xBF")) return Utf8Name;
  if (body.size() >= 2 && body.first(2) == QByteArrayView("\xFE\xFF")) return QByteArrayLiteral("UTF-16BE");
  if (body.size() >= 2 && body.first(2) == QByteArrayView("\xFF\xFE")) return QByteArrayLiteral("UTF-16LE");
  QByteArray name = Canonical(contentTypeCharset(contentType));
  if (!name.isEmpty()) return name;
  name = Canonical(metaCharset(body));
  // A page read as ASCII to find its META is no UTF-16 page.
  if (isUtf16(name)) return Utf8Name;
  if (!name.isEmpty()) return name;
  return IsUtf8BeyondAscii(body) ? Utf8Name : Cp1252Name;
}

QByteArray ForForm(const QString& acceptCharset, const QByteArray& pageEncoding) {
  // Compiled once: a pattern made per call costs more than the form it reads.
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  const QStringList labels = acceptCharset.split(separators, Qt::SkipEmptyParts);
  for (const QString& label : labels) {
    const QByteArray name = Canonical(label.toLatin1());
    // A form never sends UTF-16: browsers send UTF-8 instead.
    if (isUtf16(name)) return Utf8Name;
    if (!name.isEmpty()) return name;
  }
  if (pageEncoding.isEmpty()) return Cp1252Name;
  // Nor for a page in UTF-16.
  return isUtf16(pageEncoding) ? Utf8Name : pageEncoding;
}

QString Decode(QByteArrayView bytes, const QByteArray& encoding) {
  if (encoding.isEmpty() || encoding == Cp1252Name) return Cp1252::toUnicode(bytes.data(), bytes.size());
  QStringDecoder decoder(encoding.constData());
  if (!decoder.isValid()) return Cp1252::toUnicode(bytes.data(), bytes.size());
  return decoder.decode(bytes);
}

QByteArray Encode(const QString& text, const QByteArray& encoding) {
  QByteArray out;
  if (encoding == Utf8Name) {
    // Lone surrogates have no UTF-8 form; browsers send U+FFFD.
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
      if (clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
        ++i;
      else if (clean[i].isSurrogate())
        clean[i] = QChar(0xFFFD);
    }
    return clean.toUtf8();
  }
  const bool cp1252 = encoding.isEmpty() || encoding == Cp1252Name;
  QStringEncoder whole(cp1252 ? "UTF-8" : encoding.constData());
  if (!cp1252 && whole.isValid()) {
    out = whole.encode(text);
    if (!whole.hasError()) return out;
    out.clear();
  }
  out.reserve(text.size());
  const QList<uint> points = text.toUcs4();
  for (const uint cp : points) {
    if (cp1252) {
      const int b = Cp1252::byteOf(cp);
      if (b >= 0)
        out += static_cast<char>(b);
      else
        appendReference(out, cp);
      continue;
    }
    QStringEncoder one(encoding.constData());
    const QByteArray bytes = one.encode(QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1));
    if (one.isValid() && !one.hasError() && !bytes.isEmpty())
      out += bytes;
    else
      appendReference(out, cp);
  }
  return out;
}

}  // namespace PageEncoding
