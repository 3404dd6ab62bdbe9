#pragma once

// The browser profiles of the program, one per purpose ("editor",
// "report"): each with its own cookies and cache kept in memory only,
// downloads refused, and what its purpose asks for besides: the kind of
// cache, an offline switch, the program's own addresses it serves.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWebEngineProfile>

#include "BrowserSchemes.h"

// What a purpose asks of its profile beyond what every profile has.
struct TBrowserProfileOptions {
  // A scheme of the program's own and what its addresses answer; the scheme
  // must be registered (RegisterProgramScheme) while the program loads.
  struct Scheme {
    QByteArray Name;
    TSchemeServe Serve;
  };

  QWebEngineProfile::HttpCacheType CacheType = QWebEngineProfile::NoCache;
  // While the switch is on, no request leaves the program (SetOffline).
  bool OfflineSwitch = true;
  QList<Scheme> Schemes;
};

// The factory of the profiles: a purpose's profile is made on first use,
// with the options given then, and kept for the life of the application.
class TBrowserProfile {
 public:
  static QWebEngineProfile* Get(const QString& purpose, const TBrowserProfileOptions& options = {});
  // The offline switch of a purpose (of its profile made with the defaults
  // if it has none yet); a profile without the switch is never offline.
  static void SetOffline(const QString& purpose, bool offline);
  static bool Offline(const QString& purpose);
  // The proxy of the program's settings for every page of the browser (an
  // empty or blank host: direct, never a proxy of the environment); the
  // port is the settings' text, an empty or invalid one means 80. The user
  // name and password answer a proxy that asks for them.
  static void UseProxy(const QString& host, const QString& port, const QString& user,
                       const QString& password);
  // Fills in the proxy's credentials, when the proxy asking is the one set.
  static bool AnswerProxy(const QString& proxyHost, QString* user, QString* password);
};
