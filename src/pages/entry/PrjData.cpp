// The entry page's controls, its country and language cursors and its
// showing; the record, the check and the commands live in PrjDataRecord.cpp,
// PrjDataCheck.cpp and PrjDataCommands.cpp.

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
#include <QVBoxLayout>
#include <QValidator>

#include "ExceptionGuard.h"
#include "FocusKeys.h"
#include "HptMod.h"
#include "MainResources.h"
#include "MainUtils.h"
#include "MetaFunc.h"
#include "RadioGroup.h"
#include "SaveSettings.h"
#include "TdbTable.h"

namespace {

// The object name the page gives itself in its constructor.
const QString kOwner = QStringLiteral("frmEintragsdaten");
// At most this many characters in the short description.
const int kCommentMax = 80;

// Gives a widget its object name and a Tag property and hands the same pointer back, so creating,
// naming and assigning a control fit into one expression.
template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  w->setProperty("Tag", tag);
  return w;
}

// Typing (and pasting) stops at a number of characters; a longer text set by
// the program (a stored one) stays whole and may still be shortened.
class TypingLimit : public QValidator {
 public:
  // The validator is a child of the edit, so it goes when the edit goes; the connection keeps
  // m_length at the length of the last text the edit held.
  TypingLimit(QLineEdit* edit, int max) : QValidator(edit), m_max(max) {
    // The length before a change: the edit has the changed text already
    // while it is validated.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_length = t.size(); });
  }
  // Rejects only text that is over the limit and also longer than before. With m_max 80: 80
  // characters pass, 81 typed are refused; a stored 95-character text (m_length 95) refuses a 96th
  // character but accepts deleting down to 94.
  State validate(QString& input, int&) const override {
    return input.size() > m_max && input.size() > m_length ? Invalid : Acceptable;
  }

 private:
  int m_max;
  // Zero until the edit first reports a change, so until then only m_max decides.
  qsizetype m_length = 0;
};

}  // namespace

// ---------------------------------------------------------------- creation

TfrmEintragsdaten::TfrmEintragsdaten(QWidget* parent) : QWidget(parent) {
  // The page's object name and Tag are set first; BuildControls must come before FormCreate, which
  // enables cbSpamMail, translates the created controls and wires the import and the lookup
  // cursors to them.
  setObjectName(kOwner);
  setProperty("Tag", 1);
  BuildControls();
  FormCreate();
}

// The override cursor is application-wide, so a wait cursor the page still holds is restored here.
TfrmEintragsdaten::~TfrmEintragsdaten() {
  if (m_waitCursor) QApplication::restoreOverrideCursor();
  for (TdbTable* t : {CatCtrSelTbl, CatLngSelTbl}) {
    if (!t) continue;
    // Disconnected first, so whatever the filter change or the close emits no longer reaches
    // lookupStateChanged or showLookups of a page being destroyed.
    t->disconnect(this);
    t->setFiltered(false);
    t->close();
  }
}

