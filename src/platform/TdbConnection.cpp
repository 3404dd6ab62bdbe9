/*
 * Gives each table file one shared SQLite connection, found by file identity, and gathers writes
 * into one transaction that a timer commits later from the event loop. acquire() opens a handle,
 * checks the schema and keeps a weak pointer in the registry. When the last owner lets go,
 * retire() commits the pending rows; if the file is locked, it keeps the connection alive until a
 * retry succeeds. Retries back off while another program holds the lock. A commit that SQLite
 * rolled back raises a lost-changes error and bumps m_generation, so cursors read the file again.
 */
#include "TdbConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "NuvaError.h"

namespace {

// How long a write waits for another program's lock on the file, and how
// long a commit made on the event loop waits before it is tried again later
// (the window stays responsive meanwhile).
constexpr int kBusyTimeoutMs = 2000;
constexpr int kLoopCommitWaitMs = 100;
constexpr int kMaxRetryDelayMs = 1000;
// At the end of the process there is no event loop left to retry on.
constexpr int kExitCommitAttempts = 10;

// Both lists live in one function-local static that is built on first use. The retired list holds
// the only strong references to connections that their users already dropped.
struct Globals {
  // Open connections by file identity.
  QHash<QString, std::weak_ptr<TdbConnection>> registry;
  // Connections without cursors whose rows are not yet in their files.
  QList<std::shared_ptr<TdbConnection>> retired;
};

Globals& globals() {
  static Globals g;
  return g;
}

QHash<QString, std::weak_ptr<TdbConnection>>& registry() {
  return globals().registry;
}

QString absolute(const QString& filePath) {
  return QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
}

// The identity of a file: device and inode when it exists, else its cleaned
// absolute path with the real path of its folder.
QString fileKey(const QString& filePath) {
  const QString abs = absolute(filePath);
  struct stat st {};
  // Two spellings of one existing file (relative, absolute, through a symlink) give the same inode
  // key, so they share one connection.
  if (::stat(QFile::encodeName(abs).constData(), &st) == 0)
    return QStringLiteral("inode:%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
  const QFileInfo info(abs);
  // For a file that does not exist yet, the folder's links are resolved. canonicalFilePath is
  // empty when the folder is missing too, and then the cleaned path alone is used.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return QStringLiteral("path:") + (folder.isEmpty() ? abs : folder + u'/' + info.fileName());
}

// SQLite collation behind the indexes marked case-insensitive. Plain ASCII bytes are compared with
// A–Z folded to lower case. As soon as either side has a byte with the top bit set, both strings
// are decoded from UTF-8 and compared by QString without case. Results are reduced to -1, 0 or 1.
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
    // Folding adds 32: 'A' (65) becomes 'a' (97), so "Abc" and "aBC" compare equal.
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
    // Example: "ab" against "abc": the prefixes are equal and the rest is ASCII, so the shorter
    // one ranks first and the result is -1.
    if (restAscii) return len1 == len2 ? 0 : (len1 < len2 ? -1 : 1);
  }
  const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a), len1);
  const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b), len2);
  const int c = sa.compare(sb, Qt::CaseInsensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Maps a declared column type back to a field type by its first word. DATETIME is tested before
// DATE because it also starts with "DATE". VARCHAR(40) gives size 40 and VARCHAR without
// parentheses gives 255. Any other type becomes Integer.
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

// Reads the columns of the table named data in column order, then its indexes in creation order,
// then the key columns of each index. It throws when no columns are found, so a file without that
// table is rejected. m.sql IS NOT NULL leaves out the indexes that SQLite makes on its own for
// constraints.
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
    // key = 1 keeps only the declared key columns, not the rowid that index_xinfo also lists. A
    // column counts as case-insensitive when its collation is NUVACI.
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

// Opens read-write without create, so a file that vanished fails instead of becoming an empty
// database. The busy timeout makes writes wait for other programs' locks, and NUVACI is registered
// before any index that uses it is touched.
sqlite3* openHandle(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  const int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // db stays null only when SQLite could not allocate a handle. Otherwise the handle carries the
    // message and must still be closed.
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht geöffnet werden: %2").arg(path, msg));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  TdbConnection::registerCollations(db);
  return db;
}

}  // namespace

