#pragma once

// EngineDbCursors: the registry of every long-lived cursor on the files of
// the engine database (the search-engine tables), so that the update centre
// can close them all before it replaces files and open them again afterwards.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class TdbTable;

// Every cursor on the files of the engine database folder that lives for
// longer than one operation: the language table, the data module's shared
// cursors, the cursors of the engine list and the entry page, and any other
// window's. Whoever replaces files of that folder (the update centre) closes
// them all first and opens them again afterwards, through this one registry.
// The table layer refuses to replace a file that a cursor still holds, so a
// cursor that is missing here makes the replacement fail loudly.
//
// Owners register their cursors when they make them; a cursor that is
// destroyed drops out by itself.
class TEngineDbCursors {
 public:
  // Groups, in the order in which they are opened again. Closing goes the
  // other way round for the language table, which is closed last: the data
  // module's cursors, the engine list's, the entry page's, other windows',
  // the update centre's own, then the language table.
  enum Group { LanguageTable, DataModule, EngineList, EntryPage, OtherWindows, UpdateCentre };

  // When a cursor is opened again: when CloseAll closed it, or (for a table
  // that a delivery can bring or take away, such as "CalcMch.dat") whenever
  // its file exists then.
  enum class Reopen { WhenClosedByUs, WhenFileExists };

  static TEngineDbCursors& instance();

  // Registers a cursor (again: moves it to the end of its group).
  void Add(TdbTable* table, Group group, Reopen reopen = Reopen::WhenClosedByUs);
  void Remove(TdbTable* table);

  // The registered live cursors in the order CloseAll closes them.
  QList<TdbTable*> CloseOrder() const;
  // The registered live cursors in the order OpenAll opens them.
  QList<TdbTable*> OpenOrder() const;

  // Closes every open registered cursor, a pending edit stored first, and
  // remembers which it closed. Returns the names of the cursors it closed.
  QStringList CloseAll();
  // Opens again what CloseAll closed and what has a file to open. Every
  // cursor is tried; the first failure is raised after the others were
  // opened. Returns the names of the cursors it opened.
  QStringList OpenAll();
  // Whether CloseAll closed cursors that OpenAll has not opened yet.
  bool Closed() const { return !m_closed.isEmpty(); }
  // How often OpenAll ran: a window tells the registry's reopening (the
  // files may have changed) from its own.
  int Reopenings() const { return m_reopenings; }

 private:
  struct Entry {
    QPointer<TdbTable> table;
    Group group;
    Reopen reopen;
  };
  TEngineDbCursors() = default;
  void prune();

  QList<Entry> m_entries;
  QList<QPointer<TdbTable>> m_closed;
  int m_reopenings = 0;
};
