#pragma once

// The program's main window with its pages, menus, tool bars and status bar.
//
// The header is long because it is the window's one object: menus, tool bars,
// page switching and project commands live in MainMenus, MainPageSwitch and
// MainProjectCommands, and all of them share the members declared here.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "MainPages.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDBNavigator97;

// The host of the tool-bar dock and the pages: a main window of its own
// inside the main window, so that hiding it hides pages and tool bars
// together while each tool bar keeps its own shown state.
class TPageArea : public QMainWindow {
  Q_OBJECT
 public:
  explicit TPageArea(QWidget* parent);
  // The dock's popup menu.
  std::function<QMenu*()> makePopup;

 protected:
  QMenu* createPopupMenu() override;
};

// The main window: five pages, the main menu with the active page's menus
// merged in, the tool bars of the page, the status bar and the caption on
// the current project; the program's start-up choice at its first showing
// and its close with the settings and tool-bar positions. Creation,
// start-up and close are in Main.cpp; the menus, tool bars and status bar in
// MainMenus.cpp; the page switching in MainPageSwitch.cpp; the project
// commands in MainProjectCommands.cpp.
class TfrmMain : public QMainWindow {
  Q_OBJECT
  Q_PROPERTY(int Tag READ tag WRITE setTag)

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The windows of pages 0 and 1, made after the tables are open; freed
  // again before the data module goes.
  void CreatePageWindows();
  void ReleasePageWindows();

  // ---- layout
  TPageArea* Panel1 = nullptr;
  QTabWidget* Page = nullptr;
  QWidget* tsEintragsformular = nullptr;
  QWidget* tsEngines = nullptr;
  QWidget* tsStart = nullptr;
  QWidget* tsReport = nullptr;
  QWidget* tsEditor = nullptr;

  QToolBar* ProjectToolbar = nullptr;
  QAction* btnNewProject = nullptr;
  QAction* btnOpen = nullptr;
  QAction* btnSave = nullptr;
  QToolBar* EngineToolbar = nullptr;
  TDBNavigator97* DBNavigator = nullptr;
  QToolBar* ReportToolbar = nullptr;
  QAction* btnRptEMail = nullptr;
  QAction* tbbPrintSetup = nullptr;
  QAction* tbbPrint = nullptr;
  QSpinBox* SpinPageNumber = nullptr;
  QAction* SpinPageNumberAction = nullptr;
  QToolBar* HelpToolbar = nullptr;
  QAction* btnPreferences = nullptr;
  QAction* btnInfo = nullptr;
  QAction* btnHomepage = nullptr;
  QAction* btnHelp = nullptr;
  QAction* btnClose = nullptr;

  QLabel* StatusPanel0 = nullptr;
  QProgressBar* StatusPanel1 = nullptr;
  QLabel* StatusPanel2 = nullptr;

  QMenu* menDatei = nullptr;
  QAction* menNewProject = nullptr;
  QAction* menOpenProject = nullptr;
  QMenu* menExport = nullptr;
  QAction* menExportToASCII = nullptr;
  QAction* menSaveAllProjectsCSV = nullptr;
  QMenu* menImport = nullptr;
  QAction* menImportFromASCII = nullptr;
  QAction* AlleProjekteausTextdatei1 = nullptr;
  QAction* menImportSep = nullptr;
  QAction* menImportNuva2000 = nullptr;
  QAction* menImportNuva2000All = nullptr;
  QAction* menSave = nullptr;
  QAction* menSaveAs = nullptr;
  QAction* men_RenameProjekt = nullptr;
  QAction* menDeleteProject = nullptr;
  QAction* men_MetaTagWizard = nullptr;
  QAction* menExit = nullptr;
  QMenu* menAnsicht = nullptr;
  QAction* menViewPage[5] = {};
  QMenu* Optionen1 = nullptr;
  QAction* menPreferences = nullptr;
  QAction* menUpdate = nullptr;
  QMenu* menLanguage = nullptr;
  QAction* menSelectLanguage = nullptr;
  QAction* menCountryCodes = nullptr;
  QAction* menCategoryCodes = nullptr;
  QMenu* menHelp = nullptr;
  QAction* menHelpTopic = nullptr;
  QAction* menHelpContents = nullptr;
  QAction* menHomepage = nullptr;
  QAction* menFAQ = nullptr;
  QAction* menReleaseInfo = nullptr;
  QAction* menInfo = nullptr;

  // The dock's popup menu entries.
  QMenu* PopupToolbar = nullptr;
  QAction* popProjects = nullptr;
  QAction* popMetaImport = nullptr;
  QAction* popReports = nullptr;
  QAction* popEngines = nullptr;

  // ---- pages
  TEntryPageLink* entryPage() const { return m_entry.get(); }
  TEngineListLink* engineList() const { return m_engines.get(); }
  TSubmissionLink* submission() const { return m_submission.get(); }
  TReportLink* report() const { return m_report.get(); }
  TEditorLink* editor() const { return m_editor.get(); }

