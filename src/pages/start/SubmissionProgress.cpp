// The start page while a run goes on: the queue's counters, time, overall
// progress, state and channel progress, shown as they come.
#include "Submission.h"

#include <QCoreApplication>
#include <QLabel>
#include <cmath>

#include "MainUtils.h"
#include "Queue.h"
#include "SaveSettings.h"
#include "dsprogrs.h"

namespace {

int rounded(double value) {
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace

// ---------------------------------------------------------------- the queue's events

void TfrmSubmission::StatisticInfoChanged(int ready, int success, int failure, int timeOut, int left,
                                          int loaded) {
  setOverall(ready + left, ready);
  if (Host.IsMinimized && Host.IsMinimized()) {
    const int all = ready + left;
    setTitle(all <= 0 ? nuvamain::ProgramTitle()
                      : nuvamain::ProgramTitle() + QStringLiteral(" (") +
                            QString::number(rounded(100.0 * ready / all)) + QStringLiteral("%)"));
  }
  auto show = [](QLabel* l, int v) {
    const QString t = QString::number(v);
    if (l->text() != t) l->setText(t);
  };
  show(LabelStateReady, ready);
  show(LabelStateLeft, left);
  show(LabelStateSuccess, success);
  show(LabelStateFailure, failure);
  show(LabelStateTimeOut, timeOut);
  show(LabelStateLoadedSites, loaded);
  m_figures.SuccessCount = success;
  m_figures.FailureCount = failure;
  m_figures.TimeoutCount = timeOut;
  if (left < 0) m_queue->CancelQueue();
}

void TfrmSubmission::TimeChanged(const QDateTime& time) {
  const QString t = time.time().toString(QStringLiteral("hh:mm:ss"));
  if (LabelStateTime->text() != t) LabelStateTime->setText(t);
}

void TfrmSubmission::QueueProgress(int progress, int max) {
  if (Host.IsMinimized && Host.IsMinimized() && max > 0)
    setTitle(nuvamain::ProgramTitle() + QStringLiteral(" (") +
             QString::number(rounded(100.0 * progress / max)) + QStringLiteral("%)"));
  else
    setTitle(nuvamain::ProgramTitle());
  setOverall(max, progress);
  // While the engines are selected the window stays responsive, and its
  // Cancel can stop the start.
  if (m_starting) QCoreApplication::processEvents();
}

void TfrmSubmission::QueueStateChanged(TMachineState state) {
  switch (static_cast<int>(state)) {
    case 1:
      setStatus(text(QStringLiteral("StatLbl7"), QStringLiteral("RTCaption"),
                     QStringLiteral("Gesamtstatus: Formulardaten werden geladen")),
                false);
      break;
    case 2:
      setStatus(text(QStringLiteral("StatLbl8"), QStringLiteral("RTCaption"),
                     QStringLiteral("Gesamtstatus: Formulardaten werden abgeschickt")),
                false);
      break;
    default: {
      const int p = m_overallMax > 0 ? rounded(100.0 * m_overallPos / m_overallMax) : 0;
      setStatus(OverallCaption + QString::number(p) + QStringLiteral(" %"), false);
    }
  }
}

void TfrmSubmission::ChannelProgress(const QString& currMachine, int channelId, const QString& statusText,
                                     int progress, int max, bool isSpecialEngine) {
  if (channelId < 1 || channelId > MaxChannels) return;
  QLabel* label = ChannelLabel(channelId);
  // Engine names show literally (the label is plain text).
  const QString name = currMachine.isEmpty() ? ChannelCaption + QString::number(channelId) : currMachine;
  if (label->text() != name) label->setText(name);
  TDSProgress* box = ChannelBox(channelId);
  box->SetCaption(statusText);
  box->SetProgressColor(isSpecialEngine ? QColor(Qt::blue) : QColor(Qt::white));
  if (statusText == TDSProgress::WaitingCaption && max > 0) {
    // The time-out countdown: ticks left of the limit, shown in seconds.
    const int timeout = ProgramSettings.Timeout;
    const int seconds = rounded(static_cast<double>(progress) / max * timeout);
    box->SetMax(timeout);
    box->SetSeconds(seconds);
    box->SetPosition(seconds);
  } else {
    box->SetMax(max);
    box->SetPosition(progress);
  }
}
