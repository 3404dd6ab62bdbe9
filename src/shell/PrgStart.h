#pragma once

// PrgStart: the start-choice dialog shown when the main program starts: open
// the last project, open another one or create a new one.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The start-choice dialog: open the last project, open an existing one or
// create a new one, and switch the dialog off for later starts.
class TfrmProgrammStart : public QDialog {
  Q_OBJECT
  Q_PROPERTY(int Tag READ tag WRITE setTag)

 public:
  explicit TfrmProgrammStart(QWidget* parent = nullptr);

  QGroupBox* GroupBox1 = nullptr;
  QLabel* imgPicture = nullptr;
  QRadioButton* rbLastProject = nullptr;
  QLabel* lblLastProjectName = nullptr;
  QRadioButton* rbOpenProject = nullptr;
  QRadioButton* rbNewProject = nullptr;
  QCheckBox* cbDontShowAgain = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  // The caller's preparation: with a last project, its choice is enabled and
  // taken and the name is shown; without, a new project is the choice.
  void Prepare(bool lastProjectFound, const QString& lastProjectName);

  int tag() const { return 1; }
  void setTag(int) {}

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void btnHelpClick();

  bool m_nameBracketed = false;
};
