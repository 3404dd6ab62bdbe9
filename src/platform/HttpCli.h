#pragma once

// HttpCli: the asynchronous HTTP client with which every part of the system
// talks to the web, one request at a time, reporting headers, cookies,
// relocations and body blocks as events.
//
// It stays one unit because it is one state machine: starting, reading
// headers, decoding the body, following relocations, aborting and ending all
// read and change the same private request state (state, request number,
// ending flags, received headers, decompressor), and most of this header is
// the contract of its events that callers program against.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "NuvaError.h"

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// A request was started while the client still runs one (see THttpCli::getAsync).
class EHttpBusy : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

// Whether an address may be fetched or handed to the desktop: an absolute
// http or https address with a host. Everything else (file:, ftp:,
// javascript:, mailto:, relative or broken addresses) is refused.
bool isWebAddress(const QString& address);
bool isWebAddress(const QUrl& url);

// The asynchronous HTTP client every part of the system talks to the web with.
//
// One request at a time. The caller sets the request values, starts a GET or
// POST and follows the request through the events below, which all arrive on
// the thread's event loop (never inside a call of the caller's, never
// blocking). Each client has a network access manager of its own, so clients
// talking to one host really run side by side.
//
// Usage:
//   THttpCli cli;
//   cli.setUrl("http://engine.example/addurl.html");
//   cli.setAgent(agent);                          // from the settings
//   cli.setProxy(host); cli.setProxyPort(port);   // from the settings; empty host: direct
//   cli.setReceiveStream(&buffer);                // optional: a QBuffer open for writing
//   connect(&cli, &THttpCli::requestDone, ...);
//   const int number = cli.getAsync();
//
// Events of one request, in this order:
//   headerData(line)   every header line of every response, the status line first
//   cookieReceived(v)  every Set-Cookie value received (no cookie jar: what to send
//                      back is the caller's choice, through setCookie)
//   locationChange()   a relocation (status 301, 302, 303, 307 or 308 with a Location)
//                      is about to be followed; url() and location() already hold the
//                      new address; abort() here stops it. When the new address is of
//                      another origin (scheme, host or port), cookie() and referrer()
//                      are already empty: the caller's credentials never follow a
//                      relocation to another origin by themselves; a handler (a cookie
//                      jar) sets what that origin gets
//   documentBegin()    the headers of the answer (the response that is not followed)
//                      are in; the body follows
//   documentData(blk)  a block of the body, at most BlockSize bytes, a compression for
//                      the transfer undone; already written to the receive stream and
//                      counted in rcvdCount()
//   documentEnd()      the body ended: normally, by abort() or by a failure (raised once
//                      for every documentBegin())
//   socketError(e,msg) the connection failed (refused, unknown host, closed, time-out,
//                      TLS, proxy); the request then ends with the same error number
//   requestDone(n,e)   the request ended; e is 0 or an Error; statusCode() holds the
//                      HTTP status of the last response (0 when none came). The client is
//                      ready again when it is raised, so the handler may start the next
//                      request.
//   backgroundException(msg)  an exception escaped a handler of one of these events; the
//                      client catches it, raises this event and aborts the request (it
//                      ends with requestDone(n, ErrBackgroundException)). An exception
//                      never crosses the event loop.
//
// An answer with any HTTP status (404, 500 ...) is an answer: it ends with error 0
// and its status in statusCode(); only a failure to get a whole answer is an
// error. Which it is follows from the HTTP status the server sent, never from
// the kind of error the network layer reports: a body that breaks off, a body
// that cannot be decoded, a status line without a valid status ("000") and a
// header the client could not read are errors whatever the status.
// A compression the server applied for the transfer (gzip, deflate) is undone
// by the client itself, block by block; an answer that inflates beyond any
// sane ratio (a decompression bomb) is an error; "deflate" is read as a zlib
// stream or as a bare one, as the stream's first two bytes tell. Otherwise
// the bytes are the server's, whatever their code page.
//
// The answer is read strictly, as strictly as curl reads it, and the same
// bytes get the same verdict whoever asked: every http and https request
// goes over a connection of its own and through the program's own reader
// (THttpDirectReply), with or without a proxy. The network layer's reader is
// left only for addresses with a user in them and for a proxy that asks for
// a sign-in other than Basic. The header (ErrBadHeader otherwise): a status
// line with a status of three digits from 100 to 999 (interim answers are
// passed over); at most MaxHeaderSize bytes, also when it does not end; no
// NUL and no line that is no field; Transfer-Encoding only "chunked" as the
// last coding ("identity" is none, any other coding an error); Content-Length
// only decimal digits, several values only when they agree. An answer
// without any field is an answer. Of several Location fields the last one
// counts, and so does the last Content-Type (the value responseHeader
// gives); neither is ever the joined text. The body (ErrNetwork otherwise):
// chunk sizes of one to sixteen hexadecimal digits, each chunk followed by
// its line break; a body that ends at close is whole only when the server
// closed the connection, not when it reset it.
//
// Time: a request whose server sends nothing for timeout() milliseconds
// ends by itself with ErrTimedOut (the callers' own time-outs are shorter;
// this one is the second line of defence).
//
// Memory: the body is read in blocks of at most BlockSize bytes, also when it
// comes chunked or compressed, and the connection buffers no more than one
// block of it; a handler of documentData that aborts stops the reading at
// once, so a caller that cuts large answers holds at most its limit and one
// block.
//
// States: Ready; Busy while a request runs; Aborting from abort() until the
// request's requestDone is raised on the event loop.
//
// Every request ends with exactly one requestDone, with two exceptions: a request
// that was aborted and superseded by a new request before its requestDone was
// raised (getAsync/postAsync are allowed while the client is aborting) reports
// nothing more, and a client being destroyed reports nothing. No event of an
// earlier request ever reaches the handlers during a later request. The client
// may be deleted from inside one of its own handlers.
//
// Addresses: only http and https are requested. A start with any other address,
// and a relocation to one, ends the request with ErrUrlNotAllowed or
// ErrRelocationNotAllowed; nothing is fetched. Characters outside ASCII in the
// path and query are sent as their code page 1252 bytes, percent-encoded
// ("ä" -> "%E4"); percent escapes are sent as they are.
//
// Proxy: only the one the caller gives (from the settings). Without a proxy
// host, and to a loopback address always, the client connects directly;
// proxies of the environment or the desktop are never used. The proxy's user
// and password go to the proxy only, when it asks for them.
class THttpCli : public QObject {
  Q_OBJECT
 public:
  enum class Method { Get, Post };
  enum class State { Ready, Busy, Aborting };

