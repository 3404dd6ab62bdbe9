// The editor's browser layer on large pages, measured side by side in one
// run:
//  - pages of 100 KB to 1 MB with 200 to 2,000 fields in 5 to 50 forms,
//    served from the engine farm on 127.0.0.1: the load itself (navigation
//    to load finished) beside the time from load finished to the form
//    model's mirror complete (the page's one answer read and built);
//  - AutoLinkFields on a form of 500 fields named as the shipped generic
//    field links name them: its time and the calls to the page's script it
//    makes (batches of writes and questions).
//
//   bench_editor [--rounds N]      (run with NUVA_BUILD_DIR set to the build)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "DataNuva.h"
#include "EmbeddedWB.h"
#include "EngineFarm.h"
#include "FrameEditorLink.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "PageBridge.h"
#include "TempProgramFolder.h"

namespace {

// Runs a nested event loop that polls the condition every millisecond, so navigation signals and
// page callbacks keep being delivered while it waits. The loop quits on the first true poll, or
// when the single shot fires after timeoutMs. The final result is evaluated again, so a timeout
// yields false.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  // Checking first means a condition that is already true returns at once without entering the
  // loop.
  if (!condition()) loop.exec();
  return condition();
}

// Twenty base names. page() appends the running field index, so every name is unique: field 23
// takes kNames[23 % 20] and becomes "keywords23".
const QList<QByteArray> kNames = {"url",       "title",    "description", "keywords",   "email",
                                  "firstname", "lastname", "company",     "street",     "zip",
                                  "city",      "country",  "phone",       "fax",        "language",
                                  "category",  "username", "password",    "salutation", "region"};

// A page of about `bytes` bytes with `fields` fields in `forms` forms.
QByteArray page(int bytes, int fields, int forms) {
  QByteArray html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Large</title></head><body>";
  int field = 0;
  for (int f = 0; f < forms; ++f) {
    html += "<form action=\"/add" + QByteArray::number(f) + ".cgi\" method=post><table>";
    // Spreads the fields evenly, with the remainder going to the first forms. For 500 fields in 12
    // forms, 500 / 12 = 41 and 500 % 12 = 8, so forms 0–7 get 42 fields and forms 8–11 get 41.
    const int count = fields / forms + (f < fields % forms ? 1 : 0);
    for (int i = 0; i < count; ++i, ++field) {
      const QByteArray name = kNames.at(field % kNames.size()) + QByteArray::number(field);
      html += "<tr><td>Feld " + QByteArray::number(field) + "</td><td>";
      // field % 7 picks the control: 0 is a textarea, 1 a select of 8 options, 2 a radio pair, and
      // 3–6 plain inputs.
      switch (field % 7) {
        case 0:
          html += "<textarea name=\"" + name + "\" rows=3>Text</textarea>";
          break;
        case 1: {
          html += "<select name=\"" + name + "\">";
          for (int o = 0; o < 8; ++o)
            html += "<option value=\"" + QByteArray::number(o) + "\">Option " + QByteArray::number(o) +
                    "</option>";
          html += "</select>";
          break;
        }
        case 2:
          // Both radios share one name, so the field count the form model reports may differ from
          // `fields`. The table prints the model's count.
          html += "<label>Ja <input type=radio name=\"" + name +
                  "\" value=j></label>"
                  "<label>Nein <input type=radio name=\"" +
                  name + "\" value=n></label>";
          break;
        default:
          html += "<input name=\"" + name + "\" maxlength=80 value=\"\">";
      }
      html += "</td></tr>";
    }
    html += "</table><input type=submit value=\"Eintragen\"></form>";
  }
  const QByteArray filler =
      "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p>";
  while (html.size() + filler.size() < bytes) html += filler;
  return html + "</body></html>";
}

