// The category and domain pickers of the entry page, as tables of cases on
// the shipped database with categories of the tests' own (names with "&").

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "Category.h"
#include "DataNuva.h"
#include "Domainauswahl.h"
#include "RadioGroup.h"
#include "support/EntryFixture.h"

// Shares one EntryFixture across every case of the run: it is built once in initTestCase and
// dropped in cleanupTestCase, so each dialog reads the same database holding the tests' own
// categories.
class TestPickers : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void categoryNamesShowAmpersands();
  void category_data();
  void category();
  void domain_data();
  void domain();
  void domainOtherFollowsTyping();

 private:
  // Owns the fixture whose database the dialogs read; it must be created before the first dialog
  // is built.
  std::unique_ptr<EntryFixture> f;
};

void TestPickers::initTestCase() {
  // The fixture is constructed first and only then filled by create(); the dialogs in later cases
  // need both steps done.
  f = std::make_unique<EntryFixture>();
  f->create();
}

void TestPickers::cleanupTestCase() {
  // Drops the fixture while the test application still exists.
  f.reset();
}

// A fresh dialog lists every main category with its "&" doubled, shows no details until a main
// category is clicked, and fills the details of the clicked one in their stored order.
void TestPickers::categoryNamesShowAmpersands() {
  TfrmCategory dlg;
  // Doubled for the option buttons, which would take one "&" as a mnemonic.
  QVERIFY(dlg.rbCategory->items().contains("Haus && Garten"));
  QVERIFY(dlg.rbCategory->items().contains("Leer && Ohne"));
  QVERIFY(!dlg.rbCategory->items().contains("Haus & Garten"));
  // Before any click the detail group holds no buttons at all.
  QCOMPARE(dlg.rbDetails->count(), 0);
  QCOMPARE(dlg.rbCategory->title(), QStringLiteral("Kategorien: "));
  QCOMPARE(dlg.rbDetails->title(), QStringLiteral("Details: "));
  QCOMPARE(dlg.windowTitle(), QStringLiteral("Kategorieauswahl"));
  // Buttons are found by their shown, doubled text; indexOf("Haus & Garten") would give no button
  // here.
  dlg.rbCategory->button(dlg.rbCategory->indexOf("Haus && Garten"))->click();
  QCOMPARE(dlg.rbDetails->items(), (QStringList{QString::fromUtf8("Tür && Tor"), "Beete"}));
  // The click also records the main category's id in FMainCategory.
  QCOMPARE(dlg.FMainCategory, int(EntryFixture::HausGarten));
}

// One row per way of choosing; an initial of -2 skips SetCategoryId, so mainChosen and
// detailChosen are read only in rows that write an id, and a result of -1 means no category.
void TestPickers::category_data() {
  QTest::addColumn<int>("initial");        // -2: not written
  QTest::addColumn<QString>("clickMain");  // shown name; empty: none
  QTest::addColumn<QString>("clickDetail");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("mainChosen");  // after writing the id
  QTest::addColumn<QString>("detailChosen");
  QTest::addColumn<int>("result");

  const QString tuer = QString::fromUtf8("Tür && Tor");
  // OK with nothing clicked gives -1.
  QTest::newRow("nothing chosen") << -2 << ""
                                  << "" << true << ""
                                  << "" << -1;
  // Clicking a main category that has details selects its first detail, so the result is that
  // detail's id (Tür && Tor, listed first).
  QTest::newRow("main chooses first detail") << -2 << "Haus && Garten"
                                             << "" << true << ""
                                             << "" << int(EntryFixture::TuerTor);
  QTest::newRow("detail chosen") << -2 << "Haus && Garten"
                                 << "Beete" << true << ""
                                 << "" << int(EntryFixture::Beete);
  // Writing a detail's id selects its main category and the detail itself.
  QTest::newRow("written detail") << int(EntryFixture::TuerTor) << ""
                                  << "" << true << "Haus && Garten" << tuer << int(EntryFixture::TuerTor);
  // Decided: a main category without a chosen detail gives the main category.
  QTest::newRow("written main category") << int(EntryFixture::HausGarten) << ""
                                         << "" << true << "Haus && Garten"
                                         << "" << int(EntryFixture::HausGarten);
  QTest::newRow("main without details") << -2 << "Leer && Ohne"
                                        << "" << true << ""
                                        << "" << int(EntryFixture::Leer);
  // A main category clicked after writing replaces the written detail; Leer has no details, so its
  // own id comes back.
  QTest::newRow("another main after writing")
      << int(EntryFixture::TuerTor) << "Leer && Ohne"
      << "" << true << "Haus && Garten" << tuer << int(EntryFixture::Leer);
  // An id from the shipped database, not from the tests' categories, is shown the same way.
  QTest::newRow("shipped category") << 101 << ""
                                    << "" << true << "Computer und Internet"
                                    << "Hardware" << 101;
  // An id no category has selects nothing and reads back as -1.
  QTest::newRow("unknown id") << 999999 << ""
                              << "" << true << ""
                              << "" << -1;
  // Cancel gives -1 even with a written detail selected.
  QTest::newRow("cancel") << int(EntryFixture::TuerTor) << ""
                          << "" << false << "Haus && Garten" << tuer << -1;
}

