/*
 * Test helpers for the updater: build a language table through the database classes, write files
 * with given Unix permissions, and read back contents, sorted listings and mode bits for
 * before-and-after comparisons.
 */
#include "UpdaterFixture.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "TableDefs.h"
#include "TdbDatabase.h"
#include "TdbTable.h"

void makeLanguageTable(const QString& dbFolder, const QList<LngRow>& rows) {
  QDir().mkpath(dbFolder);
  TdbDatabase db(QStringLiteral("Test_Lng"));
  db.setLocation(dbFolder);
  db.open();
  TdbTable t;
  t.setDatabaseName(QStringLiteral("Test_Lng"));
  t.setTableName(QStringLiteral("Lng.dat"));
  TableDefs::define(t, TableDefs::languageTexts());
  t.createTable();
  t.open();
  // LngInd counts from 1 in the order of the rows, so each row gets its own index.
  int id = 1;
  for (const LngRow& r : rows) {
    t.append();
    t.fieldByName(QStringLiteral("LngInd"))->setAsInteger(id++);
    t.fieldByName(QStringLiteral("LngSpr"))->setAsInteger(r.language);
    t.fieldByName(QStringLiteral("LngFrm"))->setAsString(r.owner);
    t.fieldByName(QStringLiteral("LngObj"))->setAsString(r.object);
    t.fieldByName(QStringLiteral("LngPro"))->setAsString(r.kind);
    t.fieldByName(QStringLiteral("LngTxt"))->setAsString(r.text);
    t.post();
  }
  t.close();
}

void putFile(const QString& path, const QByteArray& bytes, int mode) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A file that cannot be opened aborts the whole test run through qFatal.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
  f.close();
  ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  // An absent or unreadable file yields a marker text, so comparing it with an expected empty file
  // fails.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  // Sorting makes two listings comparable whatever order the iterator walks the tree in.
  out.sort();
  return out;
}

int fileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  // Masking with 07777 keeps the permission and setuid/setgid/sticky bits and drops the file type;
  // -1 means stat failed.
  return static_cast<int>(st.st_mode & 07777);
}
