#include "BrowserProfile.h"

#include "BrowserEngineStart.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QStringList>
#include <QWebEngineDownloadRequest>
#include <QWebEngineUrlRequestInterceptor>

namespace {

// Lets no request leave the program while its profile is offline.
class OfflineInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  bool offline = false;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!offline) return;
    static const QStringList network = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                        QStringLiteral("wss"), QStringLiteral("ftp")};
    if (network.contains(info.requestUrl().scheme().toLower())) info.block(true);
  }
};

struct ProfileEntry {
  QPointer<QWebEngineProfile> profile;
  QPointer<OfflineInterceptor> interceptor;
};

QHash<QString, ProfileEntry>& profiles() {
  static QHash<QString, ProfileEntry> map;
  return map;
}

ProfileEntry& entry(const QString& purpose, const TBrowserProfileOptions& options) {
  ProfileEntry& e = profiles()[purpose];
  if (!e.profile) {
    // The engine starts with its first profile; its shared drawing context
    // must be there by then.
    BrowserEngineStart::Ensure();
    // Without a storage name the profile keeps cookies and cache in memory
    // only; nothing of the pages visited is written to disk.
    auto* profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setObjectName(purpose);
    profile->setHttpCacheType(options.CacheType);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    e.interceptor = nullptr;
    if (options.OfflineSwitch) {
      e.interceptor = new OfflineInterceptor(profile);
      profile->setUrlRequestInterceptor(e.interceptor);
    }
    for (const TBrowserProfileOptions::Scheme& scheme : options.Schemes)
      profile->installUrlSchemeHandler(scheme.Name, new TSchemeHandler(scheme.Serve, profile));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    e.profile = profile;
  }
  return e;
}

struct ProxyCredentials {
  QString host, user, password;
};

ProxyCredentials& proxyCredentials() {
  static ProxyCredentials credentials;
  return credentials;
}

}  // namespace

void TBrowserProfile::UseProxy(const QString& host, const QString& port, const QString& user,
                               const QString& password) {
  // The browser engine takes its proxy from the application's; every other
  // connection of the program sets its own explicitly, so this one reaches
  // only the browser's pages.
  QNetworkProxy proxy(QNetworkProxy::NoProxy);
  const QString name = host.trimmed();
  if (!name.isEmpty()) {
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    proxy = QNetworkProxy(QNetworkProxy::HttpProxy, name, ok && number > 0 && number <= 65535 ? number : 80);
  }
  proxyCredentials() = {name, user, password};
  if (QNetworkProxy::applicationProxy() != proxy) QNetworkProxy::setApplicationProxy(proxy);
}

bool TBrowserProfile::AnswerProxy(const QString& proxyHost, QString* user, QString* password) {
  const ProxyCredentials& c = proxyCredentials();
  if (c.host.isEmpty() || c.user.isEmpty() || proxyHost.compare(c.host, Qt::CaseInsensitive) != 0)
    return false;
  if (user) *user = c.user;
  if (password) *password = c.password;
  return true;
}

QWebEngineProfile* TBrowserProfile::Get(const QString& purpose, const TBrowserProfileOptions& options) {
  return entry(purpose, options).profile;
}

void TBrowserProfile::SetOffline(const QString& purpose, bool offline) {
  if (OfflineInterceptor* interceptor = entry(purpose, {}).interceptor) interceptor->offline = offline;
}

bool TBrowserProfile::Offline(const QString& purpose) {
  const OfflineInterceptor* interceptor = entry(purpose, {}).interceptor;
  return interceptor && interceptor->offline;
}
