#pragma once

// SoundPlayer: plays the program's WAVE sounds (such as the one at the end of
// a submission run) on the system's sound output, and stays silent where
// there is none.

#include <QByteArray>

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
  // Plays a WAVE file held in memory and returns when it has played (the
  // event loop runs meanwhile). False when nothing was played: no WAVE
  // file, or no sound device on this machine.
  virtual bool PlayWave(const QByteArray& file) = 0;
};

// The system's default sound output through Qt Multimedia; silent where
// the machine has none.
class TAudioOutputPlayer : public TSoundPlayer {
 public:
  bool PlayWave(const QByteArray& file) override;
};

// The player of the running program (the system's unless one was set).
TSoundPlayer& SoundPlayer();
// Tests put a player of their own in; nullptr restores the system's.
void SetSoundPlayer(TSoundPlayer* player);
