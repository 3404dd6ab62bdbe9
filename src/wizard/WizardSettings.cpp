/*
 * Reads and writes the wizard's proxy settings. Sources are its own ini file, a process-wide set
 * of predecessor registry values, or the other program's ini. The password is stored as UTF-8
 * bytes, scrambled, then written with %XX escapes in the own ini or held as Base64 in the other
 * ini; reading undoes these steps in reverse. SetKey fills the registry values and OpenKey hands
 * them out. Writing with loaded settings skips unchanged values.
 */
#include "WizardSettings.h"

#include <QFileInfo>
#include <QStringDecoder>

#include "Cp1252.h"
#include "IniFile.h"
#include "SaveSettings.h"

namespace Tagsmith {

namespace {

// The wizard's cipher constants (its own, not those of the main program).
constexpr quint16 kSeed = 0x5AC3;
constexpr quint16 kMultiplier = 0x6F1D;
constexpr quint16 kAddend = 0x2E47;

const QString kOptions = QStringLiteral("options");
const QString kNuva2000 = QStringLiteral("Nuva2000");
const QString kEinstellungen = QStringLiteral("Einstellungen");
const QString kDefaultPort = QStringLiteral("8080");
constexpr int kDefaultTimeout = 60;

std::optional<PredecessorRegistry::Values>& registryKey() {
  static std::optional<PredecessorRegistry::Values> key;
  return key;
}

}  // namespace

// Only the first argument counts, matched exactly and with case; any other first argument gives
// Other.
TStartMode StartModeOf(const QStringList& arguments) {
  if (arguments.isEmpty()) return TStartMode::Plain;
  if (arguments.first() == QLatin1String("Nuva2000")) return TStartMode::Nuva2000;
  if (arguments.first() == QLatin1String("Nuvasto")) return TStartMode::Nuvasto;
  return TStartMode::Other;
}

// Each output byte is the input byte XORed with the high byte of a 16-bit state, and the state
// then advances from that output byte. UnscramblePassword sees the same output bytes, so it
// rebuilds the same states. First step: the seed's high byte 0x5A turns 'A' (0x41) into 0x1B.
// Output length equals input length.
QByteArray ScramblePassword(QByteArrayView plain) {
  QByteArray out(plain.size(), Qt::Uninitialized);
  quint16 state = kSeed;
  for (qsizetype i = 0; i < plain.size(); ++i) {
    const auto b = static_cast<quint8>(static_cast<quint8>(plain[i]) ^ (state >> 8));
    out[i] = static_cast<char>(b);
    state = static_cast<quint16>((state + b) * kMultiplier + kAddend);
  }
  return out;
}

QByteArray UnscramblePassword(QByteArrayView scrambled) {
  QByteArray out(scrambled.size(), Qt::Uninitialized);
  quint16 state = kSeed;
  for (qsizetype i = 0; i < scrambled.size(); ++i) {
    const auto b = static_cast<quint8>(scrambled[i]);
    out[i] = static_cast<char>(b ^ (state >> 8));
    state = static_cast<quint16>((state + b) * kMultiplier + kAddend);
  }
  return out;
}

// Bytes 0x21 to 0x7E except '%' stay as characters; any other byte becomes %XX in upper-case hex,
// so a space gives "%20" and '%' gives "%25".
QString IniSafeBytes(QByteArrayView bytes) {
  QString out;
  for (const char c : bytes) {
    const auto b = static_cast<quint8>(c);
    if (b > 0x20 && b < 0x7F && b != '%')
      out += QChar(b);
    else
      out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

// A '%' followed by two hex digits, in either case, becomes that byte. Any other character,
// including a '%' without two hex digits after it, is converted through Cp1252 on its own.
QByteArray BytesFromIniSafe(const QString& text) {
  auto hex = [](QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return int(u - u'0');
    if (u >= u'A' && u <= u'F') return int(u - u'A' + 10);
    if (u >= u'a' && u <= u'f') return int(u - u'a' + 10);
    return -1;
  };
  QByteArray out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]);
      const int lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.append(static_cast<char>(hi << 4 | lo));
        i += 2;
        continue;
      }
    }
    out.append(Cp1252::fromUnicode(QString(text[i])));
  }
  return out;
}

QByteArray PasswordBytes(const QString& password) {
  return password.toUtf8();
}

// Bytes that are valid UTF-8 are read as such; otherwise the whole array is read as Cp1252, so a
// lone byte 0xE4 comes back as 'ä'.
QString PasswordText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return Cp1252::toUnicode(bytes);
}

namespace PredecessorRegistry {

void SetKey(std::optional<Values> values) {
  registryKey() = std::move(values);
}

std::optional<Values> OpenKey() {
  return registryKey();
}

}  // namespace PredecessorRegistry

TWizardSettings ReadTagsmithIni(const QString& fileName) {
  IniFile ini(fileName);
  TWizardSettings s;
  s.proxy = ini.readString(kOptions, QStringLiteral("proxy"), QString());
  s.proxyPort = ini.readString(kOptions, QStringLiteral("proxyport"), kDefaultPort);
  s.proxyUser = ini.readString(kOptions, QStringLiteral("proxyusername"), QString());
  const QString stored = ini.readString(kOptions, QStringLiteral("proxypassword"), QString());
  s.proxyPassword = PasswordText(Tagsmith::UnscramblePassword(BytesFromIniSafe(stored)));
  s.timeout = ini.readInteger(kOptions, QStringLiteral("timeout"), kDefaultTimeout);
  return s;
}

