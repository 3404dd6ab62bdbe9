/*
 * Overrides event delivery to catch exceptions from handlers and show them the way guarded() does.
 */
#include "GuardedApplication.h"

#include "DialogService.h"
#include "ExceptionGuard.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    showException(e);
  } catch (...) {
    DialogService::instance().showError(QStringLiteral("Unbekannter Fehler"));
  }
  // A caught exception reports the event as unhandled.
  return false;
}
