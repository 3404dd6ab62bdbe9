#pragma once

// FrameEditorCategory: a mapping tab of the editor's search-engine tool
// window, where the options of one of the engine's list fields are linked by
// drag and drop to the program's categories of one kind (categories, regions,
// countries, languages, forms of address, site types).

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "NuvaTypes.h"

class QMenu;
class QMimeData;
class QPushButton;
class TCategoryTree;
class TCategoryTreeNode;
class TNuvaHtmlElement;
class TFrameTabEditorCategory;

// One of the two trees of a mapping tab. A node dragged from one tree and
// dropped on a node of the other toggles the link between the two.
class TCategoryTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  TCategoryTreeView(TFrameTabEditorCategory* tab, QWidget* parent);

  TCategoryTreeNode* NodeOf(const QTreeWidgetItem* item) const;
  TCategoryTreeNode* SelectedNode() const;
  // The data a drag of the selected node carries.
  QMimeData* DragData() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool fromOtherView(const QMimeData* data) const;

  TFrameTabEditorCategory* m_tab;
  QPoint m_pressPos;
  bool m_pressed = false;
};

// A mapping tab of the engine tool window ("Kategorien", "Region", "Land",
// "Sprache", "Anrede", "Seitentyp"): the options of the list field linked
// to a value of its category type on the left, the program's categories of
// that type on the right, and links between them, many to many.
class TFrameTabEditorCategory : public QWidget {
  Q_OBJECT
 public:
  static const QString MimeType;
  // At most this many linked nodes are listed in the context menu.
  static constexpr int MaxMenuItems = 50;

  explicit TFrameTabEditorCategory(QWidget* parent = nullptr);
  ~TFrameTabEditorCategory() override;

  QString EnumType = QStringLiteral("K");
  TNuvaHtmlElement* EnumElement() const;
  // Builds the option tree from the field's entries (the entries stay the
  // field's); null clears it.
  void SetEnumElement(TNuvaHtmlElement* element);
  bool Modified() const { return m_modified; }
  QString MachineName;
  // The engine whose mappings are read and written: its id, 0 for a new
  // engine (generic rows only); -1: the engine the engine cursor stands on
  // (for reading, only when it is named MachineName). The tool window sets
  // the id, so that two engines of one name stay apart.
  int EngineId = -1;
  TNotifyEvent OnChanged;
  TCategoryLoadingProgressEvent OnProgress;
  bool CancelLoading = false;

  TCategoryTree* DocumentRoot() const { return m_documentRoot.get(); }
  TCategoryTree* CategoryRoot() const { return m_categoryRoot.get(); }

  void LoadCategories();
  // For the next page, when the categories are loaded already: the
  // mappings and the option list of the previous page go, the category
  // tree stays.
  void ClearForPage();
  // Links from the tables: the engine's own rows (see EngineId), then the
  // generic rows.
  void LoadMappings();
  // Replaces the engine's rows of the tab's type (see EngineId).
  void SaveMappings();
  void UnlinkAll();
  // The drop: toggles the link between two nodes of the two trees.
  void ToggleLink(TCategoryTreeNode* dragged, TCategoryTreeNode* target);
  void GetAllLngText();

  TCategoryTreeView* DocumentTreeView;
  TCategoryTreeView* CategoryTreeView;
  QMenu* PopupMenu;
  QPushButton* ButtonHelp;

 private:
  friend class TCategoryTreeView;
  void setModified();
  void fillView(TCategoryTreeView* view, TCategoryTree* root);
  void itemsChanged(TCategoryTreeNode* node);
  void showPopup(TCategoryTreeView* view, TCategoryTreeNode* node, const QPoint& globalPos);
  void removeLinks(TCategoryTreeNode* node);
  QString lngText(const QString& key, const QString& def) const;
  int engineForLoading() const;

  std::unique_ptr<TCategoryTree> m_documentRoot;
  std::unique_ptr<TCategoryTree> m_categoryRoot;
  QPointer<TNuvaHtmlElement> m_enumElement;
  QHash<const TCategoryTreeNode*, QTreeWidgetItem*> m_documentItems;
  QHash<const TCategoryTreeNode*, QTreeWidgetItem*> m_categoryItems;
  bool m_modified = false;
};
