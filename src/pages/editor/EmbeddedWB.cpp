/*
 * Wraps a web view whose page is made only on first need, through a handle that builds it the
 * moment any member reaches for it, and joins that page to its own script over a web channel in an
 * isolated world. The page filters navigations by scheme and hands prompts and file choices to the
 * dialog service. The view turns the page's signals into the program's callable events, most of
 * them sent through the bridge's Dispatch so that they wait while the bridge is held. Completion
 * of a document is reported only once its script has greeted or turned out to be absent, tracked
 * by a few flags reset on each load. Drags are handled by the view itself, asking the page's
 * script which element lies under the pointer, one request at a time.
 */
#include "EmbeddedWB.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QShowEvent>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "BrowserProfile.h"
#include "DialogService.h"
#include "HptMod.h"
#include "MiscNuvaUtils.h"
#include "PageBridge.h"
#include "SaveSettings.h"

namespace {

// Looks up a translated text under the section "EmbeddedWB" by key and kind, with def passed along
// as the default text.
QString lngText(const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(QStringLiteral("EmbeddedWB"), key, kind, def);
}

// A mail address a page may hand to the user's mail program: no attachment
// of any kind.
bool isPlainMailAddress(const QUrl& url) {
  // An empty path, as in a bare "mailto:", is refused as well as any scheme other than mailto,
  // compared without regard to case.
  if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || url.path().isEmpty())
    return false;
  // Keys are compared after full decoding, so a percent-encoded key is caught too; any key
  // containing "attach" in any case, such as "Attachment", refuses the address.
  const QUrlQuery query(url);
  for (const auto& item : query.queryItems(QUrl::FullyDecoded))
    if (item.first.contains(QLatin1String("attach"), Qt::CaseInsensitive)) return false;
  return true;
}

}  // namespace

bool TNuvaWebPage::HandledInside(const QUrl& url) const {
  // The scheme is lowercased before the lookup, so "HTTPS" counts as "https".
  static const QStringList own = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                  QStringLiteral("data"), QStringLiteral("blob")};
  const QString scheme = url.scheme().toLower();
  if (own.contains(scheme)) return true;
  // The program's own addresses that the profile serves itself.
  return profile() && profile()->urlSchemeHandler(scheme.toLatin1()) != nullptr;
}

// ---- page

TNuvaWebPage::TNuvaWebPage(QWebEngineProfile* profile, QObject* parent)
    : TGuardedWebPage(profile, parent), m_bridge(new TPageBridge(this)) {
  // Registered in the application world only, so the page's own scripts in the main world do not
  // see nuvaBridge.
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("nuvaBridge"), m_bridge);
  setWebChannel(channel, QWebEngineScript::ApplicationWorld);

  // Windows only after a click of the user. A scheme the browser does not
  // handle is asked about (acceptNavigationRequest) only when the user
  // clicked, and never handed to the desktop by the browser itself.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // Together with the refusal in acceptNavigationRequest, an unknown scheme can only ever reach
  // the mail branch there, and only after a click.
  settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);

  // The script runs in the same world as the channel so it can reach nuvaBridge; it is injected
  // once the document is ready and into the main frame only, not into subframes.
  QWebEngineScript script;
  script.setName(QStringLiteral("nuvasto-page-bridge"));
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentReady);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(TPageBridge::ScriptSource());
  scripts().insert(script);
}

TNuvaWebPage::~TNuvaWebPage() = default;

bool TNuvaWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Returns false even for the mail address it opened, so the page itself never leaves its current
  // document for such a scheme.
  if (!HandledInside(url)) {
    // Other schemes stay in the page: a plain mail address the user clicked
    // goes to the mail program through the program's own list of what may
    // leave it; nothing else does.
    if (type == NavigationTypeLinkClicked && isPlainMailAddress(url)) OpenDocument(url.toString());
    return false;
  }
  bool cancel = false;
  // While the bridge is held, the handler runs later, so its answer can no longer cancel: cancel
  // stays false and the navigation goes on.
  if (OnBeforeNavigate && m_bridge->Held()) {
    // The answer cannot wait: the navigation goes on and the event follows.
    m_bridge->Dispatch(this, [this, url, isMainFrame] {
      bool ignored = false;
      if (OnBeforeNavigate) OnBeforeNavigate(url, isMainFrame, ignored);
    });
  } else if (OnBeforeNavigate) {
    // Not held: the handler answers at once and may refuse the navigation by setting cancel.
    OnBeforeNavigate(url, isMainFrame, cancel);
  }
  // Told only of navigations not refused; in the held case that is every navigation.
  if (!cancel && OnNavigationAccepted) OnNavigationAccepted(isMainFrame);
  return !cancel;
}

