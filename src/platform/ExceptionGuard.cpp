#include "ExceptionGuard.h"

#include "DialogService.h"
#include "NuvaError.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    showException(e);
  } catch (...) {
    DialogService::instance().showError(QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}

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
