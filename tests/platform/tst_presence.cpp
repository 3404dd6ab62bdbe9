#include <QProcess>
#include <QtTest>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Presence.h"
#include "PrivateRuntimeFolder.h"

namespace {

// A user id that is not the test's: the files of "another user".
constexpr uid_t kOtherUser = 65534;

// Sets an environment variable while it lives (unset for an empty value).
struct ScopedEnv {
  const char* name;
  QByteArray previous;
  bool had;
  ScopedEnv(const char* n, const QString& value)
      : name(n), previous(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
    if (value.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, QFile::encodeName(value));
  }
  ~ScopedEnv() {
    if (had)
      qputenv(name, previous);
    else
      qunsetenv(name);
  }
};

struct stat statOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

bool chownTo(const QString& path, uid_t uid) {
  return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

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
  // Presences of this test (and of the programs it starts) meet no other.
  PrivateRuntimeFolder runtime;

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

  // The lock lives only in a folder no one else can write to: a runtime
  // folder that others may write to, or that is not the user's, is passed
  // over for a folder of the user's own below the temporary folder, and that
  // one for one below the home folder's cache when someone else holds its
  // name.
  void onlyInAPrivateFolder_data() {
    QTest::addColumn<QString>("runtimeFolder");  // "private", "open", "foreign", "none"
    QTest::addColumn<QString>("tempName");       // "free", "foreign", "link", "open"
    QTest::addColumn<QString>("expected");       // "runtime", "temp", "home"
    QTest::newRow("private runtime folder") << "private"
                                            << "free"
                                            << "runtime";
    QTest::newRow("no runtime folder") << "none"
                                       << "free"
                                       << "temp";
    QTest::newRow("runtime folder others may write") << "open"
                                                     << "free"
                                                     << "temp";
    QTest::newRow("runtime folder of another user") << "foreign"
                                                    << "free"
                                                    << "temp";
    QTest::newRow("temporary name held by another user") << "none"
                                                         << "foreign"
                                                         << "home";
    QTest::newRow("temporary name is a link") << "none"
                                              << "link"
                                              << "home";
    QTest::newRow("temporary name others may write") << "none"
                                                     << "open"
                                                     << "home";
  }
  void onlyInAPrivateFolder() {
    QFETCH(QString, runtimeFolder);
    QFETCH(QString, tempName);
    QFETCH(QString, expected);
    const bool root = ::geteuid() == 0;
    if (!root && (runtimeFolder == "foreign" || tempName == "foreign"))
      QSKIP("only root can make a folder of another user's");
    QTemporaryDir run, temp, home, elsewhere;
    const QString mine = QString("nuva-presence-%1").arg(::getuid());
    if (runtimeFolder == "private" || runtimeFolder == "foreign")
      QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (runtimeFolder == "open") QVERIFY(::chmod(QFile::encodeName(run.path()).constData(), 0777) == 0);
    if (runtimeFolder == "foreign") QVERIFY(chownTo(run.path(), kOtherUser));
    const QString taken = temp.path() + "/" + mine;
    if (tempName == "foreign" || tempName == "open") {
      QVERIFY(QDir().mkdir(taken));
      QVERIFY(::chmod(QFile::encodeName(taken).constData(), 0777) == 0);
      if (tempName == "foreign") QVERIFY(chownTo(taken, kOtherUser));
    }
    if (tempName == "link") QVERIFY(QFile::link(elsewhere.path(), taken));
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtimeFolder == "none" ? QString() : run.path());
    ScopedEnv tmp("TMPDIR", temp.path());
    ScopedEnv homeEnv("HOME", home.path());

    const QString t = title("folder");
    const QString file = Presence::lockFilePath("TApplication", t);
    const QString folder = QFileInfo(file).path();
    const QString want = expected == "runtime" ? run.path()
                         : expected == "temp"  ? taken
                                               : home.path() + "/.cache/" + mine;
    QCOMPARE(folder, want);
    const struct stat st = statOf(folder);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(st.st_mode & 077, 0u);
    {
      Presence p("TApplication", t);
      QVERIFY(p.isAnnounced());
      QVERIFY(Presence::isPresent("TApplication", t));
      QCOMPARE(statOf(file).st_uid, ::getuid());
    }
    QVERIFY(!Presence::isPresent("TApplication", t));
    // Nothing was written where it did not belong.
    if (tempName != "free")
      QCOMPARE(QDir(taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // A lock file of another user's in the presence's place is never used: it
  // fakes no presence, and it blocks none, even while that user locks it.
  void lockFileOfAnotherUser() {
    if (::geteuid() != 0) QSKIP("only root can make a file of another user's");
    const QString t = title("foreign");
    LockFileCleanup cleanup{t};
    const QString file = Presence::lockFilePath("TApplication", t);
    const QByteArray path = QFile::encodeName(file);
    const int theirs = ::open(path.constData(), O_RDWR | O_CREAT, 0644);
    QVERIFY(theirs >= 0);
    QVERIFY(::fchown(theirs, kOtherUser, kOtherUser) == 0);
    QVERIFY(::flock(theirs, LOCK_SH | LOCK_NB) == 0);  // "present", says the other user
    QVERIFY(!Presence::isPresent("TApplication", t));
    ::flock(theirs, LOCK_UN);
    QVERIFY(::flock(theirs, LOCK_EX | LOCK_NB) == 0);  // and now tries to block
    {
      Presence p("TApplication", t);
      QVERIFY(p.isAnnounced());
      QCOMPARE(statOf(file).st_uid, ::getuid());
      QVERIFY(Presence::isPresent("TApplication", t));
    }
    QVERIFY(!Presence::isPresent("TApplication", t));
    ::close(theirs);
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
