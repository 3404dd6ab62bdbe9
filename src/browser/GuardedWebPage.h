#pragma once

// The base of the program's browser pages: what a shown page may ask of the
// system it is refused, and its alerts and confirmations go through the
// program's dialog service.

#include <QHash>
#include <QSet>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>
#include <memory>

class QWebEngineProfile;

// A page on a profile that refuses every feature permission, full screen,
// the registration of protocol handlers and access to the file system;
// its pages reach no local file and not the clipboard. Its console stays
// quiet. Pages deriving from it add their own settings and answers.
//
// The page's own boxes (alerts, confirmations, prompts) carry the host of
// the page in their title, so that the user can tell them from the
// program's; after every second box of a host the user is offered to stop
// further boxes of that host, which are then dropped (a confirmation or
// prompt answers Cancel) for the life of the page.
class TGuardedWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit TGuardedWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

  // The title of a box of a page from this origin.
  static QString PageBoxCaption(const QUrl& securityOrigin);
  // Whether the boxes of the origin's host are stopped.
  bool PageBoxesStopped(const QUrl& securityOrigin) const;

  // Runs a script in the world and calls back with its result, as
  // runJavaScript does, except that the callback is dropped when the page
  // goes first. The browser engine answers every pending script, empty,
  // from the page's destructor; a page that is a view's child goes while
  // the view's own part is already destroyed and a QPointer to the view
  // still reads as set, so a callback that trusts that pointer would reach
  // a dead view.
  void RunScript(const QString& script, quint32 worldId, std::function<void(const QVariant&)> answer);

 protected:
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                const QString& sourceID) override;
  // For the boxes of deriving pages: counts a box of the origin that was
  // shown and, from the second on, offers to stop further ones.
  void PageBoxShown(const QUrl& securityOrigin);

 private:
  QHash<QString, int> m_boxes;
  QSet<QString> m_stopped;
  // Ends with this page's own part, before the engine's destructor answers.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
