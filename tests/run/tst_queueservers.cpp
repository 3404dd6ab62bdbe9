// Submission runs against servers as today's web has them: values with "+"
// and addresses with queries, several cookies, answers chunked, compressed,
// broken and endless, servers that close the connection after each answer,
// and the cancel of a step from its own progress event. Every case asserts
// what the engine received and what the run recorded.

#include <sys/stat.h>
#include <QtTest>

#include "HttpCli.h"
#include "NuvaMethods.h"
#include "SaveSettings.h"
#include "support/QueueHarness.h"

namespace {

// The masks each engine's run must end with, compared whole against h->mask(i), so a run that sets
// any other status bit besides these fails the comparison.
constexpr int kSuccess = 0x20000;        // {22}
constexpr int kHttpError = 0x42000;      // {23, 26}
constexpr int kNoSuccessText = 0x48000;  // {23, 28}
// An error answer to a form that went out: the engine may have taken it.
constexpr int kSentError = 0x4A000;  // {23, 26, 28}

// Lists each recorded request as "METHOD path", the form the request-order assertions compare
// with.
QByteArrayList methodsAndPaths(const QList<FarmRequest>& requests) {
  return QueueHarness::methodsAndPaths(requests);
}

// Gives the form data as the engine receives it: the body for a POST, the query for a GET, so one
// assertion serves both methods.
QByteArray sentData(const FarmRequest& r) {
  return r.method == "POST" ? r.body : r.query;
}

}  // namespace

