// The browser layer: the page's script joined to C++, generations, ordered
// and batched writes, held callbacks, page dialogs through the dialog
// service, refused permissions, downloads and windows, the offline switch
// and the command states.

#include <QJsonArray>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <QDesktopServices>

#include "BrowserProfile.h"
#include "DesktopShell.h"
#include "PageBridge.h"
#include "SaveSettings.h"
#include "ScriptedDialogs.h"
#include "support/BrowserHarness.h"

// Catches what would be handed to the desktop for a scheme.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

class TestBrowserLayer : public QObject {
  Q_OBJECT

 private slots:
  void documentsGetNewGenerations();
  void writesGoInOrderAsOneBatch();
  void staleAnswersAndWritesAreDropped();
  void holdDefersCallbacksAndWrites();
  void viewDeletedWithWorkQueued_data();
  void viewDeletedWithWorkQueued();
  void documentDeletedWithAnswerPending();
  void pageDialogsGoThroughTheDialogService();
  void alertLoopCanBeStopped();
  void unknownSchemesStayInside_data();
  void unknownSchemesStayInside();
  void proxyOfThePreferences();
  void permissionsDownloadsAndWindowsAreRefused();
  void offlineKeepsRequestsInside();
  void documentWithoutScriptCompletes();
  void aLoadThatReplacesAnotherCompletesWithItsDocument();
  void commandStatesFollowTheHistory();
  void dropsAreTakenByTheViewOverFields();
};

void TestBrowserLayer::documentsGetNewGenerations() {
  BrowserHarness h;
  QVERIFY(!h.view->HasDocument());
  QVERIFY(h.load("/one.html", EngineFarm::page("One", "<p>one</p>")));
  QVERIFY(h.view->HasDocument());
  const int first = h.view->Bridge()->Generation();
  QVERIFY(first > 0);
  QCOMPARE(h.view->LocationName(), QStringLiteral("One"));
  QVERIFY(h.lastCompleteUrl.endsWith(QStringLiteral("/one.html")));

  QVERIFY(h.load("/two.html", EngineFarm::page("Two", "<p>two</p>")));
  QVERIFY(h.view->Bridge()->Generation() > first);
  QCOMPARE(h.view->Bridge()->DocumentUrl(), h.farm.url("/two.html"));
  // A reload is a new document, too.
  const int second = h.view->Bridge()->Generation();
  h.view->Refresh();
  QVERIFY(h.waitComplete());
  QVERIFY(h.view->Bridge()->Generation() > second);
}

void TestBrowserLayer::writesGoInOrderAsOneBatch() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<form><input name=a id=a></form>")));
  QVERIFY(h.analyse());
  TNuvaHtmlElement* a = h.doc->Forms(0)->Elements(0);
  TPageBridge* bridge = h.view->Bridge();
  bridge->ResetCounters();
  for (int i = 0; i < 200; ++i) a->SetDomAttribute(QStringLiteral("data-n"), QString::number(i));
  a->SetValue(QStringLiteral("first"));
  a->SetValue(QStringLiteral("second"));
  QVERIFY(h.sync());
  // 202 writes and the question of sync(): one batch.
  QCOMPARE(bridge->BatchesSent(), 1);
  QCOMPARE(h.eval("document.getElementById('a').getAttribute('data-n')").toString(), QStringLiteral("199"));
  QCOMPARE(h.eval("document.getElementById('a').value").toString(), QStringLiteral("second"));
  QCOMPARE(a->Value(), QStringLiteral("second"));
}

