/*
 * Holds the desktop's screen saver back through the freedesktop D-Bus inhibit calls and picks the
 * switch that the program uses. SetActive(false) sends an asynchronous Inhibit and keeps the
 * cookie that comes back. SetActive(true) and the destructor hand a held cookie back through
 * release(). Because an answer can arrive after the state has flipped back, the reply handler
 * checks m_active and returns an unwanted cookie at once.
 */
#include "ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

const QString TDBusScreenSaver::Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString TDBusScreenSaver::Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString TDBusScreenSaver::Interface = QStringLiteral("org.freedesktop.ScreenSaver");

namespace {

// Builds the UnInhibit call for one cookie; it is sent without waiting for any reply.
QDBusMessage unInhibit(uint cookie) {
  QDBusMessage m = QDBusMessage::createMethodCall(TDBusScreenSaver::Service, TDBusScreenSaver::Path,
                                                  TDBusScreenSaver::Interface, QStringLiteral("UnInhibit"));
  m << cookie;
  return m;
}

}  // namespace

TDBusScreenSaver::TDBusScreenSaver(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {}

TDBusScreenSaver::~TDBusScreenSaver() {
  release();
}

void TDBusScreenSaver::release() {
  // A cookie of 0 means nothing is held, so a second release, or a release after an inhibit that
  // was never granted, does nothing.
  if (m_cookie == 0) return;
  if (m_bus.isConnected()) m_bus.send(unInhibit(m_cookie));
  m_cookie = 0;
}

void TDBusScreenSaver::SetActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  if (active) {
    // A request still on its way is handed back when its answer comes.
    release();
    return;
  }
  // Only one request at a time: while an answer is pending or a cookie is held, no second Inhibit
  // is sent. Without a bus, only the state is recorded.
  if (m_pending || m_cookie != 0 || !m_bus.isConnected()) return;
  QDBusMessage m = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
  const QString app = QCoreApplication::applicationName();
  m << (app.isEmpty() ? QStringLiteral("Nuvasto") : app) << QStringLiteral("Eintragsvorgang");
  m_pending = true;
  // The call gives up after 5000 ms; a timeout arrives as an error reply and leaves no cookie.
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(m, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    m_pending = false;
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) return;  // no screen saver answers: nothing to hold
    const uint cookie = reply.value();
    if (m_active) {
      // Allowed again while the request was on its way.
      if (m_bus.isConnected()) m_bus.send(unInhibit(cookie));
      return;
    }
    m_cookie = cookie;
  });
}

namespace {
TScreenSaverSwitch* g_override = nullptr;
}  // namespace

TScreenSaverSwitch& ScreenSaver() {
  if (g_override) return *g_override;
  // The desktop's switch lives with the application.
  static QPointer<TDBusScreenSaver> desktop;
  // QPointer becomes null if the application object has deleted the switch, so a later call makes
  // a new one.
  if (!desktop) desktop = new TDBusScreenSaver(QDBusConnection::sessionBus(), QCoreApplication::instance());
  return *desktop;
}

void SetScreenSaver(TScreenSaverSwitch* screenSaver) {
  g_override = screenSaver;
}
