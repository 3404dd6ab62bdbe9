// The meta-tag wizard: builds the META block of a web page from a project,
// a page or manual entry and writes it into HTML files.
#include "DialogService.h"
#include "GuardedApplication.h"
#include "QtTranslations.h"
#include "U_Tagsmith.h"

int main(int argc, char** argv) {
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Tagsmith"));
  // Qt's own dialogs, buttons and dates in German, as the wizard's texts.
  QtTranslations::install(QStringLiteral("de"));
  DialogService::instance().setApplicationTitle(QStringLiteral("Tagsmith"));

  Tagsmith::TWizard wizard(app.arguments().mid(1));
  DialogService::instance().setParentWindow(&wizard);
  wizard.show();
  return app.exec();
}
