#pragma once

// TdbTransaction: the writes of one operation to one table file as a
// transaction, stored whole or undone whole; and TdbWriteBatch, which keeps
// the writes of a long piece of work in one transaction while the event loop
// runs.

#include <memory>

class TdbConnection;
class TdbTable;

// The writes of one operation to one table file as one transaction: what
// was written before is committed first; commit() stores the operation's
// writes at once; an operation that ends without commit() (a failure) has
// its writes undone, and the cursor reads the file as it was. A transaction
// made while another one is open on the same file joins it: its commit waits
// for the outer one's, and a failure undoes the outer one's writes too.
class TdbTransaction {
 public:
  explicit TdbTransaction(TdbTable* table);
  ~TdbTransaction();
  TdbTransaction(const TdbTransaction&) = delete;
  TdbTransaction& operator=(const TdbTransaction&) = delete;

  void commit();

 private:
  TdbTable* m_table;
  std::shared_ptr<TdbConnection> m_connection;
  bool m_done = false;
  bool m_inner = false;
};

// The writes of a long piece of work to one table file (rows, and the
// indexes it builds and drops) as one transaction, also while the event loop
// runs in between: nothing is committed until commit(), which stores them
// with one sync of the file. A batch that ends without commit() (a failure)
// has its writes undone. Batches on the same file nest: the outermost one
// commits. Unlike a TdbTransaction, the writes pending before the batch are
// not committed first; they join it.
class TdbWriteBatch {
 public:
  explicit TdbWriteBatch(TdbTable* table);
  ~TdbWriteBatch();
  TdbWriteBatch(const TdbWriteBatch&) = delete;
  TdbWriteBatch& operator=(const TdbWriteBatch&) = delete;

  // Stores the writes now; throws when they cannot be stored.
  void commit();

 private:
  std::shared_ptr<TdbConnection> m_connection;
  bool m_done = false;
};
