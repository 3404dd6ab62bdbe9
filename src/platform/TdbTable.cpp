#include "TdbTable.h"

#include <sqlite3.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <climits>
#include <cmath>

#include "NuvaError.h"

namespace {

// Rows a walk reads at once, and how long rows read ahead stay good (rows
// of other programs change only through the file).
constexpr int kPrefetchRows = 32;
constexpr int kPrefetchLifeMs = 200;

bool isText(TdbFieldType t) {
  return t == TdbFieldType::String || t == TdbFieldType::Memo;
}
bool isReal(TdbFieldType t) {
  return t == TdbFieldType::Date || t == TdbFieldType::DateTime || t == TdbFieldType::Float;
}

QVariant columnValue(sqlite3_stmt* st, int col, TdbFieldType type) {
  const int kind = sqlite3_column_type(st, col);
  if (kind == SQLITE_NULL) return {};
  if (isText(type)) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, col));
  }
  if (isReal(type)) return sqlite3_column_double(st, col);
  if (type == TdbFieldType::Boolean) return sqlite3_column_int(st, col) != 0;
  return static_cast<int>(sqlite3_column_int64(st, col));
}

[[noreturn]] void convertError(const QString& text, const char* kind) {
  throw EConvertError(QStringLiteral("'%1' ist kein gültiger %2").arg(text, QString::fromUtf8(kind)));
}

QString lower(const QString& s) {
  return s.toLower();
}

}  // namespace

// ---------------------------------------------------------------- TdbField

TdbField::TdbField(TdbTable* table, const TdbFieldDef& def, bool calculated)
    : QObject(table), m_table(table), m_def(def), m_calculated(calculated) {}

QVariant TdbField::value() const {
  return m_table->fieldValueAt(m_index);
}
bool TdbField::isNull() const {
  const QVariant v = value();
  return !v.isValid() || v.isNull();
}

QString TdbField::valueToString(const QVariant& v, TdbFieldType type) {
  if (!v.isValid() || v.isNull()) return {};
  switch (type) {
    case TdbFieldType::Date:
      return tdbDateToString(v.toDouble());
    case TdbFieldType::DateTime:
      return tdbDateTimeToString(v.toDouble());
    case TdbFieldType::Float:
      return QString::number(v.toDouble(), 'g', 15);
    case TdbFieldType::Boolean:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TdbFieldType::Integer:
      return QString::number(v.toLongLong());
    default:
      return v.toString();
  }
}

QString TdbField::asString() const {
  return valueToString(value(), m_def.type);
}

int TdbField::asInteger() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return 0;
  if (isText(m_def.type)) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok) convertError(s, "Integerwert");
    return n;
  }
  if (isReal(m_def.type)) {
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX))
      convertError(v.toString(), "Integerwert");
    return static_cast<int>(d);
  }
  return v.toInt();
}

double TdbField::asFloat() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return 0;
  if (isText(m_def.type)) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    double d = s.toDouble(&ok);
    if (!ok) d = QString(s).replace(u',', u'.').toDouble(&ok);
    if (!ok) convertError(s, "Gleitkommawert");
    return d;
  }
  return v.toDouble();
}

QDateTime TdbField::asDateTime() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return tdbFromDateTimeValue(0);
  if (isText(m_def.type)) {
    double d = 0;
    if (!tdbParseDateTime(v.toString(), &d)) convertError(v.toString(), "Datumswert");
    return tdbFromDateTimeValue(d);
  }
  return tdbFromDateTimeValue(v.toDouble());
}

bool TdbField::asBoolean() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return false;
  if (isText(m_def.type)) {
    const QString s = v.toString().trimmed();
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1") ||
           s.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
  }
  return v.toDouble() != 0;
}

void TdbField::setValue(const QVariant& value) {
  m_table->setFieldValueAt(m_index, value);
}
void TdbField::setAsString(const QString& value) {
  setValue(value);
}
void TdbField::setAsInteger(int value) {
  setValue(value);
}
void TdbField::setAsFloat(double value) {
  setValue(value);
}
void TdbField::setAsDateTime(const QDateTime& value) {
  setValue(value);
}
void TdbField::setAsBoolean(bool value) {
  setValue(value);
}
void TdbField::clear() {
  setValue(QVariant());
}

// ---------------------------------------------------------------- TdbTable

TdbTable::TdbTable(QObject* parent) : QObject(parent) {}

TdbTable::~TdbTable() {
  // A pending edit is dropped, not stored, as a cursor freed while editing.
  m_state = m_state == TdbState::Inactive ? m_state : TdbState::Browse;
  m_conn.reset();
}

void TdbTable::setDatabaseName(const QString& alias) {
  requireClosed("setDatabaseName");
  m_databaseName = alias;
}

TdbDatabase* TdbTable::database() const {
  return TdbDatabase::byAlias(m_databaseName);
}

void TdbTable::setTableName(const QString& name) {
  requireClosed("setTableName");
  m_tableName = tdbTableFileName(name);
}

QString TdbTable::filePath() const {
  TdbDatabase* db = database();
  if (!db) throw EDatabaseError(QStringLiteral("Datenbank '%1' nicht gefunden").arg(m_databaseName));
  if (m_tableName.isEmpty()) throw EDatabaseError(QStringLiteral("Kein Tabellenname angegeben"));
  return db->filePath(m_tableName);
}

bool TdbTable::exists() const {
  TdbDatabase* db = database();
  return db && !m_tableName.isEmpty() && QFileInfo(db->filePath(m_tableName)).isFile();
}

void TdbTable::setIndexName(const QString& name) {
  const QString base = tdbIndexBaseName(name);
  if (base.compare(m_indexName, Qt::CaseInsensitive) == 0) return;
  if (!active()) {
    m_indexName = base;
    return;
  }
  checkBrowseMode();
  const QString previous = m_indexName;
  m_indexName = base;
  try {
    compileQueries();
  } catch (...) {
    m_indexName = previous;
    compileQueries();
    throw;
  }
  invalidateRows();
  notifyData();
}

void TdbTable::setFilter(const QString& text) {
  if (text == m_filterText) return;
  if (active() && m_filtered) {
    checkBrowseMode();
    // Throws when the text does not parse or SQLite refuses it; nothing changed.
    validateFilter(TdbFilter::parse(text, m_conn->schema(), m_filterCI), text);
  }
  m_filterText = text;
  m_filterCompiled = false;
  if (active() && m_filtered) {
    invalidateRows();
    first();
  }
}

void TdbTable::setFiltered(bool on) {
  if (on == m_filtered) return;
  if (active() && on) {
    checkBrowseMode();
    validateFilter(TdbFilter::parse(m_filterText, m_conn->schema(), m_filterCI), m_filterText);
  }
  m_filtered = on;
  if (active()) {
    checkBrowseMode();
    invalidateRows();
    first();
  }
}

void TdbTable::setFilterCaseInsensitive(bool on) {
  if (on == m_filterCI) return;
  m_filterCI = on;
  m_filterCompiled = false;
  if (active() && m_filtered) {
    invalidateRows();
    first();
  }
}

