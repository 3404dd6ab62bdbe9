#include "HttpDirectReply.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// A line of a chunk's size (with its extension) longer than this is no
// chunk size.
constexpr qsizetype kMaxChunkLine = 64 * 1024;
// Hexadecimal digits of a chunk size: what fits into 64 bits, as curl reads it.
constexpr int kMaxChunkDigits = 16;
// Decimal digits of a length: what fits into 64 bits.
constexpr int kMaxLengthDigits = 18;

// Fields of which only one value counts, as the network layer reads them:
// the last one.
bool lastValueCounts(const QByteArray& name) {
  return name.compare("Location", Qt::CaseInsensitive) == 0;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
      return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
      return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
      return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
      return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
      return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError:
      return QNetworkReply::UnknownProxyError;
    default:
      return QNetworkReply::UnknownNetworkError;
  }
}

// The reason of a socket's failure, in German where the socket only knows
// English.
QString socketFailureText(QAbstractSocket::SocketError e, const QString& host, const QString& detail) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("%1 hat die Verbindung abgelehnt.").arg(host);
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("Der Rechner %1 wurde nicht gefunden.").arg(host);
    case QAbstractSocket::SocketTimeoutError:
      return QStringLiteral("Die Verbindung mit %1 kam nicht zustande (Zeitüberschreitung).").arg(host);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      return QStringLiteral("Die sichere Verbindung mit %1 kam nicht zustande: %2").arg(host, detail);
    case QAbstractSocket::ProxyAuthenticationRequiredError:
      return QStringLiteral("Der Proxy-Server %1 hat die Anmeldung nicht angenommen.").arg(host);
    case QAbstractSocket::ProxyConnectionRefusedError:
      return QStringLiteral("Der Proxy-Server %1 hat die Verbindung abgelehnt.").arg(host);
    case QAbstractSocket::ProxyConnectionClosedError:
      return QStringLiteral("Der Proxy-Server %1 hat die Verbindung geschlossen.").arg(host);
    case QAbstractSocket::ProxyConnectionTimeoutError:
      return QStringLiteral("Der Proxy-Server %1 antwortet nicht.").arg(host);
    case QAbstractSocket::ProxyNotFoundError:
      return QStringLiteral("Der Proxy-Server %1 wurde nicht gefunden.").arg(host);
    case QAbstractSocket::ProxyProtocolError:
      return QStringLiteral("Der Proxy-Server %1 hat keine verständliche Antwort gegeben.").arg(host);
    default:
      return QStringLiteral("Die Verbindung mit %1 schlug fehl: %2").arg(host, detail);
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

// Whether a proxy's challenges (the values of its Proxy-Authenticate fields)
// offer Basic.
bool offersBasic(const QByteArray& challenges) {
  static const QRegularExpression basic(QStringLiteral("(^|[\\s,])basic(\\s|,|$)"),
                                        QRegularExpression::CaseInsensitiveOption);
  return basic.match(QString::fromLatin1(challenges)).hasMatch();
}

// A short sample of what a server sent, for a message.
QString sample(const QByteArray& bytes) {
  QByteArray s = bytes.left(60);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return QString::fromLatin1(s) + (bytes.size() > 60 ? QStringLiteral("...") : QString());
}

}  // namespace

bool THttpDirectReply::suits(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && url.userInfo().isEmpty() && !url.host().isEmpty();
}

THttpDirectReply::THttpDirectReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                                   const QByteArray& body, qint64 readLimit, const Proxy& proxy,
                                   QObject* parent)
    : QNetworkReply(parent),
      m_operation(operation),
      m_requestBody(body),
      m_proxy(proxy),
      m_idle(new QTimer(this)),
      m_readLimit(qMax<qint64>(readLimit, 1)) {
  setRequest(request);
  setUrl(request.url());
  setOperation(operation);
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  m_tls = request.url().scheme().compare(u"https", Qt::CaseInsensitive) == 0;
  m_proxyForm = !m_tls && !m_proxy.host.isEmpty();
  m_request = requestBytes(false);
  // Silence for the transfer time-out ends the request; every byte that
  // goes out or comes in starts it anew.
  m_idle->setSingleShot(true);
  connect(m_idle, &QTimer::timeout, this, &THttpDirectReply::onTimeout);
  if (request.transferTimeout() > 0) {
    m_idle->setInterval(request.transferTimeout());
    m_idle->start();
  }
  connectSocket();
}

