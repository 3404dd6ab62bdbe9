#include "HttpCli.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <zlib.h>

#include "Cp1252.h"
#include "HttpDirectReply.h"
#include "LoopbackHost.h"

static_assert(THttpCli::MaxHeaderSize == THttpDirectReply::MaxHeaderSize);

namespace {

bool isRelocationStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPort(const QUrl& url) {
  return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Scheme, host and port, the port a scheme's default when none is named.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isConnectionError(int error) {
  return error >= THttpCli::ErrConnectionRefused;
}

void appendPercent(QByteArray& out, unsigned char byte) {
  static const char hex[] = "0123456789ABCDEF";
  out.append('%');
  out.append(hex[byte >> 4]);
  out.append(hex[byte & 0x0F]);
}

// Bytes of an address as they may stand in a URL: blanks, controls and bytes
// above ASCII percent-encoded, everything else (escapes too) as it is.
QByteArray escapeBytes(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F)
      out.append(c);
    else
      appendPercent(out, b);
  }
  return out;
}

// Header values go out as code page 1252 bytes; a line break would start a
// header of its own, so none goes out.
QByteArray headerValue(const QString& text) {
  QByteArray bytes = Cp1252::fromUnicode(text);
  bytes.replace('\r', "");
  bytes.replace('\n', "");
  return bytes;
}

// The error the network layer reports for an answer with this HTTP status:
// an answer that came whole with a status of 400 or above ends with exactly
// this error; any other error is a failure of the transfer.
QNetworkReply::NetworkError statusError(int status) {
  switch (status) {
    case 400:
    case 418:
      return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
      return QNetworkReply::AuthenticationRequiredError;
    case 403:
      return QNetworkReply::ContentAccessDenied;
    case 404:
      return QNetworkReply::ContentNotFoundError;
    case 405:
      return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
      return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
      return QNetworkReply::ContentConflictError;
    case 410:
      return QNetworkReply::ContentGoneError;
    case 500:
      return QNetworkReply::InternalServerError;
    case 501:
      return QNetworkReply::OperationNotImplementedError;
    case 503:
      return QNetworkReply::ServiceUnavailableError;
    default:
      if (status > 500) return QNetworkReply::UnknownServerError;
      if (status >= 400) return QNetworkReply::UnknownContentError;
      return QNetworkReply::NoError;
  }
}

// Whether a reply that ended with error e is the whole answer of a server
// that sent this status. A proxy asking for its credentials (407) is a
// failure to get through, not an answer.
bool isStatusAnswer(int status, QNetworkReply::NetworkError e) {
  if (status < 400 || status == 407) return false;
  if (e == statusError(status)) return true;
  // Versions of the network layer differ on the error of a 403.
  return status == 403 && e == QNetworkReply::ContentOperationNotPermittedError;
}

// The elements of a list value ("a, b"), commas inside quoted strings kept,
// empty elements left out.
QList<QByteArray> listElements(const QByteArray& value) {
  QList<QByteArray> out;
  bool quoted = false;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= value.size(); ++i) {
    const char c = i < value.size() ? value.at(i) : ',';
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      const QByteArray element = value.mid(start, i - start).trimmed();
      if (!element.isEmpty()) out.append(element);
      start = i + 1;
    }
  }
  return out;
}

// A short sample of what a server sent, for a message.
QString sample(const QByteArray& bytes) {
  QByteArray s = bytes.left(60);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return QString::fromLatin1(s) + (bytes.size() > 60 ? QStringLiteral("...") : QString());
}

