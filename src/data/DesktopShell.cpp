/*
 * Runs helper programs and hands targets to the desktop. Each goes through a replaceable function
 * held in a function-local static slot. runCommand and launch call the installed function when one
 * is set, and otherwise fall back to QProcess.
 */
#include "DesktopShell.h"

#include <QProcess>

namespace DesktopShell {

namespace {

constexpr int kStartTimeoutMs = 3000;
constexpr int kRunTimeoutMs = 5000;

CommandResult runProcess(const QString& program, const QStringList& args, const QByteArray& input) {
  CommandResult result;
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, args);
  // A program that does not start within three seconds gives started false and exitCode -1.
  if (!process.waitForStarted(kStartTimeoutMs)) return result;
  result.started = true;
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  // A run over five seconds is killed and returns started true, exitCode -1 and no output.
  if (!process.waitForFinished(kRunTimeoutMs)) {
    process.kill();
    process.waitForFinished(kStartTimeoutMs);
    return result;
  }
  result.output = process.readAllStandardOutput();
  // After a crash the output is kept, but exitCode stays -1.
  if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
  return result;
}

bool openWithDesktop(const QString& target) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

CommandRunner& runnerSlot() {
  static CommandRunner r;
  return r;
}

Launcher& launcherSlot() {
  static Launcher l;
  return l;
}

}  // namespace

void setCommandRunner(CommandRunner runner) {
  runnerSlot() = std::move(runner);
}

void setLauncher(Launcher launcher) {
  launcherSlot() = std::move(launcher);
}

CommandResult runCommand(const QString& program, const QStringList& args, const QByteArray& input) {
  if (runnerSlot()) return runnerSlot()(program, args, input);
  return runProcess(program, args, input);
}

bool launch(const QString& target) {
  if (launcherSlot()) return launcherSlot()(target);
  return openWithDesktop(target);
}

}  // namespace DesktopShell
