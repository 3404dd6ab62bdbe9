// Submission runs end to end: the queue against the engine farm, asserting
// what each engine received and what the run recorded for it.

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include "NuvaMethods.h"
#include "RunJournal.h"
#include "SaveSettings.h"
#include "WaitFor.h"
#include "support/QueueHarness.h"

namespace {

constexpr int kSuccess = 0x20000;           // {22}
constexpr int kHttpError = 0x42000;         // {23, 26}
constexpr int kSubmitError = 0x4A000;       // {23, 26, 28}
constexpr int kNoSuccessText = 0x48000;     // {23, 28}
constexpr int kParserError = 0x44000;       // {23, 27}
constexpr int kTimeout = 0x80800;           // {24}
constexpr int kEmptySubmit = 0x1000;        // {25}
constexpr int kEmptySubmitError = 0x41000;  // {23, 25}
constexpr int kCancelled = 0x400000;        // {29}
constexpr int kWrongCode = 0x200000;        // {21, 31}

QByteArrayList methodsAndPaths(const QList<FarmRequest>& requests) {
  return QueueHarness::methodsAndPaths(requests);
}

}  // namespace

class TestQueueRun : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

 private slots:
  void init() {
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
  }
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
  }

  // ---- outcomes of a submission

  void successBySuccessText() {
    h->addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    QVERIFY(h->start());
    QVERIFY(h->run());

    const QList<FarmRequest> log = h->farm.requests();
    QCOMPARE(methodsAndPaths(log), QByteArrayList({"GET /alpha/addurl.html", "POST /alpha/submit"}));
    QCOMPARE(log[1].body, QueueHarness::simpleBody());
    QCOMPARE(log[1].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The form page is the referrer of the submission; no cache anywhere.
    QCOMPARE(log[1].header("Referer"), h->farm.url("/alpha/addurl.html").toLatin1());
    QCOMPARE(log[0].header("Cache-Control"), QByteArray("no-cache"));

    const TQueueMachine* m = h->machine(1);
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(m->HttpCode, 200);
    QCOMPARE(m->FormNumber, 1);  // learned
    QCOMPARE(m->SubmitString, h->farm.url("/alpha/submit") + "!POST!id=7&url=!URL|l!&title=!TITEL|l!");
    QVERIFY(m->IsPost);
    QCOMPARE(h->queue->MachinesSuccess(), 1);
    QCOMPARE(h->queue->MachinesLeft(), 0);
    QCOMPARE(h->queue->Loaded(), 1);
    QCOMPARE(h->states, QList<int>({1, 2}));
    QCOMPARE(h->statistics.last(), QList<int>({1, 1, 0, 0, 0, 1}));
    QVERIFY(!h->queue->IsRunning());
    // The answer page is kept under the engine's id.
    QVERIFY(h->dir.read("Html/1.html").contains("Thank you for your submission"));
  }

  void outcomes_data() {
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<QString>("successText");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("httpCode");
    QTest::addColumn<int>("failures");
    QTest::newRow("no success text: every answer counts") << false << "" << 200 << kSuccess << 200 << 0;
    QTest::newRow("failure page") << false << "Thank you" << 200 << kNoSuccessText << 200 << 1;
    // An error answer to the sent form: the engine may have taken it.
    QTest::newRow("not found") << true << "Thank you" << 404 << kSubmitError << 404 << 1;
    QTest::newRow("server error") << true << "Thank you" << 500 << kSubmitError << 500 << 1;
    QTest::newRow("success text in other letter case") << true << "THANK YOU" << 200 << kSuccess << 200 << 0;
  }
  void outcomes() {
    QFETCH(bool, accepts);
    QFETCH(QString, successText);
    QFETCH(int, status);
    FarmEngine e = QueueHarness::engine("beta", {QueueHarness::simpleForm()});
    e.accepts = accepts;
    e.submitStatus = status;
    h->addFarmEngine(1, e, {{"MchSuc", successText}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(methodsAndPaths(h->farm.requests()),
             QByteArrayList({"GET /beta/addurl.html", "POST /beta/submit"}));
    QCOMPARE(h->farm.lastTo("/beta/submit").body, QueueHarness::simpleBody());
    QTEST(h->mask(1), "mask");
    QTEST(h->machine(1)->HttpCode, "httpCode");
    QTEST(h->queue->MachinesFailure(), "failures");
    QCOMPARE(h->queue->MachinesReady(), 1);
  }

  void ruleRefusalsReceiveNothing() {
    h->addFarmEngine(1, QueueHarness::engine("taken", {QueueHarness::simpleForm()}));
    h->addFarmEngine(2, QueueHarness::engine("deactivated", {QueueHarness::simpleForm()}), {{"MchTyp", "D"}});
    h->addFarmEngine(3, QueueHarness::engine("repair", {QueueHarness::simpleForm()}), {{"MchRep", "Y"}});
    h->addFarmEngine(4, QueueHarness::engine("comOnly", {QueueHarness::simpleForm()}), {{"MchCom", "C"}});
    h->addFarmEngine(5, QueueHarness::engine("unselected", {QueueHarness::simpleForm()}), {{"MchSel", "N"}});
    QVERIFY(h->start());
    QCOMPARE(h->queue->SelectMachines(), 4);
    QVERIFY(h->queue->StartQueue());
    QVERIFY(h->finish());
    QCOMPARE(methodsAndPaths(h->farm.requests()),
             QByteArrayList({"GET /taken/addurl.html", "POST /taken/submit"}));
    QCOMPARE(h->queue->Machines(), 1);
    QCOMPARE(h->mask(1), kSuccess);
    QList<int> masks;
    for (const QVariantMap& row : h->reportRows()) masks << row.value("DetSco").toInt();
    // The engine that took part has its row, written with its outcome by
    // the write-back; its outcome is in the run's journal as soon as it
    // answered.
    QCOMPARE(masks, QList<int>({0, 0x200, 0x2, 0x80}));
    const TRunJournal::Contents journal = TRunJournal::Read(h->projectFolder() + TRunJournal::FileName(1, 1));
    QCOMPARE(journal.sessions.size(), 1);
    QCOMPARE(journal.sessions[0].queued, QList<int>{1});
    QVERIFY(journal.sessions[0].sent.contains(1));
    QCOMPARE(journal.sessions[0].outcomes.value(1).Mask, kSuccess);
  }

  void getForm() {
    h->addFarmEngine(1, QueueHarness::engine("gamma", {QueueHarness::simpleForm("submit?old=1", "get")}));
    QVERIFY(h->start());
    QVERIFY(h->run());
    const QList<FarmRequest> log = h->farm.requests();
    QCOMPARE(methodsAndPaths(log), QByteArrayList({"GET /gamma/addurl.html", "GET /gamma/submit"}));
    // The form's fields replace the query of its address.
    QCOMPARE(log[1].query, QueueHarness::simpleBody());
    QCOMPARE(h->mask(1), kSuccess);
  }

  void directSubmissionWithStoredString() {
    h->addFarmEngine(1, QueueHarness::engine("delta"),
                     {{"MchQui", "Y"},
                      {"MchSub", h->farm.url("/delta/submit") + "!POST!u=!URL!&t=!TITEL!"},
                      {"MchFnr", 1}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    const QList<FarmRequest> log = h->farm.requests();
    QCOMPARE(methodsAndPaths(log), QByteArrayList({"POST /delta/submit"}));
    QCOMPARE(log[0].body, QByteArray("u=") + QueueHarness::ProjectUrlSent + "&t=Mein+Titel");
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->queue->Loaded(), 0);
  }

  void storedStringOfItsOwn() {
    // An engine that keeps a string of its own submits it without the page;
    // without one it loads the page.
    h->addFarmEngine(1, QueueHarness::engine("own"),
                     {{"MchOfs", "Y"}, {"MchSub", h->farm.url("/own/submit") + "?u=!URL!"}});
    h->addFarmEngine(2, QueueHarness::engine("ownless", {QueueHarness::simpleForm()}),
                     {{"MchOfs", "Y"}, {"MchSub", " "}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(methodsAndPaths(h->farm.requestsTo("/own/submit")), QByteArrayList({"GET /own/submit"}));
    QCOMPARE(h->farm.lastTo("/own/submit").query, QByteArray("u=") + QueueHarness::ProjectUrlSent);
    QCOMPARE(h->farm.requestsTo("/own/addurl.html").size(), 0);
    QCOMPARE(h->farm.requestsTo("/ownless/addurl.html").size(), 1);
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->mask(2), kSuccess);
  }

  void emptySubmitString() {
    // A page without forms and no stored string: nothing to send.
    h->farm.on("/empty/addurl.html", EngineFarm::html("<html><body>No form here</body></html>"));
    h->addEngine(1, "empty", {{"MchUrl", h->farm.url("/empty/addurl.html")}, {"MchMul", "Y"}});
    h->addEngine(2, "nohttp", {{"MchUrl", "ftp://files.example/add"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), kEmptySubmitError);
    QCOMPARE(h->mask(2), kEmptySubmit);
    QCOMPARE(methodsAndPaths(h->farm.requests()), QByteArrayList({"GET /empty/addurl.html"}));
    QCOMPARE(h->queue->MachinesFailure(), 2);
  }

  void onlyWebAddressesAreRequested() {
    // An address that holds "http" but is none, and a relocation away from
    // the web: nothing is fetched.
    h->addEngine(1, "odd", {{"MchUrl", "file:///etc/http/passwd"}, {"MchMul", "Y"}});
    h->farm.on("/away/addurl.html", EngineFarm::redirect("file:///etc/passwd"));
    h->addEngine(2, "away", {{"MchUrl", h->farm.url("/away/addurl.html")}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), kHttpError);
    QCOMPARE(h->mask(2), kHttpError);
    QCOMPARE(methodsAndPaths(h->farm.requests()), QByteArrayList({"GET /away/addurl.html"}));
  }

  void refusedConnection() {
    h->addEngine(1, "refused", {{"MchUrl", EngineFarm::refusedUrl("/addurl.html")}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), kHttpError);
    QCOMPARE(h->machine(1)->HttpCode, 0);
    QCOMPARE(h->queue->MachinesFailure(), 1);
    QCOMPARE(h->states, QList<int>({3}));
  }

  void unparsablePageKeepsStoredString() {
    // The analyser fails on nothing it is given, so the failing analysis is
    // played by a special engine whose code page is empty.
    h->farm.on("/codes/getcode", EngineFarm::html("<html><body></body></html>"));
    h->addEngine(1, "coded", {{"MchUrl", h->farm.url("/codes/getcode?u=!PUSER!")}, {"MchMul", "Y"}});
    h->addEngine(2, "codedstored",
                 {{"MchUrl", h->farm.url("/codes/getcode?u=!PUSER!")},
                  {"MchMul", "Y"},
                  {"MchSub", h->farm.url("/codes/stored")}});
    h->farm.on("/codes/stored", EngineFarm::successPage());
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), kParserError);
    QCOMPARE(h->machine(1)->HttpCode, 2);
    QCOMPARE(h->mask(2), kSuccess);
    QCOMPARE(h->farm.requestsTo("/codes/stored").size(), 1);
  }

  // ---- relocations, cookies, large answers

  void relocations_data() {
    QTest::addColumn<int>("hops");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("requests");
    // As browsers do: twenty are followed, the twenty-first ends the step.
    QTest::newRow("twenty are followed") << 20 << kSuccess << 22;
    QTest::newRow("the twenty-first ends the step") << 21 << kHttpError << 21;
  }
  void relocations() {
    QFETCH(int, hops);
    h->addFarmEngine(1, QueueHarness::engine("moved", {QueueHarness::simpleForm()}),
                     {{"MchUrl", h->farm.url("/moved/start")}});
    h->farm.addRedirectChain("/moved/start", hops, "/moved/addurl.html");
    QVERIFY(h->start());
    QVERIFY(h->run());
    QTEST(h->mask(1), "mask");
    // The relocations, the page and (when it was reached) the submission.
    QTEST(int(h->farm.count()), "requests");
    if (hops == 21) {
      QCOMPARE(h->machine(1)->HttpCode, 302);
      QCOMPARE(h->farm.requestsTo("/moved/addurl.html").size(), 0);
    } else {
      // The form's address is taken from where the page really was.
      QCOMPARE(h->farm.lastTo("/moved/submit").body, QueueHarness::simpleBody());
    }
  }

  void relocationLoop() {
    h->addEngine(1, "loop", {{"MchUrl", h->farm.url("/loop/a")}, {"MchMul", "Y"}});
    h->farm.addRedirectLoop("/loop/a", "/loop/b");
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), kHttpError);
    QCOMPARE(h->farm.count(), 21);
  }

  void cookiesGoBack() {
    FarmEngine e = QueueHarness::engine("cookie", {QueueHarness::simpleForm()});
    e.setCookie = "sid=42; path=/";
    e.expectCookie = "sid=42";
    h->addFarmEngine(1, e);
    QVERIFY(h->start());
    QVERIFY(h->run());
    QVERIFY(!h->farm.requestsTo("/cookie/addurl.html")[0].hasHeader("Cookie"));
    QVERIFY(h->farm.lastTo("/cookie/submit").hasCookie("sid=42"));
    QCOMPARE(h->mask(1), kSuccess);
    // Sent back as its name and value alone.
    QCOMPARE(h->farm.lastTo("/cookie/submit").cookies(), QByteArrayList({"sid=42"}));
    QCOMPARE(h->machine(1)->Cookie, QString("sid=42"));
  }

  void largeAnswerIsCut_data() {
    QTest::addColumn<bool>("textAtHead");
    QTest::addColumn<int>("mask");
    QTest::newRow("success text in the part kept") << true << kSuccess;
    QTest::newRow("success text beyond the cut") << false << kNoSuccessText;
  }
  void largeAnswerIsCut() {
    QFETCH(bool, textAtHead);
    h->addFarmEngine(1, QueueHarness::engine("big", {QueueHarness::simpleForm()}),
                     {{"MchSuc", "Big thanks"}});
    const QByteArray text = "<p>Big thanks</p>";
    FarmResponse answer =
        EngineFarm::large(400000, textAtHead ? text : QByteArray(), textAtHead ? QByteArray() : text);
    answer.blockSize = 20000;  // arrives in blocks: the cut falls after the block beyond the limit
    answer.blockIntervalMs = 5;
    h->farm.on("/big/submit", answer);
    QVERIFY(h->start());
    h->queue->Range = 100000;
    QVERIFY(h->begin());
    h->tick();  // the page
    h->tick();  // the submission, whose answer comes in blocks
    QTRY_VERIFY(!h->queue->Channel(1)->RequestRunning());
    QVERIFY(h->finish());
    QTEST(h->mask(1), "mask");
    QVERIFY(!h->machine(1)->Status.contains(mssProcRangeSize));
    QCOMPARE(h->machine(1)->HttpCode, 200);
    // What was kept is what was analysed: more than the limit, less than the whole.
    const qsizetype kept = h->dir.read("Html/1.html").size();
    QVERIFY2(kept > 100000 && kept < 400000, QByteArray::number(kept));
  }

  // ---- follow-up forms

  void followUpForm() {
    FarmForm second;
    second.action = "final";
    second.fields = {FarmField::hidden("step", "2"), FarmField::text("title"), FarmField::submit("Weiter")};
    h->farm.on("/multi/addurl.html",
               EngineFarm::html(EngineFarm::formPage({QueueHarness::simpleForm("next")})));
    h->farm.on("/multi/next", EngineFarm::html(EngineFarm::formPage({second}, "Step 2")));
    h->farm.on("/multi/final", EngineFarm::successPage());
    h->addEngine(1, "multi",
                 {{"MchUrl", h->farm.url("/multi/addurl.html")},
                  {"MchSuc", "Thank you"},
                  {"MchMul", "Y"},
                  {"MchFco", 1}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    const QList<FarmRequest> log = h->farm.requests();
    QCOMPARE(methodsAndPaths(log),
             QByteArrayList({"GET /multi/addurl.html", "POST /multi/next", "POST /multi/final"}));
    QCOMPARE(log[1].body, QueueHarness::simpleBody());
    QCOMPARE(log[2].body, QByteArray("step=2&title=Mein+Titel"));
    QCOMPARE(log[2].header("Referer"), h->farm.url("/multi/next").toLatin1());
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->machine(1)->PageCount, 1);
    QCOMPARE(h->queue->Loaded(), 2);
    // The follow-up form page keeps a name of its own; the engine's page
    // holds the final answer.
    QVERIFY(h->dir.read("Html/Load0_1.html").contains("<title>Step 2</title>"));
    QVERIFY(h->dir.read("Html/1.html").contains("Thank you for your submission"));
    QCOMPARE(h->states, QList<int>({1, 2}));
  }

  void answerPagesOfSeveralFormPages() {
    // With two follow-up pages expected, the follow-up form pages are kept
    // as "Load<page>_<engine id>.html"; the engine's page, which the report
    // links to, holds the final answer.
    auto step = [](const QByteArray& action) {
      FarmForm f;
      f.action = action;
      f.fields = {FarmField::text("title"), FarmField::submit("Weiter")};
      return f;
    };
    h->farm.on("/pages/addurl.html", EngineFarm::html(EngineFarm::formPage({step("two")})));
    h->farm.on("/pages/two", EngineFarm::html(EngineFarm::formPage({step("three")}, "Two")));
    h->farm.on("/pages/three", EngineFarm::html(EngineFarm::formPage({step("done")}, "Three")));
    h->farm.on("/pages/done", EngineFarm::successPage());
    h->addEngine(1, "pages",
                 {{"MchUrl", h->farm.url("/pages/addurl.html")},
                  {"MchSuc", "Thank you"},
                  {"MchMul", "Y"},
                  {"MchFco", 2}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(methodsAndPaths(h->farm.requests()), QByteArrayList({"GET /pages/addurl.html", "POST /pages/two",
                                                                  "POST /pages/three", "POST /pages/done"}));
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->queue->Loaded(), 3);
    QVERIFY(h->dir.read("Html/Load0_1.html").contains("<title>Two</title>"));
    QVERIFY(h->dir.read("Html/Load1_1.html").contains("<title>Three</title>"));
    QVERIFY(h->dir.read("Html/1.html").contains("Thank you for your submission"));
    QVERIFY(!QFile::exists(h->dir.file("Html/Load2_1.html")));
  }

  // ---- time-outs

  void timeoutAndRetry_data() {
    QTest::addColumn<QByteArray>("hangingPath");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QList<int>>("states");
    QTest::newRow("page") << QByteArray("/slow/addurl.html")
                          << QByteArrayList({"GET /slow/addurl.html", "GET /slow/addurl.html"})
                          << QList<int>({1, 5});
    QTest::newRow("submission") << QByteArray("/slow/submit")
                                << QByteArrayList(
                                       {"GET /slow/addurl.html", "POST /slow/submit", "POST /slow/submit"})
                                << QList<int>({1, 2, 5});
  }
  void timeoutAndRetry() {
    QFETCH(QByteArray, hangingPath);
    h->addFarmEngine(1, QueueHarness::engine("slow", {QueueHarness::simpleForm()}));
    h->farm.on(hangingPath, EngineFarm::neverAnswer());
    QVERIFY(h->start());
    QVERIFY(h->run());
    QTEST(methodsAndPaths(h->farm.requests()), "expected");
    QCOMPARE(h->mask(1), kTimeout);
    QCOMPARE(h->machine(1)->TimeOutCount, 2);
    QCOMPARE(h->queue->MachinesTimeOut(), 1);
    QCOMPARE(h->queue->MachinesReady(), 1);
    QTEST(h->states, "states");
  }

  void timeoutTicks() {
    // Timeout 1 s = five ticks: the step times out at the sixth tick after it
    // started, and is repeated at the next.
    h->addFarmEngine(1, QueueHarness::engine("hang"));
    h->farm.on("/hang/addurl.html", EngineFarm::neverAnswer());
    ProgramSettings.MaxTimeouts = 3;
    QVERIFY(h->start());
    h->queue->MaxTimeOuts = 3;
    QVERIFY(h->begin());
    h->tick();  // the step starts
    QCOMPARE(h->farm.count(), 1);
    for (int i = 0; i < 5; ++i) h->tick();
    QCOMPARE(h->machine(1)->TimeOutCount, 0);
    // The time-out aborts the request; until its end is reported further
    // ticks count the step no more.
    h->queue->QueueTimer();
    QCOMPARE(h->machine(1)->TimeOutCount, 1);
    QVERIFY(h->queue->Channel(1)->RequestRunning());
    h->queue->QueueTimer();
    h->queue->QueueTimer();
    QCOMPARE(h->machine(1)->TimeOutCount, 1);
    h->settle();
    QVERIFY(!h->queue->Channel(1)->RequestRunning());
    h->tick();
    QCOMPARE(h->machine(1)->TimeOutCount, 1);
    QCOMPARE(h->farm.count(), 2);  // evaluated and started again
    QVERIFY(h->finish());
    QCOMPARE(h->machine(1)->TimeOutCount, 3);
    QCOMPARE(h->farm.count(), 3);
    QCOMPARE(h->mask(1), kTimeout);
    QVERIFY(h->progress.contains("1|hang|time out|0|1"));
    QVERIFY(h->progress.contains("1|hang|waiting|4|5"));
  }

  void stepLimitWhateverTheServerSends() {
    // A step that never ends times out after 180 s even while it hears from
    // the server.
    h->addFarmEngine(1, QueueHarness::engine("trickle"));
    h->farm.on("/trickle/addurl.html", EngineFarm::trickle(QByteArray(4000, 'x'), 10, 30));
    ProgramSettings.Timeout = 240;
    QVERIFY(h->start());
    h->queue->MaxTimeOuts = 1;
    qint64 now = 1000;
    h->queue->TickCount = [&now] { return now; };
    QVERIFY(h->begin());
    h->tick();
    QCOMPARE(h->farm.count(), 1);
    now += 180000;
    h->tick();
    QCOMPARE(h->queue->MachinesTimeOut(), 0);
    now += 1;
    QVERIFY(h->finish(5));
    QCOMPARE(h->mask(1), kTimeout);
  }

  // Two engines of one name with field links, limits and category mappings
  // of their own: each is filled by its own (a run knows its engines by id).
  void twoEnginesOfOneName() {
    FarmForm form;
    form.action = "submit";
    form.fields = {FarmField::text("feld"), FarmField::textArea("beschreibung"), FarmField::text("kategorie"),
                   FarmField::submit("Submit URL")};
    for (const QByteArray name : {"zw1", "zw2"}) h->farm.addEngine(QueueHarness::engine(name, {form}));
    h->addEngine(1, "Zwilling",
                 {{"MchUrl", h->farm.url("/zw1/addurl.html")},
                  {"MchSuc", "Thank you"},
                  {"MchMul", "Y"},
                  {"MchMdc", 3}});
    h->addEngine(2, "Zwilling",
                 {{"MchUrl", h->farm.url("/zw2/addurl.html")}, {"MchSuc", "Thank you"}, {"MchMul", "Y"}});
    h->addRow(h->dbFolder(), "Lpa.dat", {{"LpaInd", 1}, {"LpaMch", 1}, {"LpaPar", "feld"}, {"LpaCat", 0}});
    h->addRow(h->dbFolder(), "Lpa.dat", {{"LpaInd", 2}, {"LpaMch", 2}, {"LpaPar", "feld"}, {"LpaCat", 1}});
    h->addRow(h->dbFolder(), "Leq.dat",
              {{"LeqInd", 1}, {"LeqMch", 1}, {"LeqCat", 12}, {"LeqTyp", "K"}, {"LeqNam", "Eins"}});
    h->addRow(h->dbFolder(), "Leq.dat",
              {{"LeqInd", 2}, {"LeqMch", 2}, {"LeqCat", 12}, {"LeqTyp", "K"}, {"LeqNam", "Zwei"}});
    QVERIFY(h->start());
    h->linkField("beschreibung", 32);
    h->linkField("kategorie", 39);
    h->setProject({{"PrjDes", "Ein Laden"}});
    QVERIFY(h->run());
    const FarmRequest one = h->farm.lastTo("/zw1/submit");
    const FarmRequest two = h->farm.lastTo("/zw2/submit");
    QCOMPARE(one.formText("feld"), QByteArray("Mein Titel"));
    QCOMPARE(two.formText("feld"), QByteArray(QueueHarness::ProjectUrl));
    QCOMPARE(one.formText("beschreibung"), QByteArray("Ein"));
    QCOMPARE(two.formText("beschreibung"), QByteArray("Ein Laden"));
    QCOMPARE(one.formText("kategorie"), QByteArray("Eins"));
    QCOMPARE(two.formText("kategorie"), QByteArray("Zwei"));
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->mask(2), kSuccess);
  }

  // A harness wait that never ends fails the test: the test below, run on
  // its own in a process of its own, must fail.
  void settleThatTimesOutFails() {
    if (qEnvironmentVariableIsSet("NUVA_SETTLE_PROBE")) {
      // A server that takes the request and never reads it: the request
      // does not reach the farm and does not end.
      QTcpServer silent;
      QVERIFY(silent.listen(QHostAddress::LocalHost));
      h->addEngine(1, "silent",
                   {{"MchUrl", QStringLiteral("http://127.0.0.1:%1/addurl.html").arg(silent.serverPort())}});
      QVERIFY(h->start());
      h->settleTimeoutMs = 300;
      QVERIFY(h->begin());
      h->tick();
      return;
    }
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVA_SETTLE_PROBE", "1");
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {"settleThatTimesOutFails"});
    QVERIFY(probe.waitForFinished(60000));
    const QByteArray out = probe.readAllStandardOutput();
    QVERIFY2(probe.exitCode() != 0, out.constData());
    QVERIFY2(out.contains("FAIL!  : TestQueueRun::settleThatTimesOutFails()"), out.constData());
    QVERIFY2(out.contains("did not settle"), out.constData());
  }

  // ---- the clock and the channels

  void stepsGoToTheLowestFreeChannel() {
    for (int i = 1; i <= 10; ++i)
      h->addFarmEngine(
          i, QueueHarness::engine(QByteArray("e") + QByteArray::number(i), {QueueHarness::simpleForm()}));
    h->farm.on("/e1/addurl.html", EngineFarm::neverAnswer());
    h->farm.on("/e2/addurl.html", EngineFarm::neverAnswer());
    QVERIFY(h->start());
    h->queue->ChannelCount = 3;
    QVERIFY(h->begin());
    QCOMPARE(h->queue->ChannelsCreated(), 3);
    h->progress.clear();
    for (int i = 0; i < 3; ++i) h->tick();
    // One step per tick, channels 1, 2, 3 in turn.
    QCOMPARE(h->progress.filter("||0|100"), QStringList({"1|e1||0|100", "2|e2||0|100", "3|e3||0|100"}));
    QCOMPARE(h->queue->StepsStarted(), 3);
    // Channels 1 and 2 hang; channel 3 takes every further step.
    h->progress.clear();
    h->tick();
    h->tick();
    // An engine under way goes on before a new one starts.
    QCOMPARE(h->progress.filter("||0|100"), QStringList({"3|e3||0|100", "3|e4||0|100"}));
    QVERIFY(h->finish());
    QCOMPARE(h->queue->MachinesSuccess(), 8);
    QCOMPARE(h->queue->MachinesTimeOut(), 2);
  }

  void channelsRunAtOnce() {
    // Every channel has a connection of its own: 21 pages of one host wait
    // at the same time.
    for (int i = 1; i <= 21; ++i) {
      const FarmEngine e = QueueHarness::engine("w" + QByteArray::number(i));
      h->addFarmEngine(i, e);
      h->farm.on(e.addUrlPath(), EngineFarm::neverAnswer());
    }
    ProgramSettings.Timeout = 60;
    QVERIFY(h->start());
    h->queue->ChannelCount = 21;
    QVERIFY(h->begin());
    for (int i = 0; i < 21; ++i) h->tick();
    QCOMPARE(h->farm.count(), 21);
    QCOMPARE(h->farm.maxConcurrent(), 21);
    QCOMPARE(h->queue->BusyChannels(), 21);
  }

  void lateRequestDoneReachesNoLaterStep() {
    h->addFarmEngine(1, QueueHarness::engine("late"));
    h->farm.on("/late/addurl.html", EngineFarm::neverAnswer());
    QVERIFY(h->start());
    QVERIFY(h->begin());
    h->tick();
    TQueueChannel* channel = h->queue->Channel(1);
    const int current = channel->HttpClient->requestNumber();
    QVERIFY(channel->RequestRunning());
    // The end of an earlier request (or of one that is not the step's).
    emit channel->HttpClient->requestDone(current - 1, THttpCli::ErrAborted);
    emit channel->HttpClient->requestDone(current + 1, THttpCli::NoError);
    QVERIFY(channel->RequestRunning());
    QCOMPARE(channel->State, TQueueChannel::StateBusy);
    QCOMPARE(h->machine(1)->Status, TMachineStatusSet({mssStepLoading}));
  }

  void runWithoutRecordsCompletesAtFirstTick() {
    h->addEngine(1, "off", {{"MchSel", "N"}});
    QVERIFY(h->start());
    QCOMPARE(h->queue->SelectMachines(), 1);
    QVERIFY(h->queue->StartQueue());
    QVERIFY(h->queue->IsRunning());
    h->tick();
    QVERIFY(h->completed);
    QVERIFY(!h->queue->IsRunning());
  }

  void realClockDrivesTheRun() {
    h->addFarmEngine(1, QueueHarness::engine("timed", {QueueHarness::simpleForm()}));
    QVERIFY(h->start());
    h->queue->SetManualClock(false);
    QList<QDateTime> times;
    h->queue->OnTimeChanged = [&](QObject*, const QDateTime& t) { times << t; };
    QElapsedTimer wall;
    wall.start();
    QVERIFY(h->begin());
    QTRY_VERIFY_WITH_TIMEOUT(h->completed, 30000);
    // Two steps, handed out at the first and second tick; complete at the
    // third at the earliest (a busy machine's answer may take further ticks,
    // each reporting the time).
    QVERIFY2(wall.elapsed() >= 550, QByteArray::number(wall.elapsed()));
    QCOMPARE(h->mask(1), kSuccess);
    QVERIFY2(times.size() >= 2, QByteArray::number(times.size()));
    for (qsizetype i = 1; i < times.size(); ++i) QVERIFY(times[i].time() > times[i - 1].time());
  }

  void cancelInTheMiddle() {
    for (int i = 1; i <= 4; ++i)
      h->addFarmEngine(
          i, QueueHarness::engine(QByteArray("c") + QByteArray::number(i), {QueueHarness::simpleForm()}));
    h->farm.on("/c2/addurl.html", EngineFarm::neverAnswer());
    QVERIFY(h->start());
    h->queue->ChannelCount = 2;
    QVERIFY(h->begin());
    h->tick();  // c1's page on channel 1
    h->tick();  // c2's page on channel 1 (it hangs)
    h->tick();  // c3's page on channel 2 (the round goes on behind c2)
    const int before = h->farm.count();
    h->queue->CancelQueue();
    QVERIFY(h->queue->IsRunning());
    // No refusal of the old run's records while it winds down.
    QCOMPARE(h->queue->SelectMachines(), -1);
    QVERIFY(!h->queue->StartQueue());
    QCOMPARE(h->queue->Machines(), 4);
    QVERIFY(h->finish(5));
    QCOMPARE(h->farm.count(), before);  // nothing started after the cancel
    QVERIFY(h->queue->MachinesLeft() > 0);
    QCOMPARE(h->mask(4), kCancelled);
    QCOMPARE(h->mask(2), kCancelled);
    QVERIFY(h->progress.contains("1||Abbruch|0|100"));
    // A new run may start now.
    QVERIFY(h->queue->SelectMachines() >= 0);
  }

  void destroyedDuringARun() {
    for (int i = 1; i <= 3; ++i)
      h->addFarmEngine(
          i, QueueHarness::engine(QByteArray("d") + QByteArray::number(i), {QueueHarness::simpleForm()}));
    h->farm.setLatency(50);
    QVERIFY(h->start());
    h->queue->ChannelCount = 3;
    QVERIFY(h->begin());
    h->queue->QueueTimer();
    h->queue->QueueTimer();
    h->queue.reset();  // requests still running: no wait, no event later
    // Its requests went with it (the farm sees their connections close), and
    // what it had queued is delivered by now.
    QTRY_COMPARE_WITH_TIMEOUT(h->farm.openRequests(), 0, 30000);
    QVERIFY(deliverPosted());
    QVERIFY(!h->completed);
  }

  // ---- answer pages that cannot be kept

  void htmlFolderCannotBeMade() {
    h->addFarmEngine(1, QueueHarness::engine("alpha"));
    h->dir.write("Html", "a file where the folder should be");
    QVERIFY(h->start());
    h->dialogs.answer(ModalResult::Cancel);
    QVERIFY(!h->begin());
    QVERIFY(!h->queue->IsRunning());
    QCOMPARE(h->dialogs.messages(),
             QStringList({QStringLiteral("Konnte Verzeichnis %1 Html nicht erzeugen!").arg(ExeDir())}));
  }

  void oldAnswerPagesGo() {
    h->addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    h->dir.write("Html/old.html", "x");
    h->dir.write("Html/keep.txt", "x");
    QVERIFY(h->start());
    QVERIFY(h->run());
    QVERIFY(!QFile::exists(h->dir.file("Html/old.html")));
    QVERIFY(QFile::exists(h->dir.file("Html/keep.txt")));
  }

  // A run keeps its pages in the folder of its project's run: another
  // project's page of the same engine stays as it was.
  void answerPagesPerProjectAndRun() {
    h->addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    h->dir.write("Html/2_1/alpha.html", "page of project 2");
    h->dir.write("Html/1_4/old.html", "x");
    QVERIFY(h->start());
    h->queue->AnswerFolder = AnswerFolder(1, 4);
    QVERIFY(h->run());
    QVERIFY(h->dir.read("Html/1_4/1.html").contains("Thank you for your submission"));
    QVERIFY(!QFile::exists(h->dir.file("Html/1_4/old.html")));
    QCOMPARE(h->dir.read("Html/2_1/alpha.html"), QByteArray("page of project 2"));
    QVERIFY(!QFile::exists(h->dir.file("Html/1.html")));
  }

  // An answer page that cannot be kept for lack of room stops the run once,
  // with one message; the engine's outcome follows its answer.
  void pageThatCannotBeKeptStopsTheRun_data() {
    QTest::addColumn<int>("channels");
    QTest::newRow("another channel busy") << 2;
    QTest::newRow("one channel") << 1;
  }
  void pageThatCannotBeKeptStopsTheRun() {
    QFETCH(int, channels);
    h->addFarmEngine(1, QueueHarness::engine("full", {QueueHarness::simpleForm()}));
    h->addFarmEngine(2, QueueHarness::engine("next", {QueueHarness::simpleForm()}));
    h->farm.setLatency(0);
    QVERIFY(h->start());
    h->queue->ChannelCount = channels;
    h->queue->FreeDiskSpace = [](const QString&) { return 100.0; };
    QVERIFY(h->begin());
    // The page of "full" cannot be written: its name is taken by a folder.
    QDir().mkpath(h->dir.file("Html/1.html"));
    h->dialogs.answer(ModalResult::OK);
    QVERIFY(h->finish(40));
    QCOMPARE(h->mask(1), kSuccess);
    QVERIFY(h->queue->Failed());
    QCOMPARE(h->dialogs.messages().size(), 1);
    QVERIFY(h->dialogs.messages()[0].startsWith("Der Eintragsvorgang wurde angehalten."));
    QVERIFY(h->dialogs.messages()[0].contains("Nicht genügend Speicher verfügbar!"));
    QCOMPARE(h->queue->MachinesFailure(), 0);
    if (channels == 2)
      QVERIFY(h->mask(2) == kSuccess || h->mask(2) == kCancelled);
    else
      QCOMPARE(h->mask(2), kCancelled);
  }

  void boxComesAfterTheNetworkEvent() {
    // The box about the answer pages is shown once the request has been
    // handled, not from inside its events.
    class Recorder : public DialogBackend {
     public:
      explicit Recorder(QueueHarness* h) : m_h(h) {}
      ModalResult message(const MessageRequest&) override {
        states << m_h->queue->Channel(1)->State;
        return ModalResult::Cancel;
      }
      bool input(const InputRequest&, QString&) override { return false; }
      bool file(const FileRequest&, QString&) override { return false; }
      QList<int> states;

     private:
      QueueHarness* m_h;
    };
    h->addFarmEngine(1, QueueHarness::engine("full", {QueueHarness::simpleForm()}));
    QVERIFY(h->start());
    h->queue->FreeDiskSpace = [](const QString&) { return 0.0; };
    QVERIFY(h->begin());
    QDir().mkpath(h->dir.file("Html/1.html"));
    Recorder recorder(h.get());
    DialogService::instance().setBackend(&recorder);
    const bool finished = h->finish(20);
    DialogService::instance().setBackend(&h->dialogs);
    QVERIFY(finished);
    // Shown once, and not while the step was still busy with its request; by
    // then the clock may already have freed the channel.
    QCOMPARE(recorder.states.size(), 1);
    QVERIFY(recorder.states.first() != TQueueChannel::StateBusy);
  }

  void pageThatCannotBeWrittenWithRoomLeftIsSkipped() {
    h->addFarmEngine(1, QueueHarness::engine("dir", {QueueHarness::simpleForm()}));
    QVERIFY(h->start());
    h->queue->FreeDiskSpace = [](const QString&) { return 1e9; };
    QVERIFY(h->begin());
    QDir().mkpath(h->dir.file("Html/1.html"));
    QVERIFY(h->finish());
    QCOMPARE(h->mask(1), kSuccess);
    QVERIFY(h->dialogs.messages().isEmpty());
    QVERIFY(!h->queue->Channel(1)->Blocked);
  }

  // ---- the code service

  void codeService_data() {
    QTest::addColumn<QList<int>>("accepted");
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QList<bool>>("acks");  // ok of each acknowledgement
    QTest::addColumn<int>("mask");
    QTest::newRow("first code accepted") << QList<int>({1}) << 0 << QList<bool>({true}) << kSuccess;
    QTest::newRow("third code accepted")
        << QList<int>({3}) << 0 << QList<bool>({false, false, true}) << kSuccess;
    QTest::newRow("every code refused, two tries")
        << QList<int>() << 2 << QList<bool>({false, false}) << kWrongCode;
  }
  void codeService() {
    QFETCH(QList<int>, accepted);
    QFETCH(int, formNumber);
    QFETCH(QList<bool>, acks);
    FarmCodeService service;
    service.user = "coder";
    service.acceptedCodes = QSet<int>(accepted.begin(), accepted.end());
    h->farm.addCodeService(service);
    h->addEngine(1, "special",
                 {{"MchUrl", h->farm.codeUrl(service)},
                  {"MchSuc", "Code accepted"},
                  {"MchMul", "Y"},
                  {"MchFnr", formNumber}});
    CodeServiceUser = "coder";
    QVERIFY(h->start());
    QVERIFY(h->run());

    QByteArrayList expected{"GET /codes/getcode"};
    for (int i = 0; i < acks.size(); ++i)
      expected << "GET /codes/submit"
               << "GET /codes/AckCode";
    QCOMPARE(methodsAndPaths(h->farm.requests()), expected);
    QCOMPARE(h->farm.requests()[0].query, QByteArray("u=coder"));
    const QList<FarmRequest> submits = h->farm.requestsTo("/codes/submit");
    for (int i = 0; i < submits.size(); ++i) {
      QCOMPARE(submits[i].query,
               "code=" + QByteArray::number(i + 1) + "&url=" + QueueHarness::ProjectUrlSent);
      QCOMPARE(submits[i].header("Referer"), h->farm.url("/codes/form.html").toLatin1());
    }
    const QList<FarmCodeAck> got = h->farm.codeAcks();
    QCOMPARE(got.size(), acks.size());
    for (int i = 0; i < acks.size(); ++i) {
      QCOMPARE(got[i].ok, acks[i]);
      QCOMPARE(got[i].index, i + 1);
      QCOMPARE(got[i].user, QByteArray("coder"));
      QCOMPARE(got[i].key, QByteArray());
    }
    QTEST(h->mask(1), "mask");
    QCOMPARE(h->machine(1)->WrongCodeCount, int(acks.count(false)));
    QCOMPARE(h->queue->MachinesReady(), 1);
  }

  void codeServiceTriesTenCodesByDefault() {
    FarmCodeService service;
    service.acceptedCodes = {};
    h->farm.addCodeService(service);
    h->addEngine(1, "special",
                 {{"MchUrl", h->farm.codeUrl(service)}, {"MchSuc", "Code accepted"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->farm.codeAcks().size(), 10);
    QCOMPARE(h->mask(1), kWrongCode);
    QCOMPARE(h->queue->MachinesFailure(), 1);
  }

  void acknowledgementRepeatedWithTheSameValues() {
    // The first acknowledgement (a refusal) gets no answer; the repeat sends
    // the same values, and the refused code never turns into a success.
    FarmCodeService service;
    service.acceptedCodes = {2};
    h->farm.addCodeService(service);
    h->addEngine(1, "special",
                 {{"MchUrl", h->farm.codeUrl(service)}, {"MchSuc", "Code accepted"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    EngineFarm& farm = h->farm;
    int ackCalls = 0;
    farm.on("/codes/AckCode", [&ackCalls, &farm](const FarmRequest& r) {
      ++ackCalls;
      if (ackCalls == 1) return EngineFarm::neverAnswer();
      const bool ok = r.queryValue("ok") == "j";
      if (ok) return EngineFarm::html("<html><body>OK</body></html>");
      const QByteArray base = farm.base().toLatin1();
      return EngineFarm::html("<html><body>index=2 url=\"" + base + "/codes/submit?code=2\"</body></html>");
    });
    QVERIFY(h->run());
    const QList<FarmRequest> sent = h->farm.requestsTo("/codes/AckCode");
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[0].query, QByteArray("User=&Key=&ok=n&index=1"));
    QCOMPARE(sent[1].query, sent[0].query);
    QCOMPARE(sent[2].query, QByteArray("User=&Key=&ok=j&index=2"));
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->machine(1)->WrongCodeCount, 1);
    // The code page without a referrer leaves the configured one.
    QCOMPARE(h->farm.requestsTo("/codes/submit")[1].header("Referer"), QByteArray());
  }

  void acknowledgementTimingOutTooOften() {
    FarmCodeService service;
    h->farm.addCodeService(service);
    h->farm.on("/codes/AckCode", EngineFarm::neverAnswer());
    h->addEngine(1, "special",
                 {{"MchUrl", h->farm.codeUrl(service)}, {"MchSuc", "Code accepted"}, {"MchMul", "Y"}});
    QVERIFY(h->start());
    QVERIFY(h->run());
    const QList<FarmRequest> sent = h->farm.requestsTo("/codes/AckCode");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].query, QByteArray("User=&Key=&ok=j&index=1"));
    QCOMPARE(sent[1].query, sent[0].query);
    QCOMPARE(h->mask(1), kTimeout);
  }
};

QTEST_MAIN(TestQueueRun)
#include "tst_queuerun.moc"
