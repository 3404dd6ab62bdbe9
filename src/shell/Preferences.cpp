#include "Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "HttpCli.h"
#include "IniFile.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "RadioGroup.h"
#include "SaveSettings.h"

namespace {

const QString kOwner = QStringLiteral("frmPreferences");

template <typename T>
T* tagged(T* w, const char* name, int tag = 1) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag) w->setProperty("Tag", tag);
  return w;
}

QString lng(const char* key, const QString& def) {
  return nuvamain::LngText(kOwner, QString::fromLatin1(key), QStringLiteral("RTMsgDlg"), def);
}

QString runGsettings(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("gsettings"), args);
  if (!p.waitForFinished(2000)) {
    p.kill();
    p.waitForFinished(500);
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  if (out.size() >= 2 && out.startsWith(u'\'') && out.endsWith(u'\'')) out = out.mid(1, out.size() - 2);
  return out;
}

// "http://user:secret@host:8080/" -> "host:8080".
QString hostAndPort(const QString& proxyUrl) {
  QString t = proxyUrl.trimmed();
  const qsizetype scheme = t.indexOf(QLatin1String("://"));
  if (scheme >= 0) t = t.mid(scheme + 3);
  const qsizetype at = t.lastIndexOf(u'@');
  if (at >= 0) t = t.mid(at + 1);
  const qsizetype slash = t.indexOf(u'/');
  if (slash >= 0) t = t.left(slash);
  return t;
}

