#pragma once

// TableDefs: the layout of every table file of the engine and project
// databases: their fields in order and their indexes.

#include <QList>
#include <QString>

#include "TdbTypes.h"

class TdbTable;

// The format of every table of the engine and project databases: stored
// fields in table order and the indexes the tables come with.
namespace TableDefs {

struct Table {
  QString fileName;  // "Mch.dat"
  QList<TdbFieldDef> fields;
  QList<TdbIndexDef> indexes;
};

// Engine database: "Mch.dat", "Lpa.dat", "Gpa.dat", "Leq.dat", "Geq.dat",
// "Cat.dat", "Ca2.dat", "Spr.dat", "CalcMch.dat", "Lng.dat".
// Project database: "Prj.dat"; report tables ("Detail_<id>.dat", "Det.dat")
// by report().
const Table& engines();
const Table& fieldLinks();          // Lpa
const Table& genericFieldLinks();   // Gpa
const Table& optionEquivalents();   // Leq
const Table& genericEquivalents();  // Geq
const Table& categories();          // Cat
const Table& categoryNames();       // Ca2
const Table& languages();           // Spr
const Table& removedEngines();      // CalcMch
const Table& languageTexts();       // Lng
const Table& projects();            // Prj
// A report table: its fields; it has no indexes between uses. The older
// single report table "Det.dat" also has "DetPrj".
const Table& report();
const Table& oldReport();  // Det.dat with its DetPrj index

// Every table by its file name (case-blind), or nullptr.
const Table* byFileName(const QString& fileName);
// The tables the default database ships in its database folder.
QList<const Table*> engineDatabase();

// Sets the cursor's field and index definitions for createTable().
void define(TdbTable& table, const Table& def);

}  // namespace TableDefs
