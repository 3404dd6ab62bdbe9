// How the table cursor's filters limit its rows: the condition filter compiled to SQL and bound to a query,
// and the record filter that judges row by row.

#include <sqlite3.h>

#include "NuvaError.h"
#include "TdbTable.h"

// ---------------------------------------------------------------- filter settings

void TdbTable::setFilter(const QString& text) {
  // Setting the same text again does nothing, not even a new read of the rows.
  if (text == m_filterText) return;
  // The new text is checked only when it takes effect at once. An inactive or unfiltered cursor
  // stores it unchecked, and it is parsed later in activeFilter.
  if (active() && m_filtered) {
    checkBrowseMode();
    // Throws when the text does not parse or SQLite refuses it; nothing changed.
    validateFilter(TdbFilter::parse(text, m_conn->schema(), m_filterCI), text);
  }
  m_filterText = text;
  // Clearing this flag makes activeFilter parse the new text on its next use.
  m_filterCompiled = false;
  if (active() && m_filtered) {
    m_cur.invalidateRows();
    // first moves to the first row that passes the new filter.
    first();
  }
}

void TdbTable::setFiltered(bool on) {
  if (on == m_filtered) return;
  // Turning the filter on checks the stored text first, so a bad text throws and m_filtered stays
  // off.
  if (active() && on) {
    checkBrowseMode();
    validateFilter(TdbFilter::parse(m_filterText, m_conn->schema(), m_filterCI), m_filterText);
  }
  m_filtered = on;
  if (active()) {
    // Turning the filter off also settles a pending edit before the rows change.
    checkBrowseMode();
    m_cur.invalidateRows();
    first();
  }
}

void TdbTable::setFilterCaseInsensitive(bool on) {
  if (on == m_filterCI) return;
  m_filterCI = on;
  m_filterCompiled = false;
  if (active() && m_filtered) {
    m_cur.invalidateRows();
    first();
  }
}

// ---------------------------------------------------------------- condition filter

void TdbTable::validateFilter(const TdbFilter& filter, const QString& text) {
  // An empty SQL form means the text sets no condition, so there is nothing to check.
  if (filter.sql.isEmpty()) return;
  // Preparing the full query, with the cursor's order, catches the errors SQLite reports at
  // prepare time. The statement is never run and is finalized at once; finalizing a null statement
  // is harmless.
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
    // Parsing uses the schema and the case setting of this moment. setFilterCaseInsensitive clears
    // m_filterCompiled so that a change is picked up.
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
  // Example: filter SQL 'Name = ?' and extra 'rowid > ?' give ' WHERE Name = ? AND rowid > ?'. The
  // filter's placeholders always come first, and bindFilter binds in that order.
  return QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

// index is the next parameter number and is moved past the filter's values, so callers bind their
// own values after it. It checks m_filtered just as whereClause does, so the two stay in step.
void TdbTable::bindFilter(sqlite3_stmt* st, int& index) {
  if (!m_filtered) return;
  for (const QVariant& v : activeFilter().values) TdbConnection::bind(st, index++, v);
}

// ---------------------------------------------------------------- record filter and filtered queries

bool TdbTable::passesRecordFilter(qint64 rowId) {
  if (!hasRecordFilter()) return true;
  // Show the candidate row to the handler through the cursor itself.
  const qint64 keepRow = m_cur.rowId;
  // The current row, its values, the calc flag, the anchor and pos are saved and put back after
  // the handler, so the cursor appears unmoved.
  const QVector<QVariant> keepValues = m_values;
  const bool keepCalc = m_cur.calcValid;
  const qint64 keepAnchorRow = m_cur.anchorRow;
  const QVariantList keepAnchor = m_cur.anchorKey;
  const int keepPos = m_cur.pos;
  bool pass = false;
  // A row that can no longer be read does not pass.
  if (loadRow(rowId)) pass = onFilterRecord(*this);
  m_cur.rowId = keepRow;
  m_values = keepValues;
  m_cur.calcValid = keepCalc;
  m_cur.anchorRow = keepAnchorRow;
  m_cur.anchorKey = keepAnchor;
  m_cur.pos = keepPos;
  return pass;
}

QVector<qint64> TdbTable::queryCandidates(const QString& sql, const QVariantList& extraValues) {
  sqlite3_stmt* st = m_conn->statement(sql);
  int bi = 1;
  bindFilter(st, bi);
  for (const QVariant& v : extraValues) TdbConnection::bind(st, bi++, v);
  // Without a record filter, the first row SQL returns is the answer, so stepping stops after one
  // row. With a record filter, every row is fetched because the handler may reject any of them.
  const bool all = hasRecordFilter();
  QVector<qint64> candidates;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    candidates.append(sqlite3_column_int64(st, 0));
    if (!all) break;
  }
  sqlite3_reset(st);
  // Stopping early leaves rc at SQLITE_ROW, which is not treated as an error.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) m_conn->fail(sql);
  return candidates;
}

qint64 TdbTable::firstMatch(const QString& extraWhere, const QVariantList& extraValues) {
  const bool recordFilter = hasRecordFilter();
  // LIMIT 1 is added only when no record filter has to judge rows after the SQL.
  const QString sql = QStringLiteral("SELECT rowid FROM data") + whereClause(extraWhere) + m_orderSql +
                      (recordFilter ? "" : " LIMIT 1");
  for (qint64 r : queryCandidates(sql, extraValues))
    if (passesRecordFilter(r)) return r;
  // 0 means that no row passed both SQL and the record filter.
  return 0;
}
