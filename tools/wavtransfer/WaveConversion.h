#pragma once

#include <juce_core/juce_core.h>

// Copies of WAV files that the sample list's reader refuses (extensible or float samples, more
// than two channels) but JUCE's WAV reader decodes: one channel of integer PCM under format tag
// 1, at the same sample rate, which the reader takes. Only the command line makes such copies;
// the window reads files as they are.

enum class CopiedChannels
{
    first,   // the channel that the image packs of every file
    mix      // the mean of all channels
};

struct ConversionSettings
{
    // 24 keeps a 24-bit source whole and loses nothing that the image's 16-bit words could hold
    // of a float or 32-bit one; the image builder makes its words of a 24-bit copy as of any
    // other 24-bit file.
    int bitsPerSample = 24;
    CopiedChannels channels = CopiedChannels::first;
};

// The sizes the copy may have.
inline constexpr int convertedBitsChoices[] = { 16, 24 };

// Why no copy that the reader takes can be made of the file (JUCE's WAV reader does not decode
// it, or the copy would still be refused, as for a sample rate the module cannot play), in words
// that follow the file's name; empty when one can. Reads only the file's header.
juce::String findConversionProblem (const juce::File& source, const ConversionSettings& settings = {});

struct ConversionResult
{
    bool written = false;

    // Why no copy was written, in words that follow the source's name; empty when one was.
    juce::String problem;

    // What was written, for the user: "24-bit PCM, the first of 2 channels, 441 frames".
    juce::String description;
};

// Writes the copy to `target`, which must not exist: it is written beside it under a temporary
// name, read back by the sample list's reader and only then put in place, so that a copy cut
// short (a full disk) or one that the reader would not take never appears under the name.
ConversionResult convertWaveFile (const juce::File& source, const juce::File& target, const ConversionSettings& settings);

// The command that makes a copy of the file that the reader takes ("wavtransfer convert PATH -o
// FOLDER", the path quoted for a shell where it needs to be), or empty when convert could make
// none. For the messages that refuse such a file.
juce::String findConvertCommandFor (const juce::File& source);

// The reader's reason for refusing the file, followed, where convert can make a copy of it, by
// the command that does: "has 4 channels; the reader takes one or two; \"wavtransfer convert PATH
// -o FOLDER\" makes a copy that it takes".
juce::String describeRefusalWithRemedy (const juce::File& source, const juce::String& problem);
