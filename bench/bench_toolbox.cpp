// The engine tool window on large pages, measured side by side in one run:
//  - pages of 10 to 2,000 fields served from the engine farm on 127.0.0.1:
//    the load itself (navigation to load finished) beside the time from load
//    finished to the tool window filled for a new engine (the form model's
//    analysis, then NewFromPage with its links by name, until the page has
//    taken every mark); for 300 and 500 fields, whether that time stays
//    within 300 ms and within 1.5 times the time of the 10-field page plus
//    the page's own load;
//    the page's own load; beside the whole time its parts (the page's
//    answer to the analysis, the links made in C++, the page taking the
//    marks) and the processor time the program and its browser processes
//    spent meanwhile (all threads; steadier than wall time on a busy
//    machine), of that the browser's helper processes (the page) alone, and
//    the processor time of making the links;
//  - FillForm on a form of 500 linked fields: its time until the page holds
//    every value, and the batches of writes it sends.
//
//   bench_toolbox [--rounds N] [--fields N,N,...]
//                                   (run with NUVA_BUILD_DIR set to the build)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "DataNuva.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "EngineFarm.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "PageBridge.h"
#include "SubmitUtils.h"
#include "TempProgramFolder.h"

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  if (!condition()) loop.exec();
  return condition();
}

// Field names as the shipped generic links name them, so that most fields
// are linked by name.
const QList<QByteArray> kNames = {"url",      "title",   "description", "keywords", "email", "firstname",
                                  "lastname", "company", "street",      "zip",      "city",  "phone"};

// One add-URL form with `fields` fields (every fifth a list), in a page with
// a search form before it.
QByteArray page(int fields) {
  QByteArray html =
      "<!DOCTYPE html><html><head><meta charset=utf-8><title>Add URL. Bench</title></head><body>"
      "<form action=/search><input name=q></form><form action=/add.cgi method=post>";
  for (int i = 0; i < fields; ++i) {
    const QByteArray name = kNames.at(i % kNames.size());
    if (i % 5 == 4) {
      html += "<select name=\"" + name + "\">";
      for (int o = 0; o < 6; ++o) html += "<option>Option " + QByteArray::number(o) + "</option>";
      html += "</select>";
    } else {
      html += "<input name=\"" + name + "\" maxlength=60>";
    }
  }
  return html + "<input type=submit value=\"Add URL\"></form></body></html>";
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The processes of this program: itself and every process it started
// (the browser's helpers), found by walking the parents in /proc.
QList<qint64> ownProcesses() {
  const qint64 self = QCoreApplication::applicationPid();
  QHash<qint64, qint64> parentOf;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // pid (comm) state ppid ...: the name may hold blanks, the last ')' ends it.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 1) parentOf.insert(pid, rest.at(1).toLongLong());
  }
  QList<qint64> own{self};
  for (bool grown = true; grown;) {
    grown = false;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
      if (own.contains(it.value()) && !own.contains(it.key())) {
        own << it.key();
        grown = true;
      }
  }
  return own;
}

// Processor time (ns) that the given processes' threads have run so far.
qint64 processorTime(const QList<qint64>& processes) {
  qint64 total = 0;
  for (qint64 pid : processes) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile f(tasks + u'/' + task + QStringLiteral("/schedstat"));
      if (f.open(QIODevice::ReadOnly)) total += f.readAll().split(' ').value(0).toLongLong();
    }
  }
  return total;
}