// Why a header cannot be read as the standard reads it; empty when it can.
// The program's own reader checks the same before the header is handed on;
// this holds for what the network layer reads. Both join several fields of
// one name with ", " (Location aside, of which they keep the last).
// Content-Type, which cannot be a list, becomes its last value.
QString readHeaderStrictly(QList<QPair<QByteArray, QByteArray>>& pairs, const QByteArray& reason) {
  qsizetype size = sizeof("HTTP/1.1 200 \r\n") - 1 + reason.size();
  for (const auto& [name, value] : pairs) size += name.size() + 2 + value.size() + 2;
  if (size > THttpCli::MaxHeaderSize)
    return QStringLiteral("Der Kopf der Antwort ist größer als %1 KB.").arg(THttpCli::MaxHeaderSize / 1024);
  for (auto& [name, value] : pairs) {
    if (value.contains('\0') || name.contains('\0'))
      return QStringLiteral("Der Kopf der Antwort enthält ein Null-Byte.");
    if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
      // Chunked counts only as the last coding; "identity" is none; the
      // client undoes no other coding of the transfer.
      const QList<QByteArray> codings = listElements(value.toLower());
      for (qsizetype i = 0; i < codings.size(); ++i)
        if (!(codings.at(i) == "chunked" && i == codings.size() - 1) && codings.at(i) != "identity")
          return QStringLiteral(
                     "Die Übertragungskodierung der Antwort (Transfer-Encoding: %1) kann nicht gelesen "
                     "werden.")
              .arg(sample(value));
    } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
      // Decimal digits only; several values must agree.
      const QList<QByteArray> lengths = listElements(value);
      for (const QByteArray& length : lengths) {
        if (length.size() > 18 ||
            !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
          return QStringLiteral("Die Antwort nennt keine gültige Länge (Content-Length: %1).")
              .arg(sample(value));
        if (length.toLongLong() != lengths.first().toLongLong())
          return QStringLiteral("Die Antwort nennt mehrere Längen (Content-Length: %1).").arg(sample(value));
      }
      if (!lengths.isEmpty()) value = lengths.first();
    } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
      const QList<QByteArray> types = listElements(value);
      if (!types.isEmpty()) value = types.last();
    }
  }
  return {};
}

// The German text of a failure the network layer reports, with its own
// (which may be English) after it.
QString networkLayerText(int error, const QString& detail) {
  QString text;
  switch (error) {
    case THttpCli::ErrConnectionRefused:
      text = QStringLiteral("Der Server hat die Verbindung abgelehnt.");
      break;
    case THttpCli::ErrHostNotFound:
      text = QStringLiteral("Der Server wurde nicht gefunden.");
      break;
    case THttpCli::ErrConnectionClosed:
      text = QStringLiteral("Der Server hat die Verbindung geschlossen, bevor die Antwort vollständig war.");
      break;
    case THttpCli::ErrTimedOut:
      text = QStringLiteral("Der Server hat zu lange nichts gesendet.");
      break;
    case THttpCli::ErrSsl:
      text = QStringLiteral("Die sichere Verbindung kam nicht zustande.");
      break;
    case THttpCli::ErrProxy:
      text = QStringLiteral("Der Proxy-Server hat die Anfrage nicht weitergegeben.");
      break;
    case THttpCli::ErrBadHeader:
      text = QStringLiteral("Der Kopf der Antwort kann nicht gelesen werden.");
      break;
    default:
      text = QStringLiteral("Die Verbindung schlug fehl.");
      break;
  }
  return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + u')';
}

int errorNumber(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
      return THttpCli::ErrConnectionRefused;
    case QNetworkReply::HostNotFoundError:
      return THttpCli::ErrHostNotFound;
    case QNetworkReply::RemoteHostClosedError:
      return THttpCli::ErrConnectionClosed;
    case QNetworkReply::TimeoutError:
    // The client's own abort drops the reply before it reports; a reply
    // that reports itself cancelled ran out of its transfer time-out.
    case QNetworkReply::OperationCanceledError:
      return THttpCli::ErrTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
      return THttpCli::ErrSsl;
    default:
      break;
  }
  const int code = static_cast<int>(e);
  if (code >= 101 && code <= 199) return THttpCli::ErrProxy;
  return THttpCli::ErrNetwork;
}

}  // namespace