THttpDirectReply::~THttpDirectReply() {
  m_ended = true;
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->abort();
  }
}

void THttpDirectReply::connectSocket() {
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
  }
  const QUrl url = request().url();
  if (m_tls) {
    auto* tls = new QSslSocket(this);
    // The socket decrypts into a buffer of its own: at most one block of it.
    tls->setReadBufferSize(m_readLimit);
    if (m_proxy.host.isEmpty())
      tls->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    else
      tls->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, m_proxy.host, m_proxy.port, m_proxy.user,
                                  m_proxy.password));
    m_socket = tls;
    connect(tls, &QSslSocket::encrypted, this, &THttpDirectReply::onConnected);
    // What the server sent before it closed is read before the close counts.
    connect(tls, &QSslSocket::readChannelFinished, this, &THttpDirectReply::readSocket);
  } else {
    m_socket = new QTcpSocket(this);
    // Never a proxy of the environment or the application: the socket goes
    // where it is told, the proxy of the settings included.
    m_socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(m_socket, &QTcpSocket::connected, this, &THttpDirectReply::onConnected);
  }
  connect(m_socket, &QTcpSocket::readyRead, this, &THttpDirectReply::readSocket);
  connect(m_socket, &QTcpSocket::disconnected, this, [this] { onClosed(false); });
  connect(m_socket, &QTcpSocket::errorOccurred, this, &THttpDirectReply::onSocketError);
  connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
    if (!m_ended && m_idle->interval() > 0) m_idle->start();
  });
  if (m_tls) {
    static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(url.host(),
                                                               static_cast<quint16>(url.port(443)));
  } else if (m_proxyForm) {
    m_socket->connectToHost(m_proxy.host, m_proxy.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
  } else {
    // Unbuffered: the socket reads nothing by itself, so that what is read
    // here tells a server's end of the connection from its reset (the
    // socket reports both as the same error).
    m_socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)),
                            QIODevice::ReadWrite | QIODevice::Unbuffered);
  }
}

// The request line and header as the network layer writes them: the address
// without scheme, host and fragment ("/" for an empty path), or the whole
// address for a proxy; "Host" first; the caller's fields; the body's length
// and the language.
QByteArray THttpDirectReply::requestBytes(bool proxyAuthorization) const {
  const QNetworkRequest& r = request();
  QUrl url = r.url();
  QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
  if (!m_proxyForm) format |= QUrl::RemoveScheme | QUrl::RemoveAuthority;
  if (url.path().isEmpty())
    url.setPath(QStringLiteral("/"));
  else
    format |= QUrl::NormalizePathSegments;
  const bool post = m_operation == QNetworkAccessManager::PostOperation;
  QByteArray out;
  out.reserve(512 + m_requestBody.size());
  out += QByteArray(post ? "POST" : "GET") + ' ' + url.toEncoded(format) + " HTTP/1.1\r\n";
  QByteArray host;
  QHostAddress address;
  if (address.setAddress(url.host()) && address.protocol() == QAbstractSocket::IPv6Protocol)
    host = '[' + url.host().toLatin1() + ']';
  else
    host = url.host(QUrl::FullyEncoded).toLatin1();
  const int port = url.port();
  if (port != -1 && port != (m_tls ? 443 : 80)) host += ':' + QByteArray::number(port);
  out += "Host: " + host + "\r\n";
  bool language = false;
  for (const QByteArray& name : r.rawHeaderList()) {
    if (name.compare("Accept-Language", Qt::CaseInsensitive) == 0) language = true;
    out += name + ": " + r.rawHeader(name) + "\r\n";
  }
  if (proxyAuthorization) {
    const QString pair = m_proxy.user + u':' + m_proxy.password;
    // Latin-1 where every character fits, else UTF-8, as the network layer sends them.
    const bool latin1 = std::all_of(pair.begin(), pair.end(), [](QChar c) { return c.unicode() < 0x100; });
    const QByteArray bytes = latin1 ? pair.toLatin1() : pair.toUtf8();
    out += "Proxy-Authorization: Basic " + bytes.toBase64() + "\r\n";
  }
  if (post) out += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
  if (!language) out += "Accept-Language: " + acceptLanguage() + "\r\n";
  out += "\r\n";
  if (post) out += m_requestBody;
  return out;
}

