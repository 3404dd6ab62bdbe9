// Runs that keep what they did: a run killed by a second process and the
// program started again, a disk that fills during a run, a repeat of a
// run's failures, a single-entry engine after a cancelled run, the time of
// each engine's answer, and what the confirmation says the run will
// address. Against the engine farm on 127.0.0.1; the tables are read back
// with cursors of their own.

#include <signal.h>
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
#include "RunWriteBack.h"
#include "SaveSettings.h"
#include "support/PageHarness.h"

namespace {

const char* const kRoleVariable = "NUVA_RUNKEEPING_CHILD";
const int kSuccess = StatusSetToMask({mssFinishSuccess});
const int kCancelled = StatusSetToMask({mssFinishCanceled});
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

// The second process: the program with its start page on the program folder
// the test made (NUVA_PROGRAM_DIR is inherited), running a run on its own
// clock until it is killed.
int runChild() {
  ScriptedDialogs dialogs;
  for (int i = 0; i < 4; ++i) dialogs.answer(ModalResult::Yes);
  THptDM hpt;
  if (!hpt.DataModuleCreate()) return 2;
  TData data;
  if (!data.OpenTables() || !data.OpenProject(1)) return 3;
  ProgramSettings.FirstPreference = true;
  ProgramSettings.Sound = false;
  ProgramSettings.Timeout = 10;
  ProgramSettings.MaxTimeouts = 2;
  ProgramSettings.CreateReports = true;
  ProgramSettings.SaveHTML = true;
  TSubmissionUtils utils;
  TfrmSubmission page;
  page.SetChannels(3);
  page.Host.SaveProjectChanges = [] { return true; };
  page.ButtonStartClick();
  if (!page.QueueProcessing()) return 4;
  std::printf("running\n");
  std::fflush(stdout);
  return QApplication::exec();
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
  // those engines again.
  void killedRunKeepsWhatFinished() {
    const int n = 20;
    PageHarness h;
    h.farm.setLatency(60);
    for (int i = 1; i <= n; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));

    auto child = startSelfAsChild({{kRoleVariable, "run"}});
    QVERIFY(child);
    QVERIFY(child->waitForReadyRead(30000));
    QCOMPARE(child->readLine().trimmed(), QByteArray("running"));
    // Until at least five outcomes are in the tables, read by this process.
    auto stored = [&] {
      int count = 0;
      for (const QVariantMap& r : DataFixture::rows(h.projectFolder(), "Detail_1.dat"))
        if (r["DetPrc"].toInt() == 2 && r["DetSco"].toInt() == kSuccess) ++count;
      return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stored() >= 5, 60000);
    QVERIFY(child->state() == QProcess::Running);
    ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    const int requestsAtKill = h.farm.count();
    const QMap<int, int> sentBefore = submissions(h.farm, n);

    // Started again: the data modules on the folder, the page bound to them.
    h.farm.setLatency(0);
    QVERIFY(h.startPage());
    h.page->BindData();

    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    const QMap<int, QVariantMap> engines = engineRows(h);
    QCOMPARE(rows.size(), n);
    QSet<int> answered;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
      const int score = it.value()["DetSco"].toInt();
      QVERIFY2(score == kSuccess || score == kCancelled, qPrintable(QString::number(score)));
      QCOMPARE(engines[it.key()]["MchLst"].toInt(), score);
      if (score != kSuccess) continue;
      answered.insert(it.key());
      // Stored only after the engine really took the entry, once.
      QCOMPARE(sentBefore.value(it.key()), 1);
    }
    QVERIFY(answered.size() >= 5 && answered.size() < n);
    const QString section = QStringLiteral("detail1_2");
    QCOMPARE(iniValue(h, section, "interrupted"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, section, "running"), QStringLiteral("<none>"));
    QCOMPARE(iniValue(h, section, "cntsuccess").toInt(), int(answered.size()));
    QCOMPARE(iniValue(h, section, "cntskipped"), QStringLiteral("0"));
    const QString startTime = iniValue(h, section, "starttime");
    QVERIFY(startTime != QStringLiteral("<none>"));
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), int(answered.size()));
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 2);

    // The next start continues the run with the engines that have not
    // answered, and says so.
    QVERIFY(h.startRun());
    const QString confirmation = h.dialogs.messages().last();
    QVERIFY2(confirmation.startsWith(QStringLiteral("Fortsetzung des unterbrochenen 2.")),
             qPrintable(confirmation));
    QVERIFY2(confirmation.contains(
                 QStringLiteral("Angeschrieben werden %1 Suchmaschinen").arg(n - answered.size())),
             qPrintable(confirmation));
    QVERIFY(h.finishRun(2000));
    for (const int id : contacted(h.farm, n, requestsAtKill))
      QVERIFY2(!answered.contains(id), qPrintable(QString::number(id)));
    const QMap<int, QVariantMap> after = reportRows(h, 2);
    QCOMPARE(after.size(), n);
    for (const QVariantMap& r : after) QCOMPARE(r["DetSco"].toInt(), kSuccess);
    QCOMPARE(projectRow(h)["PrjCou"].toInt(), 2);
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), n);
    QCOMPARE(iniValue(h, section, "cntsuccess").toInt(), n);
    QCOMPARE(iniValue(h, section, "interrupted"), QStringLiteral("<none>"));
    QCOMPARE(iniValue(h, section, "starttime"), startTime);
  }

  // A run without detail reports cut off by a crash: its figures come from
  // the engines whose outcome it stored since it started.
  void interruptedRunWithoutReports() {
    PageHarness h;
    const QDate today = QDate::currentDate();
    h.addEngine(1, "done", {{"MchLst", kSuccess}, {"MchLed", QDateTime(today, QTime(0, 0))}});
    h.addEngine(2, "failed", {{"MchLst", 0x42000}, {"MchLed", QDateTime(today, QTime(0, 0))}});
    h.addEngine(3, "earlier", {{"MchLst", kSuccess}, {"MchLed", QDateTime(today.addDays(-3), QTime(0, 0))}});
    {
      IniFile ini(h.dir.file("Projekte.ini"));
      ini.writeString("detail1_1", "startdate", today.toString("dd.MM.yyyy"));
      ini.writeString("detail1_1", "starttime", "00:00:01");
      ini.writeInteger("detail1_1", "cntskipped", 4);
      ini.writeInteger("detail1_1", "running", 1);
    }
    QVERIFY(h.startPage());
    h.page->BindData();
    QCOMPARE(iniValue(h, "detail1_1", "cntsuccess"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, "detail1_1", "cntfailure"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, "detail1_1", "interrupted"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, "detail1_1", "running"), QStringLiteral("<none>"));
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), 1);
    QCOMPARE(projectRow(h)["PrjFai"].toInt(), 1);
    QCOMPARE(projectRow(h)["PrjSki"].toInt(), 4);
  }

  // The disk fills during a run: an answer page or the tables cannot be
  // written. The run stops once with one German message and no question
  // about manual submission; what finished before stays, the engine whose
  // page could not be kept has the outcome of its answer, and the run is
  // interrupted (continued by the next start).
  void fullDiskEndsTheRunOnce_data() {
    QTest::addColumn<bool>("tables");
    QTest::addColumn<QString>("reason");
    QTest::newRow("answer page") << false << QString::fromUtf8("Nicht genügend Speicher verfügbar!");
    QTest::newRow("table files") << true << QString::fromUtf8("nicht genügend Speicher frei");
  }
  void fullDiskEndsTheRunOnce() {
    QFETCH(bool, tables);
    QFETCH(QString, reason);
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
    auto storedCount = [q] {
      int count = 0;
      for (int i = 1; i <= q->Machines(); ++i) count += q->MachineByIndex(i)->Stored ? 1 : 0;
      return count;
    };
    for (int i = 0; i < 200 && storedCount() < 2; ++i) h.tickPage();
    QCOMPARE(storedCount(), 2);
    if (tables) disk.setFull(true);
    QVERIFY(h.finishRun());
    disk.setFull(false);

    QVERIFY(q->Failed());
    const QStringList messages = h.dialogs.messages();
    QCOMPARE(messages.size(), 2);  // the confirmation and the one message
    QVERIFY2(messages[1].startsWith(QStringLiteral("Der Eintragsvorgang wurde angehalten.")),
             qPrintable(messages[1]));
    QVERIFY2(messages[1].contains(reason), qPrintable(messages[1]));
    QVERIFY(!messages[1].contains(QStringLiteral("disk is full")));
    QVERIFY(!messages.contains(kManual));
    QVERIFY(!h.page->QueueProcessing());

    // Started again: what the run left undone is finished.
    h.page->BindData();
    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    const QMap<int, QVariantMap> engines = engineRows(h);
    const int finished = tables ? 2 : 3;
    for (int i = 1; i <= n; ++i) {
      const int expected = i <= finished ? kSuccess : kCancelled;
      QCOMPARE(rows[i]["DetSco"].toInt(), expected);
      QCOMPARE(engines[i]["MchLst"].toInt(), expected);
    }
    QCOMPARE(iniValue(h, "detail1_2", "interrupted"), QStringLiteral("1"));
    QCOMPARE(iniValue(h, "detail1_2", "running"), QStringLiteral("<none>"));
    QCOMPARE(iniValue(h, "detail1_2", "cntsuccess").toInt(), finished);
    QCOMPARE(projectRow(h)["PrjSuc"].toInt(), finished);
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
    TdbTable* mch = h.data->MchTbl;
    for (mch->first(); !mch->eof(); mch->next()) {
      mch->edit();
      mch->fieldByName("MchSel")->setAsString(mch->fieldByName("MchInd")->asInteger() == 2 ? "Y" : "N");
      mch->post();
    }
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

  // The confirmation names how many engines the run will address, and says
  // that the selection went back to every engine when the user had chosen
  // some before.
  void confirmationNamesTheEngines() {
    PageHarness h;
    for (int i = 1; i <= 3; ++i)
      h.addFarmEngine(i, QueueHarness::engine(engineName(i), {QueueHarness::simpleForm()}));
    h.addFarmEngine(4, QueueHarness::engine("manual"), {{"MchTyp", "M"}});
    QVERIFY(h.startPage());
    QVERIFY(!h.startRun(ModalResult::Cancel));
    QString text = h.dialogs.messages().last();
    QVERIFY2(text.contains(QStringLiteral("\r\nAngeschrieben werden 3 Suchmaschinen.\r\nFortfahren?")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("zurückgesetzt")));

    // The user chose one engine; the program's end selects every engine again.
    TdbTable* mch = h.data->MchTbl;
    for (mch->first(); !mch->eof(); mch->next()) {
      mch->edit();
      mch->fieldByName("MchSel")->setAsString(mch->fieldByName("MchInd")->asInteger() == 1 ? "Y" : "N");
      mch->post();
    }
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
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariable(kRoleVariable) == QLatin1String("run")) return runChild();
  TestRunKeeping test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_runkeeping.moc"
