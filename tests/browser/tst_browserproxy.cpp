// The browser's pages and the proxy of the settings: a page on a loopback
// address is fetched directly, whatever proxy is set; every other address
// goes through that proxy.

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "BrowserProfile.h"
#include "EngineFarm.h"
#include "PageLoad.h"
#include "WaitFor.h"

namespace {


QString title(QWebEnginePage& page) {
  return page.title();
}

}  // namespace

class TestBrowserProxy : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { TBrowserProfile::UseProxy({}, {}, {}, {}); }

  void loopbackNeverThroughTheProxy_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("127.0.0.1") << "127.0.0.1";
    QTest::newRow("localhost") << "localhost";
  }
  void loopbackNeverThroughTheProxy() {
    QFETCH(QString, host);
    EngineFarm site;
    EngineFarm proxy;
    site.on("/add.html", EngineFarm::html(EngineFarm::page("Direkt", "<p>x</p>")));
    proxy.on("/*", EngineFarm::html(EngineFarm::page("Durch den Proxy", "<p>x</p>")));
    TBrowserProfile::UseProxy(QStringLiteral("127.0.0.1"), QString::number(proxy.port()), {}, {});
    QWebEnginePage page(TBrowserProfile::Get(QStringLiteral("editor")));
    TBrowserProfile::SetOffline(QStringLiteral("editor"), false);

    QVERIFY(loadPage(page, QStringLiteral("http://%1:%2/add.html").arg(host).arg(site.port())));
    QCOMPARE(title(page), QStringLiteral("Direkt"));
    QCOMPARE(site.requestsTo("/add.html").size(), 1);
    QCOMPARE(proxy.count(), 0);

    // Any other address goes through the proxy.
    QVERIFY(loadPage(page, QStringLiteral("http://engine.nuvasto.test/add.html")));
    QCOMPARE(title(page), QStringLiteral("Durch den Proxy"));
    QVERIFY(proxy.count() >= 1);
    QCOMPARE(proxy.requests().first().target, QByteArray("http://engine.nuvasto.test/add.html"));
    QCOMPARE(site.requestsTo("/add.html").size(), 1);
  }
};

QTEST_MAIN(TestBrowserProxy)
#include "tst_browserproxy.moc"
