#pragma once

// RunWriteBack: writes the outcome of a submission run into the engine
// table, the project's report table and counters, and the run's section of
// "Projekte.ini" when the run is over, and, from the run's journal, what a
// run cut off by a crash, a kill or a full disk left undone.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "NuvaMethods.h"
#include "RunJournal.h"

class TdbTable;
class TdbWriteBatch;
class TRunJournal;
class TQueue;
class TQueueMachine;

// The figures of a run that the start page keeps for the write-back.
struct TRunFigures {
  int SuccessCount = 0;  // the queue's latest counters
  int FailureCount = 0;
  int TimeoutCount = 0;
  int SkippedCount = 0;  // engines not queued, as the selection returned it
  QDateTime StartTime;   // taken just before the queue started
  bool UserCancelled = false;
};

namespace RunWriteBack {

// The status recorded for an engine of the run: its status when it
// finished; when it was still waiting or being worked on, the mark of an
// entry sent without answer once its submission went out, else the cancel
// mark alone.
TMachineStatusSet RecordedStatus(const TQueueMachine& machine);
// The outcome of a finished (or sent) engine as the journal keeps it.
TRunOutcome OutcomeOf(const TQueueMachine& machine);
// Writes an outcome into the engine row at the cursor (in edit state), as
// WriteEngineRow does.
void WriteEngineOutcome(TdbTable* engine, const TRunOutcome& outcome);

// The classes a run counts: a success, a failure (an entry sent without
// answer among them), a time-out; a cancel and a refusal count nowhere.
struct TRunCounts {
  int success = 0;
  int failure = 0;
  int timeout = 0;
  void add(int mask);
};

// Writes the outcome of one engine into the engine row at the cursor, which
// must be in edit state: last date and status, and the repair counter,
// repair mark, stored submit string, form number and direct-submission
// flag by the rules of a success, a failure and an outcome that says
// nothing about the engine (time-out, cancel, success text not found).
void WriteEngineRow(TdbTable* engine, const TQueueMachine& machine, const QDateTime& now);

// The project's counters after the run. A normal run replaces them; a
// repeated run for engines chosen by their last result moves each engine it
// repeated out of its class of the run repeated (time-outs first, then
// failures) into its new outcome, so the totals never exceed the engines
// that run addressed; the run's figures then hold the project's totals.
void ApplyRunCounters(TProjectCounters& project, TRunFigures& run, bool retry);
// The project's counters after a run that continued an interrupted one:
// the engines it addressed had no outcome yet, so their outcomes add to the
// counters; the run's figures then hold the project's totals.
void AddRunCounters(TProjectCounters& project, TRunFigures& run);

// ---- the run's section of "Projekte.ini" while it goes on
// The section of a run: "detail" + project id + "_" + run number.
QString RunSection(int projectId, int run);
// Set while the run goes on (removed by the write-back): a section that
// still has it at a start belongs to a run the program did not finish.
inline const QString RunningKey = QStringLiteral("running");
// The run was cut off (a crash, or results that could not be stored): the
// next start of a run of the project continues it.
inline const QString InterruptedKey = QStringLiteral("interrupted");
// The engines whose list fields got none of their options for the project
// (they sent what the page preselects): "Engine (field, ...); ...".
inline const QString NoOptionKey = QStringLiteral("nooption");

// Writes the run's section as the run starts: its start, the engines the
// selection did not queue and the mark that it goes on. A repeated or
// continued run (sameRun) keeps the start and the count of its run.
// False when the file could not be written.
bool MarkRunStarted(int projectId, int run, const QString& projectName, const TRunFigures& figures,
                    bool sameRun);
// Takes the mark back from a start that was abandoned: the section of a
// new run goes, a repeated or continued run keeps its section.
void UnmarkRunStarted(int projectId, int run, bool sameRun);
// Whether the run was cut off and not continued yet.
bool IsInterrupted(int projectId, int run);
// Finishes what the write-back of runs cut off by a crash, a kill or a full
// disk left undone, from each run's journal: the outcomes go into the
// engine and report tables, an engine whose entry went out without answer
// is recorded so (never as cancelled), one never sent as cancelled, the
// run's own figures go into its section and (for the project's last run)
// the project's counters, and a run with engines left to send is marked
// interrupted. A run whose start was never counted (PrjCou) leaves no
// trace. Nothing is done while another program holds the program folder:
// its runs are its own. The tables are written before the section, and
// writing them again gives the same rows: a completion that fails (a full
// disk) is done whole at a later start. Returns the number of runs
// completed. Nothing is shown; errors are thrown.
int CompleteInterruptedRuns(std::function<QDateTime()> now = {});

}  // namespace RunWriteBack

// Records a finished run: the outcome of every queued engine goes into the
// engine table and, with detail reports on, into the project's report
// table; then the project's counters and the run's section of
// "Projekte.ini" are written. The engines are written one at a time
// (Next), so that the caller can let the event loop run between them.
// Every table write of the run is on disk before the section loses its
// "running" mark; the run's journal goes last (it stays for a run that was
// stopped and is to be continued). A repeat of failures leaves the rows of
// the engines it never sent as they were.
//
//   TRunWriteBack w(queue, figures);
//   w.Begin();
//   while (w.Next()) { ... }
//   w.Finish();
//
// Whatever happens, the engine table's controls come back on and the
// report table is closed without indexes once the object is finished or
// destroyed.
class TRunWriteBack {
 public:
  TRunWriteBack(TQueue* queue, TRunFigures* figures);
  ~TRunWriteBack();
  TRunWriteBack(const TRunWriteBack&) = delete;
  TRunWriteBack& operator=(const TRunWriteBack&) = delete;

  // Takes the current project and run number and prepares the tables.
  void Begin();
  // Writes the next engine; false when every engine is written.
  bool Next();
  // Closes the report table, writes the project's counters and the run's
  // section of "Projekte.ini".
  void Finish();
  // Puts the tables back as they were after an error (never raises).
  void Cleanup() noexcept;

  int Count() const { return m_count; }
  int Position() const { return m_position; }

  // Raised before each engine with its 1-based number and the count.
  std::function<void(int progress, int max)> OnProgress;
  // The time written as each engine's last date.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

 private:
  void writeIni();

  TQueue* m_queue;
  TRunFigures* m_figures;
  bool m_reports = false;
  bool m_retry = false;
  bool m_continued = false;
  bool m_failed = false;
  int m_projectId = 0;
  int m_run = 0;
  int m_count = 0;
  int m_position = 0;
  TdbTable* m_engines = nullptr;
  TdbTable* m_details = nullptr;
  bool m_enginesOff = false;
  bool m_detailsOpen = false;
  // The engines' rows and the report rows (with the report table's
  // indexes) go to disk in one transaction each.
  std::unique_ptr<TdbWriteBatch> m_engineBatch;
  std::unique_ptr<TdbWriteBatch> m_detailBatch;
  bool m_projectEditing = false;
};