void TdbTable::addFieldDef(const QString& name, TdbFieldType type, int size) {
  m_fieldDefs.append(TdbFieldDef{name, type, size});
}

void TdbTable::addCalcField(const QString& name, TdbFieldType type, int size) {
  requireClosed("addCalcField");
  m_calcDefs.append(TdbFieldDef{name, type, size});
}

void TdbTable::requireClosed(const char* what) const {
  if (active())
    throw EDatabaseError(
        QStringLiteral("%1: Tabelle %2 ist geöffnet").arg(QString::fromLatin1(what), m_tableName));
}

void TdbTable::requireActive() const {
  if (!active()) throw EDatabaseError(QStringLiteral("Tabelle %1 ist nicht geöffnet").arg(m_tableName));
}

// ---------------------------------------------------------------- opening

void TdbTable::open() {
  if (active()) return;
  TdbDatabase* db = database();
  if (!db) throw EDatabaseError(QStringLiteral("Datenbank '%1' nicht gefunden").arg(m_databaseName));
  m_conn = TdbConnection::acquire(filePath());
  try {
    buildFields();
    compileQueries();
    m_filterCompiled = false;
    if (m_filtered) validateFilter(activeFilter(), m_filterText);
  } catch (...) {
    m_conn.reset();
    throw;
  }
  m_state = TdbState::Browse;
  m_knownGen = m_conn->generation();
  invalidateRows();
  m_rowId = 0;
  first();
  emit stateChanged();
}

void TdbTable::close() {
  if (!active()) return;
  // Closing drops a pending edit, as the original cursors did.
  m_state = TdbState::Browse;
  m_modified = false;
  m_conn.reset();
  m_rows.clear();
  invalidateRows();
  m_foreignChange = m_walkStale = false;
  m_anchorRow = 0;
  m_rowId = 0;
  m_bof = m_eof = true;
  m_values.fill(QVariant());
  m_calcValid = false;
  m_prefetch.clear();
  m_lastPos = -1;
  setState(TdbState::Inactive);
}

void TdbTable::buildFields() {
  const TdbConnection::Schema& schema = m_conn->schema();
  QHash<QString, TdbField*> old;
  for (TdbField* f : std::as_const(m_fields))
    old.insert(lower(f->fieldName()) + (f->isCalculated() ? "#c" : ""), f);
  m_fields.clear();
  m_fieldMap.clear();
  auto take = [&](const TdbFieldDef& def, bool calc) {
    const QString key = lower(def.name) + (calc ? "#c" : "");
    TdbField* f = old.take(key);
    if (!f) {
      f = new TdbField(this, def, calc);
      if (!objectName().isEmpty()) f->setObjectName(objectName() + def.name);
    }
    f->m_def = def;
    f->m_index = static_cast<int>(m_fields.size());
    m_fields.append(f);
    m_fieldMap.insert(lower(def.name), f->m_index);
  };
  for (const TdbFieldDef& def : schema.fields) take(def, false);
  m_storedCount = static_cast<int>(m_fields.size());
  for (const TdbFieldDef& def : std::as_const(m_calcDefs)) {
    if (m_fieldMap.contains(lower(def.name)))
      throw EDatabaseError(QStringLiteral("Feld '%1' ist doppelt definiert").arg(def.name));
    take(def, true);
  }
  qDeleteAll(old);
  m_values = QVector<QVariant>(m_fields.size());
  m_oldValues = QVector<QVariant>(m_storedCount);
  m_calcValid = false;
}

void TdbTable::compileQueries() {
  const TdbConnection::Schema& schema = m_conn->schema();
  m_prefetch.clear();
  QStringList cols;
  for (int i = 0; i < m_storedCount; ++i) cols.append(TdbConnection::quoteName(schema.fields[i].name));
  m_fetchSql = QStringLiteral("SELECT %1 FROM data WHERE rowid = ?").arg(cols.join(QLatin1String(", ")));
  QStringList marks;
  for (int i = 0; i < kPrefetchRows; ++i) marks.append(QStringLiteral("?"));
  m_prefetchSql = QStringLiteral("SELECT rowid, %1 FROM data WHERE rowid IN (%2)")
                      .arg(cols.join(QLatin1String(", ")), marks.join(u','));

  m_orderFields.clear();
  if (!m_indexName.isEmpty()) {
    const TdbIndexDef* idx = nullptr;
    for (const auto& i : schema.indexes)
      if (i.name.compare(m_indexName, Qt::CaseInsensitive) == 0) idx = &i;
    if (!idx)
      throw EDatabaseError(QStringLiteral("Index '%1' nicht gefunden in %2").arg(m_indexName, m_tableName));
    m_orderFields = idx->fields;
  }
  QStringList order, reverse;
  for (const auto& f : std::as_const(m_orderFields)) {
    QString col = TdbConnection::quoteName(f.name);
    const int fi = schema.fieldIndex(f.name);
    if (fi >= 0 && isText(schema.fields[fi].type) && f.caseInsensitive)
      col += QLatin1String(" COLLATE NUVACI");
    order.append(col + (f.descending ? QLatin1String(" DESC") : QLatin1String("")));
    reverse.append(col + (f.descending ? QLatin1String("") : QLatin1String(" DESC")));
  }
  order.append(QStringLiteral("rowid"));
  reverse.append(QStringLiteral("rowid DESC"));
  m_orderSql = QStringLiteral(" ORDER BY ") + order.join(QLatin1String(", "));
  m_reverseOrderSql = QStringLiteral(" ORDER BY ") + reverse.join(QLatin1String(", "));
}

void TdbTable::validateFilter(const TdbFilter& filter, const QString& text) {
  if (filter.sql.isEmpty()) return;
  const QByteArray sql = (QStringLiteral("SELECT rowid FROM data WHERE ") + filter.sql + m_orderSql).toUtf8();
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(m_conn->handle(), sql.constData(), int(sql.size()), &st, nullptr);
  sqlite3_finalize(st);
  if (rc != SQLITE_OK)
    throw EDatabaseError(QStringLiteral("Filterausdruck ungültig: %1 (%2)")
                             .arg(QString::fromUtf8(sqlite3_errmsg(m_conn->handle())), text));
}

const TdbFilter& TdbTable::activeFilter() {
  if (!m_filterCompiled) {
    m_compiledFilter = TdbFilter::parse(m_filterText, m_conn->schema(), m_filterCI);
    m_filterCompiled = true;
  }
  return m_compiledFilter;
}

