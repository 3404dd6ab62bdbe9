#pragma once

// Helpers shared by the source files of the editor page: the shared engine
// cursor with its fields, and the making of the page's actions.

#include <QIcon>
#include <QString>
#include <QStyle>

class QAction;
class QObject;
class TdbTable;

namespace Editor2000Detail {

// A field of the cursor's current row, as text or as a number.
QString text(TdbTable* t, const char* field);
int number(TdbTable* t, const char* field);

// The shared engine cursor (none before the data module is there), whether
// it is open, and whether it stands on a row.
TdbTable* engines();
bool engineTableOpen();
bool engineRecord();

// An action of the page under its name; tag 2 marks a button, which shows
// the hint as its tool tip too.
QAction* namedAction(QObject* owner, const char* name, const QString& hint, int tag = 2);

// A picture of the style's standard set.
QIcon standardIcon(QStyle::StandardPixmap pixmap);

}  // namespace Editor2000Detail
