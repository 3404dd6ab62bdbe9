// The report manager's views on a run over 2,000 and a run over 20,000
// engines, side by side in one run: each view timed from the request to the
// loaded and laid-out document in the shown browser (its select boxes set),
// as wall time and as the processor time of this process and the browser's
// helper processes together (the steadier figure on a busy machine). Median
// of several rounds; the first round is not counted. The reseller report is
// also timed without the browser (writing its HTML only) and shown with its
// list of names in the earlier table markup, side by side with the list it
// writes now.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "DataNuva.h"
#include "Report.h"
#include "ReportBrowser.h"
#include "ReportFixture.h"

namespace {

// Rounds of every view; "--rounds N" sets another number (at least 2).
int roundCount = 6;

// Waits for events rather than polling for them: a polling wait would count
// its own spinning as processor time of the view.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.start(10);
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Processor milliseconds used so far by this process and every live process
// below it (the browser's helper processes), from /proc.
double treeCpuMs() {
  static const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
  QHash<int, int> parent;
  QHash<int, double> cpu;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : entries) {
    bool ok = false;
    const int pid = name.toInt(&ok);
    if (!ok) continue;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13) continue;
    parent.insert(pid, fields[1].toInt());
    cpu.insert(pid, (fields[11].toDouble() + fields[12].toDouble()) * tick);
  }
  const int self = int(getpid());
  double total = 0;
  for (auto it = cpu.cbegin(); it != cpu.cend(); ++it) {
    int p = it.key();
    for (int depth = 0; p > 1 && depth < 64 && p != self; ++depth) p = parent.value(p, 0);
    if (p == self) total += it.value();
  }
  return total;
}

struct Timing {
  double wallMs = -1;
  double cpuMs = -1;
};

// The browser frees a page left behind (its document and laid-out boxes)
// in a later collection, whose time would fall on whichever view is timed
// then: every view is followed by a full collection outside its timing.
void collectGarbage(TfrmReport& f) {
  bool done = false;
  f.Browser->page()->runJavaScript(QStringLiteral("typeof gc == 'function' && (gc(), true)"),
                                   [&](const QVariant&) { done = true; });
  waitFor([&] { return done; });
}

// From the request to the view shown: wall and processor milliseconds.
Timing timeView(TfrmReport& f, QSignalSpy& ready, const std::function<void()>& request) {
  ready.clear();
  const double cpu = treeCpuMs();
  QElapsedTimer timer;
  timer.start();
  request();
  if (!waitFor([&] { return ready.count() > 0; })) return {};
  // Laid out whole: asking for the page's height makes the browser finish
  // its layout before it answers.
  bool laidOut = false;
  f.Browser->page()->runJavaScript(QStringLiteral("document.body ? document.body.scrollHeight : 0"),
                                   [&](const QVariant&) { laidOut = true; });
  if (!waitFor([&] { return laidOut; })) return {};
  const double wall = timer.nsecsElapsed() / 1e6;
  const Timing t{wall, treeCpuMs() - cpu};
  collectGarbage(f);
  return t;
}