QString TdbTable::whereClause(const QString& extra) {
  QStringList parts;
  if (m_filtered) {
    const TdbFilter& f = activeFilter();
    if (!f.sql.isEmpty()) parts.append(f.sql);
  }
  if (!extra.isEmpty()) parts.append(extra);
  if (parts.isEmpty()) return {};
  return QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

void TdbTable::bindFilter(sqlite3_stmt* st, int& index) {
  if (!m_filtered) return;
  for (const QVariant& v : activeFilter().values) TdbConnection::bind(st, index++, v);
}

// ---------------------------------------------------------------- rows

void TdbTable::checkForeignWrites() {
  if (m_conn && m_conn->generation() != m_knownGen) {
    m_knownGen = m_conn->generation();
    invalidateRows();
    m_foreignChange = true;
  }
}

bool TdbTable::passesRecordFilter(qint64 rowId) {
  if (!hasRecordFilter()) return true;
  // Show the candidate row to the handler through the cursor itself.
  const qint64 keepRow = m_rowId;
  const QVector<QVariant> keepValues = m_values;
  const bool keepCalc = m_calcValid;
  const qint64 keepAnchorRow = m_anchorRow;
  const QVariantList keepAnchor = m_anchorKey;
  const int keepPos = m_pos;
  bool pass = false;
  if (loadRow(rowId)) pass = onFilterRecord(*this);
  m_rowId = keepRow;
  m_values = keepValues;
  m_calcValid = keepCalc;
  m_anchorRow = keepAnchorRow;
  m_anchorKey = keepAnchor;
  m_pos = keepPos;
  return pass;
}

QVector<qint64> TdbTable::queryRows() {
  const QString sql = QStringLiteral("SELECT rowid FROM data") + whereClause() + m_orderSql;
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  QVector<qint64> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.append(sqlite3_column_int64(st, 0));
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) m_conn->fail(sql);
  if (hasRecordFilter()) {
    QVector<qint64> kept;
    for (qint64 r : std::as_const(rows))
      if (passesRecordFilter(r)) kept.append(r);
    rows = kept;
  }
  return rows;
}

void TdbTable::ensureRows() {
  requireActive();
  checkForeignWrites();
  if (m_rowsValid) return;
  m_rows = queryRows();
  m_rowsValid = true;
  m_rowIndexValid = false;
  m_pos = -1;
  m_walkStale = false;
  m_knownGen = m_conn->generation();
}

int TdbTable::indexOfRow(qint64 rowId) {
  if (!m_rowIndexValid) {
    m_rowIndex.clear();
    m_rowIndex.reserve(m_rows.size());
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) m_rowIndex.insert(m_rows[i], i);
    m_rowIndexValid = true;
  }
  return m_rowIndex.value(rowId, -1);
}

int TdbTable::currentPos() {
  ensureRows();
  if (m_rowId == 0) return -1;
  if (m_pos >= 0 && m_pos < m_rows.size() && m_rows[m_pos] == m_rowId) return m_pos;
  m_pos = indexOfRow(m_rowId);
  return m_pos;
}

void TdbTable::takeAnchor() {
  m_anchorRow = m_rowId;
  m_anchorKey.clear();
  for (const auto& f : std::as_const(m_orderFields)) {
    const auto it = m_fieldMap.find(lower(f.name));
    m_anchorKey.append(it == m_fieldMap.end() ? QVariant() : m_values.value(it.value()));
  }
}

int TdbTable::neighbourOfAnchor(bool forward) {
  ensureRows();
  const int none = forward ? static_cast<int>(m_rows.size()) : -1;
  if (m_anchorRow == 0 || m_rows.isEmpty()) return none;
  const TdbConnection::Schema& schema = m_conn->schema();
  // Rows after the anchor in the cursor's order (before it, going back):
  // the first order field that differs decides, then the row id. NULL sorts
  // before every value.
  QStringList alternatives;
  QVariantList binds;
  QStringList equalSoFar;
  QVariantList equalBinds;
  for (int i = 0; i < m_orderFields.size() && i < m_anchorKey.size(); ++i) {
    const TdbIndexField& f = m_orderFields[i];
    const int fi = schema.fieldIndex(f.name);
    const QString col = TdbConnection::quoteName(f.name);
    const bool text = fi >= 0 && isText(schema.fields[fi].type);
    const QString coll = text && f.caseInsensitive ? QStringLiteral(" COLLATE NUVACI") : QString();
    QVariant v = m_anchorKey[i];
    if (text && (!v.isValid() || v.isNull())) v = QString(QLatin1String(""));
    const bool null = !v.isValid() || v.isNull();
    // Whether the rows that follow have greater values of this field.
    const bool greater = forward != f.descending;
    QString later;
    if (null)
      later = greater ? col + QStringLiteral(" IS NOT NULL") : QString();
    else if (greater)
      later = col + QStringLiteral(" > ?") + coll;
    else
      later = QStringLiteral("(%1 < ?%2 OR %1 IS NULL)").arg(col, coll);
    if (!later.isEmpty()) {
      alternatives.append(QStringLiteral("(%1)").arg((equalSoFar + QStringList{later}).join(" AND ")));
      binds += equalBinds;
      if (!null) binds.append(v);
    }
    if (null) {
      equalSoFar.append(col + QStringLiteral(" IS NULL"));
    } else {
      equalSoFar.append(col + QStringLiteral(" = ?") + coll);
      equalBinds.append(v);
    }
  }
  alternatives.append(QStringLiteral("(%1)").arg(
      (equalSoFar + QStringList{forward ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?")})
          .join(" AND ")));
  binds += equalBinds;
  binds.append(m_anchorRow);

  const bool recordFilter = hasRecordFilter();
  const QString sql = QStringLiteral("SELECT rowid FROM data") +
                      whereClause(QStringLiteral("(%1)").arg(alternatives.join(" OR "))) +
                      (forward ? m_orderSql : m_reverseOrderSql) + (recordFilter ? "" : " LIMIT 1");
  for (qint64 r : queryCandidates(sql, binds)) {
    const int at = indexOfRow(r);
    if (at >= 0) return at;
  }
  return none;
}

bool TdbTable::loadRow(qint64 rowId) {
  sqlite3_stmt* st = m_conn->statement(m_fetchSql);
  sqlite3_bind_int64(st, 1, rowId);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) m_conn->fail(m_fetchSql);
    return false;
  }
  for (int i = 0; i < m_storedCount; ++i) m_values[i] = columnValue(st, i, m_fields[i]->dataType());
  sqlite3_reset(st);
  setCurrentRow(rowId);
  return true;
}

void TdbTable::setCurrentRow(qint64 rowId) {
  m_rowId = rowId;
  m_pos = -1;
  takeAnchor();
  resetCalc();
}

bool TdbTable::loadRowAt(int pos) {
  const qint64 rowId = m_rows[pos];
  const bool fresh = m_prefetchGen == m_conn->generation() && m_prefetchAge.isValid() &&
                     m_prefetchAge.elapsed() < kPrefetchLifeMs;
  auto it = fresh ? m_prefetch.constFind(rowId) : m_prefetch.constEnd();
  if (it == m_prefetch.constEnd()) {
    // Rows are read a batch at a time in the direction of the walk: one
    // look at the file for many rows.
    const bool backward = m_lastPos >= 0 && pos < m_lastPos;
    const int from = backward ? std::max(0, pos - kPrefetchRows + 1) : pos;
    const int to = std::min(static_cast<int>(m_rows.size()), from + kPrefetchRows);
    sqlite3_stmt* st = m_conn->statement(m_prefetchSql);
    for (int i = 0; i < kPrefetchRows; ++i)
      sqlite3_bind_int64(st, i + 1, from + i < to ? m_rows[from + i] : 0);
    m_prefetch.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      QVector<QVariant> values(m_storedCount);
      for (int i = 0; i < m_storedCount; ++i) values[i] = columnValue(st, i + 1, m_fields[i]->dataType());
      m_prefetch.insert(sqlite3_column_int64(st, 0), values);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) m_conn->fail(m_prefetchSql);
    m_prefetchGen = m_conn->generation();
    m_prefetchAge.start();
    it = m_prefetch.constFind(rowId);
    if (it == m_prefetch.constEnd()) return false;
  }
  for (int i = 0; i < m_storedCount; ++i) m_values[i] = it.value()[i];
  m_lastPos = pos;
  setCurrentRow(rowId);
  return true;
}

