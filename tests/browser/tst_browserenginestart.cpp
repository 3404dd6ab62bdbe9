// The browser engine's shared drawing context made on first need: a program
// that defers it starts without it, and its first browser profile makes it,
// after which pages load and run their scripts as before.

#include <QApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "BrowserEngineStart.h"
#include "BrowserProfile.h"
#include "WaitFor.h"

class TestBrowserEngineStart : public QObject {
  Q_OBJECT
 private slots:
  void deferredUntilTheFirstProfile() {
    // The application has started: a shared context is in place (so the
    // engine's own start left it be), but it is not made yet.
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    QVERIFY(shared);
    QVERIFY(BrowserEngineStart::Pending());
    QVERIFY(!shared->isValid());

    QWebEngineProfile* profile = TBrowserProfile::Get(QStringLiteral("report"));
    QVERIFY(profile);
    QVERIFY(!BrowserEngineStart::Pending());
    // The same context, made now; a second call changes nothing.
    QCOMPARE(QOpenGLContext::globalShareContext(), shared);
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
};

int main(int argc, char** argv) {
  // As the main program starts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  BrowserEngineStart::DeferSharedContext();
  QApplication app(argc, argv);
  TestBrowserEngineStart tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_browserenginestart.moc"
