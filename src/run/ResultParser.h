#pragma once

// ResultParser: decides whether the answer page a search engine sent after a
// submission holds that engine's success text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// Decides whether the answer page of a submission shows the engine's success
// text (or its failure text). The answer is first decoded in its own encoding
// (as PageEncoding decides it: a UTF-8 answer's "für" is "für", not "fÃ¼r")
// and reduced to the text a browser shows: tags, comments, scripts, styles
// and attribute values left out (and a text area's text, which is the entry
// sent back, not the engine's answer), character references resolved ("f&uuml;r"
// is "für", "&nbsp;" a blank), white space run together. The text is looked
// for only there, so that a page saying "Fehler: Eintrag abgelehnt" does not
// count as a success because its script or a comment holds the success text,
// and a text a user selected on the rendered page matches: "Vielen
// <b>Dank</b>" shows "Vielen Dank". A text written with markup of its own
// (as older engines stored it) is looked for as written and, when not found,
// as it would be shown. Letter case is ignored for every letter ("Ü" matches
// "ü"). The search uses the Knuth-Morris-Pratt algorithm; it reads the answer
// a fixed number of times and never steps back, so its time grows linearly
// with the answer, whatever the text; texts of any length are matched whole.
class TResultParser {
 public:
  // True when the trimmed success text is empty (such an engine counts every
  // answer as a success) or when the success text occurs in the answer. The
  // encoding is the answer's (see PageEncoding::Detect); empty, it is decided
  // from the bytes alone.
  bool FindSuccessText(QByteArrayView stream, const QString& engineName, const QString& successText,
                       const QByteArray& encoding = {});
  // True when the failure text is not blank and the answer shows it.
  bool FindFailureText(QByteArrayView stream, const QString& engineName, const QString& failureText,
                       const QByteArray& encoding = {});

  // The engine name of the last request (kept for the caller).
  const QString& EngineName() const { return m_engineName; }
  // 0-based offset of the last match in the shown text of the answer; -1
  // when the last search found none.
  qsizetype FoundAt() const { return m_foundAt; }
  // The steps the last call took through the answer's text (each compares
  // one character or falls back in the success text): at most twice the
  // length of each text it searched, whatever the success text.
  qsizetype Steps() const { return m_steps; }

  // The text of an HTML page as it is shown: tags, comments, scripts,
  // styles and text areas left out (a tag that starts a block or a line counts as a blank),
  // character references resolved, every run of white space one blank, none
  // at the ends.
  static QString ShownText(QStringView html);
  // The text with every letter in its case-blind form ("Ü" as "ü", "ẞ" as
  // "ß"); one character for one, so offsets stay.
  static QString Folded(QStringView text);

 private:
  qsizetype find(QStringView text, const QString& pattern);
  bool findShown(QByteArrayView stream, const QString& engineName, const QString& text,
                 const QByteArray& encoding);

  QString m_engineName;
  std::vector<int> m_failure;  // failure function, entry j for pattern position j (1-based)
  qsizetype m_foundAt = -1;
  qsizetype m_steps = 0;
};
