/*
 * Checks the LZH container and the LZHUF model against the test encoder. It covers round trips
 * over many shapes of data, the adaptive tree's invariants across rebuilds, the completeness of
 * the position code, matches that reach into the blank prefill, and damaged or truncated
 * containers with their exact error texts. It also checks the CRC against its standard value.
 */
#include <QRandomGenerator>
#include <QtTest>

#include "ErrorOf.h"
#include "LzhContainer.h"
#include "LzhufModel.h"
#include "support/LzhEncoder.h"

using namespace Tagsmith;
using LzhEncoder::Code;

namespace {

// Seeded, so each run gets the same bytes.
QByteArray randomBytes(qsizetype n, quint32 seed) {
  QRandomGenerator rng(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (char& c : b) c = char(rng.bounded(256));
  return b;
}

// Text shaped like a store's table: many similar rows.
QByteArray tableLike(int rows) {
  QByteArray out = "@FIELDS\r\nprojectid:Integer\r\nproject:String:80\r\n@DATA\r\n\"projectid\",\"project\"\r\n";
  for (int i = 0; i < rows; ++i)
    out += "\"" + QByteArray::number(i) + "\",\"Projekt Nummer " + QByteArray::number(i * 7919 % 1000) +
           " für Müller & Söhne\"\r\n";
  return out;
}

// Checks the tree's invariants: frequencies ascending, every node's
// frequency the sum of its children's, parents and sons agreeing.
bool treeConsistent(const Lzhuf::Tree& t) {
  using namespace Lzhuf;
  // Frequencies must not fall from one index to the next.
  for (int i = 0; i + 1 < kTable; ++i)
    if (t.freq[i] > t.freq[i + 1]) return false;
  for (int n = 0; n < kTable; ++n) {
    const int s = t.son[n];
    // A son at or above kTable is a leaf with one parent link; otherwise the sons are s and s + 1,
    // both linked back, and n's frequency is their sum.
    if (s >= kTable) {
      if (t.parent[s] != n) return false;
    } else {
      if (t.parent[s] != n || t.parent[s + 1] != n) return false;
      if (t.freq[n] != t.freq[s] + t.freq[s + 1]) return false;
    }
  }
  return true;
}

}  // namespace

class TestLzhContainer : public QObject {
  Q_OBJECT
 private slots:
  void roundTrip_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("one byte") << QByteArray("x") << true;
    QTest::newRow("every byte value") << [] {
      QByteArray b;
      for (int i = 0; i < 256; ++i) b.append(char(i));
      return b;
    }() << true;
    QTest::newRow("blank prefix") << QByteArray(100, ' ') + "text after blanks" << true;
    QTest::newRow("long run") << QByteArray(20000, 'a') << true;
    QTest::newRow("table text") << tableLike(500) << true;
    // More than 0x8000 codes: the tree is rebuilt on the way, several times.
    QTest::newRow("random literals") << randomBytes(100000, 7) << false;
    QTest::newRow("random with matches") << randomBytes(50000, 8) + tableLike(300) << true;
    QTest::newRow("table literals") << tableLike(2000) << false;
    QTest::newRow("zero bytes") << QByteArray(5000, '\0') << true;
  }
  void roundTrip() {
    QFETCH(QByteArray, data);
    QFETCH(bool, matches);
    // Uses the same chain depth of 48 as the default, and switches matches on or off per row.
    const QByteArray container = LzhEncoder::container(data, {matches, 48});
    QCOMPARE(container.left(4), QByteArray("@LHC"));
    QCOMPARE(LzhUnpackContainer(container), data);
  }

