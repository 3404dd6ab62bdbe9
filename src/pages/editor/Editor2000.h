#pragma once

// The engine editor page: an embedded browser on an engine's add-URL page, the
// engine's fields and their links to project data, test runs and repairs.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "HtmlElement.h"
#include "NuvaTypes.h"

class QAction;
class QActionGroup;
#include <QComboBox>
class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QPrinter;
class QProgressBar;
class QToolBar;
class QToolButton;
class QWebEnginePage;
class TEditorBrowse;
class TEmbeddedWB;
class TEngineBox;
class TNuvaHtmlDocument;
class TNuvaHtmlElement;
class TfrmEditorToolbox;

// Page 4 of the main window, "Editor/Manueller Eintrag": a browser in which
// the user goes to the add-URL page of an engine. In browse mode the user
// navigates freely; in edit mode navigation is locked and the engine tool
// window floats beside the page, so that the engine shown can be defined,
// repaired, saved and submitted by hand. The page analyses every page that
// finishes loading and refills the tool window for it, replaces the
// browser's context menu, takes drops of project values onto page fields
// and reports status and progress to the main window.
//
// The engine bar (engine box with pictures, filters and sorting, the four
// navigation buttons), the engine marks (manual submission, update lock,
// success and failure texts) and the enabling of the page's buttons belong
// to the page too.
class TFrameEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameEditor(QWidget* parent = nullptr);
  ~TFrameEditor() override;

  // False when the browser engine cannot start: the page then holds no
  // browser, form model, tool window or address history.
  bool BrowserAvailable() const { return m_browserAvailable; }
  TEditorMode EditorMode() const { return m_mode; }
  void SetEditorMode(TEditorMode mode);
  bool ManualStateChanged = false;
  bool ToolWindowVisible() const;
  void SetToolWindowVisible(bool visible);
  TEditorModeChangedEvent OnEditorModeChanged;
  TTitleChangedEvent OnTitleChanged;
  TTitleChangedEvent OnStatusTextChanged;

  // What the page needs of the main window: its status bar (text of panel
  // 2, gauge of panel 1), whether it is there and visible, and the address
  // typed on the entry page. Unset: nothing is shown, the address is empty.
  std::function<void(const QString& text)> ShowStatusText;
  std::function<void(int percent)> ShowProgress;
  std::function<bool()> MainWindowVisible;
  std::function<QString()> EntryPageUrl;
  // Saves the entry page's unsaved edits of the project, through the same
  // question as when the project is left; false when the user cancelled.
  // Unset: nothing to save.
  std::function<bool()> SaveProjectChanges;
  // The clock of the engine box's type-ahead.
  std::function<qint64()> Clock;

  // ---- what the main window calls
  // The page is made with the main window, before the data module and
  // before the settings are read: once both are there, the main window
  // binds the page to them (the engine box to the engine cursor, the
  // browser to the settings).
  void BindData();
  // Takes the settings the page uses (the browser's user agent and
  // pictures); again after every change in the preferences.
  void ApplySettings();
  void PrepareToolbox();
  void ShowWelcomePage();
  void HideToolbox();
  // Only while the box has the focus (or the caller says it gave it the
  // focus) is the engine of the typed address looked up.
  void ComboBoxUrlChange(bool focused = false);
  void ComboBoxUrlClick();
  void ComboBoxUrlEnter();
  // Before the program ends: asks whether to save the changes of the
  // engine in the tool window (Yes saves, No drops them); false when the
  // user wants to stay.
  bool SaveEngineChanges();
  // F12.
  void EditorKeyDown(QKeyEvent* key);
  void ToggleBrowseEdit();
  void GetAllLngText();

  TEmbeddedWB* Browser() const { return m_browser; }
  TNuvaHtmlDocument* Document() const { return m_document.get(); }
  TfrmEditorToolbox* Toolbox() const { return m_toolbox; }
  TEditorBrowse* UrlBrowse() const { return m_browse; }
  bool Analysed() const { return m_analysed; }

  // ---- browser events
  void BeforeNavigate(const QString& url, bool isMainFrame, bool& cancel);
  void DocumentComplete(const QString& url);
  void ProgressChange(int progress, int progressMax);
  void StatusTextChange(const QString& text);
  // A window for a page that opens one (after a click of the user), or null
  // when MaxPopups are open already; the status bar then says why.
  QWebEnginePage* OpenPopup();
  int OpenPopupCount() const;
  static constexpr int MaxPopups = 3;
  void ShowContextMenu(const QPoint& globalPos);
  bool BrowserDragOver(const QMimeData* data, const THtmlElementInfo& element);
  void BrowserDragDrop(const QMimeData* data, const THtmlElementInfo& element);
  void BrowserCloseQuery(bool& canClose);
  // The frame items of the context menu ask for this.
  void FrameItemClick(const QString& url);
  // The page's print command: the print dialog, then the page with its
  // header and footer through the program's print layer.
  void PrintPage();
  // Sets up the printer in place of the print dialog (tests); false cancels.
  std::function<bool(QPrinter* printer)> ChoosePrinter;
  // Raised when a print has ended (true: printed).
  std::function<void(bool ok)> OnPrinted;

  // ---- engine bar and marks
  void UpdateButtons();
  void DBLookupComboMachineClick();
  void DBLookupComboMachineChange();
  void DBLookupComboMachineKeyPress(int key);
  void ButtonNavigateoverClick(int kind);
  void memFilter4allClick(int kind);
  void menRemoveFilterClick();
  void FilterPopupMenuPopup();
  void menSortByNameClick();
  void menSortByTypeClick();
  void btnManualClick();
  void LockUpdBtnClick();
  void FreeUpdBtnClick();
  void menTextSelectionSuccessClick();
  void menTextSelectionErrorClick();
  // The engine box shows "--".
  bool NoEngineChosen() const;
  // The id of the engine the box shows; 0 for "--".
  int ChosenEngineId() const;
  // Moves the engine cursor to the engine the box shows (lookups by name
  // move the cursor meanwhile); false for "--" or an engine that is gone.
  // Every command on "the engine" goes to that one.
  bool LocateChosenEngine();
  // The engine box takes the engine the engine cursor stands on; "--"
  // when none.
  void ShowCurrentEngine();
  void ResetEngineBox();
  // The picture of an engine row: 0 to 4 for the types "SCLMD", 5 for
  // another type, 6 for an engine marked only as submitted by hand.
  static int EnginePictureIndex(const QString& type, int statusMask);
  QString TypeAheadBuffer() const { return m_typeAhead; }
  // The context menu's snapshot.
  QString SelectedText() const { return m_selectedText; }
  TNuvaHtmlElement* ContextElement() const;

  // ---- controls (by their names)
  QWidget* DockEditor;
  QToolBar* ToolbarUrl;
  QComboBox* ComboBoxUrl;
  QProgressBar* Animate;
  QToolBar* ToolbarNavigate;
  QAction* ButtonBack;
  QAction* ButtonForward;
  QAction* ButtonStop;
  QAction* ButtonReload;
  QAction* HelpBtn;
  QToolBar* ToolbarMode;
  QAction* ButtonBrowse;
  QAction* ButtonEdit;
  QToolBar* ToolbarSave;
  QAction* ButtonSave;
  QAction* ButtonCancel;
  QAction* ButtonDelete;
  QAction* LockUpdBtn;
  QAction* FreeUpdBtn;
  QWidget* Dock971;
  QMenu* menEditor;
  QAction* menOptions;
  QAction* menOffline;
  QAction* menShowPicture;
  QAction* menViewSource;
  QAction* menProperties;
  QAction* Drucken1;
  // The engine's commands with their keys: edit mode (F12), save
  // (Ctrl+Shift+S), delete (Ctrl+Shift+L).
  QAction* menEditMode;
  QAction* menSaveEngine;
  QAction* menDeleteEngine;
  // Links the value selected in the tool window to the page's focused field
  // (Ctrl+Shift+K).
  QAction* menLinkField;
  QMenu* PopupMenu;
  QAction* menRemoveLink;
  QAction* MenuNext;
  QAction* MenuBack;
  QAction* MenuRefresh;
  QAction* MenuProperties;
  QAction* MenuSource;
  QMenu* menTextSelection;
  QAction* menTextSelectionSuccess;
  QAction* menTextSelectionError;
  QMenu* menFrames;

  QToolBar* ToolbarMachine;
  QAction* ButtonFirst;
  QAction* ButtonPrior;
  QAction* ButtonNext;
  QAction* ButtonLast;
  TEngineBox* DBLookupComboMachine;
  QToolButton* ToolbarButton971;
  QAction* btnManual;
  QMenu* FilterPopupMenu;
  QAction* menSortByName;
  QAction* menSortByType;
  QAction* memFilterManualSelection;
  QAction* memFilterManual;
  QAction* memFilterUser;
  QAction* memFilterSelection;
  QAction* menFilterHideDeactivated;
  QAction* menFilterHideManual;
  QAction* menRemoveFilter;

  // The header and footer the page is printed with.
  QString PrintHeader;
  QString PrintFooter;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildBars();
  void buildMenus();
  void buildEngineBar();
  void createBrowser();
  void applyEditorMode();
  void enableNavigation(bool allowed);
  void showEditTools(bool shown);
  // Puts the tool window where it covers neither the bars with "Speichern"
  // and "Löschen" nor leaves the screen.
  void placeToolbox();
  void dialogsOverToolbox(bool over);
  void browseStateChanged();
  void completeDocument(const QString& url, bool fresh);
  bool projectReady();
  // Before the definition in the tool window would be dropped (edit mode
  // left, another page loaded): asks whether to save its changes; false
  // when the user wants to stay with it.
  bool settleChanges();
  bool askAboutChanges(bool reloadWhenDropped);
  // Refuses a text marker or mark without an engine chosen; true when one is.
  bool engineForMarks();
  // The update-lock status of the engine shown, read without moving the
  // engine cursor; false for "--".
  bool chosenEngineStatus(QString& status);
  void fillContextMenu(const THtmlElementInfo& info, const QPoint& globalPos);
  void newWindowClosed(QWidget* window);
  void saveClick();
  void cancelClick();
  void deleteClick();
  void editorMenuPopup();
  void showPictureClick();
  void setPictures();
  QString typeAheadLocate(const QString& candidate);
  QString printText(const QString& text) const;
  QString lngText(const QString& key, const QString& kind, const QString& def);

  bool m_browserAvailable = true;
  TEditorMode m_mode = TEditorMode::emBrowse;
  TEmbeddedWB* m_browser = nullptr;
  std::unique_ptr<TNuvaHtmlDocument> m_document;
  TfrmEditorToolbox* m_toolbox = nullptr;
  TEditorBrowse* m_browse = nullptr;
  QActionGroup* m_modeGroup = nullptr;
  QActionGroup* m_filterGroup = nullptr;
  bool m_analysed = false;
  QString m_lastHost;
  QString m_typeAhead;
  qint64 m_lastTypeAhead = 0;
  QString m_selectedText;
  QPointer<TNuvaHtmlElement> m_contextElement;
  bool m_loadFailed = false;
  QString m_loadError;
  QList<QPointer<QWidget>> m_popups;
  bool m_toolboxPlaced = false;
  // While the tool window shows, the program's boxes open over it; the
  // window they opened over before.
  bool m_dialogsOverToolbox = false;
  QPointer<QWidget> m_dialogOwner;
};

