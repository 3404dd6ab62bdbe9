#include "RunWriteBack.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include "DataNuva.h"
#include "HptMod.h"
#include "IniFile.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "ProgramFolder.h"
#include "ProgramLock.h"
#include "Queue.h"
#include "QueueMachine.h"
#include "RunJournal.h"
#include "SaveSettings.h"
#include "TdbConnection.h"
#include "TdbTable.h"
#include "TdbTransaction.h"

namespace {

TdbField* field(TdbTable* t, const char* name) {
  return t->fieldByName(QString::fromLatin1(name));
}

// Dates and times of "Projekte.ini": the short date and long time formats.
QString iniDate(const QDateTime& dt) {
  return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
}
QString iniTime(const QDateTime& dt) {
  return dt.time().toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

namespace RunWriteBack {

namespace {

constexpr int kNoAnswerMask = 0x800000;
constexpr int kCancelMask = 0x400000;

}  // namespace

TMachineStatusSet RecordedStatus(const TQueueMachine& machine) {
  if (machine.Stage == TQueueMachine::StageFinished) {
    TMachineStatusSet s = machine.Status;
    // Only an engine that never answered is stored with the mark of a
    // submission under way.
    s -= mssStepSubmitting;
    return s;
  }
  if (machine.Sent) return {mssStepSubmitting};
  return {mssFinishCanceled};
}

TRunOutcome OutcomeOf(const TQueueMachine& m) {
  TRunOutcome o;
  o.EngineId = m.EngineId;
  const TMachineStatusSet status = RecordedStatus(m);
  o.Mask = StatusSetToMask(status);
  o.HttpCode = m.HttpCode;
  o.Time = m.EndTime;
  // What the engine row learns from a success.
  if (status.contains(mssFinishSuccess)) o.SubmitString = m.SubmitString;
  o.FormNumber = m.FormNumber;
  o.DirectSubmit = m.DirectSubmit == u"Y";
  o.IsSpecial = m.IsSpecial;
  return o;
}

void WriteEngineOutcome(TdbTable* engine, const TRunOutcome& o) {
  const TMachineStatusSet status = MaskToStatusSet(o.Mask);
  field(engine, "MchLed")->setAsDateTime(o.Time);
  field(engine, "MchLst")->setAsInteger(o.Mask);
  if (status.contains(mssFinishSuccess)) {
    field(engine, "MchRco")->setAsInteger(0);
    if (field(engine, "MchOfs")->asString() == u"N") field(engine, "MchSub")->setAsString(o.SubmitString);
    field(engine, "MchFnr")->setAsInteger(o.FormNumber);
    field(engine, "MchRep")->setAsString(QStringLiteral("N"));
    const bool direct = o.DirectSubmit && !o.SubmitString.isEmpty() && !o.IsSpecial;
    field(engine, "MchQui")->setAsString(direct ? QStringLiteral("Y") : QStringLiteral("N"));
    return;
  }
  // A time-out, a cancel, an entry sent without answer and an answer
  // without the success text say nothing about the engine; an error answer
  // to the sent form does.
  const bool silent = status.contains(mssFinishTimeout) || status.contains(mssFinishCanceled) ||
                      status.contains(mssStepSubmitting) ||
                      (status.contains(mssFinishResultParserError) && !status.contains(mssFinishSocketError));
  if (silent) return;
  // A failure that tells something about the engine; a code-service
  // engine's failures belong to the service.
  if (!o.IsSpecial) field(engine, "MchRco")->setAsInteger(field(engine, "MchRco")->asInteger() + 1);
  if (field(engine, "MchRco")->asInteger() > 10) field(engine, "MchRep")->setAsString(QStringLiteral("Y"));
  field(engine, "MchQui")->setAsString(QStringLiteral("N"));
}

void WriteEngineRow(TdbTable* engine, const TQueueMachine& m, const QDateTime& now) {
  TRunOutcome o = OutcomeOf(m);
  o.Time = now;
  WriteEngineOutcome(engine, o);
}

void TRunCounts::add(int mask) {
  if (mask == 0 || mask == kCancelMask || mask < 0x800) return;  // not sent, or refused
  if (mask == 0x20000)
    ++success;
  else if ((mask & 0x80800) != 0 && (mask & 0x40000) == 0)
    ++timeout;
  else
    ++failure;
}

void ApplyRunCounters(TProjectCounters& p, TRunFigures& run, bool retry) {
  if (!retry) {
    p.PrjSuc = run.SuccessCount;
    p.PrjFai = run.FailureCount;
    p.PrjTio = run.TimeoutCount;
    p.PrjSki = run.SkippedCount;
    return;
  }
  // The repeated engines were counted by the run repeated: each moves out of
  // its old class into its new one, so that the totals stay those of the
  // engines that run addressed. They are time-outs and failures of that run
  // (the selection by result takes those); time-outs are taken first, as the
  // selection of time-outs alone takes only them.
  const int oldSuc = qMax(0, p.PrjSuc);
  const int oldFai = qMax(0, p.PrjFai);
  const int oldTio = qMax(0, p.PrjTio);
  const int repeated = qMax(0, run.SuccessCount) + qMax(0, run.FailureCount) + qMax(0, run.TimeoutCount);
  const int fromTio = qMin(oldTio, repeated);
  const int fromFai = qMin(oldFai, repeated - fromTio);
  const int fromSuc = qMin(oldSuc, repeated - fromTio - fromFai);
  p.PrjSuc = oldSuc - fromSuc + qMax(0, run.SuccessCount);
  p.PrjFai = oldFai - fromFai + qMax(0, run.FailureCount);
  p.PrjTio = oldTio - fromTio + qMax(0, run.TimeoutCount);
  // The run's figures (its section and its summary) are the project's totals.
  run.SuccessCount = p.PrjSuc;
  run.FailureCount = p.PrjFai;
  run.TimeoutCount = p.PrjTio;
}

void AddRunCounters(TProjectCounters& p, TRunFigures& run) {
  p.PrjSuc = qMax(0, p.PrjSuc) + qMax(0, run.SuccessCount);
  p.PrjFai = qMax(0, p.PrjFai) + qMax(0, run.FailureCount);
  p.PrjTio = qMax(0, p.PrjTio) + qMax(0, run.TimeoutCount);
  run.SuccessCount = p.PrjSuc;
  run.FailureCount = p.PrjFai;
  run.TimeoutCount = p.PrjTio;
}

QString RunSection(int projectId, int run) {
  return QStringLiteral("detail%1_%2").arg(projectId).arg(run);
}

bool MarkRunStarted(int projectId, int run, const QString& projectName, const TRunFigures& f, bool sameRun) {
  IniFile ini(TData::ProjectIniName());
  ini.beginUpdate();
  const QString detail = RunSection(projectId, run);
  if (!sameRun || !ini.valueExists(detail, QStringLiteral("starttime"))) {
    ini.writeString(QStringLiteral("project%1").arg(projectId), QStringLiteral("name"), projectName);
    ini.writeString(detail, QStringLiteral("startdate"), iniDate(f.StartTime));
    ini.writeString(detail, QStringLiteral("starttime"), iniTime(f.StartTime));
  }
  if (!sameRun) ini.writeInteger(detail, QStringLiteral("cntskipped"), f.SkippedCount);
  ini.writeInteger(detail, RunningKey, 1);
  return ini.endUpdate();
}

void UnmarkRunStarted(int projectId, int run, bool sameRun) {
  IniFile ini(TData::ProjectIniName());
  const QString detail = RunSection(projectId, run);
  if (!ini.valueExists(detail, RunningKey)) return;
  if (sameRun)
    ini.deleteKey(detail, RunningKey);
  else
    ini.eraseSection(detail);
}

bool IsInterrupted(int projectId, int run) {
  const IniFile ini(TData::ProjectIniName());
  return ini.readBool(RunSection(projectId, run), InterruptedKey, false);
}

namespace {

// A cursor of its own on a table the data module knows.
std::unique_ptr<TdbTable> cursorOn(const TdbTable* shared, const QString& index = {}) {
  auto t = std::make_unique<TdbTable>();
  t->setDatabaseName(shared->databaseName());
  t->setTableName(shared->tableName());
  if (!index.isEmpty()) t->setIndexName(index);
  return t;
}

// What the completion writes for one engine of the run.
struct EngineWrite {
  TRunOutcome outcome;
  bool answered = false;  // an outcome of the run (else: sent without answer, or cancelled)
};

// Writes the run's figures into its section, in the order of every run's
// section; the mark that it goes on goes.
void writeFigures(IniFile& ini, const QString& section, int projectId, const TRunCounts& counts,
                  const QDateTime& now) {
  ini.writeString(QStringLiteral("project%1").arg(projectId), QStringLiteral("lastsubmission"),
                  ini.readString(section, QStringLiteral("startdate"), iniDate(now)));
  const int skipped = ini.readInteger(section, QStringLiteral("cntskipped"), -1);
  if (skipped >= 0) ini.deleteKey(section, QStringLiteral("cntskipped"));
  ini.writeInteger(section, QStringLiteral("cntsuccess"), counts.success);
  ini.writeInteger(section, QStringLiteral("cntfailure"), counts.failure);
  ini.writeInteger(section, QStringLiteral("cnttimeouts"), counts.timeout);
  if (skipped >= 0) ini.writeInteger(section, QStringLiteral("cntskipped"), skipped);
}

// Removes every trace of a run whose start was cut off before it was
// counted: nothing was sent.
void dropUncountedRun(IniFile& ini, int projectId, int run) {
  TdbTable details;
  details.setDatabaseName(Data->DetTbl->databaseName());
  Data->OpenDetailTable(&details, projectId);
  {
    TdbWriteBatch batch(&details);
    details.open();
    details.setFilter(QStringLiteral("(DetPrc = %1)").arg(run));
    details.setFiltered(true);
    while (!details.isEmpty()) {
      details.last();
      details.deleteRecord();
    }
    details.close();
    batch.commit();
  }
  ini.eraseSection(RunSection(projectId, run));
}

// Completes one run cut off before its write-back; see
// CompleteInterruptedRuns. Returns whether the run's journal is still
// needed (the run is to be continued).
bool completeRun(IniFile& ini, int projectId, int run, const QDateTime& now) {
  const QString section = RunSection(projectId, run);
  auto projects = cursorOn(Data->PrjTbl);
  projects->open();
  if (!projects->locate(QStringLiteral("PrjInd"), {projectId})) {
    // The project is gone: so is what its run would complete.
    projects->close();
    ini.deleteKey(section, RunningKey);
    return false;
  }
  const int counted = field(projects.get(), "PrjCou")->asInteger();
  if (counted < run) {
    projects->close();
    dropUncountedRun(ini, projectId, run);
    return false;
  }

  const TRunJournal::Contents journal = TRunJournal::Read(projectId, run);
  const bool fromJournal = journal.exists && !journal.sessions.isEmpty();
  TRunJournal::Session session;
  if (fromJournal) session = journal.sessions.last();
  const bool retry = fromJournal && session.kind == TRunJournal::Kind::Retry;

  // What each engine of the run gets: from the journal its outcome, the
  // mark of an entry sent without answer, or (never sent) the cancel mark;
  // a repeat of failures leaves its engines that were never sent as they
  // were. Without a journal (a run of an older version), the report rows
  // tell what finished.
  QHash<int, EngineWrite> writes;
  QList<int> order;
  TRunCounts counts;
  auto noAnswer = [&](int id, int mask) {
    EngineWrite w;
    w.outcome.EngineId = id;
    w.outcome.Mask = mask;
    w.outcome.HttpCode = TQueueMachine::NoAnswer;
    w.outcome.Time = now;
    return w;
  };
  if (fromJournal) {
    for (const int id : session.queued) {
      if (writes.contains(id)) continue;
      const auto o = session.outcomes.constFind(id);
      if (o != session.outcomes.constEnd()) {
        EngineWrite w;
        w.outcome = *o;
        w.answered = true;
        writes.insert(id, w);
        counts.add(o->Mask);
      } else if (session.sent.contains(id)) {
        writes.insert(id, noAnswer(id, kNoAnswerMask));
        counts.add(kNoAnswerMask);
      } else if (!retry) {
        writes.insert(id, noAnswer(id, kCancelMask));
      } else {
        continue;
      }
      order << id;
    }
  }

  TdbTable details;
  details.setDatabaseName(Data->DetTbl->databaseName());
  Data->OpenDetailTable(&details, projectId);
  {
    TdbWriteBatch batch(&details);
    details.open();
    details.setFilter(QStringLiteral("(DetPrc = %1)").arg(run));
    details.setFiltered(true);
    details.disableControls();
    for (details.first(); !details.eof(); details.next()) {
      const int id = field(&details, "DetMch")->asInteger();
      const int score = field(&details, "DetSco")->asInteger();
      if (!fromJournal) {
        if (score == 0 || score == kCancelMask) {
          // Queued and never finished: as a cancelled run records it.
          if (score == 0) {
            details.edit();
            field(&details, "DetSco")->setAsInteger(kCancelMask);
            details.post();
          }
          if (!writes.contains(id)) {
            writes.insert(id, noAnswer(id, kCancelMask));
            order << id;
          }
        } else if (score > 0x7FF) {
          EngineWrite w;
          w.outcome.EngineId = id;
          w.outcome.Mask = score;
          w.outcome.HttpCode = field(&details, "DetHco")->asInteger();
          w.outcome.Time = field(&details, "DetDat")->asDateTime();
          w.answered = true;
          if (!writes.contains(id)) order << id;
          writes.insert(id, w);
          counts.add(score);
        }
        continue;
      }
      const auto w = writes.constFind(id);
      if (w == writes.constEnd()) continue;
      details.edit();
      field(&details, "DetSco")->setAsInteger(w->outcome.Mask);
      if (w->outcome.Mask != kCancelMask) {
        field(&details, "DetHco")->setAsInteger(w->outcome.HttpCode);
        field(&details, "DetDat")->setAsDateTime(w->outcome.Time);
      }
      details.post();
    }
    details.enableControls();
    details.close();
    batch.commit();
  }

  auto engines = cursorOn(Data->MchTbl, QStringLiteral("MchInd.ind"));
  engines->open();
  {
    TdbWriteBatch batch(engines.get());
    engines->disableControls();
    for (const int id : std::as_const(order)) {
      if (!engines->findKey({id})) continue;
      const EngineWrite& w = writes[id];
      const int lastMask = field(engines.get(), "MchLst")->asInteger();
      const QDateTime last = field(engines.get(), "MchLed")->asDateTime();
      if (w.answered) {
        // Written once: a completion done again (the first one failed
        // after this table) finds the row as it left it.
        if (lastMask == w.outcome.Mask && last.isValid() && w.outcome.Time.isValid() &&
            qAbs(last.msecsTo(w.outcome.Time)) < 1000)
          continue;
        if (!fromJournal) {
          // The report row's outcome; the engine row keeps the day of its
          // last submission.
          if (lastMask == w.outcome.Mask && last.date() >= w.outcome.Time.date()) continue;
          engines->edit();
          field(engines.get(), "MchLed")->setAsDateTime(w.outcome.Time);
          field(engines.get(), "MchLst")->setAsInteger(w.outcome.Mask);
          engines->post();
          continue;
        }
        engines->edit();
        WriteEngineOutcome(engines.get(), w.outcome);
        engines->post();
        continue;
      }
      if (lastMask == w.outcome.Mask) continue;
      engines->edit();
      field(engines.get(), "MchLed")->setAsDateTime(now);
      field(engines.get(), "MchLst")->setAsInteger(w.outcome.Mask);
      engines->post();
    }
    engines->enableControls();
    batch.commit();
  }
  engines->close();

  // The run's own figures; the project's counters when it is the
  // project's last run, from the counters its start found.
  TRunFigures figures;
  figures.SuccessCount = counts.success;
  figures.FailureCount = counts.failure;
  figures.TimeoutCount = counts.timeout;
  figures.SkippedCount =
      fromJournal ? session.skipped : ini.readInteger(section, QStringLiteral("cntskipped"), 0);
  const bool known = fromJournal || !order.isEmpty();
  if (counted == run && known) {
    TProjectCounters c;
    if (fromJournal) {
      c = session.base;
    } else {
      c = {field(projects.get(), "PrjSuc")->asInteger(), field(projects.get(), "PrjFai")->asInteger(),
           field(projects.get(), "PrjTio")->asInteger(), field(projects.get(), "PrjSki")->asInteger()};
    }
    if (fromJournal && session.kind == TRunJournal::Kind::Continued)
      AddRunCounters(c, figures);
    else
      ApplyRunCounters(c, figures, retry);
    projects->edit();
    field(projects.get(), "PrjSuc")->setAsInteger(c.PrjSuc);
    field(projects.get(), "PrjFai")->setAsInteger(c.PrjFai);
    field(projects.get(), "PrjTio")->setAsInteger(c.PrjTio);
    field(projects.get(), "PrjSki")->setAsInteger(c.PrjSki);
    projects->post();
    ini.writeString(QStringLiteral("project%1").arg(projectId), QStringLiteral("name"),
                    field(projects.get(), "PrjNam")->asString());
  }
  projects->close();
  // On disk before the section says the run is complete.
  TdbConnection::flushFile(projects->filePath());

  if (known) {
    TRunCounts shown;
    shown.success = figures.SuccessCount;
    shown.failure = figures.FailureCount;
    shown.timeout = figures.TimeoutCount;
    writeFigures(ini, section, projectId, shown, now);
  }
  // Engines left to send: the next start continues the run. A repeat of
  // failures leaves the mark as it was.
  // (A run of an older version was cut off, whatever is left.)
  const bool left = fromJournal ? !journal.Unanswered().isEmpty() : true;
  if (!retry) {
    if (left)
      ini.writeInteger(section, InterruptedKey, 1);
    else
      ini.deleteKey(section, InterruptedKey);
  }
  ini.deleteKey(section, RunningKey);
  return fromJournal && ini.readBool(section, InterruptedKey, false);
}

}  // namespace

int CompleteInterruptedRuns(std::function<QDateTime()> nowFn) {
  if (!Data || !Data->PrjTbl || !Data->MchTbl || !Data->DetTbl) return 0;
  // The runs of a program that runs on this folder are its own.
  if (ProgramLock::HeldElsewhere(ProgramFolder::path())) return 0;
  const QDateTime now = nowFn ? nowFn() : QDateTime::currentDateTime();
  IniFile ini(TData::ProjectIniName());
  static const QRegularExpression name(QStringLiteral("^detail([0-9]{1,9})_([0-9]{1,9})$"),
                                       QRegularExpression::CaseInsensitiveOption);
  int completed = 0;
  for (const QString& section : ini.readSections()) {
    const QRegularExpressionMatch m = name.match(section);
    if (!m.hasMatch() || !ini.readBool(section, RunningKey, false)) continue;
    const int projectId = m.captured(1).toInt();
    const int run = m.captured(2).toInt();
    ini.beginUpdate();
    const bool keepJournal = completeRun(ini, projectId, run, now);
    if (!ini.endUpdate()) {
      const QString text = THptDM::runtimeText(
          QStringLiteral("frmSubmission"), QStringLiteral("WriteBackIni"), QStringLiteral("RTMsgDlg"),
          QStringLiteral("Die Datei %s konnte nicht geschrieben werden."));
      throw NuvaError(FormatLngText(text, {ini.fileName()}));
    }
    // The section is complete: a journal no continuation needs goes.
    if (!keepJournal) TRunJournal::Remove(projectId, run);
    ++completed;
  }
  // The shared cursors show the rows as they are now.
  if (completed > 0)
    for (TdbTable* t : {Data->PrjTbl, Data->MchTbl})
      if (t->active() && t->state() == TdbState::Browse) t->refresh();
  return completed;
}

}  // namespace RunWriteBack

// ---------------------------------------------------------------- after the run

TRunWriteBack::TRunWriteBack(TQueue* queue, TRunFigures* figures) : m_queue(queue), m_figures(figures) {}

TRunWriteBack::~TRunWriteBack() {
  Cleanup();
}

void TRunWriteBack::Begin() {
  TdbTable* prj = Data->PrjTbl;
  m_count = m_queue->Machines();
  m_position = 0;
  m_projectId = field(prj, "PrjInd")->asInteger();
  m_run = m_queue->SelectedRun() > 0 && m_queue->SelectedProject() == m_projectId
              ? m_queue->SelectedRun()
              : field(prj, "PrjCou")->asInteger();
  m_retry = m_queue->Repeated();
  m_continued = m_queue->Continued();
  m_failed = m_queue->Failed();
  m_reports = ProgramSettings.CreateReports;

  m_engines = Data->MchTbl;
  if (tdbIndexBaseName(m_engines->indexName()).compare(QStringLiteral("MchInd"), Qt::CaseInsensitive) != 0) {
    m_engines->close();
    m_engines->setIndexName(QStringLiteral("MchInd.ind"));
    m_engines->open();
  }
  if (!m_engines->active()) m_engines->open();
  m_engines->disableControls();
  m_enginesOff = true;
  m_engineBatch = std::make_unique<TdbWriteBatch>(m_engines);

  if (m_reports) {
    m_details = Data->DetTbl;
    m_detailsOpen = true;
    Data->OpenDetailTable(m_details, m_projectId);
    m_detailBatch = std::make_unique<TdbWriteBatch>(m_details);
    Data->BuildDetailIndexes(m_details);
    m_details->close();
    m_details->setIndexName(QStringLiteral("DetMch.ind"));
    m_details->open();
    m_details->setFilter(QStringLiteral("(DetPrc = %1)").arg(m_run));
    m_details->setFiltered(true);
    m_details->disableControls();
  }
}

bool TRunWriteBack::Next() {
  if (m_position >= m_count) return false;
  ++m_position;
  const TQueueMachine* m = m_queue->MachineByIndex(m_position);
  if (OnProgress) OnProgress(m_position, m_count);
  if (!m) return true;
  const bool finished = m->Stage == TQueueMachine::StageFinished;
  // A repeat of failures leaves an engine it never sent as it was: its
  // earlier outcome stays.
  if (m_retry && !finished && !m->Sent) return true;
  const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
  TRunOutcome outcome = RunWriteBack::OutcomeOf(*m);
  const bool answered = finished && outcome.Time.isValid();
  if (!answered) outcome.Time = now;

  if (m_detailsOpen) {
    bool found = false;
    try {
      found = m_details->findKey({m->EngineId});
    } catch (const std::exception&) {
      found = false;
    }
    if (found) {
      m_details->edit();
      field(m_details, "DetSco")->setAsInteger(outcome.Mask);
      field(m_details, "DetHco")->setAsInteger(m->HttpCode);
      // When the engine answered, not when the run chose it.
      if (answered || m->Sent) field(m_details, "DetDat")->setAsDateTime(outcome.Time);
      m_details->post();
    }
  }

  // An engine deleted since the selection is skipped.
  if (m_engines->findKey({m->EngineId})) {
    m_engines->edit();
    RunWriteBack::WriteEngineOutcome(m_engines, outcome);
    m_engines->post();
  }
  return true;
}

void TRunWriteBack::Finish() {
  if (m_detailsOpen) {
    m_details->enableControls();
    m_details->setFiltered(false);
    m_details->setFilter(QString());
    Data->DropDetailIndexes(m_details);
    m_details->close();
    m_detailsOpen = false;
    m_detailBatch->commit();
    m_detailBatch.reset();
  }
  if (m_enginesOff) {
    m_engines->enableControls();
    m_enginesOff = false;
  }
  if (m_engineBatch) {
    m_engineBatch->commit();
    m_engineBatch.reset();
  }

  // Engines whose entry went out without an answer count with the
  // failures: the run addressed them.
  for (int i = 1; i <= m_count; ++i) {
    const TQueueMachine* m = m_queue->MachineByIndex(i);
    if (m && m->Stage != TQueueMachine::StageFinished && m->Sent) ++m_figures->FailureCount;
  }

  TdbTable* prj = Data->PrjTbl;
  TProjectCounters counters{field(prj, "PrjSuc")->asInteger(), field(prj, "PrjFai")->asInteger(),
                            field(prj, "PrjTio")->asInteger(), field(prj, "PrjSki")->asInteger()};
  if (m_continued)
    RunWriteBack::AddRunCounters(counters, *m_figures);
  else
    RunWriteBack::ApplyRunCounters(counters, *m_figures, m_retry);
  m_projectEditing = true;
  prj->edit();
  field(prj, "PrjSuc")->setAsInteger(counters.PrjSuc);
  field(prj, "PrjFai")->setAsInteger(counters.PrjFai);
  field(prj, "PrjTio")->setAsInteger(counters.PrjTio);
  field(prj, "PrjSki")->setAsInteger(counters.PrjSki);
  prj->post();
  m_projectEditing = false;
  // Every table write of the run is on disk before its section says that
  // the run is complete.
  TdbConnection::flushFile(prj->filePath());

  writeIni();
  // The run's journal is no longer needed, unless the run is continued.
  if (!m_failed) TRunJournal::Remove(m_projectId, m_run);
}

void TRunWriteBack::writeIni() {
  const TdbTable* prj = Data->PrjTbl;
  const TRunFigures& f = *m_figures;
  IniFile ini(TData::ProjectIniName());
  // The keys go to disk together, in this order.
  ini.beginUpdate();
  const QString project = QStringLiteral("project%1").arg(m_projectId);
  const QString detail = RunWriteBack::RunSection(m_projectId, m_run);
  const bool sameRun = m_retry || m_continued;
  ini.writeString(project, QStringLiteral("name"), prj->fieldByName(QStringLiteral("PrjNam"))->asString());
  ini.writeString(project, QStringLiteral("lastsubmission"), iniDate(f.StartTime));
  if (sameRun && ini.valueExists(detail, QStringLiteral("starttime"))) {
    // A repeated or continued run keeps the run's start; its own is kept
    // beside it.
    ini.writeString(detail, QStringLiteral("retrydate"), iniDate(f.StartTime));
    ini.writeString(detail, QStringLiteral("retrytime"), iniTime(f.StartTime));
  } else {
    ini.writeString(detail, QStringLiteral("startdate"), iniDate(f.StartTime));
    ini.writeString(detail, QStringLiteral("starttime"), iniTime(f.StartTime));
  }
  // The start noted the engines not queued; they follow the counters, as
  // in the section of every run.
  if (!sameRun) ini.deleteKey(detail, QStringLiteral("cntskipped"));
  ini.writeInteger(detail, QStringLiteral("cntsuccess"), f.SuccessCount);
  ini.writeInteger(detail, QStringLiteral("cntfailure"), f.FailureCount);
  ini.writeInteger(detail, QStringLiteral("cnttimeouts"), f.TimeoutCount);
  if (!sameRun) ini.writeInteger(detail, QStringLiteral("cntskipped"), f.SkippedCount);
  // The engines whose lists got none of their options for the project, for
  // the run's summary: "Engine (field, field); ...".
  QStringList noOption;
  if (sameRun) {
    const QString before = ini.readString(detail, RunWriteBack::NoOptionKey, QString());
    if (!before.isEmpty()) noOption = before.split(QStringLiteral("; "));
  }
  for (int i = 1; i <= m_queue->Machines(); ++i) {
    const TQueueMachine* m = m_queue->MachineByIndex(i);
    if (m->UnmatchedFields.isEmpty()) continue;
    const QString entry =
        m->EngineName + QStringLiteral(" (") + m->UnmatchedFields.join(QStringLiteral(", ")) + u')';
    if (!noOption.contains(entry)) noOption << entry;
  }
  if (noOption.isEmpty())
    ini.deleteKey(detail, RunWriteBack::NoOptionKey);
  else
    ini.writeString(detail, RunWriteBack::NoOptionKey, noOption.join(QStringLiteral("; ")));
  ini.deleteKey(detail, RunWriteBack::RunningKey);
  // A run stopped because its results could not be stored is continued
  // like one cut off by a crash; a run that ended, or a continuation the
  // user ended, is not. A repeat of some engines leaves the mark as it was.
  if (m_failed)
    ini.writeInteger(detail, RunWriteBack::InterruptedKey, 1);
  else if (!m_retry)
    ini.deleteKey(detail, RunWriteBack::InterruptedKey);
  if (!ini.endUpdate()) {
    const QString text = THptDM::runtimeText(QStringLiteral("frmSubmission"), QStringLiteral("WriteBackIni"),
                                             QStringLiteral("RTMsgDlg"),
                                             QStringLiteral("Die Datei %s konnte nicht geschrieben werden."));
    throw NuvaError(FormatLngText(text, {ini.fileName()}));
  }
}

void TRunWriteBack::Cleanup() noexcept {
  if (m_detailsOpen) {
    m_detailsOpen = false;
    try {
      if (m_details->state() == TdbState::Edit || m_details->state() == TdbState::Insert) m_details->cancel();
      m_details->enableControls();
      m_details->setFiltered(false);
      m_details->setFilter(QString());
      Data->DropDetailIndexes(m_details);
      m_details->close();
    } catch (...) {
      // The first failure is the one reported.
    }
  }
  if (m_enginesOff) {
    m_enginesOff = false;
    try {
      if (m_engines->state() == TdbState::Edit || m_engines->state() == TdbState::Insert) m_engines->cancel();
      m_engines->enableControls();
    } catch (...) {
    }
  }
  // What was written and not committed is undone.
  try {
    m_detailBatch.reset();
    m_engineBatch.reset();
  } catch (...) {
  }
  if (m_projectEditing) {
    m_projectEditing = false;
    try {
      Data->PrjTbl->cancel();
    } catch (...) {
    }
  }
}
