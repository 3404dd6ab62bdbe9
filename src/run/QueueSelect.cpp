// The selection of a run: which engines take part, by the user's selection
// and the engines' rules, and the report rows of the selection.

#include <QSet>

#include "AsciiFold.h"
#include "DataNuva.h"
#include "NuvaConst.h"
#include "Queue.h"
#include "RunJournal.h"
#include "SaveSettings.h"
#include "TdbTable.h"
#include "TdbTransaction.h"

namespace {

// The mask bits of the rule refusals (elements 1 to 11). A stored mask holds
// either one refusal bit or none of them: every other outcome lies above.
constexpr int kRefusalBits = 0x7FF;
// The cancel mark: the engine was never sent its entry.
constexpr int kCancelBit = 0x400000;
// Outcomes that tell the entry went out: a success, a manual entry, a code
// the service refused, an entry sent without answer; an answer to the sent
// form without the success text (or an error answer to it); a time-out.
constexpr int kSuccess = 0x20000;
constexpr int kManual = 0x100000;
constexpr int kWrongCode = 0x200000;
constexpr int kNoAnswerBit = 0x800000;
constexpr int kAnswerToTheFormBit = 0x8000;  // element 28, no classification of the answer
constexpr int kTimeoutBits = 0x80800;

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

bool TQueue::RecordsSubmission(int score) {
  if (score <= kRefusalBits || score == kCancelBit) return false;
  if (score & kNoAnswerBit) return true;
  if (score == kSuccess || score == kManual || score == kWrongCode) return true;
  // A page that did not load, a form that could not be read, an empty
  // submit string: nothing went out.
  return (score & (kAnswerToTheFormBit | kTimeoutBits)) != 0;
}

QList<int> TQueue::ContinuationEngines(int projectId, int run, bool* fromJournal) {
  if (fromJournal) *fromJournal = false;
  if (!Data || !Data->DetTbl) return {};
  // The run's report rows, where it has them.
  QHash<int, int> scores;
  QList<int> rowOrder;
  {
    TdbTable det;
    det.setDatabaseName(Data->DetTbl->databaseName());
    Data->OpenDetailTable(&det, projectId);
    det.setFilter(QStringLiteral("(DetPrc = %1)").arg(run));
    det.setFiltered(true);
    det.open();
    for (const auto& row : det.readColumns(QStringLiteral("DetMch;DetSco"))) {
      if (!scores.contains(row[0].toInt())) rowOrder << row[0].toInt();
      scores.insert(row[0].toInt(), row[1].toInt());
    }
    det.close();
  }
  const TRunJournal::Contents journal = TRunJournal::Read(projectId, run);
  QList<int> out;
  if (journal.exists && !journal.sessions.isEmpty()) {
    if (fromJournal) *fromJournal = true;
    // The journal's engines that neither answered nor were sent, unless
    // their report row knows better (a journal that could not be written
    // to the end).
    for (const int id : journal.Unanswered()) {
      const auto it = scores.constFind(id);
      if (it != scores.constEnd() && RecordsSubmission(*it)) continue;
      out << id;
    }
    return out;
  }
  // A run of an older version: the rows of the engines it never finished.
  for (const int id : std::as_const(rowOrder)) {
    const int score = scores.value(id);
    if (score == 0 || score == kCancelBit) out << id;
  }
  return out;
}

void TQueue::readReportRows(TdbTable* det, bool collectSubmissions, int& maxId) {
  maxId = 0;
  m_rules.lastSubmitted.clear();
  for (det->first(); !det->eof(); det->next()) {
    maxId = qMax(maxId, number(det, "DetInd"));
    if (!collectSubmissions) continue;
    // Only a row that records an answer of the engine is a submission: not
    // a refusal by the rules, not the empty score of an engine the run never
    // finished, not a cancel. The multi-entry rule looks at the newest one.
    if (!RecordsSubmission(number(det, "DetSco"))) continue;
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
      // The engine's rows of the last 21 days: one that tells the entry
      // went out refuses it.
      const int id = number(engine, "MchInd");
      TdbTable* recent = r.recentSubmissions;
      for (bool found = recent->findKey({id}); found && !recent->eof() && number(recent, "DetMch") == id;
           recent->next())
        if (RecordsSubmission(number(recent, "DetSco"))) return refuse(mssErrorMultiEntry);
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
  const int run = RunNumber > 0 ? RunNumber : number(prj, "PrjCou");
  m_ended.clear();
  m_committing.clear();
  m_followUps.clear();
  m_machines.clear();
  m_position = -1;
  m_selectionCancelled = false;
  m_written.clear();
  m_writtenProject = projectId;
  m_writtenRun = run;
  m_continued = ContinueRun;
  m_notQueued = 0;
  m_base = {number(prj, "PrjSuc"), number(prj, "PrjFai"), number(prj, "PrjTio"), number(prj, "PrjSki")};

  readProjectRules();
  // A repeated or continued run changes the rows of its run.
  const bool sameRun = m_rules.byResult || m_continued;
  // A continuation sends the engines of its run that neither answered nor
  // were sent their entry.
  QSet<int> continued;
  if (m_continued)
    for (const int id : ContinuationEngines(projectId, run)) continued.insert(id);

  Data->OpenDetailTable(det, projectId);
  // The selection's rows, and the indexes built for it and dropped after
  // it, reach the file in one transaction: the window stays responsive in
  // between without a commit (and a sync of the disk) for every engine. A
  // selection that fails or is cancelled leaves the file as it was.
  TdbWriteBatch batch(det);
  int notQueued = 0;
  {
    SelectionGuard guard(mch, det);
    Data->BuildDetailIndexes(det);
    guard.indexesBuilt();
    // The rows the selection needs are read through the indexes, never by a
    // walk over every row of every earlier run: the next id from the last
    // row on the id index ...
    det->close();
    det->setIndexName(QStringLiteral("DetInd.ind"));
    det->open();
    det->last();
    int nextId = det->isEmpty() ? 1 : number(det, "DetInd") + 1;
    det->close();
    det->setIndexName(sameRun ? QStringLiteral("DetPrcMch.ind") : QStringLiteral("DetInd.ind"));
    det->open();
    // ... and, for the rule against repeated entries, the rows of the last
    // 21 days, looked up by engine. (Closed before the guard drops the
    // indexes.)
    TdbTable recent;
    struct Detach {
      RuleContext& rules;
      ~Detach() { rules.recentSubmissions = nullptr; }
    } detach{m_rules};
    if (!m_rules.byResult) {
      recent.setDatabaseName(det->databaseName());
      recent.setTableName(det->tableName());
      recent.setIndexName(QStringLiteral("DetMch.ind"));
      recent.setFilter(QStringLiteral("(DetDat > '%1') and (DetSco > %2)")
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
    for (mch->first(); !mch->eof(); mch->next(), ++i) {
      if (OnQueueProgress) OnQueueProgress(this, i, total);
      if (m_selectionCancelled) {
        m_machines.clear();
        m_written.clear();
        return SelectionCancelled;  // the batch undoes the rows
      }
      const int engineId = number(mch, "MchInd");
      if (m_continued && !continued.contains(engineId)) {
        ++notQueued;
        continue;
      }
      const bool hasRow = sameRun && reports && det->findKey({run, engineId});
      const TMachineStatusSet result = CheckEngineRules(mch);
      const bool queued = result == TMachineStatusSet{mssPassedRules};
      if (queued) {
        auto machine = std::make_unique<TQueueMachine>();
        machine->LoadFromEngine(mch);
        m_machines.push_back(std::move(machine));
      } else {
        ++notQueued;
      }
      if (!reports || result.contains(mssErrorNotSelected)) continue;

      // A repeated or continued run keeps the row of an engine it sends
      // again until the engine answers: a run cut off meanwhile keeps the
      // earlier outcome. A row of an engine the rules now turn away takes
      // the refusal; an engine without a row in the run (a single engine
      // added to the result selection) gets one.
      if (hasRow) {
        if (queued) continue;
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
  }
  batch.commit();
  m_notQueued = notQueued;
  return notQueued;
}

int TQueue::CountMachines() {
  if (!Data || !Data->PrjTbl || !Data->MchTbl) return 0;
  TdbTable* prj = Data->PrjTbl;
  readProjectRules();
  const int projectId = number(prj, "PrjInd");
  const int run = RunNumber > 0 ? RunNumber : number(prj, "PrjCou");
  // The engines submitted to in the last 21 days, read by one query ...
  m_rules.lastSubmitted.clear();
  if (!m_rules.byResult) {
    TdbTable det;
    det.setDatabaseName(Data->DetTbl->databaseName());
    Data->OpenDetailTable(&det, projectId);
    det.setFilter(QStringLiteral("(DetDat > '%1') and (DetSco > %2)")
                      .arg(m_rules.now.addDays(-21).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")))
                      .arg(kRefusalBits));
    det.setFiltered(true);
    det.open();
    for (const auto& row : det.readColumns(QStringLiteral("DetMch;DetSco")))
      if (RecordsSubmission(row[1].toInt())) m_rules.lastSubmitted.insert(row[0].toInt(), m_rules.now);
    det.close();
  }
  // ... and, for a continued run, the engines it would send.
  QSet<int> continued;
  if (ContinueRun)
    for (const int id : ContinuationEngines(projectId, run)) continued.insert(id);
  TdbTable engines;
  engines.setDatabaseName(Data->MchTbl->databaseName());
  engines.setTableName(Data->MchTbl->tableName());
  engines.setIndexName(QStringLiteral("MchInd.ind"));
  engines.open();
  engines.disableControls();
  int count = 0;
  for (engines.first(); !engines.eof(); engines.next()) {
    if (ContinueRun && !continued.contains(number(&engines, "MchInd"))) continue;
    if (CheckEngineRules(&engines) == TMachineStatusSet{mssPassedRules}) ++count;
  }
  return count;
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
