// The selection of a run: which engines take part, by the user's selection
// and the engines' rules, and the report rows of the selection.

#include "AsciiFold.h"
#include "DataNuva.h"
#include "NuvaConst.h"
#include "Queue.h"
#include "SaveSettings.h"
#include "TdbTable.h"

namespace {

// The mask bits of the rule refusals (elements 1 to 11). A stored mask holds
// either one refusal bit or none of them: every other outcome lies above.
constexpr int kRefusalBits = 0x7FF;

QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}

int number(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asInteger();
}

// Closes the selection's cursors in every case.
class SelectionGuard {
 public:
  SelectionGuard(TdbTable* engines, TdbTable* reports) : m_engines(engines), m_reports(reports) {}
  ~SelectionGuard() {
    try {
      if (m_controlsOff) m_engines->enableControls();
      if (m_indexesBuilt) {
        Data->DropDetailIndexes(m_reports);
        m_reports->close();
      }
    } catch (...) {
      // The first failure is the one reported.
    }
  }
  void controlsOff() {
    m_engines->disableControls();
    m_controlsOff = true;
  }
  void indexesBuilt() { m_indexesBuilt = true; }

 private:
  TdbTable* m_engines;
  TdbTable* m_reports;
  bool m_controlsOff = false;
  bool m_indexesBuilt = false;
};

}  // namespace

void TQueue::readReportRows(TdbTable* det, bool collectSubmissions, int& maxId) {
  maxId = 0;
  m_rules.lastSubmitted.clear();
  for (det->first(); !det->eof(); det->next()) {
    maxId = qMax(maxId, number(det, "DetInd"));
    if (!collectSubmissions) continue;
    // Rows of runs the engine was turned away from are no submissions: the
    // multi-entry rule looks at the newest run the engine took part in.
    if ((number(det, "DetSco") & kRefusalBits) != 0) continue;
    const QDateTime date = det->fieldByName(QStringLiteral("DetDat"))->asDateTime();
    if (!date.isValid()) continue;
    auto it = m_rules.lastSubmitted.find(number(det, "DetMch"));
    if (it == m_rules.lastSubmitted.end())
      m_rules.lastSubmitted.insert(number(det, "DetMch"), date);
    else if (date > *it)
      *it = date;
  }
}

void TQueue::readProjectRules() {
  TdbTable* prj = Data->PrjTbl;
  m_rules.category = number(prj, "PrjCat");
  m_rules.siteType = number(prj, "PrjTyp");
  m_rules.domain = AsciiFold::lowered(Data->DomainText(number(prj, "PrjDom")).trimmed());
  m_rules.byResult = SelectedByResult;
  m_rules.now = Now();
}

void TQueue::PrepareRules() {
  readProjectRules();
  TdbTable* det = Data->DetTbl;
  Data->OpenDetailTable(det, number(Data->PrjTbl, "PrjInd"));
  det->open();
  int maxId = 0;
  readReportRows(det, !m_rules.byResult, maxId);
  det->close();
}

TMachineStatusSet TQueue::CheckEngineRules(TdbTable* engine) const {
  const RuleContext& r = m_rules;
  auto refuse = [](TMachineStatus reason) { return TMachineStatusSet{mssPassedRules, reason}; };

  if (text(engine, "MchSel") != u"Y") return refuse(mssErrorNotSelected);
  if (text(engine, "MchRep") == u"Y") return refuse(mssErrorRepair);
  if (FastSubmission ? text(engine, "MchSub").trimmed().isEmpty()
                     : text(engine, "MchUrl").trimmed().isEmpty())
    return refuse(mssErrorNoFastSubmission);
  if (text(engine, "MchMul") != u"Y" && !r.byResult) {
    // A submission exactly 21 days old no longer counts.
    if (r.recentSubmissions) {
      if (r.recentSubmissions->findKey({number(engine, "MchInd")})) return refuse(mssErrorMultiEntry);
    } else {
      const auto it = r.lastSubmitted.constFind(number(engine, "MchInd"));
      if (it != r.lastSubmitted.constEnd() && *it > r.now.addDays(-21)) return refuse(mssErrorMultiEntry);
    }
  }
  const bool adult = NuvaConst::IsSexCategory(r.category);
  const QString sex = text(engine, "MchSex");
  if (adult && sex == u"N") return refuse(mssErrorNoSex);
  if (!adult && sex == u"S") return refuse(mssErrorOnlySex);
  const QString com = text(engine, "MchCom");
  if (r.siteType == 1 && com == u"N") return refuse(mssErrorNoCom);
  if (r.siteType != 1 && com == u"C") return refuse(mssErrorOnlyCom);
  const QString type = text(engine, "MchTyp");
  if (type == u"M") return refuse(mssErrorManual);
  if (type == u"D") return refuse(mssErrorDeactivated);
  const QString endings = AsciiFold::lowered(text(engine, "MchPln").trimmed());
  if (!endings.isEmpty() && (r.domain.isEmpty() || !endings.contains(r.domain)))
    return refuse(mssErrorInvalidDomain);
  return {mssPassedRules};
}