void TdbTable::resetCalc() const {
  for (int i = m_storedCount; i < m_values.size(); ++i) m_values[i] = QVariant();
  m_calcValid = m_storedCount == m_values.size();
}

void TdbTable::ensureCalc() const {
  if (m_calcValid || m_calculating) return;
  m_calcValid = true;
  if (!onCalcFields || (m_rowId == 0 && m_state != TdbState::Insert)) return;
  auto* self = const_cast<TdbTable*>(this);
  const TdbState keep = m_state;
  self->m_calculating = true;
  self->m_state = TdbState::CalcFields;
  try {
    self->onCalcFields(*self);
  } catch (...) {
    self->m_state = keep;
    self->m_calculating = false;
    throw;
  }
  self->m_state = keep;
  self->m_calculating = false;
}

void TdbTable::setEmpty() {
  m_rowId = 0;
  m_pos = -1;
  m_anchorRow = 0;
  for (auto& v : m_values) v = QVariant();
  m_calcValid = false;
  m_bof = m_eof = true;
}

void TdbTable::positionAt(int pos) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (m_rows.isEmpty()) {
      setEmpty();
      return;
    }
    pos = std::clamp(pos, 0, static_cast<int>(m_rows.size()) - 1);
    if (loadRowAt(pos)) {
      m_pos = pos;
      return;
    }
    // The row went away under us: read the order again.
    invalidateRows();
    m_rowId = 0;
    ensureRows();
  }
  setEmpty();
}

QVector<qint64> TdbTable::queryCandidates(const QString& sql, const QVariantList& extraValues) {
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  for (const QVariant& v : extraValues) TdbConnection::bind(st, bi++, v);
  const bool all = hasRecordFilter();
  QVector<qint64> candidates;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    candidates.append(sqlite3_column_int64(st, 0));
    if (!all) break;
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) m_conn->fail(sql);
  return candidates;
}

qint64 TdbTable::firstMatch(const QString& extraWhere, const QVariantList& extraValues) {
  const bool recordFilter = hasRecordFilter();
  const QString sql = QStringLiteral("SELECT rowid FROM data") + whereClause(extraWhere) + m_orderSql +
                      (recordFilter ? "" : " LIMIT 1");
  for (qint64 r : queryCandidates(sql, extraValues))
    if (passesRecordFilter(r)) return r;
  return 0;
}

void TdbTable::first() {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  // A new walk: the order the rows have now.
  if (m_walkStale) invalidateRows();
  m_foreignChange = false;
  if (m_rowsValid) {
    positionAt(0);
  } else {
    const qint64 r = firstMatch({}, {});
    if (r == 0 || !loadRow(r)) {
      ensureRows();
      positionAt(0);
    }
  }
  m_bof = true;
  m_eof = m_rowId == 0;
  notifyData();
}

void TdbTable::last() {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  if (m_walkStale) invalidateRows();
  ensureRows();
  m_foreignChange = false;
  positionAt(static_cast<int>(m_rows.size()) - 1);
  m_eof = true;
  m_bof = m_rowId == 0;
  notifyData();
}

void TdbTable::next() {
  requireActive();
  checkBrowseMode();
  if (m_rowId == 0) {
    m_eof = true;
    return;
  }
  const int pos = currentPos();
  // After writes of other cursors (or when the current row left the rows)
  // the walk goes on from the place the current row had.
  const int target = m_foreignChange || pos < 0 ? neighbourOfAnchor(true) : pos + 1;
  m_foreignChange = false;
  if (target >= m_rows.size()) {
    m_eof = true;
    if (m_rows.isEmpty()) {
      setEmpty();
    } else if (pos < 0) {
      // The current row is gone: stand on the last row, at the end.
      positionAt(static_cast<int>(m_rows.size()) - 1);
      m_bof = false;
      notifyData();
    }
    return;
  }
  positionAt(target);
  m_bof = false;
  m_eof = false;
  notifyData();
}

void TdbTable::prior() {
  requireActive();
  checkBrowseMode();
  if (m_rowId == 0) {
    m_bof = true;
    return;
  }
  const int pos = currentPos();
  const int target = m_foreignChange || pos < 0 ? neighbourOfAnchor(false) : pos - 1;
  m_foreignChange = false;
  if (target < 0) {
    m_bof = true;
    if (m_rows.isEmpty()) {
      setEmpty();
    } else if (pos < 0) {
      positionAt(0);
      m_eof = false;
      notifyData();
    }
    return;
  }
  positionAt(target);
  m_bof = false;
  m_eof = false;
  notifyData();
}

int TdbTable::moveBy(int distance) {
  int moved = 0;
  while (distance > 0 && !m_eof) {
    next();
    if (!m_eof) ++moved;
    --distance;
  }
  while (distance < 0 && !m_bof) {
    prior();
    if (!m_bof) --moved;
    ++distance;
  }
  return moved;
}

bool TdbTable::isEmpty() const {
  return m_rowId == 0 && m_state != TdbState::Insert;
}

int TdbTable::recordCount() {
  requireActive();
  checkForeignWrites();
  // The rows a walk keeps may differ from the table by the walk's own edits;
  // the count is the table's.
  if (m_walkStale && hasRecordFilter()) return static_cast<int>(queryRows().size());
  if (!m_walkStale && (m_rowsValid || hasRecordFilter())) {
    ensureRows();
    return static_cast<int>(m_rows.size());
  }
  const QString sql = QStringLiteral("SELECT COUNT(*) FROM data") + whereClause();
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  int n = 0;
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
  sqlite3_reset(st);
  return n;
}

int TdbTable::recNo() {
  if (!active() || m_state == TdbState::Insert) return 0;
  const int pos = currentPos();
  return pos < 0 ? 0 : pos + 1;
}

void TdbTable::setRecNo(int recNo) {
  requireActive();
  checkBrowseMode();
  ensureRows();
  if (m_rows.isEmpty()) return;
  positionAt(recNo - 1);
  m_bof = m_eof = false;
  notifyData();
}

