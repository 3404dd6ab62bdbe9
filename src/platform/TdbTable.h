#pragma once

// A cursor on one table file: it walks the rows in the order of an index through a filter, reads and edits
// them, and works on the table as a whole; with the data source that links a cursor to controls.

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

#include "TdbConnection.h"
#include "TdbCursorState.h"
#include "TdbDatabase.h"
#include "TdbField.h"
#include "TdbFiles.h"
#include "TdbFilter.h"
#include "TdbTypes.h"

struct TdbBookmark {
  qint64 rowId = 0;
  bool isValid() const { return rowId != 0; }
};

// One row of a column read (TdbTable::scanColumns): the values of the
// fields named, by their place among the names, read from the file as they
// are asked for. Good only while the handler that got it runs.
class TdbColumnRow {
 public:
  qint64 rowId() const { return m_rowId; }
  bool isNull(int column) const;
  qint64 asInteger(int column) const;  // 0 for NULL
  double asFloat(int column) const;    // 0 for NULL
  QString asString(int column) const;  // "" for NULL, a number as text
  // The value as readColumns gives it (by the field's type).
  QVariant value(int column) const;

 private:
  friend class TdbTable;
  sqlite3_stmt* m_st = nullptr;
  const QList<TdbFieldType>* m_types = nullptr;
  qint64 m_rowId = 0;
};

struct TdbLocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;
};

