#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "DataFixture.h"
#include "EngineFarm.h"
#include "Queue.h"
#include "QueueChannel.h"
#include "SubmitUtils.h"

// A submission run against the test engine farm: a program folder with a
// project (id 1, "Shop") and engines, the data modules and the substitution
// started on it, and a queue whose clock the test ticks by hand.
//
//   QueueHarness h;
//   h.addFarmEngine(1, QueueHarness::engine("alpha"));
//   QVERIFY(h.start());
//   QVERIFY(h.run());
//   QCOMPARE(h.mask(1), 0x20000);
class QueueHarness : public DataFixture {
 public:
  // The project's address, and as it is sent for the placeholder "!URL!":
  // encoded as a form value.
  static constexpr const char* ProjectUrl = "http://www.shop.example/";
  static constexpr const char* ProjectUrlSent = "http%3A%2F%2Fwww.shop.example%2F";

  QueueHarness();
  ~QueueHarness();

  // A farm engine of that name with these forms (empty: one form with a
  // field of every kind).
  static FarmEngine engine(const QByteArray& name, const QList<FarmForm>& forms = {});
  // Engine rows. An engine of the farm gets its add-URL page as MchUrl.
  void addFarmEngine(int id, const FarmEngine& engine, const QVariantMap& more = {});
  // A generic field link: the form field stands for the value kind.
  void linkField(const QString& field, int kind);
  // The simple add-URL form most tests use: hidden id, url, title and a
  // submit button; its POST body is "id=7&url=<project url sent>&title=Mein+Titel".
  static FarmForm simpleForm(const QByteArray& action = "submit", const QByteArray& method = "post");
  static QByteArray simpleBody();

  // Starts the data modules on the folder, opens project 1, creates the
  // substitution and the queue (manual clock, one channel).
  bool start();
  // SelectMachines, StartQueue, then ticks until the run completes; false
  // when it did not start or did not complete within maxTicks.
  bool run(int maxTicks = 400);
  // Starts a run without ticking.
  bool begin();
  // One tick of the clock, then lets the network settle; false (and the
  // test failed) when it did not.
  bool tick();
  // Ticks until the run completes (true) or maxTicks passed.
  bool finish(int maxTicks = 400);
  // Lets the event loop run until the request started by the tick (if any)
  // has reached the farm and every answered request has been taken by its
  // channel. A wait longer than settleTimeoutMs fails the test (and gives
  // false).
  bool settle(TQueueChannel* started = nullptr, int farmCountBefore = 0);
  int settleTimeoutMs = 30000;

  // The run record of the engine; nullptr when it was not queued.
  TQueueMachine* machine(int engineId) const;
  // The stored mask of its recorded status (cancelled while unfinished).
  int mask(int engineId) const;
  // Report rows of project 1.
  QList<QVariantMap> reportRows() const;
  // Changes fields of the open project.
  void setProject(const QVariantMap& values);

  // "GET /a/addurl.html", ... of the requests.
  static QByteArrayList methodsAndPaths(const QList<FarmRequest>& requests);
  // The pairs of a form body or query as the engine's form decoder reads
  // them ("+" a blank, %XX a byte): "name=value" joined by "|".
  static QByteArray decodedPairs(const QByteArray& data);

  EngineFarm farm;
  std::unique_ptr<TSubmissionUtils> utils;
  std::unique_ptr<TQueue> queue;
  // The queue that tick() drives (a harness whose queue lives elsewhere
  // names it here).
  virtual TQueue* tickedQueue() const { return queue.get(); }

  // What the queue reported.
  bool completed = false;
  int ticks = 0;
  QList<int> states;             // OnQueueStateChanged
  QList<QList<int>> statistics;  // Ready, Success, Failure, TimeOut, Left, Loaded
  QStringList progress;          // "channel|machine|text|progress|max"

 private:
  int m_nextLink = 1;
};