  // The adaptive tree stays a valid Huffman tree across rebuilds.
  void treeRebuilds() {
    Lzhuf::Tree tree;
    QVERIFY(treeConsistent(tree));
    QRandomGenerator rng(3);
    int rebuilds = 0;
    for (int i = 0; i < 200000; ++i) {
      // A root frequency lower than before the update shows that the tree was rebuilt with smaller
      // counts.
      const uint32_t before = tree.freq[Lzhuf::kRoot];
      // Skewed symbols, as text gives them.
      const int symbol = rng.bounded(100) < 80 ? int(rng.bounded(20)) : int(rng.bounded(Lzhuf::kCodes));
      tree.update(symbol);
      if (tree.freq[Lzhuf::kRoot] < before) ++rebuilds;
      // Full consistency is checked only at sampled steps; the row number goes into the failure
      // message.
      if (i % 9973 == 0) QVERIFY2(treeConsistent(tree), qPrintable(QString::number(i)));
    }
    QVERIFY(treeConsistent(tree));
    QVERIFY(rebuilds >= 5);
    QVERIFY(tree.freq[Lzhuf::kRoot] <= Lzhuf::kMaxFreq);
  }

  // The position code is a complete prefix code, and its decoding table
  // agrees with it.
  void positionCode() {
    double kraft = 0;
    for (int i = 0; i < 64; ++i) {
      // A sum of 2^-length over the 64 codes equal to exactly 1 means the prefix code is complete.
      // Indexing the decode table with each left-aligned code must give back its index and length.
      kraft += 1.0 / (1 << Lzhuf::kPosLen[i]);
      QCOMPARE(int(Lzhuf::kPosDecode.upper[Lzhuf::kPosCode[i]]), i);
      QCOMPARE(int(Lzhuf::kPosDecode.length[Lzhuf::kPosCode[i]]), int(Lzhuf::kPosLen[i]));
    }
    QCOMPARE(kraft, 1.0);
  }

  // Matches that reach back before the first byte read blanks: the ring is
  // filled with blanks, all 4096 bytes of it.
  void matchesIntoThePrefill_data() {
    QTest::addColumn<QList<Code>>("codes");
    QTest::addColumn<QByteArray>("expected");
    // Match code for length n is 253 + n.
    QTest::newRow("first code a match") << QList<Code>{{253 + 10, 99}} << QByteArray(10, ' ');
    // Position 4095 is distance 4096, the whole ring back.
    QTest::newRow("farthest distance") << QList<Code>{{253 + 60, 4095}} << QByteArray(60, ' ');
    // After 'a', distance 4091 starts in the prefill, and all five copied bytes are blanks.
    QTest::newRow("behind the write position") << QList<Code>{{'a', -1}, {253 + 5, 4090}} << QByteArray("a     ");
    QTest::newRow("prefill then own bytes")
        << QList<Code>{{'a', -1}, {'b', -1}, {253 + 7, 3}} << QByteArray("ab  ab  a");
    // Distance 1 repeats x eight times, because each copied byte becomes the source of the next.
    QTest::newRow("overlapping copy") << QList<Code>{{'x', -1}, {253 + 8, 0}} << QByteArray("xxxxxxxxx");
  }
  void matchesIntoThePrefill() {
    QFETCH(QList<Code>, codes);
    QFETCH(QByteArray, expected);
    const QByteArray packed = LzhEncoder::encodeCodes(codes);
    QCOMPARE(LzhufDecode(packed, quint32(expected.size())), expected);
    const QByteArray container = LzhEncoder::containerWith(packed, quint32(expected.size()), LzhCrc32(expected));
    QCOMPARE(LzhUnpackContainer(container), expected);
  }

  // Our encoder's first code for a page that starts with blanks is a match
  // into the prefill.
  void encoderUsesThePrefill() {
    const QByteArray data = QByteArray(40, ' ') + "<html>";
    const QByteArray packed = LzhEncoder::encode(data);
    // Forty blanks go as one match code into the prefill plus six literals, which fits in fewer
    // than ten bytes.
    QVERIFY(packed.size() < 10);
    QCOMPARE(LzhufDecode(packed, quint32(data.size())), data);
  }

