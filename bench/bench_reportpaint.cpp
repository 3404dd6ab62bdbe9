// The report manager from the user's click to the first paint of the view,
// side by side with a bare browser view that shows the same HTML (its
// pictures embedded, loaded from a file) on the same machine: every view of
// a run over 2,000 and one over 20,000 engines, and the first open of the
// report manager in a fresh process beside a bare view's first page in a
// fresh process (the browser engine's start included in both). The first
// paint is the page's first contentful paint as the browser notes it.
//
// With --other, a second build of this benchmark (an older version of the
// program, say) measures in the same rounds, in turn with this one, on the
// same program folder, so that both are compared with the same bare views.
//
//   bench_reportpaint [--other <bench_reportpaint of another build>] [--rounds N]
//
// Run it where browser views can show (Xvfb, or QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "DataNuva.h"
#include "HptMod.h"
#include "NuvaMethods.h"
#include "Report.h"
#include "ReportBrowser.h"
#include "ReportFixture.h"

namespace {

const int kSizes[2] = {2000, 20000};
// Kept answer pages per run, named as every version finds them.
const int kPages = 50;

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.start(5);
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

QVariant evalIn(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  waitFor([&] { return done; }, 30000);
  return result;
}

// The wall time (milliseconds since the epoch) of the first contentful
// paint of the document at `url` (empty: whatever is shown), once the
// browser has noted it; 0 when it did not come.
double firstPaint(QWebEnginePage* page, const QUrl& url = {}) {
  const QString script = QStringLiteral(
                             "(function(){if (%1 && location.href != %2) return 0;"
                             "var e=performance.getEntriesByName('first-contentful-paint')[0];"
                             "return e ? performance.timeOrigin + e.startTime : 0;})()")
                             .arg(url.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
                                  QStringLiteral("'") + url.toString(QUrl::FullyEncoded) + u'\'');
  double at = 0;
  waitFor(
      [&] {
        at = evalIn(page, script).toDouble();
        return at > 0;
      },
      60000);
  return at;
}

void collectGarbage(QWebEnginePage* page) {
  evalIn(page, QStringLiteral("typeof gc == 'function' && (gc(), true)"));
}

// The bare view: a plain web view on the default profile.
struct Bare {
  QWebEngineView* view = nullptr;
  QTemporaryDir dir;
  int n = 0;
  // Shows the HTML from a file; the time of its first paint after `start`.
  double show(const QString& html) {
    const QString file = dir.filePath(QStringLiteral("page%1.html").arg(++n));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(html.toUtf8());
    f.close();
    const QUrl url = QUrl::fromLocalFile(file);
    const double start = nowMs();
    view->load(url);
    const double painted = firstPaint(view->page(), url);
    const double ms = painted > 0 ? painted - start : -1;
    collectGarbage(view->page());
    return ms;
  }
};

// What the bare view shows for a view of the report: the same HTML with
// its pictures embedded and a kept answer page from its file.
QString bareHtml(const QString& html) {
  QString out = EmbedReportPictures(html);
  static const QRegularExpression answer(QStringLiteral("report://answer/([0-9_]+)/([^\"'<>]+)"));
  out.replace(answer,
              QUrl::fromLocalFile(ExeDir() + QStringLiteral("Html/")).toString() + QStringLiteral("\\1/\\2"));
  return out;
}

bool startData(std::unique_ptr<THptDM>& hpt, std::unique_ptr<TData>& data) {
  hpt = std::make_unique<THptDM>();
  if (!hpt->DataModuleCreate()) return false;
  data = std::make_unique<TData>();
  return data->OpenTables();
}

// ---- child: every view of both runs, each beside the bare view
int childViews(int rounds) {
  std::unique_ptr<THptDM> hpt;
  std::unique_ptr<TData> data;
  if (!startData(hpt, data)) return 2;
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* report = new TfrmReport(&window);
  Bare bare;
  bare.view = new QWebEngineView(&window);
  layout->addWidget(report, 1);
  layout->addWidget(bare.view, 1);
  window.resize(1800, 800);
  window.show();
  QSignalSpy ready(report, &TfrmReport::viewReady);
  TfrmReport& f = *report;

  struct View {
    const char* name;
    std::function<void()> before;
    std::function<void()> request;
  };
  const QString answerName = QStringLiteral("Suchdienst 00001 Verzeichnis");
  const std::vector<View> views = {
      {"summary", nullptr, [&] { f.ShowSubmissionSummary(); }},
      {"list all", nullptr, [&] { f.menDetailClick(0); }},
      {"list successful", nullptr, [&] { f.menDetailClick(1); }},
      {"list faulty", nullptr, [&] { f.menDetailClick(2); }},
      {"list time-outs", nullptr, [&] { f.menDetailClick(3); }},
      {"list manual", nullptr, [&] { f.menDetailClick(4); }},
      {"sort by name", [&] { f.menDetailClick(0); }, [&] { f.BrowseTo(QStringLiteral("http://sort.rpt0")); }},
      {"page step", [&] { f.menDetailClick(0); }, [&] { f.BrowseTo(QStringLiteral("http://forward.rpt/")); }},
      {"answer page", [&] { f.menDetailClick(0); },
       [&] {
         f.BrowseTo(QStringLiteral("http://extern.rpt1/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(answerName)) + u'~' +
                    QString::fromLatin1(QUrl::toPercentEncoding(answerName)));
       }},
      {"back (zurueck)", nullptr, [&] { f.BrowseTo(QStringLiteral("http://back.rpt/")); }},
      {"reseller report", nullptr, [&] { f.ShowResellerReport(); }},
  };
  for (int round = 0; round < rounds; ++round) {
    for (int p = 0; p < 2; ++p) {
      Data->OpenProject(p + 1);
      ready.clear();
      f.ShowHTMLMenu();
      if (!waitFor([&] { return ready.count() > 0; })) return 3;
      for (const View& v : views) {
        if (v.before) {
          ready.clear();
          v.before();
          waitFor([&] { return ready.count() > 0; });
        }
        ready.clear();
        const double start = nowMs();
        v.request();
        if (!waitFor([&] { return ready.count() > 0; })) {
          std::fprintf(stderr, "view %s did not show\n", v.name);
          return 4;
        }
        const double painted = firstPaint(f.Browser->page(), f.Browser->DocumentUrl());
        const double ours = painted > 0 ? painted - start : -1;
        collectGarbage(f.Browser->page());
        const double plain = bare.show(bareHtml(f.Browser->DocumentText()));
        std::printf("R\t%d\t%s\t%.1f\t%.1f\n", kSizes[p], v.name, ours, plain);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}

// ---- child: the first open of the report manager, or of a bare view
int childFirstOpen(bool bareView) {
  std::unique_ptr<THptDM> hpt;
  std::unique_ptr<TData> data;
  if (!startData(hpt, data)) return 2;
  Data->OpenProject(1);
  if (bareView) {
    // The same menu page, made without showing it.
    QString html;
    {
      TReportPages pages;
      pages.ProgramFile = QCoreApplication::applicationFilePath();
      pages.GetAllLngText();
      html = bareHtml(pages.MenuPage());
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("menu.html"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(html.toUtf8());
    f.close();
    const double start = nowMs();
    QWebEngineView view;
    view.resize(1000, 800);
    view.load(QUrl::fromLocalFile(file));
    view.show();
    const double painted = firstPaint(view.page());
    std::printf("F\t%.1f\n", painted > 0 ? painted - start : -1);
    return 0;
  }
  // The report manager is made with the main window; the user's click on
  // its page shows it and its menu.
  TfrmReport f;
  f.resize(1000, 800);
  QSignalSpy ready(&f, &TfrmReport::viewReady);
  const double start = nowMs();
  f.show();
  f.ShowHTMLMenu();
  if (!waitFor([&] { return ready.count() > 0; })) return 3;
  const double painted = firstPaint(f.Browser->page(), f.Browser->DocumentUrl());
  std::printf("F\t%.1f\n", painted > 0 ? painted - start : -1);
  return 0;
}

// ---- parent
QStringList runChild(const QString& program, const QStringList& args, const QString& folder) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NUVA_PROGRAM_DIR"), folder);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args);
  if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s %s failed (%d): %s\n", qPrintable(program), qPrintable(args.join(u' ')),
                 p.exitCode(), p.readAllStandardError().right(2000).constData());
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
  // view key -> this build's times, the bare view's times
  QMap<QString, std::vector<double>> ours, bare;
  std::vector<double> firstOpen, bareFirstOpen;
  QStringList order;
};

void readViews(const QStringList& lines, Figures& fig) {
  for (const QString& line : lines) {
    const QStringList part = line.split(u'\t');
    if (part.size() != 5 || part[0] != QLatin1String("R")) continue;
    const QString key = part[1] + u'\t' + part[2];
    if (!fig.order.contains(key)) fig.order << key;
    fig.ours[key].push_back(part[3].toDouble());
    fig.bare[key].push_back(part[4].toDouble());
  }
}

double firstOpen(const QStringList& lines) {
  for (const QString& line : lines)
    if (line.startsWith(QLatin1String("F\t"))) return line.mid(2).toDouble();
  return -1;
}

int parent(int argc, char** argv, int rounds) {
  QString other;
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], "--other") == 0) other = QString::fromLocal8Bit(argv[i + 1]);
  const QString self = QCoreApplication::applicationFilePath();

  std::fprintf(stderr, "making the program folder (%d and %d engines)...\n", kSizes[0], kSizes[1]);
  ReportFixture r;
  {
    RowBatch batch;
    for (int i = 1; i <= kSizes[1]; ++i)
      r.engine(i, QStringLiteral("Suchdienst %1 Verzeichnis").arg(i, 5, 10, QChar(u'0')));
  }
  const int scores[10] = {ReportFixture::Success, ReportFixture::Success, ReportFixture::Success,
                          ReportFixture::Success, ReportFixture::Success, ReportFixture::Success,
                          ReportFixture::Failure, ReportFixture::Failure, ReportFixture::Timeout,
                          ReportFixture::Manual};
  for (int p = 0; p < 2; ++p) {
    const int n = kSizes[p];
    r.project(p + 1, QStringLiteral("Projekt %1").arg(n),
              {{"PrjCou", 1},
               {"PrjSuc", n * 6 / 10},
               {"PrjFai", n * 2 / 10},
               {"PrjTio", n / 10},
               {"PrjMan", n / 10},
               {"PrjSki", 0}});
    r.section(p + 1, 1, {{"startdate", "14.03.2026"}, {"starttime", "09:26:53"}});
    RowBatch batch;
    for (int k = 0; k < n; ++k) {
      const int engine = static_cast<int>((static_cast<long long>(k) * 7919) % n) + 1;
      r.row(p + 1, 1, engine, scores[k % 10], 200, 45000.0 + k / 86400.0);
    }
    for (int i = 1; i <= kPages; ++i)
      r.answer(p + 1, 1, QStringLiteral("Suchdienst %1 Verzeichnis.html").arg(i, 5, 10, QChar(u'0')),
               "<html><head><title>Antwort</title></head><body><h1>Vielen Dank!</h1><p>Ihre Seite wurde "
               "eingetragen.</p></body></html>");
  }
  const QString folder = r.fx.dir.path();

  struct Build {
    QString label, program;
    Figures fig;
  };
  std::vector<Build> builds = {{QStringLiteral("this"), self, {}}};
  if (!other.isEmpty()) builds.push_back({QStringLiteral("other"), other, {}});
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    // In turn, starting with another build each round.
    for (size_t k = 0; k < builds.size(); ++k) {
      Build& b = builds[(k + size_t(round)) % builds.size()];
      const double bareOpen =
          firstOpen(runChild(b.program, {QStringLiteral("--child-first-open-bare")}, folder));
      const double open = firstOpen(runChild(b.program, {QStringLiteral("--child-first-open")}, folder));
      if (bareOpen > 0 && open > 0) {
        b.fig.bareFirstOpen.push_back(bareOpen);
        b.fig.firstOpen.push_back(open);
      }
      readViews(runChild(b.program, {QStringLiteral("--child-views"), QStringLiteral("1")}, folder), b.fig);
    }
  }

  std::printf("Median of %d rounds, milliseconds from the click to the first paint.\n", rounds);
  std::printf("%-8s %-18s", "engines", "view");
  for (const Build& b : builds) std::printf(" %9s %9s %7s", qPrintable(b.label), "bare", "ratio");
  std::printf("\n");
  std::printf("%-8s %-18s", "-", "first open");
  for (const Build& b : builds) {
    const double o = median(b.fig.firstOpen), bo = median(b.fig.bareFirstOpen);
    std::printf(" %9.1f %9.1f %7.2f", o, bo, bo > 0 ? o / bo : 0);
  }
  std::printf("\n");
  for (const QString& key : builds[0].fig.order) {
    const QStringList part = key.split(u'\t');
    std::printf("%-8s %-18s", qPrintable(part[0]), qPrintable(part[1]));
    for (const Build& b : builds) {
      const double o = median(b.fig.ours.value(key)), bo = median(b.fig.bare.value(key));
      std::printf(" %9.1f %9.1f %7.2f", o, bo, bo > 0 ? o / bo : 0);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--js-flags=--expose-gc");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], "--rounds") == 0) rounds = qMax(1, atoi(argv[i + 1]));
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--child-views") == 0)
      return childViews(i + 1 < argc ? qMax(1, atoi(argv[i + 1])) : 1);
    if (qstrcmp(argv[i], "--child-first-open") == 0) return childFirstOpen(false);
    if (qstrcmp(argv[i], "--child-first-open-bare") == 0) return childFirstOpen(true);
  }
  return parent(argc, argv, rounds);
}
