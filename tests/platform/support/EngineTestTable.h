#pragma once

#include <QStringList>
#include <memory>

#include "TdbTable.h"

// A small engine-like table for the table layer's tests: id, name (10
// characters), flag, number, memo, date-time, with an index on each of id,
// name, flag and name, and number (descending).
inline void defineTestEngines(TdbTable& t) {
  t.fieldDefs().clear();
  t.addFieldDef("MchInd", TdbFieldType::Integer);
  t.addFieldDef("MchNam", TdbFieldType::String, 10);
  t.addFieldDef("MchSel", TdbFieldType::String, 1);
  t.addFieldDef("MchLst", TdbFieldType::Integer);
  t.addFieldDef("MchSuc", TdbFieldType::Memo);
  t.addFieldDef("MchLed", TdbFieldType::DateTime);
  t.indexDefs().clear();
  t.indexDefs().append(TdbIndexDef::make("MchInd", "MchInd", true));
  t.indexDefs().append(TdbIndexDef::make("MchNam", "MchNam"));
  t.indexDefs().append(TdbIndexDef::make("MchSelNam", "MchSel; MchNam"));
  t.indexDefs().append(TdbIndexDef::make("MchLstNam.ind", "MchLst", false, true));
}

inline void addTestEngine(TdbTable& t, int id, const QString& name, const QString& sel = "Y", int lst = 0) {
  t.append();
  t.fieldByName("MchInd")->setAsInteger(id);
  t.fieldByName("MchNam")->setAsString(name);
  t.fieldByName("MchSel")->setAsString(sel);
  t.fieldByName("MchLst")->setAsInteger(lst);
  t.post();
}

// A new table file of that name under the alias, open on the index, with one
// row a name (ids from 1), standing on the first row.
inline std::unique_ptr<TdbTable> makeTestEngines(const QString& alias, const QStringList& names,
                                                 const QString& index = "MchInd",
                                                 const QString& table = "Mch.dat") {
  auto t = std::make_unique<TdbTable>();
  t->setDatabaseName(alias);
  t->setTableName(table);
  defineTestEngines(*t);
  t->createTable();
  t->setIndexName(index);
  t->open();
  int id = 1;
  for (const QString& n : names) addTestEngine(*t, id++, n);
  t->first();
  return t;
}
