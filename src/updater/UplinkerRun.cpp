#include "UplinkerRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <filesystem>

#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "IniFile.h"
#include "NuvaError.h"
#include "PendingRelease.h"
#include "Presence.h"
#include "ProgramFolder.h"
#include "StopPoint.h"

namespace {

constexpr qint64 kBlock = 65536;

bool sameFile(const QString& a, const QString& b) {
  std::error_code ec;
  const bool same =
      std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec);
  return !ec && same;
}

bool sameContent(const QString& a, const QString& b) {
  QFile fa(a);
  QFile fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    const QByteArray ba = fa.read(kBlock);
    if (ba.isEmpty() || fb.read(ba.size()) != ba) return false;
  }
  return fb.atEnd();
}

// The delivered file arrives without the run bit: where there is no old file
// to take the mode from, every class that may read it may run it.
QFile::Permissions executable(QFile::Permissions p) {
  p |= QFile::ExeOwner | QFile::ExeUser;
  if (p & QFile::ReadGroup) p |= QFile::ExeGroup;
  if (p & QFile::ReadOther) p |= QFile::ExeOther;
  return p;
}

}  // namespace

UplinkerWaits UplinkerWaits::fromEnvironment() {
  UplinkerWaits w;
  const QStringList parts = qEnvironmentVariable("NUVA_UPLINKER_WAITS").split(u',');
  if (parts.size() != 3 && parts.size() != 4) return w;
  int values[4] = {0, 0, 0, w.confirm};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toInt(&ok);
    if (!ok || values[i] < 0) return w;
  }
  w.poll = values[0];
  w.settle = values[1];
  w.restart = values[2];
  w.confirm = values[3];
  return w;
}

UplinkerSettings UplinkerSettings::read() {
  const QString folder = ProgramFolder::path();
  const IniFile ini(folder + QStringLiteral("Nuvasto.ini"));
  UplinkerSettings s;
  s.languageIndex = ini.readInteger(QStringLiteral("Lng"), QStringLiteral("Ind"), 1);
  s.dbFolder = ProgramFolder::withTrailingDelimiter(
      ini.readString(QStringLiteral("Path"), QStringLiteral("DB"), folder + QStringLiteral("DB")));
  return s;
}

UplinkerRun::UplinkerRun(QObject* parent)
    : QObject(parent),
      workingFolder(QDir::currentPath()),
      ownFolder(ProgramFolder::path()),
      settingsFile(ProgramFolder::path() + QStringLiteral("Nuvasto.ini")) {
  isMainProgramPresent = [](const QString& title) {
    return Presence::isPresent(QStringLiteral("TApplication"), title);
  };
  startProgram = [](const QString& program, const QString& folder) -> qint64 {
    qint64 pid = 0;
    return QProcess::startDetached(program, {}, folder, &pid) ? pid : 0;
  };
  isProcessRunning = [](qint64 pid) {
    // A process that ended but was not yet reaped counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
      const QByteArray line = stat.readAll();
      const qsizetype close = line.lastIndexOf(')');
      return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
    }
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
  };
  stopProcess = [](qint64 pid) {
    if (pid > 0) ::kill(pid_t(pid), SIGKILL);
  };
  renameFile = &UplinkerRun::replaceFile;
  linkFile = [](const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  copyFile = [](const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    while (!in.atEnd()) {
      const QByteArray block = in.read(kBlock);
      if (block.isEmpty() || out.write(block) != block.size()) return false;
    }
    return out.flush() && out.error() == QFileDevice::NoError;
  };
}

bool UplinkerRun::replaceFile(const QString& from, const QString& to) {
  std::error_code ec;
  std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
  return !ec;
}

QString UplinkerRun::BackupFileName(const QString& target, const QDate& date) {
  QString name = QFileInfo(target).fileName();
  const int dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name + u'_' + date.toString(QStringLiteral("yyyyMMdd"));
}

void UplinkerRun::cancel() {
  if (m_replacing) return;
  m_cancelled = true;
  emit waitEnded();
}

// A nested event loop, so that the window paints and can be closed during
// the waits. It cannot start a run again: run() is called once, by the
// updater's start before its own event loop, and what the wait delivers to
// this program (the window's close, which cancels, and Qt's quit, which ends
// every loop) only ends the wait.
void UplinkerRun::waitPumping(int milliseconds) {
  if (m_cancelled) return;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(this, &UplinkerRun::waitEnded, &loop, &QEventLoop::quit);
  timer.start(qMax(0, milliseconds));
  loop.exec();
}

