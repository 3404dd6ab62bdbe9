// The main window's main menu, tool bars and status bar: how they are
// built, how their entries are enabled and checked when they open or a
// report is shown, and the commands of the help menu and the help tool bar.

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "DBNav97.h"
#include "DataNuva.h"
#include "HtmlHelpAPI.h"
#include "Main.h"
#include "MainPrivate.h"
#include "MainResources.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "ProgramFolder.h"
#include "Splash.h"
#include "TbPositions.h"

using mainwindow::dbFolder;
using mainwindow::named;

namespace {

// Builds the main window's menu bar, its tool bars inside Panel1 and its status bar, and wires
// their actions to TfrmMain slots or small lambdas; menuAction adds a text action to a menu and
// gives it an object name. BuildMenus, BuildToolbars and BuildStatusBar create the widgets and
// keep them in member fields, which the later handlers read, so the builders must run before any
// menu opens or report changes. Entry states are not kept current all the time: each menu
// refreshes them on aboutToShow, from the submission queue's running state and Page's current
// index. The report tool bar follows m_report's current report type.
QAction* menuAction(QMenu* menu, const QString& name, const QString& text) {
  return named(menu->addAction(text), name);
}

}  // namespace

// ---------------------------------------------------------------- building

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
  // A QActionGroup is exclusive by default, so checking one page entry unchecks the others; the
  // five entries act like radio items.
  auto* viewGroup = new QActionGroup(this);
  const char* viewNames[5] = {"menViewEntry", "menViewEngines", "menViewStart", "menViewReport",
                              "menViewEditor"};
  const QString captions[5] = {QStringLiteral("Eintragsdaten"), QStringLiteral("Suchmaschinen"),
                               QStringLiteral("Start"), QStringLiteral("Berichtmanager"),
                               QStringLiteral("Editor/Manueller Eintrag")};
  // Index i is the Page tab index that SetPage receives, so the order of viewNames and captions
  // must match the tab order; for example, i == 3 triggers SetPage(3), the page PageChange treats
  // as the report page.
  for (int i = 0; i < 5; ++i) {
    menViewPage[i] = menuAction(menAnsicht, QString::fromLatin1(viewNames[i]), captions[i]);
    menViewPage[i]->setCheckable(true);
    viewGroup->addAction(menViewPage[i]);
    // i is captured by value, so each entry keeps its own page number after the loop ends.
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
  // The entry stays disabled until menHelpClick finds the HTML file when the help menu opens.
  menReleaseInfo->setEnabled(false);
  named(menHelp->addSeparator(), QStringLiteral("N5"), 0);
  menInfo = menuAction(menHelp, QStringLiteral("menInfo"), QStringLiteral("Inf&o"));

  // Group indexes: the page menus (1, 2, 4, 5) stand between "Optionen" and
  // "Hilfe".
  for (QMenu* m : {menDatei, menAnsicht, Optionen1}) {
    // mergeMenus reads GroupIndex and puts a page menu before the first top-level menu whose group
    // is higher, so with 0 here and 7 on Hilfe, any page menu of group 1 to 6 lands between
    // Optionen and Hilfe.
    m->setProperty("GroupIndex", 0);
    bar->addMenu(m);
  }
  menHelp->setProperty("GroupIndex", 7);
  bar->addMenu(menHelp);

  // These three handlers reset enabled and checked states each time their menu opens, instead of
  // tracking every change of state.
  connect(menAnsicht, &QMenu::aboutToShow, this, &TfrmMain::menAnsichtClick);
  connect(Optionen1, &QMenu::aboutToShow, this, &TfrmMain::Optionen1Click);
  connect(menHelp, &QMenu::aboutToShow, this, &TfrmMain::menHelpClick);
  connect(menNewProject, &QAction::triggered, this, &TfrmMain::btnNewProjectClick);
  connect(menOpenProject, &QAction::triggered, this, &TfrmMain::btnOpenClick);
  connect(menExit, &QAction::triggered, this, &QWidget::close);
  connect(menPreferences, &QAction::triggered, this, &TfrmMain::btnPreferencesClick);
  connect(menUpdate, &QAction::triggered, this, &TfrmMain::menUpdateClick);
  connect(menHelpTopic, &QAction::triggered, this, &TfrmMain::ShowPageHelp);
  connect(menHelpContents, &QAction::triggered, this, [] { ShowHelpContents(); });
  // MainLaunchBrowserUrl ignores its argument, so the home page and FAQ entries open the same
  // address.
  connect(menHomepage, &QAction::triggered, this, [this] { MainLaunchBrowserUrl(0); });
  connect(menFAQ, &QAction::triggered, this, [this] { MainLaunchBrowserUrl(1); });
  // Opens the HTML file only if it exists in the program folder; otherwise the click does nothing.
  connect(menReleaseInfo, &QAction::triggered, this, [] {
    const QString notes = ProgramFolder::path() + QStringLiteral("release21.html");
    if (QFileInfo::exists(notes)) OpenDocument(notes);
  });
  connect(menInfo, &QAction::triggered, this, &TfrmMain::btnInfoClick);

  // Context menu for showing or hiding single tool bars; PopupToolbarPopup sets its check marks
  // each time it opens.
  PopupToolbar = named(new QMenu(this), QStringLiteral("PopupToolbar"), 0);
  popProjects = menuAction(PopupToolbar, QStringLiteral("popProjects"), QStringLiteral("Projekte"));
  popMetaImport =
      menuAction(PopupToolbar, QStringLiteral("popMetaImport"), QStringLiteral("Meta-Tag Import"));
  popReports = menuAction(PopupToolbar, QStringLiteral("popReports"), QStringLiteral("Berichte"));
  popEngines = menuAction(PopupToolbar, QStringLiteral("popEngines"), QStringLiteral("Suchmaschinen"));
  for (QAction* a : {popProjects, popMetaImport, popReports, popEngines}) a->setCheckable(true);
  connect(PopupToolbar, &QMenu::aboutToShow, this, &TfrmMain::PopupToolbarPopup);
  // setVisible(isHidden()) flips the bar: a hidden bar is shown, a shown one hidden.
  connect(popProjects, &QAction::triggered, this,
          [this] { ProjectToolbar->setVisible(ProjectToolbar->isHidden()); });
  connect(popMetaImport, &QAction::triggered, this, [this] {
    // The meta tool bar exists only while m_entry is set and provides one; without it the toggle
    // does nothing.
    if (QToolBar* meta = m_entry ? m_entry->metaToolbar() : nullptr) meta->setVisible(meta->isHidden());
  });
  connect(popReports, &QAction::triggered, this, [this] {
    // The report bar can only be toggled while page 3 is current; UpdateMenu hides it again on any
    // other page.
    if (Page->currentIndex() == 3) ReportToolbar->setVisible(ReportToolbar->isHidden());
  });
  connect(popEngines, &QAction::triggered, this, [this] {
    if (Page->currentIndex() == 1) EngineToolbar->setVisible(EngineToolbar->isHidden());
  });
}

