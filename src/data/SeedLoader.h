#pragma once

// SeedLoader: builds the engine database and an empty project table from the
// text seed files kept with the sources (for the build and for tests).

#include <QString>

// Builds database folders from the text seeds of the repository: one
// TAB-separated file per table ("Mch.tsv" ...), a header line of field
// names, "#" comment lines, memo line breaks written as "\n".
namespace SeedLoader {

// Creates every table of the engine database in dbFolder (replacing files
// there) and fills those that have a seed file in seedsFolder; copies
// "Date.txt". An empty seedsFolder gives empty tables.
void createEngineDatabase(const QString& dbFolder, const QString& seedsFolder);

// Creates an empty project table "Prj.dat" in the folder.
void createProjectTable(const QString& projectFolder);

// Loads one seed file into an open cursor on a table of that format.
// Throws NuvaError naming file and line for a value that does not fit.
int loadSeedFile(const QString& seedFile, const QString& dbFolder, const QString& tableFileName);

}  // namespace SeedLoader
