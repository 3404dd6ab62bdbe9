/*
 * Replaces DesktopShell's command runner and launcher while the object lives and records every
 * call. Commands are answered by the answer chain, or with an empty result if there is none.
 * Launches always succeed, and the destructor resets both hooks to empty.
 */
#include "FakeDesktop.h"

FakeDesktop::FakeDesktop() {
  DesktopShell::setCommandRunner(
      [this](const QString& program, const QStringList& args, const QByteArray& input) {
        const Command c{program, args, input};
        commands.append(c);
        return answer ? answer(c) : DesktopShell::CommandResult{};
      });
  DesktopShell::setLauncher([this](const QString& target) {
    launched.append(target);
    return true;
  });
}

FakeDesktop::~FakeDesktop() {
  DesktopShell::setCommandRunner({});
  DesktopShell::setLauncher({});
}

void FakeDesktop::answerProgram(const QString& program, const QByteArray& output, int exitCode) {
  auto previous = answer;
  // Wraps the earlier answer, so the newest registration for a program wins and other programs
  // fall through to older ones.
  answer = [=](const Command& c) {
    if (c.program == program) return DesktopShell::CommandResult{true, exitCode, output};
    return previous ? previous(c) : DesktopShell::CommandResult{};
  };
}
