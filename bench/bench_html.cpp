// Throughput of the HTML tokenizer against libgumbo on the same bytes, of the
// form analyser end to end (parse, choose, build), and the growth of their
// cost on pathological input.
//
//   bench_html [--benchmark_min_time=0.2] [other Google Benchmark flags]
//
// Each page runs several times and the fastest run counts, so that a busy
// machine disturbs the comparison less. The pathological inputs are timed
// after the Google Benchmark runs, in alternating rounds.
//
// After the runs it prints MB/s per page, the tokenizer/gumbo ratio and the
// 1 MB / 100 KB time ratio of each pathological input, and exits with 1 when
// a goal is missed (tokenizer at least 3 times as fast as gumbo; 1 MB costs
// at most 12 times 100 KB).

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FieldLinkSource.h"
#include "HtmlParser.h"
#include "hpReg.h"

namespace {

struct Page {
  std::string name;
  QByteArray bytes;
};

std::vector<Page> loadFixtures() {
  std::vector<Page> pages;
  QDir dir(QStringLiteral(NUVA_FIXTURE_DIR));
  const auto files = dir.entryInfoList({"*.html"}, QDir::Files, QDir::Size | QDir::Reversed);
  for (const QFileInfo& fi : files) {
    QFile f(fi.filePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    pages.push_back({fi.completeBaseName().toStdString(), f.readAll()});
  }
  return pages;
}

// Pathological inputs of about the given size.
QByteArray pathological(const std::string& kind, qsizetype size) {
  QByteArray out;
  out.reserve(size + 64);
  if (kind == "nested-tags") {
    while (out.size() < size) out += "<div class=\"a\"><span id=x>";
  } else if (kind == "lt-without-gt") {
    out = QByteArray(size, '<');
  } else if (kind == "open-tags") {
    while (out.size() < size) out += "<a href=x ";
  } else if (kind == "comment") {
    out = "<p>x</p><!-- ";
    while (out.size() < size) out += "- -- x -- <b> ";
  } else if (kind == "script") {
    out = "<script>";
    while (out.size() < size) out += "if (a<b) { x = '</scrip'; } ";
  }
  return out;
}

// The tokenizer as its users hook it: tags with attributes, texts and blocks.
struct TokenizerRun {
  TTokHtmlParser parser;
  size_t tags = 0, texts = 0, blocks = 0, attrs = 0;
  TokenizerRun() {
    parser.OnTag = [this](TTokHtmlParser&, QStringView, const QStringList& a) {
      ++tags;
      attrs += a.size();
    };
    parser.OnText = [this](TTokHtmlParser&, QStringView) { ++texts; };
    parser.OnBlock = [this](TTokHtmlParser&, QStringView) { ++blocks; };
  }
  void run(const QByteArray& bytes) {
    parser.SetContentBytes(bytes);
    parser.Execute();
  }
};

void benchTokenizer(benchmark::State& state, const QByteArray* bytes) {
  TokenizerRun t;
  for (auto _ : state) {
    t.run(*bytes);
    benchmark::DoNotOptimize(t.tags);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes->size());
}

void benchGumbo(benchmark::State& state, const QByteArray* bytes) {
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, bytes->constData(), bytes->size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes->size());
}

// Links the usual field names of an add-URL form.
class Links : public TFieldLinkSource {
 public:
  QString FieldPlaceholder(const QString&, const QString& field) override {
    static const std::map<QString, QString> links = {
        {"url", "!URL!"},    {"titel", "!TITEL!"}, {"title", "!TITEL!"}, {"beschreibung", "!BES!"},
        {"kurz", "!BEM!"},   {"email", "!MAIL!"},  {"name", "!NAME!"},   {"keywords", "!KEYW!"},
        {"rubrik", "!KAT!"}, {"land", "!LAND!"},   {"sprache", "!SPR!"}, {"pass", "!PASS!"},
    };
    const auto it = links.find(field.toLower());
    return it == links.end() ? QString() : it->second;
  }
};

// The analyser end to end, as a channel uses it on a received page.
void benchAnalyser(benchmark::State& state, const QByteArray* bytes) {
  Links links;
  THtmlParser parser(&links);
  parser.BaseUrl = "http://www.example.test/anmelden/index.html";
  parser.EngineName = "Bench";
  size_t length = 0;
  for (auto _ : state) {
    parser.ParseForms(*bytes);
    length += parser.BuildSubmitString(parser.ChooseForm()).size();
  }
  benchmark::DoNotOptimize(length);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes->size());
}