// Steps run in a fixed order: write the initial id and check what is shown, click the main
// category, click the detail, then close with OK or Cancel and compare CategoryId().
void TestPickers::category() {
  QFETCH(int, initial);
  QFETCH(QString, clickMain);
  QFETCH(QString, clickDetail);
  QFETCH(bool, ok);
  TfrmCategory dlg;
  if (initial != -2) {
    dlg.SetCategoryId(initial);
    QTEST(dlg.rbCategory->itemText(), "mainChosen");
    // detailChosen is fetched only here because rows that write nothing leave it empty and unused.
    QFETCH(QString, detailChosen);
    QCOMPARE(dlg.rbDetails->itemText(), detailChosen);
  }
  if (!clickMain.isEmpty()) {
    const int i = dlg.rbCategory->indexOf(clickMain);
    // Guards the click: a name that is not shown would give index -1 and no button.
    QVERIFY(i >= 0);
    dlg.rbCategory->button(i)->click();
  }
  if (!clickDetail.isEmpty()) {
    const int i = dlg.rbDetails->indexOf(clickDetail);
    QVERIFY(i >= 0);
    dlg.rbDetails->button(i)->click();
  }
  (ok ? dlg.btnOK : dlg.btnCancel)->click();
  QCOMPARE(dlg.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
  QTEST(dlg.CategoryId(), "result");
}

// Each row hands a text to SetDomain and names the radio button that must end up checked,
// edtOther's text and whether OK is enabled; click names a fixed button pressed afterwards.
void TestPickers::domain_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("checked");  // object name of the checked button
  QTest::addColumn<QString>("other");    // edtOther's text
  QTest::addColumn<bool>("okEnabled");
  QTest::addColumn<QString>("click");  // a button clicked afterwards
  QTest::addColumn<QString>("result");

  // An empty domain lands on "Andere:" with nothing typed, so OK stays disabled.
  QTest::newRow("empty") << ""
                         << "rbOther"
                         << "" << false << ""
                         << "";
  // Codes with a button of their own are matched regardless of case and come back upper-cased from
  // Domain().
  QTest::newRow("lower case fixed code") << "at"
                                         << "rbAT"
                                         << "" << true << ""
                                         << "AT";
  QTest::newRow("fixed code") << "DE"
                              << "rbDE"
                              << "" << true << ""
                              << "DE";
  QTest::newRow("uk") << "uk"
                      << "rbUK"
                      << "" << true << ""
                      << "UK";
  // A country code without its own button goes into edtOther upper-cased and enables OK.
  QTest::newRow("country code") << "be"
                                << "rbOther"
                                << "BE" << true << ""
                                << "BE";
  // Generic endings keep OK disabled, whether or not the domain table lists them.
  QTest::newRow("generic in table") << "com"
                                    << "rbOther"
                                    << "COM" << false << ""
                                    << "";
  QTest::newRow("generic not in table") << "org"
                                        << "rbOther"
                                        << "ORG" << false << ""
                                        << "";
  QTest::newRow("unknown") << "zz"
                           << "rbOther"
                           << "ZZ" << false << ""
                           << "";
  // A leading blank is kept, not trimmed, and makes the code invalid.
  QTest::newRow("blank around") << " be"
                                << "rbOther"
                                << " BE" << false << ""
                                << "";
  // Clicking a fixed button enables OK even when the typed code was empty or unknown.
  QTest::newRow("empty then fixed") << ""
                                    << "rbOther"
                                    << "" << false << "rbFR"
                                    << "FR";
  QTest::newRow("unknown then fixed") << "zz"
                                      << "rbOther"
                                      << "ZZ" << false << "rbUS"
                                      << "US";
}

