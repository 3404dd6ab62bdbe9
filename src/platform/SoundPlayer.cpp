#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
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

// One sound on its way to the device: its samples, the sink that plays
// them and the guard against a device that stalls. It ends once (played,
// stalled or cut off) and tells its caller from the event loop, never from
// inside PlayWave or a signal of the sink.
class TWavePlayback final : public QObject {
 public:
  TWavePlayback(const TWaveData& wave, const QAudioDevice& device, const QAudioFormat& format,
                QObject* parent)
      : QObject(parent), m_samples(wave.samples), m_sink(device, format) {
    m_buffer.setBuffer(&m_samples);
    m_buffer.open(QIODevice::ReadOnly);
    connect(&m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
      if (m_started && (s == QAudio::IdleState || s == QAudio::StoppedState)) end();
    });
    // A device that stalls never holds the caller for long.
    m_guard.setSingleShot(true);
    m_guard.setInterval(static_cast<int>(wave.durationMs() + 2000));
    connect(&m_guard, &QTimer::timeout, this, [this] { end(); });
  }

  // False when the device refused the sound; nothing is told then.
  bool start(QObject* context, std::function<void()> done) {
    m_sink.start(&m_buffer);
    if (m_sink.error() != QAudio::NoError) return false;
    m_hasContext = context != nullptr;
    m_context = context;
    m_done = std::move(done);
    m_started = true;
    m_guard.start();
    // A sound so short that it went idle while it was started.
    if (m_sink.state() == QAudio::IdleState || m_sink.state() == QAudio::StoppedState) end();
    return true;
  }

  void end() {
    if (m_ended) return;
    m_ended = true;
    m_guard.stop();
    m_sink.stop();
    QMetaObject::invokeMethod(
        this, [this] { tell(); }, Qt::QueuedConnection);
  }

 private:
  void tell() {
    const std::function<void()> done = std::move(m_done);
    const bool heard = !m_hasContext || m_context;
    deleteLater();
    if (done && heard) done();
  }

  QByteArray m_samples;
  QBuffer m_buffer;
  QAudioSink m_sink;
  QTimer m_guard;
  QPointer<QObject> m_context;
  bool m_hasContext = false;
  std::function<void()> m_done;
  bool m_started = false;
  bool m_ended = false;
};

TAudioOutputPlayer::~TAudioOutputPlayer() {
  delete m_playing.data();
}

bool TAudioOutputPlayer::PlayWave(const QByteArray& file, QObject* context, std::function<void()> done) {
  TWaveData wave;
  if (!ParseWave(file, wave)) return false;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(wave.sampleRate);
  format.setChannelCount(wave.channels);
  format.setSampleFormat(sampleFormat(wave));
  if (!device.isFormatSupported(format)) return false;

  // The sound still playing is cut off; its caller hears that it ended.
  if (m_playing) m_playing->end();
  auto* playback = new TWavePlayback(wave, device, format, QCoreApplication::instance());
  if (!playback->start(context, std::move(done))) {
    delete playback;
    return false;
  }
  m_playing = playback;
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
