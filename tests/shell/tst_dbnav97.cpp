/*
 * Qt Test cases for TDBNavigator97, the ten-button record navigator, run against a real TdbTable
 * cursor. NamesTable builds and fills a small indexed table in a temporary folder and exposes it
 * through a TdbDataSource. enabledStates reads the enabled flag of every button in enum order, so
 * tests can compare whole state rows after each move. Each slot builds its own table and
 * navigator, so no cursor or dialog state carries from one test to the next. Layout widths are
 * checked both through the static LayoutWidths calculation and on a real navigator after
 * SetBounds.
 */
#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QtTest>

#include "DBNav97.h"
#include "ScriptedDialogs.h"
#include "TdbTable.h"
#include "TempProgramFolder.h"

// A cursor on a small table of names in a temporary folder.
class NamesTable {
 public:
  // dir is declared before db, so the folder exists before setLocation uses its path. Members are
  // destroyed in reverse order, so the source and table go before the database and the folder is
  // removed last.
  explicit NamesTable(int rows) : db("Nav_DB") {
    db.setLocation(dir.path());
    db.open();
    table.setDatabaseName("Nav_DB");
    table.setTableName("Names.dat");
    table.addFieldDef("Ind", TdbFieldType::Integer);
    table.addFieldDef("Nam", TdbFieldType::String, 20);
    // The index must be defined before createTable. Naming it before open() makes the cursor walk
    // rows in Ind order.
    table.indexDefs().append(TdbIndexDef::make("Ind", "Ind", true));
    table.createTable();
    table.setIndexName("Ind");
    table.open();
    // With rows = 0 the loop never runs, which leaves an empty, open table for the empty-cursor
    // test.
    for (int i = 1; i <= rows; ++i) {
      table.append();
      table.fieldByName("Ind")->setAsInteger(i);
      table.fieldByName("Nam")->setAsString(QString("row %1").arg(i));
      table.post();
    }
    // Rewinding leaves the navigator starting on row 1, so its "first" and "prior" buttons begin
    // disabled.
    table.first();
    source.setDataSet(&table);
  }
  // Returns 0 only when eof and bof are both set, which is the case for an empty cursor. Otherwise
  // it returns the current row's Ind value, 1 to rows.
  int current() { return table.eof() && table.bof() ? 0 : table.fieldByName("Ind")->asInteger(); }

  TempProgramFolder dir;
  TdbDatabase db;
  TdbTable table;
  TdbDataSource source;
};

// Index order follows the enum. The tests read 0 to 3 as the moves, 4 as insert, 5 as delete, and
// 6 to 8 as edit, post and cancel.
static QList<bool> enabledStates(TDBNavigator97& nav) {
  QList<bool> out;
  for (int i = 0; i < 10; ++i) out << nav.Button(static_cast<TNavigateBtn>(i))->isEnabled();
  return out;
}