// Processor time (ns) of the calling thread.
qint64 threadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits until the page has carried out every write sent so far.
void syncPage(TPageBridge* bridge) {
  bool answered = false;
  bridge->Request(bridge->Generation(), QStringLiteral("info"), {},
                  [&](const QJsonObject&) { answered = true; });
  waitFor([&] { return answered; });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 5;
  QList<int> sizes{10, 200, 300, 500, 1000, 2000};
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--rounds") rounds = std::max(1, QByteArray(argv[i + 1]).toInt());
    if (QByteArray(argv[i]) == "--fields") {
      sizes.clear();
      for (const QByteArray& n : QByteArray(argv[i + 1]).split(','))
        if (n.toInt() > 0) sizes << n.toInt();
    }
  }

  TempProgramFolder dir;
  dir.installDefaultDatabase();
  THptDM hpt;
  if (!hpt.DataModuleCreate()) return 1;
  TData data;
  if (!data.OpenTables()) return 1;
  TSubmissionUtils utils;

  EngineFarm farm;
  TEmbeddedWB view;
  view.resize(1200, 900);
  view.show();
  TNuvaHtmlDocument document;
  TfrmEditorToolbox box;
  box.SetBrowser(&view);
  box.SetDocument(&document);
  QElapsedTimer clock;
  qint64 started = 0;
  qint64 loaded = -1;
  qint64 filled = -1;
  qint64 answered = -1;
  qint64 linkedAt = -1;
  qint64 cpuLoaded = 0;
  qint64 pageCpuLoaded = 0;
  qint64 pageCpuFilled = 0;
  qint64 linkCpu = 0;
  qint64 cpuFilled = 0;
  QList<qint64> processes;
  bool linked = false;
  view.OnDownloadComplete = [&] {
    loaded = clock.nsecsElapsed();
    cpuLoaded = processorTime(processes);
    pageCpuLoaded = processorTime(processes.mid(1));
  };
  view.OnDocumentComplete = [&](const QString&) {
    box.ResetForPage();
    document.SetDocument(view.Bridge());
    document.Analyse([&](bool) {
      answered = clock.nsecsElapsed();
      const qint64 cpu0 = threadTime();
      box.NewFromPage();
      linkCpu = threadTime() - cpu0;
      linkedAt = clock.nsecsElapsed();
      linked = true;
    });
  };
  // The tool window is ready when the page has taken every mark of its
  // links (asked after the page's own callback has returned).
  auto load = [&](const QByteArray& path) {
    loaded = filled = answered = linkedAt = -1;
    linked = false;
    processes = ownProcesses();
    clock.start();
    started = clock.nsecsElapsed();
    view.Navigate(farm.url(path));
    if (!waitFor([&] { return linked; })) return false;
    syncPage(view.Bridge());
    filled = clock.nsecsElapsed();
    cpuFilled = processorTime(processes);
    pageCpuFilled = processorTime(processes.mid(1));
    return true;
  };

  std::printf("Page load and tool window filled for a new engine (median of %d rounds)\n", rounds);
  std::printf("%7s %8s %7s %10s %15s %8s %10s %9s %9s %10s %10s %10s\n", "fields", "page KB", "linked",
              "load ms", "tool window ms", "ratio", "answer ms", "links ms", "marks ms", "cpu ms", "page cpu",
              "links cpu");
  QHash<int, double> fillOf;
  QHash<int, double> loadOf;
  for (int fields : sizes) {
    const QByteArray path = "/page" + QByteArray::number(fields) + ".html";
    const QByteArray html = page(fields);
    farm.on(path, EngineFarm::html(html));
    QList<double> loads;
    QList<double> fills;
    QList<double> answers;
    QList<double> linking;
    QList<double> marking;
    QList<double> cpu;
    QList<double> cpuLinks;
    QList<double> cpuPage;
    int fieldsLinked = 0;
    for (int r = 0; r < rounds + 1; ++r) {
      if (!load(path)) {
        std::fprintf(stderr, "page %s did not load\n", path.constData());
        return 1;
      }
      if (r == 0) continue;  // the first round warms the browser up
      loads << (loaded - started) / 1e6;
      fills << (filled - loaded) / 1e6;
      answers << (answered - loaded) / 1e6;
      linking << (linkedAt - answered) / 1e6;
      marking << (filled - linkedAt) / 1e6;
      cpu << (cpuFilled - cpuLoaded) / 1e6;
      cpuLinks << linkCpu / 1e6;
      cpuPage << (pageCpuFilled - pageCpuLoaded) / 1e6;
      fieldsLinked = 0;
      if (TNuvaHtmlForm* form = document.Forms(document.ActiveForm()))
        for (int i = 0; i < form->ElementCount(); ++i) fieldsLinked += form->Elements(i)->IsLinked();
    }
    std::printf("%7d %8d %7d %10.1f %15.1f %8.2f %10.1f %9.1f %9.1f %10.1f %10.1f %10.1f\n", fields,
                static_cast<int>(html.size() / 1000), fieldsLinked, median(loads), median(fills),
                median(fills) / median(loads), median(answers), median(linking), median(marking), median(cpu),
                median(cpuPage), median(cpuLinks));
    fillOf.insert(fields, median(fills));
    loadOf.insert(fields, median(loads));
  }
  for (int fields : {300, 500}) {
    if (!fillOf.contains(fields) || !fillOf.contains(10)) continue;
    const double bound = 1.5 * fillOf.value(10) + loadOf.value(fields);
    std::printf(
        "%d fields: tool window after %.1f ms (within 300 ms: %s; within 1.5 x %.1f ms + load %.1f ms = "
        "%.1f ms: %s)\n",
        fields, fillOf.value(fields), fillOf.value(fields) <= 300 ? "yes" : "no", fillOf.value(10),
        loadOf.value(fields), bound, fillOf.value(fields) <= bound ? "yes" : "no");
  }

  // FillForm on a form of 500 fields.
  farm.on("/fill500.html", EngineFarm::html(page(500)));
  QList<double> times;
  QList<double> applied;
  int batches = 0;
  int questions = 0;
  int filledFields = 0;
  for (int r = 0; r < rounds + 1; ++r) {
    if (!load("/fill500.html")) return 1;
    TPageBridge* bridge = view.Bridge();
    bridge->ResetCounters();
    QElapsedTimer t;
    t.start();
    box.FillForm();
    const double filling = t.nsecsElapsed() / 1e6;
    syncPage(bridge);
    if (r == 0) continue;
    times << filling;
    applied << t.nsecsElapsed() / 1e6;
    batches = bridge->BatchesSent();
    questions = bridge->RequestsSent() - 1;  // the question asked here
    filledFields = 0;
    if (TNuvaHtmlForm* form = document.Forms(document.ActiveForm()))
      for (int i = 0; i < form->ElementCount(); ++i) filledFields += form->Elements(i)->IsLinked();
  }
  std::printf("\nFillForm on a form of 500 fields (median of %d rounds)\n", rounds);
  std::printf(
      "fields linked and filled %d, filling %.1f ms, in the page after %.1f ms, script calls: %d "
      "batch(es), %d question(s)\n",
      filledFields, median(times), median(applied), batches, questions);
  return 0;
}
