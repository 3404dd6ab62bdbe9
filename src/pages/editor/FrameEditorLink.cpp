/*
 * Shows the engine's value tree (sections holding value nodes, loaded from Data) as rows of a
 * section list, and links the fields of the current HTML page's forms to those values: by a drop
 * or the selected row, or automatically by field name through kindOf lookups. A link is held on
 * both sides: the element's linked node and the node's items, and for twin kinds the twin node's
 * items as well. Row icons follow the items through OnItemsChanged. SetDocument and LoadValueTree
 * must run before any linking. SaveLinks writes back only what differs from the name lookup. User
 * changes raise OnChanged, and changes to category-type values also raise OnEnumChanged.
 */
#include "FrameEditorLink.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <functional>

#include "CategoryTree.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "PageBridge.h"
#include "SectionListBox.h"
#include "TdbTable.h"
#include "TdbTypes.h"
#include "frmProgress.h"

// Format of the drag payload: a compact JSON object that DragData writes and DragPayload reads
// back.
const QString TFrameTabEditorLink::MimeType = QStringLiteral("application/x-nuvasto-value");

namespace {

// True for a kind whose category letter is not "N". Only links to such values call enumChanged,
// and only their letters reach EnumFields.
bool hasCategoryType(int kind) {
  return PlaceholderCategoryType(kind) != u"N";
}

// LoadValueTree pairs up the values of these two kinds; a field linked to one of them is added to
// the twin's items too.
bool isTwinKind(int kind) {
  return kind == 4 || kind == 7;
}

// Node first, then its children in order.
void visit(TCustomTreeNode* node, const std::function<bool(TCategoryTreeNode*)>& f) {
  // Walks depth first. Returning true from f stops the whole walk. Nodes that are not category
  // nodes are not passed to f, but their children are still walked.
  std::function<bool(TCustomTreeNode*)> walk = [&](TCustomTreeNode* n) {
    if (auto* c = qobject_cast<TCategoryTreeNode*>(n); c && f(c)) return true;
    for (TCustomTreeNode* child : n->Children)
      if (walk(child)) return true;
    return false;
  };
  walk(node);
}

// Node items are plain QObjects; an item that is not an element yields null, and callers skip it.
TNuvaHtmlElement* elementOf(QObject* item) {
  return qobject_cast<TNuvaHtmlElement*>(item);
}

}  // namespace

// The tree is owned here; the list only shows rows that buildList maps back to its nodes.
TFrameTabEditorLink::TFrameTabEditorLink(QWidget* parent)
    : QWidget(parent), m_root(std::make_unique<TCategoryTree>()) {
  setObjectName(QStringLiteral("TabEditorLink"));
  auto* layout = new QVBoxLayout(this);
  ListBoxSection = new TSectionListBox(this);
  ListBoxSection->setProperty("Tag", 0);
  layout->addWidget(ListBoxSection, 1);

  ButtonHelp =
      AddEditorHelpGroup(this, layout,
                         QStringLiteral("Um eine Verknüpfung zu erstellen, ziehen Sie den markierten Wert "
                                        "mit der Maus in das Eingabefeld der HTML-Seite."));

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  MenuDisconnect = PopupMenu->addAction(QStringLiteral("Verknüpfung aufheben"));
  MenuDisconnect->setObjectName(QStringLiteral("MenuDisconnect"));
  MenuDisconnect->setProperty("Tag", 1);
  MenuDisconnect->setShortcut(QKeySequence::Delete);
  PopupMenu->addSeparator();
  MenuDisconnectAll = PopupMenu->addAction(QStringLiteral("Alle Verknüpfungen aufheben"));
  MenuDisconnectAll->setObjectName(QStringLiteral("MenuDisconnectAll"));
  MenuDisconnectAll->setProperty("Tag", 1);
  MenuUserValue = PopupMenu->addAction(QStringLiteral("Benutzerdefinierter Wert"));
  MenuUserValue->setObjectName(QStringLiteral("MenuUserValue"));
  MenuUserValue->setProperty("Tag", 1);
  // Stays hidden until popup shows it, and only over the user-value row.
  MenuUserValue->setVisible(false);
  MenuLinkFocused = PopupMenu->addAction(QStringLiteral("Mit dem Eingabefeld der Seite verknüpfen"));
  MenuLinkFocused->setObjectName(QStringLiteral("MenuLinkFocused"));
  MenuLinkFocused->setProperty("Tag", 1);
  // Both the menu item and Enter leave the choice of page field to OnLinkToFocused.
  connect(MenuLinkFocused, &QAction::triggered, this, [this] {
    if (OnLinkToFocused) OnLinkToFocused(this);
  });
  ListBoxSection->OnEnterKey = [this] {
    if (OnLinkToFocused) OnLinkToFocused(this);
  };
  connect(MenuDisconnect, &QAction::triggered, this, [this] {
    // m_popupNode is set by popup; it is null when the menu opened over no value.
    if (m_popupNode) UnlinkNode(m_popupNode);
  });
  connect(MenuDisconnectAll, &QAction::triggered, this, [this] { UnlinkAll(); });
  connect(MenuUserValue, &QAction::triggered, this, [this] { askUserValue(); });

  // Del in the list removes the links of the selected value, as the menu's
  // first item does.
  ListBoxSection->OnDeleteKey = [this] {
    int s = -1;
    int i = -1;
    if (!SelectedValue(s, i)) return;
    TCategoryTreeNode* node = ValueNode(s, i);
    if (node && node->HasItems()) UnlinkNode(node);
  };

  // A drag can start only while a browser with a loaded document is set.
  ListBoxSection->CanStartDrag = [this] { return m_browser && m_browser->HasDocument(); };
  // The source name lets DragPayload refuse drops from elsewhere. Kind and caption are added only
  // when the row maps to a node.
  ListBoxSection->DragData = [this](int section, int item) {
    QJsonObject o;
    o.insert(QStringLiteral("source"), ListBoxSection->objectName());
    o.insert(QStringLiteral("section"), section);
    o.insert(QStringLiteral("item"), item);
    if (TCategoryTreeNode* node = ValueNode(section, item)) {
      o.insert(QStringLiteral("kind"), node->Value);
      o.insert(QStringLiteral("caption"), node->Caption);
    }
    auto* data = new QMimeData;
    data->setData(MimeType, QJsonDocument(o).toJson(QJsonDocument::Compact));
    return data;
  };
  ListBoxSection->OnPopup = [this](QTreeWidgetItem* row, const QPoint& pos) { popup(row, pos); };
}

