/*
 * Checks ProgramFolder::isExecutableName, which decides whether a file name on this platform
 * stands for a Windows program name or mask. Each row pairs a file name with a Windows name such
 * as "Nuva*.exe" and the expected answer, and programFileNames runs once per row. Taken together,
 * the rows require that ".exe" is dropped, that the match is anchored at the start and
 * case-sensitive, and that any other extension or suffix rejects the name.
 */
#include <QtTest>

#include "ProgramFolder.h"

class TestProgramFolder : public QObject {
  Q_OBJECT
 private slots:
  // A program file of the system's Windows name or mask, as this platform
  // names it: no other file that starts alike is ever taken for one.
  void programFileNames_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("windowsName");
    QTest::addColumn<bool>("program");
    QTest::newRow("delivered program") << "Nuvasto"
                                       << "Nuva*.exe" << true;
    // "*" may match nothing: "Nuva" is the mask itself without ".exe".
    QTest::newRow("shortest") << "Nuva"
                              << "Nuva*.exe" << true;
    QTest::newRow("help file") << "NuvastoD.chm"
                               << "Nuva*.exe" << false;
    QTest::newRow("release notes") << "Nuva.html"
                                   << "Nuva*.exe" << false;
    // The Windows file name, with its ".exe" kept, is not this platform's program file.
    QTest::newRow("windows file") << "Nuvasto.exe"
                                  << "Nuva*.exe" << false;
    QTest::newRow("old copy") << "Nuvasto.old"
                              << "Nuva*.exe" << false;
    QTest::newRow("other case") << "nuvasto"
                                << "Nuva*.exe" << false;
    QTest::newRow("prefix before") << "xNuvasto"
                                   << "Nuva*.exe" << false;
    QTest::newRow("updater") << "Uplinker"
                             << "Uplinker.exe" << true;
    // Without "*" only the exact name matches, so a dated backup name is not a program.
    QTest::newRow("updater backup") << "Uplinker_20261201"
                                    << "Uplinker.exe" << false;
    QTest::newRow("updater with extension") << "Uplinker.bak"
                                            << "Uplinker.exe" << false;
    QTest::newRow("updater prefix") << "Uplink"
                                    << "Uplinker.exe" << false;
  }
  void programFileNames() {
    QFETCH(QString, file);
    QFETCH(QString, windowsName);
    QFETCH(bool, program);
    QCOMPARE(ProgramFolder::isExecutableName(file, windowsName), program);
  }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