// Creates the project, engine, report and help tool bars in Panel1's top area, connects their
// buttons, then docks the editor's machine and save bars before the help bar. m_editor must exist
// by now, because its tool bars are read at the end.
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
  // Adds an icon action with the same text as tool tip, and names the created tool button after
  // the action plus "Button", e.g. "btnSave" gives "btnSaveButton"; widgetForAction may return
  // null, and then no button is named.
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
  // Save starts disabled; UpdateMenu enables it once Data reports a modified project.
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
  // Only the four moving buttons are shown, with no edit or post buttons.
  DBNavigator->setVisibleButtons(navBit(TNavigateBtn::nbFirst) | navBit(TNavigateBtn::nbPrior) |
                                 navBit(TNavigateBtn::nbNext) | navBit(TNavigateBtn::nbLast));
  DBNavigator->setDisplayMode(TButtonDisplayMode::dmGlyphOnly);
  // Width is 26 pixels for each of the four buttons: 4 * 26 = 104, at a height of 24.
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
  // A widget in a tool bar is hidden through its action; ReportStatusChanged shows it only for
  // detail reports.
  SpinPageNumberAction->setVisible(false);
  connect(btnRptEMail, &QAction::triggered, this, [this] { m_report->SendReport(); });
  // The flag picks the dialog: false prints directly, true (print setup below) opens the printer
  // setup.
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
  // The expanding spacer takes up the free width ahead of the buttons, so they sit at the right
  // end.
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
  // Inserted before HelpToolbar, so the editor's bars stand to its left; each is skipped if the
  // editor returns null.
  if (QToolBar* save = m_editor->ToolbarSave()) Panel1->insertToolBar(HelpToolbar, save);
}

