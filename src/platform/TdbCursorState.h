#pragma once

// Where a table cursor stands and in what state: browse, edit or insert, the current row and its place in the
// walk's kept rows, the walk's ends and whether the kept rows are still good.

#include <QHash>
#include <QVariant>
#include <QVector>

#include "TdbTypes.h"

struct TdbCursorState {
  TdbState state = TdbState::Inactive;
  // The pending edit or new row changed a stored field.
  bool modified = false;
  qint64 rowId = 0;  // the current row; 0 without one
  // The row an insert started from, current again when the insert is cancelled.
  qint64 insertReturnRowId = 0;
  bool bof = true;
  bool eof = true;
  // The calculated fields of the record hold this row's values; they are
  // being calculated. Calculated fields are filled on reading, so these
  // change on a const cursor.
  mutable bool calcValid = false;
  mutable bool calculating = false;

  // The walk's rows in the cursor's order, kept while the walk goes on.
  QVector<qint64> rows;
  bool rowsValid = false;
  // The file's write generation the rows were read at.
  quint64 knownGen = 0;
  int pos = -1;  // place of rowId in rows when known
  QHash<qint64, int> rowIndex;
  bool rowIndexValid = false;
  // Another cursor wrote since the rows were read: the next step goes on
  // from the current row's place in the walk.
  bool foreignChange = false;
  // An edit of this cursor changed what the kept order or filter shows.
  bool walkStale = false;
  // The place of the row read last, which tells the direction of the walk.
  int lastPos = -1;
  // The current row's key in the order, as it was when the cursor came to it.
  qint64 anchorRow = 0;
  QVariantList anchorKey;

  bool editing() const { return state == TdbState::Edit || state == TdbState::Insert; }

  void invalidateRows() {
    rowsValid = false;
    rowIndexValid = false;
    pos = -1;
  }

  // Keeps freshly read rows, read at the file's generation gen.
  void takeRows(QVector<qint64> fresh, quint64 gen) {
    rows = std::move(fresh);
    rowsValid = true;
    rowIndexValid = false;
    pos = -1;
    walkStale = false;
    knownGen = gen;
  }

  // Others wrote the file up to generation gen: the rows are read again and
  // the next step goes on from the current row's place.
  void noteForeignWrites(quint64 gen) {
    knownGen = gen;
    invalidateRows();
    foreignChange = true;
  }

  // The place of a row in the kept rows; -1 when they do not hold it.
  int indexOfRow(qint64 id) {
    if (!rowIndexValid) {
      rowIndex.clear();
      rowIndex.reserve(rows.size());
      for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) rowIndex.insert(rows[i], i);
      rowIndexValid = true;
    }
    return rowIndex.value(id, -1);
  }

  // The current row's place in the kept rows (which must be good); -1
  // without a current row or when they do not hold it.
  int placeOfCurrent() {
    if (rowId == 0) return -1;
    if (pos >= 0 && pos < rows.size() && rows[pos] == rowId) return pos;
    pos = indexOfRow(rowId);
    return pos;
  }

  // No current row: at both ends of an empty walk.
  void clearPosition() {
    rowId = 0;
    pos = -1;
    anchorRow = 0;
    calcValid = false;
    bof = eof = true;
  }

  // What closing leaves: no rows, no current row, nothing pending (the
  // state itself is set by the cursor, which tells its watchers).
  void closeDown() {
    state = TdbState::Browse;
    modified = false;
    rows.clear();
    invalidateRows();
    foreignChange = walkStale = false;
    anchorRow = 0;
    rowId = 0;
    bof = eof = true;
    calcValid = false;
    lastPos = -1;
  }
};
