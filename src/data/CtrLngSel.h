#pragma once

// CtrLngSel: the country, language and region picker, a small list dialog
// from which the entry page chooses the project's country, language or region
// by name.

#include <QDialog>

#include "TdbTable.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The small modal list from which the entry page picks the project's
// country, language or region. It lists the matching rows of "Cat.dat" on a
// cursor of its own by their names in the current language, narrows them to
// the names that begin with the typed text and, for regions only, takes a
// free region text.
class TCtrLngFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TCtrLngFrm(QWidget* parent = nullptr);
  ~TCtrLngFrm() override;

  // "C" countries, "L" languages, any other letter ("R") regions of that type.
  void SetTyp(QChar kind);
  void FilterDlg(QChar kind);
  // Shows "Aus&wahl" and turns the close button into Cancel.
  void SetSelMode();
  // Moves the list to the row on which the other cursor on "Cat.dat" stands.
  void SetTbl(TdbTable* table);
  // Moves the other cursor to the row on which the list stands.
  void GetTbl(TdbTable* table);
  void GetAllLngText();

  // Number of rows the list shows.
  int RowCount() const;

  TdbTable* CatSelTbl = nullptr;
  TdbDataSource* CatSelDS = nullptr;
  QTableView* DBGrid1 = nullptr;
  QLabel* FilLbl = nullptr;
  QLineEdit* NamEdt = nullptr;
  QCheckBox* BldOthChb = nullptr;
  QLineEdit* dbEditOthState = nullptr;
  QPushButton* SelBtn = nullptr;
  QPushButton* ExtBtn = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CatSelTblCalcFields(TdbTable& t);
  bool CatSelTblFilterRecord(TdbTable& t);
  void NamEdtChange();
  void dbEditOthStateChange();
  void BldOthChbClick();
  void DBGrid1DblClick();
  void ExtBtnClick();
  void refreshList();
  void showOtherState(bool on);

  QStandardItemModel* m_model = nullptr;
  bool m_selMode = false;
  bool m_filling = false;
};