// Fills the status bar from left to right with the online/offline icon, a 0 to 100 progress bar
// and a text label that gets the remaining width through stretch factor 1.
void TfrmMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  StatusPanel0 = named(new QLabel(bar), QStringLiteral("StatusPanel0"), 0);
  StatusPanel0->setPixmap(MainPicture(QStringLiteral("online.png")));
  // Presses on the icon reach TfrmMain::eventFilter, which turns them into StatusPanel0Click.
  StatusPanel0->installEventFilter(this);
  StatusPanel1 = named(new QProgressBar(bar), QStringLiteral("StatusPanel1"), 0);
  StatusPanel1->setFixedWidth(100);
  StatusPanel1->setTextVisible(false);
  StatusPanel1->setRange(0, 100);
  StatusPanel1->setValue(0);
  StatusPanel2 = named(new QLabel(bar), QStringLiteral("StatusPanel2"), 0);
  StatusPanel2->setMinimumWidth(50);
  // The browser's status texts (addresses, page titles) are shown as written.
  StatusPanel2->setTextFormat(Qt::PlainText);
  bar->addWidget(StatusPanel0);
  bar->addWidget(StatusPanel1);
  bar->addWidget(StatusPanel2, 1);
}

// Returns the window's own four tool bars in a fixed order; the editor's bars and the entry page's
// meta bar are not included.
QList<QToolBar*> TfrmMain::storedToolbars() const {
  return {ProjectToolbar, EngineToolbar, ReportToolbar, HelpToolbar};
}

// ---------------------------------------------------------------- state of the entries

void TfrmMain::ReportStatusChanged() {
  // Sets the report tool bar from the report now shown: e-mail only for summary and reseller
  // reports, print and print setup for any report except none and the menu, and the page spin box
  // only for the four detail kinds.
  const TReportType view = m_report->CurrentReport();
  btnRptEMail->setEnabled(view == TReportType::rtSummary || view == TReportType::rtReseller);
  tbbPrint->setEnabled(view != TReportType::rtNone && view != TReportType::rtMenu);
  tbbPrintSetup->setEnabled(tbbPrint->isEnabled());
  const bool detail = view == TReportType::rtDetailAll || view == TReportType::rtDetailOK ||
                      view == TReportType::rtDetailFail || view == TReportType::rtDetailTimeout;
  SpinPageNumberAction->setVisible(detail);
  if (detail) {
    // Without the blocker, setting range and value would emit valueChanged and make
    // SpinPageNumberChange redraw the report while it is still being set up.
    const QSignalBlocker block(SpinPageNumber);
    // The box counts from 1 while sites count from 0: with SiteCount() 9 the range is 1 to 10, and
    // CurrentSite() 0 shows as 1.
    SpinPageNumber->setMaximum(m_report->SiteCount() + 1);
    SpinPageNumber->setMinimum(1);
    SpinPageNumber->setValue(m_report->CurrentSite() + 1);
  }
}

// Turns the 1-based box value back into a site index and redraws the current detail report, e.g.
// value 4 selects site 3; values outside 1 to SiteCount()+1 are ignored.
void TfrmMain::SpinPageNumberChange(int value) {
  if (value > 0 && value <= m_report->SiteCount() + 1) {
    m_report->SetCurrentSite(value - 1);
    m_report->ShowDetailReport(m_report->CurrentReport());
  }
}

