// The project entry page on page 0 of the real main window: the
// completeness check, the domain from the host, a save round trip of every
// control read back from disk, the modified state, the spam box, the
// pickers, the keyword dialog, the meta import and the keys.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "Category.h"
#include "CtrLngSel.h"
#include "DataNuva.h"
#include "Domainauswahl.h"
#include "EngineFarm.h"
#include "EntryLink.h"
#include "Keywords.h"
#include "Main.h"
#include "MetaFunc.h"
#include "PrjData.h"
#include "RadioGroup.h"
#include "SaveSettings.h"
#include "support/EntryFixture.h"

namespace {

// Turns the set from CheckEntryData into an ascending list, so the comparison does not depend on
// the set's iteration order.
QList<int> sorted(const QSet<int>& s) {
  QList<int> l(s.begin(), s.end());
  std::sort(l.begin(), l.end());
  return l;
}

// Answers the picker of countries, languages or regions: types the prefix,
// or ticks "Andere:" with a free text, and chooses.
void answerLookup(const QString& prefix, const QString& other = {}, bool choose = true) {
  // Registers a handler that runs once the picker window "CtrLngFrm" appears, so it must be called
  // before the click that opens the picker. A null other types the prefix into NamEdt; any
  // non-null other ticks BldOthChb and uses the free text. choose=false presses ExtBtn instead of
  // SelBtn.
  MainFixture::onWindow("CtrLngFrm", [=](QWidget* w) {
    auto* picker = static_cast<TCtrLngFrm*>(w);
    if (!other.isNull()) {
      picker->BldOthChb->setChecked(true);
      picker->dbEditOthState->setText(other);
    } else {
      picker->NamEdt->setText(prefix);
    }
    (choose ? picker->SelBtn : picker->ExtBtn)->click();
  });
}

}  // namespace

// Builds a fresh fixture with a shown main window for each test function through init and cleanup,
// so no project state carries over between tests.
class TestPrjData : public QObject {
  Q_OBJECT

 private slots:
  // Clears the ticked sender addresses before building, which leaves the spam box disabled unless
  // a test fills eSelMails, and waits for the main window to become active because focus tests
  // depend on it.
  void init();
  void cleanup();

  void plugsIntoTheMainWindow();
  void checkEntryData_data();
  void checkEntryData();
  void hostEnding_data();
  void hostEnding();
  void domainFromHost_data();
  void domainFromHost();
  void saveRoundTrip();
  void openingLeavesTheProjectUnmodified_data();
  void openingLeavesTheProjectUnmodified();
  void spamBox_data();
  void spamBox();
  void missingCountryOrLanguageShowsNone();
  void unknownDomainIsStoredAsNone();
  void reopenedAsSaved();
  void lookupPickers();
  void lookupCursorsComeBackAfterReopening();
  void categoryAndDomainPickersFromThePage();
  void keywordDialogFromThePage();
  void metaImportIntoThePage();
  void metaImportFailuresLeaveThePage();
  void clearForANewProject();
  void keysMoveTheFocus();
  void everyPickerByKeyboard_data();
  void everyPickerByKeyboard();
  void cancelledPickersLeaveTheProject_data();
  void cancelledPickersLeaveTheProject();
  void descriptionLimitStopsTypingOnly();

 private:
  // Opens a full project and returns its id.
  int openFull(const QVariantMap& more = {});
  // The entry page of the current fixture; valid only between init and cleanup.
  TfrmEintragsdaten* p() const { return f->page; }
  std::unique_ptr<EntryFixture> f;
};

void TestPrjData::init() {
  eSelMails.clear();
  f = std::make_unique<EntryFixture>();
  f->create();
  f->show();
  f->main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f->main));
}

// Cancels an edit still open on the project table so teardown never meets a pending record, then
// requires every queued dialog answer to have been used.
void TestPrjData::cleanup() {
  if (Data && Data->PrjTbl && Data->PrjTbl->state() != TdbState::Browse) Data->PrjTbl->cancel();
  // A leftover answer means a dialog the test expected was never shown.
  QCOMPARE(f->dialogs.unanswered(), 0);
  f.reset();
  eSelMails.clear();
}

// The keys of more are column names that replace the full project's values before it is opened.
int TestPrjData::openFull(const QVariantMap& more) {
  const int id = f->addFullProject("Voll", more);
  f->openProject(id);
  return id;
}

// The page sits on page 0 of the main window, answers the data module's checks and owns the lookup
// cursors; switching away removes its menu and hides its meta toolbar.
void TestPrjData::plugsIntoTheMainWindow() {
  QVERIFY(p());
  QCOMPARE(f->main->entryPage(), static_cast<TEntryPageLink*>(f->link));
  QCOMPARE(p()->objectName(), QStringLiteral("frmEintragsdaten"));
  QCOMPARE(p()->parentWidget(), f->main->tsEintragsformular);
  // The data module asks this page for saves and checks.
  QCOMPARE(Data->PageLink(), static_cast<TProjectPageLink*>(f->link));
  QCOMPARE(f->link->CatCtrSelTbl(), p()->CatCtrSelTbl);
  QCOMPARE(f->link->CatLngSelTbl(), p()->CatLngSelTbl);
  openFull();
  QCOMPARE(f->main->Page->currentIndex(), 0);
  f->main->UpdateMenu();
  QVERIFY(f->main->MergedMenus().contains(p()->MenuPrjData));
  QVERIFY(f->menuTitles().contains("Eintragsdaten"));
  QVERIFY(p()->metaToolbar->isVisible());
  QVERIFY(p()->btnMetaImport->isVisible());
  // Page 1 takes out the page's menu and hides the meta toolbar; page 0 shows the toolbar again.
  f->main->SetPage(1);
  QVERIFY(!f->main->MergedMenus().contains(p()->MenuPrjData));
  QVERIFY(!p()->metaToolbar->isVisible());
  f->main->SetPage(0);
  QVERIFY(p()->metaToolbar->isVisible());
  // The data module's check is the page's.
  QVERIFY(Data->ValidateProject());
  p()->DbEditTITLE->clear();
  // Cancel answers the message listing what is missing; the last message names "- Titel".
  f->dialogs.answer(ModalResult::Cancel);
  QVERIFY(!Data->ValidateProject());
  QVERIFY(f->dialogs.messages().last().contains("- Titel"));
}

// ---------------------------------------------------------------- completeness