void TestBrowserLayer::staleAnswersAndWritesAreDropped() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<form><input name=a id=a></form>")));
  TPageBridge* bridge = h.view->Bridge();
  const int old = bridge->Generation();
  int answers = 0;
  bridge->Request(old, QStringLiteral("info"), {}, [&](const QJsonObject&) { ++answers; });
  // An answer with another generation, or to a request nobody asked, is
  // dropped; so is a form event of another document.
  bridge->answer(old + 7, 1, QStringLiteral("{}"));
  bridge->answer(old, 999, QStringLiteral("{}"));
  bool formEvent = false;
  bridge->OnFormEvent = [&](const TPageFormEvent&) { formEvent = true; };
  bridge->formEvent(old - 1, QStringLiteral("{\"kind\":\"submit\",\"form\":1,\"token\":1}"));
  QVERIFY(WaitUntil([&] { return answers == 1; }, 20000));
  QVERIFY(!formEvent);

  // After the next document, writes and questions for the old one go nowhere.
  QVERIFY(h.load("/q.html", EngineFarm::page("Q", "<form><input name=a id=a></form>")));
  bridge->ResetCounters();
  bridge->Post(old, {QStringLiteral("attr"), 1, QStringLiteral("x"), QStringLiteral("y")});
  bool staleAnswered = false;
  bridge->Request(old, QStringLiteral("info"), {}, [&](const QJsonObject&) { staleAnswered = true; });
  QVERIFY(h.sync());
  QCOMPARE(bridge->BatchesSent(), 1);  // only sync()'s own question
  QVERIFY(!staleAnswered);
}

void TestBrowserLayer::holdDefersCallbacksAndWrites() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<form><input name=a id=a></form>")));
  QVERIFY(h.analyse());
  TPageBridge* bridge = h.view->Bridge();
  TNuvaHtmlElement* a = h.doc->Forms(0)->Elements(0);
  bridge->ResetCounters();
  int answered = 0;
  {
    TPageCallbackHold hold(bridge);
    a->SetValue(QStringLiteral("held"));
    bridge->Request(bridge->Generation(), QStringLiteral("info"), {},
                    [&](const QJsonObject&) { ++answered; });
    // Pump like a progress window does: nothing goes out while held.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QCOMPARE(bridge->BatchesSent(), 0);
    QCOMPARE(answered, 0);
  }
  QVERIFY(WaitUntil([&] { return answered == 1; }, 20000));
  QCOMPARE(bridge->BatchesSent(), 1);
  QCOMPARE(h.eval("document.getElementById('a').value").toString(), QStringLiteral("held"));

  // An answer that arrives while held is delivered after the hold.
  answered = 0;
  bridge->Request(bridge->Generation(), QStringLiteral("info"), {}, [&](const QJsonObject&) { ++answered; });
  bridge->Flush();
  bridge->BeginHold();
  QTest::qWait(200);  // the page answers meanwhile; the answer must wait
  QCOMPARE(answered, 0);
  bridge->EndHold();
  QVERIFY(WaitUntil([&] { return answered == 1; }, 20000));
}

void TestBrowserLayer::viewDeletedWithWorkQueued_data() {
  QTest::addColumn<bool>("byQueuedStep");
  // The view goes while the page's events wait for a hold, or the first of
  // the waiting events deletes it (a window closed by its handler) while
  // more wait behind it.
  QTest::newRow("deleted while held") << false;
  QTest::newRow("deleted by a queued step") << true;
}

void TestBrowserLayer::viewDeletedWithWorkQueued() {
  QFETCH(bool, byQueuedStep);
  BrowserHarness h;
  QVERIFY(h.load("/one.html", EngineFarm::page("One", "<p>one</p>")));
  h.farm.on("/two.html", EngineFarm::html(EngineFarm::page("Two", "<p>two</p>")));
  QPointer<TNuvaWebPage> page = h.view->Page();
  QPointer<TPageBridge> bridge = h.view->Bridge();
  QStringList seen;
  h.view->OnDownloadBegin = [&seen] { seen << QStringLiteral("begin"); };
  h.view->OnDownloadComplete = [&seen] { seen << QStringLiteral("complete"); };
  h.view->OnTitleChange = [&seen](const QString&) { seen << QStringLiteral("title"); };
  h.view->OnProgressChange = [&seen](int, int) { seen << QStringLiteral("progress"); };
  h.view->OnCommandStateChange = [&seen](int, bool) { seen << QStringLiteral("commands"); };
  h.view->OnDocumentComplete = [&seen](const QString&) { seen << QStringLiteral("document"); };

  auto* hold = new TPageCallbackHold(bridge);
  QSignalSpy loaded(page.data(), &QWebEnginePage::loadFinished);
  h.view->Navigate(h.farm.url("/two.html"));
  // The whole load happens while held: every event of the view waits.
  QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 20000);
  QVERIFY(seen.isEmpty());

  TEmbeddedWB* view = h.view.release();
  if (byQueuedStep) {
    // The first waiting event deletes the view; the others must not reach it.
    view->OnDownloadBegin = [&seen, view] {
      seen << QStringLiteral("begin");
      delete view;
    };
    delete hold;
  } else {
    delete view;
    delete hold;
  }
  // Everything that was due has run once a later zero timer has.
  bool settled = false;
  QTimer::singleShot(0, [&settled] { settled = true; });
  QTRY_VERIFY(settled);
  QVERIFY(page.isNull());
  QVERIFY(bridge.isNull());
  QVERIFY2(seen == (byQueuedStep ? QStringList{QStringLiteral("begin")} : QStringList()),
           qPrintable(seen.join(u',')));
}