// Disconnecting first keeps a late aboutToClear from calling into this object while it is torn
// down.
TFrameTabEditorLink::~TFrameTabEditorLink() {
  if (m_document) disconnect(m_clearConnection);
  dropElementReferences();
  closeProgress();
  m_root->FreeDataRecursive();
}

// Index 2 gives the linked icon; any other index gives the unlinked one. Because the icons are
// static, their cache keys stay stable, and repaintNode compares them.
QIcon TFrameTabEditorLink::SubItemImage(int index) {
  // Drawn once: a page's automatic links change the rows' images hundreds
  // of times in a row.
  static const auto draw = [](bool linked) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (linked) {
      p.setPen(QPen(QColor(0x1b, 0x6e, 0x1b), 1.2));
      p.setBrush(QColor(0x00, 0xc8, 0x00));
      p.drawEllipse(QRectF(2, 2, 12, 12));
      p.setPen(QPen(Qt::white, 1.6));
      p.drawLine(QPointF(5, 8), QPointF(7, 11));
      p.drawLine(QPointF(7, 11), QPointF(11, 5));
    } else {
      p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(3, 3, 10, 10));
    }
    p.end();
    return QIcon(pixmap);
  };
  // Each static is drawn on first use and then reused for every later call.
  if (index == 2) {
    static const QIcon linked = draw(true);
    return linked;
  }
  static const QIcon unlinked = draw(false);
  return unlinked;
}

// Only the current document's clear drops the element references; the old document's hook is
// removed first.
void TFrameTabEditorLink::SetDocument(TNuvaHtmlDocument* document) {
  if (m_document) disconnect(m_clearConnection);
  m_document = document;
  if (document)
    m_clearConnection =
        connect(document, &TNuvaHtmlDocument::aboutToClear, this, [this] { dropElementReferences(); });
}

// Clears every node's items but leaves each element's linked node and page mark untouched.
void TFrameTabEditorLink::dropElementReferences() {
  // The element objects are about to go: forget them without writing to a
  // page that may be gone.
  visit(m_root.get(), [](TCategoryTreeNode* node) {
    if (node->HasItems()) node->ClearItems();
    return false;
  });
}

TCategoryTreeNode* TFrameTabEditorLink::ValueTree() const {
  return m_root.get();
}

// Section and item are 0-based here, but GetChild counts from 1. For example, section 0, item 2 is
// child 3 of root child 1. A missing section gives null.
TCategoryTreeNode* TFrameTabEditorLink::ValueNode(int section, int item) const {
  TCustomTreeNode* s = m_root->GetChild(section + 1);
  return s ? qobject_cast<TCategoryTreeNode*>(s->GetChild(item + 1)) : nullptr;
}

bool TFrameTabEditorLink::SelectedValue(int& section, int& item) const {
  return ListBoxSection->SelectedValue(section, item);
}

// Returns false for another format, another source, or a missing or negative number (toInt falls
// back to -1). For example, {"source":"ListBoxSection","section":1,"item":0} gives section 1, item
// 0.
bool TFrameTabEditorLink::DragPayload(const QMimeData* data, int& section, int& item) {
  if (!data || !data->hasFormat(MimeType)) return false;
  const QJsonObject o = QJsonDocument::fromJson(data->data(MimeType)).object();
  if (o.value(QStringLiteral("source")).toString() != u"ListBoxSection") return false;
  section = o.value(QStringLiteral("section")).toInt(-1);
  item = o.value(QStringLiteral("item")).toInt(-1);
  return section >= 0 && item >= 0;
}