bool TdbTable::readRecordAt(int recNo, QVector<QVariant>& values) {
  requireActive();
  ensureRows();
  if (recNo < 1 || recNo > m_rows.size()) return false;
  sqlite3_stmt* st = m_conn->statement(m_fetchSql);
  sqlite3_bind_int64(st, 1, m_rows[recNo - 1]);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) m_conn->fail(m_fetchSql);
    return false;
  }
  values.resize(m_storedCount);
  for (int i = 0; i < m_storedCount; ++i) values[i] = columnValue(st, i, m_fields[i]->dataType());
  sqlite3_reset(st);
  return true;
}

QVector<QVector<QVariant>> TdbTable::readColumns(const QString& fieldNames, QVector<qint64>* rowIds) {
  requireActive();
  checkBrowseMode();
  QList<int> columns;
  QStringList names;
  for (const QString& part : fieldNames.split(u';', Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    const auto it = m_fieldMap.constFind(lower(name));
    if (it == m_fieldMap.constEnd() || it.value() >= m_storedCount)
      throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    columns.append(it.value());
    names.append(TdbConnection::quoteName(m_fields[it.value()]->fieldName()));
  }
  const QString sql = QStringLiteral("SELECT rowid%1%2 FROM data")
                          .arg(names.isEmpty() ? QString() : QStringLiteral(", "), names.join(QLatin1String(", "))) +
                      whereClause() + m_orderSql;
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  QVector<QVector<QVariant>> rows;
  QVector<qint64> ids;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ids.append(sqlite3_column_int64(st, 0));
    QVector<QVariant> values(columns.size());
    for (int i = 0; i < columns.size(); ++i) values[i] = columnValue(st, i + 1, m_fields[columns[i]]->dataType());
    rows.append(std::move(values));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) m_conn->fail(sql);
  if (hasRecordFilter()) {
    QVector<QVector<QVariant>> kept;
    QVector<qint64> keptIds;
    for (int i = 0; i < ids.size(); ++i) {
      if (!passesRecordFilter(ids[i])) continue;
      kept.append(rows[i]);
      keptIds.append(ids[i]);
    }
    rows = std::move(kept);
    ids = std::move(keptIds);
  }
  if (rowIds) *rowIds = std::move(ids);
  return rows;
}

void TdbTable::refresh() {
  requireActive();
  checkBrowseMode();
  invalidateRows();
  m_foreignChange = false;
  const qint64 keep = m_rowId;
  ensureRows();
  const int pos = keep ? indexOfRow(keep) : -1;
  if (pos >= 0)
    positionAt(pos);
  else
    positionAt(0);
  if (m_rowId == 0) m_bof = m_eof = true;
  notifyData();
}

// ---------------------------------------------------------------- editing

void TdbTable::setState(TdbState s) {
  if (m_state == s) return;
  m_state = s;
  if (!m_controlsDisabled) emit stateChanged();
}

void TdbTable::notifyData() {
  if (!m_controlsDisabled) emit dataChanged();
}

void TdbTable::checkBrowseMode() {
  if (m_state == TdbState::Edit || m_state == TdbState::Insert) {
    if (m_state == TdbState::Insert && !m_modified)
      cancel();
    else
      post();
  }
}

void TdbTable::edit() {
  requireActive();
  if (m_state == TdbState::Edit || m_state == TdbState::Insert) return;
  if (m_rowId == 0) {
    insert();
    return;
  }
  checkForeignWrites();
  if (!loadRow(m_rowId)) throw EDatabaseError(QStringLiteral("Datensatz nicht gefunden"));
  for (int i = 0; i < m_storedCount; ++i) m_oldValues[i] = m_values[i];
  m_modified = false;
  setState(TdbState::Edit);
}

void TdbTable::insert() {
  requireActive();
  checkBrowseMode();
  m_insertReturnRowId = m_rowId;
  for (auto& v : m_values) v = QVariant();
  m_calcValid = false;
  m_modified = false;
  setState(TdbState::Insert);
  if (onNewRecord) onNewRecord(*this);
  m_modified = false;
  notifyData();
}

void TdbTable::append() {
  insert();
}

void TdbTable::ownWriteDone(quint64 genBefore) {
  // Rows read ahead stay good but the one this cursor just wrote.
  if (m_prefetchGen == genBefore) {
    m_prefetch.remove(m_rowId);
    m_prefetchGen = m_conn->generation();
  }
  if (m_knownGen == genBefore) {
    m_knownGen = m_conn->generation();
  } else {
    // Other cursors wrote in between: read the rows again, going on from
    // the current row's place.
    invalidateRows();
    m_knownGen = m_conn->generation();
    m_foreignChange = true;
  }
}

