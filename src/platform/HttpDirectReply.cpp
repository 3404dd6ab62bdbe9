#include "HttpDirectReply.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <cerrno>

namespace {

// The network layer's own limit: a header with more fields loses them all.
constexpr int kMaxHeaderFields = 100;
// A header line longer than this is not an answer.
constexpr qsizetype kMaxLineLength = 64 * 1024;

// Fields of which only one value counts, as the network layer reads them:
// the last one.
bool lastValueCounts(const QByteArray& name) {
  return name.compare("Location", Qt::CaseInsensitive) == 0;
}

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
      return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
      return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::RemoteHostClosedError:
      return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::SocketTimeoutError:
      return QNetworkReply::TimeoutError;
    default:
      return QNetworkReply::UnknownNetworkError;
  }
}

// The language the network layer names when the caller names none.
QByteArray acceptLanguage() {
  static const QByteArray value = [] {
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == u"C") return QByteArray("en,*");
    if (locale.startsWith(u"en-")) return (locale + QStringLiteral(",*")).toLatin1();
    return (locale + QStringLiteral(",en,*")).toLatin1();
  }();
  return value;
}

}  // namespace

bool THttpDirectReply::suits(const QUrl& url, bool viaProxy) {
  return !viaProxy && url.scheme().compare(u"http", Qt::CaseInsensitive) == 0 && url.userInfo().isEmpty() &&
         !url.host().isEmpty();
}

THttpDirectReply::THttpDirectReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                                   const QByteArray& body, qint64 readLimit, QObject* parent)
    : QNetworkReply(parent),
      m_socket(new QTcpSocket(this)),
      m_idle(new QTimer(this)),
      m_readLimit(qMax<qint64>(readLimit, 1)) {
  setRequest(request);
  setUrl(request.url());
  setOperation(operation);
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  const bool post = operation == QNetworkAccessManager::PostOperation;
  m_request = requestBytes(post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), request, body);
  // Never a proxy of the environment or the application: this way is direct.
  m_socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  connect(m_socket, &QTcpSocket::connected, this, &THttpDirectReply::onConnected);
  connect(m_socket, &QTcpSocket::readyRead, this, &THttpDirectReply::readSocket);
  connect(m_socket, &QTcpSocket::disconnected, this, [this] { onClosed(false); });
  connect(m_socket, &QTcpSocket::errorOccurred, this, &THttpDirectReply::onSocketError);
  // Silence for the transfer time-out ends the request; every byte that
  // goes out or comes in starts it anew.
  m_idle->setSingleShot(true);
  connect(m_idle, &QTimer::timeout, this, &THttpDirectReply::onTimeout);
  if (request.transferTimeout() > 0) {
    m_idle->setInterval(request.transferTimeout());
    m_idle->start();
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
      if (!m_ended) m_idle->start();
    });
  }
  const QUrl& url = request.url();
  // Unbuffered: the socket reads nothing by itself, so that what is read
  // here tells a server's end of the connection from its reset (the
  // socket reports both as the same error).
  m_socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)),
                          QIODevice::ReadWrite | QIODevice::Unbuffered);
}

THttpDirectReply::~THttpDirectReply() {
  m_ended = true;
  m_socket->disconnect(this);
  m_socket->abort();
}

// The request line and header as the network layer writes them for a direct
// request: the address without scheme, host and fragment, "/" for an empty
// path; "Host" first; the caller's fields; the body's length and the language.
QByteArray THttpDirectReply::requestBytes(const QByteArray& method, const QNetworkRequest& request,
                                          const QByteArray& body) {
  QUrl url = request.url();
  QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded |
                                 QUrl::RemoveScheme | QUrl::RemoveAuthority);
  if (url.path().isEmpty())
    url.setPath(QStringLiteral("/"));
  else
    format |= QUrl::NormalizePathSegments;
  QByteArray out;
  out.reserve(512 + body.size());
  out += method + ' ' + url.toEncoded(format) + " HTTP/1.1\r\n";
  QByteArray host;
  QHostAddress address;
  if (address.setAddress(url.host()) && address.protocol() == QAbstractSocket::IPv6Protocol)
    host = '[' + url.host().toLatin1() + ']';
  else
    host = url.host(QUrl::FullyEncoded).toLatin1();
  const int port = url.port();
  if (port != -1 && port != 80) host += ':' + QByteArray::number(port);
  out += "Host: " + host + "\r\n";
  bool language = false;
  for (const QByteArray& name : request.rawHeaderList()) {
    if (name.compare("Accept-Language", Qt::CaseInsensitive) == 0) language = true;
    out += name + ": " + request.rawHeader(name) + "\r\n";
  }
  if (method == "POST") out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  if (!language) out += "Accept-Language: " + acceptLanguage() + "\r\n";
  out += "\r\n";
  if (method == "POST") out += body;
  return out;
}

