/*
 * Checks how LoadSettings and StoreSettings read and write Nuvasto.ini in a temporary program
 * folder, and how the password, browser-path, history and agent rules behave. Global state
 * (ProgramSettings, Agents, eMails, eSelMails, History and the CodeService strings) is reset by
 * init and cleanup around every test. A FakeDesktop records each helper program the code runs and
 * gives canned answers, so xdg-mime and secret-tool are never really started. init points
 * XDG_DATA_HOME and XDG_DATA_DIRS into a fresh temporary directory, where writeDesktopFile places
 * .desktop files. init also unsets DBUS_SESSION_BUS_ADDRESS, so the default secret store stays
 * silent unless a test sets that variable.
 */
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include "IniFile.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "TempProgramFolder.h"
#include "support/FakeDesktop.h"

namespace {

// A secret store that answers (or not) from memory.
class MemoryStore final : public TSecretStore {
 public:
  // With answers false, every store and lookup fails, but the calls are still counted, so tests
  // can see whether the store was asked.
  explicit MemoryStore(bool answers) : m_answers(answers) {}
  // Counts the call before the check, so failed attempts show in stores too.
  bool store(const QString& secret) override {
    ++stores;
    if (!m_answers) return false;
    held = secret;
    return true;
  }
  bool lookup(QString& secret) override {
    ++lookups;
    // An empty held value counts as nothing stored, so after a clear a lookup fails just as it
    // does for a silent store.
    if (!m_answers || held.isEmpty()) return false;
    secret = held;
    return true;
  }
  // Public so tests can read what the store holds after StoreSettings.
  QString held;
  // Tests compare these counts to prove a call did or did not happen, for example stores staying
  // at 1 after a second StoreSettings.
  int stores = 0;
  int lookups = 0;

 private:
  bool m_answers;
};

// Sets an environment variable while it lives.
class EnvVar {
 public:
  // Records whether the variable existed and its old value before overwriting it, so the
  // destructor can restore the environment. Only the pointer name is kept, so the string must
  // outlive the object; the tests pass literals.
  EnvVar(const char* name, const QByteArray& value) : m_name(name) {
    m_had = qEnvironmentVariableIsSet(name);
    m_old = qgetenv(name);
    qputenv(name, value);
  }
  ~EnvVar() {
    // A variable that was absent is unset again rather than left set to an empty value, which some
    // readers treat differently.
    if (m_had)
      qputenv(m_name, m_old);
    else
      qunsetenv(m_name);
  }

 private:
  const char* m_name;
  QByteArray m_old;
  bool m_had = false;
};

// Puts every global the loader and storer touch back to its default or empty state, so values left
// by one test cannot make the next one pass.
void resetSettings() {
  ProgramSettings = TProgramSettings();
  CodeServiceUser.clear();
  CodeServiceReferer.clear();
  Agents.clear();
  eMails.clear();
  eSelMails.clear();
  History.clear();
}

// Lines of one section of the file, as written.
QStringList sectionLines(const QByteArray& file, const QString& section) {
  // Splits on '\n' and trims each line, so the CRLF files the code writes are read as well. Any
  // line starting with '[' switches collection on only for an exact header match. Blank lines are
  // dropped, and a section that appears twice contributes the lines of both. Example:
  // "[A]\r\nx=1\r\n[B]\r\ny=2" with "A" gives {"x=1"}.
  QStringList out;
  bool in = false;
  for (const QByteArray& raw : file.split('\n')) {
    const QString line = QString::fromLatin1(raw).trimmed();
    if (line.startsWith(u'[')) {
      in = line == u'[' + section + u']';
      continue;
    }
    if (in && !line.isEmpty()) out.append(line);
  }
  return out;
}

// Takes the text before the first '=', so "3=A=b" gives "3"; a line without '=' yields itself
// whole.
QStringList keysOf(const QStringList& lines) {
  QStringList keys;
  for (const QString& l : lines) keys.append(l.section(u'=', 0, 0));
  return keys;
}

}  // namespace

