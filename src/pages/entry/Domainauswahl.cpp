/*
 * A dialog that chooses the domain code of the language a site is written in: one of six fixed
 * codes as radio buttons, or another code typed into a box of at most three characters. SetDomain
 * checks the matching button or fills the box. EnableControls enables the box and OK according to
 * the choice. ValidDomain accepts a typed code only if Data's CatTbl holds it in CatDom and it is
 * not a generic ending. OK stores the checked fixed code, or the typed text, in m_domain.
 */
#include "Domainauswahl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DataNuva.h"
#include "HtmlHelpAPI.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"

namespace {

template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  w->setProperty("Tag", tag);
  return w;
}

// Window colour while it can be typed in, button face while not.
void paintEdit(QLineEdit* e, bool enabled) {
  QPalette p = e->palette();
  p.setColor(QPalette::Base,
             enabled ? QColor(Qt::white) : e->palette().color(QPalette::Active, QPalette::Button));
  e->setPalette(p);
}

}  // namespace

// The ending is lower-cased before the test, so "COM" and "Com" count as generic as well.
bool IsGenericDomain(const QString& ending) {
  static const QStringList generic{QStringLiteral("com"),    QStringLiteral("net"),  QStringLiteral("org"),
                                   QStringLiteral("gov"),    QStringLiteral("info"), QStringLiteral("biz"),
                                   QStringLiteral("museum"), QStringLiteral("name")};
  return generic.contains(ending.toLower());
}

