#include "Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "DBNav97.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "EngineDbCursors.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MainResources.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "PrgStart.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "Splash.h"
#include "TbPositions.h"
#include "exportAscii.h"

TfrmMain* frmMain = nullptr;

namespace {

const QString kFrmMain = QStringLiteral("frmMain");

template <typename T>
T* named(T* object, const QString& name, int tag = 1) {
  object->setObjectName(name);
  if (tag) object->setProperty("Tag", tag);
  return object;
}

QAction* menuAction(QMenu* menu, const QString& name, const QString& text) {
  return named(menu->addAction(text), name);
}

QString dbFolder() {
  return HptDM ? ProgramFolder::withTrailingDelimiter(HptDM->DbPath)
               : ProgramFolder::path() + QStringLiteral("DB/");
}

// The first file of a folder that is a program file of the Windows name or
// mask.
QString firstProgramFile(const QString& folder, const QString& windowsMask) {
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    if (ProgramFolder::isExecutableName(name, windowsMask)) return QDir(folder).filePath(name);
  return {};
}

}  // namespace

// ---------------------------------------------------------------- page area

TPageArea::TPageArea(QWidget* parent) : QMainWindow(parent) {
  // A main window is always made a window of its own; this one is a part.
  setWindowFlags(Qt::Widget);
  setObjectName(QStringLiteral("Panel1"));
}

QMenu* TPageArea::createPopupMenu() {
  return makePopup ? makePopup() : nullptr;
}

// ---------------------------------------------------------------- creation

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  InitMainWindowResources();
  frmMain = this;
  setObjectName(kFrmMain);
  setWindowTitle(nuvamain::ProgramTitle());
  setWindowIcon(QIcon(MainPicture(QStringLiteral("nvicon.png"))));
  resize(900, 640);
  SetMainForm(this);
  CommandLine = QCoreApplication::arguments().mid(1);

  try {
    BuildMenus();
    BuildPages();
    BuildToolbars();
    BuildStatusBar();
    connectProjectCommands();
    qApp->installEventFilter(this);
    FormCreate();
  } catch (...) {
    // A window that was never made is nobody's main window.
    qApp->removeEventFilter(this);
    if (frmMain == this) frmMain = nullptr;
    if (MainForm() == this) SetMainForm(nullptr);
    throw;
  }
}

TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  // The page windows go before the window's own widgets.
  ReleasePageWindows();
  SaveAsCommand() = nullptr;
  m_editor.reset();
  m_report.reset();
  m_submission.reset();
  if (frmMain == this) frmMain = nullptr;
  if (MainForm() == this) SetMainForm(nullptr);
}

void TfrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  menDatei = named(new QMenu(QStringLiteral("&Datei"), this), QStringLiteral("menDatei"));
  menNewProject = menuAction(menDatei, QStringLiteral("menNewProject"), QStringLiteral("&Neues Projekt"));
  menOpenProject = menuAction(menDatei, QStringLiteral("menOpenProject"), QStringLiteral("Projekt &öffnen"));
  menExport = named(menDatei->addMenu(QStringLiteral("Export")), QStringLiteral("menExport"));
  menExportToASCII =
      menuAction(menExport, QStringLiteral("menExportToASCII"), QStringLiteral("Projekt in Textdatei"));
  menSaveAllProjectsCSV = menuAction(menExport, QStringLiteral("menSaveAllProjectsCSV"),
                                     QStringLiteral("Alle Projekte in Textdatei"));
  menImport = named(menDatei->addMenu(QStringLiteral("Import")), QStringLiteral("menImport"));
  menImportFromASCII =
      menuAction(menImport, QStringLiteral("menImportFromASCII"), QStringLiteral("Projekt aus Textdatei"));
  AlleProjekteausTextdatei1 = menuAction(menImport, QStringLiteral("AlleProjekteausTextdatei1"),
                                         QStringLiteral("Alle Projekte aus Textdatei"));
  menImportSep = named(menImport->addSeparator(), QStringLiteral("menImportSep"), 0);
  menImportNuva2000 =
      menuAction(menImport, QStringLiteral("menImportNuva2000"), QStringLiteral("Projekt aus Nuvasto2000"));
  menImportNuva2000All = menuAction(menImport, QStringLiteral("menImportNuva2000All"),
                                    QStringLiteral("Alle Projekte aus Nuvasto2000"));
  named(menDatei->addSeparator(), QStringLiteral("N1"), 0);
  menSave = menuAction(menDatei, QStringLiteral("menSave"), QStringLiteral("&Speichern"));
  menSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  menSaveAs = menuAction(menDatei, QStringLiteral("menSaveAs"), QStringLiteral("Speichern &unter"));
  men_RenameProjekt =
      menuAction(menDatei, QStringLiteral("men_RenameProjekt"), QStringLiteral("Projekt umbenennen"));
  menDeleteProject =
      menuAction(menDatei, QStringLiteral("menDeleteProject"), QStringLiteral("Projekt löschen"));
  named(menDatei->addSeparator(), QStringLiteral("N2"), 0);
  men_MetaTagWizard =
      menuAction(menDatei, QStringLiteral("men_MetaTagWizard"), QStringLiteral("&Meta-Tag Wizard"));
  menExit = menuAction(menDatei, QStringLiteral("menExit"), QStringLiteral("&Beenden"));
  menExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  menAnsicht = named(new QMenu(QStringLiteral("&Ansicht"), this), QStringLiteral("menAnsicht"));
  auto* viewGroup = new QActionGroup(this);
  const char* viewNames[5] = {"menViewEntry", "menViewEngines", "menViewStart", "menViewReport",
                              "menViewEditor"};
  const QString captions[5] = {QStringLiteral("Eintragsdaten"), QStringLiteral("Suchmaschinen"),
                               QStringLiteral("Start"), QStringLiteral("Berichtmanager"),
                               QStringLiteral("Editor/Manueller Eintrag")};
  for (int i = 0; i < 5; ++i) {
    menViewPage[i] = menuAction(menAnsicht, QString::fromLatin1(viewNames[i]), captions[i]);
    menViewPage[i]->setCheckable(true);
    viewGroup->addAction(menViewPage[i]);
    connect(menViewPage[i], &QAction::triggered, this, [this, i] { SetPage(i); });
  }

  Optionen1 = named(new QMenu(QStringLiteral("&Optionen"), this), QStringLiteral("Optionen1"));
  menPreferences = menuAction(Optionen1, QStringLiteral("menPreferences"), QStringLiteral("&Einstellungen"));
  menUpdate = menuAction(Optionen1, QStringLiteral("menUpdate"), QStringLiteral("&UpdateCheck"));
  named(Optionen1->addSeparator(), QStringLiteral("N3"), 0);
  menLanguage = named(Optionen1->addMenu(QStringLiteral("&Programmsprache")), QStringLiteral("menLanguage"));
  menSelectLanguage =
      menuAction(menLanguage, QStringLiteral("menSelectLanguage"), QStringLiteral("&Sprache auswählen"));
  menCountryCodes =
      menuAction(menLanguage, QStringLiteral("menCountryCodes"), QStringLiteral("&Länderkennungen"));
  menCategoryCodes =
      menuAction(menLanguage, QStringLiteral("menCategoryCodes"), QStringLiteral("&Kategoriekennungen"));

  menHelp = named(new QMenu(QStringLiteral("&Hilfe"), this), QStringLiteral("menHelp"));
  menHelpTopic = menuAction(menHelp, QStringLiteral("menHelpTopic"), QStringLiteral("&Hilfe"));
  menHelpTopic->setShortcut(QKeySequence(Qt::Key_F1));
  menHelpContents =
      menuAction(menHelp, QStringLiteral("menHelpContents"), QStringLiteral("&Inhalt und Index"));
  named(menHelp->addSeparator(), QStringLiteral("N4"), 0);
  menHomepage = menuAction(menHelp, QStringLiteral("menHomepage"), QString::fromUtf8("Nuvasto® - Home&page"));
  menFAQ = menuAction(menHelp, QStringLiteral("menFAQ"), QString::fromUtf8("Nuvasto® - &FAQs"));
  menReleaseInfo =
      menuAction(menHelp, QStringLiteral("menReleaseInfo"), QString::fromUtf8("Nuvasto® - &Release-Info"));
  menReleaseInfo->setEnabled(false);
  named(menHelp->addSeparator(), QStringLiteral("N5"), 0);
  menInfo = menuAction(menHelp, QStringLiteral("menInfo"), QStringLiteral("Inf&o"));

  // Group indexes: the page menus (1, 2, 4, 5) stand between "Optionen" and
  // "Hilfe".
  for (QMenu* m : {menDatei, menAnsicht, Optionen1}) {
    m->setProperty("GroupIndex", 0);
    bar->addMenu(m);
  }
  menHelp->setProperty("GroupIndex", 7);
  bar->addMenu(menHelp);

  connect(menAnsicht, &QMenu::aboutToShow, this, &TfrmMain::menAnsichtClick);
  connect(Optionen1, &QMenu::aboutToShow, this, &TfrmMain::Optionen1Click);
  connect(menHelp, &QMenu::aboutToShow, this, &TfrmMain::menHelpClick);
  connect(menNewProject, &QAction::triggered, this, &TfrmMain::btnNewProjectClick);
  connect(menOpenProject, &QAction::triggered, this, &TfrmMain::btnOpenClick);
  connect(menExit, &QAction::triggered, this, &QWidget::close);
  connect(menPreferences, &QAction::triggered, this, &TfrmMain::btnPreferencesClick);
  connect(menUpdate, &QAction::triggered, this, &TfrmMain::menUpdateClick);
  connect(menHelpTopic, &QAction::triggered, this, [] { ShowHelp(); });
  connect(menHelpContents, &QAction::triggered, this, [] { ShowHelpContents(); });
  connect(menHomepage, &QAction::triggered, this, [this] { MainLaunchBrowserUrl(0); });
  connect(menFAQ, &QAction::triggered, this, [this] { MainLaunchBrowserUrl(1); });
  connect(menReleaseInfo, &QAction::triggered, this, [] {
    const QString notes = ProgramFolder::path() + QStringLiteral("release21.html");
    if (QFileInfo::exists(notes)) OpenDocument(notes);
  });
  connect(menInfo, &QAction::triggered, this, &TfrmMain::btnInfoClick);

  PopupToolbar = named(new QMenu(this), QStringLiteral("PopupToolbar"), 0);
  popProjects = menuAction(PopupToolbar, QStringLiteral("popProjects"), QStringLiteral("Projekte"));
  popMetaImport =
      menuAction(PopupToolbar, QStringLiteral("popMetaImport"), QStringLiteral("Meta-Tag Import"));
  popReports = menuAction(PopupToolbar, QStringLiteral("popReports"), QStringLiteral("Berichte"));
  popEngines = menuAction(PopupToolbar, QStringLiteral("popEngines"), QStringLiteral("Suchmaschinen"));
  for (QAction* a : {popProjects, popMetaImport, popReports, popEngines}) a->setCheckable(true);
  connect(PopupToolbar, &QMenu::aboutToShow, this, &TfrmMain::PopupToolbarPopup);
  connect(popProjects, &QAction::triggered, this,
          [this] { ProjectToolbar->setVisible(ProjectToolbar->isHidden()); });
  connect(popMetaImport, &QAction::triggered, this, [this] {
    if (QToolBar* meta = m_entry ? m_entry->metaToolbar() : nullptr) meta->setVisible(meta->isHidden());
  });
  connect(popReports, &QAction::triggered, this, [this] {
    if (Page->currentIndex() == 3) ReportToolbar->setVisible(ReportToolbar->isHidden());
  });
  connect(popEngines, &QAction::triggered, this, [this] {
    if (Page->currentIndex() == 1) EngineToolbar->setVisible(EngineToolbar->isHidden());
  });
}

