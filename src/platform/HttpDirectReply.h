#pragma once

// HttpDirectReply: one plain HTTP/1.1 request over a connection of its own,
// run on the caller's thread and read through the network reply interface,
// for clients that never reuse a connection.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

class QTcpSocket;
class QTimer;

// A request to an http address without a proxy, on a TCP connection that is
// opened for it and closed after its answer ("Connection: close"). It behaves
// as the network layer's own reply does for such a request: the same request
// line and headers go out, and the status, the reason, the header fields
// (several of one name joined with ", ", Set-Cookie with "\n"), the raw body
// (chunks joined, no compression undone) and the same errors come back
// through metaDataChanged, readyRead and finished. What it saves is the
// network layer's own thread, connection cache and the hops of every event
// between that thread and this one.
//
// At most about one block of the body waits in memory: the socket reads no
// more while that much is unread.
//
// What the server sends is read strictly, where the network layer is lax or
// silent:
// - the header (status lines and fields of every interim answer, folded
//   continuation lines, blank lines) is at most MaxHeaderSize bytes, and so
//   are the trailer lines behind the last chunk; beyond it the reply fails at
//   once (ProtocolFailure), without waiting for the rest;
// - Transfer-Encoding is the list of all its fields: "chunked" only as the
//   last coding and once, "identity" is no coding, any other coding (or
//   Content-Length fields that disagree) is a framing the reply cannot read:
//   it fails with ProtocolFailure right after metaDataChanged;
// - each chunk's data must be followed by its line break (CRLF, or a bare
//   LF), else ProtocolFailure;
// - of several Location fields the last one counts, as with the network
//   layer;
// - a connection reset is no end: a body that ends at close fails with
//   RemoteHostClosedError when the server resets the connection, and is
//   complete only when it closes it;
// - the request's transfer time-out (QNetworkRequest::transferTimeout) ends
//   a request whose server sends nothing for that long with
//   OperationCanceledError, as the network layer does.
class THttpDirectReply : public QNetworkReply {
  Q_OBJECT
 public:
  // The largest header (and trailer) read. Browsers take 256 KB; a server
  // that needs more sends no page a person could use.
  static constexpr qsizetype MaxHeaderSize = 256 * 1024;

  // Whether a request can go this way: plain http, no proxy, no user in the
  // address.
  static bool suits(const QUrl& url, bool viaProxy);

  // Starts the request at once (the connection is opened on the event loop).
  // `readLimit` is the largest block read at once and the most body that waits unread.
  THttpDirectReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                   const QByteArray& body, qint64 readLimit, QObject* parent = nullptr);
  ~THttpDirectReply() override;

  void abort() override;
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;

 private:
  enum class Part { Status, Headers, Body, Done };
  enum class BodyKind { None, Length, Chunked, UntilClose };

  QByteArray requestBytes(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body);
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
  void headersDone();
  void decodeBody();
  void complete();
  void fail(QNetworkReply::NetworkError error, const QString& text);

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
  bool m_tooManyFields = false;
  bool m_ended = false;
};