QWebEnginePage* TNuvaWebPage::createWindow(WebWindowType type) {
  // Without a handler the page gets no new window.
  return OnNewWindow ? OnNewWindow(type) : nullptr;
}

bool TNuvaWebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                    const QString& defaultValue, QString* result) {
  // Boxes stopped for this origin show nothing and answer the script as cancelled.
  if (PageBoxesStopped(securityOrigin)) return false;
  // The dialog starts from the page's proposed value and writes the user's text back into it.
  QString value = defaultValue;
  const bool ok = DialogService::instance().inputQuery(PageBoxCaption(securityOrigin), msg, value);
  // Recorded for the origin whether the user accepted or cancelled.
  PageBoxShown(securityOrigin);
  if (!ok) return false;
  if (result) *result = value;
  return true;
}

// The mode and the accepted types are not used: at most one file is returned, the first old file
// is offered as the start, and a cancelled or empty choice returns an empty list.
QStringList TNuvaWebPage::chooseFiles(FileSelectionMode, const QStringList& oldFiles, const QStringList&) {
  FileRequest request;
  request.kind = FileDialogKind::Open;
  request.fileName = oldFiles.value(0);
  request.mustExist = true;
  QString chosen;
  if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) return {};
  return {chosen};
}

// ---- view

TEmbeddedWB::TEmbeddedWB(QWidget* parent, const QString& purpose)
    : QWebEngineView(parent), m_purpose(purpose) {
  setObjectName(QStringLiteral("Browser"));
  // Needed for the drag events below to reach this view at all.
  setAcceptDrops(true);
}

void TEmbeddedWB::showEvent(QShowEvent* event) {
  // Made before the base class shows anything.
  makePage();
  QWebEngineView::showEvent(event);
}

QUrl TEmbeddedWB::url() const {
  // Asks made() first, so this never creates the page; an empty address without one.
  return m_page.made() ? m_page->url() : QUrl();
}

void TEmbeddedWB::setHtml(const QString& html, const QUrl& baseUrl) {
  // Reaching m_page here creates the page if needed.
  m_page->setHtml(html, baseUrl);
}

void TEmbeddedWB::makePage() {
  if (m_page.made()) return;
  // The proxy is set before the page's first request.
  useSettingsProxy();
  m_page = new TNuvaWebPage(TBrowserProfile::Get(m_purpose), this);
  setPage(m_page);
  // Settings given before the page existed are applied now and cleared, so later getters read the
  // live page; the agent goes onto the profile, not onto the page.
  if (m_agent) m_page->profile()->setHttpUserAgent(*m_agent);
  if (m_pictures) m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, *m_pictures);
  m_agent.reset();
  m_pictures.reset();
  // Passed on at once, not through raise, so a held bridge does not delay it.
  connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (OnLoadingChanged) OnLoadingChanged(info);
  });

  TPageBridge* bridge = m_page->Bridge();
  // The script's greeting drives scriptReady, one of the two ways a load gets completed.
  bridge->OnScriptReady = [this] { scriptReady(); };
  m_page->OnBeforeNavigate = [this](const QUrl& url, bool isMainFrame, bool& cancel) {
    if (OnBeforeNavigate) OnBeforeNavigate(url.toString(), isMainFrame, cancel);
  };
  m_page->OnNavigationAccepted = [this](bool isMainFrame) { navigationAccepted(isMainFrame); };
  m_page->OnNewWindow = [this](QWebEnginePage::WebWindowType type) -> QWebEnginePage* {
    return OnNewWindow ? OnNewWindow(type) : nullptr;
  };
  connect(m_page, &QWebEnginePage::loadStarted, this, &TEmbeddedWB::loadStarted);
  connect(m_page, &QWebEnginePage::loadFinished, this, &TEmbeddedWB::loadFinished);
  // The engine reports percent, so the maximum is always given as 100.
  connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
    raise([this, progress] {
      if (OnProgressChange) OnProgressChange(progress, 100);
    });
  });
  connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    raise([this, title] {
      // Stored in the bridge before the handler runs, so LocationName already reads the new title
      // inside it.
      Bridge()->SetDocumentTitle(title);
      if (OnTitleChange) OnTitleChange(title);
    });
  });
  connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
    raise([this, url] {
      if (OnStatusTextChange) OnStatusTextChange(url);
    });
  });
  // Any change of address may change back and forward, so both are reported again.
  connect(m_page, &QWebEnginePage::urlChanged, this, [this] { commandStates(); });
  connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] {
    raise([this] {
      bool canClose = false;
      if (OnCloseQuery) OnCloseQuery(canClose);
    });
  });
}

