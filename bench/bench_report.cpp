// The report manager's views on a run over 2,000 and a run over 20,000
// engines, side by side in one run: each view timed from the request to the
// loaded document in the browser (its select boxes set). Median of several
// rounds; the first round is not counted.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "DataNuva.h"
#include "Report.h"
#include "ReportFixture.h"

namespace {

constexpr int kRounds = 6;

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Milliseconds from the request to the view shown.
double timeView(TfrmReport& f, QSignalSpy& ready, const std::function<void()>& request) {
  ready.clear();
  QElapsedTimer timer;
  timer.start();
  request();
  if (!waitFor([&] { return ready.count() > 0; })) return -1;
  return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct View {
  const char* name;
  std::function<void(TfrmReport&)> before;  // brings the view its step starts from
  std::function<void(TfrmReport&)> request;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  ReportFixture r;
  const int sizes[2] = {2000, 20000};
  {
    RowBatch batch;
    for (int i = 1; i <= sizes[1]; ++i) r.engine(i, QStringLiteral("Suchdienst %1 Verzeichnis").arg(i, 5, 10, QChar(u'0')));
  }
  const int scores[10] = {ReportFixture::Success, ReportFixture::Success, ReportFixture::Success,
                          ReportFixture::Success, ReportFixture::Success, ReportFixture::Success,
                          ReportFixture::Failure,  ReportFixture::Failure, ReportFixture::Timeout,
                          ReportFixture::Manual};
  for (int p = 0; p < 2; ++p) {
    const int n = sizes[p];
    const int success = n * 6 / 10, failure = n * 2 / 10, timeout = n / 10, manual = n / 10;
    r.project(p + 1, QStringLiteral("Projekt %1").arg(n),
              {{"PrjCou", 1}, {"PrjSuc", success}, {"PrjFai", failure}, {"PrjTio", timeout},
               {"PrjMan", manual}, {"PrjSki", 0}});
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
      {"reseller report", nullptr, [](TfrmReport& f) { f.ShowResellerReport(); }},
  };

  TfrmReport f;
  f.resize(1000, 800);
  QSignalSpy ready(&f, &TfrmReport::viewReady);
  std::vector<std::vector<double>> times[2];
  for (int p = 0; p < 2; ++p) times[p].resize(views.size());
  for (int round = 0; round < kRounds; ++round) {
    for (int p = 0; p < 2; ++p) {
      Data->OpenProject(p + 1);
      timeView(f, ready, [&] { f.ShowHTMLMenu(); });
      for (size_t v = 0; v < views.size(); ++v) {
        if (views[v].before) timeView(f, ready, [&] { views[v].before(f); });
        f.Pages().SortColumn = 0;
        const double ms = timeView(f, ready, [&] { views[v].request(f); });
        if (ms < 0) {
          std::fprintf(stderr, "view %s did not show\n", views[v].name);
          return 1;
        }
        if (round > 0) times[p][v].push_back(ms);
      }
    }
  }
  std::printf("%-22s %12s %12s %8s\n", "view", "2,000 (ms)", "20,000 (ms)", "ratio");
  for (size_t v = 0; v < views.size(); ++v) {
    const double small = median(times[0][v]), large = median(times[1][v]);
    std::printf("%-22s %12.1f %12.1f %8.2f\n", views[v].name, small, large, small > 0 ? large / small : 0);
  }
  return 0;
}
