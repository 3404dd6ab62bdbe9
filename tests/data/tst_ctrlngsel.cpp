/*
 * Widget tests for the country, language and region dialog TCtrLngFrm over a DataFixture database
 * seeded with categories of types C, L and R. init builds a fresh fixture for each test and
 * cleanup drops it. The shown helper reads the grid's first column, so each check compares the
 * visible names after typing, ticking or a mode switch. The tests cover titles per type, narrowing
 * by prefix, free-text regions, selection mode, keeping the cursor in step with an outside table,
 * and translated captions.
 */
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "CtrLngSel.h"
#include "DataFixture.h"

namespace {

// Reads column 0 of every grid row, which is what remains visible after filtering.
QStringList shown(TCtrLngFrm& f) {
  QStringList out;
  for (int i = 0; i < f.DBGrid1->model()->rowCount(); ++i)
    out << f.DBGrid1->model()->index(i, 0).data().toString();
  return out;
}

}  // namespace

class TestCtrLngSel : public QObject {
  Q_OBJECT

  std::unique_ptr<DataFixture> m_fx;

 private slots:
  void init() {
    m_fx = std::make_unique<DataFixture>();
    {
      // The batch object lives only for these adds and ends before start is called.
      RowBatch batch;
      m_fx->addCategory(3100, "C", 0, -1, "Albanien");
      m_fx->addCategory(3101, "C", 0, -1, "Algerien");
      m_fx->addCategory(3102, "C", 0, -1, "Andorra");
      m_fx->addCategory(4000, "C", 0, -1, "Deutschland");
      m_fx->addCategory(4001, "X", 0, -1, "Österreich");  // by its id, whatever the letter
      // Although typed C, 4099 is left out of the country list below, while 4001 of type X is in
      // it, so membership goes by id.
      m_fx->addCategory(4099, "C", 0, -1, "Beyond");
      m_fx->addCategory(5000, "L", 0, -1, "Deutsch");
      m_fx->addCategory(5001, "L", 0, -1, "Englisch");
      m_fx->addCategory(6001, "R", 0, -1, "Bayern");
      m_fx->addCategory(6002, "R", 0, -1, "Berlin");
      m_fx->addCategory(6003, "R", 0, -1, "Tessin mit einem sehr langen Namen");
    }
    QVERIFY(m_fx->start());
  }
  void cleanup() { m_fx.reset(); }

  void countriesNarrowByPrefix() {
    TCtrLngFrm f;
    QCOMPARE(f.objectName(), QString("CtrLngFrm"));
    f.SetTyp('C');
    QCOMPARE(f.windowTitle(), QString("Herkunftsland des Projektes:"));
    QCOMPARE(shown(f), (QStringList{"Albanien", "Algerien", "Andorra", "Deutschland", "Österreich"}));
    QCOMPARE(f.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QString("Bezeichnung"));
    QVERIFY(!f.BldOthChb->isEnabled());
    QVERIFY(f.SelBtn->isHidden());
    // Matching ignores case: aL keeps the two names beginning with Al, and Andorra drops out.
    QTest::keyClicks(f.NamEdt, "aL");
    QCOMPARE(shown(f), (QStringList{"Albanien", "Algerien"}));
    QVERIFY(f.SelBtn->isEnabled());
    f.NamEdt->clear();
    f.NamEdt->insert("ö");  // typed
    // Case folding reaches umlauts, so a lowercase ö finds Österreich.
    QCOMPARE(shown(f), QStringList{"Österreich"});
    QTest::keyClicks(f.NamEdt, "x");
    // An empty result also disables the select button.
    QVERIFY(shown(f).isEmpty());
    QVERIFY(!f.SelBtn->isEnabled());
  }

  void languages() {
    TCtrLngFrm f;
    f.SetTyp('L');
    QCOMPARE(f.windowTitle(), QString("Projektsprache:"));
    QCOMPARE(shown(f), (QStringList{"Deutsch", "Englisch"}));
  }

