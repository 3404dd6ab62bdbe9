#pragma once

// DesktopShell: the programs' door to the desktop, which runs short helper
// commands and hands documents and web addresses to the desktop's default
// applications.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The programs' way to the desktop: short helper commands (xdg-mime,
// secret-tool) and handing a document or address to the desktop (xdg-open).
// Both run a program with an argument list, never through a shell. Tests
// replace them, so that nothing reaches the real desktop.
namespace DesktopShell {

struct CommandResult {
  bool started = false;  // false: the program is missing or did not start
  int exitCode = -1;
  QByteArray output;  // standard output
};

// Runs program with args, writes input to its standard input, waits for it
// to end (at most a few seconds) and returns what it printed.
using CommandRunner =
    std::function<CommandResult(const QString& program, const QStringList& args, const QByteArray& input)>;

// Hands a file path or an address to the desktop; false when that failed.
using Launcher = std::function<bool(const QString& target)>;

// An empty function restores the default.
void setCommandRunner(CommandRunner runner);
void setLauncher(Launcher launcher);

CommandResult runCommand(const QString& program, const QStringList& args, const QByteArray& input = {});
bool launch(const QString& target);

}  // namespace DesktopShell
