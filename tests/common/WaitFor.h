#pragma once

// Waiting on observable state in tests: the event loop runs until the
// condition holds or the time-out passes (never an assertion on time).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

// Lets every event posted so far be delivered: a call queued now runs after
// them. For a test that shows nothing follows once a unit is idle (its last
// event came and it holds no request or timer of its own), instead of a
// window of time.
inline bool deliverPosted(int timeoutMs = 30000) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([reached] { return *reached; }, timeoutMs);
}
