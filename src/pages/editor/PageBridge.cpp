/*
 * Carries JSON between C++ and the page's script. Post queues write operations for the current
 * generation, and scheduleFlush sends them as one batch through the commands signal once control
 * returns to the event loop. Request also files a callback under a request number, which the
 * answer slot later looks up and removes. Every slot the script calls goes through Dispatch, which
 * either runs it at once or appends it to m_deferred for deliverDeferred. hello and
 * DocumentWithoutScript start a new generation, which empties the write queue and the waiting
 * answers.
 */
#include "PageBridge.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {

QJsonObject parseObject(const QString& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  // A parse error, or a top-level value that is not an object, gives an empty object. Callers then
  // read their defaults; for example, a token of 0 is dropped by formEvent.
  return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

QString readResource(const QString& path) {
  QFile file(path);
  // An unreadable resource gives an empty text, so ScriptSource then holds only the other part.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// An HTML document of a page (the browser's own error pages are none).
bool isPageDocument(const QString& url, const QString& contentType) {
  if (url.startsWith(QStringLiteral("chrome-error:"), Qt::CaseInsensitive)) return false;
  // Compared after trimming and lower-casing, so " Text/HTML" counts.
  const QString t = contentType.trimmed().toLower();
  return t == u"text/html" || t == u"application/xhtml+xml";
}

}  // namespace

TPageBridge::TPageBridge(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("nuvaBridge"));
}

TPageBridge::~TPageBridge() = default;

QString TPageBridge::ScriptSource() {
  // Built once, on the first call; later calls return the same text.
  static const QString source = [] {
    Q_INIT_RESOURCE(editor);
    return readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + u'\n' +
           readResource(QStringLiteral(":/editor/pagebridge.js"));
  }();
  return source;
}

void TPageBridge::newGeneration() {
  // Generations only grow, so a generation number of an earlier document never matches the current
  // one.
  m_generation = ++m_lastGeneration;
  // What was meant for the previous document is of no use any more.
  m_queue = QJsonArray();
  m_pending.clear();
}

void TPageBridge::DocumentWithoutScript() {
  Dispatch(this, [this] {
    newGeneration();
    m_html = false;
    m_url.clear();
    m_contentType.clear();
    m_title.clear();
  });
}

void TPageBridge::Post(int generation, const QJsonArray& op) {
  // Generation 0 means no script has connected yet, so nothing is queued before the first hello.
  if (generation != m_generation || m_generation == 0) return;
  // The queue is emptied at each new generation, so every operation in one batch belongs to the
  // generation noted when the queue started.
  if (m_queue.isEmpty()) m_queueGeneration = generation;
  m_queue.append(op);
  scheduleFlush();
}

void TPageBridge::Request(int generation, const QString& name, const QJsonArray& args, TAnswer answer) {
  if (generation != m_generation || m_generation == 0) return;
  // Request numbers start at 1 and only increase. The callback is filed before the question is
  // posted, so an answer always finds it.
  const int number = m_nextRequest++;
  QJsonArray op{name, number};
  for (const QJsonValue& v : args) op.append(v);
  m_pending.insert(number, std::move(answer));
  ++m_requests;
  Post(generation, op);
}

void TPageBridge::Release(int generation, int token, bool perform) {
  Post(generation, QJsonArray{QStringLiteral("release"), token, perform});
}

void TPageBridge::scheduleFlush() {
  // At most one timer waits at a time. While the bridge is held, no timer is started, and EndHold
  // schedules the flush instead.
  if (m_flushScheduled || Held()) return;
  m_flushScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_flushScheduled = false;
    // A hold may have begun between scheduling and the timer firing, so it is checked again here.
    if (!Held()) Flush();
  });
}

void TPageBridge::Flush() {
  // Flush itself ignores holds, so an explicit call sends the queue at once.
  if (m_queue.isEmpty()) return;
  QJsonObject batch;
  batch.insert(QStringLiteral("g"), m_queueGeneration);
  batch.insert(QStringLiteral("ops"), m_queue);
  m_queue = QJsonArray();
  ++m_batches;
  emit commands(QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact)));
}

void TPageBridge::BeginHold() {
  ++m_holds;
}

