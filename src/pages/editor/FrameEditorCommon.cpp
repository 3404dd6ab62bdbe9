/*
 * Edits an engine's general properties: name, dates, type, filters, homepage URL, submission URL
 * and number of entry pages. Each setter stores its value and writes it to the widget without
 * marking a change. Only user-driven signals (textEdited, clicked, and guarded valueChanged) call
 * changed, which sets m_modified and calls OnChanged. Getters read the widgets back. The type is a
 * single letter whose position in kTypes matches the index of its radio button. The constructor
 * ends with Clear and then resets m_modified.
 */
#include "FrameEditorCommon.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "EnginePictures.h"
#include "HptMod.h"
#include "TdbTypes.h"

namespace {

// The letter at index i belongs to the i-th radio button; for example button 2 yields "L", which
// MachineFilters checks.
const QString kTypes = QStringLiteral("SCLMD");

}  // namespace

QString EditorShortDate(const QDateTime& date) {
  // Drops the time of day; the day and month are padded to two digits, the year to four.
  return date.date().toString(QStringLiteral("dd.MM.yyyy"));
}

bool IsNoDate(const QDateTime& date) {
  // An invalid date, or the zero value of the table date numbering, counts as no date; Clear
  // stores exactly that for the last submission.
  return !date.isValid() || tdbToDateTimeValue(date) == 0.0;
}

