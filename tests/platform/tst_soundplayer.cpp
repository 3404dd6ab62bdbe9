// WAVE files read from memory, the system's player where the machine may
// have no sound, and the disk-space probe that tests replace.

#include <QtEndian>
#include <QtTest>

#include "DiskSpace.h"
#include "SoundPlayer.h"

namespace {

// Writes v as four little-endian bytes, the order RIFF uses for every number; le16 below does the
// same with two bytes.
QByteArray le32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian<quint32>(v, b.data());
  return b;
}
QByteArray le16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian<quint16>(v, b.data());
  return b;
}

// Each chunk is a four-byte id, the body size and the body, plus one zero pad byte when the size
// is odd. The size still counts only the body, so chunk("data", 9 bytes) is 18 bytes long.
QByteArray chunk(const QByteArray& id, const QByteArray& body) {
  QByteArray c = id + le32(static_cast<quint32>(body.size())) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

// align is the number of bytes per frame, and the byte rate is rate*align. For example, stereo
// 16-bit audio at 22050 Hz gives align 4 and a byte rate of 88200. Tag 1 is integer PCM and tag 3
// is IEEE float.
QByteArray format(quint16 tag, quint16 channels, quint32 rate, quint16 bits) {
  const quint16 align = static_cast<quint16>(channels * bits / 8);
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The RIFF size counts "WAVE" and all chunks, which is the file length minus the eight bytes of
// "RIFF" and the size.
QByteArray riff(const QByteArray& chunks) {
  return "RIFF" + le32(static_cast<quint32>(4 + chunks.size())) + "WAVE" + chunks;
}

}  // namespace

class TestSoundPlayer : public QObject {
  Q_OBJECT

 private slots:
  void parseWave_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("bytes");
    const QByteArray pcm16(44100, '\x01');
    QTest::newRow("16-bit mono") << riff(chunk("fmt ", format(1, 1, 22050, 16)) + chunk("data", pcm16))
                                 << true << 22050 << 16 << 44100;
    // "INFOabc" (7 bytes) and the 9 data bytes are both padded. The parser must skip the unknown
    // chunk and the padding, and still report 9 data bytes.
    QTest::newRow("8-bit stereo, odd data, a list chunk first")
        << riff(chunk("LIST", "INFOabc") + chunk("fmt ", format(1, 2, 8000, 8)) +
                chunk("data", QByteArray(9, 'x')))
        << true << 8000 << 8 << 9;
    QTest::newRow("32-bit float") << riff(chunk("fmt ", format(3, 1, 48000, 32)) +
                                          chunk("data", QByteArray(64, 0)))
                                  << true << 48000 << 32 << 64;
    QTest::newRow("compressed") << riff(chunk("fmt ", format(2, 1, 22050, 4)) +
                                        chunk("data", QByteArray(8, 0)))
                                << false << 0 << 0 << 0;
    QTest::newRow("24-bit") << riff(chunk("fmt ", format(1, 1, 22050, 24)) + chunk("data", QByteArray(9, 0)))
                            << false << 0 << 0 << 0;
    QTest::newRow("data before format")
        << riff(chunk("data", QByteArray(8, 0)) + chunk("fmt ", format(1, 1, 22050, 16))) << false << 0 << 0
        << 0;
    // After the chop, the data chunk claims 44100 bytes but fewer remain, so its size must be
    // checked against the bytes left.
    QByteArray cut = riff(chunk("fmt ", format(1, 1, 22050, 16)) + chunk("data", pcm16));
    cut.chop(100);
    QTest::newRow("cut file") << cut << false << 0 << 0 << 0;
    // A size near 2^32 with four bytes behind it must be refused rather than trusted.
    QTest::newRow("chunk claims 4 GB")
        << riff(chunk("fmt ", format(1, 1, 22050, 16)) + "data" + le32(0xFFFFFFF0u) + "abcd") << false << 0
        << 0 << 0;
    QTest::newRow("not a RIFF file") << QByteArray("<html>no sound</html>") << false << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0;
    // Zero channels make align 0, a frame size that no sound can be built on.
    QTest::newRow("no channels") << riff(chunk("fmt ", format(1, 0, 22050, 16)) + chunk("data", pcm16))
                                 << false << 0 << 0 << 0;
  }
  void parseWave() {
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, bytes);
    TWaveData w;
    QCOMPARE(ParseWave(file, w), ok);
    if (!ok) return;
    QCOMPARE(w.sampleRate, rate);
    QCOMPARE(w.bitsPerSample, bits);
    QCOMPARE(w.samples.size(), bytes);
  }

  void duration() {
    TWaveData w;
    QVERIFY(
        ParseWave(riff(chunk("fmt ", format(1, 2, 22050, 16)) + chunk("data", QByteArray(22050 * 4, 0))), w));
    QCOMPARE(w.durationMs(), 1000);
  }

  // The system's player returns: at once for what is no WAVE file, after the
  // sound where it plays, and at once without a device (a player that never
  // returned would hang the test).
  void systemPlayerReturns() {
    TAudioOutputPlayer player;
    QVERIFY(!player.PlayWave("not a sound"));
    // 8820 bytes of 16-bit mono are 4410 samples, a 200 ms tone. Whether it is heard depends on
    // the machine, so only the return is checked.
    const QByteArray tone =
        riff(chunk("fmt ", format(1, 1, 22050, 16)) + chunk("data", QByteArray(22050 * 2 / 5, 0)));
    player.PlayWave(tone);
  }

  // The system's player never runs the event loop inside PlayWave: what
  // the user does while the sound plays waits for PlayWave to return. Its
  // end comes from the event loop, and not to a receiver that has gone.
  void systemPlayerRunsNoNestedLoop() {
    TAudioOutputPlayer player;
    const QByteArray tone =
        riff(chunk("fmt ", format(1, 1, 22050, 16)) + chunk("data", QByteArray(22050 * 2 / 5, 0)));
    bool userEvent = false;
    // This timer is queued before PlayWave. A nested event loop inside PlayWave would run it, and
    // userEvent would already be true at the check below.
    QTimer::singleShot(0, this, [&] { userEvent = true; });
    int ends = 0;
    const bool plays = player.PlayWave(tone, this, [&] { ++ends; });
    QVERIFY(!userEvent);
    QCOMPARE(ends, 0);
    QTRY_VERIFY(userEvent);
    // The end callback is expected only when the sound actually played.
    if (plays) QTRY_COMPARE(ends, 1);
    auto* gone = new QObject;
    int endsOfGone = 0;
    // gone is deleted while its sound plays. The next sound cuts it off, and gone's callback must
    // never run.
    if (player.PlayWave(tone, gone, [&] { ++endsOfGone; })) {
      delete gone;
      // The next sound cuts the unheard one off and is heard.
      QVERIFY(player.PlayWave(tone, this, [&] { ++ends; }));
      QTRY_COMPARE(ends, 2);
    } else {
      delete gone;
    }
    QCOMPARE(endsOfGone, 0);
  }

  void programPlayer() {
    struct Counting : TSoundPlayer {
      // Counts every call and returns true, so the call through SoundPlayer() can be checked.
      bool PlayWave(const QByteArray&, QObject*, std::function<void()>) override { return ++plays > 0; }
      int plays = 0;
    } counting;
    SetSoundPlayer(&counting);
    QVERIFY(SoundPlayer().PlayWave({}));
    QCOMPARE(counting.plays, 1);
    SetSoundPlayer(nullptr);
    QVERIFY(&SoundPlayer() != static_cast<TSoundPlayer*>(&counting));
  }

  void diskSpaceProbe() {
    const TDiskSpaceInfo real = QueryDiskSpace(QDir::tempPath());
    QVERIFY(real.total > 0);
    QVERIFY(real.free <= real.total);
    // The probe answers {100, 7} for "/x" and an empty info for any other path. Setting an empty
    // function afterwards brings back the real query, so the total matches the first call again.
    SetDiskSpaceProbe([](const QString& path) {
      return path == "/x" ? TDiskSpaceInfo{100, 7} : TDiskSpaceInfo{};
    });
    QCOMPARE(QueryDiskSpace("/x").free, 7.0);
    QCOMPARE(QueryDiskSpace("/y").total, 0.0);
    SetDiskSpaceProbe({});
    QCOMPARE(QueryDiskSpace(QDir::tempPath()).total, real.total);
  }
};

QTEST_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"
