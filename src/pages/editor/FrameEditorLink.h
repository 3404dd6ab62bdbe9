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
  // The value kinds of the engine's user value and of an option button's
  // value.
  static constexpr int UserValueKind = 51;
  static constexpr int OptionValueKind = 52;
  // Kinds of the engine's rows in "Lpa.dat" that name no value: a field the
  // user unlinked although the generic links know it ("not linked"), and the
  // value of an option-button field, stored as field name, "=" and value
  // (such a name is never a field's own, so lookups by name pass it by).
  static constexpr int NotLinkedKind = -1;
  static constexpr int OptionValueRowKind = -2;
  // The row name of the n-th field (n > 1) of a name in a form that is
  // linked otherwise than the first: the name, a tab and n (a tab stands in
  // no field name a page sends, so lookups by name pass it by).
  static QString OccurrenceKey(const QString& fieldName, int occurrence);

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
  // The engine whose links the lookups take: its id, 0 for a new engine
  // (generic links only); -1: the engine named MachineName. The tool window
  // sets the id, so that two engines of one name stay apart.
  int EngineId = -1;
  QString UserValue;
  TNotifyEvent OnChanged;
  TNotifyEvent OnEnumChanged;
  // The user wants the selected value linked to the field that has the
  // focus in the page (Enter on a value, or the menu's item): the keyboard's
  // way of a drop.
  TNotifyEvent OnLinkToFocused;

  // ---- what the tool window calls
  void LoadValueTree();
  // For the next page, when the value tree is loaded already: the links of
  // the previous page and the user value go, the tree stays.
  void ClearForPage();
  void ResetLinks();
  void LinkNewPage();
  // Links the engine's form (storedForm: its 1-based number, 0 for the best
  // form) with the engine's links and option values. Without arguments: the
  // engine the engine cursor stands on.
  void LinkLoadedEngine();
  void LinkLoadedEngine(int engineId, int storedForm);
  // Writes the engine's links: what the generic links do not give, "not
  // linked" for the fields of the active form the user left unlinked
  // although the generic links know them, and the option-button values per
  // field. Below two form pages the engine's rows are replaced; with more,
  // only the rows of the active form's field names. Without arguments: the
  // engine the engine cursor stands on.
  void SaveLinks();
  void SaveLinks(int engineId, int pageCount);
  // The value an option-button field is set to: its own, else the engine's
  // user value.
  QString OptionValueOf(const TNuvaHtmlElement* element) const;
  void LinkFormFields(int formNumber);
  // Links these fields by their names (fields the page built later); linked
  // ones stay as they are.
  void LinkElementsByName(const QList<TNuvaHtmlElement*>& fields);
  void LinkElementWithProgress(const THtmlElementInfo& element);
  void LinkElement(const THtmlElementInfo& element);
  void UnlinkAll();
  void UnlinkElement(TNuvaHtmlElement* element);
  // The first list field linked to a value of the category type; nullptr
  // when none.
  TNuvaHtmlElement* FindElementByCategoryType(const QString& letter) const;
  void LinkProgress(const QString& text, int progress, int max, bool& cancel);
  void AutoLinkFields(bool useBestForm, int storedForm = -1);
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
  QAction* MenuLinkFocused;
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
  // The kind of value a field of that name is linked to (-1: none), the
  // name's lookup remembered in known for the fields after it; occurrence:
  // the field's place (1-based) among the fields of its name in its form.
  int kindOf(const QString& fieldName, int occurrence, QHash<QString, int>& known) const;
  int occurrenceOf(const TNuvaHtmlElement* field) const;
  // Links a field found by its name, with the option value stored for it.
  void linkByName(TNuvaHtmlElement* field, TCategoryTreeNode* node);
  void loadOptionValues(int engineId);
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
  QHash<QString, QString> m_optionValues;  // case-folded field name -> stored option value
};
