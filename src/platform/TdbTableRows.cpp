// The rows of the table cursor's walk: reading them in order, keeping up with other cursors' writes, finding
// the current row's place, loading a row with read-ahead, and reading rows without moving.

#include <sqlite3.h>
#include <QSet>
#include <algorithm>

#include "NuvaError.h"
#include "TdbTable.h"
#include "TdbTableDetail.h"

using namespace TdbDetail;

// ---------------------------------------------------------------- rows of the walk

void TdbTable::checkForeignWrites() {
  // This only detects a change: a generation that differs from knownGen is handed to
  // noteForeignWrites.
  if (m_conn && m_conn->generation() != m_cur.knownGen) m_cur.noteForeignWrites(m_conn->generation());
}

QVector<qint64> TdbTable::queryRows() {
  // Only the filter's placeholders are in this query, bound from 1.
  const QString sql = QStringLiteral("SELECT rowid FROM data") + whereClause() + m_orderSql;
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  QVector<qint64> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.append(sqlite3_column_int64(st, 0));
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) m_conn->fail(sql);
  // The record filter runs after the SQL on each row in order, so its handler sees the rows one at
  // a time through the cursor.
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
  // The list is read only when not held. takeRows stores it with the generation it was read at.
  if (m_cur.rowsValid) return;
  m_cur.takeRows(queryRows(), m_conn->generation());
}

int TdbTable::currentPos() {
  ensureRows();
  return m_cur.placeOfCurrent();
}

void TdbTable::takeAnchor() {
  // The anchor is the row id plus its order-field values. With it, the row's old place can be
  // found after the row changed or vanished.
  m_cur.anchorRow = m_cur.rowId;
  m_cur.anchorKey.clear();
  for (const auto& f : std::as_const(m_orderFields)) {
    const auto it = m_fieldMap.find(lower(f.name));
    // An order field missing from the field map gives an invalid value, which neighbourOfAnchor
    // handles as NULL.
    m_cur.anchorKey.append(it == m_fieldMap.end() ? QVariant() : m_values.value(it.value()));
  }
}

