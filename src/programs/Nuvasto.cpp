// The main program.
#include "DialogService.h"
#include "ExceptionGuard.h"
#ifdef NUVA_HAVE_DATA
#include "HptMod.h"
#endif

int main(int argc, char** argv) {
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  const QString title = QString::fromUtf8("Nuvasto®2.1");
  DialogService::instance().setApplicationTitle(title);
#ifdef NUVA_HAVE_DATA
  auto* hptDM = new THptDM(&app);
  bool found = false;
  if (!guarded([&] { found = hptDM->DataModuleCreate(); })) return 1;
  if (!found) {
    DialogService::instance().showError(
        QStringLiteral("Kein Datenbankverzeichnis gefunden. Nuvasto wird beendet."));
    return 1;
  }
  DialogService::instance().showMessage(
      QStringLiteral("Die Datenbank wurde geöffnet (Stand %1).\n"
                     "Das Hauptfenster ist in dieser Ausgabe noch nicht enthalten; Nuvasto wird beendet.")
          .arg(DbDate));
#else
  DialogService::instance().showMessage(
      QStringLiteral("Das Hauptfenster ist in dieser Ausgabe noch nicht enthalten."));
#endif
  return 0;
}
