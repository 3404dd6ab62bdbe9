// The main window's creation, its start-up (the first showing and the
// first activation with the start choice) and its close. The menus and tool
// bars are in MainMenus.cpp, the page switching in MainPageSwitch.cpp, the
// project commands in MainProjectCommands.cpp.

#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "DBNav97.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "EngineDbCursors.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MainPrivate.h"
#include "MainResources.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "PrgStart.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "Splash.h"
#include "TbPositions.h"

TfrmMain* frmMain = nullptr;

using mainwindow::dbFolder;
using mainwindow::kFrmMain;
using mainwindow::named;

QString mainwindow::dbFolder() {
  return HptDM ? ProgramFolder::withTrailingDelimiter(HptDM->DbPath)
               : ProgramFolder::path() + QStringLiteral("DB/");
}

namespace {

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
  // Nothing of the data module reaches the window while it goes (Qt ends
  // the connections only once the widgets are gone).
  if (Data) QObject::disconnect(Data, nullptr, this, nullptr);
  // The page windows go before the window's own widgets.
  ReleasePageWindows();
  SaveAsCommand() = nullptr;
  m_editor.reset();
  m_report.reset();
  m_submission.reset();
  if (frmMain == this) frmMain = nullptr;
  if (MainForm() == this) SetMainForm(nullptr);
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
  // The frames made with the window bind to the data module and the
  // settings now that both are there.
  for (TMainPage* page : {static_cast<TMainPage*>(m_submission.get()),
                          static_cast<TMainPage*>(m_report.get()), static_cast<TMainPage*>(m_editor.get())})
    if (page) page->BindData();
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
  // The first showing places the window whole on its screen, before the
  // window system maps it.
  if (!m_placed && !event->spontaneous()) {
    m_placed = true;
    PlaceOnScreen();
  }
  QMainWindow::showEvent(event);
  if (FFirstShow) FormShow();
  if (FFirstActivate && !m_activationQueued) {
    m_activationQueued = true;
    // The first activation's work (the splash hand-over, the start choice)
    // runs once the window has painted, whether or not the platform reports
    // an activation; a window that does not paint (shown minimised) has it
    // run a moment later all the same.
    m_activationAfterPaint = true;
    QTimer::singleShot(500, this, [this] { activateAfterPaint(); });
  }
}

QRect TfrmMain::FitOnScreen(const QRect& window, const QMargins& frame, const QRect& available) {
  const int frameWidth = frame.left() + frame.right();
  const int frameHeight = frame.top() + frame.bottom();
  QRect fitted = window;
  fitted.setWidth(std::max(1, std::min(window.width(), available.width() - frameWidth)));
  fitted.setHeight(std::max(1, std::min(window.height(), available.height() - frameHeight)));
  // Centred in what the screen offers, the frame included.
  const int left = available.x() + (available.width() - fitted.width() - frameWidth) / 2;
  const int top = available.y() + (available.height() - fitted.height() - frameHeight) / 2;
  fitted.moveTopLeft(
      QPoint(std::max(available.x(), left) + frame.left(), std::max(available.y(), top) + frame.top()));
  return fitted;
}

void TfrmMain::PlaceOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen || isMaximized() || isFullScreen()) return;
  // The frame of the window manager is known once the window shows; until
  // then, room for a usual one.
  QMargins frame(4, 28, 4, 4);
  if (windowHandle() && windowHandle()->isExposed()) frame = windowHandle()->frameMargins();
  const QRect placed = FitOnScreen(geometry(), frame, screen->availableGeometry());
  resize(placed.size());
  // An explicit place: the window manager keeps it, also when the window
  // system window is made anew (the first browser view does so).
  move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void TfrmMain::activateAfterPaint() {
  if (!m_activationAfterPaint) return;
  m_activationAfterPaint = false;
  QTimer::singleShot(0, this, [this] { guarded([this] { FormActivate(); }); });
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !FFirstShow && !m_closing && !m_activationAfterPaint)
    QTimer::singleShot(0, this, [this] { guarded([this] { FormActivate(); }); });
  if (event->type() == QEvent::WinIdChange) {
    // The first browser view makes the window system window anew (its
    // surface changes). The place stays (see PlaceOnScreen); the focus
    // goes back where it was, which the new window would not know.
    if (!internalWinId()) {
      m_focusBeforeRecreate = m_lastFocus;
    } else if (m_focusBeforeRecreate) {
      const QPointer<QWidget> focus = m_focusBeforeRecreate;
      m_focusBeforeRecreate = nullptr;
      QTimer::singleShot(0, this, [focus] {
        if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::ActiveWindowFocusReason);
      });
    }
  }
  return QMainWindow::event(event);
}

