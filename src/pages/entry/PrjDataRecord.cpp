// The entry page's copying between the project record and the controls:
// record to page, page to record, and the empty page of a new project.

#include "PrjData.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Domainauswahl.h"
#include "ExceptionGuard.h"
#include "Keywords.h"
#include "PrjDataHelpers.h"
#include "RadioGroup.h"
#include "SaveSettings.h"
#include "TdbTable.h"
#include "exportAscii.h"

using PrjDataPage::categoryHasDomain;
using PrjDataPage::text;

namespace {

// A project without a domain: no row of "Cat.dat" has this id, so its
// domain text is empty.
const int kNoDomainId = 0;

// Resets a flag when it goes out of scope, also on an exception.
class Raise {
 public:
  explicit Raise(bool& flag) : m_flag(flag) { m_flag = false; }
  ~Raise() { m_flag = true; }

 private:
  bool& m_flag;
};

}  // namespace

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
  cancelForeignImport();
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
    for (int k = 0; k < 16; ++k)
      Data->KeywordArray[k] =
          prj->fieldByName(QStringLiteral("PrjK%1").arg(k + 1, 2, 10, QChar(u'0')))->asString();
    Data->ExtraKeywords = text(prj, "PrjKad");
    // The keywords read as the keyword editor wrote them.
    edtKeywords->setText(TfrmKeywords::KeywordLineOf(Data->KeywordArray, Data->ExtraKeywords));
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
  cancelForeignImport();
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
  // The domain shown is the one stored: none stays none (an address
  // whose ending names no country leaves the field empty and red, and it
  // comes back so), and a domain is never whatever row the shared cursor
  // stands on.
  const QString domain = edtDomain->text().trimmed();
  setInt("PrjDom", domain.isEmpty() || !categoryHasDomain(domain) ? kNoDomainId : FindDomainId(domain));
  if (m_countryId >= 0) setInt("PrjCtr", m_countryId);
  if (m_languageId >= 0) setInt("PrjLng", m_languageId);
  set("PrjMet", Data->MetaFound ? QStringLiteral("Y") : QStringLiteral("N"));
  prj->post();
  Data->ProjectAfterPost();
}
