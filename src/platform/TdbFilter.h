#pragma once

// TdbFilter: turns the text filters that table cursors are given (such as
// "(MchTyp = 'M') AND (MchSel = 'Y')") into SQL conditions with bound values.

#include <QString>
#include <QVariantList>

#include "TdbConnection.h"

// A condition filter such as "((CatInd > 3099) and (CatInd < 4099))" or
// "(MchTyp = 'M') AND (MchSel = 'Y')", parsed into an SQL condition with
// bound values. Field names are checked against the table's fields; values
// never become SQL text. A text that does not parse throws EDatabaseError.
//
// Grammar: comparisons "field op value" (op: = <> != < > <= >=; value: an
// integer, a decimal number, or a text in single or double quotes, a quote
// doubled inside), grouped by parentheses and joined by AND, OR and NOT
// (without regard to case). Text comparisons are case-blind when asked.
struct TdbFilter {
  QString sql;  // empty: no condition
  QVariantList values;

  static TdbFilter parse(const QString& text, const TdbConnection::Schema& schema, bool caseInsensitive);
};
