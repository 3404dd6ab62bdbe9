#pragma once

// ProgramFolder: the folder where the three programs, their settings files
// and their databases live, normally the running program's own folder.

#include <QString>

// The program folder: where the three programs, their settings files, the
// database folder and everything else of an installation live. It is the
// folder of the running program, unless the environment variable
// NUVA_PROGRAM_DIR names another one (tests point it at a temporary folder).
namespace ProgramFolder {

// With a trailing '/'.
QString path();

// Re-reads the environment; tests call it after changing the variable.
void reset();

// The file name under which this platform keeps a program the system names
// by its Windows file name: "Uplinker.exe" -> "Uplinker".
QString executableName(const QString& windowsName);

// path() + executableName(windowsName).
QString executablePath(const QString& windowsName);

// Whether a file name is a program file the system names by a Windows name
// or mask ("Nuva*.exe", "Uplinker.exe"), on this platform: here a name
// without extension that matches the mask without its ".exe" in full, so
// that "Nuva*.exe" takes "Nuvasto" but never "NuvastoD.chm".
bool isExecutableName(const QString& fileName, const QString& windowsName);

// Adds a trailing '/' when missing (a trailing '\' counts as one and is
// turned into '/').
QString withTrailingDelimiter(const QString& folder);

// Turns the Windows delimiter of a stored path into '/'.
QString nativePath(const QString& storedPath);

}  // namespace ProgramFolder
