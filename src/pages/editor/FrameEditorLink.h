#pragma once

// FrameEditorLink: the "Verknüpfungen" (links) tab of the editor's
// search-engine tool window, where project values are dragged onto the form
// fields of the engine's add-URL page to say which project data each field is
// filled with.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "HtmlElement.h"
#include "NuvaTypes.h"

class QAction;
class QMenu;
class QMimeData;
class QPushButton;
class QTreeWidgetItem;
class TCategoryTree;
class TCategoryTreeNode;
class TEmbeddedWB;
class TFormProgress;
class TNuvaHtmlDocument;
class TNuvaHtmlElement;
class TSectionListBox;

// The tab "Verknüpfungen" of the engine tool window. It shows the tree of
// project values (category type "V") as a list in sections; a value is
// dragged from there onto a field of the page, and the tab keeps the link:
// the value node lists the field's element object, the element object knows
// its node, and the page shows the link (green, the value's caption, a
// field that cannot be edited meanwhile). The tab links the fields of a form
// by their names, and writes the engine's field links when it is saved.
//
// The link state lives here in C++; the page only shows it. Element objects
// belong to the form model: before it frees them (a new analysis) the tab
// lets go of every link without touching the page.
class TFrameTabEditorLink : public QWidget {
  Q_OBJECT
 public:
  // The drag of a value: JSON {"source": "ListBoxSection", "section": s,
  // "item": i, "kind": k, "caption": text}.
  static const QString MimeType;
  // The fixed positions of the eighth section: its third value is the
  // option-button value, its fourth the user value.
  static constexpr int UserSection = 7;
  static constexpr int OptionButtonItem = 2;
  static constexpr int UserValueItem = 3;

  explicit TFrameTabEditorLink(QWidget* parent = nullptr);
  ~TFrameTabEditorLink() override;

  TEmbeddedWB* Browser() const;
  void SetBrowser(TEmbeddedWB* browser);
  TNuvaHtmlDocument* Document() const { return m_document; }
  void SetDocument(TNuvaHtmlDocument* document);
  bool Modified() const { return m_modified; }
  // The category-type letters of the linked list fields, in the order of
  // the value tree.
  QString EnumFields() const;
  QString MachineName() const { return m_machineName; }
  void SetMachineName(const QString& name) { m_machineName = name.trimmed(); }
  QString UserValue;
  TNotifyEvent OnChanged;
  TNotifyEvent OnEnumChanged;

  // ---- what the tool window calls
  void LoadValueTree();
  // For the next page, when the value tree is loaded already: the links of
  // the previous page and the user value go, the tree stays.
  void ClearForPage();
  void ResetLinks();
  void LinkNewPage();
  void LinkLoadedEngine();
  void SaveLinks();
  void LinkFormFields(int formNumber);
  void LinkElementWithProgress(const THtmlElementInfo& element);
  void LinkElement(const THtmlElementInfo& element);
  void UnlinkAll();
  void UnlinkElement(TNuvaHtmlElement* element);
  // The first list field linked to a value of the category type; nullptr
  // when none.
  TNuvaHtmlElement* FindElementByCategoryType(const QString& letter) const;
  void LinkProgress(const QString& text, int progress, int max, bool& cancel);
  void AutoLinkFields(bool useBestForm);
  void LinkElementToNode(TNuvaHtmlElement* element, TCategoryTreeNode* node);
  void UnlinkNode(TCategoryTreeNode* node);
  void GetAllLngText();

  // The value at a position of the list (0-based section and item).
  TCategoryTreeNode* ValueNode(int section, int item) const;
  // The value row selected in the list; false when none.
  bool SelectedValue(int& section, int& item) const;
  TCategoryTreeNode* ValueTree() const;
  bool Cancelled() const { return m_cancel; }
  // The section and item a drag of this tab carries; false for other data.
  static bool DragPayload(const QMimeData* data, int& section, int& item);

  // Controls.
  TSectionListBox* ListBoxSection;
  QMenu* PopupMenu;
  QAction* MenuDisconnect;
  QAction* MenuDisconnectAll;
  QAction* MenuUserValue;
  QPushButton* ButtonHelp;

  // The image of a value row: 0 without links, 2 with links.
  static QIcon SubItemImage(int index);

 private:
  void buildList();
  void changed();
  void enumChanged();
  void markElement(TNuvaHtmlElement* element, const QString& caption, bool linked);
  void repaintNode(TCategoryTreeNode* node);
  void dropElementReferences();
  void popup(QTreeWidgetItem* row, const QPoint& globalPos);
  void askUserValue();
  TCategoryTreeNode* firstNodeOfKind(int kind) const;
  // The kind of value a field of that name is linked to (-1: none),
  // remembered in known for the fields after it.
  int kindOf(const QString& fieldName, QHash<QString, int>& known) const;
  void openProgress();
  void closeProgress();
  bool hasLinkedEntries(const TCategoryTreeNode* node) const;

  std::unique_ptr<TCategoryTree> m_root;
  QHash<const TCategoryTreeNode*, QTreeWidgetItem*> m_rows;
  QPointer<TEmbeddedWB> m_browser;
  QPointer<TNuvaHtmlDocument> m_document;
  QMetaObject::Connection m_clearConnection;
  QPointer<TCategoryTreeNode> m_popupNode;
  QPointer<TFormProgress> m_progress;
  bool m_cancel = false;
  bool m_modified = false;
  QString m_machineName;
};