void TPageBridge::EndHold() {
  // An EndHold without a matching BeginHold does nothing, so m_holds never goes below 0.
  if (m_holds == 0 || --m_holds > 0) return;
  // The page's callbacks that waited run from the event loop, never inside
  // the operation that ends the hold.
  if (!m_deferred.isEmpty() && !m_deliveryScheduled) {
    m_deliveryScheduled = true;
    QTimer::singleShot(0, this, [this] { deliverDeferred(); });
  }
  scheduleFlush();
}

void TPageBridge::deliverDeferred() {
  m_deliveryScheduled = false;
  // A call may delete this bridge with its view (a handler that closes the
  // window): nothing of the bridge is touched after that.
  const QPointer<TPageBridge> self(this);
  // Stops when a call begins a new hold; the remaining calls wait for the next EndHold. Calls
  // whose context is gone are taken out without running.
  while (self && !m_deferred.isEmpty() && !Held()) {
    const TDeferredCall next = m_deferred.takeFirst();
    if (next.Context) next.Call();
  }
}

void TPageBridge::Forget(const QObject* context) {
  // Calls whose context has already been destroyed are removed as well.
  m_deferred.removeIf([context](const TDeferredCall& d) { return d.Context == context || !d.Context; });
}

void TPageBridge::Dispatch(const QObject* context, std::function<void()> call) {
  Q_ASSERT(context);
  // New calls wait behind earlier waiting calls even when the bridge is not held, so the page's
  // callbacks keep their order.
  if (Held() || !m_deferred.isEmpty()) {
    m_deferred.append({context, std::move(call)});
    if (!Held() && !m_deliveryScheduled) {
      m_deliveryScheduled = true;
      QTimer::singleShot(0, this, [this] { deliverDeferred(); });
    }
    return;
  }
  call();
}

void TPageBridge::hello(const QString& nonce, const QString& info) {
  Dispatch(this, [this, nonce, info] {
    newGeneration();
    const QJsonObject o = parseObject(info);
    m_url = o.value(QStringLiteral("url")).toString();
    m_contentType = o.value(QStringLiteral("contentType")).toString();
    m_title = o.value(QStringLiteral("title")).toString();
    m_html = isPageDocument(m_url, m_contentType);
    QJsonObject greeting;
    greeting.insert(QStringLiteral("g"), m_generation);
    greeting.insert(QStringLiteral("hello"), nonce);
    // The greeting goes out at once rather than through the write queue.
    emit commands(QString::fromUtf8(QJsonDocument(greeting).toJson(QJsonDocument::Compact)));
    if (OnScriptReady) OnScriptReady();
  });
}

void TPageBridge::answer(int generation, int request, const QString& json) {
  Dispatch(this, [this, generation, request, json] {
    if (generation != m_generation) return;
    const auto it = m_pending.find(request);
    if (it == m_pending.end()) return;
    // The callback is moved out and erased before it runs, so each request is answered at most
    // once and duplicate answers are ignored.
    const TAnswer call = std::move(it.value());
    m_pending.erase(it);
    if (call) call(parseObject(json));
  });
}

void TPageBridge::formEvent(int generation, const QString& json) {
  Dispatch(this, [this, generation, json] {
    if (generation != m_generation) return;
    const QJsonObject o = parseObject(json);
    TPageFormEvent event;
    event.Generation = generation;
    event.Kind = o.value(QStringLiteral("kind")).toString();
    event.Form = o.value(QStringLiteral("form")).toInt();
    event.Token = o.value(QStringLiteral("token")).toInt();
    for (const QJsonValue& h : o.value(QStringLiteral("hidden")).toArray()) event.Hidden.append(h.toInt());
    // An event without a positive token is dropped without any release.
    if (event.Token <= 0) return;
    if (OnFormEvent)
      OnFormEvent(event);
    else
      Release(generation, event.Token, true);
  });
}

void TPageBridge::formsChanged(int generation) {
  Dispatch(this, [this, generation] {
    if (generation != m_generation || m_generation == 0) return;
    if (OnFormsChanged) OnFormsChanged();
  });
}

TPageCallbackHold::TPageCallbackHold(TPageBridge* bridge) : m_bridge(bridge) {
  // The hold keeps a QPointer, so if the bridge is destroyed while held, the destructor does
  // nothing.
  if (m_bridge) m_bridge->BeginHold();
}

TPageCallbackHold::~TPageCallbackHold() {
  if (m_bridge) m_bridge->EndHold();
}
