/*
 * Keeps process-wide slots (the main window, the browser probe and engine, the preferences runner)
 * as function-local statics: the setters fill them and every later call reads them. OpenDocument
 * first tests a target as a web or mail address, then as a local file that must resolve inside the
 * program folder, and otherwise shows a warning. The browser checks all read one version text,
 * from a test probe when one is set and otherwise from the registered engine, and compare only its
 * leading digit. EnsurePreferences asks once, runs the registered dialog, and stores the settings
 * only when that dialog reports OK.
 */
#include "MiscNuvaUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include "DesktopShell.h"
#include "DialogService.h"
#include "HptMod.h"
#include "NuvaError.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"

#ifndef NUVA_FILE_VERSION
// Used only when the build defines no version of its own.
#define NUVA_FILE_VERSION "0.0.0.0"
#endif

namespace {

// A QPointer turns null when the window is destroyed, so MainForm then falls back to the dialog
// service instead of returning a dangling pointer.
QPointer<QWidget>& mainFormSlot() {
  static QPointer<QWidget> form;
  return form;
}

std::function<QString()>& browserProbeSlot() {
  static std::function<QString()> probe;
  return probe;
}

std::function<QString()>& browserEngineSlot() {
  static std::function<QString()> engine;
  return engine;
}

PreferencesDialogRunner& preferencesSlot() {
  static PreferencesDialogRunner runner;
  return runner;
}

QString text(const char* key, const char* kind, const QString& def) {
  return THptDM::runtimeText(QStringLiteral("frmMain"), QString::fromLatin1(key), QString::fromLatin1(kind),
                             def);
}

// What the embedded browser is taken for: a control that paints forms and
// takes documents directly (version 5 rules hold, version 6 ones do not).
const QString kEmbeddedBrowserVersion = QStringLiteral("5.0");

// The engine linked into this program answers its version; without one
// there is no browser.
QString probeBrowserEngine() {
  // An engine that answers an empty text cannot start, so it counts as no browser: the result is
  // then "0", for which every HasIE check is false.
  const std::function<QString()>& engine = browserEngineSlot();
  if (engine && !engine().isEmpty()) return kEmbeddedBrowserVersion;
  return QStringLiteral("0");
}

int majorVersion(const QString& version) {
  const QString first = version.left(1);
  // QChar::isDigit also accepts digits of other scripts; the check for values above 127 keeps the
  // subtraction of '0' valid. An empty text throws as well. Example: "6.0" gives 6, "x5" throws.
  if (first.isEmpty() || !first[0].isDigit() || first[0].unicode() > 127)
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(first));
  return first[0].unicode() - '0';
}

// The local file a target names, or empty when it is no local file.
QString localPath(const QString& target) {
  // "file:" targets are decoded as URLs; anything else is read as a path.
  if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return QUrl(target).toLocalFile();
  QString path = ProgramFolder::nativePath(target);
  if (path.isEmpty()) return {};
  // The program folder is prefixed without adding a separator, so this relies on
  // ProgramFolder::path() ending in a delimiter.
  if (QDir::isRelativePath(path)) path = ProgramFolder::path() + path;
  return path;
}

bool isWebOrMailAddress(const QString& target) {
  const QUrl url(target, QUrl::TolerantMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A mailto needs an address and http or https a host; any other scheme, "file:" included, is not
  // an address here and falls through to the local-path test.
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  return false;
}

// A mail address for the desktop's mail program: the address, subject and
// body only. Other parameters ("attach=", "cc=" ...) that data could carry
// never reach the mail program.
QString plainMailAddress(const QString& target) {
  const QUrl url(target, QUrl::TolerantMode);
  QUrlQuery kept;
  const QUrlQuery query(url);
  // Keys compare lower-cased and only the first subject and the first body are kept. Example:
  // "mailto:a@b?Subject=x&attach=f&subject=y" becomes "mailto:a@b?subject=x".
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    const QString k = key.toLower();
    // Each value's own % and & are escaped first, so QUrlQuery keeps them as literal text instead
    // of reading an escape or a separator.
    if ((k == QLatin1String("subject") || k == QLatin1String("body")) && !kept.hasQueryItem(k))
      kept.addQueryItem(
          k, QString(value).replace(u'%', QLatin1String("%25")).replace(u'&', QLatin1String("%26")));
  }
  QUrl out;
  out.setScheme(QStringLiteral("mailto"));
  out.setPath(url.path(QUrl::FullyDecoded));
  if (!kept.isEmpty()) out.setQuery(kept);
  return out.toString(QUrl::FullyEncoded);
}

bool isInsideProgramFolder(const QString& path) {
  // canonicalFilePath is empty for a path that does not exist, so missing files are refused. Links
  // are resolved before the comparison.
  const QString real = QFileInfo(path).canonicalFilePath();
  const QString folder = QFileInfo(ProgramFolder::path()).canonicalFilePath();
  if (real.isEmpty() || folder.isEmpty()) return false;
  // Comparing against folder + '/' keeps a sibling such as "/prog2" from matching the folder
  // "/prog".
  return real == folder || real.startsWith(folder + u'/');
}

}  // namespace

