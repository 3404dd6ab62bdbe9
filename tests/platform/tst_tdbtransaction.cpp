// One operation's writes to a table file as one transaction: committed
// together, or undone together when the operation fails; writes made
// before it began are kept either way.

#include <sqlite3.h>
#include <QtTest>
#include <stdexcept>

#include "TdbConnection.h"
#include "TdbDatabase.h"
#include "TdbTable.h"
#include "TdbTransaction.h"
#include "TempProgramFolder.h"

namespace {

// The names in the file, read without the table layer.
QStringList namesOnDisk(const QString& file) {
  QStringList names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return {"?"};
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT Nam FROM data ORDER BY Ind", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return names;
}

void add(TdbTable& t, int id, const QString& name) {
  t.append();
  t.fieldByName("Ind")->setAsInteger(id);
  t.fieldByName("Nam")->setAsString(name);
  t.post();
}

}  // namespace

class TestTdbTransaction : public QObject {
  Q_OBJECT

  std::unique_ptr<TempProgramFolder> m_dir;
  std::unique_ptr<TdbDatabase> m_db;
  std::unique_ptr<TdbTable> m_table;

 private slots:
  void init() {
    m_dir = std::make_unique<TempProgramFolder>();
    m_db = std::make_unique<TdbDatabase>("Tx_DB");
    m_db->setLocation(m_dir->path());
    m_table = std::make_unique<TdbTable>();
    m_table->setDatabaseName("Tx_DB");
    m_table->setTableName("Tx.dat");
    m_table->addFieldDef("Ind", TdbFieldType::Integer);
    m_table->addFieldDef("Nam", TdbFieldType::String, 20);
    m_table->indexDefs().append(TdbIndexDef::make("Ind", "Ind", true));
    m_table->createTable();
    m_table->setIndexName("Ind");
    m_table->open();
    add(*m_table, 1, "a");
    add(*m_table, 2, "b");
    TdbConnection::flushAll();
  }
  void cleanup() {
    m_table.reset();
    m_db.reset();
    m_dir.reset();
  }

  void commitStoresEverything() {
    {
      TdbTransaction tx(m_table.get());
      m_table->first();
      m_table->deleteRecord();
      add(*m_table, 3, "c");
      tx.commit();
    }
    QCOMPARE(namesOnDisk(m_table->filePath()), (QStringList{"b", "c"}));
  }

  void aFailureUndoesTheOperationOnly() {
    add(*m_table, 9, "before");  // pending when the operation starts: kept
    try {
      TdbTransaction tx(m_table.get());
      m_table->first();
      while (!m_table->eof()) m_table->deleteRecord();
      m_table->append();
      m_table->fieldByName("Ind")->setAsInteger(4);
      throw std::runtime_error("failed midway");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(m_table->state(), TdbState::Browse);
    QCOMPARE(namesOnDisk(m_table->filePath()), (QStringList{"a", "b", "before"}));
    // The cursor reads the file as it is, and writes go on as before.
    QCOMPARE(m_table->recordCount(), 3);
    add(*m_table, 5, "after");
    TdbConnection::flushAll();
    QCOMPARE(namesOnDisk(m_table->filePath()), (QStringList{"a", "b", "after", "before"}));
  }
};

QTEST_MAIN(TestTdbTransaction)
#include "tst_tdbtransaction.moc"
