/*
 * Exercises EngineFarm, a local HTTP server for tests that answers by route and logs each request
 * as a FarmRequest. Its answers can be delayed, trickled, chunked, compressed, dropped or never
 * sent, and it also serves canned engine form pages and a code service. Requests go either through
 * THttpCli via fetch, which records body, blocks, cookies, status and elapsed time, or as raw
 * bytes over a QTcpSocket via exchange and readAnswers, so that framing on the wire can be
 * checked. inflateAll decodes compressed bodies with zlib so they can be compared with the page.
 * Each test builds a farm of its own.
 */
#include <QBuffer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <zlib.h>

#include <functional>

#include "EngineFarm.h"
#include "HttpCli.h"

namespace {

// One request through the client; what came back.
struct Fetched {
  // Stays -1 when requestDone never fired, so a request that timed out fails any check for error
  // 0.
  int error = -1;
  int status = 0;
  QByteArray body;
  QList<QByteArray> cookies;
  // Counts documentData signals, not bytes.
  int blocks = 0;
  // Wall time from just before the request starts until the wait ends, including any timeout.
  qint64 ms = 0;
};

// A null postBody, the default, makes a GET; any non-null one, even an empty QByteArray(""), makes
// a POST with it as the body. cookie goes to setCookie as given, for example "a=b; SID=42".
Fetched fetch(const QString& url, const QByteArray& postBody = {}, const QString& cookie = {}) {
  THttpCli cli;
  Fetched f;
  QObject::connect(&cli, &THttpCli::documentData, [&](const QByteArray& b) {
    f.body += b;
    ++f.blocks;
  });
  QObject::connect(&cli, &THttpCli::cookieReceived, [&](const QByteArray& c) { f.cookies.append(c); });
  bool done = false;
  // The status is read from the client at the moment it reports the request done.
  QObject::connect(&cli, &THttpCli::requestDone, [&](int, int error) {
    f.error = error;
    f.status = cli.statusCode();
    done = true;
  });
  QBuffer send;
  send.setData(postBody);
  send.open(QIODevice::ReadOnly);
  cli.setSendStream(&send);
  cli.setCookie(cookie);
  cli.setUrl(url);
  QElapsedTimer clock;
  clock.start();
  postBody.isNull() ? cli.getAsync() : cli.postAsync();
  // Waits up to 10 seconds; on timeout it only warns and returns what came, leaving the checks to
  // the caller.
  if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning("request did not end: %s", qPrintable(url));
  f.ms = clock.elapsed();
  return f;
}

// Reads from a raw socket until `count` complete answers with Content-Length came.
QList<QByteArray> readAnswers(QTcpSocket& socket, int count) {
  QByteArray all;
  QList<QByteArray> answers;
  const bool complete = QTest::qWaitFor(
      [&] {
        // Each pass re-parses everything received from the start and rebuilds answers, so an
        // answer that was incomplete on an earlier pass is counted once it is whole.
        all += socket.readAll();
        answers.clear();
        qsizetype pos = 0;
        while (true) {
          const qsizetype headEnd = all.indexOf("\r\n\r\n", pos);
          if (headEnd < 0) break;
          const QByteArray head = all.mid(pos, headEnd - pos);
          const QRegularExpression re(QStringLiteral("Content-Length: (\\d+)"));
          const auto m = re.match(QString::fromLatin1(head));
          // An answer without Content-Length is taken to end at its blank line, with a body of
          // length 0.
          const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
          // Example: a head ending at headEnd with Content-Length: 1 is complete only once the
          // buffer holds headEnd + 4 + 1 bytes; the 4 is the blank line's CRLF CRLF.
          if (all.size() < headEnd + 4 + length) break;
          answers.append(all.mid(pos, headEnd + 4 + length - pos));
          pos = headEnd + 4 + length;
        }
        return answers.size() >= count;
      },
      5000);
  if (!complete) qWarning("only %d answers came", int(answers.size()));
  return answers;
}

// Sends raw request bytes and collects what comes back until the farm closes
// the connection or `until` holds.
struct Raw {
  QByteArray bytes;
  bool closed = false;
};
Raw exchange(quint16 port, const QByteArray& request,
             const std::function<bool(const QByteArray&)>& until = {}, int timeoutMs = 5000) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  Raw raw;
  // When no connection comes within 3 seconds, an empty Raw with closed false is returned.
  if (!socket.waitForConnected(3000)) return raw;
  socket.write(request);
  // A wait that runs out returns what came so far; the callers judge it.
  (void)QTest::qWaitFor(
      [&] {
        raw.bytes += socket.readAll();
        raw.closed = socket.state() == QAbstractSocket::UnconnectedState;
        // Stops when the farm has closed the socket or the caller's condition holds on all bytes
        // so far.
        return raw.closed || (until && until(raw.bytes));
      },
      timeoutMs);
  // Picks up bytes that arrived after the last check of the wait.
  raw.bytes += socket.readAll();
  return raw;
}

