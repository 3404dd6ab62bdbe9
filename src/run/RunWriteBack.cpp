#include "RunWriteBack.h"

#include "DataNuva.h"
#include "HptMod.h"
#include "IniFile.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "Queue.h"
#include "QueueMachine.h"
#include "SaveSettings.h"
#include "TdbTable.h"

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

}  // namespace RunWriteBack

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

  if (m_reports) {
    m_details = Data->DetTbl;
    m_detailsOpen = true;
    Data->OpenDetailTable(m_details, m_projectId);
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
  const int mask = StatusSetToMask(RunWriteBack::RecordedStatus(*m));

  if (m_reports) {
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
  }
  if (m_enginesOff) {
    m_engines->enableControls();
    m_enginesOff = false;
  }

  TdbTable* prj = Data->PrjTbl;
  TProjectCounters counters{field(prj, "PrjSuc")->asInteger(), field(prj, "PrjFai")->asInteger(),
                            field(prj, "PrjTio")->asInteger(), field(prj, "PrjSki")->asInteger()};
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
  const QString detail = QStringLiteral("detail%1_%2").arg(m_projectId).arg(m_run);
  ini.writeString(project, QStringLiteral("name"), prj->fieldByName(QStringLiteral("PrjNam"))->asString());
  ini.writeString(project, QStringLiteral("lastsubmission"), iniDate(f.StartTime));
  ini.writeString(detail, QStringLiteral("startdate"), iniDate(f.StartTime));
  ini.writeString(detail, QStringLiteral("starttime"), iniTime(f.StartTime));
  ini.writeInteger(detail, QStringLiteral("cntsuccess"), f.SuccessCount);
  ini.writeInteger(detail, QStringLiteral("cntfailure"), f.FailureCount);
  ini.writeInteger(detail, QStringLiteral("cnttimeouts"), f.TimeoutCount);
  if (!m_retry) ini.writeInteger(detail, QStringLiteral("cntskipped"), f.SkippedCount);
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
  if (m_projectEditing) {
    m_projectEditing = false;
    try {
      Data->PrjTbl->cancel();
    } catch (...) {
    }
  }
}
