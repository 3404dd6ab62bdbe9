#pragma once

// Queue: a submission run, which holds the search engines chosen for the run
// and drives up to 21 parallel channels from one clock until every engine is
// done.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "FieldLinkSource.h"

#include "NuvaMethods.h"
#include "NuvaTypes.h"
#include "QueueMachine.h"
#include "RunJournal.h"

class QTimer;
class TdbTable;
class TQueueChannel;
class TQueueFieldLinks;
class TRunJournal;
struct TRunOutcome;

// The run state the queue reports through OnQueueStateChanged.
enum class TMachineState : int {
  msNone = 0,       // nothing reported yet
  msLoaded = 1,     // a page was done and its next step queued, or a load or
                    // acknowledgement is repeated after a time-out
  msSubmitted = 2,  // a success was counted, or a submission is repeated after a time-out
  msFailed = 3,     // a failure was counted
  msTimedOut = 5,   // an engine ended by time-out
};

// Runs a submission: holds the run records of the engines selected for the
// run, creates the channels and drives everything from one clock. Every
// 200 ms it counts down the channels' time-outs, evaluates the channels that
// finished a step, decides when the run is complete and hands at most one
// waiting step to a free channel.
//
// Usage (the start view):
//   queue.FastSubmission = ...;
//   const int skipped = queue.SelectMachines();   // -1: a run is still winding down
//   queue.ChannelCount = n; queue.Range = 100000; queue.MaxTimeOuts = ...;
//   queue.SaveToFile = ...;
//   if (!queue.StartQueue()) ... // the run did not start (a box was shown)
//   ... OnSubmissionComplete: read MachineByIndex(1 .. Machines()) ...
//
// Everything runs on the main thread; the clock is a timer of that thread.
// Nothing here pumps events: a tick, the selection and the destructor return
// at once. A run cannot be replaced while it winds down: SelectMachines and
// StartQueue refuse while IsRunning().
//
// The run keeps its own record on disk as it goes, its journal
// (TRunJournal): the engines it queued, a mark for each engine before its
// entry goes out, and each engine's outcome. A submission step starts only
// once its mark is on disk; the outcomes that ended since the last write go
// with it, or after a second at the latest, so that a tick writes at most
// once and only when it has something to store. The tables are written by
// the write-back after the run; a run cut off by a crash, a kill or a full
// disk is completed from the journal at the next start and continued from
// it. When the journal or the answer pages cannot be stored, the run stops:
// Failed() is true and one box says why.
class TQueue : public QObject {
  Q_OBJECT
 public:
  static constexpr int ClockInterval = 200;  // ms
  static constexpr int MaxChannels = 21;

  explicit TQueue(QObject* owner = nullptr);
  // Cancels a running run without waiting: the channels abort their requests
  // silently and go with the records.
  ~TQueue() override;

  // ---- the run
  // Builds the run from the engine table and writes the report rows of the
  // selection. Returns the number of engines that were not queued (the
  // unselected ones included), or -1 while a run is active (nothing changes).
  int SelectMachines();
  // The number of engines SelectMachines would queue now; nothing is
  // written.
  int CountMachines();
  // SelectMachines' answer when CancelSelection stopped it.
  static constexpr int SelectionCancelled = -2;
  // Stops a selection under way (from a handler of OnQueueProgress): it
  // returns SelectionCancelled at the next engine.
  void CancelSelection() { m_selectionCancelled = true; }
  // For a start that is abandoned after the selection: removes the report
  // rows the last selection added and gives the rows it changed (a repeated
  // run) their values back, so that no list shows a run that did not
  // happen. Nothing once the run has started or when nothing was written.
  void UndoSelection();
  // Starts the run. False when it did not start: a run is still active, or
  // the folder for the answer pages or the run's journal could not be made
  // (after an error box).
  bool StartQueue();
  // Takes back a start before its first tick (nothing was sent): the clock
  // stops, no completion is raised and the journal is as it was before.
  void AbortStart();
  // No further step starts; every running step is cancelled; the run
  // completes once every channel is free.
  void CancelQueue();
  // The clock's tick. Tests with a manual clock call it themselves.
  void QueueTimer();

