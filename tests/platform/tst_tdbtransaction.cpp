// One operation's writes to a table file as one transaction: committed
// together, or undone together when the operation fails; writes made
// before it began are kept either way. A batch of many writes with the
// event loop running in between reaches the file with one commit; a full
// disk is reported in the user's language.

#include <sqlite3.h>
#include <QtTest>
#include <stdexcept>

#include "DiskVfs.h"
#include "ErrorOf.h"
#include "NuvaError.h"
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

  std::unique_ptr<DiskVfs> m_disk;
  std::unique_ptr<TempProgramFolder> m_dir;
  std::unique_ptr<TdbDatabase> m_db;
  std::unique_ptr<TdbTable> m_table;

  QStringList indexesOnDisk() const {
    QStringList names;
    for (const TdbIndexDef& i : TdbConnection::readSchema(m_table->filePath()).indexes) names << i.name;
    return names;
  }

 private slots:
  void init() {
    m_disk = std::make_unique<DiskVfs>();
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
    m_disk->setFull(false);
    m_table.reset();
    m_db.reset();
    m_dir.reset();
    m_disk.reset();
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

  // Rows written one by one with the event loop running after each (as the
  // selection of a run does), an index built before and dropped after: the
  // file sees nothing until the commit, and then everything with the syncs
  // of one commit; without the batch every turn of the loop commits.
  void batchIsOneCommitWhileTheLoopRuns() {
    const int rows = 40;
    m_disk->resetSyncs();
    {
      TdbWriteBatch batch(m_table.get());
      m_table->addIndex("Nam", "Nam");
      for (int i = 0; i < rows; ++i) {
        add(*m_table, 100 + i, QStringLiteral("n%1").arg(i));
        QCoreApplication::processEvents();
        QTest::qWait(1);
      }
      m_table->deleteIndex("Nam");
      QCOMPARE(namesOnDisk(m_table->filePath()), (QStringList{"a", "b"}));
      QCOMPARE(m_disk->syncs(), 0);
      batch.commit();
    }
    QCOMPARE(namesOnDisk(m_table->filePath()).size(), 2 + rows);
    QVERIFY(!indexesOnDisk().contains("Nam"));
    const int batched = m_disk->syncs();
    QVERIFY2(batched > 0 && batched <= 4, qPrintable(QString::number(batched)));

    // The same work without a batch.
    m_disk->resetSyncs();
    for (int i = 0; i < rows; ++i) {
      add(*m_table, 200 + i, QStringLiteral("m%1").arg(i));
      QCoreApplication::processEvents();
      QTest::qWait(1);
    }
    QTRY_VERIFY(!TdbConnection::anyPendingWrites());
    QVERIFY2(m_disk->syncs() >= rows, qPrintable(QString::number(m_disk->syncs())));
  }

  // A batch that ends without its commit (the work failed) undoes its rows
  // and its index changes, also those written while the loop ran.
  void batchWithoutCommitUndoesItsWork() {
    try {
      TdbWriteBatch batch(m_table.get());
      m_table->addIndex("Nam", "Nam");
      add(*m_table, 7, "x");
      QCoreApplication::processEvents();
      add(*m_table, 8, "y");
      throw std::runtime_error("failed midway");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(namesOnDisk(m_table->filePath()), (QStringList{"a", "b"}));
    QVERIFY(!indexesOnDisk().contains("Nam"));
    QCOMPARE(m_table->recordCount(), 2);
    add(*m_table, 9, "z");
    TdbConnection::flushAll();
    QCOMPARE(namesOnDisk(m_table->filePath()), (QStringList{"a", "b", "z"}));
  }

  // A disk without room: the write fails with a message in German (not
  // SQLite's English one), the rows in the file stay as they were, and
  // once there is room again the table works on.
  void fullDiskIsReportedInGerman() {
    m_disk->setFull(true);
    const QString error = errorOf([&] {
      add(*m_table, 3, "c");
      TdbConnection::flushAll();
    });
    m_disk->setFull(false);
    QVERIFY(m_disk->refusedWrites() > 0);
    QVERIFY2(error.contains(QString::fromUtf8("nicht genügend Speicher frei")), qPrintable(error));
    QVERIFY2(!error.contains("disk is full"), qPrintable(error));
    QTRY_VERIFY(!TdbConnection::anyPendingWrites());
    m_table->refresh();
    QCOMPARE(namesOnDisk(m_table->filePath()).mid(0, 2), (QStringList{"a", "b"}));
    add(*m_table, 4, "d");
    TdbConnection::flushAll();
    QVERIFY(namesOnDisk(m_table->filePath()).contains("d"));
  }
};

QTEST_MAIN(TestTdbTransaction)
#include "tst_tdbtransaction.moc"