// Everything after the first blank line. For chunked answers this includes the chunk framing, and
// for several answers on one connection it includes the later ones.
QByteArray bodyOf(const QByteArray& answer) {
  const qsizetype end = answer.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray() : answer.mid(end + 4);
}

// Inflates gzip or zlib data (the format is told by its header); false when
// the data is broken or incomplete. With countOnly the output is only counted.
bool inflateAll(const QByteArray& data, QByteArray& out, qint64* count = nullptr) {
  z_stream z{};
  // A windowBits of 15 + 32 lets zlib detect a gzip or zlib header by itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  // One 64 KiB buffer is reused on every round; its contents are appended or counted before the
  // next inflate overwrites it.
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&z, Z_NO_FLUSH);
    const qsizetype produced = buffer.size() - z.avail_out;
    // count is added to, not reset, so the caller starts it at 0.
    if (count)
      *count += produced;
    else
      out.append(buffer.constData(), produced);
    // A buffer error with no input left means the data ended before the stream did; the loop stops
    // and the result is false.
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts as inflated.
  return result == Z_STREAM_END;
}

}  // namespace

class TestEngineFarm : public QObject {
  Q_OBJECT
 private slots:
  // One POST with query, form body and cookie checks each field of the logged FarmRequest, then
  // the log's lookups and clearing.
  void logsEveryRequest() {
    EngineFarm farm;
    farm.on("/log", [](const FarmRequest& r) { return EngineFarm::html("seen " + r.query); });
    const QDateTime before = QDateTime::currentDateTime();
    // %E4 is left encoded in the URL and the form so that the decoding helpers can be checked
    // against the raw values.
    const Fetched f = fetch(farm.url("/log?x=1&y=a+b%E4"), "url=http%3A%2F%2Fsite.de&n=%E4", "S=1");
    QCOMPARE(f.error, 0);
    QCOMPARE(f.body, QByteArray("seen x=1&y=a+b%E4"));
    QCOMPARE(farm.count(), 1);
    const FarmRequest r = farm.last();
    QCOMPARE(r.index, 0);
    // Connections are numbered from 1, requests in the log from 0.
    QCOMPARE(r.connection, 1);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/log?x=1&y=a+b%E4"));
    QCOMPARE(r.path, QByteArray("/log"));
    QCOMPARE(r.query, QByteArray("x=1&y=a+b%E4"));
    // The host is the Host header as the client sent it, with the farm's port.
    QCOMPARE(r.host, QStringLiteral("127.0.0.1:%1").arg(farm.port()).toLatin1());
    QCOMPARE(r.body, QByteArray("url=http%3A%2F%2Fsite.de&n=%E4"));
    QCOMPARE(r.header("user-agent"), QByteArray(THttpCli::DefaultAgent));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(r.hasCookie("S=1"));
    QVERIFY(!r.hasCookie("S=2"));
    QCOMPARE(r.queryValue("y"), QByteArray("a+b%E4"));
    // queryText decodes '+' to a space and %E4 to the single byte E4, not to UTF-8; queryValue
    // keeps the raw text.
    QCOMPARE(r.queryText("y"), QByteArray("a b\xE4"));
    QCOMPARE(r.formValue("url"), QByteArray("http%3A%2F%2Fsite.de"));
    QCOMPARE(r.formText("url"), QByteArray("http://site.de"));
    QCOMPARE(r.formText("missing"), QByteArray());
    // Allows a second of slack in case the clocks disagree.
    QVERIFY(r.time >= before.addMSecs(-1000) && r.time <= QDateTime::currentDateTime());
    QVERIFY(r.elapsedMs >= 0);

    fetch(farm.url("/log"));
    fetch(farm.url("/other"));
    QCOMPARE(farm.count(), 3);
    QCOMPARE(farm.requestsTo("/log").size(), 2);
    QCOMPARE(farm.lastTo("/other").method, QByteArray("GET"));
    // elapsedMs does not decrease from an earlier request to a later one.
    QVERIFY(farm.requests().at(2).elapsedMs >= farm.requests().at(0).elapsedMs);
    QCOMPARE(farm.requests().at(2).index, 2);
    farm.clearLog();
    QCOMPARE(farm.count(), 0);
    // lastTo for a path with no logged request gives an empty request, so its method is empty.
    QCOMPARE(farm.lastTo("/log").method, QByteArray());
  }

