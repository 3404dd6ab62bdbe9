// The entry page's commands: the buttons of the pickers (domain, category,
// keywords, country, language, state), the spam filter box and the meta-tag
// import.

#include "PrjData.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include "Category.h"
#include "ContactName.h"
#include "CtrLngSel.h"
#include "DialogService.h"
#include "Domainauswahl.h"
#include "Keywords.h"
#include "MetaFunc.h"
#include "MiscNuvaUtils.h"
#include "PrjDataHelpers.h"
#include "ProgramFolder.h"
#include "RadioGroup.h"
#include "SaveSettings.h"
#include "TdbTable.h"

using PrjDataPage::setBase;
using PrjDataPage::text;

namespace {

// The background the e-mail field takes while the spam box disables it.
QColor buttonFace(QWidget* w) {
  return w->palette().color(QPalette::Active, QPalette::Button);
}

// When a picker closes, whatever its answer, the focus is back on the
// "..." button that opens it, so that the keyboard goes on from there.
class FocusBack {
 public:
  // The QPointer makes the destructor skip a button that was deleted while the picker ran; because
  // it runs on every return, Cancel also brings the focus back.
  explicit FocusBack(QWidget* button) : m_button(button) {}
  ~FocusBack() {
    if (m_button && m_button->isVisible() && m_button->isEnabled()) m_button->setFocus(Qt::OtherFocusReason);
  }
  FocusBack(const FocusBack&) = delete;
  FocusBack& operator=(const FocusBack&) = delete;

 private:
  QPointer<QWidget> m_button;
};

}  // namespace

// ---------------------------------------------------------------- commands

void TfrmEintragsdaten::edtUrlButtonClick() {
  OpenDocument(edtUrl->text());
}

void TfrmEintragsdaten::setFocusedText(QLineEdit* edit, const QString& value) {
  edit->setFocus();
  edit->setText(value);
}

void TfrmEintragsdaten::edtDomainButtonClick() {
  FocusBack back(edtDomainButton);
  TfrmDomain dlg;
  dlg.SetDomain(edtDomain->text());
  // Cancel leaves the project as it was.
  if (dlg.exec() != QDialog::Accepted) return;
  // A domain picked by hand is stored in lower case and painted green without the generic-domain
  // test that edtUrlExit applies.
  edtDomain->setText(dlg.Domain().toLower());
  MarkDomain(true);
  DbEditNameChange();
}

void TfrmEintragsdaten::edtCategoryButtonClick() {
  FocusBack back(edtCategoryButton);
  TfrmCategory dlg;
  // The picker starts on the category the page holds (chosen or stored).
  if (FPrjCategory != -1) dlg.SetCategoryId(FPrjCategory);
  if (dlg.exec() != QDialog::Accepted) return;
  FPrjCategory = dlg.CategoryId();
  edtCategory->setText(Data ? Data->CategoryPath(FPrjCategory) : QString());
  DbEditNameChange();
}

void TfrmEintragsdaten::edtKeywordsButtonClick() {
  FocusBack back(edtKeywordsButton);
  TfrmKeywords dlg(this);
  dlg.SetTitle(DbEditTITLE->text());
  dlg.SetDescription(DbEditDescription->toPlainText());
  // The contact as the page shows it, saved or not.
  dlg.SetAuthor(ContactNameOf(AdrRbg->itemIndex() + 1, DbEditSurname->text(), DbEditName->text(),
                              DbEditCompany->text()));
  // The project's language is the META block's content-language.
  dlg.SetLanguage(DbEditLanguage->text());
  dlg.SetPageTopic(edtCategory->text());
  dlg.SetUrl(edtUrl->text());
  if (dlg.exec() != QDialog::Accepted) return;
  // The line of the keywords the dialog returned, also when it holds none.
  edtKeywords->setText(Data ? Data->KeywordLine.trimmed() : QString());
  if (dlg.Author().contains(u'@') && dlg.Author().contains(u'.')) setFocusedText(DbEditEMAIL, dlg.Author());
  setFocusedText(DbEditTITLE, dlg.Title());
  DbEditDescription->setFocus();
  DbEditDescription->setPlainText(dlg.Description());
  setFocusedText(edtUrl, dlg.Url());
  DbEditNameChange();
}

// The picker gets the page's cursor only when an id is already chosen. After OK, the page cursor
// is moved through GetTbl, and the id is taken only when that cursor then stands on the very
// CatInd picked in the dialog. For example, with id -1 and row 3150 picked, the id becomes 3150;
// if the cursors disagree, the old id stays. The block ends the picker before showLookups runs.
void TfrmEintragsdaten::pickLookup(QChar kind, TdbTable* table, int* id) {
  bool accepted = false;
  {
    TCtrLngFrm picker;
    picker.SetTyp(kind);
    if (*id >= 0) picker.SetTbl(table);
    picker.SetSelMode();
    accepted = picker.exec() == QDialog::Accepted;
    if (accepted && picker.CatSelTbl->active() && !picker.CatSelTbl->isEmpty()) {
      const int picked = picker.CatSelTbl->fieldByName(QStringLiteral("CatInd"))->asInteger();
      picker.GetTbl(table);
      if (table->active() && !table->isEmpty() &&
          table->fieldByName(QStringLiteral("CatInd"))->asInteger() == picked)
        *id = picked;
    }
  }
  // This refresh also runs on Cancel, so the fields follow the ids as they now stand.
  showLookups();
  // Cancel leaves the project as it was.
  if (accepted) DbEditNameChange();
}

void TfrmEintragsdaten::CtrSelBtnClick() {
  FocusBack back(CtrSelBtn);
  pickLookup(u'C', CatCtrSelTbl, &m_countryId);
}

