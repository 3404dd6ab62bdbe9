#pragma once

#include <QListWidget>
#include <QTreeWidget>

namespace Tagsmith {

// The lists of the target page that take drags from each other: files of the
// file list dragged onto the target list are added, targets dragged onto the
// folder or file list are removed. The drag carries only the name of the list
// it came from; the window acts on that list's selection.
inline constexpr char kListDragMime[] = "application/x-tagsmith-list";

class TFileDropList : public QListWidget {
  Q_OBJECT
 public:
  explicit TFileDropList(QWidget* parent = nullptr);
  // The object names of the lists whose drags this one takes.
  QStringList AcceptsFrom;

 signals:
  void DragDrop(const QString& source);

 protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TTargetList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TTargetList(QWidget* parent = nullptr);
  QStringList AcceptsFrom;

 signals:
  void DragDrop(const QString& source);

 protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace Tagsmith
