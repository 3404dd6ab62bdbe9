#pragma once

// The base of the program's browser pages: what a shown page may ask of the
// system it is refused, and its alerts and confirmations go through the
// program's dialog service.

#include <QWebEnginePage>

class QWebEngineProfile;

// A page on a profile that refuses every feature permission, full screen,
// the registration of protocol handlers and access to the file system;
// its pages reach no local file and not the clipboard. Its console stays
// quiet. Pages deriving from it add their own settings and answers.
class TGuardedWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit TGuardedWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

 protected:
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                const QString& sourceID) override;
};
