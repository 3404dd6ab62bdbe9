#include "FileDropLists.h"

#include <QDrag>

namespace Tagsmith {

void StartListDrag(QAbstractItemView* view) {
  if (view->selectionModel() == nullptr || !view->selectionModel()->hasSelection()) return;
  auto* drag = new QDrag(view);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kListDragMime), view->objectName().toUtf8());
  drag->setMimeData(mime);
  // The drag runs its own event loop until the drop. The drop handlers read
  // the selection anew and the drag names its list only, so a list changed
  // meanwhile is read as it is then; the lists live as long as the wizard.
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

QString ListDragSource(const QMimeData* mime, const QStringList& from) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(kListDragMime))) return {};
  const QString name = QString::fromUtf8(mime->data(QString::fromLatin1(kListDragMime)));
  return from.contains(name) ? name : QString();
}

}  // namespace Tagsmith
