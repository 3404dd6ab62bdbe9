#pragma once

// UplinkerTexts: the updater's four texts in the user's language, read from
// the main program's language table.

#include <QString>
#include <memory>

class TdbDatabase;
class TdbTable;

// The updater's four texts, read from the main program's language table
// "Lng.dat" in the database folder: an exact key search on the lookup index
// (language, owner "Uplinker", object, kind); a miss gives the built-in
// text. Nothing is ever written to the table.
class UplinkerTexts {
 public:
  // Connects to the database folder under an alias of its own and opens the
  // table on "LngSprFrmObjPro.ind"; raises when either fails.
  UplinkerTexts(const QString& dbFolder, int languageIndex);
  ~UplinkerTexts();
  UplinkerTexts(const UplinkerTexts&) = delete;
  UplinkerTexts& operator=(const UplinkerTexts&) = delete;

  QString text(const QString& object, const QString& kind, const QString& builtIn);

  // Closes the table and disconnects the database.
  void close();

 private:
  int m_language;
  std::unique_ptr<TdbDatabase> m_database;
  std::unique_ptr<TdbTable> m_table;
};