  // Error numbers of requestDone and socketError.
  enum Error : int {
    NoError = 0,
    ErrAborted = 1,               // abort()
    ErrUrlNotAllowed = 2,         // the address is not an http or https address
    ErrRelocationNotAllowed = 3,  // a relocation to such an address
    ErrTooManyRelocations = 4,    // more than maxRelocations() relocations
    ErrBackgroundException = 5,   // a handler threw (see backgroundException)
    ErrReceiveStream = 6,         // the receive stream did not take the data
    ErrBadContent = 7,            // the body could not be decoded (broken compression, a bomb)
    ErrBadHeader = 8,             // no valid status, or a header the client could not read (too
                                  // large, a framing it cannot read)
    ErrConnectionRefused = 10,
    ErrHostNotFound = 11,
    ErrConnectionClosed = 12,  // the server closed the connection before the answer was complete
    ErrTimedOut = 13,          // the connection timed out, or the server sent nothing for timeout()
    ErrSsl = 14,
    ErrProxy = 15,
    ErrNetwork = 16,  // any other failure of the connection or the protocol
  };

  static constexpr const char* DefaultAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  static constexpr const char* DefaultAgent = "Mozilla/4.0 (compatible)";
  static constexpr const char* DefaultContentTypePost = "application/x-www-form-urlencoded";
  static constexpr int DefaultMaxRelocations = 20;
  // Longer than the longest time-out a caller sets (240 s), so that it never
  // ends a request before the caller's own does.
  static constexpr int DefaultTimeout = 300000;
  // The largest header read, as browsers take it.
  static constexpr qsizetype MaxHeaderSize = 256 * 1024;
  // The largest block of the body raised at once by documentData; the network
  // layer buffers no more than this much of an answer.
  static constexpr int BlockSize = 16384;
  // A compressed body that inflates beyond this many bytes at more than
  // MaxInflateRatio times its compressed size is taken for a bomb.
  static constexpr qint64 InflateCheckSize = 10 * 1024 * 1024;
  static constexpr int MaxInflateRatio = 40;

  explicit THttpCli(QObject* parent = nullptr);
  // Aborts a running request without raising any event.
  ~THttpCli() override;

