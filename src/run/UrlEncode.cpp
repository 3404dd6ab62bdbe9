/*
 * Turns form text into application/x-www-form-urlencoded form. WithCrLf first makes every line
 * break CR LF. The text then becomes bytes, in code page 1252 or in the form's encoding.
 * encodeBytes writes each byte as itself, as "+", or as a "%XX" escape.
 */
#include "UrlEncode.h"

#include "Cp1252.h"
#include "PageEncoding.h"

namespace {

constexpr bool keptAsIs(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
         b == '.' || b == '_';
}

QString encodeBytes(const QByteArray& bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  QString out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      out += u'+';
    } else if (keptAsIs(b)) {
      out += QLatin1Char(ch);
    } else {
      // Example: byte 0xE4 gives hex[14] and hex[4], so "%E4".
      out += u'%';
      out += QLatin1Char(hex[b >> 4]);
      out += QLatin1Char(hex[b & 15]);
    }
  }
  return out;
}

}  // namespace

QString WithCrLf(const QString& text) {
  if (!text.contains(u'\r') && !text.contains(u'\n')) return text;
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A CR directly followed by LF counts as one break, so "a\r\nb" stays "a\r\nb" and does not
      // gain a second CR LF.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += QStringLiteral("\r\n");
    } else {
      out += c;
    }
  }
  return out;
}

QString UrlEncode(const QString& text) {
  return encodeBytes(Cp1252::fromUnicode(WithCrLf(text)));
}

QString UrlEncode(const QString& text, const QByteArray& encoding) {
  return encodeBytes(PageEncoding::Encode(WithCrLf(text), encoding));
}

QString UrlEncodeLiteral(const QString& text) {
  return UrlEncode(text);
}

QString UrlEncodeLiteral(const QString& text, const QByteArray& encoding) {
  return UrlEncode(text, encoding);
}
