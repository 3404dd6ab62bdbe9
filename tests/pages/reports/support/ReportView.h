#pragma once

// Reading what the report manager's browser shows: a script run in the page
// on view, its result returned once the page answered.

#include <QVariant>
#include "Report.h"
#include "ReportBrowser.h"
#include "WaitFor.h"

inline QVariant eval(TfrmReport& f, const QString& script, int timeoutMs = 30000) {
  QVariant result;
  bool done = false;
  f.Browser->page()->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  waitFor([&] { return done; }, timeoutMs);
  return result;
}
