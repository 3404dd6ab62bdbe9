#include "ResultParser.h"

#include "AsciiFold.h"
#include "PageEncoding.h"

bool TResultParser::FindSuccessText(QByteArrayView stream, const QString& engineName,
                                    const QString& successText, const QByteArray& encoding) {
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

  const QString answer =
      PageEncoding::Decode(stream, encoding.isEmpty() ? PageEncoding::Detect(stream) : encoding);

  m_pattern = AsciiFold::lowered(successText);
  const qsizetype m = m_pattern.size();
  const char16_t* pat = reinterpret_cast<const char16_t*>(m_pattern.constData()) - 1;  // 1-based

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

  const char16_t* s = reinterpret_cast<const char16_t*>(answer.constData());
  const qsizetype size = answer.size();
  qsizetype p = 1;
  j = 1;
  while (j <= m && p <= size) {
    if (j == 0 || AsciiFold::lower(s[p - 1]) == pat[j]) {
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
