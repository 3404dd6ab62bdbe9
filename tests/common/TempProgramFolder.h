#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh, empty program folder for one test: points NUVA_PROGRAM_DIR at a
// temporary folder while it lives and restores the previous value after.
class TempProgramFolder {
 public:
  TempProgramFolder();
  ~TempProgramFolder();

  // With a trailing '/'.
  QString path() const;
  QString file(const QString& relative) const { return path() + relative; }
  // Creates a sub folder (and its parents); returns its path with a trailing '/'.
  QString mkdir(const QString& relative) const;
  // Writes a file below the folder, creating folders as needed.
  void write(const QString& relative, const QByteArray& bytes) const;
  QByteArray read(const QString& relative) const;

  // Copies the default database that the build made (program/DB and
  // program/Projects) into this folder.
  void installDefaultDatabase() const;

 private:
  QTemporaryDir m_dir;
  QByteArray m_previous;
  bool m_hadPrevious = false;
};

// The source tree and build tree, from the variables the test runner sets.
QString sourceDir();
QString buildDir();
