#include "Queue.h"

#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>

#include "AnswerPages.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlParser.h"
#include "NuvaError.h"
#include "QueueChannel.h"
#include "QueueFieldLinks.h"
#include "RunJournal.h"
#include "RunWriteBack.h"
#include "SaveSettings.h"

namespace {

// Outcomes wait at most this many ticks for the next mark of a submission
// to go to the journal with; then they go alone.
constexpr int kOutcomeTicks = 5;

// The field links a channel's analyser asks for: those of the engine the
// channel works on, found by its id (two engines may share a name).
class ChannelFieldLinks final : public TFieldLinkSource {
 public:
  ChannelFieldLinks(TQueueFieldLinks* links, const TQueueChannel* channel)
      : m_links(links), m_channel(channel) {}
  QString FieldPlaceholder(const QString& engine, const QString& field) override {
    const TQueueMachine* m = m_channel->Machine;
    return m ? m_links->FieldPlaceholder(m->EngineId, field) : m_links->FieldPlaceholder(engine, field);
  }

 private:
  TQueueFieldLinks* m_links;
  const TQueueChannel* m_channel;
};

// Milliseconds of the system's monotonic clock (never 0 on a running system).
qint64 monotonicMs() {
  QElapsedTimer clock;
  clock.start();
  return clock.msecsSinceReference();
}

// An error of a tick is shown after the tick has returned.
void showLater(const QString& message) {
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [message] { guarded([&] { MessageDlg(message, MsgType::Error, MsgButton::OK); }); });
}

// Removes the answer pages of these engines from a run's folder: the pages
// named by their id and those older versions named after the engine (in any
// letter case, as the report finds them), each with its follow-up pages.
// Every other file of the folder stays, the list of encodings included.
void removePagesOf(const QString& folder, const std::vector<std::unique_ptr<TQueueMachine>>& machines) {
  QSet<QString> doomed;
  for (const auto& m : machines) {
    for (int page = -1; page <= qMax(0, m->FormPageCount); ++page) {
      doomed.insert(AnswerPages::FileName(m->EngineId, page).toLower());
      if (!m->EngineName.isEmpty()) doomed.insert(AnswerPages::OlderFileName(m->EngineName, page).toLower());
    }
  }
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files | QDir::Hidden);
  for (const QString& name : files)
    if (doomed.contains(name.toLower())) QFile::remove(folder + name);
}

}  // namespace

TQueue::TQueue(QObject* owner) : QObject(owner), m_clock(new QTimer(this)) {
  m_clock->setInterval(ClockInterval);
  // The schedule of the run is the clock's: a precise timer keeps its ticks
  // on the 200 ms grid instead of letting them drift.
  m_clock->setTimerType(Qt::PreciseTimer);
  connect(m_clock, &QTimer::timeout, this, [this] { QueueTimer(); });
  TickCount = monotonicMs;
}

TQueue::~TQueue() {
  // Nothing waits here: the channels abort their requests silently.
  m_clock->stop();
  m_clockEnabled = false;
  m_cancelled = true;
  m_channels.clear();
  m_channelLinks.clear();
  m_links.reset();
  m_journal.reset();
  m_machines.clear();
}

void TQueue::SetManualClock(bool manual) {
  m_manualClock = manual;
  if (manual)
    m_clock->stop();
  else if (m_clockEnabled)
    m_clock->start();
}

void TQueue::setClock(bool on) {
  m_clockEnabled = on;
  if (on && !m_manualClock)
    m_clock->start();
  else
    m_clock->stop();
}

TQueueMachine* TQueue::MachineByIndex(int index) const {
  if (index < 1 || index > Machines()) return nullptr;
  return m_machines[static_cast<size_t>(index - 1)].get();
}

TQueueChannel* TQueue::Channel(int number) const {
  if (number < 1 || number > ChannelsCreated()) return nullptr;
  return m_channels[static_cast<size_t>(number - 1)].get();
}

int TQueue::BusyChannels() const {
  int busy = 0;
  for (const auto& c : m_channels)
    if (c->RequestRunning()) ++busy;
  return busy;
}

void TQueue::freeChannels() {
  m_channels.clear();
  m_channelLinks.clear();
}

QString TQueue::answerFolder() const {
  return AnswerFolder.isEmpty() ? ExeDir() + QStringLiteral("Html/") : AnswerFolder;
}

