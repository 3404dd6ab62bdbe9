// The start page's display work during a run with 21 busy channels: each
// tick every channel reports its progress as the channels do (step start,
// the waiting countdown, header, data blocks, request done), the counters
// and the elapsed time change, and the page paints what changed. Prints the
// work per tick as a share of the 200 ms tick, from one run.
//
// Runs on the offscreen platform unless another one is chosen.

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

#include "Queue.h"
#include "SaveSettings.h"
#include "Submission.h"
#include "dsprogrs.h"

namespace {

constexpr int kChannels = 21;
constexpr int kTicks = 1500;  // five minutes of a run
constexpr double kTickMs = 200.0;

// What one channel reports at a tick: a step of one engine is a start,
// some waiting ticks, the header, a few data blocks and the request's end.
// CPU time of this thread in milliseconds: the work itself, without the
// time other processes of a busy machine take from it.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct ChannelScript {
  int engine = 0;
  int phase = 0;
  int length = 0;
  qint64 received = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ProgramSettings.Timeout = 50;
  TfrmSubmission page;
  page.SetChannels(kChannels);
  page.resize(900, 700);
  page.show();
  QCoreApplication::processEvents();

  TQueue* q = page.Queue();
  std::vector<ChannelScript> channels(kChannels);
  for (int c = 0; c < kChannels; ++c) {
    channels[c].engine = c;
    channels[c].phase = c % 12;  // the channels are out of step
    channels[c].length = 8 + c % 7;
  }
  const int timeoutTicks = ProgramSettings.Timeout * 1000 / 200;
  const int engines = 3000;
  int ready = 0, success = 0, failure = 0, loaded = 0;
  std::vector<double> work;  // wall time
  std::vector<double> cpu;   // thread CPU time
  work.reserve(kTicks);
  cpu.reserve(kTicks);
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

  for (int tick = 0; tick < kTicks; ++tick) {
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuMs();
    for (int c = 0; c < kChannels; ++c) {
      ChannelScript& s = channels[c];
      const QString name = QStringLiteral("Suchmaschine & Katalog %1").arg(s.engine);
      const int id = c + 1;
      if (s.phase == 0) {
        q->OnChannelProgress(q, name, id, QString(), 0, 100, s.engine % 9 == 0);
      } else if (s.phase < s.length - 4) {
        q->OnChannelProgress(q, name, id, QStringLiteral("waiting"), timeoutTicks - s.phase, timeoutTicks,
                             s.engine % 9 == 0);
      } else if (s.phase == s.length - 4) {
        q->OnChannelProgress(q, name, id, QStringLiteral("receiving Header.."), 0, 1, false);
      } else if (s.phase < s.length - 1) {
        s.received += 4096;
        q->OnChannelProgress(q, name, id, QStringLiteral("receiving data.."), 4096, int(s.received), false);
      } else {
        q->OnChannelProgress(q, QString(), id, QString(), 0, 1, false);
        s.engine += kChannels;
        s.phase = -1;
        s.received = 0;
        ++ready;
        (ready % 5 == 0 ? failure : success)++;
        if (ready % 3 == 0) ++loaded;
      }
      ++s.phase;
    }
    q->OnStatisticInfoChanged(q, ready, success, failure, 0, engines - ready, loaded);
    q->OnQueueStateChanged(q, tick % 2 ? TMachineState::msSubmitted : TMachineState::msLoaded);
    q->OnTimeChanged(q, base.addMSecs(qint64(tick) * 200));
    // The paint of what changed.
    QCoreApplication::processEvents();
    work.push_back(t.nsecsElapsed() / 1e6);
    cpu.push_back(threadCpuMs() - cpuStart);
  }

  struct Figures {
    double average, p99, slowest;
  };
  auto figures = [](std::vector<double> v) {
    const double average = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    std::sort(v.begin(), v.end());
    return Figures{average, v[v.size() * 99 / 100], v.back()};
  };
  const Figures wall = figures(work);
  const Figures own = figures(cpu);
  int paints = 0;
  for (int n = 1; n <= kChannels; ++n) paints += page.ChannelBox(n)->PaintCount();
  auto line = [](const char* what, const Figures& f) {
    std::printf(
        "%s per tick: average %.3f ms (%.2f %% of the tick), 99th percentile %.3f ms (%.2f %%), slowest "
        "%.3f ms (%.2f %%)\n",
        what, f.average, 100 * f.average / kTickMs, f.p99, 100 * f.p99 / kTickMs, f.slowest,
        100 * f.slowest / kTickMs);
  };
  std::printf("ticks %d, channels %d, platform %s\n", kTicks, kChannels,
              qPrintable(QApplication::platformName()));
  line("display work, CPU time", own);
  line("display work, wall time", wall);
  std::printf("box paints %d (%.1f per tick for %d boxes)\n", paints, double(paints) / kTicks, kChannels);
  std::printf("goal (CPU time): average under 2 %%, slowest under 5 %%: %s\n",
              100 * own.average / kTickMs < 2 && 100 * own.slowest / kTickMs < 5 ? "met" : "NOT MET");
  return 0;
}