void TfrmMain::BuildPages() {
  Panel1 = new TPageArea(this);
  Panel1->makePopup = [this] {
    // Qt frees the menu it is given; hand it a copy of the popup's entries.
    auto* menu = new QMenu(Panel1);
    PopupToolbarPopup();
    for (QAction* a : PopupToolbar->actions()) menu->addAction(a);
    return menu;
  };
  setCentralWidget(Panel1);
  Page = named(new QTabWidget(Panel1), QStringLiteral("Page"), 0);
  Page->setTabPosition(QTabWidget::South);
  Page->tabBar()->setExpanding(false);
  // A window narrower than the tabs scrolls them rather than growing.
  Page->setUsesScrollButtons(true);
  Page->tabBar()->setObjectName(QStringLiteral("PageTabs"));
  Panel1->setCentralWidget(Page);
  const char* names[5] = {"tsEintragsformular", "tsEngines", "tsStart", "tsReport", "tsEditor"};
  const QString captions[5] = {QStringLiteral("Eintragsdaten"), QStringLiteral("Suchmaschinen"),
                               QStringLiteral("Start"), QStringLiteral("Berichtmanager"),
                               QStringLiteral("Editor/Manueller Eintrag")};
  const char* pictures[5] = {"tab_entry.png", "tab_engines.png", "tab_start.png", "tab_report.png",
                             "tab_editor.png"};
  QWidget** tabs[5] = {&tsEintragsformular, &tsEngines, &tsStart, &tsReport, &tsEditor};
  for (int i = 0; i < 5; ++i) {
    QWidget* tab = named(new QWidget, QString::fromLatin1(names[i]));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    Page->addTab(tab, QIcon(MainPicture(QString::fromLatin1(pictures[i]))), captions[i]);
    *tabs[i] = tab;
  }
  connect(Page, &QTabWidget::currentChanged, this, [this](int) {
    if (m_pageChangeAttached) PageChange();
  });

  // The frames of pages 2 to 4 belong to the window.
  m_submission.reset(MakeSubmissionPage(tsStart));
  placePageWidget(tsStart, m_submission->widget());
  m_report.reset(MakeReportPage(tsReport));
  placePageWidget(tsReport, m_report->widget());
  m_editor.reset(MakeEditorPage(tsEditor));
  placePageWidget(tsEditor, m_editor->widget());
}

void TfrmMain::placePageWidget(QWidget* tab, QWidget* content) {
  if (!content) return;
  content->setParent(tab);
  tab->layout()->addWidget(content);
  content->show();
}

void TfrmMain::CreatePageWindows() {
  if (!m_entry) {
    m_entry.reset(MakeEntryPage(tsEintragsformular));
    placePageWidget(tsEintragsformular, m_entry->widget());
    if (QToolBar* meta = m_entry->metaToolbar()) {
      // The entry page's tool bar docks beside the project tool bar.
      Panel1->insertToolBar(EngineToolbar, meta);
    }
    for (TdbTable* t : {m_entry->CatCtrSelTbl(), m_entry->CatLngSelTbl()})
      TEngineDbCursors::instance().Add(t, TEngineDbCursors::EntryPage);
  }
  if (!m_engines) {
    m_engines.reset(MakeEngineListPage(tsEngines));
    placePageWidget(tsEngines, m_engines->widget());
    DBNavigator->setDataSource(m_engines->DataSource());
    for (TdbTable* t : {m_engines->EngineCursor(), m_engines->SelectionCursor()})
      TEngineDbCursors::instance().Add(t, TEngineDbCursors::EngineList);
  }
  if (!FFirstShow) {
    // The window was shown already: wire what its first showing wires.
    m_engines->OnRepair = [this](QObject*) { MachineRepair(); };
  }
}

void TfrmMain::ReleasePageWindows() {
  if (m_engines) {
    m_engines->OnRepair = nullptr;
    if (DBNavigator) DBNavigator->setDataSource(nullptr);
    QWidget* w = m_engines->widget();
    m_engines.reset();
    delete w;
  }
  if (m_entry) {
    mergeMenus(m_entry.get(), false);
    QWidget* w = m_entry->widget();
    m_entry.reset();
    delete w;
  }
}

