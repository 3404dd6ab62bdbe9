#include "EngineChoice.h"

#include "DataNuva.h"
#include "IniFile.h"
#include "TdbTable.h"

namespace {

// Kept in "Projekte.ini", beside the runs it concerns.
const QString kSection = QStringLiteral("engineselection");
const QString kKey = QStringLiteral("chosenbeforereset");

}  // namespace

namespace EngineChoice {

void NoteReset(TdbTable* engines) {
  try {
    if (!engines || !engines->active()) return;
    // Counted through a cursor of its own: the caller's stays where it is.
    TdbTable count;
    count.setDatabaseName(engines->databaseName());
    count.setTableName(engines->tableName());
    count.open();
    const int all = count.recordCount();
    count.setFilter(QStringLiteral("(MchSel = 'Y')"));
    count.setFiltered(true);
    const int chosen = count.recordCount();
    count.close();
    if (chosen == all) return;
    IniFile(TData::ProjectIniName()).writeInteger(kSection, kKey, chosen);
  } catch (...) {
    // Only a hint in a later confirmation depends on it.
  }
}

int ChosenBeforeReset() {
  return IniFile(TData::ProjectIniName()).readInteger(kSection, kKey, -1);
}

void Clear() {
  IniFile ini(TData::ProjectIniName());
  if (ini.valueExists(kSection, kKey)) ini.eraseSection(kSection);
}

}  // namespace EngineChoice
