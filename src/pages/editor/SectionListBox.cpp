/*
 * Shows a two-level tree of bold section headers with value rows below them. Rows are addressed
 * everywhere as a (section, item) pair of indexes, with item -1 meaning the header itself.
 * Expanding one section closes the others. A left press on a value row arms a drag, which starts
 * once the pointer moves 3 pixels. Right click, Delete and Enter go to the owner's callbacks when
 * these are set, and otherwise to Qt's default handling.
 */
#include "SectionListBox.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {
constexpr int kDragThreshold = 3;
}

TSectionListBox::TSectionListBox(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("ListBoxSection"));
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(false);  // drags start here, by the rules above
  setExpandsOnDoubleClick(true);
  // Closing the others from the expanded signal covers every way of opening a section: click,
  // double click, keyboard or ExpandSection.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    // One section at a time.
    for (int i = 0; i < topLevelItemCount(); ++i)
      if (topLevelItem(i) != item && topLevelItem(i)->isExpanded()) topLevelItem(i)->setExpanded(false);
  });
  // Only header rows (no parent) react to a click; a click on a value row just selects it.
  connect(this, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item) {
    if (!item->parent()) item->setExpanded(true);
  });
}

QTreeWidgetItem* TSectionListBox::AddSection(const QString& caption) {
  auto* item = new QTreeWidgetItem(this, {caption});
  QFont f = item->font(0);
  f.setBold(true);
  item->setFont(0, f);
  return item;
}

QTreeWidgetItem* TSectionListBox::AddValue(int section, const QString& caption) {
  // topLevelItem gives nullptr for an out-of-range index, so a bad section adds nothing and
  // returns nullptr.
  QTreeWidgetItem* parentRow = topLevelItem(section);
  return parentRow ? new QTreeWidgetItem(parentRow, {caption}) : nullptr;
}

int TSectionListBox::ValueCount(int section) const {
  const QTreeWidgetItem* s = topLevelItem(section);
  return s ? s->childCount() : 0;
}

QTreeWidgetItem* TSectionListBox::ValueItem(int section, int item) const {
  const QTreeWidgetItem* s = topLevelItem(section);
  return s && item >= 0 && item < s->childCount() ? s->child(item) : nullptr;
}

// A header gives its top-level index and item -1; a value row gives its header's index and its own
// child index, so the third value of section 1 gives (1, 2).
bool TSectionListBox::Position(const QTreeWidgetItem* row, int& section, int& item) {
  if (!row) return false;
  if (!row->parent()) {
    section = row->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(row));
    item = -1;
    return true;
  }
  section = row->treeWidget()->indexOfTopLevelItem(row->parent());
  item = row->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(row));
  return true;
}

bool TSectionListBox::SelectedValue(int& section, int& item) const {
  int s = -1;
  int i = -1;
  // currentItem may be a row that is no longer selected, so both a value position (i >= 0) and the
  // selected state are required; on false the out-parameters keep their old values.
  if (!Position(currentItem(), s, i) || i < 0 || !currentItem()->isSelected()) return false;
  section = s;
  item = i;
  return true;
}

void TSectionListBox::SelectValue(int section, int item) {
  QTreeWidgetItem* row = ValueItem(section, item);
  if (!row) return;
  ExpandSection(section);
  setCurrentItem(row);
  row->setSelected(true);
}

void TSectionListBox::ExpandSection(int section) {
  if (QTreeWidgetItem* s = topLevelItem(section)) s->setExpanded(true);
}

void TSectionListBox::mousePressEvent(QMouseEvent* event) {
  // The base class runs first, so the press has already selected the row when mouseMoveEvent later
  // reads the selection.
  QTreeWidget::mousePressEvent(event);
  int s = -1;
  int i = -1;
  // Only a left press on a value row arms a drag; a press on a header or on empty space never
  // does.
  m_pressOnValue =
      event->button() == Qt::LeftButton && Position(itemAt(event->position().toPoint()), s, i) && i >= 0;
  m_pressPos = event->position().toPoint();
}

void TSectionListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressOnValue || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - m_pressPos).manhattanLength() < kDragThreshold) {
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  // The flag is cleared before any early return, so one press makes at most one drag attempt.
  m_pressOnValue = false;
  int s = -1;
  int i = -1;
  // The drag carries the selected value, which the press made current. It is skipped when DragData
  // is unset or CanStartDrag refuses; an unset CanStartDrag allows it.
  if (!SelectedValue(s, i) || !DragData || (CanStartDrag && !CanStartDrag())) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragData(s, i));
  drag->exec(Qt::CopyAction);
}

void TSectionListBox::mouseReleaseEvent(QMouseEvent* event) {
  m_pressOnValue = false;
  QTreeWidget::mouseReleaseEvent(event);
}

void TSectionListBox::contextMenuEvent(QContextMenuEvent* event) {
  if (!OnPopup) {
    QTreeWidget::contextMenuEvent(event);
    return;
  }
  // Accepted so the event goes no further; row is nullptr when the click hits empty space.
  event->accept();
  OnPopup(itemAt(event->pos()), event->globalPos());  // viewport coordinates
}

void TSectionListBox::keyPressEvent(QKeyEvent* event) {
  // Delete works whatever row is current, or with none, as long as no modifier is held.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && OnDeleteKey) {
    event->accept();
    OnDeleteKey();
    return;
  }
  int section = -1;
  int item = -1;
  // The keypad's Enter sets KeypadModifier, which is masked off so both Enter keys count; Enter on
  // a header or with nothing selected falls through to Qt's default.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && OnEnterKey &&
      SelectedValue(section, item)) {
    event->accept();
    OnEnterKey();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}
