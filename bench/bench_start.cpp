// The main program's start to the first paint of its main window, beside a
// bare Qt main window started the same way, ten times each, interleaved.
// Both programs carry the first-paint probe (LD_PRELOAD), which notes the
// moment of the first paint and ends the program there; every start of the
// main program runs on a fresh copy of the program folder as built (no
// settings stored yet). Prints each pair, the medians and the median of the
// pairs' ratios, in wall time and in processor time (user and system time of
// the program's process up to its first paint), which is steadier than wall
// time on a busy machine. With --other, a second program folder (an older
// build, say) is started in the same rounds too, the three programs in a
// turning order, so that both are compared with the same bare windows.
//
//   bench_start --program <built program folder> [--other <folder>] [--rounds N]
//   bench_start --bare            (the bare main window itself)
//
// Run it where the programs can show windows (an X server such as Xvfb, or
// QT_QPA_PLATFORM=offscreen).

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef NUVA_PAINT_PROBE_PATH
#error "the probe library's path is set by the build"
#endif

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int runBare(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bare"));
  window.menuBar()->addMenu(QStringLiteral("&Datei"));
  window.setCentralWidget(new QLabel(QStringLiteral("Bare main window")));
  window.statusBar()->showMessage(QStringLiteral("ready"));
  window.resize(1000, 700);
  window.show();
  return QApplication::exec();
}

bool copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = to + path.mid(from.size());
    const QFileInfo info = it.fileInfo();
    if (info.isDir()) {
      if (!QDir().mkpath(target)) return false;
    } else if (!QFile::copy(path, target)) {
      return false;
    }
  }
  return true;
}

// Processor time (user and system) of the ended child processes so far.
double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct StartTime {
  double wall = -1;  // ms from the start of the process to its first paint
  double cpu = -1;   // ms of processor time the process used up to then
};

StartTime timeStart(const QString& program, const QStringList& args, const QString& folder,
                    const QString& probeFile) {
  StartTime result;
  QFile::remove(probeFile);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NUVA_PAINT_PROBE_PATH));
  env.insert(QStringLiteral("NUVA_PAINT_PROBE"), probeFile);
  if (!folder.isEmpty()) env.insert(QStringLiteral("NUVA_PROGRAM_DIR"), folder);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  const double cpuBefore = childrenCpuMs();
  const long long start = monotonicNs();
  p.start(program, args);
  if (!p.waitForStarted(20000)) return result;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return result;
  }
  QFile f(probeFile);
  if (!f.open(QIODevice::ReadOnly)) return result;
  const long long painted = f.readAll().trimmed().toLongLong();
  if (painted <= start) return result;
  result.wall = double(painted - start) / 1e6;
  result.cpu = childrenCpuMs() - cpuBefore;
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of one program over the rounds, beside the bare window's.
struct Series {
  QString name;
  QString folder;
  std::vector<double> wall, cpu, wallRatio, cpuRatio;
};

void printSummary(const char* label, const std::vector<double>& bareWall, const std::vector<double>& bareCpu,
                  const Series& s) {
  std::printf("%-8s %-7s wall %9.1f / %9.1f ms  ratio %6.2f   cpu %9.1f / %9.1f ms  ratio %6.2f\n", label,
              qPrintable(s.name), median(bareWall), median(s.wall), median(s.wallRatio), median(bareCpu),
              median(s.cpu), median(s.cpuRatio));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--bare") == 0) return runBare(argc, argv);
  QCoreApplication app(argc, argv);
  QString programFolder, otherFolder;
  int rounds = 10;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--program"))
      programFolder = args[++i];
    else if (args[i] == QLatin1String("--other"))
      otherFolder = args[++i];
    else if (args[i] == QLatin1String("--rounds"))
      rounds = qMax(1, args[++i].toInt());
  }
  if (programFolder.isEmpty()) {
    std::fprintf(stderr,
                 "usage: bench_start --program <built program folder> [--other <folder>] [--rounds N]\n");
    return 2;
  }
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  const QString probe = work.filePath(QStringLiteral("painted"));
  const QString self = QCoreApplication::applicationFilePath();

  std::vector<Series> programs{
      {QStringLiteral("main"), QFileInfo(programFolder).absoluteFilePath(), {}, {}, {}, {}}};
  if (!otherFolder.isEmpty())
    programs.push_back({QStringLiteral("other"), QFileInfo(otherFolder).absoluteFilePath(), {}, {}, {}, {}});
  std::vector<double> bareWall, bareCpu;
  std::printf("%-6s %-6s %10s %10s %10s %10s %8s %8s\n", "round", "prog", "bare wall", "wall", "bare cpu",
              "cpu", "wall x", "cpu x");
  for (int round = 0; round < rounds; ++round) {
    // A fresh copy of each program folder: the start of a program as built.
    std::vector<QString> folders;
    for (size_t k = 0; k < programs.size(); ++k) {
      folders.push_back(work.filePath(QStringLiteral("program%1-%2").arg(round).arg(k)));
      if (!copyFolder(programs[k].folder, folders.back())) {
        std::fprintf(stderr, "the program folder could not be copied\n");
        return 1;
      }
    }
    // The order turns from round to round (bare first, then each program
    // first), so that none always meets a warm cache.
    const int count = int(programs.size()) + 1;
    StartTime bare;
    std::vector<StartTime> times(programs.size());
    for (int k = 0; k < count; ++k) {
      const int which = (k + round) % count;
      if (which == 0)
        bare = timeStart(self, {QStringLiteral("--bare")}, QString(), probe);
      else
        times[which - 1] =
            timeStart(folders[which - 1] + QStringLiteral("/Nuvasto"), {}, folders[which - 1], probe);
    }
    for (const QString& folder : folders) QDir(folder).removeRecursively();
    if (bare.wall <= 0) {
      std::fprintf(stderr, "round %d: the bare window did not paint\n", round + 1);
      return 1;
    }
    bareWall.push_back(bare.wall);
    bareCpu.push_back(bare.cpu);
    for (size_t k = 0; k < programs.size(); ++k) {
      const StartTime& t = times[k];
      if (t.wall <= 0) {
        std::fprintf(stderr, "round %d: %s did not paint\n", round + 1, qPrintable(programs[k].name));
        return 1;
      }
      Series& s = programs[k];
      s.wall.push_back(t.wall);
      s.cpu.push_back(t.cpu);
      s.wallRatio.push_back(t.wall / bare.wall);
      s.cpuRatio.push_back(bare.cpu > 0 ? t.cpu / bare.cpu : 0);
      std::printf("%-6d %-6s %10.1f %10.1f %10.1f %10.1f %8.2f %8.2f\n", round + 1, qPrintable(s.name),
                  bare.wall, t.wall, bare.cpu, t.cpu, s.wallRatio.back(), s.cpuRatio.back());
    }
    std::fflush(stdout);
  }
  std::printf("medians (bare / program, and the median of the rounds' ratios):\n");
  for (const Series& s : programs) printSummary("median", bareWall, bareCpu, s);
  if (programs.size() == 2) {
    std::vector<double> wall, cpu;
    for (size_t i = 0; i < programs[0].wall.size(); ++i) {
      wall.push_back(programs[0].wall[i] / programs[1].wall[i]);
      cpu.push_back(programs[1].cpu[i] > 0 ? programs[0].cpu[i] / programs[1].cpu[i] : 0);
    }
    std::printf("main / other, median of the rounds' ratios: wall %.2f, cpu %.2f\n", median(wall),
                median(cpu));
  }
  return 0;
}
