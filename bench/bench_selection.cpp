// The start of a run on the start page, from the confirmation's "Ja" to the
// first request of the run, for 300 and 2,000 engines: the wall time and the
// file syncs of the table files in that span (counted through SQLite's file
// layer). Each measurement runs in a process of its own on a fresh program
// folder in the system's temporary folder, which must lie on a real disk
// (not a memory file system): the syncs are what the figure is about.
//
// With --other, a second build of this benchmark (an older program, say) is
// measured in the same rounds, the two in turns, and the medians and their
// ratio are printed side by side.
//
//   bench_selection [--engines 300,2000] [--rounds 5] [--other <bench_selection of another build>]
//   bench_selection --measure N     (one measurement; prints one line)
//
// The process also touches the path "NUVA_BENCH_MARK_BEGIN" and
// "NUVA_BENCH_MARK_END" (access(2)) at the two moments, so that a system call
// trace (strace -f -e trace=access,fsync,fdatasync) can count every sync in
// the span, those of other files included.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStorageInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "DataFixture.h"
#include "DiskVfs.h"
#include "EngineFarm.h"
#include "Queue.h"
#include "SaveSettings.h"
#include "Submission.h"
#include "SubmitUtils.h"

namespace {

// Answers the confirmation with Yes and notes the moment; every other box
// gets its first button's opposite (No, Cancel).
class Confirmer final : public DialogBackend {
 public:
  std::function<void()> onConfirmed;
  ModalResult message(const MessageRequest& request) override {
    if (request.type == MsgType::Confirmation && !m_done) {
      m_done = true;
      if (onConfirmed) onConfirmed();
      return ModalResult::Yes;
    }
    return request.buttons.testFlag(MsgButton::No) ? ModalResult::No : ModalResult::Cancel;
  }
  bool input(const InputRequest&, QString&) override { return false; }
  bool file(const FileRequest&, QString&) override { return false; }

 private:
  bool m_done = false;
};

int measure(int engines) {
  DiskVfs disk;
  DataFixture fixture;
  EngineFarm farm;
  FarmEngine engine;
  engine.name = "e";
  farm.addEngine(engine);
  {
    RowBatch batch;
    fixture.addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    fixture.addCategory(12, "K", 0, -1, "Computer");
    fixture.addProject(1, "Shop",
                       {{"PrjUrl", "http://www.shop.example/"},
                        {"PrjTit", "Mein Titel"},
                        {"PrjEma", "hans@shop.example"},
                        {"PrjDom", 4000},
                        {"PrjTyp", 0},
                        {"PrjCat", 12},
                        {"PrjCou", 1}});
    for (int i = 1; i <= engines; ++i)
      fixture.addEngine(i, QStringLiteral("engine%1").arg(i),
                        {{"MchUrl", farm.url(engine.addUrlPath())}, {"MchMul", "Y"}});
  }
  if (!fixture.start() || !fixture.data->OpenProject(1)) return 2;
  ProgramSettings.FirstPreference = true;
  ProgramSettings.Sound = false;
  ProgramSettings.CreateReports = true;
  ProgramSettings.SaveHTML = true;
  TSubmissionUtils utils;
  Confirmer confirmer;
  DialogService::instance().setBackend(&confirmer);

  TfrmSubmission page;
  page.SetChannels(10);
  page.Host.SaveProjectChanges = [] { return true; };
  QElapsedTimer clock;
  qint64 confirmedNs = -1;
  qint64 firstRequestNs = -1;
  int syncs = -1;
  confirmer.onConfirmed = [&] {
    disk.resetSyncs();
    ::access("NUVA_BENCH_MARK_BEGIN", F_OK);
    clock.start();
    confirmedNs = 0;
  };
  TQueue* queue = page.Queue();
  const TChannelProgressEvent shown = queue->OnChannelProgress;
  queue->OnChannelProgress = [&](QObject* sender, const QString& machine, int channel, const QString& text,
                                 int progress, int max, bool special) {
    // A step starts: its request goes out now.
    if (firstRequestNs < 0 && confirmedNs >= 0 && !machine.isEmpty() && text.isEmpty() && max == 100) {
      firstRequestNs = clock.nsecsElapsed();
      syncs = disk.syncs();
      ::access("NUVA_BENCH_MARK_END", F_OK);
      QTimer::singleShot(0, &page, [&page] { page.ButtonCancelClick(); });
    }
    if (shown) shown(sender, machine, channel, text, progress, max, special);
  };
  page.ButtonStartClick();
  QElapsedTimer waited;
  waited.start();
  while ((firstRequestNs < 0 || page.QueueProcessing()) && waited.elapsed() < 600000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  DialogService::instance().setBackend(nullptr);
  if (firstRequestNs < 0) return 3;
  std::printf("first_request_ms=%.1f syncs=%d\n", firstRequestNs / 1e6, syncs);
  std::fflush(stdout);
  return 0;
}

struct Figure {
  double ms = -1;
  int syncs = -1;
};

Figure runChild(const QString& program, int engines) {
  QProcess p;
  p.start(program, {QStringLiteral("--measure"), QString::number(engines)});
  if (!p.waitForFinished(900000) || p.exitCode() != 0) return {};
  Figure f;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (!line.startsWith("first_request_ms=")) continue;
    std::sscanf(line.constData(), "first_request_ms=%lf syncs=%d", &f.ms, &f.syncs);
  }
  return f;
}

template <typename T>
T median(std::vector<T> v) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const qsizetype measureAt = args.indexOf(QStringLiteral("--measure"));
  if (measureAt > 0) return measure(args.value(measureAt + 1).toInt());

  QList<int> sizes{300, 2000};
  int rounds = 5;
  QString other;
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--engines")) {
      sizes.clear();
      for (const QString& n : args[i + 1].split(u',')) sizes << n.toInt();
    } else if (args[i] == QLatin1String("--rounds")) {
      rounds = args[i + 1].toInt();
    } else if (args[i] == QLatin1String("--other")) {
      other = args[i + 1];
    }
  }
  const QStorageInfo storage(QDir::tempPath());
  std::printf("temporary folder %s on %s (%s)\n", qPrintable(QDir::tempPath()), storage.device().constData(),
              storage.fileSystemType().constData());
  const QString self = QCoreApplication::applicationFilePath();
  for (const int n : sizes) {
    std::vector<double> msThis, msOther;
    std::vector<int> syncThis, syncOther;
    for (int r = 0; r < rounds; ++r) {
      // In turns, the other first every second round.
      for (int k = 0; k < 2; ++k) {
        const bool mine = (k == 0) == (r % 2 == 0);
        if (!mine && other.isEmpty()) continue;
        const Figure f = runChild(mine ? self : other, n);
        std::printf("%5d engines, round %d, %-5s: %9.1f ms, %4d syncs\n", n, r + 1, mine ? "this" : "other",
                    f.ms, f.syncs);
        std::fflush(stdout);
        (mine ? msThis : msOther).push_back(f.ms);
        (mine ? syncThis : syncOther).push_back(f.syncs);
      }
    }
    std::printf("%5d engines, median: this %.1f ms, %d syncs", n, median(msThis), median(syncThis));
    if (!other.isEmpty())
      std::printf("; other %.1f ms, %d syncs; other / this %.1f", median(msOther), median(syncOther),
                  median(msOther) / std::max(0.1, median(msThis)));
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
