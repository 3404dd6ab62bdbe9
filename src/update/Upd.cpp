/*
 * Runs the update centre dialog, which has three paths that share one set of HTTP clients, one
 * staging folder and the busy flag. A check fetches a small info page under a countdown timer,
 * compares its program and database stamps with the installed ones and asks which updates to
 * fetch. A download streams the delivery into a staging archive under a download guard; when the
 * request ends cleanly, ApplyDownload hands the archive to the delivery code to install. In
 * category mode the window instead fetches and applies the category extension by itself and then
 * closes. While busy, the window refuses its buttons and closing, except for cancelling a
 * download; every path that ends clears the staging folder and resets the flags.
 */
#include "Upd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "DataNuva.h"
#include "DialogService.h"
#include "EngineDbCursors.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "HttpCli.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "PendingRelease.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "TdbTable.h"
#include "UpdDelivery.h"

using namespace UpdDelivery;

namespace {

// The program release this process left for the updater, per settings file:
// the updater runs when the program ends, so a centre opened again before
// that must not offer the same release a second time.
QHash<QString, QString>& releasesLeftForUpdater() {
  // Lives for the whole process, keyed by settings file name, so the record outlasts each window;
  // ForgetReleasesLeftForUpdater empties it.
  static QHash<QString, QString> releases;
  return releases;
}

// Used both as the window's object name and as the section for text lookups.
const QString kOwner = QStringLiteral("UpdFrm");
// The update-info page is a few lines; anything far larger is not one.
constexpr qint64 kMaxInfoPage = qint64(1) << 20;

// Sets the child's object name and, for a nonzero tag, its Tag property; it returns the same
// pointer so it can wrap the new expression.
template <typename T>
T* named(T* w, const char* name, int tag = 1) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag) w->setProperty("Tag", tag);
  return w;
}

QString dbFolder() {
  // The data module's database path when there is one, otherwise DB under the program folder; it
  // always ends in a delimiter, so file names can be appended.
  return ProgramFolder::withTrailingDelimiter(HptDM ? HptDM->DbPath : ProgramFolder::path() + QStringLiteral("DB"));
}

}  // namespace

