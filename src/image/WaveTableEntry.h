#pragma once

#include "samples/SamplePitch.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// One 48-byte entry of the image's table:
//
//   bytes  field              content
//    0-31  name               UTF-8, zero-filled; longer names cut to 27 bytes plus ".wav"
//   32-33  pitch              signed 16-bit, big-endian (the only big-endian field)
//   34-37  startAddress       word address: high half in 34-35, low half in 36-37, each LE
//   38-41  loopStartAddress   split like startAddress
//   42-45  loopEndAddress     split like startAddress
//   46-47  durationSeconds    frames / rate + 1, little-endian
struct WaveTableEntry
{
    static constexpr int nameOffset = 0;
    static constexpr int nameSize = 32;
    static constexpr int pitchOffset = 32;
    static constexpr int startAddressOffset = 34;
    static constexpr int loopStartAddressOffset = 38;
    static constexpr int loopEndAddressOffset = 42;
    static constexpr int durationOffset = 46;
    static constexpr int size = 48;

    std::array<std::uint8_t, size> bytes {};
};

// What one entry is made from.
struct WaveTableSource
{
    juce::String name;
    int sampleRate = 0;      // Hz, positive
    int frameCount = 0;      // values in the data area
    int loopStart = 0;       // frames from the sample's first frame
    int loopEnd = 0;
};

// A table address: the high half is WaveStart plus the word offset's high half (modulo 65,536),
// the low half the offset's low half.
std::uint32_t tableAddress (int waveStart, std::int64_t wordOffset) noexcept;

// The entry of a sample whose first value is the wordOffset-th word of the data area.
WaveTableEntry makeWaveTableEntry (const WaveTableSource& source, std::int64_t wordOffset, int waveStart);

// The entry's name field: at most 31 bytes whole, otherwise 27 bytes then ".wav" and a zero
// (the cut may fall inside a multi-byte character).
std::array<std::uint8_t, WaveTableEntry::nameSize> entryNameField (const juce::String& name);