void TfrmEintragsdaten::BuildControls() {
  // Every control lives on Panel inside the scroll area; widgetResizable lets Panel follow the
  // viewport's width and scroll only when it is taller.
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
  // Every line edit made this way reports each text change to DbEditNameChange; DbeditCountry and
  // DbEditLanguage are made without it, so the names showLookups writes into them do not count as
  // edits.
  auto edit = [this](const char* name) {
    auto* e = tagged(new QLineEdit(Panel), name, 0);
    connect(e, &QLineEdit::textChanged, this, [this] { DbEditNameChange(); });
    return e;
  };
  // A picker's button: reached with Tab (Enter or Space opens the picker);
  // Up, Down and Enter go from field to field past it.
  auto dots = [this](const char* name) {
    // TabFocus keeps the button out of click focus; kTabOnly marks it for the page's key handling,
    // which passes over it with Up, Down and Enter.
    auto* b = tagged(new QToolButton(Panel), name, 0);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::TabFocus);
    b->setProperty(kTabOnly, true);
    return b;
  };
  auto readOnly = [](QLineEdit* e) {
    e->setReadOnly(true);
    return e;
  };
  // A field that only a picker fills says how to reach it.
  const auto pickedBy = [](QLineEdit* e, QToolButton* b, const QString& menuEntry) {
    // %1 is the menu entry that opens the same picker, so the hint names both ways to fill the
    // field.
    const QString hint = QString::fromUtf8(
                             "Auswahl mit „...“ (Tabulatortaste, dann Eingabetaste) oder im Menü "
                             "„Eintragsdaten“ > „%1“")
                             .arg(menuEntry);
    e->setToolTip(hint);
    b->setToolTip(hint);
  };

  // Created in tab order: the address and contact on the left, the postal
  // data on the right, the texts below.
  lblUrl = label("lblUrl", QStringLiteral("Url:"));
  edtUrl = edit("edtUrl");
  edtUrlButton = tagged(new QToolButton(Panel), "edtUrlButton", 0);
  edtUrlButton->setIcon(QIcon(MainPicture(QStringLiteral("homepage.png"))));
  // The URL's button takes no focus at all and is skipped by Tab as well.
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
  // Read-only but built with edit(), so the text a picker writes still reaches DbEditNameChange.
  DbEditState = readOnly(edit("DbEditState"));
  BldSelBtn = dots("BldSelBtn");
  lblCountry = label("lblCountry", QStringLiteral("Land:"));
  // Filled only by showLookups from the country cursor's current row.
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

  // The typed length is held by limitDescription against DescriptionMax, not by the edit itself.
  lblDescription = label("lblDescription", QStringLiteral("Beschreibung (max.200 Zeichen):"));
  DbEditDescription = tagged(new QPlainTextEdit(Panel), "DbEditDescription", 0);
  // Tab leaves the field instead of inserting a tab character, keeping the tab order through the
  // page.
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

  // Each read-only field and its picker button get the same tooltip, naming the matching entry of
  // MenuPrjData.
  pickedBy(DbEditState, BldSelBtn, QStringLiteral("Bundesland.."));
  pickedBy(DbeditCountry, CtrSelBtn, QStringLiteral("Land.."));
  pickedBy(DbEditLanguage, LngSelBtn, QStringLiteral("Sprache.."));
  pickedBy(edtKeywords, edtKeywordsButton, QString::fromUtf8("Schlüsselworte.."));
  pickedBy(edtCategory, edtCategoryButton, QStringLiteral("Kategorie.."));
  edtDomainButton->setToolTip(QString::fromUtf8("Sprachfilter der Domain auswählen"));

  // Only the labels beside their fields in the two columns are right-aligned; the labels of the
  // bottom part keep their default.
  for (QLabel* l :
       {lblUrl, lblDomain, lblTitle, lblEmail, lblSurname, lblName, lblCompany, lblUsername, lblPassword,
        lblStreet, lblZIP, lblCity, lblState, lblCountry, lblLanguage, lblTelephone, lblFax, lblHandy})
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The read-only picker fields and the keywords and category fields have no buddy; their labels
  // point nowhere.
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

  // The field takes all spare width (stretch 1) and the button keeps its own size.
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
  // Each label goes to column 0 and its field to column 1 of the same row; r++ on the field moves
  // on to the next row only after both are placed.
  left->addWidget(lblUrl, r, 0);
  left->addLayout(withButton(edtUrl, edtUrlButton), r++, 1);
  left->addWidget(lblDomain, r, 0);
  // The domain edit is only 90 pixels wide; the trailing stretch keeps it and its button at the
  // left instead of spreading them.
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
  // The check box sits under the e-mail field in column 1; the radio group below spans both
  // columns.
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
  // The empty row after the last one takes all spare height, so the rows stay packed at the top.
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

  // Both columns get equal stretch, with 16 pixels between them.
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addSpacing(16);
  columns->addLayout(right, 1);

  auto* bottom = new QGridLayout;
  bottom->setVerticalSpacing(4);
  r = 0;
  // Description and short description span the full width; keywords and category use the
  // label-and-field columns.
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
  // Extra height of the scroll area goes below all controls.
  all->addStretch();

  // The page's menu, merged into the main menu while page 0 is shown.
  MenuPrjData = tagged(new QMenu(QStringLiteral("&Eintragsdaten"), this), "MenuPrjData", 1);
  MenuPrjData->setProperty("GroupIndex", 1);
  Domainauswahl1 = tagged(MenuPrjData->addAction(QStringLiteral("Domainauswahl..")), "Domainauswahl1", 1);
  Schluesselworte1 =
      tagged(MenuPrjData->addAction(QString::fromUtf8("Schlüsselworte..")), "Schluesselworte1", 1);
  Kategorie1 = tagged(MenuPrjData->addAction(QStringLiteral("Kategorie..")), "Kategorie1", 1);
  // Every picker of the page is in the menu.
  Bundesland1 = tagged(MenuPrjData->addAction(QStringLiteral("Bundesland..")), "Bundesland1", 1);
  Land1 = tagged(MenuPrjData->addAction(QStringLiteral("Land..")), "Land1", 1);
  Sprache1 = tagged(MenuPrjData->addAction(QStringLiteral("Sprache..")), "Sprache1", 1);

  // The import's tool bar, docked into the main window.
  metaToolbar = tagged(new QToolBar(QStringLiteral("Meta-Tag Import"), this), "metaToolbar", 1);
  metaToolbar->setAllowedAreas(Qt::TopToolBarArea);
  PopupMetaImport = tagged(new QMenu(this), "PopupMetaImport", 0);
  Lokal1 = tagged(PopupMetaImport->addAction(QStringLiteral("Lokal")), "Lokal1", 1);
  Internet1 = tagged(PopupMetaImport->addAction(QStringLiteral("Internet")), "Internet1", 1);
  btnMetaImport = tagged(new QToolButton(metaToolbar), "btnMetaImport", 1);
  btnMetaImport->setText(QStringLiteral("Meta-Tag Import"));
  btnMetaImport->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A click on the button's main part runs the Internet import (see the click connection below);
  // its arrow opens the menu with the local and the Internet entries.
  btnMetaImport->setPopupMode(QToolButton::MenuButtonPopup);
  btnMetaImport->setMenu(PopupMetaImport);
  metaToolbar->addWidget(btnMetaImport);

  // Every change of a control reaches DbEditNameChange.
  connect(AdrRbg, &TRadioGroup::itemClicked, this, [this] { DbEditNameChange(); });
  connect(TypRbg, &TRadioGroup::itemClicked, this, [this] { DbEditNameChange(); });
  connect(cbSpamMail, &QCheckBox::toggled, this, [this] { guarded([this] { cbSpamMailClick(); }); });
  // limitDescription runs first and may put the previous text back; DbEditNameChange runs after it
  // in both cases, once per change, since the restore itself is done with signals blocked.
  connect(DbEditDescription, &QPlainTextEdit::textChanged, this, [this] {
    limitDescription();
    DbEditNameChange();
  });
  DbEditComment->setValidator(new TypingLimit(DbEditComment, kCommentMax));
  // Only edits while FTrackEdits is set mark the URL as changed; texts the program writes with
  // tracking off do not.
  connect(edtUrl, &QLineEdit::textChanged, this, [this] {
    if (FTrackEdits) m_urlChanged = true;
  });
  // The page watches edtUrl for losing focus, see eventFilter.
  edtUrl->installEventFilter(this);

  // Every button and menu handler runs through guarded; the member pointer lets one lambda serve
  // each handler.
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
  trigger(Bundesland1, &TfrmEintragsdaten::BldSelBtnClick);
  trigger(Land1, &TfrmEintragsdaten::CtrSelBtnClick);
  trigger(Sprache1, &TfrmEintragsdaten::LngSelBtnClick);
  trigger(Internet1, &TfrmEintragsdaten::Internet1Click);
  trigger(Lokal1, &TfrmEintragsdaten::Lokal1Click);
}