void THttpDirectReply::onConnected() {
  if (m_ended) return;
  m_socket->write(m_request);
  m_request.clear();
}

// Reads what the connection holds, a block at a time, until it holds no
// more or a block of the body waits unread. A look at the connection before
// each read tells data from the server's end and from its reset.
void THttpDirectReply::readSocket() {
  bool readOnce = false;
  while (!m_ended) {
    if (m_body.size() >= m_readLimit) {
      // Resumed when the body is read (readData).
      m_readPaused = true;
      return;
    }
    m_readPaused = false;
    const auto fd = static_cast<int>(m_socket->socketDescriptor());
    if (fd < 0) return;
    char probe = 0;
    const ssize_t seen = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (seen == 0) {
      onClosed(false);
      return;
    }
    if (seen < 0) {
      const int e = errno;
      if (e == ECONNRESET) {
        onClosed(true);
        return;
      }
      if (e != EAGAIN && e != EWOULDBLOCK && e != EINTR) {
        fail(QNetworkReply::UnknownNetworkError, qt_error_string(e));
        return;
      }
      // Nothing to read now. The socket tells again only after a read of
      // its own; one read since its last notice is enough.
      if (readOnce) return;
    }
    QByteArray block(static_cast<qsizetype>(m_readLimit), Qt::Uninitialized);
    const qint64 got = m_socket->read(block.data(), block.size());
    readOnce = true;
    if (got < 0) {
      // The end came between the look and the read (the socket does not
      // say whether it was a reset).
      onClosed(false);
      return;
    }
    if (got == 0) return;
    if (m_idle->interval() > 0) m_idle->start();
    m_raw.append(block.constData(), static_cast<qsizetype>(got));
    if (!process()) return;
  }
}

void THttpDirectReply::onClosed(bool reset) {
  if (m_ended) return;
  if (!process()) return;
  // A body that ends at close is whole only when the server closed the
  // connection; a reset cuts it off.
  if (!reset && m_part == Part::Body && m_kind == BodyKind::UntilClose) {
    complete();
    return;
  }
  fail(QNetworkReply::RemoteHostClosedError,
       reset ? QStringLiteral("The server reset the connection") : QStringLiteral("Connection closed"));
}

void THttpDirectReply::onSocketError() {
  if (m_ended) return;
  const QAbstractSocket::SocketError e = m_socket->error();
  if (e == QAbstractSocket::RemoteHostClosedError) {
    onClosed(false);
    return;
  }
  fail(replyError(e), m_socket->errorString());
}

void THttpDirectReply::onTimeout() {
  if (m_ended) return;
  m_raw.clear();
  // The network layer ends a transfer that timed out as cancelled.
  fail(QNetworkReply::OperationCanceledError,
       QStringLiteral("The server sent nothing for %1 ms").arg(m_idle->interval()));
}

bool THttpDirectReply::takeLine(QByteArray& line) {
  const qsizetype end = m_raw.indexOf('\n');
  if (end < 0) {
    if (m_raw.size() > kMaxLineLength)
      fail(QNetworkReply::ProtocolFailure, QStringLiteral("Header too long"));
    return false;
  }
  line = m_raw.left(end);
  m_raw.remove(0, end + 1);
  if (line.endsWith('\r')) line.chop(1);
  return true;
}

// A line of the header or of the trailer: every byte counts against
// MaxHeaderSize, a line not yet complete too, so that a header that does
// not end fails as soon as it is too large.
bool THttpDirectReply::takeHeaderLine(QByteArray& line) {
  const qsizetype end = m_raw.indexOf('\n');
  const qsizetype size = end < 0 ? m_raw.size() : end + 1;
  if (m_headerBytes + size > MaxHeaderSize) {
    fail(QNetworkReply::ProtocolFailure,
         QStringLiteral("The header of the answer is larger than %1 KB").arg(MaxHeaderSize / 1024));
    return false;
  }
  if (!takeLine(line)) return false;
  m_headerBytes += size;
  return true;
}

