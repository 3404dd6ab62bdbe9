#pragma once

#include <QList>
#include <QStringList>

#include "DataFixture.h"

// The value tree the editor's engine and fill tests share: sections 0 to 7
// ("V" categories 8000, 8100, ...) and under them the project values with
// their kinds, as the category table holds them.

namespace editortests {

struct TreeValue {
  int id;
  int section;
  const char* caption;
  int kind;
};

inline const QList<TreeValue>& treeValues() {
  static const QList<TreeValue> values = {
      {8001, 0, "Titel", 0},           {8002, 0, "URL", 1},
      {8003, 0, "Beschreibung", 32},   {8101, 1, "Name", 4},
      {8102, 1, "eMail", 7},           {8201, 2, "Land", 34},
      {8301, 3, "Hauptkategorie", 39}, {8302, 3, "Kategorie", 40},
      {8303, 3, "Sprache", 35},        {8501, 5, "Schlüsselworte", 14},
      {8601, 6, "Datum", 41},          {8701, 7, "Benutzer", 49},
      {8702, 7, "Passwort", 50},       {8703, 7, "Optionswert", 52},
      {8704, 7, "Benutzerwert", 51},
  };
  return values;
}

// Adds the sections and the values (call inside a RowBatch).
inline void addValueTree(DataFixture& data) {
  static const QStringList sections = {"Homepage", "Person",     "Adresse", "Kategorien",
                                       "Kontakt",  "Stichworte", "Datum",   "Sonstiges"};
  for (int s = 0; s < sections.size(); ++s)
    data.addCategory(8000 + 100 * s, QStringLiteral("V"), 0, -1, sections.at(s), {{"CatVal", -1}});
  for (const TreeValue& v : treeValues())
    data.addCategory(v.id, QStringLiteral("V"), 1, 8000 + 100 * v.section, QString::fromUtf8(v.caption),
                     {{"CatVal", v.kind}});
}

}  // namespace editortests
