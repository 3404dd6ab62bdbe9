#include "MainUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "HptMod.h"

namespace nuvamain {

namespace {
QString g_helpFile;
QPointer<QWidget> g_mainForm;
}  // namespace

QString ProgramTitle() {
  return QString::fromUtf8("Nuvasto®2.1");
}

void TranslateWindow(QObject* window) {
  if (!HptDM || !window) return;
  HptDM->TranslateComponent(window, window);
  const QList<QObject*> parts = window->findChildren<QObject*>();
  for (QObject* c : parts) HptDM->TranslateComponent(window, c);
}

QString LngText(const QString& owner, const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(owner, key, kind, def);
}

QString FillText(const QString& text, const QStringList& values) {
  QString out;
  int next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'%' && i + 1 < text.size() && (text[i + 1] == u's' || text[i + 1] == u'd') &&
        next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

QString OwnFileVersion() {
  // The build writes the project's version into the program; a missing
  // fourth number counts as 0.
  QStringList parts = QStringLiteral(NUVA_PROGRAM_VERSION).split(u'.');
  while (parts.size() < 4) parts << QStringLiteral("0");
  return parts.mid(0, 4).join(u'.');
}

// The browser control is part of the program (Qt WebEngine); nothing to test.
std::function<bool()> HasBrowserControl = [] { return true; };

std::function<void(const QString&)> OpenDocument = [](const QString& target) {
  const QUrl url(target);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    QDesktopServices::openUrl(url);
    return;
  }
  if (QFileInfo::exists(target)) QDesktopServices::openUrl(QUrl::fromLocalFile(target));
};

void SetHelpFile(const QString& fileName) {
  g_helpFile = fileName;
}
QString HelpFile() {
  return g_helpFile;
}

// The help files are opened with the desktop's viewer; it cannot jump to a
// topic inside them, so every help command opens the whole file.
void ShowHelp() {
  OpenDocument(g_helpFile);
}
void ShowHelpTopic(const QString&) {
  OpenDocument(g_helpFile);
}
void ShowHelpContents() {
  OpenDocument(g_helpFile);
}

QString HomepageUrl() {
  return QStringLiteral("https://www.nuvasto.invalid/");
}

void SetMainForm(QWidget* mainForm) {
  g_mainForm = mainForm;
}
QWidget* MainForm() {
  return g_mainForm;
}

void CenterOnMainForm(QWidget* form) {
  QWidget* main = g_mainForm;
  if (!form || !main) return;
  const QRect m = main->frameGeometry();
  // Integer division toward zero, as the original did it.
  form->move(m.left() + (m.width() - form->width()) / 2, m.top() + (m.height() - form->height()) / 2);
}

}  // namespace nuvamain
