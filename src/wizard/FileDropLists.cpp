#include "FileDropLists.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

namespace Tagsmith {

namespace {

void startListDrag(QAbstractItemView* view) {
  if (view->selectionModel() == nullptr || !view->selectionModel()->hasSelection()) return;
  auto* drag = new QDrag(view);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kListDragMime), view->objectName().toUtf8());
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

bool takes(const QMimeData* mime, const QStringList& from, QString* source = nullptr) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(kListDragMime))) return false;
  const QString name = QString::fromUtf8(mime->data(QString::fromLatin1(kListDragMime)));
  if (!from.contains(name)) return false;
  if (source) *source = name;
  return true;
}

template <typename Event>
void acceptIfTaken(Event* event, const QStringList& from) {
  if (takes(event->mimeData(), from))
    event->acceptProposedAction();
  else
    event->ignore();
}

}  // namespace

TFileDropList::TFileDropList(QWidget* parent) : QListWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
}

void TFileDropList::startDrag(Qt::DropActions) {
  startListDrag(this);
}

void TFileDropList::dragEnterEvent(QDragEnterEvent* event) {
  acceptIfTaken(event, AcceptsFrom);
}

void TFileDropList::dragMoveEvent(QDragMoveEvent* event) {
  acceptIfTaken(event, AcceptsFrom);
}

void TFileDropList::dropEvent(QDropEvent* event) {
  QString source;
  if (!takes(event->mimeData(), AcceptsFrom, &source)) return event->ignore();
  event->acceptProposedAction();
  emit DragDrop(source);
}

TTargetList::TTargetList(QWidget* parent) : QTreeWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
}

void TTargetList::startDrag(Qt::DropActions) {
  startListDrag(this);
}

void TTargetList::dragEnterEvent(QDragEnterEvent* event) {
  acceptIfTaken(event, AcceptsFrom);
}

void TTargetList::dragMoveEvent(QDragMoveEvent* event) {
  acceptIfTaken(event, AcceptsFrom);
}

void TTargetList::dropEvent(QDropEvent* event) {
  QString source;
  if (!takes(event->mimeData(), AcceptsFrom, &source)) return event->ignore();
  event->acceptProposedAction();
  emit DragDrop(source);
}

}  // namespace Tagsmith
