#include "PrjData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

#include "Category.h"
#include "CtrLngSel.h"
#include "DialogService.h"
#include "Domainauswahl.h"
#include "ExceptionGuard.h"
#include "FocusKeys.h"
#include "HptMod.h"
#include "Keywords.h"
#include "MainResources.h"
#include "MainUtils.h"
#include "MetaFunc.h"
#include "MiscNuvaUtils.h"
#include "ProgramFolder.h"
#include "RadioGroup.h"
#include "SaveSettings.h"
#include "TdbTable.h"
#include "exportAscii.h"

TfrmEintragsdaten* frmEintragsdaten = nullptr;

namespace {

const QString kOwner = QStringLiteral("frmEintragsdaten");
// At most this many characters in the short description.
const int kCommentMax = 80;
// The project file import's domain when a text names none it knows.
const int kDefaultDomainId = 4000;

template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  w->setProperty("Tag", tag);
  return w;
}

QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}

void setBase(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, color);
  w->setPalette(p);
}

QColor buttonFace(QWidget* w) {
  return w->palette().color(QPalette::Active, QPalette::Button);
}

// The category whose CatDom is the text (without regard to case); the text
// must be a domain code, never empty.
bool categoryHasDomain(const QString& code) {
  if (code.isEmpty() || !Data || !Data->CatTbl) return false;
  TdbTable* cat = Data->CatTbl;
  if (!cat->active()) cat->open();
  TdbLocateOptions o;
  o.caseInsensitive = true;
  return cat->locate(QStringLiteral("CatDom"), {code}, o);
}

// Typing (and pasting) stops at a number of characters; a longer text set by
// the program (a stored one) stays whole and may still be shortened.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int max) : QValidator(edit), m_max(max) {
    // The length before a change: the edit has the changed text already
    // while it is validated.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_length = t.size(); });
  }
  State validate(QString& input, int&) const override {
    return input.size() > m_max && input.size() > m_length ? Invalid : Acceptable;
  }

 private:
  int m_max;
  qsizetype m_length = 0;
};

// Resets a flag when it goes out of scope, also on an exception.
class Raise {
 public:
  explicit Raise(bool& flag) : m_flag(flag) { m_flag = false; }
  ~Raise() { m_flag = true; }

 private:
  bool& m_flag;
};

}  // namespace

// ---------------------------------------------------------------- creation

TfrmEintragsdaten::TfrmEintragsdaten(QWidget* parent) : QWidget(parent) {
  setObjectName(kOwner);
  setProperty("Tag", 1);
  BuildControls();
  FormCreate();
  frmEintragsdaten = this;
}

TfrmEintragsdaten::~TfrmEintragsdaten() {
  if (frmEintragsdaten == this) frmEintragsdaten = nullptr;
  if (m_waitCursor) QApplication::restoreOverrideCursor();
  for (TdbTable* t : {CatCtrSelTbl, CatLngSelTbl}) {
    if (!t) continue;
    t->disconnect(this);
    t->setFiltered(false);
    t->close();
  }
}

