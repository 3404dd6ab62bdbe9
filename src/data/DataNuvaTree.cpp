// The filling of a category tree from "Cat.dat".

#include <QMetaMethod>

#include "CategoryTree.h"
#include "DataNuva.h"
#include "DataNuvaPrivate.h"

using namespace DataNuvaDetail;

void TData::GetTree(const QString& typ, TCategoryTree* tree) {
  if (!tree) return;
  // The children are freed before loading starts, so a load that fails part-way leaves a partly
  // filled tree rather than the old one; a null tree returns before anything changes.
  tree->FreeChildren();
  // An empty type gives a null letter, which matches none of the progress cases below.
  const QChar letter = typ.isEmpty() ? QChar() : typ.at(0);
  if (isSignalConnected(QMetaMethod::fromSignal(&TData::OnProgress))) {
    const QString text =
        lngText(QStringLiteral("GetTree1"), QStringLiteral("RTState"), QStringLiteral("Lade Kategorien..."));
    // The progress steps are V at 0, K at 30, C at 70 and T at 100 of 100; any other letter
    // reports nothing.
    if (letter == u'V')
      emit OnProgress(text, 0, 100);
    else if (letter == u'K')
      emit OnProgress(text, 30, 100);
    else if (letter == u'C')
      emit OnProgress(text, 70, 100);
    else if (letter == u'T')
      emit OnProgress(text, 100, 100);
  }
  // Countries by their id range, whatever their type letter; any other kind
  // by its letter (a quote doubled, so the filter stays one comparison).
  const QString filter =
      letter == u'C'
          ? QStringLiteral("((CatInd > 3099) and (CatInd < 4099))")
          : QStringLiteral("(CatTyp = '%1')").arg(letter == u'\'' ? QStringLiteral("''") : QString(letter));
  CatTbl->setFilter(filter);
  CatTbl->setFiltered(true);
  // Runs on both the exception path and the normal end, so the table is never left filtered or
  // with its controls disabled.
  auto restore = [this] {
    CatTbl->enableControls();
    CatTbl->setFilter(QString());
    CatTbl->setFiltered(false);
  };
  CatTbl->disableControls();
  try {
    TdbField* ind = CatTbl->fieldByName(QStringLiteral("CatInd"));
    TdbField* lev = CatTbl->fieldByName(QStringLiteral("CatLev"));
    TdbField* par = CatTbl->fieldByName(QStringLiteral("CatPar"));
    TdbField* val = CatTbl->fieldByName(QStringLiteral("CatVal"));
    TdbField* name = CatTbl->fieldByName(QStringLiteral("Ca2Bez"));
    // Nodes are added level by level, so every parent is already in the tree when its children
    // look it up by id. The loop stops at the first level with no rows: rows at levels 0, 1 and 3
    // load only levels 0 and 1.
    for (int level = 0; level <= 100; ++level) {
      bool any = false;
      for (CatTbl->first(); !CatTbl->eof(); CatTbl->next()) {
        if (lev->asInteger() != level) continue;
        any = true;
        // A row whose parent id is not in the tree is skipped, and so are its descendants.
        TCustomTreeNode* parent = level == 0 ? tree : tree->FindById(par->asInteger());
        if (!parent) continue;
        auto* node = new TCategoryTreeNode(parent);
        node->Id = ind->asInteger();
        node->Caption = name->asString();
        node->Value = val->asInteger();
        parent->AddChild(node);
      }
      if (!any) break;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
