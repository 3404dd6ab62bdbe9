#include "HtmlHelpAPI.h"

#include <QDir>
#include <QFileInfo>

#include "DesktopShell.h"
#include "DialogService.h"
#include "HptMod.h"

namespace {

QString& helpFileSlot() {
  static QString file;
  return file;
}

// The folder that holds the help's pages, with a trailing '/'.
QString pagesFolder() {
  const QFileInfo info(HelpFile());
  return info.absolutePath() + u'/' + info.completeBaseName() + u'/';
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

// Opens a page inside the pages folder; false when there is no such folder.
bool openPage(const QString& page) {
  const QString folder = pagesFolder();
  if (HelpFile().isEmpty() || !QFileInfo(folder).isDir()) return false;
  const QString path = QDir::cleanPath(folder + page);
  const QFileInfo info(path);
  // A page path never leads out of the help.
  if (!path.startsWith(QDir::cleanPath(folder) + u'/') || !info.isFile()) {
    missing("HtmlHelpAPI2", QStringLiteral("Die Hilfeseite wurde nicht gefunden:"),
            QDir::toNativeSeparators(path));
    return true;
  }
  DesktopShell::launch(info.absoluteFilePath());
  return true;
}

void showStartPage() {
  if (openPage(QStringLiteral("index.html"))) return;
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

void ShowHelp() {
  showStartPage();
}

void ShowHelpTopic(const QString& Topic) {
  QString page = Topic;
  page.replace(u'\\', u'/');
  if (openPage(page)) return;
  // Without pages only the help file as a whole can be shown.
  showStartPage();
}

void ShowHelpContents() {
  showStartPage();
}
