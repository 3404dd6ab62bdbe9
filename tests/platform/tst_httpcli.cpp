/*
 * Exercises the asynchronous HTTP client THttpCli against local EngineFarm servers. Each slot
 * checks the order of the client's signals, the bytes of each request the farm logs, and how
 * answers, relocations, aborts and failures end. A Recorder attached to a client turns each signal
 * into list entries, which the slot compares after waiting for requestDone. Derived clients
 * override relocate() to act before or instead of the standard relocation step. The checks expect
 * each started request to end in one requestDone delivered on the event loop, not inside
 * getAsync() or postAsync(), which is why every slot waits before it compares.
 */
#include <QBuffer>
#include <QtTest>
#include <memory>

#include "EngineFarm.h"
#include "HttpCli.h"
#include "WaitFor.h"

namespace {

// Records every event of a client as a line, and the state at each requestDone.
class Recorder : public QObject {
 public:
  // The handlers use this Recorder as their context object, so Qt disconnects them when the
  // Recorder is destroyed, even if the client lives on.
  explicit Recorder(THttpCli* cli) : m_cli(cli) {
    // Every header line is kept, but a run of header lines counts as one "header" event. A
    // redirect answer followed by the final answer therefore shows "header" twice, with other
    // events between.
    connect(cli, &THttpCli::headerData, this, [this](const QByteArray& line) {
      headers.append(line);
      if (events.isEmpty() || events.last() != "header") events.append("header");
    });
    connect(cli, &THttpCli::cookieReceived, this, [this](const QByteArray& value) {
      cookies.append(value);
      events.append("cookie");
    });
    connect(cli, &THttpCli::locationChange, this, [this] {
      // url() is read while the signal is delivered, so each entry is the address the relocation
      // moves to. For a chain from /start, the first entry is /start-2.
      locations.append(m_cli->url());
      events.append("location");
    });
    connect(cli, &THttpCli::documentBegin, this, [this] { events.append("begin"); });
    // Blocks accumulate across requests of the same client. Consecutive blocks collapse into one
    // "data" event, while blocks counts each one.
    connect(cli, &THttpCli::documentData, this, [this](const QByteArray& block) {
      data += block;
      ++blocks;
      if (events.isEmpty() || events.last() != "data") events.append("data");
    });
    connect(cli, &THttpCli::documentEnd, this, [this] { events.append("end"); });
    connect(cli, &THttpCli::socketError, this, [this](int error, const QString&) {
      socketErrors.append(error);
      events.append("socketError");
    });
    connect(cli, &THttpCli::backgroundException, this, [this](const QString& message) {
      exceptions.append(message);
      events.append("exception");
    });
    // readyAtDone records whether the client already reports ready inside requestDone, which is
    // what lets a handler start the next request from there.
    connect(cli, &THttpCli::requestDone, this, [this](int request, int error) {
      done.append({request, error});
      readyAtDone.append(m_cli->isReady());
      events.append("done");
    });
  }

  // Spins the event loop until count requestDone signals have arrived in total, or timeoutMs
  // passes. The count is cumulative over the Recorder's life, so a client's third request waits
  // with 3. Returns false on timeout, which the callers turn into a failed QVERIFY.
  bool waitDone(int count = 1, int timeoutMs = 30000) {
    return QTest::qWaitFor([&] { return done.size() >= count; }, timeoutMs);
  }
  // Returns -1 before any request has ended; otherwise the error of the latest requestDone, where
  // 0 means the request ended as an answer.
  int lastError() const { return done.isEmpty() ? -1 : done.last().second; }

  QStringList events;
  QList<QByteArray> headers;
  QList<QByteArray> cookies;
  QStringList locations;
  QByteArray data;
  int blocks = 0;
  QList<int> socketErrors;
  QStringList exceptions;
  // One pair of request number and error code per requestDone, in arrival order.
  QList<QPair<int, int>> done;
  QList<bool> readyAtDone;

 private:
  // Borrowed, not owned. It is read by the location and done handlers while they run.
  THttpCli* m_cli;
};

// Holds each byte value from 0 to 255 once, in ascending order. A body built from it shows whether
// any byte, including zero and control bytes, is altered or dropped.
QByteArray allBytes() {
  QByteArray bytes;
  for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
  return bytes;
}

// Reports every relocation once more before the standard step, as the
// submission channel's client does.
class TwiceReportingCli : public THttpCli {
 public:
  // Counts calls of relocate(), that is, relocations the client actually began to follow.
  int marked = 0;

 protected:
  // The extra locationChange comes before the base step, so handlers see each relocation reported
  // twice. The derived-client slot counts on two reports per relocation.
  void relocate() override {
    ++marked;
    emit locationChange();
    THttpCli::relocate();
  }
};

// A relocation step that forgets to follow.
class StuckCli : public THttpCli {
 protected:
  // Follows nothing. The slot using it expects the request to end with ErrAborted and only the
  // first address fetched, rather than waiting forever.
  void relocate() override {}
};

// Follows every relocation with a GET, as the meta-tag import's client does.
class GetOnRelocationCli : public THttpCli {
 protected:
  // Setting GET before the base step turns every followed relocation into a GET, even after a 307
  // that would otherwise keep POST. The slot expects the body to be dropped with it.
  void relocate() override {
    setRequestMethod(Method::Get);
    THttpCli::relocate();
  }
};

}  // namespace

