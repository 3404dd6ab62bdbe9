/*
 * Builds and drives a submission run against the test engine farm. The constructor writes the
 * settings, two categories and project 1, and start() opens that project, links the form fields
 * and creates a queue on a manual clock. The queue's callbacks are routed into the completed,
 * states, statistics and progress records. begin() selects the machines and starts the queue, and
 * each tick() advances the clock once, after which settle() runs the event loop until the network
 * is quiet. Engines must be added before start(), which must come before begin(), run() or
 * machine(), since those use the queue it creates.
 */
#include "QueueHarness.h"

#include <QtTest>

#include "NuvaConst.h"
#include "SaveSettings.h"

QueueHarness::QueueHarness() {
  ProgramSettings.Timeout = 1;  // five ticks
  ProgramSettings.MaxTimeouts = 2;
  ProgramSettings.CreateReports = true;
  ProgramSettings.SaveHTML = true;
  SelectedByResult = false;
  CodeServiceUser.clear();
  CodeServiceReferer.clear();
  RowBatch batch;
  addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
  addCategory(12, "K", 0, -1, "Computer");
  addProject(1, "Shop",
             {{"PrjUrl", ProjectUrl},
              {"PrjTit", "Mein Titel"},
              {"PrjEma", "hans@shop.example"},
              {"PrjDom", 4000},
              {"PrjTyp", 0},
              {"PrjCat", 12},
              {"PrjCou", 1}});
}

QueueHarness::~QueueHarness() {
  queue.reset();
  utils.reset();
  SelectedByResult = false;
}

FarmEngine QueueHarness::engine(const QByteArray& name, const QList<FarmForm>& forms) {
  FarmEngine e;
  e.name = name;
  e.forms = forms;
  return e;
}

void QueueHarness::addFarmEngine(int id, const FarmEngine& engine, const QVariantMap& more) {
  farm.addEngine(engine);
  QVariantMap values{{"MchUrl", farm.url(engine.addUrlPath())},
                     {"MchSuc", QString::fromLatin1(engine.successText)},
                     {"MchMul", "Y"}};
  // Entries of more replace the defaults because insert overwrites an existing key: passing
  // {"MchMul", "N"} replaces "Y", while {"MchNam", ...} just adds a name.
  for (auto it = more.cbegin(); it != more.cend(); ++it) values.insert(it.key(), it.value());
  addEngine(id, QString::fromLatin1(engine.name), values);
}

void QueueHarness::linkField(const QString& field, int kind) {
  // m_nextLink starts at 1 and grows with each call, so every link row gets its own GpaInd: url
  // gets 1 and title gets 2 in start().
  addRow(dbFolder(), "Gpa.dat", {{"GpaInd", m_nextLink++}, {"GpaPar", field}, {"GpaCat", kind}});
}

FarmForm QueueHarness::simpleForm(const QByteArray& action, const QByteArray& method) {
  FarmForm form;
  form.action = action;
  form.method = method;
  form.fields = {FarmField::hidden("id", "7"), FarmField::text("url"), FarmField::text("title"),
                 FarmField::submit("Submit URL")};
  return form;
}

QByteArray QueueHarness::simpleBody() {
  return QByteArray("id=7&url=") + ProjectUrlSent + "&title=Mein+Titel";
}

bool QueueHarness::start() {
  if (!DataFixture::start()) return false;
  if (!data->OpenProject(1)) return false;
  linkField("url", NuvaConst::vkUrl);
  linkField("title", NuvaConst::vkTitel);
  utils = std::make_unique<TSubmissionUtils>();
  queue = std::make_unique<TQueue>();
  // With the manual clock the queue only moves when tick() calls QueueTimer, so a test decides
  // exactly when each step happens.
  queue->SetManualClock(true);
  queue->ChannelCount = 1;
  // MaxTimeOuts is copied once here, so a change to ProgramSettings after start() does not reach
  // this queue.
  queue->MaxTimeOuts = ProgramSettings.MaxTimeouts;
  queue->OnSubmissionComplete = [this](QObject*) { completed = true; };
  queue->OnQueueStateChanged = [this](QObject*, TMachineState s) { states << int(s); };
  queue->OnStatisticInfoChanged = [this](QObject*, int ready, int success, int failure, int timeOut, int left,
                                         int loaded) {
    statistics << QList<int>{ready, success, failure, timeOut, left, loaded};
  };
  queue->OnChannelProgress = [this](QObject*, const QString& machine, int channel, const QString& text,
                                    int position, int max, bool) {
    progress << QStringLiteral("%1|%2|%3|%4|%5").arg(channel).arg(machine, text).arg(position).arg(max);
  };
  return true;
}

