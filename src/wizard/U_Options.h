#pragma once

// U_Options: the meta-tag wizard's settings dialog for the proxy and the
// time-out of web requests.

#include <QDialog>

#include "WizardSettings.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Tagsmith {

// The settings dialog: the proxy and the time-out of web requests.
class TOptions : public QDialog {
  Q_OBJECT
 public:
  TOptions(TWizardSettings& settings, QWidget* parent = nullptr);

  void FormShow();
  void UebernehmenClick();
  void BitBtn1Click();

  QLineEdit* ProxyEdit = nullptr;
  QLineEdit* ProxyPortEdit = nullptr;
  QLineEdit* Proxyusername_Edit = nullptr;
  QLineEdit* ProxyPassword_Edit = nullptr;
  QSpinBox* Timeout = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* Uebernehmen = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TWizardSettings& m_settings;
};

}  // namespace Tagsmith