// Each slot builds its own farm and clients, so slots share no state. A slot ending in _data
// supplies rows that QFETCH reads in the slot of the same name.
class TestHttpCli : public QObject {
  Q_OBJECT
 private slots:
  void getRaisesEventsInOrderAndKeepsRawBytes() {
    EngineFarm farm;
    // Wrapping all 256 byte values in markup makes the later comparisons fail on any byte the
    // client decodes, trims or stops at.
    const QByteArray body = "<html>" + allBytes() + "</html>";
    farm.on("/page.html", EngineFarm::html(body).header("X-Engine", "alpha"));
    THttpCli cli;
    Recorder rec(&cli);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    cli.setReceiveStream(&stream);
    cli.setUrl(farm.url("/page.html"));
    QVERIFY(cli.isReady());
    // The first request of a fresh client is numbered 1. getAsync() only starts the work: it
    // returns with state Busy and before any signal has been emitted.
    const int number = cli.getAsync();
    QCOMPARE(number, 1);
    QCOMPARE(cli.state(), THttpCli::State::Busy);
    QVERIFY(rec.events.isEmpty());  // nothing inside the call
    QVERIFY(rec.waitDone());
    // A plain 200 answer runs header lines, begin, data blocks, end, then done, with nothing else
    // between.
    QCOMPARE(rec.events, QStringList({"header", "begin", "data", "end", "done"}));
    QCOMPARE(rec.done.first(), qMakePair(1, 0));
    QVERIFY(rec.readyAtDone.first());
    QCOMPARE(cli.statusCode(), 200);
    QCOMPARE(cli.reasonPhrase(), QStringLiteral("OK"));
    QCOMPARE(rec.data, body);
    QCOMPARE(stream.data(), body);
    // rcvdCount() counts body bytes only: body.size(), not the header bytes.
    QCOMPARE(cli.rcvdCount(), body.size());
    QCOMPARE(rec.headers.first(), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(rec.headers.contains("X-Engine: alpha"));
    // The name lookup ignores case: "x-engine" finds the "X-Engine" line the farm sent.
    QCOMPARE(cli.responseHeader("x-engine"), QByteArray("alpha"));
    // rcvdHeader() keeps the same lines in the order headerData delivered them, with the status
    // line first.
    QCOMPARE(cli.rcvdHeader(), rec.headers);
    QCOMPARE(cli.url(), farm.url("/page.html"));
    QCOMPARE(cli.relocationCount(), 0);
  }

  void requestHeadersComeFromTheCaller() {
    EngineFarm farm;
    farm.on("/a", EngineFarm::html("a"));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/a"));
    QCOMPARE(cli.getAsync(), 1);
    QVERIFY(rec.waitDone());
    FarmRequest r = farm.last();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.header("User-Agent"), QByteArray(THttpCli::DefaultAgent));
    QCOMPARE(r.header("Accept"), QByteArray(THttpCli::DefaultAccept));
    QVERIFY(!r.hasHeader("Referer"));
    QVERIFY(!r.hasHeader("Cookie"));
    QVERIFY(!r.hasHeader("Pragma"));

    // The agent's last character must reach the farm as the single byte 0xAE, not as a UTF-8 pair
    // (see the check at 166).
    cli.setAgent(QString::fromUtf8("Mozilla/3.0 (compatible) Nuvasto\u00AE"));
    cli.setReferrer("http://127.0.0.1/from.html");
    cli.setCookie("SID=abc123; path=/");
    cli.setAccept("text/html");
    cli.setNoCache(true);
    QCOMPARE(cli.getAsync(), 2);
    QVERIFY(rec.waitDone(2));
    r = farm.last();
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible) Nuvasto\xAE"));
    QCOMPARE(r.header("Referer"), QByteArray("http://127.0.0.1/from.html"));
    QCOMPARE(r.header("Cookie"), QByteArray("SID=abc123; path=/"));
    QCOMPARE(r.header("Accept"), QByteArray("text/html"));
    QCOMPARE(r.header("Pragma"), QByteArray("no-cache"));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));

    // A line break in a value never starts a header of its own.
    cli.setReferrer("http://x/\r\nX-Injected: 1");
    // This is the client's third request, hence waitDone(3) below.
    cli.getAsync();
    QVERIFY(rec.waitDone(3));
    // The CR LF inside the referrer must not produce a separate header line that the farm parses
    // as X-Injected.
    QVERIFY(!farm.last().hasHeader("X-Injected"));
  }

  void postSendsTheSendStreamFromItsPosition() {
    EngineFarm farm;
    farm.on("/submit", [](const FarmRequest& r) { return EngineFarm::html("got " + r.body); });
    THttpCli cli;
    Recorder rec(&cli);
    QBuffer send;
    send.open(QIODevice::ReadWrite);
    // The buffer holds raw high bytes and %-escapes. POST must pass both through unchanged, with
    // no re-encoding.
    send.write("ignored|url=http%3A%2F%2Fsite.de&title=M%E4rz+%80&raw=\xE4\x80");
    // Position 8 is just past "ignored|". The client sends from the stream's current position to
    // its end, so those eight bytes are skipped.
    send.seek(8);
    cli.setSendStream(&send);
    cli.setUrl(farm.url("/submit"));
    cli.postAsync();
    QVERIFY(rec.waitDone());
    const FarmRequest r = farm.last();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.body, QByteArray("url=http%3A%2F%2Fsite.de&title=M%E4rz+%80&raw=\xE4\x80"));
    // The default content type of a POST is form-urlencoded.
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The farm decodes the field itself; the check only proves that the escapes arrived intact.
    QCOMPARE(r.formText("title"), QByteArray("M\xE4rz \x80"));
    QCOMPARE(rec.data, "got " + r.body);

    cli.setContentTypePost("text/plain");
    // Rewinding to 0 makes the second post send the whole buffer, so its body starts with the
    // prefix the first post skipped.
    send.seek(0);
    cli.postAsync();
    QVERIFY(rec.waitDone(2));
    QCOMPARE(farm.last().header("Content-Type"), QByteArray("text/plain"));
    QVERIFY(farm.last().body.startsWith("ignored|"));

    // Without a send stream the body is empty.
    cli.setSendStream(nullptr);
    // A null send stream still sends a POST, with an empty body and Content-Length 0.
    cli.postAsync();
    QVERIFY(rec.waitDone(3));
    QCOMPARE(farm.last().body, QByteArray());
    QCOMPARE(farm.last().header("Content-Length"), QByteArray("0"));
  }

  // Rows pair a status with the reason phrase the client must report: client errors, server errors
  // and the bodiless 204.
  void httpErrorStatusIsAnAnswerNotAFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("404") << 404 << "Not Found";
    QTest::newRow("500") << 500 << "Internal Server Error";
    QTest::newRow("403") << 403 << "Forbidden";
    QTest::newRow("503") << 503 << "Service Unavailable";
    QTest::newRow("204") << 204 << "No Content";
  }
  // Any of these statuses ends with error 0 and no socketError. The status and phrase are read
  // from statusCode() and reasonPhrase().
  void httpErrorStatusIsAnAnswerNotAFailure() {
    QFETCH(int, status);
    QFETCH(QString, reason);
    EngineFarm farm;
    farm.on("/x", EngineFarm::status(status));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/x"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), 0);
    QCOMPARE(cli.statusCode(), status);
    QCOMPARE(cli.reasonPhrase(), reason);
    QVERIFY(rec.socketErrors.isEmpty());
    // A 204 carries no body, so only the other rows check that the farm's page mentions the code.
    if (status != 204) QVERIFY(rec.data.contains(QByteArray::number(status)));
  }

  void authenticationRequestIsAnAnswer() {
    EngineFarm farm;
    farm.on("/private", EngineFarm::status(401).header("WWW-Authenticate", "Basic realm=\"engine\""));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/private"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), 0);
    QCOMPARE(cli.statusCode(), 401);
    // The client does not respond to the authentication demand on its own: exactly one request
    // reaches the farm.
    QCOMPARE(farm.count(), 1);
  }

  // 301 keeps GET. 302 and 303 turn a POST into a GET without body, while 307 and 308 resend the
  // POST with the same body.
  void relocationsAreFollowedOneByOne_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArray>("finalMethod");
    QTest::newRow("301 get") << 301 << false << QByteArray("GET");
    QTest::newRow("302 post becomes get") << 302 << true << QByteArray("GET");
    QTest::newRow("303 post becomes get") << 303 << true << QByteArray("GET");
    QTest::newRow("307 post stays post") << 307 << true << QByteArray("POST");
    QTest::newRow("308 post stays post") << 308 << true << QByteArray("POST");
  }
  void relocationsAreFollowedOneByOne() {
    QFETCH(int, status);
    QFETCH(bool, post);
    QFETCH(QByteArray, finalMethod);
    EngineFarm farm;
    // A chain of three: /start relocates to /start-2, then /start-3, then /final.html. That makes
    // three relocations and four requests.
    farm.addRedirectChain("/start", 3, "/final.html", status);
    farm.on("/final.html", EngineFarm::html("arrived"));
    THttpCli cli;
    Recorder rec(&cli);
    QBuffer send;
    send.setData("a=1&b=2");
    send.open(QIODevice::ReadOnly);
    cli.setSendStream(&send);
    cli.setReferrer("http://127.0.0.1/ref");
    cli.setAgent("TestAgent");
    cli.setCookie("K=V");
    cli.setUrl(farm.url("/start"));
    post ? cli.postAsync() : cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), 0);
    QCOMPARE(rec.locations,
             QStringList({farm.url("/start-2"), farm.url("/start-3"), farm.url("/final.html")}));
    // Each hop reports one location, but begin comes only for the final 200 answer; bodies of
    // relocation answers are never handed on.
    QCOMPARE(rec.events.count("location"), 3);
    QCOMPARE(rec.events.count("begin"), 1);
    QCOMPARE(rec.data, QByteArray("arrived"));
    QCOMPARE(cli.url(), farm.url("/final.html"));
    QCOMPARE(cli.location(), farm.url("/final.html"));
    QCOMPARE(cli.relocationCount(), 3);
    QCOMPARE(cli.statusCode(), 200);
    QCOMPARE(farm.count(), 4);
    const FarmRequest last = farm.last();
    QCOMPARE(last.method, finalMethod);
    QCOMPARE(last.body, finalMethod == "POST" ? QByteArray("a=1&b=2") : QByteArray());
    // Referrer, agent and cookie set by the caller reach every hop unchanged, including the last.
    QCOMPARE(last.header("Referer"), QByteArray("http://127.0.0.1/ref"));
    QCOMPARE(last.header("User-Agent"), QByteArray("TestAgent"));
    QCOMPARE(last.header("Cookie"), QByteArray("K=V"));
  }

  void relativeRelocationAndCookieOnTheWay() {
    EngineFarm farm;
    // The relative target "next?x=1" is resolved against /dir/start to /dir/next?x=1. The handler
    // echoes the query, so the expected body is "x=x=1".
    farm.on("/dir/start", EngineFarm::redirect("next?x=1").setCookie("S=1; path=/"));
    farm.on("/dir/next", [](const FarmRequest& r) { return EngineFarm::html("x=" + r.query); });
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/dir/start"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.cookies, QList<QByteArray>({"S=1; path=/"}));
    QCOMPARE(rec.events,
             QStringList({"header", "cookie", "location", "header", "begin", "data", "end", "done"}));
    QCOMPARE(cli.url(), farm.url("/dir/next?x=1"));
    QCOMPARE(rec.data, QByteArray("x=x=1"));
    // No cookie jar: the received cookie goes nowhere by itself.
    QVERIFY(!farm.last().hasHeader("Cookie"));
  }

  void relocationAbortedFromItsEvent() {
    EngineFarm farm;
    farm.on("/start", EngineFarm::redirect("/elsewhere"));
    farm.on("/elsewhere", EngineFarm::html("must not be fetched"));
    THttpCli cli;
    Recorder rec(&cli);
    // Aborting inside locationChange ends the request with ErrAborted. It keeps the 302 status and
    // the announced location, and no begin follows.
    connect(&cli, &THttpCli::locationChange, &cli, [&cli] { cli.abort(); });
    cli.setUrl(farm.url("/start"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), int(THttpCli::ErrAborted));
    QCOMPARE(cli.statusCode(), 302);
    QCOMPARE(cli.location(), farm.url("/elsewhere"));
    QVERIFY(!rec.events.contains("begin"));
    // A later request of the client comes after anything it sent before:
    // the relocation's target was never asked for.
    farm.on("/after", EngineFarm::html("after"));
    // The farm log then holds /start and /after only, so the relocation target was never
    // requested, not even late.
    cli.setUrl(farm.url("/after"));
    cli.getAsync();
    QVERIFY(rec.waitDone(2));
    QCOMPARE(farm.requestsTo("/elsewhere").size(), 0);
    QCOMPARE(farm.count(), 2);
    QCOMPARE(rec.done.size(), 2);
  }

  void relocationLoopEndsAtTheLimit() {
    EngineFarm farm;
    farm.addRedirectLoop("/a", "/b");
    THttpCli cli;
    Recorder rec(&cli);
    // With a limit of 5, five relocations are followed and reported, making six requests. The
    // sixth relocation answer raises relocationCount() to 6 but is not followed, and the request
    // ends with ErrTooManyRelocations.
    cli.setMaxRelocations(5);
    cli.setUrl(farm.url("/a"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), int(THttpCli::ErrTooManyRelocations));
    QCOMPARE(rec.events.count("location"), 5);
    QCOMPARE(farm.count(), 6);
    QCOMPARE(cli.relocationCount(), 6);
  }

  void derivedClientsActAroundTheRelocationStep() {
    EngineFarm farm;
    // Four 307 hops, /r, /r-2, /r-3 and /r-4, then /end. Both blocks share this farm.
    farm.addRedirectChain("/r", 4, "/end", 307);
    farm.on("/end", EngineFarm::html("end"));
    {
      // Every relocation reported twice; a handler that counts the reports and
      // cancels beyond six follows three relocations and stops at the fourth.
      TwiceReportingCli cli;
      Recorder rec(&cli);
      int reports = 0;
      connect(&cli, &THttpCli::locationChange, &cli, [&] {
        // Trace: relocations 1 to 3 give reports 1 to 6. The first report of the fourth relocation
        // is 7, which exceeds 6 and aborts. reports staying at 7 with marked at 4 shows that
        // nothing further is reported after the abort. The guards keep abort() from being called
        // twice.
        if (++reports > 6 && !cli.isReady() && !cli.isAborting()) cli.abort();
      });
      cli.setUrl(farm.url("/r"));
      cli.getAsync();
      QVERIFY(rec.waitDone());
      QCOMPARE(rec.lastError(), int(THttpCli::ErrAborted));
      QCOMPARE(cli.marked, 4);
      QCOMPARE(reports, 7);
      QCOMPARE(farm.count(), 4);  // /r, /r-2, /r-3, /r-4; /end never
    }
    // Clearing the log makes first() and last() in the second block refer to its own requests.
    farm.clearLog();
    {
      GetOnRelocationCli cli;
      Recorder rec(&cli);
      QBuffer send;
      send.setData("q=1");
      send.open(QIODevice::ReadOnly);
      cli.setSendStream(&send);
      cli.setUrl(farm.url("/r"));
      // A 307 chain would keep POST. The derived client's switch to GET makes the final request to
      // /end a GET without body, while the first one stays POST.
      cli.postAsync();
      QVERIFY(rec.waitDone());
      QCOMPARE(rec.lastError(), 0);
      QCOMPARE(farm.requests().first().method, QByteArray("POST"));
      QCOMPARE(farm.last().method, QByteArray("GET"));
      QCOMPARE(farm.last().path, QByteArray("/end"));
      QCOMPARE(farm.last().body, QByteArray());
    }
  }

  void aRelocationIsCheckedWhereverItsAddressComesFrom() {
    EngineFarm farm;
    farm.on("/start", EngineFarm::redirect("/fine"));
    farm.on("/fine", EngineFarm::html("fine"));
    {
      THttpCli cli;
      Recorder rec(&cli);
      // Replacing the url inside the location handler changes what would be requested. The client
      // checks that address too, so the request ends ErrUrlNotAllowed after only /start was
      // fetched.
      connect(&cli, &THttpCli::locationChange, &cli, [&cli] { cli.setUrl("file:///etc/passwd"); });
      cli.setUrl(farm.url("/start"));
      cli.getAsync();
      QVERIFY(rec.waitDone());
      QCOMPARE(rec.lastError(), int(THttpCli::ErrUrlNotAllowed));
      QCOMPARE(farm.count(), 1);
      QVERIFY(rec.data.isEmpty());
    }
    {
      StuckCli cli;
      Recorder rec(&cli);
      cli.setUrl(farm.url("/start"));
      cli.getAsync();
      QVERIFY(rec.waitDone());
      QCOMPARE(rec.lastError(), int(THttpCli::ErrAborted));
      // The count is 2 because the farm log also holds the first block's /start request; this
      // block adds only its own /start.
      QCOMPARE(farm.count(), 2);
    }
  }

  // Every row fails isWebAddress: another scheme, empty, relative, a scheme without a host, or a
  // host without a scheme.
  void onlyWebAddressesAreRequested_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("mailto") << "mailto:a@b.de";
    QTest::newRow("data") << "data:text/html,hi";
    QTest::newRow("empty") << "";
    QTest::newRow("relative") << "addurl.html";
    QTest::newRow("no host") << "http://";
    QTest::newRow("no scheme host") << "www.example.com/add";
  }
  void onlyWebAddressesAreRequested() {
    QFETCH(QString, address);
    THttpCli cli;
    Recorder rec(&cli);
    // The helper and the client must agree: the row is first confirmed as no web address, then the
    // client must refuse it.
    QVERIFY(!isWebAddress(address));
    cli.setUrl(address);
    // Even a refusal is asynchronous. getAsync() returns a request number and leaves the client
    // not ready. The lone requestDone with ErrUrlNotAllowed arrives on the event loop, after which
    // the client is ready again.
    const int number = cli.getAsync();
    QVERIFY(!cli.isReady());
    QVERIFY(rec.done.isEmpty());  // reported on the event loop, not inside the call
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.done.first(), qMakePair(number, int(THttpCli::ErrUrlNotAllowed)));
    QCOMPARE(rec.events, QStringList({"done"}));
    QVERIFY(cli.isReady());
  }

  void relocationToAnotherSchemeIsRefused_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("file") << QByteArray("file:///etc/passwd");
    QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/pub");
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)");
    QTest::newRow("mailto") << QByteArray("mailto:a@b.de");
  }
  // A relocation to a non-web scheme ends with ErrRelocationNotAllowed before any locationChange,
  // and its target is never requested.
  void relocationToAnotherSchemeIsRefused() {
    QFETCH(QByteArray, target);
    EngineFarm farm;
    farm.on("/start", EngineFarm::redirect(target));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/start"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), int(THttpCli::ErrRelocationNotAllowed));
    QVERIFY(!rec.events.contains("location"));
    QCOMPARE(farm.count(), 1);
  }

  // Scheme matching ignores case and the surrounding blanks, but a scheme that merely begins with
  // "http" is refused.
  void webAddresses() {
    QVERIFY(isWebAddress(QStringLiteral("http://a.de")));
    QVERIFY(isWebAddress(QStringLiteral("HTTPS://a.de/x?y")));
    QVERIFY(isWebAddress(QStringLiteral("  http://a.de/  ")));
    QVERIFY(!isWebAddress(QStringLiteral("httpx://a.de")));
  }

  // Each row maps a typed path to the exact request target the farm must log. Non-ASCII characters
  // go out as escaped code-page bytes, existing %-escapes and '+' stay as written, blanks become
  // %20, and marks such as '!' and ',' are left alone.
  void requestUrlSendsCodePageBytes_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("umlaut") << QString::fromUtf8("/p?q=März") << QByteArray("/p?q=M%E4rz");
    QTest::newRow("euro") << QString::fromUtf8("/p?q=5€") << QByteArray("/p?q=5%80");
    QTest::newRow("escapes kept") << "/p?q=M%E4rz+x%2B1%26y" << QByteArray("/p?q=M%E4rz+x%2B1%26y");
    QTest::newRow("blank") << "/a b?c d" << QByteArray("/a%20b?c%20d");
    // A character the row marks as outside the code page goes out as the two escaped bytes the row
    // lists.
    QTest::newRow("not in code page") << QString::fromUtf8("/p?q=\u0416") << QByteArray("/p?q=%D0%96");
    QTest::newRow("path umlaut") << QString::fromUtf8("/dir/Übersicht.html")
                                 << QByteArray("/dir/%DCbersicht.html");
    QTest::newRow("placeholder marks") << "/p?u=!URL!&k=a,b" << QByteArray("/p?u=!URL!&k=a,b");
  }
  void requestUrlSendsCodePageBytes() {
    QFETCH(QString, address);
    QFETCH(QByteArray, target);
    EngineFarm farm;
    farm.on("/p", EngineFarm::html("p"));
    farm.on("/*", EngineFarm::html("any"));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.base() + address);
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), 0);
    // target is the raw request target, so escapes and their letter case are compared byte for
    // byte.
    QCOMPARE(farm.last().target, target);
  }

  void refusedConnectionIsASocketError() {
    THttpCli cli;
    Recorder rec(&cli);
    // Nothing accepts connections at this address. Only socketError and done follow, with no
    // header lines, status 0 and a non-empty error text.
    cli.setUrl(EngineFarm::refusedUrl("/x"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.socketErrors, QList<int>({THttpCli::ErrConnectionRefused}));
    QCOMPARE(rec.lastError(), int(THttpCli::ErrConnectionRefused));
    QCOMPARE(rec.events, QStringList({"socketError", "done"}));
    QCOMPARE(cli.statusCode(), 0);
    QVERIFY(!cli.lastErrorText().isEmpty());
  }

  void droppedConnectionIsASocketError() {
    EngineFarm farm;
    // The farm closes without answering. The slot only requires one socketError, whose code is at
    // least ErrConnectionRefused and is repeated by requestDone.
    farm.on("/x", EngineFarm::dropConnection());
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/x"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.socketErrors.size(), 1);
    QVERIFY(rec.lastError() >= THttpCli::ErrConnectionRefused);
    QCOMPARE(rec.done.first().second, rec.socketErrors.first());
  }

  void answerBrokenOffEndsTheDocument() {
    EngineFarm farm;
    // A 20000-byte body cut after 5000 bytes. The 5000 bytes that came are delivered, then
    // socketError, then end, so documentEnd still pairs with documentBegin. The error is
    // ErrConnectionClosed while status 200 is kept.
    farm.on("/cut", EngineFarm::cut(EngineFarm::large(20000).body, 5000));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/cut"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.events, QStringList({"header", "begin", "data", "socketError", "end", "done"}));
    QCOMPARE(rec.lastError(), int(THttpCli::ErrConnectionClosed));
    QCOMPARE(rec.data.size(), 5000);
    QCOMPARE(cli.statusCode(), 200);
  }

  void abortIsReportedOnTheEventLoop() {
    EngineFarm farm;
    farm.on("/never", EngineFarm::neverAnswer());
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/never"));
    const int number = cli.getAsync();
    // Waiting until the farm holds the request, and a little longer, makes the abort hit a request
    // in flight.
    QVERIFY(farm.waitForRequests(1));
    QTest::qWait(50);
    QVERIFY(!cli.isReady());
    // abort() reports nothing by itself. It only puts the client into aborting, and the request's
    // one requestDone comes later on the event loop. The second abort adds no second end.
    cli.abort();
    QVERIFY(cli.isAborting());
    QVERIFY(rec.done.isEmpty());
    cli.abort();  // twice: still one end
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.done, (QList<QPair<int, int>>{{number, int(THttpCli::ErrAborted)}}));
    QVERIFY(cli.isReady());
    // Ready, the client holds nothing that could end later.
    QVERIFY(deliverPosted());
    QCOMPARE(rec.done.size(), 1);
    // On a ready client abort() emits nothing, even after posted events have been delivered.
    cli.abort();  // on a ready client: nothing
    QVERIFY(cli.isReady());
    QVERIFY(deliverPosted());
    QCOMPARE(rec.done.size(), 1);
  }

  void abortFromTheDataEventKeepsWhatCame() {
    EngineFarm farm;
    const QByteArray head = "<html><body>Thank you for your submission";
    farm.on("/big", EngineFarm::trickle(EngineFarm::large(150000, head).body, 8192, 5));
    THttpCli cli;
    Recorder rec(&cli);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    cli.setReceiveStream(&stream);
    // The abort threshold is 100000 bytes of the 150000-byte body.
    const qint64 range = 100000;
    int blocksAfterAbort = 0;
    bool aborted = false;
    // Aborts on the first block that takes the stream past range, and only once, thanks to the
    // guards. blocksAfterAbort staying 0 shows that documentData stops at once, while end and done
    // still close the event list.
    connect(&cli, &THttpCli::documentData, &cli, [&] {
      if (aborted) ++blocksAfterAbort;
      if (stream.size() > range && !cli.isReady() && !cli.isAborting()) {
        aborted = true;
        cli.abort();
      }
    });
    cli.setUrl(farm.url("/big"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), int(THttpCli::ErrAborted));
    QVERIFY(aborted);
    QCOMPARE(blocksAfterAbort, 0);
    QVERIFY(stream.size() > range);
    QVERIFY(stream.size() < 150000);
    QVERIFY(stream.data().startsWith(head));
    // rcvdCount() counts delivered bytes, so it equals what the receive stream got, not the full
    // body size.
    QCOMPARE(cli.rcvdCount(), stream.size());
    QCOMPARE(cli.statusCode(), 200);
    QCOMPARE(rec.events.mid(rec.events.size() - 2), QStringList({"end", "done"}));
  }

  void anAbortedRequestNeverReachesTheNextOne() {
    EngineFarm farm;
    farm.on("/slow", EngineFarm::slow(300, EngineFarm::html("slow answer")));
    farm.on("/fast", EngineFarm::html("fast answer"));
    THttpCli cli;
    Recorder rec(&cli);
    // 1: aborted, its end reported, then the next request; the slow answer
    // arrives while the next request runs and must not show.
    cli.setUrl(farm.url("/slow"));
    const int first = cli.getAsync();
    QVERIFY(farm.waitForRequests(1));
    cli.abort();
    QVERIFY(rec.waitDone());
    // /fast is made slower than /slow, so the aborted slow answer arrives while the next request
    // is still waiting and would show if it leaked into it.
    farm.on("/fast", EngineFarm::slow(500, EngineFarm::html("fast answer")));
    cli.setUrl(farm.url("/fast"));
    const int second = cli.getAsync();
    QVERIFY(second > first);
    QVERIFY(rec.waitDone(2));
    // The first request ends aborted and the second ends with 0 and only the fast body: no byte of
    // the slow answer reaches the later request.
    QCOMPARE(rec.done, (QList<QPair<int, int>>{{first, int(THttpCli::ErrAborted)}, {second, 0}}));
    QCOMPARE(rec.data, QByteArray("fast answer"));

    // 2: aborted and superseded before its end was reported: only the new
    // request reports.
    farm.on("/fast", EngineFarm::html("fast answer"));
    rec.done.clear();
    rec.data.clear();
    cli.setUrl(farm.url("/slow"));
    const int third = cli.getAsync();
    // waitForRequests counts every request the farm has seen: /slow, /fast, and now this /slow
    // make 3.
    QVERIFY(farm.waitForRequests(3));
    cli.abort();
    cli.setUrl(farm.url("/fast"));
    // The restart comes before the aborted request's end has been delivered. That requestDone is
    // dropped, so only the fourth request reports, and request numbers keep rising.
    const int fourth = cli.getAsync();
    QVERIFY(rec.waitDone());
    // The wait lets the delayed slow answer arrive, so a leak would show in done or data.
    QTest::qWait(500);  // the slow answer has come and gone by now
    QCOMPARE(rec.done, (QList<QPair<int, int>>{{fourth, 0}}));
    QVERIFY(fourth > third);
    QCOMPARE(rec.data, QByteArray("fast answer"));
  }

  void aStartWhileBusyThrows() {
    EngineFarm farm;
    farm.on("/never", EngineFarm::neverAnswer());
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/never"));
    cli.getAsync();
    // While busy, both start calls throw EHttpBusy and the running request continues. The abort
    // then lets the slot end with that request's done.
    QVERIFY_THROWS_EXCEPTION(EHttpBusy, cli.getAsync());
    QVERIFY_THROWS_EXCEPTION(EHttpBusy, cli.postAsync());
    cli.abort();
    QVERIFY(rec.waitDone());
  }

  void theNextRequestMayStartFromRequestDone() {
    EngineFarm farm;
    farm.on("/one", EngineFarm::html("one"));
    farm.on("/two", EngineFarm::html("two"));
    THttpCli cli;
    Recorder rec(&cli);
    // The Recorder's handler was connected first, so it records request 1's done before this
    // handler starts request 2 from inside requestDone.
    connect(&cli, &THttpCli::requestDone, &cli, [&](int request, int) {
      if (request == 1) {
        cli.setUrl(farm.url("/two"));
        cli.getAsync();
      }
    });
    cli.setUrl(farm.url("/one"));
    cli.getAsync();
    QVERIFY(rec.waitDone(2));
    // Both bodies appear because the Recorder keeps appending data across requests.
    QCOMPARE(rec.data, QByteArray("onetwo"));
    QCOMPARE(rec.done.last(), qMakePair(2, 0));
  }

  void anExceptionInAHandlerIsCaught() {
    EngineFarm farm;
    farm.on("/x", EngineFarm::html("data"));
    THttpCli cli;
    Recorder rec(&cli);
    // The client catches the thrown error, reports its message through backgroundException, ends
    // the request with ErrBackgroundException and becomes ready again.
    connect(&cli, &THttpCli::documentData, &cli, [] { throw NuvaError(QStringLiteral("handler failed")); });
    cli.setUrl(farm.url("/x"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.exceptions, QStringList({"handler failed"}));
    QCOMPARE(rec.lastError(), int(THttpCli::ErrBackgroundException));
    QVERIFY(cli.isReady());

    // An exception in requestDone itself only reports.
    connect(&cli, &THttpCli::requestDone, &cli, [] { throw std::runtime_error("late"); });
    cli.getAsync();
    QVERIFY(rec.waitDone(2));
    QTRY_COMPARE(rec.exceptions.size(), 3);  // data, then done
    QCOMPARE(rec.exceptions.last(), QStringLiteral("late"));
    QCOMPARE(rec.done.size(), 2);
  }

  void receivedCookiesAreReportedOneByOne() {
    EngineFarm farm;
    // Two Set-Cookie headers give two cookieReceived signals, each with the full value including
    // its attributes.
    farm.on("/c", EngineFarm::html("c")
                      .setCookie("A=1; path=/")
                      .setCookie("B=2; expires=Wed, 01 Jan 2031 00:00:00 GMT"));
    farm.on("/d", EngineFarm::html("d"));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/c"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.cookies, QList<QByteArray>({"A=1; path=/", "B=2; expires=Wed, 01 Jan 2031 00:00:00 GMT"}));
    cli.setUrl(farm.url("/d"));
    cli.getAsync();
    QVERIFY(rec.waitDone(2));
    // With no cookie jar, a received cookie is never sent back on its own. Only after setCookie
    // with the received value does the farm see B=2.
    QVERIFY(!farm.last().hasHeader("Cookie"));
    cli.setCookie(QString::fromLatin1(rec.cookies.last()));
    cli.getAsync();
    QVERIFY(rec.waitDone(3));
    QVERIFY(farm.last().hasCookie("B=2"));
  }

  // Answers of today's servers: chunked, compressed, or both; the client
  // hands on the page itself, in blocks of at most BlockSize.
  void transferEncodingsArriveDecoded_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("plain") << QByteArray("/plain");
    QTest::newRow("chunked") << QByteArray("/chunked");
    QTest::newRow("gzip") << QByteArray("/gzip");
    QTest::newRow("deflate") << QByteArray("/deflate");
    QTest::newRow("deflate without its wrapper") << QByteArray("/raw");
    QTest::newRow("gzip, chunked, trickling") << QByteArray("/gzipchunked");
  }
  void transferEncodingsArriveDecoded() {
    QFETCH(QByteArray, path);
    EngineFarm farm;
    QByteArray page;
    // A 20000-line page spans many blocks and compressed chunks, so decoding must work across
    // block boundaries.
    for (int i = 0; i < 20000; ++i) page += "<p>line " + QByteArray::number(i) + "</p>\n";
    farm.on("/plain", EngineFarm::html(page));
    farm.on("/chunked", EngineFarm::chunked(page, 70000));
    farm.on("/gzip", EngineFarm::compressed(EngineFarm::html(page)));
    farm.on("/deflate", EngineFarm::compressed(EngineFarm::html(page), "deflate"));
    FarmResponse raw = EngineFarm::html(EngineFarm::compress(page, "deflate").mid(2));  // no zlib header
    raw.header("Content-Encoding", "deflate");
    farm.on("/raw", raw);
    farm.on("/gzipchunked", EngineFarm::compressed(EngineFarm::chunked(page, 1000, 1)));
    THttpCli cli;
    Recorder rec(&cli);
    qint64 largest = 0;
    // Tracks the largest delivered block. Decoded data must be split to at most BlockSize even
    // when one compressed piece inflates to more.
    connect(&cli, &THttpCli::documentData, this,
            [&](const QByteArray& b) { largest = qMax(largest, b.size()); });
    cli.setUrl(farm.url(path));
    cli.getAsync();
    QVERIFY(rec.waitDone(1, 20000));
    QCOMPARE(rec.lastError(), 0);
    QCOMPARE(cli.statusCode(), 200);
    QVERIFY(rec.data == page);
    // rcvdCount() counts decoded bytes, page.size(), not the compressed size on the wire.
    QCOMPARE(cli.rcvdCount(), page.size());
    QVERIFY2(largest <= THttpCli::BlockSize, qPrintable(QString::number(largest)));
    // The client asks for what it decodes itself.
    QCOMPARE(farm.last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
  }

  // Whatever the status, an answer whose body breaks, cannot be decoded or
  // inflates without end is no answer; nor is one without a valid status.
  void brokenAnswersAreFailures_data() {
    // Each row gives the path, the error the request must end with, and the status that
    // statusCode() must still report.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("broken gzip") << QByteArray("/broken") << int(THttpCli::ErrBadContent) << 200;
    QTest::newRow("broken deflate") << QByteArray("/brokendeflate") << int(THttpCli::ErrBadContent) << 200;
    QTest::newRow("broken gzip with status 404")
        << QByteArray("/broken404") << int(THttpCli::ErrBadContent) << 404;
    QTest::newRow("gzip broken off") << QByteArray("/short") << int(THttpCli::ErrBadContent) << 200;
    QTest::newRow("bomb") << QByteArray("/bomb") << int(THttpCli::ErrBadContent) << 200;
    QTest::newRow("chunked bomb") << QByteArray("/bombchunked") << int(THttpCli::ErrBadContent) << 200;
    // A status line of 000 fails as ErrBadHeader, with statusCode() 0 even though the reason reads
    // "OK".
    QTest::newRow("status 000") << QByteArray("/zero") << int(THttpCli::ErrBadHeader) << 0;
    // A chunked body cut off mid-transfer ends as ErrConnectionClosed, not ErrBadContent.
    QTest::newRow("chunked body broken off")
        << QByteArray("/chunkcut") << int(THttpCli::ErrConnectionClosed) << 200;
  }
  void brokenAnswersAreFailures() {
    QFETCH(QByteArray, path);
    QFETCH(int, error);
    QFETCH(int, status);
    EngineFarm farm;
    const QByteArray page =
        EngineFarm::page("Thanks", "Thank you for your submission " + QByteArray(5000, '.'));
    farm.on("/broken", EngineFarm::brokenCompressed(page));
    farm.on("/brokendeflate", EngineFarm::brokenCompressed(page, "deflate"));
    FarmResponse broken404 = EngineFarm::brokenCompressed(page);
    broken404.status = 404;
    farm.on("/broken404", broken404);
    QByteArray varied;
    // 7919 and the prime 10007 share no factor, so i from 0 to 2999 gives 3000 distinct numbers.
    // They compress poorly, keeping the stream above 1000 bytes, so its first half is a real but
    // unfinished gzip stream.
    for (int i = 0; i < 3000; ++i) varied += QByteArray::number(i * 7919 % 10007) + " ";
    const QByteArray stream = EngineFarm::compress(varied);
    QVERIFY(stream.size() > 1000);
    FarmResponse shortGzip = EngineFarm::html(stream.left(stream.size() / 2));
    shortGzip.header("Content-Encoding", "gzip");
    farm.on("/short", shortGzip);
    // Made when asked for: a bomb takes its time to build.
    farm.on("/bomb", [](const FarmRequest&) { return EngineFarm::bomb(50'000'000); });
    farm.on("/bombchunked", [](const FarmRequest&) { return EngineFarm::bomb(50'000'000, "gzip", true); });
    FarmResponse zero = EngineFarm::html(page);
    zero.status = 0;
    zero.reason = "OK";
    farm.on("/zero", zero);
    FarmResponse chunkCut = EngineFarm::chunked(page, 1000);
    // cutAfter 3000 breaks the chunked answer part way through its body.
    chunkCut.cutAfter = 3000;
    farm.on("/chunkcut", chunkCut);

    THttpCli cli;
    Recorder rec(&cli);
    qint64 largest = 0;
    connect(&cli, &THttpCli::documentData, this,
            [&](const QByteArray& b) { largest = qMax(largest, b.size()); });
    cli.setUrl(farm.url(path));
    cli.getAsync();
    QVERIFY(rec.waitDone(1, 20000));
    // The error must agree between requestDone and lastError() and come with a text. The status
    // from the header is kept even though the request failed.
    QCOMPARE(rec.lastError(), error);
    QCOMPARE(cli.lastError(), error);
    QVERIFY(!cli.lastErrorText().isEmpty());
    QCOMPARE(cli.statusCode(), status);
    QVERIFY(largest <= THttpCli::BlockSize);
    QVERIFY(rec.events.endsWith("done"));
    QVERIFY(cli.isReady());
  }

  // Every status from 400 on is an answer as long as its body came whole.
  void everyErrorStatusIsAnAnswer() {
    EngineFarm farm;
    farm.on("/s", [](const FarmRequest& r) { return EngineFarm::status(r.queryValue("s").toInt()); });
    THttpCli cli;
    Recorder rec(&cli);
    int count = 0;
    // Covers 400 to 599 except 407, which makes 199 requests. count is the running total that
    // waitDone expects.
    for (int status = 400; status < 600; ++status) {
      if (status == 407) continue;  // a proxy's demand: no answer of the server
      cli.setUrl(farm.url("/s?s=" + QByteArray::number(status)));
      cli.getAsync();
      QVERIFY(rec.waitDone(++count));
      QVERIFY2(rec.lastError() == 0, qPrintable(QString::number(status)));
      QCOMPARE(cli.statusCode(), status);
      // The farm's status page may end with the code's heading or contain it in an h1; either
      // proves the body arrived whole.
      QVERIFY(rec.data.endsWith(QByteArray::number(status) + " Status</h1>\n</body></html>\n") ||
              rec.data.contains("<h1>" + QByteArray::number(status)));
    }
    // The same statuses with a compressed body that is broken are failures.
    farm.on("/b", [](const FarmRequest& r) {
      FarmResponse b = EngineFarm::brokenCompressed(EngineFarm::page("x", QByteArray(3000, 'x')));
      b.status = r.queryValue("s").toInt();
      return b;
    });
    // count continues from 199. The same statuses with a broken compressed body must end with
    // ErrBadContent, never 0.
    for (int status : {400, 403, 404, 410, 500, 503, 599}) {
      cli.setUrl(farm.url("/b?s=" + QByteArray::number(status)));
      cli.getAsync();
      QVERIFY(rec.waitDone(++count));
      QCOMPARE(rec.lastError(), int(THttpCli::ErrBadContent));
    }
  }

  void withoutKeepAliveEveryRequestHasItsOwnConnection() {
    EngineFarm farm;
    farm.on("/a", EngineFarm::html("a"));
    THttpCli cli;
    Recorder rec(&cli);
    // Keep-alive is on by default.
    QVERIFY(cli.keepAlive());
    cli.setKeepAlive(false);
    for (int i = 1; i <= 3; ++i) {
      cli.setUrl(farm.url("/a"));
      cli.getAsync();
      QVERIFY(rec.waitDone(i));
      QCOMPARE(rec.lastError(), 0);
    }
    // Three requests without keep-alive open three connections, each asking "Connection: close".
    QCOMPARE(farm.last().header("Connection").toLower(), QByteArray("close"));
    QCOMPARE(farm.connectionsAccepted(), 3);
    cli.setKeepAlive(true);
    cli.getAsync();
    QVERIFY(rec.waitDone(4));
    // After keep-alive is switched back on, the request no longer asks the server to close.
    QVERIFY(farm.last().header("Connection").toLower() != "close");
  }

  // A request that asks the server to close its connection goes out and
  // comes back as one that does not: the same request at the farm (but for
  // the connection header), the same events, body, status and error.
  void aConnectionOfItsOwnAnswersAsTheSharedOnes_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("post");
    QTest::newRow("page") << QByteArray("/page?q=%E4+x") << false;
    QTest::newRow("post") << QByteArray("/echo") << true;
    QTest::newRow("cookies") << QByteArray("/cookies") << false;
    QTest::newRow("relocations") << QByteArray("/moved") << false;
    QTest::newRow("404") << QByteArray("/missing") << false;
    QTest::newRow("204") << QByteArray("/empty") << false;
    QTest::newRow("chunked") << QByteArray("/chunked") << false;
    QTest::newRow("chunked slowly") << QByteArray("/chunkslow") << false;
    QTest::newRow("gzip") << QByteArray("/gzip") << false;
    QTest::newRow("deflate chunked") << QByteArray("/deflate") << false;
    QTest::newRow("trickle") << QByteArray("/trickle") << false;
    QTest::newRow("large") << QByteArray("/large") << false;
    QTest::newRow("broken off") << QByteArray("/cut") << false;
    QTest::newRow("chunks broken off") << QByteArray("/chunkcut") << false;
    QTest::newRow("dropped") << QByteArray("/drop") << false;
    QTest::newRow("status 000") << QByteArray("/zero") << false;
    QTest::newRow("too many fields") << QByteArray("/many") << false;
    QTest::newRow("broken gzip") << QByteArray("/broken") << false;
  }
  void aConnectionOfItsOwnAnswersAsTheSharedOnes() {
    QFETCH(QByteArray, path);
    QFETCH(bool, post);
    EngineFarm farm;
    const QByteArray page =
        EngineFarm::page("Dank", "Vielen Dank f\xC3\xBCr Ihre Anmeldung " + QByteArray(3000, '.'));
    farm.on("/page", EngineFarm::html(page));
    farm.on("/echo", [](const FarmRequest& r) { return EngineFarm::html("got " + r.body); });
    FarmResponse cookies = EngineFarm::html(page);
    // Two cookies and a repeated header check that lines with the same name all survive in both
    // modes.
    cookies.setCookie("a=1; path=/").setCookie("b=2; path=/").header("X-Two", "x").header("X-Two", "y");
    farm.on("/cookies", cookies);
    farm.on("/moved", EngineFarm::redirect("/moved2", 301));
    farm.on("/moved2", EngineFarm::redirect("/page", 302));
    FarmResponse empty = EngineFarm::html({});
    empty.status = 204;
    farm.on("/empty", empty);
    farm.on("/chunked", EngineFarm::chunked(page, 700));
    farm.on("/chunkslow", EngineFarm::chunked(page, 1000, 20));
    farm.on("/gzip", EngineFarm::compressed(EngineFarm::html(page)));
    farm.on("/deflate", EngineFarm::compressed(EngineFarm::chunked(page, 500), "deflate"));
    farm.on("/trickle", EngineFarm::trickle(page, 400, 10));
    farm.on("/large", EngineFarm::large(200000, "<html>", "</html>"));
    farm.on("/cut", EngineFarm::cut(EngineFarm::large(20000).body, 5000));
    FarmResponse chunkCut = EngineFarm::chunked(page, 1000);
    chunkCut.cutAfter = 2500;
    farm.on("/chunkcut", chunkCut);
    farm.on("/drop", EngineFarm::dropConnection());
    FarmResponse zero = EngineFarm::html(page);
    zero.status = 0;
    zero.reason = "OK";
    farm.on("/zero", zero);
    FarmResponse many = EngineFarm::redirect("/page");
    // 120 extra header fields on a relocation answer; the slot only requires that both modes end
    // the same way.
    for (int i = 0; i < 120; ++i) many.header("X-Trace-" + QByteArray::number(i), "1");
    farm.on("/many", many);
    farm.on("/broken", EngineFarm::brokenCompressed(page));

    // A snapshot of one run, compared field by field between the two connection modes.
    struct Outcome {
      Recorder* rec;
      int status;
      QString reason;
      QString url;
      QList<QPair<QByteArray, QByteArray>> sent;
      QByteArray method, target, body;
    };
    // Builds a fresh client and Recorder into pointers the caller owns, so both outlive the lambda
    // for the comparisons. Every setting is the same in both runs except keep-alive.
    auto run = [&](bool keepAlive, std::unique_ptr<THttpCli>& cli, std::unique_ptr<Recorder>& rec) {
      cli = std::make_unique<THttpCli>();
      rec = std::make_unique<Recorder>(cli.get());
      cli->setKeepAlive(keepAlive);
      cli->setReferrer("http://127.0.0.1/from.html");
      cli->setCookie("SID=1");
      cli->setNoCache(true);
      QBuffer send;
      send.setData("url=http%3A%2F%2Fwww.shop.example%2F&title=Gr%FC%DFe");
      send.open(QIODevice::ReadOnly);
      cli->setSendStream(&send);
      cli->setUrl(farm.url(path));
      // The count taken before the start tells whether this run reached the farm at all. Runs that
      // never did keep method, target and body empty in both modes.
      const int before = farm.count();
      post ? cli->postAsync() : cli->getAsync();
      // On timeout a default Outcome with a null rec is returned, and the check at 977 fails.
      if (!rec->waitDone(1, 10000)) return Outcome{};
      QList<QPair<QByteArray, QByteArray>> sent;
      FarmRequest last;
      if (farm.count() > before) {
        last = farm.last();
        // The Connection header is left out because it is the one intended difference between the
        // requests.
        for (const auto& h : last.headers)
          if (h.first.compare("Connection", Qt::CaseInsensitive) != 0) sent.append(h);
      }
      return Outcome{rec.get(), cli->statusCode(), cli->reasonPhrase(), cli->url(),
                     sent,      last.method,       last.target,         last.body};
    };
    std::unique_ptr<THttpCli> sharedCli, ownCli;
    std::unique_ptr<Recorder> sharedRec, ownRec;
    const Outcome shared = run(true, sharedCli, sharedRec);
    const Outcome own = run(false, ownCli, ownRec);
    QVERIFY(shared.rec && own.rec);
    QCOMPARE(own.rec->events, shared.rec->events);
    // The farm answers a request that asks to close with "Connection: close".
    auto withoutConnection = [](QList<QByteArray> lines) {
      lines.removeIf([](const QByteArray& l) { return l.toLower().startsWith("connection:"); });
      return lines;
    };
    QCOMPARE(withoutConnection(own.rec->headers), withoutConnection(shared.rec->headers));
    QCOMPARE(own.rec->cookies, shared.rec->cookies);
    QCOMPARE(own.rec->locations, shared.rec->locations);
    QCOMPARE(own.rec->data, shared.rec->data);
    QCOMPARE(own.rec->socketErrors, shared.rec->socketErrors);
    QCOMPARE(own.rec->done, shared.rec->done);
    QCOMPARE(own.status, shared.status);
    QCOMPARE(own.reason, shared.reason);
    QCOMPARE(own.url, shared.url);
    QCOMPARE(own.method, shared.method);
    QCOMPARE(own.target, shared.target);
    QCOMPARE(own.body, shared.body);
    QCOMPARE(own.sent, shared.sent);
    QVERIFY(ownCli->isReady());
  }

  void largeAnswerArrivesWhole() {
    EngineFarm farm;
    QByteArray body;
    // 3 * 1024 * 1024 = 3145728 bytes. Because 131 is odd, (i * 131) & 0xFF runs through all 256
    // values every 256 bytes, so a lost or repeated block breaks the comparison.
    for (int i = 0; i < 3 * 1024 * 1024; ++i) body.append(static_cast<char>((i * 131) & 0xFF));
    farm.on("/large", EngineFarm::html(body));
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(farm.url("/large"));
    cli.getAsync();
    QVERIFY(rec.waitDone(1, 20000));
    QCOMPARE(rec.lastError(), 0);
    QCOMPARE(rec.data.size(), body.size());
    QVERIFY(rec.data == body);
  }

  void twentyOneClientsRunAtOnce() {
    EngineFarm farm;
    // Every answer is held back by the farm's latency, so maxConcurrent reaches 21 only if all
    // requests are in flight together.
    farm.setLatency(1000);
    farm.on("/*", [](const FarmRequest& r) { return EngineFarm::html("page " + r.path); });
    std::vector<std::unique_ptr<THttpCli>> clients;
    int done = 0;
    for (int i = 0; i < 21; ++i) {
      auto cli = std::make_unique<THttpCli>();
      // Only requests that ended with error 0 count toward the 21.
      connect(cli.get(), &THttpCli::requestDone, cli.get(), [&done](int, int error) {
        if (error == 0) ++done;
      });
      cli->setUrl(farm.url("/engine" + QByteArray::number(i)));
      cli->getAsync();
      clients.push_back(std::move(cli));
    }
    QTRY_COMPARE_WITH_TIMEOUT(done, 21, 60000);
    // At once: all 21 waited for their answers at the same time.
    QCOMPARE(farm.maxConcurrent(), 21);
    // Clients share no connection: 21 clients, 21 connections.
    QCOMPARE(farm.connectionsAccepted(), 21);
  }

  void explicitProxyIsUsed() {
    EngineFarm proxy;
    proxy.on("/add", [](const FarmRequest& r) { return EngineFarm::html("via proxy " + r.target); });
    THttpCli cli;
    Recorder rec(&cli);
    // Blanks around the proxy host are accepted, and the port is passed as a string.
    cli.setProxy(QStringLiteral(" 127.0.0.1 "));
    cli.setProxyPort(QString::number(proxy.port()));
    cli.setUrl(QStringLiteral("http://engine.example/add?x=1"));
    cli.getAsync();
    QVERIFY(rec.waitDone());
    QCOMPARE(rec.lastError(), 0);
    // Through a proxy the request target is the absolute address, and Host names the target
    // server.
    QCOMPARE(proxy.last().target, QByteArray("http://engine.example/add?x=1"));
    QCOMPARE(proxy.last().host, QByteArray("engine.example"));
    QCOMPARE(rec.data, QByteArray("via proxy http://engine.example/add?x=1"));

    // With credentials the proxy asks for.
    proxy.requireProxyAuth("user", QByteArray("s3cret"));
    cli.setProxyUsername(QStringLiteral("user"));
    cli.setProxyPassword(QStringLiteral("s3cret"));
    cli.getAsync();
    QVERIFY(rec.waitDone(2));
    QCOMPARE(rec.lastError(), 0);
    QCOMPARE(cli.statusCode(), 200);
    // Basic credentials are the base64 of "user:password".
    QCOMPARE(proxy.last().header("Proxy-Authorization"), "Basic " + QByteArray("user:s3cret").toBase64());

    // Wrong credentials: a proxy failure, not an answer.
    THttpCli other;
    Recorder otherRec(&other);
    other.setProxy(QStringLiteral("127.0.0.1"));
    other.setProxyPort(QString::number(proxy.port()));
    other.setProxyUsername(QStringLiteral("user"));
    other.setProxyPassword(QStringLiteral("wrong"));
    other.setUrl(QStringLiteral("http://engine.example/add"));
    other.getAsync();
    QVERIFY(otherRec.waitDone());
    QCOMPARE(otherRec.lastError(), int(THttpCli::ErrProxy));
  }

  void proxyOfTheEnvironmentIsNeverUsed() {
    // Qt would take a proxy from http_proxy for any host that is not a
    // loopback name; 0.0.0.0 is not one by name but reaches this machine.
    EngineFarm target;
    EngineFarm envProxy;
    target.on("/x", EngineFarm::html("direct"));
    envProxy.on("/*", EngineFarm::html("proxied"));
    // Both spellings of the variable are set. http_proxy is restored before the QVERIFY, because a
    // failing QVERIFY returns from the slot at once.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", envProxy.base().toLatin1());
    qputenv("HTTP_PROXY", envProxy.base().toLatin1());
    THttpCli cli;
    Recorder rec(&cli);
    cli.setUrl(QStringLiteral("http://0.0.0.0:%1/x").arg(target.port()));
    cli.getAsync();
    const bool ok = rec.waitDone();
    qputenv("http_proxy", saved);
    qunsetenv("HTTP_PROXY");
    QVERIFY(ok);
    QCOMPARE(rec.data, QByteArray("direct"));
    QCOMPARE(envProxy.count(), 0);
  }

  void destructionAbortsSilently() {
    EngineFarm farm;
    farm.on("/never", EngineFarm::neverAnswer());
    farm.on("/x", EngineFarm::html("x"));
    int events = 0;
    {
      THttpCli cli;
      connect(&cli, &THttpCli::requestDone, &farm, [&] { ++events; });
      connect(&cli, &THttpCli::documentEnd, &farm, [&] { ++events; });
      cli.setUrl(farm.url("/never"));
      cli.getAsync();
      QVERIFY(farm.waitForRequests(1));
    }
    QTRY_COMPARE(farm.openRequests(), 0);  // the connection was closed
    QCOMPARE(events, 0);

    // Deleted from inside its own data event.
    auto* cli = new THttpCli;
    QPointer<THttpCli> guard(cli);
    connect(cli, &THttpCli::documentData, cli, [cli] { delete cli; });
    connect(cli, &THttpCli::requestDone, &farm, [&] { ++events; });
    cli->setUrl(farm.url("/x"));
    cli->getAsync();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(deliverPosted());  // what the client queued went with it
    QCOMPARE(events, 0);
  }
};

// Runs the slots with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHttpCli)
#include "tst_httpcli.moc"
