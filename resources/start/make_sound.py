#!/usr/bin/env python3
"""Makes the completion sound "SOUND" of a submission run: a short two-note
chime, 22050 Hz, 16-bit mono PCM WAVE. Run it again to remake sound.wav."""
import math
import os
import struct
import wave

RATE = 22050
NOTES = [(0.00, 880.0), (0.16, 1318.5)]  # start in seconds, frequency in Hz
LENGTH = 0.70


def sample(t):
    value = 0.0
    for start, freq in NOTES:
        if t < start:
            continue
        d = t - start
        envelope = math.exp(-d * 7.0) * min(1.0, d / 0.005)
        value += envelope * (math.sin(2 * math.pi * freq * d) + 0.3 * math.sin(4 * math.pi * freq * d))
    return value * 0.35


def main():
    frames = bytearray()
    total = int(RATE * LENGTH)
    for i in range(total):
        v = sample(i / RATE)
        # A short fade at the end so that the sound stops without a click.
        fade = min(1.0, (total - i) / (RATE * 0.02))
        frames += struct.pack("<h", max(-32767, min(32767, int(v * fade * 32767))))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sound.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