// References are dropped before the tree is refilled, so no node keeps elements of the old tree.
// Without Data the tree is emptied.
void TFrameTabEditorLink::LoadValueTree() {
  dropElementReferences();
  if (Data)
    Data->GetTree(QStringLiteral("V"), m_root.get());
  else
    m_root->FreeChildren();
  // The first two values of kind 4, and of kind 7, are twins.
  for (int kind : {4, 7}) {
    QList<TCategoryTreeNode*> found;
    visit(m_root.get(), [&](TCategoryTreeNode* node) {
      if (node != m_root.get() && node->Value == kind && node->Parent && node->Parent != m_root.get())
        found << node;
      return found.size() == 2;
    });
    if (found.size() == 2) {
      found[0]->Twin = found[1];
      found[1]->Twin = found[0];
    }
  }
  // The new rows are built before the cancel flag and the user value are reset.
  buildList();
  m_cancel = false;
  UserValue.clear();
}

void TFrameTabEditorLink::ClearForPage() {
  dropElementReferences();
  m_cancel = false;
  UserValue.clear();
}

// Rebuilds all rows with painting held off. A child that is not a category node gets no row.
// ViewTag holds the section index, ItemIndex the row's place in its section, and m_rows maps each
// node to its row for repaintNode.
void TFrameTabEditorLink::buildList() {
  ListBoxSection->setUpdatesEnabled(false);
  ListBoxSection->clear();
  m_rows.clear();
  for (int s = 0; s < m_root->GetChildCount(); ++s) {
    TCustomTreeNode* section = m_root->GetChild(s + 1);
    ListBoxSection->AddSection(section->Caption);
    for (int i = 0; i < section->GetChildCount(); ++i) {
      auto* node = qobject_cast<TCategoryTreeNode*>(section->GetChild(i + 1));
      if (!node) continue;
      node->ViewTag = s;
      QTreeWidgetItem* row = ListBoxSection->AddValue(s, node->Caption);
      node->ItemIndex = row->parent()->indexOfChild(row);
      m_rows.insert(node, row);
      node->OnItemsChanged = [this](TCategoryTreeNode* n, int, bool) { repaintNode(n); };
      repaintNode(node);
    }
  }
  // Only the first section opens.
  ListBoxSection->ExpandSection(0);
  ListBoxSection->setUpdatesEnabled(true);
}

// A node with no row is ignored. The icon is reset only when the cache key differs, which works
// because SubItemImage hands out the same two static icons.
void TFrameTabEditorLink::repaintNode(TCategoryTreeNode* node) {
  QTreeWidgetItem* row = m_rows.value(node);
  if (!row) return;
  // Only a change between linked and unlinked changes the row.
  const QIcon image = SubItemImage(node->HasItems() ? 2 : 0);
  if (row->icon(0).cacheKey() != image.cacheKey()) row->setIcon(0, image);
}

// Marks the tab modified and notifies the owner.
void TFrameTabEditorLink::changed() {
  m_modified = true;
  if (OnChanged) OnChanged(this);
}

// Stays silent while m_cancel is set, that is, after the user broke off an automatic run and until
// the next load or link run resets the flag.
void TFrameTabEditorLink::enumChanged() {
  if (!m_cancel && OnEnumChanged) OnEnumChanged(this);
}

// The current UserValue goes to every mark, whether the field is linked or unlinked.
void TFrameTabEditorLink::markElement(TNuvaHtmlElement* element, const QString& caption, bool linked) {
  element->Mark(caption, linked, UserValue);
}

// UnlinkAll marks the tab changed even when nothing was linked.
void TFrameTabEditorLink::ResetLinks() {
  UnlinkAll();
  UserValue.clear();
}

// A new page has no stored option values; its best form is linked by name. UserValue is cleared
// only afterwards, so links of kind 51 made during the run still get it.
void TFrameTabEditorLink::LinkNewPage() {
  m_cancel = false;
  m_optionValues.clear();
  AutoLinkFields(true);
  UserValue.clear();
}

// The engine id comes from the engine cursor; with no active or empty table it is 0, and no option
// values are loaded.
void TFrameTabEditorLink::LinkLoadedEngine() {
  m_cancel = false;
  int engineId = 0;
  if (Data && Data->MchTbl->active() && !Data->MchTbl->isEmpty())
    engineId = Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger();
  loadOptionValues(engineId);
  AutoLinkFields(false);
}

// Sets EngineId, which kindOf uses for its lookups.
void TFrameTabEditorLink::LinkLoadedEngine(int engineId, int storedForm) {
  m_cancel = false;
  EngineId = engineId;
  loadOptionValues(engineId);
  AutoLinkFields(false, storedForm);
}

