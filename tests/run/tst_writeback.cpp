// The write-back of a run on real table files: the engine row rules, the
// project counters of a normal and a repeated run, the report rows, the
// run's section of "Projekte.ini", and what is left when it fails.

#include <QtTest>

#include "IniFile.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "RunWriteBack.h"
#include "SaveSettings.h"
#include "support/QueueHarness.h"

// Registers the status set with Qt's meta-type system so that QTest can carry it as a column of
// engineRowRules_data.
Q_DECLARE_METATYPE(TMachineStatusSet)

namespace {

// A fixed clock for the write-back. The dates "17.05.2024" and the time "14:03:09" that
// repeatedRunSection expects in the ini file follow from it.
const QDateTime kNow(QDate(2024, 5, 17), QTime(14, 3, 9));

QVariantMap engineRow(DataFixture& f, int id) {
  // Reads Mch.dat from disk through the fixture and returns the row whose MchInd matches. A row
  // that is missing gives an empty map, which is how the deleted engine is checked.
  for (const QVariantMap& r : f.rows(f.dbFolder(), "Mch.dat"))
    if (r["MchInd"].toInt() == id) return r;
  return {};
}

QVariantMap reportRow(DataFixture& f, int run, int engine) {
  // Matches both the run (DetPrc) and the engine (DetMch). An empty map means the report row was
  // removed or no reports were written.
  for (const QVariantMap& r : f.rows(f.projectFolder(), "Detail_1.dat"))
    if (r["DetPrc"].toInt() == run && r["DetMch"].toInt() == engine) return r;
  return {};
}

QVariantMap projectRow(DataFixture& f) {
  // QList::value gives an empty map when Prj.dat has no row, rather than failing.
  return f.rows(f.projectFolder(), "Prj.dat").value(0);
}

// The lines of a section of an ini file, read from disk.
QStringList sectionLines(const QString& file, const QString& section) {
  QFile f(file);
  // A file that cannot be opened gives an empty list, so a comparison against expected lines fails
  // instead of crashing.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  bool inside = false;
  // The file is split on CRLF only, so a file with bare LF line ends would come back as a single
  // line.
  for (const QString& line : QString::fromLatin1(f.readAll()).split("\r\n")) {
    if (line.startsWith('[')) {
      // Every header line ends the section before it. If the same section appears twice, the lines
      // of both are gathered.
      inside = line == '[' + section + ']';
      continue;
    }
    if (inside && !line.isEmpty()) out << line;
  }
  return out;
}

}  // namespace

