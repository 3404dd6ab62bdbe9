#pragma once

// SoundPlayer: plays the program's WAVE sounds (such as the one at the end of
// a submission run) on the system's sound output, and stays silent where
// there is none.

#include <QByteArray>
#include <QPointer>
#include <functional>

class QObject;
class TWavePlayback;

// The sample data of a WAVE file (uncompressed PCM or 32-bit float).
struct TWaveData {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  bool isFloat = false;
  QByteArray samples;
  // Playing time in milliseconds.
  qint64 durationMs() const;
};

// Reads a WAVE file held in memory: the "fmt " and "data" chunks of a RIFF
// "WAVE" file. False for anything else (compressed formats, cut files,
// chunks that claim more bytes than there are).
bool ParseWave(const QByteArray& file, TWaveData& wave);

// Plays sounds of the program.
class TSoundPlayer {
 public:
  virtual ~TSoundPlayer() = default;
  // Starts a WAVE file held in memory and returns at once: no event loop
  // runs inside, so nothing the user does while the sound plays can reach
  // the caller before it has returned. True when the sound plays: `done`
  // then runs from the event loop once it has played (or was cut off by a
  // stalled device or the next sound), unless `context` was given and is
  // gone by then. False when nothing plays (no WAVE file, no sound device
  // on this machine); `done` is then never called.
  virtual bool PlayWave(const QByteArray& file, QObject* context = nullptr,
                        std::function<void()> done = {}) = 0;
};

// The system's default sound output through Qt Multimedia; silent where
// the machine has none. One sound at a time: a new one cuts off the one
// still playing.
class TAudioOutputPlayer : public TSoundPlayer {
 public:
  ~TAudioOutputPlayer() override;
  bool PlayWave(const QByteArray& file, QObject* context = nullptr, std::function<void()> done = {}) override;

 private:
  // The sound playing. A child of the application object: it goes with the
  // application even where the player (the program's static one) outlives it.
  QPointer<TWavePlayback> m_playing;
};

// The player of the running program (the system's unless one was set).
TSoundPlayer& SoundPlayer();
// Tests put a player of their own in; nullptr restores the system's.
void SetSoundPlayer(TSoundPlayer* player);
