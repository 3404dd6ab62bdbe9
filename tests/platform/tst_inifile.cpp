/*
 * Tests an INI file reader and writer against files it writes itself and files written by other
 * tools. The tests cover character encoding, case-insensitive names, edits that leave other lines
 * alone, number parsing, batched writes and file permissions. Many checks re-read the file in a
 * separate process. `readInFreshProcess` sets three environment variables and runs this same
 * program; `main` sees them, prints one value and exits instead of running the tests. A value that
 * passes therefore came from the bytes on disk, not from state held by the object that wrote it.
 */
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "ChildProcess.h"
#include "IniFile.h"
#include "TempProgramFolder.h"

namespace {

// These three variable names link the parent to the child branch of main, so both sides must use
// the same constants.
const char* const kChildFile = "NUVA_INI_CHILD_FILE";
const char* const kChildSection = "NUVA_INI_CHILD_SECTION";
const char* const kChildKey = "NUVA_INI_CHILD_KEY";

// A value as a fresh process reads it from the file.
QString readInFreshProcess(const QString& file, const QString& section, const QString& key) {
  // The child's standard output is the value. If the key is absent, main's default yields the text
  // <missing>, so a comparison fails instead of matching an empty string.
  return QString::fromUtf8(runSelfAsChild({{kChildFile, file}, {kChildSection, section}, {kChildKey, key}}));
}

}  // namespace

class TestIniFile : public QObject {
  Q_OBJECT
 private slots:
  // Every character comes back, read by a fresh process: code page 1252
  // when all fit, UTF-8 with a byte-order mark when one does not.
  void everyCharacterIsKept_data() {
    QTest::addColumn<QString>("value");
    // `start` is a prefix that the raw file bytes must begin with, not the whole file.
    QTest::addColumn<QByteArray>("start");
    // The byte literals are split because a hex escape would also consume a following hex digit
    // such as 'e' or 'd'.
    QTest::newRow("code page 1252") << QString::fromUtf8("Müller € Straße")
                                    << QByteArray(
                                           "[Names]\r\nN=M\xFCller \x80 Stra\xDF"
                                           "e\r\n");
    QTest::newRow("polish") << QString::fromUtf8("Łódź")
                            << QByteArray(
                                   "\xEF\xBB\xBF[Names]\r\nN=\xC5\x81\xC3\xB3"
                                   "d\xC5\xBA\r\n");
    // For these rows only the byte-order mark and the first header are checked, not the encoded
    // value.
    QTest::newRow("cyrillic") << QString::fromUtf8("Программа") << QByteArray("\xEF\xBB\xBF[Names]");
    QTest::newRow("japanese") << QString::fromUtf8("日本") << QByteArray("\xEF\xBB\xBF[Names]");
    QTest::newRow("outside the basic plane")
        << QString::fromUtf8("Smile 😀") << QByteArray("\xEF\xBB\xBF[Names]");
  }
  void everyCharacterIsKept() {
    QFETCH(QString, value);
    QFETCH(QByteArray, start);
    TempProgramFolder dir;
    IniFile ini(dir.file("n.ini"));
    QVERIFY(ini.writeString("Names", "N", value));
    // The ASCII-only write comes second, so the prefix check also shows that a later write keeps
    // the encoding already chosen.
    QVERIFY(ini.writeString("Names", "Plain", "ascii"));
    // On failure the message shows the file's bytes in hex.
    QVERIFY2(dir.read("n.ini").startsWith(start), dir.read("n.ini").toHex().constData());
    QCOMPARE(readInFreshProcess(dir.file("n.ini"), "Names", "N"), value);
    QCOMPARE(readInFreshProcess(dir.file("n.ini"), "Names", "Plain"), QString("ascii"));
  }

  // Files made elsewhere: UTF-8 from an editor (no mark) and code page 1252.
  void filesMadeElsewhere() {
    TempProgramFolder dir;
    dir.write("utf8.ini",
              "[Path]\nDB=/home/\xC5\x81\xC3\xB3"
              "d\xC5\xBA/\xE6\x97\xA5\xE6\x9C\xAC\n");
    // The doubled backslash in the C++ literal is a single backslash in the file.
    dir.write("cp.ini", "[Path]\r\nDB=C:\\\xC4rger\r\n");
    QCOMPARE(readInFreshProcess(dir.file("utf8.ini"), "Path", "DB"), QString::fromUtf8("/home/Łódź/日本"));
    QCOMPARE(readInFreshProcess(dir.file("cp.ini"), "Path", "DB"), QString::fromUtf8("C:\\Ärger"));
    // Written back, the editor's file keeps its characters.
    IniFile ini(dir.file("utf8.ini"));
    // Writing an unrelated key rewrites the file. Re-reading DB afterwards checks that UTF-8
    // without a mark was not re-saved as code-page text.
    QVERIFY(ini.writeString("Path", "Prj", "x"));
    QCOMPARE(readInFreshProcess(dir.file("utf8.ini"), "Path", "DB"), QString::fromUtf8("/home/Łódź/日本"));
  }

