// The main program.
#include <QMessageBox>

#include "DialogService.h"
#include "ExceptionGuard.h"

int main(int argc, char** argv) {
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  DialogService::instance().setApplicationTitle(QString::fromUtf8("Nuvasto®2.1"));
  DialogService::instance().showMessage(
      QStringLiteral("Nuvasto: the main window is not part of this build yet."));
  return 0;
}
