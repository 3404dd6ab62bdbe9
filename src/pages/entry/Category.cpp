/*
 * A dialog that picks a category from Data's two-level tree of type "K" categories: main
 * categories in one radio group, the details of the chosen main category in the other.
 * SetCategoryId, called before showing, selects the stored main category and detail; a click on a
 * main category sets FMainCategory and refills the details; OK turns the selection back into an id
 * in m_categoryId. Names are shown with "&" doubled and turned back into the stored form before
 * each lookup by name. Without Data both lists stay empty, and OK and Cancel both give -1.
 */
#include "Category.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DataNuva.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "RadioGroup.h"

namespace {

// Every Data lookup passes this type, so only categories of type "K" are listed or found.
const QString kType = QStringLiteral("K");

template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  w->setProperty("Tag", tag);
  return w;
}

// Level 0 with parent -1 lists the main categories; level 1 with a main id lists that category's
// details. Names arrive in stored form and are converted to shown form here.
QStringList shownNames(int level, int parent) {
  QStringList names;
  if (Data) Data->ListCategoryNames(level, parent, names, kType);
  for (QString& n : names) n = TfrmCategory::ShownName(n);
  return names;
}

}  // namespace

TfrmCategory::TfrmCategory(QWidget* parent)
    : QDialog(parent ? parent : MainForm(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmCategory"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Kategorieauswahl"));
  setModal(true);

  // The group captions are run-time texts; the items are category names,
  // which the language table does not hold.
  rbCategory = tagged(new TRadioGroup(QStringLiteral("Kategorien: "), this), "rbCategory", 0);
  rbDetails = tagged(new TRadioGroup(QStringLiteral("Details: "), this), "rbDetails", 0);
  btnOK = tagged(new QPushButton(QStringLiteral("   &OK"), this), "btnOK", 1);
  btnOK->setDefault(true);
  btnCancel = tagged(new QPushButton(QStringLiteral(" &Abbrechen"), this), "btnCancel", 1);
  btnHelp = tagged(new QPushButton(QStringLiteral(" &Hilfe"), this), "btnHelp", 1);

  auto* groups = new QHBoxLayout;
  groups->addWidget(rbCategory, 0, Qt::AlignTop);
  groups->addWidget(rbDetails, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* all = new QVBoxLayout(this);
  all->addLayout(groups);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);

  connect(rbCategory, &TRadioGroup::itemClicked, this, [this] { rbCategoryClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

  // Creation.
  FMainCategory = -1;
  const QStringList mains = shownNames(0, -1);
  // More than twelve main categories are split over two columns: 13 names give two columns, 12
  // give one.
  rbCategory->setColumns(mains.size() > 12 ? 2 : 1);
  rbCategory->setItems(mains);
  rbDetails->clearItems();
  // Translation runs after the items are set; the two group titles are then fetched separately as
  // RTCaption texts, with the current title as the fallback.
  nuvamain::TranslateWindow(this);
  if (HptDM) {
    rbCategory->setTitle(HptDM->GetLngText(this, QStringLiteral("rbCategory"), QStringLiteral("RTCaption"),
                                           rbCategory->title()));
    rbDetails->setTitle(HptDM->GetLngText(this, QStringLiteral("rbDetails"), QStringLiteral("RTCaption"),
                                          rbDetails->title()));
  }
  // Keeps the details group at least 220 wide even while it has no items.
  rbDetails->setMinimumWidth(220);
}

QString TfrmCategory::ShownName(const QString& name) {
  QString s = name;
  // "A&B" becomes "A&&B"; StoredName reverses this before a name is looked up.
  return s.replace(QLatin1String("&"), QLatin1String("&&"));
}

QString TfrmCategory::StoredName(const QString& shown) {
  QString s = shown;
  return s.replace(QLatin1String("&&"), QLatin1String("&"));
}

void TfrmCategory::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnMainForm(this);
  // The dialog opens in its list of categories, on the chosen one: the
  // arrow keys choose at once.
  const int chosen = rbCategory->itemIndex();
  // With nothing chosen (index -1) focus goes to the first button; if button gives no widget,
  // focus is left as it is.
  if (QRadioButton* b = rbCategory->button(chosen >= 0 ? chosen : 0)) b->setFocus(Qt::OtherFocusReason);
}

void TfrmCategory::fillDetails() {
  // With no main category the details list is emptied.
  rbDetails->setItems(FMainCategory >= 0 ? shownNames(1, FMainCategory) : QStringList());
}

void TfrmCategory::rbCategoryClick() {
  rbDetails->clearItems();
  // The details are cleared first, so an early return leaves them empty. If nothing is chosen,
  // FMainCategory keeps its old value; a failed lookup sets it below 0, and OK then gives -1.
  if (rbCategory->itemIndex() < 0 || !Data) return;
  FMainCategory = Data->FindCategoryId(0, -1, StoredName(rbCategory->itemText()), kType);
  if (FMainCategory < 0) return;
  fillDetails();
  // The first detail is preselected, so OK straight after a click yields that detail rather than
  // the main category.
  if (rbDetails->count() > 0) rbDetails->setItemIndex(0);
}

void TfrmCategory::SetCategoryId(int id) {
  m_categoryId = id;
  if (!Data) return;
  const QString name = Data->CategoryName(id);
  const int parent = Data->CategoryParent(id);
  // The id counts as a main category only if it has no parent, has a name, and the level-0 lookup
  // of that name returns the same id: id 7 with parent -1 whose name finds 7 is a main category.
  if (parent == -1 && !name.isEmpty() && Data->FindCategoryId(0, -1, name, kType) == id) {
    // A main category: chosen on the left, no detail on the right.
    FMainCategory = id;
    rbCategory->setItemIndex(rbCategory->indexOf(ShownName(name), Qt::CaseInsensitive));
    fillDetails();
    rbDetails->setItemIndex(-1);
    return;
  }
  // Otherwise the id is a detail and its parent becomes the main category. An unknown parent name
  // leaves the left group unselected; the detail is matched by its shown name, case-insensitively.
  FMainCategory = parent;
  const QString parentName = Data->CategoryName(parent);
  rbCategory->setItemIndex(
      parentName.isEmpty() ? -1 : rbCategory->indexOf(ShownName(parentName), Qt::CaseInsensitive));
  fillDetails();
  rbDetails->setItemIndex(rbDetails->indexOf(ShownName(name), Qt::CaseInsensitive));
}

void TfrmCategory::btnOKClick() {
  // A chosen detail is looked up by name under FMainCategory; with no detail the main category
  // itself is the result; with no main category or no Data the result is -1.
  int result = -1;
  if (FMainCategory >= 0 && Data) {
    if (rbDetails->itemIndex() >= 0)
      result = Data->FindCategoryId(1, FMainCategory, StoredName(rbDetails->itemText()), kType);
    else
      result = FMainCategory;
  }
  m_categoryId = result;
  accept();
}

void TfrmCategory::btnCancelClick() {
  // Cancel clears the id, so a caller reading CategoryId afterwards sees -1.
  m_categoryId = -1;
  reject();
}

void TfrmCategory::btnHelpClick() {
  ShowHelpTopic(QStringLiteral("HTML\\Schnelleinstieg\\Kategorieauswahl.html"));
}
