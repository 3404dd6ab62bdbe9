#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Writes table text in the store's format and the store's files, for tests.
namespace StoreWriter {

struct Table {
  QStringList fieldDefs;  // "name:Type[:size]"
  QStringList names;      // the names line; empty: every defined field in order
  QList<QStringList> rows;
};

// A value as it stands in the text: quoted, escapes applied.
QByteArray quote(const QString& value);
// The table text (code page 1252, CR LF).
QByteArray text(const Table& table);

// A project table with the fields the wizard reads: 0 "projectid", 1
// "project", 2 .. 22 other fields, 23 .. 38 "keyword1" .. "keyword16", then
// "addkeywords", "description", "language", "category".
struct Project {
  int id = 0;
  QString name;
  QStringList keywords;  // up to 16
  QString addKeywords;
  QString description;
  QString language;
  int category = 0;
};
Table projects(const QList<Project>& list);

struct Category {
  int id;
  int parent;
  int level;
  int type;
  QString name;
};
Table categories(const QList<Category>& list);

// Writes folder/Data/Project.dat and folder/Data/Category.dat in containers.
void writeStore(const QString& folder, const Table& projects, const Table& categories);

}  // namespace StoreWriter
