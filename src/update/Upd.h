#pragma once

// Upd: the update centre dialog, which asks the update server whether a newer
// program or engine database exists, downloads the delivery and applies it.

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QFile;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class THttpCli;
namespace UpdDelivery {
class TDownloadGuard;
class TStaging;
struct TApplyResult;
}  // namespace UpdDelivery

// The update centre: asks the update server whether a newer program release
// or engine database exists, downloads the delivery and applies it (see
// UpdDelivery), or, in the category mode, fetches the category extension by
// itself and closes with OK.
//
// While the delivery comes, a button cancels the download and closing the
// window asks whether to cancel it; a download that stalls or trickles ends
// by itself. The window refuses to close while it applies a delivery. After
// a cancel or a failure its information area says what happened and the
// update check can start again.
class TUpdFrm : public QDialog {
  Q_OBJECT
  Q_PROPERTY(int Tag READ tag WRITE setTag)

 public:
  explicit TUpdFrm(QWidget* parent = nullptr);
  ~TUpdFrm() override;

  QPlainTextEdit* InfoMem = nullptr;
  QProgressBar* Animate = nullptr;  // runs while the delivery is fetched and applied
  QPushButton* UpdBtn = nullptr;
  QLabel* lblStatus = nullptr;
  QPushButton* CompareBtn = nullptr;
  QPushButton* CanBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* CancelDlBtn = nullptr;  // shown while the delivery downloads
  QProgressBar* ProgressBar = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* Tim = nullptr;
  THttpCli* HttpCli = nullptr;     // the update-info page
  THttpCli* HttpCliUpd = nullptr;  // the delivery archive
  THttpCli* HttpCliCat = nullptr;  // the category extension archive

  QString ProgStamp;
  QString DbStamp;
  bool ProgramUpdateWanted = false;
  bool DbUpdateWanted = false;
  // A delivered program file was verified and lies in the database folder:
  // the main window starts the updater when it closes.
  bool ProgramUpdatePending = false;
  // The releases this process left for the updater are remembered until the
  // process ends (the updater runs then); a test that starts the program
  // again in one process forgets them here.
  static void ForgetReleasesLeftForUpdater();
  bool CategoryMode = false;
  int SecondsLeft = 0;

  // Seams for tests: the countdown's length and tick, the pauses before the
  // category download and before the window closes after an update, the
  // limits of a download.
  int CheckSeconds = 30;
  int TickMs = 1000;
  int CategoryPauseMs = 2000;
  int ClosePauseMs = 1000;
  qint64 MaxDownloadBytes = qint64(512) << 20;
  int DownloadIdleMs = 60000;
  // The slowest download accepted, and the time allowed besides the size
  // announced at that rate.
  qint64 MinDownloadRate = 2048;
  int DownloadAllowanceMs = 60000;

  // Downloading or applying a delivery.
  bool Busy() const { return m_busy; }
  // Downloading the delivery (it can be cancelled).
  bool Downloading() const;

  void UpdBtnClick();
  void CompareBtnClick();
  void CanBtnClick();
  void BitBtn1Click();
  void CancelDlBtnClick();

  int tag() const { return 1; }
  void setTag(int) {}

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 public slots:
  void reject() override;
  void done(int result) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void TimTimer();
  void HttpCliRequestDone(int request, int error);
  void HttpCliUpdRequestDone(int request, int error);
  void GetNewCat();
  void HttpCliCatRequestDone(int request, int error);
  void ApplyDownload();

  void prepareClient(THttpCli* client);
  void guardRelocation(THttpCli* client);
  bool refuseUntrusted();
  void setStatus(const QString& key, const QString& def, const QStringList& values = {});
  QString text(const QString& key, const QString& kind, const QString& def) const;
  void setHourglass(bool on);
  void stopAnimation();
  void failDownload(const QString& detail);
  void cancelDownload();
  void endDownload(const QString& statusKey, const QString& statusText, const QString& detail = {});
  void showOutcome(const QString& detail);
  bool askCancelDownload();
  void startGuard(THttpCli* client);
  void showDownloadProgress(qint64 received, qint64 total);
  void failApply(const QString& message);
  void refuseDelivery(const UpdDelivery::TApplyResult& result);
  void endCheck();
  void restoreCheckButton();
  void pump();

  QString m_checkCaption;
  bool m_checking = false;
  bool m_busy = false;
  bool m_hourglass = false;
  bool m_closed = false;
  QByteArray m_info;
  // Decided by the configured address when a request starts; a relocation
  // never changes it.
  bool m_trusted = false;
  QString m_origin;   // the configured address of the running request
  QString m_refusal;  // why the last relocation was refused
  std::unique_ptr<UpdDelivery::TStaging> m_staging;
  std::unique_ptr<QFile> m_download;
  UpdDelivery::TDownloadGuard* m_guard = nullptr;
  QElapsedTimer m_pumpClock;
};
