#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// The test engine farm: an HTTP/1.1 server on 127.0.0.1 that plays search
// engines, code services, update servers and any other web page for a test,
// from a table of scenarios, and logs every request it receives. It runs on the
// test's own event loop (no extra process, no thread): the test must let the
// loop run (QTRY_*, QSignalSpy::wait, farm.waitForRequests ...).
//
// Declaring scenarios: a table of path -> answer. The path is the request's
// path without its query; a key ending in "*" matches every path that starts
// with the rest. A later entry for the same key replaces the earlier one;
// a path without an entry is answered 404.
//
//   EngineFarm farm;                                        // listens at once
//   farm.on("/ok.html", EngineFarm::html("<html>fine</html>"));
//   farm.on("/moved", EngineFarm::redirect("/ok.html"));
//   farm.on("/echo", [](const FarmRequest& r) { return EngineFarm::html(r.body); });
//   farm.addEngine({.name = "alpha"});                      // add-URL page and its answer
//   client.setUrl(farm.url("/ok.html"));
//   ...
//   QCOMPARE(farm.requestsTo("/ok.html").size(), 1);
//   QCOMPARE(farm.lastTo("/alpha/submit").formValue("url"), "http%3A%2F%2Fsite");
//
// Canned answers (static, returning a FarmResponse to put into the table):
// html, successPage, failurePage, status, redirect, large, slow, trickle, cut,
// neverAnswer, dropConnection, chunked, compressed, brokenCompressed, bomb;
// a port where nothing listens: refusedPort.
// Canned scenarios (registering routes): addEngine (add-URL page with one or
// several forms of every field kind, success or failure answer, cookies set
// and expected), addRedirectChain, addRedirectLoop, addCodeService.
//
// Latency: setLatency(ms) delays every answer (for benchmarks that want an
// engine that takes its time); FarmResponse::delayMs overrides it per answer.
//
// Servers of today's web: answers can go out chunked (FarmResponse::chunked),
// compressed (contentEncoding "gzip" or "deflate"), compressed and damaged
// (damageAt), as a decompression bomb, with several cookies (setCookie once
// per cookie); setCloseAfterEachAnswer closes every connection after its
// answer without announcing it, as servers without keep-alive do; a connection
// the farm closed serves nothing more.
//
// The log: requests() in the order they were complete, each with its time,
// method, target, path, query, headers and body; maxConcurrent() tells how many
// requests were waiting for their answers at the same time.

// One request as the farm received it.
struct FarmRequest {
  int index = 0;         // position in the log
  int connection = 0;    // the TCP connection it came over (1, 2, ... in order of accepting)
  QDateTime time;        // when the request was complete
  qint64 elapsedMs = 0;  // the same, in milliseconds since the farm started
  QByteArray method;     // "GET", "POST" ...
  QByteArray target;     // as sent: "/a/b?c=d", or "http://host/a/b?c=d" through a proxy
  QByteArray host;       // the Host header
  QByteArray path;       // "/a/b" (still percent-encoded)
  QByteArray query;      // "c=d" (without "?", still percent-encoded)
  QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent
  QByteArray body;

  // The first header of that name (without regard to case); empty when none.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
  // The raw (still encoded) value of the first pair with that key of the query
  // or of a form body; empty when none.
  QByteArray queryValue(const QByteArray& key) const;
  QByteArray formValue(const QByteArray& key) const;
  // The same, decoded ('+' is a blank, %XX a byte).
  QByteArray queryText(const QByteArray& key) const;
  QByteArray formText(const QByteArray& key) const;
  // Whether the Cookie header carries this "name=value" pair.
  bool hasCookie(const QByteArray& pair) const;
  // The "name=value" pairs of the Cookie headers, in the order sent.
  QList<QByteArray> cookies() const;

  // "a=1&b=2" -> (a, 1), (b, 2), values still encoded.
  static QList<QPair<QByteArray, QByteArray>> pairs(const QByteArray& urlEncoded);
  static QByteArray decode(const QByteArray& encoded);
};