void TestPrjData::checkEntryData_data() {
  QTest::addColumn<QString>("control");  // what the case changes
  QTest::addColumn<QString>("value");
  QTest::addColumn<QList<int>>("missing");
  const QList<int> none;
  QTest::newRow("complete") << ""
                            << "" << none;
  QTest::newRow("https address") << "url"
                                 << "https://www.beispiel.de" << none;
  QTest::newRow("upper-case scheme") << "url"
                                     << "HTTP://www.beispiel.de" << QList<int>{0};
  QTest::newRow("other scheme") << "url"
                                << "ftp://www.beispiel.de" << QList<int>{0};
  QTest::newRow("no dot") << "url"
                          << "http://localhost" << QList<int>{0};
  QTest::newRow("only scheme") << "url"
                               << "http://" << QList<int>{0};
  QTest::newRow("blank title") << "title"
                               << "   " << QList<int>{2};
  QTest::newRow("mail without @") << "mail"
                                  << "info.beispiel.de" << QList<int>{3};
  // Row names tie AdrRbg index 1 to Frau and 2 to Firma: with no salutation 4 is missing, a
  // person's salutation needs the name (6), and Firma needs the company (7) but not the name.
  QTest::newRow("no salutation") << "adr"
                                 << "-1" << QList<int>{4};
  QTest::newRow("Herr without name") << "name"
                                     << " " << QList<int>{6};
  QTest::newRow("Frau without name") << "adr+name"
                                     << "1" << QList<int>{6};
  QTest::newRow("Firma without company") << "adr+company"
                                         << "2" << QList<int>{7};
  QTest::newRow("Firma without name") << "adr+name"
                                      << "2" << none;
  // Both tested ends of the country range pass; 0 and 6001 both count as a missing country (12).
  QTest::newRow("first country") << "country"
                                 << "3100" << none;
  QTest::newRow("last country") << "country"
                                << "4098" << none;
  QTest::newRow("no country") << "country"
                              << "0" << QList<int>{12};
  QTest::newRow("region as country") << "country"
                                     << "6001" << QList<int>{12};
  QTest::newRow("no language") << "language"
                               << "0" << QList<int>{13};
  QTest::newRow("no category") << "category"
                               << "-1" << QList<int>{24};
  // Clearing the fourth keyword leaves three, and the extra keywords do not make up for it, so 21
  // is reported.
  QTest::newRow("three keywords and further ones") << "keywords"
                                                   << "3" << QList<int>{21};
  QTest::newRow("blank description") << "description"
                                     << " \n " << QList<int>{19};
  QTest::newRow("blank short description") << "comment"
                                           << "  " << QList<int>{20};
  // The "all" row blanks every field below at once and expects each of their numbers.
  QTest::newRow("everything missing") << "all"
                                      << "" << QList<int>{0, 2, 3, 6, 12, 13, 19, 20, 21, 24};
}

// Record values are set through more before opening (country, language, category, keywords, all);
// controls are edited after opening. "adr+name" matches both the startsWith and the endsWith test,
// so it sets the salutation and clears the name.
void TestPrjData::checkEntryData() {
  QFETCH(QString, control);
  QFETCH(QString, value);
  QVariantMap more;
  if (control == "country") more["PrjCtr"] = value.toInt();
  if (control == "language") more["PrjLng"] = value.toInt();
  if (control == "category") more["PrjCat"] = value.toInt();
  // Assigns rather than adds, so only these two fields differ from the full project.
  if (control == "keywords") more = {{"PrjK04", ""}, {"PrjKad", "fünf, sechs, sieben"}};
  if (control == "all")
    more = {{"PrjUrl", ""}, {"PrjTit", ""}, {"PrjEma", ""}, {"PrjLna", ""}, {"PrjCtr", 0},
            {"PrjLng", 0},  {"PrjDes", ""}, {"PrjShd", ""}, {"PrjK01", ""}, {"PrjK02", ""},
            {"PrjK03", ""}, {"PrjK04", ""}, {"PrjCat", -1}};
  openFull(more);
  if (control == "url") p()->edtUrl->setText(value);
  if (control == "title") p()->DbEditTITLE->setText(value);
  if (control == "mail") p()->DbEditEMAIL->setText(value);
  // A row's value is the AdrRbg index here; -1 leaves no button checked.
  if (control.startsWith("adr")) p()->AdrRbg->setItemIndex(value.toInt());
  if (control.endsWith("name")) p()->DbEditName->clear();
  if (control.endsWith("company")) p()->DbEditCompany->clear();
  if (control == "description") p()->DbEditDescription->setPlainText(value);
  if (control == "comment") p()->DbEditComment->setText(value);
  QTEST(sorted(f->link->CheckEntryData()), "missing");
}

// ---------------------------------------------------------------- domain

void TestPrjData::hostEnding_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("ending");
  QTest::newRow("www") << "http://www.beispiel.de/pfad"
                       << "de";
  QTest::newRow("several dots") << "https://shop.beispiel.co.uk/?a=b"
                                << "uk";
  QTest::newRow("no dot") << "http://localhost/"
                          << "";
  QTest::newRow("only www") << "http://www.de"
                            << "";
  // Only a leading "www." goes.
  QTest::newRow("www inside") << "http://awww.at"
                              << "at";
  QTest::newRow("WWW in capitals") << "http://WWW.Beispiel.CH"
                                   << "ch";
  // Port, path, query, user info and a missing scheme do not affect the result.
  QTest::newRow("port") << "http://beispiel.fr:8080/x"
                        << "fr";
  QTest::newRow("without scheme") << "www.beispiel.nl"
                                  << "nl";
  QTest::newRow("user info") << "http://user:pw@beispiel.be/"
                             << "be";
  QTest::newRow("umlaut host") << "http://bäcker-müller.de"
                               << "de";
}

// Static, so the rows need no page or project.
void TestPrjData::hostEnding() {
  QFETCH(QString, url);
  QTEST(TfrmEintragsdaten::HostEnding(url), "ending");
}

// The domain is preset to "xx" before each row, so rows whose ending is not in the domain table
// (org, zz, no dot) still show "xx"; "com" is taken but not marked valid.
void TestPrjData::domainFromHost_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("domain");
  QTest::addColumn<bool>("valid");
  QTest::newRow("country") << "http://www.beispiel.at/"
                           << "at" << true;
  QTest::newRow("generic in table") << "http://www.beispiel.com"
                                    << "com" << false;
  QTest::newRow("generic not in table") << "http://www.beispiel.org"
                                        << "xx" << false;
  QTest::newRow("no dot") << "http://localhost"
                          << "xx" << false;
  QTest::newRow("unknown ending") << "http://beispiel.zz"
                                  << "xx" << false;
  QTest::newRow("www inside") << "http://awww.ch"
                              << "ch" << true;
}

// The domain is taken from the address only when edtUrl was changed while it had the focus and
// then loses it; QTRY waits because focus changes arrive through the event loop.
void TestPrjData::domainFromHost() {
  QFETCH(QString, url);
  openFull();
  p()->edtDomain->setText("xx");
  p()->DbEditTITLE->setFocus();
  // Leaving the address after changing it.
  p()->edtUrl->setFocus();
  QTRY_VERIFY(p()->edtUrl->hasFocus());
  // A typed key first, then the row's address, both while edtUrl has the focus.
  QTest::keyClicks(p()->edtUrl, "x");
  p()->edtUrl->setText(url);
  p()->DbEditTITLE->setFocus();
  QTRY_VERIFY(!p()->edtUrl->hasFocus());
  QTEST(p()->edtDomain->text(), "domain");
  QTEST(p()->DomainMarkedValid(), "valid");
  // Passing through the address without a change leaves a picked domain.
  p()->edtDomain->setText("fr");
  p()->edtUrl->setFocus();
  QTRY_VERIFY(p()->edtUrl->hasFocus());
  p()->DbEditTITLE->setFocus();
  QTRY_VERIFY(!p()->edtUrl->hasFocus());
  QCOMPARE(p()->edtDomain->text(), QStringLiteral("fr"));
}

// ---------------------------------------------------------------- saving

