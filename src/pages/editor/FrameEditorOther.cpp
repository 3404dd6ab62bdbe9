/*
 * Builds the tab's controls in a scrolling body and keeps the user's edits apart from values
 * written by code. Setters write both the control and a private copy, while getters read the
 * control, so they return what the user changed since. Each user action (typing, clicking a box,
 * stepping a spin box) goes through changed(), which sets the modified flag and raises OnChanged.
 * Writes by code stay silent: setText and setChecked fire neither textEdited nor clicked, and spin
 * boxes are set inside setSpin, whose m_writing flag makes the valueChanged handler skip
 * changed().
 */
#include "FrameEditorOther.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "HptMod.h"

namespace {

// A limit of 0 (no limit) shows on grey.
void paintLimit(QSpinBox* spin) {
  // Grey marks the value 0, and since spinRow limits every box to 0..255, no other value is grey;
  // any other value takes the style's standard base colour back, so leaving 0 undoes the grey.
  QPalette p = spin->palette();
  p.setColor(QPalette::Base, spin->value() <= 0 ? QColor(0xc0, 0xc0, 0xc0)
                                                : spin->style()->standardPalette().color(QPalette::Base));
  spin->setPalette(p);
}

}  // namespace

// Builds the groups from top to bottom: remark, domain endings, rules, description limits, keyword
// limits and help; the final stretch keeps them at the top of the scroll area.
TFrameTabEditorOther::TFrameTabEditorOther(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabEditorOther"));
  // Taller than an 800 x 600 screen leaves room for below the editor's bars.
  auto* layout = new QVBoxLayout(EditorScrollBody(this));

  auto* groupRemark = EditorNamed(new QGroupBox(QStringLiteral("Bemerkungen"), this), "GroupBoxRemark");
  auto* remarkLayout = new QVBoxLayout(groupRemark);
  EditRemark = EditorNamed(new QLineEdit(groupRemark), "EditRemark", 0);
  remarkLayout->addWidget(EditRemark);
  layout->addWidget(groupRemark);

  auto* groupDomain =
      EditorNamed(new QGroupBox(QStringLiteral("Akzeptierte Domainendungen"), this), "GroupBoxDomain");
  auto* domainLayout = new QVBoxLayout(groupDomain);
  EditDomain = EditorNamed(new QLineEdit(groupDomain), "EditDomain", 0);
  domainLayout->addWidget(EditDomain);
  layout->addWidget(groupDomain);

  auto* groupRules = EditorNamed(new QGroupBox(QStringLiteral("Regeln:"), this), "GroupBoxRules");
  auto* rules = new QVBoxLayout(groupRules);
  CheckBoxMultiEntry = EditorNamed(new QCheckBox(QStringLiteral("Mehrfacheintrag zulässig"), groupRules),
                                   "CheckBoxMultiEntry");
  rules->addWidget(CheckBoxMultiEntry);
  auto* line = new QFrame(groupRules);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  rules->addWidget(line);
  CheckBoxOnlySex =
      EditorNamed(new QCheckBox(QStringLiteral("Akzeptiert ausschließlich Erotikinhalte"), groupRules),
                  "CheckBoxOnlySex");
  CheckBoxNoSex = EditorNamed(new QCheckBox(QStringLiteral("Akzeptiert keine Erotikinhalte"), groupRules),
                              "CheckBoxNoSex");
  CheckBoxOnlyCom =
      EditorNamed(new QCheckBox(QStringLiteral("Akzeptiert ausschließlich kommerzielle Inhalte"), groupRules),
                  "CheckBoxOnlyCom");
  CheckBoxNoCom = EditorNamed(
      new QCheckBox(QStringLiteral("Akzeptiert keine kommerzielle Inhalte"), groupRules), "CheckBoxNoCom");
  for (QCheckBox* b : {CheckBoxOnlySex, CheckBoxNoSex, CheckBoxOnlyCom, CheckBoxNoCom}) rules->addWidget(b);
  layout->addWidget(groupRules);

  // Puts a caption in column 0 and a spin box in column 1 of the given row and returns the box;
  // every limit ranges from 0 to 255, with 0 meaning no limit.
  auto spinRow = [](QGridLayout* grid, int row, QWidget* parent, const QString& caption,
                    const char* labelName, const char* spinName) {
    grid->addWidget(EditorNamed(new QLabel(caption, parent), labelName), row, 0);
    auto* spin = EditorNamed(new QSpinBox(parent), spinName, 0);
    spin->setRange(0, 255);
    grid->addWidget(spin, row, 1);
    return spin;
  };
  auto* groupDes =
      EditorNamed(new QGroupBox(QStringLiteral("Maximale Feldlängen Beschreibung:"), this), "GroupBoxDes");
  auto* desGrid = new QGridLayout(groupDes);
  SpinEditDesWords = spinRow(desGrid, 0, groupDes, QStringLiteral("Maximale Anzahl Wörter:"), "LabelDesWords",
                             "SpinEditDesWords");
  SpinEditDesChars = spinRow(desGrid, 1, groupDes, QStringLiteral("Maximale Anzahl Zeichen:"),
                             "LabelDesChars", "SpinEditDesChars");
  layout->addWidget(groupDes);
  auto* groupKey =
      EditorNamed(new QGroupBox(QStringLiteral("Maximale Feldlängen Schlüsselworte:"), this), "GroupBoxKey");
  auto* keyGrid = new QGridLayout(groupKey);
  SpinEditKeyWords = spinRow(keyGrid, 0, groupKey, QStringLiteral("Maximale Anzahl Wörter:"), "LabelKeyWords",
                             "SpinEditKeyWords");
  SpinEditKeyChars = spinRow(keyGrid, 1, groupKey, QStringLiteral("Maximale Anzahl Zeichen:"),
                             "LabelKeyChars", "SpinEditKeyChars");
  CheckBoxKeywordsComma = EditorNamed(
      new QCheckBox(QStringLiteral("Schlüsselworte mit Komma getrennt"), groupKey), "CheckBoxKeywordsComma");
  keyGrid->addWidget(CheckBoxKeywordsComma, 2, 0, 1, 2);
  layout->addWidget(groupKey);

  ButtonHelp = AddEditorHelpGroup(this, layout,
                                  QStringLiteral("Geben Sie weitere Eigenschaften der Suchmaschine an."));
  layout->addStretch(1);

  // textEdited fires only for the user's typing and not for setText, so SetRemark and SetDomain
  // never mark the tab modified.
  connect(EditRemark, &QLineEdit::textEdited, this, [this] { changed(); });
  connect(EditDomain, &QLineEdit::textEdited, this, [this] { changed(); });
  connect(CheckBoxMultiEntry, &QCheckBox::clicked, this, [this] { changed(); });
  // "Only" and "no" of one pair exclude each other; both may be clear.
  auto pair = [this](QCheckBox* box, QCheckBox* other) {
    // clicked comes only from the user, and setChecked on the partner emits no clicked, so
    // clearing the partner does not run its own handler. Example: "only" is checked and the user
    // ticks "no"; "only" is cleared and SexType then returns "N".
    connect(box, &QCheckBox::clicked, this, [this, other](bool checked) {
      if (checked) other->setChecked(false);
      changed();
    });
  };
  pair(CheckBoxOnlySex, CheckBoxNoSex);
  pair(CheckBoxNoSex, CheckBoxOnlySex);
  pair(CheckBoxOnlyCom, CheckBoxNoCom);
  pair(CheckBoxNoCom, CheckBoxOnlyCom);
  for (QSpinBox* spin : {SpinEditDesWords, SpinEditDesChars, SpinEditKeyWords, SpinEditKeyChars}) {
    paintLimit(spin);
    connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
      paintLimit(spin);
      // valueChanged also fires for setValue, hence the m_writing check; the colour is repainted
      // in both cases, so values written by code show their grey too.
      if (!m_writing) changed();
    });
  }
  connect(CheckBoxKeywordsComma, &QCheckBox::clicked, this, [this] { changed(); });

  Clear();
  m_modified = false;
}

