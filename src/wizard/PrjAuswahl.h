#pragma once

// PrjAuswahl ("project choice") of the meta-tag wizard: the dialog that picks
// a project of the predecessor program's store to take its keywords and
// description from.

#include <QDialog>

#include "DataNuva.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace Tagsmith {

// The picker of a project of the predecessor's store.
class TfrmProjektAuswahl : public QDialog {
  Q_OBJECT
 public:
  TfrmProjektAuswahl(TData& data, QWidget* parent = nullptr);

  // Reads the store's projects (throws what reading throws) and shows them
  // by id, newest first.
  void FormCreate();

  // The chosen name (the text of cbProject).
  QString ChosenName() const;
  // The projects in the order they are shown.
  const TStoreList& Projects() const { return m_list; }

  // Higher ids first; id 0 after all others. Stable.
  static void SortById(TStoreList& list);
  // Ascending by the locale's order of the names. Stable.
  static void SortByName(TStoreList& list);

  QComboBox* cbProject = nullptr;
  QRadioButton* rbDate = nullptr;
  QRadioButton* rbName = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
  QGroupBox* grpAktuell = nullptr;

 private:
  void fillBox();
  void cbProjectChange();

  TData& m_data;
  TStoreList m_list;
};

}  // namespace Tagsmith
