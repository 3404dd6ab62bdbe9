#pragma once

// HttpDirectReply: one HTTP/1.1 request over a connection of its own (plain,
// TLS, or through an HTTP proxy), run on the caller's thread and read strictly
// by the program's own reader, through the network reply interface.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

class QTcpSocket;
class QTimer;

// A request to an http or https address on a TCP connection that is opened
// for it and closed after its answer. It behaves as the network layer's own
// reply does for such a request: the same request line and headers go out,
// and the status, the reason, the header fields (several of one name joined
// with ", ", Set-Cookie with "\n"), the raw body (chunks joined, no
// compression undone) and the same errors come back through metaDataChanged,
// readyRead and finished.
//
// Why a reader of its own: the network layer's reader cannot be made strict
// from outside. It takes any chunk size ("zz", "-5" and overflowing ones end
// the body as if it were complete), takes an interim answer (103) for the
// answer, reads "Content-Length: 5, 5" to the end of the connection, drops
// every field of a header it cannot parse (more than 100 fields, a field name
// with a blank) and cannot tell a server's reset from its end. Every request
// the client can send this way goes this way, so that the same bytes get the
// same verdict whichever part of the program asked; the network layer is left
// for what this reader does not speak (see suits and needsNetworkLayer).
//
// Ways: plain http straight to the server; https with TLS (the certificate
// checked against the system's authorities, errors never ignored); plain http
// through an HTTP proxy (the whole address in the request line; a proxy that
// asks for Basic credentials gets them on a second connection); https
// through an HTTP proxy (a CONNECT tunnel, whose sign-in the socket layer
// handles).
//
// At most about one block of the body waits in memory: the socket reads no
// more while that much is unread.
//
// What the server sends is read as strictly as curl reads it, or more so:
// - the status line is "HTTP/" digit "." digit, a blank, three digits from
//   100 to 999, then a blank and the reason or nothing;
// - the header (status lines and fields of every interim answer, folded
//   continuation lines) is at most MaxHeaderSize bytes, and so are the
//   trailer lines behind the last chunk; beyond it the reply fails at once
//   (ProtocolFailure), without waiting for the rest; a NUL byte, a line
//   without a colon and a first field line that starts with a blank fail it
//   too; blanks around a field name are dropped, as browsers drop them;
// - Transfer-Encoding is the list of all its fields: "chunked" only as the
//   last coding and once, "identity" is no coding, any other coding is a
//   framing the reply cannot read; Content-Length is a list of decimal
//   numbers that all agree (no sign, no other character); either fault fails
//   the reply with ProtocolFailure right after metaDataChanged;
// - a chunk size is one to sixteen hexadecimal digits, then blanks and an
//   extension after ";" at most; each chunk's data must be followed by its
//   line break (CRLF, or a bare LF), else ProtocolFailure;
// - interim answers (1xx but 101) are passed over; a 101 nobody asked for
//   is no answer;
// - of several Location fields the last one counts, as with the network
//   layer;
// - a connection reset is no end: a body that ends at close fails with
//   RemoteHostClosedError when the server resets a plain connection, and is
//   complete only when it closes it (over TLS the socket layer does not tell
//   the two apart: a close ends such a body);
// - the request's transfer time-out (QNetworkRequest::transferTimeout) ends
//   a request whose server sends nothing for that long with
//   OperationCanceledError, as the network layer does.
// The texts of the failures are German: they reach the user's boxes.
class THttpDirectReply : public QNetworkReply {
  Q_OBJECT
 public:
  // The largest header (and trailer) read. Browsers take 256 KB; a server
  // that needs more sends no page a person could use.
  static constexpr qsizetype MaxHeaderSize = 256 * 1024;

  // The HTTP proxy a request goes through; an empty host: none.
  struct Proxy {
    QString host;
    quint16 port = 80;
    QString user;
    QString password;
  };

  // Whether a request can go this way: http or https, a host, no user in the
  // address (credentials in an address are the network layer's business).
  static bool suits(const QUrl& url);

  // Starts the request at once (the connection is opened on the event loop).
  // `readLimit` is the largest block read at once and the most body that
  // waits unread.
  THttpDirectReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                   const QByteArray& body, qint64 readLimit, const Proxy& proxy, QObject* parent = nullptr);
  ~THttpDirectReply() override;

  // The proxy asked for a sign-in other than Basic, which this reader does
  // not speak: the reply failed before any of its events, and the request is
  // for the network layer to send.
  bool needsNetworkLayer() const { return m_needsNetworkLayer; }

  void abort() override;
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;

 private:
  enum class Part { Status, Headers, Body, Done };
  enum class BodyKind { None, Length, Chunked, UntilClose };

  QByteArray requestBytes(bool proxyAuthorization) const;
  void connectSocket();
  void onConnected();
  void readSocket();
  void onClosed(bool reset);
  void onSocketError();
  void onTimeout();
  // Parses what came; false when the reply ended (finished or failed).
  bool process();
  bool takeLine(QByteArray& line);
  bool takeHeaderLine(QByteArray& line);
  bool takeChunkEnd();
  bool parseStatus(const QByteArray& line);
  bool parseChunkSize(const QByteArray& line, qint64& size) const;
  bool proxyAsksAgain();
  void headersDone();
  void decodeBody();
  void complete();
  void fail(QNetworkReply::NetworkError error, const QString& text);

  QNetworkAccessManager::Operation m_operation;
  QByteArray m_requestBody;
  Proxy m_proxy;
  bool m_tls = false;        // https: a TLS socket, read through its own buffer
  bool m_proxyForm = false;  // plain http through the proxy: the whole address goes to it
  bool m_basicSent = false;  // the proxy's Basic credentials went with the request
  bool m_needsNetworkLayer = false;
  QTcpSocket* m_socket = nullptr;
  QTimer* m_idle = nullptr;  // the transfer time-out
  qint64 m_readLimit = 0;
  bool m_readPaused = false;  // unread body bytes hold the socket's reading
  QByteArray m_request;
  QByteArray m_raw;   // received, not yet parsed
  QByteArray m_body;  // body bytes ready to be read
  Part m_part = Part::Status;
  BodyKind m_kind = BodyKind::None;
  qint64 m_left = 0;            // bytes of the body (or the current chunk) to come
  bool m_chunkTrailer = false;  // after the last chunk: trailer lines until an empty one
  bool m_chunkData = false;     // inside a chunk's data
  qsizetype m_headerBytes = 0;  // of the header (all interim answers) or of the trailer
  int m_status = 0;
  QByteArray m_reason;
  QList<QPair<QByteArray, QByteArray>> m_fields;
  bool m_ended = false;
};
