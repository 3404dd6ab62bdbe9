#pragma once

// RunWriteBack: writes the outcome of a finished submission run into the
// engine table, the project's report table and counters, and the run's
// section of "Projekte.ini".

#include <QDateTime>
#include <QString>
#include <functional>

#include "NuvaMethods.h"

class TdbTable;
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

// The outcome counters of a project row.
struct TProjectCounters {
  int PrjSuc = 0;
  int PrjFai = 0;
  int PrjTio = 0;
  int PrjSki = 0;
};

namespace RunWriteBack {

// The status recorded for an engine of the run: its status when it
// finished, the cancel mark alone when it was still waiting or being worked
// on.
TMachineStatusSet RecordedStatus(const TQueueMachine& machine);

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

}  // namespace RunWriteBack

// Records a finished run: the outcome of every queued engine goes into the
// engine table and, with detail reports on, into the project's report
// table; then the project's counters and the run's section of
// "Projekte.ini" are written. The engines are written one at a time
// (Next), so that the caller can let the event loop run between them.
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
  int m_projectId = 0;
  int m_run = 0;
  int m_count = 0;
  int m_position = 0;
  TdbTable* m_engines = nullptr;
  TdbTable* m_details = nullptr;
  bool m_enginesOff = false;
  bool m_detailsOpen = false;
  bool m_projectEditing = false;
};