TEmbeddedWB::~TEmbeddedWB() {
  // Checked first because reaching m_page on a view that never made one would create a page during
  // destruction.
  if (!m_page.made()) return;
  // The page (a child) outlives this body: it must not call back into it.
  m_page->Bridge()->OnScriptReady = nullptr;
  m_page->OnBeforeNavigate = nullptr;
  m_page->OnNavigationAccepted = nullptr;
  m_page->OnNewWindow = nullptr;
  disconnect(m_page, nullptr, this, nullptr);
  // The events still waiting for a hold to end were meant for this view.
  m_page->Bridge()->Forget(this);
}

// Creates the page if it was not made yet.
TPageBridge* TEmbeddedWB::Bridge() const {
  return m_page->Bridge();
}

void TEmbeddedWB::raise(std::function<void()> call) {
  // The call is dropped if this view is gone when its turn comes.
  Bridge()->Dispatch(this, std::move(call));
}

// ---- commands

void TEmbeddedWB::Navigate(const QString& url) {
  // Blank or all spaces does nothing; otherwise fromUserInput turns a bare host name into an http
  // address before loading.
  if (url.trimmed().isEmpty()) return;
  // The proxy is read from the preferences again on every navigation.
  useSettingsProxy();
  m_page->load(QUrl::fromUserInput(url));
}

void TEmbeddedWB::useSettingsProxy() {
  // The preferences may have changed since the last page: the next request
  // goes through the proxy they name now.
  TBrowserProfile::UseProxy(ProgramSettings.Proxy, ProgramSettings.Proxyport, ProgramSettings.Proxyusername,
                            ProgramSettings.Proxypassword);
}

void TEmbeddedWB::GoBack() {
  // These commands create the page if needed, unlike Stop, which leaves a view without a page
  // alone.
  m_page->triggerAction(QWebEnginePage::Back);
}

void TEmbeddedWB::GoForward() {
  m_page->triggerAction(QWebEnginePage::Forward);
}

void TEmbeddedWB::Refresh() {
  m_page->triggerAction(QWebEnginePage::Reload);
}

void TEmbeddedWB::Stop() {
  if (!m_page.made()) return;
  m_page->triggerAction(QWebEnginePage::Stop);
}

bool TEmbeddedWB::CanGoBack() const {
  // Without a page there is no history: false, and no page is made.
  if (!m_page.made()) return false;
  return m_page->history()->canGoBack();
}

bool TEmbeddedWB::CanGoForward() const {
  if (!m_page.made()) return false;
  return m_page->history()->canGoForward();
}

bool TEmbeddedWB::HasDocument() const {
  if (!m_page.made()) return false;
  return Bridge()->IsHtmlDocument();
}

QString TEmbeddedWB::LocationURL() const {
  if (!m_page.made()) return {};
  return m_page->url().toString();
}

QString TEmbeddedWB::LocationName() const {
  if (!m_page.made()) return {};
  // The page's title as its script last reported it: the browser's own
  // title may still belong to the document before.
  const QString title = Bridge()->DocumentTitle();
  // An HTML document with a reported title gives that title; with none reported yet, say an empty
  // one, the engine's own title is used.
  return Bridge()->IsHtmlDocument() && !title.isEmpty() ? title : m_page->title();
}

void TEmbeddedWB::SetUserAgent(const QString& agent) {
  if (!m_page.made()) {
    m_agent = agent;
    return;
  }
  m_page->profile()->setHttpUserAgent(agent);
}

QString TEmbeddedWB::UserAgent() const {
  // A pending agent is returned without making a page; with none pending, reaching m_page creates
  // the page to read the profile's agent.
  if (!m_page.made() && m_agent) return *m_agent;
  return m_page->profile()->httpUserAgent();
}

void TEmbeddedWB::SetPictures(bool pictures) {
  if (!m_page.made()) {
    m_pictures = pictures;
    return;
  }
  m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, pictures);
}