void TFrameTabEditorOther::changed() {
  m_modified = true;
  if (OnChanged) OnChanged(this);
}

void TFrameTabEditorOther::setSpin(QSpinBox* spin, int value) {
  // Brackets the write so that the valueChanged handler repaints but does not count it as a user
  // change.
  m_writing = true;
  spin->setValue(value);
  m_writing = false;
}

// Reads the control rather than m_remark, so the user's edits count; every getter below works the
// same way.
QString TFrameTabEditorOther::Remark() const {
  return EditRemark->text();
}
void TFrameTabEditorOther::SetRemark(const QString& text) {
  m_remark = text;
  EditRemark->setText(text);
}
QString TFrameTabEditorOther::Domain() const {
  return EditDomain->text();
}
void TFrameTabEditorOther::SetDomain(const QString& text) {
  m_domain = text;
  EditDomain->setText(text);
}
// "Y" when checked, else "N"; SetMultiEntry checks the box only for exactly "Y", so any other
// value reads back as "N".
QString TFrameTabEditorOther::MultiEntry() const {
  return CheckBoxMultiEntry->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
}
void TFrameTabEditorOther::SetMultiEntry(const QString& value) {
  m_multiEntry = value;
  CheckBoxMultiEntry->setChecked(value == u"Y");
}
// "S" for the only box, "N" for the no box, "-" when both are clear; ComType below does the same
// with "C".
QString TFrameTabEditorOther::SexType() const {
  if (CheckBoxOnlySex->isChecked()) return QStringLiteral("S");
  return CheckBoxNoSex->isChecked() ? QStringLiteral("N") : QStringLiteral("-");
}
// Exactly "S" or "N" checks one box and clears the other; any other value, such as "-", clears
// both.
void TFrameTabEditorOther::SetSexType(const QString& value) {
  m_sexType = value;
  CheckBoxOnlySex->setChecked(value == u"S");
  CheckBoxNoSex->setChecked(value == u"N");
}
QString TFrameTabEditorOther::ComType() const {
  if (CheckBoxOnlyCom->isChecked()) return QStringLiteral("C");
  return CheckBoxNoCom->isChecked() ? QStringLiteral("N") : QStringLiteral("-");
}
void TFrameTabEditorOther::SetComType(const QString& value) {
  m_comType = value;
  CheckBoxOnlyCom->setChecked(value == u"C");
  CheckBoxNoCom->setChecked(value == u"N");
}
int TFrameTabEditorOther::MaxDesChars() const {
  return SpinEditDesChars->value();
}
// The copy keeps the value as passed, while the spin box clamps it to 0..255. Example: writing 300
// stores 300 here, but MaxDesChars returns 255.
void TFrameTabEditorOther::SetMaxDesChars(int value) {
  m_maxDesChars = value;
  setSpin(SpinEditDesChars, value);
}
int TFrameTabEditorOther::MaxDesWords() const {
  return SpinEditDesWords->value();
}
void TFrameTabEditorOther::SetMaxDesWords(int value) {
  m_maxDesWords = value;
  setSpin(SpinEditDesWords, value);
}
int TFrameTabEditorOther::MaxKeyChars() const {
  return SpinEditKeyChars->value();
}
void TFrameTabEditorOther::SetMaxKeyChars(int value) {
  m_maxKeyChars = value;
  setSpin(SpinEditKeyChars, value);
}
int TFrameTabEditorOther::MaxKeyWords() const {
  return SpinEditKeyWords->value();
}
void TFrameTabEditorOther::SetMaxKeyWords(int value) {
  m_maxKeyWords = value;
  setSpin(SpinEditKeyWords, value);
}
QString TFrameTabEditorOther::KeywordsCommaSep() const {
  return CheckBoxKeywordsComma->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
}
void TFrameTabEditorOther::SetKeywordsCommaSep(const QString& value) {
  m_keywordsCommaSep = value;
  CheckBoxKeywordsComma->setChecked(value == u"Y");
}

// Writes the defaults through the setters, so the copies match the controls; none of these writes
// raises a change.
void TFrameTabEditorOther::Clear() {
  SetRemark(QString());
  SetDomain(QString());
  SetMultiEntry(QStringLiteral("Y"));
  SetSexType(QStringLiteral("-"));
  SetComType(QStringLiteral("-"));
  SetMaxDesChars(0);
  SetMaxDesWords(0);
  SetMaxKeyChars(0);
  SetMaxKeyWords(0);
  SetKeywordsCommaSep(QStringLiteral("Y"));
}

void TFrameTabEditorOther::GetAllLngText() {
  TranslateEditorWindow(this);
}

TEmbeddedWB* TFrameTabEditorOther::Browser() const {
  return m_browser;
}

void TFrameTabEditorOther::SetBrowser(TEmbeddedWB* browser) {
  m_browser = browser;
}
