#include "HtmlHelpAPI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DesktopShell.h"
#include "DialogService.h"
#include "HelpWindow.h"
#include "HptMod.h"

namespace {

QString& helpFileSlot() {
  static QString file;
  return file;
}

void missing(const char* key, const QString& def, const QString& what) {
  const QString message = THptDM::runtimeText(QStringLiteral("frmMain"), QString::fromLatin1(key),
                                              QStringLiteral("RTMsgDlg"), def);
  MessageDlg(message + QStringLiteral("\r\n") + what, MsgType::Error, MsgButton::OK);
}

void helpFileMissing() {
  missing("HtmlHelpAPI1", QStringLiteral("Die Hilfedatei wurde nicht gefunden:"),
          QDir::toNativeSeparators(HelpFile()));
}

// Opens the manual at anchor (empty: its start); false when there is no
// manual.
bool openManual(const QString& anchor) {
  const QString manual = HelpManualFile();
  if (manual.isEmpty() || !QFileInfo(manual).isFile()) return false;
  QFile f(manual);
  if (!f.open(QIODevice::ReadOnly)) return false;
  if (!anchor.isEmpty() && !HelpManualAnchors(QString::fromUtf8(f.readAll())).contains(anchor)) {
    missing("HtmlHelpAPI2", QStringLiteral("Die Hilfeseite wurde nicht gefunden:"),
            QDir::toNativeSeparators(manual) + u'#' + anchor);
    return true;
  }
  return THelpWindow::showManual(manual, anchor);
}

void showStartPage() {
  if (openManual({})) return;
  if (!HelpFile().isEmpty() && QFileInfo(HelpFile()).isFile()) {
    DesktopShell::launch(QFileInfo(HelpFile()).absoluteFilePath());
    return;
  }
  helpFileMissing();
}

}  // namespace

void SetHelpFile(const QString& fileName) {
  helpFileSlot() = fileName;
}

QString HelpFile() {
  return helpFileSlot();
}

QString HelpManualFile() {
  if (HelpFile().isEmpty()) return {};
  const QFileInfo info(HelpFile());
  return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral("/index.html");
}

QString HelpAnchor(const QString& Topic) {
  QString page = Topic;
  page.replace(u'\\', u'/');
  return QFileInfo(page).completeBaseName();
}

void ShowHelp() {
  showStartPage();
}

void ShowHelpTopic(const QString& Topic) {
  const QString anchor = HelpAnchor(Topic);
  if (!anchor.isEmpty() && openManual(anchor)) return;
  // Without the manual only the help file as a whole can be shown.
  showStartPage();
}

void ShowHelpContents() {
  showStartPage();
}
