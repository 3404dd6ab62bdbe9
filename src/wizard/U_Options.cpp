/*
 * Lets the user edit the proxy address, port, user, password and the web time-out held in a
 * TWizardSettings owned by the caller. Each show copies the stored values into the fields through
 * FormShow. Übernehmen writes all five values back and accepts. Abbruch and the window's close box
 * reject without writing, so edits made since the last show are dropped and replaced from the
 * settings at the next show.
 */
#include "U_Options.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Tagsmith {

// The settings are held by reference; the caller's object must outlive the dialog and receives the
// changes directly.
TOptions::TOptions(TWizardSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("Options"));
  setWindowTitle(QStringLiteral("Einstellungen"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* proxy = new QGroupBox(QStringLiteral("Proxy:"), this);
  proxy->setToolTip(QStringLiteral("Proxy-Einstellungen"));
  ProxyEdit = new QLineEdit(proxy);
  ProxyEdit->setObjectName(QStringLiteral("ProxyEdit"));
  // The "8080" text is replaced by the stored port when FormShow runs at the first show.
  ProxyPortEdit = new QLineEdit(QStringLiteral("8080"), proxy);
  ProxyPortEdit->setObjectName(QStringLiteral("ProxyPortEdit"));
  Proxyusername_Edit = new QLineEdit(proxy);
  Proxyusername_Edit->setObjectName(QStringLiteral("Proxyusername_Edit"));
  ProxyPassword_Edit = new QLineEdit(proxy);
  ProxyPassword_Edit->setObjectName(QStringLiteral("ProxyPassword_Edit"));
  // Password mode masks only the display; the text reaches m_settings unchanged.
  ProxyPassword_Edit->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout(proxy);
  form->addRow(QStringLiteral("Proxy:"), ProxyEdit);
  form->addRow(QStringLiteral("Port:"), ProxyPortEdit);
  form->addRow(QStringLiteral("Proxy-Username:"), Proxyusername_Edit);
  form->addRow(QStringLiteral("Proxy-Passwort:"), ProxyPassword_Edit);

  auto* timeoutGroup = new QGroupBox(QStringLiteral("Zeitlimit in Sek.:"), this);
  Timeout = new QSpinBox(timeoutGroup);
  Timeout->setObjectName(QStringLiteral("Timeout"));
  // setValue clamps a stored time-out into this range, so 5 shows as 10 and 300 as 240; Übernehmen
  // then writes the clamped value back.
  Timeout->setRange(10, 240);
  Timeout->setToolTip(
      QStringLiteral("Geben Sie hier die Timeout-Zeit vor.\nReagiert eine Suchmaschine nicht innerhalb dieser Zeit, "
                     "wird der Eintrag verworfen.\nWählen Sie eine große Zeit für langsame, eine niedrige Zeit für "
                     "eine schnelle\nInternetverbindung."));
  auto* tl = new QHBoxLayout(timeoutGroup);
  tl->addWidget(Timeout);
  tl->addStretch();

  BitBtn1 = new QPushButton(QStringLiteral("Abbruch"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setToolTip(QStringLiteral("Abbruch der Programmeinstellungen"));
  Uebernehmen = new QPushButton(QStringLiteral("&Übernehmen"), this);
  Uebernehmen->setObjectName(QStringLiteral("Uebernehmen"));
  Uebernehmen->setToolTip(QStringLiteral("Übernehmen der Einstellungen"));
  // As the default button, Übernehmen takes the Enter key.
  Uebernehmen->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(Uebernehmen);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(proxy);
  layout->addWidget(timeoutGroup);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Uebernehmen, &QPushButton::clicked, this, &TOptions::UebernehmenClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TOptions::BitBtn1Click);
}

void TOptions::showEvent(QShowEvent* event) {
  // Reloading on every show discards what a rejected earlier show left in the fields.
  FormShow();
  QDialog::showEvent(event);
}

void TOptions::FormShow() {
  ProxyEdit->setText(m_settings.proxy);
  ProxyPortEdit->setText(m_settings.proxyPort);
  Proxyusername_Edit->setText(m_settings.proxyUser);
  ProxyPassword_Edit->setText(m_settings.proxyPassword);
  Timeout->setValue(m_settings.timeout);
}

void TOptions::UebernehmenClick() {
  // All fields are copied whether or not they changed; the port is stored as text without any
  // check.
  m_settings.proxy = ProxyEdit->text();
  m_settings.proxyPort = ProxyPortEdit->text();
  m_settings.proxyUser = Proxyusername_Edit->text();
  m_settings.proxyPassword = ProxyPassword_Edit->text();
  m_settings.timeout = Timeout->value();
  accept();
}

void TOptions::BitBtn1Click() {
  // Rejecting leaves m_settings untouched.
  reject();
}

}  // namespace Tagsmith