void TfrmEintragsdaten::BuildControls() {
  ScrollBox = tagged(new QScrollArea(this), "ScrollBox", 0);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setWidgetResizable(true);
  Panel = tagged(new QWidget, "Panel", 0);
  ScrollBox->setWidget(Panel);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(ScrollBox);

  auto label = [this](const char* name, const QString& caption) {
    return tagged(new QLabel(caption, Panel), name, 1);
  };
  auto edit = [this](const char* name) {
    auto* e = tagged(new QLineEdit(Panel), name, 0);
    connect(e, &QLineEdit::textChanged, this, [this] { DbEditNameChange(); });
    return e;
  };
  auto dots = [this](const char* name) {
    auto* b = tagged(new QToolButton(Panel), name, 0);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  auto readOnly = [](QLineEdit* e) {
    e->setReadOnly(true);
    return e;
  };

  // Created in tab order: the address and contact on the left, the postal
  // data on the right, the texts below.
  lblUrl = label("lblUrl", QStringLiteral("Url:"));
  edtUrl = edit("edtUrl");
  edtUrlButton = tagged(new QToolButton(Panel), "edtUrlButton", 0);
  edtUrlButton->setIcon(QIcon(MainPicture(QStringLiteral("homepage.png"))));
  edtUrlButton->setFocusPolicy(Qt::NoFocus);
  lblDomain = label("lblDomain", QStringLiteral("Domain:"));
  edtDomain = edit("edtDomain");
  edtDomain->setMaximumWidth(90);
  edtDomainButton = dots("edtDomainButton");
  lblTitle = label("lblTitle", QStringLiteral("Titel:"));
  DbEditTITLE = edit("DbEditTITLE");
  lblEmail = label("lblEmail", QStringLiteral("eMail:"));
  DbEditEMAIL = edit("DbEditEMAIL");
  cbSpamMail = tagged(new QCheckBox(QStringLiteral("Werbefilter - eMail verwenden"), Panel), "cbSpamMail", 1);
  AdrRbg = tagged(new TRadioGroup(QStringLiteral("Anrede:"), Panel), "AdrRbg", 1);
  AdrRbg->setColumns(3);
  AdrRbg->setItems({QStringLiteral("Herr"), QStringLiteral("Frau"), QStringLiteral("Firma")});
  lblSurname = label("lblSurname", QStringLiteral("Vorname:"));
  DbEditSurname = edit("DbEditSurname");
  lblName = label("lblName", QStringLiteral("Name:"));
  DbEditName = edit("DbEditName");
  lblCompany = label("lblCompany", QStringLiteral("Firma:"));
  DbEditCompany = edit("DbEditCompany");
  lblUsername = label("lblUsername", QStringLiteral("Benutzername:"));
  DbEditUsername = edit("DbEditUsername");
  lblPassword = label("lblPassword", QString::fromUtf8("Paßwort:"));
  DbEditPassword = edit("DbEditPassword");
  DbEditPassword->setEchoMode(QLineEdit::Password);

  lblStreet = label("lblStreet", QString::fromUtf8("Straße:"));
  DbEditStreet = edit("DbEditStreet");
  lblZIP = label("lblZIP", QStringLiteral("PLZ:"));
  DbEditZIP = edit("DbEditZIP");
  DbEditZIP->setMaxLength(10);  // the size of the stored field
  lblCity = label("lblCity", QStringLiteral("Ort:"));
  DbEditCity = edit("DbEditCity");
  lblState = label("lblState", QStringLiteral("Bundesland:"));
  DbEditState = readOnly(edit("DbEditState"));
  BldSelBtn = dots("BldSelBtn");
  lblCountry = label("lblCountry", QStringLiteral("Land:"));
  DbeditCountry = readOnly(tagged(new QLineEdit(Panel), "DbeditCountry", 0));
  CtrSelBtn = dots("CtrSelBtn");
  lblLanguage = label("lblLanguage", QStringLiteral("Sprache:"));
  DbEditLanguage = readOnly(tagged(new QLineEdit(Panel), "DbEditLanguage", 0));
  LngSelBtn = dots("LngSelBtn");
  lblTelephone = label("lblTelephone", QStringLiteral("Telefon:"));
  DbEditTelephone = edit("DbEditTelephone");
  lblFax = label("lblFax", QStringLiteral("FAX:"));
  DbEditFax = edit("DbEditFax");
  lblHandy = label("lblHandy", QStringLiteral("Cell phone:"));
  DbEditHandy = edit("DbEditHandy");
  TypRbg = tagged(new TRadioGroup(QStringLiteral("Typ der Homepage:"), Panel), "TypRbg", 1);
  TypRbg->setColumns(2);
  TypRbg->setItems({QStringLiteral("Privat"), QStringLiteral("Kommerziell")});

  lblDescription = label("lblDescription", QStringLiteral("Beschreibung (max.200 Zeichen):"));
  DbEditDescription = tagged(new QPlainTextEdit(Panel), "DbEditDescription", 0);
  DbEditDescription->setTabChangesFocus(true);
  DbEditDescription->setFixedHeight(52);
  lblComment = label("lblComment", QStringLiteral("Kurzbeschreibung (max. 80 Zeichen):"));
  DbEditComment = edit("DbEditComment");
  lblKeywords = label("lblKeywords", QString::fromUtf8("Schlüsselworte:"));
  edtKeywords = readOnly(edit("edtKeywords"));
  edtKeywordsButton = dots("edtKeywordsButton");
  lblCategory = label("lblCategory", QStringLiteral("Kategorie:"));
  edtCategory = readOnly(edit("edtCategory"));
  edtCategoryButton = dots("edtCategoryButton");

  for (QLabel* l :
       {lblUrl, lblDomain, lblTitle, lblEmail, lblSurname, lblName, lblCompany, lblUsername, lblPassword,
        lblStreet, lblZIP, lblCity, lblState, lblCountry, lblLanguage, lblTelephone, lblFax, lblHandy})
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const std::pair<QLabel*, QWidget*> buddies[] = {{lblUrl, edtUrl},
                                                  {lblDomain, edtDomain},
                                                  {lblTitle, DbEditTITLE},
                                                  {lblEmail, DbEditEMAIL},
                                                  {lblSurname, DbEditSurname},
                                                  {lblName, DbEditName},
                                                  {lblCompany, DbEditCompany},
                                                  {lblUsername, DbEditUsername},
                                                  {lblPassword, DbEditPassword},
                                                  {lblStreet, DbEditStreet},
                                                  {lblZIP, DbEditZIP},
                                                  {lblCity, DbEditCity},
                                                  {lblTelephone, DbEditTelephone},
                                                  {lblFax, DbEditFax},
                                                  {lblHandy, DbEditHandy},
                                                  {lblDescription, DbEditDescription},
                                                  {lblComment, DbEditComment}};
  for (const auto& [l, w] : buddies) l->setBuddy(w);

  auto withButton = [](QWidget* field, QWidget* button) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
  };

  auto* left = new QGridLayout;
  left->setVerticalSpacing(4);
  int r = 0;
  left->addWidget(lblUrl, r, 0);
  left->addLayout(withButton(edtUrl, edtUrlButton), r++, 1);
  left->addWidget(lblDomain, r, 0);
  auto* domainRow = new QHBoxLayout;
  domainRow->setSpacing(2);
  domainRow->addWidget(edtDomain);
  domainRow->addWidget(edtDomainButton);
  domainRow->addStretch();
  left->addLayout(domainRow, r++, 1);
  left->addWidget(lblTitle, r, 0);
  left->addWidget(DbEditTITLE, r++, 1);
  left->addWidget(lblEmail, r, 0);
  left->addWidget(DbEditEMAIL, r++, 1);
  left->addWidget(cbSpamMail, r++, 1);
  left->addWidget(AdrRbg, r++, 0, 1, 2);
  left->addWidget(lblSurname, r, 0);
  left->addWidget(DbEditSurname, r++, 1);
  left->addWidget(lblName, r, 0);
  left->addWidget(DbEditName, r++, 1);
  left->addWidget(lblCompany, r, 0);
  left->addWidget(DbEditCompany, r++, 1);
  left->addWidget(lblUsername, r, 0);
  left->addWidget(DbEditUsername, r++, 1);
  left->addWidget(lblPassword, r, 0);
  left->addWidget(DbEditPassword, r++, 1);
  left->setRowStretch(r, 1);
  left->setColumnStretch(1, 1);

  auto* right = new QGridLayout;
  right->setVerticalSpacing(4);
  r = 0;
  right->addWidget(lblStreet, r, 0);
  right->addWidget(DbEditStreet, r++, 1);
  right->addWidget(lblZIP, r, 0);
  right->addWidget(DbEditZIP, r++, 1);
  right->addWidget(lblCity, r, 0);
  right->addWidget(DbEditCity, r++, 1);
  right->addWidget(lblState, r, 0);
  right->addLayout(withButton(DbEditState, BldSelBtn), r++, 1);
  right->addWidget(lblCountry, r, 0);
  right->addLayout(withButton(DbeditCountry, CtrSelBtn), r++, 1);
  right->addWidget(lblLanguage, r, 0);
  right->addLayout(withButton(DbEditLanguage, LngSelBtn), r++, 1);
  right->addWidget(lblTelephone, r, 0);
  right->addWidget(DbEditTelephone, r++, 1);
  right->addWidget(lblFax, r, 0);
  right->addWidget(DbEditFax, r++, 1);
  right->addWidget(lblHandy, r, 0);
  right->addWidget(DbEditHandy, r++, 1);
  right->addWidget(TypRbg, r++, 0, 1, 2);
  right->setRowStretch(r, 1);
  right->setColumnStretch(1, 1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addSpacing(16);
  columns->addLayout(right, 1);

  auto* bottom = new QGridLayout;
  bottom->setVerticalSpacing(4);
  r = 0;
  bottom->addWidget(lblDescription, r++, 0, 1, 2);
  bottom->addWidget(DbEditDescription, r++, 0, 1, 2);
  bottom->addWidget(lblComment, r++, 0, 1, 2);
  bottom->addWidget(DbEditComment, r++, 0, 1, 2);
  bottom->addWidget(lblKeywords, r, 0);
  bottom->addLayout(withButton(edtKeywords, edtKeywordsButton), r++, 1);
  bottom->addWidget(lblCategory, r, 0);
  bottom->addLayout(withButton(edtCategory, edtCategoryButton), r++, 1);
  bottom->setColumnStretch(1, 1);

  auto* all = new QVBoxLayout(Panel);
  all->addLayout(columns);
  all->addLayout(bottom);
  all->addStretch();

  // The page's menu, merged into the main menu while page 0 is shown.
  MenuPrjData = tagged(new QMenu(QStringLiteral("Eintragsdaten"), this), "MenuPrjData", 1);
  MenuPrjData->setProperty("GroupIndex", 1);
  Domainauswahl1 = tagged(MenuPrjData->addAction(QStringLiteral("Domainauswahl..")), "Domainauswahl1", 1);
  Schluesselworte1 =
      tagged(MenuPrjData->addAction(QString::fromUtf8("Schlüsselworte..")), "Schluesselworte1", 1);
  Kategorie1 = tagged(MenuPrjData->addAction(QStringLiteral("Kategorie..")), "Kategorie1", 1);

  // The import's tool bar, docked into the main window.
  metaToolbar = tagged(new QToolBar(QStringLiteral("Meta-Tag Import"), this), "metaToolbar", 1);
  metaToolbar->setAllowedAreas(Qt::TopToolBarArea);
  PopupMetaImport = tagged(new QMenu(this), "PopupMetaImport", 0);
  Lokal1 = tagged(PopupMetaImport->addAction(QStringLiteral("Lokal")), "Lokal1", 1);
  Internet1 = tagged(PopupMetaImport->addAction(QStringLiteral("Internet")), "Internet1", 1);
  btnMetaImport = tagged(new QToolButton(metaToolbar), "btnMetaImport", 1);
  btnMetaImport->setText(QStringLiteral("Meta-Tag Import"));
  btnMetaImport->setToolButtonStyle(Qt::ToolButtonTextOnly);
  btnMetaImport->setPopupMode(QToolButton::MenuButtonPopup);
  btnMetaImport->setMenu(PopupMetaImport);
  metaToolbar->addWidget(btnMetaImport);

  // Every change of a control reaches DbEditNameChange.
  connect(AdrRbg, &TRadioGroup::itemClicked, this, [this] { DbEditNameChange(); });
  connect(TypRbg, &TRadioGroup::itemClicked, this, [this] { DbEditNameChange(); });
  connect(cbSpamMail, &QCheckBox::toggled, this, [this] { guarded([this] { cbSpamMailClick(); }); });
  connect(DbEditDescription, &QPlainTextEdit::textChanged, this, [this] {
    limitDescription();
    DbEditNameChange();
  });
  DbEditComment->setValidator(new TypingLimit(DbEditComment, kCommentMax));
  connect(edtUrl, &QLineEdit::textChanged, this, [this] {
    if (FTrackEdits) m_urlChanged = true;
  });
  edtUrl->installEventFilter(this);

  auto click = [this](QToolButton* b, void (TfrmEintragsdaten::*handler)()) {
    connect(b, &QToolButton::clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  auto trigger = [this](QAction* a, void (TfrmEintragsdaten::*handler)()) {
    connect(a, &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  click(edtUrlButton, &TfrmEintragsdaten::edtUrlButtonClick);
  click(edtDomainButton, &TfrmEintragsdaten::edtDomainButtonClick);
  click(edtKeywordsButton, &TfrmEintragsdaten::edtKeywordsButtonClick);
  click(edtCategoryButton, &TfrmEintragsdaten::edtCategoryButtonClick);
  click(CtrSelBtn, &TfrmEintragsdaten::CtrSelBtnClick);
  click(LngSelBtn, &TfrmEintragsdaten::LngSelBtnClick);
  click(BldSelBtn, &TfrmEintragsdaten::BldSelBtnClick);
  click(btnMetaImport, &TfrmEintragsdaten::Internet1Click);
  trigger(Domainauswahl1, &TfrmEintragsdaten::edtDomainButtonClick);
  trigger(Schluesselworte1, &TfrmEintragsdaten::edtKeywordsButtonClick);
  trigger(Kategorie1, &TfrmEintragsdaten::edtCategoryButtonClick);
  trigger(Internet1, &TfrmEintragsdaten::Internet1Click);
  trigger(Lokal1, &TfrmEintragsdaten::Lokal1Click);
}

void TfrmEintragsdaten::FormCreate() {
  FTrackEdits = true;
  FMetaImport = new TMetaImport(this);
  FMetaImport->OnBusy = [this](QObject* s) { MetaImportBusy(s); };
  FMetaImport->OnReady = [this](QObject* s) { MetaImportReady(s); };
  FMetaImport->OnTimeout = [this](QObject* s) { MetaImportTimeout(s); };
  FMetaImport->OnError = [this](QObject* s, const QString& m) { MetaImportError(s, m); };
  FMetaImport->OnRedirect = [this](QObject* s, const QString& u, bool& a) { MetaImportRedirect(s, u, a); };
  CatCtrSelTbl = makeLookup("CatCtrSelTbl", QStringLiteral("C"));
  CatLngSelTbl = makeLookup("CatLngSelTbl", QStringLiteral("L"));
  connect(CatCtrSelTbl, &TdbTable::stateChanged, this,
          [this] { lookupStateChanged(CatCtrSelTbl, &m_countryId); });
  connect(CatLngSelTbl, &TdbTable::stateChanged, this,
          [this] { lookupStateChanged(CatLngSelTbl, &m_languageId); });
  connect(CatCtrSelTbl, &TdbTable::dataChanged, this, [this] { showLookups(); });
  connect(CatLngSelTbl, &TdbTable::dataChanged, this, [this] { showLookups(); });
  GetAllLngText();
  cbSpamMail->setEnabled(!eSelMails.isEmpty());
  MarkDomain(false);
}

void TfrmEintragsdaten::GetAllLngText() {
  nuvamain::TranslateWindow(this);
}

QString TfrmEintragsdaten::lng(const QString& key, const QString& kind, const QString& def) {
  return HptDM ? HptDM->GetLngText(this, key, kind, def) : def;
}

TdbTable* TfrmEintragsdaten::makeLookup(const char* name, const QString& type) {
  auto* t = new TdbTable(this);
  t->setObjectName(QString::fromLatin1(name));
  t->setDatabaseName(QStringLiteral("Nuva_TDB"));
  t->setTableName(QStringLiteral("Cat.dat"));
  t->setIndexName(QStringLiteral("CatInd.ind"));
  // The name in the current language (the names table holds up to 100
  // characters; none is cut).
  t->addCalcField(QStringLiteral("Ca2Bez"), TdbFieldType::String, 100);
  t->onCalcFields = [](TdbTable& table) {
    table.fieldByName(QStringLiteral("Ca2Bez"))
        ->setAsString(Data ? Data->CategoryNameById(table.fieldByName(QStringLiteral("CatInd"))->asInteger())
                           : QString());
  };
  t->setFilter(QStringLiteral("(CatTyp = '%1')").arg(type));
  t->setFiltered(true);
  guarded([t] { t->open(); });
  return t;
}

// A cursor opened again (the update centre closes and opens them) comes
// back to the project's row.
void TfrmEintragsdaten::lookupStateChanged(TdbTable* table, int* id) {
  if (table->active() && *id >= 0) {
    const int current = table->isEmpty() ? -1 : table->fieldByName(QStringLiteral("CatInd"))->asInteger();
    if (current != *id && !table->findKey({*id})) *id = -1;
  }
  showLookups();
}

void TfrmEintragsdaten::seekLookup(TdbTable* table, int key, int* id) {
  if (!table->active()) table->open();
  // A key the table lacks leaves no row chosen: the field shows nothing and
  // the check reports it.
  *id = table->findKey({key}) ? key : -1;
}

void TfrmEintragsdaten::showLookups() {
  auto name = [](TdbTable* t, int id) {
    if (id < 0 || !t || !t->active() || t->isEmpty()) return QString();
    if (t->fieldByName(QStringLiteral("CatInd"))->asInteger() != id) return QString();
    return t->fieldByName(QStringLiteral("Ca2Bez"))->asString();
  };
  DbeditCountry->setText(name(CatCtrSelTbl, m_countryId));
  DbEditLanguage->setText(name(CatLngSelTbl, m_languageId));
}

// ---------------------------------------------------------------- showing

void TfrmEintragsdaten::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page shows the stored record again while nothing is changed.
  if (Data && Data->PrjTbl && Data->PrjTbl->active() && !Data->PrjTbl->isEmpty() &&
      !Data->IsProjectModified() && Data->PrjTbl->state() == TdbState::Browse)
    guarded([this] { SetPrjFields(); });
}

bool TfrmEintragsdaten::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtUrl && event->type() == QEvent::FocusOut) guarded([this] { edtUrlExit(); });
  return QWidget::eventFilter(watched, event);
}

bool TfrmEintragsdaten::FormKeyDown(QKeyEvent* key) {
  return HandleFocusKey(this, key);
}

// ---------------------------------------------------------------- record and page

void TfrmEintragsdaten::DbEditNameChange() {
  if (!FTrackEdits || !Data || !Data->PrjTbl) return;
  TdbTable* prj = Data->PrjTbl;
  if (!prj->active() || prj->isEmpty() || prj->state() != TdbState::Browse) return;
  guarded([prj] { prj->edit(); });
}

void TfrmEintragsdaten::SetPrjFields() {
  if (!Data || !Data->PrjTbl) return;
  Raise track(FTrackEdits);
  TdbTable* prj = Data->PrjTbl;
  if (!prj->active()) prj->open();
  const std::pair<QLineEdit*, const char*> edits[] = {
      {DbEditTITLE, "PrjTit"},    {DbEditEMAIL, "PrjEma"},   {DbEditSurname, "PrjFna"},
      {DbEditName, "PrjLna"},     {DbEditCompany, "PrjCom"}, {DbEditUsername, "PrjUna"},
      {DbEditPassword, "PrjUpa"}, {DbEditStreet, "PrjStr"},  {DbEditZIP, "PrjPlz"},
      {DbEditCity, "PrjCty"},     {DbEditState, "PrjBld"},   {DbEditTelephone, "PrjTel"},
      {DbEditFax, "PrjFax"},      {DbEditHandy, "PrjHdy"},   {DbEditComment, "PrjShd"}};
  for (const auto& [e, field] : edits) e->setText(text(prj, field));
  DbEditDescription->setPlainText(text(prj, "PrjDes"));
  seekLookup(CatCtrSelTbl, prj->fieldByName(QStringLiteral("PrjCtr"))->asInteger(), &m_countryId);
  seekLookup(CatLngSelTbl, prj->fieldByName(QStringLiteral("PrjLng"))->asInteger(), &m_languageId);
  showLookups();
}

void TfrmEintragsdaten::LoadPrjSelections() {
  if (!Data || !Data->PrjTbl) return;
  {
    Raise track(FTrackEdits);
    TdbTable* prj = Data->PrjTbl;
    if (!prj->active()) prj->open();
    TdbField* adr = prj->fieldByName(QStringLiteral("PrjAdr"));
    if (!adr->isNull()) AdrRbg->setItemIndex(adr->asInteger() - 1);
    TdbField* typ = prj->fieldByName(QStringLiteral("PrjTyp"));
    if (!typ->isNull()) TypRbg->setItemIndex(typ->asInteger());
    edtUrl->setText(text(prj, "PrjUrl"));
    m_urlChanged = false;
    TdbField* cat = prj->fieldByName(QStringLiteral("PrjCat"));
    FPrjCategory = cat->isNull() ? -1 : cat->asInteger();
    edtCategory->setText(Data->CategoryPath(FPrjCategory));
    const QString domain = text(prj, "DomBez");
    edtDomain->setText(domain);
    // The marking follows the project shown.
    MarkDomain(categoryHasDomain(domain) && !IsGenericDomain(domain));
    edtKeywords->setText(Data->KeywordsText(QStringLiteral(",")));
    for (int k = 0; k < 16; ++k)
      Data->KeywordArray[k] =
          prj->fieldByName(QStringLiteral("PrjK%1").arg(k + 1, 2, 10, QChar(u'0')))->asString();
    Data->ExtraKeywords = text(prj, "PrjKad");
    const bool spam = text(prj, "PrjSpm") == QLatin1String("Y") && !eSelMails.isEmpty();
    {
      const QSignalBlocker block(cbSpamMail);
      cbSpamMail->setChecked(spam);
    }
    applySpamState(spam);
    cbSpamMail->setEnabled(!eSelMails.isEmpty());
  }
  // The focus goes to the address (the control before the domain).
  if (isVisible() && edtUrl->isEnabled()) edtUrl->setFocus();
}

void TfrmEintragsdaten::ClearPrjFields() {
  Raise track(FTrackEdits);
  edtUrl->setText(QStringLiteral("http://"));
  m_urlChanged = false;
  for (QLineEdit* e : {DbEditTITLE, DbEditEMAIL, DbEditSurname, DbEditName, DbEditCompany, DbEditUsername,
                       DbEditPassword, DbEditStreet, DbEditZIP, DbEditCity, DbEditState, DbEditTelephone,
                       DbEditFax, DbEditHandy, DbEditComment, edtKeywords, edtCategory})
    e->clear();
  DbEditDescription->clear();
  {
    const QSignalBlocker block(cbSpamMail);
    cbSpamMail->setChecked(false);
  }
  applySpamState(false);
  AdrRbg->setItemIndex(0);
  edtDomain->clear();
  MarkDomain(false);
}

void TfrmEintragsdaten::SaveEditChanges() {
  if (!Data || !Data->PrjTbl) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TdbTable* prj = Data->PrjTbl;
  if (prj->state() != TdbState::Edit && prj->state() != TdbState::Insert) prj->edit();
  auto set = [prj](const char* field, const QString& value) {
    prj->fieldByName(QString::fromLatin1(field))->setAsString(value);
  };
  auto setInt = [prj](const char* field, int value) {
    prj->fieldByName(QString::fromLatin1(field))->setAsInteger(value);
  };
  set("PrjUrl", edtUrl->text());
  set("PrjTit", DbEditTITLE->text());
  set("PrjEma", DbEditEMAIL->text());
  set("PrjSpm", FSpamFlag);
  setInt("PrjAdr", AdrRbg->itemIndex() + 1);
  set("PrjFna", DbEditSurname->text());
  set("PrjLna", DbEditName->text());
  set("PrjCom", DbEditCompany->text());
  set("PrjUna", DbEditUsername->text());
  set("PrjUpa", DbEditPassword->text());
  set("PrjStr", DbEditStreet->text());
  set("PrjPlz", DbEditZIP->text());
  set("PrjCty", DbEditCity->text());
  set("PrjBld", DbEditState->text());
  set("PrjTel", DbEditTelephone->text());
  set("PrjFax", DbEditFax->text());
  set("PrjHdy", DbEditHandy->text());
  set("PrjDes", DbEditDescription->toPlainText());
  set("PrjShd", DbEditComment->text());
  setInt("PrjTyp", TypRbg->itemIndex());
  setInt("PrjCat", FPrjCategory);
  for (int k = 0; k < 16; ++k)
    prj->fieldByName(QStringLiteral("PrjK%1").arg(k + 1, 2, 10, QChar(u'0')))
        ->setAsString(Data->KeywordArray[k]);
  set("PrjKad", Data->ExtraKeywords);
  // A domain that no country carries is stored as the project file import
  // stores it, never as whatever row the shared cursor stands on.
  const QString domain = edtDomain->text().trimmed();
  setInt("PrjDom", domain.isEmpty() ? kDefaultDomainId : FindDomainId(domain));
  if (m_countryId >= 0) setInt("PrjCtr", m_countryId);
  if (m_languageId >= 0) setInt("PrjLng", m_languageId);
  set("PrjMet", Data->MetaFound ? QStringLiteral("Y") : QStringLiteral("N"));
  prj->post();
  Data->ProjectAfterPost();
}

QSet<int> TfrmEintragsdaten::CheckEntryData() {
  QSet<int> missing;
  const QString url = edtUrl->text();
  const bool scheme = url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
  if (!scheme || !url.contains(u'.')) missing << 0;
  if (DbEditTITLE->text().trimmed().isEmpty()) missing << 2;
  if (!DbEditEMAIL->text().contains(u'@') && FSpamFlag == QLatin1String("N")) missing << 3;
  const int adr = AdrRbg->itemIndex();
  if (adr < 0 || adr > 2) missing << 4;
  if ((adr == 0 || adr == 1) && DbEditName->text().trimmed().isEmpty()) missing << 6;
  if (adr == 2 && DbEditCompany->text().trimmed().isEmpty()) missing << 7;
  // Every country the picker offers (3100 to 4098).
  if (m_countryId < 3100 || m_countryId > 4098) missing << 12;
  if (m_languageId < 5000 || m_languageId > 5999) missing << 13;
  if (FPrjCategory == -1) missing << 24;
  int keywords = 0;
  if (Data)
    for (const QString& k : Data->KeywordArray)
      if (!k.trimmed().isEmpty()) ++keywords;
  if (keywords < 4) missing << 21;
  if (DbEditDescription->toPlainText().trimmed().isEmpty()) missing << 19;
  if (DbEditComment->text().trimmed().isEmpty()) missing << 20;
  return missing;
}

void TfrmEintragsdaten::limitDescription() {
  // Typing stops at the limit; a longer text that came from elsewhere stays.
  const QString now = DbEditDescription->toPlainText();
  const QString before = m_lastDescription;
  if (FTrackEdits && now.size() > DescriptionMax && now.size() > before.size()) {
    QTextCursor c = DbEditDescription->textCursor();
    const int pos = c.position() - static_cast<int>(now.size() - before.size());
    const QSignalBlocker block(DbEditDescription);
    DbEditDescription->setPlainText(before);
    c = DbEditDescription->textCursor();
    c.setPosition(std::clamp(pos, 0, static_cast<int>(before.size())));
    DbEditDescription->setTextCursor(c);
    return;
  }
  m_lastDescription = now;
}

// ---------------------------------------------------------------- domain

QString TfrmEintragsdaten::HostEnding(const QString& url) {
  QString address = url.trimmed();
  if (!address.contains(QLatin1String("://"))) address.prepend(QStringLiteral("http://"));
  QString host = QUrl(address).host();
  if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) host = host.mid(4);
  const qsizetype dot = host.lastIndexOf(u'.');
  return dot < 0 ? QString() : host.mid(dot + 1);
}

void TfrmEintragsdaten::MarkDomain(bool valid) {
  m_domainValid = valid;
  setBase(edtDomain, valid ? QColor(0x9C, 0xE6, 0x9C) : QColor(0xFF, 0xA0, 0xA0));
}

void TfrmEintragsdaten::edtUrlExit() {
  // Only an address that changed gives the domain anew: passing through the
  // field leaves a picked domain alone.
  if (!m_urlChanged) return;
  m_urlChanged = false;
  const QString ending = HostEnding(edtUrl->text());
  if (categoryHasDomain(ending)) {
    edtDomain->setText(ending);
    MarkDomain(!IsGenericDomain(ending));
  } else {
    MarkDomain(false);
  }
}

// ---------------------------------------------------------------- commands

void TfrmEintragsdaten::edtUrlButtonClick() {
  OpenDocument(edtUrl->text());
}

void TfrmEintragsdaten::setFocusedText(QLineEdit* edit, const QString& value) {
  edit->setFocus();
  edit->setText(value);
}

void TfrmEintragsdaten::edtDomainButtonClick() {
  TfrmDomain dlg;
  dlg.SetDomain(edtDomain->text());
  if (dlg.exec() == QDialog::Accepted) {
    edtDomain->setText(dlg.Domain().toLower());
    MarkDomain(true);
  }
  DbEditNameChange();
}

void TfrmEintragsdaten::edtCategoryButtonClick() {
  TfrmCategory dlg;
  // The picker starts on the category the page holds (chosen or stored).
  if (FPrjCategory != -1) dlg.SetCategoryId(FPrjCategory);
  if (dlg.exec() == QDialog::Accepted) {
    FPrjCategory = dlg.CategoryId();
    edtCategory->setText(Data ? Data->CategoryPath(FPrjCategory) : QString());
  }
  DbEditNameChange();
}

void TfrmEintragsdaten::edtKeywordsButtonClick() {
  TfrmKeywords dlg(this);
  dlg.SetTitle(DbEditTITLE->text());
  dlg.SetDescription(DbEditDescription->toPlainText());
  dlg.SetAuthor(Data ? Data->ContactName() : QString());
  dlg.SetLanguage(DbeditCountry->text());
  dlg.SetPageTopic(edtCategory->text());
  dlg.SetUrl(edtUrl->text());
  if (dlg.exec() == QDialog::Accepted) {
    // The line of the keywords the dialog returned, also when it holds none.
    edtKeywords->setText(Data ? Data->KeywordLine.trimmed() : QString());
    if (dlg.Author().contains(u'@') && dlg.Author().contains(u'.')) setFocusedText(DbEditEMAIL, dlg.Author());
    setFocusedText(DbEditTITLE, dlg.Title());
    DbEditDescription->setFocus();
    DbEditDescription->setPlainText(dlg.Description());
    setFocusedText(edtUrl, dlg.Url());
  }
  DbEditNameChange();
}

void TfrmEintragsdaten::pickLookup(QChar kind, TdbTable* table, int* id) {
  {
    TCtrLngFrm picker;
    picker.SetTyp(kind);
    if (*id >= 0) picker.SetTbl(table);
    picker.SetSelMode();
    if (picker.exec() == QDialog::Accepted && picker.CatSelTbl->active() && !picker.CatSelTbl->isEmpty()) {
      const int picked = picker.CatSelTbl->fieldByName(QStringLiteral("CatInd"))->asInteger();
      picker.GetTbl(table);
      if (table->active() && !table->isEmpty() &&
          table->fieldByName(QStringLiteral("CatInd"))->asInteger() == picked)
        *id = picked;
    }
  }
  showLookups();
  DbEditNameChange();
}

void TfrmEintragsdaten::CtrSelBtnClick() {
  pickLookup(u'C', CatCtrSelTbl, &m_countryId);
}

void TfrmEintragsdaten::LngSelBtnClick() {
  pickLookup(u'L', CatLngSelTbl, &m_languageId);
}

void TfrmEintragsdaten::BldSelBtnClick() {
  {
    TCtrLngFrm picker;
    picker.SetTyp(u'R');
    picker.SetSelMode();
    if (picker.exec() == QDialog::Accepted) {
      if (picker.BldOthChb->isChecked())
        DbEditState->setText(picker.dbEditOthState->text());
      else if (picker.CatSelTbl->active() && !picker.CatSelTbl->isEmpty())
        DbEditState->setText(picker.CatSelTbl->fieldByName(QStringLiteral("Ca2Bez"))->asString());
    }
  }
  DbEditNameChange();
}

void TfrmEintragsdaten::applySpamState(bool checked) {
  DbEditEMAIL->setEnabled(!checked);
  setBase(DbEditEMAIL, checked ? buttonFace(DbEditEMAIL) : QColor(Qt::white));
  FSpamFlag = checked ? QStringLiteral("Y") : QStringLiteral("N");
}

void TfrmEintragsdaten::cbSpamMailClick() {
  applySpamState(cbSpamMail->isChecked());
  DbEditNameChange();
}

void TfrmEintragsdaten::RefreshSpamMail() {
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return;
  const bool uses = text(Data->PrjTbl, "PrjSpm") == QLatin1String("Y");
  // A change of the box is a change of the project, as a click is.
  cbSpamMail->setChecked(uses && !eSelMails.isEmpty());
  cbSpamMail->setEnabled(!eSelMails.isEmpty());
}

// ---------------------------------------------------------------- meta import

void TfrmEintragsdaten::Internet1Click() {
  const QString url = edtUrl->text();
  const bool scheme = url.contains(QLatin1String("http://")) || url.contains(QLatin1String("https://"));
  if (!scheme || !url.contains(u'.')) {
    MessageDlg(lng(QStringLiteral("Internet1Click"), QStringLiteral("RTMsgDlg"),
                   QString::fromUtf8("Geben Sie eine gültige Url für den Meta-Tag Import an!")),
               MsgType::Error, MsgButton::Cancel);
    return;
  }
  FMetaImport->Proxy = ProgramSettings.Proxy;
  FMetaImport->ProxyPort = ProgramSettings.Proxyport;
  FMetaImport->ProxyUsername = ProgramSettings.Proxyusername;
  FMetaImport->ProxyPassword = ProgramSettings.Proxypassword;
  FMetaImport->Url = url;
  FMetaImport->ImportFromUrl();
}

void TfrmEintragsdaten::Lokal1Click() {
  FileRequest r;
  r.kind = FileDialogKind::Open;
  r.title = QStringLiteral("Meta-Import");
  r.filter = QStringLiteral("HTML-Dateien (*.HTM,*.HTML)|*.htm;*.html|Alle Dateien|*.*");
  r.defaultExt = QStringLiteral("html");
  r.initialDir = ProgramFolder::path();
  r.mustExist = true;
  QString chosen;
  if (!DialogService::instance().execFile(r, chosen) || chosen.isEmpty()) return;
  FMetaImport->ImportFromFile(chosen);
}

void TfrmEintragsdaten::MetaImportBusy(QObject*) {
  if (!m_waitCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
  }
  btnMetaImport->setEnabled(false);
}

void TfrmEintragsdaten::normalCursor() {
  if (m_waitCursor) {
    QApplication::restoreOverrideCursor();
    m_waitCursor = false;
  }
}

void TfrmEintragsdaten::MetaImportReady(QObject*) {
  normalCursor();
  btnMetaImport->setEnabled(true);
  if (!FMetaImport->Found || !Data) return;
  const TMetaInfo& info = FMetaImport->Info;
  Data->MetaFound = true;
  for (int k = 0; k < 16; ++k) Data->KeywordArray[k] = info.Keywords[k];
  Data->ExtraKeywords = info.MoreKeywords;
  // A page that lacks a description or title leaves the user's.
  if (!info.Description.trimmed().isEmpty()) {
    DbEditDescription->setFocus();
    DbEditDescription->setPlainText(info.Description);
  }
  if (!info.Title.trimmed().isEmpty()) setFocusedText(DbEditTITLE, info.Title);
  QStringList words;
  for (const QString& k : info.Keywords)
    if (!k.trimmed().isEmpty()) words << k;
  QString line = words.join(u',');
  if (!info.MoreKeywords.trimmed().isEmpty())
    line += (line.isEmpty() ? QString() : QStringLiteral(",")) + info.MoreKeywords;
  edtKeywords->setText(line);
}

void TfrmEintragsdaten::MetaImportTimeout(QObject*) {
  normalCursor();
  MetaFunc::ShowTimeoutBox(this);
  btnMetaImport->setEnabled(true);
}

void TfrmEintragsdaten::MetaImportError(QObject*, const QString& msg) {
  normalCursor();
  MetaFunc::ShowErrorBox(this, msg);
  btnMetaImport->setEnabled(true);
}

void TfrmEintragsdaten::MetaImportRedirect(QObject*, const QString& newUrl, bool& abort) {
  abort = MetaFunc::AskRedirect(
      this, newUrl,
      QString::fromUtf8(
          "Es wurde eine automatische Weiterleitung auf \r\n%s\r\ngefunden. Suchmaschinen ignorien "
          "meist die Anmeldung solcher Seiten!\r\nMöchten Sie die Meta-Tags dennoch importieren und "
          "die neue Url übernehmen?"));
  if (!abort) setFocusedText(edtUrl, newUrl);
}

// ---------------------------------------------------------------- link
