/*
 * Runs work under a catch-all, turning any exception into an error box through the dialog service
 * and reporting success as a boolean.
 */
#include "ExceptionGuard.h"

#include "DialogService.h"
#include "NuvaError.h"

void showException(const std::exception& e) {
  DialogService::instance().showError(exceptionText(e));
}

bool guarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    showException(e);
  } catch (...) {
    DialogService::instance().showError(QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}
