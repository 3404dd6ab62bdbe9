#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QMainWindow;
class QToolBar;

// The places of a main window's tool bars: read from and written to the
// window's layout, and stored in a settings file under one section per tool
// bar ("Toolbars_" and its name) with the keys of the system's tool-bar
// docks: Rev, Visible, DockedTo, LastDock, DockRow, DockPos, FloatLeft,
// FloatTop, FloatRightX.
//
// The window has one dock, "Dock": its top tool-bar area. A row is a line of
// that area, a position the distance in pixels from the line's start.
namespace TbPositions {

// The name under which the top area is stored.
QString DockName();

// One tool bar in the layout.
struct Item {
  QString name;
  bool shown = true;
  bool vertical = false;
  int pos = 0;    // from the line's start (as laid out last)
  int size = -1;  // the width the layout prefers for it (-1: its own)
  bool floating = false;
  QRect floatRect;  // screen rectangle while floating
};

struct Line {
  int area = 2;  // 0 left, 1 right, 2 top, 3 bottom
  QList<Item> items;
};

struct Layout {
  QList<Line> lines;
  // Where a tool bar is: line and index in it; false when it is not there.
  bool find(const QString& name, int* line, int* index) const;
  // The lines of the top area, in order (indexes into lines).
  QList<int> topLines() const;
};

// The window's tool-bar layout as Qt keeps it; false when it cannot be read.
bool readLayout(QMainWindow* window, Layout& layout);
// Lays the tool bars out as given (tool bars the layout does not name stay
// where they are). Within a line the docked, shown tool bars keep their
// order, each taking the room up to the next one's position.
bool writeLayout(QMainWindow* window, const Layout& layout);

// Moves the given tool bars (in this order) to the start of the line the
// first one is in; nothing is written when they are there already.
void moveToLineStart(QMainWindow* window, const QList<QToolBar*>& bars);
// Makes the tool bar the last one of its line (it then reaches the line's
// end); nothing is written when it is already.
void moveToLineEnd(QMainWindow* window, QToolBar* bar);

// Saves the places of the given tool bars under prefix + their names.
void SaveToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix);
// Loads them; a section whose "Rev" is not 2 or 3 is ignored, missing keys
// keep the tool bar's current values, "DockedTo" empty keeps its place, "+"
// makes it float, a dock name that matches no dock is ignored.
void LoadToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix);

}  // namespace TbPositions