// A cursor on one table file. Rows come in the order of the chosen index
// (ties in the order the rows were added), limited by a condition filter and
// an optional record filter. The cursor keeps the order of its rows while it
// walks them, so a walk that edits rows visits every row exactly once even
// when the edit changes their place in the index; first() and last() start a
// new walk in the order the rows have then. Writes of other cursors on the
// same file are picked up at the next step, which goes on from the place the
// current row had in the walk (also when another cursor deleted or moved
// it). Moving the cursor stores a pending edit first (an unchanged new row is
// dropped). A step costs the same at any position.
class TdbTable : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Tag READ tag WRITE setTag)

 public:
  explicit TdbTable(QObject* parent = nullptr);
  ~TdbTable() override;

  // --- configuration ---
  void setDatabaseName(const QString& alias);
  const QString& databaseName() const { return m_databaseName; }
  TdbDatabase* database() const;
  void setTableName(const QString& name);
  const QString& tableName() const { return m_tableName; }
  // The table file's full path.
  QString filePath() const;
  bool exists() const;

  // "" selects the natural order. Changing it on an open cursor reorders it.
  void setIndexName(const QString& name);
  const QString& indexName() const { return m_indexName; }

  void setFilter(const QString& text);
  const QString& filter() const { return m_filterText; }
  void setFiltered(bool on);
  bool filtered() const { return m_filtered; }
  void setFilterCaseInsensitive(bool on);
  // An extra test per row, applied with the filter switched on.
  std::function<bool(TdbTable&)> onFilterRecord;

  // Definitions used by createTable().
  QList<TdbFieldDef>& fieldDefs() { return m_fieldDefs; }
  QList<TdbIndexDef>& indexDefs() { return m_indexDefs; }
  void addFieldDef(const QString& name, TdbFieldType type, int size = 0);
  // Calculated fields, filled by onCalcFields whenever a record is read.
  void addCalcField(const QString& name, TdbFieldType type, int size = 0);

  std::function<void(TdbTable&)> onCalcFields;
  std::function<void(TdbTable&)> onNewRecord;
  std::function<void(TdbTable&)> beforePost;
  std::function<void(TdbTable&)> afterPost;
  std::function<void(TdbTable&)> beforeDelete;
  std::function<void(TdbTable&)> afterDelete;

  int tag() const { return m_tag; }
  void setTag(int t) { m_tag = t; }

  // --- opening ---
  void open();
  void close();
  bool active() const { return m_cur.state != TdbState::Inactive; }
  void setActive(bool on) { on ? open() : close(); }

  // --- navigation ---
  void first();
  void last();
  void next();
  void prior();
  int moveBy(int distance);
  bool eof() const { return m_cur.eof; }
  bool bof() const { return m_cur.bof; }
  bool isEmpty() const;
  int recordCount();
  int recNo();  // from 1; 0 without a record
  void setRecNo(int recNo);
  // Reads the stored fields of the row at recNo (from 1) in the cursor's
  // order into values (by field index), without moving the cursor: what a
  // grid needs to show the rows it shows. False when there is no such row.
  bool readRecordAt(int recNo, QVector<QVariant>& values);
  // Reads the named stored fields ("DetMch;DetSco") of every row of the
  // cursor, in its order and through its filter, without moving it: what a
  // list needs to order or look up many rows at once. Each row's values
  // come in the order of the names; rowIds, when given, gets each row's id
  // (a bookmark's rowId). A pending edit is stored first.
  QVector<QVector<QVariant>> readColumns(const QString& fieldNames, QVector<qint64>* rowIds = nullptr);
  // The same rows handed to `row` one by one, their values read straight
  // from the file without a QVariant or a list a row: the lean way to go
  // through many rows once (an id and a name of each engine of a large
  // table). `row` must not change the table.
  void scanColumns(const QString& fieldNames, const std::function<void(const TdbColumnRow&)>& row);
  void refresh();

  // --- editing ---
  TdbState state() const { return m_cur.state; }
  bool modified() const { return m_cur.modified; }
  void edit();
  void append();
  void insert();
  void post();
  void cancel();
  void deleteRecord();
  // Stores a pending edit, drops an unchanged new row.
  void checkBrowseMode();

  // --- fields ---
  TdbField* fieldByName(const QString& name) const;  // throws for an unknown field
  TdbField* findField(const QString& name) const;
  const QList<TdbField*>& fields() const { return m_fields; }
  int fieldCount() const { return static_cast<int>(m_fields.size()); }
  QVariant fieldValue(const QString& name) const { return fieldByName(name)->value(); }

  // --- searching ---
  // Seeks the first row whose leading index fields equal the keys (compared
  // as the index compares them). Not found: the cursor stays where it was.
  bool findKey(const QVariantList& keys);
  // Seeks the first row, in the cursor's order, whose fields ("A;B") equal
  // the values.
  bool locate(const QString& fieldNames, const QVariantList& values, TdbLocateOptions options = {});

  TdbBookmark getBookmark() const;
  void gotoBookmark(const TdbBookmark& bookmark);
  bool bookmarkValid(const TdbBookmark& bookmark);

  // While disabled (counted), no dataChanged/stateChanged is raised;
  // enabling the last level raises one dataChanged.
  void disableControls();
  void enableControls();
  bool controlsDisabled() const { return m_controlsDisabled > 0; }

  // --- the table as a whole (the cursor closed unless said otherwise) ---
  void createTable();  // replaces a file that nobody has open
  void deleteTable();
  void renameTable(const QString& newName);
  void emptyTable();  // may be open
  // fields: "DetPrc; DetSco"
  void addIndex(const QString& name, const QString& fields, bool unique = false, bool descending = false);
  void addIndex(const TdbIndexDef& def);
  void deleteIndex(const QString& name);
  // The indexes the table file holds, in order of creation.
  QList<TdbIndexDef> tableIndexes() const;
  QList<TdbFieldDef> tableFields() const;
  void regenerateIndex(const QString& name);
  void regenerateIndexes();
  // Rebuilds the table file with its own field and index definitions.
  void restructure();
  // Rebuilds the table file when one of its text fields is shorter than the
  // field of that name in `wider` (that field then takes the larger size;
  // rows, row ids and indexes stay); false when every field was wide enough.
  bool widenFields(const QList<TdbFieldDef>& wider);

 signals:
  void dataChanged();
  void stateChanged();

 private:
  friend class TdbField;

  // Opening, fields and signals (TdbTable.cpp).
  void requireClosed(const char* what) const;
  void requireActive() const;
  void buildFields();
  void compileQueries();
  QVariant fieldValueAt(int index) const;
  void ensureCalc() const;
  void resetCalc() const;
  void setState(TdbState s);
  void notifyData();

  // Filters (TdbTableFilter.cpp).
  void validateFilter(const TdbFilter& filter, const QString& text);
  const TdbFilter& activeFilter();
  QString whereClause(const QString& extra = {});
  void bindFilter(sqlite3_stmt* st, int& index);
  bool hasRecordFilter() const { return m_filtered && bool(onFilterRecord); }
  bool passesRecordFilter(qint64 rowId);
  // Row ids that a query of this cursor yields, the filter's values bound
  // before the extra ones: the first only, or all while a record filter
  // must judge them.
  QVector<qint64> queryCandidates(const QString& sql, const QVariantList& extraValues);
  qint64 firstMatch(const QString& extraWhere, const QVariantList& extraValues);

  // The walk's rows and the current row (TdbTableRows.cpp).
  void checkForeignWrites();
  void ensureRows();
  QVector<qint64> queryRows();
  int currentPos();
  void takeAnchor();
  // The place in the rows of the first row after (forward) or the last row
  // before the current row's place in the walk, judged by the key the row
  // had when the cursor came to it; m_cur.rows.size() or -1 when there is none.
  int neighbourOfAnchor(bool forward);
  bool loadRow(qint64 rowId);
  void setCurrentRow(qint64 rowId);
  bool loadRowAt(int pos);
  void setEmpty();
  void positionAt(int pos);

  // Editing (TdbTableEdit.cpp).
  void setFieldValueAt(int index, const QVariant& value);
  QVariant convertForField(const TdbFieldDef& def, const QVariant& value) const;
  void ownWriteDone(quint64 genBefore);

  // The table as a whole (TdbTableOps.cpp).
  std::shared_ptr<TdbConnection> connectionForTableOp() const;
  void rebuild(const QList<TdbFieldDef>& wider);

  QString m_databaseName;
  QString m_tableName;
  QString m_indexName;
  QString m_filterText;
  bool m_filtered = false;
  bool m_filterCI = false;
  QList<TdbFieldDef> m_fieldDefs;
  QList<TdbIndexDef> m_indexDefs;
  QList<TdbFieldDef> m_calcDefs;
  int m_tag = 0;

  std::shared_ptr<TdbConnection> m_conn;
  QList<TdbField*> m_fields;
  QHash<QString, int> m_fieldMap;  // lower-case name -> index
  int m_storedCount = 0;
  QString m_fetchSql;
  QString m_orderSql;
  QString m_reverseOrderSql;
  QList<TdbIndexField> m_orderFields;
  TdbFilter m_compiledFilter;
  bool m_filterCompiled = false;

  TdbCursorState m_cur;
  // The current record: stored fields, then calculated ones (filled on
  // reading, so they change on a const cursor); the stored values an edit
  // started from.
  mutable QVector<QVariant> m_values;
  QVector<QVariant> m_oldValues;
  // Rows read ahead by a walk, good while nothing was written and briefly.
  QHash<qint64, QVector<QVariant>> m_prefetch;
  quint64 m_prefetchGen = 0;
  QElapsedTimer m_prefetchAge;
  QString m_prefetchSql;

  int m_controlsDisabled = 0;
};

// A data source: the link between a cursor and the controls that show it.
class TdbDataSource : public QObject {
  Q_OBJECT
 public:
  explicit TdbDataSource(QObject* parent = nullptr) : QObject(parent) {}
  void setDataSet(TdbTable* table);
  TdbTable* dataSet() const { return m_table; }
  void setEnabled(bool on) { m_enabled = on; }
  bool enabled() const { return m_enabled; }

 signals:
  void dataChange();
  void stateChange();

 private:
  QPointer<TdbTable> m_table;
  bool m_enabled = true;
  QMetaObject::Connection m_c1, m_c2;
};
