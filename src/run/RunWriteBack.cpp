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
#include "Queue.h"
#include "QueueMachine.h"
#include "SaveSettings.h"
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

TMachineStatusSet RecordedStatus(const TQueueMachine& machine) {
  if (machine.Stage == TQueueMachine::StageFinished) return machine.Status;
  return {mssFinishCanceled};
}

void WriteEngineRow(TdbTable* engine, const TQueueMachine& m, const QDateTime& now) {
  const TMachineStatusSet status = RecordedStatus(m);
  field(engine, "MchLed")->setAsDateTime(now);
  field(engine, "MchLst")->setAsInteger(StatusSetToMask(status));
  if (status.contains(mssFinishSuccess)) {
    field(engine, "MchRco")->setAsInteger(0);
    if (field(engine, "MchOfs")->asString() == u"N") field(engine, "MchSub")->setAsString(m.SubmitString);
    field(engine, "MchFnr")->setAsInteger(m.FormNumber);
    field(engine, "MchRep")->setAsString(QStringLiteral("N"));
    const bool direct = m.DirectSubmit == u"Y" && !m.SubmitString.isEmpty() && !m.IsSpecial;
    field(engine, "MchQui")->setAsString(direct ? QStringLiteral("Y") : QStringLiteral("N"));
  } else if (!status.contains(mssFinishTimeout) && !status.contains(mssFinishCanceled) &&
             !status.contains(mssFinishResultParserError)) {
    // A failure that tells something about the engine; a code-service
    // engine's failures belong to the service.
    if (!m.IsSpecial) field(engine, "MchRco")->setAsInteger(field(engine, "MchRco")->asInteger() + 1);
    if (field(engine, "MchRco")->asInteger() > 10) field(engine, "MchRep")->setAsString(QStringLiteral("Y"));
    field(engine, "MchQui")->setAsString(QStringLiteral("N"));
  }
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

bool IsInterrupted(int projectId, int run) {
  const IniFile ini(TData::ProjectIniName());
  return ini.readBool(RunSection(projectId, run), InterruptedKey, false);
}

namespace {

// The classes of the report lists: a success, a failure (the error mark
// without the time-out mark, or a code the service refused), a time-out.
struct RunCounts {
  int success = 0;
  int failure = 0;
  int timeout = 0;
  void add(int score) {
    if (score == 0x20000)
      ++success;
    else if ((score > 0x3FFFF && score < 0x80000) || score == 0x200000)
      ++failure;
    else if (score == 0x80800)
      ++timeout;
  }
};

// Completes one run cut off by a crash; see CompleteInterruptedRuns.
void completeRun(IniFile& ini, int projectId, int run, const QDateTime& now) {
  const QString section = RunSection(projectId, run);
  const int cancelled = StatusSetToMask(TMachineStatusSet{mssFinishCanceled});
  RunCounts counts;
  QSet<int> unfinished;
  // Outcomes that reached the report rows: the engine rows are stored
  // after them, and the crash may have come in between.
  QHash<int, QPair<int, QDateTime>> answered;
  bool rows = false;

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
      rows = true;
      int score = field(&details, "DetSco")->asInteger();
      if (score == 0) {
        // Queued and never finished: as a cancelled run records it.
        unfinished.insert(field(&details, "DetMch")->asInteger());
        details.edit();
        field(&details, "DetSco")->setAsInteger(cancelled);
        details.post();
        score = cancelled;
      } else if (score > 0x7FF) {
        answered.insert(field(&details, "DetMch")->asInteger(),
                        {score, field(&details, "DetDat")->asDateTime()});
      }
      counts.add(score);
    }
    details.enableControls();
    details.close();
    batch.commit();
  }

  TdbTable engines;
  engines.setDatabaseName(Data->MchTbl->databaseName());
  engines.setTableName(Data->MchTbl->tableName());
  engines.setIndexName(QStringLiteral("MchInd.ind"));
  engines.open();
  {
    TdbWriteBatch batch(&engines);
    engines.disableControls();
    if (rows) {
      for (const int id : std::as_const(unfinished)) {
        if (!engines.findKey({id})) continue;
        engines.edit();
        field(&engines, "MchLed")->setAsDateTime(now);
        field(&engines, "MchLst")->setAsInteger(cancelled);
        engines.post();
      }
      for (auto it = answered.cbegin(); it != answered.cend(); ++it) {
        if (!engines.findKey({it.key()})) continue;
        // The engine row keeps the day of its last submission.
        if (field(&engines, "MchLst")->asInteger() == it.value().first &&
            field(&engines, "MchLed")->asDateTime().date() >= it.value().second.date())
          continue;
        engines.edit();
        field(&engines, "MchLed")->setAsDateTime(it.value().second);
        field(&engines, "MchLst")->setAsInteger(it.value().first);
        engines.post();
      }
    } else {
      // Without report rows, the engines whose outcome was stored since the
      // day the run started tell what finished (an engine row keeps the day
      // only).
      const QDateTime start(QDate::fromString(ini.readString(section, QStringLiteral("startdate"), QString()),
                                              QStringLiteral("dd.MM.yyyy")),
                            QTime::fromString(ini.readString(section, QStringLiteral("starttime"), QString()),
                                              QStringLiteral("hh:mm:ss")));
      if (start.isValid()) {
        engines.setFilter(
            QStringLiteral("(MchLed >= '%1')").arg(start.date().toString(QStringLiteral("yyyy-MM-dd"))));
        engines.setFiltered(true);
        for (engines.first(); !engines.eof(); engines.next())
          counts.add(field(&engines, "MchLst")->asInteger());
      }
    }
    engines.enableControls();
    engines.close();
    batch.commit();
  }

  // The counters of the project, when the run is its last one.
  TdbTable projects;
  projects.setDatabaseName(Data->PrjTbl->databaseName());
  projects.setTableName(Data->PrjTbl->tableName());
  projects.open();
  if (projects.locate(QStringLiteral("PrjInd"), {projectId}) &&
      field(&projects, "PrjCou")->asInteger() == run) {
    projects.edit();
    field(&projects, "PrjSuc")->setAsInteger(counts.success);
    field(&projects, "PrjFai")->setAsInteger(counts.failure);
    field(&projects, "PrjTio")->setAsInteger(counts.timeout);
    const int skipped = ini.readInteger(section, QStringLiteral("cntskipped"), -1);
    if (skipped >= 0) field(&projects, "PrjSki")->setAsInteger(skipped);
    projects.post();
    ini.writeString(QStringLiteral("project%1").arg(projectId), QStringLiteral("name"),
                    field(&projects, "PrjNam")->asString());
  }
  projects.close();
  TdbConnection::flushFile(projects.filePath());

  ini.writeString(QStringLiteral("project%1").arg(projectId), QStringLiteral("lastsubmission"),
                  ini.readString(section, QStringLiteral("startdate"), iniDate(now)));
  // The keys in the order of every run's section.
  const int skipped = ini.readInteger(section, QStringLiteral("cntskipped"), -1);
  if (skipped >= 0) ini.deleteKey(section, QStringLiteral("cntskipped"));
  ini.writeInteger(section, QStringLiteral("cntsuccess"), counts.success);
  ini.writeInteger(section, QStringLiteral("cntfailure"), counts.failure);
  ini.writeInteger(section, QStringLiteral("cnttimeouts"), counts.timeout);
  if (skipped >= 0) ini.writeInteger(section, QStringLiteral("cntskipped"), skipped);
  ini.writeInteger(section, InterruptedKey, 1);
  ini.deleteKey(section, RunningKey);
}

}  // namespace

