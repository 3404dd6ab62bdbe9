/*
 * Shows the projects of the predecessor's store in a combo box and lets the user pick one by name.
 * The constructor only builds the widgets; the list stays empty until FormCreate reads it through
 * the shared TData and shows it sorted by id. Each radio button re-sorts the same m_list in place
 * and refills the box. Every refill drops the current choice, so OK is enabled again only after
 * the user picks a row.
 */
#include "PrjAuswahl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace Tagsmith {

// m_data is held by reference, so the TData passed in must outlive the dialog.
TfrmProjektAuswahl::TfrmProjektAuswahl(TData& data, QWidget* parent) : QDialog(parent), m_data(data) {
  setObjectName(QStringLiteral("frmProjektAuswahl"));
  setWindowTitle(QStringLiteral("Nuvasto®2000 Projekt auswählen"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  auto* group = new QGroupBox(QStringLiteral(" Wählen Sie ein Projekt aus: "), this);
  cbProject = new QComboBox(group);
  cbProject->setObjectName(QStringLiteral("cbProject"));
  cbProject->setMinimumWidth(300);
  rbDate = new QRadioButton(QStringLiteral("nach Erstelldatum"), group);
  rbDate->setObjectName(QStringLiteral("rbDate"));
  // rbDate is checked before the toggled handlers are connected, so construction neither sorts nor
  // fills.
  rbDate->setChecked(true);
  rbName = new QRadioButton(QStringLiteral("nach Name"), group);
  rbName->setObjectName(QStringLiteral("rbName"));
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(cbProject);
  auto* order = new QHBoxLayout;
  order->addWidget(rbDate);
  order->addWidget(rbName);
  order->addStretch();
  gl->addLayout(order);

  grpAktuell = new QGroupBox(QStringLiteral("Aktuelles Projekt"), this);
  grpAktuell->setObjectName(QStringLiteral("grpAktuell"));
  grpAktuell->hide();

  btnOK = new QPushButton(QStringLiteral("   &OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  // OK stays disabled until cbProjectChange sees a current index of 0 or more.
  btnOK->setEnabled(false);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral(" &Abbrechen"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnHelp = new QPushButton(QStringLiteral(" &Hilfe"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  // The help button stays disabled, and no handler is connected to it.
  btnHelp->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(grpAktuell);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // This fires only for the user's picks, because fillBox blocks the box's signals while it
  // refills.
  connect(cbProject, &QComboBox::currentIndexChanged, this, &TfrmProjektAuswahl::cbProjectChange);
  // Switching the order emits toggled on both buttons; the check on `on` lets only the newly
  // checked button sort and refill, so each switch refills once.
  connect(rbDate, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    SortById(m_list);
    fillBox();
  });
  connect(rbName, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    SortByName(m_list);
    fillBox();
  });
}

void TfrmProjektAuswahl::FormCreate() {
  // If reading throws, the exception leaves here before anything is sorted or shown.
  m_data.LoadStoreProjectList(m_list);
  SortById(m_list);
  fillBox();
  // With 20 or fewer projects the popup shows 8 rows and scrolls; for example, 15 projects show 8
  // at a time, while 21 show 20.
  cbProject->setMaxVisibleItems(m_list.size() <= 20 ? 8 : 20);
}

QString TfrmProjektAuswahl::ChosenName() const {
  return cbProject->currentText();
}

void TfrmProjektAuswahl::SortById(TStoreList& list) {
  std::stable_sort(list.begin(), list.end(), [](const TStoreEntry& a, const TStoreEntry& b) {
    // Id 0 sorts last: for (a=0, b=5) the result is false and for (a=5, b=0) it is true. Two zeros
    // compare equal, so the stable sort keeps their order. Ids 3, 0, 7 become 7, 3, 0.
    if (a.id == 0 || b.id == 0) return b.id == 0 && a.id != 0;
    return a.id > b.id;
  });
}

void TfrmProjektAuswahl::SortByName(TStoreList& list) {
  std::stable_sort(list.begin(), list.end(), [](const TStoreEntry& a, const TStoreEntry& b) {
    // Ties keep the order left by the previous sort, so equal names stay in the id order they had
    // before.
    return QString::localeAwareCompare(a.name, b.name) < 0;
  });
}

void TfrmProjektAuswahl::fillBox() {
  // Without the blocker, clear() and each addItem() could emit currentIndexChanged.
  const QSignalBlocker block(cbProject);
  cbProject->clear();
  // The id travels as item data, but ChosenName returns only the text.
  for (const TStoreEntry& e : m_list) cbProject->addItem(e.name, e.id);
  // Index -1 undoes the automatic selection of the first added item, so a refill leaves no project
  // chosen.
  cbProject->setCurrentIndex(-1);
  // Called by hand because the blocked box sent no signal; this updates OK and the tooltip for the
  // empty choice.
  cbProjectChange();
}

void TfrmProjektAuswahl::cbProjectChange() {
  const bool chosen = cbProject->currentIndex() >= 0;
  btnOK->setEnabled(chosen);
  // The tooltip is cleared whenever nothing is chosen.
  cbProject->setToolTip(chosen ? QStringLiteral("Ausgewähltes Projekt:\n") + cbProject->currentText() : QString());
}

}  // namespace Tagsmith