  void damaged_data() {
    const QByteArray data = tableLike(50);
    const QByteArray good = LzhEncoder::container(data);
    const quint32 size = quint32(data.size());
    const quint32 crc = LzhCrc32(data);
    // Drops the 12-byte header and keeps only the packed data.
    const QByteArray packed = good.mid(12);
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << QByteArray() << "Not LZH Compressed !";
    QTest::newRow("plain text") << data << "Not LZH Compressed !";
    // The magic is compared case by case, so "@lhc" is rejected.
    QTest::newRow("magic in other case") << "@lhc" + good.mid(4) << "Not LZH Compressed !";
    QTest::newRow("magic cut") << QByteArray("@LH") << "Not LZH Compressed !";
    // The magic is there but the header is cut short, which counts as a size mismatch.
    QTest::newRow("header cut") << good.left(9) << "Decompression Error: Size Mismatch !";
    QTest::newRow("no packed data") << good.left(12) << "Decompression Error: Size Mismatch !";
    QTest::newRow("data cut in half") << good.left(12 + packed.size() / 2) << "Decompression Error: Size Mismatch !";
    QTest::newRow("last byte missing") << good.chopped(1) << "Decompression Error: Size Mismatch !";
    QTest::newRow("size too large") << LzhEncoder::containerWith(packed, size + 1, crc)
                                    << "Decompression Error: Size Mismatch !";
    QTest::newRow("size absurd") << LzhEncoder::containerWith(packed, 0xFFFFFFFFu, crc)
                                 << "Decompression Error: Size Mismatch !";
    // A size one byte short decodes cleanly but yields the wrong bytes, so the CRC rejects it.
    QTest::newRow("size too small") << LzhEncoder::containerWith(packed, size - 1, crc) << "CRC Decompression Error !";
    QTest::newRow("crc wrong") << LzhEncoder::containerWith(packed, size, crc ^ 1) << "CRC Decompression Error !";
    QByteArray flipped = good;
    // Byte 40 lies inside the packed data; the flipped bit gives one of the two errors, depending
    // on where decoding goes wrong.
    flipped[40] = char(flipped[40] ^ 0x10);
    QTest::newRow("bit flipped") << flipped << "";
    // An empty payload with size 0 still checks its CRC, and the CRC of no bytes is 0, not 1.
    QTest::newRow("empty payload, bad crc") << LzhEncoder::containerWith({}, 0, 1) << "CRC Decompression Error !";
  }
  void damaged() {
    QFETCH(QByteArray, container);
    QFETCH(QString, message);
    const QString error = errorOf([&] { LzhUnpackContainer(container); });
    // An empty message accepts either error, since the bit flip may fail at either check.
    if (message.isEmpty())  // either way, never accepted
      QVERIFY2(error == LzhTexts::CrcError || error == LzhTexts::SizeMismatch, qPrintable(error));
    else
      QCOMPARE(error, message);
  }

  // Whatever the cut, a truncated container never unpacks and never reads
  // past its end.
  void everyTruncation() {
    const QByteArray data = tableLike(20) + randomBytes(300, 5);
    const QByteArray good = LzhEncoder::container(data);
    QCOMPARE(LzhUnpackContainer(good), data);
    // Every cut from the end of the header up to one byte short must give a size mismatch.
    for (qsizetype n = 12; n < good.size(); ++n)
      QCOMPARE(errorOf([&] { LzhUnpackContainer(QByteArrayView(good).first(n)); }),
               QString::fromLatin1(LzhTexts::SizeMismatch));
  }

  void emptyPayload() {
    const QByteArray c = LzhEncoder::container({});
    // A container for no data is its 12-byte header alone.
    QCOMPARE(c.size(), 12);
    QCOMPARE(LzhUnpackContainer(c), QByteArray());
  }

  void crcIsZlibs() {
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    QCOMPARE(LzhCrc32("123456789"), 0xCBF43926u);
    QCOMPARE(LzhCrc32({}), 0u);
  }
};

QTEST_GUILESS_MAIN(TestLzhContainer)
#include "tst_lzhcontainer.moc"