  // ---- Request values: read when a request starts; a relocation uses the values
  // current when it is followed (a handler may change them).

  // The address to request. After a request (and inside locationChange) it is
  // the address last requested, that is, the target of the last relocation.
  QString url() const { return m_url; }
  void setUrl(const QString& url) { m_url = url; }

  QString agent() const { return m_agent; }
  void setAgent(const QString& agent) { m_agent = agent; }
  QString accept() const { return m_accept; }
  void setAccept(const QString& accept) { m_accept = accept; }
  // Sent as "Referer" when not empty; emptied by a relocation to another origin.
  QString referrer() const { return m_referrer; }
  void setReferrer(const QString& referrer) { m_referrer = referrer; }
  // Sent verbatim as "Cookie" when not empty; emptied by a relocation to
  // another origin (see locationChange).
  QString cookie() const { return m_cookie; }
  void setCookie(const QString& cookie) { m_cookie = cookie; }
  QString contentTypePost() const { return m_contentTypePost; }
  void setContentTypePost(const QString& type) { m_contentTypePost = type; }
  // Asks every cache on the way for a fresh answer ("Pragma" and "Cache-Control:
  // no-cache"). The client itself never caches, whatever this says.
  bool noCache() const { return m_noCache; }
  void setNoCache(bool on) { m_noCache = on; }
  // Every request goes over a connection of its own, which the client
  // closes after the answer. Off, the request also asks the server to close
  // it ("Connection: close"). On by default.
  bool keepAlive() const { return m_keepAlive; }
  void setKeepAlive(bool on) { m_keepAlive = on; }

  // Proxy from the settings; an empty (or blank) host means none. The port is
  // the settings' text; an empty or invalid one means 80.
  QString proxy() const { return m_proxy; }
  void setProxy(const QString& host) { m_proxy = host; }
  QString proxyPort() const { return m_proxyPort; }
  void setProxyPort(const QString& port) { m_proxyPort = port; }
  QString proxyUsername() const { return m_proxyUsername; }
  void setProxyUsername(const QString& user) { m_proxyUsername = user; }
  QString proxyPassword() const { return m_proxyPassword; }
  void setProxyPassword(const QString& password) { m_proxyPassword = password; }

  // Where the body of the answer goes, besides documentData (not owned; may be
  // null). Written at its current position; the client never empties, rewinds
  // or closes it.
  QIODevice* receiveStream() const { return m_receiveStream; }
  void setReceiveStream(QIODevice* stream) { m_receiveStream = stream; }
  // Where a POST body comes from (not owned): read from its current position to
  // its end when postAsync starts. Without one the body is empty.
  QIODevice* sendStream() const { return m_sendStream; }
  void setSendStream(QIODevice* stream) { m_sendStream = stream; }

  // A safety limit against relocation loops for callers that do not count
  // relocations themselves.
  int maxRelocations() const { return m_maxRelocations; }
  void setMaxRelocations(int count) { m_maxRelocations = count; }

  // Milliseconds without a byte from the server after which a request ends
  // with ErrTimedOut; 0: never.
  int timeout() const { return m_timeout; }
  void setTimeout(int ms) { m_timeout = ms; }

  // ---- Requests

  // Start a GET or POST of url(); return the request's number (counting up
  // from 1 over the client's life). Throw EHttpBusy while a request runs and is
  // not being aborted. A request started while the client is aborting
  // supersedes the aborted one.
  int getAsync();
  int postAsync();

  // Stops the running request. Nothing more is received (what came stays in
  // the receive stream); the request then ends, on the event loop, with
  // documentEnd (when a document had begun) and requestDone(n, ErrAborted).
  // Does nothing when the client is ready, already aborting, or the request is
  // already ending.
  void abort();

  // ---- State and outcome

  State state() const { return m_state; }
  bool isReady() const { return m_state == State::Ready; }
  bool isAborting() const { return m_state == State::Aborting; }
  // The number of the current (or last) request; 0 before the first.
  int requestNumber() const { return m_number; }
  Method requestMethod() const { return m_method; }