void TfrmEintragsdaten::LngSelBtnClick() {
  FocusBack back(LngSelBtn);
  pickLookup(u'L', CatLngSelTbl, &m_languageId);
}

void TfrmEintragsdaten::BldSelBtnClick() {
  FocusBack back(BldSelBtn);
  {
    TCtrLngFrm picker;
    // Kind 'R' is the state picker; it needs no page cursor because the result goes into the text
    // field.
    picker.SetTyp(u'R');
    picker.SetSelMode();
    if (picker.exec() != QDialog::Accepted) return;
    // A text typed as "other" takes precedence over the picked row; when there is neither, the
    // field keeps its text, yet an accepted dialog still puts the project into edit state.
    if (picker.BldOthChb->isChecked())
      DbEditState->setText(picker.dbEditOthState->text());
    else if (picker.CatSelTbl->active() && !picker.CatSelTbl->isEmpty())
      DbEditState->setText(picker.CatSelTbl->fieldByName(QStringLiteral("Ca2Bez"))->asString());
  }
  DbEditNameChange();
}

// The flag set here is both the one SaveEditChanges writes to PrjSpm and the one that makes
// CheckEntryData skip the e-mail test.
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
  // Without an open project row this does nothing. With no sender addresses the box is unchecked
  // and disabled, whatever PrjSpm says.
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
  // The proxy settings are copied at each start, so a change in the settings applies to the next
  // import.
  FMetaImport->Proxy = ProgramSettings.Proxy;
  FMetaImport->ProxyPort = ProgramSettings.Proxyport;
  FMetaImport->ProxyUsername = ProgramSettings.Proxyusername;
  FMetaImport->ProxyPassword = ProgramSettings.Proxypassword;
  FMetaImport->Url = url;
  // Both fields must be set before the import starts, because the event handlers compare against
  // them.
  m_importProjectId = currentProjectId();
  m_importReported = false;
  FMetaImport->ImportFromUrl();
}

int TfrmEintragsdaten::currentProjectId() const {
  // -1 stands for no open project row; otherwise the result is the row's PrjInd.
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return -1;
  return Data->PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
}

void TfrmEintragsdaten::CancelMetaImport() {
  // Clearing the id first means a Ready that still arrives while a project is open finds no match
  // and is dropped. The cursor and the button are reset only when an import was actually running.
  m_importProjectId = -1;
  if (!FMetaImport || !FMetaImport->Busy()) return;
  FMetaImport->Cancel();
  normalCursor();
  btnMetaImport->setEnabled(true);
}

void TfrmEintragsdaten::cancelForeignImport() {
  // Called when a project is loaded or cleared; an import started for the project now shown keeps
  // running.
  if (FMetaImport && FMetaImport->Busy() && m_importProjectId != currentProjectId()) CancelMetaImport();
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
  // A dialog that is cancelled or returns an empty name starts nothing.
  if (!DialogService::instance().execFile(r, chosen) || chosen.isEmpty()) return;
  m_importProjectId = currentProjectId();
  m_importReported = false;
  FMetaImport->ImportFromFile(chosen);
}

void TfrmEintragsdaten::MetaImportBusy(QObject*) {
  // The flag keeps repeated Busy events from stacking override cursors, so the single restore in
  // normalCursor undoes the cursor.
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
  // The result belongs to the project the import was started for.
  const bool sameProject = m_importProjectId == currentProjectId();
  m_importProjectId = -1;
  if (!FMetaImport->Found && sameProject && !m_importReported) {
    // A page that came but holds no keywords says so; a failure was told
    // by its own box already.
    m_importReported = true;
    MessageDlg(lng(QStringLiteral("MsgDlgNoMetaTags"), QStringLiteral("RTMsgDlg"),
                   QString::fromUtf8("Die Seite enthält keine Meta-Tags mit Schlüsselwörtern (META "
                                     "NAME=\"keywords\"). Es wurde nichts übernommen.")),
               MsgType::Information, MsgButton::OK);
    return;
  }
  // Reached on a result that was not found but already reported, or that belongs to another
  // project; only a found result for the same project goes on.
  if (!FMetaImport->Found || !Data || !sameProject) return;
  const TMetaInfo& info = FMetaImport->Info;
  // SaveEditChanges stores this as PrjMet "Y".
  Data->MetaFound = true;
  // All 16 slots are overwritten, so an empty slot in the result clears the one stored before.
  for (int k = 0; k < 16; ++k) Data->KeywordArray[k] = info.Keywords[k];
  Data->ExtraKeywords = info.MoreKeywords;
  // A page that lacks a description or title leaves the user's.
  if (!info.Description.trimmed().isEmpty()) {
    DbEditDescription->setFocus();
    DbEditDescription->setPlainText(info.Description);
  }
  if (!info.Title.trimmed().isEmpty()) setFocusedText(DbEditTITLE, info.Title);
  // The same line as after the keyword editor and after opening the project.
  edtKeywords->setText(TfrmKeywords::KeywordLineOf(Data->KeywordArray, Data->ExtraKeywords));
}

void TfrmEintragsdaten::MetaImportTimeout(QObject*) {
  // Marking the import as reported keeps a Ready that follows from showing a second box.
  m_importReported = true;
  normalCursor();
  MetaFunc::ShowTimeoutBox(this);
  btnMetaImport->setEnabled(true);
}

void TfrmEintragsdaten::MetaImportError(QObject*, const QString& msg) {
  m_importReported = true;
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
  // Refusing the redirect counts as reported, so no "no meta tags" box follows; accepting it
  // writes the new address into the address field.
  if (abort) m_importReported = true;
  if (!abort) setFocusedText(edtUrl, newUrl);
}
