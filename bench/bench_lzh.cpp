// The predecessor's store container against zlib: stores of 1 to 40 MB of
// table text, packed by the test encoder, decoded by the wizard's LZHUF
// decoder; the same bytes deflated by zlib and inflated, side by side in one
// run. Prints the throughput of each (MB of unpacked data per second), their
// ratio, and the decoder's cost per MB against the smallest store.
#include <zlib.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "LzhContainer.h"
#include "LzhEncoder.h"

namespace {

// Text shaped like "Project.dat": many rows of similar fields with varying
// names, addresses, keywords and descriptions.
QByteArray storeText(qsizetype size) {
  static const char* words[] = {"Fahrrad", "Werkstatt", "Reisen", "Computer", "Software", "Beratung", "Hotel",
                                "Ferienwohnung", "Garten", "Musik", "Schule", "Sport", "Versand", "Handel",
                                "München", "Köln", "Hamburg", "Zubehör", "Angebote", "Service"};
  constexpr int kWords = sizeof(words) / sizeof(words[0]);
  QRandomGenerator rng(2024);
  QByteArray out = "@FIELDS\r\nprojectid:Integer\r\nproject:String:80\r\nurl:String:120\r\n"
                   "keywords:Memo\r\ndescription:Memo\r\n@DATA\r\n"
                   "\"projectid\",\"project\",\"url\",\"keywords\",\"description\"\r\n";
  out.reserve(size + 4096);
  for (int id = 1; out.size() < size; ++id) {
    auto word = [&] { return QByteArray(words[rng.bounded(kWords)]); };
    QByteArray row = "\"" + QByteArray::number(id) + "\",\"" + word() + " " + word() + " " +
                     QByteArray::number(rng.bounded(1000)) + "\",\"http://www." + word().toLower() +
                     QByteArray::number(rng.bounded(100000)) + ".de/\",\"";
    for (int k = 0; k < 8; ++k) row += (k ? ", " : "") + word();
    row += "\",\"";
    for (int k = 0; k < 14; ++k) row += (k ? " " : "") + word();
    row += ".\"\r\n";
    out += row;
  }
  out.truncate(size);
  return out;
}

template <typename F>
double bestSeconds(int rounds, F&& f) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
}

}  // namespace

int main() {
  std::printf("%8s %8s %8s %10s %12s %7s %16s %16s\n", "size MB", "lzh MB", "zlib MB", "lzh MB/s",
              "inflate MB/s", "ratio", "lzh s/MB", "inflate s/MB");
  double firstPerMb = 0;
  double firstZPerMb = 0;
  for (const int mb : {1, 5, 10, 20, 40}) {
    const QByteArray data = storeText(qsizetype(mb) * 1024 * 1024);
    const QByteArray container = LzhEncoder::container(data, {true, 16});
    uLongf zSize = compressBound(uLong(data.size()));
    std::vector<Bytef> z(zSize);
    compress2(z.data(), &zSize, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 6);

    const int rounds = mb <= 10 ? 5 : 3;
    QByteArray decoded;
    const double lzh = bestSeconds(rounds, [&] { decoded = Tagsmith::LzhUnpackContainer(container); });
    // Both sides allocate the unpacked bytes anew, as reading a store does.
    QByteArray inflated;
    const double zl = bestSeconds(rounds, [&] {
      inflated = QByteArray(data.size(), Qt::Uninitialized);
      uLongf n = uLongf(inflated.size());
      if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &n, z.data(), zSize) != Z_OK ||
          n != uLongf(data.size()))
        std::abort();
    });
    if (decoded != data || inflated != data) {
      std::fprintf(stderr, "decoded store differs at %d MB\n", mb);
      return 1;
    }
    const double mbs = double(data.size()) / (1024.0 * 1024.0);
    const double perMb = lzh / mbs;
    const double zPerMb = zl / mbs;
    if (firstPerMb == 0) firstPerMb = perMb;
    if (firstZPerMb == 0) firstZPerMb = zPerMb;
    std::printf("%8d %8.2f %8.2f %10.1f %12.1f %7.3f %9.5f (x%.2f) %9.5f (x%.2f)\n", mb,
                container.size() / 1048576.0, zSize / 1048576.0, mbs / lzh, mbs / zl, zl / lzh, perMb,
                perMb / firstPerMb, zPerMb, zPerMb / firstZPerMb);
    std::fflush(stdout);
  }
  std::printf("ratio: lzh throughput / inflate throughput (goal >= 0.2); (xN): cost per MB against the 1 MB store\n");
  return 0;
}
