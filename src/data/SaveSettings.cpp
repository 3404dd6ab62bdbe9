#include "SaveSettings.h"

#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <array>

#include "DesktopShell.h"
#include "HptMod.h"
#include "IniFile.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "ProgramFolder.h"

TProgramSettings ProgramSettings;
QString CodeServiceUser;
QString CodeServiceReferer;
QStringList Agents;
QStringList eMails;
QStringList eSelMails;
QStringList History;

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kAgents = QStringLiteral("Agents");
const QString kEMails = QStringLiteral("eMails");
const QString kESelMails = QStringLiteral("eSelMails");
const QString kHistory = QStringLiteral("History");
const QString kCodeService = QStringLiteral("CodeService");

// At most this many user agents are read from [Agents].
constexpr int kMaxAgents = 17;
// At most this many history entries are written.
constexpr int kMaxHistory = 6;

// The scrambler's constants. Changing them makes every stored password
// unreadable, so they stay as they are.
constexpr quint16 kScrambleSeed = 0xB7E1;
constexpr quint16 kScrambleMultiplier = 0x4E35;
constexpr quint16 kScrambleAddend = 0x1B9D;

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(QChar c) {
  const ushort u = c.unicode();
  if (u >= 'A' && u <= 'Z') return u - 'A';
  if (u >= 'a' && u <= 'z') return u - 'a' + 26;
  if (u >= '0' && u <= '9') return u - '0' + 52;
  if (u == '+') return 62;
  if (u == '/') return 63;
  return 0;
}

// Values of the "key=value" lines of a section, in file order.
QStringList sectionValues(const IniFile& ini, const QString& section, const QString& skipKey = {}) {
  QStringList values;
  for (const QString& line : ini.readSectionValues(section)) {
    const qsizetype eq = line.indexOf(u'=');
    if (!skipKey.isEmpty() && line.left(eq).compare(skipKey, Qt::CaseInsensitive) == 0) continue;
    values.append(line.mid(eq + 1));
  }
  return values;
}

void writeList(IniFile& ini, const QString& section, const QString& keyPrefix, const QStringList& list) {
  ini.eraseSection(section);
  for (int i = 0; i < list.size(); ++i) ini.writeString(section, keyPrefix + QString::number(i), list[i]);
}

// The default secret store: "secret-tool" of libsecret, asked only where a
// session bus is announced (without one it could only fail or try to start
// a bus of its own).
class SecretToolStore final : public TSecretStore {
 public:
  bool store(const QString& secret) override {
    if (!sessionBus()) return false;
    DesktopShell::CommandResult r;
    if (secret.isEmpty()) {
      r = DesktopShell::runCommand(tool(), QStringList{QStringLiteral("clear")} + attributes());
    } else {
      // The secret goes through standard input, never the argument list.
      r = DesktopShell::runCommand(
          tool(),
          QStringList{QStringLiteral("store"), QStringLiteral("--label=Nuvasto proxy password")} +
              attributes(),
          secret.toUtf8());
    }
    return r.started && r.exitCode == 0;
  }

  bool lookup(QString& secret) override {
    if (!sessionBus()) return false;
    const DesktopShell::CommandResult r =
        DesktopShell::runCommand(tool(), QStringList{QStringLiteral("lookup")} + attributes());
    if (!r.started || r.exitCode != 0 || r.output.isEmpty()) return false;
    secret = QString::fromUtf8(r.output);
    return true;
  }

 private:
  static bool sessionBus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }
  static QString tool() { return QStringLiteral("secret-tool"); }
  // One entry per installation: the program folder tells them apart.
  static QStringList attributes() {
    return {QStringLiteral("application"),   QStringLiteral("nuvasto"), QStringLiteral("setting"),
            QStringLiteral("Proxypassword"), QStringLiteral("folder"),  ProgramFolder::path()};
  }
};

TSecretStore* g_secretStore = nullptr;

// The password as last loaded or stored. An empty password clears the
// secret store only when it replaces a kept one: a store that did not answer
// at start-up (locked, slow) must not lose its secret at the next close.
QString g_keptPassword;

SecretToolStore& defaultSecretStore() {
  static SecretToolStore s;
  return s;
}

// Unescapes a value of a desktop file ("\s", "\n", "\t", "\r", "\\").
QString desktopValue(const QString& raw) {
  QString out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] != u'\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const QChar n = raw[++i];
    if (n == u's')
      out += u' ';
    else if (n == u'n')
      out += u'\n';
    else if (n == u't')
      out += u'\t';
    else if (n == u'r')
      out += u'\r';
    else
      out += n;
  }
  return out;
}

