/*
 * Qt Test cases for the wizard's settings layer. They cover start-mode detection from the argument
 * list, the password scrambler and its ini-safe escaping, writing and reading Tagsmith.ini, the
 * predecessor registry fallback and the older Nuvasto.ini. File tests each work in their own
 * TempProgramFolder. Qt Test calls cleanup after every test function, and the registry test
 * injects keys through PredecessorRegistry::SetKey, so cleanup passes std::nullopt to keep those
 * values out of later tests. The _data slots feed rows to startModes and passwordRoundTrip.
 */
#include <QFile>
#include <QtTest>

#include "Cp1252.h"
#include "IniFile.h"
#include "SaveSettings.h"
#include "TempProgramFolder.h"
#include "WizardSettings.h"

using namespace Tagsmith;

namespace {
// True only when the owner can both read and write and no group or other bit is set; the owner's
// execute bit is ignored, so 0600 and 0700 pass while 0640 fails.
bool ownerOnly(const QString& file) {
  const QFile::Permissions p = QFile::permissions(file);
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  return (p & others) == 0 && (p & (QFile::ReadOwner | QFile::WriteOwner)) == (QFile::ReadOwner | QFile::WriteOwner);
}
}  // namespace

class TestWizardSettings : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { PredecessorRegistry::SetKey(std::nullopt); }

  void startModes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    // Only an exact first argument "Nuva2000" or "Nuvasto" picks those modes, with or without a
    // following path. Different case, a trailing blank or an empty first argument give Other, and
    // no arguments at all give Plain.
    QTest::newRow("none") << QStringList{} << int(TStartMode::Plain);
    QTest::newRow("main program") << QStringList{"Nuva2000", "/opt/nuva/"} << int(TStartMode::Nuva2000);
    QTest::newRow("main program alone") << QStringList{"Nuva2000"} << int(TStartMode::Nuva2000);
    QTest::newRow("older") << QStringList{"Nuvasto"} << int(TStartMode::Nuvasto);
    QTest::newRow("other case") << QStringList{"nuva2000", "/opt/"} << int(TStartMode::Other);
    QTest::newRow("blank after") << QStringList{"Nuva2000 "} << int(TStartMode::Other);
    QTest::newRow("anything") << QStringList{"x"} << int(TStartMode::Other);
    QTest::newRow("empty first") << QStringList{""} << int(TStartMode::Other);
  }
  void startModes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QCOMPARE(int(StartModeOf(arguments)), mode);
  }

  void cipher() {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    // The inputs run from empty to 512 bytes holding every byte value twice. The output must keep
    // the input's length and unscramble back exactly, but inputs of three bytes or fewer are not
    // required to differ from their scrambled form.
    for (const QByteArray& plain : {QByteArray(), QByteArray("a"), QByteArray("geheim"), all, all + all}) {
      const QByteArray s = ScramblePassword(plain);
      QCOMPARE(s.size(), plain.size());
      QCOMPARE(UnscramblePassword(s), plain);
      if (plain.size() > 3) QVERIFY(s != plain);
    }
    // Our own constants: not the main program's cipher.
    QVERIFY(Tagsmith::ScramblePassword("geheim") != ::ScramblePassword("geheim"));
    // The state carries over: the same byte twice scrambles differently.
    const QByteArray twice = Tagsmith::ScramblePassword("aa");
    QVERIFY(twice[0] != twice[1]);
  }

  // Every byte value survives the ini form, whatever the scrambler makes.
  void iniSafeBytes() {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    const QString safe = IniSafeBytes(all);
    // Every character must lie in 0x21..0x7E, printable ASCII without the blank, so the value
    // needs no quoting in an ini line.
    for (const QChar c : safe) QVERIFY(c.unicode() > 0x20 && c.unicode() < 0x7F);
    QCOMPARE(BytesFromIniSafe(safe), all);
    // The escape character itself is escaped: '%' becomes %25 and the blank becomes %20.
    QCOMPARE(IniSafeBytes("a%b c"), QString("a%25b%20c"));
    QCOMPARE(BytesFromIniSafe("%zz%4"), QByteArray("%zz%4"));  // not an escape: taken as it stands
  }

  // A password typed in the settings dialog goes to disk scrambled and comes
  // back as typed, read from the file by a fresh reader.
  void passwordRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "geheim";
    QTest::newRow("blanks around") << "  pass word  ";
    QTest::newRow("ini syntax") << "a=b;[c]%20%";
    QTest::newRow("umlauts and euro") << "Müßiggang€";
    QTest::newRow("outside code page") << "пароль密码🔑";
    QTest::newRow("line breaks and tab") << "one\r\ntwo\tthree\n";
    QTest::newRow("nul") << QString("a") + QChar(0) + "b";
    QTest::newRow("quote") << "\"quoted\"";
    QTest::newRow("long") << QString(500, u'x');
  }
  void passwordRoundTrip() {
    QFETCH(QString, password);
    TempProgramFolder dir;
    TWizardSettings s;
    s.proxy = "proxy.example";
    s.proxyPort = "3128";
    s.proxyUser = "user";
    s.proxyPassword = password;
    s.timeout = 90;
    const QString ini = dir.file("Tagsmith.ini");
    QVERIFY(WriteTagsmithIni(ini, s, QString()));
    const QByteArray bytes = dir.read("Tagsmith.ini");
    // The first four code page 1252 bytes of the password must not appear in the file. Passwords
    // shorter than four characters or blank after trimming are exempt.
    QVERIFY(!bytes.contains(Cp1252::fromUnicode(password).left(4)) || password.trimmed().isEmpty() ||
            password.size() < 4);
    // A copy under another name: nothing read from a cache.
    dir.write("copy.ini", bytes);
    const TWizardSettings back = ReadTagsmithIni(dir.file("copy.ini"));
    // Scrambled with the wizard's own cipher.
    const QString stored = IniFile(dir.file("copy.ini")).readString("options", "proxypassword", "");
    // Bytes are compared here rather than text, so rows with characters outside the code page are
    // checked on what was actually scrambled.
    QCOMPARE(Tagsmith::UnscramblePassword(BytesFromIniSafe(stored)), PasswordBytes(password));
    QCOMPARE(back.proxyPassword, password);
    // Comparing the whole struct shows that proxy, port, user and timeout survive the round trip
    // alongside the password.
    QCOMPARE(back, s);
  }

  void writeRules() {
    TempProgramFolder dir;
    const QString ini = dir.file("Tagsmith.ini");
    // Field order, as the comparisons below show: proxy, port, user, password, timeout.
    TWizardSettings s{"proxy", "8081", "user", "pw", 45};
    QVERIFY(WriteTagsmithIni(ini, s, dir.path()));
    QVERIFY(ownerOnly(ini));
    IniFile f(ini);
    QCOMPARE(f.readString("Nuva2000", "ProgramPath", "-"), dir.path());
    QCOMPARE(f.readString("options", "timeout", "-"), QString("45"));
    // Emptied user and password remove their keys: the old ones do not come back.
    s.proxyUser.clear();
    s.proxyPassword.clear();
    // The program folder passed here, dir.path() + "gone/", does not exist.
    QVERIFY(WriteTagsmithIni(ini, s, dir.path() + "gone/"));
    QVERIFY(!IniFile(ini).valueExists("options", "proxyusername"));
    QVERIFY(!IniFile(ini).valueExists("options", "proxypassword"));
    const TWizardSettings back = ReadTagsmithIni(ini);
    QCOMPARE(back.proxyUser, QString());
    QCOMPARE(back.proxyPassword, QString());
    // A folder that does not exist is not written (the old value stays).
    QCOMPARE(IniFile(ini).readString("Nuva2000", "ProgramPath", "-"), dir.path());
    QVERIFY(ownerOnly(ini));
  }

  void tagsmithDefaults() {
    TempProgramFolder dir;
    const TWizardSettings s = ReadTagsmithIni(dir.file("Tagsmith.ini"));
    // A missing file yields port 8080 and timeout 60, with the other fields empty.
    QCOMPARE(s, (TWizardSettings{"", "8080", "", "", 60}));
  }

  void registry() {
    // This platform has no predecessor: the key cannot be opened.
    QCOMPARE(ReadRegistrySettings(), (TWizardSettings{"", "", "", "", 0}));
    PredecessorRegistry::SetKey(PredecessorRegistry::Values{{"PROXY", "reg.proxy"}, {"Proxypassword", "plain"}});
    // The registry password is taken as stored, "plain", not unscrambled.
    QCOMPARE(ReadRegistrySettings(), (TWizardSettings{"reg.proxy", "8080", "", "plain", 60}));
    PredecessorRegistry::SetKey(
        PredecessorRegistry::Values{{"Proxyport", "81"}, {"Proxyusername", "u"}, {"Timeout", "120"}});
    QCOMPARE(ReadRegistrySettings(), (TWizardSettings{"", "81", "u", "", 120}));
  }

  void nuvastoIni() {
    TempProgramFolder dir;
    const QString password = "Paßwort";
    // Nuvasto.ini keeps the password as Base64 of the scrambled bytes, under [Einstellungen] with
    // key names in mixed case.
    const QString stored = EncodeBase64(Tagsmith::ScramblePassword(PasswordBytes(password)));
    dir.write("Nuvasto.ini", "[Einstellungen]\r\nProxy=old.proxy\r\nproxyUsername=alt\r\nproxypassword=" +
                                 stored.toLatin1() + "\r\ntimeout=33\r\n[Nuva2000]\r\nProgramPath=/srv/nuva/\r\n");
    QString programPath;
    const TWizardSettings s = ReadNuvastoIni(dir.file("Nuvasto.ini"), &programPath);
    // The port is absent from the file, so it falls back to 8080.
    QCOMPARE(s, (TWizardSettings{"old.proxy", "8080", "alt", password, 33}));
    QCOMPARE(programPath, QString("/srv/nuva/"));
    // Older files kept the password in code page 1252.
    const QString old = EncodeBase64(Tagsmith::ScramblePassword(Cp1252::fromUnicode("Müller")));
    dir.write("Nuvasto.ini", "[Einstellungen]\r\nproxypassword=" + old.toLatin1() + "\r\n");
    // A null program-path pointer is accepted when the caller does not need the path.
    QCOMPARE(ReadNuvastoIni(dir.file("Nuvasto.ini"), nullptr).proxyPassword, QString("Müller"));
  }
};

QTEST_GUILESS_MAIN(TestWizardSettings)
#include "tst_wizardsettings.moc"
