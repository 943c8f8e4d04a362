#!/usr/bin/env python3
"""Makes the example WAV files of this folder: a few seconds of synthesised sound each, in the
formats the program reads (8, 16 and 24 bits, mono and stereo). The files are kept in the
repository; run this only to remake them."""

import math
import struct
import wave
from pathlib import Path

HERE = Path(__file__).resolve().parent


def write(name, rate, bits, channels, seconds, voice):
    frames = int(rate * seconds)
    data = bytearray()
    full = (1 << (bits - 1)) - 1

    for i in range(frames):
        t = i / rate
        for channel in range(channels):
            value = max(-1.0, min(1.0, voice(t, channel)))
            if bits == 8:
                data += struct.pack("<B", int(128 + value * 127))
            elif bits == 16:
                data += struct.pack("<h", int(value * full))
            else:
                data += struct.pack("<i", int(value * full))[:3]

    with wave.open(str(HERE / name), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(bytes(data))


def bell(t, _):
    decay = math.exp(-2.5 * t)
    return 0.6 * decay * (math.sin(2 * math.pi * 440 * t) + 0.4 * math.sin(2 * math.pi * 1108 * t))


def pad(t, channel):
    detune = 1.0 + 0.003 * (1 if channel else -1)
    swell = min(1.0, t / 0.8) * min(1.0, (3.0 - t) / 0.8)
    return 0.3 * swell * sum(math.sin(2 * math.pi * f * detune * t) for f in (220, 277.2, 329.6))


def pluck(t, _):
    return 0.8 * math.exp(-6 * t) * (1 if math.sin(2 * math.pi * 196 * t) >= 0 else -1) * 0.5


write("bell.wav", 44100, 16, 1, 2.0, bell)
write("pad.wav", 48000, 24, 2, 3.0, pad)
write("pluck.wav", 22050, 8, 1, 1.0, pluck)
print("examples remade")