// Each test builds engines and answers on the harness's local farm, runs the queue, then checks
// the requests the farm recorded and the masks the run stored per engine.
class TestQueueServers : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

 private slots:
  // ProgramSettings is global and the harness is rebuilt, so no setting, engine or recorded
  // request carries over from one test to the next; cleanup resets the settings again once the
  // harness is gone.
  void init() {
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
  }
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
  }

  // ---- values arrive as the user wrote them

  void valuesArriveAsWritten_data() {
    // The method goes into the form's markup in lower case, while the comparison expects it in
    // upper case on the wire.
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("post") << QByteArray("post");
    QTest::newRow("get") << QByteArray("get");
  }
  void valuesArriveAsWritten() {
    QFETCH(QByteArray, method);
    // A check box without a value attribute and a URL field of HTML5.
    const FarmEngine e = QueueHarness::engine("plus");
    h->addFarmEngine(1, e);
    // The token holds '+', '/' and '=', which a form decoder would change unless they are
    // percent-encoded; the check box has no value attribute, so a browser sends "on" for it.
    h->farm.on(e.addUrlPath(), EngineFarm::html("<form action=submit method=" + method +
                                                "><input type=hidden name=token value=\"aB+c/9==\">"
                                                "<input type=url name=url><input name=title>"
                                                "<input type=checkbox name=agree checked>"
                                                "<input type=submit value='Submit URL'></form>"));
    QVERIFY(h->start());
    // The address carries a query with '&' and a fragment, the title two '+' signs; both must come
    // back unchanged after decoding.
    h->setProject({{"PrjUrl", "http://www.shop.example/index.php?id=5&lang=de#top"}, {"PrjTit", "C++ Kurs"}});
    QVERIFY(h->run());
    const FarmRequest sent = h->farm.lastTo("/plus/submit");
    QCOMPARE(sent.method, method.toUpper());
    // decodedPairs reads the sent data as a form decoder does and joins the name=value pairs with
    // '|'; the fragment "#top" arrives as part of the url value.
    QCOMPARE(QueueHarness::decodedPairs(sentData(sent)),
             QByteArray("token=aB+c/9==|url=http://www.shop.example/index.php?id=5&lang=de#top|"
                        "title=C++ Kurs|agree=on"));
    QCOMPARE(h->mask(1), kSuccess);
  }

  // ---- cookies

  void everyCookieIsKept() {
    // The add-URL page sets two cookies, the submission's relocation a third
    // and a new value of the first; another engine and another host get none.
    h->farm.on("/jar/addurl.html", [](const FarmRequest&) {
      // The session value holds '+', '/' and '=', and it must be sent back byte for byte.
      FarmResponse r = EngineFarm::html(EngineFarm::formPage({QueueHarness::simpleForm()}));
      r.setCookie("session=ab+c/1==; Path=/; HttpOnly");
      r.setCookie("lang=de; Max-Age=3600; SameSite=Lax");
      return r;
    });
    h->farm.on("/jar/submit", [](const FarmRequest&) {
      // The 303 relocation sets a cookie scoped to /jar and a new session value, and both must go
      // with the request it points to.
      FarmResponse r = EngineFarm::redirect("/jar/thanks", 303);
      r.setCookie("step=2; path=/jar");
      r.setCookie("session=renewed; path=/");
      return r;
    });
    h->farm.on("/jar/thanks", [this](const FarmRequest&) {
      // An absolute relocation to "localhost" reaches the same farm under another host name, which
      // must receive none of the /jar cookies.
      return EngineFarm::redirect(("http://localhost:" + QByteArray::number(h->farm.port()) + "/jar/done"));
    });
    h->farm.on("/jar/done", EngineFarm::successPage());
    h->addEngine(1, "jar",
                 {{"MchUrl", h->farm.url("/jar/addurl.html")}, {"MchSuc", "Thank you"}, {"MchMul", "Y"}});
    h->addFarmEngine(2, QueueHarness::engine("other", {QueueHarness::simpleForm()}));
    QVERIFY(h->start());
    QVERIFY(h->run());
    // The submission carries only the two cookies of the form page, in the order they were set and
    // without their attributes.
    QCOMPARE(h->farm.lastTo("/jar/submit").cookies(), QByteArrayList({"session=ab+c/1==", "lang=de"}));
    // On /jar/thanks the renewed session replaces the old value, and step=2 is sent because
    // /jar/thanks lies under its path /jar.
    QCOMPARE(h->farm.lastTo("/jar/thanks").cookies(),
             QByteArrayList({"session=renewed", "lang=de", "step=2"}));
    // Another host (the same farm under another name) gets none of them.
    QCOMPARE(h->farm.lastTo("/jar/done").cookies(), QByteArrayList());
    QCOMPARE(h->farm.lastTo("/jar/done").host, "localhost:" + QByteArray::number(h->farm.port()));
    // Across every recorded request no cookie attribute appears in the Cookie header, and the
    // second engine, on paths under /other, gets no Cookie header at all.
    for (const FarmRequest& r : h->farm.requests()) {
      const QByteArray cookie = r.header("Cookie").toLower();
      for (const char* attribute : {"path", "max-age", "httponly", "samesite", "expires", "domain"})
        QVERIFY2(!cookie.contains(attribute), cookie.constData());
      if (r.path.startsWith("/other")) QVERIFY(!r.hasHeader("Cookie"));
    }
    QCOMPARE(h->mask(1), kSuccess);
    QCOMPARE(h->mask(2), kSuccess);
  }

  // ---- a failure is never recorded as a success

  void brokenAnswersFail_data() {
    // Each row: how the answer breaks, the engine's success text, the queue's Range (0 in the bomb
    // rows, which the rows call no size limit) and the HTTP code the run must record.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("successText");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("httpCode");
    QTest::newRow("broken gzip") << QByteArray("broken") << "" << 100000 << 200;
    QTest::newRow("broken deflate") << QByteArray("brokendeflate") << "" << 100000 << 200;
    QTest::newRow("bomb without a size limit") << QByteArray("bomb") << "" << 0 << 200;
    QTest::newRow("chunked bomb without a size limit") << QByteArray("bombchunked") << "" << 0 << 200;
    QTest::newRow("status 000") << QByteArray("zero") << "" << 100000 << 0;
    QTest::newRow("header beyond its size limit") << QByteArray("hugeheader") << "" << 100000 << 0;
    // The intact page would contain "Thank you", yet a broken gzip body must still not count as
    // success.
    QTest::newRow("broken gzip with a success text") << QByteArray("broken") << "Thank you" << 100000 << 200;
  }
  void brokenAnswersFail() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, successText);
    QFETCH(int, range);
    const QByteArray page =
        EngineFarm::page("Thanks", "<p>Thank you for your submission</p>" + QByteArray(8000, ' '));
    FarmResponse r;
    if (answer == "broken") r = EngineFarm::brokenCompressed(page);
    if (answer == "brokendeflate") r = EngineFarm::brokenCompressed(page, "deflate");
    if (answer == "bomb") r = EngineFarm::bomb(100'000'000);
    if (answer == "bombchunked") r = EngineFarm::bomb(100'000'000, "gzip", true);
    if (answer == "zero") {
      r = EngineFarm::html(page);
      // Status 0 with reason "OK": the run must record HttpCode 0 and still fail the engine.
      r.status = 0;
      r.reason = "OK";
    }
    if (answer == "hugeheader") {
      // More than the 256 KB a header may have, Location and Set-Cookie among it.
      r = EngineFarm::redirect("/broken/thanks");
      // 110 headers of 3000 bytes make 330,000 bytes, above the 262,144 of 256 KB, so the Location
      // and Set-Cookie behind them must not be acted on and /broken/thanks is never asked for.
      for (int i = 0; i < 110; ++i) r.header("X-Debug-" + QByteArray::number(i), QByteArray(3000, 'd'));
      r.setCookie("session=1");
    }
    h->addFarmEngine(1, QueueHarness::engine("broken", {QueueHarness::simpleForm()}),
                     {{"MchSuc", successText}});
    h->farm.on("/broken/submit", r);
    h->farm.on("/broken/thanks", EngineFarm::successPage());
    QVERIFY(h->start());
    // Range is set after start() and before run(), so it applies to this run's answers.
    h->queue->Range = range;
    QVERIFY(h->run());
    // Only the form page and the submission reach the farm: no relocation is followed and nothing
    // is sent again.
    QCOMPARE(methodsAndPaths(h->farm.requests()),
             QByteArrayList({"GET /broken/addurl.html", "POST /broken/submit"}));
    // kSentError rather than kHttpError, because the form had already gone out when the answer
    // broke.
    QCOMPARE(h->mask(1), kSentError);
    QTEST(h->machine(1)->HttpCode, "httpCode");
    QCOMPARE(h->queue->MachinesSuccess(), 0);
    QCOMPARE(h->queue->MachinesFailure(), 1);
  }

  void brokenFormPageFailsTheEngine() {
    // With no success text set, the only page the run reads is the form page, and that page
    // arrives broken.
    h->addFarmEngine(1, QueueHarness::engine("brokenpage", {QueueHarness::simpleForm()}), {{"MchSuc", ""}});
    h->farm.on("/brokenpage/addurl.html",
               EngineFarm::brokenCompressed(EngineFarm::formPage({QueueHarness::simpleForm()})));
    QVERIFY(h->start());
    QVERIFY(h->run());
    // The unreadable form page stops the engine before any submission, so the mask is kHttpError,
    // not kSentError.
    QCOMPARE(methodsAndPaths(h->farm.requests()), QByteArrayList({"GET /brokenpage/addurl.html"}));
    QCOMPARE(h->mask(1), kHttpError);
  }

  // ---- limits hold against any server

  void largeAnswersAreCutWhateverTheirEncoding_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("mask");
    // Each row pairs an encoding of a page far larger than Range with the mask expected; only the
    // bomb rows expect kNoSuccessText.
    QTest::newRow("plain") << QByteArray("plain") << kSuccess;
    QTest::newRow("chunked") << QByteArray("chunked") << kSuccess;
    QTest::newRow("gzip") << QByteArray("gzip") << kSuccess;
    QTest::newRow("gzip, chunked") << QByteArray("gzipchunked") << kSuccess;
    QTest::newRow("bomb") << QByteArray("bomb") << kNoSuccessText;
    QTest::newRow("chunked bomb") << QByteArray("bombchunked") << kNoSuccessText;
  }
  void largeAnswersAreCutWhateverTheirEncoding() {
    QFETCH(QByteArray, answer);
    const QByteArray head = "<html><body><p>Big thanks</p>";
    // The page grows past 3,000,000 bytes, thirty times the 100,000 limit, with "Big thanks" in
    // its first bytes so that it lies within the kept part.
    QByteArray page = head;
    while (page.size() < 3'000'000)
      page += "<p>Lorem ipsum dolor sit amet, consectetur adipisici elit.</p>\n";
    FarmResponse r;
    if (answer == "plain") r = EngineFarm::html(page);
    if (answer == "chunked") r = EngineFarm::chunked(page, 256 * 1024);
    if (answer == "gzip") r = EngineFarm::compressed(EngineFarm::html(page));
    if (answer == "gzipchunked") r = EngineFarm::compressed(EngineFarm::chunked(page, 64 * 1024));
    if (answer == "bomb") r = EngineFarm::bomb(500'000'000);
    if (answer == "bombchunked") r = EngineFarm::bomb(500'000'000, "gzip", true);
    h->addFarmEngine(1, QueueHarness::engine("big", {QueueHarness::simpleForm()}),
                     {{"MchSuc", "Big thanks"}});
    h->farm.on("/big/submit", r);
    QVERIFY(h->start());
    h->queue->Range = 100000;
    qint64 largestHeld = 0;
    // The progress callback samples the channel's received buffer each time it fires, keeping the
    // largest size held at any moment of the run.
    h->queue->OnChannelProgress = [&](QObject*, const QString&, int channel, const QString&, int, int, bool) {
      largestHeld = qMax<qint64>(largestHeld, h->queue->Channel(channel)->Received().size());
    };
    QVERIFY(h->run());
    QTEST(h->mask(1), "mask");
    // The page held and the page kept stay within the limit and one block.
    const qint64 bound = 100000 + THttpCli::BlockSize;
    const qsizetype kept = h->dir.read("Html/1.html").size();
    QVERIFY2(kept > 100000 && kept <= bound, QByteArray::number(kept));
    QVERIFY2(largestHeld <= bound, QByteArray::number(largestHeld));
  }

  // An engine that echoes the submitted form, the engine password with it:
  // the kept answer page is its owner's only, whatever the process's mask
  // of modes would give a new file.
  void keptAnswerPagesAreTheOwnersOnly() {
    // A process mask of 022 would give a new file mode 0644; the kept page must still come out
    // 0600.
    const mode_t previous = ::umask(022);
    h->addFarmEngine(1, QueueHarness::engine("echo", {QueueHarness::simpleForm()}));
    h->farm.on("/echo/submit", [](const FarmRequest& r) {
      return EngineFarm::html("<p>Thank you for your submission: " + r.body + "</p>");
    });
    QVERIFY(h->start());
    // The result is kept so that the process mask is restored before QVERIFY, which returns on
    // failure and would otherwise leave 022 in place for the tests that follow.
    const bool ran = h->run();
    ::umask(previous);
    QVERIFY(ran);
    // The echo engine writes the submitted form data into the answer page, so the kept copy holds
    // what was sent.
    QVERIFY(h->dir.read("Html/1.html").contains("Thank you for your submission: id=7"));
    struct stat kept {};
    QCOMPARE(::stat(QFile::encodeName(h->dir.file("Html/1.html")).constData(), &kept), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    QCOMPARE(kept.st_mode & 0777, mode_t(0600));
  }

  // ---- exactly once

  void eachSubmissionArrivesOnceAgainstClosingServers() {
    // The farm closes every connection after its answer without saying so.
    h->farm.setCloseAfterEachAnswer(true);
    auto form = [](const QByteArray& action, const QByteArray& method) {
      return QueueHarness::simpleForm(action, method);
    };
    h->addFarmEngine(1, QueueHarness::engine("p1", {form("submit", "post")}));
    h->addFarmEngine(2, QueueHarness::engine("g1", {form("submit", "get")}));
    // The p engines post and the g engines get; p2, g2 and p3 relocate with 302, 301 and 303 to
    // thanks pages, p4 with 307, which repeats the POST to /p4/submit.
    h->addFarmEngine(3, QueueHarness::engine("p2", {form("moved", "post")}));
    h->farm.on("/p2/moved", EngineFarm::redirect("/p2/thanks", 302));
    h->addFarmEngine(4, QueueHarness::engine("g2", {form("moved", "get")}));
    h->farm.on("/g2/moved", EngineFarm::redirect("/g2/thanks?x=1", 301));
    h->addFarmEngine(5, QueueHarness::engine("p3", {form("moved", "post")}));
    h->farm.on("/p3/moved", EngineFarm::redirect("/p3/thanks", 303));
    h->addFarmEngine(6, QueueHarness::engine("p4", {form("moved", "post")}));
    h->farm.on("/p4/moved", EngineFarm::redirect("/p4/submit", 307));
    for (const char* e : {"p2", "g2", "p3"})
      h->farm.on(QByteArray("/") + e + "/thanks", EngineFarm::successPage());
    QVERIFY(h->start());
    // Three channels run engines side by side against the farm that closes every connection.
    h->queue->ChannelCount = 3;
    QVERIFY(h->run());
    QMap<QByteArray, int> counts;
    for (const FarmRequest& r : h->farm.requests()) {
      // The key is method and path, so a form sent twice shows up as a count of 2.
      ++counts[r.method + " " + r.path];
      QCOMPARE(r.header("Connection").toLower(), QByteArray("close"));
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      QVERIFY2(it.value() == 1, it.key().constData());
    // Sixteen keys: six form pages, six submissions and the relocation targets of p2, g2, p3 and
    // p4; a repeated request raises a count, caught by the loop above, not the size.
    QCOMPARE(counts.size(), 6 + 6 + 4);  // pages, submissions, relocation targets
    QVERIFY(counts.contains("POST /p4/submit"));
    for (int i = 1; i <= 6; ++i) QVERIFY2(h->mask(i) == kSuccess, QByteArray::number(i));
  }

  // ---- cancel

  void cancelFromTheStepsOwnProgressSendsNothing() {
    h->addFarmEngine(1, QueueHarness::engine("first", {QueueHarness::simpleForm()}));
    h->addFarmEngine(2, QueueHarness::engine("second", {QueueHarness::simpleForm()}));
    QVERIFY(h->start());
    // The view cancels as the next step starts, from the step's own event.
    bool armed = false;
    // The cancel fires only on the event that starts a step: an engine name, no text and a maximum
    // of 100.
    h->queue->OnChannelProgress = [&](QObject*, const QString& machine, int, const QString& text, int,
                                      int max, bool) {
      if (armed && !machine.isEmpty() && text.isEmpty() && max == 100) h->queue->CancelQueue();
    };
    // begin() and tick() drive the run one step at a time, so the cancel can be armed after the
    // first engine's page has been fetched.
    QVERIFY(h->begin());
    h->tick();  // first: its page
    QCOMPARE(h->farm.count(), 1);
    armed = true;
    // The cancel fires as the first engine's submission step starts, so its POST never goes out
    // and the second engine never begins.
    QVERIFY(h->finish(10));
    QCOMPARE(methodsAndPaths(h->farm.requests()), QByteArrayList({"GET /first/addurl.html"}));
    // Both engines end canceled, none is left ready, and the first channel holds no running
    // request.
    QCOMPARE(h->mask(1), StatusSetToMask({mssFinishCanceled}));
    QCOMPARE(h->mask(2), StatusSetToMask({mssFinishCanceled}));
    QCOMPARE(h->queue->MachinesReady(), 0);
    QVERIFY(!h->queue->Channel(1)->RequestRunning());
  }
};

QTEST_MAIN(TestQueueServers)
#include "tst_queueservers.moc"
