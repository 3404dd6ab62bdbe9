#include <signal.h>
#include <sqlite3.h>
#include <cstdio>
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

#include "ChildProcess.h"
#include "DataFixture.h"
#include "DataNuva.h"
#include "EngineFarm.h"
#include "GuardedApplication.h"
#include "HptMod.h"
#include "IniFile.h"
#include "Main.h"
#include "MainPages.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "NuvastoProgram.h"
#include "Presence.h"
#include "PrivateRuntimeFolder.h"
#include "QtTranslations.h"
#include "RunJournal.h"
#include "ScriptedDialogs.h"
#include "Splash.h"
#include "TdbDatabase.h"
#include "TdbTable.h"
#include "TempProgramFolder.h"
#include "WaitFor.h"

namespace {

const char* const kChildVariable = "NUVA_PROGRAM_CHILD";

// The folder of a program that runs project "Shop" (complete entry data)
// against engines of the farm, each with the simple add-URL form.
void prepareRunFolder(TempProgramFolder& dir, EngineFarm& farm, int engines) {
  dir.installDefaultDatabase();
  {
    TdbDatabase db(QStringLiteral("ProgramRunTest"));
    db.setLocation(dir.file("DB/"));
    TdbTable mch;
    mch.setDatabaseName(db.alias());
    mch.setTableName("Mch.dat");
    mch.open();
    mch.emptyTable();
    mch.close();
  }
  FarmForm form;
  form.action = "submit";
  form.fields = {FarmField::text("url"), FarmField::text("title"), FarmField::submit("Submit URL")};
  RowBatch batch;
  for (int id = 1; id <= engines; ++id) {
    FarmEngine e;
    e.name = "engine" + QByteArray::number(id);
    e.forms = {form};
    farm.addEngine(e);
    DataFixture::addRow(dir.file("DB/"), "Mch.dat",
                        {{"MchInd", id},
                         {"MchNam", QString::fromLatin1(e.name)},
                         {"MchUrl", farm.url(e.addUrlPath())},
                         {"MchSuc", "Thank you"},
                         {"MchSel", "Y"},
                         {"MchMul", "Y"},
                         {"MchTyp", "S"}});
  }
  DataFixture::addRow(dir.file("Projects/"), "Prj.dat",
                      {{"PrjInd", 1},
                       {"PrjNam", "Shop"},
                       {"PrjUrl", "http://www.shop.example/"},
                       {"PrjTyp", 0},
                       {"PrjCou", 0},
                       {"PrjTit", "Mein Titel"},
                       {"PrjEma", "hans@shop.example"},
                       {"PrjAdr", 1},
                       {"PrjLna", "Muster"},
                       {"PrjFna", "Hans"},
                       {"PrjCtr", 4000},
                       {"PrjLng", 5000},
                       {"PrjCat", 1},
                       {"PrjDom", 4000},
                       {"PrjK01", "eins"},
                       {"PrjK02", "zwei"},
                       {"PrjK03", "drei"},
                       {"PrjK04", "vier"},
                       {"PrjDes", "Ein Laden"},
                       {"PrjShd", "Laden"}});
  IniFile ini(dir.file("Nuvasto.ini"));
  ini.writeBool("Settings", "FirstPreference", true);
  ini.writeBool("Settings", "DontShowAgain", true);
  ini.writeInteger("Settings", "LastProject", -1);
  ini.writeInteger("Settings", "Channels", 2);
  ini.writeInteger("Settings", "Timeout", 60);
  ini.writeBool("Settings", "Sound", false);
}

// Submissions the farm received per engine.
QMap<int, int> submissions(EngineFarm& farm, int engines) {
  QMap<int, int> out;
  for (const FarmRequest& r : farm.requests())
    for (int i = 1; i <= engines; ++i)
      if (r.path == "/engine" + QByteArray::number(i) + "/submit") out[i] += 1;
  return out;
}

// The second process: the program itself on the folder the test made
// (NUVA_PROGRAM_DIR is inherited), started with the command line of
// NUVA_PROGRAM_ARGS.
int programChild() {
  SetBrowserVersionProbe([] { return QStringLiteral("5.0"); });
  TNuvastoProgram program(*qApp);
  if (!program.Start()) return 10 + program.exitCode();
  frmMain->CommandLine = qEnvironmentVariable("NUVA_PROGRAM_ARGS").split(u' ', Qt::SkipEmptyParts);
  std::printf("started\n");
  std::fflush(stdout);
  return program.Run();
}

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

