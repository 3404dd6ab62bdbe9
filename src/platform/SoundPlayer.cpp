#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>

namespace {

quint32 le32(const char* p) {
  return qFromLittleEndian<quint32>(p);
}
quint16 le16(const char* p) {
  return qFromLittleEndian<quint16>(p);
}

QAudioFormat::SampleFormat sampleFormat(const TWaveData& w) {
  if (w.isFloat) return w.bitsPerSample == 32 ? QAudioFormat::Float : QAudioFormat::Unknown;
  switch (w.bitsPerSample) {
    case 8:
      return QAudioFormat::UInt8;
    case 16:
      return QAudioFormat::Int16;
    case 32:
      return QAudioFormat::Int32;
    default:
      return QAudioFormat::Unknown;
  }
}

}  // namespace

qint64 TWaveData::durationMs() const {
  const qint64 frameBytes = qint64(channels) * (bitsPerSample / 8);
  if (sampleRate <= 0 || frameBytes <= 0) return 0;
  return samples.size() / frameBytes * 1000 / sampleRate;
}

bool ParseWave(const QByteArray& file, TWaveData& wave) {
  wave = TWaveData{};
  const qint64 size = file.size();
  if (size < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return false;
  const char* d = file.constData();
  bool haveFormat = false;
  qint64 pos = 12;
  while (pos + 8 <= size) {
    const QByteArray id = file.mid(pos, 4);
    const qint64 length = le32(d + pos + 4);
    const qint64 body = pos + 8;
    if (length > size - body) return false;
    if (id == "fmt ") {
      if (length < 16) return false;
      const quint16 tag = le16(d + body);
      wave.channels = le16(d + body + 2);
      wave.sampleRate = static_cast<int>(le32(d + body + 4));
      wave.bitsPerSample = le16(d + body + 14);
      wave.isFloat = tag == 3;
      if (tag != 1 && tag != 3) return false;
      if (wave.channels < 1 || wave.channels > 8 || wave.sampleRate < 1000 || wave.sampleRate > 384000)
        return false;
      if (sampleFormat(wave) == QAudioFormat::Unknown) return false;
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return false;
      wave.samples = file.mid(body, length);
      return !wave.samples.isEmpty();
    }
    // Chunks are padded to an even length.
    pos = body + length + (length & 1);
  }
  return false;
}

bool TAudioOutputPlayer::PlayWave(const QByteArray& file) {
  TWaveData wave;
  if (!ParseWave(file, wave)) return false;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(wave.sampleRate);
  format.setChannelCount(wave.channels);
  format.setSampleFormat(sampleFormat(wave));
  if (!device.isFormatSupported(format)) return false;

  QBuffer buffer(&wave.samples);
  buffer.open(QIODevice::ReadOnly);
  QAudioSink sink(device, format);
  QEventLoop loop;
  bool done = false;
  QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State s) {
    if (s != QAudio::IdleState && s != QAudio::StoppedState) return;
    done = true;
    loop.quit();
  });
  // A device that stalls never holds the program for long.
  QTimer::singleShot(static_cast<int>(wave.durationMs() + 2000), &loop, &QEventLoop::quit);
  sink.start(&buffer);
  if (sink.error() != QAudio::NoError) return false;
  if (!done) loop.exec();
  sink.stop();
  return true;
}

namespace {
TSoundPlayer* g_player = nullptr;
}  // namespace

TSoundPlayer& SoundPlayer() {
  static TAudioOutputPlayer system;
  return g_player ? *g_player : system;
}

void SetSoundPlayer(TSoundPlayer* player) {
  g_player = player;
}
