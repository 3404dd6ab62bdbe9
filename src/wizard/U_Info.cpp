/*
 * Shows an info box with a logo, a system line and the available memory on a white background. The
 * caller fills Image1 and Homepage before showing it, because the dialog never sets them itself.
 * Every show runs FormShow, so the system and memory lines are read again each time the box opens.
 * A mouse release on the logo, caught by the event filter, opens Homepage through the desktop
 * shell, and only when it is a web address.
 */
#include "U_Info.h"

#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesktopShell.h"
#include "HttpCli.h"
#include "WaitCursor.h"

namespace Tagsmith {

TInfo::TInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The window colour below is painted only because auto-fill is on.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setCursor(Qt::PointingHandCursor);
  // QLabel has no click signal, so the dialog filters the label's events to detect a click.
  Image1->installEventFilter(this);
  auto* group = new QGroupBox(this);
  SpeedButton1 = new QToolButton(group);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("OK"));
  SpeedButton1->setMinimumWidth(60);
  lblVersion = new QLabel(group);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblOS = new QLabel(group);
  lblOS->setObjectName(QStringLiteral("lblOS"));
  lblMem = new QLabel(group);
  lblMem->setObjectName(QStringLiteral("lblMem"));
  auto* labels = new QVBoxLayout;
  labels->addWidget(lblVersion);
  labels->addWidget(lblOS);
  labels->addWidget(lblMem);
  auto* gl = new QHBoxLayout(group);
  gl->addLayout(labels, 1);
  gl->addWidget(SpeedButton1, 0, Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Image1, 0, Qt::AlignHCenter);
  layout->addWidget(group);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::accept);
}

void TInfo::showEvent(QShowEvent* event) {
  // FormShow runs before the base class shows the window, so the labels are filled before the
  // first paint.
  FormShow();
  QDialog::showEvent(event);
}

bool TInfo::eventFilter(QObject* watched, QEvent* event) {
  // The release, not the press, counts as the click; returning true consumes it, and every other
  // event goes to the base class.
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
    Image1Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TInfo::FormShow() {
  // lblVersion is emptied on each show, and nothing in the dialog fills it.
  lblVersion->clear();
  lblOS->setText(SystemLine());
  lblMem->setText(FreeMemoryText(FreeMemoryKb()));
}

void TInfo::Image1Click() {
  WaitCursor wait;
  // An empty Homepage, or one that is not a web address, makes the click do nothing.
  if (isWebAddress(Homepage)) DesktopShell::launch(Homepage);
}

QString TInfo::SystemLine() {
  const QString kernel = QSysInfo::kernelVersion();
  // Takes the first two numbers of the kernel version: "6.1.0-18-amd64" gives major 6 and minor 1;
  // with no match both are 0.
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)")).match(kernel);
  const int major = m.hasMatch() ? m.captured(1).toInt() : 0;
  const int minor = m.hasMatch() ? m.captured(2).toInt() : 0;
  QString name = QSysInfo::kernelType();
  // Capitalises only the first letter, so "linux" becomes "Linux".
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  const QString product = QSysInfo::prettyProductName();
  // With no kernel version the line shrinks to the name and "0.0", for example "Linux 0.0".
  if (kernel.isEmpty()) return QStringLiteral("%1 %2.%3").arg(name).arg(major).arg(minor);
  if (!product.isEmpty())
    return QStringLiteral("%1 %2.%3 (Build %4: %5)").arg(name).arg(major).arg(minor).arg(kernel, product);
  return QStringLiteral("%1 %2.%3 (Build %4)").arg(name).arg(major).arg(minor).arg(kernel);
}

qint64 TInfo::FreeMemoryKb() {
  QFile f(QStringLiteral("/proc/meminfo"));
  // Where /proc/meminfo cannot be opened, the amount is reported as 0.
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("MemAvailable:")) continue;
    // From "MemAvailable:    8123456 kB", mid(13) skips the 13-character key, trimming leaves
    // "8123456 kB", and the first field gives 8123456. Text that is not a number also gives 0.
    return line.mid(13).trimmed().split(' ').value(0).toLongLong();
  }
  // A meminfo without a MemAvailable line also yields 0.
  return 0;
}

QString TInfo::FreeMemoryText(qint64 kb) {
  const QLocale german(QLocale::German, QLocale::Germany);
  // The German locale groups digits with dots, so 1234567 becomes "1.234.567". The number is
  // already in kB, as meminfo reports it.
  return QStringLiteral("Freier Speicher: ") + german.toString(kb) + QStringLiteral(" KB");
}

}  // namespace Tagsmith
