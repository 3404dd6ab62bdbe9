// Editing through the table cursor: edit and insert states, storing (post), cancelling and deleting rows, and
// converting values written to fields.

#include <sqlite3.h>
#include <climits>
#include <cmath>

#include "NuvaError.h"
#include "TdbTable.h"
#include "TdbTableDetail.h"

using namespace TdbDetail;

// ---------------------------------------------------------------- editing

void TdbTable::checkBrowseMode() {
  // Settles any pending change before the caller moves or changes the cursor. An insert the user
  // has not touched is dropped by cancel. Every other pending edit or insert is stored by post,
  // which can throw.
  if (m_cur.editing()) {
    if (m_cur.state == TdbState::Insert && !m_cur.modified)
      cancel();
    else
      post();
  }
}

void TdbTable::edit() {
  requireActive();
  // Calling edit again while already editing keeps the pending values and the saved old values.
  if (m_cur.editing()) return;
  // With no current row (rowId 0), edit turns into an insert.
  if (m_cur.rowId == 0) {
    insert();
    return;
  }
  checkForeignWrites();
  // The row is read again from the file, so the edit starts from its stored values rather than
  // from what the cursor read earlier. A row deleted in the meantime raises an error, and the
  // state stays Browse.
  if (!loadRow(m_cur.rowId)) throw EDatabaseError(QStringLiteral("Datensatz nicht gefunden"));
  // m_oldValues holds the stored fields as they were read. post compares against it to build the
  // UPDATE, and cancel copies it back.
  for (int i = 0; i < m_storedCount; ++i) m_oldValues[i] = m_values[i];
  m_cur.modified = false;
  setState(TdbState::Edit);
}

void TdbTable::insert() {
  requireActive();
  // A pending edit is stored or dropped first, so an insert never stacks on another pending
  // change.
  checkBrowseMode();
  // The row stood on is remembered so that cancel can go back to it. It is 0 when the cursor had
  // no row.
  m_cur.insertReturnRowId = m_cur.rowId;
  for (auto& v : m_values) v = QVariant();
  m_cur.calcValid = false;
  m_cur.modified = false;
  setState(TdbState::Insert);
  // Values that the onNewRecord handler writes count as defaults. modified is cleared again after
  // the handler runs, so checkBrowseMode still drops an insert the user has not touched.
  if (onNewRecord) onNewRecord(*this);
  m_cur.modified = false;
  notifyData();
}

void TdbTable::append() {
  insert();
}

void TdbTable::ownWriteDone(quint64 genBefore) {
  // Rows read ahead stay good but the one this cursor just wrote.
  if (m_prefetchGen == genBefore) {
    m_prefetch.remove(m_cur.rowId);
    m_prefetchGen = m_conn->generation();
  }
  // knownGen equal to genBefore means this cursor's own write was the only change since it last
  // looked, so it catches up without reading the rows again.
  if (m_cur.knownGen == genBefore) {
    m_cur.knownGen = m_conn->generation();
  } else {
    // Other cursors wrote in between: read the rows again, going on from
    // the current row's place.
    m_cur.noteForeignWrites(m_conn->generation());
  }
}