// The engine box: the engines of the shared engine cursor, in its order and
// under its filter, each with its picture; "--" while no engine is chosen.
// The list is read again from the table when it changed and the box needs
// it (dropped down, or positioned on an engine).
class TEngineBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TEngineBox(TFrameEditor* frame, QWidget* parent = nullptr);
  // Follows the data module's engine cursor from now on (again after the
  // data module was made anew); the rows are read again at once.
  void BindTable();
  // The cursor's record number of an entry of the box; -1 for none.
  int RecordOf(int index) const;
  // Reads the rows of the engine cursor again when they may have changed.
  void Refresh(bool force = false);
  // Shows the engine of that name (the first of it); "--" when it is not in
  // the list.
  void ShowEngine(const QString& name);
  // Shows the engine with that id; "--" when it is not in the list.
  void ShowEngineId(int id);
  void ShowNone();
  // Points at the engine with that id in the open list, without choosing it.
  void Highlight(int id);
  // The id of the engine shown; 0 for "--".
  int ChosenId() const;
  bool DroppedDown() const { return m_droppedDown; }
  void showPopup() override;
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static constexpr int kRecordRole = Qt::UserRole + 1;
  static constexpr int kIdRole = Qt::UserRole + 2;
  void tableChanged();

  TFrameEditor* m_frame;
  bool m_dirty = true;
  bool m_droppedDown = false;
  bool m_refreshQueued = false;
  QPointer<QObject> m_bound;
  QMetaObject::Connection m_dataChanged;
  QMetaObject::Connection m_stateChanged;
};
