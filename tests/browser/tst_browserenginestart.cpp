// The browser engine's shared drawing context made on first need: a program
// that defers it has it in place, unmade, before its application object
// exists; Qt's start leaves it be; its first browser profile makes it, after
// which pages load, run their scripts and paint as before.
//
// The deferral sets Qt's shared context through a symbol only Qt's private
// headers declare: these cases are what a new Qt version must still do.

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include "BrowserEngineStart.h"
#include "BrowserProfile.h"
#include "MiscNuvaUtils.h"
#include "WaitFor.h"

namespace {

// What main saw before the application object existed.
QOpenGLContext* placedBeforeApplication = nullptr;

QByteArray qtChanged(const char* what) {
  return QByteArray("Qt ") + qVersion() + " " + what +
         ": BrowserEngineStart's deferred shared context no longer holds with this Qt version";
}

}  // namespace

class TestBrowserEngineStart : public QObject {
  Q_OBJECT
 private slots:
  void placedBeforeTheApplicationAndLeftBe() {
    // In place before the application object existed, not in a routine of
    // its start that other start routines could run before.
    QVERIFY2(placedBeforeApplication, "no shared context in place before the application object");
    QVERIFY2(QOpenGLContext::globalShareContext() == placedBeforeApplication,
             qtChanged("replaced the shared context placed before the application started").constData());
    QVERIFY2(!QOpenGLContext::globalShareContext()->isValid(),
             qtChanged("made the placed shared context while the application started").constData());
    QVERIFY(BrowserEngineStart::Pending());
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    // Said again once the application exists: nothing changes.
    BrowserEngineStart::DeferSharedContext();
    QCOMPARE(QOpenGLContext::globalShareContext(), placedBeforeApplication);
  }

  void madeWithTheFirstProfile() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    QVERIFY(shared);
    QWebEngineProfile* profile = TBrowserProfile::Get(QStringLiteral("report"));
    QVERIFY(profile);
    QVERIFY(!BrowserEngineStart::Pending());
    // The same context, made now, on this application's screen, as far as
    // the platform makes OpenGL contexts at all (offscreen makes none).
    QCOMPARE(QOpenGLContext::globalShareContext(), shared);
    QCOMPARE(shared->screen(), QGuiApplication::primaryScreen());
    QOpenGLContext probe;
    QCOMPARE(shared->isValid(), probe.create());
    // A second call changes nothing.
    BrowserEngineStart::Ensure();
    QCOMPARE(QOpenGLContext::globalShareContext(), shared);
  }

  void pagesWorkAfterwards() {
    QWebEnginePage page(TBrowserProfile::Get(QStringLiteral("report")));
    bool done = false, ok = false;
    connect(&page, &QWebEnginePage::loadFinished, this, [&](bool result) {
      done = true;
      ok = result;
    });
    page.setHtml(QString::fromUtf8("<html><body><p id='x'>Größe &#8364;</p></body></html>"));
    QVERIFY(waitFor([&] { return done; }));
    QVERIFY(ok);
    QVariant text;
    bool answered = false;
    page.runJavaScript(QStringLiteral("document.getElementById('x').textContent"), [&](const QVariant& v) {
      text = v;
      answered = true;
    });
    QVERIFY(waitFor([&] { return answered; }));
    QCOMPARE(text.toString(), QString::fromUtf8("Größe €"));
  }

  void aViewPaints() {
    QWebEngineView view;
    view.setPage(new QWebEnginePage(TBrowserProfile::Get(QStringLiteral("report")), &view));
    view.resize(200, 120);
    bool done = false;
    connect(view.page(), &QWebEnginePage::loadFinished, this, [&](bool) { done = true; });
    view.setHtml(QStringLiteral("<html><body style='margin:0;background:#00ff00'></body></html>"));
    view.show();
    QVERIFY(waitFor([&] { return done; }));
    // The page's green reaches the view's pixels.
    const auto green = [&] {
      const QImage shot = view.grab().toImage();
      return !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0, 255, 0);
    };
    QVERIFY(waitFor(green));
  }

  // Whether there is a browser is what the engine linked into the program
  // answers, not a look for its library on disk.
  void theLinkedEngineAnswers() {
    QCOMPARE(BrowserEngineStart::EngineVersion(), QString::fromLatin1(qWebEngineVersion()));
    QCOMPARE(BrowserEngineStart::EngineVersion(), QStringLiteral(QTWEBENGINECORE_VERSION_STR));
    QCOMPARE(BrowserVersionText(), QStringLiteral("5.0"));
    QVERIFY(HasIE4() && HasIE5() && !HasIE6SP1());
    // Its helper process is not where the engine looks for it: it cannot
    // start, so there is no browser. (The engine found its helper already.)
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    const QString version = BrowserEngineStart::EngineVersion();
    const QString text = BrowserVersionText();
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    QCOMPARE(version, QString());
    QCOMPARE(text, QStringLiteral("0"));
    QCOMPARE(BrowserVersionText(), QStringLiteral("5.0"));
  }
};

int main(int argc, char** argv) {
  // As the main program starts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  BrowserEngineStart::DeferSharedContext();
  placedBeforeApplication = QOpenGLContext::globalShareContext();
  QApplication app(argc, argv);
  TestBrowserEngineStart tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_browserenginestart.moc"
