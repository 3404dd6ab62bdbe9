// The updater as a real process on the offscreen platform.
#include <QProcess>
#include <QtTest>
#include <csignal>

#include "IniFile.h"
#include "Presence.h"
#include "PrivateRuntimeFolder.h"
#include "TempProgramFolder.h"
#include "support/UpdaterFixture.h"

namespace {

// A program folder with a copy of the updater, settings, the language table,
// an old main program and a delivery. The main programs are small scripts
// that note who they are and in which folder they were started.
int installations = 0;

struct Installation {
  TempProgramFolder dir;
  // A title of its own: a program of an earlier case that still holds its
  // presence meets no other case.
  QString title = QString::fromUtf8("Nuvasto®2.1 test %1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(++installations);
  QString target = dir.file("Nuvasto");
  QString newFile = dir.file("DB/Nuvasto");
  QString startedNote = dir.file("started.txt");
  QString uplinker = dir.file("Uplinker");

  // shippedDatabase: the build's default database instead of a language
  // table of the test's own.
  explicit Installation(bool shippedDatabase = false) {
    const QString built = buildDir() + "/program/Uplinker";
    if (!QFile::copy(built, uplinker)) qFatal("cannot copy %s", qPrintable(built));
    QFile::setPermissions(uplinker, QFile::permissions(built));
    IniFile ini(dir.file("Nuvasto.ini"));
    ini.writeInteger("Lng", "Ind", 1);
    if (shippedDatabase)
      dir.installDefaultDatabase();
    else
      makeLanguageTable(dir.file("DB"), {{1, "Uplinker", "CopyNV", "RTMsgDlg", "Copying"}});
    putFile(target, script("old"), 0755);
    putFile(newFile, script("new"), 0644);  // delivered without the run bit
    putFile(dir.file("DB/NuvastoD.chm"), "new help");
    putFile(dir.file("NuvastoD.chm"), "old help");
  }

  // The presence lock file a test may have made.
  ~Installation() { QFile::remove(Presence::lockFilePath("TApplication", title)); }

  // A main program that notes who it is and where it was started; the new
  // one then comes up as the real one does: it takes its presence (a shared
  // lock on the presence file, held for a few seconds).
  QByteArray script(const char* tag) const {
    QByteArray text =
        QByteArray("#!/bin/sh\necho \"") + tag + " $(pwd)\" > '" + QFile::encodeName(startedNote) + "'\n";
    if (QByteArray(tag) == "new")
      text += "exec flock -s '" + QFile::encodeName(Presence::lockFilePath("TApplication", title)) +
              "' sleep 3\n";
    return text;
  }

  // Starts the updater with the three values (by default the delivery, the
  // program and the title); pathFirst goes in front of PATH.
  void start(QProcess& p, const QString& workingFolder, QStringList values = {},
             const QString& pathFirst = {}, const QString& stopAt = {}) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVA_UPLINKER_WAITS", "100,100,100,20000");
    if (!stopAt.isEmpty()) env.insert("NUVA_STOP_AT", stopAt);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!pathFirst.isEmpty()) env.insert("PATH", pathFirst + ":" + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingFolder);
    p.start(uplinker, values.isEmpty() ? QStringList{newFile, target, title} : values);
    QVERIFY(p.waitForStarted(10000));
  }

  // The note of the started program, once its line is whole.
  QString startedAs() const {
    QTest::qWaitFor([this] { return fileBytes(startedNote).endsWith('\n'); }, 60000);
    return QString::fromUtf8(fileBytes(startedNote)).trimmed();
  }

  QString canonical() const { return QDir(dir.path()).canonicalPath(); }
};

QString backupName(const QDate& day) {
  return "Nuvasto_" + day.toString("yyyyMMdd");
}

