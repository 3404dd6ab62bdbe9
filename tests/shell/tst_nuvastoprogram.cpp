#include <sqlite3.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "SubmitUtils.h"

#include "DataNuva.h"
#include "GuardedApplication.h"
#include "HptMod.h"
#include "Main.h"
#include "MainPages.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "NuvastoProgram.h"
#include "Presence.h"
#include "PrivateRuntimeFolder.h"
#include "QtTranslations.h"
#include "ScriptedDialogs.h"
#include "Splash.h"
#include "TempProgramFolder.h"
#include "WaitFor.h"

namespace {

// Runs an SQL statement on a table file.
bool execOn(const QString& file, const char* sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The child started by rootStartKeepsTheProgram: the program as its main
// starts it, then "Editor/Manueller Eintrag" as a user opens it.
const char kRootChild[] = "NUVA_TEST_ROOT_CHILD";

// What the page of a browser view holds: "complete" once it has loaded.
QString pageState(QWebEnginePage* page) {
  QString state;
  bool done = false;
  page->runJavaScript(QStringLiteral("document.readyState + ' ' + location.href"), [&](const QVariant& v) {
    state = v.toString();
    done = true;
  });
  waitFor([&] { return done; }, 5000);
  return state;
}

int rootChild(int argc, char** argv) {
  TNuvastoProgram::BeforeApplication();
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  ScriptedDialogs dialogs;
  TNuvastoProgram program(app);
  if (!program.Start()) {
    std::printf("start failed\n");
    return 1;
  }
  QTimer::singleShot(0, &app, [&] {
    waitFor([] { return frmMain && !frmMain->FFirstActivate; });
    frmMain->btnNewProjectClick();
    frmMain->SetPage(4);
    bool page = false;
    if (auto* view = frmMain->tsEditor->findChild<QWebEngineView*>())
      page = waitFor([&] { return pageState(view->page()).startsWith(QStringLiteral("complete ")); }, 60000);
    for (const QString& m : dialogs.messages()) std::printf("box: %s\n", qPrintable(m.simplified()));
    std::printf("%s\n", page ? "page" : "no page");
    // The program goes on: its window is there and takes the next page.
    frmMain->SetPage(0);
    std::printf("%s\n", frmMain->isVisible() && frmMain->Page->currentIndex() == 0 ? "alive" : "gone");
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  return program.Run();
}

// An empty page that fails while it is made.
template <typename Link>
Link* failingPage(QWidget*) {
  throw NuvaError(QStringLiteral("Die Seite kann nicht angelegt werden."));
}

}  // namespace

class TestNuvastoProgram : public QObject {
  Q_OBJECT
  // Presences of this test meet no other program's.
  PrivateRuntimeFolder runtime;

 private slots:
  void cleanup() {
    SetBrowserVersionProbe({});
    MainPageFactory() = TMainPageFactory{};
    QtTranslations::install({});
  }

  // A failure while the program starts is shown once, in its own box, and
  // the program ends with everything made so far freed.
  void failureAtStartShownOnce_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::newRow("start-up data module") << "language table"
                                          << "";
    QTest::newRow("main window") << "page 2"
                                 << "Die Seite kann nicht angelegt werden.";
    QTest::newRow("entry page") << "page 0"
                                << "Die Seite kann nicht angelegt werden.";
  }
  void failureAtStartShownOnce() {
    QFETCH(QString, where);
    QFETCH(QString, text);
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    ScriptedDialogs dialogs;
    SetBrowserVersionProbe([] { return QStringLiteral("5.0"); });
    if (where == "language table")
      QVERIFY(execOn(dir.file("DB/Lng.dat"), "DROP INDEX LngSprFrmObjPro"));
    else if (where == "page 2")
      MainPageFactory().submission = failingPage<TSubmissionLink>;
    else
      MainPageFactory().entry = failingPage<TEntryPageLink>;
    {
      TNuvastoProgram program(*qApp);
      QVERIFY(!program.Start());
      QCOMPARE(program.exitCode(), 1);
      QCOMPARE(dialogs.shown().size(), 1);
      const MessageRequest& box = dialogs.shown()[0].message;
      QCOMPARE(box.type, MsgType::Error);
      if (!text.isEmpty()) QCOMPARE(box.text, text);
      QVERIFY(!box.text.contains("Datenbankverzeichnis"));
    }
    QCOMPARE(frmMain, nullptr);
    QCOMPARE(Data, nullptr);
    QCOMPARE(HptDM, nullptr);
    QCOMPARE(frmSplash, nullptr);
    QVERIFY(!Presence::isPresent("TApplication", "Nuvasto®2.1"));
  }

  // Started as root with the browser's sandbox switch unset, the program
  // sets it itself, however it was started: "Editor/Manueller Eintrag"
  // shows its page, or a German box says why it cannot, and the program
  // goes on (before, the browser engine ended it without a word).
  void rootStartKeepsTheProgram() {
    if (::geteuid() != 0) QSKIP("only a process of root meets the browser's refusal");
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\nLastProject=-1\r\n");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.insert(QString::fromLatin1(kRootChild), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(180000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError()).right(2000);
    QVERIFY2(
        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
        qPrintable(QStringLiteral("the program ended (%1): %2\n%3").arg(child.exitCode()).arg(out, err)));
    QVERIFY2(out.contains(QStringLiteral("alive")), qPrintable(out));
    const bool page = out.contains(QStringLiteral("\npage\n")) || out.startsWith(QStringLiteral("page\n"));
    const bool told = out.contains(QStringLiteral("box: ")) && out.contains(QStringLiteral("Browser"));
    QVERIFY2(page || told, qPrintable(out));
  }

  // Qt's own buttons and dialogs speak the program's language, and their
  // dates (a file dialog's "Änderungsdatum") are written in it.
  void qtTextsInTheProgramsLanguage_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("lookIn");
    QTest::addColumn<QString>("month");
    QTest::newRow("German by default") << ""
                                       << "Abbrechen"
                                       << "Suchen in:"
                                       << "Dez.";
    QTest::newRow("English") << "[Lng]\r\nInd=2\r\n"
                             << "Cancel"
                             << "Look in:"
                             << "Dec";
  }
  void qtTextsInTheProgramsLanguage() {
    QFETCH(QString, settings);
    QFETCH(QString, cancel);
    QFETCH(QString, lookIn);
    QFETCH(QString, month);
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    dir.write("Nuvasto.ini", ("[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n" + settings).toUtf8());
    ScriptedDialogs dialogs;
    SetBrowserVersionProbe([] { return QStringLiteral("5.0"); });
    TNuvastoProgram program(*qApp);
    QVERIFY(program.Start());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), cancel);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    QCOMPARE(QLocale().monthName(12, QLocale::ShortFormat), month);
    program.Finish();
  }

  void browserWarningEndsBeforeAnyWindow_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("abort") << int(ModalResult::Abort);
    QTest::newRow("retry does not test again") << int(ModalResult::Retry);
  }
  void browserWarningEndsBeforeAnyWindow() {
    QFETCH(int, answer);
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    ScriptedDialogs dialogs;
    int probes = 0;
    SetBrowserVersionProbe([&] {
      ++probes;
      return QStringLiteral("0");
    });
    dialogs.answer(ModalResult(answer));
    TNuvastoProgram program(*qApp);
    QVERIFY(!program.Start());
    QCOMPARE(probes, 1);
    QCOMPARE(dialogs.shown().size(), 1);
    const MessageRequest& box = dialogs.shown()[0].message;
    QCOMPARE(box.text,
             QString("Nuvasto®2.1 benötigt zum Start mindestens installierten MS Internet Explorer 4.0!"));
    QCOMPARE(box.caption, QString("Nuvasto®2.1 Warnung"));
    QCOMPARE(box.type, MsgType::Warning);
    QCOMPARE(box.buttons, MsgButton::Abort | MsgButton::Retry | MsgButton::Ignore);
    QCOMPARE(frmMain, nullptr);
    QCOMPARE(HptDM, nullptr);
    QCOMPARE(Data, nullptr);
  }

  void objectsInOrderAndFreedInReverse() {
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
    ScriptedDialogs dialogs;
    SetBrowserVersionProbe([] { return QStringLiteral("0"); });
    dialogs.answer(ModalResult::Ignore);  // goes on without the browser
    {
      TNuvastoProgram program(*qApp);
      QVERIFY(program.Start());
      QVERIFY(HptDM && frmMain && Data && SubmissionUtils);
      // The splash window shows the tables' progress until the window's
      // first activation.
      QVERIFY(frmSplash);
      QVERIFY(frmSplash->Statustext().startsWith("Initialisiere Maschinen"));
      QVERIFY(Data->PrjTbl->active());
      // The program announces itself to the updater for its whole life.
      QVERIFY(Presence::isPresent("TApplication", "Nuvasto®2.1"));
      // Pages without their windows yet: empty pages of the right names.
      QVERIFY(frmMain->tsEintragsformular->findChild<QWidget*>("frmEintragsdaten"));
      QVERIFY(frmMain->tsEngines->findChild<QWidget*>("frmSuchmaschinen"));
      QVERIFY(frmMain->tsStart->findChild<QWidget*>("frmSubmission"));
      QVERIFY(frmMain->tsReport->findChild<QWidget*>("frmReport1"));
      QVERIFY(frmMain->tsEditor->findChild<QWidget*>("FrameEditor"));
      QTimer::singleShot(0, frmMain, [] {
        const auto close = qScopeGuard([] { frmMain->close(); });  // also when a check fails
        QTRY_VERIFY(!frmMain->FFirstActivate);
        QVERIFY(!frmSplash);
      });
      QCOMPARE(program.Run(), 0);
      program.Finish();
      QCOMPARE(frmMain, nullptr);
      QCOMPARE(SubmissionUtils, nullptr);
      QCOMPARE(Data, nullptr);
      QCOMPARE(HptDM, nullptr);
      QVERIFY(!Presence::isPresent("TApplication", "Nuvasto®2.1"));
    }
    QCOMPARE(dialogs.unanswered(), 0);
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kRootChild)) return rootChild(argc, argv);
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TestNuvastoProgram tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}
#include "tst_nuvastoprogram.moc"