// The decoding of a body the server compressed for the transfer.
struct THttpCli::Inflater {
  enum class Kind { Gzip, Deflate };
  explicit Inflater(Kind k) : kind(k) {}
  ~Inflater() {
    if (initialised) inflateEnd(&z);
  }
  Kind kind;
  z_stream z{};
  bool initialised = false;
  QByteArray head;     // the stream's first bytes, until they tell its format
  bool ended = false;  // the compressed stream is complete
};

bool isWebAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

bool isWebAddress(const QString& address) {
  return isWebAddress(THttpCli::requestUrl(address));
}

qsizetype THttpCli::pathStart(const QString& text) {
  const qsizetype separator = text.indexOf(u"://");
  if (separator < 0) return 0;
  for (qsizetype i = separator + 3; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'/' || c == u'?' || c == u'#') return i;
  }
  return text.size();
}

QUrl THttpCli::requestUrl(const QString& address) {
  const QString text = address.trimmed();
  // Scheme and authority stay text (a host outside ASCII is an international
  // name); path, query and fragment go out as bytes.
  const qsizetype restStart = pathStart(text);
  QByteArray rest;
  const QString tail = text.mid(restStart);
  for (qsizetype i = 0; i < tail.size(); ++i) {
    char32_t cp = tail.at(i).unicode();
    if (QChar::isHighSurrogate(cp) && i + 1 < tail.size() && tail.at(i + 1).isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(tail.at(i).unicode(), tail.at(i + 1).unicode());
      ++i;
    }
    if (cp > 0x20 && cp < 0x7F) {
      rest.append(static_cast<char>(cp));
      continue;
    }
    const int byte = cp < 0x80 ? static_cast<int>(cp) : Cp1252::byteOf(cp);
    if (byte >= 0) {
      appendPercent(rest, static_cast<unsigned char>(byte));
    } else {
      // Not in the code page: the web's own form, UTF-8.
      const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
      for (const char b : utf8) appendPercent(rest, static_cast<unsigned char>(b));
    }
  }
  return QUrl(text.left(restStart) + QString::fromLatin1(rest), QUrl::TolerantMode);
}