TFrameTabEditorCommon::TFrameTabEditorCommon(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabEditorCommon"));
  // Taller than an 800 x 600 screen leaves room for below the editor's bars.
  auto* layout = new QVBoxLayout(EditorScrollBody(this));

  auto* groupName = EditorNamed(new QGroupBox(QStringLiteral("Name"), this), "GroupBoxName");
  auto* nameLayout = new QVBoxLayout(groupName);
  EditMachineName = EditorNamed(new QLineEdit(groupName), "EditMachineName", 0);
  // Names longer than 100 characters are cut by the line edit.
  EditMachineName->setMaxLength(100);
  nameLayout->addWidget(EditMachineName);
  layout->addWidget(groupName);

  auto* groupDate = EditorNamed(new QGroupBox(QStringLiteral("Datum"), this), "GroupBoxDate");
  auto* dateGrid = new QGridLayout(groupDate);
  dateGrid->addWidget(EditorNamed(new QLabel(QStringLiteral("Erstelldatum:"), groupDate), "LabelCreate"), 0,
                      0);
  dateGrid->addWidget(EditorNamed(new QLabel(QStringLiteral("Updatedatum:"), groupDate), "LabelUpdate"), 1,
                      0);
  dateGrid->addWidget(EditorNamed(new QLabel(QStringLiteral("Letzter Eintrag:"), groupDate), "LabelLast"), 2,
                      0);
  LabelCreateDate = EditorNamed(new QLabel(groupDate), "LabelCreateDate", 0);
  LabelUpdateDate = EditorNamed(new QLabel(groupDate), "LabelUpdateDate", 0);
  LabelLastDate = EditorNamed(new QLabel(groupDate), "LabelLastDate", 0);
  dateGrid->addWidget(LabelCreateDate, 0, 1);
  dateGrid->addWidget(LabelUpdateDate, 1, 1);
  dateGrid->addWidget(LabelLastDate, 2, 1);
  ImageMachineType = EditorNamed(new QLabel(groupDate), "ImageMachineType", 0);
  ImageMachineType->setFixedSize(36, 36);
  ImageMachineType->setAlignment(Qt::AlignCenter);
  // The type picture spans all three date rows in a third column.
  dateGrid->addWidget(ImageMachineType, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
  dateGrid->setColumnStretch(1, 1);
  layout->addWidget(groupDate);

  GroupBoxMachineType = new TEditorRadioGroup(
      QStringLiteral(" Typ: "),
      {QStringLiteral("Suchmaschine"), QStringLiteral("Katalog"), QStringLiteral("Linkliste"),
       QStringLiteral("Manuell"), QStringLiteral("Deaktiviert")},
      2, this);
  EditorNamed(GroupBoxMachineType, "GroupBoxMachineType");
  GroupBoxMachineType->setToolTip(QStringLiteral("Typ der Suchmaschine"));
  layout->addWidget(GroupBoxMachineType);

  auto* groupFilter = EditorNamed(new QGroupBox(QStringLiteral("Auswahl:"), this), "GroupBoxFilter");
  auto* filterLayout = new QHBoxLayout(groupFilter);
  CheckBoxTop = EditorNamed(new QCheckBox(QStringLiteral("TOP Suchmaschine"), groupFilter), "CheckBoxTop");
  CheckBoxGerman =
      EditorNamed(new QCheckBox(QStringLiteral("Deutsche Suchmaschine"), groupFilter), "CheckBoxGerman");
  filterLayout->addWidget(CheckBoxTop);
  filterLayout->addWidget(CheckBoxGerman);
  layout->addWidget(groupFilter);

  auto* groupHome = EditorNamed(new QGroupBox(QStringLiteral("Homepage Url"), this), "GroupBoxHomepage");
  auto* homeLayout = new QVBoxLayout(groupHome);
  EditHomepage = EditorNamed(new QLineEdit(groupHome), "EditHomepage", 0);
  homeLayout->addWidget(EditHomepage);
  layout->addWidget(groupHome);

  auto* groupSubmission =
      EditorNamed(new QGroupBox(QStringLiteral("Eintrags Url"), this), "GroupBoxSubmission");
  auto* submissionLayout = new QVBoxLayout(groupSubmission);
  EditSubmission = EditorNamed(new QLineEdit(groupSubmission), "EditSubmission", 2);
  // The trailing action works as a button that fills the field with OriginSubmissionUrl.
  ButtonSubmission =
      EditSubmission->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  ButtonSubmission->setObjectName(QStringLiteral("ButtonSubmission"));
  EditSubmission->setToolTip(QStringLiteral("Klicken Sie hier, um die Url aus dem Browser zu übernehmen"));
  ButtonSubmission->setToolTip(EditSubmission->toolTip());
  submissionLayout->addWidget(EditSubmission);
  layout->addWidget(groupSubmission);

  auto* pages = new QHBoxLayout;
  pages->addWidget(
      EditorNamed(new QLabel(QStringLiteral("Anzahl der Eintragsseiten:"), this), "LabelSiteCount"));
  SpinEditSiteCount = EditorNamed(new QSpinBox(this), "SpinEditSiteCount", 0);
  SpinEditSiteCount->setRange(1, 10);
  SpinEditSiteCount->setValue(1);
  pages->addWidget(SpinEditSiteCount);
  pages->addStretch(1);
  layout->addLayout(pages);

  ButtonHelp =
      AddEditorHelpGroup(this, layout, QStringLiteral("Geben Sie die Eigenschaften der Suchmaschine an."));
  layout->addStretch(1);

  // Only what the user does counts as a change.
  connect(EditMachineName, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Question marks are stripped as they are typed, and the cursor moves back by the number
    // removed before it: "ab?c" with the cursor at 3 becomes "abc" with the cursor at 2. setText
    // does not emit textEdited, so this does not recurse.
    if (text.contains(u'?')) {
      const int cursor = EditMachineName->cursorPosition();
      const int before = static_cast<int>(text.left(cursor).count(u'?'));
      QString cleaned = text;
      cleaned.remove(u'?');
      EditMachineName->setText(cleaned);
      EditMachineName->setCursorPosition(cursor - before);
    }
    changed();
  });
  connect(GroupBoxMachineType, &TEditorRadioGroup::clicked, this, [this](int index) {
    // For an index outside kTypes, mid returns an empty letter; showMachineType then clears the
    // selection.
    SetMachineType(kTypes.mid(index, 1));
    changed();
  });
  connect(CheckBoxTop, &QCheckBox::clicked, this, [this](bool checked) {
    // Checking TOP forces the type S; unchecking it leaves the type as it is.
    if (checked) SetMachineType(QStringLiteral("S"));
    changed();
  });
  connect(CheckBoxGerman, &QCheckBox::clicked, this, [this] { changed(); });
  connect(EditHomepage, &QLineEdit::textEdited, this, [this] { changed(); });
  connect(EditSubmission, &QLineEdit::textEdited, this, [this] { changed(); });
  connect(ButtonSubmission, &QAction::triggered, this, [this] {
    EditSubmission->setText(OriginSubmissionUrl);
    changed();
  });
  connect(SpinEditSiteCount, &QSpinBox::valueChanged, this, [this](int value) {
    // valueChanged also fires for setValue, so SetSiteCount raises m_writing to keep its own write
    // from counting as an edit.
    if (m_writing) return;
    // One page is stored as 0, so 0 and 1 mean the same; SetSiteCount shows 0 as 1.
    m_siteCount = value == 1 ? 0 : value;
    changed();
  });

  // The setters used by Clear never call changed, but the flag is reset anyway so the tab starts
  // unmodified.
  Clear();
  m_modified = false;
}

