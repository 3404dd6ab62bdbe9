#pragma once

// SaveSettings: the main program's user settings (proxy, channels, time-outs,
// sender addresses, project history), read from and written to the settings
// file "Nuvasto.ini", with the safe keeping of the proxy password.

#include <QString>
#include <QStringList>

// The program file of the external web browser as the settings hold it: a
// value of its own, or the desktop's default browser. Asking the desktop
// starts helper programs that take about a second, so the default is asked
// for only when the value is first read, and then kept for the run.
class TBrowserPath {
 public:
  TBrowserPath() = default;
  TBrowserPath(const QString& path) : m_path(path) {}
  TBrowserPath(const char* path) : m_path(QString::fromUtf8(path)) {}
  TBrowserPath& operator=(const QString& path) {
    m_path = path;
    m_known = true;
    return *this;
  }
  TBrowserPath& operator=(const char* path) { return *this = QString::fromUtf8(path); }

  // The value; the first read of a desktop default asks the desktop.
  const QString& value() const;
  operator const QString&() const { return value(); }
  // From now on the value is the desktop's default browser.
  void useDesktopDefault() {
    m_path.clear();
    m_known = false;
  }
  // False while a desktop default has not been asked for yet.
  bool known() const { return m_known; }

  friend bool operator==(const TBrowserPath& a, const TBrowserPath& b) { return a.value() == b.value(); }
  friend bool operator==(const TBrowserPath& a, const QString& b) { return a.value() == b; }
  friend bool operator==(const QString& a, const TBrowserPath& b) { return a == b.value(); }

 private:
  mutable QString m_path;
  mutable bool m_known = true;
};

// The user settings of the main program: process-wide values loaded from
// [Settings] and the list sections of "Nuvasto.ini" and written back.
struct TProgramSettings {
  bool DontShowAgain = false;
  bool NoReceiveLoop = false;
  QString Proxy;
  QString Proxyport;
  QString Proxyusername;
  QString Proxypassword;  // plain in memory, scrambled in the file
  QString Agent = QStringLiteral("Mozilla/5.0 (Windows; N; Win98; en-US; m14) Netscape6/6.0b1)");
  bool RandomAgent = false;
  bool FastSubmission = false;
  bool CreateReports = true;
  bool Sound = false;
  int Channels = 21;
  int Timeout = 50;
  int MaxTimeouts = 2;
  int LastProject = 1;
  TBrowserPath Browserpath;
  bool SaveHTML = true;
  bool Pictures = true;
  bool FirstPreference = false;
  QString LiftoriaPath;
};

extern TProgramSettings ProgramSettings;

// The ranges of the numbers the preferences dialog edits; LoadSettings holds
// hand-edited values to them.
inline constexpr int kMinChannels = 1;
inline constexpr int kMaxChannels = 21;
inline constexpr int kMinTimeout = 10;  // seconds
inline constexpr int kMaxTimeout = 240;
inline constexpr int kMinMaxTimeouts = 1;
inline constexpr int kMaxMaxTimeouts = 5;

// The user name that the code service of special engines expects; kept in
// the settings file as [CodeService] User (no dialog edits it).
extern QString CodeServiceUser;
// The referrer sent with a code-service submission whose code page names
// none: the add-URL page of an outside search engine, kept as [CodeService]
// Referer (empty: no referrer is sent).
extern QString CodeServiceReferer;

// Entries of the project history are "name=id" in memory; the id is the
// number after the last "=" (a name may hold "=" itself). An entry without
// an id (a bare name read from the file that no project matched) has the
// whole entry as its name and the id -1.
QString HistoryNamePart(const QString& entry);
int HistoryIdPart(const QString& entry);

// The four global lists.
extern QStringList Agents;     // user agents, while RandomAgent is set
extern QStringList eMails;     // sender addresses
extern QStringList eSelMails;  // the ticked sender addresses
extern QStringList History;    // project history, entries "name=id", latest first

// Reads every variable and list from "Nuvasto.ini" of the program folder
// (missing keys give the defaults); the lists are refilled, not appended to.
void LoadSettings();
// Writes every variable and list back. Never raises; a failure leaves the
// file as far as it got. The file is kept readable by its owner only.
void StoreSettings();

// The program file of the desktop's default web browser (the handler of
// text/html as xdg-mime names it, read from its desktop file), or empty.
QString DefaultBrowserPath();
// The program part of a browser command: cut at the first "%", an opening
// double quote dropped and the text cut at the closing one, trailing blanks
// dropped.
QString BrowserCommandToPath(const QString& command);

// The program's own byte-wise stream cipher for the stored proxy password;
// both keep the length, and unscrambling inverts scrambling.
QByteArray ScramblePassword(const QByteArray& plain);
QByteArray UnscramblePassword(const QByteArray& scrambled);
// Standard Base64 without line breaks. The decoder takes groups of four
// characters and ignores a shorter trailing group; a character outside the
// alphabet counts as 0.
QString EncodeBase64(const QByteArray& data);
QByteArray DecodeBase64(const QString& text);

// The desktop's secret store for the proxy password. Where none answers the
// password is kept scrambled in the settings file.
class TSecretStore {
 public:
  virtual ~TSecretStore() = default;
  // Keeps the secret (an empty one removes it). False when no store answered.
  virtual bool store(const QString& secret) = 0;
  // True with the secret when the store answered and holds one.
  virtual bool lookup(QString& secret) = 0;
};

// The store used by LoadSettings and StoreSettings; nullptr restores the
// default, which goes through "secret-tool" on the session bus and answers
// only where a session bus is announced.
void SetSecretStore(TSecretStore* store);
TSecretStore* SecretStore();