TWizardSettings ReadRegistrySettings() {
  const std::optional<PredecessorRegistry::Values> key = PredecessorRegistry::OpenKey();
  // Without registry values every text field is empty and the timeout is 0, not the default 60.
  if (!key) return {QString(), QString(), QString(), QString(), 0};
  // Names are matched without regard to case, and the first match in iteration order wins.
  auto value = [&](const char* name, const QString& def) {
    for (auto it = key->cbegin(); it != key->cend(); ++it)
      if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return it.value();
    return def;
  };
  TWizardSettings s;
  s.proxy = value("Proxy", QString());
  s.proxyPort = value("Proxyport", kDefaultPort);
  s.proxyUser = value("Proxyusername", QString());
  s.proxyPassword = value("Proxypassword", QString());
  bool ok = false;
  // A missing or non-numeric timeout, after trimming, falls back to 60; " 30 " gives 30.
  const int timeout = value("Timeout", QString()).trimmed().toInt(&ok);
  s.timeout = ok ? timeout : kDefaultTimeout;
  return s;
}

TWizardSettings ReadNuvastoIni(const QString& fileName, QString* programPath) {
  IniFile ini(fileName);
  TWizardSettings s;
  s.proxy = ini.readString(kEinstellungen, QStringLiteral("Proxy"), QString());
  s.proxyPort = ini.readString(kEinstellungen, QStringLiteral("Proxyport"), kDefaultPort);
  s.proxyUser = ini.readString(kEinstellungen, QStringLiteral("proxyUsername"), QString());
  const QString stored = ini.readString(kEinstellungen, QStringLiteral("proxypassword"), QString());
  s.proxyPassword = PasswordText(Tagsmith::UnscramblePassword(DecodeBase64(stored)));
  s.timeout = ini.readInteger(kEinstellungen, QStringLiteral("timeout"), kDefaultTimeout);
  if (programPath) *programPath = ini.readString(kNuva2000, QStringLiteral("ProgramPath"), QString());
  return s;
}

// Values from the other program's [Settings] section fill in only proxy, port and timeout, and
// only where the own ini lacks the key. A blank value there, or a timeout of 0 or less, changes
// nothing. User name and password always come from the own ini.
TWizardSettings ReadMainProgramSettings(const QString& tagsmithIni, const QString& nuvastoIni) {
  TWizardSettings s = ReadTagsmithIni(tagsmithIni);
  const IniFile own(tagsmithIni);
  const IniFile main(nuvastoIni);
  const QString settings = QStringLiteral("Settings");
  auto fromMain = [&](const char* ownKey, const char* mainKey, QString& value) {
    if (own.valueExists(kOptions, QLatin1String(ownKey))) return;
    const QString v = main.readString(settings, QLatin1String(mainKey), QString()).trimmed();
    if (!v.isEmpty()) value = v;
  };
  fromMain("proxy", "Proxy", s.proxy);
  fromMain("proxyport", "Proxyport", s.proxyPort);
  if (!own.valueExists(kOptions, QStringLiteral("timeout")) &&
      main.valueExists(settings, QStringLiteral("Timeout"))) {
    const int timeout = main.readInteger(settings, QStringLiteral("Timeout"), kDefaultTimeout);
    if (timeout > 0) s.timeout = timeout;
  }
  return s;
}

namespace {

// Writes the settings; with loaded, only the values that differ from it.
bool writeSettings(const QString& fileName, const TWizardSettings& s, const TWizardSettings* loaded,
                   const QString& dataPath) {
  IniFile ini(fileName);
  ini.setOwnerOnly(true);
  ini.beginUpdate();
  // An emptied user name or password removes its key, so the old one does
  // not come back.
  auto put = [&](const char* key, const QString& value, const QString& before, bool removeEmpty,
                 const QString& stored) {
    // With loaded settings an unchanged value is not written; the password is compared as plain
    // text, before scrambling.
    if (loaded && value == before) return;
    if (removeEmpty && value.isEmpty())
      ini.deleteKey(kOptions, QLatin1String(key));
    else
      ini.writeString(kOptions, QLatin1String(key), stored);
  };
  // Without loaded settings the early return in put never fires, so every key is written or
  // removed.
  const TWizardSettings none;
  const TWizardSettings& was = loaded ? *loaded : none;
  put("proxy", s.proxy, was.proxy, false, s.proxy);
  put("proxyport", s.proxyPort, was.proxyPort, false, s.proxyPort);
  put("proxyusername", s.proxyUser, was.proxyUser, true, s.proxyUser);
  put("proxypassword", s.proxyPassword, was.proxyPassword, true,
      IniSafeBytes(Tagsmith::ScramblePassword(PasswordBytes(s.proxyPassword))));
  // The program path is written only for an existing folder, whether or not anything else changed.
  if (!dataPath.isEmpty() && QFileInfo(dataPath).isDir())
    ini.writeString(kNuva2000, QStringLiteral("ProgramPath"), dataPath);
  if (!loaded || s.timeout != loaded->timeout)
    ini.writeInteger(kOptions, QStringLiteral("timeout"), s.timeout);
  // All writes are batched between beginUpdate and endUpdate, and endUpdate's result is returned.
  return ini.endUpdate();
}

}  // namespace

bool WriteTagsmithIniChanges(const QString& fileName, const TWizardSettings& s, const TWizardSettings& loaded,
                             const QString& dataPath) {
  return writeSettings(fileName, s, &loaded, dataPath);
}

bool WriteTagsmithIni(const QString& fileName, const TWizardSettings& s, const QString& dataPath) {
  return writeSettings(fileName, s, nullptr, dataPath);
}

// Falls back to a fixed address when [Info] Homepage is missing.
QString ScorvelHomepage(const QString& tagsmithIni) {
  return IniFile(tagsmithIni).readString(QStringLiteral("Info"), QStringLiteral("Homepage"),
                                         QStringLiteral("https://www.scorvel.invalid/"));
}

}  // namespace Tagsmith
