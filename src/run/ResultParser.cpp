#include "ResultParser.h"

#include "AsciiFold.h"
#include "Cp1252.h"

bool TResultParser::FindSuccessText(QByteArrayView stream, const QString& engineName,
                                    const QString& successText) {
  m_engineName = engineName;
  m_foundAt = -1;
  bool blank = true;
  for (QChar c : successText) {
    if (c.unicode() > u' ') {
      blank = false;
      break;
    }
  }
  if (blank) return true;

  // A character that the code page cannot hold never occurs in the received
  // bytes; it must not stand in for a "?" of the page.
  if (!Cp1252::canEncode(successText)) return false;

  m_pattern = Cp1252::fromUnicode(successText);
  for (char& c : m_pattern) c = AsciiFold::lowerByte(c);
  const qsizetype m = m_pattern.size();
  const char* pat = m_pattern.constData() - 1;  // 1-based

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

  const char* s = stream.data();
  const qsizetype size = stream.size();
  qsizetype p = 1;
  j = 1;
  while (j <= m && p <= size) {
    if (j == 0 || AsciiFold::lowerByte(s[p - 1]) == pat[j]) {
      ++p;
      ++j;
    } else {
      j = m_failure[j];
    }
  }
  if (j > m) {
    m_foundAt = p - 1 - m;
    return true;
  }
  return false;
}
