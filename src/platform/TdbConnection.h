#pragma once

// TdbConnection: the SQLite connection to one table file that all cursors of
// the program's table layer (Tdb) on that file share, which gathers writes
// into one transaction and makes sure every commit reaches the file.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

#include "TdbTypes.h"

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection per table file, shared by every cursor open on it.
// Writes go into one transaction that is committed when control returns to
// the event loop (or when the last cursor closes, or on flush()), so that a
// long walk costs one commit. Every commit is checked: a file that another
// program reads at that moment is waited for a bounded time, and a commit
// that still cannot be made is tried again on the event loop until the rows
// are in the file; the connection stays open (and the file counts as in use)
// until then, also after its last cursor closed. The connection keeps a
// generation count that every write raises: cursors notice writes of other
// cursors through it.
//
// Files are known by their identity (device and inode), so that a symbolic
// link or another spelling of an open file is the same open file.
class TdbConnection {
 public:
  struct Schema {
    QList<TdbFieldDef> fields;                  // stored fields in table order
    QList<TdbIndexDef> indexes;                 // in order of creation
    int fieldIndex(const QString& name) const;  // case-blind; -1 when unknown
  };

  ~TdbConnection();
  TdbConnection(const TdbConnection&) = delete;
  TdbConnection& operator=(const TdbConnection&) = delete;

  // The connection of an existing table file, opened when no cursor holds it.
  static std::shared_ptr<TdbConnection> acquire(const QString& filePath);
  // Whether a connection to that file is open (or still holds rows that are
  // not yet in the file).
  static bool isOpen(const QString& filePath);
  // Commits the pending writes of every open connection; throws when one of
  // them cannot be committed (its rows stay pending and are tried again).
  static void flushAll();
  // Commits the pending writes of that file, when a connection holds any.
  static void flushFile(const QString& filePath);
  // Whether two paths name the same file (through links, "..", or another
  // spelling); two paths of which neither exists are compared as cleaned
  // absolute paths.
  static bool sameFile(const QString& a, const QString& b);
  // Whether any connection holds writes that are not yet in its file.
  static bool anyPendingWrites();

  // Creates a new table file (the file must not exist) with the fields and
  // indexes given.
  static void createFile(const QString& filePath, const QList<TdbFieldDef>& fields,
                         const QList<TdbIndexDef>& indexes);
  // Reads the schema of a table file without keeping a connection.
  static Schema readSchema(const QString& filePath);

  const QString& filePath() const { return m_path; }
  sqlite3* handle() const { return m_db; }
  const Schema& schema();
  void invalidateSchema() { m_schemaValid = false; }

  quint64 generation() const { return m_generation; }

  // A statement from the cache, reset and with its bindings cleared.
  sqlite3_stmt* statement(const QString& sql);
  // Runs a statement that changes data inside the pending transaction and
  // raises the generation; returns the number of rows it changed.
  int execWrite(sqlite3_stmt* stmt);
  // Runs SQL text without results (schema changes).
  void exec(const QString& sql);
  // Commits the pending writes now, waiting for a busy file a bounded time.
  // Throws when they cannot be committed; they stay pending and are tried
  // again on the event loop.
  void flush();
  bool hasPendingWrites() const { return m_inTransaction; }
  // Discards the pending writes; every cursor reads the file afresh.
  void rollback();
  // While a hold is on (they are counted), the pending writes are neither
  // committed on the event loop nor before a change of the indexes: work
  // that writes many rows and lets the event loop run in between stays one
  // transaction, committed by flush() (see TdbWriteBatch).
  void holdCommits() { ++m_holds; }
  void releaseCommits();
  bool commitsHeld() const { return m_holds > 0; }

  static void bind(sqlite3_stmt* stmt, int index, const QVariant& value);
  [[noreturn]] void fail(const QString& what) const;

  // The text of the connection's last error; a full disk in the user's
  // language.
  QString errorText() const;

  // Registers the collation "NUVACI" (every letter folded) on a connection.
  static void registerCollations(sqlite3* db);
  static QString quoteName(const QString& name);
  static QString declaredType(const TdbFieldDef& def);
  static QString createTableSql(const QList<TdbFieldDef>& fields);
  static QString createIndexSql(const TdbIndexDef& index, const QList<TdbFieldDef>& fields);

 private:
  explicit TdbConnection(QString path, QString key);
  void beginWrite();
  void scheduleCommit(int delayMs);
  void commitFromLoop();
  // COMMIT, waiting at most waitMs for other programs' locks. False when the
  // rows are not in the file; *lost then tells whether SQLite dropped the
  // transaction (else it stays pending).
  bool tryCommit(int waitMs, QString* error, bool* lost);
  void raiseLost(const QString& error);
  // The deleter of the shared connection: a connection whose rows are not
  // yet in the file is kept until they are.
  static void retire(TdbConnection* c);

  QString m_path;
  QString m_key;
  sqlite3* m_db = nullptr;
  QHash<QString, sqlite3_stmt*> m_statements;
  Schema m_schema;
  bool m_schemaValid = false;
  bool m_inTransaction = false;
  bool m_commitScheduled = false;
  qint64 m_commitDue = 0;
  quint64 m_commitSeq = 0;
  QElapsedTimer m_commitClock;
  int m_retryDelay = 0;
  int m_holds = 0;
  quint64 m_generation = 1;
  std::shared_ptr<bool> m_alive;
};

// The table's rows live in this table of the file.
inline constexpr const char* kTdbDataTable = "data";