// The state letter of a process ("R", "S", "T" when stopped), empty when it
// is gone.
QByteArray processState(qint64 pid) {
  QFile f(QString("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = f.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 ? QByteArray() : line.mid(close + 2, 1);
}

}  // namespace

class TestUplinkerProcess : public QObject {
  Q_OBJECT
  // The presences of this test and of the updaters it starts meet no other.
  PrivateRuntimeFolder runtime;

 private slots:
  void initTestCase() {
    if (!QFileInfo::exists(buildDir() + "/program/Uplinker")) QFAIL("the updater has not been built");
  }

  void updatesAndRestartsInItsOwnFolder() {
    Installation inst;
    const QByteArray table = fileBytes(inst.dir.file("DB/Lng.dat"));
    const QDate day = QDate::currentDate();
    QProcess p;
    inst.start(p, inst.dir.path());
    QVERIFY2(p.waitForFinished(30000), p.readAllStandardError().constData());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    QCOMPARE(fileBytes(inst.target), inst.script("new"));
    QVERIFY(QFileInfo(inst.target).isExecutable());
    const QString backup = inst.dir.file(backupName(day));
    const QString lateBackup = inst.dir.file(backupName(QDate::currentDate()));
    QCOMPARE(fileBytes(QFileInfo::exists(backup) ? backup : lateBackup), inst.script("old"));
    QCOMPARE(fileBytes(inst.dir.file("NuvastoD.chm")), QByteArray("new help"));
    QVERIFY(!QFileInfo::exists(inst.dir.file("DB/NuvastoD.chm")));
    QVERIFY(!QFileInfo::exists(inst.newFile));
    QCOMPARE(fileBytes(inst.dir.file("DB/Lng.dat")), table);
    QCOMPARE(inst.startedAs(), "new " + inst.canonical());
  }

  // Started from another working folder: the backup lands there, the main
  // program still starts in the updater's folder. The shipped language table
  // serves the texts.
  void backupInTheWorkingFolder() {
    Installation inst(true);
    QTemporaryDir work;
    const QDate day = QDate::currentDate();
    QProcess p;
    inst.start(p, work.path());
    QVERIFY2(p.waitForFinished(30000), p.readAllStandardError().constData());
    QCOMPARE(p.exitCode(), 0);
    const QStringList backups = QDir(work.path()).entryList(QDir::Files);
    QVERIFY(backups == QStringList({backupName(day)}) ||
            backups == QStringList({backupName(QDate::currentDate())}));
    QCOMPARE(fileBytes(work.path() + "/" + backups.first()), inst.script("old"));
    QCOMPARE(inst.startedAs(), "new " + inst.canonical());
  }

  void waitsWhileTheMainProgramIsPresent() {
    Installation inst;
    auto presence = std::make_unique<Presence>("TApplication", inst.title);
    QVERIFY(presence->isAnnounced());
    QProcess p;
    inst.start(p, inst.dir.path());
    QVERIFY(!p.waitForFinished(1500));  // it waits as long as the main program is there
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(fileBytes(inst.target), inst.script("old"));
    QVERIFY(QFileInfo::exists(inst.newFile));
    QVERIFY(!QFileInfo::exists(inst.startedNote));

    presence.reset();
    QVERIFY2(p.waitForFinished(30000), p.readAllStandardError().constData());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(fileBytes(inst.target), inst.script("new"));
    QCOMPARE(inst.startedAs(), "new " + inst.canonical());
  }

  // Values as a user may type them: relative ones, and one that starts with
  // "-" like an option of Qt's (none is taken from the updater's command
  // line). The program starts again by its absolute path in the updater's
  // folder, never as whatever of its name PATH finds first.
  void relativeAndDashedValues() {
    Installation inst;
    QFile::remove(inst.newFile);
    const QString dashed = inst.dir.file("-reverse");
    putFile(dashed, inst.script("new"), 0644);
    QTemporaryDir elsewhere;
    putFile(elsewhere.path() + "/Nuvasto",
            "#!/bin/sh\necho \"decoy $(pwd)\" > '" + QFile::encodeName(inst.startedNote) + "'\n", 0755);
    QProcess p;
    inst.start(p, inst.dir.path(), {"-reverse", "Nuvasto", inst.title}, elsewhere.path());
    QVERIFY2(p.waitForFinished(30000), p.readAllStandardError().constData());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(fileBytes(inst.target), inst.script("new"));
    QVERIFY(!QFileInfo::exists(dashed));
    QCOMPARE(inst.startedAs(), "new " + inst.canonical());
  }

  // The backup cannot be made: the error is shown, nothing is copied,
  // deleted or started, and the window stays open.
  void failedBackup() {
    Installation inst;
    const QDate day = QDate::currentDate();
    putFile(inst.dir.file(backupName(day) + "/in-the-way"), "x");
    putFile(inst.dir.file(backupName(day.addDays(1)) + "/in-the-way"), "x");  // past midnight
    const QStringList before = filesBelow(inst.dir.path());
    QProcess p;
    inst.start(p, inst.dir.path());
    QByteArray errors;
    for (int i = 0; i < 300 && !errors.contains("Die Sicherungsdatei kann nicht angelegt werden"); ++i) {
      p.waitForReadyRead(100);
      errors += p.readAllStandardError();
    }
    QVERIFY2(errors.contains("Die Sicherungsdatei kann nicht angelegt werden"), errors.constData());
    QVERIFY(!p.waitForFinished(500));  // the window stays open with the error
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(filesBelow(inst.dir.path()), before);
    QCOMPARE(fileBytes(inst.target), inst.script("old"));
    QVERIFY(!QFileInfo::exists(inst.startedNote));
    p.kill();
    p.waitForFinished();
  }

  // Killed (kill -9) at a moment of its file work, the updater leaves a
  // program file that runs: before the swap the old one, after it the new
  // one, and the backup of the old one beside. A second run after a kill
  // before the swap completes the update.
  void killedBetweenItsSteps_data() {
    QTest::addColumn<QString>("moment");
    QTest::newRow("backup made, before the swap") << "uplinker:backup";
    QTest::newRow("after the swap") << "uplinker:swapped";
  }
  void killedBetweenItsSteps() {
    QFETCH(QString, moment);
    Installation inst;
    const QDate day = QDate::currentDate();
    QProcess p;
    inst.start(p, inst.dir.path(), {}, {}, moment);
    QTRY_COMPARE_WITH_TIMEOUT(processState(p.processId()), QByteArray("T"), 30000);
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);

    QVERIFY(QFileInfo(inst.target).isFile());
    QVERIFY(QFileInfo(inst.target).isExecutable());
    const bool swapped = moment == "uplinker:swapped";
    QCOMPARE(fileBytes(inst.target), inst.script(swapped ? "new" : "old"));
    const QString backup = inst.dir.file(backupName(day));
    const QString lateBackup = inst.dir.file(backupName(QDate::currentDate()));
    QCOMPARE(fileBytes(QFileInfo::exists(backup) ? backup : lateBackup), inst.script("old"));
    QVERIFY(!QFileInfo::exists(inst.startedNote));
    if (swapped) return;

    QProcess again;
    inst.start(again, inst.dir.path());
    QVERIFY2(again.waitForFinished(30000), again.readAllStandardError().constData());
    QCOMPARE(again.exitCode(), 0);
    QCOMPARE(fileBytes(inst.target), inst.script("new"));
    QCOMPARE(inst.startedAs(), "new " + inst.canonical());
    // No copy of the run that was killed is left in the program folder.
    const QStringList left = QDir(inst.dir.path()).entryList({".Nuvasto*"}, QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(" ")));
  }

  // A delivered program that cannot run ("Exec format error"), or that ends
  // without coming up: the old program is put back under its name and
  // started again, the release is not recorded, and the user reads why.
  void newProgramThatCannotStart_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<int>("mode");
    QTest::newRow("not a program") << QByteArray("\x01\x02 this is no program\n") << 0755;
    QTest::newRow("ends at once") << QByteArray("#!/bin/sh\nexit 3\n") << 0755;
  }
  void newProgramThatCannotStart() {
    QFETCH(QByteArray, program);
    QFETCH(int, mode);
    Installation inst;
    putFile(inst.newFile, program, mode);
    IniFile ini(inst.dir.file("Nuvasto.ini"));
    ini.writeString("Setup", "Prog", "20030312");
    ini.writeString("Setup", "ProgPending", "20240201");
    const QDate day = QDate::currentDate();
    QProcess p;
    inst.start(p, inst.dir.path());
    QByteArray errors;
    const QByteArray said = QString::fromUtf8("Das neue Programm ließ sich nicht starten").toUtf8();
    for (int i = 0; i < 600 && !errors.contains(said); ++i) {
      p.waitForReadyRead(100);
      errors += p.readAllStandardError();
    }
    QVERIFY2(errors.contains(said), errors.constData());
    QCOMPARE(fileBytes(inst.target), inst.script("old"));
    QVERIFY(QFileInfo(inst.target).isExecutable());
    const QString backup = inst.dir.file(backupName(day));
    const QString lateBackup = inst.dir.file(backupName(QDate::currentDate()));
    QCOMPARE(fileBytes(QFileInfo::exists(backup) ? backup : lateBackup), inst.script("old"));
    QCOMPARE(inst.startedAs(), "old " + inst.canonical());
    const IniFile after(inst.dir.file("Nuvasto.ini"));
    QCOMPARE(after.readString("Setup", "Prog", ""), QString("20030312"));
    QVERIFY(!after.valueExists("Setup", "ProgPending"));
    // The window stays with the message until the user closes it.
    QVERIFY(!p.waitForFinished(300));
    p.kill();
    p.waitForFinished();
  }
};

QTEST_GUILESS_MAIN(TestUplinkerProcess)
#include "tst_uplinkerprocess.moc"
