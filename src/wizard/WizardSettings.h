#pragma once

// WizardSettings: the meta-tag wizard's start mode and settings (proxy and
// time-out of web requests), read from and written to its "Tagsmith.ini" or
// taken from the main program's "Nuvasto.ini".

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace Tagsmith {

// How the wizard was started, by its first argument (compared exactly).
enum class TStartMode {
  Plain,     // no argument
  Nuva2000,  // "Nuva2000": started by the main program with its program folder
  Nuvasto,   // "Nuvasto": the older predecessor's settings and project files
  Other,     // any other first argument
};

TStartMode StartModeOf(const QStringList& arguments);  // arguments without the program

// The wizard's settings: proxy for the web source and the time-out of a web
// request. The password is plain text in memory.
struct TWizardSettings {
  QString proxy;
  QString proxyPort = QStringLiteral("8080");
  QString proxyUser;
  QString proxyPassword;
  int timeout = 60;
  bool operator==(const TWizardSettings&) const = default;
};

// The wizard's own byte-wise stream cipher for the stored proxy password.
// Both keep the length; unscrambling inverts scrambling.
QByteArray ScramblePassword(QByteArrayView plain);
QByteArray UnscramblePassword(QByteArrayView scrambled);

// The scrambled bytes as an ini value that every byte survives: printable
// ASCII but "%" stands as it is, every other byte as "%" and two hex digits.
QString IniSafeBytes(QByteArrayView bytes);
QByteArray BytesFromIniSafe(const QString& text);

// Password text to the bytes that get scrambled (UTF-8) and back (UTF-8 when
// the bytes are valid UTF-8, else code page 1252 as older files hold it).
QByteArray PasswordBytes(const QString& password);
QString PasswordText(const QByteArray& bytes);

// The predecessor program's settings key in the registry (current user,
// "Software\Veltro\Nuvasto2000\Settings"). This platform has no registry and
// no predecessor: the key cannot be opened unless a test fills it.
namespace PredecessorRegistry {
using Values = QMap<QString, QString>;  // value names compared without regard to case
// std::nullopt: the key cannot be opened.
void SetKey(std::optional<Values> values);
std::optional<Values> OpenKey();
}  // namespace PredecessorRegistry

// "Tagsmith.ini" [options]: defaults for what it lacks.
TWizardSettings ReadTagsmithIni(const QString& fileName);
// The registry key: defaults for missing values; an unopened key leaves every
// value empty and the time-out 0.
TWizardSettings ReadRegistrySettings();
// "Nuvasto.ini" [Einstellungen]; programPath gets [Nuva2000] ProgramPath.
TWizardSettings ReadNuvastoIni(const QString& fileName, QString* programPath);

// The settings of a start by the main program when the predecessor's key
// cannot be opened: each value from "Tagsmith.ini" [options] where it holds
// one, else the proxy, its port and the time-out of the main program's own
// "Nuvasto.ini" [Settings], else the defaults.
TWizardSettings ReadMainProgramSettings(const QString& tagsmithIni, const QString& nuvastoIni);

// Writes [options] (proxy, proxyport, proxyusername and proxypassword only
// when not empty, else their keys are removed; timeout) and [Nuva2000]
// ProgramPath (only when that folder exists). The file is left readable by
// its owner only. False when it could not be written.
bool WriteTagsmithIni(const QString& fileName, const TWizardSettings& settings, const QString& dataPath);
// As above, but only the values that differ from those read at the start
// (loaded) are written; the others stay in the file as the user left them,
// so values taken from elsewhere never replace ones the user set there.
bool WriteTagsmithIniChanges(const QString& fileName, const TWizardSettings& settings,
                             const TWizardSettings& loaded, const QString& dataPath);

// The address of the sibling product's home page, opened by the info box's
// picture: [Info] Homepage of "Tagsmith.ini".
QString ScorvelHomepage(const QString& tagsmithIni);

}  // namespace Tagsmith