bool TQueue::StartQueue() {
  // The records and channels of a run that is still winding down belong to
  // it until it completes.
  if (IsRunning()) return false;

  const QString answers = answerFolder();
  if (ProgramSettings.SaveHTML && ProgramSettings.CreateReports) {
    if (!QDir().mkpath(answers)) {
      const QString text = THptDM::runtimeText(QStringLiteral("frmMain"), QStringLiteral("TQueue4"),
                                               QStringLiteral("RTMsgDlg"),
                                               QStringLiteral("Konnte Verzeichnis %s %s nicht erzeugen!"));
      QString below = answers.mid(ExeDir().size());
      if (below.endsWith(u'/')) below.chop(1);
      MessageDlg(FormatLngText(text, {ExeDir(), below}), MsgType::Error, MsgButton::Cancel);
      return false;
    }
  }
  m_startTime = Now ? Now() : QDateTime::currentDateTime();
  m_journal.reset();
  if (Data && m_writtenProject >= 0) {
    // The run's own record: its engines before anything is sent.
    TRunJournal::Session head;
    head.kind = m_rules.byResult ? TRunJournal::Kind::Retry
                : m_continued    ? TRunJournal::Kind::Continued
                                 : TRunJournal::Kind::Normal;
    head.start = m_startTime;
    head.skipped = m_notQueued;
    head.base = m_base;
    head.queued.reserve(Machines());
    for (const auto& m : m_machines) head.queued << m->EngineId;
    auto journal = std::make_unique<TRunJournal>(TRunJournal::ReportFolder(), m_writtenProject, m_writtenRun);
    if (!journal->Begin(head)) {
      const QString text = THptDM::runtimeText(
          QStringLiteral("frmMain"), QStringLiteral("TQueue6"), QStringLiteral("RTMsgDlg"),
          QString::fromUtf8("Der Eintragsvorgang kann nicht beginnen: Die Datei %s kann nicht "
                            "geschrieben werden.\r\n%s"));
      MessageDlg(FormatLngText(text, {journal->Path(), journal->Error()}), MsgType::Error, MsgButton::Cancel);
      return false;
    }
    m_journal = std::move(journal);
  }
  if (ProgramSettings.SaveHTML && ProgramSettings.CreateReports) {
    if (m_rules.byResult || m_continued) {
      // A repeated or continued run keeps the pages of the engines it does
      // not send again.
      removePagesOf(answers, m_machines);
    } else {
      DeleteFilesByMask(answers + QStringLiteral("*.html"));
    }
  }

  freeChannels();
  m_links.reset();
  if (Data) m_links = std::make_unique<TQueueFieldLinks>(Data);
  const int count = qBound(1, ChannelCount, MaxChannels);
  // Counted in 64 bits: no time-out overflows.
  const int timeoutTicks = static_cast<int>(std::min<qint64>(
      qint64(ProgramSettings.Timeout) * 1000 / ClockInterval, std::numeric_limits<int>::max()));
  m_channels.reserve(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) {
    auto channel = std::make_unique<TQueueChannel>(n);
    channel->Range = Range;
    channel->TimeoutTicks = timeoutTicks;
    channel->OnChannelProgress = OnChannelProgress;
    channel->SaveToFile = SaveToFile;
    channel->AnswerFolder = answers;
    channel->SetNoReceiveLoop(NoReceiveLoop);
    channel->TickCount = TickCount;
    channel->FreeDiskSpace = FreeDiskSpace;
    if (m_links) {
      m_channelLinks.push_back(std::make_unique<ChannelFieldLinks>(m_links.get(), channel.get()));
      channel->Analyser->SetFieldLinks(m_channelLinks.back().get());
    }
    m_channels.push_back(std::move(channel));
  }

  m_position = -1;
  m_ready = m_success = m_failure = m_timeOut = m_loaded = 0;
  m_stepsStarted = 0;
  m_left = Machines();
  raiseStatistics();
  m_startMs = TickCount ? TickCount() : monotonicMs();
  m_cancelled = false;
  m_failed = false;
  m_journalFailed = false;
  m_failureMessage.clear();
  m_ended.clear();
  m_committing.clear();
  m_followUps.clear();
  m_tickCount = 0;
  m_endedSince = 0;
  setClock(true);
  return true;
}

void TQueue::AbortStart() {
  if (!IsRunning() || m_stepsStarted > 0) return;
  setClock(false);
  m_cancelled = true;
  freeChannels();
  m_links.reset();
  if (m_journal) {
    m_journal->Abandon();
    m_journal.reset();
  }
}

