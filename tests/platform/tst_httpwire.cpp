// Hostile answers on the wire: a server on 127.0.0.1 that writes raw bytes
// (endless headers, broken framing, doubled fields, bad numbers, resets,
// silence) and the client's verdict on each, the same on every way a
// request goes: on a connection that asks to be closed (the run's channels),
// on one that does not (the update centre, the meta import, the connection
// test, the wizard), over https and through a proxy; with the memory the
// test process needed for it and the German text the user reads.

#include <zlib.h>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "EngineFarm.h"
#include "HttpCli.h"
#include "TlsTunnel.h"
#include "WireServer.h"

namespace {

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 memoryFigure(const QByteArray& key) {
  // Reads the whole status file and scans its lines. The kernel gives these figures in kB, so a
  // line "VmRSS:   51200 kB" yields the token 51200, and 51200 * 1024 = 52428800 bytes. Returns -1
  // when the file cannot be opened or when no line carries the key.
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key + ':'))
      return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Resets the process's peak resident size to its current one.
bool resetPeakMemory() {
  // Writing "5" to clear_refs asks a Linux kernel to set VmHWM back to the current resident size.
  // The result is false if the file cannot be opened or the single byte is not written, and the
  // caller then relies on sampling alone.
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// 1048576 bytes; the bounds below and the log and failure texts divide by it.
constexpr qint64 MB = 1024 * 1024;
// The most the test process may grow while it takes one hostile answer. The
// floods below send 160 MB; a client that keeps them grows by at least that.
constexpr qint64 MemoryBound = 48 * MB;
// 167772160 bytes per flood, more than three times MemoryBound, so a client that buffers a flood
// misses the bound by a wide margin rather than by noise.
constexpr qint64 FloodSize = 160 * MB;

// What the client saw of the relocation's request.
enum Credentials { AnyCredentials, NoCredentials, CallersCredentials, JarsCookie };

// The ways a request goes.
enum Way {
  // Each value is a single bit, so a row's ways field can hold any set of them; the data function
  // expands a row into one test row per bit that is set.
  Closing = 1,    // "Connection: close", straight to the server: the run's channels
  KeptAlive = 2,  // without it: the update centre, meta import, connection test, wizard
  Tls = 4,        // over https
  Proxied = 8,    // plain http through the proxy of the settings
  // EveryWay is 15 and is the default of a row. A row drops a way by masking, e.g. EveryWay & ~Tls
  // leaves 11: closing, kept alive and proxy.
  EveryWay = Closing | KeptAlive | Tls | Proxied,
};

// Takes one Way bit and gives the suffix for the test row's name. Every value other than the first
// three, Proxied included, falls to "proxy".
QString wayName(int way) {
  switch (way) {
    case Closing:
      return QStringLiteral("closing");
    case KeptAlive:
      return QStringLiteral("kept alive");
    case Tls:
      return QStringLiteral("https");
    default:
      return QStringLiteral("proxy");
  }
}

// A zlib stream of a page, whose first chunk holds one byte of it.
QByteArray zlibOf(const QByteArray& data) {
  // compressBound gives the largest size the zlib stream can reach for this input, so the buffer
  // is big enough for compress. compress writes the stream and sets size to the number of bytes it
  // used.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
           static_cast<uLong>(data.size()));
  // Cutting to that size leaves only the stream. Callers split it freely, e.g. left(1) and mid(1)
  // for a first chunk of one byte.
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

// An HTTP proxy on 127.0.0.1 that takes CONNECT only, as a proxy passes
// https: it answers "200 Connection established" and passes the bytes to a
// port on 127.0.0.1, whatever host the request names.
class ConnectProxy : public QObject {
 public:
  // Each accepted connection gets two sockets: outer, the client's, and inner, which leads to the
  // target port. inner is a child of outer, so it is destroyed together with outer.
  explicit ConnectProxy(quint16 target) : m_target(target) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      // Loops until nextPendingConnection returns null, since one newConnection signal can stand
      // for several waiting connections.
      while (QTcpSocket* outer = m_server.nextPendingConnection()) {
        auto* inner = new QTcpSocket(outer);
        // head and open are shared by the lambdas of one connection and live as long as any lambda
        // that holds them.
        auto head = std::make_shared<QByteArray>();
        auto open = std::make_shared<bool>(false);
        // A QPointer becomes null once its socket is destroyed, so a signal arriving after
        // deleteLater finds it empty and the lambdas return.
        QPointer<QTcpSocket> o(outer), i(inner);
        connect(outer, &QTcpSocket::readyRead, outer, [this, o, i, head, open] {
          if (!o || !i) return;
          // Once the tunnel is open, every byte from the client goes to the target unchanged.
          if (*open) {
            i->write(o->readAll());
            return;
          }
          *head += o->readAll();
          // Until the request's head ends with a blank line ("\r\n\r\n"), bytes are only
          // collected, so a head split over several reads is joined here first.
          const qsizetype end = head->indexOf("\r\n\r\n");
          if (end < 0) return;
          // Records the request line, the text before the first line break, e.g. "CONNECT
          // host:port HTTP/1.1"; the test checks its method and its authority.
          requests << head->left(head->indexOf("\r\n"));
          *open = true;
          // Bytes after the head already belong to the tunnel (end + 4 skips the blank line), e.g.
          // a TLS hello sent in the same packet. They are held until the target has connected.
          const QByteArray rest = head->mid(end + 4);
          i->connectToHost(QHostAddress::LocalHost, m_target);
          connect(i, &QTcpSocket::connected, o, [o, i, rest] {
            if (!o || !i) return;
            // The client hears 200 only after the target has accepted, and the held bytes then
            // follow to the target.
            o->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!rest.isEmpty()) i->write(rest);
          });
        });
        // Bytes from the target go back to the client as they arrive.
        connect(inner, &QTcpSocket::readyRead, outer, [o, i] {
          if (o && i) o->write(i->readAll());
        });
        // A close on either side closes the other. When the client's side closes, its socket is
        // deleted later, and the inner socket goes with it.
        connect(inner, &QTcpSocket::disconnected, outer, [o] {
          if (o) o->disconnectFromHost();
        });
        connect(outer, &QTcpSocket::disconnected, outer, [o, i] {
          if (i) i->disconnectFromHost();
          if (o) o->deleteLater();
        });
      }
    });
    // Port 0 lets the system pick a free port, which port() reads back. A proxy that cannot listen
    // ends the whole test run.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("The proxy cannot listen");
  }
  quint16 port() const { return m_server.serverPort(); }
  // The request lines seen, in order of arrival: one for each connection whose head was complete.
  QList<QByteArray> requests;

 private:
  QTcpServer m_server;
  quint16 m_target;
};

}  // namespace

