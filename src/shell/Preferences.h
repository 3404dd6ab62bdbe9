#pragma once

// Preferences: the main program's settings dialog (proxy with a connection
// test, browser, start-up options, sender addresses, run options, user
// agent).

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class THttpCli;
class TRadioGroup;

// The proxy as the desktop announces it, in the form "host:port" or a list
// per protocol ("http=host:port;https=host:port"); nullopt when none is set.
// The default reads the environment's "http_proxy" (then "HTTP_PROXY"), or
// else the desktop's manual proxy setting; tests put a source of their own
// in (an empty function restores the default).
std::function<std::optional<QString>()>& DesktopProxySource();

// The proxy import's rule on that text: a list per protocol gives its HTTP
// proxy; host before the first ":", port after it; a text without ":" is
// taken as a port with an empty host.
void ParseProxyServer(const QString& text, QString& host, QString& port);

// The address the connection test fetches: the setting [Settings]
// ConnectionTestUrl of "Nuvasto.ini", the program's home page when none.
QString ConnectionTestUrl();

// The program settings dialog: proxy (with the import from the desktop and a
// connection test), browser, start-up options and sender addresses on the
// first page; run options, user agent and the deletion of reports on the
// second. OK copies the controls into the settings and writes the start-up
// keys of the settings file; Cancel changes nothing.
class TfrmPreferences : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPreferences(QWidget* owner = nullptr);
  ~TfrmPreferences() override;

  // Shows the dialog modally, owned by owner; true when it closed with OK.
  static bool Run(QWidget* owner);

  QTabWidget* PageControl = nullptr;
  QWidget* tsInternet = nullptr;
  QWidget* tsSubmissionReports = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* edtProxy = nullptr;
  QLineEdit* edtProxyport = nullptr;
  QLineEdit* edtProxyUsername = nullptr;
  QLineEdit* edtProxyPassword = nullptr;
  QToolButton* btnReadProxy = nullptr;
  QPushButton* ButtonTest = nullptr;
  QLineEdit* edtBrowser = nullptr;
  QToolButton* edtBrowserButton = nullptr;
  QCheckBox* cbAutoUpdate = nullptr;
  QCheckBox* cbShowAgain = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QListWidget* ListBoxemail = nullptr;
  QPushButton* AddMailBtn = nullptr;
  QPushButton* DelMailBtn = nullptr;

  QCheckBox* cbSound = nullptr;
  QCheckBox* cbCreateReports = nullptr;
  QCheckBox* cbSaveHTML = nullptr;
  TRadioGroup* DelRepRbg = nullptr;
  QPushButton* DelRepBtn = nullptr;
  QComboBox* edUserAgent = nullptr;
  QCheckBox* cbChangeAgent = nullptr;
  QCheckBox* CheckBoxFastSubmission = nullptr;
  QSpinBox* SpinChannels = nullptr;
  QSpinBox* SpinMaxTimeouts = nullptr;
  QSpinBox* spinTimeout = nullptr;

  // The connection test: its client, its watchdog (500 ms) and the pause
  // after each tick and each block received (100 ms); tests shorten both.
  THttpCli* HttpCliTest = nullptr;
  QTimer* HttpTimer = nullptr;
  int PauseMs = 100;
  // Ticks without data after which the test gives up.
  static constexpr int kMaxTicks = 30;
  int Ticks() const { return m_ticks; }

  void FormShow();
  void btnReadProxyClick();
  void ButtonTestClick();
  void cbCreateReportsClick();
  void DelRepBtnClick();
  void AddMailBtnClick();
  void ListBoxemailClick();
  void DelMailBtnClick();
  void edtBrowserButtonClick();
  void btnSaveClick();
  void btnHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildInternetPage();
  void buildSubmissionPage();
  void testData();
  void testTick();
  void testDone(int error);
  void stopTest();
  void restartWatchdogAfterPause();

  int m_ticks = 0;
  // Counts the test's starts and ends, so that a pause that ends after its
  // test restarts nothing.
  int m_testGeneration = 0;
  bool m_testRunning = false;
  bool m_shown = false;
};