// Field names match without regard to case; the result is -1 when none matches.
int TdbConnection::Schema::fieldIndex(const QString& name) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// m_alive reaches pending commit timers as a weak pointer, so a timer that fires after destruction
// finds it false or expired and does nothing.
TdbConnection::TdbConnection(QString path, QString key)
    : m_path(std::move(path)), m_key(std::move(key)), m_alive(std::make_shared<bool>(true)) {}

TdbConnection::~TdbConnection() {
  *m_alive = false;
  if (m_db) {
    // Only reached without pending rows, or at the very end of the process
    // after every attempt to commit them failed.
    if (m_inTransaction) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* st : std::as_const(m_statements)) sqlite3_finalize(st);
    sqlite3_close(m_db);
  }
  // The entry is erased only when it has expired, because a newer connection may already stand
  // under the same key.
  auto it = registry().find(m_key);
  if (it != registry().end() && it.value().expired()) registry().erase(it);
}

// Deleter of every shared_ptr made by acquire. With pending rows it tries one commit, waiting up
// to kBusyTimeoutMs. If the file stays locked and an application object exists, the connection
// comes back in a new shared_ptr whose deleter is again retire. That pointer is stored in the
// registry and the retired list, and a retry is scheduled. Without an application object, it makes
// up to kExitCommitAttempts further tries with half the wait, then warns.
void TdbConnection::retire(TdbConnection* c) {
  if (c->m_inTransaction) {
    const bool loop = QCoreApplication::instance() != nullptr;
    QString error;
    bool lost = false;
    if (!c->tryCommit(kBusyTimeoutMs, &error, &lost) && !lost) {
      if (loop) {
        // Kept (and the file counted as open) until the rows are in it.
        std::shared_ptr<TdbConnection> keep(c, &TdbConnection::retire);
        registry().insert(c->m_key, keep);
        globals().retired.append(keep);
        // Cleared so that scheduleCommit cannot skip on an older due time and always arms a timer
        // for the kept connection.
        c->m_commitScheduled = false;
        // At least 50 ms, so the retry does not run at once into the same lock.
        c->scheduleCommit(std::max(c->m_retryDelay, 50));
        return;
      }
      for (int i = 0; i < kExitCommitAttempts && c->m_inTransaction && !lost; ++i)
        c->tryCommit(kBusyTimeoutMs / 2, &error, &lost);
    }
    if (c->m_inTransaction || lost)
      qWarning("Nuvasto: changes to %s could not be saved: %s", qPrintable(c->m_path), qPrintable(error));
  }
  delete c;
}

// Returns the connection already open for the file when there is one, so all paths to it share one
// handle and one pending transaction. Otherwise the file must exist; it is opened and its schema
// loaded before it is registered, so a failure leaves nothing in the registry.
std::shared_ptr<TdbConnection> TdbConnection::acquire(const QString& filePath) {
  const QString path = absolute(filePath);
  const QString key = fileKey(path);
  if (auto existing = registry().value(key).lock()) return existing;
  if (!QFileInfo(path).isFile()) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(path));
  std::shared_ptr<TdbConnection> c(new TdbConnection(path, key), &TdbConnection::retire);
  c->m_db = openHandle(path);
  c->schema();  // a file that is no table fails here, not later
  registry().insert(key, c);
  return c;
}

// True while any strong reference, a user's or the retired list's, keeps the connection alive.
bool TdbConnection::isOpen(const QString& filePath) {
  return !registry().value(fileKey(filePath)).expired();
}

bool TdbConnection::sameFile(const QString& a, const QString& b) {
  return fileKey(a) == fileKey(b);
}

// Strong references are gathered first, so no connection is destroyed, and the registry changed,
// while it is being walked. The first flush that throws stops the rest.
void TdbConnection::flushAll() {
  QList<std::shared_ptr<TdbConnection>> open;
  for (auto it = registry().begin(); it != registry().end(); ++it)
    if (auto c = it.value().lock()) open.append(c);
  for (const auto& c : std::as_const(open)) c->flush();
}

