// The main program's start to the first paint of its main window, beside a
// bare Qt main window started the same way, ten times each, interleaved.
// Both programs carry the first-paint probe (LD_PRELOAD), which notes the
// moment of the first paint and ends the program there; every start of the
// main program runs on a fresh copy of the program folder as built (no
// settings stored yet). Prints each pair, the medians and the median of the
// pairs' ratios.
//
//   bench_start --program <built program folder> [--rounds N]
//   bench_start --bare            (the bare main window itself)
//
// Run it where the programs can show windows (an X server such as Xvfb, or
// QT_QPA_PLATFORM=offscreen).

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

// Milliseconds from the start of the process to its first paint, or -1.
double timeStart(const QString& program, const QStringList& args, const QString& folder,
                 const QString& probeFile) {
  QFile::remove(probeFile);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NUVA_PAINT_PROBE_PATH));
  env.insert(QStringLiteral("NUVA_PAINT_PROBE"), probeFile);
  if (!folder.isEmpty()) env.insert(QStringLiteral("NUVA_PROGRAM_DIR"), folder);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  const long long start = monotonicNs();
  p.start(program, args);
  if (!p.waitForStarted(20000)) return -1;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return -1;
  }
  QFile f(probeFile);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const long long painted = f.readAll().trimmed().toLongLong();
  return painted > start ? double(painted - start) / 1e6 : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--bare") == 0) return runBare(argc, argv);
  QCoreApplication app(argc, argv);
  QString programFolder;
  int rounds = 10;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--program"))
      programFolder = args[++i];
    else if (args[i] == QLatin1String("--rounds"))
      rounds = qMax(1, args[++i].toInt());
  }
  if (programFolder.isEmpty()) {
    std::fprintf(stderr, "usage: bench_start --program <built program folder> [--rounds N]\n");
    return 2;
  }
  programFolder = QFileInfo(programFolder).absoluteFilePath();
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  const QString probe = work.filePath(QStringLiteral("painted"));
  const QString self = QCoreApplication::applicationFilePath();

  std::vector<double> bare, nuvasto, ratios;
  std::printf("%-6s %12s %12s %8s\n", "round", "bare (ms)", "main (ms)", "ratio");
  for (int round = 0; round < rounds; ++round) {
    // A fresh copy of the program folder: the start of a program as built.
    const QString folder = work.filePath(QStringLiteral("program%1").arg(round));
    if (!copyFolder(programFolder, folder)) {
      std::fprintf(stderr, "the program folder could not be copied\n");
      return 1;
    }
    // Alternating which goes first, so that neither always meets a warm cache.
    double b = -1, m = -1;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == (round % 2 == 0))
        b = timeStart(self, {QStringLiteral("--bare")}, QString(), probe);
      else
        m = timeStart(folder + QStringLiteral("/Nuvasto"), {}, folder, probe);
    }
    QDir(folder).removeRecursively();
    if (b <= 0 || m <= 0) {
      std::fprintf(stderr, "round %d: a program did not paint (bare %.1f, main %.1f)\n", round, b, m);
      return 1;
    }
    bare.push_back(b);
    nuvasto.push_back(m);
    ratios.push_back(m / b);
    std::printf("%-6d %12.1f %12.1f %8.2f\n", round + 1, b, m, m / b);
    std::fflush(stdout);
  }
  std::printf("median %12.1f %12.1f %8.2f  (median of the rounds' ratios)\n", median(bare), median(nuvasto),
              median(ratios));
  return 0;
}
