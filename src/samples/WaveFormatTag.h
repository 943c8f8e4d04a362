#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// A format tag as the user reads it: its number in four hexadecimal digits and, for the tags
// that WAV files are met with, what it stands for ("0xFFFE (extensible)", "0x0007 (u-law)").
// A tag of no known encoding is its number alone.
juce::String describeFormatTag (std::uint16_t formatTag);
