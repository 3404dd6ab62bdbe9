#include <QProcess>
#include <QtTest>
#include <csignal>

#include "Presence.h"

namespace {

const char* const kHolderVariable = "NUVA_TEST_PRESENCE_HOLDER";

// A unique title per test run, so that parallel runs do not meet.
QString title(const char* name) {
  return QStringLiteral("Test %1 %2 \u00AE/\\:*").arg(QCoreApplication::applicationPid()).arg(name);
}

// Removes the lock file of a title when the test ends, passed or failed.
struct LockFileCleanup {
  QString title;
  ~LockFileCleanup() { QFile::remove(Presence::lockFilePath("TApplication", title)); }
};

}  // namespace

class TestPresence : public QObject {
  Q_OBJECT
 private slots:
  void announceAndWithdraw() {
    const QString t = title("own");
    LockFileCleanup cleanup{t};
    QVERIFY(!Presence::isPresent("TApplication", t));
    {
      Presence p("TApplication", t);
      QVERIFY(p.isAnnounced());
      QVERIFY(Presence::isPresent("TApplication", t));
      QVERIFY(Presence::isPresent("TApplication", t));  // testing does not take it away
      QVERIFY(!Presence::isPresent("TApplication", t + "x"));
      QVERIFY(!Presence::isPresent("TForm", t));
      // A second instance may be present at the same time.
      Presence second("TApplication", t);
      QVERIFY(second.isAnnounced());
      p.withdraw();
      QVERIFY(Presence::isPresent("TApplication", t));
    }
    QVERIFY(!Presence::isPresent("TApplication", t));
  }

  // Another process's presence is seen, and a killed process leaves none,
  // also while a program it started still runs.
  void otherProcessAndCrash() {
    const QString t = title("child");
    LockFileCleanup cleanup{t};
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kHolderVariable, t);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForReadyRead(10000));
    const QList<QByteArray> words = child.readAll().trimmed().split(' ');
    QCOMPARE(words.size(), 2);
    QCOMPARE(words[0], QByteArray("ready"));
    const qint64 grandchild = words[1].toLongLong();
    QVERIFY(grandchild > 0);
    QVERIFY(Presence::isPresent("TApplication", t));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    const bool present = Presence::isPresent("TApplication", t);
    ::kill(static_cast<pid_t>(grandchild), SIGKILL);
    QVERIFY(!present);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kHolderVariable)) {
    Presence p("TApplication", qEnvironmentVariable(kHolderVariable));
    if (!p.isAnnounced()) return 1;
    qint64 pid = 0;
    if (!QProcess::startDetached("sleep", {"30"}, {}, &pid)) return 2;
    printf("ready %lld\n", static_cast<long long>(pid));
    fflush(stdout);
    return app.exec();  // until killed
  }
  TestPresence test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_presence.moc"