int CompleteInterruptedRuns(std::function<QDateTime()> nowFn) {
  if (!Data || !Data->PrjTbl || !Data->MchTbl || !Data->DetTbl) return 0;
  const QDateTime now = nowFn ? nowFn() : QDateTime::currentDateTime();
  IniFile ini(TData::ProjectIniName());
  static const QRegularExpression name(QStringLiteral("^detail([0-9]{1,9})_([0-9]{1,9})$"),
                                       QRegularExpression::CaseInsensitiveOption);
  int completed = 0;
  for (const QString& section : ini.readSections()) {
    const QRegularExpressionMatch m = name.match(section);
    if (!m.hasMatch() || !ini.readBool(section, RunningKey, false)) continue;
    ini.beginUpdate();
    completeRun(ini, m.captured(1).toInt(), m.captured(2).toInt(), now);
    if (!ini.endUpdate()) {
      const QString text = THptDM::runtimeText(
          QStringLiteral("frmSubmission"), QStringLiteral("WriteBackIni"), QStringLiteral("RTMsgDlg"),
          QStringLiteral("Die Datei %s konnte nicht geschrieben werden."));
      throw NuvaError(FormatLngText(text, {ini.fileName()}));
    }
    ++completed;
  }
  return completed;
}

}  // namespace RunWriteBack

