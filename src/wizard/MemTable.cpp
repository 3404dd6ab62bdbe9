/*
 * Parses a text table: an "@FIELDS" line, one "name:type[:size]" definition per line, "@DATA", one
 * line of quoted column names, then one line of quoted, comma-separated values per row.
 * LoadFromFile reads the raw bytes, passes them through OnDecompressLoad when one is set, and
 * decodes them as Windows-1252 before LoadFromText parses them. Values are kept as strings;
 * numbers are only validated on load and converted by the accessors. Any failure throws
 * ETableDataError with the line number and leaves the table empty.
 */
#include "MemTable.h"

#include <QFile>

#include "Cp1252.h"

namespace Tagsmith {

namespace {

[[noreturn]] void fail(int line, const QString& what) {
  throw ETableDataError(QStringLiteral("Ungültige Tabellendaten (Zeile %1): %2").arg(line).arg(what));
}

bool typeFromName(const QString& name, TMemFieldType* type) {
  // Type names match case-insensitively. A definition without a type looks up an empty name and
  // fails.
  static const QList<QPair<QString, TMemFieldType>> names = {
      {QStringLiteral("String"), TMemFieldType::String},
      {QStringLiteral("Integer"), TMemFieldType::Integer},
      {QStringLiteral("Float"), TMemFieldType::Float},
      {QStringLiteral("Boolean"), TMemFieldType::Boolean},
      {QStringLiteral("Memo"), TMemFieldType::Memo}};
  for (const auto& [n, t] : names) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) {
      *type = t;
      return true;
    }
  }
  return false;
}

// Splits one line of quoted, comma-separated values and resolves the escapes.
QStringList splitValues(const QString& line, int lineNo) {
  QStringList values;
  qsizetype i = 0;
  const qsizetype n = line.size();
  // Every value must be quoted, and values are separated by a bare comma with no blanks. A
  // trailing comma fails because the next value has no opening quote. For example, "a""b","x%ny"
  // gives a"b and x, line feed, y.
  for (;;) {
    if (i >= n || line[i] != u'"')
      fail(lineNo, QStringLiteral("ein Wert muss mit einem doppelten Anführungszeichen beginnen"));
    ++i;
    QString value;
    for (;;) {
      if (i >= n) fail(lineNo, QStringLiteral("einem Wert fehlt das schließende doppelte Anführungszeichen"));
      const QChar ch = line[i++];
      if (ch == u'"') {
        if (i < n && line[i] == u'"') {
          value += u'"';
          ++i;
          continue;
        }
        break;
      }
      if (ch != u'%') {
        value += ch;
        continue;
      }
      if (i >= n) fail(lineNo, QStringLiteral("\"%\" am Ende einer Zeile"));
      const QChar e = line[i++];
      // The escapes are %c for CR, %n for LF, %0 for NUL and %% for a percent sign; any other
      // letter fails.
      if (e == u'c')
        value += u'\r';
      else if (e == u'n')
        value += u'\n';
      else if (e == u'0')
        value += QChar(0);
      else if (e == u'%')
        value += u'%';
      else
        fail(lineNo, QStringLiteral("unbekannte Ersatzfolge \"%%1\"").arg(e));
    }
    values.append(value);
    if (i >= n) return values;
    if (line[i] != u',') fail(lineNo, QStringLiteral("Werte müssen durch Kommas getrennt sein"));
    ++i;
  }
}

bool isNumberField(TMemFieldType t) {
  return t == TMemFieldType::Integer || t == TMemFieldType::Float;
}

}  // namespace

void TMemTable::EmptyTable() {
  m_fields.clear();
  m_rows.clear();
}