void TfrmMain::BuildToolbars() {
  auto makeBar = [this](const char* name, const QString& title) {
    auto* bar = named(new QToolBar(title, Panel1), QString::fromLatin1(name));
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setIconSize(QSize(20, 20));
    // Remember where a tool bar floated last.
    connect(bar, &QToolBar::topLevelChanged, this, [bar](bool floating) {
      if (floating)
        QTimer::singleShot(0, bar, [bar] {
          if (bar->isFloating()) bar->setProperty("nuvaFloatRect", bar->geometry());
        });
    });
    Panel1->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  auto button = [](QToolBar* bar, const char* name, const QString& hint, const char* picture) {
    QAction* a = bar->addAction(QIcon(MainPicture(QString::fromLatin1(picture))), hint);
    named(a, QString::fromLatin1(name), 2);
    a->setToolTip(hint);
    a->setProperty("ShowHint", true);
    if (QWidget* w = bar->widgetForAction(a))
      w->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    return a;
  };

  ProjectToolbar = makeBar("ProjectToolbar", QStringLiteral("Projekt Toolbar"));
  ProjectToolbar->setMovable(false);  // no drag handle
  btnNewProject = button(ProjectToolbar, "btnNewProject", QStringLiteral("Neues Projekt anlegen"), "new.png");
  btnOpen = button(ProjectToolbar, "btnOpen", QStringLiteral("Projekt öffnen"), "open.png");
  btnSave = button(ProjectToolbar, "btnSave", QStringLiteral("Projekt speichern"), "save.png");
  btnSave->setEnabled(false);
  connect(btnNewProject, &QAction::triggered, this, &TfrmMain::btnNewProjectClick);
  connect(btnOpen, &QAction::triggered, this, &TfrmMain::btnOpenClick);

  EngineToolbar = makeBar("EngineToolbar", QStringLiteral("Suchmaschinen Navigation"));
  DBNavigator = new TDBNavigator97(EngineToolbar);
  DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
  DBNavigator->setProperty("Tag", 2);
  DBNavigator->setToolTip(
      QStringLiteral("Erste Suchmaschine\nVoherige Suchmaschine\nNächste Suchmaschine\n"
                     "Letzte Suchmaschine"));
  DBNavigator->setShowHint(true);
  DBNavigator->setVisibleButtons(navBit(TNavigateBtn::nbFirst) | navBit(TNavigateBtn::nbPrior) |
                                 navBit(TNavigateBtn::nbNext) | navBit(TNavigateBtn::nbLast));
  DBNavigator->setDisplayMode(TButtonDisplayMode::dmGlyphOnly);
  DBNavigator->SetBounds(0, 0, 4 * 26, 24);
  DBNavigator->placeOnToolbar(EngineToolbar);

  ReportToolbar = makeBar("ReportToolbar", QStringLiteral("Bericht Toolbar"));
  btnRptEMail =
      button(ReportToolbar, "btnRptEMail", QStringLiteral("Bericht per eMail versenden"), "mail.png");
  tbbPrintSetup =
      button(ReportToolbar, "tbbPrintSetup", QStringLiteral("Druckereinrichtung"), "printsetup.png");
  tbbPrint = button(ReportToolbar, "tbbPrint", QStringLiteral("Bericht drucken"), "print.png");
  SpinPageNumber = named(new QSpinBox(ReportToolbar), QStringLiteral("SpinPageNumber"), 2);
  SpinPageNumber->setToolTip(QStringLiteral("Wählen Sie hier die Seite für den Detailbericht"));
  SpinPageNumber->setSingleStep(1);
  SpinPageNumberAction = ReportToolbar->addWidget(SpinPageNumber);
  SpinPageNumberAction->setVisible(false);
  connect(btnRptEMail, &QAction::triggered, this, [this] { m_report->SendReport(); });
  connect(tbbPrint, &QAction::triggered, this, [this] { m_report->Print(false); });
  connect(tbbPrintSetup, &QAction::triggered, this, [this] { m_report->Print(true); });
  connect(SpinPageNumber, &QSpinBox::valueChanged, this, &TfrmMain::SpinPageNumberChange);

  HelpToolbar = makeBar("HelpToolbar", QStringLiteral("HilfeToolbar"));
  HelpToolbar->setMovable(false);
  HelpToolbar->setFloatable(false);
  HelpToolbar->setProperty("nuvaRightEnd", true);
  // The bar reaches the end of its row; its buttons stand at the right.
  auto* spacer = new QWidget(HelpToolbar);
  spacer->setObjectName(QStringLiteral("HelpToolbarSpacer"));
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  spacer->setMinimumWidth(0);
  spacer->resize(0, 0);
  HelpToolbar->addWidget(spacer);
  btnPreferences =
      button(HelpToolbar, "btnPreferences", QStringLiteral("Programmeinstellungen"), "preferences.png");
  btnInfo = button(HelpToolbar, "btnInfo", QString::fromUtf8("Info über Nuvasto®"), "info.png");
  btnHomepage = button(HelpToolbar, "btnHomepage", QString::fromUtf8("Nuvasto® - Homepage"), "homepage.png");
  btnHelp = button(HelpToolbar, "btnHelp", QStringLiteral("Hilfe"), "help.png");
  btnClose = button(HelpToolbar, "btnClose", QStringLiteral("Programm beenden"), "close.png");
  connect(btnPreferences, &QAction::triggered, this, &TfrmMain::btnPreferencesClick);
  connect(btnInfo, &QAction::triggered, this, &TfrmMain::btnInfoClick);
  connect(btnHomepage, &QAction::triggered, this, [this] { MainLaunchBrowserUrl(0); });
  connect(btnHelp, &QAction::triggered, this, [] { ShowHelp(); });
  connect(btnClose, &QAction::triggered, this, &QWidget::close);

  // The editor's tool bars dock here too, shown on its page only.
  if (QToolBar* machine = m_editor->ToolbarMachine()) Panel1->insertToolBar(HelpToolbar, machine);
  if (QToolBar* save = m_editor->ToolbarSave()) Panel1->insertToolBar(HelpToolbar, save);
}

void TfrmMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  StatusPanel0 = named(new QLabel(bar), QStringLiteral("StatusPanel0"), 0);
  StatusPanel0->setPixmap(MainPicture(QStringLiteral("online.png")));
  StatusPanel0->installEventFilter(this);
  StatusPanel1 = named(new QProgressBar(bar), QStringLiteral("StatusPanel1"), 0);
  StatusPanel1->setFixedWidth(100);
  StatusPanel1->setTextVisible(false);
  StatusPanel1->setRange(0, 100);
  StatusPanel1->setValue(0);
  StatusPanel2 = named(new QLabel(bar), QStringLiteral("StatusPanel2"), 0);
  StatusPanel2->setMinimumWidth(50);
  bar->addWidget(StatusPanel0);
  bar->addWidget(StatusPanel1);
  bar->addWidget(StatusPanel2, 1);
}

QList<QToolBar*> TfrmMain::storedToolbars() const {
  return {ProjectToolbar, EngineToolbar, ReportToolbar, HelpToolbar};
}

// ---------------------------------------------------------------- start-up

void TfrmMain::FormCreate() {
  // The language entries stay disabled; the predecessor's imports hidden.
  menSelectLanguage->setEnabled(false);
  menCountryCodes->setEnabled(false);
  menCategoryCodes->setEnabled(false);
  menImportSep->setVisible(false);
  menImportNuva2000->setVisible(false);
  menImportNuva2000All->setVisible(false);

  m_pageChangeAttached = false;
  SetPageAreaVisible(false);

  LoadSettings();
  m_submission->SetFastSubmission(ProgramSettings.FastSubmission);
  m_submission->SetChannels(ProgramSettings.Channels);
  m_submission->OnEnableControls = [this](bool enable) { SubmissionEnableControls(enable); };
  m_submission->OnManualSubmission = [this](QObject*) { StartManualSubmission(); };

  FFirstShow = true;
  FFirstActivate = true;

  TbPositions::LoadToolbarPositions(Panel1, storedToolbars(), SettingsFileName(),
                                    QStringLiteral("Toolbars_"));
  TbPositions::moveToLineStart(Panel1, {ProjectToolbar});

  m_report->OnStatuschanged = [this](QObject*) { ReportStatusChanged(); };
  // The report tool bar starts in the state of the view it shows (none yet).
  ReportStatusChanged();

  GetAllLngText();
  FUpdatePending = false;
  // The data module runs Save As again when the user cancels a name
  // conflict.
  SaveAsCommand() = [this] { menSaveAsClick(); };
}

void TfrmMain::GetAllLngText() {
  // The page windows translate themselves.
  QList<QObject*> pages{m_submission->widget(), m_report->widget(), m_editor->widget()};
  for (TMainPage* page : {static_cast<TMainPage*>(m_submission.get()),
                          static_cast<TMainPage*>(m_report.get()), static_cast<TMainPage*>(m_editor.get())})
    for (QMenu* m : page->menus()) pages << m;
  if (m_editor->ToolbarMachine()) pages << m_editor->ToolbarMachine();
  if (m_editor->ToolbarSave()) pages << m_editor->ToolbarSave();
  nuvamain::TranslateWindow(this, pages);
  SetHelpFile(ProgramFolder::path() + nuvamain::LngText(kFrmMain, QStringLiteral("FormCreate21"),
                                                        QStringLiteral("RTInfo"),
                                                        QStringLiteral("NuvastoD.chm")));
}