void TfrmEintragsdaten::FormCreate() {
  FTrackEdits = true;
  // The import is a child of the page and shares its lifetime; each of its events is forwarded to
  // the page's handler of the same kind.
  FMetaImport = new TMetaImport(this);
  FMetaImport->OnBusy = [this](QObject* s) { MetaImportBusy(s); };
  FMetaImport->OnReady = [this](QObject* s) { MetaImportReady(s); };
  FMetaImport->OnTimeout = [this](QObject* s) { MetaImportTimeout(s); };
  FMetaImport->OnError = [this](QObject* s, const QString& m) { MetaImportError(s, m); };
  FMetaImport->OnRedirect = [this](QObject* s, const QString& u, bool& a) { MetaImportRedirect(s, u, a); };
  // Two filtered views of the same category table: type C rows for countries, type L rows for
  // languages.
  CatCtrSelTbl = makeLookup("CatCtrSelTbl", QStringLiteral("C"));
  CatLngSelTbl = makeLookup("CatLngSelTbl", QStringLiteral("L"));
  // Each cursor's state change passes the id field it serves, so a reopened cursor can seek back
  // to the project's row.
  connect(CatCtrSelTbl, &TdbTable::stateChanged, this,
          [this] { lookupStateChanged(CatCtrSelTbl, &m_countryId); });
  connect(CatLngSelTbl, &TdbTable::stateChanged, this,
          [this] { lookupStateChanged(CatLngSelTbl, &m_languageId); });
  // A data change only redisplays the names; it does not seek.
  connect(CatCtrSelTbl, &TdbTable::dataChanged, this, [this] { showLookups(); });
  connect(CatLngSelTbl, &TdbTable::dataChanged, this, [this] { showLookups(); });
  GetAllLngText();
  // The spam-mail check box is usable only while eSelMails holds something.
  cbSpamMail->setEnabled(!eSelMails.isEmpty());
  MarkDomain(false);
}

