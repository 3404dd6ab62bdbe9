#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "DesktopShell.h"

// Stands in for the desktop while it lives: records every command run and
// every target handed to the desktop, answers commands from a function, and
// launches nothing.
class FakeDesktop {
 public:
  struct Command {
    QString program;
    QStringList args;
    QByteArray input;
  };

  FakeDesktop();
  ~FakeDesktop();

  // The answer to every command; the default: the program is missing.
  std::function<DesktopShell::CommandResult(const Command&)> answer;
  // Answers a command of this program with this output and exit code.
  void answerProgram(const QString& program, const QByteArray& output, int exitCode = 0);

  QList<Command> commands;
  QStringList launched;
};
