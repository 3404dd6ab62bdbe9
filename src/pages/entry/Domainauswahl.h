#pragma once

// Domainauswahl ("domain choice"): the domain picker dialog of the entry
// page, which chooses the domain code of the language the site is written in
// (DE, AT, CH, UK, FR, US or another country's code).

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Chooses the language domain of the site: the domain ending of the
// language the site is written in, one of six fixed codes or another code
// that a country of "Cat.dat" carries. Created for one use, centred over the
// main window when shown.
class TfrmDomain : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDomain(QWidget* parent = nullptr);

  // The domain code. Writing it checks its button (or "Andere:" with the
  // code in the edit); after OK it holds the chosen code.
  QString Domain() const { return m_domain; }
  void SetDomain(const QString& domain);

  // "Andere:" holds a code that a country carries and that is no generic
  // ending.
  bool ValidDomain() const;

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QRadioButton* rbDE = nullptr;
  QRadioButton* rbAT = nullptr;
  QRadioButton* rbCH = nullptr;
  QRadioButton* rbUK = nullptr;
  QRadioButton* rbFR = nullptr;
  QRadioButton* rbUS = nullptr;
  QRadioButton* rbOther = nullptr;
  QLineEdit* edtOther = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void EnableControls();
  void btnOKClick();
  void btnHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString m_domain;
};

// The generic domain endings, which name no language.
bool IsGenericDomain(const QString& ending);