void TfrmEintragsdaten::GetAllLngText() {
  nuvamain::TranslateWindow(this);
}

// Without HptDM the built-in default text is used.
QString TfrmEintragsdaten::lng(const QString& key, const QString& kind, const QString& def) {
  return HptDM ? HptDM->GetLngText(this, key, kind, def) : def;
}

// Each lookup cursor carries a calculated field Ca2Bez with the category's name, taken from Data
// by the row's CatInd; with no Data it is empty.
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
  // For type C the filter reads (CatTyp = 'C').
  t->setFilter(QStringLiteral("(CatTyp = '%1')").arg(type));
  t->setFiltered(true);
  // The open runs through guarded like the page's other handlers, and the cursor is returned even
  // if it did not open.
  guarded([t] { t->open(); });
  return t;
}

// A cursor opened again (the update centre closes and opens them) comes
// back to the project's row.
void TfrmEintragsdaten::lookupStateChanged(TdbTable* table, int* id) {
  // Only an active cursor with a chosen id is sought. Example: id 12 and the reopened cursor
  // standing on row 3 lead to findKey({12}); if 12 is there the cursor moves to it, else the id
  // becomes -1 and the field goes empty.
  if (table->active() && *id >= 0) {
    const int current = table->isEmpty() ? -1 : table->fieldByName(QStringLiteral("CatInd"))->asInteger();
    if (current != *id && !table->findKey({*id})) *id = -1;
  }
  showLookups();
}

void TfrmEintragsdaten::seekLookup(TdbTable* table, int key, int* id) {
  // Opens the cursor if needed; a found key leaves the cursor on that row and the id set to it.
  if (!table->active()) table->open();
  // A key the table lacks leaves no row chosen: the field shows nothing and
  // the check reports it.
  *id = table->findKey({key}) ? key : -1;
}

void TfrmEintragsdaten::showLookups() {
  // A name shows only when the cursor stands on the chosen row: with id 12 and the cursor on
  // CatInd 7 the field stays empty rather than showing a wrong name.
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
  // SetPrjFields runs only when the project table has a row in browse state and no unsaved change,
  // so showing the page never overwrites edits in progress.
  QWidget::showEvent(event);
  // The page shows the stored record again while nothing is changed.
  if (Data && Data->PrjTbl && Data->PrjTbl->active() && !Data->PrjTbl->isEmpty() &&
      !Data->IsProjectModified() && Data->PrjTbl->state() == TdbState::Browse)
    guarded([this] { SetPrjFields(); });
}

void TfrmEintragsdaten::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the page (not a minimised window) gives up a running import.
  if (!event->spontaneous()) CancelMetaImport();
}

bool TfrmEintragsdaten::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on afterwards, so the edit still handles its focus loss normally.
  if (watched == edtUrl && event->type() == QEvent::FocusOut) guarded([this] { edtUrlExit(); });
  return QWidget::eventFilter(watched, event);
}

bool TfrmEintragsdaten::FormKeyDown(QKeyEvent* key) {
  // Returns whether HandleFocusKey used the key for moving between fields.
  return HandleFocusKey(this, key);
}

// ---------------------------------------------------------------- typing limit

void TfrmEintragsdaten::limitDescription() {
  // Typing stops at the limit; a longer text that came from elsewhere stays.
  const QString now = DbEditDescription->toPlainText();
  // m_lastDescription is the last accepted text; it is not updated when a change is undone.
  const QString before = m_lastDescription;
  // Only a tracked change that makes the text both over DescriptionMax and longer is undone; texts
  // set with FTrackEdits off and deletions are always kept.
  if (FTrackEdits && now.size() > DescriptionMax && now.size() > before.size()) {
    QTextCursor c = DbEditDescription->textCursor();
    // The cursor position before the change: with before at 200 characters and a character typed
    // at position 50, the cursor is at 51 and 51 − 1 gives 50; a 10-character paste there moves it
    // back by 10.
    const int pos = c.position() - static_cast<int>(now.size() - before.size());
    // Blocked so restoring the text does not raise textChanged again and re-enter this method.
    const QSignalBlocker block(DbEditDescription);
    DbEditDescription->setPlainText(before);
    c = DbEditDescription->textCursor();
    // setPlainText moves the cursor, so it is put back, kept within the restored text.
    c.setPosition(std::clamp(pos, 0, static_cast<int>(before.size())));
    DbEditDescription->setTextCursor(c);
    return;
  }
  m_lastDescription = now;
}