int TdbTable::neighbourOfAnchor(bool forward) {
  ensureRows();
  // none is one past the end going forward and -1 going back, the values next and prior treat as
  // off the end.
  const int none = forward ? static_cast<int>(m_cur.rows.size()) : -1;
  if (m_cur.anchorRow == 0 || m_cur.rows.isEmpty()) return none;
  const TdbConnection::Schema& schema = m_conn->schema();
  // Rows after the anchor in the cursor's order (before it, going back):
  // the first order field that differs decides, then the row id. NULL sorts
  // before every value.
  QStringList alternatives;
  QVariantList binds;
  QStringList equalSoFar;
  QVariantList equalBinds;
  // Example: order (City, Name) ascending, anchor ('Bonn', 'Meyer', id 7), going forward gives
  // (City > 'Bonn') OR (City = 'Bonn' AND Name > 'Meyer') OR (City = 'Bonn' AND Name = 'Meyer' AND
  // rowid > 7).
  for (int i = 0; i < m_orderFields.size() && i < m_cur.anchorKey.size(); ++i) {
    const TdbIndexField& f = m_orderFields[i];
    const int fi = schema.fieldIndex(f.name);
    const QString col = TdbConnection::quoteName(f.name);
    const bool text = fi >= 0 && isText(schema.fields[fi].type);
    const QString coll = text && f.caseInsensitive ? QStringLiteral(" COLLATE NUVACI") : QString();
    QVariant v = m_cur.anchorKey[i];
    if (text && (!v.isValid() || v.isNull())) v = QString(QLatin1String(""));
    const bool null = !v.isValid() || v.isNull();
    // Whether the rows that follow have greater values of this field.
    const bool greater = forward != f.descending;
    // greater is true when going forward on an ascending field or backward on a descending one.
    QString later;
    // Going up from NULL, every non-NULL value follows. Going down from NULL, nothing lies before
    // it, so that field adds no alternative. Going down from a value, smaller values and NULL come
    // next.
    if (null)
      later = greater ? col + QStringLiteral(" IS NOT NULL") : QString();
    else if (greater)
      later = col + QStringLiteral(" > ?") + coll;
    else
      later = QStringLiteral("(%1 < ?%2 OR %1 IS NULL)").arg(col, coll);
    if (!later.isEmpty()) {
      alternatives.append(QStringLiteral("(%1)").arg((equalSoFar + QStringList{later}).join(" AND ")));
      // Each alternative binds the equal values before it, then its own value, in the order its
      // placeholders appear.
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
  // The last tie-break is the row id, in the walk's direction.
  alternatives.append(QStringLiteral("(%1)").arg(
      (equalSoFar + QStringList{forward ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?")})
          .join(" AND ")));
  binds += equalBinds;
  binds.append(m_cur.anchorRow);

  const bool recordFilter = hasRecordFilter();
  const QString sql = QStringLiteral("SELECT rowid FROM data") +
                      whereClause(QStringLiteral("(%1)").arg(alternatives.join(" OR "))) +
                      (forward ? m_orderSql : m_reverseOrderSql) + (recordFilter ? "" : " LIMIT 1");
  // m_reverseOrderSql lets LIMIT 1 find the nearest row before the anchor. Candidates missing from
  // the held list are skipped, so a result is always a place in m_cur.rows.
  for (qint64 r : queryCandidates(sql, binds)) {
    const int at = m_cur.indexOfRow(r);
    if (at >= 0) return at;
  }
  return none;
}

// ---------------------------------------------------------------- the current row

bool TdbTable::loadRow(qint64 rowId) {
  // m_fetchSql takes the row id as parameter 1 and returns the stored fields from column 0.
  sqlite3_stmt* st = m_conn->statement(m_fetchSql);
  sqlite3_bind_int64(st, 1, rowId);
  const int rc = sqlite3_step(st);
  // When no row comes back, the result is false and the cursor is unchanged. Step results other
  // than DONE go to fail.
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
  m_cur.rowId = rowId;
  // pos -1 marks the place in the list as unknown; positionAt sets it after a load by place.
  m_cur.pos = -1;
  takeAnchor();
  resetCalc();
}

bool TdbTable::loadRowAt(int pos) {
  const qint64 rowId = m_cur.rows[pos];
  // The read-ahead batch is used only if no write came since it was read and it is younger than
  // kPrefetchLifeMs.
  const bool fresh = m_prefetchGen == m_conn->generation() && m_prefetchAge.isValid() &&
                     m_prefetchAge.elapsed() < kPrefetchLifeMs;
  auto it = fresh ? m_prefetch.constFind(rowId) : m_prefetch.constEnd();
  if (it == m_prefetch.constEnd()) {
    // Rows are read a batch at a time in the direction of the walk: one
    // look at the file for many rows.
    const bool backward = m_cur.lastPos >= 0 && pos < m_cur.lastPos;
    // Moving to an earlier place than the last load reads the batch ending at pos, from pos -
    // kPrefetchRows + 1. Otherwise the batch starts at pos. Both are cut at the ends of the list.
    const int from = backward ? std::max(0, pos - kPrefetchRows + 1) : pos;
    const int to = std::min(static_cast<int>(m_cur.rows.size()), from + kPrefetchRows);
    sqlite3_stmt* st = m_conn->statement(m_prefetchSql);
    // The statement always has kPrefetchRows parameters; places past the end of the list are
    // padded with 0.
    for (int i = 0; i < kPrefetchRows; ++i)
      sqlite3_bind_int64(st, i + 1, from + i < to ? m_cur.rows[from + i] : 0);
    // The old batch is dropped even if the row asked for then turns out to be missing.
    m_prefetch.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      QVector<QVariant> values(m_storedCount);
      // Column 0 is the row id; the fields follow from column 1.
      for (int i = 0; i < m_storedCount; ++i) values[i] = columnValue(st, i + 1, m_fields[i]->dataType());
      m_prefetch.insert(sqlite3_column_int64(st, 0), values);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) m_conn->fail(m_prefetchSql);
    m_prefetchGen = m_conn->generation();
    m_prefetchAge.start();
    it = m_prefetch.constFind(rowId);
    // A row missing from a batch just read counts as gone, and positionAt then reads the list
    // again.
    if (it == m_prefetch.constEnd()) return false;
  }
  for (int i = 0; i < m_storedCount; ++i) m_values[i] = it.value()[i];
  // lastPos records this place, so the next load can tell which way the walk is going.
  m_cur.lastPos = pos;
  setCurrentRow(rowId);
  return true;
}

void TdbTable::setEmpty() {
  for (auto& v : m_values) v = QVariant();
  m_cur.clearPosition();
}

void TdbTable::positionAt(int pos) {
  // Up to three tries are made. Each failed load reads the list again and clamps pos again; after
  // three failures the cursor is left empty.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (m_cur.rows.isEmpty()) {
      setEmpty();
      return;
    }
    // Example: pos 7 in a list of 5 loads place 4.
    pos = std::clamp(pos, 0, static_cast<int>(m_cur.rows.size()) - 1);
    if (loadRowAt(pos)) {
      m_cur.pos = pos;
      return;
    }
    // The row went away under us: read the order again.
    m_cur.invalidateRows();
    m_cur.rowId = 0;
    ensureRows();
  }
  setEmpty();
}

// ---------------------------------------------------------------- reading without moving

int TdbTable::recordCount() {
  requireActive();
  checkForeignWrites();
  // The rows a walk keeps may differ from the table by the walk's own edits;
  // the count is the table's.
  if (m_cur.walkStale && hasRecordFilter()) return static_cast<int>(queryRows().size());
  // With a stale walk and a record filter, the count needs a fresh filtered read rather than the
  // held list. A held current list, or a record filter, is counted from the list. Otherwise SQL
  // COUNT(*) counts without reading the row ids.
  if (!m_cur.walkStale && (m_cur.rowsValid || hasRecordFilter())) {
    ensureRows();
    return static_cast<int>(m_cur.rows.size());
  }
  const QString sql = QStringLiteral("SELECT COUNT(*) FROM data") + whereClause();
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  int n = 0;
  // A failed step gives 0 rather than an error.
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
  sqlite3_reset(st);
  return n;
}

bool TdbTable::readRecordAt(int recNo, QVector<QVariant>& values) {
  requireActive();
  ensureRows();
  // recNo counts from 1 into the walk's list. Out of range gives false without touching values.
  if (recNo < 1 || recNo > m_cur.rows.size()) return false;
  sqlite3_stmt* st = m_conn->statement(m_fetchSql);
  // The cursor does not move: only the fetch statement runs, not loadRow.
  sqlite3_bind_int64(st, 1, m_cur.rows[recNo - 1]);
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

bool TdbColumnRow::isNull(int column) const {
  // Column 0 of the scan is the row id, so field column n is SQLite column n+1.
  return sqlite3_column_type(m_st, column + 1) == SQLITE_NULL;
}

qint64 TdbColumnRow::asInteger(int column) const {
  return sqlite3_column_int64(m_st, column + 1);
}

double TdbColumnRow::asFloat(int column) const {
  return sqlite3_column_double(m_st, column + 1);
}

QString TdbColumnRow::asString(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column + 1));
  // A NULL text gives a null QString. The byte count keeps embedded zero bytes.
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_st, column + 1)) : QString();
}

