#include "TdbTransaction.h"

#include "TdbConnection.h"
#include "TdbTable.h"

TdbTransaction::TdbTransaction(TdbTable* table)
    : m_table(table), m_connection(TdbConnection::acquire(table->filePath())) {
  m_table->checkBrowseMode();
  m_connection->flush();
}

TdbTransaction::~TdbTransaction() {
  if (m_done) return;
  try {
    if (m_table->state() == TdbState::Edit || m_table->state() == TdbState::Insert) m_table->cancel();
    m_connection->rollback();
    if (m_table->active()) m_table->refresh();
  } catch (...) {
    // Nothing more can be done here; the rows on disk are those before.
  }
}

void TdbTransaction::commit() {
  m_table->checkBrowseMode();
  // The operation is complete: a file that is busy right now gets its rows
  // when it is free again (the layer retries), they are never undone.
  m_done = true;
  m_connection->flush();
}
