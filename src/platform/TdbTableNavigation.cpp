// Moving the table cursor: walking its rows, going to a record number or a bookmark, and seeking a row by
// index key or by field values.

#include "NuvaError.h"
#include "TdbTable.h"
#include "TdbTableDetail.h"

using namespace TdbDetail;

// ---------------------------------------------------------------- navigation

void TdbTable::first() {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  // A new walk: the order the rows have now.
  if (m_cur.walkStale) m_cur.invalidateRows();
  // With a held row list, first goes to its head. Otherwise it asks SQL for the first match alone,
  // without reading the whole order.
  m_cur.foreignChange = false;
  if (m_cur.rowsValid) {
    positionAt(0);
  } else {
    const qint64 r = firstMatch({}, {});
    // If that row vanished in between, the full list is read and its first row taken. An empty
    // result leaves rowId 0, and so eof.
    if (r == 0 || !loadRow(r)) {
      ensureRows();
      positionAt(0);
    }
  }
  // bof is set even when the cursor is on a row, because the cursor stands at the start.
  m_cur.bof = true;
  m_cur.eof = m_cur.rowId == 0;
  notifyData();
}

void TdbTable::last() {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  if (m_cur.walkStale) m_cur.invalidateRows();
  ensureRows();
  m_cur.foreignChange = false;
  // On an empty list, size - 1 is -1. positionAt then empties the cursor, and both eof and bof end
  // up true.
  positionAt(static_cast<int>(m_cur.rows.size()) - 1);
  m_cur.eof = true;
  m_cur.bof = m_cur.rowId == 0;
  notifyData();
}

void TdbTable::next() {
  requireActive();
  checkBrowseMode();
  // With no current row, next only sets eof and does not notify.
  if (m_cur.rowId == 0) {
    m_cur.eof = true;
    return;
  }
  // Example: with rows A B C and current B at pos 1, the target is 2, which is C. If B left the
  // list, the row after B's anchor key is searched for instead.
  const int pos = currentPos();
  // After writes of other cursors (or when the current row left the rows)
  // the walk goes on from the place the current row had.
  const int target = m_cur.foreignChange || pos < 0 ? neighbourOfAnchor(true) : pos + 1;
  m_cur.foreignChange = false;
  // Running past the end keeps the current row and only sets eof, unless that row itself is gone.
  if (target >= m_cur.rows.size()) {
    m_cur.eof = true;
    if (m_cur.rows.isEmpty()) {
      setEmpty();
    } else if (pos < 0) {
      // The current row is gone: stand on the last row, at the end.
      positionAt(static_cast<int>(m_cur.rows.size()) - 1);
      m_cur.bof = false;
      notifyData();
    }
    return;
  }
  positionAt(target);
  m_cur.bof = false;
  m_cur.eof = false;
  notifyData();
}

void TdbTable::prior() {
  requireActive();
  checkBrowseMode();
  if (m_cur.rowId == 0) {
    m_cur.bof = true;
    return;
  }
  const int pos = currentPos();
  const int target = m_cur.foreignChange || pos < 0 ? neighbourOfAnchor(false) : pos - 1;
  m_cur.foreignChange = false;
  if (target < 0) {
    m_cur.bof = true;
    if (m_cur.rows.isEmpty()) {
      setEmpty();
    } else if (pos < 0) {
      positionAt(0);
      m_cur.eof = false;
      notifyData();
    }
    return;
  }
  positionAt(target);
  m_cur.bof = false;
  m_cur.eof = false;
  notifyData();
}

// Moves one step at a time, so each step gets next's or prior's handling of foreign writes.
// Returns the rows actually moved: moveBy(5) on the second of three rows returns 1.
int TdbTable::moveBy(int distance) {
  int moved = 0;
  while (distance > 0 && !m_cur.eof) {
    next();
    if (!m_cur.eof) ++moved;
    --distance;
  }
  while (distance < 0 && !m_cur.bof) {
    prior();
    if (!m_cur.bof) --moved;
    ++distance;
  }
  return moved;
}

