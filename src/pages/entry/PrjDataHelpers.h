#pragma once

// PrjDataHelpers: the small pieces the source files of the entry page share:
// a project field as text, the colour of a field's background and whether a
// domain code names a category.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "DataNuva.h"
#include "TdbTable.h"

namespace PrjDataPage {

// The field of the cursor's current row as text.
inline QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}

// Paints the background of an edit field.
inline void setBase(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, color);
  w->setPalette(p);
}

// The category whose CatDom is the text (without regard to case); the text
// must be a domain code, never empty.
inline bool categoryHasDomain(const QString& code) {
  if (code.isEmpty() || !Data || !Data->CatTbl) return false;
  TdbTable* cat = Data->CatTbl;
  if (!cat->active()) cat->open();
  TdbLocateOptions o;
  o.caseInsensitive = true;
  return cat->locate(QStringLiteral("CatDom"), {code}, o);
}

}  // namespace PrjDataPage
