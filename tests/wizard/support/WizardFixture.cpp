/*
 * Isolates a wizard test from the desktop. Commands return an empty result, launches report
 * success, and browser starts are recorded in started instead of run. The destructor ends any
 * modal watches still waiting, clears every hook and the predecessor registry key, so the next
 * test starts with nothing set.
 */
#include "WizardFixture.h"

#include <QApplication>
#include <QWidget>

#include "DesktopShell.h"
#include "U_WwwDde.h"
#include "WizardSettings.h"

WizardFixture::WizardFixture() {
  DesktopShell::setCommandRunner(
      [](const QString&, const QStringList&, const QByteArray&) { return DesktopShell::CommandResult{}; });
  DesktopShell::setLauncher([](const QString&) { return true; });
  // The starter captures this, so it has to be cleared before the fixture goes, which the
  // destructor does.
  Tagsmith::TWwwDde::SetStarter([this](const QString& program, const QStringList& args) {
    started.append({program, args});
    return true;
  });
}

WizardFixture::~WizardFixture() {
  ModalWatch::endAll();
  DesktopShell::setCommandRunner({});
  DesktopShell::setLauncher({});
  Tagsmith::TWwwDde::SetStarter({});
  Tagsmith::PredecessorRegistry::SetKey(std::nullopt);
}

ModalWatch whenModal(std::function<void(QWidget*)> fn, std::source_location where) {
  return ModalWatch::forModal(std::move(fn), where);
}
