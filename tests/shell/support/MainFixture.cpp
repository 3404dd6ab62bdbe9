/*
 * Provides fake page windows that carry the menus, tool bars and buttons, named as the real pages
 * name them, and count what the main window asks of them. The MainFixture constructor installs the
 * shipped database and resets the global page factory. It then fills each page creator not already
 * set with a fake that records its pointer, and hooks the update centre to a recording fake.
 * create builds the start-up module, main window, data module and splash, then opens the tables
 * and makes the pages. destroy tears these down in reverse, after every modal watch has ended.
 */
#include "MainFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QtTest>

#include "DataNuva.h"
#include "HptMod.h"
#include "Main.h"
#include "Splash.h"

namespace {
QMenu* makeMenu(QWidget* parent, const QString& name, const QString& title, int group) {
  auto* m = new QMenu(title, parent);
  m->setObjectName(name);
  // GroupIndex orders the page's menu among the main window's own; the "Entry" item keeps the menu
  // from being empty.
  m->setProperty("GroupIndex", group);
  m->setProperty("Tag", 1);  // the page translates it, not the main window
  m->addAction("Eintrag");
  return m;
}
QIcon picture(const QColor& colour) {
  // A 20-by-20 single-colour icon, matching the tool bars' icon size.
  QPixmap p(20, 20);
  p.fill(colour);
  return QIcon(p);
}
// A tool bar as the pages build theirs: buttons with pictures and hints
// (tool buttons named after their actions), boxes where the page has them.
QToolBar* makeBar(QWidget* parent, const QString& name, const QString& title) {
  auto* bar = new QToolBar(title, parent);
  bar->setObjectName(name);
  bar->setIconSize(QSize(20, 20));
  return bar;
}
QAction* addButton(QToolBar* bar, const QString& name, const QString& hint, QMenu* dropDown = nullptr) {
  // The hue comes from the name's hash modulo 360, so buttons get distinct colours without a
  // colour table.
  QAction* a = bar->addAction(picture(QColor::fromHsv(qHash(name) % 360, 160, 200)), hint);
  a->setObjectName(name);
  a->setToolTip(hint);
  if (dropDown) a->setMenu(dropDown);
  // The tool button behind the action is named name+"Button" so tests can find the widget as well
  // as the action.
  if (QWidget* w = bar->widgetForAction(a)) w->setObjectName(name + "Button");
  return a;
}
QComboBox* addBox(QToolBar* bar, const QString& name, int width, bool editable) {
  auto* box = new QComboBox(bar);
  box->setObjectName(name);
  box->setEditable(editable);
  box->setMinimumWidth(width);
  // The box gets a single placeholder item.
  box->addItem("--");
  bar->addWidget(box);
  return box;
}
}  // namespace

FakeEntry::FakeEntry(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("frmEintragsdaten");
  menu = makeMenu(w, "MenuPrjData", "&Projektdaten", 1);
  // The meta-tag import: one drop-down button with its caption.
  meta = makeBar(w, "metaToolbar", "Meta-Tag Import");
  // The meta-tag button shows its caption beside the picture, with a drop-down of two sources.
  meta->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* from = new QMenu(w);
  from->addAction("Lokal");
  from->addAction("Internet");
  addButton(meta, "btnMetaImport", "Meta-Tag Import", from);
}

FakeSubmission::FakeSubmission(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("frmSubmission");
  menu = makeMenu(w, "MenuSubmission", "&Eintragen", 2);
}

FakeReport::FakeReport(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("frmReport1");
  menu = makeMenu(w, "ReportMenu", "&Bericht", 4);
}

void FakeReport::ShowHTMLMenu() {
  ++menuBuilds;
  // Reads the current project's id and run number from PrjTbl, so the project table must be open.
  // The fake records them as the last project and run.
  lastProject = Data->PrjTbl->fieldByName("PrjInd")->asInteger();
  lastRun = Data->PrjTbl->fieldByName("PrjCou")->asInteger();
  view = TReportType::rtMenu;
}

