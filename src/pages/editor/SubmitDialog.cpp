/*
 * Builds the question asked when a page's form is submitted in edit mode. A two-item radio group
 * chooses between filling the form with project data (item 0) and sending it (item 1), with an
 * optional note line below. OK accepts and Cancel rejects. The caller sets whether sending is
 * allowed, the preferred state and the note, then reads SubmitState.
 */
#include "SubmitDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "EditorWidgets.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"

TfrmSubmitDlg::TfrmSubmitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSubmitDlg"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Formular absenden"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  // SetFixedSize lets the dialog grow and shrink as the note label is shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  rbAction = EditorNamed(new TEditorRadioGroup(QStringLiteral(" Formular-Aktion: "),
                                               {QStringLiteral("Formular ausfüllen"),
                                                QStringLiteral("Formular abschicken")},
                                               1, this),
                         "rbAction", 1);
  rbAction->setItemIndex(0);
  layout->addWidget(rbAction);
  lblNote = EditorNamed(new QLabel(this), "lblNote", 0);
  lblNote->setWordWrap(true);
  lblNote->setTextFormat(Qt::PlainText);
  lblNote->setMaximumWidth(360);
  lblNote->setVisible(false);
  layout->addWidget(lblNote);
  auto* row = new QHBoxLayout;
  btnOK = EditorNamed(new QPushButton(QStringLiteral("OK"), this), "btnOK", 1);
  // Enter alone neither fills the project's data into the page nor sends
  // the form: the page may have brought up the question when the user only
  // meant to type.
  btnOK->setAutoDefault(false);
  BtnCancel = EditorNamed(new QPushButton(QStringLiteral("&Abbrechen"), this), "BtnCancel", 1);
  // Since OK is not auto-default, Cancel takes the Enter key, so a stray Enter closes the dialog
  // without acting.
  BtnCancel->setDefault(true);
  btnHelp = EditorNamed(new QPushButton(QStringLiteral("&Hilfe"), this), "btnHelp", 1);
  row->addStretch(1);
  row->addWidget(btnOK);
  row->addWidget(BtnCancel);
  row->addWidget(btnHelp);
  layout->addLayout(row);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Manueller_Eintrag.html")); });
  GetAllLngText();
}

TSubmitState TfrmSubmitDlg::SubmitState() const {
  return rbAction->itemIndex() == 1 ? TSubmitState::ssSubmitData : TSubmitState::ssFillProjectData;
}

void TfrmSubmitDlg::SetSubmitState(TSubmitState state) {
  // A request to send falls back to fill while item 1 is disabled, so this setter never picks a
  // disabled choice.
  rbAction->setItemIndex(state == TSubmitState::ssSubmitData && SendAllowed() ? 1 : 0);
}

void TfrmSubmitDlg::SetSendAllowed(bool allowed) {
  rbAction->setItemEnabled(1, allowed,
                           QStringLiteral("Das Formular wird erst abgeschickt, wenn das Programm es "
                                          "ausgefüllt hat."));
  // Without this step, SubmitState would still report ssSubmitData for a choice the user can no
  // longer make.
  if (!allowed && rbAction->itemIndex() == 1) rbAction->setItemIndex(0);
}

bool TfrmSubmitDlg::SendAllowed() const {
  return rbAction->itemEnabled(1);
}

void TfrmSubmitDlg::SetNote(const QString& note) {
  lblNote->setText(note);
  // An empty note hides the label, and the fixed-size layout closes the gap it leaves.
  lblNote->setVisible(!note.isEmpty());
}

void TfrmSubmitDlg::GetAllLngText() {
  TranslateEditorWindow(this);
}

void TfrmSubmitDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnMainForm(this);
  // The chosen item takes the focus, so the arrow keys change the step.
  const auto buttons = rbAction->findChildren<QRadioButton*>();
  const int index = rbAction->itemIndex();
  if (index >= 0 && index < buttons.size()) buttons.at(index)->setFocus();
  else rbAction->setFocus();
}