int TMemTable::FieldIndex(const QString& name) const {
  // Returns the first case-insensitive match, or -1 so callers can test; FieldByName throws
  // instead.
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int TMemTable::FieldByName(const QString& name) const {
  const int i = FieldIndex(name);
  if (i < 0) throw ETableDataError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
  return i;
}

QString TMemTable::AsString(int record, int field) const {
  // An out-of-range record or field gives an empty string rather than throwing.
  if (record < 0 || record >= m_rows.size() || field < 0 || field >= m_fields.size()) return {};
  return m_rows[record][field];
}

int TMemTable::AsInteger(int record, int field) const {
  // Empty or non-numeric text converts to 0, which cannot be told apart from a stored 0.
  return AsString(record, field).trimmed().toInt();
}

int TMemTable::LocateInteger(int field, int value) const {
  if (field < 0 || field >= m_fields.size()) return -1;
  for (int r = 0; r < m_rows.size(); ++r) {
    bool ok = false;
    // Values that do not parse are skipped, so here an empty field never matches 0, unlike with
    // AsInteger.
    const int v = m_rows[r][field].trimmed().toInt(&ok);
    if (ok && v == value) return r;
  }
  return -1;
}

void TMemTable::LoadFromFile(const QString& fileName) {
  // The table is emptied before opening, so a failed open or read, or an exception from
  // OnDecompressLoad, leaves it empty.
  EmptyTable();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw NuvaError(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(fileName, f.errorString()));
  const QByteArray stored = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw NuvaError(QStringLiteral("Fehler beim Lesen von %1. %2").arg(fileName, f.errorString()));
  if (OnDecompressLoad)
    LoadFromText(OnDecompressLoad(stored));
  else
    LoadFromText(stored);
}

void TMemTable::LoadFromText(QByteArrayView bytes) {
  EmptyTable();
  const QString text = Cp1252::toUnicode(bytes.data(), bytes.size());
  // Lines are split on LF and each trailing CR is dropped, so both line endings work.
  QStringList lines = text.split(u'\n');
  enum class Stage { Start, Fields, Names, Rows } stage = Stage::Start;
  QList<TMemFieldDef> fields;
  QList<int> columns;  // field index of each value of a row
  QList<QStringList> rows;
  try {
    for (int i = 0; i < lines.size(); ++i) {
      QString line = lines[i];
      if (line.endsWith(u'\r')) line.chop(1);
      // Line numbers count blank lines, so they match the text as written.
      const int lineNo = i + 1;
      // Blank lines are skipped in every stage, including between rows.
      if (line.trimmed().isEmpty()) continue;
      switch (stage) {
        case Stage::Start:
          if (line.trimmed() != QLatin1String("@FIELDS"))
            fail(lineNo, QStringLiteral("\"@FIELDS\" erwartet"));
          stage = Stage::Fields;
          break;
        case Stage::Fields: {
          if (line.trimmed() == QLatin1String("@DATA")) {
            if (fields.isEmpty()) fail(lineNo, QStringLiteral("die Tabelle legt keine Felder fest"));
            stage = Stage::Names;
            break;
          }
          // A definition is "name:type" or "name:type:size"; more parts fail, and field names are
          // unique regardless of case.
          const QStringList parts = line.trimmed().split(u':');
          TMemFieldDef def;
          def.name = parts.value(0).trimmed();
          if (def.name.isEmpty() || parts.size() > 3 || !typeFromName(parts.value(1).trimmed(), &def.type))
            fail(lineNo, QStringLiteral("ungültige Felddefinition \"%1\"").arg(line));
          if (parts.size() == 3) {
            bool ok = false;
            def.size = parts[2].trimmed().toInt(&ok);
            if (!ok || def.size < 0) fail(lineNo, QStringLiteral("ungültige Feldgröße \"%1\"").arg(parts[2]));
          }
          for (const TMemFieldDef& f : fields)
            if (f.name.compare(def.name, Qt::CaseInsensitive) == 0)
              fail(lineNo, QStringLiteral("Feld \"%1\" doppelt festgelegt").arg(def.name));
          fields.append(def);
          break;
        }
        case Stage::Names: {
          // Exactly one line names the columns. Each name must be a defined field and may appear
          // only once.
          for (const QString& name : splitValues(line, lineNo)) {
            int index = -1;
            for (int f = 0; f < fields.size(); ++f)
              if (fields[f].name.compare(name, Qt::CaseInsensitive) == 0) index = f;
            if (index < 0) fail(lineNo, QStringLiteral("unbekanntes Feld \"%1\"").arg(name));
            if (columns.contains(index))
              fail(lineNo, QStringLiteral("Feld \"%1\" doppelt genannt").arg(name));
            columns.append(index);
          }
          stage = Stage::Rows;
          break;
        }
        case Stage::Rows: {
          const QStringList values = splitValues(line, lineNo);
          if (values.size() != columns.size())
            fail(lineNo,
                 QStringLiteral("%1 Werte, aber %2 Felder genannt").arg(values.size()).arg(columns.size()));
          // Fields that the names line leaves out stay empty strings in every row.
          QStringList row(fields.size());
          for (int c = 0; c < columns.size(); ++c) {
            const TMemFieldDef& def = fields[columns[c]];
            const QString& v = values[c];
            // Only non-empty Integer and Float values are checked, and the text is stored
            // unconverted; Boolean and Memo accept any text.
            if (!v.isEmpty() && isNumberField(def.type)) {
              bool ok = false;
              if (def.type == TMemFieldType::Integer)
                v.trimmed().toInt(&ok);
              else
                v.trimmed().toDouble(&ok);
              if (!ok)
                fail(lineNo, QStringLiteral("\"%1\" ist keine Zahl für das Feld \"%2\"").arg(v, def.name));
            }
            row[columns[c]] = v;
          }
          rows.append(row);
          break;
        }
      }
    }
    // Text that ends right after "@DATA" with no names line is accepted: the table gets its fields
    // but no rows.
    if (stage == Stage::Start || stage == Stage::Fields)
      fail(int(lines.size()), QStringLiteral("der Tabellentext endet vor \"@DATA\""));
  } catch (...) {
    // The table stays empty on any failure, because the parsed lists are committed only after the
    // loop.
    EmptyTable();
    throw;
  }
  // The table is replaced only after every line has parsed.
  m_fields = fields;
  m_rows = rows;
}

}  // namespace Tagsmith
