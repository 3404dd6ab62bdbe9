// The order of engine names in the report's lists. The German collator
// decides it; names of ASCII characters alone (most engines' names) are
// compared by a key of their own that orders them exactly as the collator
// does, at a fraction of its cost: on a run of 20,000 engines the
// collator's comparisons were most of a sort by name.
#include "ReportNameOrder.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

QCollator germanCollator() {
  QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// What the collator makes of each ASCII character: its step in the order
// (letter case aside, so "a" and "A" weigh the same), 0 for the control
// characters it passes over. ASCII characters neither join with their
// neighbours nor weigh as two, so the collator compares a name of them by
// these weights one after the other, as a text compares by its letters:
// the weights make a sort key.
struct AsciiWeights {
  std::array<char, 128> weight{};
  // False when the collator at hand does not order ASCII that way (seen by
  // the checks below): then it compares every name itself.
  bool usable = false;
};

AsciiWeights makeAsciiWeights() {
  AsciiWeights w;
  const QCollator collator = germanCollator();
  const QString a = QStringLiteral("a");
  std::vector<char16_t> chars;
  for (char16_t c = 0; c < 128; ++c)
    if (collator.compare(a + QChar(c), a) != 0) chars.push_back(c);
  if (chars.empty()) return w;
  auto one = [](char16_t c) { return QString(QChar(c)); };
  std::stable_sort(chars.begin(), chars.end(),
                   [&](char16_t x, char16_t y) { return collator.compare(one(x), one(y)) < 0; });
  // Neighbours in the order must differ in the character itself, not only
  // in an accent or the like, which the collator weighs after the rest of
  // the name: what follows them must not turn their order round.
  const QString lowest = one(chars.front());
  const QString highest = one(chars.back());
  int step = 1;
  w.weight[chars.front()] = char(step);
  for (size_t i = 1; i < chars.size(); ++i) {
    const QString before = one(chars[i - 1]);
    const QString now = one(chars[i]);
    if (collator.compare(before, now) != 0) {
      if (collator.compare(before + highest, now + lowest) >= 0 ||
          collator.compare(before + highest, now) >= 0)
        return w;
      ++step;
    }
    w.weight[chars[i]] = char(step);
  }
  w.usable = true;
  return w;
}

const AsciiWeights& asciiWeights() {
  static const AsciiWeights w = makeAsciiWeights();
  return w;
}

}  // namespace

QVector<int> GermanNameRanks(const QVector<QString>& names) {
  const qsizetype n = names.size();
  QVector<int> ranks(n);
  if (n == 0) return ranks;
  const AsciiWeights& w = asciiWeights();
  const QCollator collator = germanCollator();

  // The keys of the ASCII names, one after the other in one buffer.
  struct Entry {
    qsizetype name;
    qsizetype keyFrom;
    qsizetype keyLength;  // -1: not ASCII, the collator compares it
  };
  std::vector<Entry> entries(static_cast<size_t>(n));
  std::string keys;
  for (qsizetype i = 0; i < n; ++i) {
    Entry& e = entries[size_t(i)];
    e.name = i;
    e.keyFrom = qsizetype(keys.size());
    e.keyLength = -1;
    if (!w.usable) continue;
    const QString& name = names[i];
    bool ascii = true;
    for (const QChar c : name) {
      const char16_t u = c.unicode();
      if (u >= 128) {
        ascii = false;
        break;
      }
      if (w.weight[u]) keys.push_back(w.weight[u]);
    }
    if (ascii)
      e.keyLength = qsizetype(keys.size()) - e.keyFrom;
    else
      keys.resize(size_t(e.keyFrom));
  }
  auto compare = [&](const Entry& x, const Entry& y) -> int {
    if (x.keyLength >= 0 && y.keyLength >= 0) {
      const std::string_view kx(keys.data() + x.keyFrom, size_t(x.keyLength));
      const std::string_view ky(keys.data() + y.keyFrom, size_t(y.keyLength));
      return kx.compare(ky);
    }
    const QString& a = names[x.name];
    const QString& b = names[y.name];
    // The collator's comparison holds an empty text less than any other,
    // where its sort keys (and the keys above) let it equal a text of
    // ignorable characters only: there the sort keys decide.
    if (a.isEmpty() || b.isEmpty()) return collator.sortKey(a).compare(collator.sortKey(b));
    return collator.compare(a, b);
  };
  std::sort(entries.begin(), entries.end(),
            [&](const Entry& x, const Entry& y) { return compare(x, y) < 0; });
  int rank = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && compare(entries[i - 1], entries[i]) != 0) ++rank;
    ranks[entries[i].name] = rank;
  }
  return ranks;
}
