// Operations of the table cursor on its table as a whole: creating, deleting, renaming and emptying the
// table, its indexes, and rebuilding its file.

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>

#include "NuvaError.h"
#include "TdbTable.h"

// ---------------------------------------------------------------- table operations

std::shared_ptr<TdbConnection> TdbTable::connectionForTableOp() const {
  // An open cursor reuses its connection; a closed one gets a connection by file path.
  if (m_conn) return m_conn;
  return TdbConnection::acquire(filePath());
}

void TdbTable::createTable() {
  requireClosed("createTable");
  const QString path = filePath();
  // The file is replaced only if no connection to it is open. Any existing file is removed first.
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
  // A pending edit is settled first, since the delete removes its row too.
  if (active()) checkBrowseMode();
  sqlite3_stmt* st = conn->statement(QStringLiteral("DELETE FROM data"));
  conn->execWrite(st);
  conn->flush();
  if (active()) {
    // The cursor claims the generation after its own delete, so the next move does not treat the
    // delete as a foreign write. It then shows an empty table.
    m_cur.knownGen = conn->generation();
    m_cur.invalidateRows();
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
  // The name is reduced by tdbIndexBaseName and matched case-insensitively before DROP INDEX, so
  // an unknown name throws this error instead of failing in SQL.
  const QString base = tdbIndexBaseName(name);
  bool found = false;
  for (const auto& i : conn->schema().indexes)
    found = found || i.name.compare(base, Qt::CaseInsensitive) == 0;
  if (!found) throw EDatabaseError(QStringLiteral("Index '%1' nicht gefunden in %2").arg(base, m_tableName));
  conn->exec(QStringLiteral("DROP INDEX %1").arg(TdbConnection::quoteName(base)));
  // Dropping the index the cursor orders by clears m_indexName, recompiles the queries and marks
  // the rows for a new read in the new order. Dropping any other index only recompiles.
  if (active() && base.compare(m_indexName, Qt::CaseInsensitive) == 0) {
    m_indexName.clear();
    compileQueries();
    m_cur.invalidateRows();
  } else if (active()) {
    compileQueries();
  }
}

QList<TdbIndexDef> TdbTable::tableIndexes() const {
  // A closed cursor reads the schema from the file on each call.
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
  // Each index in the schema is rebuilt by name, one after another.
  for (const auto& i : indexes)
    conn->exec(QStringLiteral("REINDEX %1").arg(TdbConnection::quoteName(i.name)));
  if (active()) compileQueries();
}

void TdbTable::restructure() {
  rebuild({});
}

bool TdbTable::widenFields(const QList<TdbFieldDef>& wider) {
  requireClosed("widenFields");
  bool narrower = false;
  // Returns true only if some String field in wider has the same name, in any case, and a larger
  // size than a sized String field in the file. Name widened from 20 to 40 rebuilds the file; 40
  // to 20 does not.
  for (const TdbFieldDef& f : TdbConnection::readSchema(filePath()).fields)
    for (const TdbFieldDef& w : wider)
      if (f.type == TdbFieldType::String && w.type == TdbFieldType::String &&
          f.name.compare(w.name, Qt::CaseInsensitive) == 0 && f.size > 0 && w.size > f.size)
        narrower = true;
  if (!narrower) return false;
  rebuild(wider);
  return true;
}

void TdbTable::rebuild(const QList<TdbFieldDef>& wider) {
  requireClosed("restructure");
  const QString path = filePath();
  if (TdbConnection::isOpen(path))
    throw EDatabaseError(QStringLiteral("Tabelle %1 ist in Gebrauch").arg(m_tableName));
  TdbConnection::Schema schema = TdbConnection::readSchema(path);
  for (TdbFieldDef& f : schema.fields)
    for (const TdbFieldDef& w : wider)
      if (f.type == TdbFieldType::String && w.type == TdbFieldType::String &&
          f.name.compare(w.name, Qt::CaseInsensitive) == 0 && f.size > 0 && w.size > f.size)
        f.size = w.size;
  // The new file is built beside the old one and takes its place only at the end. A leftover temp
  // file is removed first.
  const QString temp = path + QStringLiteral(".rebuild");
  QFile::remove(temp);
  // The new file is created without indexes, so the copy does not update them row by row. The
  // indexes are created after the rows.
  TdbConnection::createFile(temp, schema.fields, {});
  {
    // conn goes out of scope at the end of this block, before the temp file is moved.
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
  // The old file is removed before the rename because QFile::rename does not overwrite an existing
  // file.
  TdbFiles::remove(path);
  if (!QFile::rename(temp, path))
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht ersetzt werden").arg(m_tableName));
}