void THttpDirectReply::onConnected() {
  if (m_ended) return;
  m_socket->write(m_request);
}

// Reads what the connection holds, a block at a time, until it holds no
// more or a block of the body waits unread. On a plain connection a look
// before each read tells data from the server's end and from its reset.
void THttpDirectReply::readSocket() {
  bool readOnce = false;
  while (!m_ended) {
    if (m_body.size() >= m_readLimit) {
      // Resumed when the body is read (readData).
      m_readPaused = true;
      return;
    }
    m_readPaused = false;
    if (!m_tls) {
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
          fail(QNetworkReply::UnknownNetworkError,
               QStringLiteral("Die Verbindung schlug fehl: %1").arg(qt_error_string(e)));
          return;
        }
        // Nothing to read now. The socket tells again only after a read of
        // its own; one read since its last notice is enough.
        if (readOnce) return;
      }
    }
    QByteArray block(static_cast<qsizetype>(m_readLimit), Qt::Uninitialized);
    QTcpSocket* socket = m_socket;
    const qint64 got = socket->read(block.data(), block.size());
    readOnce = true;
    if (got < 0) {
      // The end came between the look and the read (the socket does not
      // say whether it was a reset); a TLS socket tells its end itself.
      if (!m_tls) onClosed(false);
      return;
    }
    if (got == 0) return;
    if (m_idle->interval() > 0) m_idle->start();
    m_raw.append(block.constData(), static_cast<qsizetype>(got));
    if (!process() || socket != m_socket) return;
  }
}

void THttpDirectReply::onClosed(bool reset) {
  if (m_ended) return;
  // A TLS socket may still hold what it decrypted last (at most one block).
  if (m_tls) m_raw += m_socket->readAll();
  if (!process()) return;
  // A body that ends at close is whole only when the server closed the
  // connection; a reset cuts it off.
  if (!reset && m_part == Part::Body && m_kind == BodyKind::UntilClose) {
    complete();
    return;
  }
  if (reset)
    fail(QNetworkReply::RemoteHostClosedError,
         QStringLiteral("Der Server hat die Verbindung zurückgesetzt, bevor "
                        "die Antwort vollständig war."));
  else
    fail(QNetworkReply::RemoteHostClosedError,
         QStringLiteral("Der Server hat die Verbindung geschlossen, bevor die Antwort vollständig war."));
}

void THttpDirectReply::onSocketError() {
  if (m_ended) return;
  const QAbstractSocket::SocketError e = m_socket->error();
  if (e == QAbstractSocket::RemoteHostClosedError) {
    onClosed(false);
    return;
  }
  QAbstractSocket::SocketError cause = e;
  // Plain http through the proxy: the connection is the proxy's.
  if (m_proxyForm) {
    if (e == QAbstractSocket::ConnectionRefusedError) cause = QAbstractSocket::ProxyConnectionRefusedError;
    if (e == QAbstractSocket::HostNotFoundError) cause = QAbstractSocket::ProxyNotFoundError;
    if (e == QAbstractSocket::SocketTimeoutError) cause = QAbstractSocket::ProxyConnectionTimeoutError;
  }
  const bool proxyError = cause == QAbstractSocket::ProxyAuthenticationRequiredError ||
                          cause == QAbstractSocket::ProxyConnectionRefusedError ||
                          cause == QAbstractSocket::ProxyConnectionClosedError ||
                          cause == QAbstractSocket::ProxyConnectionTimeoutError ||
                          cause == QAbstractSocket::ProxyNotFoundError ||
                          cause == QAbstractSocket::ProxyProtocolError;
  const QString host = proxyError || m_proxyForm ? m_proxy.host : request().url().host();
  fail(replyError(cause), socketFailureText(cause, host, m_socket->errorString()));
}

void THttpDirectReply::onTimeout() {
  if (m_ended) return;
  m_raw.clear();
  // The network layer ends a transfer that timed out as cancelled.
  fail(QNetworkReply::OperationCanceledError,
       QStringLiteral("Der Server hat %1 Sekunden lang nichts gesendet.")
           .arg(QLocale(QLocale::German).toString(m_idle->interval() / 1000.0, 'g', 4)));
}