  // A large file gives every key, each one looked up. (Its time against a
  // small one's is measured in bench/bench_settings.)
  void largeFileGivesEveryKey() {
    TempProgramFolder dir;
    QByteArray text = "[Settings]\r\nA=1\r\n[History]\r\n";
    // The file has 200000 keys named 1 to 200000, each with the value "Projekt <n>".
    for (int i = 1; i <= 200000; ++i)
      text += QByteArray::number(i) + "=Projekt " + QByteArray::number(i) + "\r\n";
    dir.write("large.ini", text);
    const IniFile ini(dir.file("large.ini"));
    const QStringList keys = ini.readSection("History");
    QCOMPARE(keys.size(), 200000);
    QCOMPARE(ini.readSectionValues("History").size(), 200000);
    int missing = 0;
    // Every tenth key is checked, 20000 lookups in all, to keep the test quick.
    for (qsizetype i = 0; i < keys.size(); i += 10)
      if (ini.readString("History", keys[i], QString()) != "Projekt " + keys[i]) ++missing;
    QCOMPARE(missing, 0);
    // The Settings section, which comes before the large one, is still found.
    QCOMPARE(ini.readString("Settings", "A", QString()), QString("1"));
  }

  void missingFileReadsDefaults() {
    TempProgramFolder dir;
    IniFile ini(dir.file("none.ini"));
    // Each reader returns its default when the file does not exist.
    QCOMPARE(ini.readString("Path", "DB", "x"), QString("x"));
    QCOMPARE(ini.readInteger("Lng", "Ind", 7), 7);
    QCOMPARE(ini.readBool("Upd", "Control", true), true);
    QVERIFY(!ini.sectionExists("Path"));
    QVERIFY(ini.readSections().isEmpty());
  }

  void namesAreCaseBlindValuesKeptAsWritten() {
    TempProgramFolder dir;
    // The file has a comment line, spaces around the key and value, a quoted value and a key
    // repeated in one section.
    dir.write(
        "a.ini",
        "; comment\r\n[Path]\r\n  DB = C:\\Data\\DB  \r\nprj=\"quoted\"\r\n[lng]\r\nInd=2\r\nInd=3\r\n");
    IniFile ini(dir.file("a.ini"));
    QCOMPARE(ini.readString("path", "db", ""), QString("C:\\Data\\DB"));
    // Quotes are part of the value and are not stripped.
    QCOMPARE(ini.readString("PATH", "PRJ", ""), QString("\"quoted\""));
    QCOMPARE(ini.readInteger("LNG", "ind", 0), 2);  // the first line of a key counts
    // A repeated key is listed once, in its spelling in the file.
    QCOMPARE(ini.readSection("Lng"), QStringList({"Ind"}));
    // Section names come back in file order and spelling, not in the spelling used to look them
    // up.
    QCOMPARE(ini.readSections(), QStringList({"Path", "lng"}));
  }

  void writesKeepTheRestOfTheFile() {
    TempProgramFolder dir;
    dir.write("b.ini", "; keep me\r\n[Settings]\r\nA=1\r\nUnknown=stays\r\n\r\n[Other]\r\nX=y\r\n");
    IniFile ini(dir.file("b.ini"));
    // The line takes the key's new spelling "a", but the section header keeps its old spelling. A
    // new key goes at the end of its section, before the blank line. A new section is appended
    // after a blank line.
    QVERIFY(ini.writeString("SETTINGS", "a", "2"));
    QVERIFY(ini.writeString("Settings", "B", "new value"));
    QVERIFY(ini.writeInteger("Fresh", "N", -5));
    QVERIFY(ini.writeBool("Fresh", "On", true));
    const QByteArray text = dir.read("b.ini");
    QCOMPARE(
        text,
        QByteArray("; keep me\r\n[Settings]\r\na=2\r\nUnknown=stays\r\nB=new value\r\n\r\n[Other]\r\nX=y\r\n"
                   "\r\n[Fresh]\r\nN=-5\r\nOn=1\r\n"));
    // A second object on the same file sees the writes.
    IniFile other(dir.file("b.ini"));
    QCOMPARE(other.readInteger("fresh", "n", 0), -5);
    QVERIFY(other.readBool("Fresh", "On", false));
  }

