// Read operations of the data module: the project's keywords and contact
// name, category names, paths and lists, and the field links of engines.
// They move the shared cursors they read.

#include "ContactName.h"
#include "DataNuva.h"
#include "DataNuvaPrivate.h"
#include "HptMod.h"
#include "NuvaConst.h"
#include "TdbTable.h"
#include "TdbTypes.h"

using namespace DataNuvaDetail;

namespace {

int languageIndex() {
  return HptDM ? HptDM->LanguageIndex : 1;
}

}  // namespace

QString TData::KeywordsText(const QString& sep) {
  QString text;
  auto take = [&](const QString& field) {
    const QString k = PrjTbl->fieldByName(field)->asString().trimmed();
    if (!k.isEmpty()) text += k + sep;
  };
  for (int k = 1; k <= 16; ++k) take(QStringLiteral("PrjK%1").arg(k, 2, 10, QChar(u'0')));
  take(QStringLiteral("PrjKad"));
  text.chop(std::min(sep.size(), text.size()));
  return text;
}

QString TData::ContactName() {
  auto text = [this](const char* field) {
    return PrjTbl->fieldByName(QString::fromLatin1(field))->asString();
  };
  return ContactNameOf(PrjTbl->fieldByName(QStringLiteral("PrjAdr"))->asInteger(), text("PrjFna"),
                       text("PrjLna"), text("PrjCom"));
}

void TData::ListCategoryNames(int level, int parent, QStringList& list, const QString& typ) {
  list.clear();
  ControlsDetached detached(CatTbl);
  TdbField* par = CatTbl->fieldByName(QStringLiteral("CatPar"));
  TdbField* lev = CatTbl->fieldByName(QStringLiteral("CatLev"));
  TdbField* ty = CatTbl->fieldByName(QStringLiteral("CatTyp"));
  TdbField* name = CatTbl->fieldByName(QStringLiteral("Ca2Bez"));
  for (CatTbl->first(); !CatTbl->eof(); CatTbl->next())
    if (par->asInteger() == parent && lev->asInteger() == level && ty->asString() == typ)
      list.append(name->asString());
}

int TData::FindCategoryId(int level, int parent, const QString& name, const QString& typ) {
  ControlsDetached detached(CatTbl);
  TdbField* par = CatTbl->fieldByName(QStringLiteral("CatPar"));
  TdbField* lev = CatTbl->fieldByName(QStringLiteral("CatLev"));
  TdbField* ty = CatTbl->fieldByName(QStringLiteral("CatTyp"));
  TdbField* bez = CatTbl->fieldByName(QStringLiteral("Ca2Bez"));
  for (CatTbl->first(); !CatTbl->eof(); CatTbl->next())
    if (par->asInteger() == parent && lev->asInteger() == level && ty->asString() == typ &&
        bez->asString().compare(name, Qt::CaseInsensitive) == 0)
      return CatTbl->fieldByName(QStringLiteral("CatInd"))->asInteger();
  return -1;
}

QString TData::CategoryPath(int id) {
  if (!CatTbl->locate(QStringLiteral("CatInd"), {id})) return {};
  QString text = CatTbl->fieldByName(QStringLiteral("Ca2Bez"))->asString();
  const int parent = CatTbl->fieldByName(QStringLiteral("CatPar"))->asInteger();
  const int level = CatTbl->fieldByName(QStringLiteral("CatLev"))->asInteger();
  if (CatTbl->locate(QStringLiteral("CatInd;CatLev"), {parent, level - 1}))
    text = CatTbl->fieldByName(QStringLiteral("Ca2Bez"))->asString() + QStringLiteral("; ") + text;
  return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

int TData::CategoryParent(int id) {
  if (!CatTbl->locate(QStringLiteral("CatInd"), {id})) return -1;
  return CatTbl->fieldByName(QStringLiteral("CatPar"))->asInteger();
}

QString TData::CategoryName(int id) {
  if (!CatTbl->locate(QStringLiteral("CatInd"), {id})) return {};
  return CatTbl->fieldByName(QStringLiteral("Ca2Bez"))->asString();
}

QString TData::CategoryNameById(int id) {
  if (!Ca2Tbl->active()) Ca2Tbl->open();
  if (!Ca2Tbl->locate(QStringLiteral("Ca2Spr;Ca2Cat"), {languageIndex(), id})) return {};
  return Ca2Tbl->fieldByName(QStringLiteral("Ca2Bez"))->asString();
}

QString TData::DomainText(int id) {
  if (!CatTbl->active()) CatTbl->open();
  if (!CatTbl->locate(QStringLiteral("CatInd"), {id})) return {};
  return CatTbl->fieldByName(QStringLiteral("CatDom"))->asString();
}

int TData::linkKind(const QString& engine, const QString& field) {
  // Only an engine of that name supplies engine links; an unknown name gets
  // the generic links alone.
  int engineId = 0;
  if (MchTbl->locate(QStringLiteral("MchNam"), {engine}, caseBlind()))
    engineId = MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger();
  return linkKindById(engineId, field);
}

int TData::linkKindById(int engineId, const QString& field) {
  // A name longer than a table's field is none of its rows' names (a search
  // would compare it cut to the field's size, and find another field).
  const auto fits = [&field](TdbTable* t, const char* name) {
    const int size = t->fieldByName(QString::fromLatin1(name))->size();
    return size <= 0 || tdbTextLength(field) <= size;
  };
  // An engine's own row wins, also one whose kind names no value: that is
  // the user's "not linked" for a field the generic links know.
  if (engineId > 0 && fits(LpaTbl, "LpaPar") &&
      LpaTbl->locate(QStringLiteral("LpaMch;LpaPar"), {engineId, field}, caseBlind()))
    return LpaTbl->fieldByName(QStringLiteral("LpaCat"))->asInteger();
  if (fits(GpaTbl, "GpaPar") && GpaTbl->locate(QStringLiteral("GpaPar"), {field}, caseBlind()))
    return GpaTbl->fieldByName(QStringLiteral("GpaCat"))->asInteger();
  return -1;
}

QString TData::FieldPlaceholder(const QString& engine, const QString& field) {
  const int kind = linkKind(engine, field);
  // A stored kind outside the placeholder list names no placeholder.
  if (kind < 0 || kind >= NuvaConst::PlaceholderCount) return {};
  return u'!' + NuvaConst::PlaceholderKeys[static_cast<size_t>(kind)] + u'!';
}

int TData::FieldValueKind(const QString& engine, const QString& field) {
  const int kind = linkKind(engine, field);
  return kind >= 0 && kind < NuvaConst::PlaceholderCount ? kind : -1;
}

int TData::FieldValueKind(int engineId, const QString& field) {
  const int kind = linkKindById(engineId, field);
  return kind >= 0 && kind < NuvaConst::PlaceholderCount ? kind : -1;
}