bool TfrmMain::PageAreaVisible() const {
  return !Panel1->isHidden();
}

void TfrmMain::SetPageAreaVisible(bool on) {
  Panel1->setVisible(on);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FFirstShow) FormShow();
  // The first activation's work runs once the window is up, whether or not
  // the platform reports an activation.
  if (FFirstActivate && !m_activationQueued) {
    m_activationQueued = true;
    QTimer::singleShot(0, this, [this] { guarded([this] { FormActivate(); }); });
  }
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !FFirstShow && !m_closing)
    QTimer::singleShot(0, this, [this] { guarded([this] { FormActivate(); }); });
  return QMainWindow::event(event);
}

void TfrmMain::FormShow() {
  FFirstShow = false;
  ShowPageDirect(0);
  SetPageAreaVisible(true);
  SetPageAreaVisible(false);
  m_pageChangeAttached = true;
  if (Data) Data->OnProjectDataChange = [this](QObject*) { ProjectDataChange(); };
  if (m_engines) m_engines->OnRepair = [this](QObject*) { MachineRepair(); };
  m_report->OnMachineRepair = [this](QObject*) { MachineRepair(); };
  m_editor->PrepareToolbox();
}

void TfrmMain::FormActivate() {
  if (m_closing) return;
  if (frmSplash && !frmSplash->IsInfo()) {
    UpdateMenu();
    repaint();
    frmSplash->raise();
    frmSplash->hide();
    delete frmSplash;
    frmSplash = nullptr;
    activateWindow();
    raise();
  }
  if (!FFirstActivate) return;
  FFirstActivate = false;
  firstActivation();
}

void TfrmMain::firstActivation() {
  const QString db = dbFolder();
  // The database-update marker.
  const QString marker = db + QStringLiteral("Update.txt");
  if (QFileInfo::exists(marker)) {
    if (DbDate.toLongLong() > 20000000) {
      QFile f(marker);
      QString stamp;
      if (f.open(QIODevice::ReadOnly)) stamp = QString::fromLatin1(f.readLine()).left(8);
      // Only a stamp of eight digits counts.
      static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
      if (eightDigits.match(stamp).hasMatch()) DbDate = stamp;
      DialogService::instance().messageDlg(
          QString::fromUtf8("Bitte jetzt auf verfügbares Datenbank-Update überprüfen\r\n\r\n"
                            "Please check now for machine update"),
          MsgType::Confirmation, MsgButton::OK);
      showUpdateCentre(false);
    }
    QFile::remove(marker);
  }

  // The old report table asks for the per-project layout.
  if (QFileInfo::exists(db + QStringLiteral("Det.dat"))) {
    const QString text = nuvamain::LngText(
        kFrmMain, QStringLiteral("DetRestruct1"), QStringLiteral("RTMsgDlg"),
        QString::fromUtf8(
            "Neustrukturierung der Berichteverwaltung erforderlich.\r\n"
            "Die Dauer des Vorgangs ist von der Anzahl der abgespeicherten Eintragsberichte "
            "abhängig.\r\n\r\nMöchten Sie die Neustrukturierung jetzt starten oder das Programm "
            "beenden?"));
    if (MessageDlg(text, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes) {
      if (!QFileInfo::exists(db + QStringLiteral("CalcMch.dat"))) showUpdateCentre(true);
      // A move that stops (newer data in the project folder, a table in use)
      // says why and changes nothing; the program goes on as it is.
      if (Data) {
        try {
          Data->MigrateToProjectDir();
        } catch (const std::exception& e) {
          MessageDlg(exceptionText(e), MsgType::Error, MsgButton::OK);
        }
      }
    } else {
      // The program ends; nothing more of the start-up runs.
      m_terminate = true;
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
      return;
    }
  }

  // The project named on the command line.
  const QString first = CommandLine.value(0).trimmed();
  if (!FStartDone && !first.isEmpty()) {
    bool taken = false;
    if (first.contains(QLatin1String(".txt")))
      taken = QFileInfo(first).isFile();
    else
      taken = locateProjectByName(first);
    if (taken) {
      FStartDone = true;
      SetPageAreaVisible(true);
      WMStartProject();
      return;
    }
  }

  if (ProgramSettings.DontShowAgain || m_startDialogCreated || FStartDone) {
    if (FStartDone) return;
    FStartDone = true;
    const bool found = locateProjectById(ProgramSettings.LastProject);
    SetPageAreaVisible(found);
    if (found) {
      ShowPageDirect(0);
      if (m_entry) {
        m_entry->LoadPrjSelections();
        m_entry->SetPrjFields();
      }
      PageChange();
    } else {
      UpdateMenu();
    }
    return;
  }

  // The start-choice dialog.
  FStartDone = true;
  m_startDialogCreated = true;
  {
    TfrmProgrammStart dlg(this);
    const bool last = ProgramSettings.LastProject != -1 && locateProjectById(ProgramSettings.LastProject);
    dlg.Prepare(last, last ? currentProjectName() : QString());
    const int result = dlg.exec();
    ProgramSettings.DontShowAgain = dlg.cbDontShowAgain->isChecked();
    if (result == QDialog::Accepted) {
      if (dlg.rbLastProject->isChecked())
        SetPageAreaVisible(true);
      else if (dlg.rbOpenProject->isChecked())
        btnOpenClick();
      else if (dlg.rbNewProject->isChecked())
        btnNewProjectClick();
    }
  }
  if (PageAreaVisible()) {
    ShowPageDirect(0);
    if (m_entry) {
      m_entry->LoadPrjSelections();
      m_entry->SetPrjFields();
    }
    PageChange();
  }
  UpdateMenu();
  if (UpdControl) menUpdateClick();
}

bool TfrmMain::showUpdateCentre(bool categoryMode) {
  TUpdateCentreLink* centre = UpdateCentre();
  if (!centre) {
    DialogService::instance().showMessage(
        nuvamain::LngText(kFrmMain, QStringLiteral("UpdateCentre1"), QStringLiteral("RTMsgDlg"),
                          QStringLiteral("Das Update-Center ist in dieser Ausgabe noch nicht enthalten.")));
    return false;
  }
  bool pending = false;
  const bool ok = centre->Show(this, categoryMode, &pending);
  if (!categoryMode) FUpdatePending = FUpdatePending || pending;
  return ok;
}

// ---------------------------------------------------------------- close

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  guarded([&] { FormCloseQuery(canClose); });
  if (!canClose) {
    event->ignore();
    return;
  }
  m_closing = true;
  guarded([this] { FormClose(); });
  event->accept();
}

