#pragma once

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "QueueHarness.h"
#include "ScreenSaver.h"
#include "SoundPlayer.h"
#include "Submission.h"

// A screen-saver switch that counts how often it was switched.
struct CountingScreenSaver final : TScreenSaverSwitch {
  CountingScreenSaver() { SetScreenSaver(this); }
  ~CountingScreenSaver() override { SetScreenSaver(nullptr); }
  void SetActive(bool a) override {
    calls << (a ? "on" : "off");
    active = a;
  }
  bool Active() const override { return active; }
  // Every "off" was followed by an "on" and the switch ends allowed.
  bool balanced() const { return active && calls.count("off") <= calls.count("on"); }
  QStringList calls;
  bool active = true;
};

// A sound player that counts. Like the system's it returns at once and
// tells its end from the event loop: the sound plays while the event loop
// turns once, and `during` (what the user does meanwhile) runs then.
struct FakeSoundPlayer final : TSoundPlayer {
  FakeSoundPlayer() { SetSoundPlayer(this); }
  ~FakeSoundPlayer() override { SetSoundPlayer(nullptr); }
  bool PlayWave(const QByteArray& file, QObject* context, std::function<void()> done) override {
    ++plays;
    last = file;
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), [this, done = std::move(done)] {
      if (const std::function<void()> d = std::exchange(during, nullptr)) d();
      if (done) done();
    });
    return true;
  }
  int plays = 0;
  QByteArray last;
  std::function<void()> during;
};

// The start page against the test engine farm: the program folder, project
// 1 "Shop" and the engines of QueueHarness, the page with its queue on a
// manual clock, the main window played by a recording host.
//
//   PageHarness h;
//   h.addFarmEngine(1, QueueHarness::engine("alpha"));
//   QVERIFY(h.startPage());
//   QVERIFY(h.startRun());          // Start, the confirmation answered Yes
//   QVERIFY(h.finishRun());         // ticks until the run and its write-back are over
class PageHarness : public QueueHarness {
 public:
  PageHarness();
  ~PageHarness();

  // Starts the data modules, opens project 1 and makes the page.
  bool startPage();
  // Presses Start; the confirmation (when asked) gets `answer`. True when
  // the queue runs afterwards.
  bool startRun(ModalResult answer = ModalResult::Yes);
  // One tick of the page's queue, then the network and the event loop settle.
  bool tickPage();
  // Ticks until the run is over, write-back included.
  bool finishRun(int maxTicks = 400);
  // Lets the event loop run until the write-back and the run's end (its
  // sound and its question) are over.
  bool waitIdle(int ms = 30000);
  TQueue* tickedQueue() const override;

  std::unique_ptr<TfrmSubmission> page;
  CountingScreenSaver saver;
  FakeSoundPlayer sound;

  // The main window as the page sees it.
  QStringList args;        // the program's arguments
  bool saveAnswer = true;  // the save question
  bool minimized = false;
  QStringList hostCalls;  // "save", "page 0", "minimize", "close"
  QStringList titles;     // SetTitle
  QList<bool> enables;    // OnEnableControls
  int manualSubmissions = 0;
};
