/*
 * Builds the modal, fixed-size start dialog in which the user picks between the last project,
 * another existing project and a new one, and can switch the dialog off. The constructor creates
 * the widgets and layouts and then calls FormCreate. The caller may call Prepare to enable the
 * last-project choice with its name. Each showing then runs FormShow, which puts brackets round
 * that name once. The choice stays in the public radio buttons and check box after OK or Cancel.
 */
#include "PrgStart.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "HtmlHelpAPI.h"
#include "MainResources.h"
#include "MainUtils.h"

namespace {
// Sets the object name and, only for a nonzero tag, a dynamic "Tag" property. It returns the same
// pointer, so creating and tagging fit in one expression.
template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag) w->setProperty("Tag", tag);
  return w;
}
}  // namespace

TfrmProgrammStart::TfrmProgrammStart(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmProgrammStart"));
  // Only the start of the title; FormCreate appends the program title after translation.
  setWindowTitle(QStringLiteral("Willkommen bei "));
  setModal(true);

  GroupBox1 = tagged(new QGroupBox(QStringLiteral(" Auswahl:"), this), "GroupBox1", 1);
  imgPicture = tagged(new QLabel(GroupBox1), "imgPicture", 0);
  imgPicture->setPixmap(MainPicture(QStringLiteral("nvicon.png")));
  imgPicture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  rbLastProject =
      tagged(new QRadioButton(QStringLiteral("Letztes Projekt öffnen"), GroupBox1), "rbLastProject", 1);
  // Stays disabled until Prepare reports a last project.
  rbLastProject->setEnabled(false);
  lblLastProjectName = tagged(new QLabel(GroupBox1), "lblLastProjectName", 0);
  // A project name is data: shown as written, never as markup.
  lblLastProjectName->setTextFormat(Qt::PlainText);
  rbOpenProject =
      tagged(new QRadioButton(QStringLiteral("Bestehendes Projekt öffnen"), GroupBox1), "rbOpenProject", 1);
  rbNewProject =
      tagged(new QRadioButton(QStringLiteral("Neues Projekt erstellen"), GroupBox1), "rbNewProject", 1);
  // The default choice, so one button is checked even if Prepare is never called.
  rbNewProject->setChecked(true);
  cbDontShowAgain = tagged(new QCheckBox(QStringLiteral("Diesen Bildschirm nicht mehr anzeigen"), this),
                           "cbDontShowAgain", 1);
  btnOK = tagged(new QPushButton(QStringLiteral("   &OK"), this), "btnOK", 0);
  btnOK->setDefault(true);
  btnCancel = tagged(new QPushButton(QStringLiteral(" &Abbrechen"), this), "btnCancel", 0);
  btnHelp = tagged(new QPushButton(QStringLiteral(" &Hilfe"), this), "btnHelp", 0);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, &TfrmProgrammStart::btnHelpClick);

  auto* choices = new QVBoxLayout;
  choices->addWidget(rbLastProject);
  auto* nameRow = new QHBoxLayout;
  // Indents the name under its radio button.
  nameRow->addSpacing(24);
  nameRow->addWidget(lblLastProjectName);
  choices->addLayout(nameRow);
  choices->addWidget(rbOpenProject);
  choices->addWidget(rbNewProject);
  choices->addStretch();
  auto* group = new QHBoxLayout(GroupBox1);
  group->addWidget(imgPicture);
  group->addSpacing(8);
  group->addLayout(choices, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* all = new QVBoxLayout(this);
  all->addWidget(GroupBox1);
  all->addWidget(cbDontShowAgain);
  all->addLayout(buttons);
  // The dialog's size follows the layout's size hint and cannot be changed by the user.
  all->setSizeConstraint(QLayout::SetFixedSize);

  // Runs last, once every widget exists.
  FormCreate();
}

void TfrmProgrammStart::FormCreate() {
  lblLastProjectName->clear();
  nuvamain::TranslateWindow(this);
  setWindowTitle(windowTitle() + nuvamain::ProgramTitle());
}

void TfrmProgrammStart::Prepare(bool lastProjectFound, const QString& lastProjectName) {
  if (lastProjectFound) {
    rbLastProject->setEnabled(true);
    rbLastProject->setChecked(true);
    lblLastProjectName->setText(lastProjectName);
  } else {
    // The new-project button is checked before the last-project one is disabled. Auto-exclusivity
    // thus unchecks it first, and no disabled button is left checked.
    lblLastProjectName->clear();
    rbNewProject->setChecked(true);
    rbLastProject->setEnabled(false);
  }
}

void TfrmProgrammStart::showEvent(QShowEvent* event) {
  // The base class runs first, then the name is bracketed.
  QDialog::showEvent(event);
  FormShow();
}

void TfrmProgrammStart::FormShow() {
  const QString name = lblLastProjectName->text();
  // The flag keeps repeated showings from giving "((name))". A blank or whitespace-only name stays
  // unbracketed; for example, "Haus" becomes "(Haus)".
  if (m_nameBracketed || name.trimmed().isEmpty()) return;
  m_nameBracketed = true;
  lblLastProjectName->setText(u'(' + name + u')');
}

void TfrmProgrammStart::btnHelpClick() {
  ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Projekt_auswaehlen.html"));
}
