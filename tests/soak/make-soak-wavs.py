#!/usr/bin/env python3
"""Writes the WAV files of one soak image: make-soak-wavs.py FOLDER IMAGE_BYTES SEED

Writes one to four WAV files of random content into FOLDER (which must exist), of mixed bit depths,
channel counts and rates, whose wave ROM image (`wavtransfer build`) is exactly IMAGE_BYTES long:
the 131,072-byte header, then two bytes for every frame of the first channel, each sample with
eight silent frames appended, the silent sample's eight frames first. The same SEED gives the same
files; another seed gives other bytes everywhere, so that a sector left over from an earlier image
never holds what the next image needs there."""

import random
import sys
import wave
from pathlib import Path

HEADER_BYTES = 131072
SILENT_SAMPLE_FRAMES = 8
APPENDED_SILENT_FRAMES = 8

# Names as users give them: accents, other scripts, blanks, a leading dash.
NAME_PATTERNS = ["-take {n} é.wav", "über pad {n}.wav", "日本語 {n}.wav", " blank lead {n}.wav", "kick {n}.wav"]


def frames_for(image_bytes, files):
    data_frames = (image_bytes - HEADER_BYTES) // 2 - SILENT_SAMPLE_FRAMES
    return data_frames - APPENDED_SILENT_FRAMES * files


def split(total, parts, rng):
    cuts = sorted(rng.sample(range(1, total), parts - 1)) if parts > 1 else []
    bounds = [0] + cuts + [total]
    return [bounds[i + 1] - bounds[i] for i in range(parts)]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make-soak-wavs.py FOLDER IMAGE_BYTES SEED")

    folder = Path(sys.argv[1])
    image_bytes = int(sys.argv[2])
    rng = random.Random(sys.argv[3])

    if image_bytes % 2 != 0 or frames_for(image_bytes, 1) < 1:
        sys.exit(f"make-soak-wavs.py: no image of {image_bytes} bytes can be built (even, and at least "
                 f"{HEADER_BYTES + 2 * (SILENT_SAMPLE_FRAMES + APPENDED_SILENT_FRAMES + 1)} bytes)")

    files = rng.randint(1, 4)
    while frames_for(image_bytes, files) < files:
        files -= 1

    for number, frames in enumerate(split(frames_for(image_bytes, files), files, rng), start=1):
        width = rng.choice([1, 2, 3])
        channels = rng.choice([1, 2])
        name = rng.choice(NAME_PATTERNS).format(n=number)
        with wave.open(str(folder / name), "wb") as out:
            out.setnchannels(channels)
            out.setsampwidth(width)
            out.setframerate(rng.choice([22050, 44100, 48000, 96000]))
            out.writeframes(rng.randbytes(frames * width * channels))


if __name__ == "__main__":
    main()
