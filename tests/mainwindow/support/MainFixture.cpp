/*
 * Runs the real main window on fake pages. The constructor installs a default database, points the
 * page factory at lambdas that build the fakes and keep pointers to them, and registers the
 * fixture's update centre; the destructor undoes all three after destroy. create builds the data
 * modules, main window and splash in a fixed order and opens the tables. show waits for the first
 * activation, and destroy frees everything again. The helpers wait for a window, append a project
 * and list menu titles.
 */
#include "MainFixture.h"

#include <QAction>
#include <QMenuBar>
#include <QtTest>

#include "DataNuva.h"
#include "HptMod.h"
#include "Main.h"
#include "Splash.h"

namespace {
// Each menu gets one entry and carries GroupIndex and Tag as dynamic properties.
QMenu* makeMenu(QWidget* parent, const QString& name, const QString& title, int group) {
  auto* m = new QMenu(title, parent);
  m->setObjectName(name);
  m->setProperty("GroupIndex", group);
  m->setProperty("Tag", 1);  // the page translates it, not the main window
  m->addAction("Eintrag");
  return m;
}
QToolBar* makeBar(QWidget* parent, const QString& name) {
  auto* bar = new QToolBar(name, parent);
  bar->setObjectName(name);
  bar->addAction(name);
  return bar;
}
}  // namespace

FakeEntry::FakeEntry(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("frmEintragsdaten");
  menu = makeMenu(w, "MenuPrjData", "&Projektdaten", 1);
  meta = makeBar(w, "metaToolbar");
}

FakeSubmission::FakeSubmission(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("frmSubmission");
  menu = makeMenu(w, "MenuSubmission", "&Eintragen", 2);
}

FakeReport::FakeReport(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("frmReport1");
  menu = makeMenu(w, "ReportMenu", "&Bericht", 4);
}

// Records which project and run the menu was built for, read from PrjTbl's current row, so tests
// can check them.
void FakeReport::ShowHTMLMenu() {
  ++menuBuilds;
  lastProject = Data->PrjTbl->fieldByName("PrjInd")->asInteger();
  lastRun = Data->PrjTbl->fieldByName("PrjCou")->asInteger();
  view = TReportType::rtMenu;
}

FakeEditor::FakeEditor(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("FrameEditor");
  menu = makeMenu(w, "EditorMenu", "&Editor", 5);
  machine = makeBar(w, "ToolbarMachine");
  save = makeBar(w, "ToolbarSave");
  url = makeBar(w, "ToolbarUrl");
}

MainFixture::MainFixture() {
  dir.installDefaultDatabase();
  TMainPageFactory& f = MainPageFactory();
  // Each lambda stores the fake in the fixture as well as returning it, so tests reach the page
  // once the main window has asked for it.
  f.entry = [this](QWidget* p) { return entry = new FakeEntry(p); };
  f.engines = [this](QWidget* p) { return engines = new FakeEngines(p); };
  f.submission = [this](QWidget* p) { return submission = new FakeSubmission(p); };
  f.report = [this](QWidget* p) { return report = new FakeReport(p); };
  f.editor = [this](QWidget* p) { return editor = new FakeEditor(p); };
  UpdateCentre() = &centre;
}

MainFixture::~MainFixture() {
  destroy();
  // Later tests get a default factory and no update centre.
  MainPageFactory() = TMainPageFactory{};
  UpdateCentre() = nullptr;
}

// The order matters: HptDM first, then the main window, which becomes the dialog parent, then
// TData and the splash fed by its progress. A failing QVERIFY returns from create early.
void MainFixture::create(const QStringList& commandLine) {
  auto* hpt = new THptDM;
  QVERIFY(hpt->DataModuleCreate());
  main = new TfrmMain;
  main->CommandLine = commandLine;
  DialogService::instance().setParentWindow(main);
  // The object is reached afterwards only through the global Data, which destroy deletes.
  new TData;
  frmSplash = new TfrmSplash(&Data->OnProgress);
  frmSplash->show();
  QVERIFY(Data->OpenTables());
  main->CreatePageWindows();
}

void MainFixture::show() {
  main->show();
  QVERIFY(QTest::qWaitForWindowExposed(main));
  // Retries until the main window's first activation has run, or the default time-out expires.
  QTRY_VERIFY(!main->FFirstActivate);
  QCoreApplication::processEvents();
}

// Returns true when there is no window. Otherwise it returns false if the close was refused and
// the window stayed visible.
bool MainFixture::close() {
  if (!main) return true;
  main->close();
  return main->isHidden();
}

// The splash goes first, and page windows are released while Data still exists. The dialog parent
// is cleared before the main window it points to is deleted, and HptDM is deleted last.
void MainFixture::destroy() {
  delete frmSplash;
  frmSplash = nullptr;
  if (main) main->ReleasePageWindows();
  delete Data;
  DialogService::instance().setParentWindow(nullptr);
  delete main;
  main = nullptr;
  delete HptDM;
}

void MainFixture::onWindow(const QString& objectName, std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  // The counter lives on the heap because the lambda copies its captures and must share one count
  // across timeouts.
  auto* tries = new int(0);
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == objectName && w->isVisible()) {
        timer->stop();
        timer->deleteLater();
        delete tries;
        action(w);
        return;
      }
    }
    // After 200 misses at 20 ms, about four seconds, the timer stops and action is never called.
    if (++*tries > 200) {
      timer->stop();
      timer->deleteLater();
      delete tries;
    }
  });
  timer->start(20);
}

int MainFixture::addProject(const QString& name) {
  TdbTable* p = Data->PrjHlpTbl;
  if (!p->active()) p->open();
  p->last();
  // The next id follows the last row's PrjInd: 4 gives 5, and an empty table gives 1.
  const int id = p->isEmpty() ? 1 : p->fieldByName("PrjInd")->asInteger() + 1;
  p->append();
  p->fieldByName("PrjInd")->setAsInteger(id);
  p->fieldByName("PrjNam")->setAsString(name);
  p->post();
  // PrjTbl is refreshed so the main data module sees the row added through the helper table.
  Data->PrjTbl->refresh();
  return id;
}

QStringList MainFixture::menuTitles() const {
  QStringList out;
  for (QAction* a : main->menuBar()->actions())
    if (a->isVisible()) out << a->text().remove('&');
  return out;
}
