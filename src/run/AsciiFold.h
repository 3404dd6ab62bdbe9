#pragma once

// AsciiFold: the case-blind comparison of the submission engine, which folds
// only the letters A to Z and leaves umlauts and every other character as
// they are.

#include <QByteArray>
#include <QString>
#include <QStringView>

// The submission engine's case-blind comparisons fold only the letters A to
// Z: umlauts and every other character must match exactly.
namespace AsciiFold {

constexpr char16_t lower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
constexpr char lowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

inline QString lowered(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  const char16_t* s = text.utf16();
  for (qsizetype i = 0; i < text.size(); ++i) d[i] = lower(s[i]);
  return out;
}

inline bool equal(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  const char16_t* x = a.utf16();
  const char16_t* y = b.utf16();
  for (qsizetype i = 0; i < a.size(); ++i)
    if (lower(x[i]) != lower(y[i])) return false;
  return true;
}

// Position of the first occurrence of needle in text, or -1.
inline qsizetype indexOf(QStringView text, QStringView needle) {
  if (needle.isEmpty()) return 0;
  const qsizetype last = text.size() - needle.size();
  for (qsizetype i = 0; i <= last; ++i)
    if (equal(text.mid(i, needle.size()), needle)) return i;
  return -1;
}

}  // namespace AsciiFold