void TdbTable::post() {
  requireActive();
  if (!m_cur.editing()) return;
  // A throw from beforePost leaves the cursor in its edit or insert state with nothing written.
  if (beforePost) beforePost(*this);
  const TdbConnection::Schema& schema = m_conn->schema();
  const quint64 genBefore = m_conn->generation();
  // wasClean means no cursor has written since this cursor last looked. It decides below whether
  // the cursor may take its row list and the new generation as current.
  const bool wasClean = m_cur.knownGen == genBefore;
  if (m_cur.state == TdbState::Edit) {
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < m_storedCount; ++i) {
      // Only fields whose value or null-ness changed go into SET. An edit with no changes runs no
      // UPDATE but still returns to Browse and calls afterPost.
      if (m_values[i] == m_oldValues[i] && m_values[i].isNull() == m_oldValues[i].isNull()) continue;
      sets.append(TdbConnection::quoteName(schema.fields[i].name) + QStringLiteral(" = ?"));
      QVariant v = m_values[i];
      // Text columns get '' instead of NULL, matching the rule in findKey that text columns hold
      // no NULL.
      if (isText(m_fields[i]->dataType()) && (!v.isValid() || v.isNull())) v = QString(QLatin1String(""));
      values.append(v);
    }
    if (!sets.isEmpty()) {
      // A walk keeps the order it started with: fix the order of rows before
      // an edit that could move this row in it.
      bool movesRow = (m_filtered && !m_filterText.trimmed().isEmpty()) || hasRecordFilter();
      // Any change to an order field can move the row. For example, with order on Name, changing
      // 'Adler' to 'Zorn' moves the row from the start of the order to the end.
      for (const auto& f : std::as_const(m_orderFields)) {
        const int fi = schema.fieldIndex(f.name);
        movesRow = movesRow || (fi >= 0 && !(m_values[fi] == m_oldValues[fi]));
      }
      // The row list is fetched only if it is not already held and no foreign write is pending.
      // Fetching it before the UPDATE keeps the walk's positions in the order they had before the
      // change.
      if (movesRow && !m_cur.rowsValid && wasClean) ensureRows();
      const QString sql =
          QStringLiteral("UPDATE data SET %1 WHERE rowid = ?").arg(sets.join(QLatin1String(", ")));
      sqlite3_stmt* st = m_conn->statement(sql);
      // Parameters 1 to n are the changed values in SET order; parameter n+1 is the row id in the
      // WHERE.
      int bi = 1;
      for (const QVariant& v : std::as_const(values)) TdbConnection::bind(st, bi++, v);
      sqlite3_bind_int64(st, bi, m_cur.rowId);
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
      if (movesRow) m_cur.walkStale = true;
      // Runs only after the UPDATE stored something. When nothing changed, generation and
      // read-ahead are left alone.
      ownWriteDone(genBefore);
    }
  } else {
    QStringList cols, marks;
    // Every stored field is written in schema order. Fields at index m_storedCount and beyond are
    // not columns and never reach the file.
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
    // The new row's id comes from the connection handle, so it is read straight after execWrite,
    // before any other insert on that connection.
    m_cur.rowId = sqlite3_last_insert_rowid(m_conn->handle());
    // The new row takes its place in the order when the cursor next moves.
    m_cur.invalidateRows();
    // Only when no foreign write came first does the cursor claim the new generation. Otherwise
    // the old knownGen keeps the foreign change visible to checkForeignWrites.
    m_cur.knownGen = wasClean ? m_conn->generation() : m_cur.knownGen;
    // Reloading gives the values as stored and sets the anchor for the next move.
    loadRow(m_cur.rowId);
    m_cur.bof = m_cur.eof = false;
  }
  m_cur.modified = false;
  setState(TdbState::Browse);
  if (afterPost) afterPost(*this);
  notifyData();
}

// cancel does not call requireActive. In Browse it returns without notifying anyone.
void TdbTable::cancel() {
  if (m_cur.state == TdbState::Edit) {
    // Stored fields go back to the values read by edit.
    for (int i = 0; i < m_storedCount; ++i) m_values[i] = m_oldValues[i];
    resetCalc();
  } else if (m_cur.state == TdbState::Insert) {
    const qint64 back = m_cur.insertReturnRowId;
    // setEmpty clears the inserted values and the position before the cursor goes back.
    setEmpty();
    // Goes back to the row stood on before the insert if that row still exists. Otherwise it goes
    // to the first row of the walk, or leaves an empty cursor with eof set when there are no rows.
    if (back && loadRow(back)) {
      m_cur.bof = m_cur.eof = false;
    } else {
      ensureRows();
      positionAt(0);
      m_cur.bof = true;
      m_cur.eof = m_cur.rowId == 0;
    }
  } else {
    return;
  }
  m_cur.modified = false;
  setState(TdbState::Browse);
  notifyData();
}

void TdbTable::deleteRecord() {
  requireActive();
  // Deleting an unsaved insert only discards it; nothing is written.
  if (m_cur.state == TdbState::Insert) {
    cancel();
    return;
  }
  // A pending edit is dropped, not stored, before the row is deleted.
  if (m_cur.state == TdbState::Edit) cancel();
  if (m_cur.rowId == 0) throw EDatabaseError(QStringLiteral("Operation in leerer Datenmenge nicht möglich"));
  if (beforeDelete) beforeDelete(*this);
  // The place is taken before the DELETE so the held list can be trimmed in step. currentPos may
  // fetch the list first.
  int pos = currentPos();
  const quint64 genBefore = m_conn->generation();
  sqlite3_stmt* st = m_conn->statement(QStringLiteral("DELETE FROM data WHERE rowid = ?"));
  sqlite3_bind_int64(st, 1, m_cur.rowId);
  m_conn->execWrite(st);
  // clean must be taken before ownWriteDone updates knownGen.
  const bool clean = m_cur.knownGen == genBefore;
  // When the list is held, the deleted row is removed from it in place. The row index is marked
  // invalid because every place after pos moves down by one.
  if (m_cur.rowsValid && pos >= 0) {
    m_cur.rows.removeAt(pos);
    m_cur.rowIndexValid = false;
  }
  ownWriteDone(genBefore);
  if (!clean) {
    // Other cursors wrote too: the row after the deleted one in the new
    // order becomes current.
    pos = neighbourOfAnchor(true);
    m_cur.foreignChange = false;
  }
  if (pos < 0) pos = 0;
  m_cur.rowId = 0;
  if (m_cur.rows.isEmpty()) {
    setEmpty();
  } else {
    // The row that took the deleted row's place becomes current. Example: deleting the last of 5
    // rows (pos 4) leaves 4 rows; min(4, 3) puts the cursor on pos 3, and eof is set since 4 >= 4.
    positionAt(std::min(pos, static_cast<int>(m_cur.rows.size()) - 1));
    m_cur.bof = false;
    m_cur.eof = pos >= m_cur.rows.size();
  }
  if (afterDelete) afterDelete(*this);
  notifyData();
}