void TestBrowserLayer::documentDeletedWithAnswerPending() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<form><input name=a id=a></form>")));
  TPageBridge* bridge = h.view->Bridge();
  h.doc->SetDocument(bridge);
  bool analysed = false;
  h.doc->Analyse([&analysed](bool) { analysed = true; });
  // The form model goes before the page answers: the answer finds nobody.
  h.doc.reset();
  QVERIFY(h.sync());  // answered after the analysis's answer
  QVERIFY(!analysed);
}

void TestBrowserLayer::pageDialogsGoThroughTheDialogService() {
  BrowserHarness h;
  ScriptedDialogs dialogs;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<p>x</p>")));
  dialogs.answer(ModalResult::OK);
  h.eval("alert('Seite <b>sagt</b> hallo')");
  QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Seite <b>sagt</b> hallo")});
  QCOMPARE(dialogs.shown().at(0).message.buttons, MsgButtons(MsgButton::OK));

  // After every second box the user may stop the page's boxes (not here).
  dialogs.answer(ModalResult::Cancel);
  dialogs.answer(ModalResult::No);
  QCOMPARE(h.eval("confirm('Wirklich?')").toBool(), false);
  dialogs.answer(ModalResult::OK);
  QCOMPARE(h.eval("confirm('Wirklich?')").toBool(), true);
  dialogs.answerInput(QStringLiteral("Ärger & Co"));
  dialogs.answer(ModalResult::No);
  QCOMPARE(h.eval("prompt('Name?', 'x')").toString(), QStringLiteral("Ärger & Co"));
  dialogs.answerInput(QString(), false);
  QVERIFY(h.eval("prompt('Name?', 'x')").isNull());
  QCOMPARE(dialogs.unanswered(), 0);
  // Every box of the page names its host.
  for (const ScriptedDialogs::Shown& box : dialogs.shown())
    QVERIFY2(box.message.caption.contains(QStringLiteral("127.0.0.1")) ||
                 box.input.caption.contains(QStringLiteral("127.0.0.1")),
             qPrintable(box.message.text));
}

// A page that shows box after box: each names the page's host; after the
// second the user may stop them, and from then on the page's alerts,
// confirmations and prompts show nothing (and answer Cancel).
void TestBrowserLayer::alertLoopCanBeStopped() {
  BrowserHarness h;
  ScriptedDialogs dialogs;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<p>x</p>")));
  dialogs.answer(ModalResult::OK);
  dialogs.answer(ModalResult::OK);
  dialogs.answer(ModalResult::Yes);  // stop this page's boxes
  h.eval("for (var i = 0; i < 1000; ++i) alert('Nochmal ' + i); true");
  QCOMPARE(dialogs.shown().size(), 3);
  QCOMPARE(dialogs.messages().at(0), QStringLiteral("Nochmal 0"));
  QVERIFY(dialogs.messages().at(2).contains(QString::fromUtf8("unterdrücken")));
  QVERIFY(dialogs.shown().at(0).message.caption.contains(QStringLiteral("127.0.0.1")));
  QCOMPARE(h.eval("confirm('Wirklich?')").toBool(), false);
  QVERIFY(h.eval("prompt('Name?', 'x')").isNull());
  QCOMPARE(dialogs.shown().size(), 3);
  QCOMPARE(dialogs.unanswered(), 0);
  // The program still answers.
  QCOMPARE(h.eval("1 + 1").toInt(), 2);
}

