/*
 * Checks the status-mask and status-text helpers, several fixed lookup tables and the file helpers
 * against exact expected values. Status sets are encoded to an integer mask and decoded back,
 * first one element at a time from a data table and then as random subsets, so any change to a bit
 * assignment makes a test fail. StatusSetText gets sets as raw bits plus a number and must return
 * exact strings. The file tests run inside a TempProgramFolder, which ExeDir must report as the
 * program folder.
 */
#include <QtTest>

#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "TempProgramFolder.h"

class TestNuvaMethods : public QObject {
  Q_OBJECT
 private slots:
  // The mask is a file format: every stored element has its own fixed bit.
  void maskBitOfEveryStoredElement_data() {
    // Each row pairs one status element, given as its enum number, with the single mask value it
    // must map to in both directions.
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("mask");
    const int elements[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Elements 1 to 11 take consecutive low bits: element 1 gives 0x1 and element 11 gives 1 <<
    // 10, which is 0x400.
    for (int e : elements) QTest::addRow("element %d", e) << e << (1 << (e - 1));
    // The timeout row holds two bits, 0x800 and 0x80000. The round trip here checks that the
    // encoder sets both of them.
    QTest::newRow("timeout") << 24 << 0x80800;
    QTest::newRow("empty submit string") << 25 << 0x1000;
    QTest::newRow("socket error") << 26 << 0x2000;
    QTest::newRow("parser error") << 27 << 0x4000;
    QTest::newRow("no success text") << 28 << 0x8000;
    // From here the enum numbers no longer follow bit order: element 17 takes 0x10000, while
    // element 16 takes the highest bit, 0x800000.
    QTest::newRow("range size") << 17 << 0x10000;
    QTest::newRow("success") << 22 << 0x20000;
    QTest::newRow("error mark") << 23 << 0x40000;
    QTest::newRow("manual") << 30 << 0x100000;
    QTest::newRow("wrong code") << 31 << 0x200000;
    QTest::newRow("cancelled") << 29 << 0x400000;
    QTest::newRow("sent without answer") << 16 << 0x800000;
  }
  void maskBitOfEveryStoredElement() {
    QFETCH(int, element);
    QFETCH(int, mask);
    // The one-element set is built straight from the enum number, so the cast depends on the enum
    // numbering used in the data rows.
    const TMachineStatusSet set{static_cast<TMachineStatus>(element)};
    QCOMPARE(StatusSetToMask(set), mask);
    QCOMPARE(MaskToStatusSet(mask), set);
  }

  void maskEdges() {
    // Either half of the timeout's double bit decodes to the timeout on its own.
    QCOMPARE(MaskToStatusSet(0x800), TMachineStatusSet({mssFinishTimeout}));
    QCOMPARE(MaskToStatusSet(0x80000), TMachineStatusSet({mssFinishTimeout}));
    // Elements that have no bit, such as the passed-rules and step-load marks, drop out. Only the
    // success bit 0x20000 is left.
    QCOMPARE(StatusSetToMask({mssPassedRules, mssStepLoad, mssFinishSuccess}), 0x20000);
    // Stored elements combine by OR: error 0x40000 plus socket error 0x2000 gives 0x42000.
    QCOMPARE(StatusSetToMask({mssFinishError, mssFinishSocketError}), 0x42000);
    // Step marks are never stored, but for the submission under way: an
    // entry sent without answer.
    for (int e : {0, 12, 13, 14, 15, 18, 19, 20, 21})
      QCOMPARE(StatusSetToMask({static_cast<TMachineStatus>(e)}), 0);
    // Bits above the highest known one, 0x800000, are ignored and not decoded into any element.
    QCOMPARE(MaskToStatusSet(0x1000000 | 0x2000000), TMachineStatusSet());  // unknown bits
  }

  void roundTripOfEveryStoredCombination() {
    // Every subset of the stored elements survives the way to the mask and back.
    const TMachineStatus stored[] = {mssErrorNotSelected,
                                     mssErrorRepair,
                                     mssErrorNoFastSubmission,
                                     mssErrorMultiEntry,
                                     mssErrorNoSex,
                                     mssErrorOnlySex,
                                     mssErrorNoCom,
                                     mssErrorOnlyCom,
                                     mssErrorManual,
                                     mssErrorDeactivated,
                                     mssErrorInvalidDomain,
                                     mssProcRangeSize,
                                     mssFinishSuccess,
                                     mssFinishError,
                                     mssFinishTimeout,
                                     mssFinishEmptySubmitString,
                                     mssFinishSocketError,
                                     mssFinishParserError,
                                     mssFinishResultParserError,
                                     mssFinishCanceled,
                                     mssManualSubmitted,
                                     mssFinishWrongSubCode,
                                     mssStepSubmitting};
    // There are 23 stored elements, so each round picks one subset out of 2^23.
    const int n = sizeof(stored) / sizeof(stored[0]);
    // The fixed seed makes the 2000 subsets the same on every run, so a failure can be reproduced.
    QRandomGenerator rng(7);
    for (int round = 0; round < 2000; ++round) {
      TMachineStatusSet set;
      for (int i = 0; i < n; ++i)
        if (rng.bounded(2)) set += stored[i];
      QCOMPARE(MaskToStatusSet(StatusSetToMask(set)), set);
    }
  }

  void statusText_data() {
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // Sets pass through the data table as raw bits and are rebuilt with fromBits in the test body.
    auto bits = [](std::initializer_list<TMachineStatus> l) { return TMachineStatusSet(l).bits(); };
    // The number follows the chosen text directly, with no blank. The error element has no text of
    // its own, so only the socket error counts as a named hit and no ellipsis is added.
    QTest::newRow("http with number")
        << bits({mssFinishError, mssFinishSocketError}) << 404 << "HTTP Fehler404";
    // With two named hits, the first by priority is shown and '...' marks that more followed.
    // Success ranks above manual submission.
    QTest::newRow("success first") << bits({mssFinishSuccess, mssManualSubmitted}) << 0 << "Erfolgreich...";
    // Cancelled ranks above both manual submission and wrong code.
    QTest::newRow("cancel before manual")
        << bits({mssManualSubmitted, mssFinishWrongSubCode, mssFinishCanceled}) << 0 << "Benutzerabbruch...";
    // A zero number is left out of the text, while the 3 and -1 in the next rows are written.
    QTest::newRow("parser without number") << bits({mssFinishParserError}) << 0 << "Parser Fehler Nr.:";
    QTest::newRow("parser with number") << bits({mssFinishParserError}) << 3 << "Parser Fehler Nr.:3";
    QTest::newRow("minus one") << bits({mssFinishSocketError}) << -1 << "HTTP Fehler-1";
    // With no named element the result is empty, even when a number is given.
    QTest::newRow("empty") << bits({}) << 5 << "";
    QTest::newRow("unnamed only") << bits({mssPassedRules, mssFinishError, mssStepLoad}) << 5 << "";
    // mssErrorRepair ranks above mssErrorNoSex and mssErrorNoCom, whatever order the set lists
    // them in.
    QTest::newRow("three hits") << bits({mssErrorNoSex, mssErrorNoCom, mssErrorRepair}) << 0
                                << "Reparieren...";
    // Non-ASCII text must come through intact, which is why the expected value is built from
    // UTF-8.
    QTest::newRow("umlaut") << bits({mssProcRangeSize}) << 0 << QString::fromUtf8("Seite zu groß");
    // A page with only frames: the parser error of its own number says so.
    QTest::newRow("form in a frame") << bits({mssFinishError, mssFinishParserError}) << ParserErrorFormInFrame
                                     << "Formular in einem Rahmen";
    // With another named hit ahead of it, the frame number is treated like any other number. It is
    // appended to the first text and followed by the ellipsis.
    QTest::newRow("form in a frame behind another hit")
        << bits({mssFinishSocketError, mssFinishParserError}) << ParserErrorFormInFrame << "HTTP Fehler10...";
  }
  void statusText() {
    QFETCH(quint32, bits);
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(StatusSetText(TMachineStatusSet::fromBits(bits), number), text);
  }

  void placeholderCategoryType() {
    const QHash<int, QString> expected = {{6, "A"},  {33, "R"}, {34, "C"}, {35, "L"},
                                          {38, "T"}, {39, "K"}, {40, "K"}};
    // Keys run from -1 to 57, past both ends of the indices used in vocabulary. Any key missing
    // from expected must give 'N', and 39 and 40 both give 'K'.
    for (int k = -1; k <= 57; ++k) QCOMPARE(PlaceholderCategoryType(k), expected.value(k, "N"));
  }

  void vocabulary() {
    // These are spot checks of fixed tables. Index 53 repeats entry 0, and form words 3 and 14 are
    // the same stem, so duplicates in these tables are intended.
    QCOMPARE(NuvaConst::PlaceholderKeys[36], QString("DOM"));
    QCOMPARE(NuvaConst::PlaceholderKeys[37], QString("dom"));
    QCOMPARE(NuvaConst::PlaceholderKeys[53], NuvaConst::PlaceholderKeys[0]);
    QCOMPARE(NuvaConst::PlaceholderKeys[15], QString("KEY1"));
    QCOMPARE(NuvaConst::PlaceholderKeys[30], QString("KEY16"));
    QCOMPARE(NuvaConst::PlaceholderKeys[56], QString("PKEY"));
    QCOMPARE(NuvaConst::PositiveFormWords[3], QString("anmeld"));
    QCOMPARE(NuvaConst::PositiveFormWords[14], QString("anmeld"));
    QCOMPARE(NuvaConst::PositiveFormWords[18], QString::fromUtf8("nächster schr"));
    // 82 and 92 are inside the category range, while 81 and 93 sit just outside it.
    QVERIFY(NuvaConst::IsSexCategory(82) && NuvaConst::IsSexCategory(92));
    QVERIFY(!NuvaConst::IsSexCategory(81) && !NuvaConst::IsSexCategory(93) && !NuvaConst::IsSexCategory(338));
    QVERIFY(NuvaConst::DefaultUserAgents[0].endsWith("6.0b1)"));
  }

  void fileRoutines() {
    QCOMPARE(SafeFileName("a:b/c\"d*e<f>g?h\\i|j k"), QString("a_b_c_d_e_f_g_h_i_j k"));
    TempProgramFolder dir;
    // Creating the TempProgramFolder makes it the folder ExeDir reports, so the helpers below work
    // inside it.
    QCOMPARE(ExeDir(), dir.path());
    QVERIFY(TempDir().endsWith('/'));
    dir.write("DB/a.mov", "x");
    dir.write("DB/b.mov", "x");
    dir.write("DB/c.net", "x");
    dir.write("DB/.hidden.mov", "x");
    // The mask deletes only the matching visible files. The file with another extension and the
    // dot-file both survive.
    DeleteFilesByMask(dir.file("DB/*.mov"));
    QVERIFY(!QFile::exists(dir.file("DB/a.mov")) && !QFile::exists(dir.file("DB/b.mov")));
    QVERIFY(QFile::exists(dir.file("DB/c.net")));
    QVERIFY(QFile::exists(dir.file("DB/.hidden.mov")));
    // A mask that matches nothing must simply return and must not throw.
    DeleteFilesByMask(dir.file("DB/*.none"));
    double total = 0, free = 0;
    // Results come back through the two reference arguments.
    DiskSpace(dir.path(), total, free);
    QVERIFY(total > 0 && free > 0 && free <= total);
    // A missing folder sets total to 0, overwriting the positive value left from the call above.
    DiskSpace("/no/such/folder", total, free);
    QCOMPARE(total, 0.0);
  }
};

QTEST_GUILESS_MAIN(TestNuvaMethods)
#include "tst_nuvamethods.moc"
