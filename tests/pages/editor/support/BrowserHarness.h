#pragma once

#include <QApplication>
#include <QByteArray>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "EmbeddedWB.h"
#include "EngineFarm.h"
#include "HtmlDocument.h"

// Lets the event loop run until the condition holds (checked every few
// milliseconds) or the time is up; the condition's last answer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// Runs a script in the view's page (the page's own world) and waits for its
// answer; an invalid value (and a warning) when the page does not answer.
QVariant evalInPage(QWebEngineView* view, const QString& script);
// The link marks the program shows over the page's fields, by field name:
// the caption of each mark in sight (the program's own world reads them;
// the page cannot).
QMap<QString, QString> shownMarks(QWebEngineView* view);
// The middle of the element in the view's coordinates, the element scrolled
// into view first.
QPoint elementCenter(QWebEngineView* view, const QString& selector);

// A browser view for a test, with a farm on 127.0.0.1 serving its pages and
// the form model of the editor on it. Every wait is for a state (document
// complete, an answer of the page), bounded by a time-out.
class BrowserHarness {
 public:
  BrowserHarness();
  ~BrowserHarness();

  // Serves the page at the path and loads it; true when its document is
  // complete.
  bool load(const QByteArray& path, const QByteArray& html);
  bool loadUrl(const QString& url);
  // Waits for the next document-complete event.
  bool waitComplete(int timeoutMs = 20000);
  // The form model takes the document and analyses it.
  bool analyse();
  // Waits until every write posted so far has been carried out by the page.
  bool sync();
  // Runs a script in the page's own world and returns its result.
  QVariant eval(const QString& script);
  // Clicks the middle of the element as a user does, with the mouse (the
  // element is scrolled into view first).
  void click(const QString& selector);

  // A fixture page of tests/pages/editor/fixtures.
  static QByteArray fixture(const QString& name);

  EngineFarm farm;
  std::unique_ptr<TEmbeddedWB> view;
  std::unique_ptr<TNuvaHtmlDocument> doc;
  int completed = 0;  // document-complete events so far
  QString lastCompleteUrl;
};

// main() for browser tests: the browser wants shared GL contexts set before
// the application exists.
#define NUVA_BROWSER_TEST_MAIN(TestClass)                       \
  int main(int argc, char** argv) {                             \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
    QApplication app(argc, argv);                               \
    app.setAttribute(Qt::AA_Use96Dpi, true);                    \
    TestClass tc;                                               \
    QTEST_SET_MAIN_SOURCE_PATH                                  \
    return QTest::qExec(&tc, argc, argv);                       \
  }
