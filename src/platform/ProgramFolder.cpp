/*
 * Finds the program folder once, caches it behind a mutex until reset, and maps Windows program
 * names to this platform's file names. The folder comes from NUVA_PROGRAM_DIR, else the running
 * application's folder, else the working folder, and is cleaned and given a trailing '/'.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex& mutex() {
  static QMutex m;
  return m;
}

QString& cached() {
  static QString p;
  return p;
}

QString compute() {
  const QByteArray env = qgetenv("NUVA_PROGRAM_DIR");
  QString dir;
  if (!env.isEmpty())
    dir = QDir(QString::fromLocal8Bit(env)).absolutePath();
  else if (QCoreApplication::instance())
    dir = QCoreApplication::applicationDirPath();
  else
    dir = QDir::currentPath();
  return ProgramFolder::withTrailingDelimiter(QDir::cleanPath(dir));
}

}  // namespace

namespace ProgramFolder {

QString path() {
  QMutexLocker lock(&mutex());
  // An empty cache means not computed yet; reset empties it, so the next call reads the
  // environment again.
  if (cached().isEmpty()) cached() = compute();
  return cached();
}

void reset() {
  QMutexLocker lock(&mutex());
  cached().clear();
}

QString executableName(const QString& windowsName) {
#ifdef Q_OS_WIN
  return windowsName;
#else
  if (windowsName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return windowsName.chopped(4);
  return windowsName;
#endif
}

QString executablePath(const QString& windowsName) {
  return path() + executableName(windowsName);
}

bool isExecutableName(const QString& fileName, const QString& windowsName) {
#ifdef Q_OS_WIN
  const auto options = QRegularExpression::CaseInsensitiveOption;
#else
  // A program file has no extension here.
  if (windowsName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && fileName.contains(u'.'))
    return false;
  const auto options = QRegularExpression::NoPatternOption;
#endif
  const QRegularExpression mask(QRegularExpression::wildcardToRegularExpression(executableName(windowsName)),
                                options);
  return mask.match(fileName).hasMatch();
}

QString nativePath(const QString& storedPath) {
  QString p = storedPath;
#ifndef Q_OS_WIN
  p.replace(u'\\', u'/');
#endif
  return p;
}

QString withTrailingDelimiter(const QString& folder) {
  QString p = nativePath(folder);
  if (p.isEmpty()) return p;
  if (!p.endsWith(u'/')) p += u'/';
  return p;
}

}  // namespace ProgramFolder
