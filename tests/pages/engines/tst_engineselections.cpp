// The engine list's model and the selection work on real table files,
// without windows.
#include <QtTest>

#include "Cp1252.h"
#include "DataFixture.h"
#include "EngineListModel.h"
#include "EngineSelections.h"
#include "ErrorOf.h"
#include "NuvaMethods.h"
#include "TdbTable.h"
#include "support/ReportRows.h"

namespace ES = EngineSelections;

namespace {

// A cursor of the test's own on the engine table of the running program.
std::unique_ptr<TdbTable> engineCursor(const QString& index = QStringLiteral("MchInd")) {
  // The index name sets the order the cursor walks: the tests rely on MchInd giving id order and
  // MchNam giving name order. The caller owns the cursor through the returned pointer.
  auto t = std::make_unique<TdbTable>();
  t->setDatabaseName("Nuva_TDB");
  t->setTableName("Mch.dat");
  t->setIndexName(index);
  // The cursor is opened before it is returned. Each test calls fx.start() before asking for one,
  // so the table is in place by then.
  t->open();
  return t;
}

// Reads the stored rows through the fixture rather than through a cursor, so it shows what was
// written to the file. The map is keyed by MchInd, so it comes back in ascending id order, and a
// repeated id keeps only its last row.
QMap<int, QString> column(const QString& folder, const QString& field) {
  QMap<int, QString> out;
  for (const QVariantMap& r : DataFixture::rows(folder, "Mch.dat"))
    out.insert(r.value("MchInd").toInt(), r.value(field).toString());
  return out;
}

// Engines: id, TOP, country, link list, marked, selected.
struct Flags {
  int id;
  // The flag fields hold "Y", "N" or an empty string, and the selection rules treat empty
  // differently from "N".
  const char* top;
  // In the category rules only 4000 counts as German; 4073 and 0 do not.
  int ctr;
  const char* ffa;
  const char* usr;
  const char* sel;
};

// Engines 3 and 4 start selected, and every expected list in newSelectionRules_data is worked from
// this table. For example, TOP down adds 1 and 5 (TOP "Y") to 3,4, which gives "1,3,4,5".
const Flags kEngines[] = {
    {1, "Y", 4000, "N", "N", "N"},  // TOP and German
    {2, "N", 4073, "Y", "Y", "N"},  // link list, marked
    {3, "", 0, "N", "N", "Y"},      // empty TOP, selected
    {4, "N", 4000, "N", "Y", "Y"},  // German, marked, selected
    {5, "Y", 0, "Y", "N", "N"},     // TOP link list
};

void addFlagEngines(DataFixture& fx) {
  // Stays alive until the function returns, so all five addEngine calls fall inside its scope.
  RowBatch batch;
  for (const Flags& e : kEngines)
    fx.addEngine(
        e.id, QStringLiteral("Engine %1").arg(e.id),
        {{"MchTop", e.top}, {"MchCtr", e.ctr}, {"MchFfa", e.ffa}, {"MchUsr", e.usr}, {"MchSel", e.sel}});
}

// Keeps only ids whose stored MchSel is exactly "Y". They come out ascending because the map is
// keyed by id, and are joined without spaces, e.g. "1,3,4". No selected engine gives an empty
// string.
QString selectedIds(const QString& folder) {
  QStringList ids;
  const auto sel = column(folder, "MchSel");
  for (auto it = sel.cbegin(); it != sel.cend(); ++it)
    if (it.value() == "Y") ids << QString::number(it.key());
  return ids.join(',');
}

}  // namespace