QVariant TdbColumnRow::value(int column) const {
  return columnValue(m_st, column + 1, m_types->at(column));
}

QVector<QVector<QVariant>> TdbTable::readColumns(const QString& fieldNames, QVector<qint64>* rowIds) {
  QVector<QVector<QVariant>> rows;
  QVector<qint64> ids;
  scanColumns(fieldNames, [&](const TdbColumnRow& row) {
    // Row ids are gathered only when the caller asked for them.
    if (rowIds) ids.append(row.rowId());
    QVector<QVariant> values(row.m_types->size());
    for (int i = 0; i < values.size(); ++i) values[i] = row.value(i);
    rows.append(std::move(values));
  });
  if (rowIds) *rowIds = std::move(ids);
  return rows;
}

void TdbTable::scanColumns(const QString& fieldNames, const std::function<void(const TdbColumnRow&)>& row) {
  requireActive();
  checkBrowseMode();
  QList<TdbFieldType> types;
  QStringList names;
  for (const QString& part : fieldNames.split(u';', Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    const auto it = m_fieldMap.constFind(lower(name));
    // Fields at index m_storedCount and beyond are not columns in the file, so they are refused
    // like unknown names.
    if (it == m_fieldMap.constEnd() || it.value() >= m_storedCount)
      throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    types.append(m_fields[it.value()]->dataType());
    names.append(TdbConnection::quoteName(m_fields[it.value()]->fieldName()));
  }
  // The rows a record filter lets pass are judged first: the handler of
  // the filter reads through the cursor, which a walk over a statement of
  // the same file must not meet half-way.
  QSet<qint64> passing;
  const bool recordFilter = hasRecordFilter();
  if (recordFilter) {
    const QVector<qint64> kept = queryRows();
    passing = QSet<qint64>(kept.cbegin(), kept.cend());
  }
  const QString sql =
      QStringLiteral("SELECT rowid%1%2 FROM data")
          .arg(names.isEmpty() ? QString() : QStringLiteral(", "), names.join(QLatin1String(", "))) +
      whereClause() + m_orderSql;
  // A statement of its own, not one of the connection's shared ones, which
  // the handler might reset under the walk by a query of the same text.
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  // The failed statement is finalized before the SQL is handed to fail.
  if (sqlite3_prepare_v2(m_conn->handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    m_conn->fail(sql);
  }
  // Finalize ends the statement on every way out, including when the row handler throws.
  struct Finalize {
    sqlite3_stmt* st;
    ~Finalize() { sqlite3_finalize(st); }
  } finalize{st};
  int bi = 1;
  bindFilter(st, bi);
  TdbColumnRow current;
  current.m_st = st;
  current.m_types = &types;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    current.m_rowId = sqlite3_column_int64(st, 0);
    // Rows missing from passing are skipped, including rows the record filter rejected when
    // passing was built.
    if (recordFilter && !passing.contains(current.m_rowId)) continue;
    row(current);
  }
  if (rc != SQLITE_DONE) m_conn->fail(sql);
}