class TestWriteBack : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before each test function. Resetting these globals keeps CreateReports and
  // selection by result from leaking into the next test.
  void init() {
    ProgramSettings = TProgramSettings{};
    SelectedByResult = false;
  }

  // The rules for one engine row, by the recorded status.
  void engineRowRules_data() {
    QTest::addColumn<TMachineStatusSet>("status");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QVariantMap>("record");  // IsSpecial, DirectSubmit, SubmitString, FormNumber
    QTest::addColumn<QVariantMap>("before");  // engine fields
    QTest::addColumn<QVariantMap>("after");   // expected engine fields

    // Its mask is what MchLst must hold after a successful write.
    const TMachineStatusSet success{mssStepCodeDone, mssFinishSuccess};
    const QVariantMap run{
        {"IsSpecial", false}, {"DirectSubmit", "Y"}, {"SubmitString", "http://e/s?u=1"}, {"FormNumber", 3}};
    // The starting engine row: count 4, no repair mark, direct flag MchQui "Y", and no own submit
    // string (MchOfs "N").
    const QVariantMap engine{{"MchRco", 4},   {"MchRep", "N"},   {"MchQui", "Y"},
                             {"MchOfs", "N"}, {"MchSub", "old"}, {"MchFnr", 0}};
    // Success sets MchRco to 0 and copies the run's submit string and form number into MchSub and
    // MchFnr.
    QTest::newRow("success takes the run's submit string")
        << success << true << run << engine
        << QVariantMap{{"MchRco", 0},   {"MchRep", "N"},
                       {"MchQui", "Y"}, {"MchSub", "http://e/s?u=1"},
                       {"MchFnr", 3},   {"MchLst", StatusSetToMask(success)}};
    // With MchOfs "Y" the engine's own string "old" survives the success, while a repair mark "Y"
    // is cleared.
    QVariantMap own = engine;
    own["MchOfs"] = "Y";
    own["MchRep"] = "Y";
    QTest::newRow("success keeps an own submit string")
        << success << true << run << own
        << QVariantMap{{"MchRco", 0}, {"MchRep", "N"}, {"MchSub", "old"}, {"MchFnr", 3}};
    QVariantMap notDirect = run;
    notDirect["DirectSubmit"] = "N";
    // The engine's MchQui "Y" turns "N" when the run's DirectSubmit is "N".
    QTest::newRow("never direct without the engine's flag")
        << success << true << notDirect << engine << QVariantMap{{"MchQui", "N"}};
    QVariantMap special = run;
    special["IsSpecial"] = true;
    // With IsSpecial the engine is not direct even with DirectSubmit "Y", and the count still goes
    // to 0.
    QTest::newRow("code-service success is never direct")
        << success << true << special << engine << QVariantMap{{"MchQui", "N"}, {"MchRco", 0}};
    QVariantMap empty = run;
    empty["SubmitString"] = "";
    // An empty submit string is written as is and clears the direct flag.
    QTest::newRow("success without submit string")
        << success << true << empty << engine << QVariantMap{{"MchQui", "N"}, {"MchSub", ""}};

    // A count of 10 is the edge the following rows test against.
    QVariantMap ten = engine;
    ten["MchRco"] = 10;
    // A socket error raises 10 to 11, sets the repair mark, clears the direct flag and leaves
    // MchSub alone.
    QTest::newRow("socket error at 10 marks for repair")
        << TMachineStatusSet{mssFinishError, mssFinishSocketError} << true << run << ten
        << QVariantMap{{"MchRco", 11},
                       {"MchRep", "Y"},
                       {"MchQui", "N"},
                       {"MchSub", "old"},
                       {"MchLst", StatusSetToMask({mssFinishError, mssFinishSocketError})}};
    // A wrong sub code on a code-service run leaves the count at 10 and sets no mark.
    QTest::newRow("failing code-service engine keeps its count")
        << TMachineStatusSet{mssStepCodeDone, mssFinishWrongSubCode} << true << special << ten
        << QVariantMap{{"MchRco", 10}, {"MchRep", "N"}, {"MchQui", "N"}};
    QVariantMap eleven = engine;
    eleven["MchRco"] = 11;
    // At 11 the same status sets the mark without raising the count further.
    QTest::newRow("code-service engine above 10 is marked")
        << TMachineStatusSet{mssStepCodeDone, mssFinishWrongSubCode} << true << special << eleven
        << QVariantMap{{"MchRco", 11}, {"MchRep", "Y"}};
    // A parser error raises 4 to 5. No mark is set below the threshold.
    QTest::newRow("parser error counts")
        << TMachineStatusSet{mssFinishError, mssFinishParserError} << true << run << engine
        << QVariantMap{{"MchRco", 5}, {"MchRep", "N"}, {"MchQui", "N"}};
    // A time-out leaves the count, mark and direct flag unchanged. MchLst is given here as a raw
    // value, compared as text.
    QTest::newRow("time-out changes nothing")
        << TMachineStatusSet{mssFinishTimeout} << true << run << ten
        << QVariantMap{{"MchRco", 10}, {"MchRep", "N"}, {"MchQui", "Y"}, {"MchLst", 0x80800}};
    QTest::newRow("success text not found changes nothing")
        << TMachineStatusSet{mssFinishError, mssFinishResultParserError} << true << run << ten
        << QVariantMap{{"MchRco", 10}, {"MchRep", "N"}, {"MchQui", "Y"}};
    // Only this row carries "Sent". In the other rows the missing key reads as false.
    QVariantMap sent = run;
    sent["Sent"] = true;
    // An unfinished run with a sent form keeps the engine fields. Its MchLst is the raw value
    // given, not the cancelled mask.
    QTest::newRow("sent without answer")
        << TMachineStatusSet{mssStepSubmitting} << false << sent << ten
        << QVariantMap{
               {"MchRco", 10}, {"MchRep", "N"}, {"MchQui", "Y"}, {"MchSub", "old"}, {"MchLst", 0x800000}};
    // The extra result-parser flag does not stop the socket error from counting: 10 becomes 11
    // with a mark.
    QTest::newRow("error answer to the sent form counts")
        << TMachineStatusSet{mssFinishError, mssFinishSocketError, mssFinishResultParserError} << true << run
        << ten << QVariantMap{{"MchRco", 11}, {"MchRep", "Y"}, {"MchQui", "N"}};
    // An unfinished run without a sent form records the cancelled mask in MchLst.
    QTest::newRow("unfinished counts as cancelled")
        << TMachineStatusSet{mssStepSubmitting} << false << run << ten
        << QVariantMap{{"MchRco", 10},
                       {"MchRep", "N"},
                       {"MchQui", "Y"},
                       {"MchSub", "old"},
                       {"MchLst", StatusSetToMask({mssFinishCanceled})}};
  }
  // Writes one engine from `before` to disk, loads the queue entry from `record`, and runs
  // WriteEngineRow inside the table's own edit/post pair. Only the keys of `after` are checked,
  // and as text, so that numbers and "Y"/"N" flags compare alike.
  void engineRowRules() {
    QFETCH(TMachineStatusSet, status);
    QFETCH(bool, finished);
    QFETCH(QVariantMap, record);
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, after);
    DataFixture f;
    f.addEngine(1, "alpha", before);
    QVERIFY(f.start());
    TQueueMachine m;
    // `finished` picks StageFinished; otherwise the entry is still running.
    m.Stage = finished ? TQueueMachine::StageFinished : TQueueMachine::StageRunning;
    m.Status = status;
    m.IsSpecial = record["IsSpecial"].toBool();
    m.DirectSubmit = record["DirectSubmit"].toString();
    m.SubmitString = record["SubmitString"].toString();
    m.FormNumber = record["FormNumber"].toInt();
    m.Sent = record["Sent"].toBool();
    TdbTable* mch = f.data->MchTbl;
    // WriteEngineRow writes into the current record, so the cursor must sit on engine 1 and be in
    // edit state before the call.
    QVERIFY(mch->locate("MchInd", {1}));
    mch->edit();
    RunWriteBack::WriteEngineRow(mch, m, kNow);
    mch->post();
    // The tables are stopped first so that the row is read back from disk, not from the open
    // cursor.
    f.stop();
    const QVariantMap row = engineRow(f, 1);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
      QCOMPARE(row[it.key()].toString(), it.value().toString());
    // Rows that give no MchLst expect the run's status mask when finished, and the cancelled mask
    // otherwise.
    if (!after.contains("MchLst"))
      QCOMPARE(row["MchLst"].toInt(),
               StatusSetToMask(finished ? status : TMachineStatusSet{mssFinishCanceled}));
    // MchLed must be set in every row; its value is not compared here.
    QVERIFY(row["MchLed"].isValid());
  }

  void projectCounters_data() {
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QList<int>>("project");   // PrjSuc, PrjFai, PrjTio, PrjSki
    QTest::addColumn<QList<int>>("run");       // success, failure, time-outs, skipped
    QTest::addColumn<QList<int>>("expected");  // project after
    QTest::addColumn<QList<int>>("figures");   // run figures after (success, failure)
    // A normal run replaces all four project counters with the run's figures, and those figures
    // stay as they were.
    QTest::newRow("normal run replaces") << false << QList<int>{20, 7, 5, 3} << QList<int>{4, 1, 2, 9}
                                         << QList<int>{4, 1, 2, 9} << QList<int>{4, 1};
    // Six hundred repeated engines is not this case; here the repeat covers 7 engines, 5 time-outs
    // and 2 failures. That traces 20+4=24 successes, 7-2+1=6 failures and 5-5+2=2 time-outs, while
    // the skipped count keeps the project's 3.
    QTest::newRow("repeated run, time-outs turned successes")
        << true << QList<int>{20, 7, 5, 3} << QList<int>{4, 1, 2, 9} << QList<int>{24, 6, 2, 3}
        << QList<int>{24, 6};
    // A repeated engine leaves its old class: the totals stay those of the
    // engines first addressed (29 and 36 here, never more).
    QTest::newRow("repeated run, failures and time-outs repeated")
        << true << QList<int>{20, 7, 2, 3} << QList<int>{4, 1, 2, 9} << QList<int>{24, 3, 2, 3}
        << QList<int>{24, 3};
    // The 7 repeated engines all came from the 9 time-outs: failures 7+1=8, time-outs 9-7+2=4, and
    // the total stays 36.
    QTest::newRow("repeated run, time-outs only repeated")
        << true << QList<int>{20, 7, 9, 3} << QList<int>{4, 1, 2, 9} << QList<int>{24, 8, 4, 3}
        << QList<int>{24, 8};
    // All 3 failed engines were repeated: failures 3-3+1=1 and successes 11+2=13.
    QTest::newRow("14 engines, 3 failed, 2 of them succeed")
        << true << QList<int>{11, 3, 0, 0} << QList<int>{2, 1, 0, 0} << QList<int>{13, 1, 0, 0}
        << QList<int>{13, 1};
    QTest::newRow("300 engines, 42 failed, all succeed")
        << true << QList<int>{258, 30, 12, 0} << QList<int>{42, 0, 0, 0} << QList<int>{300, 0, 0, 0}
        << QList<int>{300, 0};
    // Only 1 engine had failed, so 2 of the 3 repeated come out of the successes: 10-2+3=11.
    QTest::newRow("more repeated than failed: taken from the successes")
        << true << QList<int>{10, 1, 0, 0} << QList<int>{3, 0, 0, 0} << QList<int>{11, 0, 0, 0}
        << QList<int>{11, 0};
    // Counters of -1 are treated as 0 for success, failure and time-outs, and the skipped -1
    // stays.
    QTest::newRow("repeated run of a project without counters")
        << true << QList<int>{-1, -1, -1, -1} << QList<int>{2, 1, 0, 0} << QList<int>{2, 1, 0, -1}
        << QList<int>{2, 1};
  }
  // Runs ApplyRunCounters on plain structs without tables. It checks the project counters and that
  // the run's own figures are rewritten to match them.
  void projectCounters() {
    QFETCH(bool, retry);
    QFETCH(QList<int>, project);
    QFETCH(QList<int>, run);
    QFETCH(QList<int>, expected);
    QFETCH(QList<int>, figures);
    TProjectCounters p{project[0], project[1], project[2], project[3]};
    TRunFigures r;
    r.SuccessCount = run[0];
    r.FailureCount = run[1];
    r.TimeoutCount = run[2];
    r.SkippedCount = run[3];
    RunWriteBack::ApplyRunCounters(p, r, retry);
    QCOMPARE((QList<int>{p.PrjSuc, p.PrjFai, p.PrjTio, p.PrjSki}), expected);
    QCOMPARE((QList<int>{r.SuccessCount, r.FailureCount}), figures);
    // The run's figures are what its section and its summary show.
    QCOMPARE(r.TimeoutCount, expected[2]);
    // On a repeat, the run's three classes never add up to more than the larger of the engines
    // first addressed (negatives as 0) and the run's own total. Row "without counters" has 0
    // addressed, so the run's 3 is the bound.
    if (retry) {
      const int addressed = qMax(0, project[0]) + qMax(0, project[1]) + qMax(0, project[2]);
      QVERIFY(r.SuccessCount + r.FailureCount + r.TimeoutCount <= qMax(addressed, run[0] + run[1] + run[2]));
    }
  }

  // A whole write-back on the tables: engines in queue order, an engine
  // deleted since the selection and a missing report row are skipped for
  // their table only.
  void writeBackTables_data() {
    QTest::addColumn<bool>("reports");
    QTest::newRow("with detail reports") << true;
    QTest::newRow("without detail reports") << false;
  }
  void writeBackTables() {
    QFETCH(bool, reports);
    QueueHarness h;
    // CreateReports decides whether Detail_1.dat gets rows at all; init resets it for the next
    // test.
    ProgramSettings.CreateReports = reports;
    for (int id = 1; id <= 4; ++id)
      h.addEngine(id, QString("engine%1").arg(id),
                  {{"MchUrl", "http://127.0.0.1:9/"}, {"MchMul", "Y"}, {"MchSel", "Y"}});
    // Engine 5 is unselected, so the queue holds only engines 1 to 4.
    h.addEngine(5, "unselected", {{"MchUrl", "http://127.0.0.1:9/"}, {"MchSel", "N"}});
    QVERIFY(h.start());
    TdbTable* prj = h.data->PrjTbl;
    prj->edit();
    // With PrjCou set to 2, the run is number 2: the report rows are looked up with DetPrc 2 and
    // the ini section is "detail1_2".
    prj->fieldByName("PrjCou")->setAsInteger(2);
    prj->post();
    QCOMPARE(h.queue->SelectMachines(), 1);
    QCOMPARE(h.queue->Machines(), 4);
    // The run: 1 success, 2 failure, 3 deleted meanwhile, 4 never started.
    auto set = [&](int i, TMachineStatusSet s, int code) {
      TQueueMachine* m = h.queue->MachineByIndex(i);
      m->Stage = TQueueMachine::StageFinished;
      m->Status = s;
      m->HttpCode = code;
    };
    set(1, {mssFinishSuccess}, 200);
    set(2, {mssFinishError, mssFinishSocketError}, 404);
    set(3, {mssFinishSuccess}, 200);
    // Lists that had no option for the project's values are named.
    h.queue->MachineByIndex(1)->UnmatchedFields = {"kat", "land"};
    h.queue->MachineByIndex(2)->UnmatchedFields = {"sprache"};
    // Engine 3 is deleted on disk through a second cursor while the queue still holds it, so the
    // write-back has to skip its row.
    h.data->MchTbl->close();
    {
      TdbTable t;
      t.setDatabaseName(h.data->MchTbl->databaseName());
      t.setTableName("Mch.dat");
      t.open();
      QVERIFY(t.locate("MchInd", {3}));
      t.deleteRecord();
    }
    h.data->MchTbl->open();
    if (reports) {
      // Engine 4's report row is gone too.
      TdbTable t;
      t.setDatabaseName(h.data->DetTbl->databaseName());
      t.setTableName("Detail_1.dat");
      t.open();
      // Deletes the report row of run 2 and engine 4.
      QVERIFY(t.locate("DetPrc;DetMch", {2, 4}));
      t.deleteRecord();
    }

    // A normal run, so the project row must end up with exactly these figures: 2, 1, 0 and 1.
    TRunFigures figures;
    figures.SuccessCount = 2;
    figures.FailureCount = 1;
    figures.TimeoutCount = 0;
    figures.SkippedCount = 1;
    figures.StartTime = QDateTime(QDate(2024, 5, 17), QTime(9, 8, 7));
    QList<QPair<int, int>> progress;
    {
      TRunWriteBack w(h.queue.get(), &figures);
      // The injected clock makes MchLed and "lastsubmission" match kNow.
      w.Now = [] { return kNow; };
      // OnProgress is given the position and the engine count after each step.
      w.OnProgress = [&](int p, int m) { progress << qMakePair(p, m); };
      w.Begin();
      // Begin turns the engine table's controls off; Finish must turn them back on.
      QVERIFY(h.data->MchTbl->controlsDisabled());
      int steps = 0;
      while (w.Next()) ++steps;
      QCOMPARE(steps, 4);
      w.Finish();
      QVERIFY(!h.data->MchTbl->controlsDisabled());
    }
    QCOMPARE(progress, (QList<QPair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // After Finish the report table is closed and its filter cleared.
    QVERIFY(!h.data->DetTbl->active());
    QVERIFY(h.data->DetTbl->filter().isEmpty());
    h.stop();

    QCOMPARE(engineRow(h, 1)["MchLst"].toInt(), StatusSetToMask({mssFinishSuccess}));
    QCOMPARE(tdbFromDateTimeValue(engineRow(h, 1)["MchLed"].toDouble()).date(), kNow.date());
    // Engine 2 began at count 0, and its socket error makes 1.
    QCOMPARE(engineRow(h, 2)["MchRco"].toInt(), 1);
    QCOMPARE(engineRow(h, 4)["MchLst"].toInt(), StatusSetToMask({mssFinishCanceled}));
    QVERIFY(engineRow(h, 3).isEmpty());
    // The unselected engine is not written: its MchLed stays null.
    QVERIFY(engineRow(h, 5)["MchLed"].isNull());

    const QList<QVariantMap> rows = h.rows(h.projectFolder(), "Detail_1.dat");
    if (reports) {
      // DetSco holds the status mask and DetHco the HTTP code. Engine 3's report row is written
      // though its engine row is gone.
      QCOMPARE(reportRow(h, 2, 1)["DetSco"].toInt(), StatusSetToMask({mssFinishSuccess}));
      QCOMPARE(reportRow(h, 2, 1)["DetHco"].toInt(), 200);
      QCOMPARE(reportRow(h, 2, 2)["DetSco"].toInt(), StatusSetToMask({mssFinishError, mssFinishSocketError}));
      QCOMPARE(reportRow(h, 2, 2)["DetHco"].toInt(), 404);
      QCOMPARE(reportRow(h, 2, 3)["DetSco"].toInt(), StatusSetToMask({mssFinishSuccess}));
      QVERIFY(reportRow(h, 2, 4).isEmpty());
    } else {
      QVERIFY(rows.isEmpty());
    }

    const QVariantMap p = projectRow(h);
    QCOMPARE(p["PrjSuc"].toInt(), 2);
    QCOMPARE(p["PrjFai"].toInt(), 1);
    QCOMPARE(p["PrjTio"].toInt(), 0);
    QCOMPARE(p["PrjSki"].toInt(), 1);
    const QString ini = h.dir.file("Projekte.ini");
    // The project section takes its date from kNow, and the run section its start from
    // figures.StartTime. nooption joins "name (fields)" entries with "; ".
    QCOMPARE(sectionLines(ini, "project1"), (QStringList{"name=Shop", "lastsubmission=17.05.2024"}));
    QCOMPARE(
        sectionLines(ini, "detail1_2"),
        (QStringList{"startdate=17.05.2024", "starttime=09:08:07", "cntsuccess=2", "cntfailure=1",
                     "cnttimeouts=0", "cntskipped=1", "nooption=engine1 (kat, land); engine2 (sprache)"}));
  }

  // A repeated run keeps the run's skipped count and adds to the counters.
  void repeatedRunSection() {
    QueueHarness h;
    h.addEngine(1, "one", {{"MchUrl", "http://127.0.0.1:9/"}, {"MchMul", "Y"}, {"MchSel", "Y"}});
    QVERIFY(h.start());
    TdbTable* prj = h.data->PrjTbl;
    prj->edit();
    prj->fieldByName("PrjSuc")->setAsInteger(20);
    prj->fieldByName("PrjFai")->setAsInteger(7);
    prj->fieldByName("PrjTio")->setAsInteger(5);
    prj->fieldByName("PrjSki")->setAsInteger(3);
    prj->post();
    // Written into the run's section beforehand, to show that a repeat keeps it and it stays the
    // first line.
    IniFile(h.dir.file("Projekte.ini")).writeInteger("detail1_1", "cntskipped", 3);
    // Selection by result makes this a repeated run. It is reset by hand right after, and again by
    // init.
    SelectedByResult = true;
    QCOMPARE(h.queue->SelectMachines(), 0);
    TRunFigures figures;
    figures.SuccessCount = 4;
    figures.FailureCount = 1;
    figures.TimeoutCount = 2;
    figures.SkippedCount = 0;
    figures.StartTime = kNow;
    {
      TRunWriteBack w(h.queue.get(), &figures);
      w.Begin();
      while (w.Next()) {
      }
      w.Finish();
    }
    SelectedByResult = false;
    // The same trace as the row "repeated run, time-outs turned successes": 20+4 successes and
    // 7-2+1 failures.
    QCOMPARE(figures.SuccessCount, 24);
    QCOMPARE(figures.FailureCount, 6);
    h.stop();
    const QVariantMap p = projectRow(h);
    QCOMPARE((QList<int>{p["PrjSuc"].toInt(), p["PrjFai"].toInt(), p["PrjTio"].toInt(), p["PrjSki"].toInt()}),
             (QList<int>{24, 6, 2, 3}));
    QCOMPARE(p["PrjCou"].toInt(), 1);
    // cntskipped keeps its 3 and stays first; the repeated run writes no count of its own and no
    // nooption line.
    QCOMPARE(sectionLines(h.dir.file("Projekte.ini"), "detail1_1"),
             (QStringList{"cntskipped=3", "startdate=17.05.2024", "starttime=14:03:09", "cntsuccess=24",
                          "cntfailure=6", "cnttimeouts=2"}));
  }

  // "Projekte.ini" that cannot be written raises an error after the tables
  // are written and released.
  void iniThatCannotBeWritten() {
    QueueHarness h;
    h.addEngine(1, "one", {{"MchUrl", "http://127.0.0.1:9/"}, {"MchMul", "Y"}, {"MchSel", "Y"}});
    QVERIFY(h.start());
    // A folder named "Projekte.ini" makes the file impossible to write.
    h.dir.mkdir("Projekte.ini");
    QCOMPARE(h.queue->SelectMachines(), 0);
    TRunFigures figures;
    figures.StartTime = kNow;
    TRunWriteBack w(h.queue.get(), &figures);
    w.Begin();
    while (w.Next()) {
    }
    try {
      w.Finish();
      QFAIL("no error");
    } catch (const NuvaError& e) {
      // Only the start and end of the message are checked, since the path in between depends on
      // the temporary folder.
      QVERIFY2(
          e.message().startsWith("Die Datei ") && e.message().endsWith(" konnte nicht geschrieben werden."),
          qPrintable(e.message()));
    }
    // Cleanup after the exception must still restore the engine table's controls and close the
    // report table.
    w.Cleanup();
    QVERIFY(!h.data->MchTbl->controlsDisabled());
    QVERIFY(!h.data->DetTbl->active());
    // The project row was posted, not left in edit state.
    QCOMPARE(h.data->PrjTbl->state(), TdbState::Browse);
    QCOMPARE(h.data->PrjTbl->fieldByName("PrjSuc")->asInteger(), 0);
  }

  // Stopped in the middle, the tables are put back: the engine table's
  // controls on, the report table closed without indexes or filter.
  void cleanupInTheMiddle() {
    QueueHarness h;
    for (int id = 1; id <= 3; ++id)
      h.addEngine(id, QString("e%1").arg(id),
                  {{"MchUrl", "http://127.0.0.1:9/"}, {"MchMul", "Y"}, {"MchSel", "Y"}});
    QVERIFY(h.start());
    QCOMPARE(h.queue->SelectMachines(), 0);
    TRunFigures figures;
    {
      // The write-back is dropped after one step without Finish or Cleanup, so its destructor has
      // to restore the tables.
      TRunWriteBack w(h.queue.get(), &figures);
      w.Begin();
      QVERIFY(w.Next());
      QVERIFY(h.data->DetTbl->active());
    }
    QVERIFY(!h.data->MchTbl->controlsDisabled());
    QVERIFY(!h.data->DetTbl->active());
    QVERIFY(h.data->DetTbl->filter().isEmpty());
    // The table is reopened only to check that no indexes were left on it.
    h.data->DetTbl->open();
    QVERIFY(h.data->DetTbl->tableIndexes().isEmpty());
    h.data->DetTbl->close();
  }
};

// Creates the application and runs each private slot of TestWriteBack, with init before each one.
QTEST_MAIN(TestWriteBack)
#include "tst_writeback.moc"