class TestEngineSelections : public QObject {
  Q_OBJECT
 private slots:
  // What each cell of the grid shows, read from the file without moving the
  // cursor.
  void modelCells() {
    DataFixture fx;
    // This remark is 150 characters long; the remark column is expected to cut it to 100.
    const QString longRemark = QString(150, u'x');
    {
      RowBatch batch;
      // MchLed 0 shows as "--", MchLst 0 shows an empty status, and type "S" maps to index 0. The
      // remark wins over MchPln here: CRLF becomes a literal backslash-n and the tab becomes a
      // space.
      fx.addEngine(1, "Alpha",
                   {{"MchLed", 0},
                    {"MchLst", 0},
                    {"MchRem", "eins\r\nzwei\tdrei"},
                    {"MchPln", ".de"},
                    {"MchTyp", "S"}});
      // MchLed 45000 comes back as a formatted day rather than "--". MchLst 0x100000 alone gives
      // "Manuell eingetragen" and the manual glyph.
      fx.addEngine(2, "Beta", {{"MchLed", 45000}, {"MchLst", 0x100000}, {"MchTyp", "C"}});
      // MchRep "Y" gives the repair glyph even with the manual bit set. The remark is blank, so
      // the trimmed MchPln ".com .net" shows in its place.
      fx.addEngine(3, "Gamma",
                   {{"MchRep", "Y"},
                    {"MchLst", 0x100000},
                    {"MchTyp", "X"},
                    {"MchRem", "  "},
                    {"MchPln", "  .com .net "},
                    {"MchSel", "N"}});
      // An empty type maps to -1, and an empty MchSel still reads as selected. With 0x20000 added
      // to 0x100000, the status is "Erfolgreich..." and no glyph is shown.
      fx.addEngine(4, "Delta", {{"MchTyp", ""}, {"MchSel", ""}, {"MchLst", 0x20000 | 0x100000}});
      fx.addEngine(5, "Epsilon", {{"MchTyp", "D"}, {"MchLst", 0x80800}, {"MchRem", longRemark}});
      // Lower-case "s" is not folded to "S", so its type index is -1.
      fx.addEngine(6, "Zeta", {{"MchTyp", "s"}, {"MchLst", 0x2000}});
    }
    QVERIFY(fx.start());
    auto t = engineCursor();
    TEngineListModel model(t.get());
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.columnCount(), 7);

