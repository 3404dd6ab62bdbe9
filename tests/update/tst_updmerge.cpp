/*
 * Checks the merge of a delivered set of engine tables into the local ones. It tests the decision
 * function MergeDecision alone, row by row, and then runs TMachineMerge end to end on real table
 * files in a temporary program folder. MergeFolder seeds the local Mch, Leq and Lpa tables through
 * DataFixture and lets a test fill a DeliveryBuilder. It then writes the three delivered files
 * beside the local ones and runs MergeMachineTables, after which the tests read rows back and
 * compare them. Each test builds its own MergeFolder, so no table state passes between tests; a
 * test that merges twice reuses one folder and changes its delivery between the runs.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include "DataFixture.h"
#include "support/DeliveryBuilder.h"
#include "ErrorOf.h"
#include "SeedLoader.h"
#include "TableDefs.h"
#include "TdbTable.h"
#include "TempProgramFolder.h"
#include "UpdMerge.h"

// Registers TMergeAction with Qt's metatype system so that it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(TMergeAction)

namespace {

// A folder with the local engine tables and a delivery beside them.
struct MergeFolder {
  // Declared first, so it is built before db, which the constructor's initialiser list derives
  // from it.
  TempProgramFolder dir;
  // Path of the DB/ subfolder with its trailing slash, so table file names are appended to it
  // directly.
  QString db;
  DeliveryBuilder delivery;

  // Creates empty local engine tables before any test adds rows to them.
  MergeFolder() : db(dir.file("DB/")) { SeedLoader::createEngineDatabase(db, {}); }

  void local(const QString& table, const QVariantMap& values) { DataFixture::addRow(db, table, values); }
  void localEngine(int id, const QString& name, const QVariantMap& more = {}) {
    QVariantMap v{{"MchInd", id}, {"MchNam", name}, {"MchTyp", "S"}, {"MchSel", "Y"},
                  {"MchUrl", QStringLiteral("http://local/%1").arg(id)}};
    for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
    local("Mch.dat", v);
  }
  // Truncates each delivered file and writes what the builder renders now, so a second merge in
  // the same folder sees only the current delivery.
  void writeDelivery() {
    for (const char* t : {"Veltro_Mch.dat", "Veltro_Leq.dat", "Veltro_Lpa.dat"}) {
      QFile f(db + QLatin1String(t));
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(delivery.tableFile(QLatin1String(t)));
    }
  }
  // Paths in the order TMachineMerge takes them: the three delivered tables, the three local
  // tables, then MchDel.txt, which holds the names of engines the user deleted.
  TMachineMerge::Files files() const {
    return {db + "Veltro_Mch.dat", db + "Veltro_Leq.dat", db + "Veltro_Lpa.dat", db + "Mch.dat",
            db + "Leq.dat",        db + "Lpa.dat",        db + "MchDel.txt"};
  }
  // Rewrites the delivery first, then runs one full merge with a fresh TMachineMerge and returns
  // its counters.
  TMachineMerge::Stats merge() {
    writeDelivery();
    TMachineMerge m(files());
    m.MergeMachineTables();
    return m.stats();
  }
  QList<QVariantMap> rows(const QString& table) const { return DataFixture::rows(db, table); }
  // Matches the exact, case-sensitive name and returns an empty map when no row matches; the tests
  // use that empty map to show that a row is gone.
  QVariantMap engine(const QString& name) const {
    for (const QVariantMap& r : rows("Mch.dat"))
      if (r.value("MchNam").toString() == name) return r;
    return {};
  }
  // Equivalent names of one engine id in table order; comparing them shows whether the local or
  // the delivered child rows survived, and under which id.
  QStringList equivalents(int engine) const {
    QStringList out;
    for (const QVariantMap& r : rows("Leq.dat"))
      if (r.value("LeqMch").toInt() == engine) out << r.value("LeqNam").toString();
    return out;
  }
  // Field link names of one engine id in table order, used in the same way as equivalents.
  QStringList links(int engine) const {
    QStringList out;
    for (const QVariantMap& r : rows("Lpa.dat"))
      if (r.value("LpaMch").toInt() == engine) out << r.value("LpaPar").toString();
    return out;
  }
  // SHA-256 over the three local table files in a fixed order; an unchanged digest shows that a
  // refused or failed merge left every byte as it was.
  QByteArray digest() const {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const char* t : {"Mch.dat", "Leq.dat", "Lpa.dat"}) {
      QFile f(db + QLatin1String(t));
      f.open(QIODevice::ReadOnly);
      h.addData(f.readAll());
    }
    return h.result();
  }
};

}  // namespace

class TestUpdMerge : public QObject {
  Q_OBJECT
 private slots:
  void decisionTable_data();
  void decisionTable();
  void mergeCases_data();
  void mergeCases();
  void resetStatesAndUserDeletions();
  void deletedEnginesLinksNotInherited();
  void emptyLocalTableStartsAtOne();
  void twoDeliveredEnginesOfOneName();
  void longNamesFoundAgain();
  void refusedDeliveries_data();
  void refusedDeliveries();
  void failureLeavesLocalTablesAsTheyWere();
  void openCursorRefused();
  void rebuildKeepsRowsAndIndexes();
  void deletedEnginesStayDeleted();
  void selectionKept_data();
  void selectionKept();
};

// found says whether the delivered engine's name exists locally; dSta and dTyp are the delivered
// status and type, and lSta and lTyp the local ones. Statuses are compared after trimming blanks,
// as the rows with spaces show.
void TestUpdMerge::decisionTable_data() {
  QTest::addColumn<bool>("found");
  QTest::addColumn<QString>("dSta");
  QTest::addColumn<QString>("dTyp");
  QTest::addColumn<QString>("lSta");
  QTest::addColumn<QString>("lTyp");
  QTest::addColumn<TMergeAction>("action");
  using A = TMergeAction;
  // A local L, even with blanks around it as in the next row, keeps the engine whatever the
  // delivery says.
  QTest::newRow("locked keeps all") << true << "C" << "M" << "L" << "S" << A::None;
  QTest::newRow("locked keeps even a delete") << true << "D" << "S" << " L " << "S" << A::None;
  // With a blank delivered status only the delivered type counts: M and D are applied unless the
  // local type already equals them, while S, C and L change nothing.
  QTest::newRow("plain S changes nothing") << true << "" << "S" << "" << "S" << A::None;
  QTest::newRow("plain C changes nothing") << true << "" << "C" << "" << "S" << A::None;
  QTest::newRow("plain L changes nothing") << true << "" << "L" << "C" << "M" << A::None;
  QTest::newRow("plain M makes manual") << true << "" << "M" << "" << "S" << A::Update;
  QTest::newRow("plain M over changed") << true << "" << "M" << "C" << "S" << A::Update;
  QTest::newRow("plain M already manual") << true << "" << "M" << "" << "M" << A::None;
  QTest::newRow("plain D deactivates") << true << "" << "D" << "C" << "S" << A::Update;
  QTest::newRow("plain D already off") << true << "" << "D" << "" << "D" << A::None;
  QTest::newRow("plain D over manual") << true << "" << "D" << "" << "M" << A::Update;
  // A delivered C updates a local engine that has no status. Over a locally changed engine it
  // updates only when it brings type M or D and the local type is S or C.
  QTest::newRow("C over unchanged") << true << "C" << "S" << "" << "S" << A::Update;
  QTest::newRow("C trimmed over blank") << true << " C" << "S" << "  " << "S" << A::Update;
  QTest::newRow("C over changed") << true << "C" << "S" << "C" << "S" << A::None;
  QTest::newRow("C manual over changed") << true << "C" << "M" << "C" << "S" << A::Update;
  QTest::newRow("C off over changed") << true << "C" << "D" << "C" << "C" << A::Update;
  QTest::newRow("C manual over changed manual") << true << "C" << "M" << "C" << "M" << A::None;
  QTest::newRow("C manual over changed off") << true << "C" << "M" << "C" << "D" << A::None;
  // A local D beats a delivered C; the rows below show that it beats a delivered D and a blank
  // status as well.
  QTest::newRow("C over locally deleted") << true << "C" << "S" << "D" << "S" << A::None;
  // A delivered D deletes an engine with no local status or an unrecognised one such as X, and
  // keeps one the user changed.
  QTest::newRow("D deletes") << true << "D" << "S" << "" << "S" << A::Delete;
  // The user's changed copy outlives the maker's deletion, as it outlives a
  // delivered change.
  QTest::newRow("D keeps changed") << true << "D" << "S" << "C" << "S" << A::None;
  QTest::newRow("D keeps changed, trimmed") << true << "D " << "S" << " C" << "M" << A::None;
  // An engine the user deleted stays deleted, whatever the delivery says.
  QTest::newRow("D keeps locally deleted") << true << "D"
                                           << "S"
                                           << "D"
                                           << "S" << A::None;
  QTest::newRow("plain M over locally deleted") << true << ""
                                                << "M"
                                                << "D"
                                                << "D" << A::None;
  QTest::newRow("C manual over locally deleted") << true << "C"
                                                 << "M"
                                                 << "D"
                                                 << "D" << A::None;
  QTest::newRow("D deletes other letter") << true << "D" << "S" << "X" << "S" << A::Delete;
  // A delivered status other than blank, C or D leaves a found engine alone.
  QTest::newRow("other letter") << true << "X" << "M" << "" << "S" << A::None;
  // An engine not found locally is appended for every delivered status except D, whose deletion
  // has nothing to act on.
  QTest::newRow("new engine") << false << "" << "S" << "" << "" << A::Append;
  QTest::newRow("new changed engine") << false << "C" << "M" << "" << "" << A::Append;
  QTest::newRow("new engine other letter") << false << "X" << "S" << "" << "" << A::Append;
  QTest::newRow("delete of unknown") << false << "D" << "S" << "" << "" << A::None;
}

void TestUpdMerge::decisionTable() {
  QFETCH(bool, found);
  QFETCH(QString, dSta);
  QFETCH(QString, dTyp);
  QFETCH(QString, lSta);
  QFETCH(QString, lTyp);
  QFETCH(TMergeAction, action);
  // MergeDecision needs no tables, so these rows check the rule by itself.
  QCOMPARE(MergeDecision(found, dSta, dTyp, lSta, lTyp), action);
}

// One local engine (or none) and one delivered engine of the same name, each
// with its option equivalents and field links; the merge's result on disk.
void TestUpdMerge::mergeCases_data() {
  QTest::addColumn<bool>("local");
  QTest::addColumn<QString>("lSta");
  QTest::addColumn<QString>("lTyp");
  QTest::addColumn<QString>("lOri");
  QTest::addColumn<QString>("dSta");
  QTest::addColumn<QString>("dTyp");
  QTest::addColumn<QString>("outcome");  // kept, updated, deleted, appended, absent
  QTest::addColumn<QString>("ori");      // MchOri afterwards
  // The local Engine gets MchSta lSta, MchTyp lTyp and MchOri lOri, and the delivered ENGINE gets
  // dSta and dTyp with MchOri X. In the two user-made rows, a local origin of U or Y outlives the
  // delivered X.
  QTest::newRow("locked") << true << "L" << "S" << "" << "C" << "M" << "kept" << "";
  QTest::newRow("unchanged S") << true << "" << "S" << "" << "" << "S" << "kept" << "";
  QTest::newRow("manual") << true << "" << "S" << "" << "" << "M" << "updated" << "";
  QTest::newRow("C updates") << true << "" << "S" << "" << "C" << "S" << "updated" << "";
  QTest::newRow("C keeps user made U") << true << "" << "S" << "U" << "C" << "S" << "updated" << "U";
  QTest::newRow("C keeps user made Y") << true << "" << "S" << "Y" << "C" << "S" << "updated" << "Y";
  QTest::newRow("changed kept") << true << "C" << "S" << "" << "C" << "S" << "kept" << "";
  QTest::newRow("changed deactivated") << true << "C" << "S" << "U" << "C" << "D" << "updated" << "U";
  QTest::newRow("delete") << true << "" << "S" << "" << "D" << "S" << "deleted" << "";
  QTest::newRow("delete locked") << true << "L" << "S" << "" << "D" << "S" << "kept" << "";
  QTest::newRow("delete changed") << true << "C" << "S" << "" << "D" << "S" << "kept" << "";
  QTest::newRow("delete changed user made") << true << "C" << "S" << "Y" << "D" << "S" << "kept" << "";
  // Without a local engine the delivered one is appended with its delivered origin X; a delivered
  // D for it leaves nothing behind.
  QTest::newRow("append") << false << "" << "" << "" << "C" << "S" << "appended" << "X";
  QTest::newRow("delete unknown") << false << "" << "" << "" << "D" << "S" << "absent" << "";
}

void TestUpdMerge::mergeCases() {
  QFETCH(bool, local);
  QFETCH(QString, lSta);
  QFETCH(QString, lTyp);
  QFETCH(QString, lOri);
  QFETCH(QString, dSta);
  QFETCH(QString, dTyp);
  QFETCH(QString, outcome);
  QFETCH(QString, ori);

  MergeFolder f;
  // A neighbour that nothing touches, with the highest id.
  f.localEngine(9, "Neighbour", {{"MchLst", 4}, {"MchRco", 2}, {"MchRep", "Y"}});
  // Equivalent id 30 is the highest local one when no local engine is added, so appended
  // equivalents must get 31 and 32.
  f.local("Leq.dat", {{"LeqInd", 30}, {"LeqMch", 9}, {"LeqNam", "n-eq"}, {"LeqCat", 1}});
  if (local) {
    // The non-zero run state lets the final loop see the reset, and MchSel Y lets the updated rows
    // see the user's selection win over the delivered N.
    f.localEngine(5, "Engine", {{"MchSta", lSta}, {"MchTyp", lTyp}, {"MchOri", lOri}, {"MchSel", "Y"},
                                {"MchLst", 7}, {"MchRep", "Y"}, {"MchRco", 12}});
    f.local("Leq.dat", {{"LeqInd", 31}, {"LeqMch", 5}, {"LeqNam", "local-eq"}, {"LeqCat", 1}});
    f.local("Lpa.dat", {{"LpaInd", 40}, {"LpaMch", 5}, {"LpaPar", "local-field"}, {"LpaCat", 3}});
  }
  // Delivered id 77 and row ids 1 and 2 match no local id, so finding the rows under 5 or 10
  // afterwards shows that the merge renumbers them. The upper-case name matches the local Engine,
  // which the updated rows confirm by finding id 5 under the delivered spelling.
  f.delivery.addEngine(77, "ENGINE", {{"MchSta", dSta}, {"MchTyp", dTyp}, {"MchOri", "X"}, {"MchSel", "N"},
                                      {"MchUrl", "http://delivered/"}, {"MchLst", 3}});
  f.delivery.addEquivalent(1, 77, "delivered-eq", 4);
  f.delivery.addEquivalent(2, 77, "delivered-eq2", 5);
  f.delivery.addFieldLink(1, 77, "delivered-field", 6);
  f.merge();

  // Appended and absent cases look for the delivered spelling and local cases for the local one;
  // an update renames the row, so that branch looks up ENGINE again.
  const QVariantMap e = f.engine(outcome == "appended" ? "ENGINE" : (local ? "Engine" : "ENGINE"));
  const QStringList deliveredEq{"delivered-eq", "delivered-eq2"};
  // The local row keeps its id, URL, status and its own equivalent and link; only the run state
  // changes.
  if (outcome == "kept") {
    QCOMPARE(e.value("MchInd").toInt(), 5);
    QCOMPARE(e.value("MchUrl").toString(), QString("http://local/5"));
    QCOMPARE(e.value("MchSta").toString(), lSta);
    QCOMPARE(f.equivalents(5), QStringList{"local-eq"});
    QCOMPARE(f.links(5), QStringList{"local-field"});
  } else if (outcome == "updated") {
    const QVariantMap u = f.engine("ENGINE");
    QCOMPARE(u.value("MchInd").toInt(), 5);
    QCOMPARE(u.value("MchUrl").toString(), QString("http://delivered/"));
    QCOMPARE(u.value("MchTyp").toString(), dTyp);
    // Every delivered value but the user's selection.
    QCOMPARE(u.value("MchSel").toString(), QString("Y"));
    QCOMPARE(u.value("MchSta").toString(), QString());
    // An empty ori column means the delivered origin X wins; otherwise the local U or Y remains.
    QCOMPARE(u.value("MchOri").toString(), ori.isEmpty() ? QString("X") : ori);
    QCOMPARE(f.equivalents(5), deliveredEq);
    QCOMPARE(f.links(5), QStringList{"delivered-field"});
  } else if (outcome == "deleted") {
    QVERIFY(e.isEmpty());
    QVERIFY(f.engine("ENGINE").isEmpty());
    QVERIFY(f.equivalents(5).isEmpty());
    QVERIFY(f.links(5).isEmpty());
  } else if (outcome == "appended") {
    QCOMPARE(e.value("MchInd").toInt(), 10);
    QCOMPARE(e.value("MchSta").toString(), QString());
    QCOMPARE(e.value("MchOri").toString(), ori);
    QCOMPARE(f.equivalents(10), deliveredEq);
    QCOMPARE(f.links(10), QStringList{"delivered-field"});
    // New rows continue the local ids.
    QList<int> ids;
    for (const QVariantMap& r : f.rows("Leq.dat"))
      if (r.value("LeqMch").toInt() == 10) ids << r.value("LeqInd").toInt();
    QCOMPARE(ids, (QList<int>{31, 32}));
  } else {
    // After a delete of an unknown engine only the neighbour remains.
    QCOMPARE(f.rows("Mch.dat").size(), 1);
  }
  // Every engine's run state is reset; the neighbour keeps its rows.
  for (const QVariantMap& r : f.rows("Mch.dat")) {
    QCOMPARE(r.value("MchLst").toInt(), 0);
    QCOMPARE(r.value("MchRco").toInt(), 0);
    QVERIFY(r.value("MchRep").toString() != "Y");
  }
  // The neighbour's equivalent 30 is untouched, even where delivered equivalents are appended
  // after it.
  QCOMPARE(f.equivalents(9), QStringList{"n-eq"});
}

// The delivery is empty, so only the local housekeeping acts: the engine with status D is removed
// and run state is reset. The reset counter counts only engines whose values change: Kept had
// non-zero values and NullState had none, while Untouched already held 0, N and 0.
void TestUpdMerge::resetStatesAndUserDeletions() {
  MergeFolder f;
  f.localEngine(1, "Kept", {{"MchLst", 5}, {"MchRep", "Y"}, {"MchRco", 11}});
  f.localEngine(2, "Untouched", {{"MchLst", 0}, {"MchRep", "N"}, {"MchRco", 0}});
  f.localEngine(3, "Removed", {{"MchSta", "D"}});
  f.localEngine(4, "NullState", {});
  const TMachineMerge::Stats stats = f.merge();
  QCOMPARE(stats.delivered, 0);
  QCOMPARE(stats.removedLocally, 1);
  QCOMPARE(stats.reset, 2);  // Kept and NullState (no values yet)
  QVERIFY(f.engine("Removed").isEmpty());
  QCOMPARE(f.engine("Kept").value("MchRep").toString(), QString("N"));
  QCOMPARE(f.engine("NullState").value("MchLst").toInt(), 0);
  // The reset stores 0 rather than leaving the field empty.
  QVERIFY(!f.engine("NullState").value("MchLst").isNull());
}

// An engine the user deleted goes with its links, so that an engine that
// a later merge gives its id does not inherit them.
void TestUpdMerge::deletedEnginesLinksNotInherited() {
  MergeFolder f;
  f.localEngine(1, "A");
  f.localEngine(2, "Gone", {{"MchSta", "D"}});
  f.local("Leq.dat", {{"LeqInd", 1}, {"LeqMch", 2}, {"LeqNam", "old"}, {"LeqCat", 1}});
  f.local("Lpa.dat", {{"LpaInd", 1}, {"LpaMch", 2}, {"LpaPar", "old"}, {"LpaCat", 1}});
  // The first merge runs with an empty delivery and removes Gone together with its equivalent and
  // its link.
  f.merge();
  QVERIFY(f.rows("Leq.dat").isEmpty());
  QVERIFY(f.rows("Lpa.dat").isEmpty());

  // The second merge appends Newcomer with id 2, one above the highest remaining id 1; this is the
  // id Gone held, and no old child rows point at it any more.
  f.delivery.addEngine(1, "Newcomer");
  f.merge();
  QCOMPARE(f.engine("Newcomer").value("MchInd").toInt(), 2);
  QVERIFY(f.equivalents(2).isEmpty());
  QVERIFY(f.links(2).isEmpty());
}

// In empty local tables the delivered ids 500 and 501 and the child ids 900 and 800 are renumbered
// from 1, and child rows follow their engine: equivalent 900 of engine 501 becomes row 1 of engine
// 2, and link 800 of engine 500 becomes row 1 of engine 1.
void TestUpdMerge::emptyLocalTableStartsAtOne() {
  MergeFolder f;
  f.delivery.addEngine(500, "First");
  f.delivery.addEngine(501, "Second");
  f.delivery.addEquivalent(900, 501, "eq", 1);
  f.delivery.addFieldLink(800, 500, "url", 2);
  const TMachineMerge::Stats stats = f.merge();
  QCOMPARE(stats.appended, 2);
  QCOMPARE(f.engine("First").value("MchInd").toInt(), 1);
  QCOMPARE(f.engine("Second").value("MchInd").toInt(), 2);
  QCOMPARE(f.rows("Leq.dat").first().value("LeqInd").toInt(), 1);
  QCOMPARE(f.rows("Leq.dat").first().value("LeqMch").toInt(), 2);
  QCOMPARE(f.rows("Lpa.dat").first().value("LpaInd").toInt(), 1);
  QCOMPARE(f.rows("Lpa.dat").first().value("LpaMch").toInt(), 1);
}

// The second of two delivered engines of one name meets what the merge made
// of the first.
void TestUpdMerge::twoDeliveredEnginesOfOneName() {
  MergeFolder f;
  f.delivery.addEngine(1, "Twin", {{"MchSta", "C"}, {"MchUrl", "http://first/"}});
  f.delivery.addEngine(2, "twin", {{"MchSta", "C"}, {"MchUrl", "http://second/"}});
  f.delivery.addEquivalent(1, 1, "first-eq", 1);
  f.delivery.addEquivalent(2, 2, "second-eq", 1);
  // Twin is appended first. The lower-case twin then matches it without regard to case and, with
  // status C over an unchanged row, updates it, so one row remains at id 1 with the second URL and
  // only the second equivalent.
  const TMachineMerge::Stats stats = f.merge();
  QCOMPARE(stats.appended, 1);
  QCOMPARE(stats.updated, 1);
  QCOMPARE(f.rows("Mch.dat").size(), 1);
  QCOMPARE(f.rows("Mch.dat").first().value("MchUrl").toString(), QString("http://second/"));
  QCOMPARE(f.equivalents(1), QStringList{"second-eq"});
}

// A delivered name longer than the field is stored cut, and found again by
// the next delivery instead of being added twice; names compare without
// regard to case, umlauts too.
void TestUpdMerge::longNamesFoundAgain() {
  MergeFolder f;
  f.localEngine(1, QString::fromUtf8("Überall-Suche"));
  const QString longName = QString(120, u'x');
  f.delivery.addEngine(1, longName, {{"MchSta", "C"}});
  f.delivery.addEngine(2, QString::fromUtf8("ÜBERALL-SUCHE"), {{"MchSta", "C"}, {"MchUrl", "http://u/"}});
  // The first merge appends the 120-character name cut to 100 characters as id 2, and updates the
  // local Überall-Suche from the upper-case delivery. The second merge must match the cut row
  // against the full delivered name, or a third row would appear.
  f.merge();
  f.merge();
  QCOMPARE(f.rows("Mch.dat").size(), 2);
  QCOMPARE(f.engine(QString(100, u'x')).value("MchInd").toInt(), 2);
  // The update takes the delivered spelling of the name but keeps id 1.
  QCOMPARE(f.engine(QString::fromUtf8("ÜBERALL-SUCHE")).value("MchInd").toInt(), 1);
}

// Each row damages the delivery in one way and gives a part of the error text the merge must
// raise.
void TestUpdMerge::refusedDeliveries_data() {
  QTest::addColumn<QString>("damage");
  QTest::addColumn<QString>("message");
  QTest::newRow("extra column") << "extra" << "hat andere Felder";
  QTest::newRow("missing table") << "missing" << "fehlt";
  QTest::newRow("not a table file") << "garbage" << "beschädigt oder keine Tabelle";
  QTest::newRow("truncated table file") << "truncated" << "beschädigt oder keine Tabelle";
  QTest::newRow("value that is no number") << "text-in-integer" << "passt nicht in das Feld MchMkc";
  QTest::newRow("number beyond 32 bits") << "huge" << "passt nicht in das Feld MchCtr";
}

void TestUpdMerge::refusedDeliveries() {
  QFETCH(QString, damage);
  QFETCH(QString, message);
  MergeFolder f;
  f.localEngine(1, "Local");
  f.delivery.addEngine(1, "A", {{"MchSta", "C"}});
  // B is valid unless the row puts text in MchMkc or 2^40 in MchCtr, a number that 32 bits cannot
  // hold.
  f.delivery.addEngine(2, "B", {{"MchSta", "C"},
                                {"MchMkc", damage == "text-in-integer" ? QVariant("abc") : QVariant(1)},
                                {"MchCtr", damage == "huge" ? QVariant(qint64(1) << 40) : QVariant(4000)}});
  // Extra columns are added in the builder, so they are part of the file it writes.
  if (damage == "extra") f.delivery.extraColumns << qMakePair(QString("Veltro_Mch.dat"), QString("MchXyz"));
  f.writeDelivery();
  // The other damages are applied after writing: the link table is removed, 5000 x bytes replace
  // the equivalents table, or the engine table is cut to half its size plus 100 bytes.
  if (damage == "missing") QFile::remove(f.db + "Veltro_Lpa.dat");
  if (damage == "garbage") f.dir.write("DB/Veltro_Leq.dat", QByteArray(5000, 'x'));
  if (damage == "truncated") {
    const QByteArray whole = f.delivery.tableFile("Veltro_Mch.dat");
    f.dir.write("DB/Veltro_Mch.dat", whole.left(whole.size() / 2 + 100));
  }
  // Taken after the damage but before the merge, so it covers only the local tables, which must
  // stay byte for byte equal and keep their one engine.
  const QByteArray before = f.digest();
  TMachineMerge m(f.files());
  // errorOf runs the call and returns the text of the error it raised; the expected message is
  // matched as a substring.
  const QString error = errorOf([&] { m.MergeMachineTables(); });
  QVERIFY2(error.contains(message), qPrintable(error));
  QCOMPARE(f.digest(), before);
  QCOMPARE(f.rows("Mch.dat").size(), 1);
}

// A failure in the middle of the walk takes nothing back but the whole merge.
void TestUpdMerge::failureLeavesLocalTablesAsTheyWere() {
  MergeFolder f;
  // Thirty local engines with MchLst 3 would be reset by a finished merge, so an unchanged digest
  // shows that the reset was taken back too.
  for (int i = 1; i <= 30; ++i) f.localEngine(i, QStringLiteral("E%1").arg(i), {{"MchLst", 3}});
  for (int i = 1; i <= 50; ++i) f.delivery.addEngine(i, QStringLiteral("D%1").arg(i));
  // The 51st delivered engine has text in a numeric field and fails only when the walk reaches it.
  f.delivery.addEngine(51, "Bad", {{"MchFnr", "not a number"}});
  f.writeDelivery();
  const QByteArray before = f.digest();
  int steps = 0;
  TMachineMerge m(f.files());
  // Every call receives the total of 51 delivered engines, and there is one call per engine
  // handled before the failure, 50 here.
  m.OnProgress = [&](int, int count) {
    ++steps;
    QCOMPARE(count, 51);
  };
  QVERIFY(!errorOf([&] { m.MergeMachineTables(); }).isEmpty());
  QCOMPARE(steps, 50);
  QCOMPARE(f.digest(), before);
  // Besides equal bytes, the folder must hold no leftover -journal file, hidden ones included, and
  // Mch.dat must pass the integrity check.
  QVERIFY(QDir(f.db).entryList({"*-journal"}, QDir::Files | QDir::Hidden).isEmpty());
  QCOMPARE(DataFixture::integrity(f.db + "Mch.dat"), QString("ok"));
}

void TestUpdMerge::openCursorRefused() {
  MergeFolder f;
  f.writeDelivery();
  // A second connection, named Merge_Open, opens Leq.dat and holds it open while the merge runs,
  // and the merge must refuse with its in-use message.
  TdbDatabase db("Merge_Open");
  db.setLocation(f.db);
  TdbTable t;
  t.setDatabaseName("Merge_Open");
  t.setTableName("Leq.dat");
  t.open();
  TMachineMerge m(f.files());
  QVERIFY(errorOf([&] { m.MergeMachineTables(); }).contains("in Gebrauch"));
}

void TestUpdMerge::rebuildKeepsRowsAndIndexes() {
  MergeFolder f;
  for (int i = 1; i <= 20; ++i) f.localEngine(i, QStringLiteral("E%1").arg(i));
  f.delivery.addEngine(1, "New");
  f.merge();
  const QList<QVariantMap> before = f.rows("Mch.dat");
  // RebuildTables takes the three local table paths. Afterwards the engine rows must compare
  // equal, every table must pass the integrity check, and Mch.dat must carry as many indexes as
  // TableDefs::engines() defines.
  TMachineMerge::RebuildTables({f.db + "Mch.dat", f.db + "Leq.dat", f.db + "Lpa.dat"});
  QCOMPARE(f.rows("Mch.dat"), before);
  for (const char* t : {"Mch.dat", "Leq.dat", "Lpa.dat"})
    QCOMPARE(DataFixture::integrity(f.db + QLatin1String(t)), QString("ok"));
  QStringList names;
  for (const TdbIndexDef& i : TdbConnection::readSchema(f.db + "Mch.dat").indexes) names << i.name;
  QCOMPARE(names.size(), TableDefs::engines().indexes.size());
}

// The user's deletion is the only record that the engine is unwanted: the
// merge removes the deleted row but keeps its name in the list, and no later
// delivery brings the engine back, whatever its status or case.
void TestUpdMerge::deletedEnginesStayDeleted() {
  MergeFolder f;
  f.localEngine(1, "Kept");
  // The local row has status and type D, and the delivery offers the same name with C and M, which
  // for a found engine with a local D means no action.
  f.localEngine(2, QString::fromUtf8("Gelöscht"), {{"MchSta", "D"}, {"MchTyp", "D"}});
  f.delivery.addEngine(20, QString::fromUtf8("Gelöscht"), {{"MchSta", "C"}, {"MchTyp", "M"}});
  f.delivery.addEquivalent(1, 20, "eq", 1);
  // The first merge removes the row, counts it in removedLocally and writes its name to
  // MchDel.txt; it neither appends nor updates.
  TMachineMerge::Stats stats = f.merge();
  QCOMPARE(stats.appended, 0);
  QCOMPARE(stats.updated, 0);
  QCOMPARE(stats.removedLocally, 1);
  QVERIFY(f.engine(QString::fromUtf8("Gelöscht")).isEmpty());
  QCOMPARE(TMachineMerge::ReadDeletedEngines(f.db + "MchDel.txt"),
           QStringList{QString::fromUtf8("Gelöscht")});

  // The next delivery, and the one after, in other case and with blanks.
  for (const QString& name : {QString::fromUtf8("Gelöscht"), QString::fromUtf8(" GELÖSCHT ")}) {
    // A fresh builder drops the previous delivery; the loop offers the deleted name once as stored
    // and once in upper case with blanks around it.
    f.delivery = DeliveryBuilder();
    f.delivery.addEngine(21, name, {{"MchSta", "C"}});
    f.delivery.addEngine(22, "Newcomer", {{"MchSta", "C"}});
    stats = f.merge();
    // keptDeleted counts the delivered engine refused because its name is on the list. Newcomer is
    // present after both passes, and the list gains no second entry.
    QCOMPARE(stats.keptDeleted, 1);
    QStringList names;
    for (const QVariantMap& r : f.rows("Mch.dat")) names << r.value("MchNam").toString();
    names.sort();
    QCOMPARE(names, (QStringList{"Kept", "Newcomer"}));
  }
  QCOMPARE(TMachineMerge::ReadDeletedEngines(f.db + "MchDel.txt"),
           QStringList{QString::fromUtf8("Gelöscht")});
  // The list outside code page 1252 too.
  TMachineMerge::WriteDeletedEngines(f.db + "MchDel.txt", {QString::fromUtf8("Поиск"), "Kept2"});
  // Reading back gives the written names in their order, the Cyrillic one included.
  QCOMPARE(TMachineMerge::ReadDeletedEngines(f.db + "MchDel.txt"),
           (QStringList{QString::fromUtf8("Поиск"), "Kept2"}));
}

// Updated engines keep the user's selection and saved-selection mark;
// appended engines join the selection only while the user has every engine
// selected and no saved selection switched on.
void TestUpdMerge::selectionKept_data() {
  // selection sets how E1 to E6 are chosen: saved selects E1 to E3 with MchUsr Y, hand selects E1
  // to E3 without the mark, and all selects all six. appendedSel is the MchSel the two appended
  // engines must get.
  QTest::addColumn<QString>("selection");
  QTest::addColumn<QString>("appendedSel");
  QTest::newRow("saved selection switched on") << "saved"
                                               << "N";
  QTest::newRow("chosen by hand") << "hand"
                                  << "N";
  QTest::newRow("all selected") << "all"
                                << "Y";
}

void TestUpdMerge::selectionKept() {
  QFETCH(QString, selection);
  QFETCH(QString, appendedSel);
  MergeFolder f;
  for (int i = 1; i <= 6; ++i) {
    // E1 to E3 are chosen in every row, and E4 to E6 only when all engines are selected.
    const bool chosen = selection == "all" || i <= 3;
    f.localEngine(i, QStringLiteral("E%1").arg(i),
                  {{"MchSel", chosen ? "Y" : "N"}, {"MchUsr", selection == "saved" && chosen ? "Y" : "N"}});
  }
  // A deleted engine does not count as unselected.
  f.localEngine(7, "Gone", {{"MchSta", "D"}, {"MchTyp", "D"}, {"MchSel", "N"}});
  // Two chosen and two not chosen engines updated, two appended; the
  // delivery has every engine selected and marked.
  for (int i : {2, 3, 4, 5})
    f.delivery.addEngine(10 + i, QStringLiteral("E%1").arg(i),
                         {{"MchSta", "C"}, {"MchSel", "Y"}, {"MchUsr", "Y"}});
  // The appended engines arrive with MchSel and MchUsr Y, so their final values come from the
  // merge's rule and not from the delivery.
  f.delivery.addEngine(30, "New1", {{"MchSta", "C"}, {"MchSel", "Y"}, {"MchUsr", "Y"}});
  f.delivery.addEngine(31, "New2", {{"MchSta", "C"}, {"MchSel", "Y"}, {"MchUsr", "Y"}});
  const TMachineMerge::Stats stats = f.merge();
  QCOMPARE(stats.updated, 4);
  QCOMPARE(stats.appended, 2);
  // appendedSelected is compared with a bool, so it must be true only in the all row.
  QCOMPARE(stats.appendedSelected, appendedSel == "Y");
  for (int i = 1; i <= 6; ++i) {
    const bool chosen = selection == "all" || i <= 3;
    const QVariantMap e = f.engine(QStringLiteral("E%1").arg(i));
    QCOMPARE(e.value("MchSel").toString(), QString(chosen ? "Y" : "N"));
    QCOMPARE(e.value("MchUsr").toString(), QString(selection == "saved" && chosen ? "Y" : "N"));
    // The asserted URL carries the delivered id 10 + i, which shows that E2 to E5 were updated
    // while their selection and mark stayed local.
    if (i >= 2 && i <= 5) QCOMPARE(e.value("MchUrl").toString(), QString("http://127.0.0.1/%1").arg(10 + i));
  }
  for (const char* n : {"New1", "New2"}) {
    QCOMPARE(f.engine(n).value("MchSel").toString(), appendedSel);
    // Appended engines never get the saved-selection mark, even with every engine selected.
    QCOMPARE(f.engine(n).value("MchUsr").toString(), QString("N"));
  }
}

QTEST_GUILESS_MAIN(TestUpdMerge)
#include "tst_updmerge.moc"
