#include "TdbConnection.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "NuvaError.h"

namespace {

QHash<QString, std::weak_ptr<TdbConnection>>& registry() {
  static QHash<QString, std::weak_ptr<TdbConnection>> r;
  return r;
}

QString canonical(const QString& filePath) {
  return QFileInfo(filePath).absoluteFilePath();
}

int nuvaCiCompare(void*, int len1, const void* p1, int len2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  bool ascii = true;
  const int n = std::min(len1, len2);
  for (int i = 0; i < n; ++i) {
    unsigned char ca = a[i], cb = b[i];
    if ((ca | cb) & 0x80) {
      ascii = false;
      break;
    }
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (ascii) {
    // Equal up to the shorter length: the rest decides (an ASCII byte, or a
    // longer non-ASCII tail which the slow path would also rank later).
    bool restAscii = true;
    for (int i = n; i < len1 && restAscii; ++i) restAscii = !(a[i] & 0x80);
    for (int i = n; i < len2 && restAscii; ++i) restAscii = !(b[i] & 0x80);
    if (restAscii) return len1 == len2 ? 0 : (len1 < len2 ? -1 : 1);
  }
  const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a), len1);
  const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b), len2);
  const int c = sa.compare(sb, Qt::CaseInsensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TdbFieldDef parseDeclaredType(const QString& name, const QString& declared) {
  TdbFieldDef def;
  def.name = name;
  const QString t = declared.trimmed().toUpper();
  if (t.startsWith(QLatin1String("VARCHAR"))) {
    def.type = TdbFieldType::String;
    const qsizetype open = t.indexOf(u'('), close = t.indexOf(u')');
    def.size = open > 0 && close > open ? t.mid(open + 1, close - open - 1).toInt() : 255;
  } else if (t.startsWith(QLatin1String("MEMO"))) {
    def.type = TdbFieldType::Memo;
  } else if (t.startsWith(QLatin1String("DATETIME"))) {
    def.type = TdbFieldType::DateTime;
  } else if (t.startsWith(QLatin1String("DATE"))) {
    def.type = TdbFieldType::Date;
  } else if (t.startsWith(QLatin1String("FLOAT"))) {
    def.type = TdbFieldType::Float;
  } else if (t.startsWith(QLatin1String("BOOLEAN"))) {
    def.type = TdbFieldType::Boolean;
  } else {
    def.type = TdbFieldType::Integer;
  }
  return def;
}

TdbConnection::Schema loadSchema(sqlite3* db, const QString& path) {
  TdbConnection::Schema s;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info('data') ORDER BY cid", -1, &st,
                         nullptr) != SQLITE_OK)
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht gelesen werden: %2")
                             .arg(path, QString::fromUtf8(sqlite3_errmsg(db))));
  while (sqlite3_step(st) == SQLITE_ROW)
    s.fields.append(
        parseDeclaredType(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))));
  sqlite3_finalize(st);
  if (s.fields.isEmpty()) throw EDatabaseError(QStringLiteral("%1 ist keine gültige Tabelle").arg(path));

  sqlite3_prepare_v2(db,
                     "SELECT m.name, l.\"unique\" FROM sqlite_master m JOIN pragma_index_list('data') l "
                     "ON l.name = m.name WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY m.rowid",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    TdbIndexDef idx;
    idx.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    idx.unique = sqlite3_column_int(st, 1) != 0;
    s.indexes.append(idx);
  }
  sqlite3_finalize(st);
  for (TdbIndexDef& idx : s.indexes) {
    sqlite3_prepare_v2(db,
                       "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno",
                       -1, &st, nullptr);
    const QByteArray n = idx.name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      TdbIndexField f;
      f.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      f.descending = sqlite3_column_int(st, 1) != 0;
      f.caseInsensitive = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))) ==
                          QLatin1String("NUVACI");
      idx.fields.append(f);
    }
    sqlite3_finalize(st);
  }
  return s;
}

sqlite3* openHandle(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  const int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht geöffnet werden: %2").arg(path, msg));
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  TdbConnection::registerCollations(db);
  return db;
}

}  // namespace

int TdbConnection::Schema::fieldIndex(const QString& name) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

