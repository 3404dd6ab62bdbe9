// The table cursor's construction and configuration, opening and closing, its fields and calculated fields,
// the signals to its controls, and the data source.

#include "TdbTable.h"

#include <QFileInfo>

#include "NuvaError.h"
#include "TdbTableDetail.h"

using namespace TdbDetail;

// ---------------------------------------------------------------- configuration

TdbTable::TdbTable(QObject* parent) : QObject(parent) {}

// The state is assigned directly rather than through setState, so the destructor raises no
// stateChanged; resetting the connection then releases this cursor's share of it.
TdbTable::~TdbTable() {
  // A pending edit is dropped, not stored, as a cursor freed while editing.
  m_cur.state = m_cur.state == TdbState::Inactive ? m_cur.state : TdbState::Browse;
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
  // Throws when the alias is unknown or no table name was set; exists() answers false in those
  // cases instead.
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
  // On a closed cursor the name is only stored; an unknown index is reported by compileQueries at
  // open().
  if (!active()) {
    m_indexName = base;
    return;
  }
  // A pending edit is stored before the order changes. If the new index cannot be compiled, the
  // previous name and its queries are restored so the cursor stays usable, and the error is passed
  // on.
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
  // The walk's rows were in the old order, so they are dropped to be read again in the new one.
  m_cur.invalidateRows();
  notifyData();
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
  // A failure while building fields, compiling queries or checking the filter releases the
  // connection again and leaves the cursor inactive, since the state is set only afterwards.
  try {
    buildFields();
    compileQueries();
    m_filterCompiled = false;
    if (m_filtered) validateFilter(activeFilter(), m_filterText);
  } catch (...) {
    m_conn.reset();
    throw;
  }
  m_cur.state = TdbState::Browse;
  // The connection's generation is recorded so later writes of other cursors can be noticed; the
  // cursor starts without a row and first() moves to the first one.
  m_cur.knownGen = m_conn->generation();
  m_cur.invalidateRows();
  m_cur.rowId = 0;
  first();
  // Emitted directly, so it is raised even while controls are disabled.
  emit stateChanged();
}

void TdbTable::close() {
  if (!active()) return;
  // Closing drops a pending edit, as the original cursors did.
  m_cur.closeDown();
  m_conn.reset();
  m_values.fill(QVariant());
  m_prefetch.clear();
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
  // Stored fields come first, so an index below m_storedCount is a stored field: schema A, B and
  // calculated C give indexes 0, 1, 2, m_storedCount 2, three values and two old values.
  m_storedCount = static_cast<int>(m_fields.size());
  for (const TdbFieldDef& def : std::as_const(m_calcDefs)) {
    if (m_fieldMap.contains(lower(def.name)))
      throw EDatabaseError(QStringLiteral("Feld '%1' ist doppelt definiert").arg(def.name));
    take(def, true);
  }
  qDeleteAll(old);
  m_values = QVector<QVariant>(m_fields.size());
  m_oldValues = QVector<QVariant>(m_storedCount);
  m_cur.calcValid = false;
}

void TdbTable::compileQueries() {
  const TdbConnection::Schema& schema = m_conn->schema();
  // Rows read ahead came from the old statements, so they are dropped.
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
  // The reverse order flips each field's direction for walking backwards: a case-blind text field
  // Name then Price descending give Name COLLATE NUVACI, Price DESC, rowid forward and Name
  // COLLATE NUVACI DESC, Price, rowid DESC in reverse.
  for (const auto& f : std::as_const(m_orderFields)) {
    QString col = TdbConnection::quoteName(f.name);
    const int fi = schema.fieldIndex(f.name);
    if (fi >= 0 && isText(schema.fields[fi].type) && f.caseInsensitive)
      col += QLatin1String(" COLLATE NUVACI");
    order.append(col + (f.descending ? QLatin1String(" DESC") : QLatin1String("")));
    reverse.append(col + (f.descending ? QLatin1String("") : QLatin1String(" DESC")));
  }
  // rowid last breaks ties in the order the rows were added and makes the order total.
  order.append(QStringLiteral("rowid"));
  reverse.append(QStringLiteral("rowid DESC"));
  m_orderSql = QStringLiteral(" ORDER BY ") + order.join(QLatin1String(", "));
  m_reverseOrderSql = QStringLiteral(" ORDER BY ") + reverse.join(QLatin1String(", "));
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
  // Reading a calculated field first runs onCalcFields when needed; an index out of range yields
  // an invalid QVariant.
  if (index >= m_storedCount) ensureCalc();
  return m_values.value(index);
}

void TdbTable::resetCalc() const {
  for (int i = m_storedCount; i < m_values.size(); ++i) m_values[i] = QVariant();
  // With no calculated fields the values count as computed, so ensureCalc does nothing.
  m_cur.calcValid = m_storedCount == m_values.size();
}

void TdbTable::ensureCalc() const {
  if (m_cur.calcValid || m_cur.calculating) return;
  // Marked valid before the handler runs, and guarded by calculating, so a handler that reads a
  // calculated field does not call itself again. Without a handler, or without a current row
  // outside Insert, calculated values stay null.
  m_cur.calcValid = true;
  if (!onCalcFields || (m_cur.rowId == 0 && m_cur.state != TdbState::Insert)) return;
  auto* self = const_cast<TdbTable*>(this);
  const TdbState keep = m_cur.state;
  self->m_cur.calculating = true;
  // The handler sees the state CalcFields; the previous state is restored also when it throws.
  self->m_cur.state = TdbState::CalcFields;
  try {
    self->onCalcFields(*self);
  } catch (...) {
    self->m_cur.state = keep;
    self->m_cur.calculating = false;
    throw;
  }
  self->m_cur.state = keep;
  self->m_cur.calculating = false;
}

// ---------------------------------------------------------------- signals to controls

void TdbTable::setState(TdbState s) {
  if (m_cur.state == s) return;
  m_cur.state = s;
  if (!m_controlsDisabled) emit stateChanged();
}

void TdbTable::notifyData() {
  if (!m_controlsDisabled) emit dataChanged();
}

void TdbTable::disableControls() {
  ++m_controlsDisabled;
}

void TdbTable::enableControls() {
  // A call without a matching disableControls is ignored; leaving the last level raises both
  // stateChanged and dataChanged.
  if (m_controlsDisabled == 0) return;
  if (--m_controlsDisabled == 0) {
    emit stateChanged();
    emit dataChanged();
  }
}

// ---------------------------------------------------------------- data source

void TdbDataSource::setDataSet(TdbTable* table) {
  // Earlier links are dropped first, so a source set twice or moved to another cursor does not
  // forward twice; a null table leaves it unlinked.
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