// ---------------------------------------------------------------- writing fields

QVariant TdbTable::convertForField(const TdbFieldDef& def, const QVariant& value) const {
  // Null or invalid input gives an invalid QVariant for every field type. post and findKey store
  // or match it as NULL, or as '' for text.
  if (!value.isValid() || value.isNull()) return {};
  const int tid = value.typeId();
  switch (def.type) {
    case TdbFieldType::String:
    case TdbFieldType::Memo: {
      QString s;
      // A QDateTime is converted to the date-time value and formatted from that, not by
      // QVariant::toString.
      if (tid == QMetaType::QDateTime)
        s = tdbDateTimeToString(tdbToDateTimeValue(value.toDateTime()));
      else
        s = value.toString();
      // Only String fields are cut to def.size by tdbFitText; Memo keeps the whole text.
      if (def.type == TdbFieldType::String) s = tdbFitText(s, def.size);
      return s;
    }
    case TdbFieldType::Integer: {
      // Blank text gives NULL. Any other text must parse as a whole int: ' 42 ' gives 42, while
      // '4x' goes to convertError.
      if (tid == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return {};
        bool ok = false;
        const int n = s.toInt(&ok);
        if (!ok) convertError(s, "Integerwert");
        return n;
      }
      if (tid == QMetaType::Double || tid == QMetaType::Float) {
        // Doubles round to the nearest integer, with ties to even under the default rounding mode,
        // so 2.5 gives 2 and 3.5 gives 4. NaN, infinities and values outside int range go to
        // convertError.
        const double d = std::nearbyint(value.toDouble());
        if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX))
          convertError(value.toString(), "Integerwert");
        return static_cast<int>(d);
      }
      if (tid == QMetaType::Bool) return value.toBool() ? 1 : 0;
      // Unsigned values are compared as unsigned, so large ones are checked without a signed
      // conversion first.
      if (tid == QMetaType::ULongLong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(INT_MAX)) convertError(value.toString(), "Integerwert");
        return static_cast<int>(u);
      }
      // Any other type goes through toLongLong and must fit in int.
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < INT_MIN || n > INT_MAX) convertError(value.toString(), "Integerwert");
      return static_cast<int>(n);
    }
    case TdbFieldType::Boolean:
      // Text accepts only true or false (in any case) and 1 or 0. Blank text gives NULL.
      if (tid == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return {};
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
          return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
          return false;
        convertError(s, "Boolescher Wert");
      }
      // Non-text values, such as numbers, use QVariant::toBool.
      return value.toBool();
    case TdbFieldType::Date:
    case TdbFieldType::DateTime:
    case TdbFieldType::Float: {
      // Date, DateTime and Float are all stored as a double. A Date field drops the fraction with
      // trunc.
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
        // For date fields, text is tried as a date-time first and then as a plain number. Float
        // fields accept only numbers.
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
  // Field types the switch does not handle keep the value unchanged.
  return value;
}

void TdbTable::setFieldValueAt(int index, const QVariant& value) {
  // m_fields.value gives nullptr for an index out of range, which raises 'Feld nicht gefunden'.
  TdbField* f = m_fields.value(index);
  if (!f) throw EDatabaseError(QStringLiteral("Feld nicht gefunden"));
  // Calculated fields may be set while calculating or while editing. Setting one neither marks the
  // row modified nor notifies.
  if (f->isCalculated()) {
    if (m_cur.state != TdbState::CalcFields && !m_cur.editing())
      throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(f->fieldName()));
    m_values[index] = convertForField(f->m_def, value);
    return;
  }
  if (!m_cur.editing())
    throw EDatabaseError(
        QStringLiteral("%1: Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus").arg(m_tableName));
  m_values[index] = convertForField(f->m_def, value);
  // Setting modified makes checkBrowseMode post this insert instead of dropping it. resetCalc
  // follows because calculated fields may depend on the new value.
  m_cur.modified = true;
  resetCalc();
  notifyData();
}