// Takes a copy so sorting leaves the caller's list alone. An even count yields the upper of the
// two middle values, and an empty list yields 0.
double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char** argv) {
  // This attribute must be set before the QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  int rounds = 5;
  // Only "--rounds N" is read, and i + 1 < argc ensures N exists. A value that is not a number
  // gives toInt() 0, which std::max raises to 1.
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--rounds") rounds = std::max(1, QByteArray(argv[i + 1]).toInt());

  TempProgramFolder dir;
  dir.installDefaultDatabase();
  THptDM hpt;
  if (!hpt.DataModuleCreate()) return 1;
  TData data;
  if (!data.OpenTables()) return 1;

  EngineFarm farm;
  TEmbeddedWB view;
  view.resize(1200, 900);
  view.show();
  TNuvaHtmlDocument document;
  QElapsedTimer clock;
  qint64 started = 0;
  // -1 means the point has not been reached in the current load.
  qint64 loaded = -1;
  qint64 mirrored = -1;
  view.OnDownloadComplete = [&] { loaded = clock.nsecsElapsed(); };
  // Each completed document is bound to the view's bridge and analysed. The callback marks the
  // mirror as complete whatever its bool says.
  view.OnDocumentComplete = [&](const QString&) {
    document.SetDocument(view.Bridge());
    document.Analyse([&](bool) { mirrored = clock.nsecsElapsed(); });
  };
  auto load = [&](const QByteArray& path) {
    // Both marks are cleared before navigating, so values from the previous round cannot end the
    // wait early.
    loaded = mirrored = -1;
    clock.start();
    started = clock.nsecsElapsed();
    view.Navigate(farm.url(path));
    // The result is false if the mirror is not complete within waitFor's default 60 seconds.
    return waitFor([&] { return mirrored >= 0; });
  };

  std::printf("Page load and form model (median of %d rounds)\n", rounds);
  std::printf("%10s %7s %6s %12s %14s %8s\n", "page", "fields", "forms", "load ms", "mirror ms", "ratio");
  struct Size {
    int bytes, fields, forms;
  };
  for (const Size& s :
       {Size{100'000, 200, 5}, Size{250'000, 500, 12}, Size{500'000, 1000, 25}, Size{1'000'000, 2000, 50}}) {
    const QByteArray path = "/page" + QByteArray::number(s.fields) + ".html";
    const QByteArray html = page(s.bytes, s.fields, s.forms);
    farm.on(path, EngineFarm::html(html));
    QList<double> loads;
    QList<double> mirrors;
    int elements = 0;
    // Round 0 is discarded, so `rounds` measured rounds need rounds + 1 loads.
    for (int r = 0; r < rounds + 1; ++r) {
      if (!load(path)) {
        std::fprintf(stderr, "page %s did not load\n", path.constData());
        return 1;
      }
      if (r == 0) continue;  // the first round warms the browser up
      // Nanoseconds to milliseconds: 123,400,000 ns becomes 123.4 ms.
      loads << (loaded - started) / 1e6;
      mirrors << (mirrored - loaded) / 1e6;
      elements = 0;
      // Recounted from the form model every round. The printed value is the last round's count.
      for (int f = 0; f < document.FormCount(); ++f) elements += document.Forms(f)->ElementCount();
    }
    // Bytes become decimal KB, so 100,014 bytes prints as 100. The ratio divides the two medians;
    // it is not a median of per-round ratios.
    std::printf("%8d KB %7d %6d %12.1f %14.1f %8.2f\n", static_cast<int>(html.size() / 1000), elements,
                document.FormCount(), median(loads), median(mirrors), median(mirrors) / median(loads));
  }

  // AutoLinkFields on one form of 500 fields.
  QByteArray form =
      "<!DOCTYPE html><html><head><title>Add</title></head><body><form action=add.cgi method=post>";
  const QList<QByteArray> linked = {"url",      "title",   "description", "keywords", "email", "firstname",
                                    "lastname", "company", "street",      "zip",      "city",  "phone"};
  // 500 inputs cycle through 12 names without numbers. 500 = 41 × 12 + 8, so the first 8 names
  // appear 42 times and the rest 41 times.
  for (int i = 0; i < 500; ++i) form += "<input name=\"" + linked.at(i % linked.size()) + "\">";
  form += "<input type=submit value=Add></form></body></html>";
  farm.on("/form500.html", EngineFarm::html(form));
  // The link tab is set up once and then reused for every round's fresh load.
  TFrameTabEditorLink tab;
  tab.SetBrowser(&view);
  tab.SetDocument(&document);
  tab.LoadValueTree();
  tab.SetMachineName(QStringLiteral("Bench"));
  QList<double> times;
  QList<double> applied;
  int batches = 0;
  int questions = 0;
  int links = 0;
  for (int r = 0; r < rounds + 1; ++r) {
    if (!load("/form500.html")) return 1;
    TPageBridge* bridge = view.Bridge();
    // Counters are reset after the load, so only calls from LinkNewPage and the question below are
    // counted.
    bridge->ResetCounters();
    QElapsedTimer t;
    t.start();
    tab.LinkNewPage();
    // This is the time until LinkNewPage returns. `applied` adds the wait until the page has
    // answered.
    const double linking = t.nsecsElapsed() / 1e6;
    // The page has taken every write once it answers a question asked after them.
    bool answered = false;
    bridge->Request(bridge->Generation(), QStringLiteral("info"), {},
                    [&](const QJsonObject&) { answered = true; });
    // A timeout is not checked here, so the round is still recorded.
    waitFor([&] { return answered; });
    if (r == 0) continue;
    times << linking;
    applied << t.nsecsElapsed() / 1e6;
    batches = bridge->BatchesSent();
    // Subtracting 1 removes the "info" request sent just above.
    questions = bridge->RequestsSent() - 1;  // the question asked here
    links = 0;
    // Adds 1 for each element of form 0 that reports being linked.
    for (int i = 0; i < document.Forms(0)->ElementCount(); ++i)
      links += document.Forms(0)->Elements(i)->IsLinked();
  }
  std::printf("\nAutoLinkFields on a form of 500 fields (median of %d rounds)\n", rounds);
  std::printf(
      "fields linked %d, linking %.1f ms, in the page after %.1f ms, script calls: %d batch(es), %d "
      "question(s)\n",
      links, median(times), median(applied), batches, questions);
  return 0;
}
