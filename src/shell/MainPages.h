#pragma once

// MainPages: the interfaces through which the main window reaches the windows
// on its five pages (entry data, engine list, start, reports, editor) and the
// update centre, without knowing those windows themselves.

#include <QList>
#include <QString>
#include <functional>

#include "NuvaTypes.h"

class QKeyEvent;
class QMenu;
class QToolBar;
class QWidget;
class TdbDataSource;
class TdbTable;

// What the main window asks of the windows on its five pages. Each page's
// window is reached through one of these; a window that is not part of the
// program yet is stood in for by an empty page of the right name
// (PlaceholderPages), so that the real window plugs in later by an adapter
// of its own.
//
// A page may bring menus: top-level menus merged into the main menu while
// the page is active, ordered by their "GroupIndex" property (1 to 6).

class TMainPage {
 public:
  virtual ~TMainPage() = default;
  // The window shown on the page.
  virtual QWidget* widget() = 0;
  virtual QList<QMenu*> menus() { return {}; }
  // The windows of pages 2 to 4 are made with the main window, before the
  // data module and before the settings are read; the main window calls
  // this once both are there, so that a page binds to them then.
  virtual void BindData() {}
  // The preferences dialog has closed: a page takes the settings it uses.
  virtual void SettingsChanged() {}
};

// Page 0: the project's entry data.
class TEntryPageLink : public TMainPage {
 public:
  // The entry page's own tool bar ("metaToolbar"); nullptr when none.
  virtual QToolBar* metaToolbar() { return nullptr; }
  virtual void LoadPrjSelections() {}
  virtual void SetPrjFields() {}
  virtual void ClearPrjFields() {}
  // The project's address as typed on the page.
  virtual QString UrlText() { return {}; }
  // The address box takes no typing while a project is being opened.
  virtual void SetUrlReadOnly(bool) {}
  // When the address box has the focus, the focus goes to the title (which
  // runs what leaving the address does).
  virtual void LeaveUrlField() {}
  // The spam-filter check box after the sender addresses changed: checked
  // only for a project that uses them and while ticked addresses exist,
  // enabled while they exist.
  virtual void RefreshSpamMail() {}
  // Keys reach the page first while it is active; true when it used the key.
  virtual bool FormKeyDown(QKeyEvent*) { return false; }
  // The page's own cursors on "Cat.dat" (countries, languages), which the
  // update centre closes and opens again; the page comes back to the
  // project's rows when they open. nullptr when none.
  virtual TdbTable* CatCtrSelTbl() { return nullptr; }
  virtual TdbTable* CatLngSelTbl() { return nullptr; }
};

// Page 1: the engine list.
class TEngineListLink : public TMainPage {
 public:
  // The list's data source, for the navigator bar.
  virtual TdbDataSource* DataSource() { return nullptr; }
  // The button that selects engines by the result of the last run.
  virtual void SetSelectByResultEnabled(bool) {}
  // Selects every engine (the list's "Alle" button).
  virtual void SelectAll() {}
  // Raised after the engine cursor was moved to an engine to repair.
  TNotifyEvent OnRepair;
  // The list's own two cursors on the engine table: the one its grid shows
  // and the one of its bulk walks. Whoever replaces the engine table closes
  // both before and opens them again after; the list follows.
  virtual TdbTable* EngineCursor() { return nullptr; }
  virtual TdbTable* SelectionCursor() { return nullptr; }
};

// Page 2: start and progress of a run.
class TSubmissionLink : public TMainPage {
 public:
  virtual bool QueueProcessing() { return false; }
  virtual int Channels() { return m_channels; }
  virtual void SetChannels(int channels) { m_channels = channels; }
  virtual void SetFastSubmission(bool on) { m_fast = on; }
  virtual bool FastSubmission() { return m_fast; }
  virtual void ButtonStartClick() {}
  virtual void ButtonCancelClick() {}
  TEnableControlsEvent OnEnableControls;
  TNotifyEvent OnManualSubmission;

 private:
  int m_channels = 21;
  bool m_fast = false;
};

// Page 3: the report manager.
class TReportLink : public TMainPage {
 public:
  virtual TReportType CurrentReport() { return TReportType::rtNone; }
  virtual int LastProjectId() { return -1; }
  virtual int LastSubmissionId() { return -1; }
  virtual int SiteCount() { return 0; }
  virtual int CurrentSite() { return 0; }
  virtual void SetCurrentSite(int) {}
  virtual void ShowHTMLMenu() {}
  virtual void ShowDetailReport(TReportType) {}
  virtual void SendReport() {}
  // Prints the shown page, with or without the print dialog.
  virtual void Print(bool withDialog) { (void)withDialog; }
  virtual bool BrowserVisible() { return false; }
  virtual void FocusDocument() {}
  // Whether the page's browser can start; why not (German, for the box),
  // empty when it can or the reason is not known.
  virtual bool BrowserAvailable() { return true; }
  virtual QString BrowserRefusal() { return {}; }
  TNotifyEvent OnStatuschanged;
  TNotifyEvent OnMachineRepair;
};

