// The main program.
#include "BrowserEngineStart.h"
#include "GuardedApplication.h"
#include "NuvastoProgram.h"

int main(int argc, char** argv) {
  // The editor's browser shares its drawing contexts; this must be said
  // before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // That context is made when the first browser page is, not before the
  // main window can show.
  BrowserEngineStart::DeferSharedContext();
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  TNuvastoProgram program(app);
  if (!program.Start()) return program.exitCode();
  return program.Run();
}