THttpCli::THttpCli(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
  // Relocations are followed here, one by one, so that each raises its event.
  m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  m_manager->setAutoDeleteReplies(false);
  // Never the proxy of the environment or the desktop: the manager's own proxy
  // wins over every factory, and it is set before every request.
  m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

THttpCli::~THttpCli() {
  dropReply();
  endDecoding();
  // The manager and its replies go on the event loop, not now: the client may
  // be deleted from inside one of its own events, while a reply is still
  // raising the signal that led there.
  m_manager->setParent(nullptr);
  m_manager->deleteLater();
}

QByteArray THttpCli::responseHeader(const QByteArray& name) const {
  for (const auto& pair : m_headerPairs)
    if (pair.first.compare(name, Qt::CaseInsensitive) == 0) return pair.second;
  return {};
}

int THttpCli::getAsync() {
  return start(Method::Get);
}

int THttpCli::postAsync() {
  return start(Method::Post);
}

int THttpCli::start(Method method) {
  if (m_state == State::Busy || m_ending)
    throw EHttpBusy(QStringLiteral("Der HTTP-Client ist noch mit einer anderen Anfrage beschäftigt."));
  // A request being aborted is superseded: its pending end is dropped.
  dropReply();
  ++m_number;
  m_state = State::Busy;
  m_endScheduled = false;
  m_method = method;
  m_body.clear();
  if (method == Method::Post && m_sendStream) m_body = m_sendStream->readAll();
  m_headersTaken = false;
  m_documentBegun = false;
  m_statusCode = 0;
  m_reasonPhrase.clear();
  m_rcvdHeader.clear();
  m_headerPairs.clear();
  m_location.clear();
  m_relocationCount = 0;
  m_rcvdCount = 0;
  endDecoding();
  m_lastError = NoError;
  m_lastErrorText.clear();
  m_networkLayer = false;

  sendRequest();
  return m_number;
}

void THttpCli::sendRequest() {
  // Checked here, where every request goes out: a handler may have changed the
  // address of a relocation, and the manager would fetch file: and data:
  // addresses too.
  const QUrl url = requestUrl(m_url);
  if (!isWebAddress(url)) {
    finishLater(ErrUrlNotAllowed,
                QStringLiteral("Nur http- und https-Adressen werden abgerufen: %1").arg(m_url));
    return;
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The manager has no cache; PreferNetwork (not AlwaysNetwork) keeps Qt from
  // adding no-cache headers of its own, which are the caller's choice.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setTransferTimeout(qMax(m_timeout, 0));
  if (!m_agent.isEmpty()) request.setRawHeader("User-Agent", headerValue(m_agent));
  if (!m_accept.isEmpty()) request.setRawHeader("Accept", headerValue(m_accept));
  if (!m_referrer.isEmpty()) request.setRawHeader("Referer", headerValue(m_referrer));
  if (!m_cookie.isEmpty()) request.setRawHeader("Cookie", headerValue(m_cookie));
  // Named here, the network layer leaves the body as it comes: the client
  // decodes it itself, in bounded blocks.
  request.setRawHeader("Accept-Encoding", "gzip, deflate");
  if (!m_keepAlive) request.setRawHeader("Connection", "close");
  if (m_noCache) {
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
  }

  // A loopback address is reached directly, never through the proxy.
  const QString host = isLoopbackUrl(url) ? QString() : m_proxy.trimmed();
  quint16 proxyPort = 80;
  if (!host.isEmpty()) {
    bool ok = false;
    const uint port = m_proxyPort.trimmed().toUInt(&ok);
    if (ok && port > 0 && port <= 65535) proxyPort = static_cast<quint16>(port);
  }
  if (m_method == Method::Post && !m_contentTypePost.isEmpty())
    request.setRawHeader("Content-Type", headerValue(m_contentTypePost));
  // Every request the program's own reader can carry goes through it, on a
  // connection of its own and on this thread, so that the same bytes get the
  // same verdict whoever asked (see THttpDirectReply).
  if (!m_networkLayer && THttpDirectReply::suits(url)) {
    THttpDirectReply::Proxy proxy;
    if (!host.isEmpty()) proxy = {host, proxyPort, m_proxyUsername, m_proxyPassword};
    attachReply(new THttpDirectReply(
        m_method == Method::Post ? QNetworkAccessManager::PostOperation : QNetworkAccessManager::GetOperation,
        request, m_body, BlockSize, proxy, m_manager));
    return;
  }

  QNetworkProxy proxy(QNetworkProxy::NoProxy);
  if (!host.isEmpty())
    proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host, proxyPort, m_proxyUsername, m_proxyPassword);
  m_manager->setProxy(proxy);

  QNetworkReply* reply = nullptr;
  if (m_method == Method::Post) {
    reply = m_manager->post(request, m_body);
  } else {
    reply = m_manager->get(request);
  }
  attachReply(reply);
}

void THttpCli::attachReply(QNetworkReply* reply) {
  m_reply = reply;
  // The network layer stops reading from the connection while this much of
  // the body waits to be read.
  reply->setReadBufferSize(BlockSize);
  m_headersTaken = false;
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onMetaData(reply); });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void THttpCli::dropReply() {
  QNetworkReply* reply = m_reply.data();
  m_reply = nullptr;
  if (!reply) return;
  disconnect(reply, nullptr, this, nullptr);
  reply->abort();
  reply->deleteLater();
}

bool THttpCli::current(int number) const {
  return m_number == number && m_state == State::Busy && !m_ending;
}

template <typename F>
bool THttpCli::dispatch(F&& raise) {
  QPointer<THttpCli> self(this);
  try {
    raise();
  } catch (const std::exception& e) {
    if (self) failInHandler(exceptionText(e));
  } catch (...) {
    if (self) failInHandler(QStringLiteral("Unbekannte Ausnahme"));
  }
  return !self.isNull();
}

