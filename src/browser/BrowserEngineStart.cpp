#include "BrowserEngineStart.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>

#include "MiscNuvaUtils.h"

#include <unistd.h>

// The one place that sets the application-wide shared context, which
// QOpenGLContext::globalShareContext() answers. Qt has no public setter:
// both public ways to the context (Qt::AA_ShareOpenGLContexts, read by Qt's
// GUI library, and the browser engine's own start routine, which
// QtWebEngineQuick::initialize() only registers earlier) make it while the
// application object is constructed, about a second of the program's start under a
// software OpenGL. Both leave a context that is in place already alone.
//
// The setter is exported by Qt's GUI library and declared only in its
// private headers; it is declared inside this function only, which stands
// outside the unnamed namespace so that the declaration names Qt's symbol.
// Checked with Qt 6.4.2 (Debian's 6.4.2+dfsg packages of
// qtbase and qtwebengine). tst_browserenginestart fails when a Qt version
// no longer leaves a context placed here alone or no longer answers it.
static void placeGlobalShareContext(QOpenGLContext* context) {
  extern Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext * context);
  qt_gl_set_global_share_context(context);
}

namespace {

QOpenGLContext* deferredContext = nullptr;
bool deferredMade = false;

void dropDeferredContext() {
  if (!deferredContext) return;
  if (QOpenGLContext::globalShareContext() == deferredContext) placeGlobalShareContext(nullptr);
  delete deferredContext;
  deferredContext = nullptr;
  deferredMade = false;
}

// The program links the engine: the routines every window shares ask it
// whether there is a browser (this unit is linked wherever a browser
// profile is made).
const bool engineRegistered = [] {
  SetBrowserEngineVersion(&BrowserEngineStart::EngineVersion);
  return true;
}();

}  // namespace

namespace {

const char kSandboxSwitch[] = "QTWEBENGINE_DISABLE_SANDBOX";

// Whether the engine's helper program is where the engine looks for it:
// the path the environment names, else among Qt's helper programs, else
// beside the program.
bool helperFound() {
  const QString name = QStringLiteral("QtWebEngineProcess");
  QStringList places;
  const QString named = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (!named.isEmpty()) {
    places << named;
  } else {
    places << QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/' + name;
    if (QCoreApplication::instance()) places << QCoreApplication::applicationDirPath() + u'/' + name;
  }
  for (const QString& place : places) {
    const QFileInfo helper(place);
    if (helper.isFile() && helper.isExecutable()) return true;
  }
  return false;
}

// The engine runs without its sandbox: the variable, or the switch among
// the flags the environment hands it.
bool sandboxOff() {
  if (qEnvironmentVariableIsSet(kSandboxSwitch)) return true;
  return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
      .split(u' ', Qt::SkipEmptyParts)
      .contains(QStringLiteral("--no-sandbox"));
}

}  // namespace

QString BrowserEngineStart::EngineVersion() {
  // A version only where the engine can start: the program's routines take
  // an empty one as "no browser" and make no browser view.
  return StartRefusal().isEmpty() ? QString::fromLatin1(qWebEngineVersion()) : QString();
}

void BrowserEngineStart::PrepareSandbox() {
  if (::geteuid() != 0 || sandboxOff()) return;
  qputenv(kSandboxSwitch, "1");
}

QString BrowserEngineStart::StartRefusal() {
  if (!helperFound())
    return QString::fromUtf8(
        "Das Hilfsprogramm des Browsers (QtWebEngineProcess) wurde nicht gefunden; ohne es kann der "
        "Browser nicht starten.");
  if (::geteuid() == 0 && !sandboxOff())
    return QString::fromUtf8(
        "Unter dem Benutzer root startet der Browser nur ohne seine Sandbox "
        "(Umgebungsvariable QTWEBENGINE_DISABLE_SANDBOX), und die ist nicht gesetzt.");
  return {};
}

void BrowserEngineStart::DeferSharedContext() {
  // Placed before the application object exists, so that neither of the
  // start routines that run while it is constructed finds the place empty,
  // whatever order they run in. Too late once the application exists.
  if (QCoreApplication::instance() || QOpenGLContext::globalShareContext()) return;
  deferredContext = new QOpenGLContext;
  deferredMade = false;
  placeGlobalShareContext(deferredContext);
  // Runs while the application object is destroyed, before the platform
  // layer the context was made on goes.
  qAddPostRoutine(dropDeferredContext);
}

bool BrowserEngineStart::Pending() {
  return deferredContext && !deferredMade && QOpenGLContext::globalShareContext() == deferredContext;
}

void BrowserEngineStart::Ensure() {
  // The engine starts with the first profile, which is made after this.
  PrepareSandbox();
  if (!Pending()) return;
  deferredMade = true;
  // Made before any screen existed, the context has none yet.
  deferredContext->setScreen(QGuiApplication::primaryScreen());
  deferredContext->setFormat(QSurfaceFormat::defaultFormat());
  deferredContext->create();
}