  // ---- state
  bool FUpdatePending = false;
  bool FStartDone = false;
  bool FFirstShow = true;
  bool FFirstActivate = true;
  bool PageAreaVisible() const;
  void SetPageAreaVisible(bool on);

  // The command line (the program's arguments after its name).
  QStringList CommandLine;

  int tag() const { return 1; }
  void setTag(int) {}

  // ---- handlers
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormCloseQuery(bool& CanClose);
  void FormClose();
  void GetAllLngText();
  void StartUpdateHelper();

  void UpdateMenu();
  void PageChange();
  void SetPage(int index);
  // Shows a page without running the page-change handler.
  void ShowPageDirect(int index);

  void ProjectDataChange();
  void ReportStatusChanged();
  void MachineRepair();
  void SubmissionEnableControls(bool AEnable);
  // A close asked during a run cancelled the run; the window closes when
  // the run has ended.
  bool ClosingAfterRun() const { return m_closeAfterRun; }
  void StartManualSubmission();

  void menAnsichtClick();
  void Optionen1Click();
  void menHelpClick();
  void PopupToolbarPopup();

  // ---- project commands used at start-up and close
  bool SaveProjectChanges();
  void btnNewProjectClick();
  void btnOpenClick();
  void btnPreferencesClick();
  void menUpdateClick();
  void WMStartProject();
  // The File menu's project commands.
  void btnSaveClick();
  void menSaveAsClick();
  void men_RenameProjektClick();
  void menDeleteProjectClick();
  void menDateiClick();
  // A history entry: the project of id tag; entry is the history's text,
  // which goes from the history when its project no longer exists.
  void PrjHistoryClick(int tag, const QString& entry = {});
  void men_MetaTagWizardClick();
  void menExportToASCIIClick();
  void menImportFromASCIIClick();
  void menSaveAllProjectsCSVClick();
  void AlleProjekteausTextdatei1Click();
  // After an import: a project that sends with a sender address while none
  // is ticked. With the question the user may tick one in the preferences;
  // otherwise (and without the question) the project sends with its own
  // address from then on.
  void SpamFlagCheck(bool ask);
  // The entries of the File menu before the project history.
  static constexpr int kFixedFileEntries = 12;
  void btnInfoClick();
  // F1 and the menu's help entry: the manual's section of the page shown,
  // its start while no project is open.
  void ShowPageHelp();
  void MainLaunchBrowserUrl(int which);
  void StatusPanel0Click();

  // Places the window whole on its screen (shrunk where the screen is
  // smaller), centred; done at the first showing.
  void PlaceOnScreen();
  // Where a window of this client geometry goes with this frame in the
  // available area: its client geometry, shrunk to fit and centred.
  static QRect FitOnScreen(const QRect& window, const QMargins& frame, const QRect& available);

  // The page menus currently merged into the main menu.
  QList<QMenu*> MergedMenus() const { return m_merged; }
  // Where the window's first-activation work would have gone on (tests).
  bool TerminateRequested() const { return m_terminate; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildPages();
  void BuildToolbars();
  void BuildStatusBar();
  void mergeMenus(TMainPage* page, bool merge);
  QList<QToolBar*> storedToolbars() const;
  void placePageWidget(QWidget* tab, QWidget* content);
  bool showUpdateCentre(bool categoryMode);
  void firstActivation();
  void prepareToolboxAfterPaint();
  void activateAfterPaint();
  int currentProjectId() const;
  QString currentProjectName() const;
  bool locateProjectByName(const QString& name);
  void showCommandLineProject();
  bool locateProjectById(int id);
  // The host part of the address on the entry page (the name proposed for
  // a project still called "Projekt...").
  QString urlHost() const;
  // The save question for a modified project: Yes stores the page's edits
  // (asking a name for a default-named project when askName), No discards
  // them from record and page; false on Cancel.
  bool saveOrDiscardEdits(bool askName);
  void connectProjectCommands();
  void SpinPageNumberChange(int value);
  // A page whose browser cannot start: back to page 0 and a box with text
  // (after the program's title) and the reason.
  void browserMissing(const QString& text, const QString& why);
  void closeAfterRun();

  std::unique_ptr<TEntryPageLink> m_entry;
  std::unique_ptr<TEngineListLink> m_engines;
  std::unique_ptr<TSubmissionLink> m_submission;
  std::unique_ptr<TReportLink> m_report;
  std::unique_ptr<TEditorLink> m_editor;
  QList<QMenu*> m_merged;
  bool m_pageChangeAttached = false;
  bool m_startDialogCreated = false;
  bool m_terminate = false;
  bool m_closing = false;
  bool m_closeAfterRun = false;
  QMetaObject::Connection m_projectDataChange;
  bool m_activationQueued = false;
  // The first activation and the editor's tool window wait for the
  // window's first paint.
  bool m_activationAfterPaint = false;
  bool m_toolboxAfterPaint = false;
  bool m_placed = false;
  // The widget that had the focus last, and the one to get it back when
  // the window system window is made anew.
  QPointer<QWidget> m_lastFocus;
  QPointer<QWidget> m_focusBeforeRecreate;
};

// The main window of the running program.
extern TfrmMain* frmMain;
