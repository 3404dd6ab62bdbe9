// The updater: replaces the main program's file by a delivered one once the
// main program has ended, and starts it again.
#include <QFile>
#include <QStringList>
#include <QTimer>

#include "DialogService.h"
#include "ExceptionGuard.h"
#include "GuardedApplication.h"
#include "MainFrm.h"
#include "NuvaError.h"
#include "QtTranslations.h"
#include "UplinkerRun.h"

namespace {

// Runs fn; a failure is shown in an error box (and written to the error
// output) and the window stays open.
bool attempt(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    qWarning("%s", qPrintable(exceptionText(e)));
    showException(e);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Every argument is one of the updater's values, also one that starts
  // with "-": Qt sees none of them, so none is taken as one of its options.
  QStringList values;
  for (int i = 1; i < argc; ++i) values << QFile::decodeName(argv[i]);
  int ownArgc = 1;
  GuardedApplication app(ownArgc, argv);
  app.setApplicationName(QStringLiteral("Uplinker"));
  // Qt's own buttons and dates in the main program's language.
  QtTranslations::install(QtTranslations::languageOfIndex(UplinkerSettings::read().languageIndex));
  DialogService::instance().setApplicationTitle(QStringLiteral("Uplinker"));

  TMainFrm frm;
  DialogService::instance().setParentWindow(&frm);
  frm.updateRun().waits = UplinkerWaits::fromEnvironment();

  std::exception_ptr createError;
  try {
    frm.FormCreate();
  } catch (...) {
    createError = std::current_exception();
  }
  if (createError) {
    // Nothing is updated; the window stays until the user closes it.
    frm.show();
    attempt([&] { std::rethrow_exception(createError); });
    return app.exec();
  }
  if (attempt([&] {
        try {
          frm.RunUpdate(values);
        } catch (...) {
          // The run may have started the main program again: the box that
          // says why must not hide behind its window.
          frm.setWindowFlag(Qt::WindowStaysOnTopHint, true);
          frm.show();
          frm.raise();
          frm.activateWindow();
          throw;
        }
      }))
    return 0;
  return app.exec();
}
