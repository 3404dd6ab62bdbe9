/*
 * Turns the wizard's sources into TWizardFields: two binary project formats read at fixed offsets,
 * and the META tags of an HTML page whose bytes are first decoded as UTF-8 or code page 1252. The
 * Scorvel reader walks a chain of length-prefixed fields through FileReader, which stops at the
 * first read past the end. It copies its results into the caller's fields only when the whole
 * record was read. The META path hands a callback to the HTML tokenizer, which routes each tag's
 * content to LanguageIndexOf or SplitKeywords, and SplitKeywords pulls its words with NextKeyword.
 * Language and category indexes are checked against LanguageItems and CategoryItems, each built
 * once on first use.
 */
#include "WizardSources.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>

#include "Cp1252.h"
#include "WizardResources.h"
#include "hpReg.h"

namespace Tagsmith {

// The position of each item is the index that LanguageIndexOf and the project readers store: 0 for
// Deutsch up to 4 for Italienisch.
const QStringList& LanguageItems() {
  static const QStringList items = {QStringLiteral("Deutsch"), QStringLiteral("Englisch"),
                                    QStringLiteral("Französisch"), QStringLiteral("Spanisch"),
                                    QStringLiteral("Italienisch")};
  return items;
}

// Built once, on the first call, from the resource's lines, each trimmed and blank ones dropped.
// If the resource cannot be opened, the list stays empty for the rest of the run, and
// ReadScorvelProject then turns every category into -1.
const QStringList& CategoryItems() {
  static const QStringList items = [] {
    EnsureWizardResources();
    QFile f(QStringLiteral(":/wizard/categories.txt"));
    QStringList lines;
    if (f.open(QIODevice::ReadOnly))
      for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
    return lines;
  }();
  return items;
}

namespace {

// Bounds-checked reads of a project file; a read past the end marks the
// reader as failed and gives empty values.
class FileReader {
 public:
  // A start past the data's end fails at once, so every later read gives empty values. A start
  // exactly at the end is allowed and fails on the first read.
  FileReader(QByteArrayView data, qsizetype pos) : m_data(data), m_pos(pos) {
    if (pos > data.size()) m_failed = true;
  }
  bool failed() const { return m_failed; }

  bool skip(qsizetype n) {
    // The bound is written as n > size - pos so that a huge n cannot overflow the sum; a negative
    // n also fails.
    if (m_failed || n < 0 || n > m_data.size() - m_pos) return fail();
    m_pos += n;
    return true;
  }
  int byte() {
    // Gives 0 once failed, so callers can read on through a record and test failed() only at the
    // end.
    if (m_failed || m_pos >= m_data.size()) return fail(), 0;
    return static_cast<quint8>(m_data[m_pos++]);
  }
  qint32 integer() {
    // Little-endian, as stored; fewer than 4 bytes left fails and gives 0.
    if (m_failed || m_data.size() - m_pos < 4) return fail(), 0;
    const qint32 v = qFromLittleEndian<qint32>(m_data.data() + m_pos);
    m_pos += 4;
    return v;
  }
  // A 32-bit length and that many bytes; TAB, LF and CR are dropped. A
  // string longer than 512 bytes is skipped and reads as empty.
  QString counted() {
    // The bytes are skipped before the 512 check, so an over-long string still moves the position
    // past itself and the fields after it stay aligned. Only a missing length, a negative count or
    // a count beyond the data fails. Example: length 600 with 600 bytes present reads as empty,
    // and the reader goes on.
    const qint32 n = integer();
    if (m_failed) return {};
    if (n < 0) return fail(), QString();
    if (!skip(n)) return {};
    if (n > 512) return {};
    QByteArray bytes;
    // The view is the n bytes just skipped; the kept bytes are decoded as code page 1252.
    for (const char c : m_data.sliced(m_pos - n, n))
      if (c != '\t' && c != '\n' && c != '\r') bytes.append(c);
    return Cp1252::toUnicode(bytes);
  }
  void countedList() {
    // A 32-bit count, then that many counted strings, all discarded; the loop stops at the first
    // failure.
    const qint32 n = integer();
    if (n < 0) fail();
    for (qint32 i = 0; i < n && !m_failed; ++i) counted();
  }