class TestDBNav97 : public QObject {
  Q_OBJECT
 private slots:
  // Rows without alignment cut to whole buttons: 99/4 gives 24 each and a total of 96. A width of
  // 30 is too narrow for 4 buttons, so the layout grows to 20 each, or 80. With alignment the
  // spare pixels are spread: 99 = 96 + 3 becomes 25,24,25,25, and 97 adds its single pixel to the
  // third button.
  void layoutWidths_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("visible");
    QTest::addColumn<bool>("aligned");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("navWidth");
    QTest::newRow("four buttons in 96") << 96 << 4 << false << QList<int>{24, 24, 24, 24} << 96;
    QTest::newRow("cut to whole buttons") << 99 << 4 << false << QList<int>{24, 24, 24, 24} << 96;
    QTest::newRow("too narrow grows") << 30 << 4 << false << QList<int>{20, 20, 20, 20} << 80;
    QTest::newRow("aligned spreads spare pixels") << 99 << 4 << true << QList<int>{25, 24, 25, 25} << 99;
    QTest::newRow("aligned one spare") << 97 << 4 << true << QList<int>{24, 24, 25, 24} << 97;
    QTest::newRow("ten of the default width") << 450 << 10 << false << QList<int>(10, 45) << 450;
  }
  void layoutWidths() {
    QFETCH(int, width);
    QFETCH(int, visible);
    QFETCH(bool, aligned);
    QFETCH(QList<int>, widths);
    QFETCH(int, navWidth);
    int w = 0;
    QCOMPARE(TDBNavigator97::LayoutWidths(width, visible, aligned, &w), widths);
    QCOMPARE(w, navWidth);
    // The widths must add up to the reported navigator width, so no pixel is lost or counted
    // twice.
    int sum = 0;
    for (int x : widths) sum += x;
    QCOMPARE(sum, navWidth);
  }

  void buttonsOfTheWindowLayout() {
    TDBNavigator97 nav;
    nav.setVisibleButtons(navBit(TNavigateBtn::nbFirst) | navBit(TNavigateBtn::nbPrior) |
                          navBit(TNavigateBtn::nbNext) | navBit(TNavigateBtn::nbLast));
    nav.SetBounds(0, 0, 96, 18);
    // 96 pixels over 4 visible buttons gives 24 each, which puts the last button at x = 3 * 24 =
    // 72.
    for (int i = 0; i < 4; ++i) QCOMPARE(nav.Button(static_cast<TNavigateBtn>(i))->width(), 24);
    QCOMPARE(nav.Button(TNavigateBtn::nbLast)->x(), 72);
    QVERIFY(nav.Button(TNavigateBtn::nbInsert)->isHidden());
    // Default texts, resource names and glyphs of two pictures.
    QCOMPARE(nav.Button(TNavigateBtn::nbNext)->text(), QString("Nächster Datensatz"));
    QCOMPARE(TDBNavigator97::ResourceName(9), QString("dbn_refresh97"));
    QVERIFY(!nav.Button(TNavigateBtn::nbFirst)->icon().isNull());
    QCOMPARE(nav.Button(TNavigateBtn::nbFirst)->iconSize(), QSize(16, 16));
  }

  void hintsReplaceByIndexOnlyWhenNotEmpty() {
    TDBNavigator97 nav;
    nav.setShowHint(true);
    // The navigator's own two-line tooltip must not be split into per-button hints.
    nav.setToolTip("Erste Suchmaschine\nVoherige Suchmaschine");  // its own hint is not passed on
    // Empty strings keep the default hint for that index, and only non-empty entries replace it.
    nav.setHints({"", "Zurück", "", "Ans Ende"});
    QCOMPARE(nav.Button(TNavigateBtn::nbFirst)->toolTip(), QString("Erster Datensatz"));
    QCOMPARE(nav.Button(TNavigateBtn::nbPrior)->toolTip(), QString("Zurück"));
    QCOMPARE(nav.Button(TNavigateBtn::nbLast)->toolTip(), QString("Ans Ende"));
    // A one-entry list changes only button 0's caption, and the rest keep their defaults.
    nav.setCaptions({"Anfang"});
    QCOMPARE(nav.Button(TNavigateBtn::nbFirst)->text(), QString("Anfang"));
    QCOMPARE(nav.Button(TNavigateBtn::nbPrior)->text(), QString("Vorheriger Datensatz"));
  }

  void statesFollowTheCursor() {
    NamesTable t(3);
    TDBNavigator97 nav;
    nav.setDataSource(&t.source);
    // At the first row: no way up; browsing: no post or cancel.
    QCOMPARE(enabledStates(nav),
             (QList<bool>{false, false, true, true, true, true, true, false, false, true}));
    // On row 3 of 3, "next" and "last" turn off, and "first" and "prior" turn on.
    nav.BtnClick(int(TNavigateBtn::nbLast));
    QCOMPARE(t.current(), 3);
    QCOMPARE(enabledStates(nav).mid(0, 4), (QList<bool>{true, true, false, false}));
    nav.BtnClick(int(TNavigateBtn::nbPrior));
    QCOMPARE(t.current(), 2);
    QCOMPARE(enabledStates(nav).mid(0, 4), (QList<bool>{true, true, true, true}));
    // Entering edit mode swaps the states: edit turns off, while post and cancel turn on.
    nav.BtnClick(int(TNavigateBtn::nbEdit));
    QCOMPARE(t.table.state(), TdbState::Edit);
    QCOMPARE(enabledStates(nav).mid(6, 3), (QList<bool>{false, true, true}));
    nav.BtnClick(int(TNavigateBtn::nbCancel));
    QCOMPARE(t.table.state(), TdbState::Browse);
    QCOMPARE(enabledStates(nav).mid(6, 3), (QList<bool>{true, false, false}));
    // Only buttons of the enabled set can come on.
    nav.setEnabledButtons(navBit(TNavigateBtn::nbFirst) | navBit(TNavigateBtn::nbNext));
    nav.BtnClick(int(TNavigateBtn::nbFirst));
    nav.BtnClick(int(TNavigateBtn::nbNext));
    QCOMPARE(enabledStates(nav),
             (QList<bool>{true, false, true, false, false, false, false, false, false, false}));
  }

  void emptyTableDisablesMovesAndDelete() {
    NamesTable t(0);
    TDBNavigator97 nav;
    nav.setDataSource(&t.source);
    const QList<bool> s = enabledStates(nav);
    QCOMPARE(s.mid(0, 4), (QList<bool>{false, false, false, false}));
    QVERIFY(!s[5]);
    // With no rows, every move and delete is disabled, but insert stays available.
    QVERIFY(s[4]);  // a row can still be inserted
  }

  void closedCursorAndRemovedSourceDisableAll() {
    NamesTable t(3);
    TDBNavigator97 nav;
    nav.setDataSource(&t.source);
    // Closing the cursor disables everything, and reopening it restores the states.
    t.table.close();
    QCOMPARE(enabledStates(nav), QList<bool>(10, false));
    t.table.open();
    QVERIFY(nav.Button(TNavigateBtn::nbNext)->isEnabled());
    {
      auto* source = new TdbDataSource;
      source->setDataSet(&t.table);
      nav.setDataSource(source);
      QVERIFY(nav.Button(TNavigateBtn::nbNext)->isEnabled());
      // Deleting the bound source must clear the navigator's pointer, which the following lines
      // check.
      delete source;
    }
    QCOMPARE(nav.DataSource(), nullptr);
    QCOMPARE(enabledStates(nav), QList<bool>(10, false));
    // Expected to do nothing, since the navigator has no data source.
    nav.BtnClick(int(TNavigateBtn::nbNext));  // nothing bound: nothing happens
  }

  void deleteAsksFirst() {
    NamesTable t(3);
    TDBNavigator97 nav;
    nav.setDataSource(&t.source);
    ScriptedDialogs dialogs;
    // Cancel in the confirmation dialog leaves all 3 rows in place.
    dialogs.answer(ModalResult::Cancel);
    nav.BtnClick(int(TNavigateBtn::nbDelete));
    QCOMPARE(t.table.recordCount(), 3);
    QCOMPARE(dialogs.messages(), QStringList{"Datensatz löschen?"});
    QCOMPARE(dialogs.shown()[0].message.type, MsgType::Confirmation);
    QCOMPARE(dialogs.shown()[0].message.buttons, MsgButton::OK | MsgButton::Cancel);
    dialogs.answer(ModalResult::OK);
    nav.BtnClick(int(TNavigateBtn::nbDelete));
    QCOMPARE(t.table.recordCount(), 2);
    // Without confirmation the delete goes ahead silently, so the dialog count stays at 2.
    nav.setConfirmDelete(false);
    nav.BtnClick(int(TNavigateBtn::nbDelete));
    QCOMPARE(t.table.recordCount(), 1);
    QCOMPARE(dialogs.shown().size(), 2);
  }

  void heldNextButtonRepeats() {
    NamesTable t(50);
    TDBNavigator97 nav;
    nav.setDataSource(&t.source);
    nav.show();
    TNavButton97* next = nav.Button(TNavigateBtn::nbNext);
    QVERIFY(next->repeats());
    QVERIFY(!nav.Button(TNavigateBtn::nbLast)->repeats());
    // Pressing the button steps once immediately; repeats come only from the timer.
    QTest::mousePress(next, Qt::LeftButton);
    QCOMPARE(t.current(), 2);  // one step at once
    // The next step waits for the first pause, every further one for the
    // shorter pause: the button's repeat timer tells which it waits for.
    auto* repeat = next->findChild<QTimer*>();
    QVERIFY(repeat);
    QVERIFY(repeat->isActive());
    QCOMPARE(repeat->interval(), TNavButton97::kInitRepeatPause);
    // The first repeat waits kInitRepeatPause. After it fires, the interval switches to the
    // shorter kRepeatPause.
    QTRY_VERIFY_WITH_TIMEOUT(t.current() >= 3, 30000);
    QCOMPARE(repeat->interval(), TNavButton97::kRepeatPause);
    QTRY_VERIFY_WITH_TIMEOUT(t.current() >= 4, 30000);
    QVERIFY(repeat->isActive());
    QTest::mouseRelease(next, Qt::LeftButton);
    // Released: the timer is stopped, so no step can follow.
    QVERIFY(!repeat->isActive());
    // Snapshot of the steps taken so far, so that any event processed after release would show up
    // as an extra step.
    const int steps = t.current() - 1;
    QCoreApplication::processEvents();
    QCOMPARE(t.current() - 1, steps);
    // A short click on a button without repeat steps once.
    QTest::mouseClick(nav.Button(TNavigateBtn::nbFirst), Qt::LeftButton);
    QCOMPARE(t.current(), 1);
  }

  void keyboardMovesTheCurrentButton() {
    NamesTable t(5);
    TDBNavigator97 nav;
    nav.setDataSource(&t.source);
    // Visible buttons are 0, 2 and 3. The prior button (1) is hidden, so keyboard focus must jump
    // over it.
    nav.setVisibleButtons(navBit(TNavigateBtn::nbFirst) | navBit(TNavigateBtn::nbNext) |
                          navBit(TNavigateBtn::nbLast));
    QCOMPARE(nav.CurrentButton(), 0);
    QTest::keyClick(&nav, Qt::Key_Right);
    QCOMPARE(nav.CurrentButton(), 2);  // the hidden prior button is skipped
    // Space clicks the current button, here "next", which moves from row 1 to row 2.
    QTest::keyClick(&nav, Qt::Key_Space);
    QCOMPARE(t.current(), 2);
    QTest::keyClick(&nav, Qt::Key_Right);
    QTest::keyClick(&nav, Qt::Key_Right);
    QCOMPARE(nav.CurrentButton(), 3);  // not beyond the last visible one
    QTest::keyClick(&nav, Qt::Key_Space);
    QCOMPARE(t.current(), 5);
    // Three Left presses go 3 to 2 to 0, and the third is held at the first visible button.
    QTest::keyClick(&nav, Qt::Key_Left);
    QTest::keyClick(&nav, Qt::Key_Left);
    QTest::keyClick(&nav, Qt::Key_Left);
    QCOMPARE(nav.CurrentButton(), 0);
  }

  void onAToolbarTheButtonsMove() {
    NamesTable t(3);
    QMainWindow w;
    auto* bar = w.addToolBar("Suchmaschinen Navigation");
    auto* nav = new TDBNavigator97(bar);
    nav->setVisibleButtons(navBit(TNavigateBtn::nbFirst) | navBit(TNavigateBtn::nbPrior) |
                           navBit(TNavigateBtn::nbNext) | navBit(TNavigateBtn::nbLast));
    nav->setDisplayMode(TButtonDisplayMode::dmGlyphOnly);
    // Moves the buttons onto the toolbar itself. The navigator widget stays hidden while its
    // visible buttons appear on the bar.
    nav->placeOnToolbar(bar);
    nav->setDataSource(&t.source);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!nav->isVisible());
    QCOMPARE(nav->Button(TNavigateBtn::nbNext)->parentWidget(), bar);
    QVERIFY(nav->Button(TNavigateBtn::nbNext)->isVisible());
    // Post is not in the visible set, so it stays hidden on the toolbar too.
    QVERIFY(!nav->Button(TNavigateBtn::nbPost)->isVisible());
    // dmGlyphOnly maps to Qt::ToolButtonIconOnly.
    QCOMPARE(nav->Button(TNavigateBtn::nbNext)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QTest::mouseClick(nav->Button(TNavigateBtn::nbLast), Qt::LeftButton);
    QCOMPARE(t.current(), 3);
  }
};

QTEST_MAIN(TestDBNav97)
#include "tst_dbnav97.moc"