bool THttpDirectReply::takeLine(QByteArray& line) {
  const qsizetype end = m_raw.indexOf('\n');
  if (end < 0) {
    if (m_raw.size() > kMaxChunkLine)
      fail(QNetworkReply::ProtocolFailure,
           QStringLiteral("Die Größenangabe eines Stücks der Antwort ist zu lang."));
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
         QStringLiteral("Der Kopf der Antwort ist größer als %1 KB.").arg(MaxHeaderSize / 1024));
    return false;
  }
  if (end < 0) return false;
  line = m_raw.left(end);
  m_raw.remove(0, end + 1);
  if (line.endsWith('\r')) line.chop(1);
  m_headerBytes += size;
  if (line.contains('\0')) {
    fail(QNetworkReply::ProtocolFailure, QStringLiteral("Der Kopf der Antwort enthält ein Null-Byte."));
    return false;
  }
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
  fail(QNetworkReply::ProtocolFailure,
       QStringLiteral("Ein Stück der Antwort ist länger, als seine Größe sagt."));
  return false;
}

// "HTTP/d.d ddd reason" (the reason may be missing), the status from 100 to 999.
bool THttpDirectReply::parseStatus(const QByteArray& line) {
  if (line.size() < 12 || !line.startsWith("HTTP/") || !isDigit(line.at(5)) || line.at(6) != '.' ||
      !isDigit(line.at(7)) || line.at(8) != ' ' || !isDigit(line.at(9)) || !isDigit(line.at(10)) ||
      !isDigit(line.at(11)) || (line.size() > 12 && line.at(12) != ' '))
    return false;
  m_status = (line.at(9) - '0') * 100 + (line.at(10) - '0') * 10 + (line.at(11) - '0');
  m_reason = line.size() > 13 ? line.mid(13) : QByteArray();
  return m_status >= 100;
}

// One to sixteen hexadecimal digits, then blanks and an extension after ";"
// at most.
bool THttpDirectReply::parseChunkSize(const QByteArray& line, qint64& size) const {
  quint64 value = 0;
  qsizetype i = 0;
  for (; i < line.size(); ++i) {
    const int digit = hexValue(line.at(i));
    if (digit < 0) break;
    if (i == kMaxChunkDigits) return false;
    value = value * 16 + static_cast<quint64>(digit);
  }
  if (i == 0 || value > quint64(std::numeric_limits<qint64>::max())) return false;
  while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t')) ++i;
  if (i < line.size() && line.at(i) != ';') return false;
  size = static_cast<qint64>(value);
  return true;
}