// The Exec line of the [Desktop Entry] group of a desktop file.
QString desktopExec(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(u'[')) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec")) continue;
    return desktopValue(line.mid(eq + 1).trimmed());
  }
  return {};
}

}  // namespace

int HistoryIdPart(const QString& entry) {
  const qsizetype eq = entry.lastIndexOf(u'=');
  if (eq < 0) return -1;
  const QString digits = entry.mid(eq + 1);
  bool ok = !digits.isEmpty() && digits.trimmed() == digits;
  const int id = ok ? digits.toInt(&ok) : -1;
  return ok ? id : -1;
}

QString HistoryNamePart(const QString& entry) {
  return HistoryIdPart(entry) < 0 ? entry : entry.left(entry.lastIndexOf(u'='));
}

void SetSecretStore(TSecretStore* store) {
  g_secretStore = store;
}

TSecretStore* SecretStore() {
  return g_secretStore ? g_secretStore : &defaultSecretStore();
}

QByteArray ScramblePassword(const QByteArray& plain) {
  QByteArray out(plain.size(), '\0');
  quint16 state = kScrambleSeed;
  for (qsizetype i = 0; i < plain.size(); ++i) {
    const quint8 c = quint8(plain[i]) ^ quint8(state >> 8);
    out[i] = char(c);
    state = quint16((state + c) * kScrambleMultiplier + kScrambleAddend);
  }
  return out;
}

QByteArray UnscramblePassword(const QByteArray& scrambled) {
  QByteArray out(scrambled.size(), '\0');
  quint16 state = kScrambleSeed;
  for (qsizetype i = 0; i < scrambled.size(); ++i) {
    const quint8 c = quint8(scrambled[i]);
    out[i] = char(c ^ quint8(state >> 8));
    state = quint16((state + c) * kScrambleMultiplier + kScrambleAddend);
  }
  return out;
}

QString EncodeBase64(const QByteArray& data) {
  QString out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (qsizetype i = 0; i < data.size(); i += 3) {
    const qsizetype left = data.size() - i;
    const quint32 b0 = quint8(data[i]);
    const quint32 b1 = left > 1 ? quint8(data[i + 1]) : 0;
    const quint32 b2 = left > 2 ? quint8(data[i + 2]) : 0;
    const quint32 group = (b0 << 16) | (b1 << 8) | b2;
    out += QLatin1Char(kBase64Alphabet[(group >> 18) & 63]);
    out += QLatin1Char(kBase64Alphabet[(group >> 12) & 63]);
    out += left > 1 ? QLatin1Char(kBase64Alphabet[(group >> 6) & 63]) : QLatin1Char('=');
    out += left > 2 ? QLatin1Char(kBase64Alphabet[group & 63]) : QLatin1Char('=');
  }
  return out;
}

QByteArray DecodeBase64(const QString& text) {
  QByteArray out;
  for (qsizetype i = 0; i + 4 <= text.size(); i += 4) {
    quint32 group = 0;
    for (int k = 0; k < 4; ++k) group = (group << 6) | quint32(base64Value(text[i + k]));
    int bytes = 3;
    if (text[i + 3] == u'=') bytes = text[i + 2] == u'=' ? 1 : 2;
    out += char((group >> 16) & 0xFF);
    if (bytes > 1) out += char((group >> 8) & 0xFF);
    if (bytes > 2) out += char(group & 0xFF);
  }
  return out;
}

QString BrowserCommandToPath(const QString& command) {
  QString path = command;
  const qsizetype percent = path.indexOf(u'%');
  if (percent >= 0) path.truncate(percent);
  if (path.startsWith(u'"')) {
    path.remove(0, 1);
    const qsizetype quote = path.indexOf(u'"');
    if (quote >= 0) path.truncate(quote);
  }
  qsizetype end = path.size();
  while (end > 0 && path[end - 1] == u' ') --end;
  path.truncate(end);
  return path;
}

const QString& TBrowserPath::value() const {
  if (!m_known) {
    m_path = DefaultBrowserPath();
    m_known = true;
  }
  return m_path;
}

