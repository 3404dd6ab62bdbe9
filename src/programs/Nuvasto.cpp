// The main program.
#include "GuardedApplication.h"
#include "NuvastoProgram.h"

int main(int argc, char** argv) {
  // The editor's browser shares its drawing contexts; this must be said
  // before the application exists.
  TNuvastoProgram::BeforeApplication();
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  TNuvastoProgram program(app);
  if (!program.Start()) return program.exitCode();
  return program.Run();
}
