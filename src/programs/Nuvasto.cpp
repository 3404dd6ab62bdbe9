// The main program.
#include "ExceptionGuard.h"
#include "NuvastoProgram.h"

int main(int argc, char** argv) {
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  TNuvastoProgram program(app);
  if (!program.Start()) return program.exitCode();
  return program.Run();
}
