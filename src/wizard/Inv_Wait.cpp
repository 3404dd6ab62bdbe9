/*
 * Counts whole seconds down on a one-second QTimer. It emits the remaining count on each tick and
 * a timeout once the count reaches zero, then restores the starting value.
 */
#include "Inv_Wait.h"

namespace Tagsmith {

namespace {
constexpr int kTickMs = 1000;
constexpr int kDefaultSeconds = 15;  // used when the start value is 0
}  // namespace

TCustomWaitTimer::TCustomWaitTimer(QObject* parent) : QObject(parent) {
  m_timer.setInterval(kTickMs);
  connect(&m_timer, &QTimer::timeout, this, &TCustomWaitTimer::Tick);
}

void TCustomWaitTimer::setEnabled(bool on) {
  m_enabled = on;
  // In manual mode m_enabled can be true while the timer stays stopped, so an outside Tick() still
  // counts.
  if (on && !m_manual)
    m_timer.start();
  else
    m_timer.stop();
}

void TCustomWaitTimer::SetManualTicks(bool manual) {
  m_manual = manual;
  setEnabled(m_enabled);
}

void TCustomWaitTimer::Start() {
  m_savedValue = m_startValue;
  if (m_startValue == 0) {
    m_startValue = kDefaultSeconds;
    m_savedValue = kDefaultSeconds;
  }
  setEnabled(true);
  emit OnWaitStart();
}

void TCustomWaitTimer::Tick() {
  if (!m_enabled) return;
  const int v = m_startValue;
  emit OnWait(v - 1);
  if (!m_enabled) return;  // a handler stopped the countdown
  // For example, StartValue 3 emits 2, 1 and 0; on the third tick v is 1, so OnTimeout follows.
  if (v >= 2) {
    m_startValue = v - 1;
    return;
  }
  setEnabled(false);
  m_startValue = m_savedValue;
  emit OnTimeout();
}

void TCustomWaitTimer::Stop() {
  setEnabled(false);
  m_startValue = m_savedValue;
  emit OnWaitStop();
}

}  // namespace Tagsmith
