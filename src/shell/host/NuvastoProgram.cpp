#include "NuvastoProgram.h"

#include "SubmitUtils.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "BrowserEngineStart.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "Main.h"
#include "MainResources.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "Presence.h"
#include "ProgramFolder.h"
#include "ProgramLock.h"
#include "QtTranslations.h"
#include "Splash.h"
#include "SubmitUtils.h"
#include "TermSignal.h"

// The program's instance pointers are made in Start and deleted in Finish,
// nowhere else: each constructor sets its pointer and each destructor clears
// it. Test fixtures that make them follow the same order.
//
//   made:    HptDM            settings and texts, which the window's
//                             constructor reads
//            frmMain          the main window with pages 2 to 4
//            Data             the data module
//            frmSplash        shows Data's progress while the tables open
//            SubmissionUtils  the run's helpers
//            then the windows of pages 0 and 1, which use Data's cursors
//   deleted: frmSplash        if the main window's first activation, which
//                             ends it, has not come
//            pages 0 and 1    before the cursors they hold
//            SubmissionUtils
//            Data             before the window, whose pages 2 to 4 reach
//                             it through this pointer, cleared when it goes
//            frmMain
//            HptDM            last: every window reads its texts until it
//                             goes
//
// No window relies on this order to stay clear of the data module's events:
// they are signals whose connections end with the receiving window.
TNuvastoProgram::TNuvastoProgram(QApplication& app) : m_app(app) {}

void TNuvastoProgram::BeforeApplication() {
  // However the program was started (as root too), its browser can start.
  BrowserEngineStart::PrepareSandbox();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  BrowserEngineStart::DeferSharedContext();
}

TNuvastoProgram::~TNuvastoProgram() {
  Finish();
}

bool TNuvastoProgram::Start() {
  const QString title = nuvamain::ProgramTitle();
  m_app.setWindowIcon(QIcon(MainPicture(QStringLiteral("nvicon.png"))));
  DialogService::instance().setApplicationTitle(title);
  // Qt's own dialogs and buttons speak German until the settings name the
  // program's language.
  QtTranslations::install(QtTranslations::languageOfIndex(1));
  // One program per program folder: a second start (a double-click on the
  // icon while the program runs) opens no table and touches no run of the
  // program that runs.
  const QString folder = ProgramFolder::path();
  if (!ProgramLock::Acquire(folder)) {
    DialogService::instance().messageDlg(
        title + QString::fromUtf8(" läuft bereits mit diesem Programmordner:\n") +
            QDir::toNativeSeparators(folder) +
            QString::fromUtf8("\n\nBitte arbeiten Sie im geöffneten Programmfenster weiter."),
        MsgType::Information, MsgButton::OK, title);
    m_exitCode = 1;
    return false;
  }
  // Logout and shutdown end a run as a cancel does.
  m_term = std::make_unique<TermSignal>();
  QObject::connect(m_term.get(), &TermSignal::Requested, &m_app, [this] { Terminate(); });
  // The updater waits while a program of this class and title runs.
  m_presence = std::make_unique<Presence>(QStringLiteral("TApplication"), title);

  bool browser = false;
  guarded([&] { browser = HasIE4(); });
  if (!browser) {
    // Where the browser cannot start, the box says why.
    const QString why = BrowserEngineStart::StartRefusal();
    const ModalResult r = DialogService::instance().messageDlg(
        title + QString::fromUtf8(" benötigt zum Start mindestens installierten MS Internet Explorer 4.0!") +
            (why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why),
        MsgType::Warning, MsgButton::Abort | MsgButton::Retry | MsgButton::Ignore,
        title + QStringLiteral(" Warnung"));
    if (r != ModalResult::Ignore) {
      m_exitCode = 1;
      return false;
    }
  }

  m_started = true;
  // A step that fails shows its exception once, in its own box, and the
  // program ends after it.
  auto fails = [this](const std::function<void()>& step) {
    if (guarded(step)) return false;
    m_exitCode = 1;
    return true;
  };
  bool found = false;
  if (fails([&] { found = (new THptDM(&m_app))->DataModuleCreate(); })) return false;
  if (!found) {
    DialogService::instance().showError(
        QStringLiteral("Kein Datenbankverzeichnis gefunden. Nuvasto wird beendet."));
    m_exitCode = 1;
    return false;
  }
  QtTranslations::install(QtTranslations::languageOfIndex(HptDM->LanguageIndex));

  // The main window makes the frames of pages 2 to 4 through the page
  // factory (MainPageFactory); pages whose windows are not set there show
  // an empty page.
  TfrmMain* main = nullptr;
  if (fails([&] {
        InstallProgramPages();
        main = new TfrmMain;
      }))
    return false;
  DialogService::instance().setParentWindow(main);
  if (fails([&] { new TData(&m_app); })) return false;
  bool opened = false;
  if (fails([&] {
        frmSplash = new TfrmSplash(Data);
        frmSplash->show();
        frmSplash->repaint();
        opened = Data->OpenTables();
      }))
    return false;
  if (!opened) {
    m_exitCode = 1;
    return false;
  }
  // The windows of pages 0 and 1 place themselves into their pages.
  if (fails([&] {
        new TSubmissionUtils(&m_app);
        main->CreatePageWindows();
      }))
    return false;
  return true;
}

int TNuvastoProgram::Run() {
  if (!frmMain) return m_exitCode;
  frmMain->show();
  m_exitCode = m_app.exec();
  return m_exitCode;
}

void TNuvastoProgram::Terminate() {
  if (m_termWait) return;
  // A run (or a start being prepared) is cancelled; the program ends once
  // its results are written. Nothing is asked: the system ends the session.
  if (frmMain && frmMain->submission()) frmMain->submission()->ButtonCancelClick();
  m_termWait = new QTimer(&m_app);
  m_termWait->setInterval(50);
  QObject::connect(m_termWait, &QTimer::timeout, &m_app, [this] {
    if (frmMain && frmMain->submission() && frmMain->submission()->QueueProcessing()) return;
    m_termWait->stop();
    // What the window's close stores (settings, tool bars), without its
    // questions; then every loop ends, a box's too.
    if (frmMain) guarded([] { frmMain->FormClose(); });
    QCoreApplication::exit(0);
  });
  m_termWait->start();
}

void TNuvastoProgram::Finish() {
  if (m_termWait) {
    m_termWait->stop();
    delete m_termWait;
    m_termWait = nullptr;
  }
  m_term.reset();
  if (!m_started) {
    m_presence.reset();
    ProgramLock::Release();
    return;
  }
  m_started = false;
  delete frmSplash;
  frmSplash = nullptr;
  if (frmMain) frmMain->ReleasePageWindows();
  delete SubmissionUtils;
  delete Data;
  DialogService::instance().setParentWindow(nullptr);
  delete frmMain;
  delete HptDM;
  m_presence.reset();
  ProgramLock::Release();
}