int TQueue::SelectMachines() {
  if (IsRunning()) return -1;
  TdbTable* prj = Data->PrjTbl;
  TdbTable* det = Data->DetTbl;
  TdbTable* mch = Data->MchTbl;
  const int projectId = number(prj, "PrjInd");
  const int run = number(prj, "PrjCou");
  m_machines.clear();
  m_position = -1;
  m_selectionCancelled = false;
  m_written.clear();
  m_writtenProject = projectId;
  m_writtenRun = run;

  readProjectRules();

  SelectionGuard guard(mch, det);
  Data->OpenDetailTable(det, projectId);
  Data->BuildDetailIndexes(det);
  guard.indexesBuilt();
  // The rows the selection needs are read through the indexes, never by a
  // walk over every row of every earlier run: the next id from the last row
  // on the id index ...
  det->close();
  det->setIndexName(QStringLiteral("DetInd.ind"));
  det->open();
  det->last();
  int nextId = det->isEmpty() ? 1 : number(det, "DetInd") + 1;
  det->close();
  det->setIndexName(m_rules.byResult ? QStringLiteral("DetPrcMch.ind") : QStringLiteral("DetInd.ind"));
  det->open();
  // ... and, for the rule against repeated entries, the rows of the last 21
  // days of runs an engine took part in, looked up by engine. (Closed before
  // the guard drops the indexes.)
  TdbTable recent;
  struct Detach {
    RuleContext& rules;
    ~Detach() { rules.recentSubmissions = nullptr; }
  } detach{m_rules};
  if (!m_rules.byResult) {
    recent.setDatabaseName(det->databaseName());
    recent.setTableName(det->tableName());
    recent.setIndexName(QStringLiteral("DetMch.ind"));
    recent.setFilter(QStringLiteral("(DetDat > '%1') and (DetSco = 0 or DetSco > %2)")
                         .arg(m_rules.now.addDays(-21).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")))
                         .arg(kRefusalBits));
    recent.setFiltered(true);
    recent.open();
    m_rules.recentSubmissions = &recent;
  }

  if (mch->indexName().compare(QStringLiteral("MchInd"), Qt::CaseInsensitive) != 0) {
    mch->close();
    mch->setIndexName(QStringLiteral("MchInd.ind"));
    mch->open();
  }
  guard.controlsOff();
  const bool reports = ProgramSettings.CreateReports;

  const int total = mch->recordCount();
  int i = 0;
  int notQueued = 0;
  for (mch->first(); !mch->eof(); mch->next(), ++i) {
    if (OnQueueProgress) OnQueueProgress(this, i, total);
    if (m_selectionCancelled) {
      m_machines.clear();
      return SelectionCancelled;
    }
    const TMachineStatusSet result = CheckEngineRules(mch);
    if (result == TMachineStatusSet{mssPassedRules}) {
      auto machine = std::make_unique<TQueueMachine>();
      machine->LoadFromEngine(mch);
      m_machines.push_back(std::move(machine));
    } else {
      ++notQueued;
    }
    if (!reports || result.contains(mssErrorNotSelected)) continue;

    const int engineId = number(mch, "MchInd");
    // A repeated run changes its rows; an engine that has none in it (a
    // single engine added to the result selection) gets one.
    if (m_rules.byResult && det->findKey({run, engineId})) {
      m_written.push_back({number(det, "DetInd"), false, number(det, "DetSco"),
                           det->fieldByName(QStringLiteral("DetDat"))->asDateTime()});
      det->edit();
    } else {
      m_written.push_back({nextId, true, 0, {}});
      det->append();
      det->fieldByName(QStringLiteral("DetInd"))->setAsInteger(nextId++);
      det->fieldByName(QStringLiteral("DetPrj"))->setAsInteger(projectId);
      det->fieldByName(QStringLiteral("DetPrc"))->setAsInteger(run);
      det->fieldByName(QStringLiteral("DetMch"))->setAsInteger(engineId);
    }
    det->fieldByName(QStringLiteral("DetSco"))->setAsInteger(StatusSetToMask(result));
    det->fieldByName(QStringLiteral("DetDat"))->setAsDateTime(m_rules.now);
    det->post();
  }
  return notQueued;
}

void TQueue::UndoSelection() {
  if (IsRunning() || m_written.empty() || !Data || m_writtenProject < 0) return;
  std::vector<WrittenRow> written;
  written.swap(m_written);
  TdbTable* det = Data->DetTbl;
  Data->OpenDetailTable(det, m_writtenProject);
  det->open();
  det->setFilter(QStringLiteral("(DetPrc = %1)").arg(m_writtenRun));
  det->setFiltered(true);
  struct Close {
    TdbTable* det;
    ~Close() {
      try {
        if (det->state() == TdbState::Edit || det->state() == TdbState::Insert) det->cancel();
        det->setFiltered(false);
        det->setFilter(QString());
        det->close();
      } catch (...) {
        // The first failure is the one reported.
      }
    }
  } close{det};
  // Newest first: removing a row leaves the others where they are.
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (!det->locate(QStringLiteral("DetInd"), {it->id})) continue;
    if (it->added) {
      det->deleteRecord();
      continue;
    }
    det->edit();
    det->fieldByName(QStringLiteral("DetSco"))->setAsInteger(it->score);
    if (it->date.isValid())
      det->fieldByName(QStringLiteral("DetDat"))->setAsDateTime(it->date);
    else
      det->fieldByName(QStringLiteral("DetDat"))->clear();
    det->post();
  }
}