std::optional<QString> defaultDesktopProxy() {
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    const QString value = qEnvironmentVariable(name).trimmed();
    if (!value.isEmpty()) return hostAndPort(value);
  }
  if (runGsettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"),
                    QStringLiteral("mode")}) == QLatin1String("manual")) {
    const QString host = runGsettings(
        {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")});
    const QString port = runGsettings(
        {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")});
    if (!host.isEmpty()) return host + u':' + port;
  }
  return std::nullopt;
}

}  // namespace

std::function<std::optional<QString>()>& DesktopProxySource() {
  static std::function<std::optional<QString>()> source;
  return source;
}

void ParseProxyServer(const QString& text, QString& host, QString& port) {
  QString value = text;
  const qsizetype http = value.indexOf(QLatin1String("http="));
  if (http >= 0) {
    value = value.mid(http + 5);
    const qsizetype semi = value.indexOf(u';');
    if (semi >= 0) value = value.left(semi);
  }
  const qsizetype colon = value.indexOf(u':');
  if (colon >= 0) {
    host = value.left(colon);
    port = value.mid(colon + 1);
  } else {
    host.clear();
    port = value;
  }
}

QString ConnectionTestUrl() {
  const QString url = IniFile(SettingsFileName())
                          .readString(QStringLiteral("Settings"), QStringLiteral("ConnectionTestUrl"), {});
  return url.trimmed().isEmpty() ? nuvamain::HomepageUrl() : url.trimmed();
}

// ---------------------------------------------------------------- building

TfrmPreferences::TfrmPreferences(QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmPreferences"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Einstellungen"));
  setModal(true);

  PageControl = tagged(new QTabWidget(this), "PageControl", 0);
  PageControl->setTabPosition(QTabWidget::South);
  buildInternetPage();
  buildSubmissionPage();

  btnSave = tagged(new QPushButton(QStringLiteral("   &OK"), this), "btnSave");
  btnSave->setToolTip(QStringLiteral("Einstellungen übernehmen"));
  btnSave->setDefault(true);
  btnCancel = tagged(new QPushButton(QStringLiteral(" &Abbrechen"), this), "btnCancel");
  btnCancel->setToolTip(QStringLiteral("Einstellungen nicht übernehmen"));
  btnHelp = tagged(new QPushButton(QStringLiteral(" &Hilfe"), this), "btnHelp");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  buttons->addStretch();
  auto* all = new QHBoxLayout(this);
  all->addWidget(PageControl, 1);
  all->addLayout(buttons);

  HttpCliTest = new THttpCli(this);
  HttpCliTest->setObjectName(QStringLiteral("HttpCliTest"));
  HttpCliTest->setAgent(QStringLiteral("Mozilla/3.0 (compatible)"));
  HttpCliTest->setAccept(QString::fromLatin1(THttpCli::DefaultAccept));
  HttpCliTest->setProxyPort(QStringLiteral("80"));
  HttpTimer = new QTimer(this);
  HttpTimer->setObjectName(QStringLiteral("HttpTimer"));
  HttpTimer->setInterval(500);
  HttpTimer->setSingleShot(true);
  connect(HttpTimer, &QTimer::timeout, this, [this] { guarded([this] { testTick(); }); });
  connect(HttpCliTest, &THttpCli::headerData, this, [this] { testData(); });
  connect(HttpCliTest, &THttpCli::documentData, this, [this] { testData(); });
  connect(HttpCliTest, &THttpCli::requestDone, this,
          [this](int, int error) { guarded([&] { testDone(error); }); });

  auto clicked = [this](QAbstractButton* b, void (TfrmPreferences::*handler)()) {
    connect(b, &QAbstractButton::clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  connect(btnSave, &QPushButton::clicked, this, [this] { guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  clicked(btnHelp, &TfrmPreferences::btnHelpClick);
  clicked(btnReadProxy, &TfrmPreferences::btnReadProxyClick);
  clicked(ButtonTest, &TfrmPreferences::ButtonTestClick);
  clicked(edtBrowserButton, &TfrmPreferences::edtBrowserButtonClick);
  clicked(AddMailBtn, &TfrmPreferences::AddMailBtnClick);
  clicked(DelMailBtn, &TfrmPreferences::DelMailBtnClick);
  clicked(cbCreateReports, &TfrmPreferences::cbCreateReportsClick);
  clicked(DelRepBtn, &TfrmPreferences::DelRepBtnClick);
  connect(ListBoxemail, &QListWidget::itemSelectionChanged, this, [this] { ListBoxemailClick(); });
  connect(DelRepRbg, &TRadioGroup::itemClicked, this,
          [this] { DelRepBtn->setEnabled(DelRepRbg->itemIndex() >= 0); });

  // A click elsewhere lets go of the chosen sender address.
  installEventFilter(this);
  for (QWidget* w :
       std::initializer_list<QWidget*>{edtProxy, edtProxyport, edtProxyUsername, edtProxyPassword, edtBrowser,
                                       cbAutoUpdate, cbShowAgain, cbSaveHTML, cbChangeAgent, edUserAgent,
                                       SpinMaxTimeouts, spinTimeout, btnHelp, btnReadProxy, ButtonTest})
    w->installEventFilter(this);

  nuvamain::TranslateWindow(this);
}

TfrmPreferences::~TfrmPreferences() {
  stopTest();
}

void TfrmPreferences::buildInternetPage() {
  tsInternet = tagged(new QWidget, "tsInternet");
  PageControl->addTab(tsInternet, QStringLiteral("Internet und Projekte"));

  GroupBox1 = tagged(new QGroupBox(QStringLiteral("Verbindung:"), tsInternet), "GroupBox1");
  GroupBox1->setToolTip(QStringLiteral("Proxy-Einstellungen"));
  edtProxy = tagged(new QLineEdit(GroupBox1), "edtProxy", 0);
  edtProxyport = tagged(new QLineEdit(GroupBox1), "edtProxyport", 0);
  edtProxyport->setMaximumWidth(80);
  edtProxyUsername = tagged(new QLineEdit(GroupBox1), "edtProxyUsername", 0);
  edtProxyPassword = tagged(new QLineEdit(GroupBox1), "edtProxyPassword", 0);
  edtProxyPassword->setEchoMode(QLineEdit::Password);
  btnReadProxy = tagged(new QToolButton(GroupBox1), "btnReadProxy");
  btnReadProxy->setText(QStringLiteral("Import"));
  btnReadProxy->setAutoRaise(true);
  btnReadProxy->setToolTip(QStringLiteral("Lädt die Proxyeinstellungen aus dem MS-Internet Explorer"));
  ButtonTest = tagged(new QPushButton(QStringLiteral("Testen.."), GroupBox1), "ButtonTest");
  ButtonTest->setToolTip(QStringLiteral("Klicken Sie hier, um Ihre Proxy-Einstellungen zu testen"));
  auto* proxy = new QGridLayout(GroupBox1);
  proxy->addWidget(tagged(new QLabel(QStringLiteral("Proxy:"), GroupBox1), "Label1"), 0, 0);
  proxy->addWidget(edtProxy, 0, 1);
  proxy->addWidget(tagged(new QLabel(QStringLiteral("Port:"), GroupBox1), "Label2"), 0, 2);
  proxy->addWidget(edtProxyport, 0, 3);
  proxy->addWidget(tagged(new QLabel(QStringLiteral("Proxy-Username:"), GroupBox1), "Label3"), 1, 0);
  proxy->addWidget(edtProxyUsername, 1, 1);
  proxy->addWidget(btnReadProxy, 1, 3);
  proxy->addWidget(tagged(new QLabel(QStringLiteral("Proxy-Paßwort:"), GroupBox1), "Label4"), 2, 0);
  proxy->addWidget(edtProxyPassword, 2, 1);
  proxy->addWidget(ButtonTest, 2, 3);

  edtBrowser = tagged(new QLineEdit(tsInternet), "edtBrowser", 0);
  edtBrowserButton = tagged(new QToolButton(tsInternet), "edtBrowserButton", 0);
  edtBrowserButton->setText(QStringLiteral("..."));
  auto* browser = new QHBoxLayout;
  browser->addWidget(tagged(new QLabel(QStringLiteral("Browser:"), tsInternet), "Label5"));
  browser->addWidget(edtBrowser, 1);
  browser->addWidget(edtBrowserButton);

  cbAutoUpdate = tagged(
      new QCheckBox(QStringLiteral("Beim Programmstart auf verfügbare Updates überprüfen"), tsInternet),
      "cbAutoUpdate");
  cbShowAgain = tagged(
      new QCheckBox(QStringLiteral("Beim Programmstart Projektauswahl anzeigen"), tsInternet), "cbShowAgain");

  GroupBox3 = tagged(new QGroupBox(QStringLiteral("Werbefilter eMail:"), tsInternet), "GroupBox3");
  ListBoxemail = tagged(new QListWidget(GroupBox3), "ListBoxemail", 0);
  ListBoxemail->setToolTip(QStringLiteral(
      "Hinzufügen erfolgt über die entsprechende Schaltfläche, Löschen durch Anklicken und Klick auf "
      "'Löschen'.\r\nSind mehrere email-Adressen angegeben und aktiviert, wird während des "
      "Eintragsvorgangs eine zufällige Adresse ausgewählt."));
  AddMailBtn = tagged(new QPushButton(QStringLiteral("Hinzufügen"), GroupBox3), "AddMailBtn");
  DelMailBtn = tagged(new QPushButton(QStringLiteral("Löschen"), GroupBox3), "DelMailBtn");
  DelMailBtn->setEnabled(false);
  auto* mailButtons = new QVBoxLayout;
  mailButtons->addWidget(AddMailBtn);
  mailButtons->addWidget(DelMailBtn);
  mailButtons->addStretch();
  auto* mails = new QHBoxLayout(GroupBox3);
  mails->addWidget(ListBoxemail, 1);
  mails->addLayout(mailButtons);

  auto* page = new QVBoxLayout(tsInternet);
  page->addWidget(GroupBox1);
  page->addLayout(browser);
  page->addWidget(cbAutoUpdate);
  page->addWidget(cbShowAgain);
  page->addWidget(GroupBox3, 1);
}

void TfrmPreferences::buildSubmissionPage() {
  tsSubmissionReports = tagged(new QWidget, "tsSubmissionReports");
  PageControl->addTab(tsSubmissionReports, QStringLiteral("Eintrag und Berichte"));
  QWidget* p = tsSubmissionReports;

  cbSound =
      tagged(new QCheckBox(QStringLiteral("Eintragsende durch aktustisches Signal anzeigen"), p), "cbSound");
  cbCreateReports = tagged(new QCheckBox(QStringLiteral("Beim Eintrag keine Detailberichte anlegen"), p),
                           "cbCreateReports");
  cbSaveHTML =
      tagged(new QCheckBox(QStringLiteral("Suchmaschinen-Antwortseiten abspeichern"), p), "cbSaveHTML");

  DelRepRbg = tagged(new TRadioGroup(QStringLiteral("Eintragsberichte löschen"), p), "DelRepRbg");
  DelRepRbg->setItems(
      {QStringLiteral("Alle Eintragsberichte"), QStringLiteral("Aktuell angezeigtes Projekt")});
  DelRepBtn = tagged(new QPushButton(QStringLiteral("Löschen"), p), "DelRepBtn");
  DelRepBtn->setEnabled(false);
  auto* reports = new QHBoxLayout;
  reports->addWidget(DelRepRbg, 1);
  reports->addWidget(DelRepBtn, 0, Qt::AlignBottom);

  auto* agentGroup = tagged(new QGroupBox(QStringLiteral("verwendeter User-Agent:"), p), "GroupBoxAgent");
  edUserAgent = tagged(new QComboBox(agentGroup), "edUserAgent", 0);
  edUserAgent->setEditable(true);
  edUserAgent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  edUserAgent->setMinimumContentsLength(40);
  cbChangeAgent =
      tagged(new QCheckBox(QStringLiteral("User-Agent zufällig ändern"), agentGroup), "cbChangeAgent");
  auto* agent = new QVBoxLayout(agentGroup);
  agent->addWidget(edUserAgent);
  agent->addWidget(cbChangeAgent);

  auto group = [p](const char* name, const QString& caption, QWidget* inside) {
    auto* g = tagged(new QGroupBox(caption, p), name);
    inside->setParent(g);
    auto* l = new QVBoxLayout(g);
    l->addWidget(inside);
    return g;
  };
  CheckBoxFastSubmission = tagged(new QCheckBox(QStringLiteral("Aktiviert")), "CheckBoxFastSubmission");
  SpinChannels = tagged(new QSpinBox, "SpinChannels", 0);
  SpinChannels->setRange(1, 21);
  SpinMaxTimeouts = tagged(new QSpinBox, "SpinMaxTimeouts", 0);
  SpinMaxTimeouts->setRange(1, 5);
  spinTimeout = tagged(new QSpinBox, "spinTimeout", 0);
  spinTimeout->setRange(10, 240);  // at most three digits
  auto* run = new QHBoxLayout;
  run->addWidget(group("GroupBoxFast", QStringLiteral("Schnelleintrag"), CheckBoxFastSubmission));
  run->addWidget(group("GroupBoxChannels", QStringLiteral("Anzahl Kanäle"), SpinChannels));
  run->addWidget(group("GroupBoxMaxTimeouts", QStringLiteral("Max. Timeouts:"), SpinMaxTimeouts));
  run->addWidget(group("GroupBoxTimeout", QStringLiteral("Timeout in sec.:"), spinTimeout));

  auto* page = new QVBoxLayout(p);
  page->addWidget(cbSound);
  page->addWidget(cbCreateReports);
  page->addWidget(cbSaveHTML);
  page->addLayout(run);
  page->addWidget(agentGroup);
  page->addLayout(reports);
  page->addStretch();
}

bool TfrmPreferences::Run(QWidget* owner) {
  TfrmPreferences dialog(owner);
  return dialog.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- showing

void TfrmPreferences::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_shown) return;
  m_shown = true;
  guarded([this] { FormShow(); });
}

void TfrmPreferences::FormShow() {
  setWindowTitle(nuvamain::ProgramTitle() + u' ' + windowTitle());
  edtProxy->setText(ProgramSettings.Proxy);
  edtProxyport->setText(ProgramSettings.Proxyport);
  edtProxyUsername->setText(ProgramSettings.Proxyusername);
  edtProxyPassword->setText(ProgramSettings.Proxypassword);
  edtBrowser->setText(ProgramSettings.Browserpath);
  cbShowAgain->setChecked(!ProgramSettings.DontShowAgain);
  cbAutoUpdate->setEnabled(true);
  cbAutoUpdate->setChecked(UpdControl);

  ListBoxemail->clear();
  for (const QString& mail : eMails) {
    auto* item = new QListWidgetItem(mail, ListBoxemail);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(eSelMails.contains(mail) ? Qt::Checked : Qt::Unchecked);
  }

  SpinChannels->setValue(ProgramSettings.Channels);
  CheckBoxFastSubmission->setChecked(ProgramSettings.FastSubmission);
  spinTimeout->setValue(ProgramSettings.Timeout);
  SpinMaxTimeouts->setValue(ProgramSettings.MaxTimeouts);
  cbSound->setChecked(ProgramSettings.Sound);
  cbCreateReports->setChecked(!ProgramSettings.CreateReports);
  cbSaveHTML->setEnabled(ProgramSettings.CreateReports);
  cbSaveHTML->setChecked(ProgramSettings.SaveHTML && ProgramSettings.CreateReports);

  cbChangeAgent->setChecked(ProgramSettings.RandomAgent);
  edUserAgent->clear();
  for (const QString& a : NuvaConst::DefaultUserAgents) edUserAgent->addItem(a);
  edUserAgent->setCurrentIndex(0);
  if (!ProgramSettings.RandomAgent) edUserAgent->setEditText(ProgramSettings.Agent);

  CenterOnMainForm(this);
  ButtonTest->setEnabled(true);
  if (!ProgramSettings.FirstPreference) btnReadProxyClick();
  PageControl->setCurrentIndex(0);
}

bool TfrmPreferences::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched != ListBoxemail &&
      watched != ListBoxemail->viewport())
    ListBoxemail->clearSelection();
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- proxy

void TfrmPreferences::btnReadProxyClick() {
  const auto& source = DesktopProxySource();
  const std::optional<QString> text = source ? source() : defaultDesktopProxy();
  if (!text) return;
  QString host, port;
  ParseProxyServer(*text, host, port);
  edtProxy->setText(host);
  edtProxyport->setText(port);
}

void TfrmPreferences::ButtonTestClick() {
  stopTest();
  HttpCliTest->setProxy(edtProxy->text());
  HttpCliTest->setProxyPort(edtProxyport->text());
  HttpCliTest->setProxyUsername(edtProxyUsername->text());
  HttpCliTest->setProxyPassword(edtProxyPassword->text());
  HttpCliTest->setUrl(ConnectionTestUrl());
  ++m_testGeneration;
  m_testRunning = true;
  ButtonTest->setEnabled(false);
  m_ticks = 0;
  HttpTimer->start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  HttpCliTest->getAsync();
}

// The watchdog starts again after the pause, unless the test ended
// meanwhile.
void TfrmPreferences::restartWatchdogAfterPause() {
  const int generation = m_testGeneration;
  QPointer<TfrmPreferences> self(this);
  QTimer::singleShot(PauseMs, this, [self, generation] {
    if (self && self->m_testRunning && self->m_testGeneration == generation) self->HttpTimer->start();
  });
}

void TfrmPreferences::testData() {
  if (!m_testRunning) return;
  m_ticks = 0;
  HttpTimer->stop();
  restartWatchdogAfterPause();
}

void TfrmPreferences::testTick() {
  if (!m_testRunning) return;
  const int generation = m_testGeneration;
  QPointer<TfrmPreferences> self(this);
  // The tick counts after its pause, as the cadence always was.
  QTimer::singleShot(PauseMs, this, [self, generation] {
    if (!self || !self->m_testRunning || self->m_testGeneration != generation) return;
    if (++self->m_ticks <= kMaxTicks) {
      self->HttpTimer->start();
      return;
    }
    self->stopTest();
    MessageDlg(
        lng("MsgDlgHttpTimer",
            QStringLiteral("Es konnte nach 15 Sekunden keine Verbindung aufgenommen werden!\r\n"
                           "Überprüfen Sie die Proxy-Einstellungen und stellen Sie sicher, daß Sie \r\n"
                           "mit dem Internet verbunden sind.")),
        MsgType::Error, MsgButton::OK);
  });
}

void TfrmPreferences::stopTest() {
  if (!m_testRunning) return;
  m_testRunning = false;
  ++m_testGeneration;
  HttpTimer->stop();
  QApplication::restoreOverrideCursor();
  if (ButtonTest) ButtonTest->setEnabled(true);
  if (!HttpCliTest->isReady()) HttpCliTest->abort();
}

void TfrmPreferences::testDone(int error) {
  if (!m_testRunning) return;
  stopTest();
  const int status = HttpCliTest->statusCode();
  if (error == THttpCli::NoError && (status == 0 || status == 200)) {
    MessageDlg(lng("HttpCliTest1", QStringLiteral("Der Verbindungstest war erfolgreich!")),
               MsgType::Information, MsgButton::OK);
    return;
  }
  // Without an answer there is no reason phrase: the connection's error
  // tells what went wrong.
  QString reason = HttpCliTest->reasonPhrase();
  if (reason.isEmpty() && error != THttpCli::NoError) reason = HttpCliTest->lastErrorText();
  const QString text = FormatLngText(
      lng("HttpCliTest2",
          QStringLiteral(
              "Der Verbindungstest schlug fehl!\r\nMeldung: \" %s \"\r\nEmpfangene Daten: %s Bytes\r\n"
              "Überprüfen Sie die Proxy-Einstellungen und stellen Sie sicher, daß eine \r\n"
              "Verbindung mit dem Internet besteht.")),
      {reason, QString::number(HttpCliTest->rcvdCount())});
  MessageDlg(text, MsgType::Error, MsgButton::OK);
}

void TfrmPreferences::done(int result) {
  stopTest();
  QDialog::done(result);
}

// ---------------------------------------------------------------- other controls

void TfrmPreferences::edtBrowserButtonClick() {
  FileRequest request;
  request.kind = FileDialogKind::Open;
  request.title = QStringLiteral("Datei auswählen");
  // Programs here carry no ".exe": every file is offered.
  request.filter = QStringLiteral("Web-Browser (*.EXE)|*.exe|Alle Dateien (*.*)|*.*");
  request.filterIndex = 2;
  request.mustExist = true;
  QFileInfo current(edtBrowser->text().trimmed());
  if (current.isAbsolute()) request.initialDir = current.absolutePath();
  QString chosen;
  if (!DialogService::instance().execFile(request, chosen)) return;
  edtBrowser->setText(QFileInfo(chosen).absoluteFilePath());
}

void TfrmPreferences::cbCreateReportsClick() {
  if (cbCreateReports->isChecked()) cbSaveHTML->setChecked(false);
  QPointer<TfrmPreferences> self(this);
  QTimer::singleShot(500, this, [self] {
    if (self) self->cbSaveHTML->setEnabled(!self->cbCreateReports->isChecked());
  });
}

void TfrmPreferences::DelRepBtnClick() {
  if (Data) {
    if (DelRepRbg->itemIndex() == 0) Data->DeleteAllReports();
    if (DelRepRbg->itemIndex() == 1) Data->DeleteProjectReports();
  }
  DelRepRbg->setItemIndex(-1);
  DelRepBtn->setEnabled(false);
}

void TfrmPreferences::AddMailBtnClick() {
  QString mail;
  if (!DialogService::instance().inputQuery(
          QStringLiteral("Neue Werbefilter eMail-Adresse"),
          QStringLiteral("Geben Sie eine neue Werbefilter eMail-Adresse an:"), mail))
    return;
  if (!mail.contains(u'@') || !mail.contains(u'.'))
    throw NuvaError(QStringLiteral("Ungültige eMail-Adresse"));
  bool known = false;
  for (int i = 0; i < ListBoxemail->count(); ++i)
    if (ListBoxemail->item(i)->text().compare(mail, Qt::CaseInsensitive) == 0) known = true;
  if (!known) {
    auto* item = new QListWidgetItem(mail, ListBoxemail);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  DelMailBtn->setEnabled(true);
  ListBoxemail->clearSelection();
}

void TfrmPreferences::ListBoxemailClick() {
  DelMailBtn->setEnabled(!ListBoxemail->selectedItems().isEmpty());
}

void TfrmPreferences::DelMailBtnClick() {
  const QList<QListWidgetItem*> chosen = ListBoxemail->selectedItems();
  if (!chosen.isEmpty()) delete chosen.first();
  ListBoxemail->clearSelection();
  DelMailBtn->setEnabled(false);
}

void TfrmPreferences::btnHelpClick() {
  ShowHelpTopic(PageControl->currentIndex() == 0
                    ? QStringLiteral("HTML\\Hilfe_Buttons\\H_Pref-Internet.html")
                    : QStringLiteral("HTML\\Hilfe_Buttons\\H_Pref-SubReps.html"));
}

// ---------------------------------------------------------------- saving

void TfrmPreferences::btnSaveClick() {
  ProgramSettings.Proxy = edtProxy->text();
  ProgramSettings.Proxyport = edtProxyport->text();
  ProgramSettings.Proxyusername = edtProxyUsername->text();
  ProgramSettings.Proxypassword = edtProxyPassword->text();

  QString browser = edtBrowser->text().trimmed();
  if (!browser.isEmpty()) {
    for (int k = 0; k < 2; ++k) {
      const qsizetype quote = browser.indexOf(u'"');
      if (quote >= 0) browser.remove(quote, 1);
    }
    ProgramSettings.Browserpath = browser;
  }
  ProgramSettings.DontShowAgain = !cbShowAgain->isChecked();
  UpdControl = cbAutoUpdate->isChecked();

  // The maker's own addresses are no sender addresses; the domain is found
  // whatever the letters' case.
  for (const QString& domain : NuvaConst::BlockedSenderDomains)
    for (int i = ListBoxemail->count() - 1; i >= 0; --i)
      if (ListBoxemail->item(i)->text().contains(domain, Qt::CaseInsensitive)) delete ListBoxemail->item(i);

  eMails.clear();
  eSelMails.clear();
  for (int i = 0; i < ListBoxemail->count(); ++i) {
    const QListWidgetItem* item = ListBoxemail->item(i);
    const QString mail = item->text();
    if (mail.size() <= 4 || !mail.contains(u'.') || !mail.contains(u'@')) continue;
    eMails << mail.trimmed();
    if (item->checkState() == Qt::Checked) eSelMails << mail.trimmed();
  }

  ProgramSettings.Timeout = spinTimeout->value();
  ProgramSettings.MaxTimeouts = SpinMaxTimeouts->value();
  ProgramSettings.Channels = SpinChannels->value();
  ProgramSettings.FastSubmission = CheckBoxFastSubmission->isChecked();
  ProgramSettings.Sound = cbSound->isChecked();
  ProgramSettings.CreateReports = !cbCreateReports->isChecked();
  ProgramSettings.SaveHTML = cbSaveHTML->isChecked();

  ProgramSettings.Agent.clear();
  Agents.clear();
  ProgramSettings.RandomAgent = cbChangeAgent->isChecked();
  if (ProgramSettings.RandomAgent) {
    for (int i = 0; i < edUserAgent->count(); ++i) Agents << edUserAgent->itemText(i);
  } else {
    ProgramSettings.Agent = edUserAgent->currentText();
  }
  ProgramSettings.FirstPreference = true;
  if (HptDM) HptDM->WriteIni();
  accept();
}