// Collects the results by name while printing them as usual.
class Collector : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double seconds = 0;  // per iteration
    double bytesPerSecond = 0;
  };
  std::map<std::string, Result> results;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      Result res;
      res.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      const auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) res.bytesPerSecond = it->second.value;
      // With repetitions the fastest run counts: the others met a busy machine.
      const std::string name = r.run_name.function_name;
      const auto it2 = results.find(name);
      if (it2 == results.end() || res.seconds < it2->second.seconds) results[name] = res;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::vector<Page> pages = loadFixtures();
  if (pages.empty()) {
    std::fprintf(stderr, "no fixture pages in %s\n", NUVA_FIXTURE_DIR);
    return 2;
  }
  for (const Page& p : pages) {
    benchmark::RegisterBenchmark(("tokenizer/" + p.name).c_str(), benchTokenizer, &p.bytes)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark(("analyser/" + p.name).c_str(), benchAnalyser, &p.bytes)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark(("gumbo/" + p.name).c_str(), benchGumbo, &p.bytes)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3);
  }
  const std::vector<std::string> kinds = {"nested-tags", "lt-without-gt", "open-tags", "comment", "script"};
  std::map<std::string, QByteArray> patho;
  for (const std::string& k : kinds) {
    patho[k + "/100k"] = pathological(k, 100 * 1024);
    patho[k + "/1m"] = pathological(k, 1024 * 1024);
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto& res = collector.results;
  bool ok = true;
  int checks = 0;
  std::printf("\n%-22s %10s %15s %12s %8s %15s\n", "page", "bytes", "tokenizer MB/s", "gumbo MB/s", "ratio",
              "analyser MB/s");
  double tokSec = 0, gumSec = 0, anaSec = 0, total = 0;
  for (const Page& p : pages) {
    const auto t = res.find("tokenizer/" + p.name);
    const auto g = res.find("gumbo/" + p.name);
    const auto a = res.find("analyser/" + p.name);
    if (t == res.end() || g == res.end() || a == res.end()) continue;
    const double ratio = t->second.bytesPerSecond / g->second.bytesPerSecond;
    std::printf("%-22s %10lld %15.1f %12.1f %7.2fx %15.1f%s\n", p.name.c_str(),
                static_cast<long long>(p.bytes.size()), t->second.bytesPerSecond / 1e6,
                g->second.bytesPerSecond / 1e6, ratio, a->second.bytesPerSecond / 1e6,
                ratio < 3.0 ? "  tokenizer below 3x" : "");
    tokSec += t->second.seconds;
    gumSec += g->second.seconds;
    anaSec += a->second.seconds;
    total += p.bytes.size();
  }
  if (tokSec > 0 && gumSec > 0) {
    const double ratio = gumSec / tokSec;
    std::printf("%-22s %10.0f %15.1f %12.1f %7.2fx %15.1f  (goal: tokenizer at least 3x gumbo)\n",
                "all pages", total, total / tokSec / 1e6, total / gumSec / 1e6, ratio, total / anaSec / 1e6);
    if (ratio < 3.0) ok = false;
    ++checks;
  }
  // Growth on pathological input. The two sizes run in alternation, round by
  // round, and the median of the rounds' ratios counts: a busy machine then
  // slows both alike.
  std::printf("\n%-34s %12s %12s %8s  (goal: at most 12)\n", "pathological input", "100 KB us", "1 MB us",
              "ratio");
  TokenizerRun tokenizer;
  Links links;
  THtmlParser analyser(&links);
  analyser.BaseUrl = "http://www.example.test/anmelden/index.html";
  const std::vector<std::pair<std::string, std::function<void(const QByteArray&)>>> runners = {
      {"tokenizer", [&](const QByteArray& b) { tokenizer.run(b); }},
      {"analyser",
       [&](const QByteArray& b) {
         analyser.ParseForms(b);
         benchmark::DoNotOptimize(analyser.BuildSubmitString(analyser.ChooseForm()));
       }},
  };
  for (const auto& [who, run] : runners) {
    for (const std::string& k : kinds) {
      const QByteArray& small = patho[k + "/100k"];
      const QByteArray& big = patho[k + "/1m"];
      run(small);
      run(big);
      std::vector<double> ratios, smallTimes, bigTimes;
      for (int round = 0; round < 15; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) run(small);
        auto t1 = std::chrono::steady_clock::now();
        run(big);
        auto t2 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count() / 10;
        const double b = std::chrono::duration<double>(t2 - t1).count();
        smallTimes.push_back(s);
        bigTimes.push_back(b);
        ratios.push_back(b / s);
      }
      auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      const double ratio = median(ratios);
      std::printf("%-34s %12.1f %12.1f %8.2f%s\n", (who + ", " + k).c_str(), median(smallTimes) * 1e6,
                  median(bigTimes) * 1e6, ratio, ratio > 12.0 ? "  above 12" : "");
      if (ratio > 12.0) ok = false;
      ++checks;
    }
  }
  if (checks == 0)
    std::printf("\nno goal measured (filtered out?)\n");
  else
    std::printf("\n%s (%d checks)\n", ok ? "all goals met" : "GOAL MISSED", checks);
  return ok ? 0 : 1;
}