// SetDomain decides the checked button and edtOther; a click row then also checks that returning
// to "Andere:" reverts OK to ValidDomain(). Rows whose OK stays disabled end without closing the
// dialog.
void TestPickers::domain() {
  QFETCH(QString, initial);
  QFETCH(QString, click);
  TfrmDomain dlg;
  QCOMPARE(dlg.windowTitle(), QString::fromUtf8("Sprachfilter der Domain auswählen"));
  dlg.SetDomain(initial);
  QFETCH(QString, checked);
  QVERIFY(dlg.findChild<QRadioButton*>(checked)->isChecked());
  QTEST(dlg.edtOther->text(), "other");
  QTEST(dlg.btnOK->isEnabled(), "okEnabled");
  // edtOther can be edited only while "Andere:" is checked.
  QCOMPARE(dlg.edtOther->isEnabled(), checked == "rbOther");
  if (!click.isEmpty()) {
    dlg.findChild<QRadioButton*>(click)->click();
    QVERIFY(dlg.btnOK->isEnabled());
    QVERIFY(!dlg.edtOther->isEnabled());
    // Back on "Andere:" the typed code counts again.
    dlg.rbOther->click();
    QCOMPARE(dlg.btnOK->isEnabled(), dlg.ValidDomain());
    // The fixed button is clicked again so OK is enabled for the final accept.
    dlg.findChild<QRadioButton*>(click)->click();
  }
  // Only an enabled OK is pressed; the result column is compared only for accepted dialogs.
  if (dlg.btnOK->isEnabled()) {
    dlg.btnOK->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QTEST(dlg.Domain(), "result");
  }
}

// Every change to edtOther's text re-evaluates OK immediately, with no button click in between.
void TestPickers::domainOtherFollowsTyping() {
  TfrmDomain dlg;
  dlg.SetDomain("");
  QVERIFY(!dlg.btnOK->isEnabled());
  // With a maximum of 3, setText("info") is truncated by QLineEdit to "inf", which is not a valid
  // code.
  QCOMPARE(dlg.edtOther->maxLength(), 3);
  const struct {
    const char* typed;
    bool ok;
  } cases[] = {{"c", false},    {"ch", true}, {"com", false}, {"be", true}, {"BE", true},
               {"info", false}, {"", false},  {"  ", false},  {"nl", true}};
  for (const auto& c : cases) {
    dlg.edtOther->setText(QString::fromLatin1(c.typed));
    QVERIFY2(dlg.btnOK->isEnabled() == c.ok, c.typed);
  }
  // The last case, "nl", leaves OK enabled, so the click accepts.
  dlg.btnOK->click();
  // As typed, not upper-cased.
  QCOMPARE(dlg.Domain(), QStringLiteral("nl"));
}

// Builds the test executable's main(), which creates the application and runs every private slot.
QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
