/*
 * Gives a test a temporary program folder. The constructor points NUVA_PROGRAM_DIR at it and calls
 * ProgramFolder::reset; the destructor restores or unsets the variable and resets again. The
 * helpers read, write and create paths relative to the folder. installDefaultDatabase fills it by
 * copying the DB and Projects trees from the build tree's program folder.
 */
#include "TempProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "ProgramFolder.h"

TempProgramFolder::TempProgramFolder() {
  m_hadPrevious = qEnvironmentVariableIsSet("NUVA_PROGRAM_DIR");
  m_previous = qgetenv("NUVA_PROGRAM_DIR");
  qputenv("NUVA_PROGRAM_DIR", m_dir.path().toLocal8Bit());
  ProgramFolder::reset();
}

TempProgramFolder::~TempProgramFolder() {
  if (m_hadPrevious)
    qputenv("NUVA_PROGRAM_DIR", m_previous);
  else
    qunsetenv("NUVA_PROGRAM_DIR");
  ProgramFolder::reset();
}

QString TempProgramFolder::path() const {
  // The trailing slash lets relative names be appended directly, e.g. "/tmp/x/" + "DB/Mch.dat".
  return m_dir.path() + u'/';
}

QString TempProgramFolder::mkdir(const QString& relative) const {
  QDir().mkpath(path() + relative);
  return ProgramFolder::withTrailingDelimiter(path() + relative);
}

void TempProgramFolder::write(const QString& relative, const QByteArray& bytes) const {
  const QString target = path() + relative;
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile f(target);
  // qFatal stops the test program here rather than letting later checks fail on a missing file.
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(target));
  f.write(bytes);
}

QByteArray TempProgramFolder::read(const QString& relative) const {
  QFile f(path() + relative);
  // A missing or unreadable file reads as empty bytes, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

static void copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QString rel = QDir(from).relativeFilePath(src);
    const QString dst = to + u'/' + rel;
    if (it.fileInfo().isDir()) {
      QDir().mkpath(dst);
    } else {
      // The old target is removed first because QFile::copy does not overwrite. Owner write
      // permission is then added, so the copy can be changed or deleted even when the source was
      // read-only.
      QFile::remove(dst);
      QFile::copy(src, dst);
      QFile::setPermissions(dst, QFile::permissions(dst) | QFileDevice::WriteOwner);
    }
  }
}

void TempProgramFolder::installDefaultDatabase() const {
  const QString program = buildDir() + QStringLiteral("/program/");
  // Checks one known file so that a build without the database stops early with a clear message.
  if (!QFileInfo::exists(program + QStringLiteral("DB/Mch.dat")))
    qFatal("the build's default database is missing under %s", qPrintable(program));
  copyTree(program + QStringLiteral("DB"), path() + QStringLiteral("DB"));
  copyTree(program + QStringLiteral("Projects"), path() + QStringLiteral("Projects"));
}

QString sourceDir() {
  // Without the variable, both functions fall back to "." (the current directory).
  return qEnvironmentVariable("NUVA_TEST_SOURCE_DIR", QStringLiteral("."));
}
QString buildDir() {
  return qEnvironmentVariable("NUVA_BUILD_DIR", QStringLiteral("."));
}
