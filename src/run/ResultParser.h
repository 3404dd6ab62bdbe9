#pragma once

// ResultParser: decides whether the answer page a search engine sent after a
// submission holds that engine's success text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// Decides whether the answer page of a submission holds the engine's success
// text. The search runs over the raw bytes received (code page 1252, markup
// included, nothing translated) with the Knuth-Morris-Pratt algorithm, folding
// only the letters A to Z. It reads the answer once and never steps back, so
// its time grows linearly with the answer, whatever the success text; success
// texts of any length are matched whole.
class TResultParser {
 public:
  // True when the trimmed success text is empty (such an engine counts every
  // answer as a success) or when the success text occurs in the received bytes.
  bool FindSuccessText(QByteArrayView stream, const QString& engineName, const QString& successText);

  // The engine name of the last request (kept for the caller).
  const QString& EngineName() const { return m_engineName; }
  // 0-based byte offset of the last match, -1 when the last search found none.
  qsizetype FoundAt() const { return m_foundAt; }

 private:
  QString m_engineName;
  QByteArray m_pattern;        // the success text in code page 1252, A to Z lower-cased
  std::vector<int> m_failure;  // failure function, entry j for pattern position j (1-based)
  qsizetype m_foundAt = -1;
};
