// The entry page stays with the project it shows: a meta import from a slow
// server lands only in the project it was started for, and the keyword
// editor sees the contact as typed on the page.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "DataNuva.h"
#include "EngineFarm.h"
#include "Keywords.h"
#include "Main.h"
#include "MetaFunc.h"
#include "PrjData.h"
#include "RadioGroup.h"
#include "SaveSettings.h"
#include "support/EntryFixture.h"

class TestEntryProject : public QObject {
  Q_OBJECT

 private slots:
  // History starts empty, so in the history case the file menu holds only the projects opened in
  // this test.
  void init() {
    eSelMails.clear();
    History.clear();
    f = std::make_unique<EntryFixture>();
    f->create();
    f->show();
  }
  void cleanup() {
    // An edit left open on the project table is cancelled so the next test starts in Browse. Any
    // dialog answer the test prepared must also have been used.
    if (Data && Data->PrjTbl && Data->PrjTbl->state() != TdbState::Browse) Data->PrjTbl->cancel();
    QCOMPARE(f->dialogs.unanswered(), 0);
    f.reset();
  }

  void metaImportBelongsToItsProject_data() {
    QTest::addColumn<QString>("action");  // what the user does while the page is still coming
    QTest::newRow("another project opened") << "open";
    QTest::newRow("a new project") << "new";
    QTest::newRow("history entry") << "history";
    QTest::newRow("project deleted") << "delete";
    QTest::newRow("page left") << "leave";
  }
  void metaImportBelongsToItsProject() {
    QFETCH(QString, action);
    EngineFarm farm;
    // The reply comes 400 ms late and carries a title, a description and keywords that no stored
    // project has.
    farm.on(
        "/langsam.html",
        EngineFarm::slow(400, EngineFarm::html(QString::fromUtf8("<title>Spät ő</title>"
                                                                 "<meta name=description content=\"Spät\">"
                                                                 "<meta name=keywords content=\"s1, s2\">")
                                                   .toUtf8())));
    const int other = f->addFullProject("Anderes", {{"PrjTit", "Anderer Titel"}});
    const int id = f->addFullProject("Shop");
    // Opening and confirming "Anderes" and then "Shop" puts "Anderes" second in the history, as
    // checked below.
    f->openProject(other);
    Data->ConfirmProject();
    f->openProject(id);
    Data->ConfirmProject();
    auto* page = f->page;
    page->edtUrl->setText(farm.url("/langsam.html"));
    // Cancelling the edit begun by typing the address lets the test later check that the project
    // was not modified.
    Data->PrjTbl->cancel();
    page->Internet1->trigger();
    QVERIFY(page->FMetaImport->Busy());
    // Waiting until the server has the request makes the switch below happen while the import is
    // under way.
    QVERIFY(farm.waitForRequests(1));

    if (action == "open") {
      f->openProject(other);
    } else if (action == "new") {
      f->main->btnNewProjectClick();
    } else if (action == "history") {
      f->main->menDateiClick();
      const QList<QAction*> entries = f->main->menDatei->actions().mid(TfrmMain::kFixedFileEntries);
      QCOMPARE(entries.value(2)->text(), QString("&2: Anderes"));
      entries.value(2)->trigger();
    } else if (action == "delete") {
      // The answer is queued before the delete command asks for confirmation.
      f->dialogs.answer(ModalResult::Yes);
      f->main->menDeleteProjectClick();
    } else {
      f->main->SetPage(1);
    }
    // The import is given up at once: the button is back, the cursor normal.
    QVERIFY(!page->FMetaImport->Busy());
    QVERIFY(page->btnMetaImport->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // The server's late answer changes nothing.
    QTRY_COMPARE(farm.openRequests(), 0);
    QTRY_VERIFY(!page->FMetaImport->Busy());
    QVERIFY(!Data->IsProjectModified());
    QVERIFY(page->DbEditTITLE->text() != QString::fromUtf8("Spät ő"));
    QVERIFY(page->edtKeywords->text() != QString("s1, s2"));
    Data->ConfirmProject();
    QCOMPARE(f->storedRow(other).value("PrjTit").toString(), QString("Anderer Titel"));
    // A deleted project has no stored row to compare.
    if (action != "delete") QCOMPARE(f->storedRow(id).value("PrjTit").toString(), QString("Beispiel"));
    // Ids 1 to 99 are scanned so the late title or keywords cannot have landed in any stored
    // project.
    for (int k = 1; k < 100; ++k) {
      const QVariantMap row = f->storedRow(k);
      QVERIFY2(row.value("PrjTit").toString() != QString::fromUtf8("Spät ő"), qPrintable(QString::number(k)));
      QVERIFY(row.value("PrjK01").toString() != QString("s1"));
    }
  }

  void metaImportOfTheSameProjectStillLands() {
    EngineFarm farm;
    farm.on("/langsam.html",
            EngineFarm::slow(200, EngineFarm::html("<title>Angekommen</title>"
                                                   "<meta name=keywords content=\"s1, s2\">")));
    const int id = f->addFullProject("Shop");
    f->openProject(id);
    f->page->edtUrl->setText(farm.url("/langsam.html"));
    f->page->Internet1->trigger();
    // Opening the same project again is no change of project.
    f->page->LoadPrjSelections();
    f->page->edtUrl->setText(farm.url("/langsam.html"));
    // The reload did not stop the import; the title arrives after the 200 ms delay.
    QTRY_COMPARE(f->page->DbEditTITLE->text(), QString("Angekommen"));
    QCOMPARE(f->page->edtKeywords->text(), QString("s1, s2"));
  }

  void keywordEditorSeesTheTypedContact_data() {
    QTest::addColumn<int>("salutation");  // index: Herr, Frau, Firma
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("author");
    // "Herr" gives last name then first name; "Frau" without a first name gives the last name
    // alone; "Firma" gives the company.
    QTest::newRow("Herr") << 0 << QString::fromUtf8("Jürgen") << QString::fromUtf8("Őrsi") << "Egal GmbH"
                          << QString::fromUtf8("Őrsi Jürgen");
    QTest::newRow("Frau, only a name")
        << 1 << "" << QString::fromUtf8("Müller €") << "" << QString::fromUtf8("Müller €");
    QTest::newRow("Firma") << 2 << "Anna"
                           << "Muster" << QString::fromUtf8("Tom & Jerry 😀")
                           << QString::fromUtf8("Tom & Jerry 😀");
  }
  void keywordEditorSeesTheTypedContact() {
    QFETCH(int, salutation);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, company);
    QFETCH(QString, author);
    // The stored contact differs from what is typed, so a matching author shows the page's text
    // was handed in.
    const int id = f->addFullProject("Shop", {{"PrjAdr", 1}, {"PrjFna", "Alt"}, {"PrjLna", "Gespeichert"}});
    f->openProject(id);
    f->page->AdrRbg->setItemIndex(salutation);
    f->page->DbEditSurname->setText(first);
    f->page->DbEditName->setText(last);
    f->page->DbEditCompany->setText(company);
    QString handedIn;
    // The watch catches the keyword dialog, records the author it received and cancels it.
    const ModalWatch keywords = MainFixture::onWindow("frmKeywords", [&](QWidget* w) {
      auto* dlg = static_cast<TfrmKeywords*>(w);
      handedIn = dlg->Author();
      dlg->btnCancel->click();
    });
    f->page->edtKeywordsButton->click();
    // If the dialog never opened, the failure message comes from missing().
    QVERIFY2(keywords.ran(), keywords.missing());
    QCOMPARE(handedIn, author);
  }

 private:
  std::unique_ptr<EntryFixture> f;
};

QTEST_MAIN(TestEntryProject)
#include "tst_entryproject.moc"
