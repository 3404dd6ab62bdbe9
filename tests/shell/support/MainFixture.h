#pragma once

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <memory>

#include "MainPages.h"
#include "ModalWatch.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"

class TfrmMain;

// Page windows for tests: each brings the menus and tool bars its real
// window will bring, and records what the main window asked of it.
struct FakeEntry : TEntryPageLink {
  explicit FakeEntry(QWidget* parent);
  QWidget* widget() override { return w; }
  QList<QMenu*> menus() override { return {menu}; }
  QToolBar* metaToolbar() override { return meta; }
  void LoadPrjSelections() override { ++loads; }
  void SetPrjFields() override { ++sets; }
  void ClearPrjFields() override { ++clears; }
  QString UrlText() override { return url; }
  bool FormKeyDown(QKeyEvent*) override {
    ++keys;
    return true;
  }
  QWidget* w;
  QMenu* menu;
  QToolBar* meta;
  QString url;
  int loads = 0, sets = 0, clears = 0, keys = 0;
};

struct FakeEngines : TEngineListLink {
  explicit FakeEngines(QWidget* parent) : w(new QWidget(parent)) { w->setObjectName("frmSuchmaschinen"); }
  QWidget* widget() override { return w; }
  void SetSelectByResultEnabled(bool on) override { byResult = on; }
  QWidget* w;
  bool byResult = false;
};

struct FakeSubmission : TSubmissionLink {
  explicit FakeSubmission(QWidget* parent);
  QWidget* widget() override { return w; }
  QList<QMenu*> menus() override { return {menu}; }
  bool QueueProcessing() override {
    ++looks;
    return running;
  }
  void ButtonStartClick() override { ++starts; }
  // Cancelling ends the run a little later, as the queue does.
  void ButtonCancelClick() override {
    ++cancels;
    QTimer::singleShot(stopAfter, w, [this] {
      running = false;
      // The end of a run gives the controls back, as the page's does.
      if (OnEnableControls) OnEnableControls(true);
    });
  }
  QWidget* w;
  QMenu* menu;
  bool running = false;
  int stopAfter = 50;  // ms from the cancel to the end of the run
  int starts = 0, cancels = 0, looks = 0;
};

struct FakeReport : TReportLink {
  explicit FakeReport(QWidget* parent);
  QWidget* widget() override { return w; }
  QList<QMenu*> menus() override { return {menu}; }
  TReportType CurrentReport() override { return view; }
  int SiteCount() override { return sites; }
  int CurrentSite() override { return site; }
  void SetCurrentSite(int s) override { site = s; }
  // Builds the start view of the current project's last run.
  void ShowHTMLMenu() override;
  int LastProjectId() override { return lastProject; }
  int LastSubmissionId() override { return lastRun; }
  void ShowDetailReport(TReportType) override { ++details; }
  QWidget* w;
  QMenu* menu;
  TReportType view = TReportType::rtNone;
  int sites = 0, site = 0, menuBuilds = 0, details = 0, lastProject = -1, lastRun = -1;
};

struct FakeEditor : TEditorLink {
  explicit FakeEditor(QWidget* parent);
  QWidget* widget() override { return w; }
  QList<QMenu*> menus() override { return {menu}; }
  QToolBar* ToolbarMachine() override { return machine; }
  QToolBar* ToolbarSave() override { return save; }
  QToolBar* ToolbarUrl() override { return url; }
  bool BrowserAvailable() override { return browser; }
  bool Offline() override { return offline; }
  void SetOffline(bool on) override { offline = on; }
  void LoadAddress(const QString& a) override { loaded = a; }
  void HideToolbox() override { ++hides; }
  void ToggleBrowseEdit() override { ++toggles; }
  void CheckManualFilter() override { ++manualFilters; }
  QWidget* w;
  QMenu* menu;
  QToolBar* machine;
  QToolBar* save;
  QToolBar* url;
  bool browser = true;
  bool offline = false;
  QString loaded;
  int hides = 0, toggles = 0, manualFilters = 0;
};

// An update centre that records its openings.
struct FakeUpdateCentre : TUpdateCentreLink {
  bool Show(QWidget*, bool categoryMode, bool* pending) override {
    ++shows;
    if (categoryMode) ++categoryShows;
    *pending = programUpdate;
    return true;
  }
  int shows = 0, categoryShows = 0;
  bool programUpdate = false;
};

// The main program as its program block builds it, on a temporary program
// folder with the shipped database, with the fake pages above.
class MainFixture {
 public:
  // With programPages, the pages are the program's own windows
  // (InstallProgramPages) where it has them, the fakes below only in place
  // of those it does not have yet; the fake pointers of real pages stay
  // null.
  explicit MainFixture(bool programPages = false);
  ~MainFixture();

  // Creates the start-up data module, the main window (with this command
  // line), the data module, opens the tables and makes pages 0 and 1.
  void create(const QStringList& commandLine = {});
  // Shows the window and waits for its first activation to be done.
  void show();
  // Closes the window; true when it closed.
  bool close();
  // Frees everything in reverse order.
  void destroy();

  // Runs action on the first visible top-level window of that object name
  // as soon as it shows (a modal dialog), and closes the window after the
  // action on every path (see ModalWatch). Check ran() right after the call
  // that shows the window; a watch still waiting when the fixture is
  // destroyed fails the test.
  static ModalWatch onWindow(const QString& objectName, std::function<void(QWidget*)> action,
                             std::source_location where = std::source_location::current());

  // Adds a project row; returns its id.
  int addProject(const QString& name);
  // The menu bar's titles, in order, without "&".
  QStringList menuTitles() const;

  TempProgramFolder dir;
  ScriptedDialogs dialogs;
  FakeUpdateCentre centre;
  TfrmMain* main = nullptr;
  FakeEntry* entry = nullptr;
  FakeEngines* engines = nullptr;
  FakeSubmission* submission = nullptr;
  FakeReport* report = nullptr;
  FakeEditor* editor = nullptr;
};