bool TdbTable::isEmpty() const {
  // An insert that has no row id yet does not count as empty.
  return m_cur.rowId == 0 && m_cur.state != TdbState::Insert;
}

int TdbTable::recNo() {
  // Record numbers start at 1. 0 means the cursor is inactive, inserting, or its row is not in the
  // list.
  if (!active() || m_cur.state == TdbState::Insert) return 0;
  const int pos = currentPos();
  return pos < 0 ? 0 : pos + 1;
}

void TdbTable::setRecNo(int recNo) {
  requireActive();
  checkBrowseMode();
  ensureRows();
  if (m_cur.rows.isEmpty()) return;
  // Out-of-range numbers are clamped by positionAt: 0 goes to the first row, and 99 of 10 goes to
  // the last.
  positionAt(recNo - 1);
  m_cur.bof = m_cur.eof = false;
  notifyData();
}

void TdbTable::refresh() {
  requireActive();
  checkBrowseMode();
  // The list is read anew whatever the generation. The cursor then returns to the same row if it
  // is still listed, otherwise to the first row.
  m_cur.invalidateRows();
  m_cur.foreignChange = false;
  const qint64 keep = m_cur.rowId;
  ensureRows();
  const int pos = keep ? m_cur.indexOfRow(keep) : -1;
  if (pos >= 0)
    positionAt(pos);
  else
    positionAt(0);
  if (m_cur.rowId == 0) m_cur.bof = m_cur.eof = true;
  notifyData();
}

// ---------------------------------------------------------------- searching

bool TdbTable::findKey(const QVariantList& keys) {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  // Searches by the leading fields of the chosen order. There must be between one key and as many
  // keys as order fields.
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
    // Keys are converted as if written to the field, so the text '42' finds an Integer 42.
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
  // Uses the cursor's filters and order, so the first matching row in that order is found.
  const qint64 r = firstMatch(where, values);
  // When nothing matches, the cursor stays where it was and false is returned.
  if (r == 0 || !loadRow(r)) return false;
  m_cur.bof = m_cur.eof = false;
  notifyData();
  return true;
}

bool TdbTable::locate(const QString& fieldNames, const QVariantList& values, TdbLocateOptions options) {
  requireActive();
  checkBrowseMode();
  checkForeignWrites();
  // Field names are separated by ';' and may carry spaces. Values pair with names by position.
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
      // With partialKey, the last text field matches by prefix. A search for 'Sch' compares
      // substr(col, 1, 3) with 'Sch'.
      if (options.partialKey && i == names.size() - 1)
        conds.append(QStringLiteral("substr(%1, 1, %2) = ?%3").arg(col).arg(s.size()).arg(coll));
      else
        conds.append(col + QStringLiteral(" = ?") + coll);
      // Text values are always bound; an invalid value becomes a null QString through toString.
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
  m_cur.bof = m_cur.eof = false;
  notifyData();
  return true;
}

// ---------------------------------------------------------------- bookmarks

TdbBookmark TdbTable::getBookmark() const {
  // A bookmark holds only the row id, which is 0 when the cursor has no row.
  return TdbBookmark{m_cur.rowId};
}

bool TdbTable::bookmarkValid(const TdbBookmark& bookmark) {
  if (!active() || !bookmark.isValid()) return false;
  // A bookmark is valid only if its row is in the current walk's list, so the bookmark of a row
  // that is filtered out is not valid.
  ensureRows();
  return m_cur.indexOfRow(bookmark.rowId) >= 0;
}

void TdbTable::gotoBookmark(const TdbBookmark& bookmark) {
  requireActive();
  checkBrowseMode();
  ensureRows();
  const int pos = bookmark.isValid() ? m_cur.indexOfRow(bookmark.rowId) : -1;
  if (!bookmark.isValid() || pos < 0) throw EDatabaseError(QStringLiteral("Datensatz nicht gefunden"));
  positionAt(pos);
  m_cur.bof = m_cur.eof = false;
  notifyData();
}