// Maps each case-folded field name to the text after its first '='. For example, LpaPar
// "Sort=date" gives "sort" -> "date". Rows with no '=' or a leading '=' are skipped. Nothing is
// loaded without Data or with an id of 0 or less.
void TFrameTabEditorLink::loadOptionValues(int engineId) {
  m_optionValues.clear();
  if (!Data || engineId <= 0) return;
  // A cursor of its own: the shared link cursor stays where it is.
  TdbTable rows;
  rows.setDatabaseName(Data->LpaTbl->databaseName());
  rows.setTableName(Data->LpaTbl->tableName());
  rows.setFilter(QStringLiteral("(LpaMch = %1) and (LpaCat = %2)").arg(engineId).arg(OptionValueRowKind));
  rows.setFiltered(true);
  rows.open();
  for (rows.first(); !rows.eof(); rows.next()) {
    const QString pair = rows.fieldByName(QStringLiteral("LpaPar"))->asString();
    const qsizetype at = pair.indexOf(u'=');
    if (at <= 0) continue;
    const QString field = pair.left(at).toCaseFolded();
    // The first row of a field counts, as for the links.
    if (!m_optionValues.contains(field)) m_optionValues.insert(field, pair.mid(at + 1));
  }
}

// The element's own attribute wins; otherwise the shared UserValue. A null element gives an empty
// value.
QString TFrameTabEditorLink::OptionValueOf(const TNuvaHtmlElement* element) const {
  if (!element) return {};
  return element->UserAttribute().isEmpty() ? UserValue : element->UserAttribute();
}

// For an option-value node, the stored value for this field's name is set before linking. A
// missing stored value leaves the attribute alone.
void TFrameTabEditorLink::linkByName(TNuvaHtmlElement* field, TCategoryTreeNode* node) {
  if (node->Value == OptionValueKind) {
    const QString value = m_optionValues.value(field->Name.toCaseFolded());
    if (!value.isEmpty()) field->SetUserAttribute(value);
  }
  LinkElementToNode(field, node);
}

// Relinking to the same node changes nothing and raises no event; linking to another node unlinks
// the old one first. enumChanged fires only for a list field, one with entries.
void TFrameTabEditorLink::LinkElementToNode(TNuvaHtmlElement* element, TCategoryTreeNode* node) {
  if (!element || !node) return;
  // A field is linked to one value only.
  if (element->IsLinked()) {
    if (element->LinkedNode() == node) return;
    UnlinkElement(element);
  }
  element->SetLinkedNode(node);
  node->AddItem(element);
  if (isTwinKind(node->Value) && node->Twin) node->Twin->AddItem(element);
  if (node->Value == 51 && !UserValue.isEmpty()) element->SetUserAttribute(UserValue);
  markElement(element, node->Caption, true);
  changed();
  if (hasCategoryType(node->Value) && element->EntryCount() > 0) enumChanged();
}

// Ignores info from an older document generation. The handle picks the element, and the form and
// field numbers must resolve to that same element. For example, "2" and "5" must give ElementAt(2,
// 5) == element; text that is not a number stops the link.
void TFrameTabEditorLink::LinkElement(const THtmlElementInfo& info) {
  if (!m_document || info.Generation != m_document->Generation()) return;
  // The element is known by the script's registry; the numbers the page
  // carries must agree with it.
  TNuvaHtmlElement* element = m_document->ElementByHandle(info.Handle);
  if (!element) return;
  // Another button of an option-button group than its first carries no
  // numbers: the registry alone names its group.
  if (element->Handle() == info.Handle || !element->IsOptionButton()) {
    if (!info.HasFormNumber || !info.HasFieldNumber) return;
    bool okForm = false;
    bool okField = false;
    const int form = info.FormNumberText.toInt(&okForm);
    const int field = info.FieldNumberText.toInt(&okField);
    if (!okForm || !okField || m_document->ElementAt(form, field) != element) return;
  }
  // The old link is removed before the selection is checked, so with no selected value the field
  // ends up unlinked.
  if (element->IsLinked()) UnlinkElement(element);
  int s = -1;
  int i = -1;
  if (!SelectedValue(s, i)) return;
  LinkElementToNode(element, ValueNode(s, i));
}

// Clears both sides and the twin, then unmarks the field. For a category-type value enumChanged
// fires even when the field had no entries.
void TFrameTabEditorLink::UnlinkElement(TNuvaHtmlElement* element) {
  if (!element || !element->IsLinked()) return;
  TCategoryTreeNode* node = element->LinkedNode();
  element->SetLinkedNode(nullptr);
  node->RemoveItem(element);
  if (node->Twin) node->Twin->RemoveItem(element);
  markElement(element, QString(), false);
  changed();
  if (hasCategoryType(node->Value)) enumChanged();
}

// Takes items from the front until none are left; a non-element item is just dropped. changed
// fires even for a node that had no items.
void TFrameTabEditorLink::UnlinkNode(TCategoryTreeNode* node) {
  if (!node) return;
  while (node->HasItems()) {
    TNuvaHtmlElement* element = elementOf(node->Items.first());
    node->DeleteItem(0);
    if (!element) continue;
    if (node->Twin) node->Twin->RemoveItem(element);
    element->SetLinkedNode(nullptr);
    markElement(element, QString(), false);
  }
  changed();
  if (hasCategoryType(node->Value)) enumChanged();
}

