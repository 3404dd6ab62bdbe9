#pragma once

#include <QPoint>
#include <QString>

class QLineEdit;
class QMimeData;
class QWidget;
class BrowserHarness;

// What a user does in the editor's tests.

// Types into an edit key by key (its text replaced), with the characters as
// the keyboard gives them, also those outside ASCII.
void typeInto(QLineEdit* edit, const QString& text);

// Drags data over the view to the point and drops it there, as real drag
// events (enter, move, drop).
void dragAndDrop(QWidget* view, const QMimeData* data, const QPoint& at);
