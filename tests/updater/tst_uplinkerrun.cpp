#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest>

#include <sys/stat.h>

#include "ErrorOf.h"
#include "IniFile.h"
#include "MainFrm.h"
#include "NuvaError.h"
#include "TempProgramFolder.h"
#include "UplinkerRun.h"
#include "support/UpdaterFixture.h"

namespace {

const QDate kDay(2003, 3, 12);

// A program folder with an old program, its help file, and a delivery in
// the database folder: the new program file (without the run bit) and help
// files.
struct Delivery {
  TempProgramFolder dir;
  QString newFile = dir.file("DB/Nuvasto");
  QString target = dir.file("Nuvasto");
  QString backup = dir.file("Nuvasto_20030312");
  QStringList started;  // "program | folder"
  QList<int> progress;
  QStringList lines;
  int renames = 0;
  int failRename = 0;  // the n-th rename fails (from 1); 0: none
  // The started program: whether it takes its presence, and whether its
  // process still runs.
  bool comesUp = true;
  bool running = true;
  bool present = false;
  QList<qint64> stopped;

  Delivery() {
    putFile(newFile, "new program", 0644);
    putFile(target, "old program", 0750);
    putFile(dir.file("DB/NuvastoD.chm"), "new help");
    putFile(dir.file("DB/Extra.CHM"), "extra help");
    putFile(dir.file("DB/Mch.dat"), "engines");
    putFile(dir.file("NuvastoD.chm"), "old help");
  }

  void wire(UplinkerRun& run) {
    run.waits = {0, 0, 0};
    run.today = kDay;
    run.workingFolder = dir.path();
    run.ownFolder = dir.path();
    run.waits.confirm = 2000;
    run.isMainProgramPresent = [this](const QString&) { return present; };
    run.startProgram = [this](const QString& p, const QString& f) -> qint64 {
      started << p + " | " + f;
      present = comesUp;
      return 4242;
    };
    run.isProcessRunning = [this](qint64) { return running; };
    run.stopProcess = [this](qint64 pid) { stopped << pid; };
    run.renameFile = [this](const QString& from, const QString& to) {
      return ++renames != failRename && UplinkerRun::replaceFile(from, to);
    };
    QObject::connect(&run, &UplinkerRun::progress, [this](int p) { progress << p; });
    QObject::connect(&run, &UplinkerRun::statusLine, [this](const QString& l) { lines << l; });
  }

  QStringList values() const { return {newFile, target, QString::fromUtf8("Nuvasto®2.1")}; }
};

QList<LngRow> germanTexts() {
  return {{2, "Uplinker", "MainFrm", "Caption", "Programm-Update läuft...."},
          {2, "Uplinker", "EndNV", "RTMsgDlg", "Nuvasto wird beendet\r\n einen Moment bitte.."},
          {2, "Uplinker", "CopyNV", "RTMsgDlg", "Update wird übernommen...."},
          {2, "Uplinker", "RestartNV", "RTMsgDlg", "Neustart von Nuvasto...."},
          {1, "frmMain", "CopyNV", "RTMsgDlg", "another owner"}};
}

}  // namespace