void THttpCli::failInHandler(const QString& message) {
  QPointer<THttpCli> self(this);
  try {
    emit backgroundException(message);
  } catch (...) {
    // A failing report of a failure: nothing more can be done with it.
  }
  if (!self) return;
  if (m_state == State::Busy && !m_ending) {
    dropReply();
    m_state = State::Aborting;
    finishLater(ErrBackgroundException, message);
  }
}

void THttpCli::abort() {
  if (m_state != State::Busy || m_ending) return;
  dropReply();
  m_state = State::Aborting;
  finishLater(ErrAborted, QStringLiteral("Die Anfrage wurde abgebrochen."));
}

void THttpCli::onMetaData(QNetworkReply* reply) {
  if (reply != m_reply || m_headersTaken) return;
  takeHeaders(reply);
}

void THttpCli::onReadyRead(QNetworkReply* reply) {
  if (reply != m_reply) return;
  if (!m_headersTaken) {
    const int number = m_number;
    if (!takeHeaders(reply) || !current(number) || reply != m_reply) return;
  }
  readBody(reply);
}

void THttpCli::onFinished(QNetworkReply* reply) {
  if (reply != m_reply) return;
  // A proxy asked for a sign-in that only the network layer speaks, before
  // anything of the answer was raised: the request goes that way.
  if (const auto* direct = qobject_cast<THttpDirectReply*>(reply);
      direct && direct->needsNetworkLayer() && !m_headersTaken) {
    dropReply();
    m_networkLayer = true;
    sendRequest();
    return;
  }
  const int number = m_number;
  if (!m_headersTaken && (!takeHeaders(reply) || !current(number) || reply != m_reply)) return;
  readBody(reply);
  if (!current(number) || reply != m_reply) return;
  int error = NoError;
  QString text;
  const QNetworkReply::NetworkError e = reply->error();
  if (e != QNetworkReply::NoError && !(m_headersTaken && isStatusAnswer(m_statusCode, e))) {
    // A failure of the protocol before the header was in: a header the
    // client could not read.
    error = !m_headersTaken && e == QNetworkReply::ProtocolFailure ? ErrBadHeader : errorNumber(e);
    // The program's own reader says in German what went wrong; the network
    // layer's texts get a German sentence before them.
    text = qobject_cast<THttpDirectReply*>(reply) ? reply->errorString()
                                                  : networkLayerText(error, reply->errorString());
  } else if (m_inflater && m_encodedCount > 0 && !m_inflater->ended) {
    error = ErrBadContent;
    text = QStringLiteral("Der komprimierte Inhalt der Antwort bricht ab.");
  }
  finish(error, text);
}

