#include "HtmlHelpAPI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>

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

// The windows name their help buttons in three ways.
bool isHelpButton(const QAbstractButton* b) {
  const QString name = b->objectName();
  return (name == u"btnHelp" || name == u"ButtonHelp" || name == u"BitBtn1") && b->text().contains(u"Hilfe");
}

// The help button F1 presses in window: a visible, enabled help button of
// the window itself; null when it has none.
QAbstractButton* helpButtonOf(QWidget* window) {
  const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
  for (QAbstractButton* b : buttons)
    if (isHelpButton(b) && b->window() == window && b->isVisible() && b->isEnabled()) return b;
  return nullptr;
}

// F1 in a window with a help button presses that button, so that the key
// opens the same section as the button.
class HelpKey : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::ShortcutOverride) || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    QAbstractButton* button = helpButtonOf(window);
    if (!button) return false;
    if (!press) {
      // A window beside the main window that is not modal (the editor's tool
      // window) would hand F1 to the main window's menu command, the
      // manual's start: it keeps the key for its own button. The main
      // window itself keeps its menu's F1.
      if (!window->parentWidget()) return false;
      event->accept();
      return true;
    }
    button->click();
    return true;
  }
};

void installHelpKey() {
  static QPointer<HelpKey> filter;
  if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  filter = new HelpKey;
  filter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace

void SetHelpFile(const QString& fileName) {
  helpFileSlot() = fileName;
  installHelpKey();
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
