// Runs that keep what they did, whatever happens to the program: a run
// killed (kill -9 by a second process) while entries are on their way, with
// or without detail reports, while its confirmation is open, or between its
// section and its counters; a second program on the same folder while a run
// goes on; a cancel while entries are on their way; a disk that fills; a
// repeat of a run's failures that is killed; single-entry engines whose page
// failed or whose entry went out; the time of each engine's answer; what the
// confirmation says the run will address. Against the engine farm on
// 127.0.0.1; the tables are read back with cursors of their own, the farm's
// log tells what each engine received.

#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QtTest>
#include <cstdio>

#include "AnswerPages.h"
#include "ChildProcess.h"
#include "DiskVfs.h"
#include "EngineChoice.h"
#include "IniFile.h"
#include "NuvaConst.h"
#include "ProgramFolder.h"
#include "ProgramLock.h"
#include "RunJournal.h"
#include "RunWriteBack.h"
#include "SaveSettings.h"
#include "support/PageHarness.h"

namespace {

const char* const kRoleVariable = "NUVA_RUNKEEPING_CHILD";
const int kSuccess = StatusSetToMask({mssFinishSuccess});
const int kCancelled = StatusSetToMask({mssFinishCanceled});
const int kNoAnswer = StatusSetToMask({mssStepSubmitting});
const int kTimeout = StatusSetToMask({mssFinishTimeout});
const int kMultiEntry = StatusSetToMask({mssErrorMultiEntry});
const QString kManual = QStringLiteral("Fortfahren mit manuellem Eintrag?");

QByteArray engineName(int i) {
  return "engine" + QByteArray::number(i);
}

QMap<int, QVariantMap> reportRows(DataFixture& f, int run) {
  QMap<int, QVariantMap> out;
  for (const QVariantMap& r : DataFixture::rows(f.projectFolder(), "Detail_1.dat"))
    if (r["DetPrc"].toInt() == run) out.insert(r["DetMch"].toInt(), r);
  return out;
}

QMap<int, QVariantMap> engineRows(DataFixture& f) {
  QMap<int, QVariantMap> out;
  for (const QVariantMap& r : DataFixture::rows(f.dbFolder(), "Mch.dat")) out.insert(r["MchInd"].toInt(), r);
  return out;
}

QVariantMap projectRow(DataFixture& f) {
  return DataFixture::rows(f.projectFolder(), "Prj.dat").value(0);
}

QString iniValue(DataFixture& f, const QString& section, const QString& key) {
  return IniFile(f.dir.file("Projekte.ini")).readString(section, key, QStringLiteral("<none>"));
}

TRunJournal::Contents journalOf(DataFixture& f, int run) {
  return TRunJournal::Read(f.projectFolder() + TRunJournal::FileName(1, run));
}

// Submissions the farm received per engine.
QMap<int, int> submissions(EngineFarm& farm, int engines, int fromIndex = 0) {
  QMap<int, int> out;
  for (const FarmRequest& r : farm.requests()) {
    if (r.index < fromIndex) continue;
    for (int i = 1; i <= engines; ++i)
      if (r.path == "/" + engineName(i) + "/submit") out[i] += 1;
  }
  return out;
}

// Every request the farm received per engine (page loads and submissions).
QSet<int> contacted(EngineFarm& farm, int engines, int fromIndex) {
  QSet<int> out;
  for (const FarmRequest& r : farm.requests()) {
    if (r.index < fromIndex) continue;
    for (int i = 1; i <= engines; ++i)
      if (r.path.startsWith("/" + engineName(i) + "/")) out.insert(i);
  }
  return out;
}

// Selects the engines of these ids only.
void selectOnly(PageHarness& h, const QSet<int>& ids) {
  TdbTable* mch = h.data->MchTbl;
  for (mch->first(); !mch->eof(); mch->next()) {
    mch->edit();
    mch->fieldByName("MchSel")->setAsString(ids.contains(mch->fieldByName("MchInd")->asInteger()) ? "Y"
                                                                                                  : "N");
    mch->post();
  }
}

// A dialog backend that says when the confirmation shows and then keeps it
// open for good: the process is killed with it open.
class HeldConfirmation final : public DialogBackend {
 public:
  HeldConfirmation() { DialogService::instance().setBackend(this); }
  ~HeldConfirmation() override { DialogService::instance().setBackend(nullptr); }
  ModalResult message(const MessageRequest&) override {
    std::printf("confirmation\n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  bool input(const InputRequest&, QString&) override { return false; }
  bool file(const FileRequest&, QString&) override { return false; }
};

// The second process: the program with its start page on the program folder
// the test made (NUVA_PROGRAM_DIR is inherited), holding the folder as the
// program does, running a run on its own clock until it is killed (or to
// its end). The role's words: "run" a run; "noreports" without detail
// reports; "retry" a repeat of the last run's failures; "select<ids>" only
// the engines of these ids selected ("select4,5"); "confirm" held at the
// confirmation; "killatend" killed by itself as soon as the run's end
// gives the controls back.
int runChild() {
  const QString role = qEnvironmentVariable(kRoleVariable);
  std::unique_ptr<HeldConfirmation> held;
  std::unique_ptr<ScriptedDialogs> dialogs;
  if (role.contains(QLatin1String("confirm"))) {
    held = std::make_unique<HeldConfirmation>();
  } else {
    dialogs = std::make_unique<ScriptedDialogs>();
    for (int i = 0; i < 4; ++i) dialogs->answer(ModalResult::Yes);
  }
  if (!ProgramLock::Acquire(ProgramFolder::path())) return 5;
  THptDM hpt;
  if (!hpt.DataModuleCreate()) return 2;
  TData data;
  if (!data.OpenTables() || !data.OpenProject(1)) return 3;
  // "select<ids>": only these engines are selected.
  const qsizetype select = role.indexOf(QLatin1String("select"));
  if (select >= 0) {
    QSet<int> ids;
    for (const QString& id : role.mid(select + 6).section(u' ', 0, 0).split(u',')) ids.insert(id.toInt());
    TdbTable* mch = data.MchTbl;
    for (mch->first(); !mch->eof(); mch->next()) {
      mch->edit();
      mch->fieldByName("MchSel")->setAsString(ids.contains(mch->fieldByName("MchInd")->asInteger()) ? "Y"
                                                                                                    : "N");
      mch->post();
    }
  }
  ProgramSettings.FirstPreference = true;
  ProgramSettings.Sound = false;
  ProgramSettings.Timeout = 10;
  ProgramSettings.MaxTimeouts = 2;
  ProgramSettings.CreateReports = !role.contains(QLatin1String("noreports"));
  ProgramSettings.SaveHTML = true;
  SelectedByResult = role.contains(QLatin1String("retry"));
  TSubmissionUtils utils;
  TfrmSubmission page;
  page.SetChannels(qEnvironmentVariableIntValue("NUVA_RUNKEEPING_CHANNELS") > 0
                       ? qEnvironmentVariableIntValue("NUVA_RUNKEEPING_CHANNELS")
                       : 3);
  page.Host.SaveProjectChanges = [] { return true; };
  if (role.contains(QLatin1String("killatend")))
    page.OnEnableControls = [](bool on) {
      if (on) ::raise(SIGKILL);
    };
  page.ButtonStartClick();
  if (!page.QueueProcessing()) return 4;
  std::printf("running\n");
  std::fflush(stdout);
  return QApplication::exec();
}

// Starts the child and waits until it runs (or its confirmation shows).
std::unique_ptr<QProcess> startChild(const QString& role, const QByteArray& expect = "running",
                                     int channels = 3) {
  auto child =
      startSelfAsChild({{kRoleVariable, role}, {"NUVA_RUNKEEPING_CHANNELS", QString::number(channels)}});
  if (!child) return nullptr;
  if (!child->waitForReadyRead(30000)) return nullptr;
  if (child->readLine().trimmed() != expect) return nullptr;
  return child;
}

bool killChild(QProcess& child) {
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  return child.waitForFinished(10000) && child.exitStatus() == QProcess::CrashExit;
}

}  // namespace

class TestRunKeeping : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ProgramSettings = TProgramSettings{};
    SelectedByResult = false;
  }
  void cleanup() { SelectedByResult = false; }

