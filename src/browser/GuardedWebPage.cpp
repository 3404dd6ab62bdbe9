#include "GuardedWebPage.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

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
}

void TGuardedWebPage::javaScriptAlert(const QUrl&, const QString& msg) {
  DialogService::instance().messageDlg(msg, MsgType::Warning, MsgButton::OK);
}

bool TGuardedWebPage::javaScriptConfirm(const QUrl&, const QString& msg) {
  return DialogService::instance().messageDlg(msg, MsgType::Confirmation,
                                              MsgButton::OK | MsgButton::Cancel) == ModalResult::OK;
}

void TGuardedWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                               const QString&) {
  // The pages' own diagnostics are of no use to the user.
}
