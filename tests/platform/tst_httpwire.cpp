// Hostile answers on the wire: a server on 127.0.0.1 that writes raw bytes
// (endless headers, broken framing, doubled fields, resets, silence) and the
// client's answer to each, on its own connection (the direct path) and over
// the network layer's shared connections, with the memory the test process
// needed for it.

#include <sys/socket.h>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include "HttpCli.h"

namespace {

// One thing the server does on a connection after reading its request.
struct WireStep {
  enum Kind { Send, Flood, Pause, Reset, Close } kind = Send;
  QByteArray bytes;  // Send: the bytes ("@PORT@" stands for the server's port); Flood: the unit
  qint64 total = 0;  // Flood: how many bytes of units in all
  int ms = 0;        // Pause
};
// What the server does, step by step; a wire that ends without Close or
// Reset keeps the connection open and reads the next request on it.
using Wire = QList<WireStep>;
// The wire for each request path.
using Routes = QHash<QByteArray, Wire>;

WireStep send(const QByteArray& bytes) {
  return {WireStep::Send, bytes, 0, 0};
}
WireStep flood(const QByteArray& unit, qint64 total) {
  return {WireStep::Flood, unit, total, 0};
}
WireStep pause(int ms) {
  return {WireStep::Pause, {}, 0, ms};
}
WireStep resetConnection() {
  return {WireStep::Reset, {}, 0, 0};
}
WireStep closeConnection() {
  return {WireStep::Close, {}, 0, 0};
}

struct WireRequest {
  QByteArray method;
  QByteArray target;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  QByteArray path() const {
    return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
  }
  bool has(const QByteArray& name) const {
    for (const auto& h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
  QByteArray header(const QByteArray& name) const {
    for (const auto& h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
  }
};

// An HTTP server on 127.0.0.1 that answers each request with the raw bytes
// of its route's wire (a path without a route gets a connection closed at
// once), and logs every request.
class WireServer : public QObject {
 public:
  WireServer() {
    connect(&m_server, &QTcpServer::newConnection, this, &WireServer::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("The wire server cannot listen");
  }
  ~WireServer() override {
    for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
      it.key()->disconnect(this);
      it.key()->abort();
    }
  }

  void on(const QByteArray& path, const Wire& wire) { m_routes[path] = wire; }
  QString url(const QByteArray& path, const QString& host = QStringLiteral("127.0.0.1")) const {
    return QStringLiteral("http://%1:%2").arg(host).arg(m_server.serverPort()) + QString::fromLatin1(path);
  }
  int connections() const { return m_accepted; }
  // Bytes of units the floods of all connections wrote.
  qint64 flooded() const { return m_flooded; }

  QList<WireRequest> requests;

 private:
  struct Conn {
    QByteArray in;
    Wire wire;
    int step = 0;
    qint64 flooded = 0;
    bool playing = false;
    bool waiting = false;
  };

  void accept() {
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
      ++m_accepted;
      m_conns.insert(s, Conn{});
      connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
      connect(s, &QTcpSocket::bytesWritten, this, [this, s] { play(s); });
      connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
      connect(s, &QTcpSocket::errorOccurred, this, [this, s] { drop(s); });
    }
  }

  void drop(QTcpSocket* s) {
    if (!m_conns.remove(s)) return;
    s->disconnect(this);
    s->deleteLater();
  }

  void read(QTcpSocket* s) {
    auto it = m_conns.find(s);
    if (it == m_conns.end()) return;
    it->in += s->readAll();
    if (it->playing) return;
    const qsizetype end = it->in.indexOf("\r\n\r\n");
    if (end < 0) return;
    WireRequest r;
    const QList<QByteArray> lines = it->in.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines.at(i).trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    length = r.header("Content-Length").toLongLong();
    if (it->in.size() < end + 4 + length) return;
    r.body = it->in.mid(end + 4, length);
    it->in.remove(0, end + 4 + length);
    requests.append(r);
    it->wire = m_routes.value(r.path(), Wire{closeConnection()});
    it->step = 0;
    it->flooded = 0;
    it->playing = true;
    play(s);
  }

  void play(QTcpSocket* s) {
    while (true) {
      auto it = m_conns.find(s);
      if (it == m_conns.end() || !it->playing || it->waiting) return;
      if (it->step >= it->wire.size()) {
        // Played: the connection serves its next request.
        it->playing = false;
        if (!it->in.isEmpty()) read(s);
        return;
      }
      const WireStep step = it->wire.at(it->step);
      switch (step.kind) {
        case WireStep::Send: {
          QByteArray bytes = step.bytes;
          bytes.replace("@PORT@", QByteArray::number(m_server.serverPort()));
          s->write(bytes);
          ++it->step;
          continue;
        }
        case WireStep::Flood:
          // A little at a time, as the client takes it.
          while (it->flooded < step.total && s->bytesToWrite() < 256 * 1024) {
            s->write(step.bytes);
            it->flooded += step.bytes.size();
            m_flooded += step.bytes.size();
          }
          if (it->flooded < step.total) return;
          it->flooded = 0;
          ++it->step;
          continue;
        case WireStep::Pause: {
          it->waiting = true;
          ++it->step;
          QPointer<QTcpSocket> guard(s);
          QTimer::singleShot(step.ms, this, [this, guard] {
            if (!guard) return;
            auto again = m_conns.find(guard.data());
            if (again == m_conns.end()) return;
            again->waiting = false;
            play(guard.data());
          });
          return;
        }
        case WireStep::Reset: {
          s->flush();
          // Closing with a zero linger time sends a reset, not an end.
          const linger off{1, 0};
          ::setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
          m_conns.remove(s);
          s->disconnect(this);
          s->abort();
          s->deleteLater();
          return;
        }
        case WireStep::Close:
          m_conns.remove(s);
          s->disconnect(this);
          s->disconnectFromHost();
          connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
          return;
      }
    }
  }

  QTcpServer m_server;
  Routes m_routes;
  QHash<QTcpSocket*, Conn> m_conns;
  int m_accepted = 0;
  qint64 m_flooded = 0;
};

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 memoryFigure(const QByteArray& key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key + ':'))
      return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Resets the process's peak resident size to its current one.
bool resetPeakMemory() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

constexpr qint64 MB = 1024 * 1024;
// The most the test process may grow while it takes one hostile answer. The
// floods below send 160 MB; a client that keeps them grows by at least that.
constexpr qint64 MemoryBound = 48 * MB;
constexpr qint64 FloodSize = 160 * MB;

// What the client saw of the relocation's request.
enum Credentials { AnyCredentials, NoCredentials, CallersCredentials, JarsCookie };

QByteArray chunk(const QByteArray& data) {
  return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

}  // namespace

Q_DECLARE_METATYPE(Routes)

class TestHttpWire : public QObject {
  Q_OBJECT
 private slots:
  // Each row: the server's wire for "/start" (and further paths), which way
  // the request goes, and what the client must make of it.
  void hostileAnswers_data() {
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("timeoutMs");  // the client's time-out; 0: its default
    QTest::addColumn<bool>("jar");       // a handler gives the relocation's host a cookie of its own
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");         // null: not compared
    QTest::addColumn<QByteArray>("contentType");  // null: not compared
    QTest::addColumn<QByteArray>("lastPath");     // of the last request the server saw; null: not compared
    QTest::addColumn<int>("requests");            // the server saw that many; -1: not compared
    QTest::addColumn<int>("credentials");         // Credentials of the last request

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray closing = "Connection: close\r\n";
    const QByteArray page = "<html>fine</html>";
    const QByteArray whole = ok + closing + "Content-Length: 17\r\n\r\n" + page;
    const int badHeader = THttpCli::ErrBadHeader;
    const int protocol = THttpCli::ErrNetwork;
    const int closed = THttpCli::ErrConnectionClosed;
    const int timedOut = THttpCli::ErrTimedOut;

    // A row, and where the network layer's way differs from it.
    struct Row {
      const char* name;
      Routes routes;
      int error = THttpCli::NoError;
      int status = 200;
      QByteArray body = {};
      bool direct = true;  // run on a connection of its own
      bool qt = true;      // run over the network layer
      QByteArray contentType = {};
      QByteArray lastPath = {};
      int requests = -1;
      int credentials = AnyCredentials;
      bool post = false;
      int timeoutMs = 0;
      bool jar = false;
      int qtError = -1;  // -1: as error
      int qtStatus = -1;
      int qtTimeoutMs = -1;
    };
    const QByteArray found = "HTTP/1.1 302 Found\r\n" + closing;
    const QByteArray chunkedHeader = ok + closing + "Transfer-Encoding: chunked\r\n\r\n";
    const QList<Row> rows = {
        // 1: the header is bounded, whatever makes it long. The network layer
        // reads a header without a bound and counts its bytes as nothing
        // received: there the client's time-out ends it.
        {.name = "header of endless folded lines",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\nX-Fold: a\r\n"),
                      flood(" " + QByteArray(998, 'b') + "\r\n", FloodSize), send("\r\n" + page),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .qtError = timedOut,
         .qtTimeoutMs = 3000},
        // (The network layer takes the first interim answer for the answer,
        // see the early hint below, and never reads the rest.)
        {.name = "header of endless interim answers",
         .routes = {{"/start",
                     {flood("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n", FloodSize),
                      send(whole), closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .qt = false},
        {.name = "header of few but long fields",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\n"),
                      flood("X-Long: " + QByteArray(30000, 'c') + "\r\n", 10 * 30010), send("\r\n" + page),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .qtStatus = 200},
        // 2: Transfer-Encoding as the standard reads it.
        {.name = "chunked, then identity in a second field",
         .routes = {{"/start",
                     {send(ok + closing +
                           "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunk(page) +
                           "0\r\n\r\n"),
                      closeConnection()}}},
         .error = badHeader},
        {.name = "a coding named like chunked",
         .routes = {{"/start",
                     {send(ok + closing + "Transfer-Encoding: xchunked\r\n\r\n" + chunk(page) + "0\r\n\r\n"),
                      closeConnection()}}},
         .error = badHeader},
        {.name = "chunked not the last coding",
         .routes = {{"/start",
                     {send(ok + closing + "Transfer-Encoding: chunked, gzip\r\n\r\n" + chunk(page) +
                           "0\r\n\r\n"),
                      closeConnection()}}},
         .error = badHeader},
        {.name = "chunked in capitals, after identity, with a length",
         .routes = {{"/start",
                     {send(ok + closing +
                           "Content-Length: 3\r\nTransfer-Encoding: identity, Chunked\r\n\r\n" + chunk(page) +
                           "0\r\n\r\n"),
                      closeConnection()}}},
         .body = page},
        // 3: the chunk framing is checked (over the network layer the chunks
        // are the network layer's own business).
        {.name = "a chunk longer than declared",
         .routes = {{"/start", {send(chunkedHeader + "5\r\nhello123\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol,
         .qt = false},
        {.name = "a chunk without its line break",
         .routes = {{"/start",
                     {send(chunkedHeader + "5\r\nhello5\r\nworld\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol,
         .qt = false},
        {.name = "a trailer that does not end",
         .routes = {{"/start",
                     {send(chunkedHeader + chunk(page) + "0\r\n"),
                      flood("X-Trailer: " + QByteArray(1000, 't') + "\r\n", FloodSize), send("\r\n"),
                      closeConnection()}}},
         .error = protocol,
         .qt = false},
        // 4: one Location, one value for fields that cannot be a list.
        {.name = "two Location fields",
         .routes = {{"/start",
                     {send(found + "Location: /landing\r\nLocation: /evil\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/landing", {send(whole), closeConnection()}},
                    {"/evil", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/evil",
         .requests = 2},
        {.name = "two Content-Type fields",
         .routes =
             {{"/start",
               {send(ok + closing + "Content-Type: text/html; charset=utf-8\r\n" +
                     "Content-Type: text/html; charset=\"windows-1252,x\"\r\nContent-Length: 17\r\n\r\n" +
                     page),
                closeConnection()}}},
         .body = page,
         .contentType = "text/html; charset=\"windows-1252,x\""},
        {.name = "two Content-Length fields that differ",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\nContent-Length: 5\r\n\r\n" + page),
                      closeConnection()}}},
         .error = badHeader},
        {.name = "two Content-Length fields that agree",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\nContent-Length: 17\r\n\r\n" + page),
                      closeConnection()}}},
         .body = page},
        // 5: a reset is not an end (the network layer cannot tell them apart).
        {.name = "a reset in a body that ends at close",
         .routes = {{"/start", {send(ok + closing + "\r\n" + page), pause(200), resetConnection()}}},
         .error = closed,
         .qt = false},
        {.name = "a close after a body that ends at close",
         .routes = {{"/start", {send(ok + closing + "\r\n" + page), pause(200), closeConnection()}}},
         .body = page},
        // 6: no credentials to another host; the jar decides what it gets.
        {.name = "relocation to another host",
         .routes = {{"/start",
                     {send(found + "Location: http://0.0.0.0:@PORT@/next\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = NoCredentials},
        {.name = "relocation to another host with the jar's cookie",
         .routes = {{"/start",
                     {send(found + "Location: http://0.0.0.0:@PORT@/next\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = JarsCookie,
         .jar = true},
        {.name = "relocation on the same host",
         .routes = {{"/start",
                     {send(found + "Location: /next\r\nContent-Length: 0\r\n\r\n"), closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = CallersCredentials},
        // 7: a silent server ends the request by itself.
        {.name = "a server that says nothing",
         .routes = {{"/start", {}}},
         .error = timedOut,
         .status = 0,
         .timeoutMs = 400},
        {.name = "a server that falls silent in the header",
         .routes = {{"/start", {send(ok + "Content-Length: 17\r\n")}}},
         .error = timedOut,
         .status = 0,
         .timeoutMs = 400},
        {.name = "a server that falls silent in the body",
         .routes = {{"/start", {send(ok + "Content-Length: 17\r\n\r\n<html>")}}},
         .error = timedOut,
         .timeoutMs = 400},
        {.name = "a server that trickles slower than the time-out",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\n\r\n<ht"), pause(300), send("ml>fi"),
                      pause(300), send("ne</html>"), closeConnection()}}},
         .body = page,
         .timeoutMs = 1500},
        // What works today on a connection of its own (the network layer
        // takes the hint for the answer, waits for ever on bare line feeds,
        // takes any chunk size and sends the POST again).
        {.name = "an early hint before the answer",
         .routes = {{"/start",
                     {send("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" + whole),
                      closeConnection()}}},
         .body = page,
         .qt = false},
        {.name = "chunks with bare line feeds",
         .routes = {{"/start",
                     {send(ok + closing + "Transfer-Encoding: chunked\n\n5\nhello\n0\n\n"),
                      closeConnection()}}},
         .body = "hello",
         .qt = false},
        {.name = "a chunk size that is no number",
         .routes = {{"/start", {send(chunkedHeader + "zz\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol,
         .qt = false},
        {.name = "a negative chunk size",
         .routes = {{"/start", {send(chunkedHeader + "-5\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol,
         .qt = false},
        {.name = "a POST the server drops unanswered",
         .routes = {{"/start", {pause(100), closeConnection()}}},
         .error = closed,
         .status = 0,
         .qt = false,
         .lastPath = "/start",
         .requests = 1,
         .post = true},
    };
    for (const Row& row : rows) {
      for (const bool direct : {true, false}) {
        if (direct ? !row.direct : !row.qt) continue;
        QTest::newRow(qPrintable(QString::fromLatin1(row.name) +
                                 (direct ? QStringLiteral(" (direct)") : QStringLiteral(" (network layer)"))))
            << row.routes << direct << row.post
            << (!direct && row.qtTimeoutMs >= 0 ? row.qtTimeoutMs : row.timeoutMs) << row.jar
            << (!direct && row.qtError >= 0 ? row.qtError : row.error)
            << (!direct && row.qtStatus >= 0 ? row.qtStatus : row.status) << row.body << row.contentType
            << row.lastPath << row.requests << row.credentials;
      }
    }
  }

  void hostileAnswers() {
    QFETCH(Routes, routes);
    QFETCH(bool, direct);
    QFETCH(bool, post);
    QFETCH(int, timeoutMs);
    QFETCH(bool, jar);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, lastPath);
    QFETCH(int, requests);
    QFETCH(int, credentials);

    WireServer server;
    for (auto it = routes.cbegin(); it != routes.cend(); ++it) server.on(it.key(), it.value());
    THttpCli cli;
    // A connection of its own goes the direct way; a shared one through the
    // network layer.
    cli.setKeepAlive(!direct);
    if (timeoutMs > 0) cli.setTimeout(timeoutMs);
    cli.setCookie(QStringLiteral("SID=caller"));
    cli.setReferrer(QStringLiteral("http://127.0.0.1/from.html"));
    QBuffer sendStream;
    sendStream.setData("url=http%3A%2F%2Fsite.example%2F");
    sendStream.open(QIODevice::ReadOnly);
    cli.setSendStream(&sendStream);
    if (jar)
      connect(&cli, &THttpCli::locationChange, &cli,
              [&cli] { cli.setCookie(QStringLiteral("JAR=new-host")); });
    QByteArray received;
    connect(&cli, &THttpCli::documentData, &cli, [&received](const QByteArray& block) { received += block; });
    QList<int> done;
    connect(&cli, &THttpCli::requestDone, &cli, [&done](int, int e) { done.append(e); });

    // The peak of the process's resident size, from here on; sampled as
    // well, for kernels that cannot reset the peak.
    const bool peakReset = resetPeakMemory();
    const qint64 before = memoryFigure("VmRSS");
    qint64 sampled = before;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, &sampler,
            [&sampled] { sampled = qMax(sampled, memoryFigure("VmRSS")); });
    sampler.start(5);

    cli.setUrl(server.url("/start"));
    post ? cli.postAsync() : cli.getAsync();
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 60000);
    sampler.stop();
    const qint64 peak = qMax(sampled, peakReset ? memoryFigure("VmHWM") : 0);

    qInfo("The process grew by %lld KB; the server flooded %lld MB.", (peak - before) / 1024,
          server.flooded() / MB);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first(), error);
    QCOMPARE(cli.statusCode(), status);
    if (!body.isNull()) QCOMPARE(received, body);
    if (!contentType.isNull()) QCOMPARE(cli.responseHeader("Content-Type"), contentType);
    if (!lastPath.isNull()) QCOMPARE(server.requests.last().path(), lastPath);
    if (requests >= 0) {
      // Nothing more comes later.
      QTest::qWait(300);
      QCOMPARE(server.requests.size(), requests);
    }
    const WireRequest last = server.requests.isEmpty() ? WireRequest{} : server.requests.last();
    switch (credentials) {
      case NoCredentials:
        QVERIFY(!last.has("Cookie"));
        QVERIFY(!last.has("Referer"));
        QVERIFY(!last.has("Authorization"));
        break;
      case CallersCredentials:
        QCOMPARE(last.header("Cookie"), QByteArray("SID=caller"));
        QCOMPARE(last.header("Referer"), QByteArray("http://127.0.0.1/from.html"));
        break;
      case JarsCookie:
        QCOMPARE(last.header("Cookie"), QByteArray("JAR=new-host"));
        QVERIFY(!last.has("Referer"));
        break;
      default:
        break;
    }
    QVERIFY2(peak - before < MemoryBound, qPrintable(QStringLiteral("grew by %1 MB (%2 MB flooded)")
                                                         .arg((peak - before) / MB)
                                                         .arg(server.flooded() / MB)));
    QVERIFY(cli.isReady());
  }
};

QTEST_GUILESS_MAIN(TestHttpWire)
#include "tst_httpwire.moc"