  // A second program started on the same program folder while the first
  // runs a run (a second double-click on the icon) says in German that the
  // program runs, ends, and touches nothing: the run goes on and every
  // engine gets the entry once.
  void secondProgramOnTheSameFolder() {
    const int n = 6;
    EngineFarm farm;
    farm.setLatency(300);
    TempProgramFolder dir;
    prepareRunFolder(dir, farm, n);
    auto child = startSelfAsChild({{kChildVariable, "program"}, {"NUVA_PROGRAM_ARGS", "Shop se"}});
    QVERIFY(child);
    const auto stop = qScopeGuard([&] {
      if (child->state() != QProcess::NotRunning) {
        child->kill();
        child->waitForFinished(10000);
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(submissions(farm, n).size() >= 2, 60000);
    QCOMPARE(IniFile(dir.file("Projekte.ini")).readString("detail1_1", "running", {}), QStringLiteral("1"));
    {
      ScriptedDialogs dialogs;
      SetBrowserVersionProbe([] { return QStringLiteral("5.0"); });
      TNuvastoProgram second(*qApp);
      QVERIFY(!second.Start());
      QCOMPARE(second.exitCode(), 1);
      QCOMPARE(dialogs.messages().size(), 1);
      QVERIFY2(dialogs.messages()[0].contains(QString::fromUtf8("läuft bereits")),
               qPrintable(dialogs.messages()[0]));
      QCOMPARE(dialogs.shown()[0].message.type, MsgType::Information);
      QCOMPARE(HptDM, nullptr);
      QCOMPARE(Data, nullptr);
      QCOMPARE(frmMain, nullptr);
    }
    const IniFile ini(dir.file("Projekte.ini"));
    QCOMPARE(ini.readString("detail1_1", "running", {}), QStringLiteral("1"));
    QVERIFY(!ini.valueExists("detail1_1", "interrupted"));
    // The farm answers from this process's event loop: wait with it running.
    QTRY_VERIFY_WITH_TIMEOUT(child->state() == QProcess::NotRunning, 120000);
    QVERIFY2(child->exitStatus() == QProcess::NormalExit, child->readAllStandardError().constData());
    QCOMPARE(child->exitCode(), 0);
    const QMap<int, int> sent = submissions(farm, n);
    for (int i = 1; i <= n; ++i) QCOMPARE(sent.value(i), 1);
    const IniFile after(dir.file("Projekte.ini"));
    QVERIFY(!after.valueExists("detail1_1", "running"));
    QCOMPARE(after.readInteger("detail1_1", "cntsuccess", -1), n);
  }

  // Logout or shutdown (SIGTERM) while entries are on their way ends the
  // run as a cancel does: its results are written, the entries that went out
  // are recorded as sent without answer, and the program ends by itself.
  void termEndsTheRunAsACancel() {
    const int n = 4;
    EngineFarm farm;
    TempProgramFolder dir;
    prepareRunFolder(dir, farm, n);
    for (int i = 1; i <= n; ++i)
      farm.on("/engine" + QByteArray::number(i) + "/submit", EngineFarm::neverAnswer());
    auto child = startSelfAsChild({{kChildVariable, "program"}, {"NUVA_PROGRAM_ARGS", "Shop s"}});
    QVERIFY(child);
    const auto stop = qScopeGuard([&] {
      if (child->state() != QProcess::NotRunning) {
        child->kill();
        child->waitForFinished(10000);
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(submissions(farm, n).size() >= 2, 60000);
    const QMap<int, int> sent = submissions(farm, n);
    ::kill(static_cast<pid_t>(child->processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(child->state() == QProcess::NotRunning, 60000);
    QVERIFY2(child->exitStatus() == QProcess::NormalExit, child->readAllStandardError().constData());
    QCOMPARE(child->exitCode(), 0);

    const int noAnswer = StatusSetToMask({mssStepSubmitting});
    const int cancelled = StatusSetToMask({mssFinishCanceled});
    QMap<int, int> scores;
    for (const QVariantMap& r : DataFixture::rows(dir.file("Projects/"), "Detail_1.dat"))
      scores.insert(r["DetMch"].toInt(), r["DetSco"].toInt());
    QCOMPARE(scores.size(), n);
    for (int i = 1; i <= n; ++i) QCOMPARE(scores[i], sent.contains(i) ? noAnswer : cancelled);
    const IniFile ini(dir.file("Projekte.ini"));
    QVERIFY(!ini.valueExists("detail1_1", "running"));
    QVERIFY(!ini.valueExists("detail1_1", "interrupted"));
    QCOMPARE(ini.readInteger("detail1_1", "cntfailure", -1), int(sent.size()));
    QVERIFY(!QFile::exists(dir.file("Projects/") + TRunJournal::FileName(1, 1)));
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kRootChild)) return rootChild(argc, argv);
  const bool child = !qEnvironmentVariableIsEmpty(kChildVariable);
  if (child) TNuvastoProgram::BeforeApplication();
  QApplication app(argc, argv);
  if (child) return programChild();
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TestNuvastoProgram test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_nuvastoprogram.moc"
