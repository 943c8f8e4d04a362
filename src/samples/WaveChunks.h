#pragma once

#include "WaveHeader.h"

#include <juce_core/juce_core.h>

#include <optional>

// The chunk walk of the WAV reader: finding the format chunk and then the data chunks behind it.
// Every position is computed in 64 bits from sizes below 2 GB, and every step moves forward by at
// least a chunk header, so no input can make the walk leave the file or run forever.

// Files and chunk sizes of 2 GB or more are outside what the reader handles.
constexpr juce::int64 maxWaveFileSize = 0x7fffffff;
constexpr std::uint32_t maxChunkSize = 0x7fffffff;

constexpr int chunkHeaderSize = 8;

// Reads exactly `numBytes` at `position`; false when the source holds fewer.
bool readBytesAt (juce::InputStream& source, juce::int64 position, void* destination, int numBytes);

// Where the chunk after one whose body starts at `bodyStart` begins. Behind a chunk of odd size
// that is after its pad byte, unless the file was written without pad bytes: when the position
// without the pad byte looks more like a chunk start (a well-known identifier, or at least four
// printable characters, against less at the padded position), the walk goes on from there.
juce::int64 nextChunkStart (juce::InputStream& source, juce::int64 bodyStart, std::uint32_t size, juce::int64 fileSize);

// Reads the file's first bytes into `header` and, when they hold "RIFF" and "WAVE" but no "fmt "
// chunk at offset 12, walks the chunks (see nextChunkStart for odd sizes) until one is "fmt ".
// Returns the position of the chunk behind the format chunk, or nothing when the file has no
// RIFF/WAVE structure, no complete format chunk, or a chunk of 2 GB or more on the way.
std::optional<juce::int64> readFormatChunk (juce::InputStream& source, juce::int64 fileSize, WaveHeader& header);

// A data chunk's body: where it starts and how many of its declared bytes the file holds.
struct WaveDataChunk
{
    juce::int64 start = 0;
    juce::int64 bytesPresent = 0;
};

struct WaveDataChunks
{
    // False when a chunk declared 2 GB or more, which refuses the file.
    bool sizesUsable = true;

    // The first data chunk holding at least one whole frame: where decoding would first meet an
    // unsupported format tag.
    std::optional<WaveDataChunk> firstWithFrames;

    // The last data chunk: a later one replaces what an earlier one gave.
    std::optional<WaveDataChunk> last;

    // Why the walk stopped before it met the end of the file, in words for the user ("the chunk
    // "smpl" at byte 36 declares 5000 bytes, but only 14 follow it"); empty when it did not.
    juce::String stoppedBecause;
};

// Walks the chunk headers from `position` to the end of the file and notes the data chunks.
// Chunks of odd size are stepped over as nextChunkStart says. Every chunk but "data" is stepped
// over by the size it declares, whatever its kind and body; a size that cannot be right stops the
// walk and says so: one that runs past the end of the file, or one that ends where no chunk
// starts (no printable identifier, or too few bytes left for a chunk header). A data chunk that
// runs past the end gives the bytes that are there.
WaveDataChunks findDataChunks (juce::InputStream& source, juce::int64 position, juce::int64 fileSize, int bytesPerFrame);
