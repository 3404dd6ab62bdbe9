#pragma once

// Category: the category picker dialog of the entry page, which chooses the
// project's category as a main category and one of its details.

#include <QDialog>

class QPushButton;
class TRadioGroup;

// Chooses the project's category from the two-level tree of categories
// (type "K"): a main category on the left, one of its details on the right.
// Created for one use, centred over the main window when shown.
//
// OK while a main category is chosen but none of its details (it has none,
// or the category handed in was a main category) gives the main category.
class TfrmCategory : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCategory(QWidget* parent = nullptr);

  // The chosen category; -1 = none. Written by the caller before showing,
  // read after OK.
  int CategoryId() const { return m_categoryId; }
  void SetCategoryId(int id);

  // Id of the chosen main category; -1 none.
  int FMainCategory = -1;

  TRadioGroup* rbCategory = nullptr;
  TRadioGroup* rbDetails = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void rbCategoryClick();
  void btnOKClick();
  void btnCancelClick();
  void btnHelpClick();

  // A category name as the option buttons show it ("&" doubled), and back.
  static QString ShownName(const QString& name);
  static QString StoredName(const QString& shown);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillDetails();

  int m_categoryId = -1;
};