// What a click on a link to a scheme the browser does not handle does: a
// plain mail address goes to the mail program through the program's list of
// what may leave it; anything else, a mail with an attachment too, nowhere.
void TestBrowserLayer::unknownSchemesStayInside_data() {
  QTest::addColumn<QString>("href");
  QTest::addColumn<QString>("launched");
  QTest::newRow("unknown scheme") << "nuvatest:run?file=/etc/passwd"
                                  << "";
  QTest::newRow("mail with an attachment") << "mailto:info@example.org?attach=/etc/passwd"
                                           << "";
  QTest::newRow("mail with an attachment, other case")
      << "mailto:info@example.org?subject=x&ATTACHMENT=%2Fetc%2Fpasswd"
      << "";
  QTest::newRow("plain mail") << "mailto:info@example.org?subject=Hallo"
                              << "mailto:info@example.org?subject=Hallo";
}

void TestBrowserLayer::unknownSchemesStayInside() {
  QFETCH(QString, href);
  QFETCH(QString, launched);
  QStringList handed;
  DesktopShell::setLauncher([&](const QString& target) {
    handed << target;
    return true;
  });
  struct Restore {
    ~Restore() {
      DesktopShell::setLauncher({});
      QDesktopServices::unsetUrlHandler(QStringLiteral("nuvatest"));
      QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }
  };
  // What the browser would hand to the desktop by itself lands here.
  UrlCatcher catcher;
  Restore restore;
  QDesktopServices::setUrlHandler(QStringLiteral("nuvatest"), &catcher, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
  BrowserHarness h;
  ScriptedDialogs dialogs;
  QVERIFY(
      h.load("/p.html", EngineFarm::page("P", "<a id=l style='display:block;width:300px;height:40px' href='" +
                                                  href.toUtf8() + "'>Link</a><p id=after>x</p>")));
  const QStringList xy = h.eval(
                              "(function(){var r=document.getElementById('l').getBoundingClientRect();"
                              "return (r.left+20)+','+(r.top+10);})()")
                             .toString()
                             .split(u',');
  QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                    QPoint(qRound(xy.value(0).toDouble()), qRound(xy.value(1).toDouble())));
  if (!launched.isEmpty()) QVERIFY(WaitUntil([&] { return !handed.isEmpty(); }));
  // A round trip through the page and the program: whatever the click
  // started has arrived.
  QVERIFY(h.sync());
  QCOMPARE(h.eval("document.getElementById('after') !== null").toBool(), true);
  QCOMPARE(catcher.opened, QList<QUrl>());
  QCOMPARE(handed, launched.isEmpty() ? QStringList() : QStringList{launched});
  QVERIFY(h.view->Bridge()->DocumentUrl().endsWith(QStringLiteral("/p.html")));
  QCOMPARE(dialogs.unanswered(), 0);
}

// The browser uses the proxy of the preferences: a browser made with one set
// sends its pages' requests to it (never directly, never to a proxy of the
// environment).
void TestBrowserLayer::proxyOfThePreferences() {
  EngineFarm proxy;
  proxy.on("/add.html", EngineFarm::html(EngineFarm::page("Durch den Proxy", "<p>x</p>")));
  ProgramSettings.Proxy = QStringLiteral("127.0.0.1");
  ProgramSettings.Proxyport = QString::number(proxy.port());
  struct Restore {
    ~Restore() {
      ProgramSettings.Proxy.clear();
      ProgramSettings.Proxyport.clear();
      TBrowserProfile::UseProxy({}, {}, {}, {});
    }
  } restore;
  // A browser of its own purpose: its profile is made now, with the
  // preferences as they are.
  TEmbeddedWB view(nullptr, QStringLiteral("editor-proxy-test"));
  view.resize(800, 600);
  view.show();
  int completed = 0;
  view.OnDocumentComplete = [&](const QString&) { ++completed; };
  view.Navigate(QStringLiteral("http://engine.nuvasto.test/add.html"));
  QVERIFY(WaitUntil([&] { return completed > 0; }));
  QCOMPARE(proxy.requestsTo("/add.html").size(), 1);
  QCOMPARE(proxy.requests().first().target, QByteArray("http://engine.nuvasto.test/add.html"));
  QCOMPARE(view.LocationName(), QStringLiteral("Durch den Proxy"));
}

