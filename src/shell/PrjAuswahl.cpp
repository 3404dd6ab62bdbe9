/*
 * Shows the stored projects in a non-editable drop-down list, sorted newest first (by descending
 * id) or by name. FormCreate loads the projects into FProjects, sorts them by id, fills the list
 * and picks the first entry. Each showing runs FormShow, which hides the current-project box
 * during the startup project and centres the dialog. A click on an order button re-sorts FProjects
 * itself and refills the list, so the list rows and FProjects stay in the same order. After OK,
 * ChosenId gives the id stored with the chosen row.
 */
#include "PrjAuswahl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"

namespace {
// Sets the object name and, only for a nonzero tag, a dynamic "Tag" property, and returns the same
// pointer.
template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag) w->setProperty("Tag", tag);
  return w;
}
}  // namespace

TfrmProjektAuswahl::TfrmProjektAuswahl(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmProjektAuswahl"));
  setProperty("Tag", 1);
  // FormCreate later puts the program title in front of this.
  setWindowTitle(QStringLiteral(" Projekt auswählen"));
  setModal(true);

  gbCurrentProject = tagged(new QGroupBox(QStringLiteral("Aktuelles Projekt"), this), "gbCurrentProject", 1);
  LabelCurrentProject = tagged(new QLabel(gbCurrentProject), "LabelCurrentProject", 0);
  // A project name is data: shown as written, never as markup.
  LabelCurrentProject->setTextFormat(Qt::PlainText);
  auto* current = new QVBoxLayout(gbCurrentProject);
  current->addWidget(LabelCurrentProject);

  gbChoose = tagged(new QGroupBox(QStringLiteral(" Wählen Sie ein Projekt aus: "), this), "gbChoose", 1);
  rbDate = tagged(new QRadioButton(QStringLiteral("nach Erstelldatum"), gbChoose), "rbDate", 1);
  // Matches the id order FormCreate sorts by.
  rbDate->setChecked(true);
  rbName = tagged(new QRadioButton(QStringLiteral("nach Name"), gbChoose), "rbName", 1);
  cbProject = tagged(new QComboBox(gbChoose), "cbProject", 0);
  // Only listed entries can be chosen, so an index of -1 always means nothing is chosen.
  cbProject->setEditable(false);
  cbProject->setMinimumWidth(320);
  auto* order = new QHBoxLayout;
  order->addWidget(rbDate);
  order->addWidget(rbName);
  order->addStretch();
  auto* choose = new QVBoxLayout(gbChoose);
  choose->addLayout(order);
  choose->addWidget(cbProject);

  btnOK = tagged(new QPushButton(QStringLiteral("   &OK"), this), "btnOK", 1);
  btnOK->setDefault(true);
  btnCancel = tagged(new QPushButton(QStringLiteral(" &Abbrechen"), this), "btnCancel", 1);
  // Its section of the manual, also by F1.
  btnHelp = tagged(new QPushButton(QStringLiteral(" &Hilfe"), this), "btnHelp", 1);
  // With auto-default off, Enter still goes to OK while Help has focus.
  btnHelp->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);

  auto* all = new QVBoxLayout(this);
  all->addWidget(gbCurrentProject);
  all->addWidget(gbChoose);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("HTML\\Schnelleinstieg\\Projekte.html")); });
  // Connected to clicked, not toggled, so only user clicks re-sort, and a click on the order
  // already shown sorts again. The handlers run inside guarded.
  connect(rbDate, &QRadioButton::clicked, this, [this] { guarded([this] { rbDateClick(); }); });
  connect(rbName, &QRadioButton::clicked, this, [this] { guarded([this] { rbNameClick(); }); });
  // fillList blocks this signal while it rebuilds the list and then calls cbProjectChange itself.
  connect(cbProject, &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { cbProjectChange(); }); });

  FormCreate();
}

