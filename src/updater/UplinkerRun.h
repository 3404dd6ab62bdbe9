#pragma once

// UplinkerRun: the updater's work without its window: wait until the main
// program has ended, replace its program file, and start it again.

#include <QDate>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The pauses of an update run, in milliseconds.
struct UplinkerWaits {
  int poll = 2000;     // between two looks for the main program
  int settle = 3000;   // after it has gone, before the files are touched
  int restart = 2000;  // before the main program is started again
  // How long the new program has to come up (to take its presence) before
  // it counts as one that does not start.
  int confirm = 60000;

  // The real pauses, unless NUVA_UPLINKER_WAITS ("poll,settle,restart" or
  // "poll,settle,restart,confirm") shortens them for tests.
  static UplinkerWaits fromEnvironment();
};

// The settings the updater reads from "Nuvasto.ini" in its own folder.
struct UplinkerSettings {
  int languageIndex = 1;
  QString dbFolder;  // with a trailing delimiter

  static UplinkerSettings read();
};

// One update run, without a window: waits until the main program has gone,
// keeps a dated backup of its program file, puts the delivered one in its
// place in one rename (the program file is never missing, whenever the run
// is killed), starts the main program again and waits for it to come up.
// Only then is the release recorded as installed, the delivered help files
// moved into the program folder and the delivered file deleted; a new
// program that does not come up is put back to the old one, which is
// started instead. Failures are raised as NuvaError.
class UplinkerRun : public QObject {
  Q_OBJECT
 public:
  explicit UplinkerRun(QObject* parent = nullptr);

  // The status lines of the run.
  QString copyText = QString::fromUtf8("Update wird übernommen....");
  QString restartText = QStringLiteral("Nuvasto wird neu gestartet....");

  UplinkerWaits waits;
  QDate today = QDate::currentDate();
  // Where the backup goes: the current working folder.
  QString workingFolder;
  // The folder the main program is started in: the updater's own folder.
  QString ownFolder;
  // The settings file ("Nuvasto.ini" of the updater's folder): once the new
  // program is in place, the stamp of its release becomes [Setup] Prog.
  QString settingsFile;

  // Whether the main program runs; by default its presence under the
  // application class "TApplication" and the given title. The run waits
  // for it to go before it touches the files, and for the new program to
  // take it after the restart.
  std::function<bool(const QString& title)> isMainProgramPresent;
  // Starts a program file by its absolute path in a folder, directly, never
  // through a shell or a search of PATH. Its process id; 0 when it could not
  // be started.
  std::function<qint64(const QString& program, const QString& folder)> startProgram;
  // Whether the process of an id still runs, and the end of one that never
  // came up.
  std::function<bool(qint64 pid)> isProcessRunning;
  std::function<void(qint64 pid)> stopProcess;
  // Renames a file, replacing what has the new name in one step (on one
  // file system only); tests make it fail.
  std::function<bool(const QString& from, const QString& to)> renameFile;
  // Gives a file a second name (a hard link); tests make it fail as on a
  // file system without links.
  std::function<bool(const QString& from, const QString& to)> linkFile;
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
  bool secondName(const QString& from, const QString& to);
  bool makeBackup(const QString& target, const QString& backup);
  bool cameUp(const QString& target, const QString& title);
  bool restoreBackup(const QString& backup, const QString& target, QFile::Permissions mode);
  void moveHelpFiles(const QString& fromFolder, const QString& toFolder);
  // Removes the hidden copies a killed run made beside a file of that name.
  static void sweepLeftovers(const QString& folder, const QString& name);

  bool m_cancelled = false;
  bool m_replacing = false;
};