void TfrmMain::FormShow() {
  FFirstShow = false;
  ShowPageDirect(0);
  SetPageAreaVisible(true);
  SetPageAreaVisible(false);
  m_pageChangeAttached = true;
  // The window is the connection's context: it ends with the window, also
  // one that is destroyed without being closed while the module lives on.
  if (Data && !m_projectDataChange)
    m_projectDataChange = connect(Data, &TData::OnProjectDataChange, this, &TfrmMain::ProjectDataChange);
  if (m_engines) m_engines->OnRepair = [this](QObject*) { MachineRepair(); };
  m_report->OnMachineRepair = [this](QObject*) { MachineRepair(); };
  // The editor hands its document to the tool window (which reads its
  // category trees) once the window has painted: nothing of it shows
  // before the editor page does.
  m_toolboxAfterPaint = true;
}

void TfrmMain::prepareToolboxAfterPaint() {
  m_toolboxAfterPaint = false;
  QTimer::singleShot(0, this, [this] {
    // A page loaded in the editor meanwhile has prepared it already.
    if (m_editor && !m_editor->HasDocument()) guarded([this] { m_editor->PrepareToolbox(); });
  });
}

void TfrmMain::FormActivate() {
  if (m_closing) return;
  if (frmSplash) {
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
      // The project shown is one opened: first in the history.
      Data->PutCurrentFirstInHistory();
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
      if (dlg.rbLastProject->isChecked()) {
        SetPageAreaVisible(true);
        Data->PutCurrentFirstInHistory();
      } else if (dlg.rbOpenProject->isChecked())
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
  // A cancelled run is winding down and its end closes the window: a second
  // close meanwhile asks nothing more.
  if (m_closeAfterRun) {
    event->ignore();
    return;
  }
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
  // The engine being edited is asked about as the project is.
  CanClose = SaveProjectChanges() && m_editor->SaveEngineChanges();
  if (m_submission->QueueProcessing()) {
    SetPage(2);
    const QString text =
        nuvamain::LngText(kFrmMain, QStringLiteral("MsgDlgFormClose"), QStringLiteral("RTMsgDlg"),
                          QStringLiteral("Eintragsvorgang abbrechen?"));
    if (MessageDlg(text, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::No) {
      CanClose = false;
    } else {
      m_submission->ButtonCancelClick();
      // The run stops as its channels finish and its results are written.
      // The window does not wait for that in a loop of its own, inside which
      // the run's end, another close or any command could run: it stays open
      // and closes when the run reports its end (SubmissionEnableControls).
      if (m_submission->QueueProcessing()) {
        m_closeAfterRun = CanClose;
        CanClose = false;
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
  }
  disconnect(m_projectDataChange);
  m_projectDataChange = {};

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
  MessageDlg(QFileInfo(uplinker).isFile()
                 ? QString::fromUtf8("Das Programm-Update wurde nicht installiert: die gelieferte "
                                     "Programmdatei fehlt im Datenbankordner.")
                 : QString::fromUtf8("Das Programm-Update wurde nicht installiert: das Update-Programm "
                                     "„Uplinker“ fehlt im Programmordner."),
             MsgType::Error, MsgButton::OK);
}