  void regionsTakeFreeText() {
    TCtrLngFrm f;
    f.SetTyp('R');
    QCOMPARE(f.windowTitle(), QString("Bundesland/Kanton:"));
    // Names are cut to the list's 30 characters.
    QCOMPARE(shown(f), (QStringList{"Bayern", "Berlin", "Tessin mit einem sehr langen N"}));
    QVERIFY(f.BldOthChb->isEnabled());
    QVERIFY(!f.dbEditOthState->isEnabled());
    QTest::keyClicks(f.NamEdt, "bay");
    QCOMPARE(shown(f), QStringList{"Bayern"});
    // Ticking the other-state box clears the name filter, so all three regions come back, and it
    // enables the free-text field with a white background.
    f.BldOthChb->setChecked(true);
    QVERIFY(f.NamEdt->text().isEmpty());
    QCOMPARE(shown(f).size(), 3);
    QVERIFY(f.dbEditOthState->isEnabled());
    QCOMPARE(f.dbEditOthState->palette().color(QPalette::Base), QColor(Qt::white));
    QTest::keyClicks(f.dbEditOthState, "Tirol");
    QCOMPARE(f.dbEditOthState->text(), QString("Tirol"));
    QTest::keyClicks(f.NamEdt, "b");  // typing applies the tick again
    QVERIFY(f.NamEdt->text().isEmpty());
    QCOMPARE(shown(f).size(), 3);
    f.BldOthChb->setChecked(false);
    QVERIFY(!f.dbEditOthState->isEnabled());
    QVERIFY(f.dbEditOthState->palette().color(QPalette::Base) != QColor(Qt::white));
  }

  void doubleClickChoosesOnlyInSelectionMode() {
    TCtrLngFrm f;
    f.SetTyp('C');
    QSignalSpy finished(&f, &QDialog::finished);
    // Outside selection mode a double click does nothing, so no finished signal is sent.
    emit f.DBGrid1->doubleClicked(f.DBGrid1->model()->index(1, 0));
    QCOMPARE(finished.size(), 0);
    // SetSelMode shows the select button and renames the close button Abbrechen; after that a
    // double click accepts the dialog.
    f.SetSelMode();
    QVERIFY(!f.SelBtn->isHidden());
    QCOMPARE(f.SelBtn->text(), QString("Aus&wahl"));
    QCOMPARE(f.ExtBtn->text(), QString("Abbrechen"));
    emit f.DBGrid1->doubleClicked(f.DBGrid1->model()->index(1, 0));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(f.result(), int(QDialog::Accepted));
  }

  void closeButton() {
    TCtrLngFrm plain;
    plain.SetTyp('C');
    // In plain mode the close button ends the dialog as Accepted; in selection mode the same
    // button ends it as Rejected.
    plain.ExtBtn->click();
    QCOMPARE(plain.result(), int(QDialog::Accepted));
    TCtrLngFrm choosing;
    choosing.SetTyp('C');
    choosing.SetSelMode();
    choosing.ExtBtn->click();
    QCOMPARE(choosing.result(), int(QDialog::Rejected));
  }

  void movesBetweenCursors() {
    TdbTable& countries = *m_fx->data->CatTbl;
    // Puts the outside cursor on Deutschland before the dialog sees it.
    QVERIFY(countries.locate("CatInd", {4000}));
    TCtrLngFrm f;
    f.SetTyp('C');
    // SetTbl copies the position in: id 4000 is row 3, counted from 0, after Albanien, Algerien
    // and Andorra.
    f.SetTbl(&countries);
    QCOMPARE(f.CatSelTbl->fieldByName("CatInd")->asInteger(), 4000);
    QCOMPARE(f.DBGrid1->currentIndex().row(), 3);
    f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(1, 0));
    QCOMPARE(f.CatSelTbl->fieldByName("Ca2Bez")->asString(), QString("Algerien"));
    // GetTbl copies the dialog's row back: row 1 is Algerien, id 3101.
    f.GetTbl(&countries);
    QCOMPARE(countries.fieldByName("CatInd")->asInteger(), 3101);
  }

  void textsAreTranslated() {
    // A row for object FilterDlg2 with property RTCaption supplies the window title, and a Caption
    // row supplies the check box text, as the checks below show.
    DataFixture::addRow(m_fx->dbFolder(), "Lng.dat",
                        {{"LngInd", 900},
                         {"LngSpr", 1},
                         {"LngFrm", "CtrLngFrm"},
                         {"LngObj", "FilterDlg2"},
                         {"LngPro", "RTCaption"},
                         {"LngTxt", "Language of the project:"}});
    DataFixture::addRow(m_fx->dbFolder(), "Lng.dat",
                        {{"LngInd", 901},
                         {"LngSpr", 1},
                         {"LngFrm", "CtrLngFrm"},
                         {"LngObj", "BldOthChb"},
                         {"LngPro", "Caption"},
                         {"LngTxt", "Other:"}});
    TCtrLngFrm f;
    f.SetTyp('L');
    QCOMPARE(f.windowTitle(), QString("Language of the project:"));
    QCOMPARE(f.BldOthChb->text(), QString("Other:"));
  }
};

// QTEST_MAIN creates a full application object, which the widgets need.
QTEST_MAIN(TestCtrLngSel)
#include "tst_ctrlngsel.moc"