void TdbConnection::flushFile(const QString& filePath) {
  if (auto c = registry().value(fileKey(filePath)).lock()) c->flush();
}

// Covers retired connections too, since they stay in the registry until their rows are committed.
bool TdbConnection::anyPendingWrites() {
  for (auto it = registry().begin(); it != registry().end(); ++it)
    if (auto c = it.value().lock(); c && c->m_inTransaction) return true;
  return false;
}

// Loaded on first use and cached until exec or rollback marks it stale.
const TdbConnection::Schema& TdbConnection::schema() {
  if (!m_schemaValid) {
    m_schema = loadSchema(m_db, m_path);
    m_schemaValid = true;
  }
  return m_schema;
}

// Uses the open connection when there is one, so changes made through it are seen. Otherwise it
// opens the file read-only just for the schema and closes it again, also when loading throws.
TdbConnection::Schema TdbConnection::readSchema(const QString& filePath) {
  const QString path = absolute(filePath);
  if (auto existing = registry().value(fileKey(path)).lock()) return existing->schema();
  if (!QFileInfo(path).isFile()) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert nicht").arg(path));
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht geöffnet werden").arg(path));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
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

// Prepared statements are cached by their SQL text. A cached one is reset and its bindings cleared
// before it is handed out, so each caller starts fresh. exec empties the cache.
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

// Only the first write opens the transaction; later writes join it until a commit ends it. Each
// new transaction resets the back-off and asks for a commit as soon as the loop runs.
void TdbConnection::beginWrite() {
  if (m_inTransaction) return;
  if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail(QStringLiteral("BEGIN"));
  m_inTransaction = true;
  m_retryDelay = 0;
  scheduleCommit(0);
}

// Arms a one-shot timer on the application object. Only the newest timer acts, because each arming
// raises m_commitSeq and older timers compare the value they captured. Example: a retry is due at
// 800 ms and a new write asks for 0 ms; 0 is earlier, so a new timer is armed and the 800 ms one
// does nothing.
void TdbConnection::scheduleCommit(int delayMs) {
  if (!QCoreApplication::instance()) return;  // committed at flush or close
  if (m_holds > 0) return;                    // committed when the hold ends
  // A monotonic base, so that due times taken at different calls can be compared.
  if (!m_commitClock.isValid()) m_commitClock.start();
  const qint64 due = m_commitClock.elapsed() + delayMs;
  // A later retry never delays the commit of a new write.
  if (m_commitScheduled && m_commitDue <= due) return;
  m_commitScheduled = true;
  m_commitDue = due;
  const quint64 seq = ++m_commitSeq;
  std::weak_ptr<bool> alive = m_alive;
  // The timer belongs to the application object, not to the connection, so alive and seq guard
  // against a deleted or rescheduled connection.
  QTimer::singleShot(delayMs, QCoreApplication::instance(), [this, alive, seq] {
    if (auto a = alive.lock(); a && *a && seq == m_commitSeq) {
      m_commitScheduled = false;
      commitFromLoop();
    }
  });
}

// Commits with a temporary busy timeout of waitMs and restores the usual one afterwards. It
// returns true also when nothing is pending. On failure, error gets the text, and lost tells that
// the rows are gone rather than still waiting.
bool TdbConnection::tryCommit(int waitMs, QString* error, bool* lost) {
  *lost = false;
  if (!m_inTransaction) return true;
  sqlite3_busy_timeout(m_db, waitMs);
  const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
  if (rc == SQLITE_OK) {
    m_inTransaction = false;
    m_retryDelay = 0;
    return true;
  }
  *error = errorText();
  // A busy file keeps the transaction open for the next attempt; other
  // failures may make SQLite roll it back.
  if (sqlite3_get_autocommit(m_db)) {
    m_inTransaction = false;
    *lost = true;
  }
  return false;
}

// Always throws. Every caller has already cleared m_inTransaction.
void TdbConnection::raiseLost(const QString& error) {
  ++m_generation;  // cursors read the file again
  throw EDatabaseError(
      QStringLiteral("Die letzten Änderungen an %1 konnten nicht gespeichert werden und sind verloren: %2")
          .arg(QFileInfo(m_path).fileName(), error));
}

// Runs from the commit timer; while a hold lasts, releaseCommits does the commit instead. On
// success, a connection kept only by the retired list is taken out of it. The local copy is then
// the last reference, so the connection is deleted when it leaves scope, and no member may be
// touched after that.
void TdbConnection::commitFromLoop() {
  if (m_holds > 0) return;
  QString error;
  bool lost = false;
  if (tryCommit(kLoopCommitWaitMs, &error, &lost)) {
    // A connection kept only for its rows can go now.
    auto& retired = globals().retired;
    for (qsizetype i = 0; i < retired.size(); ++i) {
      if (retired[i].get() == this) {
        const auto keep = retired.takeAt(i);
        return;  // may delete this connection
      }
    }
    return;
  }
  if (lost) raiseLost(error);
  // Another program holds the file: try again a little later.
  m_retryDelay = m_retryDelay == 0 ? 50 : std::min(m_retryDelay * 2, kMaxRetryDelayMs);
  scheduleCommit(m_retryDelay);
}

// Commits now, waiting up to kBusyTimeoutMs. If the file stays locked, the rows are kept and a
// retry is scheduled, yet the caller still gets an error saying that saving is postponed. A
// rolled-back transaction raises the lost-changes error instead.
void TdbConnection::flush() {
  QString error;
  bool lost = false;
  if (tryCommit(kBusyTimeoutMs, &error, &lost)) return;
  if (lost) raiseLost(error);
  scheduleCommit(std::max(m_retryDelay, 50));
  throw EDatabaseError(QStringLiteral("Die Änderungen an %1 können gerade nicht gespeichert werden, weil ein "
                                      "anderes Programm die Datei benutzt (%2). Sie werden gespeichert, "
                                      "sobald die Datei frei ist.")
                           .arg(QFileInfo(m_path).fileName(), error));
}

// Holds nest, so only the last release schedules the commit that was skipped meanwhile. A release
// with no hold left does nothing.
void TdbConnection::releaseCommits() {
  if (m_holds > 0 && --m_holds == 0 && m_inTransaction) scheduleCommit(0);
}

// Does nothing without a pending transaction. Resetting the retry delay makes a later write start
// a fresh back-off.
void TdbConnection::rollback() {
  if (!m_inTransaction) return;
  sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  m_inTransaction = false;
  m_retryDelay = 0;
  ++m_generation;         // cursors read the file again
  m_schemaValid = false;  // indexes made or dropped in the transaction are undone too
}

// Runs one cached write inside the pending transaction and returns the number of rows changed. The
// statement is reset even on failure so that the cache can reuse it. A constraint failure that
// leaves the transaction open rejects only this row and is reported as a key violation. Any other
// failure throws through fail.
int TdbConnection::execWrite(sqlite3_stmt* stmt) {
  beginWrite();
  scheduleCommit(0);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  // Raised before the result is checked, so cursors read again also after a failed step.
  ++m_generation;
  if (rc != SQLITE_DONE) {
    const QString message = errorText();
    if (sqlite3_get_autocommit(m_db)) {
      // SQLite rolled the whole transaction back: earlier rows went too.
      m_inTransaction = false;
      raiseLost(message);
    }
    if (rc == SQLITE_CONSTRAINT)
      throw EDatabaseError(QStringLiteral("Schlüsselverletzung in %1").arg(QFileInfo(m_path).fileName()));
    fail(QString::fromUtf8(sqlite3_sql(stmt)));
  }
  return sqlite3_changes(m_db);
}

// Runs SQL text directly, without the statement cache, and afterwards marks the cached schema
// stale. Without a hold, flush throws while another program holds the file, and the SQL is then
// not run at all.
void TdbConnection::exec(const QString& sql) {
  // Under a hold the change joins the pending transaction; otherwise what
  // was written before is committed first.
  if (m_holds > 0)
    beginWrite();
  else
    flush();
  // Schema changes invalidate cached statements; drop them.
  for (sqlite3_stmt* st : std::as_const(m_statements)) sqlite3_finalize(st);
  m_statements.clear();
  char* err = nullptr;
  const QByteArray s = sql.toUtf8();
  if (sqlite3_exec(m_db, s.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The low byte is the primary result code, so extended codes for a full disk match too; the
    // message then comes from errorText.
    const bool full = (sqlite3_errcode(m_db) & 0xFF) == SQLITE_FULL;
    const QString msg = full ? errorText() : QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    if (m_inTransaction && sqlite3_get_autocommit(m_db)) {
      // SQLite rolled the pending transaction back with the change.
      m_inTransaction = false;
      raiseLost(msg);
    }
    // A uniqueness failure is recognised by the word UNIQUE in SQLite's message.
    if (msg.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive))
      throw EDatabaseError(QStringLiteral("Schlüsselverletzung in %1").arg(QFileInfo(m_path).fileName()));
    throw EDatabaseError(QStringLiteral("Fehler in %1: %2").arg(QFileInfo(m_path).fileName(), msg));
  }
  ++m_generation;
  m_schemaValid = false;
}

// Null or invalid values bind NULL. Integer kinds and bool bind as 64-bit integers (true as 1),
// and floating kinds bind as double. Everything else binds through its string form as UTF-8 text,
// which SQLITE_TRANSIENT copies before s goes away.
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

// Always throws, naming the file, SQLite's error text and the statement or step that failed.
void TdbConnection::fail(const QString& what) const {
  throw EDatabaseError(
      QStringLiteral("Fehler in %1: %2 (%3)").arg(QFileInfo(m_path).fileName(), errorText(), what));
}

// Reads the error of the last call on m_db, so it must run before any other SQLite call on that
// handle.
QString TdbConnection::errorText() const {
  // SQLite reports a disk without room (also a file that may grow no
  // further) as "full"; its own text is English.
  if ((sqlite3_errcode(m_db) & 0xFF) == SQLITE_FULL)
    return QString::fromUtf8("Auf dem Datenträger ist nicht genügend Speicher frei.");
  return QString::fromUtf8(sqlite3_errmsg(m_db));
}

// Each handle that touches an index with COLLATE NUVACI needs this, so every opening path in this
// file calls it.
void TdbConnection::registerCollations(sqlite3* db) {
  sqlite3_create_collation(db, "NUVACI", SQLITE_UTF8, nullptr, nuvaCiCompare);
}

// Doubles each double quote inside the name and wraps the result in quotes: a"b becomes "a""b".
QString TdbConnection::quoteName(const QString& name) {
  QString n = name;
  n.replace(u'"', QLatin1String("\"\""));
  return u'"' + n + u'"';
}

// Each declared type starts with the word that parseDeclaredType looks for, and its second word
// sets SQLite's column affinity. A Date field is therefore written as DATE REAL and read back as
// Date. A String without a size gets 255, the same default used on reading.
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

// The table is always named data, the name that loadSchema reads; its columns follow the order of
// the fields.
QString TdbConnection::createTableSql(const QList<TdbFieldDef>& fields) {
  QStringList cols;
  for (const auto& f : fields) cols.append(quoteName(f.name) + u' ' + declaredType(f));
  return QStringLiteral("CREATE TABLE data (%1)").arg(cols.join(QLatin1String(", ")));
}

// Each index field is looked up by name without regard to case (the last match wins) and written
// in its declared spelling. NUVACI is added only to String and Memo columns, then DESC. Example: a
// case-insensitive, descending String field Name gives "Name" COLLATE NUVACI DESC.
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

// Refuses an empty field list or a path that already exists. The table and all its indexes are
// then made in one transaction within a single exec, so no half-built table stays behind. On
// failure the file is removed and SQLite's message is passed on.
void TdbConnection::createFile(const QString& filePath, const QList<TdbFieldDef>& fields,
                               const QList<TdbIndexDef>& indexes) {
  const QString path = absolute(filePath);
  if (fields.isEmpty()) throw EDatabaseError(QStringLiteral("Keine Felddefinitionen für %1").arg(path));
  if (QFileInfo::exists(path)) throw EDatabaseError(QStringLiteral("Tabelle %1 existiert bereits").arg(path));
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Tabelle %1 kann nicht angelegt werden").arg(path));
  }
  registerCollations(db);
  // The journal mode is set before BEGIN because it cannot change inside a transaction.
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
