/*
 * Loads an address into a browser page and blocks through waitFor until loadFinished reports; the
 * signal is disconnected afterwards, so the lambda's references to the locals do not outlive the
 * call.
 */
#include "PageLoad.h"

#include <QUrl>
#include <QWebEnginePage>

#include "WaitFor.h"

bool loadPage(QWebEnginePage& page, const QString& url) {
  bool done = false, ok = false;
  const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool result) {
    done = true;
    ok = result;
  });
  page.load(QUrl(url));
  const bool finished = waitFor([&] { return done; });
  QObject::disconnect(connection);
  return finished && ok;
}