class TestUplinkerRun : public QObject {
  Q_OBJECT
 private slots:
  void backupFileName_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("backup");
    QTest::newRow("windows name") << "/opt/nv/Nuvasto.exe"
                                  << "Nuvasto_20030312";
    QTest::newRow("no extension") << "/opt/nv/Nuvasto"
                                  << "Nuvasto_20030312";
    QTest::newRow("dot in folder") << "/opt/nv.2/Nuvasto"
                                   << "Nuvasto_20030312";
    QTest::newRow("last extension") << "Nuvasto.2.1"
                                    << "Nuvasto.2_20030312";
  }
  void backupFileName() {
    QFETCH(QString, target);
    QFETCH(QString, backup);
    QCOMPARE(UplinkerRun::BackupFileName(target, kDay), backup);
  }

  void replacesBacksUpAndRestarts() {
    Delivery d;
    UplinkerRun run;
    d.wire(run);
    QVERIFY(run.run(d.values()));
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(fileMode(d.target), 0750);  // the old file's mode: it stays executable
    QCOMPARE(fileBytes(d.backup), QByteArray("old program"));
    QCOMPARE(fileBytes(d.dir.file("NuvastoD.chm")), QByteArray("new help"));
    QCOMPARE(fileBytes(d.dir.file("Extra.CHM")), QByteArray("extra help"));
    QCOMPARE(filesBelow(d.dir.path()),
             QStringList({"DB/Mch.dat", "Extra.CHM", "Nuvasto", "NuvastoD.chm", "Nuvasto_20030312"}));
    QCOMPARE(d.progress, QList<int>({20, 50, 70}));
    QCOMPARE(d.lines, QStringList({QString::fromUtf8("Update wird übernommen...."),
                                   "Nuvasto wird neu gestartet...."}));
    QCOMPARE(d.started, QStringList({d.target + " | " + d.dir.path()}));
  }

  void secondRunOfTheDayReplacesTheBackup() {
    Delivery d;
    putFile(d.backup, "older backup");
    UplinkerRun run;
    d.wire(run);
    QVERIFY(run.run(d.values()));
    QCOMPARE(fileBytes(d.backup), QByteArray("old program"));
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
  }

  void backupGoesToTheWorkingFolder() {
    Delivery d;
    const QString work = d.dir.mkdir("work");
    UplinkerRun run;
    d.wire(run);
    run.workingFolder = work;
    QVERIFY(run.run(d.values()));
    QCOMPARE(fileBytes(work + "Nuvasto_20030312"), QByteArray("old program"));
    QVERIFY(!QFileInfo::exists(d.backup));
    QCOMPARE(d.started, QStringList({d.target + " | " + d.dir.path()}));
  }

  void withoutOldProgramNoBackup() {
    Delivery d;
    QFile::remove(d.target);
    UplinkerRun run;
    d.wire(run);
    QVERIFY(run.run(d.values()));
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(fileMode(d.target), 0755);  // runnable by whoever may read it
    QVERIFY(!QFileInfo::exists(d.backup));
    QVERIFY(!QFileInfo::exists(d.newFile));
  }

  void waitsWhileTheMainProgramIsPresent() {
    Delivery d;
    UplinkerRun run;
    d.wire(run);
    run.waits = {20, 30, 0};
    int looks = 0;
    QElapsedTimer clock;
    clock.start();
    run.isMainProgramPresent = [&](const QString& title) {
      if (!d.started.isEmpty()) return true;  // the new program came up
      [&] {
        QCOMPARE(title, QString::fromUtf8("Nuvasto®2.1"));
        QCOMPARE(fileBytes(d.target), QByteArray("old program"));  // nothing touched yet
        QVERIFY(d.lines.isEmpty());
      }();
      return ++looks < 4;
    };
    QVERIFY(run.run(d.values()));
    QCOMPARE(looks, 4);
    QVERIFY(clock.elapsed() >= 4 * 20 + 30);
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
  }

  void closingWhileWaitingGivesUp() {
    Delivery d;
    UplinkerRun run;
    d.wire(run);
    run.waits = {10, 10, 10};
    run.isMainProgramPresent = [](const QString&) { return true; };
    QTimer::singleShot(100, &run, &UplinkerRun::cancel);
    QVERIFY(!run.run(d.values()));
    QCOMPARE(fileBytes(d.target), QByteArray("old program"));
    QVERIFY(QFileInfo::exists(d.newFile));
    QVERIFY(d.started.isEmpty());
    QCOMPARE(d.lines, QStringList());
  }

  // Each failure: its message, the old program in place, the delivery kept,
  // no stray copy, and whether the old program is started again.
  void failures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("backup cannot be made") << "backup"
                                           << "Die Sicherungsdatei kann nicht angelegt werden" << false;
    QTest::newRow("copy cannot take the place") << "rename2"
                                                << "Die Programmdatei kann nicht ersetzt werden" << true;
    QTest::newRow("copy cannot take the place, no links")
        << "rename1"
        << "Die Programmdatei kann nicht ersetzt werden" << true;
    QTest::newRow("copy cannot be made") << "copy"
                                         << "Die neue Programmdatei kann nicht kopiert werden" << false;
    QTest::newRow("new file missing") << "missing"
                                      << "Die neue Programmdatei wurde nicht gefunden (%new)" << true;
    QTest::newRow("same file") << "same"
                               << "Die neue Programmdatei ist die zu ersetzende Programmdatei (%target)"
                               << true;
    QTest::newRow("same file by a link")
        << "link"
        << "Die neue Programmdatei ist die zu ersetzende Programmdatei (%target)" << true;
    QTest::newRow("too few values") << "values"
                                    << "Uplinker braucht drei Angaben: die neue Programmdatei, die zu "
                                       "ersetzende Programmdatei und den Titel des Hauptprogramms"
                                    << false;
  }
  void failures() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, restarted);
    Delivery d;
    UplinkerRun run;
    d.wire(run);
    QStringList values = d.values();
    if (kind == "backup") putFile(d.backup + "/in-the-way", "x");  // a folder of that name
    if (kind == "rename2") d.failRename = 2;
    if (kind == "rename1") {
      // Without links the backup is a copy; the one rename that fails is
      // the swap.
      putFile(d.backup, "earlier backup", 0600);
      run.linkFile = [](const QString&, const QString&) { return false; };
      run.renameFile = [&](const QString& from, const QString& to) {
        return from != to && to != d.target && UplinkerRun::replaceFile(from, to);
      };
    }
    if (kind == "copy") values[1] = d.dir.file("gone/Nuvasto");
    if (kind == "missing") values[0] = d.dir.file("DB/Nuvasto2");
    if (kind == "same") values[0] = d.dir.file("DB/../Nuvasto");
    if (kind == "link") {
      QFile::remove(d.newFile);
      QVERIFY(QFile::link(d.target, d.newFile));
    }
    if (kind == "values") values.removeLast();
    message.replace("%new", values[0]).replace("%target", values[1]);
    const QStringList before = filesBelow(d.dir.path());

    QCOMPARE(errorOf([&] { run.run(values); }), message);
    QCOMPARE(fileBytes(d.target), QByteArray("old program"));
    QCOMPARE(fileMode(d.target), 0750);
    // Delivery and help files kept, no copy left; the backup of the day is
    // made before the swap and stays.
    QStringList after = filesBelow(d.dir.path());
    if (kind.startsWith("rename")) {
      QCOMPARE(fileBytes(d.backup), QByteArray("old program"));
      after.removeOne("Nuvasto_20030312");
      QStringList b = before;
      b.removeOne("Nuvasto_20030312");
      QCOMPARE(after, b);
    } else {
      QCOMPARE(after, before);
    }
    QCOMPARE(d.started, restarted ? QStringList({values[1] + " | " + d.dir.path()}) : QStringList());
  }

  // Once the new program is in place, the stamp of its release that the
  // update centre left waiting becomes the installed program's; a run that
  // did not put it in place leaves the settings as they were.
  void releaseStampRecordedOnceInPlace_data() {
    QTest::addColumn<QString>("waiting");  // [Setup] ProgPending; "-": none
    QTest::addColumn<int>("failRename");
    QTest::addColumn<QString>("prog");  // [Setup] Prog afterwards
    QTest::addColumn<bool>("stillWaiting");
    QTest::newRow("in place") << "20240201" << 0 << "20240201" << false;
    QTest::newRow("not a stamp") << "2024-02" << 0 << "20030312" << false;
    QTest::newRow("none waiting") << "-" << 0 << "20030312" << false;
    QTest::newRow("program not replaced") << "20240201" << 2 << "20030312" << true;
  }
  void releaseStampRecordedOnceInPlace() {
    QFETCH(QString, waiting);
    QFETCH(int, failRename);
    QFETCH(QString, prog);
    QFETCH(bool, stillWaiting);
    Delivery d;
    const QString settings = d.dir.file("Nuvasto.ini");
    {
      IniFile ini(settings);
      QVERIFY(ini.writeString("Setup", "Prog", "20030312"));
      QVERIFY(ini.writeString("Lng", "Ind", "2"));
      if (waiting != "-") QVERIFY(ini.writeString("Setup", "ProgPending", waiting));
    }
    UplinkerRun run;
    d.wire(run);
    run.settingsFile = settings;
    d.failRename = failRename;
    const QString error = errorOf([&] { run.run(d.values()); });
    QCOMPARE(error.isEmpty(), failRename == 0);
    const IniFile ini(settings);
    QCOMPARE(ini.readString("Setup", "Prog", ""), prog);
    QCOMPARE(ini.valueExists("Setup", "ProgPending"), stillWaiting);
    QCOMPARE(ini.readString("Lng", "Ind", ""), QString("2"));
  }

  // The working folder on another file system: the backup is a copy made
  // there, with the program's mode, and the program is replaced in place.
  void backupAcrossFileSystems() {
    Delivery d;
    putFile(d.backup, "earlier backup", 0600);
    UplinkerRun run;
    d.wire(run);
    run.linkFile = [](const QString&, const QString&) { return false; };  // no links across
    run.renameFile = [&](const QString& from, const QString& to) {
      return from != d.target && UplinkerRun::replaceFile(from, to);  // the target cannot move over
    };
    QVERIFY(run.run(d.values()));
    QCOMPARE(fileBytes(d.backup), QByteArray("old program"));
    QCOMPARE(fileMode(d.backup), 0750);
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(fileMode(d.target), 0750);
    QCOMPARE(filesBelow(d.dir.path()),
             QStringList({"DB/Mch.dat", "Extra.CHM", "Nuvasto", "NuvastoD.chm", "Nuvasto_20030312"}));
    QCOMPARE(d.started, QStringList({d.target + " | " + d.dir.path()}));
  }

  // The same on a disk that fills up while the backup is copied: the
  // earlier backup of the day and the program stay as they were, nothing
  // is started and no partial copy is left.
  void backupOnAFullDisk() {
    Delivery d;
    putFile(d.backup, "earlier backup", 0600);
    const QStringList before = filesBelow(d.dir.path());
    UplinkerRun run;
    d.wire(run);
    run.linkFile = [](const QString&, const QString&) { return false; };
    run.renameFile = [&](const QString& from, const QString& to) {
      return from != d.target && UplinkerRun::replaceFile(from, to);
    };
    const auto copy = run.copyFile;
    run.copyFile = [&](const QString& from, const QString& to) {
      if (from != d.target) return copy(from, to);
      QFile out(to);
      if (out.open(QIODevice::WriteOnly)) out.write("old pro");  // then the disk is full
      return false;
    };
    QCOMPARE(errorOf([&] { run.run(d.values()); }),
             QString("Die Sicherungsdatei kann nicht angelegt werden"));
    QCOMPARE(fileBytes(d.backup), QByteArray("earlier backup"));
    QCOMPARE(fileMode(d.backup), 0600);
    QCOMPARE(fileBytes(d.target), QByteArray("old program"));
    QCOMPARE(fileMode(d.target), 0750);
    QCOMPARE(filesBelow(d.dir.path()), before);
    QVERIFY(d.started.isEmpty());
  }

  // A real second file system where the machine has one (the shared-memory
  // one): the backup keeps the program's mode there.
  void backupOnAnotherFileSystem() {
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/nuva-backup-XXXXXX"));
    Delivery d;
    struct stat a {
    }, b{};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(elsewhere.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(d.dir.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
      QSKIP("no second file system to write to");
    UplinkerRun run;
    d.wire(run);
    run.renameFile = &UplinkerRun::replaceFile;
    run.workingFolder = elsewhere.path();
    QVERIFY(run.run(d.values()));
    const QString backup = elsewhere.path() + "/Nuvasto_20030312";
    QCOMPARE(fileBytes(backup), QByteArray("old program"));
    QCOMPARE(fileMode(backup), 0750);
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Nuvasto_20030312"}));
  }

  // Relative values count from the folder the updater runs in; the program
  // is started again by its absolute path.
  void relativeValuesRestartByAbsolutePath() {
    Delivery d;
    UplinkerRun run;
    d.wire(run);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(d.dir.path()));
    bool ok = false;
    const QString error = errorOf([&] {
      ok = run.run({"DB/Nuvasto", "Nuvasto", QString::fromUtf8("Nuvasto®2.1")});
    });
    QDir::setCurrent(before);
    QCOMPARE(error, QString());
    QVERIFY(ok);
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(d.started, QStringList({QFileInfo(d.target).absoluteFilePath() + " | " + d.dir.path()}));
    QVERIFY(QFileInfo(d.started.first().section(" | ", 0, 0)).isAbsolute());
  }

  void windowTextsFromTheLanguageTable() {
    Delivery d;
    makeLanguageTable(d.dir.file("DB"), germanTexts());
    IniFile(d.dir.file("Nuvasto.ini")).writeInteger("Lng", "Ind", 2);
    IniFile(d.dir.file("Nuvasto.ini"))
        .writeString("Path", "DB", d.dir.path() + "DB");  // no trailing delimiter
    const QByteArray table = fileBytes(d.dir.file("DB/Lng.dat"));

    TMainFrm frm;
    QCOMPARE(frm.windowTitle(), QString("Update der Programmdatei....."));
    frm.FormCreate();
    QCOMPARE(frm.windowTitle(), QString::fromUtf8("Programm-Update läuft...."));
    QCOMPARE(frm.memoLines(), QStringList({"", "Nuvasto wird beendet", " einen Moment bitte.."}));
    d.wire(frm.updateRun());
    QVERIFY(frm.RunUpdate(d.values()));
    QCOMPARE(frm.memoLines(),
             QStringList({"", "Nuvasto wird beendet", " einen Moment bitte..",
                          QString::fromUtf8("Update wird übernommen...."), "Neustart von Nuvasto...."}));
    QCOMPARE(frm.Memo1->toPlainText(), frm.memoLines().join('\n'));
    QCOMPARE(frm.ProgressBar1->value(), 70);
    QVERIFY(!frm.isVisible());  // closed at the end of the run
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(fileBytes(d.dir.file("DB/Lng.dat")), table);  // nothing written
    QCOMPARE(filesBelow(d.dir.path() + "DB"), QStringList({"Lng.dat", "Mch.dat"}));
  }

  // The language table the program ships gives the updater's window German
  // texts in German (language 1).
  void shippedTableGivesGermanTexts() {
    TempProgramFolder dir;
    dir.installDefaultDatabase();
    TMainFrm frm;
    frm.FormCreate();
    const QStringList shown =
        QStringList{frm.windowTitle(), frm.updateRun().copyText, frm.updateRun().restartText}
        << frm.memoLines();
    for (const QString& text : shown)
      for (const char* english : {"is terminated", "moments", "runs", "taken over", "Restart of"})
        QVERIFY2(!text.contains(QString::fromLatin1(english)), qPrintable(text));
    QCOMPARE(frm.windowTitle(), QString::fromUtf8("Programm-Update läuft...."));
    QCOMPARE(frm.updateRun().copyText, QString::fromUtf8("Update wird übernommen...."));
    QCOMPARE(frm.updateRun().restartText, QString("Nuvasto wird neu gestartet...."));
  }

  // An installation whose language table lacks the updater's rows (an
  // older one: deliveries bring no language table) shows German texts.
  void builtInTextsOnAMiss() {
    Delivery d;
    makeLanguageTable(d.dir.file("DB"), germanTexts());  // nothing under language 1
    TMainFrm frm;
    frm.FormCreate();
    QCOMPARE(frm.windowTitle(), QString::fromUtf8("Programm-Update läuft...."));
    QCOMPARE(frm.memoLines(), QStringList({"", "Nuvasto wird beendet,", "bitte warten Sie einen Moment.."}));
    QCOMPARE(frm.updateRun().copyText, QString::fromUtf8("Update wird übernommen...."));
    QCOMPARE(frm.updateRun().restartText, QString("Nuvasto wird neu gestartet...."));
    UplinkerRun plain;
    QCOMPARE(plain.copyText, frm.updateRun().copyText);
    QCOMPARE(plain.restartText, frm.updateRun().restartText);
  }

  // The program file is never missing: the backup is a second name of it
  // (or a copy), and the new file takes its place in one rename over it.
  // Every rename and link of the run finds the program file in place.
  void swapIsOneRename_data() {
    QTest::addColumn<bool>("links");
    QTest::newRow("hard link") << true;
    QTest::newRow("no links: a copy") << false;
  }
  void swapIsOneRename() {
    QFETCH(bool, links);
    Delivery d;
    putFile(d.backup, "earlier backup", 0600);
    UplinkerRun run;
    d.wire(run);
    QStringList missing, calls;
    const auto look = [&](const QString& what) {
      calls << what;
      if (!QFileInfo(d.target).isFile()) missing << what;
    };
    run.renameFile = [&](const QString& from, const QString& to) {
      look("rename " + QFileInfo(from).fileName().left(9) + " -> " + QFileInfo(to).fileName());
      const bool ok = UplinkerRun::replaceFile(from, to);
      look("after");
      return ok;
    };
    const auto link = run.linkFile;
    run.linkFile = [&](const QString& from, const QString& to) {
      look("link " + QFileInfo(from).fileName());
      return links && link(from, to);
    };
    QVERIFY(run.run(d.values()));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
    QVERIFY2(calls.contains("rename .Nuvasto. -> Nuvasto"), qPrintable(calls.join(" | ")));
    QCOMPARE(fileBytes(d.target), QByteArray("new program"));
    QCOMPARE(fileMode(d.target), 0750);
    QCOMPARE(fileBytes(d.backup), QByteArray("old program"));
    QCOMPARE(fileMode(d.backup), 0750);
  }

  // A new program that does not come up (cannot be started, ends at once,
  // never takes its presence) is put back: the old program under its name
  // with its mode, the backup kept, [Setup] Prog unchanged and the release
  // no longer waiting, the old program started again and the user told.
  void newProgramThatDoesNotComeUp_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cannot be started") << "start";
    QTest::newRow("ends at once") << "ends";
    QTest::newRow("never comes up") << "silent";
    QTest::newRow("no old program") << "noold";
  }
  void newProgramThatDoesNotComeUp() {
    QFETCH(QString, how);
    Delivery d;
    if (how == "noold") QFile::remove(d.target);
    const QString settings = d.dir.file("Nuvasto.ini");
    QVERIFY(IniFile(settings).writeString("Setup", "Prog", "20030312"));
    QVERIFY(IniFile(settings).writeString("Setup", "ProgPending", "20240201"));
    UplinkerRun run;
    d.wire(run);
    run.settingsFile = settings;
    run.waits.confirm = 300;
    d.comesUp = false;
    if (how == "ends") d.running = false;
    if (how == "start")
      run.startProgram = [&](const QString& p, const QString& f) -> qint64 {
        d.started << p + " | " + f;
        // The new program cannot run ("Exec format error"); the old one can.
        return fileBytes(p) == "old program" ? 4243 : 0;
      };
    const QString error = errorOf([&] { run.run(d.values()); });
    if (how == "noold") {
      QVERIFY2(error.contains(QString::fromUtf8("Das neue Programm ließ sich nicht starten")),
               qPrintable(error));
      QVERIFY(!QFileInfo::exists(d.target));
      QCOMPARE(d.started, QStringList({d.target + " | " + d.dir.path()}));
      return;
    }
    QCOMPARE(error,
             QString::fromUtf8("Das neue Programm ließ sich nicht starten. Das bisherige Programm wurde "
                               "wiederhergestellt und wieder gestartet; das Update wird bei der nächsten "
                               "Update-Prüfung erneut angeboten."));
    QCOMPARE(fileBytes(d.target), QByteArray("old program"));
    QCOMPARE(fileMode(d.target), 0750);
    QCOMPARE(fileBytes(d.backup), QByteArray("old program"));
    const IniFile ini(settings);
    QCOMPARE(ini.readString("Setup", "Prog", ""), QString("20030312"));
    QVERIFY(!ini.valueExists("Setup", "ProgPending"));
    // Tried once as the new program, then started again as the old one.
    QCOMPARE(d.started, QStringList({d.target + " | " + d.dir.path(), d.target + " | " + d.dir.path()}));
    QCOMPARE(d.stopped, how == "silent" ? QList<qint64>{4242} : QList<qint64>{});
    // The help files of the release stay in the database folder; the old
    // help file in the program folder stays.
    QCOMPARE(fileBytes(d.dir.file("NuvastoD.chm")), QByteArray("old help"));
    QVERIFY(!QFileInfo::exists(d.newFile));
    QCOMPARE(d.progress, QList<int>({20, 50}));
  }

  void missingTableIsAnError() {
    Delivery d;
    TMainFrm frm;
    bool raised = false;
    try {
      frm.FormCreate();
    } catch (const NuvaError&) {
      raised = true;
    }
    QVERIFY(raised);
    QCOMPARE(frm.memoLines(), QStringList({""}));
  }
};

QTEST_MAIN(TestUplinkerRun)
#include "tst_uplinkerrun.moc"