TdbConnection::TdbConnection(QString path) : m_path(std::move(path)), m_alive(std::make_shared<bool>(true)) {}

TdbConnection::~TdbConnection() {
  *m_alive = false;
  if (m_db) {
    if (m_inTransaction) sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* st : std::as_const(m_statements)) sqlite3_finalize(st);
    sqlite3_close(m_db);
  }
  registry().remove(m_path);
}

std::shared_ptr<TdbConnection> TdbConnection::acquire(const QString& filePath) {
  const QString path = canonical(filePath);
  if (auto existing = registry().value(path).lock()) return existing;
  if (!QFileInfo(path).isFile()) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(path));
  std::shared_ptr<TdbConnection> c(new TdbConnection(path));
  c->m_db = openHandle(path);
  c->schema();  // a file that is no table fails here, not later
  registry().insert(path, c);
  return c;
}

bool TdbConnection::isOpen(const QString& filePath) {
  return !registry().value(canonical(filePath)).expired();
}

void TdbConnection::flushAll() {
  for (auto it = registry().begin(); it != registry().end(); ++it)
    if (auto c = it.value().lock()) c->flush();
}

const TdbConnection::Schema& TdbConnection::schema() {
  if (!m_schemaValid) {
    m_schema = loadSchema(m_db, m_path);
    m_schemaValid = true;
  }
  return m_schema;
}

TdbConnection::Schema TdbConnection::readSchema(const QString& filePath) {
  const QString path = canonical(filePath);
  if (auto existing = registry().value(path).lock()) return existing->schema();
  if (!QFileInfo(path).isFile()) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(path));
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht geöffnet werden").arg(path));
  }
  registerCollations(db);
  try {
    Schema s = loadSchema(db, path);
    sqlite3_close(db);
    return s;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

sqlite3_stmt* TdbConnection::statement(const QString& sql) {
  auto it = m_statements.find(sql);
  if (it != m_statements.end()) {
    sqlite3_reset(*it);
    sqlite3_clear_bindings(*it);
    return *it;
  }
  sqlite3_stmt* st = nullptr;
  const QByteArray s = sql.toUtf8();
  if (sqlite3_prepare_v2(m_db, s.constData(), s.size(), &st, nullptr) != SQLITE_OK) fail(sql);
  m_statements.insert(sql, st);
  return st;
}

void TdbConnection::beginWrite() {
  if (m_inTransaction) return;
  if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail(QStringLiteral("BEGIN"));
  m_inTransaction = true;
  scheduleCommit();
}

void TdbConnection::scheduleCommit() {
  if (m_commitScheduled) return;
  if (!QCoreApplication::instance()) return;  // committed at flush or close
  m_commitScheduled = true;
  std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
    if (auto a = alive.lock(); a && *a) {
      m_commitScheduled = false;
      flush();
    }
  });
}

void TdbConnection::flush() {
  if (!m_inTransaction) return;
  // Every cached statement is reset after use, so the commit cannot be
  // blocked by a running read.
  if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail(QStringLiteral("COMMIT"));
  m_inTransaction = false;
}

void TdbConnection::execWrite(sqlite3_stmt* stmt) {
  beginWrite();
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  ++m_generation;
  if (rc != SQLITE_DONE) {
    if (rc == SQLITE_CONSTRAINT)
      throw EDatabaseError(QStringLiteral("Schlüsselverletzung in %1").arg(QFileInfo(m_path).fileName()));
    fail(QString::fromUtf8(sqlite3_sql(stmt)));
  }
}

void TdbConnection::exec(const QString& sql) {
  // Schema changes invalidate cached statements; drop them.
  flush();
  for (sqlite3_stmt* st : std::as_const(m_statements)) sqlite3_finalize(st);
  m_statements.clear();
  char* err = nullptr;
  const QByteArray s = sql.toUtf8();
  if (sqlite3_exec(m_db, s.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    if (msg.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive))
      throw EDatabaseError(QStringLiteral("Schlüsselverletzung in %1").arg(QFileInfo(m_path).fileName()));
    throw EDatabaseError(QStringLiteral("Fehler in %1: %2").arg(QFileInfo(m_path).fileName(), msg));
  }
  ++m_generation;
  m_schemaValid = false;
}

