/*
 * Turns a filter text into an SQL condition with '?' placeholders and a list of values to bind, by
 * recursive descent. OR binds loosest, then AND, then NOT, then a group in parentheses or a single
 * comparison. Each comparison checks its field against the schema and converts its value by the
 * field's type. Values are appended in the same left-to-right order as their placeholders. Depth,
 * comparison count and text length are bounded, and every failure throws EDatabaseError.
 */
#include "TdbFilter.h"

#include "NuvaError.h"

namespace {

// Bounds that keep a filter from exhausting the stack or SQLite's limits.
constexpr int kMaxDepth = 64;        // nested parentheses and NOTs
constexpr int kMaxTerms = 10000;     // comparisons
constexpr int kMaxLength = 1000000;  // characters of the text

// "a OR b OR c ..." as a balanced tree, so that long lists stay shallow for
// SQLite.
QString joinBalanced(const QStringList& parts, qsizetype from, qsizetype to, const QString& op) {
  // Needs at least one part; a single part comes back without parentheses. Five parts a..e split
  // at 2 give ((a OR b) OR (c OR (d OR e))), so nesting grows with the logarithm of the count
  // while the order of the parts, and so of the placeholders, stays as written.
  if (to - from == 1) return parts[from];
  const qsizetype mid = from + (to - from) / 2;
  return u'(' + joinBalanced(parts, from, mid, op) + op + joinBalanced(parts, mid, to, op) + u')';
}

class Parser {
 public:
  // Holds references to the text and schema, so both must outlive the parser, as they do for the
  // temporary in parse().
  Parser(const QString& text, const TdbConnection::Schema& schema, bool ci)
      : m_text(text), m_schema(schema), m_ci(ci) {}

  TdbFilter run() {
    TdbFilter f;
    if (m_text.size() > kMaxLength) error(QStringLiteral("Filter zu lang"));
    skipBlanks();
    if (atEnd()) return f;
    f.sql = parseOr();
    skipBlanks();
    if (!atEnd()) error(QStringLiteral("unerwartetes Zeichen"));
    f.values = m_values;
    return f;
  }

 private:
  QString parseOr() {
    // A chain of ORs (and of ANDs below) is gathered in a loop rather than by recursion, so only
    // parentheses and NOT count towards the depth limit.
    QStringList parts{parseAnd()};
    while (keyword(QStringLiteral("or"))) parts.append(parseAnd());
    return joinBalanced(parts, 0, parts.size(), QStringLiteral(" OR "));
  }

  QString parseAnd() {
    QStringList parts{parseNot()};
    while (keyword(QStringLiteral("and"))) parts.append(parseNot());
    return joinBalanced(parts, 0, parts.size(), QStringLiteral(" AND "));
  }

  QString parseNot() {
    // Each NOT takes a level while its operand is parsed, so "not not A = 1" becomes (NOT (NOT A =
    // ?)) at depth 2.
    if (keyword(QStringLiteral("not"))) {
      enter();
      QString inner = QStringLiteral("(NOT ") + parseNot() + u')';
      --m_depth;
      return inner;
    }
    return parsePrimary();
  }

  void enter() {
    if (++m_depth > kMaxDepth)
      error(QStringLiteral("zu tief geschachtelt (höchstens %1 Ebenen)").arg(kMaxDepth));
  }

  QString parsePrimary() {
    skipBlanks();
    if (peek() == u'(') {
      ++m_pos;
      enter();
      QString inner = parseOr();
      skipBlanks();
      if (peek() != u')') error(QStringLiteral("')' erwartet"));
      ++m_pos;
      --m_depth;
      return u'(' + inner + u')';
    }
    return parseComparison();
  }

