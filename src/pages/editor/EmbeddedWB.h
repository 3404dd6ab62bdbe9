#pragma once

// The editor's browser control: a web view on a profile of its purpose,
// its page joined to the page's script, and its events as callables.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <optional>

#include "GuardedWebPage.h"
#include "HtmlElement.h"

class QMimeData;
class QWebEngineProfile;
class TPageBridge;
class QWebEngineLoadingInfo;

// The page of the program's browser: the page's script in an isolated
// world joined by a web channel; prompts and file choices through the
// dialog service; what every page of the program refuses it refuses as a
// guarded page.
class TNuvaWebPage : public TGuardedWebPage {
  Q_OBJECT
 public:
  TNuvaWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);
  ~TNuvaWebPage() override;

  TPageBridge* Bridge() const { return m_bridge; }
  // Whether the browser shows the address itself (http, https, about, data,
  // blob and the program's own schemes); any other is never followed.
  bool HandledInside(const QUrl& url) const;

  // Asked before every navigation (also frames): cancel refuses it.
  std::function<void(const QUrl& url, bool isMainFrame, bool& cancel)> OnBeforeNavigate;
  // Told of every navigation the page goes on with (also frames).
  std::function<void(bool isMainFrame)> OnNavigationAccepted;
  // Asked when the page wants a new window; null refuses it.
  std::function<QWebEnginePage*(WebWindowType type)> OnNewWindow;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;

 private:
  TPageBridge* m_bridge;
};

// The browser control of the program: a web view with a page of its own
// and its events in the form the program is written against. All events are
// callables; an unset one is not called. While the page's bridge is held
// (see TPageBridge), the events wait and follow in order afterwards.
class TEmbeddedWB : public QWebEngineView {
  Q_OBJECT
 public:
  explicit TEmbeddedWB(QWidget* parent = nullptr, const QString& purpose = QStringLiteral("editor"));
  ~TEmbeddedWB() override;

  // The page is made on first need: a command, a question only the page
  // can answer, or the view being shown. Starting the browser engine takes
  // about a second, which the main window's start need not wait for.
  TNuvaWebPage* Page() const { return m_page; }
  bool HasPage() const { return m_page.made(); }
  // The view's own calls that reach the page, kept to the page of this
  // view (the engine would make a default page in its place).
  QWebEnginePage* page() const { return m_page; }
  QUrl url() const;
  void setHtml(const QString& html, const QUrl& baseUrl = QUrl());
  TPageBridge* Bridge() const;
  const QString& Purpose() const { return m_purpose; }

  // ---- commands
  // Loads an address (a blank text does nothing).
  void Navigate(const QString& url);
  void GoBack();
  void GoForward();
  void Refresh();
  void Stop();
  bool Busy() const { return m_busy; }
  bool CanGoBack() const;
  bool CanGoForward() const;
  // The page shows an HTML document whose script is connected.
  bool HasDocument() const;
  QString LocationURL() const;
  QString LocationName() const;  // the document's title
  void SetUserAgent(const QString& agent);
  QString UserAgent() const;
  // Download options: pictures or none (the cache is always off).
  void SetPictures(bool pictures);
  bool Pictures() const;
  // Offline state of this program's browser.
  void SetOffline(bool offline);
  bool Offline() const;
  // Shows the source text of the page in a window of its own.
  void ViewSource();
  // Shows the page's properties in a box.
  void ShowProperties();
  // What lies under a point of the view (view coordinates), answered later;
  // withContext adds the selection and the frames.
  void ElementAt(const QPoint& point, bool withContext, std::function<void(const THtmlElementInfo&)> done);
  // The element with the handle, answered later.
  void DescribeElement(int handle, std::function<void(const THtmlElementInfo&)> done);
  // The element that has the page's focus (a null element when none),
  // answered later.
  void FocusedElement(std::function<void(const THtmlElementInfo&)> done);

  // ---- events
  std::function<void(const QString& url, bool isMainFrame, bool& cancel)> OnBeforeNavigate;
  // After a page has loaded and its script has connected (or it turned out
  // to have none): the document is known, its forms can be analysed.
  std::function<void(const QString& url)> OnDocumentComplete;
  std::function<void(const QString& text)> OnTitleChange;
  std::function<void(const QString& text)> OnStatusTextChange;
  std::function<void(int progress, int max)> OnProgressChange;
  std::function<void()> OnDownloadBegin;
  std::function<void()> OnDownloadComplete;
  // Command 1 is "forward", 2 is "back"; raised whenever they may change.
  std::function<void(int command, bool enable)> OnCommandStateChange;
  std::function<QWebEnginePage*(QWebEnginePage::WebWindowType type)> OnNewWindow;
  std::function<void(bool& canClose)> OnCloseQuery;
  // Replaces the browser's own context menu (screen coordinates).
  std::function<void(const QPoint& globalPos)> OnShowContextMenu;
  // Drags over the view: with a handler set, the view takes drags itself
  // and never hands them to the page. OnDragOver decides from the element
  // under the point whether a drop is welcome; OnDragDrop gets the element
  // under the drop point.
  std::function<bool(const QMimeData* data, const THtmlElementInfo& element)> OnDragOver;
  std::function<void(const QMimeData* data, const THtmlElementInfo& element)> OnDragDrop;
  // Every change of the page's loading state, as the page reports it.
  std::function<void(const QWebEngineLoadingInfo& info)> OnLoadingChanged;

 protected:
  // A view that shows makes its page first, so that it never shows the
  // engine's default page with the default profile.
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The page, made when first reached through it.
  class TPageHandle {
   public:
    explicit TPageHandle(const TEmbeddedWB* owner) : m_owner(owner) {}
    TPageHandle& operator=(TNuvaWebPage* page) {
      m_page = page;
      return *this;
    }
    TNuvaWebPage* get() const {
      if (!m_page) const_cast<TEmbeddedWB*>(m_owner)->makePage();
      return m_page;
    }
    TNuvaWebPage* operator->() const { return get(); }
    operator TNuvaWebPage*() const { return get(); }
    bool made() const { return m_page != nullptr; }

   private:
    const TEmbeddedWB* m_owner;
    TNuvaWebPage* m_page = nullptr;
  };

  void makePage();
  void loadStarted();
  void navigationAccepted(bool isMainFrame);
  void loadFinished(bool ok);
  void scriptReady();
  void documentComplete();
  void commandStates();
  void raise(std::function<void()> call);
  QPoint cssPoint(const QPointF& viewPoint) const;
  void hitTest(const QPoint& point);
  static void useSettingsProxy();

  QString m_purpose;
  TPageHandle m_page{this};
  // Settings given before the page was made, applied when it is.
  std::optional<QString> m_agent;
  std::optional<bool> m_pictures;
  bool m_busy = false;
  bool m_loadFinished = false;
  bool m_scriptSinceStart = false;
  bool m_completeSent = false;
  // The document the last completion was reported for.
  int m_completeGeneration = 0;
  // Drag state: the last answer under the pointer and the point asked for.
  bool m_dragWelcome = false;
  bool m_hitPending = false;
  QPoint m_hitPoint;
  QPoint m_nextHitPoint;
  bool m_nextHit = false;
  std::unique_ptr<QMimeData> m_dragData;
};