  // Routes match on the path without the query; a pattern ending in '*' takes any path under it,
  // and a path without a route gets 404.
  void routesAnswerByPath() {
    EngineFarm farm;
    farm.on("/a", EngineFarm::html("first"));
    farm.on("/a", EngineFarm::html("second"));  // replaces
    farm.on("/files/*", [](const FarmRequest& r) { return EngineFarm::html("file " + r.path); });
    farm.on("/files/special/*", EngineFarm::html("special"));
    QCOMPARE(fetch(farm.url("/a?q=1")).body, QByteArray("second"));
    QCOMPARE(fetch(farm.url("/files/x.html")).body, QByteArray("file /files/x.html"));
    QCOMPARE(fetch(farm.url("/files/special/y")).body, QByteArray("special"));
    const Fetched missing = fetch(farm.url("/nothing"));
    QCOMPARE(missing.error, 0);
    QCOMPARE(missing.status, 404);
    farm.remove("/a");
    QCOMPARE(fetch(farm.url("/a")).status, 404);
    farm.clearRoutes();
    QCOMPARE(fetch(farm.url("/files/x.html")).status, 404);
    QCOMPARE(farm.count(), 6);  // unanswered paths are logged too
  }

  // Checks that two requests written back to back on one socket are both answered in order, that a
  // body arriving in pieces is waited for, and that an absolute-form target is split.
  void oneConnectionCarriesSeveralRequests() {
    EngineFarm farm;
    farm.on("/one", EngineFarm::slow(100, EngineFarm::html("1")));
    farm.on("/two", EngineFarm::html("22"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, farm.port());
    QVERIFY(socket.waitForConnected(3000));
    // Both at once: the second waits for the first's answer.
    socket.write(
        "GET /one HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    // The first answer is delayed 100 ms by slow, yet the "22" answer still comes second, showing
    // that answers on one connection keep the order of the requests.
    const QList<QByteArray> answers = readAnswers(socket, 2);
    QCOMPARE(answers.size(), 2);
    QVERIFY(answers[0].startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(answers[0].endsWith("\r\n\r\n1"));
    QVERIFY(answers[1].endsWith("\r\n\r\n22"));
    QCOMPARE(farm.count(), 2);
    QCOMPARE(farm.requests().at(1).body, QByteArray("abc"));
    QCOMPARE(farm.requests().at(0).connection, farm.requests().at(1).connection);
    QCOMPARE(farm.connectionsAccepted(), 1);
    QCOMPARE(farm.maxConcurrent(), 1);

    // A body that comes in pieces.
    socket.write("POST /two HTTP/1.1\r\nHost: x\r\nContent-Length: 6\r\n\r\nab");
    // With 2 of the 6 announced body bytes, the request is not logged yet; it is logged only once
    // the rest arrives.
    QTest::qWait(50);
    QCOMPARE(farm.count(), 2);
    socket.write("cdef");
    QVERIFY(farm.waitForRequests(3));
    QCOMPARE(farm.last().body, QByteArray("abcdef"));

    // A target in absolute form, as a proxy gets it.
    socket.write("GET http://engine.example/two?q=1 HTTP/1.1\r\nHost: engine.example\r\n\r\n");
    QVERIFY(farm.waitForRequests(4));
    // From the absolute target, path and query are split off, and host comes from the Host header.
    QCOMPARE(farm.last().path, QByteArray("/two"));
    QCOMPARE(farm.last().query, QByteArray("q=1"));
    QCOMPARE(farm.last().host, QByteArray("engine.example"));
  }

  // Checks farm-wide latency, its override by a per-answer delay, and that a later change of
  // latency leaves already-waiting requests as they are.
  void latencyDelaysEveryAnswer() {
    EngineFarm farm;
    farm.on("/x", EngineFarm::html("x"));
    farm.on("/quick", EngineFarm::html("q").delay(0));
    farm.setLatency(300);
    QCOMPARE(farm.latency(), 300);
    const Fetched slow = fetch(farm.url("/x"));
    QCOMPARE(slow.error, 0);
    // 290 rather than 300 leaves 10 ms of timer slack.
    QVERIFY2(slow.ms >= 290, qPrintable(QString::number(slow.ms)));
    // With a latency that outlasts any test, a request without a delay of its
    // own stays unanswered while one with delay 0 is answered.
    farm.setLatency(24 * 3600 * 1000);
    THttpCli held;
    bool heldDone = false;
    connect(&held, &THttpCli::requestDone, &held, [&] { heldDone = true; });
    held.setUrl(farm.url("/x"));
    held.getAsync();
    // Two logged requests: the first /x and the held one.
    QVERIFY(farm.waitForRequests(2));
    const Fetched quick = fetch(farm.url("/quick"));
    QCOMPARE(quick.error, 0);
    QCOMPARE(quick.body, QByteArray("q"));
    // Only the held request is still open; /quick was answered despite the long latency because of
    // its delay(0).
    QCOMPARE(farm.openRequests(), 1);
    // Back to no latency: answered at once, while the request that came
    // under the long latency still waits.
    farm.setLatency(0);
    const Fetched again = fetch(farm.url("/x"));
    QCOMPARE(again.error, 0);
    QCOMPARE(again.body, QByteArray("x"));
    // Latency 0 answers the new request at once but does not release the one still held.
    QCOMPARE(farm.openRequests(), 1);
    QVERIFY(!heldDone);
    // Aborting closes the client's side; the farm then drops the held request from its open count.
    held.abort();
    QTRY_VERIFY(heldDone);
    QTRY_COMPARE(farm.openRequests(), 0);
    QVERIFY(fetch(farm.url("/slow")).status == 404);
    // slow without an answer of its own sends a default page carrying "Thank you for your
    // submission".
    farm.on("/slow", EngineFarm::slow(200));
    const Fetched s = fetch(farm.url("/slow"));
    QVERIFY(s.ms >= 190);
    QVERIFY(s.body.contains("Thank you for your submission"));
  }

  // Checks that trickle spreads one body over time: the whole body must arrive, in several blocks,
  // and not before the pauses have passed.
  void trickleSendsBlocksOverTime() {
    EngineFarm farm;
    const QByteArray body(1000, 'x');
    farm.on("/t", EngineFarm::trickle(body, 200, 60));
    const Fetched f = fetch(farm.url("/t"));
    QCOMPARE(f.error, 0);
    QCOMPARE(f.body, body);
    QVERIFY2(f.blocks >= 3, qPrintable(QString::number(f.blocks)));
    // 4 * 60 - 10 matches five blocks of 200 bytes with four 60 ms pauses between them, less 10 ms
    // of slack; only three blocks are required at the client.
    QVERIFY2(f.ms >= 4 * 60 - 10, qPrintable(QString::number(f.ms)));
  }

  void neverAnsweringAndDroppingPages() {
    EngineFarm farm;
    farm.on("/never", EngineFarm::neverAnswer());
    farm.on("/drop", EngineFarm::dropConnection());
    {
      THttpCli cli;
      bool done = false;
      connect(&cli, &THttpCli::requestDone, &cli, [&] { done = true; });
      cli.setUrl(farm.url("/never"));
      cli.getAsync();
      QVERIFY(farm.waitForRequests(1));
      // 300 ms with no answer shows that neverAnswer holds the request open rather than answering
      // late.
      QTest::qWait(300);
      QVERIFY(!done);
      QCOMPARE(farm.openRequests(), 1);
      cli.abort();
      QTRY_VERIFY(done);
    }
    // Once the client is gone, the farm no longer counts the request as open.
    QTRY_COMPARE(farm.openRequests(), 0);
    const Fetched dropped = fetch(farm.url("/drop"));
    // Any error code from ErrConnectionRefused up is accepted, since a dropped connection gives no
    // HTTP status.
    QVERIFY(dropped.error >= THttpCli::ErrConnectionRefused);
    QCOMPARE(dropped.status, 0);
    QCOMPARE(farm.openRequests(), 0);
  }

  void refusedPortRefuses() {
    QTcpSocket socket;
    // refusedPort is a port on which a connection is refused, for tests of unreachable engines.
    socket.connectToHost(QHostAddress::LocalHost, EngineFarm::refusedPort());
    QVERIFY(!socket.waitForConnected(3000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(EngineFarm::refusedUrl("/x").startsWith("http://127.0.0.1:"));
    QVERIFY(EngineFarm::refusedUrl("/x").endsWith("/x"));
  }

  void cannedAnswers() {
    const FarmResponse big = EngineFarm::large(100000, "<html>HEAD", "TAIL</html>");
    QCOMPARE(big.body.size(), 100000);
    QVERIFY(big.body.startsWith("<html>HEAD"));
    QVERIFY(big.body.endsWith("TAIL</html>"));
    // Head and tail together take 6 bytes, more than the 5 asked for, so both are kept whole and
    // the body has 6 bytes.
    QCOMPARE(EngineFarm::large(5, "abc", "xyz").body.size(), 6);  // never cuts head or tail
    QCOMPARE(EngineFarm::status(404).status, 404);
    QVERIFY(EngineFarm::status(404).body.contains("404 Not Found"));
    const FarmResponse moved = EngineFarm::redirect("/there", 301);
    QCOMPARE(moved.status, 301);
    // redirect appends the Location header last.
    QCOMPARE(moved.headers.last(), qMakePair(QByteArray("Location"), QByteArray("/there")));
    QVERIFY(EngineFarm::successPage("Danke").body.contains("Danke"));
    QVERIFY(EngineFarm::failurePage().body.contains("rejected"));
    QVERIFY(EngineFarm::neverAnswer().neverAnswer);
    QCOMPARE(EngineFarm::slow(700).delayMs, 700);

    EngineFarm farm;
    farm.on("/big", big);
    const Fetched f = fetch(farm.url("/big"));
    QCOMPARE(f.body, big.body);
    farm.on("/headers", EngineFarm::html("h").header("X-A", "1").setCookie("C=3"));
    // Of the chained header and setCookie, only the Set-Cookie value reaches the client's
    // cookieReceived signal.
    QCOMPARE(fetch(farm.url("/headers")).cookies, QList<QByteArray>({"C=3"}));
  }

  void redirectScenarios() {
    EngineFarm farm;
    // The chain runs /r, /r-2, /r-3 and then to /end, as the logged paths show.
    farm.addRedirectChain("/r", 3, "/end");
    farm.on("/end", EngineFarm::html("end"));
    const Fetched f = fetch(farm.url("/r"));
    QCOMPARE(f.body, QByteArray("end"));
    QStringList paths;
    for (const FarmRequest& r : farm.requests()) paths.append(QString::fromLatin1(r.path));
    QCOMPARE(paths, QStringList({"/r", "/r-2", "/r-3", "/end"}));

    farm.clearLog();
    farm.addRedirectLoop("/a", "/b");
    const Fetched loop = fetch(farm.url("/a"));
    QCOMPARE(loop.error, int(THttpCli::ErrTooManyRelocations));
    // The first request plus DefaultMaxRelocations relocations between /a and /b are logged before
    // the client gives up.
    QCOMPARE(farm.count(), THttpCli::DefaultMaxRelocations + 1);
    QCOMPARE(farm.requests().at(1).path, QByteArray("/b"));
    QCOMPARE(farm.requests().at(2).path, QByteArray("/a"));
  }

  // A default FarmEngine serves a form page with a field of every kind; its submit checks the
  // cookie and required fields.
  void engineWithEveryFieldKind() {
    EngineFarm farm;
    FarmEngine engine;
    engine.name = "alpha";
    engine.setCookie = "SID=42; path=/";
    engine.expectCookie = "SID=42";
    engine.requiredFields = {"url"};
    farm.addEngine(engine);

    const Fetched page = fetch(farm.url(engine.addUrlPath()));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.cookies, QList<QByteArray>({"SID=42; path=/"}));
    const QByteArray& html = page.body;
    QVERIFY(html.contains("<form action=\"submit\" method=\"post\">"));
    for (const char* piece :
         {"type=\"hidden\" name=\"id\" value=\"7\"",
          "type=\"text\" name=\"url\" value=\"http://\" maxlength=\"200\"", "type=\"password\" name=\"pass\"",
          "<textarea name=\"description\"></textarea>", "<select name=\"category\">",
          "<option value=\"2\">Business</option>", "type=\"radio\" name=\"lang\" value=\"de\">Deutsch",
          "type=\"radio\" name=\"lang\" value=\"en\">English",
          "type=\"checkbox\" name=\"newsletter\" value=\"yes\" checked",
          "type=\"checkbox\" name=\"terms\" value=\"agreed\" unchecked", "type=\"file\" name=\"logo\"",
          "type=\"button\" name=\"help\" value=\"Help\"", "type=\"image\" name=\"go\"",
          "type=\"submit\" value=\"Submit URL\""})
      QVERIFY2(html.contains(piece), piece);

    const QString submit = farm.url(engine.submitPath());
    // The four submits: matching cookie, wrong cookie value, empty required url, and a GET whose
    // Cookie header has another pair before SID=42.
    QVERIFY(fetch(submit, "url=http%3A%2F%2Fsite.de", "SID=42").body.contains(engine.successText));
    QVERIFY(fetch(submit, "url=http%3A%2F%2Fsite.de", "SID=41").body.contains(engine.failureText));  // cookie
    QVERIFY(fetch(submit, "url=&title=x", "SID=42").body.contains(engine.failureText));      // required field
    QVERIFY(fetch(submit + "?url=x", {}, "a=b; SID=42").body.contains(engine.successText));  // GET form
    QCOMPARE(farm.requestsTo(engine.submitPath()).size(), 4);
  }

  // An engine that refuses answers its submit with submitStatus and the refusal text; its forms
  // are rendered in the order given.
  void engineWithSeveralFormsAndRefusal() {
    EngineFarm farm;
    FarmEngine engine;
    engine.name = "beta";
    engine.accepts = false;
    engine.submitStatus = 500;
    FarmForm search;
    search.action = "/search.php";
    search.method = "get";
    search.fields = {FarmField::text("q"), FarmField::submit("Suchen")};
    FarmForm add;
    add.action = "/beta/submit";
    add.fields = {FarmField::text("url"), FarmField::submit("Submit")};
    engine.forms = {search, add};
    farm.addEngine(engine);
    const QByteArray html = fetch(farm.url("/beta/addurl.html")).body;
    const qsizetype first = html.indexOf("action=\"/search.php\" method=\"get\"");
    const qsizetype second = html.indexOf("action=\"/beta/submit\" method=\"post\"");
    // first > 0 also rules out a missing search form, which would give -1.
    QVERIFY(first > 0 && second > first);
    QCOMPARE(html.count("<form"), 2);
    const Fetched answer = fetch(farm.url("/beta/submit"), "url=x");
    QCOMPARE(answer.status, 500);
    QVERIFY(answer.body.contains("Your submission was rejected"));
    QVERIFY(EngineFarm::formPage({add}, "T").contains("<title>T</title>"));
  }

  void codeServiceExchange() {
    EngineFarm farm;
    FarmCodeService service;
    service.user = "bob";
    service.acceptedCodes = {6};
    service.firstIndex = 5;
    farm.addCodeService(service);
    // codeUrl keeps !PUSER! in the query as written.
    QCOMPARE(farm.codeUrl(service), farm.url("/codes/getcode?u=!PUSER!"));

    const QRegularExpression codePage(
        QStringLiteral("<body>index=(\\d+) url=\"([^\"]*)\" referer=\"([^\"]*)\"</body>"));
    // firstIndex 5 makes the first code handed out 5; the page's url and referer point back into
    // the farm's /codes/ folder.
    auto match = codePage.match(QString::fromLatin1(fetch(farm.url("/codes/getcode?u=bob")).body));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QStringLiteral("5"));
    QCOMPARE(match.captured(2), farm.url("/codes/submit?code=5&url=!URL!"));
    QCOMPARE(match.captured(3), farm.url("/codes/form.html"));

    // Code 5 is refused by the engine; the refusal's acknowledgement hands out code 6.
    QVERIFY(fetch(farm.url("/codes/submit?code=5&url=x")).body.contains("Wrong code"));
    // An acknowledgement with ok=n for index 5 hands out the next code, 6, on the same kind of
    // page.
    match = codePage.match(
        QString::fromLatin1(fetch(farm.url("/codes/AckCode?User=bob&Key=&ok=n&index=5")).body));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QStringLiteral("6"));
    QVERIFY(fetch(farm.url("/codes/submit?code=6&url=x")).body.contains("Code accepted"));
    const Fetched ok = fetch(farm.url("/codes/AckCode?User=bob&Key=&ok=j&index=6"));
    QVERIFY(ok.body.contains("OK"));

    // Each AckCode call is logged with user, key, ok and index: ok=n is logged as not ok and ok=j
    // as ok.
    const QList<FarmCodeAck> acks = farm.codeAcks();
    QCOMPARE(acks.size(), 2);
    QCOMPARE(acks[0].user, QByteArray("bob"));
    QCOMPARE(acks[0].key, QByteArray());
    QVERIFY(!acks[0].ok);
    QCOMPARE(acks[0].index, 5);
    QVERIFY(acks[1].ok);
    QCOMPARE(acks[1].index, 6);

    // Another user gets a code page with an empty body.
    QCOMPARE(fetch(farm.url("/codes/getcode?u=eve")).body, QByteArray("<html><body></body></html>"));

    // Without a referer.
    FarmCodeService plain;
    plain.folder = "/plain/";
    plain.withReferer = false;
    farm.addCodeService(plain);
    const QByteArray body = fetch(farm.url("/plain/getcode?u=anyone")).body;
    QCOMPARE(body, "<html><body>index=1 url=\"" + farm.url("/plain/submit?code=1&url=!URL!").toLatin1() +
                       "\"</body></html>");
  }

  void chunkedAnswersAreFramed_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QByteArray>("wire");
    // Size 4 sends "abcd", "efgh" and then the 2 left-over bytes "ij"; each size is in hex before
    // its data, and a 0 chunk ends the body.
    QTest::newRow("in chunks of four")
        << QByteArray("abcdefghij") << 4 << QByteArray("4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n");
    // Chunk size 0 sends the whole body as one chunk; its 10 bytes give the hex size "a".
    QTest::newRow("one chunk") << QByteArray("abcdefghij") << 0 << QByteArray("a\r\nabcdefghij\r\n0\r\n\r\n");
    // An empty body is only the terminating 0 chunk.
    QTest::newRow("empty body") << QByteArray() << 0 << QByteArray("0\r\n\r\n");
  }
  void chunkedAnswersAreFramed() {
    QFETCH(QByteArray, body);
    QFETCH(int, chunkSize);
    EngineFarm farm;
    farm.on("/c", EngineFarm::chunked(body, chunkSize));
    const Raw raw = exchange(farm.port(), "GET /c HTTP/1.1\r\nHost: x\r\n\r\n",
                             [](const QByteArray& b) { return b.endsWith("0\r\n\r\n"); });
    QVERIFY(raw.bytes.contains("\r\nTransfer-Encoding: chunked\r\n"));
    QVERIFY(!raw.bytes.contains("Content-Length"));
    QTEST(bodyOf(raw.bytes), "wire");
    QVERIFY(!raw.closed);  // the connection stays open for the next request
  }

  void compressedAnswersInflateToThePage_data() {
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
  }
  void compressedAnswersInflateToThePage() {
    QFETCH(QByteArray, encoding);
    EngineFarm farm;
    const QByteArray page = EngineFarm::page("Add URL", QByteArray(3000, 'x'));
    farm.on("/z", EngineFarm::compressed(EngineFarm::html(page), encoding));
    farm.on("/broken", EngineFarm::brokenCompressed(page, encoding));
    farm.on("/zc", EngineFarm::compressed(EngineFarm::chunked(page, 100), encoding));
    // A compressed answer keeps Content-Length, so the exchange ends once the body has that many
    // bytes.
    const auto complete = [](const QByteArray& b) {
      const QRegularExpression re(QStringLiteral("Content-Length: (\\d+)"));
      const auto m = re.match(QString::fromLatin1(b));
      return m.hasMatch() && bodyOf(b).size() >= m.captured(1).toLongLong();
    };

    const Raw plain = exchange(farm.port(), "GET /z HTTP/1.1\r\nHost: x\r\n\r\n", complete);
    QVERIFY(plain.bytes.contains("\r\nContent-Encoding: " + encoding + "\r\n"));
    QByteArray out;
    // 3000 repeated bytes must compress to fewer bytes than the page.
    QVERIFY(bodyOf(plain.bytes).size() < page.size());
    QVERIFY(inflateAll(bodyOf(plain.bytes), out));
    QCOMPARE(out, page);

    const Raw broken = exchange(farm.port(), "GET /broken HTTP/1.1\r\nHost: x\r\n\r\n", complete);
    QVERIFY(broken.bytes.contains("\r\nContent-Encoding: " + encoding + "\r\n"));
    out.clear();
    // The broken answer still carries Content-Encoding, but its body must not inflate to its end.
    QVERIFY(!inflateAll(bodyOf(broken.bytes), out));

    // Compressed, then chunked on the way.
    const Raw chunked = exchange(farm.port(), "GET /zc HTTP/1.1\r\nHost: x\r\n\r\n",
                                 [](const QByteArray& b) { return b.endsWith("\r\n0\r\n\r\n"); });
    QVERIFY(chunked.bytes.contains("Transfer-Encoding: chunked"));
    QByteArray joined;
    QByteArray rest = bodyOf(chunked.bytes);
    // Strips the chunk framing: reads a hex size line, takes that many bytes, skips the CRLF after
    // them, and stops at the 0 chunk.
    while (true) {
      const qsizetype line = rest.indexOf("\r\n");
      const int size = rest.left(line).toInt(nullptr, 16);
      if (size == 0) break;
      joined += rest.mid(line + 2, size);
      rest = rest.mid(line + 2 + size + 2);
    }
    out.clear();
    QVERIFY(inflateAll(joined, out));
    QCOMPARE(out, page);
  }

  // A bomb is a small gzip body that inflates to the size asked for.
  void bombsAreSmallAndInflateHuge() {
    EngineFarm farm;
    constexpr qint64 inflated = 30'000'000;
    const FarmResponse bomb = EngineFarm::bomb(inflated);
    // 30,000,000 / 500 gives a limit of 60,000 bytes on the wire.
    QVERIFY2(bomb.body.size() < inflated / 500, qPrintable(QString::number(bomb.body.size())));
    QByteArray unused;
    qint64 count = 0;
    // The output is only counted, so 30 MB are never held in memory.
    QVERIFY(inflateAll(bomb.body, unused, &count));
    QCOMPARE(count, inflated);
    farm.on("/bomb", bomb);
    const Raw raw = exchange(farm.port(), "GET /bomb HTTP/1.1\r\nHost: x\r\n\r\n",
                             [&](const QByteArray& b) { return bodyOf(b).size() >= bomb.body.size(); });
    QVERIFY(raw.bytes.contains("Content-Length: " + QByteArray::number(bomb.body.size()) + "\r\n"));
    QVERIFY(raw.bytes.contains("Content-Encoding: gzip\r\n"));
    QCOMPARE(bodyOf(raw.bytes), bomb.body);
    // The third argument makes the bomb chunked.
    QVERIFY(EngineFarm::bomb(1'000'000, "deflate", true).chunked);
  }

  void closingAfterEachAnswer() {
    EngineFarm farm;
    farm.on("/a", EngineFarm::html("first"));
    farm.on("/b", EngineFarm::html("second"));
    farm.setCloseAfterEachAnswer(true);
    // Two requests at once: the farm answers the first, says nothing of
    // closing, closes, and never reads the second.
    const Raw raw =
        exchange(farm.port(), "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n");
    // The farm closed the connection after its first answer.
    QVERIFY(raw.closed);
    QVERIFY(raw.bytes.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(raw.bytes.endsWith("\r\n\r\nfirst"));
    QVERIFY(!raw.bytes.contains("Connection: close"));
    // Only /a was read and logged; /b, sent on the same connection, never was.
    QCOMPARE(farm.count(), 1);

    // Through the client every request gets its answer, each over a
    // connection of its own.
    QCOMPARE(fetch(farm.url("/a")).body, QByteArray("first"));
    QCOMPARE(fetch(farm.url("/b")).body, QByteArray("second"));
    QCOMPARE(farm.requestsTo("/b").size(), 1);
    // The raw exchange plus one connection for each of the two fetches, since the farm closed
    // after every answer.
    QCOMPARE(farm.connectionsAccepted(), 3);

    // One answer alone can close too.
    farm.setCloseAfterEachAnswer(false);
    FarmResponse once = EngineFarm::html("once");
    // closeAfter closes after this one answer even though the farm-wide setting is off.
    once.closeAfter = true;
    farm.on("/once", once);
    const Raw single = exchange(farm.port(), "GET /once HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(single.closed);
    QVERIFY(single.bytes.endsWith("once"));
  }

  void statusGoesOutWithThreeDigits() {
    EngineFarm farm;
    FarmResponse zero = EngineFarm::html("zero");
    zero.status = 0;
    zero.reason = "OK";
    farm.on("/zero", zero);
    const Raw raw = exchange(farm.port(), "GET /zero HTTP/1.1\r\nHost: x\r\n\r\n",
                             [](const QByteArray& b) { return b.endsWith("zero"); });
    // A status of 0 is written zero-padded as "000".
    QVERIFY(raw.bytes.startsWith("HTTP/1.1 000 OK\r\n"));
  }

  void enginesSetAndExpectSeveralCookies() {
    EngineFarm farm;
    FarmEngine e;
    e.name = "jar";
    e.setCookie = "session=ab+c/1==; Path=/; HttpOnly";
    // setCookie and every entry of setCookies each go out as a Set-Cookie header of their own, in
    // that order.
    e.setCookies = {"lang=de; Max-Age=3600", "theme=dark; path=/jar"};
    e.expectCookie = "session=ab+c/1==";
    e.expectCookies = {"lang=de", "theme=dark"};
    farm.addEngine(e);
    const Fetched page = fetch(farm.url(e.addUrlPath()));
    QCOMPARE(page.cookies, QList<QByteArray>({"session=ab+c/1==; Path=/; HttpOnly", "lang=de; Max-Age=3600",
                                              "theme=dark; path=/jar"}));
    // Every pair must come back; one missing is a refusal.
    QVERIFY(fetch(farm.url(e.submitPath()), "url=x", "session=ab+c/1==; lang=de; theme=dark")
                .body.contains(e.successText));
    QVERIFY(fetch(farm.url(e.submitPath()), "url=x", "session=ab+c/1==; theme=dark")
                .body.contains(e.failureText));
    // cookies() splits the request's Cookie header into its pairs; lang=de is missing, hence the
    // refusal.
    QCOMPARE(farm.last().cookies(), QList<QByteArray>({"session=ab+c/1==", "theme=dark"}));
  }

  void requestSignalAndWaiting() {
    EngineFarm farm;
    farm.on("/x", EngineFarm::html("x"));
    QSignalSpy spy(&farm, &EngineFarm::requestReceived);
    THttpCli cli;
    cli.setUrl(farm.url("/x"));
    cli.getAsync();
    QVERIFY(farm.waitForRequests(1));
    QCOMPARE(spy.size(), 1);
    // requestReceived carries the logged FarmRequest as its first argument.
    QCOMPARE(spy.first().first().value<FarmRequest>().path, QByteArray("/x"));
    // With only one request logged, waiting 100 ms for two gives false.
    QVERIFY(!farm.waitForRequests(2, 100));
  }
};

QTEST_GUILESS_MAIN(TestEngineFarm)
#include "tst_enginefarm.moc"