// Registers the wire types with the meta-type system, which QTest::addColumn and QFETCH need for
// data columns of these types.
Q_DECLARE_METATYPE(Routes)
Q_DECLARE_METATYPE(Wire)

class TestHttpWire : public QObject {
  Q_OBJECT
 private:
  // Made once for the whole run and used by every TlsTunnel here, except the one in
  // httpsThroughAProxy, which makes a certificate for its own host name.
  TestCertificate m_certificate;
  // While this is set, the certificate is trusted; failuresSayInGerman drops it for its untrusted
  // row and sets it again afterwards.
  std::unique_ptr<TrustCertificate> m_trust;

 private slots:
  void initTestCase() {
    m_certificate = TestCertificate::make();
    // A null certificate stops the run here, before any test needs it.
    QVERIFY(!m_certificate.isNull());
    m_trust = std::make_unique<TrustCertificate>(m_certificate.certificate);
  }
  // Dropped at the end so the trust does not outlast the tests.
  void cleanupTestCase() { m_trust.reset(); }

  // Each row: the server's wire for "/start" (and further paths), and what
  // the client must make of it, one verdict for every way the row runs.
  void hostileAnswers_data() {
    // hostileAnswers fetches these columns by name; the rows below stream their values in this
    // same order.
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("timeoutMs");  // the client's time-out; 0: its default
    QTest::addColumn<bool>("jar");       // a handler gives the relocation's host a cookie of its own
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");         // null: not compared
    QTest::addColumn<QByteArray>("contentType");  // null: not compared
    QTest::addColumn<QByteArray>("lastPath");     // of the last request the servers saw; null: not compared
    QTest::addColumn<int>("requests");            // the servers saw that many; -1: not compared
    QTest::addColumn<int>("credentials");         // Credentials of the last request
    QTest::addColumn<QString>("text");            // the error's text; null: not compared

    // The building blocks of the wires. whole is a complete answer whose length field, 17, matches
    // "<html>fine</html>", which has 17 characters.
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray closing = "Connection: close\r\n";
    const QByteArray page = "<html>fine</html>";
    const QByteArray whole = ok + closing + "Content-Length: 17\r\n\r\n" + page;
    // The error codes are held as int, the type of the column and of requestDone's second
    // argument.
    const int badHeader = THttpCli::ErrBadHeader;
    const int protocol = THttpCli::ErrNetwork;
    const int closed = THttpCli::ErrConnectionClosed;
    const int timedOut = THttpCli::ErrTimedOut;
    const int badContent = THttpCli::ErrBadContent;

    // A row holds the wire and its verdict. The defaults are: no error, status 200, nothing
    // compared unless set, and all four ways. Designated initializers name only what differs.
    struct Row {
      const char* name;
      Routes routes;
      int error = THttpCli::NoError;
      // 200 is the default because most framing errors come after the status line was accepted;
      // rows that fail inside the header set status 0.
      int status = 200;
      // {} leaves a null QByteArray, which means "not compared"; a row that expected an empty body
      // would need a non-null empty array.
      QByteArray body = {};
      QString text = {};
      QByteArray contentType = {};
      QByteArray lastPath = {};
      // -1 skips both the request count and the wait that comes before it.
      int requests = -1;
      int credentials = AnyCredentials;
      // A mask of Way bits; each bit that is set gives one test row.
      int ways = EveryWay;
      bool post = false;
      // 0 keeps the client's own time-out.
      int timeoutMs = 0;
      bool jar = false;
    };
    // found is a relocation status line with close. chunkedHeader opens a chunked body on a
    // closing connection, so the chunk rows add only their framing.
    const QByteArray found = "HTTP/1.1 302 Found\r\n" + closing;
    const QByteArray chunkedHeader = ok + closing + "Transfer-Encoding: chunked\r\n\r\n";
    // The chunk-size text with %1 left open; a row fills it with arg, e.g. "zz".
    const QByteArray badChunk = "Die Größenangabe eines Stücks der Antwort ist ungültig (%1).";
    // A real zlib stream, so the deflate rows test the client's reading and not the compressor.
    // The split row sends the stream's first byte alone, waits 150 ms and then sends the rest.
    const QByteArray zlibPage = zlibOf("<html>deflated page</html>");
    // In the long-field row, 10 * 30010 is ten lines of 8 + 30000 + 2 bytes, 300100 bytes in all.
    // That is above the 256 KB (262144 bytes) the texts name, though it is only ten fields. For
    // two Location fields the verdict follows the last one, /evil, in two requests. The relocation
    // rows expect the caller's credentials only on the same origin.
    const QList<Row> rows = {
        // The header is bounded, whatever makes it long.
        {.name = "header of endless folded lines",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\nX-Fold: a\r\n"),
                      flood(" " + QByteArray(998, 'b') + "\r\n", FloodSize), send("\r\n" + page),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .text = "Der Kopf der Antwort ist größer als 256 KB."},
        {.name = "header of endless interim answers",
         .routes = {{"/start",
                     {flood("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n", FloodSize),
                      send(whole), closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .text = "Der Kopf der Antwort ist größer als 256 KB."},
        {.name = "header of few but long fields",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\n"),
                      flood("X-Long: " + QByteArray(30000, 'c') + "\r\n", 10 * 30010), send("\r\n" + page),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0},
        {.name = "120 header fields",
         .routes = {{"/start",
                     {send(ok + closing +
                           [] {
                             // Builds X-Trace-0 to X-Trace-119, each one "X-Trace-n: 1", about 1.8
                             // KB in all: many fields in a small header, which the client must
                             // accept.
                             QByteArray fields;
                             for (int i = 0; i < 120; ++i)
                               fields += "X-Trace-" + QByteArray::number(i) + ": 1\r\n";
                             return fields;
                           }() +
                           "Content-Length: 17\r\n\r\n" + page),
                      closeConnection()}}},
         .body = page},
        // An answer without any header field is an answer.
        {.name = "no header fields, HTTP/1.0, to the close",
         .routes = {{"/start", {send("HTTP/1.0 200 OK\r\n\r\nbody"), pause(100), closeConnection()}}},
         .body = "body"},
        {.name = "no header fields, HTTP/1.1, to the close",
         .routes = {{"/start", {send("HTTP/1.1 200 OK\r\n\r\nbody"), pause(100), closeConnection()}}},
         .body = "body"},
        // The status line.
        {.name = "status 2000",
         .routes = {{"/start",
                     {send("HTTP/1.1 2000 OK\r\n" + closing + "Content-Length: 5\r\n\r\nhello"),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .text = "Die Antwort beginnt nicht mit einer gültigen Statuszeile (HTTP/1.1 2000 OK)."},
        {.name = "status +200",
         .routes = {{"/start",
                     {send("HTTP/1.1 +200 OK\r\n" + closing + "Content-Length: 5\r\n\r\nhello"),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0},
        {.name = "status 000",
         .routes = {{"/start",
                     {send("HTTP/1.1 000 OK\r\n" + closing + "Content-Length: 5\r\n\r\nhello"),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0},
        {.name = "status without a reason",
         .routes = {{"/start",
                     {send("HTTP/1.1 200\r\n" + closing + "Content-Length: 5\r\n\r\nhello"),
                      closeConnection()}}},
         .body = "hello"},
        {.name = "an early hint before the answer",
         .routes = {{"/start",
                     {send("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" + whole),
                      closeConnection()}}},
         .body = page},
        // The fields.
        {.name = "NUL in a header value",
         .routes = {{"/start",
                     {send(ok + closing + "X-Note: a" + QByteArray(1, '\0') +
                           "b\r\nContent-Length: 5\r\n\r\nhello"),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .text = "Der Kopf der Antwort enthält ein Null-Byte."},
        {.name = "a header line without a colon",
         .routes = {{"/start",
                     {send(ok + closing + "Garbage line\r\nContent-Length: 5\r\n\r\nhello"),
                      closeConnection()}}},
         .error = badHeader,
         .status = 0,
         .text = "Eine Zeile im Kopf der Antwort ist kein Feld (Garbage line)."},
        {.name = "a blank between field name and colon",
         .routes = {{"/start",
                     {send(ok + "Content-Length : 5\r\n\r\nhelloEXTRA"), pause(200), closeConnection()}}},
         .body = "hello"},
        // Transfer-Encoding as the standard reads it.
        {.name = "chunked, then identity in a second field",
         .routes = {{"/start",
                     {send(ok + closing +
                           "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunk(page) +
                           "0\r\n\r\n"),
                      closeConnection()}}},
         .error = badHeader,
         .text = "Die Übertragungskodierung der Antwort (Transfer-Encoding: chunked, identity) kann nicht "
                 "gelesen "
                 "werden."},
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
        // Content-Length: decimal digits that agree.
        {.name = "two Content-Length fields that differ",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\nContent-Length: 5\r\n\r\n" + page),
                      closeConnection()}}},
         .error = badHeader,
         .text = "Die Antwort nennt mehrere Längen (Content-Length: 17, 5)."},
        {.name = "two Content-Length fields that agree",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Length: 17\r\nContent-Length: 17\r\n\r\n" + page),
                      closeConnection()}}},
         .body = page},
        {.name = "a length list that agrees, on a connection kept open",
         .routes = {{"/start", {send(ok + "Content-Length: 5, 5\r\n\r\nhelloEXTRA")}}},
         .body = "hello",
         .timeoutMs = 5000},
        {.name = "Content-Length abc",
         .routes = {{"/start", {send(ok + closing + "Content-Length: abc\r\n\r\nhello"), closeConnection()}}},
         .error = badHeader,
         .text = "Die Antwort nennt keine gültige Länge (Content-Length: abc)."},
        {.name = "Content-Length -5",
         .routes = {{"/start", {send(ok + closing + "Content-Length: -5\r\n\r\nhello"), closeConnection()}}},
         .error = badHeader},
        {.name = "Content-Length 5x",
         .routes = {{"/start", {send(ok + closing + "Content-Length: 5x\r\n\r\nhello"), closeConnection()}}},
         .error = badHeader},
        // The chunk framing.
        {.name = "a chunk longer than declared",
         .routes = {{"/start", {send(chunkedHeader + "5\r\nhello123\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol,
         .text = "Ein Stück der Antwort ist länger, als seine Größe sagt."},
        {.name = "a chunk without its line break",
         .routes = {{"/start",
                     {send(chunkedHeader + "5\r\nhello5\r\nworld\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol},
        {.name = "a trailer that does not end",
         .routes = {{"/start",
                     {send(chunkedHeader + chunk(page) + "0\r\n"),
                      flood("X-Trailer: " + QByteArray(1000, 't') + "\r\n", FloodSize), send("\r\n"),
                      closeConnection()}}},
         .error = protocol},
        {.name = "chunk size zz",
         .routes = {{"/start", {send(chunkedHeader + "zz\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol,
         .text = QString::fromUtf8(badChunk).arg("zz")},
        {.name = "chunk size -5",
         .routes = {{"/start", {send(chunkedHeader + "-5\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol},
        {.name = "chunk size overflowing",
         .routes = {{"/start",
                     {send(chunkedHeader + "FFFFFFFFFFFFFFFFFFFF\r\nhello\r\n0\r\n\r\n"),
                      closeConnection()}}},
         .error = protocol},
        {.name = "chunk size 0x5",
         .routes = {{"/start", {send(chunkedHeader + "0x5\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol},
        {.name = "chunk size +5",
         .routes = {{"/start", {send(chunkedHeader + "+5\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol},
        {.name = "chunk size in blanks",
         .routes = {{"/start", {send(chunkedHeader + "  5  \r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .error = protocol},
        {.name = "chunk size with a blank and an extension",
         .routes = {{"/start", {send(chunkedHeader + "5 ;name=x\r\nhello\r\n0\r\n\r\n"), closeConnection()}}},
         .body = "hello"},
        {.name = "chunks with bare line feeds",
         .routes = {{"/start",
                     {send(ok + closing + "Transfer-Encoding: chunked\n\n5\nhello\n0\n\n"),
                      closeConnection()}}},
         .body = "hello"},
        // The body's coding: zlib or bare deflate, as the stream's first two
        // bytes tell, however the server splits them.
        {.name = "zlib deflate whose first chunk is one byte",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           chunk(zlibPage.left(1))),
                      pause(150), send(chunk(zlibPage.mid(1)) + "0\r\n\r\n"), closeConnection()}}},
         .body = "<html>deflated page</html>"},
        {.name = "a deflate stream of one byte",
         .routes = {{"/start",
                     {send(ok + closing + "Content-Encoding: deflate\r\nContent-Length: 1\r\n\r\nx"),
                      closeConnection()}}},
         .error = badContent,
         .text = "Der komprimierte Inhalt der Antwort bricht ab."},
        // One Location, one value for fields that cannot be a list.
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
        // A reset is not an end (over TLS the socket layer cannot tell).
        {.name = "a reset in a body that ends at close",
         .routes = {{"/start", {send(ok + closing + "\r\n" + page), pause(200), resetConnection()}}},
         .error = closed,
         .text = "Der Server hat die Verbindung zurückgesetzt, bevor die Antwort vollständig war.",
         .ways = EveryWay & ~Tls},
        {.name = "a close after a body that ends at close",
         .routes = {{"/start", {send(ok + closing + "\r\n" + page), pause(200), closeConnection()}}},
         .body = page},
        // Credentials follow the origin: no credentials to another host, port
        // or scheme; the jar decides what that origin gets.
        {.name = "relocation to another host",
         .routes = {{"/start",
                     {send(found + "Location: http://0.0.0.0:@PORT@/next\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = NoCredentials,
         .ways = EveryWay & ~Tls},
        {.name = "relocation to another port of the same host",
         .routes = {{"/start",
                     {send(found +
                           "Location: http://127.0.0.1:@OTHERPORT@/next\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = NoCredentials,
         .ways = Closing | KeptAlive},
        {.name = "relocation from https to http",
         .routes = {{"/start",
                     {send(found + "Location: http://127.0.0.1:@PORT@/next\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = NoCredentials,
         .ways = Tls},
        {.name = "relocation to another host with the jar's cookie",
         .routes = {{"/start",
                     {send(found + "Location: http://0.0.0.0:@PORT@/next\r\nContent-Length: 0\r\n\r\n"),
                      closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = JarsCookie,
         .ways = EveryWay & ~Tls,
         .jar = true},
        {.name = "relocation on the same host",
         .routes = {{"/start",
                     {send(found + "Location: /next\r\nContent-Length: 0\r\n\r\n"), closeConnection()}},
                    {"/next", {send(whole), closeConnection()}}},
         .body = page,
         .lastPath = "/next",
         .requests = 2,
         .credentials = CallersCredentials},
        // A silent server ends the request by itself.
        {.name = "a server that says nothing",
         .routes = {{"/start", {}}},
         .error = timedOut,
         .status = 0,
         .text = "Der Server hat 0,4 Sekunden lang nichts gesendet.",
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
        // A POST goes out once.
        {.name = "a POST the server drops unanswered",
         .routes = {{"/start", {pause(100), closeConnection()}}},
         .error = closed,
         .status = 0,
         .text = "Der Server hat die Verbindung geschlossen, bevor die Antwort vollständig war.",
         .lastPath = "/start",
         .requests = 1,
         .post = true},
    };
    // Each row gives one test row per way in its mask, in the order closing, kept alive, https,
    // proxy. For example, "status 2000" becomes "status 2000 (closing)" through "status 2000
    // (proxy)", while a row whose ways is Tls gives only "(https)".
    for (const Row& row : rows) {
      for (const int way : {Closing, KeptAlive, Tls, Proxied}) {
        if (!(row.ways & way)) continue;
        QTest::newRow(qPrintable(QString::fromLatin1(row.name) + QStringLiteral(" (") + wayName(way) + u')'))
            << row.routes << way << row.post << row.timeoutMs << row.jar << row.error << row.status
            << row.body << row.contentType << row.lastPath << row.requests << row.credentials << row.text;
      }
    }
  }

  void hostileAnswers() {
    QFETCH(Routes, routes);
    QFETCH(int, way);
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
    QFETCH(QString, text);

    // Both servers take the same routes, so a relocation to @OTHERPORT@ reaches other, which
    // answers /next just as server would.
    WireServer server;
    WireServer other;
    // other's port is known only once it listens, so its placeholder is filled in before either
    // server takes the routes. routes is this row's fetched copy, so other rows are not touched.
    for (auto it = routes.begin(); it != routes.end(); ++it)
      for (WireStep& step : *it) step.bytes.replace("@OTHERPORT@", QByteArray::number(other.port()));
    server.on(routes);
    other.on(routes);
    // Built for every way but used only by the https way. It puts TLS with m_certificate in front
    // of server's port.
    TlsTunnel tunnel(server.port(), m_certificate);
    THttpCli cli;
    // Only Closing asks for the connection to be closed; the https and proxy ways also run kept
    // alive.
    cli.setKeepAlive(way != Closing);
    if (timeoutMs > 0) cli.setTimeout(timeoutMs);
    // The caller's cookie and referrer. The credential checks below expect them on same-origin
    // requests and forbid them after relocations elsewhere.
    cli.setCookie(QStringLiteral("SID=caller"));
    cli.setReferrer(QStringLiteral("http://127.0.0.1/from.html"));
    QBuffer sendStream;
    sendStream.setData("url=http%3A%2F%2Fsite.example%2F");
    // The POST body is opened read-only before it is handed over. GET rows set it too.
    sendStream.open(QIODevice::ReadOnly);
    cli.setSendStream(&sendStream);
    // In jar rows each relocation replaces the cookie with the jar's, so the last request must
    // carry JAR=new-host and no Referer.
    if (jar)
      connect(&cli, &THttpCli::locationChange, &cli,
              [&cli] { cli.setCookie(QStringLiteral("JAR=new-host")); });
    QByteArray received;
    // Blocks are joined as they arrive, so the body comparison sees everything that was delivered.
    connect(&cli, &THttpCli::documentData, &cli, [&received](const QByteArray& block) { received += block; });
    QList<int> done;
    // Every completion is recorded, so the later check for exactly one catches a client that
    // reports twice.
    connect(&cli, &THttpCli::requestDone, &cli, [&done](int, int e) { done.append(e); });

    // The peak of the process's resident size, from here on; sampled as
    // well, for kernels that cannot reset the peak.
    const bool peakReset = resetPeakMemory();
    // The baseline is taken after the reset, so VmHWM afterwards is a peak of this row alone. For
    // example, a baseline of 40 MB and a peak of 70 MB is a growth of 30 MB, which is under the 48
    // MB bound.
    const qint64 before = memoryFigure("VmRSS");
    qint64 sampled = before;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, &sampler,
            [&sampled] { sampled = qMax(sampled, memoryFigure("VmRSS")); });
    // The resident size is sampled every 5 ms while QTRY below spins the event loop. A spike
    // between two samples can still be missed when the peak could not be reset.
    sampler.start(5);

    // The https way goes to the tunnel's address, and the tunnel forwards to server.
    if (way == Tls) {
      cli.setUrl(tunnel.url("/start"));
    } else if (way == Proxied) {
      // The server plays the proxy: every request names the whole address.
      cli.setProxy(QStringLiteral("127.0.0.1"));
      // The proxy port is given as text.
      cli.setProxyPort(QString::number(server.port()));
      cli.setUrl(QStringLiteral("http://engine.nuvasto.test/start"));
    } else {
      cli.setUrl(server.url("/start"));
    }
    // Only starts the request; the verdict comes by signal while QTRY runs the event loop.
    post ? cli.postAsync() : cli.getAsync();
    // A generous bound, since floods of 160 MB take a while even on loopback; the client's verdict
    // normally ends the wait much sooner.
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 60000);
    sampler.stop();
    // With a reset peak, the kernel's high-water mark also counts spikes the sampler missed.
    // Without one, the term is 0 and only the samples count.
    const qint64 peak = qMax(sampled, peakReset ? memoryFigure("VmHWM") : 0);

    // Logged before the checks, so the figures appear in the output even when a check fails.
    qInfo("The process grew by %lld KB; the server flooded %lld MB. %s", (peak - before) / 1024,
          server.flooded() / MB, qPrintable(cli.lastErrorText()));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first(), error);
    // Header errors expect 0, since no status line was accepted; framing errors after a good
    // status line keep the 200 it carried.
    QCOMPARE(cli.statusCode(), status);
    if (!body.isNull()) QCOMPARE(received, body);
    if (!contentType.isNull()) QCOMPARE(cli.responseHeader("Content-Type"), contentType);
    if (!text.isNull()) QCOMPARE(cli.lastErrorText(), text);
    const QList<WireRequest> seen = server.requests + other.requests;
    // The last request is other's when other saw any, because relocations to the other port end
    // there. When neither server saw a request, an empty WireRequest stands in.
    const WireRequest last = !other.requests.isEmpty()    ? other.requests.last()
                             : !server.requests.isEmpty() ? server.requests.last()
                                                          : WireRequest{};
    if (!lastPath.isNull()) QCOMPARE(last.path(), lastPath);
    if (requests >= 0) {
      // Nothing more comes later.
      QTest::qWait(300);
      QCOMPARE(server.requests.size() + other.requests.size(), requests);
    }
    // AnyCredentials rows skip these checks.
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
    // Checked after the verdict, so the verdict's own checks report first when both would fail.
    QVERIFY2(peak - before < MemoryBound, qPrintable(QStringLiteral("grew by %1 MB (%2 MB flooded)")
                                                         .arg((peak - before) / MB)
                                                         .arg(server.flooded() / MB)));
    // Once it has given its verdict, the client must be idle again.
    QVERIFY(cli.isReady());
  }

  // https through the proxy of the settings goes through a tunnel the
  // proxy opens (CONNECT), and what comes through it is read as strictly as
  // anything else; the certificate is checked for the name asked for.
  void httpsThroughAProxy_data() {
    QTest::addColumn<Wire>("wire");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a page") << Wire{send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
                                    closeConnection()}
                            << int(THttpCli::NoError) << QByteArray("hello");
    // The same bad chunk size as in the plain rows gets the same ErrNetwork verdict through the
    // tunnel. The null body is not compared.
    QTest::newRow("chunk size zz")
        << Wire{send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n"
                     "0\r\n\r\n"),
                closeConnection()}
        << int(THttpCli::ErrNetwork) << QByteArray();
  }
  void httpsThroughAProxy() {
    QFETCH(Wire, wire);
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    // Made for the host name the URL names and trusted for this test alone; the certificate in
    // m_trust stays trusted alongside it.
    const TestCertificate named = TestCertificate::make(QStringLiteral("engine.nuvasto.test"));
    QVERIFY(!named.isNull());
    TrustCertificate trust(named.certificate);
    WireServer server;
    server.on("/start", wire);
    // The chain is client, then proxy, then tunnel, where TLS ends, then server, which sees the
    // plain request.
    TlsTunnel tunnel(server.port(), named);
    ConnectProxy proxy(tunnel.port());
    THttpCli cli;
    cli.setProxy(QStringLiteral("127.0.0.1"));
    cli.setProxyPort(QString::number(proxy.port()));
    cli.setUrl(QStringLiteral("https://engine.nuvasto.test:%1/start").arg(tunnel.port()));
    QByteArray received;
    connect(&cli, &THttpCli::documentData, &cli, [&received](const QByteArray& block) { received += block; });
    QList<int> done;
    connect(&cli, &THttpCli::requestDone, &cli, [&done](int, int e) { done.append(e); });
    cli.getAsync();
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 30000);
    // value(0) gives an empty array if the proxy saw no request, so the check fails instead of
    // reading past the list.
    QCOMPARE(proxy.requests.value(0).left(8), QByteArray("CONNECT "));
    QVERIFY(proxy.requests.value(0).contains("engine.nuvasto.test:" + QByteArray::number(tunnel.port())));
    QCOMPARE(done.first(), error);
    if (!body.isNull()) QCOMPARE(received, body);
    // Exactly one request reached the server through the tunnel.
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.first().path(), QByteArray("/start"));
  }

  // A proxy that asks for a sign-in other than Basic (NTLM here): the
  // request goes through the network layer, which speaks it, and the
  // password never goes out in the clear.
  void proxyAskingForAnotherSignIn() {
    EngineFarm proxy;
    proxy.on("/*", [](const FarmRequest& r) {
      // The handler goes only by the prefix of Proxy-Authorization. A header with the first prefix
      // checked gets the page, and one with the other prefix gets 407 with the challenge string.
      // Anything else, including no header at all, gets 407 naming the scheme only, so a client
      // that speaks the scheme needs three requests.
      const QByteArray auth = r.header("Proxy-Authorization");
      if (auth.startsWith("NTLM TlRMTVNTUAAD"))
        return EngineFarm::html("signed in");  // the answer to the challenge
      FarmResponse ask = EngineFarm::status(407);
      // First the scheme, then (to the first message) the challenge.
      ask.header("Proxy-Authenticate",
                 auth.startsWith("NTLM TlRMTVNTUAAB")
                     ? "NTLM TlRMTVNTUAACAAAAAAAAADAAAAABggAAASNFZ4mrze8AAAAAAAAAAAAAAAAwAAAA"
                     : "NTLM");
      return ask;
    });
    THttpCli cli;
    cli.setProxy(QStringLiteral("127.0.0.1"));
    cli.setProxyPort(QString::number(proxy.port()));
    cli.setProxyUsername(QStringLiteral("user"));
    cli.setProxyPassword(QStringLiteral("s3cret"));
    cli.setUrl(QStringLiteral("http://engine.nuvasto.test/x"));
    QList<int> done;
    connect(&cli, &THttpCli::requestDone, &cli, [&done](int, int e) { done.append(e); });
    QByteArray received;
    connect(&cli, &THttpCli::documentData, &cli, [&received](const QByteArray& block) { received += block; });
    cli.getAsync();
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 30000);
    QCOMPARE(done.first(), int(THttpCli::NoError));
    QVERIFY(received.contains("signed in"));
    // The first request carries no proxy credentials at all; they go out only when the proxy asks
    // for them.
    QVERIFY(!proxy.requests().first().hasHeader("Proxy-Authorization"));
    // No request sends Basic, and none carries the password as text.
    for (const FarmRequest& r : proxy.requests()) {
      QVERIFY(!r.header("Proxy-Authorization").startsWith("Basic"));
      QVERIFY(!r.header("Proxy-Authorization").contains("s3cret"));
    }
    // The last request, the one that was answered, carries the prefix the handler accepts.
    QVERIFY(proxy.requests().last().header("Proxy-Authorization").startsWith("NTLM TlRMTVNTUAAD"));
  }

  // The texts of failures that do not come from the answer's bytes are
  // German too: they reach the update centre's box and the connection
  // test's "Meldung:".
  void failuresSayInGerman_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    // The four failures that need neither proxy nor TLS run both closing and kept alive; the proxy
    // refusal and the untrusted certificate get one row each, on their own way.
    for (const int way : {Closing, KeptAlive}) {
      const QString name = QStringLiteral(" (") + wayName(way) + u')';
      QTest::newRow(qPrintable("refused" + name)) << way << "refused" << int(THttpCli::ErrConnectionRefused)
                                                  << "127.0.0.1 hat die Verbindung abgelehnt.";
      QTest::newRow(qPrintable("no http address" + name))
          << way << "ftp" << int(THttpCli::ErrUrlNotAllowed)
          << "Nur http- und https-Adressen werden abgerufen: ftp://127.0.0.1/x";
      QTest::newRow(qPrintable("aborted" + name))
          << way << "abort" << int(THttpCli::ErrAborted) << "Die Anfrage wurde abgebrochen.";
      QTest::newRow(qPrintable("relocation loop" + name))
          << way << "loop" << int(THttpCli::ErrTooManyRelocations) << "Mehr als 3 Weiterleitungen.";
    }
    QTest::newRow("proxy refuses") << int(Proxied) << "proxy refused" << int(THttpCli::ErrProxy)
                                   << "Der Proxy-Server 127.0.0.1 hat die Verbindung abgelehnt.";
    // The expected text ends at the colon, and the test compares only the start, so whatever
    // reason follows the colon is not compared.
    QTest::newRow("untrusted certificate") << int(Tls) << "untrusted" << int(THttpCli::ErrSsl)
                                           << "Die sichere Verbindung mit 127.0.0.1 kam nicht zustande: ";
  }
  void failuresSayInGerman() {
    QFETCH(int, way);
    QFETCH(QString, what);
    QFETCH(int, error);
    QFETCH(QString, text);
    WireServer server;
    // /loop relocates to itself without end, so only the relocation limit stops it; /never has an
    // empty wire and never answers.
    server.on("/loop", {send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")});
    server.on("/never", {});
    quint16 nowhere = 0;
    {
      // probe takes a free port and gives it back when it goes out of scope at the closing brace,
      // so nothing is meant to listen there when the client connects.
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      nowhere = probe.serverPort();
    }
    THttpCli cli;
    // The proxy and untrusted rows carry way Proxied or Tls, so they run kept alive.
    cli.setKeepAlive(way != Closing);
    // With a limit of 3, the loop fails with the text that names 3.
    cli.setMaxRelocations(3);
    QList<int> done;
    connect(&cli, &THttpCli::requestDone, &cli, [&done](int, int e) { done.append(e); });
    std::unique_ptr<TrustCertificate> distrust;
    // Made only for the untrusted row; it puts TLS with m_certificate in front of server.
    std::unique_ptr<TlsTunnel> tunnel;
    if (what == "refused") {
      cli.setUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(nowhere));
    } else if (what == "ftp") {
      cli.setUrl(QStringLiteral("ftp://127.0.0.1/x"));
    } else if (what == "abort") {
      cli.setUrl(server.url("/never"));
    } else if (what == "loop") {
      cli.setUrl(server.url("/loop"));
    } else if (what == "proxy refused") {
      cli.setProxy(QStringLiteral("127.0.0.1"));
      cli.setProxyPort(QString::number(nowhere));
      cli.setUrl(QStringLiteral("http://engine.nuvasto.test/x"));
    } else if (what == "untrusted") {
      // Back to the system's authorities only: the test's certificate is
      // one nobody vouches for.
      m_trust.reset();
      tunnel = std::make_unique<TlsTunnel>(server.port(), m_certificate);
      cli.setUrl(tunnel->url("/never"));
    }
    cli.getAsync();
    // Waiting until the server has seen the request makes the abort hit a request in flight rather
    // than one still connecting.
    if (what == "abort") {
      QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30000);
      cli.abort();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 30000);
    // Trust is restored before the comparisons, since a failing QCOMPARE returns at once and would
    // leave later rows without it.
    if (what == "untrusted") m_trust = std::make_unique<TrustCertificate>(m_certificate.certificate);
    QCOMPARE(done.first(), error);
    // startsWith lets the untrusted row's text stop at its colon, and on failure the message shows
    // the client's actual text.
    QVERIFY2(cli.lastErrorText().startsWith(text), qPrintable(cli.lastErrorText()));
  }
};

// Runs under a QCoreApplication without a GUI; the QTRY macros drive its event loop, which carries
// every socket and timer used here.
QTEST_GUILESS_MAIN(TestHttpWire)
#include "tst_httpwire.moc"