void TdbTable::post() {
  requireActive();
  if (m_state != TdbState::Edit && m_state != TdbState::Insert) return;
  if (beforePost) beforePost(*this);
  const TdbConnection::Schema& schema = m_conn->schema();
  const quint64 genBefore = m_conn->generation();
  const bool wasClean = m_knownGen == genBefore;
  if (m_state == TdbState::Edit) {
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < m_storedCount; ++i) {
      if (m_values[i] == m_oldValues[i] && m_values[i].isNull() == m_oldValues[i].isNull()) continue;
      sets.append(TdbConnection::quoteName(schema.fields[i].name) + QStringLiteral(" = ?"));
      QVariant v = m_values[i];
      if (isText(m_fields[i]->dataType()) && (!v.isValid() || v.isNull())) v = QString(QLatin1String(""));
      values.append(v);
    }
    if (!sets.isEmpty()) {
      // A walk keeps the order it started with: fix the order of rows before
      // an edit that could move this row in it.
      bool movesRow = (m_filtered && !m_filterText.trimmed().isEmpty()) || hasRecordFilter();
      for (const auto& f : std::as_const(m_orderFields)) {
        const int fi = schema.fieldIndex(f.name);
        movesRow = movesRow || (fi >= 0 && !(m_values[fi] == m_oldValues[fi]));
      }
      if (movesRow && !m_rowsValid && wasClean) ensureRows();
      const QString sql =
          QStringLiteral("UPDATE data SET %1 WHERE rowid = ?").arg(sets.join(QLatin1String(", ")));
      sqlite3_stmt* st = m_conn->statement(sql);
      int bi = 1;
      for (const QVariant& v : std::as_const(values)) TdbConnection::bind(st, bi++, v);
      sqlite3_bind_int64(st, bi, m_rowId);
      if (m_conn->execWrite(st) == 0) {
        // Another cursor deleted the row: nothing was stored. The edit stays
        // pending so that the user can see and cancel it.
        ownWriteDone(genBefore);
        throw EDatabaseError(
            QStringLiteral(
                "%1: Der Datensatz wurde inzwischen gelöscht; die Änderung wurde nicht gespeichert.")
                .arg(m_tableName));
      }
      // Editing keeps the cursor's order of rows: a walk goes on from here,
      // and the next walk sees the row at its new place.
      if (movesRow) m_walkStale = true;
      ownWriteDone(genBefore);
    }
  } else {
    QStringList cols, marks;
    for (int i = 0; i < m_storedCount; ++i) {
      cols.append(TdbConnection::quoteName(schema.fields[i].name));
      marks.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO data (%1) VALUES (%2)")
                            .arg(cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    sqlite3_stmt* st = m_conn->statement(sql);
    for (int i = 0; i < m_storedCount; ++i) {
      QVariant v = m_values[i];
      if (isText(m_fields[i]->dataType()) && (!v.isValid() || v.isNull())) v = QString(QLatin1String(""));
      TdbConnection::bind(st, i + 1, v);
    }
    m_conn->execWrite(st);
    m_rowId = sqlite3_last_insert_rowid(m_conn->handle());
    // The new row takes its place in the order when the cursor next moves.
    invalidateRows();
    m_knownGen = wasClean ? m_conn->generation() : m_knownGen;
    loadRow(m_rowId);
    m_bof = m_eof = false;
  }
  m_modified = false;
  setState(TdbState::Browse);
  if (afterPost) afterPost(*this);
  notifyData();
}

void TdbTable::cancel() {
  if (m_state == TdbState::Edit) {
    for (int i = 0; i < m_storedCount; ++i) m_values[i] = m_oldValues[i];
    resetCalc();
  } else if (m_state == TdbState::Insert) {
    const qint64 back = m_insertReturnRowId;
    setEmpty();
    if (back && loadRow(back)) {
      m_bof = m_eof = false;
    } else {
      ensureRows();
      positionAt(0);
      m_bof = true;
      m_eof = m_rowId == 0;
    }
  } else {
    return;
  }
  m_modified = false;
  setState(TdbState::Browse);
  notifyData();
}

void TdbTable::deleteRecord() {
  requireActive();
  if (m_state == TdbState::Insert) {
    cancel();
    return;
  }
  if (m_state == TdbState::Edit) cancel();
  if (m_rowId == 0) throw EDatabaseError(QStringLiteral("Operation in leerer Datenmenge nicht möglich"));
  if (beforeDelete) beforeDelete(*this);
  int pos = currentPos();
  const quint64 genBefore = m_conn->generation();
  sqlite3_stmt* st = m_conn->statement(QStringLiteral("DELETE FROM data WHERE rowid = ?"));
  sqlite3_bind_int64(st, 1, m_rowId);
  m_conn->execWrite(st);
  const bool clean = m_knownGen == genBefore;
  if (m_rowsValid && pos >= 0) {
    m_rows.removeAt(pos);
    m_rowIndexValid = false;
  }
  ownWriteDone(genBefore);
  if (!clean) {
    // Other cursors wrote too: the row after the deleted one in the new
    // order becomes current.
    pos = neighbourOfAnchor(true);
    m_foreignChange = false;
  }
  if (pos < 0) pos = 0;
  m_rowId = 0;
  if (m_rows.isEmpty()) {
    setEmpty();
  } else {
    positionAt(std::min(pos, static_cast<int>(m_rows.size()) - 1));
    m_bof = false;
    m_eof = pos >= m_rows.size();
  }
  if (afterDelete) afterDelete(*this);
  notifyData();
}

// ---------------------------------------------------------------- fields

TdbField* TdbTable::findField(const QString& name) const {
  const auto it = m_fieldMap.find(lower(name));
  return it == m_fieldMap.end() ? nullptr : m_fields[it.value()];
}

TdbField* TdbTable::fieldByName(const QString& name) const {
  TdbField* f = findField(name);
  if (!f) {
    if (!active())
      throw EDatabaseError(
          QStringLiteral("%1: Feld '%2' nicht gefunden (Tabelle geschlossen)").arg(m_tableName, name));
    throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(m_tableName, name));
  }
  return f;
}

QVariant TdbTable::fieldValueAt(int index) const {
  if (index >= m_storedCount) ensureCalc();
  return m_values.value(index);
}

QVariant TdbTable::convertForField(const TdbFieldDef& def, const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return {};
  const int tid = value.typeId();
  switch (def.type) {
    case TdbFieldType::String:
    case TdbFieldType::Memo: {
      QString s;
      if (tid == QMetaType::QDateTime)
        s = tdbDateTimeToString(tdbToDateTimeValue(value.toDateTime()));
      else
        s = value.toString();
      if (def.type == TdbFieldType::String) s = tdbFitText(s, def.size);
      return s;
    }
    case TdbFieldType::Integer: {
      if (tid == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return {};
        bool ok = false;
        const int n = s.toInt(&ok);
        if (!ok) convertError(s, "Integerwert");
        return n;
      }
      if (tid == QMetaType::Double || tid == QMetaType::Float) {
        const double d = std::nearbyint(value.toDouble());
        if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX))
          convertError(value.toString(), "Integerwert");
        return static_cast<int>(d);
      }
      if (tid == QMetaType::Bool) return value.toBool() ? 1 : 0;
      if (tid == QMetaType::ULongLong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(INT_MAX)) convertError(value.toString(), "Integerwert");
        return static_cast<int>(u);
      }
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < INT_MIN || n > INT_MAX) convertError(value.toString(), "Integerwert");
      return static_cast<int>(n);
    }
    case TdbFieldType::Boolean:
      if (tid == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return {};
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
          return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
          return false;
        convertError(s, "Boolescher Wert");
      }
      return value.toBool();
    case TdbFieldType::Date:
    case TdbFieldType::DateTime:
    case TdbFieldType::Float: {
      if (tid == QMetaType::QDateTime) {
        double d = tdbToDateTimeValue(value.toDateTime());
        if (def.type == TdbFieldType::Date) d = std::trunc(d);
        return d;
      }
      if (tid == QMetaType::QDate) return tdbToDateValue(value.toDate());
      if (tid == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return {};
        double d = 0;
        if (def.type != TdbFieldType::Float && tdbParseDateTime(s, &d)) {
          if (def.type == TdbFieldType::Date) d = std::trunc(d);
          return d;
        }
        bool ok = false;
        d = s.toDouble(&ok);
        if (!ok) convertError(s, def.type == TdbFieldType::Float ? "Gleitkommawert" : "Datumswert");
        return d;
      }
      bool ok = false;
      const double d = value.toDouble(&ok);
      if (!ok) convertError(value.toString(), "Gleitkommawert");
      return d;
    }
  }
  return value;
}

void TdbTable::setFieldValueAt(int index, const QVariant& value) {
  TdbField* f = m_fields.value(index);
  if (!f) throw EDatabaseError(QStringLiteral("Feld nicht gefunden"));
  if (f->isCalculated()) {
    if (m_state != TdbState::CalcFields && m_state != TdbState::Edit && m_state != TdbState::Insert)
      throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(f->fieldName()));
    m_values[index] = convertForField(f->m_def, value);
    return;
  }
  if (m_state != TdbState::Edit && m_state != TdbState::Insert)
    throw EDatabaseError(
        QStringLiteral("%1: Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus").arg(m_tableName));
  m_values[index] = convertForField(f->m_def, value);
  m_modified = true;
  resetCalc();
  notifyData();
}

// ---------------------------------------------------------------- searching