  // A second process kills the program (kill -9) in the middle of a run.
  // Started again, the program finds the engines that had answered with
  // their outcome, the run marked as interrupted with the figures of what
  // finished, and the next start continues the run without contacting
  // those engines again; the continuation keeps the run's date.
  void killedRunKeepsWhatFinished() {
    const int n = 20;
    PageHarness h;
    h.farm.setLatency(60);
    for (int i = 1; i <= n; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));

    auto child = startChild("run");
    QVERIFY(child);
    // Until at least five answers are in the run's journal, read by this
    // process.
    auto answered = [&] { return journalOf(h, 2).sessions.value(0).outcomes.size(); };
    QTRY_VERIFY_WITH_TIMEOUT(answered() >= 5, 60000);
    QVERIFY(child->state() == QProcess::Running);
    QVERIFY(killChild(*child));
    // Requests the child sent just before it died may still wait in the
    // farm's sockets: they belong to the killed run.
    for (int before = -1; before != h.farm.count();) {
      before = h.farm.count();
      QTest::qWait(300);
    }
    const int requestsAtKill = h.farm.count();
    const QMap<int, int> sentBefore = submissions(h.farm, n);

    // Started again: the data modules on the folder, the page bound to them.
    h.farm.setLatency(0);
    QVERIFY(h.startPage());
    const double runDate = projectRow(h)["PrjDat"].toDouble();
    QVERIFY(runDate != 0);
    h.page->BindData();

    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    const QMap<int, QVariantMap> engines = engineRows(h);
    QCOMPARE(rows.size(), n);
    QSet<int> done;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
      const int score = it.value()["DetSco"].toInt();
      QVERIFY2(score == kSuccess || score == kCancelled || score == kNoAnswer,
               qPrintable(QString::number(score)));
      QCOMPARE(engines[it.key()]["MchLst"].toInt(), score);
      if (score == kCancelled) {
        QCOMPARE(sentBefore.value(it.key()), 0);
        continue;
      }
      done.insert(it.key());
      // Recorded as sent only when the engine really received the entry, once.
      if (score == kSuccess) QCOMPARE(sentBefore.value(it.key()), 1);
    }
    QVERIFY(done.size() >= 5 && done.size() < n);
    const QString section = QStringLiteral("detail1_2");
    QCOMPARE(iniValue(h, section, "interrupted"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, section, "running"), QStringLiteral("<none>"));
    int successes = 0;
    for (const QVariantMap& r : rows) successes += r["DetSco"].toInt() == kSuccess ? 1 : 0;
    QCOMPARE(iniValue(h, section, "cntsuccess").toInt(), successes);
    QCOMPARE(iniValue(h, section, "cntskipped"), QStringLiteral("0"));
    const QString startTime = iniValue(h, section, "starttime");
    QVERIFY(startTime != QStringLiteral("<none>"));
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), successes);
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 2);

    // The next start continues the run with the engines that neither
    // answered nor were sent their entry, and says so.
    QVERIFY(h.startRun());
    const QString confirmation = h.dialogs.messages().last();
    QVERIFY2(confirmation.startsWith(QStringLiteral("Fortsetzung des unterbrochenen 2.")),
             qPrintable(confirmation));
    QVERIFY2(
        confirmation.contains(QStringLiteral("Angeschrieben werden %1 Suchmaschinen").arg(n - done.size())),
        qPrintable(confirmation));
    QVERIFY(h.finishRun(2000));
    for (const int id : contacted(h.farm, n, requestsAtKill))
      QVERIFY2(!done.contains(id), qPrintable(QString::number(id)));
    // Every engine received the entry exactly once, but one whose entry was
    // marked as going out when the kill came and never reached it: that one
    // stays "submitting" and is not sent again, since nothing tells it from
    // one that did receive it.
    QSet<int> lostAtKill;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
      if (it.value()["DetSco"].toInt() == kNoAnswer && sentBefore.value(it.key()) == 0)
        lostAtKill.insert(it.key());
    const QMap<int, int> sent = submissions(h.farm, n);
    for (int i = 1; i <= n; ++i) QCOMPARE(sent.value(i), lostAtKill.contains(i) ? 0 : 1);
    const QMap<int, QVariantMap> after = reportRows(h, 2);
    QCOMPARE(after.size(), n);
    int successesAfter = 0;
    for (const QVariantMap& r : after) successesAfter += r["DetSco"].toInt() == kSuccess ? 1 : 0;
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 2);
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), successesAfter);
    QCOMPARE(iniValue(h, section, "cntsuccess").toInt(), successesAfter);
    QCOMPARE(iniValue(h, section, "interrupted"), QStringLiteral("<none>"));
    QCOMPARE(iniValue(h, section, "starttime"), startTime);
    // The summary's date stays that of the run.
    QCOMPARE(projectRow(h)["PrjDat"].toDouble(), runDate);
    QVERIFY(!QFile::exists(h.projectFolder() + TRunJournal::FileName(1, 2)));
  }

  // Killed while entries are on their way (the engines have them, their
  // answers never come): those engines are recorded as sent without answer,
  // count for the rule against repeated entries and are not sent again by
  // the continuation.
  void killedWhileEntriesAreOnTheirWay() {
    const int n = 6;
    PageHarness h;
    for (int i = 1; i <= n; ++i) {
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}),
                      {{"MchMul", i <= 3 ? "N" : "Y"}});
      // The first three engines take the entry and never answer.
      if (i <= 3) h.farm.on("/" + engineName(i) + "/submit", EngineFarm::neverAnswer());
    }
    auto child = startChild("run", "running", 3);
    QVERIFY(child);
    auto posted = [&] { return submissions(h.farm, n).size(); };
    QTRY_VERIFY_WITH_TIMEOUT(posted() >= 3, 60000);
    QVERIFY(killChild(*child));
    const QMap<int, int> sentBefore = submissions(h.farm, n);

    QVERIFY(h.startPage());
    h.page->BindData();
    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    const QMap<int, QVariantMap> engines = engineRows(h);
    for (int i = 1; i <= 3; ++i) {
      QCOMPARE(sentBefore.value(i), 1);
      QCOMPARE(rows[i]["DetSco"].toInt(), kNoAnswer);
      QCOMPARE(engines[i]["MchLst"].toInt(), kNoAnswer);
    }
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("<none>"));
    // The run addressed them: they are counted.
    const int started = iniValue(h, "detail1_2", "cntsuccess").toInt() +
                        iniValue(h, "detail1_2", "cntfailure").toInt() +
                        iniValue(h, "detail1_2", "cnttimeouts").toInt();
    QCOMPARE(started, int(sentBefore.size()));
    // The continuation (or a new run) never sends them again.
    for (int i = 1; i <= 3; ++i) h.farm.on("/" + engineName(i) + "/submit", EngineFarm::successPage());
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun(2000));
    const QMap<int, int> sent = submissions(h.farm, n);
    for (int i = 1; i <= n; ++i) QCOMPARE(sent.value(i), 1);
    QCOMPARE(reportRows(h, 2)[1]["DetSco"].toInt(), kNoAnswer);
    // The report lists it as such.
    QCOMPARE(StatusSetText(MaskToStatusSet(kNoAnswer), 0), QStringLiteral("Ohne Antwort"));
  }

  // A second program on the same folder while a run goes on (the first
  // holds the folder): it neither completes nor continues the live run. Once
  // the first is gone (killed), the run is completed.
  void liveRunIsLeftToItsProgram() {
    const int n = 12;
    PageHarness h;
    h.farm.setLatency(150);
    for (int i = 1; i <= n; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
    auto child = startChild("run", "running", 2);
    QVERIFY(child);
    QTRY_VERIFY_WITH_TIMEOUT(journalOf(h, 2).sessions.value(0).outcomes.size() >= 2, 60000);
    QVERIFY(ProgramLock::HeldElsewhere(ProgramFolder::path()));
    QVERIFY(!ProgramLock::Acquire(ProgramFolder::path()));

    QVERIFY(h.startPage());
    h.page->BindData();
    QCOMPARE(RunWriteBack::CompleteInterruptedRuns(), 0);
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, "detail1_2", "interrupted"), QStringLiteral("<none>"));
    for (const QVariantMap& r : reportRows(h, 2)) QCOMPARE(r["DetSco"].toInt(), 0);
    QVERIFY(child->state() == QProcess::Running);

    QVERIFY(killChild(*child));
    QVERIFY(!ProgramLock::HeldElsewhere(ProgramFolder::path()));
    QCOMPARE(RunWriteBack::CompleteInterruptedRuns(), 1);
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("<none>"));
    const QMap<int, int> sent = submissions(h.farm, n);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) QCOMPARE(it.value(), 1);
  }

  // Without detail reports a killed run is continued too, from its own
  // journal, and its figures are its own: engines another project's run
  // stored today count nowhere.
  void killedRunWithoutReports() {
    const int n = 12;
    PageHarness h;
    h.farm.setLatency(60);
    for (int i = 1; i <= n; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
    // Engines another project's run stored today.
    const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
    for (int i = 21; i <= 23; ++i)
      h.addEngine(
          i, QStringLiteral("beta%1").arg(i),
          {{"MchSel", "N"}, {"MchLst", kSuccess}, {"MchLed", today}, {"MchUrl", "http://127.0.0.1:9/"}});
    auto child = startChild("run noreports", "running", 3);
    QVERIFY(child);
    QTRY_VERIFY_WITH_TIMEOUT(journalOf(h, 2).sessions.value(0).outcomes.size() >= 4, 60000);
    QVERIFY(killChild(*child));
    const QMap<int, int> sentBefore = submissions(h.farm, n);
    const TRunJournal::Contents journal = journalOf(h, 2);
    int successes = 0;
    for (const TRunOutcome& o : journal.sessions.value(0).outcomes) successes += o.Mask == kSuccess ? 1 : 0;
    // Entries on their way at the kill: sent, without answer.
    int withoutAnswer = 0;
    for (const int id : journal.sessions.value(0).sent)
      withoutAnswer += journal.sessions.value(0).outcomes.contains(id) ? 0 : 1;

    ProgramSettings.CreateReports = false;
    h.farm.setLatency(0);
    QVERIFY(h.startPage());
    h.page->BindData();
    QVERIFY(reportRows(h, 2).isEmpty());
    QCOMPARE(iniValue(h, "detail1_2", "interrupted"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, "detail1_2", "cntsuccess").toInt(), successes);
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), successes);

    QVERIFY(h.startRun());
    QVERIFY2(h.dialogs.messages().last().startsWith(QStringLiteral("Fortsetzung des unterbrochenen 2.")),
             qPrintable(h.dialogs.messages().last()));
    QVERIFY(h.finishRun(2000));
    const QMap<int, int> sent = submissions(h.farm, n);
    for (int i = 1; i <= n; ++i) QCOMPARE(sent.value(i), 1);
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 2);
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), n - withoutAnswer);
    QCOMPARE(projectRow(h)["PrjFai"].toInt(), withoutAnswer);
    QCOMPARE(iniValue(h, "detail1_2", "cntsuccess").toInt(), n - withoutAnswer);
    QVERIFY(sentBefore.size() < n);
  }

  // Killed while the confirmation is open: no run was counted, nothing is
  // left of it, and the next run has the next number.
  void killedWhileTheConfirmationIsOpen() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine(engineName(1), {QueueHarness::simpleForm()}));
    auto child = startChild("confirm", "confirmation");
    QVERIFY(child);
    QVERIFY(killChild(*child));
    QVERIFY(h.startPage());
    h.page->BindData();
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 1);
    QVERIFY(reportRows(h, 2).isEmpty());
    QVERIFY(!IniFile(h.dir.file("Projekte.ini")).sectionExists("detail1_2"));
    QVERIFY(!h.startRun(ModalResult::Cancel));
    QVERIFY2(h.dialogs.messages().last().startsWith(QStringLiteral("2. Automatischer")),
             qPrintable(h.dialogs.messages().last()));
    QVERIFY(h.farm.requests().isEmpty());
  }

  // Killed right after the run's section was written at its end: the
  // counters are on disk with it, and the summary's figures agree.
  void killedBetweenTheSectionAndTheCounters() {
    const int n = 4;
    PageHarness h;
    for (int i = 1; i <= n; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
    auto child = startChild("run killatend", "running", 2);
    QVERIFY(child);
    // The farm answers from this process's event loop.
    QTRY_VERIFY_WITH_TIMEOUT(child->state() == QProcess::NotRunning, 60000);
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("<none>"));
    QCOMPARE(iniValue(h, "detail1_2", "cntsuccess"), QString::number(n));
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), n);
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 2);
    QVERIFY(projectRow(h)["PrjDat"].toDouble() != 0);
    for (const QVariantMap& r : reportRows(h, 2)) QCOMPARE(r["DetSco"].toInt(), kSuccess);
  }

  // The disk fills during a run: an answer page or the tables cannot be
  // written. Every engine that answered keeps its answer, none is sent
  // twice; a start on the still full disk completes nothing half, and once
  // there is room again the run is completed whole.
  void fullDiskKeepsWhatAnswered_data() {
    QTest::addColumn<bool>("tables");
    QTest::newRow("answer page") << false;
    QTest::newRow("table files") << true;
  }
  void fullDiskKeepsWhatAnswered() {
    QFETCH(bool, tables);
    DiskVfs disk;
    const int n = 6;
    PageHarness h;
    ProgramSettings.Channels = 1;
    for (int i = 1; i <= n; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    TQueue* q = h.page->Queue();
    q->FreeDiskSpace = [](const QString&) { return 100.0; };
    // The third engine's page cannot be written: its name is taken by a
    // folder, and the drive reports no room.
    if (!tables) QDir().mkpath(h.dir.file("Html/1_2/3.html"));
    QVERIFY(h.startRun());
    auto answered = [q] {
      int count = 0;
      for (int i = 1; i <= q->Machines(); ++i)
        count += q->MachineByIndex(i)->Stage == TQueueMachine::StageFinished ? 1 : 0;
      return count;
    };
    for (int i = 0; i < 200 && answered() < 2; ++i) h.tickPage();
    QCOMPARE(answered(), 2);
    if (tables) disk.setFull(true);
    QVERIFY(h.finishRun());
    const int answeredAtEnd = answered();
    QVERIFY(answeredAtEnd >= 3);

    const QStringList messages = h.dialogs.messages();
    QCOMPARE(messages.size(), 2);  // the confirmation and the one message
    if (tables) {
      QVERIFY2(messages[1].contains(QString::fromUtf8("nicht genügend Speicher frei")),
               qPrintable(messages[1]));
    } else {
      QVERIFY(q->Failed());
      QVERIFY2(messages[1].startsWith(QStringLiteral("Der Eintragsvorgang wurde angehalten.")),
               qPrintable(messages[1]));
    }
    QVERIFY(!messages[1].contains(QStringLiteral("disk is full")));
    QVERIFY(!messages.contains(kManual));
    QVERIFY(!h.page->QueueProcessing());

    // Started again on the still full disk: nothing is written half.
    if (tables) {
      QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("1"));
      h.dialogs.answer(ModalResult::OK);
      h.page->BindData();
      QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("1"));
      for (const QVariantMap& r : reportRows(h, 2)) QCOMPARE(r["DetSco"].toInt(), 0);
      for (const QVariantMap& e : engineRows(h)) QCOMPARE(e["MchLst"].toInt(), 0);
      disk.setFull(false);
    }
    // With room again: the run is completed whole.
    h.page->BindData();
    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    const QMap<int, QVariantMap> engines = engineRows(h);
    for (int i = 1; i <= n; ++i) {
      const int expected = i <= answeredAtEnd ? kSuccess : kCancelled;
      QCOMPARE(rows[i]["DetSco"].toInt(), expected);
      QCOMPARE(engines[i]["MchLst"].toInt(), expected);
    }
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("<none>"));
    QCOMPARE(iniValue(h, "detail1_2", "cntsuccess").toInt(), answeredAtEnd);
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), answeredAtEnd);
    // What is left is continued; no engine gets the entry twice.
    if (answeredAtEnd < n) {
      QCOMPARE(iniValue(h, "detail1_2", "interrupted"), QStringLiteral("1"));
      QDir(h.dir.file("Html/1_2/3.html")).removeRecursively();
      QVERIFY(h.startRun());
      QVERIFY(h.finishRun(2000));
    }
    const QMap<int, int> sent = submissions(h.farm, n);
    for (int i = 1; i <= n; ++i) QCOMPARE(sent.value(i), 1);
  }

  // A repeat of the run's time-outs ("Eintrag" > "Fehler und Zeitfehler",
  // Start) killed while its first entry is on its way: the engines it never
  // reached keep their time-out, the one on its way is recorded as sent
  // without answer, and the summary still counts every engine the run
  // addressed.
  void killedRepeatKeepsTheEarlierOutcomes() {
    const int n = 6;
    PageHarness h;
    for (int i = 1; i <= n; ++i) {
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
      if (i > 3) h.farm.on("/" + engineName(i) + "/submit", EngineFarm::neverAnswer());
    }
    ProgramSettings.Channels = 3;
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun(2000));
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), 3);
    QCOMPARE(projectRow(h)["PrjTio"].toInt(), 3);
    for (int i = 4; i <= n; ++i) QCOMPARE(reportRows(h, 2)[i]["DetSco"].toInt(), kTimeout);
    const int before = h.farm.count();
    h.page.reset();
    h.stop();

    // The engine list's result selection: the time-outs of the last run.
    auto child = startChild("run retry select4,5,6", "running", 1);
    QVERIFY(child);
    auto posted = [&] { return submissions(h.farm, n, before).size(); };
    QTRY_VERIFY_WITH_TIMEOUT(posted() >= 1, 60000);
    QVERIFY(killChild(*child));

    QVERIFY(h.startPage());
    h.page->BindData();
    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    int noAnswer = 0;
    int timeouts = 0;
    for (int i = 4; i <= n; ++i) {
      const int score = rows[i]["DetSco"].toInt();
      QVERIFY2(score == kNoAnswer || score == kTimeout, qPrintable(QString::number(score)));
      noAnswer += score == kNoAnswer ? 1 : 0;
      timeouts += score == kTimeout ? 1 : 0;
    }
    QCOMPARE(noAnswer, 1);
    QCOMPARE(timeouts, 2);
    const QVariantMap p = projectRow(h);
    QCOMPARE(p["PrjSuc"].toInt() + p["PrjFai"].toInt() + p["PrjTio"].toInt(), n);
    QCOMPARE(p["PrjTio"].toInt(), 2);
    QCOMPARE(iniValue(h, "detail1_2", "cnttimeouts"), QStringLiteral("2"));
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("<none>"));
  }

  // "Fehler und Zeitfehler" then Start: the repeat sends the failed engine
  // again and deletes only its pages (by id, and a page named the older way
  // after the engine); the pages of the engines that succeeded and the
  // folder's list of encodings stay, and the run keeps its start time.
  void retryKeepsTheRunsPages() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    FarmEngine beta = QueueHarness::engine("beta", {QueueHarness::simpleForm()});
    beta.accepts = false;
    h.addFarmEngine(2, beta);
    h.addFarmEngine(3, QueueHarness::engine("gamma", {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    TQueue* q = h.page->Queue();
    q->Now = [] { return QDateTime(QDate(2026, 3, 2), QTime(12, 26, 36)); };
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun());
    const QString folder = h.dir.file("Html/1_2/");
    const QByteArray alphaPage = h.dir.read("Html/1_2/1.html");
    QVERIFY(alphaPage.contains("Thank you"));
    QVERIFY(h.dir.read("Html/1_2/2.html").contains("rejected"));
    QCOMPARE(iniValue(h, "detail1_2", "starttime"), QStringLiteral("12:26:36"));
    const QString encodings = folder + AnswerPages::EncodingListName();
    QVERIFY(QFile::exists(encodings));
    // Pages an older version kept in the run's folder, named after the
    // engine (the letter case as it was then).
    h.dir.write("Html/1_2/alpha.html", "older page of alpha");
    h.dir.write("Html/1_2/Beta.html", "older page of beta");
    h.dir.write("Html/1_2/Load0_beta.html", "older follow-up page of beta");

    // The failed engine is chosen by its result and now accepts.
    beta.accepts = true;
    h.farm.addEngine(beta);
    SelectedByResult = true;
    selectOnly(h, {2});
    q->Now = [] { return QDateTime(QDate(2026, 3, 2), QTime(14, 5, 0)); };
    QVERIFY(h.startRun());
    QVERIFY(h.dialogs.messages().last().startsWith(QStringLiteral("Wiederholung des 2.")));
    QVERIFY(h.finishRun());
    QCOMPARE(h.dir.read("Html/1_2/1.html"), alphaPage);
    QVERIFY(QFile::exists(folder + "3.html"));
    QCOMPARE(h.dir.read("Html/1_2/alpha.html"), QByteArray("older page of alpha"));
    QVERIFY(h.dir.read("Html/1_2/2.html").contains("Thank you"));
    QVERIFY(!QFile::exists(folder + "Beta.html"));
    QVERIFY(!QFile::exists(folder + "Load0_beta.html"));
    QVERIFY(QFile::exists(encodings));
    QVERIFY(!AnswerPages::KeptEncoding(folder + "1.html").isEmpty());
    QCOMPARE(reportRows(h, 2)[2]["DetSco"].toInt(), kSuccess);
    QCOMPARE(iniValue(h, "detail1_2", "startdate"), QStringLiteral("02.03.2026"));
    QCOMPARE(iniValue(h, "detail1_2", "starttime"), QStringLiteral("12:26:36"));
    QCOMPARE(iniValue(h, "detail1_2", "retrytime"), QStringLiteral("14:05:00"));
  }

  // A cancel while entries are on their way: the single-entry engines that
  // received them are recorded as sent without answer and refused as
  // repeated entries by the next run.
  void cancelWhileEntriesAreOnTheirWay() {
    const int n = 5;
    PageHarness h;
    ProgramSettings.Channels = n;
    ProgramSettings.Timeout = 60;  // no answer within the test: no time-out either
    for (int i = 1; i <= n; ++i) {
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}),
                      {{"MchMul", "N"}});
      h.farm.on("/" + engineName(i) + "/submit", EngineFarm::neverAnswer());
    }
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    for (int i = 0; i < 100 && submissions(h.farm, n).size() < n; ++i) h.tickPage();
    QCOMPARE(submissions(h.farm, n).size(), n);
    h.page->ButtonCancelClick();
    QVERIFY(h.finishRun());
    for (int i = 1; i <= n; ++i) {
      QCOMPARE(reportRows(h, 2)[i]["DetSco"].toInt(), kNoAnswer);
      QCOMPARE(engineRows(h)[i]["MchLst"].toInt(), kNoAnswer);
    }
    QCOMPARE(projectRow(h)["PrjFai"].toInt(), n);

    // Minutes later: every one of them is turned away.
    for (int i = 1; i <= n; ++i) h.farm.on("/" + engineName(i) + "/submit", EngineFarm::successPage());
    const int before = h.farm.count();
    h.dialogs.answer(ModalResult::Yes);
    h.dialogs.answer(ModalResult::Cancel);  // "Keine Suchmaschinen zum Eintrag ausgewählt!"
    h.page->ButtonStartClick();
    QVERIFY(!h.page->QueueProcessing());
    QCOMPARE(h.farm.count(), before);
    QCOMPARE(h.dialogs.messages().last(), QStringLiteral("Keine Suchmaschinen zum Eintrag ausgewählt!"));
  }

  // An engine that takes one entry only, never contacted by a run that was
  // cancelled, takes part in the next run.
  void singleEntryEngineAfterACancel() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("once", {QueueHarness::simpleForm()}), {{"MchMul", "N"}});
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    h.page->ButtonCancelClick();
    QVERIFY(h.finishRun());
    QVERIFY(h.farm.requests().isEmpty());
    QCOMPARE(reportRows(h, 2)[1]["DetSco"].toInt(), kCancelled);

    QVERIFY(h.startRun());
    QVERIFY(h.finishRun());
    QCOMPARE(reportRows(h, 3)[1]["DetSco"].toInt(), kSuccess);
    QCOMPARE(h.farm.requestsTo("/once/submit").size(), 1);
  }

  // A single-entry engine whose form page failed to load (HTTP 500, or a
  // connection refused) never received a form: the next run sends it. One
  // whose form went out and was answered with an error did receive it.
  void failedPageLoadIsNoSubmission() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("broken", {QueueHarness::simpleForm()}), {{"MchMul", "N"}});
    h.farm.on("/broken/addurl.html", EngineFarm::status(500));
    h.addEngine(2, "refused", {{"MchUrl", EngineFarm::refusedUrl("/addurl.html")}, {"MchMul", "N"}});
    FarmEngine failing = QueueHarness::engine("failing", {QueueHarness::simpleForm()});
    failing.submitStatus = 500;
    h.addFarmEngine(3, failing, {{"MchMul", "N"}});
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun());
    QCOMPARE(h.farm.requestsTo("/failing/submit").size(), 1);

    h.farm.on("/broken/addurl.html", EngineFarm::html(EngineFarm::formPage({QueueHarness::simpleForm()})));
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun());
    const QMap<int, QVariantMap> rows = reportRows(h, 3);
    QCOMPARE(rows[1]["DetSco"].toInt(), kSuccess);
    QVERIFY(rows[2]["DetSco"].toInt() != kMultiEntry);
    QCOMPARE(rows[3]["DetSco"].toInt(), kMultiEntry);
    QCOMPARE(h.farm.requestsTo("/broken/submit").size(), 1);
    QCOMPARE(h.farm.requestsTo("/failing/submit").size(), 1);
  }

  // Each report row carries the time its engine answered, not the time the
  // run chose the engines; the engine row its day.
  void eachRowHasItsEnginesTime() {
    PageHarness h;
    for (int i = 1; i <= 3; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    const QDateTime base(QDate(2026, 3, 2), QTime(12, 26, 0));
    int calls = 0;
    h.page->Queue()->Now = [&] { return base.addSecs(10 * calls++); };
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun());
    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    const QMap<int, QVariantMap> engines = engineRows(h);
    QSet<QDateTime> times;
    for (int i = 1; i <= 3; ++i) {
      const QDateTime t = tdbFromDateTimeValue(rows[i]["DetDat"].toDouble());
      QVERIFY2(t > base, qPrintable(t.toString()));
      QCOMPARE(tdbFromDateTimeValue(engines[i]["MchLed"].toDouble()).date(), t.date());
      times.insert(t);
    }
    QCOMPARE(times.size(), 3);
  }

  // The confirmation names how many engines the run will address, counted
  // by the fast-submission switch as it is shown, and says that the
  // selection went back to every engine when the user had chosen some
  // before.
  void confirmationNamesTheEngines() {
    PageHarness h;
    for (int i = 1; i <= 3; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}),
                      {{"MchSub", i == 1 ? QStringLiteral("http://127.0.0.1:9/s!POST!a=1") : QString()}});
    h.addFarmEngine(4, QueueHarness::engine("manual"), {{"MchTyp", "M"}});
    QVERIFY(h.startPage());
    QVERIFY(!h.startRun(ModalResult::Cancel));
    QString text = h.dialogs.messages().last();
    QVERIFY2(text.contains(QStringLiteral("\r\nAngeschrieben werden 3 Suchmaschinen.\r\nFortfahren?")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("zurückgesetzt")));
    // With "Schnelleintrag" ticked only the engine with a stored submit
    // string takes part.
    h.page->SetFastSubmission(true);
    QVERIFY(!h.startRun(ModalResult::Cancel));
    text = h.dialogs.messages().last();
    QVERIFY2(text.contains(QStringLiteral("\r\nAngeschrieben wird 1 Suchmaschine.\r\n")), qPrintable(text));
    h.page->SetFastSubmission(false);

    // The user chose one engine; the program's end selects every engine again.
    selectOnly(h, {1});
    h.data->DeleteEquivalents();
    QCOMPARE(EngineChoice::ChosenBeforeReset(), 1);
    QVERIFY(!h.startRun(ModalResult::Cancel));
    text = h.dialogs.messages().last();
    QVERIFY2(text.contains(
                 QString::fromUtf8("Angeschrieben werden 3 Suchmaschinen.\r\nDie Auswahl der Suchmaschinen "
                                   "wurde zurückgesetzt: zuletzt waren 1 ausgewählt, jetzt sind es 4.")),
             qPrintable(text));
    // Started with the selection as it is: the note is gone.
    QVERIFY(h.startRun());
    QCOMPARE(EngineChoice::ChosenBeforeReset(), -1);
    QVERIFY(h.finishRun());
  }

  // A run whose start cannot be marked in "Projekte.ini" does not start: a
  // German message says why, nothing is sent, no run is counted.
  void startThatCannotBeMarked() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine(engineName(1), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    h.dir.mkdir("Projekte.ini");
    h.dialogs.answer(ModalResult::Yes);
    h.dialogs.answer(ModalResult::OK);
    h.page->ButtonStartClick();
    QVERIFY(!h.page->QueueProcessing());
    const QString message = h.dialogs.messages().last();
    QVERIFY2(message.startsWith(QStringLiteral("Der Eintragsvorgang kann nicht beginnen")),
             qPrintable(message));
    QCOMPARE(h.farm.count(), 0);
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 1);
    QVERIFY(reportRows(h, 2).isEmpty());
    QVERIFY(!QFile::exists(h.projectFolder() + TRunJournal::FileName(1, 2)));
    QVERIFY(h.saver.balanced());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!qEnvironmentVariableIsEmpty(kRoleVariable)) return runChild();
  TestRunKeeping test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_runkeeping.moc"