TfrmDomain::TfrmDomain(QWidget* parent)
    : QDialog(parent ? parent : MainForm(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmDomain"));
  setProperty("Tag", 1);
  setWindowTitle(QString::fromUtf8("Sprachfilter der Domain auswählen"));
  setModal(true);

  GroupBox1 = tagged(new QGroupBox(QStringLiteral(" Sprachfilter: "), this), "GroupBox1", 1);
  Label1 = tagged(
      new QLabel(QString::fromUtf8("Wählen Sie hier die Domain der Sprache, in der Ihre Seite verfaßt ist:"),
                 GroupBox1),
      "Label1", 1);
  Label1->setWordWrap(true);
  rbDE = tagged(new QRadioButton(QStringLiteral("DE"), GroupBox1), "rbDE", 1);
  rbAT = tagged(new QRadioButton(QStringLiteral("AT"), GroupBox1), "rbAT", 1);
  rbCH = tagged(new QRadioButton(QStringLiteral("CH"), GroupBox1), "rbCH", 1);
  rbUK = tagged(new QRadioButton(QStringLiteral("UK"), GroupBox1), "rbUK", 1);
  rbFR = tagged(new QRadioButton(QStringLiteral("FR"), GroupBox1), "rbFR", 1);
  rbUS = tagged(new QRadioButton(QStringLiteral("US"), GroupBox1), "rbUS", 1);
  rbOther = tagged(new QRadioButton(QStringLiteral("Andere:"), GroupBox1), "rbOther", 1);
  edtOther = tagged(new QLineEdit(GroupBox1), "edtOther", 0);
  // Codes longer than three characters cannot be typed.
  edtOther->setMaxLength(3);
  edtOther->setMaximumWidth(60);
  // DE is checked by default, so OK has a valid choice even before SetDomain is called.
  rbDE->setChecked(true);
  btnOK = tagged(new QPushButton(QStringLiteral("   &OK"), this), "btnOK", 1);
  btnOK->setDefault(true);
  btnCancel = tagged(new QPushButton(QStringLiteral(" &Abbrechen"), this), "btnCancel", 1);
  btnHelp = tagged(new QPushButton(QStringLiteral(" &Hilfe"), this), "btnHelp", 1);

  auto* grid = new QGridLayout;
  QRadioButton* fixed[6] = {rbDE, rbAT, rbCH, rbUK, rbFR, rbUS};
  // Six buttons in three rows and two columns: i % 3 gives the row and i / 3 the column, so DE, AT
  // and CH form column 0 and UK, FR and US column 1.
  for (int i = 0; i < 6; ++i) grid->addWidget(fixed[i], i % 3, i / 3);
  auto* other = new QHBoxLayout;
  other->addWidget(rbOther);
  other->addWidget(edtOther);
  other->addStretch();
  auto* inGroup = new QVBoxLayout(GroupBox1);
  inGroup->addWidget(Label1);
  inGroup->addLayout(grid);
  inGroup->addLayout(other);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* all = new QVBoxLayout(this);
  all->addWidget(GroupBox1);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox1->setMinimumWidth(300);

  // Each radio click re-evaluates the box and OK; typing in the box only re-checks OK.
  for (QRadioButton* b : {rbDE, rbAT, rbCH, rbUK, rbFR, rbUS, rbOther})
    connect(b, &QRadioButton::clicked, this, [this] { EnableControls(); });
  connect(edtOther, &QLineEdit::textChanged, this, [this] { btnOK->setEnabled(ValidDomain()); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  // Cancel rejects directly, so m_domain keeps what SetDomain last stored.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

  nuvamain::TranslateWindow(this);
  EnableControls();
}

void TfrmDomain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnMainForm(this);
}

void TfrmDomain::SetDomain(const QString& domain) {
  // The code is stored upper-cased, so "de" checks DE. Any code not among the six checks rbOther
  // and shows the code in the box.
  m_domain = domain.toUpper();
  const std::pair<const char*, QRadioButton*> fixed[] = {{"DE", rbDE}, {"AT", rbAT}, {"CH", rbCH},
                                                         {"FR", rbFR}, {"UK", rbUK}, {"US", rbUS}};
  bool done = false;
  for (const auto& [code, button] : fixed) {
    if (m_domain == QLatin1String(code)) {
      button->setChecked(true);
      done = true;
      break;
    }
  }
  if (!done) {
    rbOther->setChecked(true);
    edtOther->setText(m_domain);
  }
  EnableControls();
}

void TfrmDomain::EnableControls() {
  if (rbOther->isChecked()) {
    edtOther->setEnabled(true);
    paintEdit(edtOther, true);
    // With rbOther checked, OK is enabled only for a valid typed code; any fixed code always
    // allows OK.
    btnOK->setEnabled(ValidDomain());
  } else {
    btnOK->setEnabled(true);
    edtOther->setEnabled(false);
    paintEdit(edtOther, false);
  }
}

bool TfrmDomain::ValidDomain() const {
  const QString text = edtOther->text();
  // Blank text fails at once. The table is opened if it is closed, and the lookup ignores case, so
  // "it" finds "IT". A code found in CatDom is still refused if it is generic, such as "com".
  if (text.trimmed().isEmpty()) return false;
  if (!Data || !Data->CatTbl) return false;
  TdbTable* cat = Data->CatTbl;
  if (!cat->active()) cat->open();
  TdbLocateOptions caseBlind;
  caseBlind.caseInsensitive = true;
  // The text as typed: a code with blanks around it is no code.
  if (!cat->locate(QStringLiteral("CatDom"), {text}, caseBlind)) return false;
  return !IsGenericDomain(text);
}

void TfrmDomain::btnOKClick() {
  const std::pair<QRadioButton*, const char*> fixed[] = {{rbDE, "DE"}, {rbAT, "AT"}, {rbCH, "CH"},
                                                         {rbFR, "FR"}, {rbUK, "UK"}, {rbUS, "US"}};
  // The typed text is the default and is replaced by the code of the checked fixed button. The
  // buttons share one parent and exclude each other, so at most one matches. Typed text is kept as
  // typed: "it" stays "it".
  m_domain = edtOther->text();
  for (const auto& [button, code] : fixed)
    if (button->isChecked()) m_domain = QString::fromLatin1(code);
  accept();
}

void TfrmDomain::btnHelpClick() {
  // Opens the help page of this dialog.
  ShowHelpTopic(QStringLiteral("HTML\\Schnelleinstieg\\Domainauswahl.html"));
}