bool TdbTable::findKey(const QVariantList& keys) {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  if (m_orderFields.isEmpty())
    throw EDatabaseError(QStringLiteral("%1: kein Index gewählt").arg(m_tableName));
  if (keys.isEmpty() || keys.size() > m_orderFields.size())
    throw EDatabaseError(QStringLiteral("%1: falsche Anzahl von Schlüsselwerten").arg(m_tableName));
  const TdbConnection::Schema& schema = m_conn->schema();
  QStringList conds;
  QVariantList values;
  for (int i = 0; i < keys.size(); ++i) {
    const TdbIndexField& f = m_orderFields[i];
    const int fi = schema.fieldIndex(f.name);
    const TdbFieldDef& def = schema.fields[fi];
    const QString col = TdbConnection::quoteName(def.name);
    QVariant v = convertForField(def, keys[i]);
    if (isText(def.type)) {
      // Text columns are never NULL in our files: an empty key is ''.
      if (!v.isValid()) v = QString(QLatin1String(""));
      conds.append(col +
                   (f.caseInsensitive ? QStringLiteral(" = ? COLLATE NUVACI") : QStringLiteral(" = ?")));
    } else if (!v.isValid()) {
      conds.append(col + QStringLiteral(" IS NULL"));
      continue;
    } else {
      conds.append(col + QStringLiteral(" = ?"));
    }
    values.append(v);
  }
  const QString where = conds.join(QLatin1String(" AND "));
  const qint64 r = firstMatch(where, values);
  if (r == 0 || !loadRow(r)) return false;
  m_bof = m_eof = false;
  notifyData();
  return true;
}

bool TdbTable::locate(const QString& fieldNames, const QVariantList& values, TdbLocateOptions options) {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  const QStringList names = fieldNames.split(u';', Qt::SkipEmptyParts);
  if (names.isEmpty() || names.size() != values.size())
    throw EDatabaseError(QStringLiteral("%1: falsche Anzahl von Suchwerten").arg(m_tableName));
  const TdbConnection::Schema& schema = m_conn->schema();
  QStringList conds;
  QVariantList binds;
  for (int i = 0; i < names.size(); ++i) {
    const int fi = schema.fieldIndex(names[i].trimmed());
    if (fi < 0)
      throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(m_tableName, names[i]));
    const TdbFieldDef& def = schema.fields[fi];
    const QString col = TdbConnection::quoteName(def.name);
    QVariant v = convertForField(def, values[i]);
    if (isText(def.type)) {
      const QString s = v.toString();
      const QString coll = options.caseInsensitive ? QStringLiteral(" COLLATE NUVACI") : QString();
      if (options.partialKey && i == names.size() - 1)
        conds.append(QStringLiteral("substr(%1, 1, %2) = ?%3").arg(col).arg(s.size()).arg(coll));
      else
        conds.append(col + QStringLiteral(" = ?") + coll);
      binds.append(s);
    } else if (!v.isValid()) {
      conds.append(col + QStringLiteral(" IS NULL"));
    } else {
      conds.append(col + QStringLiteral(" = ?"));
      binds.append(v);
    }
  }
  const qint64 r = firstMatch(conds.join(QLatin1String(" AND ")), binds);
  if (r == 0 || !loadRow(r)) return false;
  m_bof = m_eof = false;
  notifyData();
  return true;
}

TdbBookmark TdbTable::getBookmark() const {
  return TdbBookmark{m_rowId};
}

bool TdbTable::bookmarkValid(const TdbBookmark& bookmark) {
  if (!active() || !bookmark.isValid()) return false;
  ensureRows();
  return indexOfRow(bookmark.rowId) >= 0;
}

void TdbTable::gotoBookmark(const TdbBookmark& bookmark) {
  requireActive();
  checkBrowseMode();
  ensureRows();
  const int pos = bookmark.isValid() ? indexOfRow(bookmark.rowId) : -1;
  if (!bookmark.isValid() || pos < 0) throw EDatabaseError(QStringLiteral("Datensatz nicht gefunden"));
  positionAt(pos);
  m_bof = m_eof = false;
  notifyData();
}

void TdbTable::disableControls() {
  ++m_controlsDisabled;
}

void TdbTable::enableControls() {
  if (m_controlsDisabled == 0) return;
  if (--m_controlsDisabled == 0) {
    emit stateChanged();
    emit dataChanged();
  }
}

// ---------------------------------------------------------------- table operations

std::shared_ptr<TdbConnection> TdbTable::connectionForTableOp() const {
  if (m_conn) return m_conn;
  return TdbConnection::acquire(filePath());
}

void TdbTable::createTable() {
  requireClosed("createTable");
  const QString path = filePath();
  if (TdbConnection::isOpen(path))
    throw EDatabaseError(
        QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht ersetzt werden").arg(m_tableName));
  if (QFileInfo::exists(path)) TdbFiles::remove(path);
  TdbConnection::createFile(path, m_fieldDefs, m_indexDefs);
}

void TdbTable::deleteTable() {
  requireClosed("deleteTable");
  const QString path = filePath();
  if (!QFileInfo::exists(path))
    throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(m_tableName));
  TdbFiles::remove(path);
}

void TdbTable::renameTable(const QString& newName) {
  requireClosed("renameTable");
  const QString target = tdbTableFileName(newName);
  TdbFiles::rename(filePath(), database()->filePath(target));
  m_tableName = target;
}

void TdbTable::emptyTable() {
  auto conn = connectionForTableOp();
  if (active()) checkBrowseMode();
  sqlite3_stmt* st = conn->statement(QStringLiteral("DELETE FROM data"));
  conn->execWrite(st);
  conn->flush();
  if (active()) {
    m_knownGen = conn->generation();
    invalidateRows();
    setEmpty();
    notifyData();
  }
}

void TdbTable::addIndex(const QString& name, const QString& fields, bool unique, bool descending) {
  addIndex(TdbIndexDef::make(name, fields, unique, descending));
}

void TdbTable::addIndex(const TdbIndexDef& def) {
  auto conn = connectionForTableOp();
  if (active()) checkBrowseMode();
  conn->exec(TdbConnection::createIndexSql(def, conn->schema().fields));
}

void TdbTable::deleteIndex(const QString& name) {
  auto conn = connectionForTableOp();
  if (active()) checkBrowseMode();
  const QString base = tdbIndexBaseName(name);
  bool found = false;
  for (const auto& i : conn->schema().indexes)
    found = found || i.name.compare(base, Qt::CaseInsensitive) == 0;
  if (!found) throw EDatabaseError(QStringLiteral("Index '%1' nicht gefunden in %2").arg(base, m_tableName));
  conn->exec(QStringLiteral("DROP INDEX %1").arg(TdbConnection::quoteName(base)));
  if (active() && base.compare(m_indexName, Qt::CaseInsensitive) == 0) {
    m_indexName.clear();
    compileQueries();
    invalidateRows();
  } else if (active()) {
    compileQueries();
  }
}

QList<TdbIndexDef> TdbTable::tableIndexes() const {
  if (m_conn) return m_conn->schema().indexes;
  return TdbConnection::readSchema(filePath()).indexes;
}

QList<TdbFieldDef> TdbTable::tableFields() const {
  if (m_conn) return m_conn->schema().fields;
  return TdbConnection::readSchema(filePath()).fields;
}