// One answer. Headers are sent as given; the farm adds "Content-Length" (unless
// noContentLength or chunked), "Content-Type: text/html" when none is given,
// "Content-Encoding" for a compressed body, "Transfer-Encoding: chunked" for a
// chunked one, and "Connection: close" when it closes the connection after the
// answer and says so. The status goes out with three digits ("000").
struct FarmResponse {
  int status = 200;
  QByteArray reason;  // empty: the usual phrase of the status
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  int delayMs = -1;              // before the answer starts; -1: the farm's latency
  bool neverAnswer = false;      // keep the connection open and say nothing
  bool dropConnection = false;   // close the connection without an answer
  bool noContentLength = false;  // the body ends when the connection closes
  int blockSize = 0;             // > 0: the body goes out in blocks of this size ...
  int blockIntervalMs = 0;       // ... with this pause before each further block
  qint64 cutAfter = -1;          // >= 0: close the connection after this many body bytes
                                 // (the header still announces the whole body)
  bool chunked = false;          // the body goes out chunked: each block (blockSize, else the
                                 // whole body) is one chunk, then the last, empty chunk
  QByteArray contentEncoding;    // "gzip" or "deflate" (zlib format): the body goes out
                                 // compressed, with this Content-Encoding
  bool encoded = false;          // the body is already compressed (by contentEncoding)
  qint64 damageAt = -1;          // >= 0: the compressed bytes from this offset on are garbage
  bool closeAfter = false;       // close the connection after the answer without announcing it

  FarmResponse& header(const QByteArray& name, const QByteArray& value);
  FarmResponse& setCookie(const QByteArray& value) { return header("Set-Cookie", value); }
  FarmResponse& delay(int ms) {
    delayMs = ms;
    return *this;
  }
};

using FarmHandler = std::function<FarmResponse(const FarmRequest&)>;

// A field of a form on a generated add-URL page.
struct FarmField {
  enum Kind { Text, TextArea, Hidden, Password, Radio, CheckBox, Select, Image, Button, Submit, File };
  Kind kind = Text;
  QByteArray name;
  QByteArray value;
  QList<QPair<QByteArray, QByteArray>> options;  // radio and select: value and label
  int maxLength = 0;                             // text, text area, password: > 0 writes "maxlength"
  QByteArray attributes;                         // written into the tag as they are ("checked", ...)

  QByteArray html() const;

  static FarmField text(const QByteArray& name, const QByteArray& value = {}, int maxLength = 0);
  static FarmField textArea(const QByteArray& name, const QByteArray& value = {});
  static FarmField hidden(const QByteArray& name, const QByteArray& value);
  static FarmField password(const QByteArray& name);
  static FarmField radio(const QByteArray& name, const QList<QPair<QByteArray, QByteArray>>& options);
  static FarmField checkBox(const QByteArray& name, const QByteArray& value,
                            const QByteArray& attributes = {});
  static FarmField select(const QByteArray& name, const QList<QPair<QByteArray, QByteArray>>& options);
  static FarmField image(const QByteArray& name);
  static FarmField button(const QByteArray& name, const QByteArray& value);
  static FarmField submit(const QByteArray& caption);
  static FarmField file(const QByteArray& name);
};

// A form on a generated page.
struct FarmForm {
  QByteArray action;           // raw "action" attribute (relative addresses welcome)
  QByteArray method = "post";  // "post" or "get"
  QList<FarmField> fields;

  QByteArray html() const;
  // One field of every kind, with the names an add-URL form typically has
  // (url, title, email, description, keywords, category ...) and a submit
  // button "Submit URL".
  static QList<FarmField> everyKind();
};

// An engine: its add-URL page and the answer to its submission.
// Paths: "/<name>/addurl.html" and "/<name>/submit".
struct FarmEngine {
  QByteArray name = "engine";
  // Empty: one POST form with a field of every kind, action "submit".
  QList<FarmForm> forms;
  QByteArray successText = "Thank you for your submission";
  QByteArray failureText = "Your submission was rejected";
  bool accepts = true;               // the answer carries the success text, else the failure text
  int submitStatus = 200;            // status of the answer to the submission
  QByteArray setCookie;              // the add-URL page sets this cookie ("name=value; path=/")
  QByteArray expectCookie;           // "name=value": a submission without it gets the failure text
  QList<QByteArray> setCookies;      // further cookies the add-URL page sets, one header each
  QList<QByteArray> expectCookies;   // further "name=value" pairs a submission must carry
  QList<QByteArray> requiredFields;  // form fields that must come with a value, else failure

