#pragma once

// ScreenSaver: the switch that holds the system's screen saver back during a
// submission run and lets it start again afterwards.

#include <QDBusConnection>
#include <QObject>
#include <QString>

// The system's screen-saver switch. A submission run holds the screen saver
// back while it runs and allows it again when it ends; the user's own
// settings are never changed. Setting the state it already has changes
// nothing, so allowing twice is harmless.
class TScreenSaverSwitch {
 public:
  virtual ~TScreenSaverSwitch() = default;
  // True: the screen saver may start; false: it is held back.
  virtual void SetActive(bool active) = 0;
  virtual bool Active() const = 0;
};

// The desktop's inhibit over D-Bus ("org.freedesktop.ScreenSaver" on the
// session bus). Holding back asks the desktop for an inhibit and keeps its
// cookie; allowing hands the cookie back. Where no bus or no screen saver
// answers, the switch only keeps its state. Nothing waits for the desktop:
// the calls are asynchronous.
class TDBusScreenSaver : public QObject, public TScreenSaverSwitch {
  Q_OBJECT
 public:
  explicit TDBusScreenSaver(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
  // Hands back an inhibit it holds.
  ~TDBusScreenSaver() override;

  void SetActive(bool active) override;
  bool Active() const override { return m_active; }
  // Whether the desktop granted an inhibit that is held right now.
  bool Inhibited() const { return m_cookie != 0; }
  // Whether an inhibit request still waits for the desktop's answer.
  bool Pending() const { return m_pending; }

  static const QString Service;    // "org.freedesktop.ScreenSaver"
  static const QString Path;       // "/org/freedesktop/ScreenSaver"
  static const QString Interface;  // "org.freedesktop.ScreenSaver"

 private:
  void release();

  QDBusConnection m_bus;
  bool m_active = true;
  bool m_pending = false;  // an inhibit request waits for its answer
  uint m_cookie = 0;
};

// The switch of the running program (the desktop's unless one was set).
TScreenSaverSwitch& ScreenSaver();
// Tests put a switch of their own in; nullptr restores the desktop's.
void SetScreenSaver(TScreenSaverSwitch* screenSaver);
