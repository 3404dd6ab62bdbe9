#pragma once

// AllProjects: every project of the project table exported into one
// TAB-separated text file, and such a file imported again.

#include <QDate>
#include <QString>

// Every project of the project table as one TAB-separated text file and
// back. The first line names the stored fields in table order; each further
// line holds one project's values in that order, in their one-line form:
// a backslash, a TAB and a line break escaped, blanks kept, so that every
// value comes back exactly as it was; a date of no value is empty.
//
// Both walk a cursor of their own, so the data module's project cursor stays
// on the current project and later edits on the entry page land there.

// The proposed file name: "Alle Projekte%s.csv" (or the language's text)
// with the date as "dd_mm_yyyy".
QString AllProjectsFileName(const QString& pattern, const QDate& date);

// Writes every project; the number written. Throws NuvaError when the file
// cannot be written.
int ExportAllProjects(const QString& fileName);

// Reads the file. A line whose first value is the id of a project of the
// line's name (as the name field stores it) updates that project. Any other
// line may come from another program folder, which numbers its projects its
// own way: when another project has the line's name, the user is asked as
// for a one-project file (a new project beside it under "name(k)", that
// project updated keeping its name, or the line left out); when only the id
// is another project's, the user chooses between a new project beside it,
// that project replaced by the line, and leaving the line out; a line of a
// free id and a free name adds a project with that id. A project added
// beside another gets an id that neither the table nor the file uses. A
// project keeps its run counters (they belong to its report table) and a
// new one starts without runs; fields a short line does not reach stay as
// they were. The number of project lines read; *currentTouched tells
// whether the current project was changed. Throws NuvaError when the file
// cannot be read or a value does not fit its field (the projects before
// that line are kept).
int ImportAllProjects(const QString& fileName, bool* currentTouched = nullptr);
