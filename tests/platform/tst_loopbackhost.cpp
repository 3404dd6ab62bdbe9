// Which hosts are this machine's loopback, so that requests to them never
// go through a proxy.

#include <QTest>
#include <QUrl>

#include "LoopbackHost.h"

// Each _data slot fills a table of rows, and its partner slot runs once per row, comparing the
// function's answer with the "loopback" column.
class TestLoopbackHost : public QObject {
  Q_OBJECT
 private slots:
  // The true rows cover all of 127/8, case and a trailing dot on localhost, bracketed IPv6,
  // IPv4-mapped IPv6 and surrounding blanks. The false rows require a match on the whole host, not
  // on a prefix or a label, so "127.0.0.1.example" and "evil.localhost" must fail.
  void hosts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("elsewhere in 127/8") << "127.8.9.1" << true;
    QTest::newRow("last of 127/8") << "127.255.255.254" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
    QTest::newRow("localhost with a dot") << "localhost." << true;
    QTest::newRow("ipv6") << "::1" << true;
    QTest::newRow("ipv6 in brackets") << "[::1]" << true;
    QTest::newRow("ipv4 in ipv6") << "::ffff:127.0.0.1" << true;
    QTest::newRow("blanks") << " 127.0.0.1 " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("any address") << "0.0.0.0" << false;
    QTest::newRow("private net") << "10.0.0.1" << false;
    QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
    QTest::newRow("ipv4 in ipv6, elsewhere") << "::ffff:10.0.0.1" << false;
    QTest::newRow("a name") << "update.nuvasto.test" << false;
    QTest::newRow("looks like loopback") << "127.0.0.1.example" << false;
    QTest::newRow("a name under localhost") << "evil.localhost" << false;
    QTest::newRow("localhost as a label") << "localhost.example" << false;
  }
  void hosts() {
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(isLoopbackHost(host), loopback);
  }

  void addresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("http") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("https") << "https://localhost/x" << true;
    QTest::newRow("ipv6") << "http://[::1]:81/x" << true;
    QTest::newRow("user in front") << "http://127.0.0.1@update.nuvasto.test/x" << false;
    QTest::newRow("another host") << "http://update.nuvasto.test/x" << false;
    // An empty string gives a QUrl with no host, which must count as no loopback.
    QTest::newRow("no address") << "" << false;
  }
  void addresses() {
    QFETCH(QString, url);
    QFETCH(bool, loopback);
    QCOMPARE(isLoopbackUrl(QUrl(url)), loopback);
  }
};

QTEST_MAIN(TestLoopbackHost)
#include "tst_loopbackhost.moc"
