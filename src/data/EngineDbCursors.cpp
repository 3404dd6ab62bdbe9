/*
 * Keeps the registered cursors with their group and reopen rule, plus the cursors that CloseAll
 * closed. Both lists hold QPointers, so a destroyed cursor turns null and prune drops it. CloseAll
 * walks CloseOrder and records what it closes; OpenAll walks OpenOrder, decides for each cursor
 * whether to open it, then forgets the closed list.
 */
#include "EngineDbCursors.h"

#include "NuvaError.h"
#include "TdbTable.h"

TEngineDbCursors& TEngineDbCursors::instance() {
  static TEngineDbCursors registry;
  return registry;
}

void TEngineDbCursors::prune() {
  m_entries.removeIf([](const Entry& e) { return e.table.isNull(); });
  m_closed.removeIf([](const QPointer<TdbTable>& t) { return t.isNull(); });
}

void TEngineDbCursors::Add(TdbTable* table, Group group, Reopen reopen) {
  if (!table) return;
  Remove(table);
  m_entries.append({table, group, reopen});
}

void TEngineDbCursors::Remove(TdbTable* table) {
  m_entries.removeIf([table](const Entry& e) { return e.table == table; });
  m_closed.removeIf([table](const QPointer<TdbTable>& t) { return t == table; });
  prune();
}

QList<TdbTable*> TEngineDbCursors::OpenOrder() const {
  QList<TdbTable*> order;
  // The enum values serve as the order. Within a group, cursors keep the order of their Add calls.
  for (int g = LanguageTable; g <= UpdateCentre; ++g)
    for (const Entry& e : m_entries)
      if (e.group == g && e.table) order.append(e.table);
  return order;
}

QList<TdbTable*> TEngineDbCursors::CloseOrder() const {
  QList<TdbTable*> order;
  // The loop starts at DataModule, leaving the language table to the loop below, which puts it
  // last.
  for (int g = DataModule; g <= UpdateCentre; ++g)
    for (const Entry& e : m_entries)
      if (e.group == g && e.table) order.append(e.table);
  for (const Entry& e : m_entries)
    if (e.group == LanguageTable && e.table) order.append(e.table);
  return order;
}

QStringList TEngineDbCursors::CloseAll() {
  prune();
  QStringList names;
  for (TdbTable* t : CloseOrder()) {
    if (!t->active()) continue;
    // What the user typed into a row is stored, not dropped by the close.
    try {
      t->checkBrowseMode();
    } catch (const NuvaError&) {
      // An edit that cannot be stored is discarded, so the close can go ahead.
      t->cancel();
    }
    t->close();
    m_closed.append(t);
    names << t->objectName();
  }
  return names;
}

QStringList TEngineDbCursors::OpenAll() {
  ++m_reopenings;
  prune();
  QStringList names;
  QString firstError;
  for (TdbTable* t : OpenOrder()) {
    if (t->active()) continue;
    bool wanted = m_closed.contains(t);
    // For WhenFileExists, the file's presence alone decides, whether or not CloseAll closed the
    // cursor.
    for (const Entry& e : std::as_const(m_entries))
      if (e.table == t && e.reopen == Reopen::WhenFileExists) wanted = t->exists();
    if (!wanted) continue;
    try {
      t->open();
      names << t->objectName();
    } catch (const NuvaError& error) {
      if (firstError.isEmpty()) firstError = error.message();
    }
  }
  // Cleared even when an open failed, so Closed() is false after any OpenAll.
  m_closed.clear();
  if (!firstError.isEmpty()) throw NuvaError(firstError);
  return names;
}
