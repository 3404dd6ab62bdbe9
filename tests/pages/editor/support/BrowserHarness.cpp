/*
 * Test support for the browser view. WaitUntil runs a nested event loop, polled every 2 ms, until
 * a condition holds or a limit timer fires, and every wait here goes through it. The harness
 * counts document-complete events from its view. load, analyse and sync each wait for their own
 * answer: a completion of the requested address, the form model's callback, or a reply to an
 * "info" request. The free functions run scripts in the page's world or the application world and
 * turn the replies into values, marks or a point.
 */
#include "BrowserHarness.h"

#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEngineScript>

#include "PageBridge.h"
#include "TempProgramFolder.h"

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  // When the condition already holds, no loop runs.
  if (condition()) return true;
  // An event loop, not QTest::qWaitFor: the browser's work runs as events of
  // this thread and must not wait for sleeps between them.
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start();
  limit.start(timeoutMs);
  loop.exec();
  // The condition is asked once more, so one that came true just as the limit fired still counts.
  return condition();
}

BrowserHarness::BrowserHarness()
    : view(std::make_unique<TEmbeddedWB>()), doc(std::make_unique<TNuvaHtmlDocument>()) {
  view->resize(1000, 700);
  view->show();
  view->OnDocumentComplete = [this](const QString& url) {
    ++completed;
    lastCompleteUrl = url;
  };
}

BrowserHarness::~BrowserHarness() {
  // The form model is set on the view's bridge in analyse, so it goes before the view.
  doc.reset();
  view.reset();
}

bool BrowserHarness::waitComplete(int timeoutMs) {
  // Only completions after this call count, not one that arrived earlier.
  const int before = completed;
  return WaitUntil([&] { return completed > before; }, timeoutMs);
}

bool BrowserHarness::loadUrl(const QString& url) {
  const int before = completed;
  view->Navigate(url);
  // A page the test left a moment ago (a form it sent, a link it followed)
  // may complete after this navigation started: only the page asked for
  // counts, or the test would go on with the page that is being replaced.
  const QUrl asked(url);
  return WaitUntil(
      [&] { return completed > before && QUrl(lastCompleteUrl).matches(asked, QUrl::StripTrailingSlash); },
      20000);
}

bool BrowserHarness::load(const QByteArray& path, const QByteArray& html) {
  // Registers the page on the farm, then loads the farm's address for it.
  farm.on(path, EngineFarm::html(html));
  return loadUrl(farm.url(path));
}

bool BrowserHarness::analyse() {
  doc->SetDocument(view->Bridge());
  bool done = false;
  bool result = false;
  doc->Analyse([&](bool analysed) {
    done = true;
    result = analysed;
  });
  // True only when the analysis answered in time, reported success, and sync then got its reply.
  return WaitUntil([&] { return done; }, 20000) && result && sync();
}

bool BrowserHarness::sync() {
  TPageBridge* bridge = view->Bridge();
  bool answered = false;
  // The request carries the current generation, so it is answered for the document now loaded.
  bridge->Request(bridge->Generation(), QStringLiteral("info"), {},
                  [&](const QJsonObject&) { answered = true; });
  return WaitUntil([&] { return answered; }, 20000);
}

QVariant evalInPage(QWebEngineView* view, const QString& script) {
  bool done = false;
  QVariant result;
  view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  // On a time-out the result stays invalid.
  if (!WaitUntil([&] { return done; }, 20000)) qWarning("page script did not answer: %s", qPrintable(script));
  return result;
}

QMap<QString, QString> shownMarks(QWebEngineView* view) {
  bool done = false;
  QVariant result;
  // Without the bridge object in that world, the script returns an empty list and no marks come
  // back.
  view->page()->runJavaScript(QStringLiteral("window.__nuvaBridge && window.__nuvaBridge.marks ?"
                                             " window.__nuvaBridge.marks() : []"),
                              QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                result = v;
                                done = true;
                              });
  if (!WaitUntil([&] { return done; }, 20000)) qWarning("the program's world did not answer");
  QMap<QString, QString> marks;
  for (const QVariant& m : result.toList()) {
    const QVariantMap mark = m.toMap();
    // Marks not shown are skipped, and a later mark with the same name replaces an earlier one.
    if (mark.value(QStringLiteral("shown")).toBool())
      marks.insert(mark.value(QStringLiteral("name")).toString(),
                   mark.value(QStringLiteral("text")).toString());
  }
  return marks;
}

QPoint elementCenter(QWebEngineView* view, const QString& selector) {
  // The reply is "x,y" as text. A selector that matches nothing makes the script throw, leaving an
  // empty result that ends up as point (0, 0).
  const QStringList xy =
      evalInPage(view, QStringLiteral("(function(){ var e = document.querySelector(\"%1\");"
                                      " e.scrollIntoView({block: 'center'});"
                                      " var r = e.getBoundingClientRect();"
                                      " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
                           .arg(selector))
          .toString()
          .split(u',');
  return QPoint(qRound(xy.value(0).toDouble()), qRound(xy.value(1).toDouble()));
}

QVariant BrowserHarness::eval(const QString& script) {
  return evalInPage(view.get(), script);
}

void BrowserHarness::click(const QString& selector) {
  const QPoint at = elementCenter(view.get(), selector);
  // The click goes to the focus proxy when the view has one, since that widget takes the input.
  QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

QByteArray BrowserHarness::fixture(const QString& name) {
  QFile f(sourceDir() + QStringLiteral("/tests/pages/editor/fixtures/") + name);
  // A missing fixture ends the whole test run.
  if (!f.open(QIODevice::ReadOnly)) qFatal("fixture %s missing", qPrintable(name));
  return f.readAll();
}
