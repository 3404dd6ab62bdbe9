/*
 * Drives the start page in tests: startPage reuses QueueHarness's data start, replaces its queue
 * with the page's own on a manual clock, and routes every host callback into hostCalls, titles and
 * enables. Call startPage first, then startRun, then finishRun.
 */
#include "PageHarness.h"

#include <QtTest>

#include "NuvaConst.h"
#include "SaveSettings.h"
#include "WaitFor.h"

PageHarness::PageHarness() {
  ProgramSettings.FirstPreference = true;
  ProgramSettings.Sound = false;
  ProgramSettings.FastSubmission = false;
  ProgramSettings.Channels = 1;
}

PageHarness::~PageHarness() {
  // Destroys the page before the fake sound player, the screen saver and the base harness it uses.
  page.reset();
}

bool PageHarness::startPage() {
  // The data of QueueHarness; the page brings its own queue.
  if (!start()) return false;
  // Drops the harness queue so that ticks reach only the page's queue, which tickedQueue returns.
  queue.reset();
  page = std::make_unique<TfrmSubmission>();
  page->Queue()->SetManualClock(true);
  page->SetChannels(ProgramSettings.Channels);
  TSubmissionHost& h = page->Host;
  h.SaveProjectChanges = [this] {
    hostCalls << "save";
    return saveAnswer;
  };
  h.ShowPage = [this](int n) { hostCalls << QStringLiteral("page %1").arg(n); };
  h.IsMinimized = [this] { return minimized; };
  h.Minimize = [this] {
    hostCalls << "minimize";
    minimized = true;
  };
  h.SetTitle = [this](const QString& t) { titles << t; };
  h.CloseMainWindow = [this] { hostCalls << "close"; };
  h.CommandLine = [this] { return args; };
  page->OnEnableControls = [this](bool on) { enables << on; };
  page->OnManualSubmission = [this](QObject*) { ++manualSubmissions; };
  // Sets completed, which startRun clears, then passes completion on to the page.
  page->Queue()->OnSubmissionComplete = [this](QObject*) {
    completed = true;
    page->SubmissionComplete();
  };
  page->resize(700, 560);
  page->show();
  return true;
}

bool PageHarness::startRun(ModalResult answer) {
  completed = false;
  ticks = 0;
  dialogs.answer(answer);
  page->ButtonStartClick();
  return page->Queue()->IsRunning();
}

bool PageHarness::tickPage() {
  return tick();
}

TQueue* PageHarness::tickedQueue() const {
  return page ? page->Queue() : nullptr;
}

bool PageHarness::waitIdle(int ms) {
  return waitFor([this] { return !page->QueueProcessing() && !page->RunEnding(); }, ms);
}

bool PageHarness::finishRun(int maxTicks) {
  // Stops after maxTicks even if the queue still runs; waitIdle then decides the result.
  for (int i = 0; i < maxTicks && page->Queue()->IsRunning(); ++i)
    if (!tickPage()) return false;
  return waitIdle();
}
