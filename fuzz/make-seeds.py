#!/usr/bin/env python3
"""Writes the seed files of the WAV reader's fuzzer into corpus/: small files of every layout the
reader knows and of the structures it must walk. Run it again after changing it; the outputs are
kept in the repository."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")


def chunk(chunk_id, body, declared=None, pad=True):
    size = len(body) if declared is None else declared
    data = chunk_id + struct.pack("<I", size) + body
    return data + (b"\0" if pad and len(body) % 2 else b"")


def fmt(tag=1, channels=1, rate=44100, bits=16, extension=b""):
    align = channels * (bits // 8)
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extension)


def riff(*chunks, form=b"WAVE"):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def samples(count, width):
    return bytes((i * 37 + 11) & 0xff for i in range(count * width))


seeds = {
    "pcm8-mono.wav": riff(fmt(bits=8), chunk(b"data", samples(9, 1))),
    "pcm16-mono.wav": riff(fmt(), chunk(b"data", samples(8, 2))),
    "pcm16-stereo.wav": riff(fmt(channels=2), chunk(b"data", samples(8, 4))),
    "pcm24-stereo.wav": riff(fmt(channels=2, bits=24, rate=192000), chunk(b"data", samples(6, 6))),
    "pcm32-mono.wav": riff(fmt(bits=32), chunk(b"data", samples(4, 4))),
    "bigendian24-mono.wav": riff(fmt(tag=0xFE02, bits=24), chunk(b"data", samples(5, 3))),
    "list-before-format.wav": riff(chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 4) + b"abc\0"),
                                   fmt(), chunk(b"data", samples(4, 2))),
    "short-junk-before-format.wav": riff(chunk(b"JUNK", b"\0" * 4), fmt(), chunk(b"data", samples(4, 2))),
    "odd-chunk-then-data.wav": riff(fmt(bits=8), chunk(b"fact", b"\1\2\3"), chunk(b"data", samples(5, 1)),
                                    chunk(b"data", samples(3, 1))),
    "extended-format.wav": riff(fmt(extension=b"\0\0"), chunk(b"data", samples(4, 2))),
    "extensible-tag.wav": riff(fmt(tag=0xFFFE, bits=24, extension=struct.pack("<HHI", 22, 24, 4) + b"\0" * 16),
                               chunk(b"data", samples(4, 3))),
    "float-tag.wav": riff(fmt(tag=3, bits=32), chunk(b"data", samples(4, 4))),
    "data-past-end.wav": riff(fmt(channels=2), chunk(b"data", samples(3, 4), declared=4000, pad=False)),
    "no-data.wav": riff(fmt(channels=2), chunk(b"LIST", b"INFO")),
    "three-channels.wav": riff(fmt(channels=3), chunk(b"data", samples(2, 6))),
}

os.makedirs(out, exist_ok=True)
for name, content in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(content)
