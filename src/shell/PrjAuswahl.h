#pragma once

// PrjAuswahl ("project choice"): the project picker dialog of the main
// program's Open command, a drop-down list of the stored projects.

#include <QDialog>
#include <QList>

#include "DataNuva.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The project picker of the Open command: every project but the current one
// (all of them while no project has been opened yet) in a drop-down list,
// newest first or by name. The caller reads the chosen entry's id after OK.
class TfrmProjektAuswahl : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmProjektAuswahl(QWidget* owner = nullptr);

  // The id stored with the chosen entry; -1 when none is chosen.
  int ChosenId() const;

  // Larger ids (newer projects) first. Stable.
  static void SortById(QList<TProjectItem>& list);
  // Ascending by name in the locale's case-sensitive order. Stable.
  static void SortByName(QList<TProjectItem>& list);

  // The projects in the order the list shows them.
  QList<TProjectItem> FProjects;

  QGroupBox* gbCurrentProject = nullptr;
  QLabel* LabelCurrentProject = nullptr;
  QGroupBox* gbChoose = nullptr;
  QRadioButton* rbDate = nullptr;
  QRadioButton* rbName = nullptr;
  QComboBox* cbProject = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void FormCreate();
  void FormShow();
  void rbDateClick();
  void rbNameClick();
  void cbProjectChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillList();
};