void TestPrjData::saveRoundTrip() {
  // One ticked sender address enables the spam box, which this test ticks.
  eSelMails = QStringList{"absender@beispiel.de"};
  const int id = f->addProject("Rund");
  f->openProject(id);
  QVERIFY(!Data->IsProjectModified());
  // One hundred characters outside Latin-1 check both length and encoding.
  const QString longName = QString(100, u'Ł');
  const std::pair<QLineEdit*, QString> texts[] = {
      {p()->edtUrl, "https://www.łódź.pl/?a=1&b=2"},
      {p()->DbEditTITLE, "Bäckerei – 日本"},
      {p()->DbEditEMAIL, "anna@beispiel.de"},
      {p()->DbEditSurname, "Anna"},
      {p()->DbEditName, longName},
      {p()->DbEditCompany, "Müller & Söhne"},
      {p()->DbEditUsername, "anna"},
      {p()->DbEditPassword, "ge\"heim<>"},
      {p()->DbEditStreet, "Straße 1"},
      {p()->DbEditZIP, "A-12345678"},
      {p()->DbEditCity, "Łódź"},
      {p()->DbEditTelephone, "+48 1"},
      {p()->DbEditFax, "+48 2"},
      {p()->DbEditHandy, "+48 3"},
      {p()->DbEditComment, "Kurz: 80 Zeichen"},
  };
  // Setting any one of these texts already marks the project modified.
  for (const auto& [e, t] : texts) e->setText(t);
  QVERIFY(Data->IsProjectModified());
  p()->DbEditDescription->setPlainText("Zeile eins\nZeile zwei");
  p()->AdrRbg->button(1)->click();
  p()->TypRbg->button(0)->click();
  p()->cbSpamMail->click();
  // Each answerLookup is queued just before the button that opens its picker.
  answerLookup("Bay");
  p()->BldSelBtn->click();
  answerLookup("Zyp");
  p()->CtrSelBtn->click();
  answerLookup("Eng");
  p()->LngSelBtn->click();
  QCOMPARE(p()->DbEditState->text(), QStringLiteral("Bayern"));
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Zypern"));
  QCOMPARE(p()->DbEditLanguage->text(), QStringLiteral("Englisch"));
  MainFixture::onWindow("frmCategory", [](QWidget* w) {
    auto* dlg = static_cast<TfrmCategory*>(w);
    dlg->rbCategory->button(dlg->rbCategory->indexOf("Haus && Garten"))->click();
    dlg->rbDetails->button(dlg->rbDetails->indexOf("Beete"))->click();
    dlg->btnOK->click();
  });
  p()->edtCategoryButton->click();
  // The category shows single "&" and joins main category and detail with "; ".
  QCOMPARE(p()->edtCategory->text(), QStringLiteral("Haus & Garten; Beete"));
  MainFixture::onWindow("frmDomain", [](QWidget* w) {
    auto* dlg = static_cast<TfrmDomain*>(w);
    dlg->rbOther->click();
    dlg->edtOther->setText("pl");
    dlg->btnOK->click();
  });
  p()->edtDomainButton->click();
  QCOMPARE(p()->edtDomain->text(), QStringLiteral("pl"));
  QVERIFY(p()->DomainMarkedValid());
  // The keywords go straight into the data module's array, not through the keyword dialog.
  for (int k = 0; k < 16; ++k) Data->KeywordArray[k] = QStringLiteral("wort%1").arg(k + 1);
  Data->ExtraKeywords = "mehr, noch mehr";
  Data->MetaFound = true;

  // ConfirmProject writes the record and clears the modified state.
  Data->ConfirmProject();
  QVERIFY(!Data->IsProjectModified());
  // Read back from disk by a cursor of its own.
  const QVariantMap row = f->storedRow(id);
  for (const auto& [e, t] : texts) {
    // Maps each edit's object name to its column, so the loop needs no second table.
    const QString field =
        QMap<QString, QString>{
            {"edtUrl", "PrjUrl"},         {"DbEditTITLE", "PrjTit"},    {"DbEditEMAIL", "PrjEma"},
            {"DbEditSurname", "PrjFna"},  {"DbEditName", "PrjLna"},     {"DbEditCompany", "PrjCom"},
            {"DbEditUsername", "PrjUna"}, {"DbEditPassword", "PrjUpa"}, {"DbEditStreet", "PrjStr"},
            {"DbEditZIP", "PrjPlz"},      {"DbEditCity", "PrjCty"},     {"DbEditTelephone", "PrjTel"},
            {"DbEditFax", "PrjFax"},      {"DbEditHandy", "PrjHdy"},    {"DbEditComment", "PrjShd"}}
            .value(e->objectName());
    QCOMPARE(row.value(field).toString(), t);
  }
  QCOMPARE(row.value("PrjDes").toString(), QStringLiteral("Zeile eins\nZeile zwei"));
  // The salutation is stored one above its button index (button 1 gives 2); the type is stored as
  // its index.
  QCOMPARE(row.value("PrjAdr").toInt(), 2);
  QCOMPARE(row.value("PrjTyp").toInt(), 0);
  // The ticked spam box is stored as "Y", the meta flag set above likewise.
  QCOMPARE(row.value("PrjSpm").toString(), QStringLiteral("Y"));
  QCOMPARE(row.value("PrjBld").toString(), QStringLiteral("Bayern"));
  // Country and language are stored as the ids of the picked entries, not their names.
  QCOMPARE(row.value("PrjCtr").toInt(), 4098);
  QCOMPARE(row.value("PrjLng").toInt(), 5001);
  QCOMPARE(row.value("PrjCat").toInt(), int(EntryFixture::Beete));
  QCOMPARE(Data->DomainText(row.value("PrjDom").toInt()), QStringLiteral("pl"));
  QCOMPARE(row.value("PrjK01").toString(), QStringLiteral("wort1"));
  QCOMPARE(row.value("PrjK16").toString(), QStringLiteral("wort16"));
  QCOMPARE(row.value("PrjKad").toString(), QStringLiteral("mehr, noch mehr"));
  QCOMPARE(row.value("PrjMet").toString(), QStringLiteral("Y"));
  // The save puts "name=id" first in History.
  QCOMPARE(History.value(0), QStringLiteral("Rund=%1").arg(id));

  // Shown again from the record: every control as it was.
  f->openProject(f->addFullProject("Andere"));
  f->openProject(id);
  for (const auto& [e, t] : texts) QCOMPARE(e->text(), t);
  QCOMPARE(p()->DbEditDescription->toPlainText(), QStringLiteral("Zeile eins\nZeile zwei"));
  QCOMPARE(p()->AdrRbg->itemIndex(), 1);
  QCOMPARE(p()->TypRbg->itemIndex(), 0);
  QVERIFY(p()->cbSpamMail->isChecked());
  // A ticked spam box disables the e-mail address.
  QVERIFY(!p()->DbEditEMAIL->isEnabled());
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Zypern"));
  QCOMPARE(p()->DbEditLanguage->text(), QStringLiteral("Englisch"));
  QCOMPARE(p()->edtCategory->text(), QStringLiteral("Haus & Garten; Beete"));
  QCOMPARE(p()->edtDomain->text(), QStringLiteral("pl"));
  QVERIFY(p()->DomainMarkedValid());
  // The sixteen keywords are joined with ", " and the extra keywords follow after a comma without
  // a blank.
  QCOMPARE(p()->edtKeywords->text(),
           QStringLiteral("wort1, wort2, wort3, wort4, wort5, wort6, wort7, wort8, wort9, wort10, "
                          "wort11, wort12, wort13, wort14, wort15, wort16,mehr, noch mehr"));
  QVERIFY(!Data->IsProjectModified());
  QVERIFY(f->link->CheckEntryData().isEmpty());
}

// One row per editable control, named by its object name.
void TestPrjData::openingLeavesTheProjectUnmodified_data() {
  QTest::addColumn<QString>("control");
  for (const char* name :
       {"edtUrl", "edtDomain", "DbEditTITLE", "DbEditEMAIL", "DbEditSurname", "DbEditName", "DbEditCompany",
        "DbEditUsername", "DbEditPassword", "DbEditStreet", "DbEditZIP", "DbEditCity", "DbEditTelephone",
        "DbEditFax", "DbEditHandy", "DbEditComment", "DbEditDescription"})
    QTest::newRow(name) << QString::fromLatin1(name);
}

