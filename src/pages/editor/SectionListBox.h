#pragma once

// SectionListBox: a list widget in sections (a header row with its values
// below, one section open at a time) whose values can be dragged; the
// editor's links tab shows the project values in it.

#include <QPoint>
#include <QTreeWidget>
#include <functional>

class QMimeData;

// A list in sections: each section a header row with its values below; one
// section is open at a time. A value row can be dragged (after the mouse
// moved 3 pixels) when the owner allows it; a right click asks the owner
// for its menu.
class TSectionListBox : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TSectionListBox(QWidget* parent = nullptr);

  QTreeWidgetItem* AddSection(const QString& caption);
  QTreeWidgetItem* AddValue(int section, const QString& caption);
  int SectionCount() const { return topLevelItemCount(); }
  int ValueCount(int section) const;
  // The value row at (section, item), 0-based; nullptr outside.
  QTreeWidgetItem* ValueItem(int section, int item) const;
  // The selected value row as (section, item); false when no value row is
  // selected (nothing, or a section header).
  bool SelectedValue(int& section, int& item) const;
  // Selects a value row and opens its section.
  void SelectValue(int section, int item);
  // Opens one section and closes the others.
  void ExpandSection(int section);
  // (section, item) of a row; item -1 for a section header; false for none.
  static bool Position(const QTreeWidgetItem* row, int& section, int& item);

  // Whether a drag may start now, and the data it carries.
  std::function<bool()> CanStartDrag;
  std::function<QMimeData*(int section, int item)> DragData;
  // A right click (the row under the mouse may be null).
  std::function<void(QTreeWidgetItem* row, const QPoint& globalPos)> OnPopup;
  // Del (without Shift, Ctrl or Alt) in the list.
  std::function<void()> OnDeleteKey;
  // Enter on a value row.
  std::function<void()> OnEnterKey;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPoint m_pressPos;
  bool m_pressOnValue = false;
};