void TfrmMain::FormCloseQuery(bool& CanClose) {
  CanClose = SaveProjectChanges();
  if (m_submission->QueueProcessing()) {
    SetPage(2);
    const QString text =
        nuvamain::LngText(kFrmMain, QStringLiteral("MsgDlgFormClose"), QStringLiteral("RTMsgDlg"),
                          QStringLiteral("Eintragsvorgang abbrechen?"));
    if (MessageDlg(text, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::No) {
      CanClose = false;
    } else {
      m_submission->ButtonCancelClick();
      // The run stops as its channels finish. The wait sleeps between looks
      // at the queue while the events of the run come in.
      QPointer<TfrmMain> self(this);
      auto running = [&] { return self && m_submission && m_submission->QueueProcessing(); };
      if (running()) {
        QEventLoop loop;
        QTimer look;
        look.setInterval(50);
        connect(&look, &QTimer::timeout, &loop, [&] {
          if (!running()) loop.quit();
        });
        look.start();
        loop.exec();
      }
    }
  }
}

void TfrmMain::FormClose() {
  m_editor->HideToolbox();
  m_report->OnStatuschanged = nullptr;
  m_report->OnMachineRepair = nullptr;
  m_submission->OnManualSubmission = nullptr;
  m_submission->OnEnableControls = nullptr;
  if (m_engines) m_engines->OnRepair = nullptr;

  ProgramSettings.Channels = m_submission->Channels();
  const int id = currentProjectId();
  if (id >= 0) ProgramSettings.LastProject = id;
  StoreSettings();

  if (Data) {
    if (Data->MchTbl) {
      Data->MchTbl->disableControls();
      if (Data->MchTbl->state() == TdbState::Edit || Data->MchTbl->state() == TdbState::Insert)
        Data->MchTbl->cancel();
    }
    if (Data->PrjTbl) Data->PrjTbl->disableControls();
    Data->OnProjectDataChange = nullptr;
  }

  mergeMenus(m_report.get(), false);
  mergeMenus(m_editor.get(), false);
  if (m_entry) mergeMenus(m_entry.get(), false);
  mergeMenus(m_submission.get(), false);

  TbPositions::SaveToolbarPositions(Panel1, storedToolbars(), SettingsFileName(),
                                    QStringLiteral("Toolbars_"));

  if (FUpdatePending) StartUpdateHelper();
}

void TfrmMain::StartUpdateHelper() {
  const QString exe = ProgramFolder::path();
  const QString db = dbFolder();
  const QString uplinker = ProgramFolder::executablePath(QStringLiteral("Uplinker.exe"));
  const QString delivered = firstProgramFile(db, QStringLiteral("Nuva*.exe"));
  // The updater needs the delivered program file; without it, it is not
  // started and the delivery is cleaned up as when the updater is missing.
  if (QFileInfo(uplinker).isFile() && !delivered.isEmpty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Three values, three arguments: no shell in between.
    QProcess::startDetached(
        uplinker, {delivered, QCoreApplication::applicationFilePath(), nuvamain::ProgramTitle()}, exe);
    QApplication::restoreOverrideCursor();
    QFile::remove(exe + QStringLiteral("Nuvasto30Deutsch.chm"));
    const QString notes = db + QStringLiteral("release21.html");
    if (QFileInfo::exists(notes)) {
      QFile::remove(exe + QStringLiteral("release21.html"));
      if (QFile::copy(notes, exe + QStringLiteral("release21.html"))) QFile::remove(notes);
    }
    if (QFileInfo::exists(exe + QStringLiteral("release21.html")))
      OpenDocument(exe + QStringLiteral("release21.html"));
    return;
  }
  if (!delivered.isEmpty()) QFile::remove(delivered);
  for (const QString& help :
       QDir(db).entryList({QStringLiteral("*.chm")}, QDir::Files | QDir::Hidden | QDir::System))
    QFile::remove(db + help);
  QFile::remove(db + QStringLiteral("release21.html"));
  MessageDlg(QStringLiteral("Uplinker failed"), MsgType::Error, MsgButton::OK);
}

// ---------------------------------------------------------------- pages and menus

void TfrmMain::mergeMenus(TMainPage* page, bool merge) {
  if (!page) return;
  QMenuBar* bar = menuBar();
  for (QMenu* m : page->menus()) {
    if (!m) continue;
    const bool in = m_merged.contains(m);
    if (merge && !in) {
      const int group = m->property("GroupIndex").toInt();
      // Before the first top-level menu of a higher group.
      QAction* before = nullptr;
      for (QAction* a : bar->actions()) {
        QMenu* top = a->menu();
        if (top && top->property("GroupIndex").toInt() > group) {
          before = a;
          break;
        }
      }
      bar->insertMenu(before, m);
      m_merged << m;
    } else if (!merge && in) {
      bar->removeAction(m->menuAction());
      m_merged.removeAll(m);
    }
  }
}

void TfrmMain::UpdateMenu() {
  const int page = Page->currentIndex();
  const bool running = m_submission->QueueProcessing();
  btnSave->setEnabled(Data && Data->IsProjectModified());
  menAnsicht->menuAction()->setEnabled(PageAreaVisible() && !running);
  if (page == 0) Page->repaint();

  // The active page's menu is merged; the others are taken out.
  if (m_entry) mergeMenus(m_entry.get(), page == 0 && PageAreaVisible());
  mergeMenus(m_submission.get(), page == 2);
  mergeMenus(m_report.get(), page == 3);
  mergeMenus(m_editor.get(), page == 4);

  QToolBar* meta = m_entry ? m_entry->metaToolbar() : nullptr;
  ProjectToolbar->setVisible(page != 4);
  if (meta) meta->setVisible(page == 0);
  ReportToolbar->setVisible(page == 3);
  EngineToolbar->setVisible(page == 1);
  QToolBar* machine = m_editor->ToolbarMachine();
  QToolBar* save = m_editor->ToolbarSave();
  if (machine) machine->setVisible(page == 4);
  if (save) save->setVisible(page == 4);
  if (QToolBar* url = m_editor->ToolbarUrl()) url->setVisible(page == 4);
  if (page == 4 && machine) {
    QList<QToolBar*> front{machine};
    if (save) front << save;
    TbPositions::moveToLineStart(Panel1, front);
  } else {
    QList<QToolBar*> front{ProjectToolbar};
    if (meta && !meta->isHidden()) front << meta;
    TbPositions::moveToLineStart(Panel1, front);
  }
  TbPositions::moveToLineEnd(Panel1, HelpToolbar);

  QString caption = nuvamain::ProgramTitle();
  if (!(Data && Data->IsStartupProject() && !PageAreaVisible()) && Data) {
    caption += nuvamain::LngText(kFrmMain, QStringLiteral("UpdateMenu2"), QStringLiteral("RTCaption"),
                                 QStringLiteral(" - Projekt: ")) +
               currentProjectName();
  }
  setWindowTitle(caption);
  update();
}

void TfrmMain::PageChange() {
  const int page = Page->currentIndex();
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  const bool haveProject = prj && prj->active() && !prj->isEmpty();
  if (page == 1 && m_engines) {
    m_engines->SetSelectByResultEnabled(haveProject &&
                                        prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() > 0);
  } else if (page == 3) {
    m_report->widget()->repaint();
    if (m_report->BrowserVisible()) m_report->FocusDocument();
    const int id = haveProject ? prj->fieldByName(QStringLiteral("PrjInd"))->asInteger() : -1;
    const int runs = haveProject ? prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() : 0;
    if (id != m_report->LastProjectId() || runs != m_report->LastSubmissionId() ||
        m_report->CurrentReport() == TReportType::rtNone)
      m_report->ShowHTMLMenu();
  } else if (page == 4) {
    if (!m_editor->BrowserAvailable()) {
      ShowPageDirect(0);
      MessageDlg(
          nuvamain::ProgramTitle() +
              nuvamain::LngText(kFrmMain, QStringLiteral("PageChange"), QStringLiteral("RTMsgDlg"),
                                QString::fromUtf8(" benötigt zum Editieren mindestens installierten MS "
                                                  "Internet Explorer 4.0!")),
          MsgType::Error, MsgButton::OK);
      return;
    }
    m_editor->widget()->repaint();
    m_editor->SetManualStateChanged(false);
    if (!m_editor->HasDocument()) m_editor->ShowWelcomePage();
    if (m_editor->BrowserVisible()) m_editor->FocusDocument();
  }
  if (page != 4) {
    m_editor->SetToolWindowVisible(false);
    StatusPanel2->clear();
    if (Data && Data->MchTbl) Data->MchTbl->setFiltered(false);
    if (m_editor->ManualStateChanged()) update();
  }
  UpdateMenu();
}

void TfrmMain::ShowPageDirect(int index) {
  const bool attached = m_pageChangeAttached;
  m_pageChangeAttached = false;
  Page->setCurrentIndex(index);
  m_pageChangeAttached = attached;
}

void TfrmMain::SetPage(int index) {
  if (index == Page->currentIndex()) return;
  ShowPageDirect(index);
  PageChange();
}

void TfrmMain::ProjectDataChange() {
  UpdateMenu();
}

void TfrmMain::ReportStatusChanged() {
  const TReportType view = m_report->CurrentReport();
  btnRptEMail->setEnabled(view == TReportType::rtSummary || view == TReportType::rtReseller);
  tbbPrint->setEnabled(view != TReportType::rtNone && view != TReportType::rtMenu);
  tbbPrintSetup->setEnabled(tbbPrint->isEnabled());
  const bool detail = view == TReportType::rtDetailAll || view == TReportType::rtDetailOK ||
                      view == TReportType::rtDetailFail || view == TReportType::rtDetailTimeout;
  SpinPageNumberAction->setVisible(detail);
  if (detail) {
    const QSignalBlocker block(SpinPageNumber);
    SpinPageNumber->setMaximum(m_report->SiteCount() + 1);
    SpinPageNumber->setMinimum(1);
    SpinPageNumber->setValue(m_report->CurrentSite() + 1);
  }
}

void TfrmMain::SpinPageNumberChange(int value) {
  if (value > 0 && value <= m_report->SiteCount() + 1) {
    m_report->SetCurrentSite(value - 1);
    m_report->ShowDetailReport(m_report->CurrentReport());
  }
}

void TfrmMain::MachineRepair() {
  ShowPageDirect(4);
  PageChange();
  QString url;
  if (Data && Data->MchTbl && Data->MchTbl->active() && !Data->MchTbl->isEmpty())
    url = Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))->asString();
  m_editor->LoadAddress(url);
}