// Opening a project and switching pages away and back leave it unmodified; a single typed key in
// any control marks it modified and enables the save button.
void TestPrjData::openingLeavesTheProjectUnmodified() {
  QFETCH(QString, control);
  openFull();
  QVERIFY(!Data->IsProjectModified());
  QVERIFY(!f->main->btnSave->isEnabled());
  // Switching pages shows the record again without a change.
  f->main->SetPage(1);
  f->main->SetPage(0);
  QVERIFY(!Data->IsProjectModified());
  QWidget* w = p()->findChild<QWidget*>(control);
  QVERIFY(w);
  w->setFocus();
  QTest::keyClick(w, Qt::Key_Z);
  QVERIFY(Data->IsProjectModified());
  QVERIFY(f->main->btnSave->isEnabled());
}

// ---------------------------------------------------------------- spam box

void TestPrjData::spamBox_data() {
  // The ticked sender addresses decide whether the box is enabled; the stored flag is shown only
  // when it is, so without addresses even a stored "Y" leaves the box unticked.
  QTest::addColumn<QStringList>("ticked");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("checked");
  QTest::newRow("no addresses, stored Y") << QStringList{} << "Y" << false << false;
  QTest::newRow("no addresses, stored N") << QStringList{} << "N" << false << false;
  QTest::newRow("addresses, stored Y") << QStringList{"a@b.de"} << "Y" << true << true;
  QTest::newRow("addresses, stored N") << QStringList{"a@b.de"} << "N" << true << false;
}

void TestPrjData::spamBox() {
  QFETCH(QStringList, ticked);
  QFETCH(QString, stored);
  QFETCH(bool, checked);
  eSelMails = ticked;
  // "keine-adresse" is not a valid address, so 3 is reported whenever the e-mail counts.
  openFull({{"PrjSpm", stored}, {"PrjEma", "keine-adresse"}});
  QTEST(p()->cbSpamMail->isEnabled(), "enabled");
  QCOMPARE(p()->cbSpamMail->isChecked(), checked);
  QCOMPARE(p()->DbEditEMAIL->isEnabled(), !checked);
  // FSpamFlag mirrors the shown box, not the stored flag.
  QCOMPARE(p()->FSpamFlag, checked ? QStringLiteral("Y") : QStringLiteral("N"));
  // The e-mail address counts only while the box is not ticked.
  QCOMPARE(f->link->CheckEntryData().contains(3), !checked);
  QVERIFY(!Data->IsProjectModified());
  // Rows with a disabled box end here, as there is nothing to click.
  if (!p()->cbSpamMail->isEnabled()) return;
  // Clicking inverts the box, the e-mail edit's state and the flag, and marks the project
  // modified.
  p()->cbSpamMail->click();
  QCOMPARE(p()->DbEditEMAIL->isEnabled(), checked);
  QCOMPARE(p()->FSpamFlag, checked ? QStringLiteral("N") : QStringLiteral("Y"));
  QVERIFY(Data->IsProjectModified());
  QCOMPARE(f->link->CheckEntryData().contains(3), checked);
}

// ---------------------------------------------------------------- lookups

void TestPrjData::missingCountryOrLanguageShowsNone() {
  const int a = f->addFullProject("A", {{"PrjCtr", 4001}, {"PrjLng", 5002}});
  const int b = f->addFullProject("B", {{"PrjCtr", 0}, {"PrjLng", 77}});
  f->openProject(a);
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Österreich"));
  QCOMPARE(p()->DbEditLanguage->text(), QStringLiteral("Französisch"));
  f->openProject(b);
  // Not the last project's values.
  QCOMPARE(p()->DbeditCountry->text(), QString());
  QCOMPARE(p()->DbEditLanguage->text(), QString());
  // With no country found, CountryId() is -1.
  QCOMPARE(p()->CountryId(), -1);
  const QSet<int> missing = f->link->CheckEntryData();
  QVERIFY(missing.contains(12));
  QVERIFY(missing.contains(13));
  // A save keeps what the record holds.
  p()->DbEditTITLE->setText("geändert");
  // Saving another change writes the stored ids back unchanged, not the -1 shown.
  Data->ConfirmProject();
  QCOMPARE(f->storedRow(b).value("PrjCtr").toInt(), 0);
  QCOMPARE(f->storedRow(b).value("PrjLng").toInt(), 77);
  QCOMPARE(f->storedRow(b).value("PrjTit").toString(), QString::fromUtf8("geändert"));
}

// Each case saves a new full project whose domain starts at 4001; typed text is lower-cased on
// save, unknown or empty text stores an id whose DomainText is empty, and "com" is stored although
// it is not marked valid.
void TestPrjData::unknownDomainIsStoredAsNone() {
  const struct {
    const char* text;
    const char* stored;  // DomainText of the stored id
  } cases[] = {{"at", "at"}, {"AT", "at"}, {"zz", ""}, {"", ""}, {"com", "com"}};
  for (const auto& c : cases) {
    const int id = openFull({{"PrjDom", 4001}});
    p()->edtDomain->setText(QString::fromLatin1(c.text));
    // The shared cursor stands somewhere else.
    QVERIFY(Data->CatTbl->locate("CatInd", {4063}));
    Data->ConfirmProject();
    QCOMPARE(Data->DomainText(f->storedRow(id).value("PrjDom").toInt()), QString::fromLatin1(c.stored));
  }
}

// Saved and opened again, the page reads as it did: the keywords as the
// keyword editor wrote them (with their blanks), a domain left empty and red
// empty and red, a country's domain green.
void TestPrjData::reopenedAsSaved() {
  // Starts with domain 0, which shows empty and unmarked; a second project is added to switch away
  // to.
  const int id = openFull({{"PrjDom", 0}});
  const int other = f->addFullProject("Anderes");
  QCOMPARE(p()->edtDomain->text(), QString());
  QVERIFY(!p()->DomainMarkedValid());
  // Fills the first four keyword fields, clears the other twelve and sets the extra keywords
  // before closing the editor.
  MainFixture::onWindow("frmKeywords", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmKeywords*>(w);
    const char* typed[] = {"Test", "Eintrag", "Suchmaschine", "Anmeldung"};
    for (int i = 0; i < 16; ++i)
      dlg->edtKeyWord[i]->setText(i < 4 ? QString::fromLatin1(typed[i]) : QString());
    dlg->edtAddKeywords->setText("mehr, noch mehr");
    dlg->btnClose->click();
  });
  p()->edtKeywordsButton->click();
  const QString line = QStringLiteral("Test, Eintrag, Suchmaschine, Anmeldung,mehr, noch mehr");
  QCOMPARE(p()->edtKeywords->text(), line);
  Data->ConfirmProject();
  f->openProject(other);
  f->openProject(id);
  QCOMPARE(p()->edtKeywords->text(), line);
  QCOMPARE(p()->edtDomain->text(), QString());
  QVERIFY(!p()->DomainMarkedValid());
  QCOMPARE(Data->DomainText(f->storedRow(id).value("PrjDom").toInt()), QString());
  // A country's domain comes back green.
  MainFixture::onWindow("frmDomain", [](QWidget* w) {
    static_cast<TfrmDomain*>(w)->rbAT->click();
    static_cast<TfrmDomain*>(w)->btnOK->click();
  });
  p()->edtDomainButton->click();
  Data->ConfirmProject();
  f->openProject(other);
  f->openProject(id);
  QCOMPARE(p()->edtDomain->text(), QStringLiteral("at"));
  QVERIFY(p()->DomainMarkedValid());
  QCOMPARE(p()->edtKeywords->text(), line);
}

