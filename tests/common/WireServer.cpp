#include "WireServer.h"

#include <sys/socket.h>
#include <zlib.h>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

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

// For example, chunk("hello") gives "5\r\nhello\r\n", and 26 bytes of data get the size "1a".
QByteArray chunk(const QByteArray& data) {
  return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

EndlessGzip endlessGzip() {
  // Runs of a letter between short numbers: about 38 to 1.
  QByteArray text;
  quint32 seed = 7;
  // Each run repeats the letter 'a' + seed % 26 for 90 + seed % 190 bytes (90 to 279), then adds a
  // number below 977 and a space. This goes on until the text reaches 400000 bytes.
  while (text.size() < 400000) {
    seed = seed * 1103515245u + 12345u;
    text += QByteArray(static_cast<qsizetype>(90 + seed % 190), static_cast<char>('a' + seed % 26));
    text += QByteArray::number(seed % 977) + ' ';
  }
  z_stream z{};
  // windowBits 15 + 16 asks zlib for a gzip wrapper, so the first run's output begins with the
  // gzip header.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  QByteArray out(1 << 20, Qt::Uninitialized);
  auto run = [&](const QByteArray& in) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FULL_FLUSH ends each run on a byte boundary and resets the dictionary, so the second run
    // does not refer back into the first.
    deflate(&z, Z_FULL_FLUSH);
    return out.left(out.size() - z.avail_out);
  };
  const QByteArray first = run(text);
  const QByteArray second = run(text);
  // The stream is never finished, so no gzip trailer is written.
  deflateEnd(&z);
  EndlessGzip g;
  // The first run carries the gzip header; every later one is alike.
  g.header = first;
  g.unit = second;
  g.plain = text.size();
  return g;
}

QByteArray WireRequest::path() const {
  QByteArray t = target;
  // A request through a proxy names the whole address.
  if (t.startsWith("http://") || t.startsWith("https://"))
    t = QUrl::fromEncoded(t).path(QUrl::FullyEncoded).toLatin1();
  const qsizetype query = t.indexOf('?');
  return query < 0 ? t : t.left(query);
}

bool WireRequest::has(const QByteArray& name) const {
  // Header names match without regard to case, and the first match wins.
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QByteArray WireRequest::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

WireServer::WireServer() {
  connect(&m_server, &QTcpServer::newConnection, this, &WireServer::accept);
  if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("The wire server cannot listen");
}

WireServer::~WireServer() {
  // Each socket is disconnected from this before abort, so its disconnected or error signals
  // cannot call drop while m_conns is being walked.
  for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
}

void WireServer::on(const Routes& routes) {
  for (auto it = routes.cbegin(); it != routes.cend(); ++it) m_routes[it.key()] = it.value();
}

QString WireServer::url(const QByteArray& path, const QString& host) const {
  return QStringLiteral("http://%1:%2").arg(host).arg(m_server.serverPort()) + QString::fromLatin1(path);
}

void WireServer::accept() {
  while (QTcpSocket* s = m_server.nextPendingConnection()) {
    ++m_accepted;
    m_conns.insert(s, Conn{});
    // The lambdas capture the raw socket. drop and the closing steps disconnect it from this
    // before deletion, so none of them fires on a deleted socket.
    connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
    connect(s, &QTcpSocket::bytesWritten, this, [this, s] { play(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s] { drop(s); });
  }
}

void WireServer::drop(QTcpSocket* s) {
  // remove returns 0 when the socket was already dropped, e.g. when both disconnected and
  // errorOccurred fire, so the socket is released once.
  if (!m_conns.remove(s)) return;
  s->disconnect(this);
  s->deleteLater();
}

void WireServer::read(QTcpSocket* s) {
  auto it = m_conns.find(s);
  if (it == m_conns.end()) return;
  it->in += s->readAll();
  // Input keeps collecting while a wire plays; it is parsed only after play finishes.
  if (it->playing) return;
  const qsizetype end = it->in.indexOf("\r\n\r\n");
  if (end < 0) return;
  WireRequest r;
  const QList<QByteArray> lines = it->in.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  r.method = first.value(0);
  r.target = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines.at(i).trimmed();
    const qsizetype colon = line.indexOf(':');
    // Lines with no colon, or starting with one, are skipped.
    if (colon <= 0) continue;
    r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  // A missing Content-Length reads as 0, so the head alone is enough. If the head ends at 100 and
  // Content-Length is 20, the request waits for 124 bytes.
  const qsizetype length = r.header("Content-Length").toLongLong();
  if (it->in.size() < end + 4 + length) return;
  r.body = it->in.mid(end + 4, length);
  // Only this request's bytes are removed, so a pipelined next request stays in the buffer.
  it->in.remove(0, end + 4 + length);
  requests.append(r);
  it->wire = m_routes.value(r.path(), m_routes.value("/*", Wire{closeConnection()}));
  it->step = 0;
  it->flooded = 0;
  it->playing = true;
  play(s);
}

void WireServer::play(QTcpSocket* s) {
  while (true) {
    auto it = m_conns.find(s);
    if (it == m_conns.end() || !it->playing || it->waiting) return;
    if (it->step >= it->wire.size()) {
      // Played: the connection serves its next request.
      it->playing = false;
      // A request that arrived during play is parsed now, since no new readyRead may come for it.
      if (!it->in.isEmpty()) read(s);
      return;
    }
    const WireStep step = it->wire.at(it->step);
    switch (step.kind) {
      case WireStep::Send: {
        QByteArray bytes = step.bytes;
        // "@PORT@" is replaced at play time, so a wire can name the server's own port.
        bytes.replace("@PORT@", QByteArray::number(m_server.serverPort()));
        s->write(bytes);
        ++it->step;
        continue;
      }
      case WireStep::Flood:
        // A little at a time, as the client takes it.
        while ((step.total < 0 || it->flooded < step.total) && s->bytesToWrite() < 256 * 1024) {
          s->write(step.bytes);
          it->flooded += step.bytes.size();
          m_flooded += step.bytes.size();
        }
        if (step.total < 0 || it->flooded < step.total) return;
        it->flooded = 0;
        ++it->step;
        continue;
      case WireStep::Pause: {
        // waiting blocks calls from bytesWritten until the timer fires. The step is advanced
        // first, so the timer resumes at the next step. The QPointer and the lookup cover a socket
        // deleted or dropped meanwhile.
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
        // flush first hands Qt's buffered bytes to the system before the socket is aborted.
        s->flush();
        // Closing with a zero linger time sends a reset, not an end.
        const linger off{1, 0};
        ::setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
        // The socket leaves m_conns and is disconnected from this before abort, so neither drop
        // nor play runs for it again.
        m_conns.remove(s);
        s->disconnect(this);
        s->abort();
        s->deleteLater();
        return;
      }
      case WireStep::Close:
        // The socket leaves m_conns at once, so open() no longer counts it. It is deleted only
        // after the orderly close completes.
        m_conns.remove(s);
        s->disconnect(this);
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        return;
    }
  }
}