bool TEmbeddedWB::Pictures() const {
  // As with UserAgent, only a pending value avoids making the page.
  if (!m_page.made() && m_pictures) return *m_pictures;
  return m_page->settings()->testAttribute(QWebEngineSettings::AutoLoadImages);
}

void TEmbeddedWB::SetOffline(bool offline) {
  // Kept by TBrowserProfile under the purpose, not in this view, so no page is needed.
  TBrowserProfile::SetOffline(m_purpose, offline);
}

bool TEmbeddedWB::Offline() const {
  return TBrowserProfile::Offline(m_purpose);
}

void TEmbeddedWB::ViewSource() {
  // Creates the page if needed; a page with no address shows no window.
  const QUrl url = m_page->url();
  if (url.isEmpty()) return;
  // A window of its own on the same profile; it frees itself when closed.
  auto* window = new QWidget(this, Qt::Window);
  window->setObjectName(QStringLiteral("SourceWindow"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(
      lngText(QStringLiteral("SourceTitle"), QStringLiteral("RTCaption"), QStringLiteral("Quelltext")) +
      QStringLiteral(" - ") + url.toString());
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new QWebEngineView(window);
  // Same profile as this view's page, so the source request goes out with the same profile
  // settings; the page is a child of its view.
  auto* page = new QWebEnginePage(m_page->profile(), view);
  view->setPage(page);
  layout->addWidget(view);
  // Prefixing view-source: makes the engine show the document's text instead of rendering it.
  page->load(QUrl(QStringLiteral("view-source:") + url.toString()));
  window->resize(760, 560);
  window->show();
}

void TEmbeddedWB::ShowProperties() {
  TPageBridge* bridge = Bridge();
  if (!bridge->IsHtmlDocument()) return;
  // Asked of the current document's script and answered later; the answer handler captures nothing
  // of this view, so it does not depend on the view still being there.
  bridge->Request(bridge->Generation(), QStringLiteral("info"), {}, [](const QJsonObject& info) {
    const QUrl url(info.value(QStringLiteral("url")).toString());
    QStringList lines;
    auto line = [&lines](const QString& key, const QString& def, const QString& value) {
      lines << lngText(key, QStringLiteral("RTCaption"), def) + u' ' + value;
    };
    line(QStringLiteral("PropTitle"), QStringLiteral("Titel:"),
         info.value(QStringLiteral("title")).toString());
    line(QStringLiteral("PropUrl"), QStringLiteral("Adresse:"), url.toString());
    line(QStringLiteral("PropProtocol"), QStringLiteral("Protokoll:"), url.scheme().toUpper());
    line(QStringLiteral("PropType"), QStringLiteral("Typ:"),
         info.value(QStringLiteral("contentType")).toString());
    line(QStringLiteral("PropCharset"), QStringLiteral("Zeichensatz:"),
         info.value(QStringLiteral("charset")).toString());
    // The size comes from the script as a number of characters, as the caption says.
    line(QStringLiteral("PropSize"), QStringLiteral("Größe (Zeichen):"),
         QString::number(info.value(QStringLiteral("size")).toInteger()));
    line(QStringLiteral("PropModified"), QStringLiteral("Geändert:"),
         info.value(QStringLiteral("lastModified")).toString());
    DialogService::instance().messageDlg(
        lines.join(u'\n'), MsgType::Information, MsgButton::OK,
        lngText(QStringLiteral("PropCaption"), QStringLiteral("RTTitle"), QStringLiteral("Eigenschaften")));
  });
}

QPoint TEmbeddedWB::cssPoint(const QPointF& viewPoint) const {
  // Maps view pixels to the page's CSS pixels: at zoom 1.5 the view point (300, 150) becomes (200,
  // 100); a zoom of 0 or below counts as 1.
  const qreal zoom = zoomFactor() > 0 ? zoomFactor() : 1.0;
  return (viewPoint / zoom).toPoint();
}

void TEmbeddedWB::ElementAt(const QPoint& point, bool withContext,
                            std::function<void(const THtmlElementInfo&)> done) {
  TPageBridge* bridge = Bridge();
  const QPoint css = cssPoint(QPointF(point));
  if (!bridge->IsHtmlDocument()) {
    // Without a document the null answer still comes later, never inside this call, so callers see
    // one order either way; with this as context it is dropped if the view is gone.
    QTimer::singleShot(0, this, [done = std::move(done)] { done(THtmlElementInfo()); });
    return;
  }
  const int generation = bridge->Generation();
  // The arguments go to the script in this order: x, y, then the context flag, all in CSS pixels.
  bridge->Request(generation, QStringLiteral("hit"), {css.x(), css.y(), withContext},
                  [generation, done = std::move(done)](const QJsonObject& answer) {
                    // The element is stamped with the generation the question was asked under.
                    done(THtmlElementInfo::FromJson(answer, generation));
                  });
}

void TEmbeddedWB::DescribeElement(int handle, std::function<void(const THtmlElementInfo&)> done) {
  TPageBridge* bridge = Bridge();
  if (!bridge->IsHtmlDocument()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(THtmlElementInfo()); });
    return;
  }
  const int generation = bridge->Generation();
  bridge->Request(generation, QStringLiteral("describe"), {handle},
                  [generation, done = std::move(done)](const QJsonObject& answer) {
                    done(THtmlElementInfo::FromJson(answer, generation));
                  });
}

