// A submission run of 300 engines over 21 channels against the engine farm,
// once with the farm answering at once and once with one second of latency
// per answer. Prints the wall time against the schedule's lower bound (the
// larger of steps handed out x 200 ms and steps x latency / channels), the
// CPU time per engine (the run and its write-back into the tables) and the
// memory of the run. The file syncs of a run are counted from outside:
//
//   strace -f -c -e trace=fdatasync,fsync build-bench/bench/bench_queue --no-select
//
// The farm runs in a child process (this program started with --farm), so
// that the figures are the submission side's alone.
//
// Then the engine selection of a run: 5,000 engines over a project without
// report rows and over one with 50,000 rows of earlier runs, side by side;
// the figure is the ratio of the two.
//
//   bench_queue [--engines N] [--latency MS,MS...] [--select-engines N] [--select-rows N]
//               [--no-run] [--no-select]

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "DataFixture.h"
#include "EngineFarm.h"
#include "NuvaConst.h"
#include "Queue.h"
#include "QueueMachine.h"
#include "RunWriteBack.h"
#include "SaveSettings.h"
#include "SubmitUtils.h"

namespace {

QByteArray engineName(int i) {
  return "e" + QByteArray::number(i);
}

FarmForm addUrlForm() {
  FarmForm form;
  form.action = "submit";
  form.fields = {FarmField::hidden("id", "7"),     FarmField::text("url"),
                 FarmField::text("title", {}, 60), FarmField::textArea("description"),
                 FarmField::text("email"),         FarmField::checkBox("terms", "agreed", "checked"),
                 FarmField::submit("Submit URL")};
  return form;
}

// The farm side: answers until it is ended.
int runFarm(int engines, int latencyMs) {
  EngineFarm farm;
  farm.setLatency(latencyMs);
  for (int i = 1; i <= engines; ++i) {
    FarmEngine e;
    e.name = engineName(i);
    e.forms = {addUrlForm()};
    farm.addEngine(e);
  }
  // The log would grow with every request; nobody reads it here.
  QTimer trim;
  QObject::connect(&trim, &QTimer::timeout, &farm, [&farm] { farm.clearLog(); });
  trim.start(1000);
  std::printf("%u\n", farm.port());
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// CPU seconds of the process (every thread), or of the calling thread.
double cpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, in KiB.
long residentKiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct Result {
  int latency = 0;
  int engines = 0;
  int steps = 0;
  int success = 0;
  double wallMs = 0;
  double boundMs = 0;
  double cpuMsPerEngine = 0;
  double mainCpuMsPerEngine = 0;
  double selectMs = 0;
  double writeBackMs = 0;
  long rssBeforeKiB = 0;
  long recordsKiB = 0;
  long peakGrowthKiB = 0;
};

Result runOnce(int engines, int latencyMs, const QString& self) {
  Result r;
  r.latency = latencyMs;
  r.engines = engines;

  QProcess farmProcess;
  farmProcess.setProgram(self);
  farmProcess.setArguments({QStringLiteral("--farm"), QString::number(engines), QString::number(latencyMs)});
  farmProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  farmProcess.start();
  if (!farmProcess.waitForReadyRead(20000)) qFatal("the farm did not start");
  const int port = farmProcess.readLine().trimmed().toInt();
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

  auto fixture = std::make_unique<DataFixture>();
  ProgramSettings = TProgramSettings{};
  {
    RowBatch batch;
    fixture->addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    fixture->addProject(1, "Shop",
                        {{"PrjUrl", "http://www.shop.example/"},
                         {"PrjTit", "Mein Titel"},
                         {"PrjDes", "Eine lange Beschreibung des Shops"},
                         {"PrjEma", "hans@shop.example"},
                         {"PrjDom", 4000},
                         {"PrjCou", 1}});
    for (int i = 1; i <= engines; ++i)
      fixture->addEngine(i, QString::fromLatin1(engineName(i)),
                         {{"MchUrl", base + "/" + engineName(i) + "/addurl.html"},
                          {"MchSuc", "Thank you for your submission"},
                          {"MchMul", "Y"}});
    int link = 1;
    for (const auto& [field, kind] : QList<QPair<QString, int>>{{"url", NuvaConst::vkUrl},
                                                                {"title", NuvaConst::vkTitel},
                                                                {"description", NuvaConst::vkBes},
                                                                {"email", NuvaConst::vkMail}})
      fixture->addRow(fixture->dbFolder(), "Gpa.dat",
                      {{"GpaInd", link++}, {"GpaPar", field}, {"GpaCat", kind}});
  }
  if (!fixture->start() || !fixture->data->OpenProject(1)) qFatal("the data modules did not start");
  auto utils = std::make_unique<TSubmissionUtils>();
  auto queue = std::make_unique<TQueue>();

  r.rssBeforeKiB = residentKiB();
  QElapsedTimer select;
  select.start();
  if (queue->SelectMachines() != 0) qFatal("engines were turned away");
  r.selectMs = double(select.nsecsElapsed()) / 1e6;
  QCoreApplication::processEvents();  // the report rows are committed
  const long afterSelection = residentKiB();
  r.recordsKiB = afterSelection - r.rssBeforeKiB;

  queue->ChannelCount = TQueue::MaxChannels;
  queue->Range = 100000;
  queue->MaxTimeOuts = ProgramSettings.MaxTimeouts;
  queue->SaveToFile = ProgramSettings.SaveHTML && ProgramSettings.CreateReports;
  long peak = afterSelection;
  int ticks = 0;
  // Sampled once a second: reading it costs more than a tick.
  queue->OnTimeChanged = [&](QObject*, const QDateTime&) {
    if (++ticks % 5 == 0) peak = qMax(peak, residentKiB());
  };
  bool complete = false;
  QElapsedTimer wall;
  double cpuStart = 0;
  double mainCpuStart = 0;
  queue->OnSubmissionComplete = [&](QObject*) {
    r.wallMs = double(wall.nsecsElapsed()) / 1e6;
    complete = true;
    QCoreApplication::exit(0);
  };
  cpuStart = cpuSeconds();
  mainCpuStart = cpuSeconds(RUSAGE_THREAD);
  wall.start();
  if (!queue->StartQueue()) qFatal("the run did not start");
  QCoreApplication::exec();
  if (!complete) qFatal("the run did not complete");
  // The run's end: its outcomes go into the tables.
  {
    QElapsedTimer writing;
    writing.start();
    TRunFigures figures;
    figures.SuccessCount = queue->MachinesSuccess();
    figures.FailureCount = queue->MachinesFailure();
    figures.TimeoutCount = queue->MachinesTimeOut();
    figures.StartTime = QDateTime::currentDateTime();
    TRunWriteBack w(queue.get(), &figures);
    w.Begin();
    while (w.Next()) {
    }
    w.Finish();
    r.writeBackMs = double(writing.nsecsElapsed()) / 1e6;
  }
  const double cpu = cpuSeconds() - cpuStart;
  const double mainCpu = cpuSeconds(RUSAGE_THREAD) - mainCpuStart;

  r.steps = queue->StepsStarted();
  r.success = queue->MachinesSuccess();
  r.cpuMsPerEngine = cpu * 1000.0 / engines;
  r.mainCpuMsPerEngine = mainCpu * 1000.0 / engines;
  r.boundMs =
      qMax(r.steps * double(TQueue::ClockInterval), r.steps * double(latencyMs) / TQueue::MaxChannels);
  r.peakGrowthKiB = qMax(peak, residentKiB()) - afterSelection;

  queue.reset();
  utils.reset();
  fixture.reset();
  farmProcess.kill();
  farmProcess.waitForFinished(5000);
  return r;
}

// The selection of `engines` engines (every one selected, entries not
// repeated within 21 days) over a project with `rows` report rows: earlier
// runs of every engine, one run every few days, now and then a refusal. The
// last run was `lastRunDaysAgo` days ago: 25 lets every engine take part
// again, 1 turns most of them away by the rule against repeated entries.
// Returns the milliseconds of SelectMachines, the best of `repeats`.
double selectOnce(int engines, int rows, int lastRunDaysAgo, int repeats, int& queued) {
  auto fixture = std::make_unique<DataFixture>();
  ProgramSettings = TProgramSettings{};
  ProgramSettings.CreateReports = true;
  const int runs = engines > 0 ? (rows + engines - 1) / engines : 0;
  const QDateTime now = QDateTime::currentDateTime();
  {
    RowBatch batch;
    fixture->addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    fixture->addProject(1, "Shop",
                        {{"PrjUrl", "http://www.shop.example/"}, {"PrjDom", 4000}, {"PrjCou", runs + 1}});
    for (int i = 1; i <= engines; ++i)
      fixture->addEngine(
          i, QStringLiteral("engine %1").arg(i),
          {{"MchUrl", QStringLiteral("http://127.0.0.1:9/%1/addurl.html").arg(i)}, {"MchMul", "N"}});
    DataFixture::createReportTable(fixture->projectFolder(), 1);
    for (int r = 0; r < rows; ++r) {
      const int run = r / engines + 1;
      const int engine = r % engines + 1;
      const int spacing = lastRunDaysAgo >= 21 ? 5 : 2;
      const QDateTime date = now.addDays(-lastRunDaysAgo - spacing * (runs - run));
      const int mask = engine % 10 == 0 ? 0x200 : (engine % 3 == 0 ? 0x48000 : 0x20000);
      DataFixture::addRow(fixture->projectFolder(), "Detail_1.dat",
                          {{"DetInd", r + 1},
                           {"DetPrj", 1},
                           {"DetPrc", run},
                           {"DetMch", engine},
                           {"DetSco", mask},
                           {"DetDat", date}});
    }
  }
  if (!fixture->start() || !fixture->data->OpenProject(1)) qFatal("the data modules did not start");
  double best = 0;
  for (int i = 0; i < repeats; ++i) {
    auto queue = std::make_unique<TQueue>();
    QElapsedTimer clock;
    clock.start();
    const int notQueued = queue->SelectMachines();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (notQueued < 0) qFatal("the selection did not run");
    queued = queue->Machines();
    QCoreApplication::processEvents();  // the report rows are committed
    best = i == 0 ? ms : qMin(best, ms);
    // The next round selects over the same rows again: drop what this one wrote.
    TdbTable* det = fixture->data->DetTbl;
    fixture->data->OpenDetailTable(det, 1);
    det->open();
    det->setFilter(QStringLiteral("DetPrc = %1").arg(runs + 1));
    det->setFiltered(true);
    det->first();
    while (!det->eof()) det->deleteRecord();
    det->close();
    det->setFiltered(false);
    det->setFilter(QString());
    QCoreApplication::processEvents();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc >= 4 && QByteArray(argv[1]) == "--farm") {
    QCoreApplication app(argc, argv);
    return runFarm(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
  }
  QApplication app(argc, argv);
  int engines = 300;
  QList<int> latencies{0, 1000};
  int selectEngines = 5000;
  int selectRows = 50000;
  bool runs = true;
  bool selection = true;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == u"--no-run") runs = false;
    if (args[i] == u"--no-select") selection = false;
    if (i + 1 >= args.size()) continue;
    if (args[i] == u"--engines") engines = args[i + 1].toInt();
    if (args[i] == u"--select-engines") selectEngines = args[i + 1].toInt();
    if (args[i] == u"--select-rows") selectRows = args[i + 1].toInt();
    if (args[i] == u"--latency") {
      latencies.clear();
      for (const QString& l : args[i + 1].split(u',')) latencies << l.toInt();
    }
  }

  QTextStream out(stdout);
  if (selection) {
    int queuedEmpty = 0;
    int queuedOld = 0;
    int queuedRecent = 0;
    const double empty = selectOnce(selectEngines, 0, 25, 3, queuedEmpty);
    const double old = selectOnce(selectEngines, selectRows, 25, 3, queuedOld);
    const double recent = selectOnce(selectEngines, selectRows, 1, 3, queuedRecent);
    out << "Engine selection: " << selectEngines << " engines, best of 3\n";
    out << QStringLiteral("  without report rows:                      %1 ms (%2 queued)\n")
               .arg(empty, 7, 'f', 1)
               .arg(queuedEmpty);
    out << QStringLiteral("  over %1 rows, last run 25 days ago:    %2 ms (%3 queued)  ratio %4\n")
               .arg(selectRows)
               .arg(old, 7, 'f', 1)
               .arg(queuedOld)
               .arg(old / empty, 0, 'f', 2);
    out << QStringLiteral("  over %1 rows, last run yesterday:      %2 ms (%3 queued)  ratio %4\n")
               .arg(selectRows)
               .arg(recent, 7, 'f', 1)
               .arg(queuedRecent)
               .arg(recent / empty, 0, 'f', 2);
    out << "  goal: a ratio of at most 4\n";
    out.flush();
  }
  if (!runs) return 0;
  out << "Submission run: " << engines << " engines, " << TQueue::MaxChannels << " channels, clock "
      << TQueue::ClockInterval << " ms; record size " << sizeof(TQueueMachine) << " bytes\n";
  out << "CPU per engine: the whole process (the network threads included) and its main thread alone\n";
  out << "latency  steps  ok    wall s   bound s  over %  cpu ms/engine  main ms/engine  select ms  "
         "write-back ms  records KiB  run growth KiB\n";
  out.flush();
  for (int latency : latencies) {
    const Result r = runOnce(engines, latency, app.applicationFilePath());
    out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10  %11  %12\n")
               .arg(QStringLiteral("%1 ms").arg(r.latency), 7)
               .arg(r.steps, 5)
               .arg(r.success, 4)
               .arg(r.wallMs / 1000, 7, 'f', 2)
               .arg(r.boundMs / 1000, 7, 'f', 2)
               .arg((r.wallMs / r.boundMs - 1) * 100, 6, 'f', 2)
               .arg(r.cpuMsPerEngine, 13, 'f', 3)
               .arg(r.mainCpuMsPerEngine, 14, 'f', 3)
               .arg(r.selectMs, 9, 'f', 1)
               .arg(r.writeBackMs, 13, 'f', 1)
               .arg(r.recordsKiB, 11)
               .arg(r.peakGrowthKiB, 14);
    out.flush();
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  out << "peak resident memory of the process: " << u.ru_maxrss << " KiB\n";
  return 0;
}