// Painting is held off so the rows repaint once. An element already reset through another node is
// not marked a second time. changed and enumChanged always fire.
void TFrameTabEditorLink::UnlinkAll() {
  ListBoxSection->setUpdatesEnabled(false);
  visit(m_root.get(), [this](TCategoryTreeNode* node) {
    while (node->HasItems()) {
      TNuvaHtmlElement* element = elementOf(node->Items.first());
      node->DeleteItem(0);
      if (!element) continue;
      if (node->Twin) node->Twin->RemoveItem(element);
      if (element->LinkedNode()) {
        element->SetLinkedNode(nullptr);
        markElement(element, QString(), false);
      }
    }
    return false;
  });
  ListBoxSection->setUpdatesEnabled(true);
  changed();
  enumChanged();
}

// True once any linked element has entries.
bool TFrameTabEditorLink::hasLinkedEntries(const TCategoryTreeNode* node) const {
  for (QObject* item : node->Items)
    if (TNuvaHtmlElement* e = elementOf(item); e && e->EntryCount() > 0) return true;
  return false;
}

// Gives one letter per linked node with list fields, in tree order, so two nodes with the same
// letter give it twice. For example, linked nodes with letters "C" and "N" give "C".
QString TFrameTabEditorLink::EnumFields() const {
  QString letters;
  visit(m_root.get(), [&](TCategoryTreeNode* node) {
    // Only a list field (one with options) asks for a mapping tab.
    if (node->HasItems() && hasLinkedEntries(node)) {
      const QString letter = PlaceholderCategoryType(node->Value);
      if (letter != u"N") letters += letter;
    }
    return false;
  });
  return letters;
}

