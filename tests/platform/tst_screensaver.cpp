// The screen-saver switch against a screen saver of our own on a private
// D-Bus session bus: inhibit and its release, repeated switching, answers
// that come late, no screen saver, no bus.

#include <QDBusConnection>
#include <QProcess>
#include <QtTest>

#include "ScreenSaver.h"

// Plays the desktop's screen saver service.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  QStringList calls;
  uint next = 41;

 public slots:
  Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason) {
    calls << QStringLiteral("Inhibit %1 %2").arg(application, reason);
    return ++next;
  }
  Q_SCRIPTABLE void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// A session bus of the test's own.
class PrivateBus {
 public:
  PrivateBus() {
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) return;
    QElapsedTimer t;
    t.start();
    while (!m_daemon.canReadLine() && t.elapsed() < 10000) m_daemon.waitForReadyRead(100);
    address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
  }
  QDBusConnection connect(const QString& name) {
    m_names << name;
    return QDBusConnection::connectToBus(address, name);
  }
  QString address;

 private:
  QProcess m_daemon;
  QStringList m_names;
};

class TestScreenSaver : public QObject {
  Q_OBJECT

 private:
  // The bus with the fake service registered; the switch's connection.
  bool serve(PrivateBus& bus, FakeScreenSaver& fake, QDBusConnection* client) {
    if (bus.address.isEmpty()) return false;
    QDBusConnection service = bus.connect(QStringLiteral("service"));
    if (!service.registerObject(TDBusScreenSaver::Path, &fake, QDBusConnection::ExportScriptableSlots))
      return false;
    if (!service.registerService(TDBusScreenSaver::Service)) return false;
    *client = bus.connect(QStringLiteral("client"));
    return client->isConnected();
  }

 private slots:
  void offAndOnAgain() {
    PrivateBus bus;
    FakeScreenSaver fake;
    QDBusConnection client(QStringLiteral("none"));
    QVERIFY(serve(bus, fake, &client));
    {
      TDBusScreenSaver s(client);
      QVERIFY(s.Active());
      s.SetActive(true);  // allowing while allowed changes nothing
      s.SetActive(false);
      s.SetActive(false);  // twice: one inhibit
      QVERIFY(!s.Active());
      QTRY_VERIFY(s.Inhibited());
      QCOMPARE(fake.calls.size(), 1);
      QVERIFY(fake.calls[0].startsWith("Inhibit "));
      s.SetActive(true);
      s.SetActive(true);  // twice: harmless
      QVERIFY(!s.Inhibited());
      QTRY_COMPARE(fake.calls.size(), 2);
      QCOMPARE(fake.calls[1], QStringLiteral("UnInhibit 42"));
      // Off again: a new inhibit.
      s.SetActive(false);
      QTRY_VERIFY(s.Inhibited());
    }
    // Destroyed while holding back: the inhibit is handed back.
    QTRY_COMPARE(fake.calls.size(), 4);
    QCOMPARE(fake.calls[3], QStringLiteral("UnInhibit 43"));
  }

  // Allowed again before the desktop answered: the inhibit that comes back
  // is released at once.
  void allowedBeforeTheAnswer() {
    PrivateBus bus;
    FakeScreenSaver fake;
    QDBusConnection client(QStringLiteral("none"));
    QVERIFY(serve(bus, fake, &client));
    TDBusScreenSaver s(client);
    s.SetActive(false);
    s.SetActive(true);
    QTRY_COMPARE(fake.calls.size(), 2);
    QCOMPARE(fake.calls[1], QStringLiteral("UnInhibit 42"));
    QVERIFY(!s.Inhibited());
    QVERIFY(s.Active());
  }

  // A bus without a screen saver, and no bus at all: only the state.
  void nothingAnswers() {
    PrivateBus bus;
    QVERIFY(!bus.address.isEmpty());
    QDBusConnection client = bus.connect(QStringLiteral("lonely"));
    TDBusScreenSaver s(client);
    s.SetActive(false);
    QTRY_VERIFY_WITH_TIMEOUT(!s.Pending(), 30000);  // the bus answered: nobody there
    QVERIFY(!s.Inhibited());
    s.SetActive(true);
    QVERIFY(s.Active());

    QDBusConnection none(QStringLiteral("not connected"));
    TDBusScreenSaver offline(none);
    offline.SetActive(false);
    QVERIFY(!offline.Active());
    QVERIFY(!offline.Inhibited());
    offline.SetActive(true);
    QVERIFY(offline.Active());
  }

  void programSwitch() {
    struct Counting : TScreenSaverSwitch {
      void SetActive(bool a) override { state = a; }
      bool Active() const override { return state; }
      bool state = true;
    } counting;
    TScreenSaverSwitch* desktop = &ScreenSaver();
    SetScreenSaver(&counting);
    QCOMPARE(&ScreenSaver(), static_cast<TScreenSaverSwitch*>(&counting));
    ScreenSaver().SetActive(false);
    QVERIFY(!counting.state);
    SetScreenSaver(nullptr);
    QCOMPARE(&ScreenSaver(), desktop);
  }
};

QTEST_MAIN(TestScreenSaver)
#include "tst_screensaver.moc"
