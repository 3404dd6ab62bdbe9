#pragma once

// exportAscii: projects as text files: the current project written to and
// read from a "Field=value" file, and the project files of the predecessor
// program read in.

#include <QString>

class TdbField;

// The current project as a text file and back, and the project files of the
// predecessor program. They work on the data module's project cursor.
//
// A project text file holds one line "Field=value" per stored field of
// "Prj.dat" in table order, CR LF after each line, code page 1252; memo
// values are written in their one-line form (a line break as the two
// characters "\n").

// A stored field's value as the project files write it: its text, but a
// date of no value (empty, or 0 as a new project stores it) empty rather
// than the day that 0 stands for.
QString ProjectFieldText(const TdbField* field);

// Writes the current project; shows the success box. Throws NuvaError when
// the file cannot be written.
bool ExportToASCII(const QString& fileName);

// Reads a project text file into a new project or, after the question (Ask)
// or without it, into the project of the same name. False when the user
// cancelled. A value that its field cannot take throws NuvaError naming the
// line; the project table is left as it was.
bool ImportProjectText(const QString& fileName, bool ask);

// Reads a predecessor project file (key=value lines with English keys). The
// row stays in edit state for the caller to post.
bool ImportOlderProject(const QString& fileName, bool ask);

// Category ids for the predecessor's texts: 4000, 4000 and 5000 when none.
int FindDomainId(const QString& text);
int FindCountryId(const QString& text);
int FindLanguageId(const QString& text);
