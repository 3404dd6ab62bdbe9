#pragma once

// UpdMerge: the merge of a delivered engine database into the local one,
// engine by engine, keeping what the user protected, as one transaction.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

#include "NuvaError.h"

struct sqlite3;
struct sqlite3_stmt;
namespace TableDefs {
struct Table;
}

// A delivered table that cannot be merged: missing, not a table file of ours,
// damaged, or with other columns than the engine tables have. The update
// treats it like an incomplete delivery.
class EDeliveryRefused : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

// What the merge does with one delivered engine.
enum class TMergeAction { None, Update, Delete, Append };

// The rule of the merge for one delivered engine: whether an engine of its
// name exists locally, the delivered status and type, and the local status
// and type (all compared trimmed of blanks). What the user decided stays: a
// locked engine ("L") and one the user deleted ("D") are never touched.
TMergeAction MergeDecision(bool foundLocally, const QString& deliveredStatus, const QString& deliveredType,
                           const QString& localStatus, const QString& localType);

// Trims blanks and control characters at both ends, as the status letters
// are compared.
QString TrimBlanks(const QString& text);

// The engine database merge: folds the delivered engine tables ("Veltro_Mch",
// "Veltro_Leq", "Veltro_Lpa") into local ones ("Mch", "Leq", "Lpa") by engine
// name, keeping what the user decided (locked engines, changed ones, the
// mark of user-made engines, deleted engines, the selection), and resets
// every engine's run state.
//
// Engines the user deleted leave the engine table at the merge; their names
// go into the list of deleted engines ("MchDel.txt" beside the tables), and
// no later delivery brings an engine of such a name back. Updated engines
// keep their selection (`MchSel`) and saved-selection mark (`MchUsr`);
// appended engines join selected only while every engine is selected and no
// saved selection is switched on.
//
// The delivered tables are opened read-only as files of their own, after an
// integrity check and a check of their columns by name. Values are copied by
// column name through bound statements, converted to the local field's type
// and size. The whole merge, the reset included, is one transaction over the
// three local files: it takes effect completely or not at all. No cursor of
// the table layer may hold the local files meanwhile (the merge refuses).
class TMachineMerge {
 public:
  struct Files {
    QString deliveredEngines, deliveredEquivalents, deliveredFieldLinks;
    QString localEngines, localEquivalents, localFieldLinks;
    // The list of engines the user deleted: read when it exists, and
    // written (made) by the merge. Empty: no list is kept.
    QString deletedEngines;
  };
  struct Stats {
    int delivered = 0, appended = 0, updated = 0, deleted = 0, unchanged = 0;
    int removedLocally = 0;         // engines the user had deleted
    int keptDeleted = 0;            // delivered engines not brought back, as the user had deleted them
    int reset = 0;                  // engines whose run state was reset
    bool appendedSelected = false;  // the appended engines joined the selection
  };

  // The list of deleted engines' names (as the engine table stores them).
  static QStringList ReadDeletedEngines(const QString& file);
  static void WriteDeletedEngines(const QString& file, const QStringList& names);
  // The file name of the list, beside the engine tables.
  static QString DeletedEnginesFileName() { return QStringLiteral("MchDel.txt"); }

  explicit TMachineMerge(Files files);
  ~TMachineMerge();
  TMachineMerge(const TMachineMerge&) = delete;
  TMachineMerge& operator=(const TMachineMerge&) = delete;

  // Checks one delivered table file: it opens read-only, passes SQLite's
  // integrity check, holds one table of rows with its indexes and nothing
  // else, and (given a definition) has exactly the columns of the
  // definition (by name, without regard to case). Raises EDeliveryRefused.
  static void CheckDeliveredTable(const QString& file, const TableDefs::Table* def);

  // After each delivered engine: its position (from 0) and their number.
  std::function<void(int position, int count)> OnProgress;

  // The whole merge. Raises on any failure; the local files are then as they
  // were.
  void MergeMachineTables();

  // The three local tables rebuilt with their own field definitions and
  // their indexes regenerated (after the merge; the files must not be open).
  static void RebuildTables(const QStringList& files);

  const Stats& stats() const { return m_stats; }

 private:
  using Row = QVector<QVariant>;
  enum Kind { kAppend = 1, kUpdate = 2, kDelete = 3 };

  void open();
  void closeAll();
  void exec(const char* sql);
  sqlite3_stmt* prepare(const QString& sql);
  [[noreturn]] void fail(const QString& what);
  void loadDelivered(const QString& file, const TableDefs::Table& def, const QString& groupField,
                     QHash<qint64, QVector<Row>>& into);
  qint64 nextId(const char* schema, const char* field);

  void readSelection();
  void CopyMachineRecord(qint64 localRowId, const Row& delivered, Kind kind, const QString& localOri);
  void CopyMachineFields(qint64 deliveredId, qint64 localId, Kind kind);
  void ResetMachineStates();

  Files m_files;
  Stats m_stats;
  sqlite3* m_db = nullptr;
  sqlite3* m_delivered = nullptr;
  QList<sqlite3_stmt*> m_statements;
  QHash<QString, sqlite3_stmt*> m_cache;
  QHash<qint64, QVector<Row>> m_deliveredLeq, m_deliveredLpa;
  qint64 m_nextMchInd = 1, m_nextLeqInd = 1, m_nextLpaInd = 1;
  QStringList m_deletedNames;   // the list, in its order
  QSet<QString> m_deletedKeys;  // its names folded, for the lookup
  bool m_appendSelected = false;
};
