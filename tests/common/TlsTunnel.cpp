/*
 * Supplies TLS pieces for tests. make runs the openssl command line to create a self-signed
 * certificate and key in a temporary folder. TlsTunnel ends TLS on a loopback port and relays the
 * plain bytes both ways to a local port. TrustCertificate adds a certificate to the process-wide
 * default SSL configuration while it lives.
 */
#include "TlsTunnel.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

TestCertificate TestCertificate::make(const QString& commonName) {
  TestCertificate out;
  QTemporaryDir dir;
  const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
  QProcess openssl;
  // The address 127.0.0.1, and the name when it is one.
  const QString names = QHostAddress(commonName).isNull() ? "subjectAltName=IP:127.0.0.1,DNS:" + commonName
                                                          : QStringLiteral("subjectAltName=IP:127.0.0.1");
  // -nodes leaves the key unencrypted, so QSslKey can load it without a passphrase. The
  // certificate is valid for two days.
  openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                            "-days", "2", "-subj", "/CN=" + commonName, "-addext", names});
  // If openssl fails, runs longer than 60 s, or leaves an unreadable file, a null pair is
  // returned; isNull reports it.
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return out;
  QFile c(cert), k(key);
  if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return out;
  out.certificate = QSslCertificate(c.readAll(), QSsl::Pem);
  // The key is read as RSA, matching rsa:2048 above.
  out.key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
  return out;
}

TlsTunnel::TlsTunnel(quint16 farmPort, const TestCertificate& certificate, QObject* parent)
    : QObject(parent), m_server(new QSslServer(this)), m_farmPort(farmPort) {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setLocalCertificate(certificate.certificate);
  conf.setPrivateKey(certificate.key);
  // The server asks clients for no certificate.
  conf.setPeerVerifyMode(QSslSocket::VerifyNone);
  m_server->setSslConfiguration(conf);
  // Port 0 lets the system pick a free port; port() reports it.
  if (!m_server->listen(QHostAddress::LocalHost, 0)) qFatal("TlsTunnel cannot listen");
  connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* outer = m_server->nextPendingConnection()) {
      // inner is a child of outer, so deleting outer deletes the plain socket too. The QPointers
      // let each relay lambda check that both ends still exist.
      auto* inner = new QTcpSocket(outer);
      QPointer<QTcpSocket> o(outer), i(inner);
      connect(outer, &QTcpSocket::readyRead, inner, [o, i] {
        if (o && i) i->write(o->readAll());
      });
      connect(inner, &QTcpSocket::readyRead, outer, [o, i] {
        if (o && i) o->write(i->readAll());
      });
      // When either side disconnects, the other is closed too. Only outer is scheduled for
      // deletion, and it takes inner with it.
      connect(inner, &QTcpSocket::disconnected, outer, [o] {
        if (o) o->disconnectFromHost();
      });
      connect(outer, &QTcpSocket::disconnected, outer, [o, i] {
        if (i) i->disconnectFromHost();
        if (o) o->deleteLater();
      });
      inner->connectToHost(QHostAddress::LocalHost, m_farmPort);
      // What came before the farm's side was connected waits in the socket.
      connect(inner, &QTcpSocket::connected, outer, [o, i] {
        if (o && i && o->bytesAvailable()) i->write(o->readAll());
      });
    }
  });
}

TlsTunnel::~TlsTunnel() = default;

quint16 TlsTunnel::port() const {
  return m_server->serverPort();
}

QString TlsTunnel::url(const QByteArray& pathAndQuery) const {
  return QStringLiteral("https://127.0.0.1:%1").arg(port()) + QString::fromLatin1(pathAndQuery);
}

TrustCertificate::TrustCertificate(const QSslCertificate& certificate)
    : m_previous(QSslConfiguration::defaultConfiguration()) {
  // The earlier configuration is kept whole, so the destructor puts back exactly what was there.
  QSslConfiguration conf = m_previous;
  conf.addCaCertificate(certificate);
  QSslConfiguration::setDefaultConfiguration(conf);
}

TrustCertificate::~TrustCertificate() {
  QSslConfiguration::setDefaultConfiguration(m_previous);
}
