#include "UrlEncode.h"

#include <array>

#include "Cp1252.h"
#include "PageEncoding.h"

namespace {

struct EncodeTable {
  std::array<bool, 256> escape{};
  EncodeTable() {
    for (int b = 0; b <= 31; ++b) escape[b] = true;
    for (int b : {34, 35, 37, 38, 43, 47}) escape[b] = true;
    for (int b = 58; b <= 64; ++b) escape[b] = true;
    for (int b = 91; b <= 94; ++b) escape[b] = true;
    for (int b = 123; b <= 255; ++b) escape[b] = true;
  }
};

QString encodeBytes(const QByteArray& bytes, bool literal) {
  static const EncodeTable table;
  static constexpr char hex[] = "0123456789ABCDEF";
  QString out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      out += u'+';
    } else if (table.escape[b] || (literal && b == '!')) {
      out += u'%';
      out += QLatin1Char(hex[b >> 4]);
      out += QLatin1Char(hex[b & 15]);
    } else {
      out += QLatin1Char(ch);
    }
  }
  return out;
}

}  // namespace

QString UrlEncode(const QString& text) {
  return encodeBytes(Cp1252::fromUnicode(text), false);
}

QString UrlEncode(const QString& text, const QByteArray& encoding) {
  return encodeBytes(PageEncoding::Encode(text, encoding), false);
}

QString UrlEncodeLiteral(const QString& text) {
  return encodeBytes(Cp1252::fromUnicode(text), true);
}