void TfrmMain::SubmissionEnableControls(bool AEnable) {
  btnPreferences->setEnabled(AEnable);
  btnNewProject->setEnabled(AEnable);
  btnOpen->setEnabled(AEnable);
  for (int i : {0, 1, 3, 4}) Page->setTabVisible(i, AEnable);
}

void TfrmMain::StartManualSubmission() {
  ShowPageDirect(4);
  PageChange();
  repaint();
  if (!Data || !Data->MchTbl) return;
  TdbTable* mch = Data->MchTbl;
  try {
    mch->setFilter(QStringLiteral("((MchSel = 'Y') and (MchTyp = 'M'))"));
    mch->setFiltered(true);
    if (!mch->isEmpty()) {
      m_editor->CheckManualFilter();
    } else {
      mch->setFilter(QString());
      mch->setFiltered(false);
    }
  } catch (const std::exception&) {
    mch->setFiltered(false);
  }
}

void TfrmMain::menAnsichtClick() {
  const bool running = m_submission->QueueProcessing();
  for (int i : {0, 1, 3, 4}) menViewPage[i]->setEnabled(!running);
  menViewPage[2]->setEnabled(true);
  menViewPage[Page->currentIndex()]->setChecked(true);
}

void TfrmMain::Optionen1Click() {
  const bool running = m_submission->QueueProcessing();
  menPreferences->setEnabled(!running);
  menUpdate->setEnabled(!running);
}

void TfrmMain::menHelpClick() {
  if (QFileInfo::exists(dbFolder() + QStringLiteral("release21.html")) ||
      QFileInfo::exists(ProgramFolder::path() + QStringLiteral("release21.html")))
    menReleaseInfo->setEnabled(true);
}

void TfrmMain::PopupToolbarPopup() {
  QToolBar* meta = m_entry ? m_entry->metaToolbar() : nullptr;
  popProjects->setChecked(!ProjectToolbar->isHidden());
  popMetaImport->setChecked(meta && !meta->isHidden());
  popReports->setChecked(!ReportToolbar->isHidden());
  popEngines->setChecked(!EngineToolbar->isHidden());
}