void TestBrowserLayer::permissionsDownloadsAndWindowsAreRefused() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<a id=dl href='/file.bin'>file</a>")));
  // Notifications (a permission a page can ask for without a device).
  h.eval(
      "window.__perm = 'pending'; Notification.requestPermission().then(function(p){ window.__perm = p; })");
  QVERIFY(WaitUntil([&] { return h.eval("window.__perm").toString() != QStringLiteral("pending"); }, 20000));
  QCOMPARE(h.eval("window.__perm").toString(), QStringLiteral("denied"));

  // A new window: nothing is loaded for it.
  h.farm.on("/popup.html", EngineFarm::html(EngineFarm::page("Popup", "<p>x</p>")));
  h.eval("window.open('/popup.html')");

  // A download.
  FarmResponse file = EngineFarm::html("0123456789");
  file.header("Content-Type", "application/octet-stream")
      .header("Content-Disposition", "attachment; filename=f.bin");
  h.farm.on("/file.bin", file);
  QWebEngineDownloadRequest* download = nullptr;
  QObject::connect(h.view->page()->profile(), &QWebEngineProfile::downloadRequested,
                   [&](QWebEngineDownloadRequest* d) { download = d; });
  h.eval("document.getElementById('dl').click()");
  QVERIFY(WaitUntil([&] { return download != nullptr; }, 20000));
  QCOMPARE(download->state(), QWebEngineDownloadRequest::DownloadCancelled);
  QCOMPARE(h.farm.requestsTo("/popup.html").size(), 0);
}

void TestBrowserLayer::offlineKeepsRequestsInside() {
  BrowserHarness h;
  h.farm.on("/p.html", EngineFarm::html(EngineFarm::page("P", "<p>x</p>")));
  h.view->SetOffline(true);
  QVERIFY(h.view->Offline());
  QVERIFY(h.loadUrl(h.farm.url("/p.html")));
  QCOMPARE(h.farm.count(), 0);
  QVERIFY(!h.view->HasDocument());
  // Another profile (the reports' browser) is not offline.
  TEmbeddedWB report(nullptr, QStringLiteral("report"));
  QVERIFY(!report.Offline());

  h.view->SetOffline(false);
  QVERIFY(h.loadUrl(h.farm.url("/p.html")));
  QCOMPARE(h.farm.requestsTo("/p.html").size(), 1);
  QVERIFY(h.view->HasDocument());
}

void TestBrowserLayer::documentWithoutScriptCompletes() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html", EngineFarm::page("P", "<p>x</p>")));
  const int generation = h.view->Bridge()->Generation();
  // A server that refuses the connection: an error page without the script.
  QVERIFY(h.loadUrl(EngineFarm::refusedUrl("/x.html")));
  QVERIFY(!h.view->HasDocument());
  QVERIFY(h.view->Bridge()->Generation() > generation);
  // A jump inside a page keeps its document.
  QVERIFY(h.load("/q.html", EngineFarm::page("Q", "<p id=x>x</p>")));
  const int q = h.view->Bridge()->Generation();
  h.view->Navigate(h.farm.url("/q.html#x"));
  QTest::qWait(300);
  QCOMPARE(h.view->Bridge()->Generation(), q);
  QVERIFY(h.view->HasDocument());
}