// Takes the status and headers of the reply and raises their events. Returns
// false when the request went on without this reply (a relocation, an abort,
// a new request) or the client is gone.
bool THttpCli::takeHeaders(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return true;  // no answer (yet)
  m_headersTaken = true;
  const int number = m_number;
  m_statusCode = status.toInt();
  m_reasonPhrase =
      Cp1252::toUnicode(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
  m_headerPairs = reply->rawHeaderPairs();
  // A status line without a valid status ("000", or an interim status the
  // network layer took for the answer), or a header that cannot be read
  // strictly: no answer. An answer without any field is one.
  const bool badStatus = m_statusCode < 200 || m_statusCode > 999;
  QString unreadable = readHeaderStrictly(
      m_headerPairs, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());

  QList<QByteArray> cookies;
  m_rcvdHeader.clear();
  m_rcvdHeader.append("HTTP/1.1 " + QByteArray::number(m_statusCode) +
                      (m_reasonPhrase.isEmpty() ? QByteArray() : " " + Cp1252::fromUnicode(m_reasonPhrase)));
  for (const auto& [name, value] : m_headerPairs) {
    if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) {
      // Qt joins several Set-Cookie headers with line breaks.
      for (const QByteArray& one : value.split('\n')) {
        m_rcvdHeader.append(name + ": " + one);
        if (!one.isEmpty()) cookies.append(one);
      }
    } else {
      m_rcvdHeader.append(name + ": " + value);
    }
  }
  const bool relocation = isRelocationStatus(m_statusCode) && !responseHeader("Location").trimmed().isEmpty();

  const QList<QByteArray> lines = m_rcvdHeader;
  for (const QByteArray& line : lines)
    if (!dispatch([&] { emit headerData(line); }) || !current(number) || reply != m_reply) return false;
  if (badStatus || !unreadable.isEmpty()) {
    if (badStatus)
      unreadable = QStringLiteral("Die Antwort hat keinen gültigen HTTP-Status (%1).").arg(m_statusCode);
    dropReply();
    m_state = State::Aborting;
    finishLater(ErrBadHeader, unreadable);
    return false;
  }
  for (const QByteArray& value : cookies)
    if (!dispatch([&] { emit cookieReceived(value); }) || !current(number) || reply != m_reply) return false;

  if (relocation) {
    followRelocation(reply);
    return false;
  }
  startDecoding();
  m_documentBegun = true;
  return dispatch([&] { emit documentBegin(); }) && current(number) && reply == m_reply;
}

// Prepares the decoding of a body compressed for the transfer; a coding the
// client did not ask for leaves the bytes as they come.
void THttpCli::startDecoding() {
  endDecoding();
  const QByteArray coding = responseHeader("Content-Encoding").trimmed().toLower();
  if (coding == "gzip" || coding == "x-gzip")
    m_inflater = new Inflater(Inflater::Kind::Gzip);
  else if (coding == "deflate")
    m_inflater = new Inflater(Inflater::Kind::Deflate);
}

void THttpCli::endDecoding() {
  delete m_inflater;
  m_inflater = nullptr;
  m_encodedCount = 0;
}

bool THttpCli::failBody(int error, const QString& text) {
  dropReply();
  m_state = State::Aborting;
  finishLater(error, text);
  return false;
}

// Hands one block of the (decoded) body on; false when the request ended,
// was aborted or went on without it.
bool THttpCli::deliver(const QByteArray& block) {
  const int number = m_number;
  m_rcvdCount += block.size();
  if (m_receiveStream && m_receiveStream->write(block) != block.size())
    return failBody(ErrReceiveStream,
                    QStringLiteral("Die empfangenen Daten konnten nicht gespeichert werden."));
  const QPointer<QNetworkReply> reply = m_reply;
  return dispatch([&] { emit documentData(block); }) && current(number) && reply && reply == m_reply;
}