void TdbConnection::bind(sqlite3_stmt* stmt, int index, const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    sqlite3_bind_null(stmt, index);
    return;
  }
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
      sqlite3_bind_int64(stmt, index, value.toLongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      sqlite3_bind_double(stmt, index, value.toDouble());
      break;
    default: {
      const QByteArray s = value.toString().toUtf8();
      sqlite3_bind_text(stmt, index, s.constData(), s.size(), SQLITE_TRANSIENT);
    }
  }
}

void TdbConnection::fail(const QString& what) const {
  throw EDatabaseError(QStringLiteral("Fehler in %1: %2 (%3)")
                           .arg(QFileInfo(m_path).fileName(), QString::fromUtf8(sqlite3_errmsg(m_db)), what));
}

void TdbConnection::registerCollations(sqlite3* db) {
  sqlite3_create_collation(db, "NUVACI", SQLITE_UTF8, nullptr, nuvaCiCompare);
}

QString TdbConnection::quoteName(const QString& name) {
  QString n = name;
  n.replace(u'"', QLatin1String("\"\""));
  return u'"' + n + u'"';
}

QString TdbConnection::declaredType(const TdbFieldDef& def) {
  switch (def.type) {
    case TdbFieldType::Integer:
      return QStringLiteral("INTEGER");
    case TdbFieldType::String:
      return QStringLiteral("VARCHAR(%1)").arg(def.size > 0 ? def.size : 255);
    case TdbFieldType::Memo:
      return QStringLiteral("MEMO TEXT");
    case TdbFieldType::Date:
      return QStringLiteral("DATE REAL");
    case TdbFieldType::DateTime:
      return QStringLiteral("DATETIME REAL");
    case TdbFieldType::Float:
      return QStringLiteral("FLOAT REAL");
    case TdbFieldType::Boolean:
      return QStringLiteral("BOOLEAN INTEGER");
  }
  return QStringLiteral("INTEGER");
}

QString TdbConnection::createTableSql(const QList<TdbFieldDef>& fields) {
  QStringList cols;
  for (const auto& f : fields) cols.append(quoteName(f.name) + u' ' + declaredType(f));
  return QStringLiteral("CREATE TABLE data (%1)").arg(cols.join(QLatin1String(", ")));
}

QString TdbConnection::createIndexSql(const TdbIndexDef& index, const QList<TdbFieldDef>& fields) {
  QStringList cols;
  for (const auto& f : index.fields) {
    const TdbFieldDef* def = nullptr;
    for (const auto& fd : fields)
      if (fd.name.compare(f.name, Qt::CaseInsensitive) == 0) def = &fd;
    if (!def) throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(f.name));
    QString col = quoteName(def->name);
    const bool text = def->type == TdbFieldType::String || def->type == TdbFieldType::Memo;
    if (text && f.caseInsensitive) col += QLatin1String(" COLLATE NUVACI");
    if (f.descending) col += QLatin1String(" DESC");
    cols.append(col);
  }
  if (cols.isEmpty()) throw EDatabaseError(QStringLiteral("Index '%1' hat keine Felder").arg(index.name));
  return QStringLiteral("CREATE %1INDEX %2 ON data (%3)")
      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoteName(tdbIndexBaseName(index.name)),
           cols.join(QLatin1String(", ")));
}

void TdbConnection::createFile(const QString& filePath, const QList<TdbFieldDef>& fields,
                               const QList<TdbIndexDef>& indexes) {
  const QString path = canonical(filePath);
  if (fields.isEmpty()) throw EDatabaseError(QStringLiteral("Keine Felddefinitionen für %1").arg(path));
  if (QFileInfo::exists(path)) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert bereits").arg(path));
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht angelegt werden").arg(path));
  }
  registerCollations(db);
  QString sql = QStringLiteral("PRAGMA journal_mode=DELETE; BEGIN; ") + createTableSql(fields) + u';';
  for (const auto& idx : indexes) sql += createIndexSql(idx, fields) + u';';
  sql += QLatin1String("COMMIT;");
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
  const QString msg = QString::fromUtf8(err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    QFile::remove(path);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht angelegt werden: %2").arg(path, msg));
  }
}
