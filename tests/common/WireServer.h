#pragma once

// WireServer: an HTTP server on 127.0.0.1 that answers with raw bytes, for
// tests of what hostile or broken servers really send (endless headers,
// broken framing, doubled fields, resets, silence, bodies without end).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// One thing the server does on a connection after reading its request.
struct WireStep {
  enum Kind { Send, Flood, Pause, Reset, Close } kind = Send;
  QByteArray bytes;  // Send: the bytes ("@PORT@" stands for the server's port); Flood: the unit
  qint64 total = 0;  // Flood: how many bytes of units in all; -1: without end
  int ms = 0;        // Pause
};
// What the server does, step by step; a wire that ends without Close or
// Reset keeps the connection open and reads the next request on it.
using Wire = QList<WireStep>;
// The wire for each request path.
using Routes = QHash<QByteArray, Wire>;

WireStep send(const QByteArray& bytes);
WireStep flood(const QByteArray& unit, qint64 total);
WireStep pause(int ms);
WireStep resetConnection();
WireStep closeConnection();

// "<hex size>\r\n<data>\r\n"
QByteArray chunk(const QByteArray& data);

// A gzip stream without end whose bytes inflate at about 38 times their
// size, just under the HTTP client's bomb ratio: its header, and a unit to
// flood without end (each unit a fully flushed run of deflate blocks of the
// same text, so that the stream stays valid however often it comes).
struct EndlessGzip {
  QByteArray header;
  QByteArray unit;
  qsizetype plain = 0;  // bytes a unit inflates to
};
EndlessGzip endlessGzip();

// A request as the server read it.
struct WireRequest {
  QByteArray method;
  QByteArray target;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  QByteArray path() const;
  bool has(const QByteArray& name) const;
  QByteArray header(const QByteArray& name) const;
};

// Answers each request with the raw bytes of its route's wire (a path
// without a route gets a connection closed at once; "/*" is the route of
// every path without one of its own), and logs every request. A request
// through a proxy names a whole address; its path is what the route is
// looked up by. Runs on the test's event loop.
class WireServer : public QObject {
 public:
  WireServer();
  ~WireServer() override;

  void on(const QByteArray& path, const Wire& wire) { m_routes[path] = wire; }
  void on(const Routes& routes);
  quint16 port() const { return m_server.serverPort(); }
  QString url(const QByteArray& path, const QString& host = QStringLiteral("127.0.0.1")) const;
  int connections() const { return m_accepted; }
  // Bytes of units the floods of all connections wrote.
  qint64 flooded() const { return m_flooded; }
  // Connections still open.
  int open() const { return static_cast<int>(m_conns.size()); }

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

  void accept();
  void drop(QTcpSocket* s);
  void read(QTcpSocket* s);
  void play(QTcpSocket* s);

  QTcpServer m_server;
  Routes m_routes;
  QHash<QTcpSocket*, Conn> m_conns;
  int m_accepted = 0;
  qint64 m_flooded = 0;
};
