/*
 * Exercises the TdbTable cursor against real files on disk. Each test gets a fresh temporary
 * folder and a database named Test_DB located in its DB subfolder: init builds them and cleanup
 * releases them again. Most tests take an opened engine table from makeTable, drive it through
 * navigation, editing, filters, index and key searches, and check the visible order with
 * walkNames. Some tests open a second TdbTable on the same file to see what one cursor observes of
 * another's writes. Others close the cursor first, because file and index operations are refused
 * while any cursor holds the file.
 */
#include <QSignalSpy>
#include <QtTest>

#include "NuvaError.h"
#include "TdbTable.h"
#include "TempProgramFolder.h"
#include "support/EngineTestTable.h"

class TestTdbTable : public QObject {
  Q_OBJECT

  std::unique_ptr<TempProgramFolder> m_dir;
  // Tables find this database only by the name Test_DB given to setDatabaseName. Every table a
  // test creates is local to that test, so all of them are gone before cleanup resets it.
  std::unique_ptr<TdbDatabase> m_db;

  // Keeps sel "Y" and lst 0 as defaults, so tests that only care about the id and the name stay
  // short.
  void addEngine(TdbTable& t, int id, const QString& name, const QString& sel = "Y", int lst = 0) {
    addTestEngine(t, id, name, sel, lst);
  }

  // The database name is fixed to Test_DB so that it matches the database registered in init. The
  // table file name can be changed when a test needs a second, independent table in the same
  // folder.
  std::unique_ptr<TdbTable> makeTable(const QStringList& names, const QString& index = "MchInd",
                                      const QString& table = "Mch.dat") {
    return makeTestEngines("Test_DB", names, index, table);
  }

  // Moves the cursor: it starts at first and stops at eof, so only rows passing the active filter
  // are listed. An empty table yields an empty list because bof and eof are both already true.
  static QStringList walkNames(TdbTable& t) {
    QStringList out;
    t.first();
    while (!t.eof()) {
      out << t.fieldByName("MchNam")->asString();
      t.next();
    }
    return out;
  }

 private slots:
  // The location must be an existing folder before any table opens, hence mkdir first.
  void init() {
    m_dir = std::make_unique<TempProgramFolder>();
    m_db = std::make_unique<TdbDatabase>("Test_DB");
    m_db->setLocation(m_dir->mkdir("DB"));
  }
  // The database goes before the folder that holds its files.
  void cleanup() {
    m_db.reset();
    m_dir.reset();
  }