  // Whether a stored report score records that the engine's entry went out
  // (for the rule against repeated entries and the continuation): a
  // success, an answer without the success text or with an error after the
  // form was sent, a code the service refused, a time-out, a manual entry,
  // an entry sent without answer. Not a refusal by the rules, not a page or
  // form that failed before anything was sent, not a cancel.
  static bool RecordsSubmission(int score);

  // The rule result of the engine at the cursor for the current project:
  // {0} when it takes part, else {0, reason}. PrepareRules reads the project
  // and the report rows it needs (SelectMachines does so itself).
  void PrepareRules();
  TMachineStatusSet CheckEngineRules(TdbTable* engine) const;

  // ---- records and channels
  int Machines() const { return static_cast<int>(m_machines.size()); }
  // 1-based; nullptr outside 1 .. Machines().
  TQueueMachine* MachineByIndex(int index) const;
  int ChannelsCreated() const { return static_cast<int>(m_channels.size()); }
  // 1-based; nullptr outside the channels of the current run.
  TQueueChannel* Channel(int number) const;
  // Channels whose step still waits for its request to end.
  int BusyChannels() const;

  // ---- counters of the current run
  int MachinesReady() const { return m_ready; }
  int MachinesSuccess() const { return m_success; }
  int MachinesFailure() const { return m_failure; }
  int MachinesTimeOut() const { return m_timeOut; }
  int MachinesLeft() const { return m_left; }
  int Loaded() const { return m_loaded; }
  // Steps handed to channels in the current run.
  int StepsStarted() const { return m_stepsStarted; }
  bool IsRunning() const { return m_clockEnabled; }
  bool IsCancelled() const { return m_cancelled; }
  // The run was stopped because its outcomes or answer pages could not be
  // stored; the message is the one box shown about it.
  bool Failed() const { return m_failed; }
  const QString& FailureMessage() const { return m_failureMessage; }
  // The last selection continued an interrupted run.
  bool Continued() const { return m_continued; }
  // The last selection repeated the last run's failures.
  bool Repeated() const { return m_rules.byResult; }
  // The project's counters when the last selection ran, and the run it was
  // for.
  const TProjectCounters& BaseCounters() const { return m_base; }
  int SelectedRun() const { return m_writtenRun; }
  int SelectedProject() const { return m_writtenProject; }
  // The engines the last selection did not queue.
  int NotQueued() const { return m_notQueued; }

  // ---- settings of the next run
  bool FastSubmission = false;
  // Kept for the settings; the channels' sockets have no receive loop to
  // switch off, so it changes nothing.
  bool NoReceiveLoop = false;
  int ChannelCount = 10;  // 1 to 21
  int Range = 0;          // largest document accepted per request, 0 = no limit
  bool SaveToFile = false;
  // Where the run keeps its answer pages (with a trailing delimiter): the
  // folder of the project's run (AnswerFolder); empty: the folder "Html".
  QString AnswerFolder;
  int MaxTimeOuts = 2;
  // The next selection continues the project's last run, which was cut
  // off: it takes the engines of that run that neither answered nor were
  // sent their entry (from the run's journal, else from its report rows).
  bool ContinueRun = false;
  // The run the next selection is for; 0: the project's PrjCou. A new run
  // is counted only when it starts, so its selection names it here.
  int RunNumber = 0;

  // ---- events
  TQueueStatInfoChanged OnStatisticInfoChanged;
  TNotifyEvent OnSubmissionComplete;
  // The elapsed time of the run as the time of day of the given date-time.
  TUpdateTimerEvent OnTimeChanged;
  TChannelProgressEvent OnChannelProgress;
  TQueueProgressEvent OnQueueProgress;
  TQueueStateChangeEvent OnQueueStateChanged;
  TDebugEvent OnDebug;  // never raised

