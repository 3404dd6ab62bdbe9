#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

class QSslServer;

// A certificate and key for 127.0.0.1 that the test makes with openssl.
struct TestCertificate {
  QSslCertificate certificate;
  QSslKey key;
  bool isNull() const { return certificate.isNull() || key.isNull(); }
  // A self-signed certificate for the address 127.0.0.1 (and for the name,
  // when the common name is one), made in a temporary folder.
  static TestCertificate make(const QString& commonName = QStringLiteral("127.0.0.1"));
};

// An https front for the engine farm: takes TLS connections on 127.0.0.1
// with the test's certificate and passes the bytes to the farm's plain port
// and back, so that every scenario and the farm's request log work over
// https too.
class TlsTunnel : public QObject {
 public:
  TlsTunnel(quint16 farmPort, const TestCertificate& certificate, QObject* parent = nullptr);
  ~TlsTunnel() override;
  quint16 port() const;
  // "https://127.0.0.1:<port>" + path
  QString url(const QByteArray& pathAndQuery) const;

 private:
  QSslServer* m_server;
  quint16 m_farmPort;
};

// Trusts a certificate for every https request of the process while it
// lives (as an installed authority would be trusted).
class TrustCertificate {
 public:
  explicit TrustCertificate(const QSslCertificate& certificate);
  ~TrustCertificate();

 private:
  QSslConfiguration m_previous;
};
