#pragma once

// TbPositions: saves and restores where the main window's tool bars stand
// (row, order, floating place) in the settings file.

#include <QList>
#include <QRect>
#include <QString>
#include <Qt>

class QMainWindow;
class QToolBar;

// The places of a main window's tool bars, read and set through the main
// window's own tool-bar calls (area, line breaks, insertion before another
// bar, floating), and stored in a settings file under one section per tool
// bar ("Toolbars_" and its name) with the keys of the system's tool-bar
// docks: Rev, Visible, DockedTo, LastDock, DockRow, DockPos, FloatLeft,
// FloatTop, FloatRightX.
//
// The window has one dock, "Dock": its top tool-bar area. A row is a line of
// that area, a position the distance in pixels from the line's start. Within
// a line the tool bars stand one after the other in their order; the last
// one reaches to the line's end.
namespace TbPositions {

// The name under which the top area is stored.
QString DockName();

// The tool bars of one area, line by line, each line in its order. Hidden
// and floating tool bars are listed where they would dock again.
using Lines = QList<QList<QToolBar*>>;
Lines readLines(QMainWindow* window, Qt::ToolBarArea area = Qt::TopToolBarArea);
// Docks the listed tool bars into the area in these lines and this order
// (tool bars that floated float again where they were; empty lines go).
void writeLines(QMainWindow* window, const Lines& lines, Qt::ToolBarArea area = Qt::TopToolBarArea);

// Makes a tool bar of the window float at the rectangle (screen
// coordinates), or docks a floating one back into its place.
void setFloating(QToolBar* bar, bool floating, const QRect& rect = {});

// Moves the given tool bars (in this order) to the start of the line the
// first one is in; nothing changes when they are there already.
void moveToLineStart(QMainWindow* window, const QList<QToolBar*>& bars);
// Makes the tool bar the last docked one of its line (it then reaches the
// line's end); nothing changes when it is already.
void moveToLineEnd(QMainWindow* window, QToolBar* bar);

// Saves the places of the given tool bars under prefix + their names.
void SaveToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix);
// Loads them; a section whose "Rev" is not 2 or 3 is ignored, missing keys
// keep the tool bar's current values, "DockedTo" empty keeps its place, "+"
// makes it float, a dock name that matches no dock is ignored. Within a row
// the tool bars take the order of their positions.
void LoadToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix);

}  // namespace TbPositions
