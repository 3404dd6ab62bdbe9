#pragma once

// FileDropLists: the list views of the meta-tag wizard's target page, between
// which files are dragged to choose the HTML files the wizard writes into.

#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

namespace Tagsmith {

// The lists of the target page that take drags from each other: files of the
// file list dragged onto the target list are added, targets dragged onto the
// folder or file list are removed. The drag carries only the name of the list
// it came from; the window acts on that list's selection.
inline constexpr char kListDragMime[] = "application/x-tagsmith-list";

// Starts a drag of the view's selection, named after the view.
void StartListDrag(QAbstractItemView* view);
// The name of the list a drag came from, when it is one of `from`; else empty.
QString ListDragSource(const QMimeData* mime, const QStringList& from);

template <typename View>
class TListDropView : public View {
 public:
  explicit TListDropView(QWidget* parent = nullptr) : View(parent) {
    this->setDragEnabled(true);
    this->setAcceptDrops(true);
    this->viewport()->setAcceptDrops(true);
    this->setDropIndicatorShown(false);
  }

  // The object names of the lists whose drags this one takes.
  QStringList AcceptsFrom;
  // A drag of one of them was dropped here.
  std::function<void(const QString& source)> OnDragDrop;

 protected:
  void startDrag(Qt::DropActions) override { StartListDrag(this); }
  void dragEnterEvent(QDragEnterEvent* event) override { accept(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { accept(event); }
  void dropEvent(QDropEvent* event) override {
    const QString source = ListDragSource(event->mimeData(), AcceptsFrom);
    if (source.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    if (OnDragDrop) OnDragDrop(source);
  }

 private:
  void accept(QDragMoveEvent* event) {
    if (ListDragSource(event->mimeData(), AcceptsFrom).isEmpty())
      event->ignore();
    else
      event->acceptProposedAction();
  }
};

using TFileDropList = TListDropView<QListWidget>;
using TTargetList = TListDropView<QTreeWidget>;

}  // namespace Tagsmith
