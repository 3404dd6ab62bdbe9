// The browser profiles of the program by purpose, the handler of the
// program's own addresses and the guarded base of its pages: pages are
// served from a scheme registered while the test loads.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "BrowserEngineStart.h"
#include "BrowserProfile.h"
#include "BrowserSchemes.h"
#include "GuardedWebPage.h"
#include "PageLoad.h"
#include "ScriptedDialogs.h"
#include "WaitFor.h"

namespace {

const QByteArray kScheme = QByteArrayLiteral("nuvatest");
const bool kRegistered = RegisterProgramScheme(kScheme, QWebEngineUrlScheme::Syntax::Host);

// "nuvatest://page/<name>": a page titled by its name, "file" some bytes to
// download; nothing else is there.
std::optional<TSchemeReply> serve(const QUrl& url) {
  const QString name = url.path().mid(1);
  if (name == QLatin1String("file"))
    return TSchemeReply{QByteArrayLiteral("application/octet-stream"), "0123"};
  if (name.isEmpty() || name == QLatin1String("missing")) return std::nullopt;
  return TSchemeReply{QByteArrayLiteral("text/html"),
                      "<html><head><title>" + name.toUtf8() + "</title></head><body>x</body></html>"};
}

QWebEngineProfile* servingProfile() {
  TBrowserProfileOptions options;
  options.CacheType = QWebEngineProfile::MemoryHttpCache;
  options.OfflineSwitch = false;
  options.Schemes = {{kScheme, serve}};
  return TBrowserProfile::Get(QStringLiteral("serving"), options);
}

QVariant eval(QWebEnginePage& page, const QString& script) {
  QVariant result;
  bool done = false;
  page.runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  waitFor([&] { return done; });
  return result;
}

}  // namespace

class TestBrowserProfile : public QObject {
  Q_OBJECT
 private slots:
  // A program that does not defer the shared drawing context needs nothing
  // but Qt::AA_ShareOpenGLContexts, said before its application exists:
  // Qt's start puts the context in place for the browser engine.
  void publicStartHasTheSharedContext() {
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    QVERIFY(QOpenGLContext::globalShareContext());
    QVERIFY(!BrowserEngineStart::Pending());
  }

  void onePerPurposeKeptInMemory() {
    QVERIFY(kRegistered);
    QWebEngineProfile* a = TBrowserProfile::Get(QStringLiteral("a"));
    QVERIFY(a);
    QCOMPARE(TBrowserProfile::Get(QStringLiteral("a")), a);
    QCOMPARE(a->objectName(), QStringLiteral("a"));
    QVERIFY(a->isOffTheRecord());
    QCOMPARE(a->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    QCOMPARE(a->httpCacheType(), QWebEngineProfile::NoCache);
    QCOMPARE(a->parent(), QCoreApplication::instance());

    QWebEngineProfile* b = servingProfile();
    QVERIFY(b != a);
    QCOMPARE(b->objectName(), QStringLiteral("serving"));
    QVERIFY(b->isOffTheRecord());
    QCOMPARE(b->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    // Options of a later call change nothing of a made profile.
    QCOMPARE(TBrowserProfile::Get(QStringLiteral("serving")), b);
    QCOMPARE(b->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
  }

  void offlineSwitch() {
    QVERIFY(!TBrowserProfile::Offline(QStringLiteral("a")));
    TBrowserProfile::SetOffline(QStringLiteral("a"), true);
    QVERIFY(TBrowserProfile::Offline(QStringLiteral("a")));
    QVERIFY(!TBrowserProfile::Offline(QStringLiteral("b")));
    TBrowserProfile::SetOffline(QStringLiteral("a"), false);
    QVERIFY(!TBrowserProfile::Offline(QStringLiteral("a")));
    // A profile without the switch is never offline.
    servingProfile();
    TBrowserProfile::SetOffline(QStringLiteral("serving"), true);
    QVERIFY(!TBrowserProfile::Offline(QStringLiteral("serving")));
  }

  void schemeServesAndFails() {
    QWebEnginePage page(servingProfile());
    QVERIFY(loadPage(page, QStringLiteral("nuvatest://page/Hallo")));
    QCOMPARE(page.title(), QStringLiteral("Hallo"));
    QVERIFY(!loadPage(page, QStringLiteral("nuvatest://page/missing")));
  }

  void downloadsAreCancelled() {
    QWebEngineProfile* profile = servingProfile();
    QWebEngineDownloadRequest* download = nullptr;
    const auto connection = connect(profile, &QWebEngineProfile::downloadRequested,
                                    [&](QWebEngineDownloadRequest* d) { download = d; });
    QWebEnginePage page(profile);
    page.load(QUrl(QStringLiteral("nuvatest://page/file")));
    QVERIFY(waitFor([&] { return download != nullptr; }));
    QCOMPARE(download->state(), QWebEngineDownloadRequest::DownloadCancelled);
    disconnect(connection);
  }

  void guardedPage() {
    ScriptedDialogs dialogs;
    TGuardedWebPage page(servingProfile());
    QVERIFY(!page.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!page.settings()->testAttribute(QWebEngineSettings::JavascriptCanAccessClipboard));
    QVERIFY(loadPage(page, QStringLiteral("nuvatest://page/Seite")));
    // Alerts and confirmations are the dialog service's.
    dialogs.answer(ModalResult::OK);
    eval(page, QStringLiteral("alert('Achtung'); true"));
    dialogs.answer(ModalResult::OK);
    // After the second box the user may stop further boxes of the page.
    dialogs.answer(ModalResult::No);
    QVERIFY(eval(page, QStringLiteral("confirm('Weiter?')")).toBool());
    const QStringList shown = dialogs.messages();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.mid(0, 2), (QStringList{QStringLiteral("Achtung"), QStringLiteral("Weiter?")}));
    QVERIFY(shown.at(2).contains(QString::fromUtf8("Weitere Meldungen dieser Seite unterdrücken?")));
    QCOMPARE(dialogs.unanswered(), 0);
  }

  // A script's answer reaches its caller while the page stands; a page that
  // goes first answers nothing, though the engine calls its own pending
  // callbacks, empty, from the page's destructor.
  void scriptOfAPageThatGoesIsNotAnswered() {
    auto* page = new TGuardedWebPage(servingProfile());
    QVERIFY(loadPage(*page, QStringLiteral("nuvatest://page/Seite")));
    QVariant title;
    page->RunScript(QStringLiteral("document.title"), QWebEngineScript::MainWorld,
                    [&title](const QVariant& result) { title = result; });
    QVERIFY(waitFor([&] { return title.isValid(); }));
    QCOMPARE(title.toString(), QStringLiteral("Seite"));

    int engines = 0;
    int ours = 0;
    page->runJavaScript(QStringLiteral("1"), [&engines](const QVariant&) { ++engines; });
    page->RunScript(QStringLiteral("1"), QWebEngineScript::MainWorld, [&ours](const QVariant&) { ++ours; });
    delete page;
    // The engine did call back from the destructor: the case is the real one.
    QCOMPARE(engines, 1);
    QCOMPARE(ours, 0);
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestBrowserProfile tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_browserprofile.moc"