void THttpCli::readBody(QNetworkReply* reply) {
  const int number = m_number;
  QByteArray out;
  while (reply == m_reply && current(number) && m_documentBegun) {
    QByteArray block = reply->read(BlockSize);
    if (block.isEmpty()) return;
    if (!m_inflater) {
      if (!deliver(block)) return;
      continue;
    }
    Inflater& in = *m_inflater;
    m_encodedCount += block.size();
    if (in.ended) continue;  // bytes behind the compressed stream are ignored
    if (!in.initialised) {
      // "deflate" is a zlib stream; some servers send it without its wrapper.
      // Which it is, its first two bytes tell, however the server split them.
      int bits = 15 + 16;
      if (in.kind == Inflater::Kind::Deflate) {
        in.head += block;
        if (in.head.size() < 2) continue;
        block = std::exchange(in.head, QByteArray());
        const auto b0 = static_cast<unsigned char>(block[0]);
        const auto b1 = static_cast<unsigned char>(block[1]);
        bits = (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0 ? 15 : -15;
      }
      if (inflateInit2(&in.z, bits) != Z_OK)
        return void(
            failBody(ErrBadContent, QStringLiteral("Der komprimierte Inhalt der Antwort ist beschädigt.")));
      in.initialised = true;
    }
    in.z.next_in = reinterpret_cast<Bytef*>(block.data());
    in.z.avail_in = static_cast<uInt>(block.size());
    while (true) {
      out.resize(BlockSize);
      in.z.next_out = reinterpret_cast<Bytef*>(out.data());
      in.z.avail_out = static_cast<uInt>(out.size());
      const int result = inflate(&in.z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return void(
            failBody(ErrBadContent, QStringLiteral("Der komprimierte Inhalt der Antwort ist beschädigt.")));
      const bool ended = result == Z_STREAM_END;
      const bool full = in.z.avail_out == 0;
      out.truncate(out.size() - in.z.avail_out);
      if (ended) in.ended = true;
      if (!out.isEmpty() && !deliver(out)) return;
      if (m_rcvdCount > InflateCheckSize && m_rcvdCount > qint64(MaxInflateRatio) * m_encodedCount)
        return void(
            failBody(ErrBadContent, QStringLiteral("Der Inhalt der Antwort wächst beim Entpacken über jedes "
                                                   "vernünftige Maß (eine Dekompressionsbombe).")));
      if (ended || (!full && in.z.avail_in == 0) || result == Z_BUF_ERROR) break;
    }
  }
}

void THttpCli::followRelocation(QNetworkReply* reply) {
  const QUrl base = reply->url();
  const QByteArray target = responseHeader("Location").trimmed();
  dropReply();  // its body is not needed
  ++m_relocationCount;
  const QUrl next = base.resolved(QUrl(QString::fromLatin1(escapeBytes(target)), QUrl::TolerantMode));
  m_location = m_url = QString::fromLatin1(next.toEncoded());
  if (!isWebAddress(next)) {
    finish(
        ErrRelocationNotAllowed,
        QStringLiteral("Weiterleitung auf eine Adresse, die weder http noch https ist: %1").arg(m_location));
    return;
  }
  if (m_relocationCount > m_maxRelocations) {
    finish(ErrTooManyRelocations, QStringLiteral("Mehr als %1 Weiterleitungen.").arg(m_maxRelocations));
    return;
  }
  // The caller's credentials stay with their origin (scheme, host and
  // port), as browsers keep them: what another origin gets is for the
  // handlers of locationChange (a cookie jar) to decide. The client itself
  // sends no Authorization.
  if (!sameOrigin(next, base)) {
    m_cookie.clear();
    m_referrer.clear();
  }
  if (m_statusCode != 307 && m_statusCode != 308) {
    m_method = Method::Get;
    m_body.clear();
  }
  const int number = m_number;
  if (!dispatch([this] { relocate(); })) return;
  // A relocation step that neither followed nor aborted would leave the
  // request waiting for nothing.
  if (current(number) && !m_reply && !m_endScheduled) abort();
}

void THttpCli::relocate() {
  const int number = m_number;
  if (!current(number) || m_reply) return;
  if (!dispatch([this] { emit locationChange(); }) || !current(number) || m_reply) return;
  sendRequest();
}

void THttpCli::finishLater(int error, const QString& text) {
  const int number = m_number;
  m_endScheduled = true;
  QTimer::singleShot(0, this, [this, number, error, text] {
    if (m_number == number && m_state != State::Ready && !m_ending) finish(error, text);
  });
}

void THttpCli::finish(int error, const QString& text) {
  const int number = m_number;
  m_ending = true;
  dropReply();
  endDecoding();
  m_lastError = error;
  m_lastErrorText = text;
  if (isConnectionError(error)) {
    if (!dispatch([&] { emit socketError(error, text); }) || m_number != number) return;
  }
  if (m_documentBegun) {
    m_documentBegun = false;
    if (!dispatch([&] { emit documentEnd(); }) || m_number != number) return;
  }
  m_ending = false;
  m_state = State::Ready;
  dispatch([&] { emit requestDone(number, error); });
}