  // ---- seams
  // The clock's timer is started with the run unless the clock is manual;
  // tests then tick with QueueTimer().
  void SetManualClock(bool manual);
  bool ManualClock() const { return m_manualClock; }
  // The time of the selection (rule 4 and the report rows).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  // Monotonic milliseconds for the channels' step limit.
  std::function<qint64()> TickCount;
  // Free bytes on the drive of a path (the channels block when answer pages
  // cannot be stored for lack of space).
  std::function<double(const QString& path)> FreeDiskSpace;
  // The engines a continuation of the project's run would send (from the
  // run's journal, else from its report rows); the first list tells whether
  // the journal answered.
  static QList<int> ContinuationEngines(int projectId, int run, bool* fromJournal = nullptr);

 private:
  struct RuleContext {
    int category = -1;
    int siteType = 0;
    QString domain;  // trimmed, A to Z lower-cased
    bool byResult = false;
    QDateTime now;
    // Per engine, the newest report row of a run it took part in (read by
    // PrepareRules) ...
    QHash<int, QDateTime> lastSubmitted;
    // ... or, during SelectMachines, a cursor on the report rows of the last
    // 21 days of runs the engines took part in, keyed by engine: the rule
    // asks it for the one engine at hand instead of walking every row.
    TdbTable* recentSubmissions = nullptr;
  };

  void readProjectRules();
  void readReportRows(TdbTable* det, bool collectSubmissions, int& maxId);
  void EvaluateChannels();
  bool RunComplete() const;
  void HandOutStep();
  void setClock(bool on);
  void raiseStatistics();
  void freeChannels();
  // Writes what the journal has pending (the outcomes that ended, a mark);
  // false after the run was stopped for it.
  bool commitJournal();
  void addOutcomes();
  void stopFailed(const QString& reason);
  QString answerFolder() const;

  std::vector<std::unique_ptr<TQueueMachine>> m_machines;
  std::unique_ptr<TQueueFieldLinks> m_links;  // used by the channels' analysers
  std::vector<std::unique_ptr<TQueueChannel>> m_channels;
  // Each channel's view of the field links: those of its engine, by id.
  std::vector<std::unique_ptr<TFieldLinkSource>> m_channelLinks;
  QTimer* m_clock = nullptr;
  bool m_manualClock = false;
  bool m_clockEnabled = false;
  bool m_inTick = false;
  RuleContext m_rules;

  qint64 m_startMs = 0;
  int m_ready = 0;
  int m_success = 0;
  int m_failure = 0;
  int m_timeOut = 0;
  int m_left = 0;
  int m_loaded = 0;
  int m_stepsStarted = 0;
  int m_position = -1;  // record handed out last
  TMachineState m_lastState = TMachineState::msNone;
  bool m_cancelled = false;
  bool m_selectionCancelled = false;
  bool m_continued = false;
  bool m_failed = false;
  QString m_failureMessage;
  // The run's journal while it goes.
  std::unique_ptr<TRunJournal> m_journal;
  // Engines that ended and whose outcome is not in the journal yet, and
  // the tick the oldest of them ended in.
  std::vector<TQueueMachine*> m_ended;
  // Outcomes handed to the journal and not committed yet.
  std::vector<TQueueMachine*> m_committing;
  bool m_journalFailed = false;
  // Engines under way whose next step waits: they go before new engines.
  std::deque<TQueueMachine*> m_followUps;
  int m_endedSince = 0;
  int m_tickCount = 0;
  TProjectCounters m_base;
  int m_notQueued = 0;
  QDateTime m_startTime;
  // The report rows the last selection wrote: added ones, and changed ones
  // with the values they had.
  struct WrittenRow {
    int id = 0;
    bool added = false;
    int score = 0;
    QDateTime date;
  };
  std::vector<WrittenRow> m_written;
  int m_writtenProject = -1;
  int m_writtenRun = 0;
};