class TestSaveSettings : public QObject {
  Q_OBJECT
 private slots:
  // Each test gets a new XDG directory; resetting the unique_ptr deletes the previous one along
  // with its desktop files. A null secret store selects the default store, and that store is kept
  // quiet by unsetting the session bus address.
  void init() {
    resetSettings();
    SetSecretStore(nullptr);
    m_xdg.reset(new QTemporaryDir);
    qputenv("XDG_DATA_HOME", (m_xdg->path() + "/home").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (m_xdg->path() + "/system").toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void cleanup() {
    // Detaches the store before the test's stack MemoryStore objects are destroyed, so no pointer
    // to them outlives the test.
    SetSecretStore(nullptr);
    resetSettings();
  }

  // With no Nuvasto.ini, loading must yield the defaults. The browser path comes from the desktop:
  // xdg-mime names browser.desktop, which is found in the system applications folder.
  void defaultsWithoutFile() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    desktop.answerProgram("xdg-mime", "browser.desktop\n");
    writeDesktopFile("system", "browser.desktop",
                     "[Desktop Entry]\nName=B\nExec=\"/opt/Web Browser/browser\" %u\n");
    // Seeded non-default values prove that LoadSettings overwrites globals even when no file
    // exists.
    ProgramSettings.Channels = 3;  // whatever was there before
    CodeServiceUser = "before";
    LoadSettings();
    const TProgramSettings& s = ProgramSettings;
    QCOMPARE(s.DontShowAgain, false);
    QCOMPARE(s.NoReceiveLoop, false);
    QCOMPARE(s.Proxy, QString());
    QCOMPARE(s.Proxyport, QString());
    QCOMPARE(s.Proxyusername, QString());
    QCOMPARE(s.Proxypassword, QString());
    QCOMPARE(s.Agent, QString("Mozilla/5.0 (Windows; N; Win98; en-US; m14) Netscape6/6.0b1)"));
    QCOMPARE(s.RandomAgent, false);
    QCOMPARE(s.FastSubmission, false);
    QCOMPARE(s.CreateReports, true);
    QCOMPARE(s.Sound, false);
    QCOMPARE(s.Channels, 21);
    QCOMPARE(s.Timeout, 50);
    QCOMPARE(s.MaxTimeouts, 2);
    QCOMPARE(s.LastProject, 1);
    // The quoted Exec path keeps its blank; the quotes and the %u placeholder are removed.
    QCOMPARE(s.Browserpath, QString("/opt/Web Browser/browser"));
    QCOMPARE(s.SaveHTML, true);
    QCOMPARE(s.Pictures, true);
    QCOMPARE(s.FirstPreference, false);
    QCOMPARE(s.LiftoriaPath, ExeDir());
    QCOMPARE(CodeServiceUser, QString());
    QCOMPARE(CodeServiceReferer, QString());
    QVERIFY(Agents.isEmpty() && eMails.isEmpty() && eSelMails.isEmpty() && History.isEmpty());
    // Exactly one helper ran, the MIME query for text/html, and nothing was launched.
    QCOMPARE(desktop.commands.size(), 1);
    QCOMPARE(desktop.commands[0].program, QString("xdg-mime"));
    QCOMPARE(desktop.commands[0].args, QStringList({"query", "default", "text/html"}));
    QVERIFY(desktop.launched.isEmpty());
  }

  // Covers CRLF input, booleans read as any non-zero number, and list sections.
  void readsStoredValues() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    // eMails are taken by value in file order whatever their key ("x" counts). The Agents entry
    // must be ignored because RandomAgent is not set.
    dir.write("Nuvasto.ini",
              "[Settings]\r\nDontShowAgain=7\r\nNoReceiveLoop=1\r\nProxy=proxy.local\r\nProxyport=3128\r\n"
              "Proxyusername=me\r\nAgent=Test/1.0\r\nFastSubmission=1\r\nCreateReports=0\r\nSound=1\r\n"
              "Channels=5\r\nTimeout=120\r\nMaxTimeouts=4\r\nLastProject=12\r\nBrowserpath=\r\nSaveHTML=0\r\n"
              "Pictures=0\r\nFirstPreference=1\r\nLiftoriaPath=/opt/liftoria/\r\n"
              "[eMails]\r\neMail0=a@b.de\r\nx=c@d.de\r\n[eSelMails]\r\neSelMail0=c@d.de\r\n"
              "[Agents]\r\nAgent0=ignored while RandomAgent is off\r\n");
    LoadSettings();
    const TProgramSettings& s = ProgramSettings;
    QVERIFY(s.DontShowAgain);  // any number other than 0
    QVERIFY(s.NoReceiveLoop && s.FastSubmission && s.Sound && s.FirstPreference);
    QVERIFY(!s.CreateReports && !s.SaveHTML && !s.Pictures && !s.RandomAgent);
    QCOMPARE(s.Proxy, QString("proxy.local"));
    QCOMPARE(s.Proxyport, QString("3128"));
    QCOMPARE(s.Proxyusername, QString("me"));
    QCOMPARE(s.Agent, QString("Test/1.0"));
    QCOMPARE(s.Channels, 5);
    QCOMPARE(s.Timeout, 120);
    QCOMPARE(s.MaxTimeouts, 4);
    QCOMPARE(s.LastProject, 12);
    // An empty but present Browserpath key counts as known, so no helper is run.
    QCOMPARE(s.Browserpath, QString());  // present, though empty: the desktop is not asked
    QCOMPARE(s.LiftoriaPath, QString("/opt/liftoria/"));
    QCOMPARE(eMails, QStringList({"a@b.de", "c@d.de"}));
    QCOMPARE(eSelMails, QStringList({"c@d.de"}));
    QVERIFY(Agents.isEmpty());
    QVERIFY(desktop.commands.isEmpty());
  }

