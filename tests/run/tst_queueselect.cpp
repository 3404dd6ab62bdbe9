// The selection of a run: the engine rules, the run records with their first
// step, and the report rows the selection writes.

#include <QtTest>

#include "NuvaConst.h"
#include "SaveSettings.h"
#include "TdbTypes.h"
#include "support/QueueHarness.h"

namespace {

// Builds the score a refused engine's report row is expected to hold: the passed-rules status
// together with the refusal reason, as one mask.
int maskOf(TMachineStatus reason) {
  return StatusSetToMask({mssPassedRules, reason});
}

// Report rows store DetDat as a number, so it is turned back into a QDateTime before comparing
// with the injected clock.
QDateTime dateOf(const QVariantMap& row) {
  return tdbFromDateTimeValue(row.value("DetDat").toDouble());
}

// Returns the first row whose DetMch matches the engine, or an empty map when there is none; an
// empty map reads as DetSco 0, the same as a row of an engine that takes part.
QVariantMap row(const QList<QVariantMap>& rows, int engine) {
  for (const QVariantMap& r : rows)
    if (r.value("DetMch").toInt() == engine) return r;
  return {};
}

}  // namespace

class TestQueueSelect : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

  // Adds a report row of an earlier run to project 1.
  void addReportRow(int id, int run, int engine, int mask, const QDateTime& date) {
    // The report table of project 1 is created on the first seeded row, so tests that seed nothing
    // leave it to the code under test.
    if (!QFile::exists(h->projectFolder() + "Detail_1.dat"))
      DataFixture::createReportTable(h->projectFolder(), 1);
    DataFixture::addRow(h->projectFolder(), "Detail_1.dat",
                        {{"DetInd", id},
                         {"DetPrj", 1},
                         {"DetPrc", run},
                         {"DetMch", engine},
                         {"DetSco", mask},
                         {"DetHco", 200},
                         {"DetDat", date}});
  }
  // Edits the project record PrjTbl currently points at and posts every given field at once; each
  // test calls it only after h->start().
  void setProject(const QVariantMap& values) {
    TdbTable* prj = h->data->PrjTbl;
    prj->edit();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      prj->fieldByName(it.key())->setValue(it.value());
    prj->post();
  }

 private slots:
  // Each test gets fresh settings and a new harness. Category 85 is the one the rules rows use as
  // an adult project; 4100 carries the domain COM and 4200 an empty domain, for the ending rules.
  void init() {
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
    h->addCategory(85, "K", 0, -1, "Adult");
    h->addCategory(4100, "C", 0, -1, "USA", {{"CatDom", "COM"}});
    h->addCategory(4200, "C", 0, -1, "Nirgendwo", {{"CatDom", ""}});
  }
  // Resets the globals a test may change (ProgramSettings, SelectedByResult) so that no setting
  // carries over into the next test.
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
    SelectedByResult = false;
  }

  void rules_data() {
    QTest::addColumn<QVariantMap>("engine");
    QTest::addColumn<QVariantMap>("project");
    QTest::addColumn<bool>("fast");
    // A nonzero reason is cast to TMachineStatus and is expected in the report row through maskOf.
    QTest::addColumn<int>("reason");  // 0: takes part
    const QVariantMap none;
    QTest::newRow("plain engine takes part") << QVariantMap{} << none << false << 0;
    QTest::newRow("marked for repair") << QVariantMap{{"MchRep", "Y"}} << none << false << 2;
    // Only an exact upper-case "Y" marks an engine for repair.
    QTest::newRow("repair mark in lower case is none") << QVariantMap{{"MchRep", "y"}} << none << false << 0;
    QTest::newRow("fast: no stored string") << QVariantMap{} << none << true << 3;
    QTest::newRow("fast: a stored string") << QVariantMap{{"MchSub", "http://x/?a=1"}} << none << true << 0;
    QTest::newRow("no add-URL page") << QVariantMap{{"MchUrl", ""}} << none << false << 3;
    QTest::newRow("adult project, engine refuses")
        << QVariantMap{{"MchSex", "N"}} << QVariantMap{{"PrjCat", 85}} << false << 5;
    QTest::newRow("adult project, engine takes them")
        << QVariantMap{{"MchSex", "S"}} << QVariantMap{{"PrjCat", 85}} << false << 0;
    QTest::newRow("other project, adult-only engine") << QVariantMap{{"MchSex", "S"}} << none << false << 6;
    // 341 shares its low byte with 85, yet the row expects the engine to take part.
    QTest::newRow("category beyond 255 is never adult")
        << QVariantMap{{"MchSex", "N"}} << QVariantMap{{"PrjCat", 85 + 256}} << false << 0;
    QTest::newRow("commercial project, engine refuses")
        << QVariantMap{{"MchCom", "N"}} << QVariantMap{{"PrjTyp", 1}} << false << 7;
    QTest::newRow("private project, commercial-only engine")
        << QVariantMap{{"MchCom", "C"}} << none << false << 8;
    QTest::newRow("commercial project, commercial-only engine")
        << QVariantMap{{"MchCom", "C"}} << QVariantMap{{"PrjTyp", 1}} << false << 0;
    QTest::newRow("manual only") << QVariantMap{{"MchTyp", "M"}} << none << false << 9;
    QTest::newRow("deactivated") << QVariantMap{{"MchTyp", "D"}} << none << false << 10;
    // The list is separated by blanks and may carry leading and trailing ones.
    QTest::newRow("ending listed") << QVariantMap{{"MchPln", " de at "}} << none << false << 0;
    QTest::newRow("ending not listed")
        << QVariantMap{{"MchPln", "de at"}} << QVariantMap{{"PrjDom", 4100}} << false << 11;
    // A project whose domain category has an empty CatDom matches no listed ending and is refused.
    QTest::newRow("project without ending")
        << QVariantMap{{"MchPln", "de at"}} << QVariantMap{{"PrjDom", 4200}} << false << 11;
    QTest::newRow("no endings listed")
        << QVariantMap{{"MchPln", "  "}} << QVariantMap{{"PrjDom", 4200}} << false << 0;
    // The engine breaks three rules at once, and only the repair reason is expected, so the rules
    // are checked in a fixed order and the first one found is recorded.
    QTest::newRow("first rule wins") << QVariantMap{{"MchRep", "Y"}, {"MchTyp", "D"}, {"MchPln", "com"}}
                                     << none << false << 2;
  }
  void rules() {
    QFETCH(QVariantMap, engine);
    QFETCH(QVariantMap, project);
    QFETCH(bool, fast);
    QFETCH(int, reason);
    // The defaults give the engine an add-URL page and allow repeated entries, so only the fields
    // of the data row decide; insert lets those fields override the defaults.
    QVariantMap values{{"MchUrl", "http://engine.example/add"}, {"MchMul", "Y"}};
    for (auto it = engine.cbegin(); it != engine.cend(); ++it) values.insert(it.key(), it.value());
    h->addEngine(1, "one", values);
    QVERIFY(h->start());
    if (!project.isEmpty()) setProject(project);
    h->queue->FastSubmission = fast;
    // SelectMachines is expected to return the number of engines left out; the single engine
    // either becomes one run record or none.
    QCOMPARE(h->queue->SelectMachines(), reason == 0 ? 0 : 1);
    QCOMPARE(h->queue->Machines(), reason == 0 ? 1 : 0);
    const QList<QVariantMap> rows = h->reportRows();
    // A row is written whether the engine takes part or not; it scores 0 when it takes part.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("DetSco").toInt(), reason == 0 ? 0 : maskOf(TMachineStatus(reason)));
  }

  void unselectedEngineLeavesNoTrace() {
    // Engine 1 is not selected. It counts in the return value of 1, yet gets no run record, no
    // report row and no progress beyond its index.
    h->addEngine(1, "off", {{"MchSel", "N"}, {"MchUrl", "http://x/"}});
    h->addEngine(2, "on", {{"MchUrl", "http://x/"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QList<QPair<int, int>> progress;
    // Progress is reported once per engine with its zero-based index and the total of 2, the
    // unselected engine included.
    h->queue->OnQueueProgress = [&](QObject*, int i, int n) { progress << qMakePair(i, n); };
    QCOMPARE(h->queue->SelectMachines(), 1);
    QCOMPARE(h->queue->Machines(), 1);
    // MachineByIndex counts from 1: index 1 is the only record, and 0 and 2 give null.
    QCOMPARE(h->queue->MachineByIndex(1)->EngineName, QString("on"));
    QCOMPARE(h->queue->MachineByIndex(0), nullptr);
    QCOMPARE(h->queue->MachineByIndex(2), nullptr);
    QCOMPARE(h->reportRows().size(), 1);
    QCOMPARE((QList<QPair<int, int>>{{0, 2}, {1, 2}}), progress);
    // The report table has no indexes between uses.
    QVERIFY(TdbConnection::readSchema(h->projectFolder() + "Detail_1.dat").indexes.isEmpty());
  }

  void multiEntryRule_data() {
    QTest::addColumn<int>("daysAgo");
    // The total age of the earlier submission is daysAgo days plus secondsAgo seconds.
    QTest::addColumn<int>("secondsAgo");  // on top of the days
    QTest::addColumn<int>("earlierMask");
    QTest::addColumn<bool>("byResult");
    QTest::addColumn<bool>("refused");
    QTest::newRow("20 days ago") << 20 << 0 << 0x20000 << false << true;
    // The window is 21 days: a submission exactly 21 days old no longer blocks, while one second
    // less (20 days plus 86399 s) still does.
    QTest::newRow("exactly 21 days ago") << 21 << 0 << 0x20000 << false << false;
    QTest::newRow("a second less than 21 days") << 20 << 86399 << 0x20000 << false << true;
    QTest::newRow("22 days ago") << 22 << 0 << 0x20000 << false << false;
    // Only what happened after the form went out is a submission.
    QTest::newRow("an error answer to the sent form counts") << 3 << 0 << 0x4A000 << false << true;
    QTest::newRow("an answer without the success text counts") << 3 << 0 << 0x48000 << false << true;
    QTest::newRow("sent without answer counts") << 3 << 0 << 0x800000 << false << true;
    QTest::newRow("a time-out counts") << 3 << 0 << 0x80800 << false << true;
    QTest::newRow("a code the service refused counts") << 3 << 0 << 0x200000 << false << true;
    QTest::newRow("a form page that failed to load is none") << 3 << 0 << 0x42000 << false << false;
    QTest::newRow("a form that could not be read is none") << 3 << 0 << 0x44000 << false << false;
    QTest::newRow("an empty submit string is none") << 3 << 0 << 0x41000 << false << false;
    // When SelectedByResult is set, the multi-entry rule is expected to let the engine through
    // even after a submission one day ago.
    QTest::newRow("result selection repeats the run") << 1 << 0 << 0x20000 << true << false;
    // Rows that record no answer of the engine are no submission.
    QTest::newRow("queued, never finished (score 0)") << 1 << 0 << 0 << false << false;
    QTest::newRow("cancelled before contact") << 1 << 0 << 0x400000 << false << false;
    QTest::newRow("turned away by a rule") << 1 << 0 << 0x8 << false << false;
    QTest::newRow("submitted by hand") << 1 << 0 << 0x100000 << false << true;
  }
  // Engine 1 refuses repeated entries; engine 2 allows them and must be chosen in every row. Both
  // earlier rows belong to run 1, while PrjCou 2 makes the new rows run 2.
  void multiEntryRule() {
    QFETCH(int, daysAgo);
    QFETCH(int, secondsAgo);
    QFETCH(int, earlierMask);
    QFETCH(bool, byResult);
    QFETCH(bool, refused);
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    h->addEngine(1, "once", {{"MchUrl", "http://x/"}, {"MchMul", "N"}});
    h->addEngine(2, "often", {{"MchUrl", "http://x/"}, {"MchMul", "Y"}});
    addReportRow(1, 1, 1, earlierMask, now.addDays(-daysAgo).addSecs(-secondsAgo));
    addReportRow(2, 1, 2, earlierMask, now.addDays(-1));
    QVERIFY(h->start());
    setProject({{"PrjCou", 2}});
    SelectedByResult = byResult;
    // Now is injected, so every row's age is measured against the same fixed moment.
    h->queue->Now = [now] { return now; };
    QCOMPARE(h->queue->SelectMachines(), refused ? 1 : 0);
    QCOMPARE(h->machine(1) == nullptr, refused);
    QVERIFY(h->machine(2));
    // Without byResult, the two seeded rows come first, so mid(2) leaves the rows of the new run;
    // for a repeated run the rows are not appended, and the check is skipped.
    if (!byResult)
      QCOMPARE(row(h->reportRows().mid(2), 1).value("DetSco").toInt(),
               refused ? maskOf(mssErrorMultiEntry) : 0);
  }

  void multiEntryRuleReadsTheNewestSubmission() {
    // Submitted 40 days ago and again 5 days ago: refused. Turned away by
    // the rule 3 days ago: that row is no submission.
    const QDateTime now = QDateTime::currentDateTime();
    h->addEngine(1, "recent", {{"MchUrl", "http://x/"}, {"MchMul", "N"}});
    h->addEngine(2, "onlyRefusals", {{"MchUrl", "http://x/"}, {"MchMul", "N"}});
    addReportRow(1, 1, 1, 0x20000, now.addDays(-40));
    addReportRow(2, 2, 1, 0x20000, now.addDays(-5));
    addReportRow(3, 1, 2, 0x20000, now.addDays(-40));
    // Engine 2's newest row is a multi-entry refusal, which does not count as a submission, so its
    // newest submission is the one 40 days ago and it takes part.
    addReportRow(4, 2, 2, maskOf(mssErrorMultiEntry), now.addDays(-3));
    QVERIFY(h->start());
    setProject({{"PrjCou", 3}});
    QCOMPARE(h->queue->SelectMachines(), 1);
    QVERIFY(!h->machine(1));
    QVERIFY(h->machine(2));
  }

  void withoutReportsTheRuleStillReadsEarlierRuns() {
    // With reports switched off, the earlier row is still read: engine 1 is refused for repeated
    // entry and engine 2 for repair, giving 2.
    ProgramSettings.CreateReports = false;
    const QDateTime now = QDateTime::currentDateTime();
    h->addEngine(1, "once", {{"MchUrl", "http://x/"}, {"MchMul", "N"}});
    h->addEngine(2, "repair", {{"MchUrl", "http://x/"}, {"MchRep", "Y"}});
    addReportRow(1, 1, 1, 0x20000, now.addDays(-2));
    QVERIFY(h->start());
    setProject({{"PrjCou", 2}});
    QCOMPARE(h->queue->SelectMachines(), 2);
    QCOMPARE(h->reportRows().size(), 1);  // nothing written
  }

  void reportRowsOfARun() {
    // Engines are added out of id order to show that records and report rows follow the engine id,
    // not the order of insertion.
    h->addEngine(3, "gamma", {{"MchUrl", "http://x/"}, {"MchMul", "Y"}});
    h->addEngine(1, "alpha", {{"MchUrl", "http://x/"}, {"MchMul", "Y"}});
    h->addEngine(2, "beta", {{"MchUrl", "http://x/"}, {"MchRep", "Y"}});
    // Alpha allows repeated entries, so its submission 30 days ago does not stop it; the row only
    // raises the highest DetInd to 7.
    addReportRow(7, 1, 1, 0x20000, QDateTime::currentDateTime().addDays(-30));
    QVERIFY(h->start());
    setProject({{"PrjCou", 2}});
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0, 5));
    h->queue->Now = [now] { return now; };
    QCOMPARE(h->queue->SelectMachines(), 1);
    // Records in engine-id order.
    QCOMPARE(h->queue->Machines(), 2);
    QCOMPARE(h->queue->MachineByIndex(1)->EngineId, 1);
    QCOMPARE(h->queue->MachineByIndex(2)->EngineId, 3);
    const QList<QVariantMap> rows = h->reportRows().mid(1);
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
      // New DetInd values continue after the highest existing one: 7 gives 8, 9 and 10.
      QCOMPARE(rows[i].value("DetInd").toInt(), 8 + i);  // after the last row
      QCOMPARE(rows[i].value("DetPrj").toInt(), 1);
      // DetPrc is the PrjCou value set above, and each row is stamped with the injected Now.
      QCOMPARE(rows[i].value("DetPrc").toInt(), 2);
      QCOMPARE(rows[i].value("DetMch").toInt(), i + 1);
      QCOMPARE(dateOf(rows[i]), now);
    }
    QCOMPARE(rows[0].value("DetSco").toInt(), 0);
    // The refused engine beta still gets a row, in id order between alpha and gamma.
    QCOMPARE(rows[1].value("DetSco").toInt(), maskOf(mssErrorRepair));
    QCOMPARE(rows[2].value("DetSco").toInt(), 0);
  }

  void repeatedRunChangesItsRows() {
    h->addEngine(1, "alpha", {{"MchUrl", "http://x/"}});
    h->addEngine(2, "beta", {{"MchUrl", "http://x/"}, {"MchTyp", "D"}});
    h->addEngine(3, "added", {{"MchUrl", "http://x/"}});
    const QDateTime then = QDateTime::currentDateTime().addDays(-1);
    // Engine 1 had a time-out in run 1 and engine 2 a failed form page; the row with DetInd 3
    // belongs to run 2.
    addReportRow(1, 1, 1, 0x80800, then);
    addReportRow(2, 1, 2, 0x42000, then);
    addReportRow(3, 2, 1, 0x42000, then);  // another run, untouched
    QVERIFY(h->start());
    setProject({{"PrjCou", 1}});
    // With SelectedByResult and PrjCou 1, run 1 is repeated and its existing rows are updated in
    // place instead of new ones being added.
    SelectedByResult = true;
    QCOMPARE(h->queue->SelectMachines(), 1);
    const QList<QVariantMap> rows = h->reportRows();
    QCOMPARE(rows.size(), 4);
    // An engine sent again keeps its earlier outcome until it answers.
    QCOMPARE(rows[0].value("DetSco").toInt(), 0x80800);
    QCOMPARE(dateOf(rows[0]), then);
    // Beta is now deactivated, so its old row is overwritten with the refusal mask.
    QCOMPARE(rows[1].value("DetSco").toInt(), maskOf(mssErrorDeactivated));
    QCOMPARE(rows[2].value("DetSco").toInt(), 0x42000);
    QCOMPARE(dateOf(rows[2]), then);
    // An engine without a row in the repeated run gets one.
    QCOMPARE(rows[3].value("DetInd").toInt(), 4);
    QCOMPARE(rows[3].value("DetPrc").toInt(), 1);
    QCOMPARE(rows[3].value("DetMch").toInt(), 3);
  }

  void runRecordFromTheEngine() {
    // Every engine field whose copy is checked below gets its own value, so a mix-up between two
    // fields would show.
    h->addEngine(4, "Rec",
                 {{"MchUrl", "http://x/add"},
                  {"MchHom", "http://x/"},
                  {"MchMul", "Y"},
                  {"MchMkc", 100},
                  {"MchMkw", 10},
                  {"MchMdc", 200},
                  {"MchMdw", 20},
                  {"MchKey", "Y"},
                  {"MchQui", "y"},
                  {"MchFnr", 2},
                  {"MchSub", "http://x/s?a=!URL!"},
                  {"MchFai", "bad"},
                  {"MchSuc", "good"},
                  {"MchLst", 0x20000},
                  {"MchFco", 1}});
    // The test expects an engine whose add URL is this code URL to be marked special, with form
    // 10, the URL as code URL and code index -1.
    h->addEngine(5, "Special", {{"MchUrl", "http://codes/getcode?u=!PUSER!"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QCOMPARE(h->queue->SelectMachines(), 0);
    const TQueueMachine* m = h->machine(4);
    QCOMPARE(m->EngineName, QString("Rec"));
    QCOMPARE(m->Url, QString("http://x/add"));
    QCOMPARE(m->Referer, QString("http://x/"));
    // No request has been made yet, so the HTTP code is still the NoAnswer value.
    QCOMPARE(m->HttpCode, TQueueMachine::NoAnswer);
    QCOMPARE(m->KeywordChars, 100);
    QCOMPARE(m->DescriptionWords, 20);
    QCOMPARE(m->KeywordsWithComma, QString("Y"));
    // MchQui is the lower-case "y", and exact matching makes it a no.
    QCOMPARE(m->DirectSubmit, QString("N"));  // flags are exact
    QCOMPARE(m->FormNumber, 2);
    QCOMPARE(m->SubmitString, QString("http://x/s?a=!URL!"));
    QVERIFY(!m->IsPost);
    QVERIFY(!m->IsSpecial);
    QCOMPARE(m->CodeUrl, QString());
    QCOMPARE(m->LastStatus, 0x20000);
    QCOMPARE(m->FormPageCount, 1);
    QCOMPARE(m->Stage, TQueueMachine::StageWaiting);
    // A new record waits at its first step, with that step as its only status.
    QCOMPARE(m->Status, TMachineStatusSet({mssStepLoad}));
    const TQueueMachine* s = h->machine(5);
    QVERIFY(s->IsSpecial);
    QCOMPARE(s->FormNumber, 10);
    QCOMPARE(s->CodeUrl, s->Url);
    QCOMPARE(s->CodeIndex, -1);
  }

  void firstStep_data() {
    QTest::addColumn<QString>("quick");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("step");
    // quick is MchQui, own is MchOfs and stored is MchSub; step is the single status the record is
    // expected to start with.
    QTest::newRow("direct") << "Y"
                            << "N"
                            << "" << int(mssStepSubmit);
    QTest::newRow("load") << "N"
                          << "N"
                          << "http://x/?a=1" << int(mssStepLoad);
    // An own submit string is used only when it is not blank; otherwise the form page is loaded
    // first, as in the last row.
    QTest::newRow("own string") << "N"
                                << "Y"
                                << "http://x/?a=1" << int(mssStepSubmit);
    QTest::newRow("own string, empty") << "N"
                                       << "Y"
                                       << "  " << int(mssStepLoad);
  }
  void firstStep() {
    QFETCH(QString, quick);
    QFETCH(QString, own);
    QFETCH(QString, stored);
    QFETCH(int, step);
    h->addEngine(
        1, "e",
        {{"MchUrl", "http://x/"}, {"MchMul", "Y"}, {"MchQui", quick}, {"MchOfs", own}, {"MchSub", stored}});
    QVERIFY(h->start());
    h->queue->SelectMachines();
    QCOMPARE(h->machine(1)->Status, TMachineStatusSet({TMachineStatus(step)}));
  }

  void newSelectionReplacesTheRecords() {
    h->addEngine(1, "e", {{"MchUrl", "http://x/"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QCOMPARE(h->queue->SelectMachines(), 0);
    // The engine is deselected between two selections, and the second selection is expected to
    // drop the record of the first instead of keeping it.
    TdbTable* mch = h->data->MchTbl;
    mch->first();
    mch->edit();
    mch->fieldByName("MchSel")->setAsString("N");
    mch->post();
    QCOMPARE(h->queue->SelectMachines(), 1);
    QCOMPARE(h->queue->Machines(), 0);
  }
};

// QTEST_MAIN runs each private slot as a test, with init before and cleanup after it, and each
// _data slot feeding the slot of the same name.
QTEST_MAIN(TestQueueSelect)
#include "tst_queueselect.moc"
