#pragma once

// ResultParser: decides whether the answer page a search engine sent after a
// submission holds that engine's success text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// Decides whether the answer page of a submission holds the engine's success
// text. The answer is first decoded in its own encoding (as PageEncoding
// decides it: a UTF-8 answer's "für" is "für", not "fÃ¼r"); the search then
// runs over that text (markup included, no references translated) with the
// Knuth-Morris-Pratt algorithm, folding only the letters A to Z. It reads the
// answer once and never steps back, so its time grows linearly with the
// answer, whatever the success text; success texts of any length are matched
// whole.
class TResultParser {
 public:
  // True when the trimmed success text is empty (such an engine counts every
  // answer as a success) or when the success text occurs in the answer. The
  // encoding is the answer's (see PageEncoding::Detect); empty, it is decided
  // from the bytes alone.
  bool FindSuccessText(QByteArrayView stream, const QString& engineName, const QString& successText,
                       const QByteArray& encoding = {});

  // The engine name of the last request (kept for the caller).
  const QString& EngineName() const { return m_engineName; }
  // 0-based offset in the decoded answer of the last match (for a code page
  // 1252 answer the byte offset), -1 when the last search found none.
  qsizetype FoundAt() const { return m_foundAt; }

 private:
  QString m_engineName;
  QString m_pattern;           // the success text, A to Z lower-cased
  std::vector<int> m_failure;  // failure function, entry j for pattern position j (1-based)
  qsizetype m_foundAt = -1;
};
