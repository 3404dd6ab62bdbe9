#pragma once

// hpReg: the HTML tokenizer, which walks an HTML text once and reports its
// tags, texts, comments, scripts and syntax errors as events, without
// building a tree.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>

class TTokHtmlParser;

// Event types of the tokenizer. Token views and the attribute list point into
// the scan and are valid during the event only; copy what you keep.
using THtmlTokenEvent = std::function<void(TTokHtmlParser& sender, QStringView token)>;
using THtmlTagEvent =
    std::function<void(TTokHtmlParser& sender, QStringView htmlTag, const QStringList& attributes)>;
using THtmlErrorEvent = std::function<void(TTokHtmlParser& sender, int error, int posError, bool& abort)>;

// Walks an HTML text once, from the first to the last character, and reports
// what it meets: tags with their attributes ("name=value", in text order),
// document-type tags, text runs, comments and script bodies, each also as its
// raw block, and syntax errors with their 1-based position. It builds no tree
// and keeps nothing between runs but the cached text.
//
// Error numbers: 1 the text ends inside a tag, an attribute or a comment's
// closing; 2 a comment has no closing "--"; 4 a tag holds another "<" outside
// its quoted attribute values (a "<" inside quotes is data, as in a browser);
// 5 a text run holds ">"; 6 a script body has no "</script>". Errors never throw;
// the scan goes on unless the error handler sets abort. Whatever the input,
// every step moves forward, so the scan always ends.
class TTokHtmlParser {
 public:
  TTokHtmlParser();

  // The HTML text as lines. Setting copies them; the scan sees the lines
  // joined with CR LF and a CR LF after the last one.
  QStringList Content() const;
  void SetContent(const QStringList& lines);
  // Sets the lines from one text, split at CR LF, a lone LF or a lone CR, as a
  // string list takes a text. Same as SetContent(text split into lines).
  void SetContentText(const QString& text);
  // The same for received bytes in code page 1252, decoded on the way.
  void SetContentBytes(QByteArrayView bytes);
  void ClearContent() { m_text.clear(); }
  // The text the next scan walks (lines joined as above).
  const QString& Text() const { return m_text; }

  // Character references in reported names, values and texts are translated.
  bool Translate() const { return m_translate; }
  void SetTranslate(bool on) { m_translate = on; }
  // White space in reported names, values and texts is folded.
  bool Normalize() const { return m_normalize; }
  void SetNormalize(bool on) { m_normalize = on; }
  // Second name of the same flag as Normalize.
  bool TextNormalize() const { return m_normalize; }
  void SetTextNormalize(bool on) { m_normalize = on; }

  THtmlTokenEvent OnBlock;    // raw whole tag, text run, whole comment, script body
  THtmlErrorEvent OnError;    // a syntax error
  THtmlTagEvent OnTag;        // cleaned tag name ("a", "/a") with cleaned attributes
  THtmlTokenEvent OnText;     // cleaned, trimmed, non-empty text run
  THtmlTokenEvent OnComment;  // inside of a comment, raw
  THtmlTokenEvent OnScript;   // script body (or a script's comment inside), raw
  THtmlTokenEvent OnDTDTag;   // cleaned text of a "<!...>" tag behind the "!"

  // Runs one scan; events are raised synchronously, in text order.
  void Execute();

  // Character references: numeric ones ("&#65;", "&#x41;") give the
  // character of that code as a browser reads it ("&#1078;" gives "ж",
  // "&#128;" the euro sign as the code page has it; 0, surrogates and codes
  // beyond Unicode give U+FFFD); named ones are looked up in HtmlEntityNames,
  // then among the other names of HTML ("euro", "apos"), exact letter case.
  // Anything else stays as written.
  static QString TranslateEntities(QStringView text);
  // Folds white space (TAB, LF, CR, blank): a white-space character is dropped
  // when nothing has been copied yet or when the last two copied characters
  // are both blanks; everything else is copied unchanged.
  static QString NormalizeSpace(QStringView text);
  // TranslateEntities, then NormalizeSpace, each only when its flag is set.
  QString CleanText(QStringView text) const;

 private:
  enum class Mode { Normal, Script };

  QStringView clean(QStringView text, QString& storage) const;
  qsizetype scanText(qsizetype pos);
  qsizetype scanComment(qsizetype pos, bool inScript);
  qsizetype scanTag(qsizetype pos, Mode& mode);
  qsizetype readAttributes(qsizetype p, bool collect, qsizetype* outsideLt = nullptr);
  qsizetype scanScript(qsizetype pos, Mode& mode);
  void setError(int error, qsizetype pos1) {
    m_error = error;
    m_errorPos = pos1;
  }

  QString m_text;
  bool m_translate = true;
  bool m_normalize = true;

  // State of one scan.
  const char16_t* m_p = nullptr;
  qsizetype m_n = 0;
  QStringList m_attributes;
  int m_error = 0;
  qsizetype m_errorPos = 0;
};

// Entity names by code (code page 1252): 160 to 255 hold the HTML 4 names of
// the ISO 8859-1 characters, 34 "quot", 38 "amp", 60 "lt", 62 "gt"; every
// other entry is empty.
const std::array<QString, 256>& HtmlEntityNames();

// The value of the first attribute of the given name (A to Z folded) in a
// tokenizer attribute list, or an empty text.
QString HtmlAttributeValue(const QStringList& attributes, QStringView name);
bool HtmlHasAttribute(const QStringList& attributes, QStringView name);