QString DefaultBrowserPath() {
  const DesktopShell::CommandResult r = DesktopShell::runCommand(
      QStringLiteral("xdg-mime"),
      {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  if (!r.started || r.exitCode != 0) return {};
  // The answer may name several desktop files; the first one counts.
  QString id = QString::fromUtf8(r.output).section(u'\n', 0, 0).section(u';', 0, 0).trimmed();
  if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QLatin1String(".desktop"))) return {};
  // A desktop file without a usable Exec line gives no path.
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
    const QString file = dir + u'/' + id;
    if (QFile::exists(file)) return BrowserCommandToPath(desktopExec(file));
  }
  return {};
}

void LoadSettings() {
  IniFile ini(SettingsFileName());
  TProgramSettings& s = ProgramSettings;
  eMails.clear();
  eSelMails.clear();
  Agents.clear();
  History.clear();

  s.DontShowAgain = ini.readBool(kSettings, QStringLiteral("DontShowAgain"), false);
  s.NoReceiveLoop = ini.readBool(kSettings, QStringLiteral("NoReceiveLoop"), false);
  s.Proxy = ini.readString(kSettings, QStringLiteral("Proxy"), QString());
  s.Proxyport = ini.readString(kSettings, QStringLiteral("Proxyport"), QString());
  s.Proxyusername = ini.readString(kSettings, QStringLiteral("Proxyusername"), QString());
  const QString storedPassword = ini.readString(kSettings, QStringLiteral("Proxypassword"), QString());
  s.Agent = ini.readString(kSettings, QStringLiteral("Agent"), TProgramSettings().Agent);

  s.RandomAgent = ini.readBool(kAgents, QStringLiteral("RandomAgent"), false);
  if (!s.RandomAgent) s.RandomAgent = ini.readBool(kSettings, QStringLiteral("RandomAgent"), false);

  eSelMails = sectionValues(ini, kESelMails);
  eMails = sectionValues(ini, kEMails);

  if (s.RandomAgent) {
    // Older files keep the switch itself in [Agents]; it is no user agent.
    Agents = sectionValues(ini, kAgents, QStringLiteral("RandomAgent")).mid(0, kMaxAgents);
    if (Agents.isEmpty())
      for (const QString& a : NuvaConst::DefaultUserAgents) Agents.append(a);
    s.Agent.clear();
  }

  if (!storedPassword.isEmpty()) {
    s.Proxypassword = QString::fromUtf8(UnscramblePassword(DecodeBase64(storedPassword)));
  } else {
    // Where the secret store took the password the file holds none.
    QString secret;
    s.Proxypassword = SecretStore()->lookup(secret) ? secret : QString();
  }
  g_keptPassword = s.Proxypassword;

  s.FastSubmission = ini.readBool(kSettings, QStringLiteral("FastSubmission"), false);
  s.CreateReports = ini.readBool(kSettings, QStringLiteral("CreateReports"), true);
  s.Sound = ini.readBool(kSettings, QStringLiteral("Sound"), false);
  // Hand-edited numbers are held to the ranges the preferences dialog allows.
  s.Channels =
      std::clamp(ini.readInteger(kSettings, QStringLiteral("Channels"), 21), kMinChannels, kMaxChannels);
  s.Timeout = std::clamp(ini.readInteger(kSettings, QStringLiteral("Timeout"), 50), kMinTimeout, kMaxTimeout);
  s.MaxTimeouts = std::clamp(ini.readInteger(kSettings, QStringLiteral("MaxTimeouts"), 2), kMinMaxTimeouts,
                             kMaxMaxTimeouts);
  s.LastProject = ini.readInteger(kSettings, QStringLiteral("LastProject"), 1);
  // Asking the desktop costs process starts; only a missing key needs it,
  // and only once the value is read.
  if (ini.valueExists(kSettings, QStringLiteral("Browserpath")))
    s.Browserpath = ini.readString(kSettings, QStringLiteral("Browserpath"), QString());
  else
    s.Browserpath.useDesktopDefault();
  s.SaveHTML = ini.readBool(kSettings, QStringLiteral("SaveHTML"), true);
  s.Pictures = ini.readBool(kSettings, QStringLiteral("Pictures"), true);

  // Keys 1 .. Count in number order; only keys that are there are looked at,
  // so a hand-edited huge Count costs nothing.
  const int count = ini.readInteger(kHistory, QStringLiteral("Count"), 0);
  QMap<int, QString> names;
  for (const QString& line : ini.readSectionValues(kHistory)) {
    const qsizetype eq = line.indexOf(u'=');
    const QString key = line.left(eq);
    bool ok = false;
    const int n = key.toInt(&ok);
    if (!ok || n < 1 || n > count || key != QString::number(n)) continue;
    const QString name = line.mid(eq + 1);
    if (!name.isEmpty()) names.insert(n, name);
  }
  History = names.values();

  s.FirstPreference = ini.readBool(kSettings, QStringLiteral("FirstPreference"), false);
  s.LiftoriaPath = ini.readString(kSettings, QStringLiteral("LiftoriaPath"), ExeDir());

  // No dialog edits it: the user enters it in the settings file.
  CodeServiceUser = ini.readString(kCodeService, QStringLiteral("User"), QString());
  CodeServiceReferer = ini.readString(kCodeService, QStringLiteral("Referer"), QString());
}

