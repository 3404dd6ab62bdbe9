#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "DataNuva.h"
#include "EngineFarm.h"
#include "HptMod.h"
#include "IniFile.h"
#include "Main.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "Preferences.h"
#include "SaveSettings.h"
#include "support/MainFixture.h"

namespace {

QStringList listTexts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Runs the dialog modally; action works on it once it shows (the dialog is
// closed after it whatever it did). A dialog that never showed fails the test.
bool runDialog(std::function<void(TfrmPreferences*)> action,
               std::source_location where = std::source_location::current()) {
  const ModalWatch shown = MainFixture::onWindow(
      "frmPreferences", [action](QWidget* w) { action(static_cast<TfrmPreferences*>(w)); }, where);
  const bool accepted = TfrmPreferences::Run(frmMain);
  if (!shown.ran()) QTest::qFail(shown.missing(), where.file_name(), static_cast<int>(where.line()));
  return accepted;
}

struct ProxySource {
  explicit ProxySource(std::optional<QString> text) {
    DesktopProxySource() = [text] { return text; };
  }
  ~ProxySource() { DesktopProxySource() = nullptr; }
};

}  // namespace

class TestPreferences : public QObject {
  Q_OBJECT

 private slots:
  void proxyImport_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::newRow("host and port") << std::optional<QString>("proxy.lan:8080") << "proxy.lan"
                                   << "8080";
    QTest::newRow("per protocol, http first") << std::optional<QString>("http=h1:81;https=h2:443") << "h1"
                                              << "81";
    QTest::newRow("per protocol, http behind")
        << std::optional<QString>("ftp=f:21;http=h2:3128;https=s:443") << "h2"
        << "3128";
    QTest::newRow("port only") << std::optional<QString>("3128") << ""
                               << "3128";
    QTest::newRow("none set") << std::optional<QString>() << "alt"
                              << "1";
  }
  void proxyImport() {
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, host);
    QFETCH(QString, port);
    MainFixture f;
    f.dir.write("Nuvasto.ini",
                "[Settings]\r\nDontShowAgain=1\r\nProxy=alt\r\nProxyport=1\r\nFirstPreference=1\r\n");
    f.create();
    ProxySource source(text);
    QString shownHost, shownPort;
    runDialog([&](TfrmPreferences* d) {
      QCOMPARE(d->edtProxy->text(), QString("alt"));  // no import once the settings were made
      d->btnReadProxy->click();
      shownHost = d->edtProxy->text();
      shownPort = d->edtProxyport->text();
      d->btnCancel->click();
    });
    QCOMPARE(shownHost, host);
    QCOMPARE(shownPort, port);
  }

  void proxyImportAtTheFirstShowingAndFromTheEnvironment() {
    MainFixture f;
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\n");
    f.create();
    const QByteArray previous = qgetenv("http_proxy");
    qputenv("http_proxy", "http://nutzer:geheim@proxy.env:3129/");
    auto restore = qScopeGuard([&] { qputenv("http_proxy", previous); });
    QString host, port;
    runDialog([&](TfrmPreferences* d) {
      host = d->edtProxy->text();
      port = d->edtProxyport->text();
      d->btnCancel->click();
    });
    QCOMPARE(host, QString("proxy.env"));
    QCOMPARE(port, QString("3129"));
  }

  void senderAddresses() {
    MainFixture f;
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\n");
    f.create();
    eMails = QStringList{"alt@firma.de", "aus@firma.de"};
    eSelMails = QStringList{"alt@firma.de"};
    QStringList before, errors;
    bool openAfterError = false;
    const bool ok = runDialog([&](TfrmPreferences* d) {
      before = listTexts(d->ListBoxemail);
      QCOMPARE(d->ListBoxemail->item(0)->checkState(), Qt::Checked);
      QCOMPARE(d->ListBoxemail->item(1)->checkState(), Qt::Unchecked);
      QVERIFY(!d->DelMailBtn->isEnabled());
      const QStringList answers{"a@b.c",          "ALT@firma.DE", "@b.c",          "info@NUVASTO.de",
                                "ohnepunkt@host", " neu@x.org ",  "zu@gelöscht.de"};
      for (const QString& a : answers) {
        f.dialogs.answerInput(a);
        if (a == "ohnepunkt@host") f.dialogs.answer(ModalResult::OK);  // the error box
        d->AddMailBtn->click();
      }
      openAfterError = d->isVisible();
      // Delete the chosen entry.
      d->ListBoxemail->setCurrentRow(d->ListBoxemail->count() - 1);
      QVERIFY(d->DelMailBtn->isEnabled());
      d->DelMailBtn->click();
      QVERIFY(!d->DelMailBtn->isEnabled());
      // Tick one.
      d->ListBoxemail->item(2)->setCheckState(Qt::Checked);
      d->btnSave->click();
    });
    for (const QString& m : f.dialogs.messages()) errors << m;
    QVERIFY(ok);
    QVERIFY(openAfterError);
    QCOMPARE(before, (QStringList{"alt@firma.de", "aus@firma.de"}));
    QCOMPARE(errors, QStringList{"Ungültige eMail-Adresse"});
    // Five characters survive, four are dropped; the maker's domain goes
    // whatever its case; addresses are stored trimmed.
    QCOMPARE(eMails, (QStringList{"alt@firma.de", "aus@firma.de", "a@b.c", "neu@x.org"}));
    QCOMPARE(eSelMails, (QStringList{"alt@firma.de", "a@b.c"}));
    QCOMPARE(f.dialogs.unanswered(), 0);
  }

  void invertedCheckBoxes() {
    MainFixture f;
    f.dir.write("Nuvasto.ini",
                "[Settings]\r\nDontShowAgain=1\r\nCreateReports=0\r\nSaveHTML=1\r\nFirstPreference=1\r\n");
    f.create();
    bool showAgain = true, noReports = false, saveEnabled = true, saveTicked = true, saveEnabledLater = false;
    runDialog([&](TfrmPreferences* d) {
      showAgain = d->cbShowAgain->isChecked();
      noReports = d->cbCreateReports->isChecked();
      saveEnabled = d->cbSaveHTML->isEnabled();
      saveTicked = d->cbSaveHTML->isChecked();
      d->cbShowAgain->click();
      d->cbCreateReports->click();  // detail reports again
      QTRY_VERIFY(d->cbSaveHTML->isEnabled());
      saveEnabledLater = true;
      d->cbSaveHTML->click();
      d->btnSave->click();
    });
    QVERIFY(!showAgain);
    QVERIFY(noReports);
    QVERIFY(!saveEnabled);
    QVERIFY(!saveTicked);
    QVERIFY(saveEnabledLater);
    QVERIFY(!ProgramSettings.DontShowAgain);
    QVERIFY(ProgramSettings.CreateReports);
    QVERIFY(ProgramSettings.SaveHTML);
  }

  void okWritesAndCancelWritesNothing() {
    MainFixture f;
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nChannels=21\r\nTimeout=50\r\n");
    f.create();
    ProxySource none(std::nullopt);
    QVERIFY(!ProgramSettings.FirstPreference);
    SetPreferencesDialogRunner(ShowPreferences);
    // EnsurePreferences asks, shows the dialog; Cancel leaves the file.
    const QByteArray before = f.dir.read("Nuvasto.ini");
    f.dialogs.answer(ModalResult::Yes);
    ModalWatch shown = MainFixture::onWindow("frmPreferences", [](QWidget* w) {
      auto* d = static_cast<TfrmPreferences*>(w);
      d->SpinChannels->setValue(3);
      d->btnCancel->click();
    });
    QVERIFY(!EnsurePreferences());
    QVERIFY2(shown.ran(), shown.missing());
    QCOMPARE(f.dir.read("Nuvasto.ini"), before);
    QCOMPARE(ProgramSettings.Channels, 21);

    // OK: every control to its setting, and the file has them.
    f.dialogs.answer(ModalResult::Yes);
    shown = MainFixture::onWindow("frmPreferences", [](QWidget* w) {
      auto* d = static_cast<TfrmPreferences*>(w);
      QCOMPARE(d->edtProxyPassword->echoMode(), QLineEdit::Password);
      d->edtProxy->setText("proxy.lan");
      d->edtProxyport->setText("8080");
      d->edtProxyUsername->setText("nutzer");
      d->edtProxyPassword->setText("geh€im");
      d->edtBrowser->setText("  \"/opt/mein browser/run\"  ");
      d->cbAutoUpdate->setChecked(true);
      d->SpinChannels->setValue(5);
      d->spinTimeout->setValue(120);
      d->SpinMaxTimeouts->setValue(4);
      d->CheckBoxFastSubmission->setChecked(true);
      d->cbSound->setChecked(true);
      d->cbChangeAgent->setChecked(true);
      d->btnSave->click();
    });
    QVERIFY(EnsurePreferences());
    QVERIFY2(shown.ran(), shown.missing());
    IniFile ini(f.dir.file("Nuvasto.ini"));
    QCOMPARE(ini.readString("Settings", "Proxy", {}), QString("proxy.lan"));
    QCOMPARE(ini.readString("Settings", "Proxyport", {}), QString("8080"));
    QCOMPARE(ini.readInteger("Settings", "Channels", 0), 5);
    QCOMPARE(ini.readBool("Upd", "Control", false), true);
    QVERIFY(!f.dir.read("Nuvasto.ini").contains("geh"));  // never in the clear
    // A fresh read of the file gives what the dialog showed.
    ProgramSettings = TProgramSettings{};
    Agents.clear();
    LoadSettings();
    QCOMPARE(ProgramSettings.Proxyusername, QString("nutzer"));
    QCOMPARE(ProgramSettings.Proxypassword, QString("geh€im"));
    QCOMPARE(ProgramSettings.Browserpath, QString("/opt/mein browser/run"));
    QCOMPARE(ProgramSettings.Timeout, 120);
    QCOMPARE(ProgramSettings.MaxTimeouts, 4);
    QVERIFY(ProgramSettings.FastSubmission);
    QVERIFY(ProgramSettings.Sound);
    QVERIFY(ProgramSettings.FirstPreference);
    QVERIFY(ProgramSettings.RandomAgent);
    QCOMPARE(ProgramSettings.Agent, QString());
    QCOMPARE(Agents.size(), 17);
    QCOMPARE(Agents.first(), NuvaConst::DefaultUserAgents[0]);

    // A typed agent without random agents.
    QVERIFY(runDialog([](TfrmPreferences* d) {
      QVERIFY(d->cbChangeAgent->isChecked());
      d->cbChangeAgent->setChecked(false);
      d->edUserAgent->setEditText("Eigener Agent/1.0");
      d->btnSave->click();
    }));
    QCOMPARE(ProgramSettings.Agent, QString("Eigener Agent/1.0"));
    QVERIFY(Agents.isEmpty());
  }

  void preferencesCommandRefreshesTheRunSettings() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\n");
    f.create();
    f.show();
    const ModalWatch shown = MainFixture::onWindow("frmPreferences", [](QWidget* w) {
      auto* d = static_cast<TfrmPreferences*>(w);
      d->SpinChannels->setValue(7);
      d->CheckBoxFastSubmission->setChecked(true);
      d->btnSave->click();
    });
    f.main->btnPreferencesClick();
    QVERIFY2(shown.ran(), shown.missing());
    QVERIFY2(f.dialogs.shown().isEmpty(), qPrintable(f.dialogs.messages().join("|")));
    // The start page (the program's own or the fixture's) has them.
    QCOMPARE(f.main->submission()->Channels(), 7);
    QVERIFY(f.main->submission()->FastSubmission());
    // Written when the window closes.
    QVERIFY(f.close());
    QCOMPARE(IniFile(f.dir.file("Nuvasto.ini")).readInteger("Settings", "Channels", 0), 7);
  }

  void connectionTest_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << "ok"
                             << "Der Verbindungstest war erfolgreich!";
    QTest::newRow("slow but steady") << "trickle"
                                     << "Der Verbindungstest war erfolgreich!";
    QTest::newRow("http error") << "404"
                                << "Der Verbindungstest schlug fehl!\r\nMeldung: \" Not Found \"\r\n"
                                   "Empfangene Daten: 9 Bytes\r\n";
    QTest::newRow("silent server") << "silent"
                                   << "Es konnte nach 15 Sekunden keine Verbindung aufgenommen werden!";
    QTest::newRow("nobody listens") << "refused"
                                    << "Der Verbindungstest schlug fehl!";
  }
  void connectionTest() {
    QFETCH(QString, scenario);
    QFETCH(QString, message);
    EngineFarm farm;
    farm.on("/ok", EngineFarm::html("<html>fine</html>"));
    farm.on("/trickle", EngineFarm::trickle(QByteArray(150, 'x'), 1, 8));
    farm.on("/404", EngineFarm::html("not there", 404));
    farm.on("/silent", EngineFarm::neverAnswer());
    const QString url = scenario == "refused" ? QString("http://127.0.0.1:%1/").arg(EngineFarm::refusedPort())
                                              : farm.url("/" + scenario.toLatin1());
    MainFixture f;
    f.dir.write(
        "Nuvasto.ini",
        ("[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\nConnectionTestUrl=" + url + "\r\n").toUtf8());
    f.create();
    f.dialogs.answer(ModalResult::OK);
    int ticksAtEnd = -1;
    bool buttonBack = false;
    runDialog([&](TfrmPreferences* d) {
      // A watchdog of 20 ms with pauses of 5 ms: 31 ticks are about 0.8 s,
      // less than the trickle takes; the others get time to spare.
      d->HttpTimer->setInterval(scenario == "silent" || scenario == "trickle" ? 20 : 300);
      d->PauseMs = 5;
      d->edtProxyPassword->setText("streng-geheim");
      d->ButtonTest->click();
      QVERIFY(!d->ButtonTest->isEnabled());
      QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.shown().isEmpty(), 15000);
      ticksAtEnd = d->Ticks();
      buttonBack = d->ButtonTest->isEnabled();
      d->btnCancel->click();
    });
    QVERIFY2(f.dialogs.messages().value(0).startsWith(message), qPrintable(f.dialogs.messages().join("|")));
    QVERIFY(!f.dialogs.messages().value(0).contains("streng-geheim"));
    QVERIFY(buttonBack);
    if (scenario == "silent") QCOMPARE(ticksAtEnd, TfrmPreferences::kMaxTicks + 1);
    if (scenario != "refused") QVERIFY(!farm.requests().isEmpty());
    QCOMPARE(f.dialogs.unanswered(), 0);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void closingDuringATestStopsIt() {
    EngineFarm farm;
    farm.on("/silent", EngineFarm::neverAnswer());
    MainFixture f;
    f.dir.write("Nuvasto.ini", ("[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\nConnectionTestUrl=" +
                                farm.url("/silent") + "\r\n")
                                   .toUtf8());
    f.create();
    runDialog([&](TfrmPreferences* d) {
      d->HttpTimer->setInterval(10);
      d->PauseMs = 2;
      d->ButtonTest->click();
      QTRY_VERIFY(!farm.requests().isEmpty());
      d->btnCancel->click();
    });
    // The test's timers went with the dialog; its request is given up once
    // the farm sees the connection go.
    QTRY_COMPARE_WITH_TIMEOUT(farm.openRequests(), 0, 30000);
    QVERIFY(f.dialogs.shown().isEmpty());
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }
};

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