// Cancel leaves the country and the modified state; each chosen entry is shown in its field and
// marks the project modified.
void TestPrjData::lookupPickers() {
  const int id = openFull();
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Deutschland"));
  // Cancel leaves the country.
  answerLookup("Öst", {}, false);
  p()->CtrSelBtn->click();
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Deutschland"));
  QVERIFY(!Data->IsProjectModified());
  const struct {
    QToolButton* button;
    const char* prefix;
    const char* other;
    QLineEdit* field;
    const char* shown;
  } cases[] = {{p()->CtrSelBtn, "öst", nullptr, p()->DbeditCountry, "Österreich"},
               {p()->CtrSelBtn, "Afgh", nullptr, p()->DbeditCountry, "Afghanistan"},
               {p()->LngSelBtn, "Spa", nullptr, p()->DbEditLanguage, "Spanisch"},
               {p()->BldSelBtn, "Bay", nullptr, p()->DbEditState, "Bayern"},
               {p()->BldSelBtn, "", "Südtirol", p()->DbEditState, "Südtirol"}};
  for (const auto& c : cases) {
    // A nullptr other becomes a null QString, so the prefix is typed; the last case ticks
    // "Andere:" with a free region.
    answerLookup(QString::fromUtf8(c.prefix), c.other ? QString::fromUtf8(c.other) : QString());
    c.button->click();
    QCOMPARE(c.field->text(), QString::fromUtf8(c.shown));
    QVERIFY(Data->IsProjectModified());
  }
  QVERIFY(!f->link->CheckEntryData().contains(12));
  Data->ConfirmProject();
  // Only the last pick of each kind is stored: the second country, the language and the free
  // region text.
  QCOMPARE(f->storedRow(id).value("PrjCtr").toInt(), 3100);
  QCOMPARE(f->storedRow(id).value("PrjLng").toInt(), 5003);
  QCOMPARE(f->storedRow(id).value("PrjBld").toString(), QString::fromUtf8("Südtirol"));
}

// Closing and reopening the page's lookup cursors leaves the names shown, puts the country cursor
// back on the project's country and marks nothing modified.
void TestPrjData::lookupCursorsComeBackAfterReopening() {
  openFull({{"PrjCtr", 4001}, {"PrjLng", 5002}});
  // The update centre closes the cursors and opens them again.
  for (TdbTable* t : {f->link->CatCtrSelTbl(), f->link->CatLngSelTbl()}) t->close();
  for (TdbTable* t : {f->link->CatCtrSelTbl(), f->link->CatLngSelTbl()}) t->open();
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Österreich"));
  QCOMPARE(p()->DbEditLanguage->text(), QStringLiteral("Französisch"));
  QCOMPARE(p()->CatCtrSelTbl->fieldByName("CatInd")->asInteger(), 4001);
  QVERIFY(!Data->IsProjectModified());
}

// The category picker starts on the page's FPrjCategory, also one chosen but not yet saved; the
// domain picker gets the page's domain, and only OK changes either.
void TestPrjData::categoryAndDomainPickersFromThePage() {
  const int id = openFull({{"PrjCat", int(EntryFixture::TuerTor)}});
  // The picker starts on the category the page holds, also one chosen but
  // not saved yet.
  int seen = 0;
  MainFixture::onWindow("frmCategory", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmCategory*>(w);
    seen = dlg->CategoryId();
    dlg->rbCategory->button(dlg->rbCategory->indexOf("Leer && Ohne"))->click();
    dlg->btnOK->click();
  });
  p()->edtCategoryButton->click();
  QCOMPARE(seen, int(EntryFixture::TuerTor));
  QCOMPARE(p()->FPrjCategory, int(EntryFixture::Leer));
  QCOMPARE(p()->edtCategory->text(), QStringLiteral("Leer & Ohne"));
  MainFixture::onWindow("frmCategory", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmCategory*>(w);
    seen = dlg->CategoryId();
    dlg->btnCancel->click();
  });
  // The menu action opens the same picker; Cancel keeps Leer.
  p()->Kategorie1->trigger();
  QCOMPARE(seen, int(EntryFixture::Leer));
  QCOMPARE(p()->FPrjCategory, int(EntryFixture::Leer));
  // The domain picker through the menu; Cancel keeps the domain.
  QString shown;
  MainFixture::onWindow("frmDomain", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmDomain*>(w);
    shown = dlg->Domain();
    dlg->btnCancel->click();
  });
  p()->Domainauswahl1->trigger();
  // The picker gets the domain upper-cased while the page shows it lower-case.
  QCOMPARE(shown, QStringLiteral("DE"));
  QCOMPARE(p()->edtDomain->text(), QStringLiteral("de"));
  MainFixture::onWindow("frmDomain", [&](QWidget* w) {
    static_cast<TfrmDomain*>(w)->rbUK->click();
    static_cast<TfrmDomain*>(w)->btnOK->click();
  });
  p()->edtDomainButton->click();
  // The UK button sets the page's domain to "uk".
  QCOMPARE(p()->edtDomain->text(), QStringLiteral("uk"));
  Data->ConfirmProject();
  QCOMPARE(f->storedRow(id).value("PrjCat").toInt(), int(EntryFixture::Leer));
  QCOMPARE(Data->DomainText(f->storedRow(id).value("PrjDom").toInt()), QStringLiteral("uk"));
}

// The dialog receives the page's current texts, not the record's: the description typed before the
// table edit is cancelled is still handed in. With these overrides the author handed in is the
// company and the language is the project's language.
void TestPrjData::keywordDialogFromThePage() {
  openFull({{"PrjAdr", 3}, {"PrjCom", "Muster GmbH"}, {"PrjCtr", 4001}, {"PrjLng", 5002}});
  p()->DbEditDescription->setPlainText("Ungespeichert");
  Data->PrjTbl->cancel();
  QStringList handedIn;
  MainFixture::onWindow("frmKeywords", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmKeywords*>(w);
    handedIn << dlg->Title() << dlg->Description() << dlg->Author() << dlg->Language() << dlg->PageTopic()
             << dlg->Url();
    QCOMPARE(dlg->edtKeyWord[3]->text(), QStringLiteral("vier"));
    // Clearing the first keyword and setting the tenth packs the rest together: the line and
    // KeywordArray drop empty slots, so "zehn" becomes the fourth.
    dlg->edtKeyWord[0]->clear();
    dlg->edtKeyWord[9]->setText("zehn");
    dlg->edtAddKeywords->setText("extra");
    // Author, title and address set in the dialog come back into the page's e-mail, title and
    // address.
    dlg->SetAuthor("neu@beispiel.de");
    dlg->SetTitle("Neuer Titel");
    dlg->SetUrl("http://www.neu.at");
    dlg->btnClose->click();
  });
  p()->edtKeywordsButton->click();
  // The META block's content-language is the project's language, not its
  // country.
  QCOMPARE(handedIn,
           (QStringList{"Beispiel", "Ungespeichert", "Muster GmbH", QString::fromUtf8("Französisch"),
                        QString::fromUtf8("Haus & Garten; Tür & Tor"), "http://www.beispiel.de/"}));
  QCOMPARE(p()->edtKeywords->text(), QStringLiteral("zwei, drei, vier, zehn,extra"));
  QCOMPARE(p()->DbEditEMAIL->text(), QStringLiteral("neu@beispiel.de"));
  QCOMPARE(p()->DbEditTITLE->text(), QStringLiteral("Neuer Titel"));
  QCOMPARE(p()->edtUrl->text(), QStringLiteral("http://www.neu.at"));
  // The focus is back on the dialog's button.
  QCOMPARE(p()->edtKeywordsButton, p()->window()->focusWidget());
  QVERIFY(Data->IsProjectModified());
  QCOMPARE(Data->KeywordArray[3], QStringLiteral("zehn"));
  // Leaving the address takes its domain (once the window is active again).
  f->main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f->main));
  p()->edtUrl->setFocus();
  QTRY_VERIFY(p()->edtUrl->hasFocus());
  p()->DbEditTITLE->setFocus();
  QTRY_COMPARE(p()->edtDomain->text(), QStringLiteral("at"));
  // Cancel changes nothing.
  const QString before = p()->edtKeywords->text();
  MainFixture::onWindow("frmKeywords", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmKeywords*>(w);
    dlg->edtKeyWord[0]->setText("weg");
    dlg->btnCancel->click();
  });
  p()->Schluesselworte1->trigger();
  QCOMPARE(p()->edtKeywords->text(), before);
  QCOMPARE(Data->KeywordArray[0], QStringLiteral("zwei"));
}

