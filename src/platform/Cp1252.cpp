/*
 * Converts between text and code page 1252 bytes. Decoding maps each byte on its own: bytes 0x80
 * to 0x9F go through the table, and every other byte keeps its value. byteOf reverses this with a
 * linear search of the table. fromUnicode writes '?' for any character without a byte, and
 * encodeText and decodeText choose between this code page and UTF-8 marked by a byte-order mark.
 */
#include "Cp1252.h"

#include <QStringDecoder>
#include <array>

namespace {

// 0x80..0x9F; everything else is Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

namespace Cp1252 {

QChar toUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return QChar(kHigh[byte - 0x80]);
  return QChar(byte);
}

QString toUnicode(const char* data, qsizetype size) {
  QString out;
  // One character per byte, so the text has exactly size characters.
  out.resize(size);
  QChar* dst = out.data();
  for (qsizetype i = 0; i < size; ++i) dst[i] = toUnicode(static_cast<unsigned char>(data[i]));
  return out;
}

QString toUnicode(const QByteArray& bytes) {
  return toUnicode(bytes.constData(), bytes.size());
}

int byteOf(char32_t ch) {
  // Characters from 0x80 to 0x9F and above 0xFF can only come from the table search.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == ch) return 0x80 + i;
  return -1;
}

QByteArray fromUnicode(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t ch = text.at(i).unicode();
    // A surrogate pair counts as one character and gives one '?'. A lone surrogate falls through
    // to byteOf, which returns -1 for it.
    if (QChar::isHighSurrogate(ch) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      out.append('?');  // outside the basic plane: never in the code page
      ++i;
      continue;
    }
    const int b = byteOf(ch);
    out.append(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

bool canEncode(const QString& text) {
  for (QChar c : text)
    if (c.isSurrogate() || byteOf(c.unicode()) < 0) return false;
  return true;
}

QByteArray encodeText(const QString& text) {
  if (canEncode(text)) return fromUnicode(text);
  // The mark is what decodeText checks first to read this form back.
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString decodeText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  // Bytes that are not valid UTF-8, such as a lone byte above 0x7F among plain ASCII, fall back to
  // the code page, which decodes every byte.
  if (!utf8.hasError()) return text;
  return toUnicode(bytes);
}

}  // namespace Cp1252