// While the submission queue runs, only the Start page (index 2) stays selectable; the check mark
// then follows the current page.
void TfrmMain::menAnsichtClick() {
  const bool running = m_submission->QueueProcessing();
  for (int i : {0, 1, 3, 4}) menViewPage[i]->setEnabled(!running);
  menViewPage[2]->setEnabled(true);
  menViewPage[Page->currentIndex()]->setChecked(true);
}

// Preferences and the update check are both blocked while the submission queue runs.
void TfrmMain::Optionen1Click() {
  const bool running = m_submission->QueueProcessing();
  menPreferences->setEnabled(!running);
  menUpdate->setEnabled(!running);
}

// Looks for the HTML file in the database folder, then the program folder; it only ever enables
// the entry and never disables it again.
void TfrmMain::menHelpClick() {
  if (QFileInfo::exists(dbFolder() + QStringLiteral("release21.html")) ||
      QFileInfo::exists(ProgramFolder::path() + QStringLiteral("release21.html")))
    menReleaseInfo->setEnabled(true);
}

// Sets each check mark from the bar's current visibility; the meta entry is checked only if that
// bar exists and is shown.
void TfrmMain::PopupToolbarPopup() {
  QToolBar* meta = m_entry ? m_entry->metaToolbar() : nullptr;
  popProjects->setChecked(!ProjectToolbar->isHidden());
  popMetaImport->setChecked(meta && !meta->isHidden());
  popReports->setChecked(!ReportToolbar->isHidden());
  popEngines->setChecked(!EngineToolbar->isHidden());
}

// ---------------------------------------------------------------- help and status bar

void TfrmMain::ShowPageHelp() {
  // The section of each page, as the pages' own help buttons open it.
  static const char* const topics[5] = {
      "HTML\\Schnelleinstieg\\Eintragsdaten.html", "HTML\\Schnelleinstieg\\Suchmaschinen.html",
      "HTML\\Hilfe_Buttons\\H_Registerkarte_Start.html", "HTML\\Schnelleinstieg\\Berichtmanager.html",
      "HTML\\Hilfe_Buttons\\H_Editor_Buttons.html"};
  // Falls back to the general help when the page area is hidden or the index is outside 0 to 4,
  // e.g. -1 when no tab is current.
  const int page = Page->currentIndex();
  if (!PageAreaVisible() || page < 0 || page > 4) {
    ShowHelp();
    return;
  }
  ShowHelpTopic(QString::fromLatin1(topics[page]));
}

void TfrmMain::MainLaunchBrowserUrl(int which) {
  // The home page and the FAQ are on the same site.
  (void)which;
  // which is not used, so both 0 and 1 open HomepageUrl().
  OpenDocument(nuvamain::HomepageUrl());
}

void TfrmMain::StatusPanel0Click() {
  // The icon acts only on the editor page (index 4); elsewhere clicks are swallowed by eventFilter
  // and nothing changes.
  if (Page->currentIndex() != 4) return;
  // Only this program's browser goes offline or online.
  m_editor->SetOffline(!m_editor->Offline());
  // The icon is chosen from Offline() as read after the toggle, so it shows the state the editor
  // actually holds.
  StatusPanel0->setPixmap(
      MainPicture(m_editor->Offline() ? QStringLiteral("offline.png") : QStringLiteral("online.png")));
}

void TfrmMain::btnInfoClick() {
  // The info box is a window of its own: it is not the start-up splash
  // (frmSplash) and adds its progress connection beside whatever listens to
  // the data module already. Made on the heap and watched, so that a window
  // ended during its modal loop takes the box with it exactly once.
  QPointer<TfrmSplash> info = new TfrmSplash(Data, this);
  info->setScrollText(QString::fromUtf8(
      "Nuvasto® 2.1 - meldet Ihre Web-Seiten bei Suchmaschinen, Katalogen und "
      "Verzeichnissen an.  +++  Ein Klick, Esc, die Eingabe- oder die Leertaste schließt dieses Fenster."));
  info->setIsInfo(true);
  info->exec();
  delete info;
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  // The base class lays out first, so the help bar is moved using the new row width.
  QMainWindow::resizeEvent(event);
  // The help tool bar stays at the right end of its row.
  TbPositions::moveToLineEnd(Panel1, HelpToolbar);
}
