/*
 * Builds a page that denies feature permissions, rejects full-screen, protocol-handler and
 * file-system requests, answers proxy logins only with the settings' credentials, and routes the
 * page's alerts and confirmations through the program's dialog service. Shown boxes are counted
 * per host in m_boxes, and a host the user stops goes into m_stopped, which the box overrides
 * check first. RunScript gives its callback a weak reference to m_alive, so answers that arrive
 * after the page's own members are gone are dropped.
 */
#include "GuardedWebPage.h"

#include <QAuthenticator>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "BrowserProfile.h"
#include "DialogService.h"

TGuardedWebPage::TGuardedWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);

  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
          });
  connect(this, &QWebEnginePage::fullScreenRequested, this,
          [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  // The proxy of the settings gets the user name and password of the
  // settings; no other party is answered.
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
            QString user, password;
            if (TBrowserProfile::AnswerProxy(proxyHost, &user, &password)) {
              authenticator->setUser(user);
              authenticator->setPassword(password);
            } else {
              *authenticator = QAuthenticator();
            }
          });
}

namespace {

QString hostOf(const QUrl& origin) {
  const QString host = origin.host();
  return host.isEmpty() ? origin.scheme() : host;
}

}  // namespace

QString TGuardedWebPage::PageBoxCaption(const QUrl& securityOrigin) {
  return QString::fromUtf8("Meldung der Seite %1").arg(hostOf(securityOrigin));
}

bool TGuardedWebPage::PageBoxesStopped(const QUrl& securityOrigin) const {
  return m_stopped.contains(hostOf(securityOrigin));
}

void TGuardedWebPage::PageBoxShown(const QUrl& securityOrigin) {
  const QString host = hostOf(securityOrigin);
  // Asked after every second box, so that a page that only has two things
  // to say is never interrupted.
  if (++m_boxes[host] % 2 != 0) return;
  if (DialogService::instance().messageDlg(
          QString::fromUtf8("Die Seite %1 zeigt eine Meldung nach der anderen.\r\nWeitere Meldungen dieser "
                            "Seite unterdrücken?")
              .arg(host),
          MsgType::Confirmation, MsgButton::Yes | MsgButton::No,
          PageBoxCaption(securityOrigin)) == ModalResult::Yes)
    m_stopped.insert(host);
}

void TGuardedWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
  if (PageBoxesStopped(securityOrigin)) return;
  DialogService::instance().messageDlg(msg, MsgType::Warning, MsgButton::OK, PageBoxCaption(securityOrigin));
  PageBoxShown(securityOrigin);
}

bool TGuardedWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
  // A stopped host's confirmation is not shown and answers false, as Cancel would.
  if (PageBoxesStopped(securityOrigin)) return false;
  const bool ok =
      DialogService::instance().messageDlg(msg, MsgType::Confirmation, MsgButton::OK | MsgButton::Cancel,
                                           PageBoxCaption(securityOrigin)) == ModalResult::OK;
  PageBoxShown(securityOrigin);
  return ok;
}

void TGuardedWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                               const QString&) {
  // The pages' own diagnostics are of no use to the user.
}

void TGuardedWebPage::RunScript(const QString& script, quint32 worldId,
                                std::function<void(const QVariant&)> answer) {
  runJavaScript(script, worldId,
                [alive = std::weak_ptr<int>(m_alive), answer = std::move(answer)](const QVariant& result) {
                  // The weak pointer expires when m_alive is destroyed with the page's members,
                  // before the engine answers pending scripts from its destructor.
                  if (!alive.expired()) answer(result);
                });
}