// ---------------------------------------------------------------- meta import

void TestPrjData::metaImportIntoThePage() {
  QTemporaryDir dir;
  const QString page = dir.filePath("seite.html");
  QFile out(page);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write(
      "<html><head><title>Importiert</title>"
      "<meta name=keywords content=\"a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r\">"
      "</head></html>");
  out.close();
  const int id = openFull();
  Data->MetaFound = false;
  // The queued file answer is what the file dialog opened by Lokal1 returns.
  f->dialogs.answerFile(page);
  p()->Lokal1->trigger();
  QVERIFY(Data->MetaFound);
  QCOMPARE(p()->DbEditTITLE->text(), QStringLiteral("Importiert"));
  // No description on the page: the project's stays.
  QCOMPARE(p()->DbEditDescription->toPlainText(), QStringLiteral("Eine Beschreibung"));
  // Eighteen keywords fill the sixteen slots and the last two go to ExtraKeywords, joined after a
  // comma without a blank.
  QCOMPARE(p()->edtKeywords->text(), QStringLiteral("a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p,q, r"));
  QCOMPARE(Data->KeywordArray[15], QStringLiteral("p"));
  QCOMPARE(Data->ExtraKeywords, QStringLiteral("q, r"));
  QVERIFY(Data->IsProjectModified());
  QVERIFY(p()->btnMetaImport->isEnabled());
  Data->ConfirmProject();
  QCOMPARE(f->storedRow(id).value("PrjMet").toString(), QStringLiteral("Y"));
  QCOMPARE(f->storedRow(id).value("PrjKad").toString(), QStringLiteral("q, r"));

  // From the Internet, with a relocation the user accepts.
  EngineFarm farm;
  farm.on("/alt", EngineFarm::redirect("/neu.html"));
  farm.on("/neu.html", EngineFarm::html("<title>Vom Netz</title><meta name=keywords content=\"x, y\">"
                                        "<meta name=description content=\"Neu beschrieben\">"));
  p()->edtUrl->setText(farm.url("/alt"));
  f->dialogs.answer(ModalResult::Yes);
  p()->btnMetaImport->click();
  // The import button is disabled while a network import runs and enabled again when it ends.
  QVERIFY(!p()->btnMetaImport->isEnabled());
  QTRY_COMPARE(p()->DbEditTITLE->text(), QStringLiteral("Vom Netz"));
  QVERIFY(p()->btnMetaImport->isEnabled());
  QCOMPARE(p()->DbEditDescription->toPlainText(), QStringLiteral("Neu beschrieben"));
  // An accepted relocation replaces the address and is reported as a warning naming the new
  // address.
  QCOMPARE(p()->edtUrl->text(), farm.url("/neu.html"));
  QCOMPARE(f->dialogs.shown().last().message.type, MsgType::Warning);
  QVERIFY(f->dialogs.messages().last().contains(farm.url("/neu.html")));
  QCOMPARE(p()->edtKeywords->text(), QStringLiteral("x, y"));

  // A page without META tags says so, from the Internet and from a file,
  // and leaves the page as it is; in the keyword editor too.
  farm.on("/ohne.html", EngineFarm::html("<html><head><title>Ohne</title></head><body>Text</body></html>"));
  const QString without = dir.filePath("ohne.html");
  QFile plain(without);
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.write("<html><head><title>Ohne</title><meta name=description content=\"nur das\"></head></html>");
  plain.close();
  const QString told = QString::fromUtf8(
      "Die Seite enthält keine Meta-Tags mit Schlüsselwörtern (META NAME=\"keywords\"). Es "
      "wurde nichts übernommen.");
  for (const bool local : {false, true}) {
    f->dialogs.clear();
    if (local) {
      f->dialogs.answerFile(without);
      f->dialogs.answer(ModalResult::OK);
      p()->Lokal1->trigger();
    } else {
      p()->edtUrl->setText(farm.url("/ohne.html"));
      f->dialogs.answer(ModalResult::OK);
      p()->Internet1->trigger();
    }
    // The re-enabled import button marks the end of the import; up to 10 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(p()->btnMetaImport->isEnabled(), 10000);
    QTRY_COMPARE(f->dialogs.messages(), QStringList{told});
    QCOMPARE(f->dialogs.shown().last().message.type, MsgType::Information);
    QCOMPARE(p()->DbEditTITLE->text(), QStringLiteral("Vom Netz"));
    QCOMPARE(p()->edtKeywords->text(), QStringLiteral("x, y"));
  }
  f->dialogs.clear();
  // The same import from inside the keyword editor reports the same message and keeps its first
  // keyword from the earlier import.
  QStringList inDialog;
  MainFixture::onWindow("frmKeywords", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmKeywords*>(w);
    dlg->SetUrl(farm.url("/ohne.html"));
    f->dialogs.answer(ModalResult::OK);
    dlg->Internet1->trigger();
    (void)QTest::qWaitFor([&] { return dlg->btnMetaImport->isEnabled() && !f->dialogs.messages().isEmpty(); },
                          10000);
    inDialog = f->dialogs.messages();
    inDialog << dlg->edtKeyWord[0]->text();
    dlg->btnCancel->click();
  });
  p()->edtKeywordsButton->click();
  QCOMPARE(inDialog, (QStringList{told, "x"}));
}