bool THttpDirectReply::process() {
  while (!m_ended) {
    QByteArray line;
    switch (m_part) {
      case Part::Status:
        if (!takeHeaderLine(line)) return !m_ended;
        if (line.isEmpty()) continue;  // blank lines before an answer
        if (!parseStatus(line)) {
          fail(QNetworkReply::ProtocolFailure,
               QStringLiteral("Die Antwort beginnt nicht mit einer gültigen Statuszeile (%1).")
                   .arg(sample(line)));
          return false;
        }
        m_fields.clear();
        m_part = Part::Headers;
        continue;
      case Part::Headers:
        if (!takeHeaderLine(line)) return !m_ended;
        if (!line.isEmpty()) {
          if (line.startsWith(' ') || line.startsWith('\t')) {
            // A folded line continues the field before it.
            if (m_fields.isEmpty()) {
              fail(QNetworkReply::ProtocolFailure,
                   QStringLiteral("Der Kopf der Antwort beginnt mit einer eingerückten Zeile."));
              return false;
            }
            m_fields.last().second += ' ' + line.trimmed();
            continue;
          }
          const qsizetype colon = line.indexOf(':');
          const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).trimmed();
          if (name.isEmpty()) {
            fail(QNetworkReply::ProtocolFailure,
                 QStringLiteral("Eine Zeile im Kopf der Antwort ist kein Feld (%1).").arg(sample(line)));
            return false;
          }
          m_fields.append({name, line.mid(colon + 1).trimmed()});
          continue;
        }
        if (m_status == 101) {
          fail(QNetworkReply::ProtocolFailure,
               QStringLiteral("Der Server wechselt das Protokoll (101), ohne dass es verlangt war."));
          return false;
        }
        // An interim answer (100 Continue, 103 Early Hints ...) is passed over.
        if (m_status < 200) {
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

// A proxy that asks for credentials: Basic ones go with the request again,
// on a new connection; another sign-in is for the network layer. False when
// the answer stands (no credentials, or they were refused).
bool THttpDirectReply::proxyAsksAgain() {
  if (!m_proxyForm || m_proxy.user.isEmpty()) return false;
  QByteArray challenges;
  for (const auto& [name, value] : std::as_const(m_fields))
    if (name.compare("Proxy-Authenticate", Qt::CaseInsensitive) == 0) challenges += value + ", ";
  if (!offersBasic(challenges)) {
    m_needsNetworkLayer = true;
    fail(
        QNetworkReply::ProxyAuthenticationRequiredError,
        QStringLiteral("Der Proxy-Server %1 verlangt eine Anmeldung, die nur die Netzwerkschicht beherrscht.")
            .arg(m_proxy.host));
    return true;
  }
  if (m_basicSent) return false;
  m_basicSent = true;
  m_raw.clear();
  m_body.clear();
  m_part = Part::Status;
  m_kind = BodyKind::None;
  m_left = 0;
  m_chunkData = m_chunkTrailer = false;
  m_headerBytes = 0;
  m_status = 0;
  m_reason.clear();
  m_fields.clear();
  m_request = requestBytes(true);
  if (m_idle->interval() > 0) m_idle->start();
  connectSocket();
  return true;
}

void THttpDirectReply::headersDone() {
  if (m_status == 407 && proxyAsksAgain()) return;
  setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
  setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
  // The codings of every Transfer-Encoding field, in order, and the values
  // of every Content-Length field.
  QList<QByteArray> codings;
  QByteArray lengths;
  qint64 length = -1;
  QString badFraming;
  for (const auto& [name, value] : std::as_const(m_fields)) {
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
      lengths += (lengths.isEmpty() ? "" : ", ") + value;
      for (const QByteArray& element : value.split(',')) {
        const QByteArray one = element.trimmed();
        if (one.isEmpty()) continue;
        const bool digits = one.size() <= kMaxLengthDigits && std::all_of(one.begin(), one.end(), isDigit);
        if (!digits) {
          badFraming = QStringLiteral("Die Antwort nennt keine gültige Länge (Content-Length: %1).");
          continue;
        }
        const qint64 n = one.toLongLong();
        if (length >= 0 && n != length && badFraming.isEmpty())
          badFraming = QStringLiteral("Die Antwort nennt mehrere Längen (Content-Length: %1).");
        length = n;
      }
    }
  }
  if (!badFraming.isEmpty()) badFraming = badFraming.arg(sample(lengths));
  m_fields.clear();
  // Chunked counts only as the last coding; "identity" is none; a coding
  // the reply cannot undo leaves a body it cannot read.
  bool chunked = false;
  for (qsizetype i = 0; i < codings.size(); ++i) {
    if (codings.at(i) == "chunked" && i == codings.size() - 1) {
      chunked = true;
    } else if (codings.at(i) != "identity") {
      badFraming = QStringLiteral(
                       "Die Übertragungskodierung der Antwort (Transfer-Encoding: %1) kann nicht "
                       "gelesen werden.")
                       .arg(sample(rawHeader("Transfer-Encoding")));
    }
  }
  if (!badFraming.isEmpty()) {
    m_kind = BodyKind::None;
    m_part = Part::Done;
    emit metaDataChanged();
    fail(QNetworkReply::ProtocolFailure, badFraming);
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
        qint64 size = 0;
        if (!parseChunkSize(line, size)) {
          fail(QNetworkReply::ProtocolFailure,
               QStringLiteral("Die Größenangabe eines Stücks der Antwort ist ungültig (%1).")
                   .arg(sample(line)));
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
  // A proxy's demand for credentials is no answer, as with the network layer.
  if (m_status == 407) {
    QString text;
    if (m_proxy.host.isEmpty())
      text = QStringLiteral("Der Server verlangt die Anmeldung an einem Proxy-Server (407).");
    else if (m_basicSent)
      text = QStringLiteral("Der Proxy-Server %1 hat die Anmeldung nicht angenommen.").arg(m_proxy.host);
    else
      text = QStringLiteral("Der Proxy-Server %1 verlangt eine Anmeldung (Proxy-Username und Proxy-Paßwort).")
                 .arg(m_proxy.host);
    setError(QNetworkReply::ProxyAuthenticationRequiredError, text);
  }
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
  fail(QNetworkReply::OperationCanceledError, QStringLiteral("Die Anfrage wurde abgebrochen."));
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
