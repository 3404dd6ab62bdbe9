/*
 * Implements a mapping tab with two trees: on the left, one option node per entry of a list field;
 * on the right, the categories of type EnumType read from Data. The user drags the selected node
 * of one tree onto a node of the other. The drag carries only a small JSON payload naming the tab
 * and the source tree. The drop then calls ToggleLink, which works out which node is the option
 * and hands the pair to CategoryMappings. fillView binds every node's OnItemsChanged back to
 * itemsChanged, which redraws the link icon through the node-to-row hashes. Every edit reports
 * through setModified, and LoadMappings and SaveMappings pass both roots and an engine id to
 * CategoryMappings.
 */
#include "FrameEditorCategory.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "CategoryMappings.h"
#include "CategoryTree.h"
#include "DataNuva.h"
#include "EditorWidgets.h"
#include "HptMod.h"
#include "HtmlElement.h"
#include "TdbTable.h"

// Drag format recognised by both trees; its payload is a compact JSON object built by DragData and
// checked by fromOtherView.
const QString TFrameTabEditorCategory::MimeType = QStringLiteral("application/x-nuvasto-category");

namespace {

// Item data role under which each row keeps the address of its tree node as a quintptr; NodeOf
// reads it back.
constexpr int kNodeRole = Qt::UserRole + 1;
// A move of fewer than 3 pixels (Manhattan distance) from the press point stays a click and never
// starts a drag.
constexpr int kDragThreshold = 3;

// Drawn once into a static icon, so every linked row shares one cacheKey; itemsChanged depends on
// this to compare icons cheaply.
QIcon linkedImage() {
  static const QIcon icon = [] {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x00, 0xa0, 0x00), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 5, 7, 6));
    p.drawEllipse(QRectF(7, 5, 7, 6));
    return QIcon(pixmap);
  }();
  return icon;
}

}  // namespace

// ---- the trees

TCategoryTreeView::TCategoryTreeView(TFrameTabEditorCategory* tab, QWidget* parent)
    : QTreeWidget(parent), m_tab(tab) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Subcategories open and close by their expanders; the trees draw no lines.
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setIndentation(19);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Captions come from the field entries and the category table, so rows are never renamed in
  // place.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Drops are delivered to the viewport, so it must accept them as well as the widget itself.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

// The row holds a bare pointer and owns nothing; a null item gives null. fillView rebuilds all
// rows whenever nodes are freed, so no row outlives its node.
TCategoryTreeNode* TCategoryTreeView::NodeOf(const QTreeWidgetItem* item) const {
  return item ? reinterpret_cast<TCategoryTreeNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// The current row alone is not enough: a current row that has been deselected yields null, so no
// drag or Delete acts on it.
TCategoryTreeNode* TCategoryTreeView::SelectedNode() const {
  QTreeWidgetItem* item = currentItem();
  return item && item->isSelected() ? NodeOf(item) : nullptr;
}

// Carries no node at all: only this tab's address and the view's objectName. The drop takes the
// node from the source tree's selection. The QDrag takes ownership of the returned object.
QMimeData* TCategoryTreeView::DragData() const {
  QJsonObject o;
  o.insert(QStringLiteral("tab"), QString::number(reinterpret_cast<quintptr>(m_tab)));
  o.insert(QStringLiteral("view"), objectName());
  auto* data = new QMimeData;
  data->setData(TFrameTabEditorCategory::MimeType, QJsonDocument(o).toJson(QJsonDocument::Compact));
  return data;
}

// Accepts only payloads from this same tab and from the other tree. A drag within one tree, or
// from another tab, is refused. An unparsable payload gives an empty object and fails the tab
// test.
bool TCategoryTreeView::fromOtherView(const QMimeData* data) const {
  if (!data || !data->hasFormat(TFrameTabEditorCategory::MimeType)) return false;
  const QJsonObject o = QJsonDocument::fromJson(data->data(TFrameTabEditorCategory::MimeType)).object();
  return o.value(QStringLiteral("tab")).toString() == QString::number(reinterpret_cast<quintptr>(m_tab)) &&
         o.value(QStringLiteral("view")).toString() != objectName();
}

void TCategoryTreeView::mousePressEvent(QMouseEvent* event) {
  // The base class runs first so the press can select the row; the drag is only armed when the
  // left button pressed on a selected node.
  QTreeWidget::mousePressEvent(event);
  m_pressed = event->button() == Qt::LeftButton && SelectedNode();
  m_pressPos = event->position().toPoint();
}

void TCategoryTreeView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - m_pressPos).manhattanLength() < kDragThreshold) {
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  // Disarmed before exec, so one press starts at most one drag; exec runs the drag loop until the
  // drop or cancel.
  m_pressed = false;
  // The selection can change between press and move, for example when the press deselected the
  // row.
  if (!SelectedNode()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragData());
  drag->exec(Qt::LinkAction);
}

void TCategoryTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (fromOtherView(event->mimeData())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TCategoryTreeView::dragMoveEvent(QDragMoveEvent* event) {
  // Only from the other tree, and only over a node.
  if (fromOtherView(event->mimeData()) && itemAt(event->position().toPoint())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TCategoryTreeView::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (!fromOtherView(event->mimeData()) || !target) {
    event->ignore();
    return;
  }
  const QJsonObject o =
      QJsonDocument::fromJson(event->mimeData()->data(TFrameTabEditorCategory::MimeType)).object();
  // Any view name other than the document tree's is taken to mean the category tree. fromOtherView
  // has already ruled out this tree as the source.
  TCategoryTreeView* source =
      o.value(QStringLiteral("view")).toString() == m_tab->DocumentTreeView->objectName()
          ? m_tab->DocumentTreeView
          : m_tab->CategoryTreeView;
  event->setDropAction(Qt::LinkAction);
  event->accept();
  // The source's selection may be gone by now; ToggleLink ignores null nodes.
  m_tab->ToggleLink(source->SelectedNode(), NodeOf(target));
}

void TCategoryTreeView::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* item = itemAt(event->pos());
  if (!item) return;
  // Making the clicked row current keeps the selection in step with the node the menu acts on.
  setCurrentItem(item);
  event->accept();
  m_tab->showPopup(this, NodeOf(item), event->globalPos());
}

void TCategoryTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    // Delete without modifiers removes all links of the selected node; the key is consumed even
    // when there are none, so the base class never handles it.
    if (TCategoryTreeNode* node = SelectedNode(); node && node->HasItems()) m_tab->removeLinks(node);
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// ---- the tab

TFrameTabEditorCategory::TFrameTabEditorCategory(QWidget* parent)
    : QWidget(parent),
      m_documentRoot(std::make_unique<TCategoryTree>()),
      m_categoryRoot(std::make_unique<TCategoryTree>()) {
  setObjectName(QStringLiteral("TabEditorCategory"));
  auto* layout = new QVBoxLayout(this);
  auto* panelTop = new QWidget(this);
  panelTop->setObjectName(QStringLiteral("PanelTop"));
  auto* top = new QGridLayout(panelTop);
  top->setContentsMargins(4, 4, 4, 4);
  auto* lblLeft = new QLabel(QStringLiteral("Dokument-Kat.:"), panelTop);
  lblLeft->setObjectName(QStringLiteral("lblLeft"));
  lblLeft->setProperty("Tag", 1);
  auto* label1 = new QLabel(QStringLiteral("Nuvasto-Kat.:"), panelTop);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setProperty("Tag", 1);
  DocumentTreeView = new TCategoryTreeView(this, panelTop);
  DocumentTreeView->setObjectName(QStringLiteral("DocumentTreeView"));
  CategoryTreeView = new TCategoryTreeView(this, panelTop);
  CategoryTreeView->setObjectName(QStringLiteral("CategoryTreeView"));
  top->addWidget(lblLeft, 0, 0);
  top->addWidget(label1, 0, 1);
  top->addWidget(DocumentTreeView, 1, 0);
  top->addWidget(CategoryTreeView, 1, 1);
  top->setColumnStretch(0, 1);
  top->setColumnStretch(1, 1);
  layout->addWidget(panelTop, 1);

  ButtonHelp = AddEditorHelpGroup(this, layout,
                                  QStringLiteral("Um eine Verknüpfung zu erstellen, ziehen Sie die markierte "
                                                 "Kategorie mit der Maus in die gegenüberliegende Liste."));

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
}

// Links are cleared in both trees before the unique_ptr members destroy the roots.
TFrameTabEditorCategory::~TFrameTabEditorCategory() {
  // The option nodes' Data are the field's entries: never freed here.
  for (TCustomTreeNode* n : m_documentRoot->Children) n->Data = nullptr;
  m_documentRoot->ClearItemsRecursive();
  m_categoryRoot->ClearItemsRecursive();
}

QString TFrameTabEditorCategory::lngText(const QString& key, const QString& def) const {
  // With no HptDM the default text is used as is; texts are looked up under the tab's objectName
  // in the RTField section.
  return HptDM ? HptDM->GetLngText(objectName(), key, QStringLiteral("RTField"), def) : def;
}

TNuvaHtmlElement* TFrameTabEditorCategory::EnumElement() const {
  return m_enumElement;
}

void TFrameTabEditorCategory::SetEnumElement(TNuvaHtmlElement* element) {
  // The old element's connection is cut, so its later destruction cannot clear a list that now
  // belongs to another element.
  if (m_enumElement) disconnect(m_enumElement, nullptr, this, nullptr);
  m_enumElement = element;
  // The option tree: one node per entry of the field.
  m_categoryRoot->ClearItemsRecursive();
  // Category links are cleared first because they point at option nodes about to be freed. Data is
  // nulled so freeing the nodes leaves the field's entries alone.
  for (TCustomTreeNode* n : m_documentRoot->Children) n->Data = nullptr;
  m_documentRoot->FreeChildren();
  if (element) {
    for (int i = 0; i < element->EntryCount(); ++i) {
      TNuvaHtmlEnumeration* entry = element->Entries(i);
      auto* node = new TCategoryTreeNode(m_documentRoot.get());
      node->Data = entry;
      node->Caption = entry->Caption.trimmed();
      m_documentRoot->AddChild(node);
    }
    // The field goes with the page's next analysis; the options with it.
    connect(element, &QObject::destroyed, this, [this] { SetEnumElement(nullptr); });
  }
  // Both views are refilled so neither hash still maps freed nodes, and every category icon shows
  // the cleared state.
  fillView(DocumentTreeView, m_documentRoot.get());
  fillView(CategoryTreeView, m_categoryRoot.get());
}

void TFrameTabEditorCategory::LoadCategories() {
  // Links in both trees are cleared before the category tree is rebuilt, so no option keeps
  // pointing into replaced nodes.
  m_documentRoot->ClearItemsRecursive();
  m_categoryRoot->ClearItemsRecursive();
  if (Data) Data->GetTree(EnumType, m_categoryRoot.get());
  fillView(CategoryTreeView, m_categoryRoot.get());
  fillView(DocumentTreeView, m_documentRoot.get());
}

void TFrameTabEditorCategory::ClearForPage() {
  // Only the nodes that hold mappings are touched: a category tree has
  // thousands of nodes.
  const std::function<void(TCustomTreeNode*)> clear = [&clear](TCustomTreeNode* parent) {
    for (TCustomTreeNode* child : parent->Children) {
      auto* node = qobject_cast<TCategoryTreeNode*>(child);
      if (!node) continue;
      if (node->HasItems()) node->ClearItems();
      clear(node);
    }
  };
  clear(m_categoryRoot.get());
  // Same order as SetEnumElement: detach the element, clear option links, null Data, free nodes,
  // then refill only the option view. The category rows stay.
  if (m_enumElement) disconnect(m_enumElement, nullptr, this, nullptr);
  m_enumElement = nullptr;
  m_documentRoot->ClearItemsRecursive();
  for (TCustomTreeNode* n : m_documentRoot->Children) n->Data = nullptr;
  m_documentRoot->FreeChildren();
  fillView(DocumentTreeView, m_documentRoot.get());
}

void TFrameTabEditorCategory::fillView(TCategoryTreeView* view, TCategoryTree* root) {
  // Painting is suspended while thousands of rows may be created.
  view->setUpdatesEnabled(false);
  view->clear();
  auto& items = view == DocumentTreeView ? m_documentItems : m_categoryItems;
  items.clear();
  std::function<void(TCustomTreeNode*, QTreeWidgetItem*)> add = [&](TCustomTreeNode* parent,
                                                                    QTreeWidgetItem* display) {
    for (TCustomTreeNode* child : parent->Children) {
      auto* node = qobject_cast<TCategoryTreeNode*>(child);
      // Children of another node type are skipped along with their whole subtrees.
      if (!node) continue;
      auto* item = display ? new QTreeWidgetItem(display, {node->Caption})
                           : new QTreeWidgetItem(view, {node->Caption});
      item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
      items.insert(node, item);
      // Every shown node is rebound to this tab, so any link change on it reaches itemsChanged.
      node->OnItemsChanged = [this](TCategoryTreeNode* n, int, bool) { itemsChanged(n); };
      item->setIcon(0, node->HasItems() ? linkedImage() : QIcon());
      add(node, item);
    }
  };
  add(root, nullptr);
  view->setUpdatesEnabled(true);
}

void TFrameTabEditorCategory::itemsChanged(TCategoryTreeNode* node) {
  // Looks first among the option rows, then among the category rows; a node that no view shows is
  // ignored.
  QTreeWidgetItem* item = m_documentItems.value(node);
  if (!item) item = m_categoryItems.value(node);
  if (!item) return;
  // Only a change between linked and unlinked changes the row.
  const QIcon image = node->HasItems() ? linkedImage() : QIcon();
  // A null QIcon and the shared static icon have different cache keys, so setIcon runs only when
  // the node flips between linked and unlinked.
  if (item->icon(0).cacheKey() != image.cacheKey()) item->setIcon(0, image);
}

void TFrameTabEditorCategory::setModified() {
  m_modified = true;
  if (OnChanged) OnChanged(this);
}

void TFrameTabEditorCategory::ToggleLink(TCategoryTreeNode* dragged, TCategoryTreeNode* target) {
  if (!dragged || !target || dragged == target) return;
  // Whichever way the drag went, the option's list decides.
  TCategoryTreeNode* option = dragged->Parent == m_documentRoot.get() ? dragged : target;
  TCategoryTreeNode* category = option == dragged ? target : dragged;
  CategoryMappings::Toggle(option, category);
  setModified();
}

void TFrameTabEditorCategory::removeLinks(TCategoryTreeNode* node) {
  // Unlink drops the pair from Items, so taking the first entry each time empties the list.
  while (node->HasItems())
    CategoryMappings::Unlink(node, qobject_cast<TCategoryTreeNode*>(node->Items.first()));
  setModified();
}

void TFrameTabEditorCategory::UnlinkAll() {
  m_categoryRoot->ClearItemsRecursive();
  m_documentRoot->ClearItemsRecursive();
  setModified();
}

void TFrameTabEditorCategory::showPopup(TCategoryTreeView*, TCategoryTreeNode* node,
                                        const QPoint& globalPos) {
  // The menu is built anew each time, its sub-menu too.
  qDeleteAll(PopupMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
  PopupMenu->clear();
  QMenu* one = PopupMenu->addMenu(lngText(QStringLiteral("Vka"), QStringLiteral("Verknüpfung aufheben")));
  one->setObjectName(QStringLiteral("MenuUnlinkOne"));
  one->setEnabled(node && node->HasItems());
  if (node) {
    // The links are copied before the loop builds actions from them.
    const QList<QObject*> linked = node->Items;
    // A node with 60 links lists only the first MaxMenuItems (50) of them.
    for (int i = 0; i < linked.size() && i < MaxMenuItems; ++i) {
      auto* other = qobject_cast<TCategoryTreeNode*>(linked.at(i));
      if (!other) continue;
      QString caption = other->Caption;
      // Doubling & keeps Qt from reading it as a mnemonic, so a caption containing & shows the
      // character itself.
      caption.replace(u'&', QStringLiteral("&&"));
      QAction* a = one->addAction(caption.trimmed());
      // The menu opens without blocking and the nodes may be freed before an action fires; the
      // QPointer guards then make the action do nothing.
      QPointer<TCategoryTreeNode> a1(node);
      QPointer<TCategoryTreeNode> a2(other);
      connect(a, &QAction::triggered, this, [this, a1, a2] {
        if (!a1 || !a2) return;
        CategoryMappings::Unlink(a1, a2);
        setModified();
      });
    }
  }
  QAction* all = PopupMenu->addAction(
      lngText(QStringLiteral("Vba"), QStringLiteral("Verbindungen aufheben")) + QStringLiteral("\tEntf"));
  all->setObjectName(QStringLiteral("MenuUnlinkNode"));
  all->setEnabled(node && node->HasItems());
  QPointer<TCategoryTreeNode> guard(node);
  connect(all, &QAction::triggered, this, [this, guard] {
    if (guard) removeLinks(guard);
  });
  PopupMenu->addSeparator();
  QAction* everything =
      PopupMenu->addAction(lngText(QStringLiteral("AVa"), QStringLiteral("Alle Verknüpfungen aufheben")));
  everything->setObjectName(QStringLiteral("MenuUnlinkAll"));
  // Links live on both sides, so checking the category tree alone tells whether any link exists.
  everything->setEnabled(m_categoryRoot->HasItemsRecursive());
  connect(everything, &QAction::triggered, this, [this] { UnlinkAll(); });
  PopupMenu->popup(globalPos);
}

int TFrameTabEditorCategory::engineForLoading() const {
  // An explicit id is used as is, 0 included. Otherwise the id comes from the engine cursor's row,
  // but only if its name equals MachineName ignoring case and surrounding spaces; a MachineName of
  // " Foo " matches a row named "foo". Any mismatch or empty table gives 0.
  if (EngineId >= 0) return EngineId;
  if (!Data || !Data->MchTbl->active() || Data->MchTbl->isEmpty()) return 0;
  const QString name = Data->MchTbl->fieldByName(QStringLiteral("MchNam"))->asString().trimmed();
  if (MachineName.trimmed().isEmpty() || name.compare(MachineName.trimmed(), Qt::CaseInsensitive) != 0)
    return 0;
  return Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger();
}

void TFrameTabEditorCategory::LoadMappings() {
  DocumentTreeView->setUpdatesEnabled(false);
  CategoryTreeView->setUpdatesEnabled(false);
  bool cancelled = false;
  try {
    CategoryMappings::Load(m_documentRoot.get(), m_categoryRoot.get(), engineForLoading(), EnumType,
                           OnProgress, cancelled);
  } catch (...) {
    DocumentTreeView->setUpdatesEnabled(true);
    CategoryTreeView->setUpdatesEnabled(true);
    throw;
  }
  // A cancelled load only sets CancelLoading; nothing here ever resets it.
  if (cancelled) CancelLoading = true;
  DocumentTreeView->setUpdatesEnabled(true);
  CategoryTreeView->setUpdatesEnabled(true);
}

void TFrameTabEditorCategory::SaveMappings() {
  int engineId = EngineId;
  if (engineId < 0) {
    // Unlike loading, saving with EngineId -1 takes the cursor row's MchInd without checking the
    // name.
    if (!Data || !Data->MchTbl->active() || Data->MchTbl->isEmpty()) return;
    engineId = Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger();
  }
  // Engine id 0, a new engine, writes nothing, nor does a missing Data.
  if (!Data || engineId <= 0) return;
  TWaitCursor cursor;
  CategoryMappings::Save(m_categoryRoot.get(), engineId, EnumType);
}

void TFrameTabEditorCategory::GetAllLngText() {
  TranslateEditorWindow(this);
}
