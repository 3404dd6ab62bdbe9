#pragma once

// Submission: the start page of the main window, which starts a submission
// run, shows its progress and writes its results back when it ends.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "NuvaTypes.h"
#include "RunWriteBack.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QAction;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class TDSProgress;
class TQueue;
enum class TMachineState : int;

// What the start page asks of the main window. Unset functions do nothing
// (and answer false or nothing), so the page also runs on its own.
struct TSubmissionHost {
  // The save question before a run; false when the user chose Cancel.
  std::function<bool()> SaveProjectChanges;
  // Shows a page of the main window (0 entry data, 1 engine list).
  std::function<void(int page)> ShowPage;
  std::function<bool()> IsMinimized;
  std::function<void()> Minimize;
  // The application's title; while the program is minimised it is shown
  // in the window's caption.
  std::function<void(const QString& title)> SetTitle;
  // Closes the main window after the current event (the program ends).
  std::function<void()> CloseMainWindow;
  // The program's arguments after its name.
  std::function<QStringList()> CommandLine;
};

// Page 2 of the main window, "Start": starts a submission run of the current
// project after its checks and a confirmation, owns the run's queue for its
// whole life, shows the run as it goes (status line, counters, elapsed time,
// one display per channel) and, when the queue reports the end of the run,
// writes the results back and finishes the run.
//
// The write-back belongs to the run: QueueProcessing stays true until the
// results are written, and the engines are written a few at a time with the
// event loop running in between, so that the window stays painted and a
// close of the main window waits for the run's end instead of pulling the
// tables from under it.
//
// The methods are grouped by stage: Submission.cpp builds the page and its
// channel displays and keeps its settings and controls, SubmissionStart.cpp
// checks, confirms and starts a run (and cancels it), SubmissionProgress.cpp
// shows the queue's events while it goes, SubmissionEnd.cpp writes the
// results back and ends it.
class TfrmSubmission : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MaxChannels = 21;
  // The largest document accepted per request in a run.
  static constexpr int RunRange = 100000;
  // Fewer free bytes than this on the program's drive ask before a run.
  static constexpr double MinFreeBytes = 2000000;

  explicit TfrmSubmission(QWidget* parent = nullptr);
  ~TfrmSubmission() override;

  // ---- used by the main window
  // A run is under way: from the queue's start to the end of its write-back.
  bool QueueProcessing() const;
  int Channels() const;
  // Sets the channel count (1 to 21) and stores it in the settings.
  void SetChannels(int channels);
  bool FastSubmission() const;
  // Sets the fast-submission switch, which stores it in the settings.
  void SetFastSubmission(bool on);
  // Raised with false when a run starts and with true when the page's
  // controls are back for a new run.
  TEnableControlsEvent OnEnableControls;
  // The user wants to go on with manual submission after a run.
  TNotifyEvent OnManualSubmission;
  void ButtonStartClick();
  void ButtonCancelClick();
  void ButtonHelpClick();
  void GetAllLngText();
  // The data module and the settings are there: what a run cut off by the
  // program's end left undone is finished (errors are shown).
  void BindData();
  // The page's menu, merged into the main menu while the page is active.
  QList<QMenu*> Menus() const;

  TSubmissionHost Host;

  // ---- components (object names as the members)
  QGroupBox* GroupBoxState = nullptr;
  QLabel* LabelStateOverall = nullptr;
  QProgressBar* ProgressBarStateOverall = nullptr;
  QLabel* LabelTextReady = nullptr;
  QLabel* LabelStateReady = nullptr;
  QLabel* LabelTextSuccess = nullptr;
  QLabel* LabelStateSuccess = nullptr;
  QLabel* LabelTextLeft = nullptr;
  QLabel* LabelStateLeft = nullptr;
  QLabel* LabelTextFailure = nullptr;
  QLabel* LabelStateFailure = nullptr;
  QLabel* LabelTextTimeOut = nullptr;
  QLabel* LabelStateTimeOut = nullptr;
  QLabel* LabelLoadedSites = nullptr;
  QLabel* LabelStateLoadedSites = nullptr;
  QLabel* LabelTextTime = nullptr;
  QLabel* LabelStateTime = nullptr;
  QWidget* PanelStateMiddle = nullptr;
  QGroupBox* GroupBoxFastSubmission = nullptr;
  QCheckBox* CheckBoxFastSubmission = nullptr;
  QGroupBox* GroupBoxNumberOfChannels = nullptr;
  // The channel count: the spin box stands in for the edit and its up-down.
  QSpinBox* EditNoChannels = nullptr;
  QGroupBox* GroupBoxChannels = nullptr;
  QScrollArea* ScrollBoxChannels = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonHelp = nullptr;
  QMenuBar* MenuSubmission = nullptr;
  QMenu* MenuSubmit = nullptr;
  QAction* MenuFastSubmission = nullptr;
  QAction* MenuStart = nullptr;
  QAction* MenuCancel = nullptr;

  // The channel displays, 1-based through ChannelLabel/ChannelBox.
  std::array<QLabel*, MaxChannels> ChannelLabels{};
  std::array<TDSProgress*, MaxChannels> ChannelBoxes{};
  QLabel* ChannelLabel(int n) const { return ChannelLabels[static_cast<size_t>(n - 1)]; }
  TDSProgress* ChannelBox(int n) const { return ChannelBoxes[static_cast<size_t>(n - 1)]; }

  // Texts read by GetAllLngText.
  QString ChannelCaption;  // before a channel number
  QString OverallCaption;  // the idle status line

  // ---- the run
  TQueue* Queue() const { return m_queue; }
  const TRunFigures& Figures() const { return m_figures; }
  bool UserCancelled() const { return m_figures.UserCancelled; }
  bool WritingBack() const { return m_writeBack != nullptr; }
  // The run is over and its end goes on: the end-of-run sound plays, the
  // end-of-run choice follows. Start takes no new run meanwhile.
  bool RunEnding() const { return m_ending; }
  // The overall bar's range as the page set it.
  int OverallMax() const { return m_overallMax; }
  int OverallPosition() const { return m_overallPos; }

  // ---- handlers (the queue's, the controls')
  void StartSubmission();
  void StopSubmission();
  void EnableControls(bool AEnable);
  void StatisticInfoChanged(int ready, int success, int failure, int timeOut, int left, int loaded);
  void TimeChanged(const QDateTime& time);
  void QueueProgress(int progress, int max);
  void QueueStateChanged(TMachineState state);
  void ChannelProgress(const QString& currMachine, int channelId, const QString& statusText, int progress,
                       int max, bool isSpecialEngine);
  void SubmissionComplete();
  void ArrangeChannels();
  void EditNoChannelsChange();
  void MenuSubmitClick();
  void CheckBoxFastSubmissionClick();
  // Starts the end-of-run sound; true when it plays, and the run's end then
  // goes on once it has played.
  bool PlayCompletionSound();

  // ---- texts of a start
  // What a run does: a new run, a repeat of the last run's failures (the
  // engine list's result selection), the continuation of a run that was
  // cut off.
  enum class RunKind { Normal, Retry, Continued };
  // The confirmation of the current project (heading and body).
  QString ConfirmationText(bool retry) const;
  // The same for a run of that kind and number that will address that many
  // engines (named before the closing question; -1: not named). Without a
  // number: the project's next run, or its last one for a repeat or a
  // continuation.
  QString ConfirmationText(RunKind kind, int engines, int run = -1) const;
  // The line of the confirmation that names the engines the run will
  // address, and that the selection was reset when it was.
  QString RunScopeText(RunKind kind, int engines) const;
  // The keyword text as the confirmation shows it.
  static QString ConfirmationKeywords(const QString& keywords);
  // A list in comma-text form: items joined by commas, an item holding a
  // blank, comma, double quote or control character quoted (quotes
  // doubled).
  static QString CommaText(const QStringList& items);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildComponents();
  void createChannelDisplays();
  void applyChannelCount(bool store);
  void setOverall(int max, int position);
  void setTitle(const QString& title);
  void setStatus(const QString& text, bool repaintNow);
  void abandonStart(bool sameRun, int previousRun);
  void prepareRun(bool sameRun, int run);
  void updateStartEnabled();
  void writeBackSlice();
  void endWriteBack(const QString& error);
  void finishRun();
  void endOfRun();
  bool closesAfterRun() const;
  QString text(const QString& key, const QString& kind, const QString& def) const;
  QStringList commandLine() const;

  TQueue* m_queue = nullptr;
  TRunFigures m_figures;
  std::unique_ptr<TRunWriteBack> m_writeBack;
  QTimer* m_sliceTimer = nullptr;
  QWidget* m_channelArea = nullptr;
  bool m_starting = false;
  bool m_startCancelled = false;  // Cancel was pressed while the start was prepared
  bool m_writeBackBegun = false;
  bool m_ending = false;           // the run's end: its sound plays, its question follows
  bool m_writeBackFailed = false;  // the last run's results could not be written
  int m_runMarked = -1;            // the run whose start mark is written while it starts
  int m_overallMax = 0;
  int m_overallPos = 0;
};