void SetMainForm(QWidget* form) {
  mainFormSlot() = form;
}

QWidget* MainForm() {
  if (mainFormSlot()) return mainFormSlot();
  return DialogService::instance().parentWindow();
}

bool AskProjectName(QString& Name) {
  QString answer = Name;
  // answer carries over between rounds, so a blank reply brings the prompt back with that same
  // text; only Cancel leaves the loop early.
  do {
    const QString title = text("MiscNuvaUtils1", "RTTitle", QStringLiteral("Neues Projekt"));
    const QString prompt = text("MiscNuvaUtils2", "RTCaption", QStringLiteral("Projektname: "));
    if (!DialogService::instance().inputQuery(title, prompt, answer)) return false;
  } while (answer.trimmed().isEmpty());
  // Name gets the untrimmed answer.
  Name = answer;
  return true;
}

void CenterOnMainForm(QWidget* Form) {
  QWidget* main = MainForm();
  if (!Form || !main) return;
  const QRect m = main->frameGeometry();
  // Example: main window at (100,50), 800x600, form 1000x400: x = 100 + (-200)/2 = 0, y = 50 +
  // 200/2 = 150.
  const QRect f = Form->frameGeometry();
  // Integer division truncating toward zero, as the position rule has it.
  Form->move(m.left() + (m.width() - f.width()) / 2, m.top() + (m.height() - f.height()) / 2);
}

bool OpenDocument(const QString& Target) {
  if (isWebOrMailAddress(Target)) {
    // The scheme is compared case-insensitively, so "MAILTO:" is also reduced to address, subject
    // and body.
    if (QUrl(Target, QUrl::TolerantMode).scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
      return DesktopShell::launch(plainMailAddress(Target));
    return DesktopShell::launch(Target);
  }
  const QString path = localPath(Target);
  // The canonical path is what gets launched, so the file opened is the one whose location was
  // just checked.
  if (!path.isEmpty() && isInsideProgramFolder(path))
    return DesktopShell::launch(QFileInfo(path).canonicalFilePath());
  MessageDlg(text("MiscNuvaUtils5", "RTMsgDlg",
                  QStringLiteral("Dieses Dokument wird nicht geöffnet. Geöffnet werden nur Internet- und "
                                 "eMail-Adressen und Dateien im Programmordner:")) +
                 QStringLiteral("\r\n") + Target,
             MsgType::Warning, MsgButton::OK);
  return false;
}

QString BrowserVersionText() {
  // A probe set by a test overrides the engine.
  if (browserProbeSlot()) return browserProbeSlot()();
  return probeBrowserEngine();
}

void SetBrowserVersionProbe(std::function<QString()> probe) {
  browserProbeSlot() = std::move(probe);
}

void SetBrowserEngineVersion(std::function<QString()> version) {
  browserEngineSlot() = std::move(version);
}

// Example: "5.0" gives major 5, so HasIE4 and HasIE5 are true; "0" makes both false.
bool HasIE4(const QString& version) {
  return majorVersion(version) > 3;
}

bool HasIE5(const QString& version) {
  return majorVersion(version) > 4;
}

// Any '1' in the text counts: "6.01" is true, "6.0" false, and "5.1" fails the major test.
bool HasIE6SP1(const QString& version) {
  return majorVersion(version) >= 6 && version.contains(u'1');
}

bool HasIE4() {
  return HasIE4(BrowserVersionText());
}

bool HasIE5() {
  return HasIE5(BrowserVersionText());
}

bool HasIE6SP1() {
  return HasIE6SP1(BrowserVersionText());
}

void SetPreferencesDialogRunner(PreferencesDialogRunner runner) {
  preferencesSlot() = std::move(runner);
}

bool EnsurePreferences() {
  // Preferences already made are never asked for again.
  if (ProgramSettings.FirstPreference) return true;
  const ModalResult answer = MessageDlg(
      text("MiscNuvaUtils3", "RTMsgDlg",
           QStringLiteral(
               "Sie haben noch keine Programm-Einstellungen vorgenommen. Ohne korrekte Einstellungen "
               "können Sie eventuell keine Internet-Verbindung herstellen.\r\nMöchten Sie die "
               "Einstellungen jetzt vornehmen?")),
      MsgType::Warning, MsgButton::Yes | MsgButton::Cancel);
  // Only Cancel stops here; Yes goes on to the dialog.
  if (answer == ModalResult::Cancel) return false;
  // With no runner registered the result is false, as if the dialog had been cancelled.
  const bool ok = preferencesSlot() && preferencesSlot()(MainForm());
  // Settings are stored only after the dialog reports OK.
  if (ok) StoreSettings();
  return ok;
}

QString OwnFileVersion() {
  return QStringLiteral(NUVA_FILE_VERSION);
}
