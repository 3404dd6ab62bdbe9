#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the language table.
struct LngRow {
  int language;
  QString owner;
  QString object;
  QString kind;
  QString text;
};

// Makes "Lng.dat" in the folder with the language table's fields and
// indexes, holding the rows given.
void makeLanguageTable(const QString& dbFolder, const QList<LngRow>& rows);

// Writes a file, making its folder; permissions as given (octal, e.g. 0644).
void putFile(const QString& path, const QByteArray& bytes, int mode = 0644);
QByteArray fileBytes(const QString& path);
// Every file below the folder, relative and sorted (hidden ones too).
QStringList filesBelow(const QString& folder);
// Unix mode bits of a file (e.g. 0755).
int fileMode(const QString& path);
