#pragma once

// ValueDialog: the editor's "Benutzerdefinierter Wert" (user-defined value)
// dialog, where the user types a fixed value for a form field of a search
// engine's page and can look at what the page says about that field.

#include <QDialog>

#include "HtmlElement.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

// "Benutzerdefinierter Wert": the value the user gives a field of the page
// for the engine's user value. Below the edit, "Erweitert.." shows what the
// page says about the field (its name, default value, size or options).
class TfrmUserValue : public QDialog {
  Q_OBJECT
 public:
  static constexpr int MaxLength = 100;

  explicit TfrmUserValue(QWidget* parent = nullptr);

  // The field (a snapshot of it as the page reported it).
  const THtmlElementInfo& Element() const { return m_element; }
  void SetElement(const THtmlElementInfo& element) { m_element = element; }
  const QString& Value() const { return m_value; }
  // Also fills the edit.
  void SetValue(const QString& value);
  bool Expanded() const;
  void GetAllLngText();

  QLabel* LabelValue;
  QPlainTextEdit* EditValue;
  QPushButton* btnOK;
  QPushButton* BtnCancel;
  QPushButton* btnMore;
  QGroupBox* GroupBoxInfo;
  QStackedWidget* Notebook;
  QLabel* lblName;
  QLabel* lblDefaultValue;
  QLabel* lblMaxLength;
  QLabel* lblAreaName;
  QLabel* lblAREADefaultValue;
  QLabel* lblColumns;
  QLabel* lblSelectName;
  QTreeWidget* ListViewElements;
  QLabel* lblOptionType;
  QLabel* lblOptionName;
  QLabel* lblOptionValue;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void btnMoreClick();
  void fillInformation();
  void listViewElementsDblClick();

  THtmlElementInfo m_element;
  QString m_value;
};