void StoreSettings() {
  try {
    IniFile ini(SettingsFileName());
    ini.setOwnerOnly(true);
    // Every key of the settings, written to disk once.
    ini.beginUpdate();
    TProgramSettings& s = ProgramSettings;

    ini.writeBool(kSettings, QStringLiteral("DontShowAgain"), s.DontShowAgain);
    ini.writeBool(kSettings, QStringLiteral("Pictures"), s.Pictures);
    ini.writeBool(kSettings, QStringLiteral("CreateReports"), s.CreateReports);
    ini.writeBool(kSettings, QStringLiteral("Sound"), s.Sound);
    ini.writeString(kSettings, QStringLiteral("Proxy"), s.Proxy);
    ini.writeString(kSettings, QStringLiteral("Proxyport"), s.Proxyport);
    ini.writeString(kSettings, QStringLiteral("Proxyusername"), s.Proxyusername);
    // The file keeps the scrambled form only where no secret store took it.
    const bool inStore =
        (!s.Proxypassword.isEmpty() || !g_keptPassword.isEmpty()) && SecretStore()->store(s.Proxypassword);
    g_keptPassword = s.Proxypassword;
    ini.writeString(kSettings, QStringLiteral("Proxypassword"),
                    inStore ? QString() : EncodeBase64(ScramblePassword(s.Proxypassword.toUtf8())));
    ini.writeInteger(kSettings, QStringLiteral("Channels"), s.Channels);
    ini.writeInteger(kSettings, QStringLiteral("Timeout"), s.Timeout);
    ini.writeInteger(kSettings, QStringLiteral("MaxTimeouts"), s.MaxTimeouts);
    ini.writeString(kSettings, QStringLiteral("Browserpath"), s.Browserpath);
    ini.writeInteger(kSettings, QStringLiteral("LastProject"), s.LastProject);
    ini.writeBool(kSettings, QStringLiteral("FastSubmission"), s.FastSubmission);
    ini.writeBool(kSettings, QStringLiteral("SaveHTML"), s.SaveHTML);
    ini.writeBool(kSettings, QStringLiteral("NoReceiveLoop"), s.NoReceiveLoop);
    ini.writeBool(kSettings, QStringLiteral("RandomAgent"), s.RandomAgent);

    if (s.RandomAgent) s.Agent.clear();
    ini.writeString(kSettings, QStringLiteral("Agent"), s.Agent);

    writeList(ini, kEMails, QStringLiteral("eMail"), eMails);
    writeList(ini, kESelMails, QStringLiteral("eSelMail"), eSelMails);
    writeList(ini, kAgents, QStringLiteral("Agent"), Agents);

    ini.deleteKey(kSettings, QStringLiteral("AntiSpamMail"));

    ini.writeString(kSettings, QStringLiteral("LiftoriaPath"), s.LiftoriaPath);
    ini.writeBool(kSettings, QStringLiteral("FirstPreference"), s.FirstPreference);

    ini.eraseSection(kHistory);
    ini.writeInteger(kHistory, QStringLiteral("Count"), int(History.size()));
    for (int i = 0; i < History.size() && i < kMaxHistory; ++i) {
      const QString& entry = History[i];
      // A bare name (no project matched it) is written empty and so dropped.
      ini.writeString(kHistory, QString::number(i + 1),
                      HistoryIdPart(entry) < 0 ? QString() : HistoryNamePart(entry));
    }

    ini.writeString(kCodeService, QStringLiteral("User"), CodeServiceUser);
    ini.writeString(kCodeService, QStringLiteral("Referer"), CodeServiceReferer);
    ini.endUpdate();
  } catch (...) {
    // Writing the settings never troubles the user.
  }
}
