#include "WizardFixture.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "DesktopShell.h"
#include "U_WwwDde.h"
#include "WizardSettings.h"

WizardFixture::WizardFixture() {
  DesktopShell::setCommandRunner([](const QString&, const QStringList&, const QByteArray&) {
    return DesktopShell::CommandResult{};
  });
  DesktopShell::setLauncher([](const QString&) { return true; });
  Tagsmith::TWwwDde::SetStarter([this](const QString& program, const QStringList& args) {
    started.append({program, args});
    return true;
  });
}

WizardFixture::~WizardFixture() {
  DesktopShell::setCommandRunner({});
  DesktopShell::setLauncher({});
  Tagsmith::TWwwDde::SetStarter({});
  Tagsmith::PredecessorRegistry::SetKey(std::nullopt);
}

void whenModal(std::function<void(QWidget*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    fn(w);
  });
  timer->start();
}