  QString parseComparison() {
    skipBlanks();
    const qsizetype start = m_pos;
    while (!atEnd() && (peek().isLetterOrNumber() || peek() == u'_')) ++m_pos;
    const QString name = m_text.mid(start, m_pos - start);
    if (name.isEmpty()) error(QStringLiteral("Feldname erwartet"));
    const int fi = m_schema.fieldIndex(name);
    if (fi < 0) error(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    const TdbFieldDef& field = m_schema.fields[fi];
    if (++m_terms > kMaxTerms) error(QStringLiteral("zu viele Vergleiche (höchstens %1)").arg(kMaxTerms));

    skipBlanks();
    QString op;
    // Two-character operators are tried first, so "<=" is not read as "<" followed by a stray "=";
    // "!=" is emitted as "<>".
    static const char* const ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
    for (const char* o : ops) {
      const QString s = QString::fromLatin1(o);
      if (m_text.mid(m_pos, s.size()) == s) {
        op = s == QLatin1String("!=") ? QStringLiteral("<>") : s;
        m_pos += s.size();
        break;
      }
    }
    if (op.isEmpty()) error(QStringLiteral("Vergleichsoperator erwartet"));

    skipBlanks();
    QVariant value = parseValue(field);
    m_values.append(value);
    QString col = TdbConnection::quoteName(field.name);
    const bool text = field.type == TdbFieldType::String || field.type == TdbFieldType::Memo;
    // Text columns are never NULL in our files (the layer writes '' for an
    // empty text), so the comparison can use the indexes as they are.
    if (text && m_ci) return col + u' ' + op + QStringLiteral(" ? COLLATE NUVACI");
    return col + u' ' + op + QStringLiteral(" ?");
  }

  QVariant parseValue(const TdbFieldDef& field) {
    const QChar c = peek();
    // A quoted value ends at the first quote of the same kind that is not doubled; a doubled one
    // stands for itself, so 'O''Neil' gives O'Neil.
    if (c == u'\'' || c == u'"') {
      const QChar quote = c;
      ++m_pos;
      QString s;
      for (;;) {
        if (atEnd()) error(QStringLiteral("Text ohne Ende"));
        const QChar ch = m_text.at(m_pos++);
        if (ch == quote) {
          if (peek() == quote) {
            s += quote;
            ++m_pos;
            continue;
          }
          break;
        }
        s += ch;
      }
      // Quoted values follow the field's type: date fields bind the double tdbParseDateTime
      // yields, numeric and flag fields a double (so '12' on an Integer field binds 12.0), other
      // fields keep the text.
      if (field.type == TdbFieldType::Date || field.type == TdbFieldType::DateTime) {
        double d = 0;
        if (!tdbParseDateTime(s, &d)) error(QStringLiteral("'%1' ist kein gültiges Datum").arg(s));
        return d;
      }
      if (field.type == TdbFieldType::Integer || field.type == TdbFieldType::Boolean ||
          field.type == TdbFieldType::Float) {
        bool ok = false;
        const double d = s.trimmed().toDouble(&ok);
        if (!ok) error(QStringLiteral("'%1' ist keine gültige Zahl").arg(s));
        return d;
      }
      return s;
    }
    // Unquoted: an optional sign, then digits and dots. Without a dot the value binds as an
    // integer, turned into text for text fields (42 against a String column binds "42"); with a
    // dot it binds as a double.
    const qsizetype start = m_pos;
    if (peek() == u'-' || peek() == u'+') ++m_pos;
    while (!atEnd() && (peek().isDigit() || peek() == u'.')) ++m_pos;
    const QString num = m_text.mid(start, m_pos - start);
    bool ok = false;
    if (!num.contains(u'.')) {
      const qlonglong v = num.toLongLong(&ok);
      if (ok) {
        if (field.type == TdbFieldType::String || field.type == TdbFieldType::Memo) return QString::number(v);
        return v;
      }
    } else {
      const double d = num.toDouble(&ok);
      if (ok) return d;
    }
    // true / false for flags
    if (keyword(QStringLiteral("true"))) return 1;
    if (keyword(QStringLiteral("false"))) return 0;
    error(QStringLiteral("Wert erwartet"));
  }

  // Matches without regard to case and only as a whole word: in "A = 1 ORDER" the "OR" is followed
  // by a letter, so it is not taken and run() reports an unexpected character.
  bool keyword(const QString& word) {
    skipBlanks();
    if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0) return false;
    const qsizetype after = m_pos + word.size();
    if (after < m_text.size() && (m_text.at(after).isLetterOrNumber() || m_text.at(after) == u'_'))
      return false;
    m_pos = after;
    return true;
  }

  void skipBlanks() {
    while (!atEnd() && peek().isSpace()) ++m_pos;
  }
  bool atEnd() const { return m_pos >= m_text.size(); }
  QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

  // The reported position is 1-based, and a text longer than 200 characters is cut to its first
  // 200 in the message.
  [[noreturn]] void error(const QString& what) const {
    throw EDatabaseError(
        QStringLiteral("Filterausdruck ungültig bei Position %1: %2 (%3)")
            .arg(m_pos + 1)
            .arg(what, m_text.size() > 200 ? m_text.left(200) + QStringLiteral("...") : m_text));
  }

  const QString& m_text;
  const TdbConnection::Schema& m_schema;
  bool m_ci;
  qsizetype m_pos = 0;
  int m_depth = 0;
  int m_terms = 0;
  QVariantList m_values;
};

}  // namespace

TdbFilter TdbFilter::parse(const QString& text, const TdbConnection::Schema& schema, bool caseInsensitive) {
  return Parser(text, schema, caseInsensitive).run();
}
