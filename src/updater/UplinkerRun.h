#pragma once

// UplinkerRun: the updater's work without its window: wait until the main
// program has ended, replace its program file, and start it again.

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The pauses of an update run, in milliseconds.
struct UplinkerWaits {
  int poll = 2000;     // between two looks for the main program
  int settle = 3000;   // after it has gone, before the files are touched
  int restart = 2000;  // before the main program is started again

  // The real pauses, unless NUVA_UPLINKER_WAITS ("poll,settle,restart")
  // shortens them for tests.
  static UplinkerWaits fromEnvironment();
};

// The settings the updater reads from "Nuvasto.ini" in its own folder.
struct UplinkerSettings {
  int languageIndex = 1;
  QString dbFolder;  // with a trailing delimiter

  static UplinkerSettings read();
};

// One update run, without a window: waits until the main program has gone,
// replaces its program file by the delivered one (keeping a dated backup),
// moves the delivered help files into the program folder, deletes the
// delivered file and starts the main program again. Failures are raised as
// NuvaError.
class UplinkerRun : public QObject {
  Q_OBJECT
 public:
  explicit UplinkerRun(QObject* parent = nullptr);

  // The status lines of the run.
  QString copyText = QStringLiteral("Update is taken over....");
  QString restartText = QStringLiteral("Restart of Nuvasto....");

  UplinkerWaits waits;
  QDate today = QDate::currentDate();
  // Where the backup goes: the current working folder.
  QString workingFolder;
  // The folder the main program is started in: the updater's own folder.
  QString ownFolder;
  // The settings file ("Nuvasto.ini" of the updater's folder): once the new
  // program is in place, the stamp of its release becomes [Setup] Prog.
  QString settingsFile;

  // Whether the main program still runs; by default its presence under the
  // application class "TApplication" and the given title.
  std::function<bool(const QString& title)> isMainProgramPresent;
  // Starts a program file by its absolute path in a folder, directly, never
  // through a shell or a search of PATH.
  std::function<bool(const QString& program, const QString& folder)> startProgram;
  // Renames a file, replacing what has the new name in one step (on one
  // file system only); tests make it fail.
  std::function<bool(const QString& from, const QString& to)> renameFile;
  // Copies a file's bytes into a new file that exists already and is empty;
  // tests make it fail (a full disk).
  std::function<bool(const QString& from, const QString& to)> copyFile;

  // Runs the update with the command-line values: the new program file, the
  // program file to replace and the main program's title. Returns false when
  // the run was cancelled while it waited for the main program.
  bool run(const QStringList& values);
  // Ends a wait; a run still waiting for the main program stops.
  void cancel();
  // Whether the run has begun changing files (it is then no longer cancelled).
  bool isReplacing() const { return m_replacing; }

  // "Nuvasto.exe" on 12 March 2003 gives "Nuvasto_20030312".
  static QString BackupFileName(const QString& target, const QDate& date);
  // The rename renameFile does by default.
  static bool replaceFile(const QString& from, const QString& to);

 signals:
  void progress(int percent);
  void statusLine(const QString& text);
  void waitEnded();

 private:
  void waitPumping(int milliseconds);
  void restartOld(const QString& target);
  bool copyBeside(const QString& from, const QString& folder, QString& copy);
  bool makeBackup(const QString& target, const QString& backup);
  void moveHelpFiles(const QString& fromFolder, const QString& toFolder);

  bool m_cancelled = false;
  bool m_replacing = false;
};
