// Build tool: makes the default database of the program folder from the
// text seeds of the repository.
//   nuvadbgen <seeds folder> <program folder>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "NuvaError.h"
#include "SeedLoader.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: nuvadbgen <seeds folder> <program folder>\n");
    return 2;
  }
  const QString seeds = args[1];
  const QString program = args[2];
  try {
    SeedLoader::createEngineDatabase(QDir(program).filePath(QStringLiteral("DB")), seeds);
    // Projects made in a build's program folder survive a new database.
    const QString projects = QDir(program).filePath(QStringLiteral("Projects"));
    if (!QFileInfo::exists(QDir(projects).filePath(QStringLiteral("Prj.dat"))))
      SeedLoader::createProjectTable(projects);
  } catch (const NuvaError& e) {
    std::fprintf(stderr, "nuvadbgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