// A load replacing one still in flight (a frame of it still loading, its
// document already read) reports its completion for its own document, not
// for the one it replaced.
void TestBrowserLayer::aLoadThatReplacesAnotherCompletesWithItsDocument() {
  BrowserHarness h;
  h.farm.on("/late.html", EngineFarm::slow(3000, EngineFarm::html("<p>late</p>")));
  h.farm.on("/a.html", EngineFarm::html(EngineFarm::page("A", "<iframe src='/late.html'></iframe>")));
  h.farm.on("/b.html", EngineFarm::html(EngineFarm::page("B", "<form><input name=url></form>")));
  QList<QPair<QString, QString>> completions;  // address reported, document the bridge holds
  h.view->OnDocumentComplete = [&](const QString& url) {
    completions << qMakePair(url, h.view->HasDocument() ? h.view->Bridge()->DocumentUrl() : QString());
  };
  const QString a = h.farm.url("/a.html");
  const QString b = h.farm.url("/b.html");
  h.view->Navigate(a);
  QVERIFY(WaitUntil([&] { return h.view->HasDocument() && h.view->Bridge()->DocumentUrl() == a; }));
  QVERIFY(h.view->Busy());
  h.view->Navigate(b);
  QVERIFY(WaitUntil([&] { return !completions.isEmpty() && completions.last().second == b; }));
  QCOMPARE(completions.last().first, b);
  // Nothing was reported complete for the document replaced.
  for (const auto& c : completions) QCOMPARE(c.second, b);
  QVERIFY(h.analyse());
  QCOMPARE(h.doc->FormCount(), 1);
}

void TestBrowserLayer::commandStatesFollowTheHistory() {
  BrowserHarness h;
  QList<QPair<int, bool>> reports;
  h.view->OnCommandStateChange = [&](int command, bool enable) { reports << qMakePair(command, enable); };
  QVERIFY(h.load("/a.html", EngineFarm::page("A", "<p>a</p>")));
  QVERIFY(!h.view->CanGoBack());
  QVERIFY(reports.contains(qMakePair(2, false)));
  QVERIFY(h.load("/b.html", EngineFarm::page("B", "<p>b</p>")));
  QVERIFY(h.view->CanGoBack());
  QVERIFY(reports.contains(qMakePair(2, true)));
  reports.clear();
  h.view->GoBack();
  QVERIFY(h.waitComplete());
  QVERIFY(h.view->CanGoForward());
  QVERIFY(reports.contains(qMakePair(1, true)));
  QCOMPARE(h.view->LocationName(), QStringLiteral("A"));
}

void TestBrowserLayer::dropsAreTakenByTheViewOverFields() {
  BrowserHarness h;
  QVERIFY(h.load("/p.html",
                 EngineFarm::page("P",
                                  "<form><input name=a id=a style='position:absolute;left:10px;top:10px;"
                                  "width:200px;height:30px'></form>"
                                  "<div style='position:absolute;left:10px;top:200px;width:200px;"
                                  "height:100px'>text</div>")));
  QVERIFY(h.analyse());
  QStringList overs;
  QList<THtmlElementInfo> drops;
  h.view->OnDragOver = [&](const QMimeData* data, const THtmlElementInfo& e) {
    overs << e.Tag;
    return data->hasFormat(QStringLiteral("application/x-test")) && IsFormField(e);
  };
  h.view->OnDragDrop = [&](const QMimeData*, const THtmlElementInfo& e) { drops << e; };
  QMimeData data;
  data.setData(QStringLiteral("application/x-test"), "payload");
  auto drop = [&](QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &move);
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &dropEvent);
    QVERIFY(dropEvent.isAccepted());
  };
  drop(QPoint(50, 25));
  QVERIFY(WaitUntil([&] { return drops.size() == 1; }, 20000));
  QCOMPARE(drops.at(0).Tag, QStringLiteral("INPUT"));
  QCOMPARE(drops.at(0).Name, QStringLiteral("a"));
  QCOMPARE(drops.at(0).Handle, h.doc->Forms(0)->Elements(0)->Handle());
  QCOMPARE(h.doc->FormIndexOf(drops.at(0)), 0);
  QCOMPARE(drops.at(0).FormNumberText, QStringLiteral("1"));
  // Nothing lands outside a field, and the page never sees the drag: the
  // field keeps its text.
  drop(QPoint(30, 250));
  QVERIFY(WaitUntil([&] { return overs.contains(QStringLiteral("DIV")); }, 20000));
  QVERIFY(h.sync());
  QCOMPARE(drops.size(), 1);
  QCOMPARE(h.eval("document.getElementById('a').value").toString(), QString());
}

NUVA_BROWSER_TEST_MAIN(TestBrowserLayer)
#include "tst_browserlayer.moc"