  QByteArray addUrlPath() const { return "/" + name + "/addurl.html"; }
  QByteArray submitPath() const { return "/" + name + "/submit"; }
};

// A code service for engines that need a code per submission.
// Paths below `folder`: "getcode" (the code page), "submit" (the engine's
// submission, which accepts or refuses the code) and "AckCode" (the
// acknowledgement: ok=j accepted, ok=n refused; a refusal is answered with the
// next code page).
//
// Code page: "<html><body>index=N url=\"<base>/codes/submit?code=N&<submitQuery>\"
// referer=\"<base>/codes/form.html\"</body></html>" (the referer part only with
// withReferer). With a `user` set, a getcode or AckCode request whose
// "u"/"User" differs gets a page with an empty body.
struct FarmCodeService {
  QByteArray folder = "/codes/";
  QByteArray user;                // expected user name; empty: any
  QSet<int> acceptedCodes = {1};  // code indexes whose submission is accepted
  int firstIndex = 1;             // index of the first code handed out
  bool withReferer = true;
  QByteArray submitQuery = "url=!URL!";  // appended to the submit address after "code=N&"
  QByteArray successText = "Code accepted";
  QByteArray refusalText = "Wrong code";
};

// An acknowledgement the code service received.
struct FarmCodeAck {
  QByteArray user;
  QByteArray key;
  bool ok = false;
  int index = -1;
};

class EngineFarm : public QObject {
  Q_OBJECT
 public:
  // Listens on 127.0.0.1 at a free port (fails the test when it cannot).
  explicit EngineFarm(QObject* parent = nullptr);
  ~EngineFarm() override;

  quint16 port() const;
  // "http://127.0.0.1:<port>"
  QString base() const;
  // base() + pathAndQuery
  QString url(const QByteArray& pathAndQuery) const;

  // ---- The scenario table
  void on(const QByteArray& path, const FarmResponse& response);
  void on(const QByteArray& path, FarmHandler handler);
  void remove(const QByteArray& path);
  void clearRoutes();
  // Milliseconds every answer waits before it starts (0 at first).
  void setLatency(int ms) { m_latency = ms; }
  int latency() const { return m_latency; }
  // Play an HTTP proxy that asks for these credentials (Basic): a request
  // without them gets 407.
  void requireProxyAuth(const QByteArray& user, const QByteArray& password);
  // Close every connection after its answer without announcing it (no
  // "Connection: close"), as servers without keep-alive do.
  void setCloseAfterEachAnswer(bool on) { m_closeAfterEach = on; }