  // Of the last response received (of the current or last request).
  int statusCode() const { return m_statusCode; }
  QString reasonPhrase() const { return m_reasonPhrase; }
  // The header lines of the last response, the status line first.
  const QList<QByteArray>& rcvdHeader() const { return m_rcvdHeader; }
  // The value of a header of the last response (name without regard to case);
  // several of one name are joined with ", " (Set-Cookie with "\n").
  QByteArray responseHeader(const QByteArray& name) const;
  // The target of the last relocation of the current (or last) request.
  QString location() const { return m_location; }
  int relocationCount() const { return m_relocationCount; }
  // Bytes of the document received by the current (or last) request.
  qint64 rcvdCount() const { return m_rcvdCount; }
  // Error of the current (or last) request, with a German text for showing it.
  int lastError() const { return m_lastError; }
  QString lastErrorText() const { return m_lastErrorText; }

  // The address as it goes on the wire: code page 1252 bytes of characters
  // outside ASCII in path, query and fragment percent-encoded.
  static QUrl requestUrl(const QString& address);
  // Where the path of an address starts: behind "scheme://authority", at its
  // first "/", "?" or "#" (the length when it has none); 0 without a scheme.
  static qsizetype pathStart(const QString& address);

 signals:
  void headerData(const QByteArray& line);
  void cookieReceived(const QByteArray& value);
  void locationChange();
  void documentBegin();
  void documentData(const QByteArray& block);
  void documentEnd();
  void socketError(int error, const QString& message);
  void backgroundException(const QString& message);
  void requestDone(int request, int error);

 protected:
  // The relocation step: raises locationChange and then, unless the request
  // was aborted, requests url() with requestMethod(). A derived client
  // overrides it to act before or after the standard step (for instance to
  // report the relocation itself, or to follow every relocation with a GET by
  // setRequestMethod(Method::Get) before calling this one); an override that
  // neither calls it nor aborts ends the request as aborted. When it is called,
  // url() and location() hold the new address and the method is already the
  // one the status asks for (GET after 301, 302 and 303, the same after 307 and
  // 308).
  virtual void relocate();
  void setRequestMethod(Method method) { m_method = method; }

 private:
  int start(Method method);
  void sendRequest();
  void attachReply(QNetworkReply* reply);
  void dropReply();
  void onMetaData(QNetworkReply* reply);
  void onReadyRead(QNetworkReply* reply);
  void onFinished(QNetworkReply* reply);
  bool takeHeaders(QNetworkReply* reply);
  void readBody(QNetworkReply* reply);
  bool deliver(const QByteArray& block);
  void startDecoding();
  void endDecoding();
  bool failBody(int error, const QString& text);
  void followRelocation(QNetworkReply* reply);
  void finishLater(int error, const QString& text);
  void finish(int error, const QString& text);
  void failInHandler(const QString& message);
  bool current(int number) const;
  template <typename F>
  bool dispatch(F&& raise);

  QNetworkAccessManager* m_manager = nullptr;
  QPointer<QNetworkReply> m_reply;

  QString m_url;
  QString m_agent = QString::fromLatin1(DefaultAgent);
  QString m_accept = QString::fromLatin1(DefaultAccept);
  QString m_referrer;
  QString m_cookie;
  QString m_contentTypePost = QString::fromLatin1(DefaultContentTypePost);
  bool m_noCache = false;
  bool m_keepAlive = true;
  QString m_proxy;
  QString m_proxyPort;
  QString m_proxyUsername;
  QString m_proxyPassword;
  QIODevice* m_receiveStream = nullptr;
  QIODevice* m_sendStream = nullptr;
  int m_maxRelocations = DefaultMaxRelocations;
  int m_timeout = DefaultTimeout;

  State m_state = State::Ready;
  bool m_ending = false;        // the request is raising its last events
  bool m_endScheduled = false;  // its end is waiting on the event loop
  int m_number = 0;
  Method m_method = Method::Get;
  QByteArray m_body;
  bool m_headersTaken = false;  // of the current reply
  bool m_documentBegun = false;
  int m_statusCode = 0;
  QString m_reasonPhrase;
  QList<QByteArray> m_rcvdHeader;
  QList<QPair<QByteArray, QByteArray>> m_headerPairs;
  QString m_location;
  int m_relocationCount = 0;
  qint64 m_rcvdCount = 0;
  // Decoding of a compressed body (zlib stream state, opaque here).
  struct Inflater;
  Inflater* m_inflater = nullptr;
  qint64 m_encodedCount = 0;
  int m_lastError = NoError;
  QString m_lastErrorText;
  // The request goes through the network layer (see THttpDirectReply::needsNetworkLayer).
  bool m_networkLayer = false;
};