// Builds the widgets in code, wires signals and ends with FormCreate, which reads the translated
// captions, so it must run after every widget exists.
TUpdFrm::TUpdFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
  setObjectName(kOwner);
  setWindowTitle(QString::fromUtf8("Nuvasto® - Update-Center"));
  setModal(true);

  InfoMem = named(new QPlainTextEdit(this), "InfoMem");
  InfoMem->setReadOnly(true);
  InfoMem->setPlainText(QString::fromUtf8(
      "Über den Update-Check können Sie sich informieren, \nob auf unseren Download-Seiten ein Upgrade \n"
      "für Sie bereitsteht.\n\nHierfür ist eine Verbindung mit dem Internet erforderlich."));
  InfoMem->setFixedHeight(110);
  Animate = named(new QProgressBar(this), "Animate", 0);
  Animate->setRange(0, 0);  // a busy bar
  Animate->setTextVisible(false);
  Animate->hide();
  UpdBtn = named(new QPushButton(QStringLiteral("UpdateCheck"), this), "UpdBtn");
  CompareBtn = named(new QPushButton(QStringLiteral("&Update starten..."), this), "CompareBtn");
  lblStatus = named(new QLabel(QStringLiteral("......"), this), "lblStatus", 0);
  lblStatus->setWordWrap(true);
  lblStatus->setMinimumWidth(380);
  ProgressBar = named(new QProgressBar(this), "ProgressBar", 0);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar1 = named(new QProgressBar(this), "ProgressBar1", 0);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  BitBtn1 = named(new QPushButton(QStringLiteral("&Hilfe"), this), "BitBtn1");
  CanBtn = named(new QPushButton(QString::fromUtf8("&Schließen"), this), "CanBtn");
  CancelDlBtn = named(new QPushButton(QStringLiteral("Download &abbrechen"), this), "CancelDlBtn");
  CancelDlBtn->hide();
  Tim = named(new QTimer(this), "Tim", 0);
  // UpdBtnClick sets the same interval again at the start of each check.
  Tim->setInterval(TickMs);
  HttpCli = named(new THttpCli(this), "HttpCli", 0);
  HttpCliUpd = named(new THttpCli(this), "HttpCliUpd", 0);
  HttpCliCat = named(new THttpCli(this), "HttpCliCat", 0);

  auto* checkRow = new QHBoxLayout;
  checkRow->addWidget(UpdBtn);
  checkRow->addWidget(CompareBtn);
  checkRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CancelDlBtn);
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(CanBtn);
  // The busy bar takes the place of the information text, so that the
  // window keeps its size when one gives way to the other.
  auto* info = new QGridLayout;
  QSizePolicy keep = InfoMem->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  InfoMem->setSizePolicy(keep);
  info->addWidget(InfoMem, 0, 0);
  // Shares InfoMem's grid cell and is centred vertically in it, so showing one and hiding the
  // other swaps them in place.
  info->addWidget(Animate, 0, 0, Qt::AlignVCenter);
  auto* all = new QVBoxLayout(this);
  all->addLayout(info);
  all->addLayout(checkRow);
  all->addWidget(lblStatus);
  all->addWidget(ProgressBar);
  all->addWidget(ProgressBar1);
  all->addLayout(buttons);
  // The window takes its layout's size hint and cannot be resized by the user.
  all->setSizeConstraint(QLayout::SetFixedSize);

  // Most handlers run inside guarded from the exception guard header; close and help are connected
  // directly.
  connect(UpdBtn, &QPushButton::clicked, this, [this] { guarded([this] { UpdBtnClick(); }); });
  connect(CompareBtn, &QPushButton::clicked, this, [this] { guarded([this] { CompareBtnClick(); }); });
  connect(CanBtn, &QPushButton::clicked, this, [this] { CanBtnClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(CancelDlBtn, &QPushButton::clicked, this, [this] { guarded([this] { CancelDlBtnClick(); }); });
  connect(Tim, &QTimer::timeout, this, [this] { guarded([this] { TimTimer(); }); });
  connect(HttpCli, &THttpCli::documentData, this, [this](const QByteArray& block) {
    // The info page collects in m_info, which is cleared at each check; past kMaxInfoPage bytes
    // the request is aborted instead of buffering more.
    m_info += block;
    if (m_info.size() > kMaxInfoPage) HttpCli->abort();
  });
  // Each of the three clients gets the relocation check before any request starts.
  for (THttpCli* client : {HttpCli, HttpCliUpd, HttpCliCat}) guardRelocation(client);
  connect(HttpCli, &THttpCli::requestDone, this,
          [this](int n, int e) { guarded([&] { HttpCliRequestDone(n, e); }); });
  connect(HttpCliUpd, &THttpCli::requestDone, this,
          [this](int n, int e) { guarded([&] { HttpCliUpdRequestDone(n, e); }); });
  connect(HttpCliCat, &THttpCli::requestDone, this,
          [this](int n, int e) { guarded([&] { HttpCliCatRequestDone(n, e); }); });

  FormCreate();
}

void TUpdFrm::ForgetReleasesLeftForUpdater() {
  // Clears the process-wide record, so later checks compare against SetupProg alone.
  releasesLeftForUpdater().clear();
}

TUpdFrm::~TUpdFrm() {
  // Destruction also goes through FormClose; m_closed keeps it from running a second time after
  // done().
  FormClose();
}

QString TUpdFrm::text(const QString& key, const QString& kind, const QString& def) const {
  // Returns the translated text for the key and kind in this window's section.
  return nuvamain::LngText(kOwner, key, kind, def);
}

void TUpdFrm::setStatus(const QString& key, const QString& def, const QStringList& values) {
  const QString t = text(key, QStringLiteral("RTCaption"), def);
  // With values, the text is a pattern that FormatLngText fills; refuseDelivery passes one value
  // for its %s.
  lblStatus->setText(values.isEmpty() ? t : FormatLngText(t, values));
}

void TUpdFrm::FormCreate() {
  nuvamain::TranslateWindow(this);
  // Saved after translation; the countdown appends the seconds to it, and restoreCheckButton puts
  // it back.
  m_checkCaption = UpdBtn->text();
  lblStatus->setText(QStringLiteral("...."));
  CompareBtn->setEnabled(false);
  CenterOnMainForm(this);
  // Callers set CategoryMode after construction and before exec, as TUpdateCentre::Show does, so
  // FormShow sees the final value.
  CategoryMode = false;
}

void TUpdFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TUpdFrm::FormShow() {
  CenterOnMainForm(this);
  // A show while already busy does not start a second fetch; outside category mode a show only
  // centres the window.
  if (!CategoryMode || m_busy) return;
  // The category extension is fetched by itself; the window is busy from now.
  m_busy = true;
  UpdBtn->setEnabled(false);
  CanBtn->setEnabled(false);
  // Deferred by CategoryPauseMs, so showEvent returns before the fetch starts.
  QTimer::singleShot(CategoryPauseMs, this, [this] { guarded([this] { GetNewCat(); }); });
}

void TUpdFrm::prepareClient(THttpCli* client) {
  // The program's proxy settings are applied before each request, so a changed proxy takes effect
  // on the next check or download.
  client->setAgent(QStringLiteral("Mozilla/3.0 (compatible)"));
  client->setAccept(QString::fromLatin1(THttpCli::DefaultAccept));
  client->setProxy(ProgramSettings.Proxy);
  client->setProxyPort(ProgramSettings.Proxyport);
  client->setProxyUsername(ProgramSettings.Proxyusername);
  client->setProxyPassword(ProgramSettings.Proxypassword);
}

// The update server may move a file on its own host, but never to another
// scheme or host: a relocation that would, ends the request.
void TUpdFrm::guardRelocation(THttpCli* client) {
  connect(client, &THttpCli::locationChange, this, [this, client] {
    // m_origin is set before each request; a move that RelocationAllowed accepts lets the client
    // follow it.
    if (RelocationAllowed(QUrl(m_origin), QUrl(client->url()))) return;
    // The text, with origin and target, stays in m_refusal; the requestDone handlers show it ahead
    // of the client's own error.
    m_refusal = text(QStringLiteral("UpdRelocation"), QStringLiteral("RTMsgDlg"),
                     QString::fromUtf8("Der Update-Server leitete auf eine andere Adresse um; die Umleitung "
                                       "wurde nicht befolgt.")) +
                QStringLiteral("\r\n") + m_origin + QStringLiteral(" -> ") + client->url();
    // The abort ends the request, and its done handler reports the refusal.
    client->abort();
  });
}

// Deliveries change where every project's data is sent and what reports
// show: they come only from a secure or a local address.
bool TUpdFrm::refuseUntrusted() {
  // m_trusted is worked out by IsTrustedSource at the start of each path; when it is false, the
  // message with the setup URL is shown and the caller must stop.
  if (m_trusted) return false;
  MessageDlg(
      text(QStringLiteral("UpdNeedsSecure"), QStringLiteral("RTMsgDlg"),
           QString::fromUtf8("Ein Update ist verfügbar, kann aber nur über eine gesicherte Verbindung "
                             "(https) oder vom eigenen Rechner geladen werden.\r\nStellen Sie die "
                             "Adresse des Update-Servers auf https um; es wurde nichts heruntergeladen.")) +
          QStringLiteral("\r\n\r\n") + SetupUrl,
      MsgType::Information, MsgButton::OK);
  return true;
}

void TUpdFrm::setHourglass(bool on) {
  // Tracks its own state so repeated calls do not stack override cursors; each set is matched by
  // exactly one restore.
  if (on == m_hourglass) return;
  m_hourglass = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TUpdFrm::pump() {
  // The window stays painted during the long steps of an apply, without the
  // cost of a pass through the event loop for every row. Nothing can come
  // back into the apply from here: the window is modal, so no other window
  // of the program takes input; while it applies (busy, no download left)
  // its own commands, Escape and close are refused (UpdBtnClick,
  // CompareBtnClick, CanBtnClick, reject, done, closeEvent) and its HTTP
  // clients' answers are dropped. What runs meanwhile is painting and the
  // timers and sockets of other units.
  if (m_pumpClock.isValid() && m_pumpClock.elapsed() < 20) return;
  QCoreApplication::processEvents();
  // Restarted after each pass, so there is at most one pass every 20 ms; the first call, with an
  // invalid clock, always pumps.
  m_pumpClock.start();
}

// ---------------------------------------------------------------- the check

void TUpdFrm::UpdBtnClick() {
  // A click during a running check or while busy is ignored.
  if (m_checking || m_busy) return;
  // When EnsurePreferences returns false, the check stops before anything is reset.
  if (!EnsurePreferences()) return;
  // A check asks anew what the user wants.
  ProgramUpdateWanted = DbUpdateWanted = false;
  CompareBtn->setEnabled(false);
  setStatus(QStringLiteral("lblStatus1"), QString::fromUtf8("Überprüfe...."));
  ProgressBar->setValue(20);
  prepareClient(HttpCli);
  HttpCli->setUrl(SetupUrl);
  // Origin, refusal and trust are reset for this request, as at the start of every path.
  m_origin = SetupUrl;
  m_refusal.clear();
  m_trusted = IsTrustedSource(QUrl(SetupUrl));
  m_info.clear();
  m_checking = true;
  // Each tick counts SecondsLeft down by one; TimTimer gives up when it reaches zero.
  SecondsLeft = CheckSeconds;
  Tim->setInterval(TickMs);
  Tim->start();
  UpdBtn->setEnabled(false);
  setHourglass(true);
  // The answer arrives in HttpCliRequestDone and the timeout in TimTimer; both check m_checking,
  // which endCheck clears, so only the first of the two acts.
  HttpCli->getAsync();
}

void TUpdFrm::restoreCheckButton() {
  UpdBtn->setText(m_checkCaption);
  UpdBtn->setEnabled(true);
}

void TUpdFrm::endCheck() {
  // Clearing the flag first makes the other handler ignore anything that comes later; the
  // hourglass is undone here too.
  m_checking = false;
  Tim->stop();
  setHourglass(false);
}

void TUpdFrm::TimTimer() {
  if (!m_checking) return;
  ProgressBar->setValue(30);
  --SecondsLeft;
  // The button shows the saved caption followed by the seconds left and " Sek.".
  UpdBtn->setText(m_checkCaption + QStringLiteral(" %1 Sek.").arg(SecondsLeft));
  if (SecondsLeft > 0) return;
  // No answer in time: the request is given up before the box shows, so
  // that a late answer cannot reach the window behind it.
  endCheck();
  if (!HttpCli->isReady()) HttpCli->abort();
  ProgressBar->setValue(0);
  restoreCheckButton();
  MessageDlg(text(QStringLiteral("HttpCliNotOK"), QStringLiteral("RTMsgDlg"),
                  QString::fromUtf8("Vom Update-Server kam keine gültige Antwort.\r\nSeine Adresse steht in "
                                    "„Nuvasto.ini“ im Abschnitt [Setup] unter „Url“. Gehen Sie über einen Proxy "
                                    "ins Internet, prüfen Sie ihn im Menü „Optionen > Einstellungen“.")) +
                 QStringLiteral("\r\n\r\n") + SetupUrl,
             MsgType::Error, MsgButton::OK);
}

void TUpdFrm::HttpCliRequestDone(int, int error) {
  if (!m_checking) return;
  ProgressBar->setValue(70);
  // Stamps from an earlier check are cleared, so a failed request leaves none behind.
  ProgStamp.clear();
  DbStamp.clear();
  endCheck();
  const int status = HttpCli->statusCode();
  // A status of 0 passes just like 200.
  if (error != THttpCli::NoError || (status != 200 && status != 0)) {
    // The detail comes from a refused relocation first, then the client's error, then the HTTP
    // status line.
    const QString detail = !m_refusal.isEmpty() ? m_refusal
                           : error != THttpCli::NoError
                               ? HttpCli->lastErrorText()
                               : QStringLiteral("HTTP %1 %2").arg(status).arg(HttpCli->reasonPhrase());
    restoreCheckButton();
    ProgressBar->setValue(0);
    MessageDlg(text(QStringLiteral("HttpCliNotOK"), QStringLiteral("RTMsgDlg"),
                    QString::fromUtf8("Vom Update-Server kam keine gültige Antwort.\r\nSeine Adresse steht in "
                                      "„Nuvasto.ini“ im Abschnitt [Setup] unter „Url“. Gehen Sie über einen "
                                      "Proxy ins Internet, prüfen Sie ihn im Menü „Optionen > Einstellungen“.")) +
                   QStringLiteral("\r\n\r\n") + HttpCli->url() + QStringLiteral(": ") + detail,
               MsgType::Error, MsgButton::OK);
    return;
  }
  setStatus(QStringLiteral("lblStatus2"), QStringLiteral("Fertig!"));
  ProgressBar->setValue(100);
  const TUpdateInfo info = ParseUpdateInfo(m_info);
  ProgStamp = info.ProgStamp;
  DbStamp = info.DbStamp;
  // A release that already waits for the updater counts as installed.
  const QString waiting = releasesLeftForUpdater().value(SettingsFileName());
  // Example: if release B already waits for the updater and SetupProg is the older A, then B is
  // the baseline, so a server that still offers B finds nothing newer.
  const QString installed = StampAbove(waiting, SetupProg) ? waiting : SetupProg;
  const bool programNewer = StampAbove(ProgStamp, installed);
  const bool dbNewer = StampAbove(DbStamp, DbDate);
  if (!programNewer && !dbNewer) {
    // An info page without a program stamp ends the check with no message.
    if (!ProgStamp.isEmpty())
      MessageDlg(text(QStringLiteral("Request3"), QStringLiteral("RTMsgDlg"),
                      QString::fromUtf8("Keine neue Version verfügbar")),
                 MsgType::Information, MsgButton::OK);
    return;
  }
  // The check itself may use any source; only a delivery needs a trusted one, so the refusal comes
  // after a newer release is found.
  if (refuseUntrusted()) return;
  CompareBtn->setEnabled(true);
  if (programNewer)
    ProgramUpdateWanted =
        MessageDlg(
            text(QStringLiteral("Request4"), QStringLiteral("RTMsgDlg"),
                 QString::fromUtf8("Programm - Update verfügbar. \r\nMöchten Sie das Programm beenden und "
                                   "das Update herunterladen?")),
            MsgType::Information, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
  if (dbNewer)
    DbUpdateWanted =
        MessageDlg(text(QStringLiteral("Request5"), QStringLiteral("RTMsgDlg"),
                        QString::fromUtf8("Datenbank - Update (Suchmaschinen) verfügbar. \r\nMöchten Sie das "
                                          "Datenbank-Update herunterladen?")),
                   MsgType::Information, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
  // If both questions are declined, CompareBtn stays enabled, so the download can be started
  // later.
  if (ProgramUpdateWanted || DbUpdateWanted) CompareBtnClick();
}

// ---------------------------------------------------------------- the download

void TUpdFrm::CompareBtnClick() {
  if (m_busy) return;
  // Origin and trust are worked out again here, because the button can be clicked long after the
  // check.
  m_origin = SetupUrl;
  m_refusal.clear();
  m_trusted = IsTrustedSource(QUrl(SetupUrl));
  if (refuseUntrusted()) {
    CompareBtn->setEnabled(false);
    ProgramUpdateWanted = DbUpdateWanted = false;
    return;
  }
  m_busy = true;
  CompareBtn->setEnabled(false);
  CanBtn->setEnabled(false);
  UpdBtn->setEnabled(false);
  InfoMem->hide();
  Animate->show();
  setStatus(QStringLiteral("lblStatus3"), QStringLiteral("Starte Download......"));
  ProgressBar->setValue(10);
  try {
    // The staging folder and the archive file exist before the request; a NuvaError from any of
    // these steps goes through failDownload, which drops both.
    m_staging = std::make_unique<TStaging>(dbFolder());
    m_download = std::make_unique<QFile>(m_staging->ArchivePath());
    prepareClient(HttpCliUpd);
    // The address is built from the setup URL, the version and the database stamp found by the
    // check.
    HttpCliUpd->setUrl(DeliveryUrl(SetupUrl, SetupVersion, DbStamp));
    startGuard(HttpCliUpd);
  } catch (const NuvaError& e) {
    failDownload(e.message());
    return;
  }
  CancelDlBtn->setEnabled(true);
  CancelDlBtn->show();
  if (ProgramUpdateWanted && !DbUpdateWanted) ProgressBar->setValue(30);
}

void TUpdFrm::startGuard(THttpCli* client) {
  // One guard per download; an older guard is deleted before the new one is attached.
  delete m_guard;
  m_guard = new TDownloadGuard(client, this);
  m_guard->MaxBytes = MaxDownloadBytes;
  m_guard->IdleTimeoutMs = DownloadIdleMs;
  m_guard->MinBytesPerSecond = MinDownloadRate;
  m_guard->StartAllowanceMs = DownloadAllowanceMs;
  m_guard->OnProgress = [this](qint64 received, qint64 total) { showDownloadProgress(received, total); };
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  // The guard writes the body into the staging archive and enforces the size, idle, rate and start
  // limits; Failure later gives its reason for stopping.
  m_guard->Start(m_download.get());
}

void TUpdFrm::showDownloadProgress(qint64 received, qint64 total) {
  // The bar shows the share of the announced size; without one, the bytes.
  if (total > 0) {
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setFormat(QStringLiteral("%p%"));
    // Example: 3 MB received of 12 MB announced gives 250 on the 0..1000 range, shown as 25%;
    // anything past the total is capped at 1000.
    ProgressBar1->setValue(int(qMin<qint64>(1000, received * 1000 / total)));
  } else {
    // A 0..0 range turns the bar into a busy indicator.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
  }
  ProgressBar1->setToolTip(QStringLiteral("%1 KB").arg(received / 1024));
}

bool TUpdFrm::Downloading() const {
  // True only while a download's guard runs; during the apply m_download has already been reset,
  // so it is false.
  return m_busy && m_download && m_guard && m_guard->Active();
}

void TUpdFrm::CancelDlBtnClick() {
  // A click after the guard has stopped does nothing.
  if (Downloading()) cancelDownload();
}

bool TUpdFrm::askCancelDownload() {
  return MessageDlg(text(QStringLiteral("CancelDl"), QStringLiteral("RTMsgDlg"),
                         QString::fromUtf8("Der Download läuft noch. Möchten Sie ihn abbrechen?")),
                    MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
}

// The user's cancel ends the download at once; the staging folder goes and
// the database folder stays as it was. A late end of the request finds the
// window no longer busy and is ignored.
void TUpdFrm::cancelDownload() {
  if (m_guard) {
    m_guard->Cancel();
    m_guard->Stop();
  }
  // The client is aborted only if it is still running.
  if (!HttpCliUpd->isReady()) HttpCliUpd->abort();
  endDownload(QStringLiteral("lblStatus10"), QStringLiteral("Download abgebrochen."));
}

// Whatever ended the download, the window is as before it: the staging
// folder gone, the bars back at zero, nothing wanted any more.
void TUpdFrm::endDownload(const QString& statusKey, const QString& statusText, const QString& detail) {
  // The archive file is closed before the staging folder is dropped.
  m_download.reset();
  m_staging.reset();
  setStatus(statusKey, statusText);
  ProgressBar->setValue(0);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  CanBtn->setEnabled(true);
  m_busy = false;
  ProgramUpdateWanted = DbUpdateWanted = false;
  showOutcome(detail);
}

// The end of a download or an update that did not go through: the
// information area shows what happened, and the user can check again.
void TUpdFrm::showOutcome(const QString& detail) {
  stopAnimation();
  QString outcome = lblStatus->text();
  if (!detail.isEmpty()) outcome += QStringLiteral("\n\n") + detail;
  // Dialogs use CR LF, while the text area wants plain line feeds.
  outcome.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  InfoMem->setPlainText(outcome);
  InfoMem->show();
  CompareBtn->setEnabled(false);
  restoreCheckButton();
}

void TUpdFrm::stopAnimation() {
  Animate->hide();
  CancelDlBtn->hide();
}

void TUpdFrm::failDownload(const QString& detail) {
  // The guard stops first, so no more bytes reach the file while endDownload drops it.
  if (m_guard) m_guard->Stop();
  endDownload(QStringLiteral("lblStatus6"), QStringLiteral("Abbruch....!"), detail);
  if (!HttpCliUpd->isReady()) HttpCliUpd->abort();
  MessageDlg(text(QStringLiteral("HttpCliNotOK"), QStringLiteral("RTMsgDlg"),
                  QString::fromUtf8("Vom Update-Server kam keine gültige Antwort.\r\nSeine Adresse steht in "
                                    "„Nuvasto.ini“ im Abschnitt [Setup] unter „Url“. Gehen Sie über einen Proxy "
                                    "ins Internet, prüfen Sie ihn im Menü „Optionen > Einstellungen“.")) +
                 (detail.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + detail),
             MsgType::Error, MsgButton::OK);
}

void TUpdFrm::HttpCliUpdRequestDone(int, int error) {
  // A request that ends after a cancel or a failure finds the busy flag or the file cleared, and
  // is ignored.
  if (!m_busy || !m_download || !m_guard) return;
  // Read before Stop; the guard's reason for stopping is reported ahead of the client's error.
  const QString refused = m_guard->Failure();
  m_guard->Stop();
  if (ProgramUpdateWanted && !DbUpdateWanted) ProgressBar->setValue(40);
  const int status = HttpCliUpd->statusCode();
  if (!refused.isEmpty() || error != THttpCli::NoError || (status != 200 && status != 0)) {
    // The order is: relocation refusal, guard reason, client error, HTTP status line.
    failDownload(!m_refusal.isEmpty() ? m_refusal
                 : !refused.isEmpty() ? refused
                 : error != THttpCli::NoError
                     ? HttpCliUpd->url() + QStringLiteral(": ") + HttpCliUpd->lastErrorText()
                     : HttpCliUpd->url() +
                           QStringLiteral(": HTTP %1 %2").arg(status).arg(HttpCliUpd->reasonPhrase()));
    return;
  }
  // The file is closed before the apply reads the archive.
  m_download.reset();
  CancelDlBtn->hide();
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  setStatus(QStringLiteral("lblStatus4"), QStringLiteral("Download beendet, entpacke Dateien...."));
  ProgressBar->setValue(DbUpdateWanted ? 20 : 50);
  ApplyDownload();
}

void TUpdFrm::failApply(const QString& message) {
  m_staging.reset();
  setStatus(QStringLiteral("lblStatus6"), QStringLiteral("Abbruch....!"));
  ProgressBar->setValue(0);
  ProgressBar1->setValue(0);
  CanBtn->setEnabled(true);
  m_busy = false;
  ProgramUpdateWanted = DbUpdateWanted = false;
  showOutcome(message);
  MessageDlg(text(QStringLiteral("UpdFailed"), QStringLiteral("RTMsgDlg"),
                  QString::fromUtf8("Das Update wurde abgebrochen; Datenbank und Programm bleiben, wie sie "
                                    "waren.")) +
                 QStringLiteral("\r\n\r\n") + message,
             MsgType::Error, MsgButton::OK);
}

void TUpdFrm::ApplyDownload() {
  TApplyRequest request;
  request.dbFolder = dbFolder();
  request.programFolder = ProgramFolder::path();
  request.dbUpdate = DbUpdateWanted;
  request.programUpdate = ProgramUpdateWanted;
  request.trusted = m_trusted;
  request.dbStamp = DbStamp;
  TDeliveryApply apply;
  // Each status key gets its translated text, with a built-in default for the three keys that the
  // apply reports.
  apply.OnStatus = [this](const QString& key) {
    static const QHash<QString, QString> defaults{
        {QStringLiteral("lblStatus5"), QString::fromUtf8("Vollständigkeit der Dateien wird geprüft....")},
        {QStringLiteral("lblStatus7"), QStringLiteral("Backup wird angelegt.....")},
        {QStringLiteral("lblStatus8"), QStringLiteral("Datenbankaktualisierung gestartet.....")}};
    setStatus(key, defaults.value(key));
    // Keeps the window painted between long steps, at most every 20 ms.
    pump();
  };
  apply.OnProgress = [this](int percent) { ProgressBar->setValue(percent); };
  apply.OnMergeProgress = [this](int position, int max) {
    ProgressBar1->setMaximum(max);
    ProgressBar1->setValue(position);
    pump();
  };
  TApplyResult result;
  try {
    // Any std::exception from the apply ends in failApply, whose message says the database and
    // program stay as they were.
    result = apply.Apply(*m_staging, request);
  } catch (const std::exception& e) {
    failApply(exceptionText(e));
    return;
  }
  m_staging.reset();
  ProgressBar1->setMaximum(100);
  ProgressBar1->setValue(0);
  if (result.incomplete) {
    // Nothing of the delivery was installed, its program release neither.
    refuseDelivery(result);
    return;
  }
  if (result.programInstalled) {
    // The release waits for the updater, which records its stamp as the
    // installed program's once it has put it in place.
    ProgramUpdatePending = true;
    // Kept for this process, as the baseline of later checks, and recorded through PendingRelease
    // for the updater.
    releasesLeftForUpdater().insert(SettingsFileName(), ProgStamp);
    PendingRelease::Record(SettingsFileName(), ProgStamp);
  }
  if (result.programRefused)
    MessageDlg(text(QStringLiteral("UpdInsecure2"), QStringLiteral("RTMsgDlg"),
                    QString::fromUtf8("Die Programmdateien des Updates kamen nicht über eine gesicherte "
                                      "Verbindung (https) und wurden nicht installiert.")),
               MsgType::Warning, MsgButton::OK);

  // A program update that was asked for and did not come is said, never
  // passed over in silence.
  const bool programMissing = ProgramUpdateWanted && !result.programInstalled && !result.programRefused;
  const auto sayProgramMissing = [this] {
    MessageDlg(text(QStringLiteral("NoProgFile"), QStringLiteral("RTMsgDlg"),
                    QString::fromUtf8("Die Lieferung enthält keine Programmdatei; das Programm wurde nicht "
                                      "aktualisiert.")),
               MsgType::Warning, MsgButton::OK);
  };
  // Program-only path: the busy flag is cleared just before, so CanBtnClick closes the window at
  // once.
  if (!DbUpdateWanted) {
    ProgressBar->setValue(70);
    stopAnimation();
    m_busy = false;
    CanBtn->setEnabled(true);
    if (programMissing) {
      setStatus(QStringLiteral("lblStatus6"), QStringLiteral("Abbruch....!"));
      ProgressBar->setValue(0);
      ProgramUpdateWanted = false;
      showOutcome({});
      sayProgramMissing();
      return;
    }
    CanBtnClick();
    return;
  }
  if (programMissing) sayProgramMissing();
  ProgressBar->setValue(100);
  setStatus(QStringLiteral("lblStatus2"), QStringLiteral("Fertig!"));
  // DbDate takes the new stamp, so a further check in this window sees the database as current.
  DbDate = DbStamp;
  stopAnimation();
  m_busy = false;
  CanBtn->setEnabled(true);
  // The window closes after ClosePauseMs, so the finished state stays visible for a moment.
  QTimer::singleShot(ClosePauseMs, this, [this] { CanBtnClick(); });
}

// A delivery that is foreign, incomplete or damaged: the window says what,
// and nothing of it was installed.
void TUpdFrm::refuseDelivery(const UpdDelivery::TApplyResult& result) {
  QString detail = result.reason;
  if (!result.missing.isEmpty()) {
    setStatus(QStringLiteral("lblStatus9"), QStringLiteral("Die Datei %s fehlt."),
              {result.missingFolder + result.missing.join(u' ') + u' '});
    detail = lblStatus->text();
  }
  setStatus(QStringLiteral("lblStatus6"), QStringLiteral("Abbruch....!"));
  ProgressBar->setValue(0);
  m_busy = false;
  CanBtn->setEnabled(true);
  ProgramUpdateWanted = DbUpdateWanted = false;
  showOutcome(detail);
  MessageDlg(text(QStringLiteral("UncompleteDL"), QStringLiteral("RTCaption"),
                  QString::fromUtf8("Unvollständiger Download. Download wird gelöscht.")) +
                 (detail.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + detail),
             MsgType::Error, MsgButton::OK);
}

// ---------------------------------------------------------------- category extension

void TUpdFrm::GetNewCat() {
  m_origin = SetupUrl;
  m_refusal.clear();
  m_trusted = IsTrustedSource(QUrl(SetupUrl));
  if (refuseUntrusted()) {
    m_busy = false;
    CategoryMode = false;
    // In category mode the window closes itself through accept on every outcome; the busy flag is
    // cleared first, because done refuses while busy.
    accept();
    return;
  }
  setStatus(QStringLiteral("lblStatus3"), QStringLiteral("Starte Download......"));
  ProgressBar->setValue(10);
  Animate->show();
  InfoMem->hide();
  try {
    m_staging = std::make_unique<TStaging>(dbFolder());
    m_download = std::make_unique<QFile>(m_staging->ArchivePath());
    prepareClient(HttpCliCat);
    HttpCliCat->setUrl(CategoryUrl(SetupUrl));
    startGuard(HttpCliCat);
  } catch (const NuvaError&) {
    // A category extension that cannot be fetched is silent.
    m_download.reset();
    m_staging.reset();
    m_busy = false;
    CategoryMode = false;
    accept();
  }
}

void TUpdFrm::HttpCliCatRequestDone(int, int error) {
  // A late end after the window was closed or reset is ignored.
  if (!m_busy || !m_download || !m_guard) return;
  const QString refused = m_guard->Failure();
  m_guard->Stop();
  m_download.reset();
  const int status = HttpCliCat->statusCode();
  QString refusal;
  // A failed request or status skips the apply and ends silently.
  if (refused.isEmpty() && error == THttpCli::NoError && (status == 200 || status == 0)) {
    TApplyRequest request;
    request.dbFolder = dbFolder();
    request.programFolder = ProgramFolder::path();
    request.categoryMode = true;
    TDeliveryApply apply;
    apply.OnProgress = [this](int percent) { ProgressBar->setValue(percent); };
    try {
      const TApplyResult result = apply.Apply(*m_staging, request);
      // A failed download is silent; a delivery that brings what it may
      // not is refused, and said.
      if (result.incomplete) refusal = result.reason.isEmpty() ? result.missing.join(u' ') : result.reason;
    } catch (const EHostileDelivery& e) {
      // A hostile delivery is always reported, unlike the other exceptions.
      refusal = e.message();
    } catch (const std::exception&) {
      // Silent: the category tables stay as they were.
    }
  }
  m_staging.reset();
  stopAnimation();
  m_busy = false;
  CategoryMode = false;
  if (!refusal.isEmpty())
    MessageDlg(text(QStringLiteral("UncompleteDL"), QStringLiteral("RTCaption"),
                    QString::fromUtf8("Unvollständiger Download. Download wird gelöscht.")) +
                   QStringLiteral("\r\n\r\n") + refusal,
               MsgType::Error, MsgButton::OK);
  // The window closes whatever the outcome, with the busy and category flags already cleared.
  accept();
}

// ---------------------------------------------------------------- closing

void TUpdFrm::CanBtnClick() {
  // A busy window never closes here; ApplyDownload clears the flag before it calls this.
  if (m_busy) return;
  close();
}

void TUpdFrm::BitBtn1Click() {
  ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Web-Update.html"));
}

void TUpdFrm::closeEvent(QCloseEvent* event) {
  // A download can be cancelled by closing (reject() asks); applying cannot.
  if (m_busy && !(Downloading() && !CategoryMode)) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TUpdFrm::reject() {
  if (m_busy && Downloading() && !CategoryMode) {
    // The question is modal and the download may end while it shows, so Downloading is checked
    // again after the answer.
    if (!askCancelDownload() || !Downloading()) return;
    cancelDownload();
  }
  // After a cancel the busy flag is clear; Escape during an apply or a category fetch stops here.
  if (m_busy) return;
  QDialog::reject();
}

void TUpdFrm::done(int result) {
  // accept, reject and close all end in done, so refusing here while busy covers every way out.
  if (m_busy) return;
  FormClose();
  QDialog::done(result);
}

void TUpdFrm::FormClose() {
  if (m_closed) return;
  m_closed = true;
  endCheck();
  // Every client that is still running is aborted, so no answer reaches the window after it is
  // gone.
  for (THttpCli* c : {HttpCli, HttpCliUpd, HttpCliCat})
    if (c && !c->isReady()) c->abort();
  if (m_guard) m_guard->Stop();
  m_download.reset();
  m_staging.reset();
  // Nothing stays closed behind the window.
  if (TEngineDbCursors::instance().Closed()) {
    try {
      // An error while reopening is caught, so closing the window cannot throw.
      TEngineDbCursors::instance().OpenAll();
    } catch (const NuvaError&) {
    }
  }
  // The engine tables are refreshed, so other views see rows that an update changed.
  if (Data)
    for (TdbTable* t : {Data->MchTbl, Data->LeqTbl, Data->LpaTbl})
      if (t && t->active()) t->refresh();
}