FakeEditor::FakeEditor(QWidget* parent) : w(new QWidget(parent)) {
  w->setObjectName("FrameEditor");
  menu = makeMenu(w, "EditorMenu", "&Editor", 5);
  // The engine box with its navigation, filter and manual mark.
  machine = makeBar(w, "ToolbarMachine", "Maschinenauswahl");
  for (const char* b : {"ButtonFirst", "ButtonPrior", "ButtonNext", "ButtonLast"}) addButton(machine, b, b);
  addBox(machine, "DBLookupComboMachine", 220, true);
  // The filter button carries an empty drop-down menu.
  addButton(machine, "ToolbarButton971", "Suchmaschinenfilter und -sortierung", new QMenu(w));
  // The manual mark is a checkable button.
  addButton(machine, "btnManual", "Suchmaschine als manuell eingetragen markieren")->setCheckable(true);
  save = makeBar(w, "ToolbarSave", "Suchmaschinen speichern");
  for (const char* b : {"ButtonSave", "ButtonCancel", "ButtonDelete", "LockUpdBtn", "FreeUpdBtn"})
    addButton(save, b, b);
  // The address bar stays in the editor's own dock.
  url = makeBar(w, "ToolbarUrl", "Url");
  url->addWidget(new QLabel(" Url: ", url));
  addBox(url, "ComboBoxUrl", 300, true);
}

MainFixture::MainFixture(bool programPages) {
  dir.installDefaultDatabase();
  TMainPageFactory& f = MainPageFactory();
  // The factory is reset first so that creators left by an earlier fixture, whose lambdas capture
  // that fixture, are not used. Real pages go in next, and fakes fill only what is still empty.
  f = TMainPageFactory{};
  if (programPages) InstallProgramPages();
  if (!f.entry) f.entry = [this](QWidget* p) { return entry = new FakeEntry(p); };
  if (!f.engines) f.engines = [this](QWidget* p) { return engines = new FakeEngines(p); };
  if (!f.submission) f.submission = [this](QWidget* p) { return submission = new FakeSubmission(p); };
  if (!f.report) f.report = [this](QWidget* p) { return report = new FakeReport(p); };
  if (!f.editor) f.editor = [this](QWidget* p) { return editor = new FakeEditor(p); };
  // Points the program's update centre at the recording fake until the destructor clears it.
  UpdateCentre() = &centre;
}

MainFixture::~MainFixture() {
  destroy();
  // The factory and the update centre are cleared after destroy, because their lambdas and pointer
  // refer to this fixture.
  MainPageFactory() = TMainPageFactory{};
  UpdateCentre() = nullptr;
}

void MainFixture::create(const QStringList& commandLine) {
  // The start-up data module comes first; the main window and the data module are built after it.
  auto* hpt = new THptDM;
  QVERIFY(hpt->DataModuleCreate());
  main = new TfrmMain;
  main->CommandLine = commandLine;
  DialogService::instance().setParentWindow(main);
  new TData;
  // The splash is shown while the tables open.
  frmSplash = new TfrmSplash(Data);
  frmSplash->show();
  QVERIFY(Data->OpenTables());
  main->CreatePageWindows();
}

void MainFixture::show() {
  main->show();
  QVERIFY(QTest::qWaitForWindowExposed(main));
  // QTRY_VERIFY polls until the main window's first activation has run.
  QTRY_VERIFY(!main->FFirstActivate);
  QCoreApplication::processEvents();
}

bool MainFixture::close() {
  // With no main window there is nothing to close, which counts as closed.
  if (!main) return true;
  main->close();
  return main->isHidden();
}

void MainFixture::destroy() {
  // A window the test waited for and never got fails it here; the watch
  // stops before the windows it could answer go.
  ModalWatch::endAll();
  // The splash goes first, then the page windows, then the data module, then the main window.
  // HptDM is freed last.
  delete frmSplash;
  frmSplash = nullptr;
  if (main) main->ReleasePageWindows();
  delete Data;
  DialogService::instance().setParentWindow(nullptr);
  delete main;
  main = nullptr;
  delete HptDM;
}

ModalWatch MainFixture::onWindow(const QString& objectName, std::function<void(QWidget*)> action,
                                 std::source_location where) {
  return ModalWatch::forName(objectName, std::move(action), where);
}

int MainFixture::addProject(const QString& name) {
  TdbTable* p = Data->PrjHlpTbl;
  if (!p->active()) p->open();
  p->last();
  // The new id follows the last row's PrjInd, or is 1 on an empty table; a last id of 3 gives 4.
  const int id = p->isEmpty() ? 1 : p->fieldByName("PrjInd")->asInteger() + 1;
  p->append();
  p->fieldByName("PrjInd")->setAsInteger(id);
  p->fieldByName("PrjNam")->setAsString(name);
  p->post();
  Data->PrjTbl->refresh();
  return id;
}

QStringList MainFixture::menuTitles() const {
  QStringList out;
  for (QAction* a : main->menuBar()->actions())
    if (a->isVisible()) out << a->text().remove('&');
  return out;
}