void TEmbeddedWB::FocusedElement(std::function<void(const THtmlElementInfo&)> done) {
  TPageBridge* bridge = Bridge();
  if (!bridge->IsHtmlDocument()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(THtmlElementInfo()); });
    return;
  }
  const int generation = bridge->Generation();
  bridge->Request(generation, QStringLiteral("focused"), {},
                  [generation, done = std::move(done)](const QJsonObject& answer) {
                    done(THtmlElementInfo::FromJson(answer, generation));
                  });
}

// ---- document state

void TEmbeddedWB::loadStarted() {
  // A new load starts from scratch: no completion reported, no greeting counted.
  m_busy = true;
  m_loadFinished = false;
  m_scriptSinceStart = false;
  m_completeSent = false;
  raise([this] {
    if (OnDownloadBegin) OnDownloadBegin();
  });
  commandStates();
}

void TEmbeddedWB::navigationAccepted(bool isMainFrame) {
  // A load that starts from rest reports its start (loadStarted). One that
  // replaces a load still in flight does not: the document of the load it
  // replaces may already have said hello, and that must not complete the
  // new load before its own document is there.
  if (!isMainFrame || !m_busy) return;
  // Resets only the completion flags; m_busy stays true from the load being replaced.
  m_loadFinished = false;
  m_scriptSinceStart = false;
  m_completeSent = false;
}

void TEmbeddedWB::scriptReady() {
  // Noted even before the load ends, so loadFinished can complete at once.
  m_scriptSinceStart = true;
  // A document that connects after the load was reported complete for
  // another one (whose greeting came late) is the load's document: its
  // completion is reported again.
  if (m_loadFinished && (!m_completeSent || m_completeGeneration != Bridge()->Generation()))
    documentComplete();
}

// A failed load is treated like a successful one; the script check below decides what follows.
void TEmbeddedWB::loadFinished(bool) {
  m_busy = false;
  m_loadFinished = true;
  raise([this] {
    if (OnDownloadComplete) OnDownloadComplete();
  });
  commandStates();
  // The script greeted during the load: the document is complete now.
  if (m_scriptSinceStart) {
    documentComplete();
    return;
  }
  // The document's script has not spoken yet: it is still connecting, or
  // it is the document shown before (a jump inside the page, a stopped
  // load), or this document has none (an error page).
  QPointer<TEmbeddedWB> self(this);
  m_page->RunScript(QStringLiteral("window.__nuvaBridge ? window.__nuvaBridge.status : ''"),
                    QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
                      // Nothing to do if the view is gone, a new load has started since, or
                      // scriptReady already completed the load meanwhile.
                      if (!self || !self->m_loadFinished || self->m_completeSent) return;
                      const QString status = result.toString();
                      if (status == u"connecting") return;  // its greeting completes the load
                      // An empty answer (no bridge object, as on an error page) or any status
                      // other than "ready" marks the document as having no script; completion is
                      // reported either way.
                      if (status != u"ready") self->Bridge()->DocumentWithoutScript();
                      self->documentComplete();
                    });
}

void TEmbeddedWB::documentComplete() {
  // The generation is kept so scriptReady can tell whether a later greeting belongs to another
  // document.
  m_completeSent = true;
  m_completeGeneration = Bridge()->Generation();
  // The address is taken now, so a held event still names the address the load completed at.
  const QString url = LocationURL();
  raise([this, url] {
    if (OnDocumentComplete) OnDocumentComplete(url);
  });
}