// The line break behind a chunk's data (CRLF, or a bare LF); false while it
// has not come, or when something else came (the reply then failed).
bool THttpDirectReply::takeChunkEnd() {
  if (m_raw.startsWith("\r\n")) {
    m_raw.remove(0, 2);
    return true;
  }
  if (m_raw.startsWith('\n')) {
    m_raw.remove(0, 1);
    return true;
  }
  if (m_raw.isEmpty() || m_raw == "\r") return false;
  fail(QNetworkReply::ProtocolFailure, QStringLiteral("A chunk of the answer is longer than its size says"));
  return false;
}

// "HTTP/n.n code reason", read as the network layer reads it.
bool THttpDirectReply::parseStatus(const QByteArray& line) {
  if (line.size() < 11 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' ') return false;
  const int major = line.at(5) - '0';
  const int minor = line.at(7) - '0';
  const qsizetype space = line.indexOf(' ', 9);
  const QByteArray code = line.mid(9, space < 0 ? -1 : space - 9).trimmed();
  bool ok = false;
  m_status = code.toInt(&ok);
  m_reason = space < 0 ? QByteArray() : line.mid(space + 1);
  return ok && uint(major) <= 9 && uint(minor) <= 9;
}

bool THttpDirectReply::process() {
  while (!m_ended) {
    QByteArray line;
    switch (m_part) {
      case Part::Status:
        if (!takeHeaderLine(line)) return !m_ended;
        if (line.isEmpty()) continue;  // blank lines before an answer
        if (!parseStatus(line)) {
          fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid HTTP status line"));
          return false;
        }
        m_fields.clear();
        m_tooManyFields = false;
        m_part = Part::Headers;
        continue;
      case Part::Headers:
        if (!takeHeaderLine(line)) return !m_ended;
        if (!line.isEmpty()) {
          if ((line.startsWith(' ') || line.startsWith('\t')) && !m_fields.isEmpty()) {
            m_fields.last().second += ' ' + line.trimmed();
            continue;
          }
          const qsizetype colon = line.indexOf(':');
          if (colon <= 0) continue;
          if (m_fields.size() >= kMaxHeaderFields) {
            m_tooManyFields = true;
            continue;
          }
          m_fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
          continue;
        }
        // An interim answer (100 Continue ...) is passed over.
        if (m_status >= 100 && m_status < 200 && m_status != 101) {
          m_part = Part::Status;
          continue;
        }
        headersDone();
        if (m_ended) return false;
        continue;
      case Part::Body: {
        const qsizetype before = m_body.size();
        decodeBody();
        if (m_ended) return false;
        if (m_body.size() > before) {
          emit readyRead();
          if (m_ended) return false;
        }
        if (m_part == Part::Done) {
          complete();
          return false;
        }
        return true;
      }
      case Part::Done:
        return false;
    }
  }
  return false;
}

void THttpDirectReply::headersDone() {
  setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
  setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
  // The codings of every Transfer-Encoding field, in order, and the values
  // of every Content-Length field.
  QList<QByteArray> codings;
  qint64 length = -1;
  bool badFraming = false;
  if (!m_tooManyFields) {
    for (const auto& [name, value] : m_fields) {
      QByteArray joined = rawHeader(name);
      if (!joined.isEmpty() && !lastValueCounts(name))
        joined += name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
      else
        joined.clear();
      joined += value;
      setRawHeader(name, joined);
      if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        for (const QByteArray& coding : value.split(','))
          if (!coding.trimmed().isEmpty()) codings.append(coding.trimmed().toLower());
      }
      if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        for (const QByteArray& one : value.split(',')) {
          bool ok = false;
          const qint64 n = one.trimmed().toLongLong(&ok);
          if (!ok || n < 0) continue;
          if (length >= 0 && n != length) badFraming = true;  // which of them would frame the body?
          length = n;
        }
      }
    }
  }
  m_fields.clear();
  // Chunked counts only as the last coding; "identity" is none; a coding
  // the reply cannot undo leaves a body it cannot read.
  bool chunked = false;
  for (qsizetype i = 0; i < codings.size(); ++i) {
    if (codings.at(i) == "chunked" && i == codings.size() - 1)
      chunked = true;
    else if (codings.at(i) != "identity")
      badFraming = true;
  }
  if (badFraming) {
    m_kind = BodyKind::None;
    m_part = Part::Done;
    emit metaDataChanged();
    fail(QNetworkReply::ProtocolFailure,
         QStringLiteral("The answer's Transfer-Encoding or Content-Length leaves its body unreadable"));
    return;
  }
  if (m_status == 204 || m_status == 304) {
    m_kind = BodyKind::None;
  } else if (chunked) {
    m_kind = BodyKind::Chunked;
    m_left = 0;
    m_chunkData = false;
    m_chunkTrailer = false;
  } else if (length >= 0) {
    m_kind = length > 0 ? BodyKind::Length : BodyKind::None;
    m_left = length;
  } else {
    m_kind = BodyKind::UntilClose;
  }
  m_part = m_kind == BodyKind::None ? Part::Done : Part::Body;
  emit metaDataChanged();
  if (m_ended) return;
  if (m_part == Part::Done) complete();
}