  // Closing and reopening makes every later check read what was actually stored, not what is still
  // in the edit buffer. The input " 42 " shows that padding around an integer is trimmed.
  void fieldTypesAndConversions() {
    auto t = makeTable({});
    t->append();
    t->fieldByName("MchInd")->setAsString(" 42 ");
    t->fieldByName("MchNam")->setAsString("A name longer than ten");
    t->fieldByName("MchSuc")->setAsString("line1\r\nline2");
    t->fieldByName("MchLed")->setAsDateTime(QDateTime(QDate(2003, 3, 12), QTime(14, 30)));
    t->post();
    t->close();
    t->open();
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 42);
    // The name field holds 10 characters, so "A name longer than ten" keeps its first ten.
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("A name lon"));  // cut to the field size
    QCOMPARE(t->fieldByName("MchSuc")->asString(), QString("line1\r\nline2"));
    QCOMPARE(t->fieldByName("MchLed")->asDateTime(), QDateTime(QDate(2003, 3, 12), QTime(14, 30)));
    QCOMPARE(t->fieldByName("MchLed")->asString(), QString("12.03.2003 14:30:00"));
    // An integer never written is null and reads as 0. The text field MchSel, also never written,
    // reads empty yet is not null, so null handling differs by field type.
    QVERIFY(t->fieldByName("MchLst")->isNull());
    QCOMPARE(t->fieldByName("MchLst")->asInteger(), 0);
    QCOMPARE(t->fieldByName("MchSel")->asString(), QString());  // never written: empty text
    QVERIFY(!t->fieldByName("MchSel")->isNull());

    t->edit();
    // A failed conversion throws EConvertError, and the cancel below keeps the stored 42.
    QVERIFY_THROWS_EXCEPTION(EConvertError, t->fieldByName("MchInd")->setAsString("12a"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->fieldByName("NoSuchField"));
    t->cancel();
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 42);
    // The value counts days from 1899-12-30 with the time as a fraction of a day. For example,
    // 1900-01-01 is 2 days on, and 12:00 adds 0.5, which gives 2.5.
    QCOMPARE(tdbToDateTimeValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    QCOMPARE(tdbToDateTimeValue(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
  }

  // Field writes need the edit or insert state, so Browse refuses them. A closed table also
  // refuses navigation.
  void writingOutsideEditIsAnError() {
    auto t = makeTable({"alpha"});
    QCOMPARE(t->state(), TdbState::Browse);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->fieldByName("MchNam")->setAsString("x"));
    t->close();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->next());
  }

  // Expected order: "Alpha" and "alpha" tie and keep the order they were added in. Ä and ä compare
  // equal, so äpfel precedes Ärger by its second letter, and both names come after the
  // plain-letter names.
  void indexOrderTiesAndCase() {
    auto t =
        makeTable({"beta", "Alpha", QString::fromUtf8("Ärger"), "alpha", "Gamma", QString::fromUtf8("äpfel")},
                  "MchNam");
    // Case-blind order, umlauts folded too; equal names keep the order they were added in.
    QCOMPARE(walkNames(*t), QStringList({"Alpha", "alpha", "beta", "Gamma", QString::fromUtf8("äpfel"),
                                         QString::fromUtf8("Ärger")}));
    t->setIndexName("MchInd.ind");  // with the extension as the system writes it
    // beta is the first name passed to makeTable.
    QCOMPARE(walkNames(*t).first(), QString("beta"));
    // An empty index name still reaches all 6 rows.
    t->setIndexName("");
    QCOMPARE(walkNames(*t).size(), 6);
    // A bad name throws and leaves the index name as it was, here empty.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->setIndexName("Nope"));
    QCOMPARE(t->indexName(), QString());
  }

  // MchLstNam sorts MchLst descending, so 9 comes before the two 5s, and the tied a and c come out
  // a before c.
  void descendingIndex() {
    auto t = makeTable({});
    addEngine(*t, 1, "a", "Y", 5);
    addEngine(*t, 2, "b", "Y", 9);
    addEngine(*t, 3, "c", "Y", 5);
    t->setIndexName("MchLstNam");
    QCOMPARE(walkNames(*t), QStringList({"b", "a", "c"}));
  }

  // Positions are 1-based. first sets bof, and prior at the first row keeps the row. last sets eof
  // at once, and next there keeps the row. Moving by -2 from row 3 lands on row 1, and moveBy
  // returns the distance actually moved.
  void navigationFlags() {
    auto t = makeTable({"a", "b", "c"});
    t->first();
    QVERIFY(t->bof());
    QVERIFY(!t->eof());
    QCOMPARE(t->recNo(), 1);
    t->prior();
    QVERIFY(t->bof());
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("a"));
    t->last();
    QVERIFY(t->eof());
    QCOMPARE(t->recNo(), 3);
    t->next();
    QVERIFY(t->eof());
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("c"));
    QCOMPARE(t->moveBy(-2), -2);
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("a"));
    QCOMPARE(t->recordCount(), 3);
    t->setRecNo(2);
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("b"));

    // A separate Empty.dat keeps this table apart from Mch.dat in the same folder.
    auto empty = makeTable({}, "MchInd", "Empty.dat");
    QVERIFY(empty->isEmpty());
    QVERIFY(empty->bof() && empty->eof());
    QCOMPARE(empty->recordCount(), 0);
    QCOMPARE(empty->recNo(), 0);
    // Deleting with no current row throws.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, empty->deleteRecord());
  }

  // b opens the same file by the bare name "Mch", without the extension. While either cursor is
  // open, TdbFiles reports the file as in use.
  void twoCursorsOnOneTable() {
    auto a = makeTable({"a", "b"});
    TdbTable b;
    b.setDatabaseName("Test_DB");
    b.setTableName("Mch");
    b.setIndexName("MchInd");
    b.open();
    QVERIFY(TdbFiles::inUse(m_db->filePath("Mch.dat")));
    QCOMPARE(b.recordCount(), 2);

    addEngine(*a, 3, "c");
    QCOMPARE(b.recordCount(), 3);  // the other cursor's row is seen
    b.last();
    QCOMPARE(b.fieldByName("MchNam")->asString(), QString("c"));

    // b stands on "c"; a edits it: b's next read shows the new value.
    a->last();
    a->edit();
    a->fieldByName("MchSel")->setAsString("N");
    a->post();
    // first, next, next brings b to the third row, so the value is read afresh after a's post.
    b.first();
    b.next();
    b.next();
    QCOMPARE(b.fieldByName("MchSel")->asString(), QString("N"));

    // a deletes the row b stands on: b goes on with the rows that are left.
    b.first();
    a->first();
    a->deleteRecord();
    // b stood on "a", which a deleted, so next moves to the first remaining row.
    b.next();
    QCOMPARE(b.fieldByName("MchNam")->asString(), QString("b"));
    QCOMPARE(b.recordCount(), 2);

    // A pending edit of one cursor is not seen by the other until posted.
    a->first();
    a->edit();
    a->fieldByName("MchNam")->setAsString("changed");
    b.refresh();
    QCOMPARE(b.fieldByName("MchNam")->asString(), QString("b"));
    a->next();  // implicit post
    b.refresh();
    QCOMPARE(b.fieldByName("MchNam")->asString(), QString("changed"));
    a->close();
    b.close();
    QVERIFY(!TdbFiles::inUse(m_db->filePath("Mch.dat")));
  }

  // Names are zero-padded, e01 to e50, so text order matches number order. Rows where i is not a
  // multiple of 3 start as "N", which is 34 of the 50.
  void walkThatEditsVisitsEveryRowOnce() {
    // Walking in "MchSel; MchNam" order and switching MchSel moves each row to
    // the end of the index; the walk must still see each row exactly once.
    auto t = makeTable({}, "MchSelNam");
    for (int i = 1; i <= 50; ++i)
      addEngine(*t, i, QString("e%1").arg(i, 2, 10, QChar('0')), i % 3 ? "N" : "Y");
    QStringList seen;
    t->first();
    while (!t->eof()) {
      seen << t->fieldByName("MchNam")->asString();
      if (t->fieldByName("MchSel")->asString() == "N") {
        t->edit();
        t->fieldByName("MchSel")->setAsString("Y");
        t->post();
      }
      t->next();
    }
    QCOMPARE(seen.size(), 50);
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 50);
    // No row is left with "N", which shows that every switched row was reached.
    t->setFilter("(MchSel = 'N')");
    t->setFiltered(true);
    QCOMPARE(t->recordCount(), 0);
  }

  // Deleting row 2 ("b") makes "c" current. Deleting the last row ("d") leaves "c" current with
  // eof set, because last already sets eof.
  void deletePositioning() {
    auto t = makeTable({"a", "b", "c", "d"});
    t->setRecNo(2);
    t->deleteRecord();  // the following row becomes current
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("c"));
    QVERIFY(!t->eof());
    t->last();
    t->deleteRecord();  // the last row: the new last one, at the end
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("c"));
    QVERIFY(t->eof());
    // Delete in a loop from the end, as runs clear their rows.
    t->last();
    while (!t->isEmpty()) t->deleteRecord();
    QVERIFY(t->bof() && t->eof());
    QCOMPARE(t->recordCount(), 0);
  }

  // Only values set by onNewRecord leave modified() false, so moving away drops the new row
  // without calling afterPost. Setting a field makes the move post it.
  void implicitPostAndDroppedNewRow() {
    auto t = makeTable({"a", "b"});
    t->onNewRecord = [](TdbTable& tt) { tt.fieldByName("MchSel")->setAsString("Y"); };
    int afterPosts = 0;
    t->afterPost = [&](TdbTable&) { ++afterPosts; };

    t->append();  // only the defaults: dropped when the cursor moves
    QCOMPARE(t->fieldByName("MchSel")->asString(), QString("Y"));
    QVERIFY(!t->modified());
    t->first();
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(afterPosts, 0);

    t->append();
    t->fieldByName("MchNam")->setAsString("new");
    t->first();  // stored on the move
    QCOMPARE(t->recordCount(), 3);
    QCOMPARE(afterPosts, 1);

    t->edit();
    t->fieldByName("MchNam")->setAsString("A2");
    t->last();  // stored on the move
    t->first();
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("A2"));

    // An explicit post stores the row even without changes, which takes the count from 3 to 4.
    t->append();  // an explicit post stores even an unchanged new row
    t->post();
    QCOMPARE(t->recordCount(), 4);

    // Cancelling an insert returns to the row the cursor stood on.
    t->first();
    // After cancel, the cursor is back on the first row, which was renamed "A2" above.
    t->append();
    t->fieldByName("MchNam")->setAsString("gone");
    t->cancel();
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("A2"));
    QCOMPARE(t->recordCount(), 4);
  }

  // edit on an empty table switches to the Insert state, so the post adds the first row.
  void editOfEmptyTableInserts() {
    auto t = makeTable({});
    t->edit();
    QCOMPARE(t->state(), TdbState::Insert);
    t->fieldByName("MchNam")->setAsString("x");
    t->post();
    QCOMPARE(t->recordCount(), 1);
  }

  // Rows built in filters: ids 1 to 5 are a, b, c, d and o'brien, with MchSel Y, N, Y, N, Y. So "N
  // and id > 2" selects only d, and "or id = 1" adds a. Matching is case-sensitive unless
  // caseInsensitive is set, so 'A' matches nothing. Both <> and != are accepted. The doubled
  // quotes in the last row keep the whole text one string value, which no name equals.
  void filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("int range") << "((MchInd > 1) and (MchInd < 4))" << false << QStringList({"b", "c"});
    QTest::newRow("text") << "(MchSel = 'N')" << false << QStringList({"b", "d"});
    QTest::newRow("or with upper AND")
        << "((MchSel = 'N') AND (MchInd > 2)) OR (MchInd=1)" << false << QStringList({"a", "d"});
    QTest::newRow("not") << "not (MchSel = 'Y')" << false << QStringList({"b", "d"});
    QTest::newRow("doubled quote") << "(MchNam = 'o''brien')" << false << QStringList({"o'brien"});
    QTest::newRow("case kept") << "(MchNam = 'A')" << false << QStringList();
    QTest::newRow("case blind") << "(MchNam = 'A')" << true << QStringList({"a"});
    QTest::newRow("not equal") << "(MchInd <> 1) and (MchInd != 2)" << false
                               << QStringList({"c", "d", "o'brien"});
    QTest::newRow("empty") << "" << false << QStringList({"a", "b", "c", "d", "o'brien"});
    QTest::newRow("hostile quote stays a value") << "(MchNam = 'x'' or ''1''=''1')" << false << QStringList();
  }
  // recordCount must agree with the number of rows the walk sees.
  void filters() {
    QFETCH(QString, filter);
    QFETCH(bool, caseInsensitive);
    QFETCH(QStringList, expected);
    auto t = makeTable({});
    addEngine(*t, 1, "a", "Y");
    addEngine(*t, 2, "b", "N");
    addEngine(*t, 3, "c", "Y");
    addEngine(*t, 4, "d", "N");
    addEngine(*t, 5, "o'brien", "Y");
    t->setFilterCaseInsensitive(caseInsensitive);
    t->setFilter(filter);
    t->setFiltered(true);
    QCOMPARE(walkNames(*t), expected);
    QCOMPARE(t->recordCount(), expected.size());
  }

  // Each filter here must be refused: stray terms, unknown fields, trailing statements, unbalanced
  // parentheses or quotes, function calls, subqueries, or a field compared with a field.
  void badFiltersAreRefused_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("or 1=1") << "(MchNam = 'a') or 1=1";
    QTest::newRow("unknown field") << "(NoField = 1)";
    QTest::newRow("statement") << "(MchNam = 'a'); DROP TABLE data; --";
    QTest::newRow("unbalanced") << "((MchInd > 1)";
    QTest::newRow("open quote") << "(MchNam = 'a)";
    QTest::newRow("sql function") << "(MchInd = abs(1))";
    QTest::newRow("subquery") << "(MchInd = (SELECT 1))";
    QTest::newRow("field on both sides") << "(MchInd = MchLst)";
  }
  // A refused setFilter while filtering is on keeps the old filter working. While filtering is
  // off, the text is stored unchecked, and the refusal comes from setFiltered(true), which leaves
  // filtering off.
  void badFiltersAreRefused() {
    QFETCH(QString, filter);
    auto t = makeTable({"a", "b"});
    t->setFilter("(MchInd = 2)");
    t->setFiltered(true);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->setFilter(filter));
    QCOMPARE(t->filter(), QString("(MchInd = 2)"));  // the old filter still holds
    QCOMPARE(t->recordCount(), 1);
    t->setFiltered(false);
    t->setFilter(filter);  // accepted while off, refused when switched on
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->setFiltered(true));
    QVERIFY(!t->filtered());
    QCOMPARE(t->recordCount(), 2);  // the table is intact
  }

  // Turning filtering on with only onFilterRecord set hides "banana". locate also skips rows that
  // the handler rejects.
  void recordFilter() {
    auto t = makeTable({"apple", "Apricot", "banana"}, "MchNam");
    t->onFilterRecord = [](TdbTable& tt) {
      return tt.fieldByName("MchNam")->asString().startsWith("ap", Qt::CaseInsensitive);
    };
    t->setFiltered(true);
    QCOMPARE(walkNames(*t), QStringList({"apple", "Apricot"}));
    QVERIFY(t->locate("MchNam", {"apricot"}, {true, false}));
    QVERIFY(!t->locate("MchNam", {"banana"}, {true, false}));
  }

  // The flags of locate are case-insensitive and partial key. So {false, false} misses "shop" when
  // given "SHOP", and {true, true} finds Müller from "m".
  void keySearchAndLocate() {
    auto t = makeTable({});
    addEngine(*t, 1, "Shop", "Y");
    addEngine(*t, 2, "shop", "N");
    addEngine(*t, 3, QString::fromUtf8("Müller"), "N");
    t->setIndexName("MchSelNam");
    // The key values follow the index fields, MchSel then MchNam.
    QVERIFY(t->findKey({"N", "SHOP"}));  // case-blind as the index compares
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 2);
    QVERIFY(t->findKey({"N", QString::fromUtf8("MÜLLER")}));
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 3);
    QVERIFY(!t->findKey({"Y", "nothing"}));
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 3);  // unchanged after a miss
    // Fewer values than index fields match on the leading fields alone. More values than index
    // fields throw.
    QVERIFY(t->findKey({"Y"}));                          // leading fields only
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 1);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->findKey({"Y", "a", "b"}));

    t->setIndexName("MchInd");
    QVERIFY(t->locate("MchSel;MchNam", {"N", "SHOP"}, {true, false}));
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 2);
    QVERIFY(!t->locate("MchSel;MchNam", {"N", "SHOP"}, {false, false}));
    QVERIFY(t->locate("MchNam", {"m"}, {true, true}));
    QCOMPARE(t->fieldByName("MchInd")->asInteger(), 3);
    // The text "2" matches the integer field.
    QVERIFY(t->locate("MchInd", {"2"}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->locate("Nope", {1}));
    // A filter limits the search.
    t->setFilter("(MchSel = 'Y')");
    t->setFiltered(true);
    // Row 2 has MchSel "N", so the filter hides it from locate.
    QVERIFY(!t->locate("MchInd", {2}));
  }

  void bookmarks() {
    auto t = makeTable({"a", "b", "c"});
    t->setRecNo(2);
    const TdbBookmark mark = t->getBookmark();
    t->last();
    t->gotoBookmark(mark);
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("b"));
    // Deleting the marked row makes the bookmark invalid, and going to it throws.
    t->deleteRecord();
    QVERIFY(!t->bookmarkValid(mark));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->gotoBookmark(mark));
  }

  // The calculated field and onCalcFields are set up before open. The handler runs lazily, at most
  // once per row read.
  void calculatedFields() {
    TdbTable t;
    t.setDatabaseName("Test_DB");
    t.setTableName("Mch.dat");
    defineTestEngines(t);
    t.createTable();
    t.addCalcField("NamUp", TdbFieldType::String, 5);
    int calls = 0;
    t.onCalcFields = [&](TdbTable& tt) {
      ++calls;
      tt.fieldByName("NamUp")->setAsString(tt.fieldByName("MchNam")->asString().toUpper());
    };
    t.setIndexName("MchInd");
    t.open();
    addEngine(t, 1, "abcdefgh");
    addEngine(t, 2, "xy");
    t.first();
    QCOMPARE(calls, 0);  // computed when read
    // The calculated field holds 5 characters, so "ABCDEFGH" is cut to "ABCDE". The second read
    // reuses that value, so the handler has run once.
    QCOMPARE(t.fieldByName("NamUp")->asString(), QString("ABCDE"));
    QCOMPARE(t.fieldByName("NamUp")->asString(), QString("ABCDE"));
    QCOMPARE(calls, 1);
    t.next();
    QCOMPARE(t.fieldByName("NamUp")->asString(), QString("XY"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.fieldByName("NamUp")->setAsString("no"));
    t.edit();
    t.fieldByName("MchNam")->setAsString("zz");
    // During an edit, a read recomputes from the unsaved value.
    QCOMPARE(t.fieldByName("NamUp")->asString(), QString("ZZ"));  // follows the edit
    t.post();
    QVERIFY(t.fieldByName("NamUp")->isCalculated());
    // 6 stored fields plus one calculated field.
    QCOMPARE(t.fieldCount(), 7);
  }

  // While controls are disabled, the data source emits neither dataChange nor stateChange.
  // enableControls then emits one dataChange for everything that changed.
  void controlsAndSignals() {
    auto t = makeTable({"a", "b"});
    TdbDataSource ds;
    ds.setDataSet(t.get());
    QSignalSpy data(&ds, &TdbDataSource::dataChange);
    QSignalSpy state(&ds, &TdbDataSource::stateChange);
    t->next();
    QCOMPARE(data.size(), 1);
    t->disableControls();
    t->first();
    t->edit();
    t->fieldByName("MchNam")->setAsString("q");
    t->post();
    QCOMPARE(data.size(), 1);
    QCOMPARE(state.size(), 0);
    t->enableControls();
    QCOMPARE(data.size(), 2);
    t->edit();
    // A single edit raises stateChange twice here.
    QCOMPARE(state.size(), 2);
  }

  // Every file operation is refused while t holds Mch.dat open, including copying the file onto
  // itself.
  void tableOperationsRefuseOpenFiles() {
    auto t = makeTable({"a"});
    TdbTable other;
    other.setDatabaseName("Test_DB");
    other.setTableName("Mch");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->deleteTable());     // the cursor itself is open
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.deleteTable());  // another cursor has it open
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.renameTable("Renamed"));
    defineTestEngines(other);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.createTable());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TdbFiles::remove(m_db->filePath("Mch.dat")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             TdbFiles::copy(m_db->filePath("Mch.dat"), m_db->filePath("Mch.dat")));
    t->close();

    // renameTable adds the extension and moves the file on disk.
    other.renameTable("Detail_7");
    QCOMPARE(other.tableName(), QString("Detail_7.dat"));
    QVERIFY(QFile::exists(m_db->filePath("Detail_7.dat")));
    QVERIFY(!QFile::exists(m_db->filePath("Mch.dat")));
    other.open();
    QCOMPARE(other.recordCount(), 1);
    other.close();
    TdbFiles::copy(m_db->filePath("Detail_7.dat"), m_db->filePath("Copy.dat"));
    other.deleteTable();
    QVERIFY(!QFile::exists(m_db->filePath("Detail_7.dat")));
    // Deleting a table that is already gone throws.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.deleteTable());
  }

  // Index definitions can be read on a closed table. The first index is unique, and the first
  // field of the last index is descending.
  void indexesAddDropRegenerateRestructure() {
    auto t = makeTable({"c", "a", "b"});
    t->close();
    QStringList names;
    for (const auto& i : t->tableIndexes()) names << i.name;
    QCOMPARE(names, QStringList({"MchInd", "MchNam", "MchSelNam", "MchLstNam"}));
    QVERIFY(t->tableIndexes().first().unique);
    QVERIFY(t->tableIndexes().last().fields.first().descending);

    for (const auto& i : t->tableIndexes()) t->deleteIndex(i.name);
    QVERIFY(t->tableIndexes().isEmpty());
    // As with TdbIndexDef::make, the third flag is unique and the fourth is descending.
    t->addIndex("DetDat", "MchLed", false, true);
    t->addIndex("NamSel", "MchNam; MchSel");
    QCOMPARE(t->tableIndexes().size(), 2);
    // The spaces in "MchNam; MchSel" are dropped when the field list is stored.
    QCOMPARE(t->tableIndexes().last().fieldList(), QString("MchNam;MchSel"));
    t->regenerateIndexes();
    t->setIndexName("NamSel");
    t->open();
    QCOMPARE(walkNames(*t), QStringList({"a", "b", "c"}));
    // A unique index refuses a second equal key.
    t->addIndex("UniqueInd", "MchInd", true);
    t->append();
    t->fieldByName("MchInd")->setAsInteger(1);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->post());
    t->cancel();
    t->close();

    // With no index, rows come in the order they were written (c, a, b), and the three indexes
    // defined above survive restructure.
    t->restructure();
    t->setIndexName("");
    t->open();
    QCOMPARE(walkNames(*t), QStringList({"c", "a", "b"}));  // the order rows were added stays
    QCOMPARE(t->tableIndexes().size(), 3);
    t->emptyTable();
    QCOMPARE(t->recordCount(), 0);
  }

  // present checks the data, memo and index files for each name given. A .dat file that is not a
  // table is refused at open, and the cursor stays inactive.
  void fileSetChecks() {
    auto t = makeTable({"a"});
    t->close();
    const QString folder = m_db->location();
    QVERIFY(TdbFiles::present(folder, "Mch.dat"));
    QVERIFY(TdbFiles::present(folder, "Mch.mmo"));
    QVERIFY(TdbFiles::present(folder, "MchSelNam.ind"));
    QVERIFY(!TdbFiles::present(folder, "MchXyz.ind"));
    QVERIFY(!TdbFiles::present(folder, "Lng.mmo"));
    m_dir->write("DB/junk.dat", "not a table");
    QVERIFY(!TdbFiles::present(folder, "JunkInd.ind"));
    TdbTable junk;
    junk.setDatabaseName("Test_DB");
    junk.setTableName("junk.dat");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, junk.open());
    QVERIFY(!junk.active());
  }

  // processEvents lets pending writes reach the file, so readSchema finds the 6 fields. After
  // close, a fresh cursor sees both rows.
  void writesAreCommittedForOtherReaders() {
    // Pending writes reach the file when the event loop runs, and at close.
    auto t = makeTable({"a"});
    addEngine(*t, 2, "b");
    QCoreApplication::processEvents();
    TdbConnection::Schema schema = TdbConnection::readSchema(m_db->filePath("Mch.dat"));
    QCOMPARE(schema.fields.size(), 6);
    t->close();
    TdbTable again;
    again.setDatabaseName("Test_DB");
    again.setTableName("Mch");
    again.open();
    QCOMPARE(again.recordCount(), 2);
  }
};

// No GUI is needed: QSignalSpy and the event loop work on the core application.
QTEST_GUILESS_MAIN(TestTdbTable)
#include "tst_tdbtable.moc"
