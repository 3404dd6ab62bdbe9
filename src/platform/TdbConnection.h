#pragma once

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
// long walk costs one commit. The connection keeps a generation count that
// every write raises: cursors notice writes of other cursors through it.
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
  // Whether a connection to that file is open.
  static bool isOpen(const QString& filePath);
  // Commits the pending writes of every open connection.
  static void flushAll();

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
  // raises the generation.
  void execWrite(sqlite3_stmt* stmt);
  // Runs SQL text without results (schema changes).
  void exec(const QString& sql);
  void flush();

  static void bind(sqlite3_stmt* stmt, int index, const QVariant& value);
  [[noreturn]] void fail(const QString& what) const;

  // Registers the collation "NUVACI" (every letter folded) on a connection.
  static void registerCollations(sqlite3* db);
  static QString quoteName(const QString& name);
  static QString declaredType(const TdbFieldDef& def);
  static QString createTableSql(const QList<TdbFieldDef>& fields);
  static QString createIndexSql(const TdbIndexDef& index, const QList<TdbFieldDef>& fields);

 private:
  explicit TdbConnection(QString path);
  void beginWrite();
  void scheduleCommit();

  QString m_path;
  sqlite3* m_db = nullptr;
  QHash<QString, sqlite3_stmt*> m_statements;
  Schema m_schema;
  bool m_schemaValid = false;
  bool m_inTransaction = false;
  bool m_commitScheduled = false;
  quint64 m_generation = 1;
  std::shared_ptr<bool> m_alive;
};

// The table's rows live in this table of the file.
inline constexpr const char* kTdbDataTable = "data";