void TEmbeddedWB::commandStates() {
  // Read now, when the state changes, and sent in the order forward, then back.
  const bool forward = CanGoForward();
  const bool back = CanGoBack();
  raise([this, forward, back] {
    if (OnCommandStateChange) {
      OnCommandStateChange(1, forward);
      OnCommandStateChange(2, back);
    }
  });
}

// ---- context menu and drags

void TEmbeddedWB::contextMenuEvent(QContextMenuEvent* event) {
  // Without a handler the engine's own menu is shown.
  if (!OnShowContextMenu) {
    QWebEngineView::contextMenuEvent(event);
    return;
  }
  event->accept();
  OnShowContextMenu(event->globalPos());
}

void TEmbeddedWB::hitTest(const QPoint& point) {
  // One question in flight at a time: points arriving meanwhile overwrite one another, so for
  // moves to A, B and C while A is pending, only C is asked once A answers.
  if (m_hitPending) {
    m_nextHitPoint = point;
    m_nextHit = true;
    return;
  }
  m_hitPending = true;
  m_hitPoint = point;
  QPointer<TEmbeddedWB> self(this);
  ElementAt(point, false, [self](const THtmlElementInfo& element) {
    if (!self) return;
    self->m_hitPending = false;
    // Welcome only if the drag is still on (its data kept) and the handler accepts the element;
    // after a leave the data is gone, so a late answer gives false.
    self->m_dragWelcome =
        self->m_dragData && self->OnDragOver && self->OnDragOver(self->m_dragData.get(), element);
    // The latest waiting point is asked next, but only while the drag is still over the view.
    if (self->m_nextHit && self->m_dragData) {
      self->m_nextHit = false;
      self->hitTest(self->m_nextHitPoint);
    }
  });
}

namespace {

std::unique_ptr<QMimeData> copyMimeData(const QMimeData* source) {
  // The drag's data belongs to the drag, not to this view; a deep copy of every format is kept
  // instead, and a missing source gives empty data.
  auto copy = std::make_unique<QMimeData>();
  if (!source) return copy;
  for (const QString& format : source->formats()) copy->setData(format, source->data(format));
  return copy;
}

}  // namespace

void TEmbeddedWB::dragEnterEvent(QDragEnterEvent* event) {
  if (!OnDragOver) {
    QWebEngineView::dragEnterEvent(event);
    return;
  }
  // A new drag starts with no answer yet and no waiting point.
  m_dragData = copyMimeData(event->mimeData());
  m_dragWelcome = false;
  m_nextHit = false;
  // Accepting the enter is what lets move and drop events follow.
  event->acceptProposedAction();
  hitTest(event->position().toPoint());
}

void TEmbeddedWB::dragMoveEvent(QDragMoveEvent* event) {
  if (!OnDragOver) {
    QWebEngineView::dragMoveEvent(event);
    return;
  }
  // m_dragWelcome below is the answer for an earlier point, as this one is answered later.
  hitTest(event->position().toPoint());
  // The answer for this point comes later; the drop itself is decided on
  // the element under the drop point, so the drop is always let through.
  event->setDropAction(m_dragWelcome ? Qt::CopyAction : Qt::IgnoreAction);
  event->accept();
}

void TEmbeddedWB::dragLeaveEvent(QDragLeaveEvent* event) {
  if (!OnDragOver) {
    QWebEngineView::dragLeaveEvent(event);
    return;
  }
  // Clearing the data makes any answer still in flight count as unwelcome and stops follow-up
  // questions.
  m_dragData.reset();
  m_dragWelcome = false;
  m_nextHit = false;
  event->accept();
}

void TEmbeddedWB::dropEvent(QDropEvent* event) {
  // Either handler alone is enough for the view to take the drop.
  if (!OnDragOver && !OnDragDrop) {
    QWebEngineView::dropEvent(event);
    return;
  }
  // Held as a shared pointer because the answer handler is copied into a std::function, which
  // needs copyable captures.
  std::shared_ptr<QMimeData> data = copyMimeData(event->mimeData());
  // The drag is over: later hover answers find no data and stop.
  m_dragData.reset();
  m_nextHit = false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  QPointer<TEmbeddedWB> self(this);
  ElementAt(event->position().toPoint(), false, [self, data](const THtmlElementInfo& element) {
    // A null element, as on a page without a document, drops nothing; OnDragOver is asked again
    // because the last hover answer may have been for another point.
    if (!self || element.IsNull()) return;
    if (self->OnDragOver && !self->OnDragOver(data.get(), element)) return;
    if (self->OnDragDrop) self->OnDragDrop(data.get(), element);
  });
}