// The reseller report with its list of names as the earlier table of four
// cells a row with a font element in every cell, for a side-by-side
// comparison with the list the report writes now.
QString withNameTable(const QString& page) {
  const qsizetype style = page.indexOf(QStringLiteral("<style>div.nuvanames"));
  const QString open = QStringLiteral("<div class=\"nuvanames\">");
  const qsizetype list = page.indexOf(open, style);
  if (style < 0 || list < 0) return page;
  // The names, in one block or in several: the list ends after its last
  // name and the blocks closing there.
  QStringList names;
  qsizetype end = list + open.size();
  for (qsizetype at = page.indexOf(QStringLiteral("<span>"), end); at >= 0;
       at = page.indexOf(QStringLiteral("<span>"), end)) {
    const QStringView between = QStringView(page).mid(end, at - end);
    if (!between.isEmpty() && between != QLatin1String("<div>") && between != QLatin1String("</div><div>"))
      break;
    const qsizetype close = page.indexOf(QStringLiteral("</span>"), at);
    names.append(page.mid(at + 6, close - at - 6));
    end = close + 7;
  }
  while (QStringView(page).mid(end).startsWith(QLatin1String("</div>"))) end += 6;
  QString table = QStringLiteral("<table border=\"0\">");
  const QString cell = QStringLiteral("<td><font face=\"Arial\" size=2>%1</font></td>");
  const qsizetype n = names.size();
  for (qsizetype i = 0; i < n; i += 4) {
    table += QStringLiteral("<tr>");
    for (qsizetype k = i; k < i + 4; ++k) table += cell.arg(k < n ? names[k] : QStringLiteral("&nbsp;"));
    table += QStringLiteral("</tr>");
  }
  table += QStringLiteral("</table>");
  return page.left(style) + table + page.mid(end);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct View {
  const char* name;
  std::function<void(TfrmReport&)> before;  // brings the view its step starts from
  std::function<void(TfrmReport&)> request;
  bool htmlOnly = false;  // the request only writes the HTML: no browser to wait for
};

// The time of work that shows nothing: wall and processor milliseconds.
Timing timeWork(const std::function<void()>& work) {
  const double cpu = treeCpuMs();
  QElapsedTimer timer;
  timer.start();
  work();
  const double wall = timer.nsecsElapsed() / 1e6;
  return {wall, treeCpuMs() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
  // The page may start a collection itself (see collectGarbage).
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--js-flags=--expose-gc");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], "--rounds") == 0) roundCount = qMax(2, atoi(argv[i + 1]));

  ReportFixture r;
  const int sizes[2] = {2000, 20000};
  {
    RowBatch batch;
    for (int i = 1; i <= sizes[1]; ++i)
      r.engine(i, QStringLiteral("Suchdienst %1 Verzeichnis").arg(i, 5, 10, QChar(u'0')));
  }
  const int scores[10] = {ReportFixture::Success, ReportFixture::Success, ReportFixture::Success,
                          ReportFixture::Success, ReportFixture::Success, ReportFixture::Success,
                          ReportFixture::Failure, ReportFixture::Failure, ReportFixture::Timeout,
                          ReportFixture::Manual};
  for (int p = 0; p < 2; ++p) {
    const int n = sizes[p];
    const int success = n * 6 / 10, failure = n * 2 / 10, timeout = n / 10, manual = n / 10;
    r.project(p + 1, QStringLiteral("Projekt %1").arg(n),
              {{"PrjCou", 1},
               {"PrjSuc", success},
               {"PrjFai", failure},
               {"PrjTio", timeout},
               {"PrjMan", manual},
               {"PrjSki", 0}});
    r.section(p + 1, 1, {{"startdate", "14.03.2026"}, {"starttime", "09:26:53"}});
    RowBatch batch;
    // Engines in a shuffled order, so that sorting by name has work to do.
    for (int k = 0; k < n; ++k) {
      const int engine = static_cast<int>((static_cast<long long>(k) * 7919) % n) + 1;
      r.row(p + 1, 1, engine, scores[k % 10], 200, 45000.0 + k / 86400.0);
    }
  }
  if (!r.start(1)) {
    std::fprintf(stderr, "the data module did not start\n");
    return 1;
  }

  const std::vector<View> views = {
      {"summary", nullptr, [](TfrmReport& f) { f.ShowSubmissionSummary(); }},
      {"list all", nullptr, [](TfrmReport& f) { f.menDetailClick(0); }},
      {"list successful", nullptr, [](TfrmReport& f) { f.menDetailClick(1); }},
      {"list faulty", nullptr, [](TfrmReport& f) { f.menDetailClick(2); }},
      {"list time-outs", nullptr, [](TfrmReport& f) { f.menDetailClick(3); }},
      {"list manual", nullptr, [](TfrmReport& f) { f.menDetailClick(4); }},
      {"sort by name (all)", [](TfrmReport& f) { f.menDetailClick(0); },
       [](TfrmReport& f) { f.BrowseTo(QStringLiteral("http://sort.rpt0")); }},
      {"sort by date (all)", [](TfrmReport& f) { f.menDetailClick(0); },
       [](TfrmReport& f) { f.BrowseTo(QStringLiteral("http://sort.rpt2")); }},
      {"page step (all)", [](TfrmReport& f) { f.menDetailClick(0); },
       [](TfrmReport& f) { f.BrowseTo(QStringLiteral("http://forward.rpt/")); }},
      {"reseller, HTML only", nullptr, [](TfrmReport& f) { f.Pages().ResellerPage(); }, true},
      {"reseller report", nullptr, [](TfrmReport& f) { f.ShowResellerReport(); }},
      {"reseller, old table", nullptr,
       [](TfrmReport& f) { f.Browser->WriteDocument(withNameTable(f.Pages().ResellerPage())); }},
  };

  TfrmReport f;
  f.resize(1000, 800);
  f.show();
  QSignalSpy ready(&f, &TfrmReport::viewReady);
  std::vector<std::vector<double>> times[2], cpus[2];
  for (int p = 0; p < 2; ++p) {
    times[p].resize(views.size());
    cpus[p].resize(views.size());
  }
  for (int round = 0; round < roundCount; ++round) {
    for (int p = 0; p < 2; ++p) {
      Data->OpenProject(p + 1);
      timeView(f, ready, [&] { f.ShowHTMLMenu(); });
      for (size_t v = 0; v < views.size(); ++v) {
        if (views[v].before) timeView(f, ready, [&] { views[v].before(f); });
        f.Pages().SortColumn = 0;
        const Timing t = views[v].htmlOnly ? timeWork([&] { views[v].request(f); })
                                           : timeView(f, ready, [&] { views[v].request(f); });
        if (t.wallMs < 0) {
          std::fprintf(stderr, "view %s did not show\n", views[v].name);
          return 1;
        }
        if (round > 0) {
          times[p][v].push_back(t.wallMs);
          cpus[p][v].push_back(t.cpuMs);
        }
      }
    }
  }
  std::printf("%-22s %12s %12s %8s   %12s %12s %8s\n", "view", "2,000 (ms)", "20,000 (ms)", "ratio",
              "2,000 cpu", "20,000 cpu", "ratio");
  for (size_t v = 0; v < views.size(); ++v) {
    const double small = median(times[0][v]), large = median(times[1][v]);
    const double smallCpu = median(cpus[0][v]), largeCpu = median(cpus[1][v]);
    std::printf("%-22s %12.1f %12.1f %8.2f   %12.1f %12.1f %8.2f\n", views[v].name, small, large,
                small > 0 ? large / small : 0, smallCpu, largeCpu, smallCpu > 0 ? largeCpu / smallCpu : 0);
  }
  return 0;
}