bool QueueHarness::begin() {
  // Resetting completed and ticks lets a second begin() on the same harness count its run from
  // zero.
  completed = false;
  ticks = 0;
  if (queue->SelectMachines() < 0) return false;
  // SaveToFile is set after SelectMachines and needs both settings; the constructor turns both on.
  queue->SaveToFile = ProgramSettings.SaveHTML && ProgramSettings.CreateReports;
  return queue->StartQueue();
}

bool QueueHarness::run(int maxTicks) {
  return begin() && finish(maxTicks);
}

bool QueueHarness::settle(TQueueChannel* started, int farmCountBefore) {
  QElapsedTimer waited;
  waited.start();
  int rounds = 0;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A request started by the tick has reached the farm or has ended.
    const bool arriving = started && started->RequestRunning() && farm.count() == farmCountBefore;
    // Every other running request waits for an answer the farm holds back.
    const bool answering = tickedQueue() && tickedQueue()->BusyChannels() > farm.openRequests();
    // At least three rounds of processEvents run even when nothing is pending, so events posted by
    // a request that just ended are handled.
    if (++rounds >= 3 && !arriving && !answering) return true;
    if (waited.elapsed() > settleTimeoutMs) {
      // A wait that never ends is a failure of the test, not a pause.
      QTest::qFail(qPrintable(QStringLiteral("the network did not settle within %1 ms (%2)")
                                  .arg(settleTimeoutMs)
                                  .arg(arriving ? QStringLiteral("a request did not reach the farm")
                                                : QStringLiteral("a request got no answer"))),
                   __FILE__, __LINE__);
      return false;
    }
    // The one-millisecond wait happens only while something is outstanding; a quiet round loops
    // straight back.
    if (arriving || answering) QTest::qWait(1);
  }
}

bool QueueHarness::tick() {
  TQueue* q = tickedQueue();
  ++ticks;
  const int before = farm.count();
  QList<bool> wasRunning;
  // Channels are numbered from 1, so channel n is stored at n - 1; value() gives false for a
  // channel created during the tick, which makes it count as started.
  for (int n = 1; n <= q->ChannelsCreated(); ++n) wasRunning << q->Channel(n)->RequestRunning();
  q->QueueTimer();
  TQueueChannel* started = nullptr;
  for (int n = 1; n <= q->ChannelsCreated(); ++n)
    if (!wasRunning.value(n - 1) && q->Channel(n)->RequestRunning()) started = q->Channel(n);
  return settle(started, before);
}

bool QueueHarness::finish(int maxTicks) {
  // finish() does not reset completed, so finish(0) just reports whether the run has already
  // completed.
  for (int i = 0; i < maxTicks && !completed; ++i)
    if (!tick()) return false;
  return completed;
}

TQueueMachine* QueueHarness::machine(int engineId) const {
  for (int i = 1; i <= queue->Machines(); ++i)
    if (queue->MachineByIndex(i)->EngineId == engineId) return queue->MachineByIndex(i);
  return nullptr;
}

int QueueHarness::mask(int engineId) const {
  const TQueueMachine* m = machine(engineId);
  if (!m) return -1;
  // A machine that has not reached StageFinished is masked as mssFinishCanceled, whatever status
  // it holds so far.
  return StatusSetToMask(m->Stage == TQueueMachine::StageFinished ? m->Status
                                                                  : TMachineStatusSet{mssFinishCanceled});
}

QList<QVariantMap> QueueHarness::reportRows() const {
  return rows(projectFolder(), "Detail_1.dat");
}

void QueueHarness::setProject(const QVariantMap& values) {
  TdbTable* prj = data->PrjTbl;
  prj->edit();
  // All values are written under one edit and saved with a single post.
  for (auto it = values.cbegin(); it != values.cend(); ++it) prj->fieldByName(it.key())->setValue(it.value());
  prj->post();
}

QByteArrayList QueueHarness::methodsAndPaths(const QList<FarmRequest>& requests) {
  QByteArrayList out;
  for (const FarmRequest& r : requests) out << r.method + " " + r.path;
  return out;
}

QByteArray QueueHarness::decodedPairs(const QByteArray& data) {
  QByteArrayList out;
  for (const auto& [name, value] : FarmRequest::pairs(data))
    out << FarmRequest::decode(name) + "=" + FarmRequest::decode(value);
  return out.join('|');
}