  // Stores every setting, clears memory and loads again. The password holds non-ASCII, '=' and '%'
  // characters to show that its encoding survives the ini format.
  void roundTrip() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    TProgramSettings& s = ProgramSettings;
    s.DontShowAgain = true;
    s.NoReceiveLoop = true;
    s.Proxy = "proxy.example";
    s.Proxyport = "8080";
    s.Proxyusername = "user";
    s.Proxypassword = QString::fromUtf8("Geheim ä€ =%s!");
    s.Agent = "Agent/2";
    s.FastSubmission = true;
    s.CreateReports = false;
    s.Sound = true;
    s.Channels = 7;
    s.Timeout = 240;
    s.MaxTimeouts = 5;
    s.LastProject = 42;
    s.Browserpath = "/usr/bin/browser";
    s.SaveHTML = false;
    s.Pictures = false;
    s.FirstPreference = true;
    s.LiftoriaPath = "/srv/liftoria/";
    eMails = QStringList{"a@b.de", "x@y.org"};
    eSelMails = QStringList{"x@y.org"};
    History = QStringList{"Shop=12", "Blog=3"};
    CodeServiceUser = "coder";
    CodeServiceReferer = "https://search.example/addurl";
    // Copied before storing, since resetSettings empties ProgramSettings in place.
    const TProgramSettings stored = s;
    StoreSettings();
    resetSettings();
    LoadSettings();
    QCOMPARE(s.DontShowAgain, stored.DontShowAgain);
    QCOMPARE(s.NoReceiveLoop, stored.NoReceiveLoop);
    QCOMPARE(s.Proxy, stored.Proxy);
    QCOMPARE(s.Proxyport, stored.Proxyport);
    QCOMPARE(s.Proxyusername, stored.Proxyusername);
    QCOMPARE(s.Proxypassword, stored.Proxypassword);
    QCOMPARE(s.Agent, stored.Agent);
    QCOMPARE(s.RandomAgent, false);
    QCOMPARE(s.FastSubmission, true);
    QCOMPARE(s.CreateReports, false);
    QCOMPARE(s.Sound, true);
    QCOMPARE(s.Channels, 7);
    QCOMPARE(s.Timeout, 240);
    QCOMPARE(s.MaxTimeouts, 5);
    QCOMPARE(s.LastProject, 42);
    QCOMPARE(s.Browserpath, stored.Browserpath);
    QCOMPARE(s.SaveHTML, false);
    QCOMPARE(s.Pictures, false);
    QCOMPARE(s.FirstPreference, true);
    QCOMPARE(s.LiftoriaPath, stored.LiftoriaPath);
    QCOMPARE(eMails, QStringList({"a@b.de", "x@y.org"}));
    QCOMPARE(eSelMails, QStringList({"x@y.org"}));
    // Names only: the data module completes them to "name=id" when it opens.
    QCOMPARE(History, QStringList({"Shop", "Blog"}));
    QCOMPARE(CodeServiceUser, QString("coder"));
    QCOMPARE(CodeServiceReferer, QString("https://search.example/addurl"));
    QCOMPARE(sectionLines(dir.read("Nuvasto.ini"), "CodeService"),
             QStringList({"User=coder", "Referer=https://search.example/addurl"}));
  }

  // The existing file holds stale keys in Settings, eMails and Agents next to sections this code
  // does not own. Storing must rewrite its own sections completely and leave the others alone.
  void storeWritesKeysInOrder() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    dir.write("Nuvasto.ini",
              "[Lng]\r\nInd=2\r\n[Settings]\r\nAntiSpamMail=old@x.de\r\n[Toolbars_Main]\r\nLeft=3\r\n"
              "[eMails]\r\nold=gone@x.de\r\n[Agents]\r\nRandomAgent=0\r\nAgent5=stale\r\n");
    ProgramSettings.Proxypassword = "secret";
    ProgramSettings.Browserpath = "/usr/bin/b";
    ProgramSettings.LiftoriaPath = "/l/";
    eMails = QStringList{"a@b.de"};
    eSelMails = QStringList{"a@b.de"};
    StoreSettings();
    const QByteArray file = dir.read("Nuvasto.ini");
    const QStringList settings = sectionLines(file, "Settings");
    QCOMPARE(keysOf(settings),
             QStringList({"DontShowAgain", "Pictures",       "CreateReports", "Sound",
                          "Proxy",         "Proxyport",      "Proxyusername", "Proxypassword",
                          "Channels",      "Timeout",        "MaxTimeouts",   "Browserpath",
                          "LastProject",   "FastSubmission", "SaveHTML",      "NoReceiveLoop",
                          "RandomAgent",   "Agent",          "LiftoriaPath",  "FirstPreference"}));
    // Untouched values are written as defaults: booleans as 0 or 1, Channels as 21.
    QVERIFY(settings.contains("DontShowAgain=0"));
    QVERIFY(settings.contains("Pictures=1"));
    QVERIFY(settings.contains("Channels=21"));
    // Only Base64 characters, and not the password.
    QVERIFY(settings.contains("Proxypassword=xP4rbJUD"));
    // The plain password must not appear anywhere in the file, not only in Proxypassword.
    QVERIFY(!file.contains("secret"));
    QCOMPARE(sectionLines(file, "eMails"), QStringList({"eMail0=a@b.de"}));
    QCOMPARE(sectionLines(file, "eSelMails"), QStringList({"eSelMail0=a@b.de"}));
    QVERIFY(!file.contains("[Agents]"));  // an empty list leaves no section
    // An empty history still writes its section, with Count=0 and no entries.
    QCOMPARE(sectionLines(file, "History"), QStringList({"Count=0"}));
    // Sections of other owners stay.
    QCOMPARE(sectionLines(file, "Lng"), QStringList({"Ind=2"}));
    QCOMPARE(sectionLines(file, "Toolbars_Main"), QStringList({"Left=3"}));
    // CRLF line endings are kept when the file is rewritten.
    QVERIFY(file.contains("\r\n"));
  }

  // The file holds the scrambled password: readable by its owner only, also
  // after another part of the program wrote to it.
  void fileIsOwnerOnly() {
    // Group and other read bits are added first, so the test shows that StoreSettings removes them
    // instead of relying on the umask.
    TempProgramFolder dir;
    FakeDesktop desktop;
    dir.write("Nuvasto.ini", "[Lng]\r\nInd=1\r\n");
    QFile::setPermissions(dir.file("Nuvasto.ini"), QFile::permissions(dir.file("Nuvasto.ini")) |
                                                       QFileDevice::ReadOther | QFileDevice::ReadGroup);
    ProgramSettings.Proxypassword = "pw";
    StoreSettings();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Execute bits are left out of the mask, so only read and write bits are judged.
    const QFileDevice::Permissions mask = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(dir.file("Nuvasto.ini")) & mask, ownerOnly);
    // A second writer through IniFile must not widen the permissions again.
    IniFile other(dir.file("Nuvasto.ini"));
    QVERIFY(other.writeString("Toolbars_Main", "Left", "5"));
    QCOMPARE(QFile::permissions(dir.file("Nuvasto.ini")) & mask, ownerOnly);
  }

  // Storing an empty password writes the key with an empty value. Loading that empty value must
  // clear a password still held in memory.
  void emptyPassword() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    StoreSettings();
    QVERIFY(sectionLines(dir.read("Nuvasto.ini"), "Settings").contains("Proxypassword="));
    ProgramSettings.Proxypassword = "left over";
    LoadSettings();
    QCOMPARE(ProgramSettings.Proxypassword, QString());
  }

  // With RandomAgent on, storing clears the fixed Agent both in memory and in the file, and writes
  // the agent list as Agent0 to Agent16. The count of 17 assumes the built-in list holds that
  // many.
  void randomAgentStoresTheList() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    ProgramSettings.RandomAgent = true;
    for (const QString& a : NuvaConst::DefaultUserAgents) Agents.append(a);
    StoreSettings();
    QCOMPARE(ProgramSettings.Agent, QString());
    const QByteArray file = dir.read("Nuvasto.ini");
    QVERIFY(sectionLines(file, "Settings").contains("Agent="));
    QVERIFY(sectionLines(file, "Settings").contains("RandomAgent=1"));
    const QStringList agents = sectionLines(file, "Agents");
    QCOMPARE(agents.size(), 17);
    for (int i = 0; i < 17; ++i)
      QCOMPARE(agents[i], QString("Agent%1=%2").arg(i).arg(NuvaConst::DefaultUserAgents[i]));
    resetSettings();
    LoadSettings();
    QVERIFY(ProgramSettings.RandomAgent);
    QCOMPARE(ProgramSettings.Agent, QString());
    QCOMPARE(Agents.size(), 17);
    QCOMPARE(Agents.first(), NuvaConst::DefaultUserAgents[0]);
  }

  // The rows cover an older layout with the switch inside [Agents], a short list with arbitrary
  // keys, and a missing list.
  void agentsSection_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("agents");
    QStringList eighteen;
    QByteArray lines = "[Agents]\r\nRandomAgent=1\r\n";
    // Eighteen entries are written after the RandomAgent line but only the first 17 are expected,
    // so loading caps the list at 17. The switch line itself must not be taken for an agent.
    for (int i = 0; i < 18; ++i) {
      lines += QByteArray("A") + QByteArray::number(i) + "=Agent " + QByteArray::number(i) + "\r\n";
      if (i < 17) eighteen << QString("Agent %1").arg(i);
    }
    // The switch in [Agents] (older files) is no user agent; 17 at most.
    QTest::newRow("switch in [Agents], 18 lines") << lines << eighteen;
    // Keys X and Y show that only values count, in file order.
    QTest::newRow("fewer lines") << QByteArray(
                                        "[Settings]\r\nRandomAgent=1\r\n[Agents]\r\nX=one\r\nY=two\r\n")
                                 << QStringList{"one", "two"};
    QStringList builtIn;
    for (const QString& a : NuvaConst::DefaultUserAgents) builtIn << a;
    // Random agents on with no [Agents] section loads the built-in list.
    QTest::newRow("empty list: the built-in agents")
        << QByteArray("[Settings]\r\nRandomAgent=1\r\n") << builtIn;
  }
  void agentsSection() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, agents);
    TempProgramFolder dir;
    FakeDesktop desktop;
    // The appended Settings give a fixed Agent that must still come back empty, because random
    // agents are on. Browserpath=x keeps the desktop from being asked. In the first row,
    // RandomAgent appears only inside [Agents], yet it must still switch random agents on.
    dir.write("Nuvasto.ini", ini + "[Settings]\r\nAgent=Fixed/1\r\nBrowserpath=x\r\n");
    LoadSettings();
    QVERIFY(ProgramSettings.RandomAgent);
    QCOMPARE(ProgramSettings.Agent, QString());
    QCOMPARE(Agents, agents);
  }

  // Storing writes each entry's name part under keys 1..n, with Count covering all entries. "Bare"
  // has no id and is written as an empty value ("2="). "A=b=7" keeps the name "A=b". Loading skips
  // the empty value.
  void history() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    History = QStringList{"Shop=12", "Bare", "A=b=7"};
    StoreSettings();
    QCOMPARE(sectionLines(dir.read("Nuvasto.ini"), "History"),
             QStringList({"Count=3", "1=Shop", "2=", "3=A=b"}));
    LoadSettings();
    QCOMPARE(History, QStringList({"Shop", "A=b"}));  // the bare name is gone
  }

  // A hand-edited list of 9 loads in full. Storing writes Count as 9 but only entries 1 to 6, so
  // the next load stops at P6 because keys 7 to 9 are absent.
  void historyCap() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    QByteArray ini = "[Settings]\r\nBrowserpath=\r\n[History]\r\nCount=9\r\n";
    for (int i = 1; i <= 9; ++i) ini += QByteArray::number(i) + "=P" + QByteArray::number(i) + "\r\n";
    dir.write("Nuvasto.ini", ini);
    LoadSettings();
    QCOMPARE(History.size(), 9);  // a hand-edited list loads whole
    // Ids are appended because entries without an id are stored as empty names.
    for (QString& h : History) h += "=1";
    StoreSettings();
    const QStringList lines = sectionLines(dir.read("Nuvasto.ini"), "History");
    QCOMPARE(lines.first(), QString("Count=9"));
    QCOMPARE(keysOf(lines), QStringList({"Count", "1", "2", "3", "4", "5", "6"}));
    LoadSettings();
    QCOMPARE(History, QStringList({"P1", "P2", "P3", "P4", "P5", "P6"}));
  }

  // Entries are looked up by the numbers 1, 2, 3 and so on, not in file order. "01" does not match
  // key 1, 0 is outside the range, and the empty 2 is skipped, leaving A then C. A Count of two
  // billion must still finish.
  void historyKeys() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    dir.write("Nuvasto.ini",
              "[Settings]\r\nBrowserpath=\r\n[History]\r\n3=C\r\nCount=2000000000\r\n1=A\r\n01=X\r\n"
              "0=Y\r\n2=\r\n");
    LoadSettings();
    QCOMPARE(History, QStringList({"A", "C"}));
    // Count limits the entries read: with Count=1, 2=B is ignored.
    dir.write("Nuvasto.ini", "[Settings]\r\nBrowserpath=\r\n[History]\r\nCount=1\r\n1=A\r\n2=B\r\n");
    LoadSettings();
    QCOMPARE(History, QStringList({"A"}));
  }

  // The id of a history entry is the number after its last "=": a name
  // may hold "=" itself.
  void historyEntryParts_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::newRow("plain") << "Shop=12"
                           << "Shop" << 12;
    QTest::newRow("name with =") << "a=b=5"
                                 << "a=b" << 5;
    QTest::newRow("name ending in =") << "x==3"
                                      << "x=" << 3;
    QTest::newRow("bare") << "Bare"
                          << "Bare" << -1;
    QTest::newRow("bare with = and no number") << "a=b"
                                               << "a=b" << -1;
    QTest::newRow("empty id") << "Shop="
                              << "Shop=" << -1;
  }
  void historyEntryParts() {
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(HistoryNamePart(entry), name);
    QCOMPARE(HistoryIdPart(entry), id);
  }

  // Hand-edited numbers are held to the ranges of the preferences dialog.
  void handEditedNumbersAreClamped_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("maxTimeouts");
    QTest::newRow("in range") << QByteArray("Channels=5\r\nTimeout=100\r\nMaxTimeouts=3") << 5 << 100 << 3;
    QTest::newRow("edges") << QByteArray("Channels=1\r\nTimeout=240\r\nMaxTimeouts=5") << 1 << 240 << 5;
    QTest::newRow("too small") << QByteArray("Channels=0\r\nTimeout=0\r\nMaxTimeouts=0") << 1 << 10 << 1;
    QTest::newRow("negative") << QByteArray("Channels=-4\r\nTimeout=-50\r\nMaxTimeouts=-1") << 1 << 10 << 1;
    QTest::newRow("too large") << QByteArray("Channels=99\r\nTimeout=2147483\r\nMaxTimeouts=1000") << 21
                               << 240 << 5;
    QTest::newRow("overflowing") << QByteArray(
                                        "Channels=2147483647\r\nTimeout=2147483647\r\nMaxTimeouts=$7FFFFFFF")
                                 << 21 << 240 << 5;
  }
  void handEditedNumbersAreClamped() {
    QFETCH(QByteArray, settings);
    QFETCH(int, channels);
    QFETCH(int, timeout);
    QFETCH(int, maxTimeouts);
    TempProgramFolder dir;
    FakeDesktop desktop;
    // Browserpath is given so no helper runs; the row's lines are appended to the Settings
    // section.
    dir.write("Nuvasto.ini", "[Settings]\r\nBrowserpath=\r\n" + settings + "\r\n");
    LoadSettings();
    QCOMPARE(ProgramSettings.Channels, channels);
    QCOMPARE(ProgramSettings.Timeout, timeout);
    QCOMPARE(ProgramSettings.MaxTimeouts, maxTimeouts);
    // Even the largest Timeout times 1000 must fit an int: 240 * 1000 = 240000.
    QVERIFY(qint64(ProgramSettings.Timeout) * 1000 <= std::numeric_limits<int>::max());
  }

  // A history of many hand-added lines loads whole. (Its time against a
  // short one's is measured in bench/bench_settings.)
  void largeHistoryLoadsWhole() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    QByteArray ini = "[Settings]\r\nBrowserpath=\r\n[History]\r\nCount=200000\r\n";
    // Keys 1 to 200000 in order, with Count matching, so every entry is inside the range.
    for (int i = 1; i <= 200000; ++i) ini += QByteArray::number(i) + "=P" + QByteArray::number(i) + "\r\n";
    dir.write("Nuvasto.ini", ini);
    LoadSettings();
    QCOMPARE(History.size(), 200000);
    QCOMPARE(History.last(), QString("P200000"));
  }

  // The program folder is placed below a plain file, so it can never be created. StoreSettings
  // must return without throwing and without writing anything.
  void storeNeverRaises() {
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A program folder below a plain file cannot be written.
    EnvVar folder("NUVA_PROGRAM_DIR", (tmp.path() + "/file/sub").toLocal8Bit());
    // Drops any cached program folder so the new NUVA_PROGRAM_DIR takes effect; the second reset
    // keeps this folder from reaching later tests.
    ProgramFolder::reset();
    FakeDesktop desktop;
    History = QStringList{"A=1"};
    StoreSettings();
    QVERIFY(!QFile::exists(tmp.path() + "/file/sub/Nuvasto.ini"));
    ProgramFolder::reset();
  }

  // Where the secret store answers the file keeps no password at all.
  void passwordInSecretStore() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    MemoryStore store(true);
    SetSecretStore(&store);
    ProgramSettings.Proxypassword = "s3cret";
    StoreSettings();
    QCOMPARE(store.held, QString("s3cret"));
    QVERIFY(sectionLines(dir.read("Nuvasto.ini"), "Settings").contains("Proxypassword="));
    ProgramSettings.Proxypassword.clear();
    LoadSettings();
    QCOMPARE(ProgramSettings.Proxypassword, QString("s3cret"));
    // Clearing the password clears the store.
    ProgramSettings.Proxypassword.clear();
    // Storing an empty password hands the store an empty value, so it ends up holding nothing.
    StoreSettings();
    QCOMPARE(store.held, QString());
  }

  // A store that did not answer at start-up keeps its secret at the close.
  void unansweredLookupKeepsTheSecret() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    MemoryStore store(true);
    SetSecretStore(&store);
    ProgramSettings.Proxypassword = "kept";
    StoreSettings();
    MemoryStore silent(false);
    SetSecretStore(&silent);
    LoadSettings();
    QCOMPARE(ProgramSettings.Proxypassword, QString());
    SetSecretStore(&store);
    StoreSettings();
    QCOMPARE(store.held, QString("kept"));
    QCOMPARE(store.stores, 1);
  }

  // The store refuses, is asked once, and the encoded form goes into the file. Loading takes the
  // non-empty file value without a lookup.
  void passwordFallsBackToScrambledForm() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    MemoryStore store(false);
    SetSecretStore(&store);
    ProgramSettings.Proxypassword = "secret";
    StoreSettings();
    QCOMPARE(store.stores, 1);
    QVERIFY(sectionLines(dir.read("Nuvasto.ini"), "Settings").contains("Proxypassword=xP4rbJUD"));
    ProgramSettings.Proxypassword.clear();
    LoadSettings();
    QCOMPARE(ProgramSettings.Proxypassword, QString("secret"));
    QCOMPARE(store.lookups, 0);  // a stored value needs no store
  }

  // Without a session bus the default store is not even asked.
  void defaultStoreWithoutSessionBus() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    desktop.answerProgram("secret-tool", "from the store");
    ProgramSettings.Proxypassword = "secret";
    ProgramSettings.Browserpath = "b";
    StoreSettings();
    QVERIFY(sectionLines(dir.read("Nuvasto.ini"), "Settings").contains("Proxypassword=xP4rbJUD"));
    LoadSettings();
    QCOMPARE(ProgramSettings.Proxypassword, QString("secret"));
    QVERIFY(desktop.commands.isEmpty());
  }

  // The bus address only has to exist, since the tool itself is faked. The attributes name the
  // folder, so each program folder has its own entry. The password goes to the tool on standard
  // input only, never in its arguments.
  void defaultStoreThroughSecretTool() {
    TempProgramFolder dir;
    FakeDesktop desktop;
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    desktop.answerProgram("secret-tool", "");
    ProgramSettings.Proxypassword = "pa ss";
    ProgramSettings.Browserpath = "b";
    StoreSettings();
    QCOMPARE(desktop.commands.size(), 1);
    const FakeDesktop::Command store = desktop.commands[0];
    const QStringList attributes{"application", "nuvasto", "setting", "Proxypassword", "folder", dir.path()};
    QCOMPARE(store.args, QStringList({"store", "--label=Nuvasto proxy password"}) + attributes);
    QCOMPARE(store.input, QByteArray("pa ss"));  // through standard input only
    QVERIFY(sectionLines(dir.read("Nuvasto.ini"), "Settings").contains("Proxypassword="));

    // Clears the canned answers before new ones are registered.
    desktop.answer = {};
    desktop.answerProgram("secret-tool", "pa ss");
    ProgramSettings.Proxypassword.clear();
    LoadSettings();
    QCOMPARE(desktop.commands.last().args, QStringList({"lookup"}) + attributes);
    QCOMPARE(ProgramSettings.Proxypassword, QString("pa ss"));

    // The tool fails: the scrambled form goes into the file.
    desktop.answer = {};
    // Exit code 1 makes the tool fail, so the encoded form is written instead.
    desktop.answerProgram("secret-tool", "", 1);
    ProgramSettings.Proxypassword = "secret";
    StoreSettings();
    QVERIFY(sectionLines(dir.read("Nuvasto.ini"), "Settings").contains("Proxypassword=xP4rbJUD"));
    // An empty password clears the entry.
    ProgramSettings.Proxypassword.clear();
    StoreSettings();
    // An empty password runs the tool's clear command with the same attributes.
    QCOMPARE(desktop.commands.last().args, QStringList({"clear"}) + attributes);
  }

  void scrambler() {
    // The constants are part of the settings file's format.
    QCOMPARE(ScramblePassword("secret").toHex(), QByteArray("c4fe2b6c9503"));
    QCOMPARE(UnscramblePassword(QByteArray::fromHex("c4fe2b6c9503")), QByteArray("secret"));
    QCOMPARE(ScramblePassword({}), QByteArray());
    // A fixed seed makes the 200 random inputs repeatable. Lengths run from 0 to 39 and use all
    // byte values, including zero.
    QRandomGenerator rng(7);
    for (int n = 0; n < 200; ++n) {
      QByteArray plain(n % 40, '\0');
      for (char& c : plain) c = char(rng.bounded(256));
      const QByteArray scrambled = ScramblePassword(plain);
      // Scrambling keeps the length and is undone exactly by UnscramblePassword.
      QCOMPARE(scrambled.size(), plain.size());
      QCOMPARE(UnscramblePassword(scrambled), plain);
    }
  }

  // Output is padded with '=' to a multiple of four characters; the last row checks bytes above
  // 127.
  void base64_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("f") << QByteArray("f") << "Zg==";
    QTest::newRow("fo") << QByteArray("fo") << "Zm8=";
    QTest::newRow("foo") << QByteArray("foo") << "Zm9v";
    QTest::newRow("foob") << QByteArray("foob") << "Zm9vYg==";
    QTest::newRow("fooba") << QByteArray("fooba") << "Zm9vYmE=";
    QTest::newRow("foobar") << QByteArray("foobar") << "Zm9vYmFy";
    QTest::newRow("high bytes") << QByteArray::fromHex("00fffe80") << "AP/+gA==";
  }
  void base64() {
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(EncodeBase64(data), text);
    QCOMPARE(DecodeBase64(text), data);
  }

  void base64DecoderEdges() {
    // Only whole four-character groups decode: "Zm9vYg" yields the bytes of "Zm9v" and drops "Yg",
    // while "Zm9" yields nothing.
    QCOMPARE(DecodeBase64("Zm9vYg"), QByteArray("foo"));  // a short trailing group is ignored
    QCOMPARE(DecodeBase64("Zm9"), QByteArray());
    // Characters outside the alphabet count as value 0, so one group gives three zero bytes.
    QCOMPARE(DecodeBase64("!!!!"), QByteArray(3, '\0'));  // outside the alphabet: 0
    QCOMPARE(DecodeBase64("Zg=="), QByteArray("f"));
  }

  // A quoted program yields the text inside the quotes and drops what follows. An unquoted one
  // drops only the placeholder (%1, %u, %U) and keeps other arguments. An unclosed quote is
  // stripped, and trailing blanks are trimmed.
  void browserCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");
    QTest::newRow("quoted with %1") << "\"C:\\Program Files\\Browser\\b.exe\" -nohome %1"
                                    << "C:\\Program Files\\Browser\\b.exe";
    QTest::newRow("plain with %u") << "/usr/bin/firefox %u"
                                   << "/usr/bin/firefox";
    QTest::newRow("arguments stay") << "/usr/bin/b --new-window %U"
                                    << "/usr/bin/b --new-window";
    QTest::newRow("quote never closed") << "\"/opt/b %1"
                                        << "/opt/b";
    QTest::newRow("quoted placeholder") << "\"/opt/my b\" \"%1\""
                                        << "/opt/my b";
    QTest::newRow("trailing blanks") << "browser   "
                                     << "browser";
    QTest::newRow("empty") << ""
                           << "";
  }
  void browserCommand() {
    QFETCH(QString, command);
    QFETCH(QString, path);
    QCOMPARE(BrowserCommandToPath(command), path);
  }

  // The same b.desktop is placed in both the home and system folders, with different Exec paths,
  // to show that home wins. Other rows cover: only the first id of a ';' list is used, a failing
  // exit code or unknown id gives empty, Exec is read only from [Desktop Entry] and not from an
  // action group, "\s" becomes a blank, and an id containing a path is refused.
  void defaultBrowserPath_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("desktopFile");
    QTest::addColumn<QString>("path");
    QTest::newRow("home before system") << 0 << QByteArray("b.desktop\n") << QByteArray() << "/home/b";
    QTest::newRow("first of several")
        << 0 << QByteArray("b.desktop;other.desktop\n") << QByteArray() << "/home/b";
    QTest::newRow("no default") << 0 << QByteArray("\n") << QByteArray() << "";
    QTest::newRow("xdg-mime fails") << 4 << QByteArray("b.desktop\n") << QByteArray() << "";
    QTest::newRow("unknown desktop file") << 0 << QByteArray("none.desktop\n") << QByteArray() << "";
    QTest::newRow("no Exec line") << 0 << QByteArray("c.desktop\n")
                                  << QByteArray("[Desktop Entry]\nName=C\n[Desktop Action x]\nExec=/x %u\n")
                                  << "";
    QTest::newRow("escaped blank") << 0 << QByteArray("c.desktop\n")
                                   << QByteArray("[Desktop Entry]\nExec=/opt/a\\sb/run %F\n")
                                   << "/opt/a b/run";
    QTest::newRow("a path is no desktop id") << 0 << QByteArray("../b.desktop\n") << QByteArray() << "";
  }
  void defaultBrowserPath() {
    QFETCH(int, exitCode);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, desktopFile);
    QFETCH(QString, path);
    FakeDesktop desktop;
    desktop.answerProgram("xdg-mime", answer, exitCode);
    writeDesktopFile("home", "b.desktop", "[Desktop Entry]\nExec=/home/b %u\n");
    writeDesktopFile("system", "b.desktop", "[Desktop Entry]\nExec=/system/b %u\n");
    // c.desktop is written only by rows that supply its content.
    if (!desktopFile.isEmpty()) writeDesktopFile("system", "c.desktop", desktopFile);
    QCOMPARE(DefaultBrowserPath(), path);
  }

  // Without a stored path the desktop is asked only when the path is first
  // needed (its helpers take about a second), once for the run; a path the
  // user sets first is never asked for; storing writes the path found.
  void browserPathAskedOnFirstNeed_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("read by the preferences") << "read" << 1 << "/opt/Bräuser/run";
    QTest::newRow("stored at close unread") << "store" << 1 << "/opt/Bräuser/run";
    QTest::newRow("set by the user first") << "set" << 0 << "/usr/bin/eigener";
  }
  void browserPathAskedOnFirstNeed() {
    QFETCH(QString, first);
    QFETCH(int, asked);
    QFETCH(QString, stored);
    TempProgramFolder dir;
    FakeDesktop desktop;
    desktop.answerProgram("xdg-mime", "b.desktop\n");
    writeDesktopFile("system", "b.desktop", "[Desktop Entry]\nExec=\"/opt/Bräuser/run\" %u\n");
    dir.write("Nuvasto.ini", "[Settings]\r\nChannels=4\r\n");
    LoadSettings();
    QVERIFY(desktop.commands.isEmpty());
    // Loading a file without a Browserpath key leaves the path unknown and runs no helper yet.
    QVERIFY(!ProgramSettings.Browserpath.known());
    if (first == "read") {
      // This comparison is the first read, so it triggers the desktop query; the next read must
      // reuse the result, and the count after storing stays 1.
      QCOMPARE(ProgramSettings.Browserpath, stored);
      QCOMPARE(QString(ProgramSettings.Browserpath), stored);  // kept: not asked again
    } else if (first == "set") {
      ProgramSettings.Browserpath = QString("/usr/bin/eigener");
    }
    StoreSettings();
    // Storing an unread, unknown path queries the desktop once to get a value to write; a path set
    // by the user needs no query.
    QCOMPARE(desktop.commands.size(), asked);
    // A later start reads the stored path and asks nobody.
    LoadSettings();
    QVERIFY(ProgramSettings.Browserpath.known());
    QCOMPARE(ProgramSettings.Browserpath, stored);
    QCOMPARE(desktop.commands.size(), asked);
    // The key is now in the file, so later starts read it instead of asking the desktop.
    QVERIFY(IniFile(dir.file("Nuvasto.ini")).valueExists("Settings", "Browserpath"));
  }

 private:
  // where is "home" or "system", matching the XDG variables set in init. On a failed open, QVERIFY
  // returns only from this helper and records the failure. The file is flushed and closed when f
  // goes out of scope.
  void writeDesktopFile(const QString& where, const QString& name, const QByteArray& content) {
    const QString folder = m_xdg->path() + u'/' + where + "/applications";
    QDir().mkpath(folder);
    QFile f(folder + u'/' + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }

  // Replaced in every init; deleting it removes that test's desktop files.
  std::unique_ptr<QTemporaryDir> m_xdg;
};

QTEST_GUILESS_MAIN(TestSaveSettings)
#include "tst_savesettings.moc"
