#pragma once

// ResultParser: decides whether the answer page a search engine sent after a
// submission holds that engine's success text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// Decides whether the answer page of a submission holds the engine's success
// text. The answer is first decoded in its own encoding (as PageEncoding
// decides it: a UTF-8 answer's "für" is "für", not "fÃ¼r") and its character
// references are resolved ("f&uuml;r" is "für", "&nbsp;" a blank); the
// success text is looked for in that text, markup included, and, when not
// found there, in the text as the page shows it (tags, comments, scripts and
// styles left out, white space run together), so that a success text a user
// selected on the rendered page matches: "Vielen <b>Dank</b>" holds "Vielen
// Dank". The search uses the Knuth-Morris-Pratt algorithm, folding only the
// letters A to Z. It reads the answer a fixed number of times and never steps
// back, so its time grows linearly with the answer, whatever the success
// text; success texts of any length are matched whole.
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
  // 0-based offset of the last match in the answer's text with its
  // references resolved (for a code page 1252 answer without references the
  // byte offset), or in the shown text when it matched only there; -1 when
  // the last search found none.
  qsizetype FoundAt() const { return m_foundAt; }
  // The steps the last call took through the answer's text (each compares
  // one character or falls back in the success text): at most twice the
  // length of each text it searched, whatever the success text.
  qsizetype Steps() const { return m_steps; }

  // The text of an HTML page as it is shown: tags, comments, scripts and
  // styles left out (a tag that starts a block or a line counts as a blank),
  // character references resolved, every run of white space one blank, none
  // at the ends.
  static QString ShownText(QStringView html);

 private:
  qsizetype find(QStringView text, const QString& pattern);

  QString m_engineName;
  std::vector<int> m_failure;  // failure function, entry j for pattern position j (1-based)
  qsizetype m_foundAt = -1;
  qsizetype m_steps = 0;
};
