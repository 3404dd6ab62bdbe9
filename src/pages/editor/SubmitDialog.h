#pragma once

// SubmitDialog: the editor's "Formular absenden" (submit form) question: fill
// the page's form with the project's data, or send it as it stands.

#include <QDialog>

#include "NuvaTypes.h"

class QLabel;
class QPushButton;
class TEditorRadioGroup;

// "Formular absenden": asks, when the user submits a form of the page in
// edit mode, whether the form is to be filled with the project's data or
// sent as it stands.
class TfrmSubmitDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSubmitDlg(QWidget* parent = nullptr);

  // Fill: item 0; send: item 1.
  TSubmitState SubmitState() const;
  void SetSubmitState(TSubmitState state);
  // Whether "Formular abschicken" can be chosen (the form the program fills
  // is sent only after it was filled).
  void SetSendAllowed(bool allowed);
  bool SendAllowed() const;
  // A line under the choice (what the fill leaves out); none when empty.
  void SetNote(const QString& note);
  void GetAllLngText();

  TEditorRadioGroup* rbAction;
  QLabel* lblNote;
  QPushButton* btnOK;
  QPushButton* BtnCancel;
  QPushButton* btnHelp;

 protected:
  void showEvent(QShowEvent* event) override;
};
