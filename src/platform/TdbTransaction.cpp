#include "TdbTransaction.h"

#include "TdbConnection.h"
#include "TdbTable.h"

#include <QHash>

namespace {

// The transactions open on each file: an inner one joins the outer one, so
// that an operation made of smaller ones is still undone as a whole.
QHash<const TdbConnection*, int>& openDepth() {
  static QHash<const TdbConnection*, int> depth;
  return depth;
}

}  // namespace

TdbTransaction::TdbTransaction(TdbTable* table)
    : m_table(table), m_connection(TdbConnection::acquire(table->filePath())) {
  m_table->checkBrowseMode();
  m_inner = openDepth().value(m_connection.get()) > 0;
  if (!m_inner) m_connection->flush();
  ++openDepth()[m_connection.get()];
}

TdbTransaction::~TdbTransaction() {
  if (--openDepth()[m_connection.get()] <= 0) openDepth().remove(m_connection.get());
  if (m_done) return;
  if (m_inner) {
    // The outer transaction undoes the writes when the failure reaches it.
    try {
      if (m_table->state() == TdbState::Edit || m_table->state() == TdbState::Insert) m_table->cancel();
    } catch (...) {
    }
    return;
  }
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
  if (!m_inner) m_connection->flush();
}

TdbWriteBatch::TdbWriteBatch(TdbTable* table) : m_connection(TdbConnection::acquire(table->filePath())) {
  m_connection->holdCommits();
}

TdbWriteBatch::~TdbWriteBatch() {
  if (m_done) return;
  m_connection->releaseCommits();
  // The work failed: its writes go, and the cursors read the file as it
  // was (an outer batch undoes them when the failure reaches it).
  if (!m_connection->commitsHeld()) m_connection->rollback();
}

void TdbWriteBatch::commit() {
  if (m_done) return;
  m_done = true;
  m_connection->releaseCommits();
  if (!m_connection->commitsHeld()) m_connection->flush();
}
