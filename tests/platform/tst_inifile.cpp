#include <QtTest>

#include "IniFile.h"
#include "TempProgramFolder.h"

class TestIniFile : public QObject {
  Q_OBJECT
 private slots:
  void missingFileReadsDefaults() {
    TempProgramFolder dir;
    IniFile ini(dir.file("none.ini"));
    QCOMPARE(ini.readString("Path", "DB", "x"), QString("x"));
    QCOMPARE(ini.readInteger("Lng", "Ind", 7), 7);
    QCOMPARE(ini.readBool("Upd", "Control", true), true);
    QVERIFY(!ini.sectionExists("Path"));
    QVERIFY(ini.readSections().isEmpty());
  }

  void namesAreCaseBlindValuesKeptAsWritten() {
    TempProgramFolder dir;
    dir.write(
        "a.ini",
        "; comment\r\n[Path]\r\n  DB = C:\\Data\\DB  \r\nprj=\"quoted\"\r\n[lng]\r\nInd=2\r\nInd=3\r\n");
    IniFile ini(dir.file("a.ini"));
    QCOMPARE(ini.readString("path", "db", ""), QString("C:\\Data\\DB"));
    QCOMPARE(ini.readString("PATH", "PRJ", ""), QString("\"quoted\""));
    QCOMPARE(ini.readInteger("LNG", "ind", 0), 2);  // the first line of a key counts
    QCOMPARE(ini.readSection("Lng"), QStringList({"Ind"}));
    QCOMPARE(ini.readSections(), QStringList({"Path", "lng"}));
  }

  void writesKeepTheRestOfTheFile() {
    TempProgramFolder dir;
    dir.write("b.ini", "; keep me\r\n[Settings]\r\nA=1\r\nUnknown=stays\r\n\r\n[Other]\r\nX=y\r\n");
    IniFile ini(dir.file("b.ini"));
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
    ini.writeString("project3", "name", "Shop");
    ini.writeString("detail3_1", "cntsuccess", "4");
    ini.writeString("detail3_2", "cntsuccess", "5");
    QVERIFY(ini.eraseSection("DETAIL3_1"));
    QVERIFY(!ini.sectionExists("detail3_1"));
    QVERIFY(ini.sectionExists("detail3_2"));
    QVERIFY(ini.deleteKey("project3", "NAME"));
    QVERIFY(!ini.valueExists("project3", "name"));
    QVERIFY(ini.sectionExists("project3"));
    QCOMPARE(ini.readSectionValues("detail3_2"), QStringList({"cntsuccess=5"}));
  }

  void numbersAndCodePage() {
    TempProgramFolder dir;
    dir.write("c.ini",
              "[S]\r\nHex=$1F\r\nHex2=0x10\r\nBad=12a\r\nName=M\xFC"
              "ller\r\n");
    IniFile ini(dir.file("c.ini"));
    QCOMPARE(ini.readInteger("S", "Hex", 0), 31);
    QCOMPARE(ini.readInteger("S", "Hex2", 0), 16);
    QCOMPARE(ini.readInteger("S", "Bad", 9), 9);
    QCOMPARE(ini.readString("S", "Name", ""), QString::fromUtf8("Müller"));
    QVERIFY(ini.writeString("S", "Euro", QString::fromUtf8("5 €")));
    QVERIFY(dir.read("c.ini").contains("Euro=5 \x80\r\n"));
  }

  void writeFailureIsReportedNotRaised() {
    TempProgramFolder dir;
    IniFile ini(dir.file("missing-folder/x.ini"));
    QVERIFY(!ini.writeString("A", "B", "C"));
    QVERIFY(!ini.writeString("", "B", "C"));
    QVERIFY(!ini.writeString("A", "", "C"));
  }

  void batchedWritesGoToDiskOnce() {
    TempProgramFolder dir;
    dir.write("s.ini", "[Keep]\r\nA=1\r\n");
    {
      IniFile ini(dir.file("s.ini"));
      ini.beginUpdate();
      ini.writeString("Settings", "Channels", "21");
      ini.writeString("Settings", "Timeout", "50");
      ini.eraseSection("Keep");
      QCOMPARE(ini.readString("Settings", "Timeout", ""), QString("50"));  // seen through the object
      QCOMPARE(dir.read("s.ini"), QByteArray("[Keep]\r\nA=1\r\n"));        // not yet on disk
      QCOMPARE(IniFile(dir.file("s.ini")).readString("Keep", "A", ""), QString("1"));
      QVERIFY(ini.endUpdate());
      QCOMPARE(dir.read("s.ini"), QByteArray("[Settings]\r\nChannels=21\r\nTimeout=50\r\n"));
      ini.beginUpdate();
      ini.writeString("Settings", "Sound", "1");
    }  // an update left open is written when the object goes
    QCOMPARE(IniFile(dir.file("s.ini")).readString("Settings", "Sound", ""), QString("1"));
  }

  void ownerOnlyPermissions() {
    TempProgramFolder dir;
    IniFile ini(dir.file("secret.ini"));
    ini.setOwnerOnly(true);
    QVERIFY(ini.writeString("Settings", "Proxypassword", "x"));
    const auto perms = QFile::permissions(dir.file("secret.ini"));
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
  }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