// A 404, a server that never answers and a refused redirect each show exactly one dialog and leave
// title, keyword line and KeywordArray as the full project had them.
void TestPrjData::metaImportFailuresLeaveThePage() {
  openFull();
  EngineFarm farm;
  farm.on("/fehlt", EngineFarm::status(404));
  farm.on("/still", EngineFarm::neverAnswer());
  farm.on("/alt", EngineFarm::redirect("/neu.html"));
  farm.on("/neu.html", EngineFarm::html("<title>Weiter</title><meta name=keywords content=\"x\">"));
  // A 300 ms timeout makes "/still" fail quickly.
  p()->FMetaImport->SetTimeoutInterval(300);
  const struct {
    const char* path;
    ModalResult answer;  // of the redirect question
    const char* message;
  } cases[] = {{"/fehlt", ModalResult::Cancel,
                "Beim Meta-Import ist ein Fehler aufgetreten:\r\nMeldung: HTTP-Fehler 404 (Not Found)"},
               {"/still", ModalResult::Cancel, "Es konnte keine Verbindung hergestellt werden"},
               {"/alt", ModalResult::No, nullptr}};
  for (const auto& c : cases) {
    f->dialogs.clear();
    p()->edtUrl->setText(farm.url(c.path));
    f->dialogs.answer(c.answer);
    p()->Internet1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(p()->btnMetaImport->isEnabled(), 10000);
    QTRY_COMPARE(f->dialogs.shown().size(), 1);
    if (c.message) {
      QCOMPARE(f->dialogs.messages().last(), QString::fromLatin1(c.message));
      QCOMPARE(f->dialogs.shown().last().message.type, MsgType::Error);
    }
    QCOMPARE(p()->DbEditTITLE->text(), QStringLiteral("Beispiel"));
    QCOMPARE(p()->edtKeywords->text(), QStringLiteral("eins, zwei, drei, vier"));
    QCOMPARE(Data->KeywordArray[0], QStringLiteral("eins"));
  }
  // A refused relocation keeps the address.
  QCOMPARE(p()->edtUrl->text(), farm.url("/alt"));
  // An address that is none is refused before anything is sent.
  farm.clearLog();
  // Addresses without http or https, or without a dot in the host, are refused with one message
  // before any request; farm.count() stays 0.
  for (const char* bad : {"www.beispiel.de", "http://localhost", "ftp://beispiel.de"}) {
    f->dialogs.clear();
    p()->edtUrl->setText(QString::fromLatin1(bad));
    f->dialogs.answer(ModalResult::Cancel);
    p()->btnMetaImport->click();
    QCOMPARE(f->dialogs.messages(),
             QStringList{QString::fromUtf8("Geben Sie eine gültige Url für den Meta-Tag Import an!")});
    QCOMPARE(f->dialogs.shown().last().message.buttons, MsgButtons(MsgButton::Cancel));
  }
  QCOMPARE(farm.count(), 0);
}

// ---------------------------------------------------------------- new project, keys

void TestPrjData::clearForANewProject() {
  openFull();
  f->main->btnNewProjectClick();
  QVERIFY(Data->NewProjectId() > 0);
  QVERIFY(!Data->IsProjectModified());
  QCOMPARE(p()->edtUrl->text(), QStringLiteral("http://"));
  QCOMPARE(p()->DbEditTITLE->text(), QString());
  QCOMPARE(p()->edtKeywords->text(), QString());
  QCOMPARE(p()->AdrRbg->itemIndex(), 0);
  QCOMPARE(p()->edtDomain->text(), QString());
  QVERIFY(!p()->DomainMarkedValid());
  QVERIFY(!p()->cbSpamMail->isChecked());
  // The new record's defaults were loaded first.
  QCOMPARE(p()->TypRbg->itemIndex(), 1);
  QCOMPARE(p()->FPrjCategory, -1);
}

// Up, Down, Return and Enter move the focus between fields in the page's order without changing
// anything; Up from the title goes to the domain.
void TestPrjData::keysMoveTheFocus() {
  openFull();
  f->main->activateWindow();
  p()->DbEditTITLE->setFocus();
  QTRY_VERIFY(p()->DbEditTITLE->hasFocus());
  const struct {
    Qt::Key key;
    QWidget* from;
    QWidget* to;
  } steps[] = {{Qt::Key_Down, p()->DbEditTITLE, p()->DbEditEMAIL},
               {Qt::Key_Up, p()->DbEditEMAIL, p()->DbEditTITLE},
               {Qt::Key_Up, p()->DbEditTITLE, p()->edtDomain},
               {Qt::Key_Return, p()->edtDomain, p()->DbEditTITLE},
               // The spam box is disabled without ticked sender addresses.
               {Qt::Key_Down, p()->DbEditEMAIL, p()->AdrRbg->button(0)},
               // A radio group is one control.
               {Qt::Key_Down, p()->AdrRbg->button(0), p()->DbEditSurname},
               {Qt::Key_Enter, p()->DbEditDescription, p()->DbEditComment}};
  // Each step starts from its own field, so a wrong step does not shift the following ones; a
  // failure names the field that got the focus.
  for (const auto& s : steps) {
    s.from->setFocus();
    QTRY_VERIFY(s.from->hasFocus());
    QTest::keyClick(s.from, s.key);
    QVERIFY2(s.to->hasFocus(),
             qPrintable(s.from->objectName() + " -> " + p()->window()->focusWidget()->objectName()));
  }
  // Enter in the description moves on instead of breaking the line.
  QCOMPARE(p()->DbEditDescription->toPlainText(), QStringLiteral("Eine Beschreibung"));
  QVERIFY(!Data->IsProjectModified());
}

// Every picker of the page is reached without a mouse: Tab from its field
// goes to its "..." button, Enter (or Space) there opens the picker, and the
// menu "Eintragsdaten" opens it too. A field that only the picker fills says
// so. Up, Down and Enter still go from field to field past the buttons.
void TestPrjData::everyPickerByKeyboard_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("window");
  QTest::addColumn<QString>("menuEntry");
  QTest::addColumn<Qt::Key>("key");
  QTest::addColumn<bool>("readOnly");
  QTest::newRow("domain") << "edtDomain"
                          << "edtDomainButton"
                          << "frmDomain"
                          << "Domainauswahl.." << Qt::Key_Return << false;
  QTest::newRow("region") << "DbEditState"
                          << "BldSelBtn"
                          << "CtrLngFrm"
                          << "Bundesland.." << Qt::Key_Return << true;
  QTest::newRow("country") << "DbeditCountry"
                           << "CtrSelBtn"
                           << "CtrLngFrm"
                           << "Land.." << Qt::Key_Enter << true;
  QTest::newRow("language") << "DbEditLanguage"
                            << "LngSelBtn"
                            << "CtrLngFrm"
                            << "Sprache.." << Qt::Key_Space << true;
  QTest::newRow("keywords") << "edtKeywords"
                            << "edtKeywordsButton"
                            << "frmKeywords" << QString::fromUtf8("Schlüsselworte..") << Qt::Key_Return
                            << true;
  QTest::newRow("category") << "edtCategory"
                            << "edtCategoryButton"
                            << "frmCategory"
                            << "Kategorie.." << Qt::Key_Return << true;
}