void TFrameTabEditorCommon::changed() {
  m_modified = true;
  if (OnChanged) OnChanged(this);
}

QString TFrameTabEditorCommon::MachineName() const {
  // Returns the live widget text, which may differ from m_machineName, the last value set from
  // outside.
  return EditMachineName->text();
}

void TFrameTabEditorCommon::SetMachineName(const QString& name) {
  m_machineName = name;
  EditMachineName->setText(name);
}

void TFrameTabEditorCommon::SetCreateDate(const QDateTime& date) {
  m_create = date;
  LabelCreateDate->setText(EditorShortDate(date));
}

void TFrameTabEditorCommon::SetUpdateDate(const QDateTime& date) {
  m_update = date;
  LabelUpdateDate->setText(EditorShortDate(date));
}

void TFrameTabEditorCommon::SetLastSubmissionDate(const QDateTime& date) {
  m_lastSubmission = date;
  // The no-date case shows "--" instead of a date.
  LabelLastDate->setText(IsNoDate(date) ? QStringLiteral("--") : EditorShortDate(date));
}

QString TFrameTabEditorCommon::MachineType() const {
  const int index = GroupBoxMachineType->itemIndex();
  // With no valid radio index, the stored letter is returned even when kTypes lacks it.
  return index >= 0 && index < kTypes.size() ? kTypes.mid(index, 1) : m_machineType;
}

void TFrameTabEditorCommon::SetMachineType(const QString& letter) {
  m_machineType = letter;
  showMachineType();
}

void TFrameTabEditorCommon::showMachineType() {
  // Only a single letter found in kTypes selects a button; anything else gives -1 and clears the
  // selection. That index also picks the picture.
  const int index = m_machineType.size() == 1 ? static_cast<int>(kTypes.indexOf(m_machineType)) : -1;
  GroupBoxMachineType->setItemIndex(index);
  ImageMachineType->setPixmap(EnginePictures::MachineType(index));
}

QString TFrameTabEditorCommon::MachineFilters() const {
  QString letters;
  if (CheckBoxTop->isChecked()) letters += u'T';
  if (CheckBoxGerman->isChecked()) letters += u'G';
  // F is derived from the type and never read from the checkboxes: TOP checked with type L gives
  // "TF". SetMachineFilters keeps other letters only in m_filters.
  if (MachineType() == u"L") letters += u'F';
  return letters;
}

void TFrameTabEditorCommon::SetMachineFilters(const QString& letters) {
  m_filters = letters;
  CheckBoxTop->setChecked(letters.contains(u'T'));
  CheckBoxGerman->setChecked(letters.contains(u'G'));
}

QString TFrameTabEditorCommon::HomepageUrl() const {
  return EditHomepage->text();
}

void TFrameTabEditorCommon::SetHomepageUrl(const QString& url) {
  m_homepage = url;
  EditHomepage->setText(url);
}

QString TFrameTabEditorCommon::SubmissionUrl() const {
  return EditSubmission->text();
}

void TFrameTabEditorCommon::SetSubmissionUrl(const QString& url) {
  m_submission = url;
  EditSubmission->setText(url);
}

void TFrameTabEditorCommon::SetSiteCount(int count) {
  m_siteCount = count;
  m_writing = true;
  // The spin box has no 0, so a stored 0 is shown as 1; m_writing suppresses the valueChanged
  // handler meanwhile.
  SpinEditSiteCount->setValue(count == 0 ? 1 : count);
  m_writing = false;
}

void TFrameTabEditorCommon::Clear() {
  const QDateTime now = QDateTime::currentDateTime();
  SetMachineName(QStringLiteral("<Unbenannt>"));
  SetCreateDate(now);
  SetUpdateDate(now);
  // Value 0 is the no-date value that IsNoDate recognises, so the label shows "--".
  SetLastSubmissionDate(tdbFromDateTimeValue(0));
  SetMachineType(QStringLiteral("S"));
  SetMachineFilters(QString());
  SetHomepageUrl(QString());
  SetSubmissionUrl(QString());
  SetSiteCount(0);
}

void TFrameTabEditorCommon::GetAllLngText() {
  TranslateEditorWindow(this);
}

TEmbeddedWB* TFrameTabEditorCommon::Browser() const {
  return m_browser;
}

void TFrameTabEditorCommon::SetBrowser(TEmbeddedWB* browser) {
  // Only the pointer is kept; nothing in this tab uses it.
  m_browser = browser;
}