void TQueue::CancelQueue() {
  m_cancelled = true;
  for (const auto& c : m_channels) c->Cancel();
}

void TQueue::raiseStatistics() {
  if (OnStatisticInfoChanged)
    OnStatisticInfoChanged(this, m_ready, m_success, m_failure, m_timeOut, m_left, m_loaded);
}

void TQueue::QueueTimer() {
  // A box shown from a handler below lets the clock tick on; a tick that
  // arrives while one is being handled waits for the next.
  if (!m_clockEnabled || m_inTick) return;
  m_inTick = true;
  ++m_tickCount;
  // The run happens: its report rows stay (a start taken back before its
  // first tick removes them).
  m_written.clear();
  QPointer<TQueue> self(this);
  try {
    for (const auto& c : m_channels) c->CheckTimeout();
    EvaluateChannels();
    for (const auto& c : m_channels)
      if (c->PageStoreFailed) stopFailed(c->PageStoreFailedText());
    const bool complete = RunComplete();
    // The outcomes go to the journal with the next mark of a submission;
    // they wait no longer than a second, nor past a stop or the run's end.
    if (!m_ended.empty() &&
        (complete || m_cancelled || m_failed || m_tickCount - m_endedSince >= kOutcomeTicks))
      commitJournal();
    if (complete) {
      setClock(false);
      // The write-back comes next; the journal stays on disk until it is
      // done.
      if (m_journal) m_journal->Close();
      m_journal.reset();
      m_inTick = false;
      if (OnSubmissionComplete) OnSubmissionComplete(this);
      return;
    }
    if (!m_cancelled) HandOutStep();
    if (OnTimeChanged) {
      const qint64 elapsed = (TickCount ? TickCount() : monotonicMs()) - m_startMs;
      OnTimeChanged(this, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(elapsed));
    }
  } catch (const std::exception& e) {
    if (self) m_inTick = false;
    showLater(exceptionText(e));
    return;
  }
  if (self) m_inTick = false;
}

bool TQueue::RunComplete() const {
  bool canWork = false;
  for (const auto& c : m_channels) {
    if (c->State != TQueueChannel::StateFree) return false;
    if (!c->Blocked) canWork = true;
  }
  // Without a channel that can take a step nothing is left to do.
  return m_cancelled || m_left <= 0 || !canWork;
}

void TQueue::HandOutStep() {
  TQueueChannel* channel = nullptr;
  for (const auto& c : m_channels) {
    if (c->State == TQueueChannel::StateFree && !c->Blocked) {
      channel = c.get();
      break;
    }
  }
  const int n = Machines();
  if (!channel || n == 0) return;
  // An engine under way goes on first (its form page is done, a code is to
  // be acknowledged, a step is repeated): each engine is finished soon
  // after it started, and the run's progress shows from the first engine
  // on. New engines come in turn behind the one handed out last.
  TQueueMachine* m = nullptr;
  while (!m_followUps.empty()) {
    TQueueMachine* next = m_followUps.front();
    m_followUps.pop_front();
    if (next->Stage == TQueueMachine::StageWaiting) {
      m = next;
      break;
    }
  }
  if (!m) {
    for (int k = 1; k <= n; ++k) {
      const int i = (m_position + k) % n;
      TQueueMachine* candidate = m_machines[static_cast<size_t>(i)].get();
      if (candidate->Stage != TQueueMachine::StageWaiting) continue;
      m_position = i;
      m = candidate;
      break;
    }
  }
  if (!m) return;
  // The entry goes out only once the journal holds that it does (with the
  // outcomes that ended since its last write).
  if (!m->Sent && m->Status.contains(mssStepSubmit)) {
    if (m_journal) {
      addOutcomes();
      m_journal->AddSent(m->EngineId);
      if (!commitJournal()) {
        // Stopped: nothing more goes out. The engine waits as it was.
        return;
      }
    }
    m->Sent = true;
  }
  ++m_stepsStarted;
  channel->StartStep(m);
}

