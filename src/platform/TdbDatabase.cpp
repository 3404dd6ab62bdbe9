/*
 * Registers each database under its lowercased alias while it lives, so byAlias ignores case; file
 * paths join the stored folder and the table's file name, and open only checks that the folder
 * exists.
 */
#include "TdbDatabase.h"

#include <QFileInfo>
#include <QHash>

#include "NuvaError.h"
#include "ProgramFolder.h"
#include "TdbTypes.h"

namespace {
QHash<QString, TdbDatabase*>& aliases() {
  static QHash<QString, TdbDatabase*> a;
  return a;
}
}  // namespace

TdbDatabase::TdbDatabase(const QString& alias, QObject* parent) : QObject(parent), m_alias(alias) {
  aliases().insert(alias.toLower(), this);
}

TdbDatabase::~TdbDatabase() {
  auto it = aliases().find(m_alias.toLower());
  // Erase only our own entry: a later database with the same alias replaced this one on insert.
  if (it != aliases().end() && it.value() == this) aliases().erase(it);
}

TdbDatabase* TdbDatabase::byAlias(const QString& alias) {
  return aliases().value(alias.toLower());
}

void TdbDatabase::setLocation(const QString& folder) {
  m_location = ProgramFolder::withTrailingDelimiter(folder);
}

QString TdbDatabase::filePath(const QString& tableName) const {
  return m_location + tdbTableFileName(tableName);
}

void TdbDatabase::open() {
  if (!QFileInfo(m_location).isDir())
    throw EDatabaseError(QStringLiteral("Datenbankverzeichnis %1 existiert nicht").arg(m_location));
  m_connected = true;
}