  // ---- Canned answers
  static FarmResponse html(const QByteArray& body, int status = 200);
  // A page with exactly this Content-Type (a charset, another type, UTF-16 ...).
  static FarmResponse typed(const QByteArray& body, const QByteArray& contentType);
  // "<html><head><title>..</title></head><body>..</body></html>"
  static QByteArray page(const QByteArray& title, const QByteArray& bodyHtml);
  static FarmResponse successPage(const QByteArray& text = "Thank you for your submission");
  static FarmResponse failurePage(const QByteArray& text = "Your submission was rejected");
  // An error page with this status ("404 Not Found" ...).
  static FarmResponse status(int code);
  static FarmResponse redirect(const QByteArray& location, int status = 302);
  // A page of exactly `size` bytes that starts with head and ends with tail.
  static FarmResponse large(qint64 size, const QByteArray& head = {}, const QByteArray& tail = {});
  static FarmResponse slow(int delayMs, FarmResponse response = successPage());
  static FarmResponse trickle(const QByteArray& body, int blockSize, int intervalMs);
  // The answer breaks off: the connection closes after `bytes` bytes of the body.
  static FarmResponse cut(const QByteArray& body, qint64 bytes);
  static FarmResponse neverAnswer();
  static FarmResponse dropConnection();
  // The body chunked in chunks of chunkSize (0: one chunk), each after intervalMs.
  static FarmResponse chunked(const QByteArray& body, int chunkSize = 0, int intervalMs = 0);
  // The response with its body compressed ("gzip" or "deflate").
  static FarmResponse compressed(FarmResponse response, const QByteArray& encoding = "gzip");
  // A compressed body whose bytes are garbage from the middle on.
  static FarmResponse brokenCompressed(const QByteArray& body, const QByteArray& encoding = "gzip");
  // A small compressed body that inflates to inflatedSize bytes (a page of
  // blanks), sent chunked when told so.
  static FarmResponse bomb(qint64 inflatedSize, const QByteArray& encoding = "gzip", bool chunked = false);
  // Compression as the farm applies it: gzip, or zlib format for "deflate".
  static QByteArray compress(const QByteArray& data, const QByteArray& encoding = "gzip");
  // A page with the forms, and a form page's HTML.
  static QByteArray formPage(const QList<FarmForm>& forms, const QByteArray& title = "Add your URL");
  // A port on 127.0.0.1 where nothing listens (a connection is refused).
  static quint16 refusedPort();
  static QString refusedUrl(const QByteArray& pathAndQuery = "/");

  // ---- Canned scenarios
  void addEngine(const FarmEngine& engine);
  // path -> path-2 -> ... -> path-<hops> -> finalPath: `hops` relocations.
  void addRedirectChain(const QByteArray& path, int hops, const QByteArray& finalPath, int status = 302);
  // a -> b -> a -> ...
  void addRedirectLoop(const QByteArray& a, const QByteArray& b);
  void addCodeService(const FarmCodeService& service);
  QList<FarmCodeAck> codeAcks() const { return *m_acks; }
  // The address of the code page as an engine stores it: "<base><folder>getcode?u=!PUSER!".
  QString codeUrl(const FarmCodeService& service) const;

  // ---- The log
  QList<FarmRequest> requests() const { return m_log; }
  QList<FarmRequest> requestsTo(const QByteArray& path) const;
  int count() const { return m_log.size(); }
  // The last request (to the path); a default request when there is none.
  FarmRequest last() const;
  FarmRequest lastTo(const QByteArray& path) const;
  void clearLog();
  // Lets the event loop run until the log holds at least n requests (the
  // time-out only ends a wait that failed; a busy machine is slow).
  bool waitForRequests(int n, int timeoutMs = 30000);
  // Requests received and not yet answered, now and at most at one time.
  int openRequests() const { return m_open; }
  int maxConcurrent() const { return m_maxOpen; }
  int connectionsAccepted() const { return m_connectionCount; }

 signals:
  void requestReceived(const FarmRequest& request);

 private:
  struct Connection {
    int id = 0;
    QByteArray buffer;
    bool answering = false;  // a request of this connection waits for or gets its answer
    bool hung = false;       // never answers again
    bool closing = false;    // the farm closes it: nothing more is read or served
  };
  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void onDisconnected(QTcpSocket* socket);
  void serve(QTcpSocket* socket);
  FarmResponse answerFor(const FarmRequest& request);
  void sendAnswer(QTcpSocket* socket, const FarmRequest& request, const FarmResponse& response);
  void sendBlocks(QPointer<QTcpSocket> socket, QByteArray rest, int blockSize, int intervalMs, bool close,
                  bool chunked, bool lastChunk);
  void answered(QTcpSocket* socket, bool close);

  QTcpServer* m_server = nullptr;
  QElapsedTimer m_clock;
  QHash<QByteArray, FarmHandler> m_routes;
  QHash<QTcpSocket*, Connection> m_connections;
  QList<FarmRequest> m_log;
  std::shared_ptr<QList<FarmCodeAck>> m_acks = std::make_shared<QList<FarmCodeAck>>();
  QByteArray m_proxyAuth;
  int m_latency = 0;
  bool m_closeAfterEach = false;
  int m_open = 0;
  int m_maxOpen = 0;
  int m_connectionCount = 0;
};