// Returns the first element with entries in the first matching node that has one; later nodes are
// tried when an earlier one has none. Null if there is none.
TNuvaHtmlElement* TFrameTabEditorLink::FindElementByCategoryType(const QString& letter) const {
  TNuvaHtmlElement* found = nullptr;
  visit(m_root.get(), [&](TCategoryTreeNode* node) {
    if (!node->HasItems() || PlaceholderCategoryType(node->Value) != letter) return false;
    for (QObject* item : node->Items) {
      if (TNuvaHtmlElement* e = elementOf(item); e && e->EntryCount() > 0) {
        found = e;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Only value nodes count, in walk order; null if no value has the kind.
TCategoryTreeNode* TFrameTabEditorLink::firstNodeOfKind(int kind) const {
  TCategoryTreeNode* found = nullptr;
  visit(m_root.get(), [&](TCategoryTreeNode* node) {
    if (node == m_root.get() || node->Parent == m_root.get() || node->Value != kind) return false;
    found = node;
    return true;
  });
  return found;
}

// Only one progress window exists at a time; it belongs to the top-level window.
void TFrameTabEditorLink::openProgress() {
  if (m_progress) return;
  m_progress = new TFormProgress(window());
  m_progress->show();
}

// Deleting through the QPointer leaves it null, so openProgress can create a new window.
void TFrameTabEditorLink::closeProgress() {
  if (!m_progress) return;
  m_progress->hide();
  delete m_progress.data();
}

// Every link is removed first, even with no document. The form number n is 1-based. For example,
// storedForm -1 with MchFnr 3 uses form index 2, while MchFnr 0 keeps the best form. An n out of
// range returns with everything unlinked.
void TFrameTabEditorLink::AutoLinkFields(bool useBestForm, int storedForm) {
  // The progress window takes the user's keys between the fields; the page
  // must not call in meanwhile.
  TPageCallbackHold hold(m_document ? m_document->Page() : nullptr);
  UnlinkAll();
  if (!m_document) return;
  int n = m_document->BestForm() + 1;
  if (!useBestForm) {
    // The engine's own form number; -1: the one of the engine the engine
    // cursor stands on.
    int stored = storedForm;
    if (stored < 0)
      stored = Data && Data->MchTbl->active() && !Data->MchTbl->isEmpty()
                   ? Data->MchTbl->fieldByName(QStringLiteral("MchFnr"))->asInteger()
                   : 0;
    if (stored != 0) n = stored;
  }
  if (n < 1 || n > m_document->FormCount()) return;
  m_document->SetActiveForm(n - 1);
  TNuvaHtmlForm* form = m_document->Forms(n - 1);
  if (form->ElementCount() == 0) {
    closeProgress();
    return;
  }
  // "%s" in the status text is filled with each field's name.
  TWaitCursor cursor;
  openProgress();
  const QString text = HptDM ? HptDM->GetLngText(this, QStringLiteral("ConnectFields"),
                                                 QStringLiteral("RTState"), QStringLiteral("Verbinde %s"))
                             : QStringLiteral("Verbinde %s");
  // Caches each kind's first node, null included, so each kind is searched once.
  QHash<int, TCategoryTreeNode*> nodes;
  // A name is looked up once, however many fields carry it (option
  // buttons, repeated rows); a field after the first of its name may have
  // a link of its own.
  QHash<QString, int> kinds;
  QHash<QString, int> seen;
  try {
    for (int i = 0; i < form->ElementCount(); ++i) {
      TNuvaHtmlElement* field = form->Elements(i);
      // Occurrences count by case-folded name: the third field named "q" is occurrence 3, which
      // kindOf looks up as "q\t3".
      const int kind = kindOf(field->Name, ++seen[field->Name.toCaseFolded()], kinds);
      if (kind == -1) continue;
      bool cancel = false;
      // Cancellation is read from m_cancel, which LinkProgress sets when the user breaks off.
      LinkProgress(FormatLngText(text, {field->Name}), 0, 0, cancel);
      if (m_cancel) break;
      if (!nodes.contains(kind)) nodes.insert(kind, firstNodeOfKind(kind));
      if (TCategoryTreeNode* node = nodes.value(kind)) linkByName(field, node);
    }
  } catch (...) {
    closeProgress();
    throw;
  }
  closeProgress();
}

// For example, ("q", 1) gives "q" and ("q", 3) gives "q" followed by a tab and "3".
QString TFrameTabEditorLink::OccurrenceKey(const QString& fieldName, int occurrence) {
  return occurrence <= 1 ? fieldName : fieldName + u'\t' + QString::number(occurrence);
}

// A later occurrence, with an engine set, first looks for its own row; that lookup moves the
// shared LpaTbl cursor. A kind outside 0 to PlaceholderCount-1 counts as -1, not linked. Otherwise
// the result, -1 included, is cached per exact name. The lookup is by EngineId when it is 0 or
// more, else by m_machineName.
int TFrameTabEditorLink::kindOf(const QString& fieldName, int occurrence, QHash<QString, int>& known) const {
  if (occurrence > 1 && Data && EngineId > 0) {
    // The engine's own row for this field of the name, where it differs
    // from the first.
    const TdbLocateOptions caseBlind{true, false};
    if (Data->LpaTbl->locate(QStringLiteral("LpaMch;LpaPar"),
                             {EngineId, OccurrenceKey(fieldName, occurrence)}, caseBlind)) {
      const int kind = Data->LpaTbl->fieldByName(QStringLiteral("LpaCat"))->asInteger();
      return kind >= 0 && kind < NuvaConst::PlaceholderCount ? kind : -1;
    }
  }
  const auto found = known.constFind(fieldName);
  if (found != known.constEnd()) return found.value();
  int kind = -1;
  if (Data)
    kind = EngineId >= 0 ? Data->FieldValueKind(EngineId, fieldName)
                         : Data->FieldValueKind(m_machineName, fieldName);
  known.insert(fieldName, kind);
  return kind;
}

// Counts case-folded name matches up to the field itself, 1-based. With no form, or if the field
// is not found, the result is 1.
int TFrameTabEditorLink::occurrenceOf(const TNuvaHtmlElement* field) const {
  TNuvaHtmlForm* form = m_document ? m_document->Forms(field->FormNumber() - 1) : nullptr;
  if (!form) return 1;
  const QString name = field->Name.toCaseFolded();
  int n = 0;
  for (int i = 0; i < form->ElementCount(); ++i) {
    const TNuvaHtmlElement* e = form->Elements(i);
    if (e->Name.toCaseFolded() == name) ++n;
    if (e == field) return n;
  }
  return 1;
}

// Works like AutoLinkFields but keeps existing links, shows no progress and cannot be cancelled;
// fields with no kind keep their links.
void TFrameTabEditorLink::LinkFormFields(int formNumber) {
  if (!m_document || formNumber < 1 || formNumber > m_document->FormCount()) return;
  TPageCallbackHold hold(m_document->Page());
  m_document->SetActiveForm(formNumber - 1);
  TNuvaHtmlForm* form = m_document->Forms(formNumber - 1);
  TWaitCursor cursor;
  QHash<int, TCategoryTreeNode*> nodes;
  QHash<QString, int> kinds;
  QHash<QString, int> seen;
  for (int i = 0; i < form->ElementCount(); ++i) {
    TNuvaHtmlElement* field = form->Elements(i);
    const int kind = kindOf(field->Name, ++seen[field->Name.toCaseFolded()], kinds);
    if (kind == -1) continue;
    if (!nodes.contains(kind)) nodes.insert(kind, firstNodeOfKind(kind));
    if (TCategoryTreeNode* node = nodes.value(kind)) linkByName(field, node);
  }
}

// Only unlinked fields are taken. Their occurrence comes from their place in the form, since the
// list may hold only some of the form's fields.
void TFrameTabEditorLink::LinkElementsByName(const QList<TNuvaHtmlElement*>& fields) {
  if (!m_document) return;
  TPageCallbackHold hold(m_document->Page());
  QHash<int, TCategoryTreeNode*> nodes;
  QHash<QString, int> kinds;
  for (TNuvaHtmlElement* field : fields) {
    if (!field || field->IsLinked()) continue;
    const int kind = kindOf(field->Name, occurrenceOf(field), kinds);
    if (kind == -1) continue;
    if (!nodes.contains(kind)) nodes.insert(kind, firstNodeOfKind(kind));
    if (TCategoryTreeNode* node = nodes.value(kind)) linkByName(field, node);
  }
}

// Exceptions from LinkElement are swallowed here, so the progress window always closes.
void TFrameTabEditorLink::LinkElementWithProgress(const THtmlElementInfo& element) {
  TPageCallbackHold hold(m_document ? m_document->Page() : nullptr);
  TWaitCursor cursor;
  openProgress();
  try {
    LinkElement(element);
  } catch (...) {
    // A failed drop links what it got to; the window still closes.
  }
  closeProgress();
}

// Without a progress window this does nothing. Once OnBreak is set, m_cancel stays true until the
// next run resets it.
void TFrameTabEditorLink::LinkProgress(const QString& text, int progress, int max, bool& cancel) {
  if (!m_progress) return;
  if (m_progress->OnBreak) {
    m_cancel = true;
    cancel = true;
  }
  m_progress->SetStatus(text, progress, max);
  // Lets the window paint and take Esc. Nothing can re-enter the linking
  // here: the progress window is open only inside the operations that hold
  // the page's bridge (AutoLinkFields, LinkElementWithProgress), so the
  // page's callbacks (new documents, forms, answers, drops, submits) wait
  // until the operation ends; and the window is application-modal, so the
  // user's keys and clicks reach only it (Esc breaks off).
  QCoreApplication::processEvents();
}

// Uses the engine the cursor stands on, with MchFco as its page count.
void TFrameTabEditorLink::SaveLinks() {
  if (!Data) return;
  TdbTable* engines = Data->MchTbl;
  SaveLinks(engines->fieldByName(QStringLiteral("MchInd"))->asInteger(),
            engines->fieldByName(QStringLiteral("MchFco"))->asInteger());
}

// With fewer than 2 pages every row of the engine is deleted. Otherwise only the rows of the
// active form's fields go: the exact name, case-blind, and the keys that continue with '=' (option
// values) or a tab (occurrence rows).
void TFrameTabEditorLink::SaveLinks(int engineId, int pageCount) {
  if (!Data) return;
  TdbTable* links = Data->LpaTbl;
  const TdbLocateOptions caseBlind{true, false};
  TNuvaHtmlForm* form = m_document ? m_document->Forms(m_document->ActiveForm()) : nullptr;
  if (pageCount < 2) {
    while (links->locate(QStringLiteral("LpaMch"), {engineId})) links->deleteRecord();
  } else if (form) {
    // The fields shown are decided anew; the rows of the other pages' fields
    // stay.
    for (int i = 0; i < form->ElementCount(); ++i) {
      const QString name = form->Elements(i)->Name;
      while (links->locate(QStringLiteral("LpaMch;LpaPar"), {engineId, name}, caseBlind))
        links->deleteRecord();
      for (const QChar mark : {u'=', u'\t'})
        while (links->locate(QStringLiteral("LpaMch;LpaPar"), {engineId, QString(name + mark)}, {true, true}))
          links->deleteRecord();
    }
  }
  // A field name is stored whole or not at all: a name cut to the field's
  // size would be another field's name, and the links of fields that share
  // a beginning would run together.
  const int room = links->fieldByName(QStringLiteral("LpaPar"))->size();
  // Ids run on from NextTableId and rise by one for each appended row.
  int nextId = NextTableId(Data->LpaHlpTbl, QStringLiteral("LpaInd"));
  auto append = [&](const QString& key, const QString& field, int kind) {
    // For example, with room 40, a 41-character key throws, naming the field and 40.
    if (room > 0 && tdbTextLength(key) > room)
      throw NuvaError(FormatLngText(
          HptDM ? HptDM->GetLngText(
                      this, QStringLiteral("FieldNameTooLong"), QStringLiteral("RTMsgDlg"),
                      QStringLiteral("Der Feldname \"%s\" ist länger als %d Zeichen und kann nicht "
                                     "gespeichert werden.\r\nDie Suchmaschine wurde nicht "
                                     "gespeichert."))
                : QStringLiteral("Der Feldname \"%s\" ist länger als %d Zeichen und kann nicht gespeichert "
                                 "werden.\r\nDie Suchmaschine wurde nicht gespeichert."),
          {field, QString::number(room)}));
    links->append();
    links->fieldByName(QStringLiteral("LpaInd"))->setAsInteger(nextId++);
    links->fieldByName(QStringLiteral("LpaSta"))->setAsString(QStringLiteral("C"));
    links->fieldByName(QStringLiteral("LpaMch"))->setAsInteger(engineId);
    links->fieldByName(QStringLiteral("LpaPar"))->setAsString(key);
    links->fieldByName(QStringLiteral("LpaCat"))->setAsInteger(kind);
    links->post();
  };
  // The value an option button is set to, for this field alone.
  auto optionValue = [&](const TNuvaHtmlElement* e) {
    if (!e->IsLinked() || e->LinkedNode()->Value != OptionValueKind || e->UserAttribute().isEmpty()) return;
    append(e->Name + u'=' + e->UserAttribute(), e->Name, OptionValueRowKind);
  };
  // The first field of a name decides for the name, as the lookups do (a
  // run's too); a later field of the name that is linked otherwise (or not
  // at all) gets a row of its own, by its place among the fields of the name.
  QHash<QString, int> byName;  // case-folded name -> the kind the name gives
  QHash<QString, int> seen;
  QSet<const TNuvaHtmlElement*> saved;
  if (form) {
    for (int i = 0; i < form->ElementCount(); ++i) {
      const TNuvaHtmlElement* e = form->Elements(i);
      saved.insert(e);
      const QString folded = e->Name.toCaseFolded();
      const int occurrence = ++seen[folded];
      // An unlinked field is stored with NotLinkedKind.
      const int kind = e->IsLinked() ? e->LinkedNode()->Value : NotLinkedKind;
      if (occurrence == 1) {
        byName.insert(folded, kind);
        // Only what the lookup does not already give is stored; a field the
        // user left unlinked stays so, also where the generic links know it.
        const int looked = Data->FieldValueKind(engineId, e->Name);
        // For example, "q" linked to 5 with lookup 5 stores nothing, while lookup 7 stores ("q",
        // 5). An unlinked "q" with lookup 3 stores ("q", NotLinkedKind); with lookup -1 it stores
        // nothing.
        if (kind != NotLinkedKind ? looked != kind : looked >= 0) append(e->Name, e->Name, kind);
        optionValue(e);
      } else if (kind != byName.value(folded)) {
        append(OccurrenceKey(e->Name, occurrence), e->Name, kind);
      }
    }
  }
  // Linked fields outside the active form (a form the page built later).
  visit(m_root.get(), [&](TCategoryTreeNode* node) {
    for (QObject* item : node->Items) {
      TNuvaHtmlElement* e = elementOf(item);
      // A field of twinned values is stored once.
      if (!e || !e->IsLinked() || saved.contains(e)) continue;
      saved.insert(e);
      const QString folded = e->Name.toCaseFolded();
      if (byName.contains(folded)) continue;
      byName.insert(folded, node->Value);
      if (Data->FieldValueKind(engineId, e->Name) != node->Value) append(e->Name, e->Name, node->Value);
      optionValue(e);
    }
    return false;
  });
}

// A section header gives an item index below 0 and so no node, which disables the node items.
void TFrameTabEditorLink::popup(QTreeWidgetItem* row, const QPoint& globalPos) {
  MenuUserValue->setVisible(false);
  m_popupNode = nullptr;
  int s = -1;
  int i = -1;
  TCategoryTreeNode* node = nullptr;
  if (TSectionListBox::Position(row, s, i) && i >= 0) node = ValueNode(s, i);
  if (!node) {
    MenuDisconnect->setEnabled(false);
  } else {
    m_popupNode = node;
    ListBoxSection->SelectValue(s, i);
    MenuDisconnect->setEnabled(node->HasItems());
    MenuUserValue->setVisible(node->HasItems() && s == UserSection && i == UserValueItem);
  }
  bool any = false;
  // Stops at the first linked node, leaving any true; without one it ends false.
  visit(m_root.get(), [&](TCategoryTreeNode* n) {
    any = n->HasItems();
    return any;
  });
  MenuDisconnectAll->setEnabled(any);
  MenuLinkFocused->setEnabled(node != nullptr);
  PopupMenu->popup(globalPos);
}

// On cancel UserValue stays as it was. A new value applies to later links of kind 51 and to every
// mark.
void TFrameTabEditorLink::askUserValue() {
  auto text = [this](const QString& key, const QString& kind, const QString& def) {
    return HptDM ? HptDM->GetLngText(this, key, kind, def) : def;
  };
  QString value = UserValue;
  if (!DialogService::instance().inputQuery(text(QStringLiteral("Benutzer-Wert"), QStringLiteral("RTTitle"),
                                                 QStringLiteral("Benutzerdefinierter Wert")),
                                            text(QStringLiteral("Feld-Wert"), QStringLiteral("RTCaption"),
                                                 QStringLiteral("Geben Sie einen Wert für dieses Feld an: ")),
                                            value))
    return;
  if (value != UserValue) UserValue = value;
}

// Menu actions are translated one by one, as well as the window.
void TFrameTabEditorLink::GetAllLngText() {
  TranslateEditorWindow(this);
  if (HptDM)
    for (QAction* a : PopupMenu->actions()) HptDM->TranslateComponent(this, a);
}

TEmbeddedWB* TFrameTabEditorLink::Browser() const {
  return m_browser;
}

// Held in a QPointer, so a destroyed browser reads as null and drags stop.
void TFrameTabEditorLink::SetBrowser(TEmbeddedWB* browser) {
  m_browser = browser;
}