void TQueue::EvaluateChannels() {
  bool evaluated = false;
  TMachineState state = m_lastState;
  for (const auto& c : m_channels) {
    if (c->State != TQueueChannel::StateFinished) continue;
    TQueueMachine* r = c->Machine;
    evaluated = true;
    if (r) {
      switch (c->Outcome) {
        case TQueueChannel::OutcomeNormal:
          if (r->Stage == TQueueMachine::StageDone &&
              (r->Status.contains(mssStepFormDone) || r->Status.contains(mssStepCodeExpected))) {
            if (r->Status.contains(mssStepFormDone)) {
              r->Status = {mssStepSubmit};
            } else {
              r->Status += mssStepAcknowledge;
              r->Status -= mssStepCodeExpected;
            }
            ++m_loaded;
            r->Stage = TQueueMachine::StageWaiting;
            m_followUps.push_back(r);
            state = TMachineState::msLoaded;
          } else if (m_left > 0) {
            ++m_ready;
            --m_left;
            ++m_success;
            r->Stage = TQueueMachine::StageFinished;
            state = TMachineState::msSubmitted;
          }
          break;
        case TQueueChannel::OutcomeTimeout:
          if (r->TimeOutCount >= MaxTimeOuts) {
            ++m_timeOut;
            if (m_left > 0) {
              ++m_ready;
              --m_left;
            }
            r->Stage = TQueueMachine::StageFinished;
            r->Status = {mssFinishTimeout};
            state = TMachineState::msTimedOut;
          } else {
            r->Stage = TQueueMachine::StageWaiting;
            m_followUps.push_back(r);
            // An acknowledgement is repeated as it was sent; a load is
            // reloaded, a submission sent again.
            if (r->Status.contains(mssStepCodeExpected)) {
              r->Status = {mssStepAcknowledge};
              state = TMachineState::msLoaded;
            } else if (r->Status.contains(mssStepLoading)) {
              r->Status = {mssStepLoad};
              state = TMachineState::msLoaded;
            } else if (r->Status.contains(mssStepSubmitting)) {
              r->Status = {mssStepSubmit};
              state = TMachineState::msSubmitted;
            }
          }
          break;
        case TQueueChannel::OutcomeFailed:
        case TQueueChannel::OutcomeSocketError:
          // An error answer (or none) to a form that went out is an answer
          // to the submission: the engine may have taken the entry.
          if (r->Sent && r->Status.contains(mssFinishSocketError)) r->Status += mssFinishResultParserError;
          if (m_left > 0) {
            ++m_failure;
            ++m_ready;
            --m_left;
            state = TMachineState::msFailed;
          }
          r->Stage = TQueueMachine::StageFinished;
          break;
        default:  // cancelled: nothing is counted, the record keeps its stage
          break;
      }
    }
    if (r && r->Stage == TQueueMachine::StageFinished && !r->Stored && !r->EndTime.isValid()) {
      r->EndTime = Now ? Now() : QDateTime::currentDateTime();
      if (m_ended.empty()) m_endedSince = m_tickCount;
      m_ended.push_back(r);
    }
    c->State = TQueueChannel::StateFree;
    c->Machine = nullptr;
  }
  if (!evaluated) return;
  raiseStatistics();
  if (state != m_lastState) {
    m_lastState = state;
    if (OnQueueStateChanged) OnQueueStateChanged(this, state);
  }
}

void TQueue::addOutcomes() {
  if (!m_journal) return;
  for (TQueueMachine* m : m_ended) m_journal->AddOutcome(RunWriteBack::OutcomeOf(*m));
  m_committing.insert(m_committing.end(), m_ended.begin(), m_ended.end());
  m_ended.clear();
}

bool TQueue::commitJournal() {
  if (!m_journal) {
    for (TQueueMachine* m : m_ended) m->Stored = true;
    m_ended.clear();
    return true;
  }
  // After a failure the write-back takes them.
  if (m_journalFailed) return false;
  addOutcomes();
  if (m_journal->Commit()) {
    for (TQueueMachine* m : m_committing) m->Stored = true;
    m_committing.clear();
    return true;
  }
  m_journalFailed = true;
  stopFailed(m_journal->Path() + QStringLiteral(": ") + m_journal->Error());
  return false;
}

void TQueue::stopFailed(const QString& reason) {
  if (m_failed) return;
  m_failed = true;
  const QString text = THptDM::runtimeText(
      QStringLiteral("frmMain"), QStringLiteral("TQueue5"), QStringLiteral("RTMsgDlg"),
      QString::fromUtf8("Der Eintragsvorgang wurde angehalten.\r\n%s\r\nDie Ergebnisse der Suchmaschinen, "
                        "die schon geantwortet haben, bleiben gespeichert."));
  m_failureMessage = FormatLngText(text, {reason});
  CancelQueue();
  showLater(m_failureMessage);
}