void UplinkerRun::restartOld(const QString& target) {
  if (QFileInfo(target).isFile()) startProgram(target, ownFolder);
}

// A second name for a file, made under a hidden name beside the wanted one
// and renamed over it in one step, so that a file of that name stays as it
// was until the new one is whole: a hard link where the file system has
// them (no bytes copied, the file itself stays where it is), else a copy
// with the file's mode.
bool UplinkerRun::secondName(const QString& from, const QString& to) {
  const QString folder = QFileInfo(to).absolutePath();
  const QString temp =
      folder + QStringLiteral("/.") + QFileInfo(to).fileName() +
      QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  if (linkFile(from, temp)) {
    const bool renamed = renameFile(temp, to);
    // A rename onto another name of the same file leaves both names.
    QFile::remove(temp);
    return renamed;
  }
  QString copy;
  if (!copyBeside(from, folder, copy)) return false;
  if (QFile::setPermissions(copy, QFileInfo(from).permissions()) && renameFile(copy, to)) return true;
  QFile::remove(copy);
  return false;
}

bool UplinkerRun::copyBeside(const QString& from, const QString& folder, QString& copy) {
  if (!QFileInfo(from).isFile()) return false;
  QFile out;
  const QString base = folder + QStringLiteral("/.") + QFileInfo(from).fileName();
  for (int attempt = 0; attempt < 100 && !out.isOpen(); ++attempt) {
    out.setFileName(base + QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                         QLatin1Char('0')));
    out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  if (!out.isOpen()) return false;
  copy = out.fileName();
  out.close();
  const bool ok = copyFile(from, copy) && sameContent(from, copy);
  if (!ok) QFile::remove(copy);
  return ok;
}

// The backup is a second name of the program file (or a copy, where the
// working folder lies on another file system): the program file stays in
// place until the new one replaces it in one rename, so that a run killed at
// any moment leaves a program to start. An earlier backup of the day stays
// as it was until a whole new one replaces it.
bool UplinkerRun::makeBackup(const QString& target, const QString& backup) {
  return secondName(target, backup);
}

// Starts the new program and waits until it comes up: it takes its
// presence. A program that cannot be started, ends first, or does not come
// up in time (it is then ended) did not come up.
bool UplinkerRun::cameUp(const QString& target, const QString& title) {
  const qint64 pid = startProgram(target, ownFolder);
  if (pid <= 0) return false;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (isMainProgramPresent(title)) return true;
    if (!isProcessRunning(pid)) return isMainProgramPresent(title);
    if (clock.elapsed() >= waits.confirm) {
      stopProcess(pid);
      return false;
    }
    waitPumping(int(std::min<qint64>(200, qint64(waits.confirm) - clock.elapsed())));
  }
}