void TfrmProjektAuswahl::FormCreate() {
  // Without Data, or with its project table inactive, FProjects stays as it is and the list may be
  // empty.
  if (Data && Data->PrjTbl && Data->PrjTbl->active()) Data->ListProjects(FProjects);
  SortById(FProjects);
  // fillList leaves nothing chosen and OK disabled. The unblocked setCurrentIndex(0) below then
  // reaches cbProjectChange through currentIndexChanged; with no entries, the index stays -1.
  fillList();
  // It opens on the newest project, so that OK opens one at once.
  if (cbProject->count() > 0) cbProject->setCurrentIndex(0);
  // The list opens long enough for many projects.
  cbProject->setMaxVisibleItems(FProjects.size() < 21 ? 8 : 20);
  nuvamain::TranslateWindow(this);
  setWindowTitle(nuvamain::ProgramTitle() + windowTitle());
}

void TfrmProjektAuswahl::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmProjektAuswahl::FormShow() {
  // Without Data, the dialog counts as opened at startup, and the current-project box is hidden.
  const bool startup = !Data || Data->IsStartupProject();
  gbCurrentProject->setVisible(!startup);
  // The name is read only from an active, non-empty table; otherwise the label keeps its earlier
  // text.
  if (!startup && Data->PrjTbl && Data->PrjTbl->active() && !Data->PrjTbl->isEmpty())
    LabelCurrentProject->setText(Data->PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString());
  // Derived again on each showing from whether an entry is chosen.
  btnOK->setEnabled(cbProject->currentIndex() >= 0);
  CenterOnMainForm(this);
}

int TfrmProjektAuswahl::ChosenId() const {
  const int index = cbProject->currentIndex();
  // The item data is the project's Id stored by fillList.
  return index >= 0 ? cbProject->itemData(index).toInt() : -1;
}

void TfrmProjektAuswahl::SortById(QList<TProjectItem>& list) {
  // One key for every pair: the id. (Calling every pair with an id 0
  // "equal" would be no ordering at all.)
  std::stable_sort(list.begin(), list.end(),
                   [](const TProjectItem& a, const TProjectItem& b) { return a.Id > b.Id; });
}

void TfrmProjektAuswahl::SortByName(QList<TProjectItem>& list) {
  // Being stable, the sort keeps projects with equal names in their previous order, for example
  // newest first after a date sort.
  std::stable_sort(list.begin(), list.end(), [](const TProjectItem& a, const TProjectItem& b) {
    return QString::localeAwareCompare(a.Name, b.Name) < 0;
  });
}

void TfrmProjektAuswahl::rbDateClick() {
  SortById(FProjects);
  fillList();
}

void TfrmProjektAuswahl::rbNameClick() {
  SortByName(FProjects);
  fillList();
}

void TfrmProjektAuswahl::fillList() {
  {
    // The blocker lasts to the end of this block. Clearing, adding and resetting the index
    // therefore send no change signals; their effects come from the single call to cbProjectChange
    // below.
    const QSignalBlocker block(cbProject);
    cbProject->clear();
    for (const TProjectItem& p : FProjects) cbProject->addItem(p.Name, p.Id);
    // After a new order nothing is chosen.
    cbProject->setCurrentIndex(-1);
  }
  // Updates the tooltip and the OK button once for the rebuilt list.
  cbProjectChange();
}

void TfrmProjektAuswahl::cbProjectChange() {
  const bool chosen = cbProject->currentIndex() >= 0;
  if (chosen) {
    // The heading comes from HptDM's text lookup when HptDM exists; otherwise the built-in default
    // is used.
    const QString head =
        HptDM ? HptDM->GetLngText(this, QStringLiteral("cbProjectChange"), QStringLiteral("RTInfo"),
                                  QStringLiteral("Ausgewähltes Projekt:"))
              : QStringLiteral("Ausgewähltes Projekt:");
    // A two-line tooltip: the heading, then the chosen project's name.
    cbProject->setToolTip(head + QStringLiteral("\n") + cbProject->currentText());
  } else {
    cbProject->setToolTip(QString());
  }
  // OK is possible only while a row is chosen, so ChosenId after OK is not -1 from an empty
  // choice.
  btnOK->setEnabled(chosen);
}
