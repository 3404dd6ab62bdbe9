// Reading large settings files, each at two sizes side by side in one run:
//  1. an ini file of 20,000 and of 200,000 keys in one section, read whole
//     and every tenth key looked up;
//  2. the settings' history of 20,000 and of 200,000 lines loaded with the
//     other settings.
// Prints the time of each size (best of three) and the ratio large / small:
// about 10 for a reader whose cost grows with the size, about 100 for one
// whose cost grows with its square.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "FakeDesktop.h"
#include "IniFile.h"
#include "NuvaConst.h"
#include "SaveSettings.h"
#include "TempProgramFolder.h"

namespace {

double bestSeconds(const std::function<bool()>& fn) {
  double best = 1e100;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    if (!fn()) {
      std::fprintf(stderr, "a read lost keys\n");
      std::exit(1);
    }
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
}

void report(const char* what, double small, double large) {
  std::printf("%-34s 20,000: %8.4f s  200,000: %8.4f s  ratio %.1f\n", what, small, large, large / small);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TempProgramFolder dir;
  FakeDesktop desktop;

  auto writeIni = [&](const QString& name, int keys) {
    QByteArray text = "[Settings]\r\nA=1\r\n[History]\r\n";
    for (int i = 1; i <= keys; ++i)
      text += QByteArray::number(i) + "=Projekt " + QByteArray::number(i) + "\r\n";
    dir.write(name, text);
  };
  auto readIni = [&](const QString& name, int keys) {
    const IniFile ini(dir.file(name));
    const QStringList k = ini.readSection(QStringLiteral("History"));
    if (k.size() != keys || ini.readSectionValues(QStringLiteral("History")).size() != keys) return false;
    for (qsizetype i = 0; i < k.size(); i += 10)
      if (ini.readString(QStringLiteral("History"), k[i], QString()).isEmpty()) return false;
    return true;
  };
  writeIni(QStringLiteral("small.ini"), 20000);
  writeIni(QStringLiteral("large.ini"), 200000);
  report("ini file, read key by key",
         bestSeconds([&] { return readIni(QStringLiteral("small.ini"), 20000); }),
         bestSeconds([&] { return readIni(QStringLiteral("large.ini"), 200000); }));

  auto loadHistory = [&](int lines) {
    QByteArray ini = "[Settings]\r\nBrowserpath=\r\n[History]\r\nCount=" + QByteArray::number(lines) + "\r\n";
    for (int i = 1; i <= lines; ++i) ini += QByteArray::number(i) + "=P" + QByteArray::number(i) + "\r\n";
    dir.write(QStringLiteral("Nuvasto.ini"), ini);
    return bestSeconds([&] {
      LoadSettings();
      return History.size() == lines;
    });
  };
  const double small = loadHistory(20000);
  const double large = loadHistory(200000);
  report("settings with a long history", small, large);
  return 0;
}