    struct Case {
      int row;
      int column;
      int role;
      QVariant expected;
    };
    using M = TEngineListModel;
    const int D = Qt::DisplayRole;
    const QList<Case> cases = {
        {0, M::colName, D, "Alpha"},
        {0, M::colLastEntry, D, "--"},
        {1, M::colLastEntry, D, "15.03.2023"},
        {0, M::colLastStatus, D, ""},
        {1, M::colLastStatus, D, QString::fromUtf8("Manuell eingetragen")},
        {3, M::colLastStatus, D, "Erfolgreich..."},
        {4, M::colLastStatus, D, "Zeitfehler"},
        {5, M::colLastStatus, D, "HTTP Fehler"},
        {0, M::colRemark, D, "eins\\nzwei drei"},
        {2, M::colRemark, D, ".com .net"},
        {4, M::colRemark, D, QString(100, u'x')},
        {1, M::colRemark, D, ""},
        {0, M::colSel, M::SelectedRole, true},
        {2, M::colSel, M::SelectedRole, false},
        {3, M::colSel, M::SelectedRole, true},  // an empty flag is not "N"
        {0, M::colType, M::TypeIndexRole, 0},
        {1, M::colType, M::TypeIndexRole, 1},
        {2, M::colType, M::TypeIndexRole, -1},
        {3, M::colType, M::TypeIndexRole, -1},
        {4, M::colType, M::TypeIndexRole, 4},
        {5, M::colType, M::TypeIndexRole, -1},  // letters count as written
        {0, M::colRepair, M::RepairGlyphRole, M::NoGlyph},
        {1, M::colRepair, M::RepairGlyphRole, M::ManualMark},
        {2, M::colRepair, M::RepairGlyphRole, M::RepairMark},  // repair before manual
        {3, M::colRepair, M::RepairGlyphRole, M::NoGlyph},     // manual and more
        {4, M::colName, M::EngineIdRole, 5},
    };
    for (const Case& c : cases) {
      const QVariant got = model.data(model.index(c.row, c.column), c.role);
      // Strings are compared as text; everything else, including bools and glyph values, is
      // compared through toInt(), so true must read back as 1.
      if (c.expected.typeId() == QMetaType::QString)
        QVERIFY2(got.toString() == c.expected.toString(),
                 qPrintable(QString("row %1 col %2: %3").arg(c.row).arg(c.column).arg(got.toString())));
      else
        QVERIFY2(
            got.toInt() == c.expected.toInt(),
            qPrintable(
                QString("row %1 col %2 role %3: %4").arg(c.row).arg(c.column).arg(c.role).arg(got.toInt())));
    }
    // Reading moved nothing.
    QCOMPARE(t->recNo(), 1);
    // The static helper applies the same CRLF-to-backslash-n rule without a model.
    QCOMPARE(TEngineListModel::RemarkText("a\r\nb"), QString("a\\nb"));
  }

  // The model reads only the rows asked for, follows the cursor's order and
  // its closing and opening.
  void modelReadsShownRowsAndFollowsCursor() {
    DataFixture fx;
    {
      RowBatch batch;
      // Names are E followed by 1000 minus the id, padded to four digits: id 1 gives "E0999" and
      // id 500 gives "E0500". Name order is therefore the reverse of id order.
      for (int i = 1; i <= 500; ++i) fx.addEngine(i, QStringLiteral("E%1").arg(1000 - i, 4, 10, QChar('0')));
    }
    QVERIFY(fx.start());
    auto t = engineCursor();
    TEngineListModel model(t.get());
    QCOMPARE(model.rowCount(), 500);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 7; ++c) model.data(model.index(r, c));
    // 30 rows times 7 columns were read, yet the count is 30, so RowsRead counts rows rather than
    // cells.
    QCOMPARE(model.RowsRead(), 30);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("E0999"));

    QSignalSpy reset(&model, &QAbstractItemModel::dataChanged);
    t->close();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0, 1)).isValid());
    t->setIndexName("MchNam");
    t->open();
    QCOMPARE(model.rowCount(), 500);
    // Under MchNam the first row is id 500, which has the smallest name.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("E0500"));
    QVERIFY(!reset.isEmpty());

    // Another cursor's edit shows at the next notice.
    {
      // The second cursor goes out of scope before refresh, so its posted edit is already stored.
      // "A-first" still sorts before every "E…" name, so it stays at row 0.
      auto other = engineCursor();
      other->findKey({500});
      other->edit();
      other->fieldByName("MchNam")->setAsString("A-first");
      other->post();
    }
    t->refresh();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("A-first"));

    // Without notices (suspended) nothing is followed; resuming reloads.
    model.Suspend();
    t->close();
    QCOMPARE(model.rowCount(), 500);
    QVERIFY(!model.data(model.index(3, 1)).isValid());
    model.Resume();
    // Resume reloads from the cursor, which is still closed, so the count drops to 0.
    QCOMPARE(model.rowCount(), 0);

    // Titles: translated text and the bold sort column.
    model.setHeaderData(1, Qt::Horizontal, "Engine");
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Engine"));
    // Column 0 keeps its built-in title when only column 1 is overridden.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Auswahl"));
    model.SetBoldColumn(3);
    QVERIFY(model.headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  }

  // readRecordAt gives the row of a position in the cursor's order.
  void readRecordAtKeepsPosition() {
    DataFixture fx;
    {
      RowBatch batch;
      fx.addEngine(1, "c");
      fx.addEngine(2, "a");
      fx.addEngine(3, "b");
    }
    QVERIFY(fx.start());
    auto t = engineCursor("MchNam");
    // The cursor is parked on row 2 ("b") so the end of the test can show it did not move.
    t->setRecNo(2);
    QVector<QVariant> values;
    // This index is the field's slot in the values vector that readRecordAt fills.
    const int name = t->fieldByName("MchNam")->index();
    QStringList seen;
    // Positions are 1-based in the cursor's name order. Positions 0 and 4 fall outside the three
    // rows and return false.
    for (int r = 1; r <= 3; ++r) {
      QVERIFY(t->readRecordAt(r, values));
      seen << values[name].toString();
    }
    QCOMPARE(seen, (QStringList{"a", "b", "c"}));
    QVERIFY(!t->readRecordAt(0, values));
    QVERIFY(!t->readRecordAt(4, values));
    QCOMPARE(t->fieldByName("MchNam")->asString(), QString("b"));
    QCOMPARE(t->recNo(), 2);
  }

  // The rule of every category command, as a table.
  void newSelectionRules_data() {
    // Modes 0 to 5 are Alle, Keine, TOP, German, link lists and marked, as the row names show.
    // down adds the matching engines and up removes them.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<QString>("expected");  // selected ids afterwards
    // Before: 3 and 4 selected.
    QTest::newRow("Alle") << 0 << true << false << "1,2,3,4,5";
    QTest::newRow("Keine") << 1 << true << false << "";
    QTest::newRow("TOP down adds") << 2 << true << false << "1,3,4,5";
    // Engine 3, whose TOP flag is empty, is removed together with the "Y" engines; engine 4 ("N")
    // stays.
    QTest::newRow("TOP up removes, empty too") << 2 << false << false << "4";
    QTest::newRow("German down adds") << 3 << true << false << "1,3,4";
    QTest::newRow("German up keeps others") << 3 << false << false << "3";
    QTest::newRow("link lists down") << 4 << true << false << "2,3,4,5";
    QTest::newRow("link lists up") << 4 << false << false << "3,4";
    QTest::newRow("marked down") << 5 << true << false << "2,3,4";
    QTest::newRow("marked up") << 5 << false << false << "3";
    // startEmpty clears first, so only the "Y" engines 1 and 5 end up selected, and the empty-TOP
    // engine 3 is not added.
    QTest::newRow("TOP after a result selection") << 2 << true << true << "1,5";
    QTest::newRow("German up after a result selection") << 3 << false << true << "";
    QTest::newRow("marked after a result selection") << 5 << true << true << "2,4";
  }
  void newSelectionRules() {
    QFETCH(int, mode);
    QFETCH(bool, down);
    QFETCH(bool, startEmpty);
    QFETCH(QString, expected);
    DataFixture fx;
    addFlagEngines(fx);
    QVERIFY(fx.start());
    auto t = engineCursor();
    const int count = ES::SelectByCategory(t.get(), mode, down, startEmpty);
    t->close();
    QCOMPARE(selectedIds(fx.dbFolder()), expected);
    // The returned count equals the number of engines selected afterwards; an empty list means 0.
    QCOMPARE(count, expected.isEmpty() ? 0 : int(expected.split(',').size()));
  }

  void resultCondition() {
    // Mode 3 widens mode 0 with the open range 262143 to 524288 and with 2097152.
    QCOMPARE(ES::ResultCondition(0), QString("(DetSco = 526336)"));
    QCOMPARE(
        ES::ResultCondition(3),
        QString("((DetSco = 526336) or ((DetSco > 262143) And (DetSco <524288)) Or (DetSco = 2097152))"));
    // The second argument goes into the DetPrc test, which is joined by "and" before the first
    // argument's condition.
    QCOMPARE(ES::ResultFilter(0, 7), QString("(DetPrc=7) and (DetSco = 526336)"));
  }

  // The engines of the last run by their scores at the boundaries; other
  // runs do not count; the report cursor ends closed without indexes.
  void resultEngines() {
    DataFixture fx;
    fx.addProject(3, "P");
    DataFixture::createReportTable(fx.projectFolder(), 3);
    {
      RowBatch batch;
      // Scores sit on both sides of each boundary. Under mode 3, 262144, 524287, 526336, 2097152
      // and 0x40000|0x2000 = 270336 match, while 262143, 524288, 0x20000 and 0x100000 do not.
      const QList<QPair<int, int>> run2 = {{1, 262143},  {2, 262144},   {3, 524287},
                                           {4, 524288},  {5, 526336},   {6, 2097152},
                                           {7, 0x20000}, {8, 0x100000}, {9, 0x40000 | 0x2000}};
      int id = 1;
      // All these reports belong to run 2 of project 3.
      for (const auto& [engine, score] : run2) addReport(fx.projectFolder(), 3, id++, 2, engine, score);
      addReport(fx.projectFolder(), 3, id++, 1, 10, 526336);  // an earlier run
      addReport(fx.projectFolder(), 3, id++, 1, 11, 262144);
    }
    QVERIFY(fx.start());
    // A QSet has no fixed order, so the ids are sorted before comparing.
    auto ids = [](QSet<int> s) {
      QList<int> l = s.values();
      std::sort(l.begin(), l.end());
      return l;
    };
    // Arguments after the table are project 3, run 2 and mode 0, which matches only score 526336
    // (engine 5).
    QCOMPARE(ids(ES::ResultEngines(fx.data.get(), fx.data->DetTbl, 3, 2, 0)), (QList<int>{5}));
    QCOMPARE(ids(ES::ResultEngines(fx.data.get(), fx.data->DetTbl, 3, 2, 3)), (QList<int>{2, 3, 5, 6, 9}));
    QCOMPARE(ids(ES::ResultEngines(fx.data.get(), fx.data->DetTbl, 3, 1, 3)), (QList<int>{10, 11}));
    // Run 5 has no reports, so the result is empty.
    QVERIFY(ES::ResultEngines(fx.data.get(), fx.data->DetTbl, 3, 5, 3).isEmpty());
    // Every call leaves the report cursor closed, unfiltered and without index definitions.
    QVERIFY(!fx.data->DetTbl->active());
    QVERIFY(!fx.data->DetTbl->filtered());
    QVERIFY(fx.data->DetTbl->tableIndexes().isEmpty());
    // A project without a report table gets an empty one.
    QVERIFY(ES::ResultEngines(fx.data.get(), fx.data->DetTbl, 9, 1, 0).isEmpty());
    // The empty table is created as Detail_ followed by the project number.
    QVERIFY(QFile::exists(fx.projectFolder() + "Detail_9.dat"));
  }

  void selectEnginesById() {
    DataFixture fx;
    addFlagEngines(fx);
    fx.addEngine(6, "Blank", {{"MchSel", ""}});
    QVERIFY(fx.start());
    auto t = engineCursor();
    // Only ids that exist are counted, so 99 is not. Engines missing from the list lose their
    // selection, as engine 3 does.
    QCOMPARE(ES::SelectEngines(t.get(), {1, 4, 99}), 2);
    t->close();
    QCOMPARE(selectedIds(fx.dbFolder()), QString("1,4"));
    // Deselecting writes "N" only where the engine was selected.
    QCOMPARE(column(fx.dbFolder(), "MchSel").value(6), QString(""));
    QCOMPARE(column(fx.dbFolder(), "MchSel").value(2), QString("N"));
  }

  void selectionNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // Only a final .asw ending, in any case, is removed. Earlier dots, dots in the folder and
    // other endings stay in the name.
    QTest::newRow("plain") << "/p/Top.asw"
                           << "Top";
    QTest::newRow("dots") << "/p/my.sel.asw"
                          << "my.sel";
    QTest::newRow("upper ending") << "/p/Alle.ASW"
                                  << "Alle";
    QTest::newRow("ampersand") << "/p/A & B.asw"
                               << "A & B";
    QTest::newRow("other ending") << "/p/list.txt"
                                  << "list.txt";
    QTest::newRow("folder with dots") << "/p.q/x.asw"
                                      << "x";
  }
  void selectionNames() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ES::SelectionName(path), name);
  }

  // The files as another program or an earlier version writes them.
  void selectionFiles() {
    TempProgramFolder dir;
    const QString latin = dir.file("a.asw");
    // Text the code page can hold is written one byte per character, with CRLF after every line
    // including the last; "€" becomes byte 0x80.
    ES::WriteSelection(latin, {"Müller-Suche", "Preis €", "Zwei"});
    QCOMPARE(dir.read("a.asw"), QByteArray("M\xFCller-Suche\r\nPreis \x80\r\nZwei\r\n"));
    QCOMPARE(ES::ReadSelection(latin), (QStringList{"Müller-Suche", "Preis €", "Zwei"}));

    const QString wide = dir.file("b.asw");
    // Text outside that code page switches the file to UTF-8 with a byte order mark.
    ES::WriteSelection(wide, {"Łódź", "日本"});
    QVERIFY(dir.read("b.asw").startsWith("\xEF\xBB\xBF"));
    QCOMPARE(ES::ReadSelection(wide), (QStringList{"Łódź", "日本"}));

    // UTF-8 without a mark is still read correctly. Bare LF also ends a line, and empty lines are
    // dropped.
    dir.write("c.asw", QString("Łódź\nA\r\n\r\nB").toUtf8());  // UTF-8 without a mark
    QCOMPARE(ES::ReadSelection(dir.file("c.asw")), (QStringList{"Łódź", "A", "B"}));

    // A missing file on read and a missing folder on write both surface as an error.
    QVERIFY(!errorOf([&] { ES::ReadSelection(dir.file("missing.asw")); }).isEmpty());
    QVERIFY(!errorOf([&] { ES::WriteSelection(dir.file("no/such/folder/x.asw"), {"a"}); }).isEmpty());

    dir.write("z.ASW", "");
    dir.write("m.sel.asw", "");
    dir.write("notes.txt", "");
    QStringList names;
    for (const auto& s : ES::SavedSelections(dir.path())) names << s.Name;
    // Only .asw files are listed, in any case, by name without the ending and sorted; notes.txt is
    // skipped.
    QCOMPARE(names, (QStringList{"a", "b", "c", "m.sel", "z"}));

    // Saving over a selection never loses the old one: a write that fails
    // leaves the existing file whole (here no temporary file fits beside a
    // name at the file system's length limit).
    TempProgramFolder other;
    // 251 characters plus the four of ".asw" make a 255-character name.
    const QString longName = QString(251, u'n') + ".asw";
    other.write(longName, "Alt\r\n");
    QVERIFY(!errorOf([&] { ES::WriteSelection(other.file(longName), {"Neu"}); }).isEmpty());
    QCOMPARE(other.read(longName), QByteArray("Alt\r\n"));
  }

  // Marks by name, without regard to case; names of no engine are skipped.
  void marks() {
    DataFixture fx;
    {
      RowBatch batch;
      fx.addEngine(1, "Äpfel");
      fx.addEngine(2, "Birnen", {{"MchUsr", "Y"}});
      fx.addEngine(3, "Kirschen", {{"MchSel", "N"}});
    }
    QVERIFY(fx.start());
    auto byName = engineCursor("MchNam");
    // Names match regardless of case, including "äPFEL" against "Äpfel". "keine" matches no engine
    // and is not counted, so the count is 2.
    QCOMPARE(ES::MarkEngines(byName.get(), {"äPFEL", "keine", "kirschen"}, true), 2);
    QCOMPARE(column(fx.dbFolder(), "MchUsr"), (QMap<int, QString>{{1, "Y"}, {2, "Y"}, {3, "Y"}}));
    QCOMPARE(ES::MarkEngines(byName.get(), {"Birnen"}, false), 1);
    QCOMPARE(column(fx.dbFolder(), "MchUsr").value(2), QString("N"));
    // Only engines 1 and 3 were marked, so the count is the number of marks actually cleared.
    QCOMPARE(ES::ClearMarks(byName.get()), 2);
    QCOMPARE(column(fx.dbFolder(), "MchUsr"), (QMap<int, QString>{{1, "N"}, {2, "N"}, {3, "N"}}));
    // Engines 1 and 2, added without a MchSel value, count as selected. Marks are set to match the
    // selection, and the count is 2.
    QCOMPARE(ES::MarkSelected(byName.get()), 2);
    QCOMPARE(column(fx.dbFolder(), "MchUsr"), (QMap<int, QString>{{1, "Y"}, {2, "Y"}, {3, "N"}}));
    // In the cursor's order (names fold to code points: "ä" after "b").
    QCOMPARE(ES::SelectedNames(byName.get()), (QStringList{"Birnen", "Äpfel"}));
    // Listing the names leaves the cursor back on row 1.
    QCOMPARE(byName->recNo(), 1);

    QStringList active{"Top"};
    // A name already present in another case is not added a second time.
    ES::AddName(active, "TOP");
    QCOMPARE(active, QStringList{"Top"});
    QVERIFY(ES::ContainsName(active, "tOp"));
    // Lookup and removal ignore case; RemoveName returns true when it removed an entry.
    QVERIFY(ES::RemoveName(active, "top"));
    QVERIFY(active.isEmpty());
  }
};

QTEST_MAIN(TestEngineSelections)
#include "tst_engineselections.moc"