// ---------------------------------------------------------------- outcomes as they end

TRunOutcomeStore::TRunOutcomeStore(int projectId) : m_projectId(projectId) {}

TRunOutcomeStore::~TRunOutcomeStore() {
  for (TdbTable* t : {m_engines.get(), m_details.get()}) {
    if (!t) continue;
    try {
      if (t->state() == TdbState::Edit || t->state() == TdbState::Insert) t->cancel();
      t->close();
    } catch (...) {
      // Closing never raises.
    }
  }
}

void TRunOutcomeStore::Store(const std::vector<TQueueMachine*>& machines, const QDateTime& now) {
  if (machines.empty() || !Data) return;
  if (!m_engines) {
    auto engines = std::make_unique<TdbTable>();
    engines->setDatabaseName(Data->MchTbl->databaseName());
    engines->setTableName(Data->MchTbl->tableName());
    engines->setIndexName(QStringLiteral("MchInd.ind"));
    engines->open();
    m_engines = std::move(engines);
  }
  bool reports = false;
  for (const TQueueMachine* m : machines) reports = reports || m->ReportRow != 0;
  if (reports && !m_details) {
    auto details = std::make_unique<TdbTable>();
    details->setDatabaseName(Data->DetTbl->databaseName());
    Data->OpenDetailTable(details.get(), m_projectId);
    details->open();
    m_details = std::move(details);
  }

  // Writes other cursors left pending on these files are stored first, so
  // that a failure below undoes only the outcomes of these engines.
  if (m_details) TdbConnection::flushFile(m_details->filePath());
  TdbConnection::flushFile(m_engines->filePath());
  try {
    for (const TQueueMachine* m : machines) {
      const int mask = StatusSetToMask(RunWriteBack::RecordedStatus(*m));
      if (m->ReportRow != 0 && m_details && m_details->bookmarkValid({m->ReportRow})) {
        m_details->gotoBookmark({m->ReportRow});
        m_details->edit();
        field(m_details.get(), "DetSco")->setAsInteger(mask);
        field(m_details.get(), "DetHco")->setAsInteger(m->HttpCode);
        // When the engine answered, not when the run chose it.
        field(m_details.get(), "DetDat")->setAsDateTime(now);
        m_details->post();
      }
      // An engine deleted since the selection is passed over.
      if (m_engines->findKey({m->EngineId})) {
        m_engines->edit();
        RunWriteBack::WriteEngineRow(m_engines.get(), *m, now);
        m_engines->post();
      }
    }
    // Stored now, one commit per file.
    if (m_details) TdbConnection::flushFile(m_details->filePath());
    TdbConnection::flushFile(m_engines->filePath());
  } catch (...) {
    // Nothing of these engines is kept: the write-back takes them.
    for (TdbTable* t : {m_engines.get(), m_details.get()}) {
      if (!t) continue;
      try {
        if (t->state() == TdbState::Edit || t->state() == TdbState::Insert) t->cancel();
        TdbConnection::acquire(t->filePath())->rollback();
      } catch (...) {
      }
    }
    throw;
  }
  for (TQueueMachine* m : machines) m->Stored = true;
}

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
  m_run = field(prj, "PrjCou")->asInteger();
  m_retry = SelectedByResult;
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

  // Engines whose outcome the run stored as they ended need nothing more.
  bool left = false;
  for (int i = 1; i <= m_count && !left; ++i) {
    const TQueueMachine* m = m_queue->MachineByIndex(i);
    left = m && !m->Stored;
  }
  if (m_reports && left) {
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
  // An engine whose outcome was stored when it ended is written once.
  if (!m || m->Stored) return true;
  const int mask = StatusSetToMask(RunWriteBack::RecordedStatus(*m));

  if (m_detailsOpen) {
    bool found = false;
    try {
      found = m_details->findKey({m->EngineId});
    } catch (const std::exception&) {
      found = false;
    }
    if (found) {
      m_details->edit();
      field(m_details, "DetSco")->setAsInteger(mask);
      field(m_details, "DetHco")->setAsInteger(m->HttpCode);
      m_details->post();
    }
  }

  // An engine deleted since the selection is skipped.
  if (m_engines->findKey({m->EngineId})) {
    m_engines->edit();
    RunWriteBack::WriteEngineRow(m_engines, *m, Now ? Now() : QDateTime::currentDateTime());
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

  writeIni();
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