// Tab reaches the button, the row's key on it opens the picker once with the focus inside, Cancel
// and OK give the focus back to the button, the page menu opens the same picker, and Down from the
// field skips the button.
void TestPrjData::everyPickerByKeyboard() {
  QFETCH(QString, field);
  QFETCH(QString, button);
  QFETCH(QString, window);
  QFETCH(QString, menuEntry);
  QFETCH(Qt::Key, key);
  QFETCH(bool, readOnly);
  openFull();
  f->main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f->main));
  auto* edit = p()->findChild<QLineEdit*>(field);
  auto* dots = p()->findChild<QToolButton*>(button);
  QVERIFY(edit && dots);
  QCOMPARE(edit->isReadOnly(), readOnly);
  // Read-only fields explain in their tooltip how to fill them: the menu entry and the "..."
  // button.
  if (readOnly) {
    QVERIFY2(edit->toolTip().contains(menuEntry), qPrintable(edit->toolTip()));
    QVERIFY(edit->toolTip().contains(QString::fromUtf8("„...“")));
  }
  // Tab from the field reaches its button.
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());
  QTest::keyClick(edit, Qt::Key_Tab);
  QTRY_VERIFY2(dots->hasFocus(), qPrintable(p()->window()->focusWidget()->objectName()));
  // The key on the button opens the picker; Cancel leaves the project.
  // The picker opens with the focus in it (the category picker in its
  // list of categories, on the chosen one).
  int opened = 0;
  QString focusIn;
  // Counts openings, waits up to 5 seconds for the focus to enter the picker, records the focused
  // widget as parent/name with " checked" for a checked radio button, then presses the first
  // cancel button the window has.
  const auto cancel = [&opened, &focusIn](QWidget* w) {
    ++opened;
    (void)QTest::qWaitFor(
        [w] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == w; }, 5000);
    QWidget* focus = QApplication::focusWidget();
    focusIn = focus
                  ? (focus->parentWidget() ? focus->parentWidget()->objectName() + u'/' : QString()) +
                        focus->objectName() +
                        (qobject_cast<QRadioButton*>(focus) && static_cast<QRadioButton*>(focus)->isChecked()
                             ? QStringLiteral(" checked")
                             : QString())
                  : QStringLiteral("none");
    for (const char* name : {"btnCancel", "ExtBtn"})
      if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        b->click();
        return;
      }
  };
  MainFixture::onWindow(window, cancel);
  QTest::keyClick(dots, key);
  QCOMPARE(opened, 1);
  // The category picker puts the focus on the checked button of its main category list.
  if (window == QLatin1String("frmCategory"))
    QVERIFY2(
        focusIn.startsWith(QStringLiteral("rbCategory/")) && focusIn.endsWith(QStringLiteral(" checked")),
        qPrintable(focusIn));
  // Closed, the picker gives the focus back to its button (the main
  // window's focus once it is the active window again).
  const auto focusBack = [&] {
    f->main->activateWindow();
    return QTest::qWaitForWindowActive(f->main) && QTest::qWaitFor([&] { return dots->hasFocus(); }, 5000);
  };
  const auto focused = [] {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none");
  };
  QVERIFY2(focusBack(), qPrintable(focused()));
  // The menu of the page holds the picker as well.
  QAction* entry = nullptr;
  // Finds the page menu's action by its shown text; if several matched, the last would be used.
  for (QAction* a : p()->MenuPrjData->actions())
    if (a->text() == menuEntry) entry = a;
  QVERIFY2(entry, qPrintable(menuEntry));
  edit->setFocus();
  MainFixture::onWindow(window, cancel);
  entry->trigger();
  QCOMPARE(opened, 2);
  QVERIFY2(focusBack(), qPrintable(focused()));
  QVERIFY(!Data->IsProjectModified());
  // Chosen with the picker's OK, the focus is back on the button too.
  MainFixture::onWindow(window, [](QWidget* w) {
    for (const char* name : {"btnClose", "btnOK", "SelBtn"})
      if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        if (!b->isVisible() || !b->isEnabled()) continue;
        b->click();
        return;
      }
  });
  QTest::keyClick(dots, key);
  QVERIFY2(focusBack(), qPrintable(focused()));
  // The arrows go from the field past the button.
  f->main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f->main));
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());
  // Down from the field moves past the button to the next field.
  QTest::keyClick(edit, Qt::Key_Down);
  QVERIFY(!dots->hasFocus());
  QVERIFY(!edit->hasFocus());
}

// "Abbrechen" in any picker of the page leaves the project unchanged: no
// edit state, and changing the project asks nothing.
void TestPrjData::cancelledPickersLeaveTheProject_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("window");
  QTest::newRow("domain") << "edtDomainButton"
                          << "frmDomain";
  QTest::newRow("category") << "edtCategoryButton"
                            << "frmCategory";
  QTest::newRow("keywords") << "edtKeywordsButton"
                            << "frmKeywords";
  QTest::newRow("country") << "CtrSelBtn"
                           << "CtrLngFrm";
  QTest::newRow("language") << "LngSelBtn"
                            << "CtrLngFrm";
  QTest::newRow("region") << "BldSelBtn"
                          << "CtrLngFrm";
}

void TestPrjData::cancelledPickersLeaveTheProject() {
  QFETCH(QString, button);
  QFETCH(QString, window);
  // Records the stored row, domain and category first, so everything can be compared after the
  // cancelled picker.
  const int id = openFull({{"PrjCat", int(EntryFixture::TuerTor)}});
  const QVariantMap before = f->storedRow(id);
  const QString domain = p()->edtDomain->text();
  const QString category = p()->edtCategory->text();
  bool shown = false;
  // Makes a real choice in whichever picker opens, then cancels, so only Cancel decides the
  // outcome.
  MainFixture::onWindow(window, [&shown](QWidget* w) {
    shown = true;
    // A choice made in the dialog, then "Abbrechen".
    if (auto* dlg = qobject_cast<TfrmDomain*>(w)) dlg->rbUK->click();
    if (auto* dlg = qobject_cast<TfrmCategory*>(w))
      dlg->rbCategory->button(dlg->rbCategory->indexOf("Leer && Ohne"))->click();
    if (auto* dlg = qobject_cast<TCtrLngFrm*>(w)) dlg->NamEdt->setText(QString::fromUtf8("Öst"));
    for (const char* name : {"btnCancel", "ExtBtn"})
      if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        b->click();
        return;
      }
  });
  p()->findChild<QToolButton*>(button)->click();
  QVERIFY(shown);
  QVERIFY(!Data->IsProjectModified());
  QCOMPARE(p()->edtDomain->text(), domain);
  QCOMPARE(p()->edtCategory->text(), category);
  QCOMPARE(p()->FPrjCategory, int(EntryFixture::TuerTor));
  QCOMPARE(p()->DbeditCountry->text(), QStringLiteral("Deutschland"));
  // Closing or changing the project asks no save question.
  QVERIFY(f->main->SaveProjectChanges());
  QVERIFY(f->dialogs.shown().isEmpty());
  QCOMPARE(f->storedRow(id), before);
}

// The description and comment limits stop only typing: longer stored texts are shown whole, typing
// at their end adds nothing, and a cleared field accepts typing up to DescriptionMax (200) and 80
// characters, which the save writes back.
void TestPrjData::descriptionLimitStopsTypingOnly() {
  const QString stored = QString(300, u'x');
  const int id = openFull({{"PrjDes", stored}, {"PrjShd", QString(90, u'y')}});
  // A longer stored text is shown whole and saved whole.
  QCOMPARE(p()->DbEditDescription->toPlainText(), stored);
  QCOMPARE(p()->DbEditComment->text().size(), 90);
  p()->DbEditDescription->setFocus();
  p()->DbEditDescription->moveCursor(QTextCursor::End);
  QTest::keyClicks(p()->DbEditDescription, "abc");
  QCOMPARE(p()->DbEditDescription->toPlainText(), stored);
  // Typing stops at 200.
  p()->DbEditDescription->clear();
  QTest::keyClicks(p()->DbEditDescription, QString(205, u'a'));
  QCOMPARE(p()->DbEditDescription->toPlainText().size(), TfrmEintragsdaten::DescriptionMax);
  p()->DbEditComment->clear();
  QTest::keyClicks(p()->DbEditComment, QString(85, u'b'));
  QCOMPARE(p()->DbEditComment->text().size(), 80);
  Data->ConfirmProject();
  QCOMPARE(f->storedRow(id).value("PrjDes").toString().size(), 200);
  QCOMPARE(f->storedRow(id).value("PrjShd").toString().size(), 80);
}

QTEST_MAIN(TestPrjData)
#include "tst_prjdata.moc"
