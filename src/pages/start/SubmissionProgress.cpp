// The start page while a run goes on: the queue's counters, time, overall
// progress, state and channel progress, shown as they come.
#include "Submission.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "MainUtils.h"
#include "Queue.h"
#include "SaveSettings.h"
#include "dsprogrs.h"

namespace {

int rounded(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// While it lives, the user's input reaches only one widget (the start's
// Cancel): clicks, keys, shortcuts and drops anywhere else in the program
// are dropped and a window's close is refused (the window system's close
// and the program's own look alike here), as under a modal dialog. Paint,
// timer and network events go on. A box that opens meanwhile (what a timer
// or a queued call shows) stands over everything, Cancel too: it takes its
// own input and closes, or nothing could ever answer it.
class InputGate final : public QObject {
 public:
  explicit InputGate(QWidget* open) : m_open(open) { QCoreApplication::instance()->installEventFilter(this); }
  ~InputGate() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (inOpenBox(watched)) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        // The window-system side hands input on to its widgets, where it is
        // sorted.
        if (!watched->isWidgetType()) return false;
        return watched != m_open;
      case QEvent::Shortcut:
        return watched != m_open;
      case QEvent::Close:
        if (!watched->isWidgetType()) return false;
        event->ignore();
        return true;
      default:
        return false;
    }
  }

 private:
  static bool inOpenBox(QObject* watched) {
    const QWidget* box = QApplication::activeModalWidget();
    return box && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == box;
  }

  QObject* m_open;
};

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
  // While the engines are selected the window stays painted and its Cancel
  // can stop the start. The selection runs inside the start (and inside
  // this handler), so nothing else may reach the program meanwhile: the
  // gate lets only Cancel's input through, and Cancel only sets a flag that
  // the selection reads at its next engine. No other start, project change
  // or close of the main window can come in here.
  if (m_starting) {
    const InputGate gate(ButtonCancel);
    QCoreApplication::processEvents();
  }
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