// Page 4: the editor and manual submission.
class TEditorLink : public TMainPage {
 public:
  virtual QToolBar* ToolbarMachine() { return nullptr; }
  virtual QToolBar* ToolbarSave() { return nullptr; }
  virtual QToolBar* ToolbarUrl() { return nullptr; }
  virtual bool BrowserAvailable() { return true; }
  // Why the browser cannot start (German, for the box); empty when it can
  // or the reason is not known.
  virtual QString BrowserRefusal() { return {}; }
  virtual bool ManualStateChanged() { return false; }
  virtual void SetManualStateChanged(bool) {}
  virtual bool HasDocument() { return false; }
  virtual void ShowWelcomePage() {}
  virtual bool BrowserVisible() { return false; }
  virtual void FocusDocument() {}
  // The address box gets the focus (the page has just been opened).
  virtual void FocusAddress() {}
  virtual void SetToolWindowVisible(bool) {}
  virtual void HideToolbox() {}
  virtual void PrepareToolbox() {}
  // Puts an address into the address box and loads it as the box's change
  // and click handlers do (selecting its engine).
  virtual void LoadAddress(const QString& url) { (void)url; }
  // Checks the engine box's filter entry "Aktuelle Auswahl (manuelle)".
  virtual void CheckManualFilter() {}
  // F12: switches between browsing and editing.
  virtual void ToggleBrowseEdit() {}
  // Before the program ends: asks about unsaved changes of the engine being
  // edited (saves or drops them); false when the user wants to stay.
  virtual bool SaveEngineChanges() { return true; }
  // The browser's offline state (this program's browser only).
  virtual bool Offline() { return false; }
  virtual void SetOffline(bool) {}
};

// Makes the windows of the pages. Pages 2 to 4 are made with the main
// window, pages 0 and 1 after the tables are open. Each function gets the
// page's parent; an empty function gives an empty page.
struct TMainPageFactory {
  std::function<TEntryPageLink*(QWidget* parent)> entry;
  std::function<TEngineListLink*(QWidget* parent)> engines;
  std::function<TSubmissionLink*(QWidget* parent)> submission;
  std::function<TReportLink*(QWidget* parent)> report;
  std::function<TEditorLink*(QWidget* parent)> editor;
};

// The factory the main window uses (the program sets it before creating the
// window; tests put windows of their own in).
TMainPageFactory& MainPageFactory();

// Puts the program's own page windows into the entries of MainPageFactory()
// that are still empty: the program block calls it before it makes the main
// window, and tests that check the window with its real pages call it too.
// Each page window of the program adds its line in ProgramPages.cpp.
void InstallProgramPages();

// The update centre, as the main window uses it.
class TUpdateCentreLink {
 public:
  virtual ~TUpdateCentreLink() = default;
  // Shows it modally; categoryMode fetches the category extension. True
  // when it closed with OK; *programUpdatePending: a program update was
  // accepted and downloaded.
  virtual bool Show(QWidget* owner, bool categoryMode, bool* programUpdatePending) = 0;
};

// The update centre the main window opens; nullptr: none in this program
// (the commands then tell the user so).
TUpdateCentreLink*& UpdateCentre();

// The project picker of the Open command: the chosen project's id, or -1
// when the user cancelled. An empty function gives the program's picker
// (TfrmProjektAuswahl).
std::function<int(QWidget* owner)>& ProjectPicker();

// The preferences dialog of the Preferences command and of
// EnsurePreferences, shown modally and freed after; true when it closed with
// OK. Empty: the program's dialog (TfrmPreferences).
std::function<bool(QWidget* owner)>& PreferencesDialog();

// The main window's Save As command, which the data module runs again when
// the user cancels a name conflict; empty: none.
std::function<void()>& SaveAsCommand();

// Used by the main window: the page windows from the factory (or empty
// pages), the project picker and the preferences dialog.
TEntryPageLink* MakeEntryPage(QWidget* parent);
TEngineListLink* MakeEngineListPage(QWidget* parent);
TSubmissionLink* MakeSubmissionPage(QWidget* parent);
TReportLink* MakeReportPage(QWidget* parent);
TEditorLink* MakeEditorPage(QWidget* parent);
int PickProject(QWidget* owner);
bool ShowPreferences(QWidget* owner);
