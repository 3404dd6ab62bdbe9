#pragma once

// RunJournal: a submission run's own record on disk, written as the run
// goes: which engines the run addresses, which it sent the entry to (before
// the request goes out) and what each answered. A run cut off by a crash,
// a kill or a full disk is completed and continued from it, with or
// without detail reports.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The outcome counters of a project row.
struct TProjectCounters {
  int PrjSuc = 0;
  int PrjFai = 0;
  int PrjTio = 0;
  int PrjSki = 0;
};

// The outcome of one engine as the run recorded it, with what its engine
// row learns from a success.
struct TRunOutcome {
  int EngineId = 0;
  int Mask = 0;  // the stored status mask
  int HttpCode = 0;
  QDateTime Time;  // when it answered
  QString SubmitString;
  int FormNumber = 0;
  bool DirectSubmit = false;  // the engine's MchQui was "Y" at the selection
  bool IsSpecial = false;     // a code-service engine
};

// The journal of one run of one project: a file "Run_<project>_<run>.log"
// beside the project's report table. Each start of the run (its first
// start, a repeat of its failures, a continuation after it was cut off)
// writes a session: its head (kind, start, the engines not queued, the
// project's counters at the start) and the engines it queued; then, as
// the run goes, a mark for each engine before its entry is sent and the
// outcome of each engine that ends. Every write reaches the disk (one
// sync) before it returns. The room for a session's marks and outcomes is
// taken when the session begins, so that a disk that fills during the run
// still takes them; a start on a disk without that room is refused.
//
// The file is text, one record a line; what a crash left half written is
// ignored when it is read.
class TRunJournal {
 public:
  enum class Kind : char { Normal = 'n', Retry = 'r', Continued = 'c' };

  struct Session {
    Kind kind = Kind::Normal;
    QDateTime start;
    int skipped = 0;                   // engines the selection did not queue
    TProjectCounters base;             // the project's counters at the start
    QList<int> queued;                 // in queue order
    QSet<int> sent;                    // engines whose entry went out
    QHash<int, TRunOutcome> outcomes;  // by engine, the last one counting
  };
  struct Contents {
    bool exists = false;
    QList<Session> sessions;
    // The engines the run addresses and that neither answered nor were
    // sent their entry, in any session (repeats of failures aside): what
    // a continuation sends.
    QList<int> Unanswered() const;
  };

  TRunJournal(QString folder, int projectId, int run);
  ~TRunJournal();
  TRunJournal(const TRunJournal&) = delete;
  TRunJournal& operator=(const TRunJournal&) = delete;

  // The file of a run, in the folder of the project's report table.
  static QString FileName(int projectId, int run);
  static QString PathIn(const QString& folder, int projectId, int run);
  // The folder the data module keeps the report tables in (empty without
  // it).
  static QString ReportFolder();
  static Contents Read(const QString& path);
  static Contents Read(int projectId, int run);
  static bool Remove(int projectId, int run);

  // Begins a session: a normal run starts the file anew, a repeat or a
  // continuation adds to it. Room for the marks and outcomes of `engines`
  // engines is taken. False (Error() says why) when it cannot be written.
  bool Begin(const Session& head);
  // Takes the session back (a start that was abandoned before anything was
  // sent): the file is as it was before Begin.
  void Abandon();
  // Records to add with the next Commit.
  void AddSent(int engineId);
  void AddOutcome(const TRunOutcome& outcome);
  bool HasPending() const { return !m_pending.isEmpty(); }
  // Writes the records added since the last commit and syncs them. False
  // when they could not be stored; they stay pending.
  bool Commit();
  // Closes the file (the records are on disk).
  void Close();
  const QString& Error() const { return m_error; }
  const QString& Path() const { return m_path; }
  // Syncs of the file since it was opened.
  int Syncs() const { return m_syncs; }

 private:
  bool fail(const QString& what);
  bool writeAt(const QByteArray& data);

  QString m_path;
  int m_fd = -1;
  qint64 m_end = 0;            // where the next record goes
  qint64 m_sessionStart = -1;  // where the current session began
  bool m_created = false;
  QByteArray m_pending;
  QString m_error;
  int m_syncs = 0;
};