void THttpDirectReply::decodeBody() {
  switch (m_kind) {
    case BodyKind::None:
      m_part = Part::Done;
      return;
    case BodyKind::UntilClose:
      m_body += m_raw;
      m_raw.clear();
      return;
    case BodyKind::Length: {
      const qsizetype take = static_cast<qsizetype>(qMin<qint64>(m_left, m_raw.size()));
      m_body += QByteArrayView(m_raw).first(take);
      m_raw.remove(0, take);
      m_left -= take;
      if (m_left == 0) m_part = Part::Done;
      return;
    }
    case BodyKind::Chunked:
      while (!m_ended) {
        if (m_chunkData) {
          const qsizetype take = static_cast<qsizetype>(qMin<qint64>(m_left, m_raw.size()));
          m_body += QByteArrayView(m_raw).first(take);
          m_raw.remove(0, take);
          m_left -= take;
          if (m_left > 0) return;
          // The line break behind the chunk's data.
          if (!takeChunkEnd()) {
            m_left = 0;
            return;
          }
          m_chunkData = false;
          continue;
        }
        QByteArray line;
        if (!(m_chunkTrailer ? takeHeaderLine(line) : takeLine(line))) return;
        if (m_chunkTrailer) {
          if (line.isEmpty()) {
            m_part = Part::Done;
            return;
          }
          continue;
        }
        const qsizetype ext = line.indexOf(';');
        bool ok = false;
        const qint64 size = (ext < 0 ? line : line.left(ext)).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
          fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid chunk size"));
          return;
        }
        if (size == 0) {
          m_chunkTrailer = true;
          m_headerBytes = 0;  // the trailer is bounded as a header is
          continue;
        }
        m_left = size;
        m_chunkData = true;
      }
      return;
  }
}

void THttpDirectReply::complete() {
  if (m_ended) return;
  m_ended = true;
  m_idle->stop();
  m_part = Part::Done;
  m_socket->disconnect(this);
  m_socket->abort();
  // A proxy's demand for credentials from a server reached directly is no
  // answer, as with the network layer.
  if (m_status == 407)
    setError(QNetworkReply::ProxyAuthenticationRequiredError,
             QStringLiteral("Proxy requires authentication"));
  setFinished(true);
  if (error() != QNetworkReply::NoError) emit errorOccurred(error());
  emit finished();
}

void THttpDirectReply::fail(QNetworkReply::NetworkError error, const QString& text) {
  if (m_ended) return;
  m_ended = true;
  m_idle->stop();
  m_socket->disconnect(this);
  m_socket->abort();
  setError(error, text);
  setFinished(true);
  emit errorOccurred(error);
  emit finished();
}

void THttpDirectReply::abort() {
  if (m_ended) return;
  m_raw.clear();
  fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 THttpDirectReply::bytesAvailable() const {
  return m_body.size() + QNetworkReply::bytesAvailable();
}

qint64 THttpDirectReply::readData(char* data, qint64 maxSize) {
  const qsizetype n = static_cast<qsizetype>(qMin<qint64>(maxSize, m_body.size()));
  if (n <= 0) return 0;
  memcpy(data, m_body.constData(), static_cast<size_t>(n));
  m_body.remove(0, n);
  if (m_readPaused && m_body.size() < m_readLimit) {
    m_readPaused = false;
    QMetaObject::invokeMethod(this, &THttpDirectReply::readSocket, Qt::QueuedConnection);
  }
  return n;
}
