#pragma once

// Inv_Wait: the meta-tag wizard's invisible countdown in whole seconds, which
// ends a web request that takes too long.

#include <QObject>
#include <QTimer>

namespace Tagsmith {

// A countdown in whole seconds: Start() counts StartValue down once a second,
// raising OnWait with the seconds left at every tick and OnTimeout when none
// are left; Stop() ends it early. StartValue runs down while it counts and is
// restored from the value saved at Start() when it ends, so the next Start()
// counts the same time again.
//
// The ticks come from a one-second timer; tests switch it to manual ticks and
// call Tick() themselves.
class TCustomWaitTimer : public QObject {
  Q_OBJECT
 public:
  explicit TCustomWaitTimer(QObject* parent = nullptr);

  int StartValue() const { return m_startValue; }
  void SetStartValue(int seconds) { m_startValue = seconds; }
  // True while the countdown runs.
  bool Running() const { return m_enabled; }

  void Start();
  void Stop();
  void Reset() { m_startValue = m_savedValue; }

  // One second has passed.
  void Tick();

  // Manual ticks: the timer never runs; Tick() is called from outside.
  void SetManualTicks(bool manual);

 signals:
  void OnWait(int secondsLeft);
  void OnWaiting();  // never raised
  void OnWaitStart();
  void OnWaitStop();
  void OnTimeout();

 private:
  void setEnabled(bool on);

  QTimer m_timer;
  bool m_enabled = false;
  bool m_manual = false;
  int m_startValue = 60;
  int m_savedValue = 60;
};

class TInvisibleWait : public TCustomWaitTimer {
  Q_OBJECT
 public:
  using TCustomWaitTimer::TCustomWaitTimer;
};

}  // namespace Tagsmith