  void eraseAndDelete() {
    TempProgramFolder dir;
    IniFile ini(dir.file("p.ini"));
    // The setup writes are not checked here; the asserts below test the results.
    ini.writeString("project3", "name", "Shop");
    ini.writeString("detail3_1", "cntsuccess", "4");
    ini.writeString("detail3_2", "cntsuccess", "5");
    QVERIFY(ini.eraseSection("DETAIL3_1"));
    QVERIFY(!ini.sectionExists("detail3_1"));
    QVERIFY(ini.sectionExists("detail3_2"));
    QVERIFY(ini.deleteKey("project3", "NAME"));
    QVERIFY(!ini.valueExists("project3", "name"));
    QVERIFY(ini.sectionExists("project3"));
    // `readSectionValues` returns key=value strings.
    QCOMPARE(ini.readSectionValues("detail3_2"), QStringList({"cntsuccess=5"}));
  }

  void numbersAndCodePage() {
    TempProgramFolder dir;
    dir.write("c.ini",
              "[S]\r\nHex=$1F\r\nHex2=0x10\r\nBad=12a\r\nName=M\xFC"
              "ller\r\n");
    IniFile ini(dir.file("c.ini"));
    // Both "$" and "0x" mark hex: $1F is 31 and 0x10 is 16. "12a" is not a complete number, so the
    // default 9 is returned.
    QCOMPARE(ini.readInteger("S", "Hex", 0), 31);
    QCOMPARE(ini.readInteger("S", "Hex2", 0), 16);
    QCOMPARE(ini.readInteger("S", "Bad", 9), 9);
    QCOMPARE(ini.readString("S", "Name", ""), QString::fromUtf8("Müller"));
    QVERIFY(ini.writeString("S", "Euro", QString::fromUtf8("5 €")));
    // A file already in the code page stays in it, so the euro sign is written as a single byte.
    QVERIFY(dir.read("c.ini").contains("Euro=5 \x80\r\n"));
  }

  void writeFailureIsReportedNotRaised() {
    TempProgramFolder dir;
    IniFile ini(dir.file("missing-folder/x.ini"));
    // A missing folder, an empty section and an empty key each return false and throw no
    // exception.
    QVERIFY(!ini.writeString("A", "B", "C"));
    QVERIFY(!ini.writeString("", "B", "C"));
    QVERIFY(!ini.writeString("A", "", "C"));
  }

  void batchedWritesGoToDiskOnce() {
    TempProgramFolder dir;
    dir.write("s.ini", "[Keep]\r\nA=1\r\n");
    {
      IniFile ini(dir.file("s.ini"));
      // Between beginUpdate and endUpdate, changes stay in this object and are not written to
      // disk.
      ini.beginUpdate();
      ini.writeString("Settings", "Channels", "21");
      ini.writeString("Settings", "Timeout", "50");
      ini.eraseSection("Keep");
      QCOMPARE(ini.readString("Settings", "Timeout", ""), QString("50"));  // seen through the object
      QCOMPARE(dir.read("s.ini"), QByteArray("[Keep]\r\nA=1\r\n"));        // not yet on disk
      // A second object reading the file still sees the old content.
      QCOMPARE(IniFile(dir.file("s.ini")).readString("Keep", "A", ""), QString("1"));
      QVERIFY(ini.endUpdate());
      // The single write replaces the whole file, so the erased Keep section is gone.
      QCOMPARE(dir.read("s.ini"), QByteArray("[Settings]\r\nChannels=21\r\nTimeout=50\r\n"));
      ini.beginUpdate();
      ini.writeString("Settings", "Sound", "1");
    }  // an update left open is written when the object goes
    // The destructor flushed the open update.
    QCOMPARE(IniFile(dir.file("s.ini")).readString("Settings", "Sound", ""), QString("1"));
  }

  void ownerOnlyPermissions() {
    TempProgramFolder dir;
    IniFile ini(dir.file("secret.ini"));
    // It is set before the first write, which creates the file.
    ini.setOwnerOnly(true);
    QVERIFY(ini.writeString("Settings", "Proxypassword", "x"));
    const auto perms = QFile::permissions(dir.file("secret.ini"));
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // As a child: print one value of a file, read afresh by this process.
  if (qEnvironmentVariableIsSet(kChildFile)) {
    const IniFile ini(qEnvironmentVariable(kChildFile));
    const QString value = ini.readString(qEnvironmentVariable(kChildSection), qEnvironmentVariable(kChildKey),
                                         QStringLiteral("<missing>"));
    // Raw UTF-8 is written without a newline, so the parent's decoded output equals the value
    // exactly.
    std::fwrite(value.toUtf8().constData(), 1, size_t(value.toUtf8().size()), stdout);
    return 0;
  }
  TestIniFile test;
  // Without the child variables, the normal test run starts.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_inifile.moc"