void TfrmMain::MainLaunchBrowserUrl(int which) {
  // The home page and the FAQ are on the same site.
  (void)which;
  OpenDocument(nuvamain::HomepageUrl());
}

void TfrmMain::StatusPanel0Click() {
  if (Page->currentIndex() != 4) return;
  // Only this program's browser goes offline or online.
  m_editor->SetOffline(!m_editor->Offline());
  StatusPanel0->setPixmap(
      MainPicture(m_editor->Offline() ? QStringLiteral("offline.png") : QStringLiteral("online.png")));
}

void TfrmMain::btnInfoClick() {
  TfrmSplash info(Data ? &Data->OnProgress : nullptr, this);
  frmSplash = &info;
  info.setScrollText(
      QString::fromUtf8("Nuvasto® 2.1 - meldet Ihre Web-Seiten bei Suchmaschinen, Katalogen und "
                        "Verzeichnissen an.  +++  Ein Klick schließt dieses Fenster."));
  info.setIsInfo(true);
  info.exec();
  frmSplash = nullptr;
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The help tool bar stays at the right end of its row.
  TbPositions::moveToLineEnd(Panel1, HelpToolbar);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StatusPanel0 && event->type() == QEvent::MouseButtonPress) {
    guarded([this] { StatusPanel0Click(); });
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int page = Page->currentIndex();
      if (page == 0 && m_entry && PageAreaVisible()) {
        bool used = false;
        guarded([&] { used = m_entry->FormKeyDown(key); });
        if (used) return true;
      } else if (page == 4 && key->key() == Qt::Key_F12 && PageAreaVisible()) {
        guarded([this] { m_editor->ToggleBrowseEdit(); });
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- project commands

int TfrmMain::currentProjectId() const {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active() || prj->isEmpty()) return -1;
  return prj->fieldByName(QStringLiteral("PrjInd"))->asInteger();
}

QString TfrmMain::currentProjectName() const {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active() || prj->isEmpty()) return {};
  return prj->fieldByName(QStringLiteral("PrjNam"))->asString();
}

bool TfrmMain::locateProjectByName(const QString& name) {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active()) return false;
  // Names equal but for case and trailing blanks name the same project.
  const int id = Data->FindProjectByName(name);
  return id >= 0 && prj->locate(QStringLiteral("PrjInd"), {id});
}

bool TfrmMain::locateProjectById(int id) {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active()) return false;
  return prj->locate(QStringLiteral("PrjInd"), {id});
}

bool TfrmMain::SaveProjectChanges() {
  const int id = currentProjectId();
  if (id >= 0) ProgramSettings.LastProject = id;
  if (!Data || !Data->IsProjectModified()) return true;
  const QString name = currentProjectName();
  const QString text = FormatLngText(
      nuvamain::LngText(kFrmMain, QStringLiteral("SaveProjectChanges"), QStringLiteral("RTMsgDlg"),
                        QString::fromUtf8("Änderungen in Projekt %s speichern?")),
      {name});
  const ModalResult r =
      MessageDlg(text, MsgType::Confirmation, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
  if (r == ModalResult::Cancel) return false;
  if (r == ModalResult::No) {
    Data->PrjTbl->cancel();
    return true;
  }
  const QString lower = name.toLower();
  if (lower == QLatin1String("projekt1") || lower == QLatin1String("projekt2")) {
    QString proposal = urlHost();
    if (AskProjectName(proposal)) Data->SavePrjAs(proposal);
  } else {
    Data->ConfirmProject();
  }
  return true;
}

void TfrmMain::btnNewProjectClick() {
  if (!SaveProjectChanges()) return;
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active()) return;
  Data->NewProject();
  SetPageAreaVisible(true);
  ShowPageDirect(0);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->ClearPrjFields();
  }
  UpdateMenu();
}

void TfrmMain::btnOpenClick() {
  if (!SaveProjectChanges()) return;
  const int id = PickProject(this);
  if (id < 0 || !Data) return;
  {
    // No typing into the address while the project changes under it.
    if (m_entry) m_entry->SetUrlReadOnly(true);
    struct Writable {
      TEntryPageLink* page;
      ~Writable() {
        if (page) page->SetUrlReadOnly(false);
      }
    } writable{m_entry.get()};
    if (Data->OpenProject(id)) SetPageAreaVisible(true);
  }
  ShowPageDirect(0);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->SetPrjFields();
  }
  const int current = currentProjectId();
  if (current >= 0) ProgramSettings.LastProject = current;
  if (m_engines) m_engines->SelectAll();
  UpdateMenu();
}

void TfrmMain::btnPreferencesClick() {
  ShowPreferences(this);
  // Whatever the dialog's result: the sender addresses may have changed.
  if (m_entry) m_entry->RefreshSpamMail();
  m_submission->SetChannels(ProgramSettings.Channels);
  m_submission->SetFastSubmission(ProgramSettings.FastSubmission);
}

void TfrmMain::menUpdateClick() {
  // A modified project with an address is saved first.
  if (Data && Data->IsProjectModified() && m_entry && !m_entry->UrlText().isEmpty()) btnSaveClick();
  showUpdateCentre(false);
  if (FUpdatePending) close();
}

// The project named on the command line is current: show it on page 0. A
// project that sends with a sender address while none is ticked sends with
// its own address instead.
void TfrmMain::showCommandLineProject() {
  UpdateMenu();
  ShowPageDirect(0);
  repaint();
  SpamFlagCheck(false);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->SetPrjFields();
  }
}

void TfrmMain::WMStartProject() {
  ShowPageDirect(0);
  const QString first = CommandLine.value(0).trimmed();
  const QString letters = CommandLine.value(1).toLower();
  bool opened = false;
  if (!first.contains(QLatin1String(".txt"))) {
    if (locateProjectByName(first)) {
      opened = true;
      showCommandLineProject();
      repaint();
    }
  } else if (QFileInfo(first).isFile() && ImportOlderProject(first, false)) {
    opened = true;
    showCommandLineProject();
    if (Data) Data->ConfirmProject();
    repaint();
  }
  if (opened && letters.contains(u's')) {
    SetPage(2);
    repaint();
    m_submission->ButtonStartClick();
  }
  UpdateMenu();
}
