#pragma once

// TdbTransaction: the writes of one operation to one table file as a
// transaction, stored whole or undone whole.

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