// The old program back under its name, in one rename over the new one.
bool UplinkerRun::restoreBackup(const QString& backup, const QString& target, QFile::Permissions mode) {
  const QString folder = QFileInfo(target).absolutePath();
  const QString temp =
      folder + QStringLiteral("/.") + QFileInfo(target).fileName() +
      QStringLiteral(".old-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  QString copy;
  if (linkFile(backup, temp)) {
    copy = temp;
  } else if (!copyBeside(backup, folder, copy)) {
    return false;
  }
  const bool restored = QFile::setPermissions(copy, mode) && renameFile(copy, target);
  QFile::remove(copy);
  return restored;
}

void UplinkerRun::sweepLeftovers(const QString& folder, const QString& name) {
  const QDir dir(folder);
  const QStringList left =
      dir.entryList({u'.' + name + QStringLiteral(".new-*"), u'.' + name + QStringLiteral(".old-*")},
                    QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& f : left) QFile::remove(dir.filePath(f));
}

void UplinkerRun::moveHelpFiles(const QString& fromFolder, const QString& toFolder) {
  if (sameFile(fromFolder, toFolder)) return;
  const QDir from(fromFolder);
  const QStringList help =
      from.entryList({QStringLiteral("*.chm")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : help) {
    QString copy;
    if (!copyBeside(from.filePath(name), toFolder, copy)) continue;  // it stays where it was
    if (replaceFile(copy, QDir(toFolder).filePath(name)))
      QFile::remove(from.filePath(name));
    else
      QFile::remove(copy);
  }
}

bool UplinkerRun::run(const QStringList& values) {
  m_cancelled = false;
  m_replacing = false;
  if (values.size() < 3 || values[0].isEmpty() || values[1].isEmpty() || values[2].isEmpty())
    throw NuvaError(
        QStringLiteral("Uplinker braucht drei Angaben: die neue Programmdatei, die zu ersetzende "
                       "Programmdatei und den Titel des Hauptprogramms"));
  // Relative values count from the folder the updater was started in; the
  // program is started again by its absolute path, never found through PATH.
  const QString newFile = QFileInfo(values[0]).absoluteFilePath();
  const QString target = QFileInfo(values[1]).absoluteFilePath();
  const QString title = values[2];

  emit progress(20);
  do {
    waitPumping(waits.poll);
    if (m_cancelled) return false;
  } while (isMainProgramPresent(title));
  waitPumping(waits.settle);
  if (m_cancelled) return false;

  m_replacing = true;
  emit statusLine(copyText);

  const QFileInfo newInfo(newFile);
  const QFileInfo targetInfo(target);
  const bool targetExists = targetInfo.exists();
  if (!newInfo.isFile()) {
    restartOld(target);
    throw NuvaError(QStringLiteral("Die neue Programmdatei wurde nicht gefunden (%1)").arg(newFile));
  }
  if (targetExists && sameFile(newFile, target)) {
    restartOld(target);
    throw NuvaError(
        QString::fromUtf8("Die neue Programmdatei ist die zu ersetzende Programmdatei (%1)").arg(target));
  }

  // A run that was killed may have left its hidden copies beside the
  // program file and the backup; no other run is under way now.
  sweepLeftovers(targetInfo.absolutePath(), targetInfo.fileName());
  sweepLeftovers(targetInfo.absolutePath(), newInfo.fileName());
  if (targetExists) sweepLeftovers(workingFolder, BackupFileName(target, today));

  // The new file is copied beside the target and checked before the old one
  // is touched, so that a failed copy never leaves the program without its
  // file.
  const QString targetFolder = targetInfo.absolutePath();
  const QFile::Permissions oldMode = targetExists ? targetInfo.permissions() : QFile::Permissions();
  QString copy;
  bool copied = copyBeside(newFile, targetFolder, copy);
  if (copied) {
    const QFile::Permissions mode = targetExists ? oldMode : executable(newInfo.permissions());
    copied = QFile::setPermissions(copy, mode);
    if (!copied) QFile::remove(copy);
  }
  if (!copied) {
    restartOld(target);
    throw NuvaError(QStringLiteral("Die neue Programmdatei kann nicht kopiert werden"));
  }

  QString backup;
  if (targetExists) {
    backup = QDir(workingFolder).filePath(BackupFileName(target, today));
    if (!makeBackup(target, backup)) {
      QFile::remove(copy);
      throw NuvaError(QStringLiteral("Die Sicherungsdatei kann nicht angelegt werden"));
    }
  }
  StopPoint::Reach("uplinker:backup");
  // One rename: the program file is the old one or the new one, never gone.
  if (!renameFile(copy, target)) {
    QFile::remove(copy);
    restartOld(target);
    throw NuvaError(QStringLiteral("Die Programmdatei kann nicht ersetzt werden"));
  }
  StopPoint::Reach("uplinker:swapped");
  emit progress(50);

  emit statusLine(restartText);
  waitPumping(waits.restart);
  if (!cameUp(target, title)) {
    // The release did not come up: the old program goes back in its place
    // and runs again; the release is not recorded as installed.
    const bool restored = targetExists ? restoreBackup(backup, target, oldMode) : QFile::remove(target);
    PendingRelease::Abandon(settingsFile);
    if (!restored)
      throw NuvaError(
          QString::fromUtf8("Das neue Programm ließ sich nicht starten, und das bisherige konnte nicht "
                            "zurückgeholt werden. Es liegt als %1 vor; benennen Sie es in %2 um.")
              .arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(target)));
    QFile::remove(newFile);
    restartOld(target);
    throw NuvaError(
        QString::fromUtf8("Das neue Programm ließ sich nicht starten. Das bisherige Programm wurde "
                          "wiederhergestellt und wieder gestartet; das Update wird bei der nächsten "
                          "Update-Prüfung erneut angeboten."));
  }
  // The release is in place and runs: the main program knows it by its
  // stamp and does not offer it again.
  PendingRelease::Installed(settingsFile);
  moveHelpFiles(newInfo.absolutePath(), targetFolder);
  QFile::remove(newFile);
  emit progress(70);
  return true;
}
