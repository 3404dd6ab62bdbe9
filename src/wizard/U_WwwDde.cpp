/*
 * Opens a web address in the browser program held in ServiceApplication, which the constructor
 * looks up as the handler of "html". OpenUrl checks that the program exists, normalizes the
 * address and rejects what isWebAddress refuses. It then starts the program detached with the
 * address as its one argument. Starts go through one process-wide starter shared by all instances:
 * SetStarter replaces it, and while it is empty QProcess::startDetached is used.
 */
#include "U_WwwDde.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "DialogService.h"
#include "HttpCli.h"
#include "SaveSettings.h"
#include "WaitCursor.h"

namespace Tagsmith {

namespace {

TWwwDde::Starter& starterSlot() {
  static TWwwDde::Starter s;
  return s;
}

bool start(const QString& program, const QStringList& arguments) {
  if (starterSlot()) return starterSlot()(program, arguments);
  return QProcess::startDetached(program, arguments);
}

}  // namespace

TWwwDde::TWwwDde(QObject* parent) : QObject(parent) {
  ServiceApplication = FindBrowserCommand(QStringLiteral("html"));
}

void TWwwDde::SetStarter(Starter starter) {
  starterSlot() = std::move(starter);
}

// Only "html" and "htm", in any case, are looked up; every other extension gives an empty string.
QString TWwwDde::FindBrowserCommand(const QString& extension) {
  const QString ext = extension.toLower();
  if (ext != QLatin1String("html") && ext != QLatin1String("htm")) return {};
  return DefaultBrowserPath();
}

// An absolute path must be an existing executable file, and a bare name must be found on the
// search path; otherwise an error box appears.
bool TWwwDde::ActivateBrowser() {
  WaitCursor wait;
  if (!ServiceApplication.isEmpty()) {
    const QFileInfo info(ServiceApplication);
    if (info.isAbsolute() ? info.isFile() && info.isExecutable()
                          : !QStandardPaths::findExecutable(ServiceApplication).isEmpty())
      return true;
  }
  DialogService::instance().showError(
      ServiceApplication + QStringLiteral(" wurde nicht gefunden. Bitte prüfen Sie den eingestellten "
                                          "Web-Browser."));
  return false;
}

bool TWwwDde::OpenUrl(const QString& url) {
  if (ServiceApplication.isEmpty()) return false;
  if (!ActivateBrowser()) return false;
  const QString address = NormalizeUrl(url);
  if (!isWebAddress(address) || !start(ServiceApplication, {address})) {
    DialogService::instance().showError(QStringLiteral("Der Link konnte nicht geöffnet werden"));
    return false;
  }
  return true;
}

QString TWwwDde::NormalizeUrl(const QString& url) {
  QString result = url;
  if (!url.contains(QLatin1String("http"))) {
    QString rest = url;
    QString scheme;
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0) {
      scheme = rest.left(colon + 1);
      rest.remove(0, colon + 1);
    }
    QString host;
    if (rest.startsWith(QLatin1String("//"))) {
      const qsizetype slash = rest.indexOf(u'/', 2);
      host = slash < 0 ? rest : rest.left(slash);
      rest.remove(0, host.size());
    }
    if (scheme.isEmpty()) scheme = QStringLiteral("http:");
    if (host.isEmpty()) host = QStringLiteral("///");
    result = scheme.toLower() + host + rest;
  }
  return result.replace(u'\\', u'/');
}

}  // namespace Tagsmith
