/*
 * Builds the field and index layout of each table of the engine and project databases once, on
 * first use, and returns it by reference. Small helpers turn a field name into a typed field
 * definition, and an index name with a semicolon-separated field list into an index definition.
 * engineDatabase lists the nine tables the engine database folder ships with. byFileName searches
 * a wider list of twelve that adds the removed-engines, project and older report tables, but not
 * report(). define copies a layout onto a cursor before its table is created.
 */
#include "TableDefs.h"

#include "TdbTable.h"

namespace TableDefs {

namespace {

using FT = TdbFieldType;

// Integer, memo, date and date-time fields carry size 0; only string fields, made by S, take a
// size.
TdbFieldDef I(const char* n) {
  return {QString::fromLatin1(n), FT::Integer, 0};
}
TdbFieldDef S(const char* n, int size) {
  return {QString::fromLatin1(n), FT::String, size};
}
TdbFieldDef M(const char* n) {
  return {QString::fromLatin1(n), FT::Memo, 0};
}
TdbFieldDef D(const char* n) {
  return {QString::fromLatin1(n), FT::Date, 0};
}
TdbFieldDef DT(const char* n) {
  return {QString::fromLatin1(n), FT::DateTime, 0};
}
// An index is non-unique and ascending unless the flags say otherwise; fields lists its key fields
// separated by ";", for example "MchSel;MchNam".
TdbIndexDef X(const char* name, const char* fields, bool unique = false, bool descending = false) {
  return TdbIndexDef::make(QString::fromLatin1(name), QString::fromLatin1(fields), unique, descending);
}

// The field list is the table's stored order, so inserting or moving a field changes the file
// layout. Only MchInd is unique; each other index ends in MchNam.
Table makeEngines() {
  return {
      "Mch.dat",
      {I("MchInd"),     S("MchSta", 1),  S("MchNam", 100), S("MchTyp", 1),   M("MchUrl"),    S("MchMul", 1),
       S("MchSex", 1),  S("MchCom", 1),  I("MchMkc"),      I("MchMkw"),      I("MchMdc"),    I("MchMdw"),
       S("MchSha", 1),  S("MchShi", 1),  S("MchTop", 1),   I("MchCtr"),      S("MchUsr", 1), S("MchFfa", 1),
       S("MchPct", 30), S("MchPln", 30), M("MchRem"),      S("MchQui", 1),   I("MchFnr"),    M("MchSub"),
       M("MchFai"),     M("MchSuc"),     D("MchCre"),      D("MchUpd"),      I("MchLst"),    D("MchLed"),
       S("MchRep", 1),  S("MchKey", 1),  S("MchSel", 1),   S("MchHom", 100), S("MchRea", 1), S("MchOri", 1),
       I("MchRco"),     I("MchFco"),     S("MchOfs", 1),   M("MchIdv")},
      {X("MchInd", "MchInd", true), X("MchNam", "MchNam"), X("MchSelNam", "MchSel;MchNam"),
       X("MchTypNam", "MchTyp;MchNam"), X("MchLstNam", "MchLst;MchNam"), X("MchLedNam", "MchLed;MchNam"),
       X("MchRepNam", "MchRep;MchNam")}};
}

// The table is built in three steps because the sixteen keyword fields are generated between the
// fixed fields; the order of the appends is the stored field order.
Table makeProjects() {
  Table t{"Prj.dat",
          {I("PrjInd"),     S("PrjNam", 100), S("PrjKur", 10), M("PrjUrl"), I("PrjDom"), M("PrjTit"),
           M("PrjEma"),     I("PrjAdr"),      M("PrjFna"),     M("PrjLna"), M("PrjCom"), M("PrjStr"),
           S("PrjPlz", 10), M("PrjCty"),      M("PrjBld"),     I("PrjCtr"), I("PrjLng"), M("PrjTel"),
           M("PrjFax"),     M("PrjHdy"),      M("PrjUna"),     M("PrjUpa"), M("PrjDes"), M("PrjShd")},
          {X("PrjInd", "PrjInd", true)}};
  // The field number is padded to two digits with '0': k = 1 gives "PrjK01", k = 16 gives
  // "PrjK16".
  for (int k = 1; k <= 16; ++k)
    t.fields.append({QStringLiteral("PrjK%1").arg(k, 2, 10, QChar(u'0')), FT::Memo, 0});
  t.fields += QList<TdbFieldDef>{M("PrjKad"),  I("PrjTyp"),    I("PrjCat"),  S("PrjMet", 1),
                                 I("PrjCou"),  S("PrjSpm", 1), DT("PrjDat"), S("PrjAut", 1),
                                 DT("PrjNep"), I("PrjNed"),    I("PrjSuc"),  I("PrjFai"),
                                 I("PrjMan"),  I("PrjTio"),    I("PrjSki"),  M("PrjRes")};
  return t;
}

// Shared by report() and oldReport(), which differ only in file name and in the DetPrj index.
QList<TdbFieldDef> reportFields() {
  return {I("DetInd"), I("DetPrj"), I("DetPrc"), I("DetMch"), I("DetSco"), I("DetHco"), DT("DetDat")};
}

}  // namespace

// Each accessor keeps its layout in a function-local static, built once on the first call, which
// is thread-safe since C++11. The returned reference therefore stays valid for the rest of the
// run.
const Table& engines() {
  static const Table t = makeEngines();
  return t;
}

const Table& fieldLinks() {
  static const Table t{"Lpa.dat",
                       {I("LpaInd"), S("LpaSta", 1), I("LpaMch"), S("LpaPar", 255), I("LpaCat")},
                       {X("LpaInd", "LpaInd", true), X("LpaMch", "LpaMch"), X("LpaMchPar", "LpaMch;LpaPar")}};
  return t;
}

const Table& genericFieldLinks() {
  static const Table t{
      "Gpa.dat", {I("GpaInd"), S("GpaSta", 1), S("GpaPar", 40), I("GpaCat")}, {X("GpaInd", "GpaInd", true)}};
  return t;
}

const Table& optionEquivalents() {
  static const Table t{
      "Leq.dat",
      {I("LeqInd"), S("LeqSta", 1), I("LeqMch"), S("LeqNam", 100), I("LeqCat"), S("LeqTyp", 1)},
      {X("LeqInd", "LeqInd", true), X("LeqMch", "LeqMch"), X("LeqMchCatTyp", "LeqMch;LeqCat;LeqTyp"),
       X("LeqMchNamTyp", "LeqMch;LeqNam;LeqTyp")}};
  return t;
}

const Table& genericEquivalents() {
  static const Table t{"Geq.dat",
                       {I("GeqInd"), S("GeqSta", 1), S("GeqNam", 100), I("GeqCat"), S("GeqTyp", 1)},
                       {X("GeqInd", "GeqInd", true)}};
  return t;
}

const Table& categories() {
  static const Table t{
      "Cat.dat",
      {I("CatInd"), S("CatSta", 1), S("CatTyp", 1), I("CatLev"), I("CatPar"), I("CatVal"), S("CatDom", 10)},
      {X("CatInd", "CatInd", true)}};
  return t;
}

const Table& categoryNames() {
  static const Table t{"Ca2.dat",
                       {I("Ca2Ind"), S("Ca2Sta", 1), I("Ca2Spr"), I("Ca2Cat"), S("Ca2Bez", 100)},
                       {X("Ca2Ind", "Ca2Ind", true), X("Ca2SprCat", "Ca2Spr;Ca2Cat"), X("Ca2Bez", "Ca2Bez")}};
  return t;
}

const Table& languages() {
  static const Table t{"Spr.dat", {I("SprInd"), S("SprNam", 15)}, {X("SprInd", "SprInd", true)}};
  return t;
}

// Reuses the engine table's field names MchInd and MchNam; its single index, CalcMchInd, is not
// unique.
const Table& removedEngines() {
  static const Table t{"CalcMch.dat", {I("MchInd"), S("MchNam", 100)}, {X("CalcMchInd", "MchInd")}};
  return t;
}

const Table& languageTexts() {
  static const Table t{"Lng.dat",
                       {I("LngInd"), S("LngSta", 1), S("LngFrm", 30), S("LngObj", 30), S("LngPro", 20),
                        I("LngSpr"), M("LngTxt")},
                       {X("LngInd", "LngInd", true), X("LngSprFrmObjPro", "LngSpr;LngFrm;LngObj;LngPro"),
                        X("LngFrm", "LngFrm"), X("LngObj", "LngObj"), X("LngPro", "LngPro")}};
  return t;
}

const Table& projects() {
  static const Table t = makeProjects();
  return t;
}

const Table& report() {
  // An empty index list: a report table is defined with no indexes at all.
  static const Table t{"Detail.dat", reportFields(), {}};
  return t;
}

const Table& oldReport() {
  static const Table t{"Det.dat", reportFields(), {X("DetPrj", "DetPrj")}};
  return t;
}

// Leaves out the removed-engines, project and both report tables.
QList<const Table*> engineDatabase() {
  return {&engines(),    &fieldLinks(),    &genericFieldLinks(), &optionEquivalents(), &genericEquivalents(),
          &categories(), &categoryNames(), &languages(),         &languageTexts()};
}

// The list is rebuilt on every call. The match ignores case, so "mch.DAT" finds engines(), while
// "Detail.dat" (report()) is not listed and gives nullptr.
const Table* byFileName(const QString& fileName) {
  const QList<const Table*> all = {&engines(),           &fieldLinks(),         &genericFieldLinks(),
                                   &optionEquivalents(), &genericEquivalents(), &categories(),
                                   &categoryNames(),     &languages(),          &removedEngines(),
                                   &languageTexts(),     &projects(),           &oldReport()};
  for (const Table* t : all)
    if (t->fileName.compare(fileName, Qt::CaseInsensitive) == 0) return t;
  return nullptr;
}

// Assigning replaces whatever definitions the cursor held rather than adding to them.
void define(TdbTable& table, const Table& def) {
  table.fieldDefs() = def.fields;
  table.indexDefs() = def.indexes;
}

}  // namespace TableDefs