void TdbTable::regenerateIndex(const QString& name) {
  auto conn = connectionForTableOp();
  conn->exec(QStringLiteral("REINDEX %1").arg(TdbConnection::quoteName(tdbIndexBaseName(name))));
  if (active()) compileQueries();
}

void TdbTable::regenerateIndexes() {
  auto conn = connectionForTableOp();
  const auto indexes = conn->schema().indexes;
  for (const auto& i : indexes)
    conn->exec(QStringLiteral("REINDEX %1").arg(TdbConnection::quoteName(i.name)));
  if (active()) compileQueries();
}

void TdbTable::restructure() {
  requireClosed("restructure");
  const QString path = filePath();
  if (TdbConnection::isOpen(path))
    throw EDatabaseError(QStringLiteral("Tabelle %1 ist in Gebrauch").arg(m_tableName));
  const TdbConnection::Schema schema = TdbConnection::readSchema(path);
  const QString temp = path + QStringLiteral(".rebuild");
  QFile::remove(temp);
  TdbConnection::createFile(temp, schema.fields, {});
  {
    auto conn = TdbConnection::acquire(temp);
    const QByteArray src = path.toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn->handle(), "ATTACH DATABASE ? AS src", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, src.constData(), src.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) conn->fail(QStringLiteral("ATTACH"));
    QStringList cols;
    for (const auto& f : schema.fields) cols.append(TdbConnection::quoteName(f.name));
    const QString list = cols.join(QLatin1String(", "));
    // Row ids are kept, so the order of rows added stays as it was.
    conn->exec(
        QStringLiteral("INSERT INTO main.data (rowid, %1) SELECT rowid, %1 FROM src.data ORDER BY rowid")
            .arg(list));
    conn->exec(QStringLiteral("DETACH DATABASE src"));
    for (const auto& idx : schema.indexes) conn->exec(TdbConnection::createIndexSql(idx, schema.fields));
  }
  TdbFiles::remove(path);
  if (!QFile::rename(temp, path))
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht ersetzt werden").arg(m_tableName));
}

// ---------------------------------------------------------------- data source

void TdbDataSource::setDataSet(TdbTable* table) {
  disconnect(m_c1);
  disconnect(m_c2);
  m_table = table;
  if (table) {
    m_c1 = connect(table, &TdbTable::dataChanged, this, [this] {
      if (m_enabled) emit dataChange();
    });
    m_c2 = connect(table, &TdbTable::stateChanged, this, [this] {
      if (m_enabled) emit stateChange();
    });
  }
  emit dataChange();
}

// ---------------------------------------------------------------- files

namespace TdbFiles {

bool inUse(const QString& filePath) {
  return TdbConnection::isOpen(filePath);
}

bool present(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  const QString lowerName = fileName.toLower();
  if (lowerName.endsWith(QLatin1String(".mmo")))
    return dir.exists(fileName.chopped(4) + QStringLiteral(".dat"));
  if (!lowerName.endsWith(QLatin1String(".ind"))) return dir.exists(fileName);
  const QString index = tdbIndexBaseName(fileName);
  // Index files of the original are named after their table: look at the
  // tables whose names begin the index name first, then at all.
  QStringList tables = dir.entryList({QStringLiteral("*.dat")}, QDir::Files);
  std::stable_sort(tables.begin(), tables.end(), [&](const QString& a, const QString& b) {
    const bool pa = index.startsWith(QFileInfo(a).completeBaseName(), Qt::CaseInsensitive);
    const bool pb = index.startsWith(QFileInfo(b).completeBaseName(), Qt::CaseInsensitive);
    return pa && !pb;
  });
  for (const QString& t : tables) {
    try {
      for (const auto& i : TdbConnection::readSchema(dir.filePath(t)).indexes)
        if (i.name.compare(index, Qt::CaseInsensitive) == 0) return true;
    } catch (const EDatabaseError&) {
      // not a table of ours
    }
  }
  return false;
}

namespace {

QByteArray sha256Of(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  if (!*ok) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  *ok = hash.addData(&f);
  return hash.result();
}

}  // namespace

void copy(const QString& from, const QString& to) {
  if (!QFileInfo(from).isFile()) throw EDatabaseError(QStringLiteral("%1 existiert nicht").arg(from));
  if (TdbConnection::sameFile(from, to))
    throw EDatabaseError(
        QStringLiteral("%1 und %2 sind dieselbe Datei; es wurde nichts kopiert").arg(from, to));
  if (TdbConnection::isOpen(to))
    throw EDatabaseError(QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht ersetzt werden").arg(to));
  TdbConnection::flushFile(from);
  const QFileInfo target(to);
  if (target.isDir()) throw EDatabaseError(QStringLiteral("%1 ist ein Ordner").arg(to));
  const QString failed = QStringLiteral("%1 kann nicht nach %2 kopiert werden").arg(from, to);

  // A temporary file beside the target (hidden, so that no file mask of the
  // program takes it for a table), renamed over the target once it is whole.
  QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly) || !temp.open()) throw EDatabaseError(failed);
  QCryptographicHash written(QCryptographicHash::Sha256);
  QByteArray chunk;
  while (!(chunk = source.read(1 << 20)).isEmpty()) {
    written.addData(chunk);
    if (temp.write(chunk) != chunk.size()) throw EDatabaseError(failed);
  }
  if (source.error() != QFileDevice::NoError || !temp.flush() || ::fsync(temp.handle()) != 0)
    throw EDatabaseError(failed);
  temp.close();
  bool okSource = false, okCopy = false;
  const QByteArray sourceHash = sha256Of(from, &okSource);
  const QByteArray copyHash = sha256Of(temp.fileName(), &okCopy);
  if (!okSource || !okCopy || copyHash != written.result() || sourceHash != copyHash)
    throw EDatabaseError(failed + QStringLiteral(" (die Kopie weicht vom Original ab)"));
  QFile::setPermissions(temp.fileName(), QFile::permissions(from) | QFileDevice::WriteOwner);
  // A journal left beside the old target belongs to the old file.
  QFile::remove(to + QStringLiteral("-journal"));
  if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
    throw EDatabaseError(failed);
  temp.setAutoRemove(false);
}

void remove(const QString& filePath) {
  if (TdbConnection::isOpen(filePath))
    throw EDatabaseError(
        QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht gelöscht werden").arg(filePath));
  if (QFileInfo::exists(filePath) && !QFile::remove(filePath))
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht gelöscht werden").arg(filePath));
  QFile::remove(filePath + QStringLiteral("-journal"));
}

void rename(const QString& from, const QString& to) {
  if (TdbConnection::isOpen(from) || TdbConnection::isOpen(to))
    throw EDatabaseError(
        QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht umbenannt werden").arg(from));
  if (!QFileInfo::exists(from)) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(from));
  if (QFileInfo::exists(to)) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert bereits").arg(to));
  if (!QFile::rename(from, to))
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht umbenannt werden").arg(from));
}

}  // namespace TdbFiles