 private:
  bool fail() {
    m_failed = true;
    return false;
  }
  QByteArrayView m_data;
  qsizetype m_pos = 0;
  bool m_failed = false;
};

constexpr qsizetype kScorvelVersionAt = 22;
// Cap on the version's length byte, so the version text is taken from at most this many bytes
// after it.
constexpr qsizetype kScorvelVersionMax = 10;
constexpr qsizetype kScorvelVariableAt = 2008;
constexpr qsizetype kVeltroCategoryAt = 42;
constexpr qsizetype kVeltroStringsAt = 58;
// Each of the 44 slots is a length byte and up to 255 characters, so a string never runs into the
// next slot.
constexpr qsizetype kVeltroStringSize = 256;
constexpr int kVeltroStrings = 44;

}  // namespace

bool ReadScorvelProject(QByteArrayView file, TWizardFields& fields) {
  // The file must reach past the version's length byte and the longest version allowed, 22 + 1 +
  // 10 = 33 bytes, so the slice below stays inside the data even when the length byte is large.
  if (file.size() < kScorvelVersionAt + 1 + kScorvelVersionMax) return false;
  const int versionLength = std::min<int>(static_cast<quint8>(file[kScorvelVersionAt]), kScorvelVersionMax);
  const QString version =
      Cp1252::toUnicode(file.sliced(kScorvelVersionAt + 1, versionLength).toByteArray()).trimmed();
  if (version != QLatin1String("1.0 Alpha")) return false;

  // The fields before the description are read only to be passed over. Their order is the file's
  // layout, and any change here shifts every field after it.
  FileReader r(file, kScorvelVariableAt);
  r.countedList();
  r.countedList();
  for (int i = 0; i < 2; ++i) r.counted();
  r.integer();
  r.integer();
  for (int i = 0; i < 4; ++i) r.counted();
  r.skip(10);
  for (int i = 0; i < 3; ++i) {
    r.byte();
    r.counted();
  }
  // Results go into a copy, so a record that ends early leaves the caller's fields untouched;
  // fields the file does not hold, such as robotsChosen, keep their current values.
  TWizardFields read = fields;
  read.description = r.counted();
  for (int i = 0; i < 17; ++i) read.edits[i] = r.counted();
  for (int i = 0; i < 8; ++i) r.counted();
  const qint32 language = r.integer();
  r.byte();
  const int follow = r.byte();
  for (int i = 0; i < 2; ++i) r.counted();
  const qint32 category = r.integer();
  r.integer();
  // Only a record read whole is taken.
  if (r.failed()) return false;
  // An index outside the item lists becomes -1: with five language items, a stored 7 gives -1 and
  // 4 stays 4.
  read.language = language >= 0 && language < LanguageItems().size() ? language : -1;
  // Any nonzero byte counts as following links.
  read.follow = follow != 0;
  read.category = category >= 0 && category < CategoryItems().size() ? category : -1;
  fields = read;
  return true;
}

bool ReadVeltroProject(QByteArrayView file, TWizardFields& fields) {
  // 58 + 44 × 256 = 11322 bytes cover the category and every string slot, so no read below needs
  // its own bound.
  if (file.size() < kVeltroStringsAt + kVeltroStrings * kVeltroStringSize) return false;
  auto shortString = [&](int n) {
    const qsizetype at = kVeltroStringsAt + n * kVeltroStringSize;
    const int length = static_cast<quint8>(file[at]);
    return Cp1252::toUnicode(file.sliced(at + 1, length).toByteArray()).trimmed();
  };
  const qint32 category = qFromLittleEndian<qint32>(file.data() + kVeltroCategoryAt);
  // Categories 0 to 24 are taken and anything else is -1; this bound is fixed here, not taken from
  // CategoryItems.
  fields.category = category >= 0 && category <= 24 ? category : -1;
  // Any other country leaves the language as it was.
  if (shortString(18) == QLatin1String("Deutschland")) fields.language = 0;
  fields.description = shortString(22);
  fields.edits[16] = shortString(24);
  // Slots 28 to 43 are the 16 keywords. Unlike the Scorvel reader, this one writes straight into
  // the caller's fields.
  for (int i = 0; i < 16; ++i) fields.edits[i] = shortString(28 + i);
  return true;
}

// The text is lowercased and cut into words at control characters and the listed delimiters.
// Example: "en-US, de" gives the words "en-us" and "de"; "-" is no delimiter, so "en-us" matches
// nothing, and "de" gives 0.
int LanguageIndexOf(const QString& content) {
  static const QString delimiters = QStringLiteral(" \"'(),./:;[]\\`{}");
  QStringList words;
  QString word;
  for (const QChar ch : content.toLower()) {
    if (ch.unicode() < 32 || delimiters.contains(ch)) {
      if (!word.isEmpty()) words.append(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.isEmpty()) words.append(word);
  static const QList<QPair<QString, int>> table = {
      {QStringLiteral("deutsch"), 0}, {QStringLiteral("de"), 0}, {QStringLiteral("at"), 0},
      {QStringLiteral("ch"), 0},      {QStringLiteral("english"), 1}, {QStringLiteral("en"), 1},
      {QStringLiteral("francaise"), 2}, {QStringLiteral("fr"), 2}, {QStringLiteral("espaniol"), 3},
      {QStringLiteral("es"), 3},      {QStringLiteral("italy"), 4},   {QStringLiteral("it"), 4}};
  // The first table entry found among the words wins, so "en de" gives 0 because "de" comes first
  // in the table.
  for (const auto& [w, index] : table)
    if (words.contains(w)) return index;
  return -1;
}

QString NextKeyword(const QString& text, qsizetype& pos) {
  // TAB, LF and CR are not separators, so a run of only them between separators yields an empty
  // word while pos still moves past it.
  auto separator = [](QChar c) { return c == u' ' || c == u',' || c == u'"'; };
  while (pos < text.size() && separator(text[pos])) ++pos;
  QString word;
  while (pos < text.size() && !separator(text[pos])) {
    const QChar c = text[pos++];
    if (c != u'\t' && c != u'\n' && c != u'\r') word += c;
  }
  return word;
}

void SplitKeywords(const QString& text, TWizardFields& fields) {
  qsizetype pos = 0;
  // Only the 16 keyword fields are cleared; Edit17 keeps its value unless text follows the 16th
  // keyword.
  for (int i = 0; i < TWizardFields::kKeywordFields; ++i) fields.edits[i].clear();
  int count = 0;
  while (count < TWizardFields::kKeywordFields) {
    const QString word = NextKeyword(text, pos);
    // An empty word at the end of the text ends the loop with fewer than 16 keywords, and Edit17
    // is then left alone.
    if (word.isEmpty()) {
      // A run of only TAB, LF and CR is no word; go on after it.
      if (pos >= text.size()) break;
      continue;
    }
    fields.edits[count++] = word.trimmed();
  }
  // Example: "a,b,...,p, q r" fills Edit1 .. Edit16 with a to p, and the rest ", q r" becomes "q
  // r" in Edit17. If the 16th field is empty, nothing more is taken.
  if (count < TWizardFields::kKeywordFields || fields.edits[15].isEmpty()) return;
  // The further keywords start after the 16th word itself, wherever else
  // that word occurs in the text.
  QString rest = text.mid(pos);
  rest.remove(u'\r').remove(u'\n');
  qsizetype start = 0;
  while (start < rest.size() && rest[start] == u' ') ++start;
  // Only one comma is dropped, so a rest of ",,x" leaves ",x".
  if (start < rest.size() && rest[start] == u',') ++start;
  rest = rest.mid(start).trimmed();
  if (!rest.isEmpty()) fields.edits[16] = rest;
}

bool ParseMetaTags(TTokHtmlParser& parser, TWizardFields& fields) {
  // Emptied up front, so a page without these tags leaves them empty instead of keeping an earlier
  // source's values.
  fields.description.clear();
  for (QString& e : fields.edits) e.clear();
  bool seen = false;
  // A missing lang, or "de" in any case, is accepted; the LANGUAGE tag itself is never filtered
  // this way.
  auto takeLang = [](const QStringList& attributes) {
    const QString lang = HtmlAttributeValue(attributes, u"lang").trimmed();
    return lang.isEmpty() || lang.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0;
  };
  // The callback captures fields and seen by reference, which is why it is cleared right after
  // Execute: a later run of the parser would otherwise call into this finished frame.
  parser.OnTag = [&](TTokHtmlParser&, QStringView tag, const QStringList& attributes) {
    if (tag.compare(QLatin1String("meta"), Qt::CaseInsensitive) != 0) return;
    // Any META tag counts, even one with no key this code reads.
    seen = true;
    // The name attribute wins; http-equiv is used only when name is empty. Keys are compared
    // uppercased, so "Keywords" and "KEYWORDS" both match.
    QString key = HtmlAttributeValue(attributes, u"name").toUpper().trimmed();
    if (key.isEmpty()) key = HtmlAttributeValue(attributes, u"http-equiv").toUpper().trimmed();
    const QString content = HtmlAttributeValue(attributes, u"content");
    if (key == QLatin1String("LANGUAGE")) {
      fields.language = LanguageIndexOf(content);
    } else if (key == QLatin1String("KEYWORDS")) {
      // A later accepted KEYWORDS tag fills Edit1 .. Edit16 again, and a later DESCRIPTION tag
      // replaces the description.
      if (takeLang(attributes)) SplitKeywords(content.trimmed(), fields);
    } else if (key == QLatin1String("DESCRIPTION")) {
      if (takeLang(attributes)) fields.description = content;
    }
  };
  parser.Execute();
  parser.OnTag = nullptr;
  return seen;
}

// Example: a header "text/html; charset=ISO-8859-1" gives false even for valid UTF-8 bytes, since
// a declared charset decides alone. An empty header with a page holding <meta charset="utf-8">
// gives true.
bool PageIsUtf8(const QByteArray& bytes, const QByteArray& contentTypeHeader) {
  auto charsetIn = [](const QByteArray& text) -> QByteArray {
    // Takes the name after "charset=", allowing blanks and an opening quote; the name is
    // lowercased before the comparisons below.
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
  };
  QByteArray charset = charsetIn(contentTypeHeader);
  if (charset.isEmpty()) {
    // A declaration in the page itself, looked for near its start.
    const QByteArray head = bytes.left(4096);
    // The first "<meta" within the first 4096 bytes is only the starting point; the pattern may
    // match a charset anywhere after it in that head.
    const qsizetype meta = head.toLower().indexOf("<meta");
    if (meta >= 0) charset = charsetIn(head.mid(meta));
  }
  if (charset == "utf-8" || charset == "utf8") return true;
  if (!charset.isEmpty()) return false;
  // Undeclared: UTF-8 when the bytes beyond ASCII are valid UTF-8. Plain
  // ASCII counts as code page 1252, which reads the same.
  if (std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<quint8>(c) >= 0x80; }))
    return false;
  // Stateless decoding of the whole buffer sets hasError for any invalid or truncated sequence.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);  // decoding happens on conversion
  return !utf8.hasError();
}

QString DecodePageBytes(const QByteArray& bytes, const QByteArray& contentTypeHeader) {
  // Not UTF-8 means code page 1252, including pure ASCII, which reads the same.
  if (!PageIsUtf8(bytes, contentTypeHeader)) return Cp1252::toUnicode(bytes);
  QString text = QString::fromUtf8(bytes);
  // A leading byte-order mark, if it survives decoding, is dropped so that it does not become the
  // page's first character.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

}  // namespace Tagsmith
