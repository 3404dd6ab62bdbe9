/*
 * Reads the updater's texts from the language table through a database and table that the
 * constructor opens and owns; text returns the built-in string when the table is closed or the
 * four-part key misses.
 */
#include "UplinkerTexts.h"

#include "TdbDatabase.h"
#include "TdbTable.h"

namespace {
const char* const kAlias = "Uplinker_TDB";
}

UplinkerTexts::UplinkerTexts(const QString& dbFolder, int languageIndex) : m_language(languageIndex) {
  m_database = std::make_unique<TdbDatabase>(QString::fromLatin1(kAlias));
  m_database->setLocation(dbFolder);
  m_database->open();
  m_table = std::make_unique<TdbTable>();
  m_table->setDatabaseName(QString::fromLatin1(kAlias));
  m_table->setTableName(QStringLiteral("Lng.dat"));
  m_table->setIndexName(QStringLiteral("LngSprFrmObjPro.ind"));
  m_table->open();
}

UplinkerTexts::~UplinkerTexts() {
  close();
}

QString UplinkerTexts::text(const QString& object, const QString& kind, const QString& builtIn) {
  if (!m_table || !m_table->active()) return builtIn;
  if (!m_table->findKey({m_language, QStringLiteral("Uplinker"), object, kind})) return builtIn;
  return m_table->fieldByName(QStringLiteral("LngTxt"))->asString();
}

// Both pointers are reset, so a second call, such as the destructor's after an explicit close,
// does nothing.
void UplinkerTexts::close() {
  if (m_table) m_table->close();
  m_table.reset();
  if (m_database) m_database->close();
  m_database.reset();
}
