#pragma once

#include "SampleFormat.h"
#include "WaveHeader.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// The result codes of SampleInfo::readWaveFile. Callers keep the entry whatever the code says.
namespace WaveReadResult
{
constexpr int read = 0;              // data and format recorded
constexpr int cannotOpen = 1;        // the file could not be opened
constexpr int tooManyChannels = 3;   // the format chunk declares more than two channels
constexpr int notUsable = 4;         // not a WAV file this reader can use
} // namespace WaveReadResult

// The longest sample the system can use: the module's wave area holds 12,976,128 words, of which
// every image spends 16 on silence (the silent first sample's 8 and this sample's own tail). A
// longer data chunk is measured but never decoded: no image could hold it, and decoding hundreds
// of megabytes would only spend memory on a refusal.
constexpr int longestUsableSampleFrames = 12976112;

// One listed WAV file: its name and path, its samples as signed 24-bit values (one array per
// channel, eight silent frames appended) and its format, recorded once the file has been read.
class SampleInfo final
{
public:
    // The silent frames behind a read file's own, which its frame count includes.
    static constexpr int appendedSilentFrames = 8;

    SampleInfo (juce::String name, juce::String path);

    // Reads the WAV file at `path` into this record, replacing any sample data it held, and
    // returns a WaveReadResult code. A file whose samples use a byte order the reader does not
    // know is the one failure the user is told about, through showUserMessage.
    int readWaveFile (const juce::String& path);

    // The same, from any stream; `path` is only named in the user's message.
    int readWaveData (juce::InputStream& source, const juce::String& path);

    // Reads only what describes the file: the same code, format and frame count as readWaveFile,
    // but no sample is decoded or kept, so a file of any size costs the reader a few kilobytes.
    int readWaveFormat (const juce::String& path);

    // Releases the channel arrays; the frame count stays as it is.
    void freeSampleData();

    // Records the format, with this record's name and path, unless one was recorded before.
    void setFormat (SampleFormat newFormat);

    // One channel of eight values (for the caller to fill), a frame count of 8, and a header that
    // describes 16-bit mono at 44100 Hz.
    void makeSilence();

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getPath() const noexcept { return path; }
    SampleFormat getFormat() const { return format; }
    bool isFormatSet() const noexcept { return formatSet; }
    int getFrameCount() const noexcept { return frameCount; }

    // Whether the file was read but its samples left undecoded, as more than
    // longestUsableSampleFrames: its frame count and format are recorded, its channels are not.
    bool isTooLongToDecode() const noexcept { return tooLongToDecode; }

    // Whether the last read was refused because memory ran out while its samples were decoded.
    bool ranOutOfMemory() const noexcept { return outOfMemory; }

    // Why the last read gave no sound, in words that follow the file's name ("does not exist",
    // "holds no samples: the chunk "smpl" at byte 36 declares 5000 bytes, but only 14 follow it"):
    // set when the file was refused, and when it was read but holds no whole frame, which makes
    // it a silent sample. Empty when its samples were read.
    const juce::String& getReadProblem() const noexcept { return readProblem; }
    const WaveHeader& getHeader() const noexcept { return header; }

    int getNumChannelArrays() const noexcept { return static_cast<int> (channelData.size()); }

    // The values of one channel, or nullptr when the record holds no such channel. Each array
    // holds getFrameCount() values after a successful read (eight more after an unsupported
    // format tag, as the frame count then leaves the silence out).
    const std::int32_t* getChannel (int index) const noexcept;
    std::int32_t* getChannel (int index) noexcept;

    const std::int32_t* getFirstChannel() const noexcept { return getChannel (0); }
    std::int32_t* getFirstChannel() noexcept { return getChannel (0); }

private:
    friend std::unique_ptr<SampleInfo> makeSilentSample (const juce::String& name, const juce::String& path);

    enum class Samples { decoded, leftOut };

    int readFile (const juce::String& path, Samples samples);
    int readStream (juce::InputStream& source, const juce::String& path, Samples samples);
    int readStructure (juce::InputStream& source, juce::int64 fileSize, const juce::String& path, Samples samples);
    void allocateChannels (int numChannels, int numValues);
    int refuseUnsupportedFormatTag (int numFrames, const juce::String& path, Samples samples);
    int refuse (int code, const juce::String& problem);
    bool decodeDataChunk (juce::InputStream& source, juce::int64 start, int numFrames);
    void recordFormat (int numFrames);

    WaveHeader header;
    // Zero-filled by calloc, whose fresh pages cost no writing, and throwing std::bad_alloc
    // when memory runs out (readWaveData turns that into a refused file that says so).
    std::vector<juce::HeapBlock<std::int32_t, true>> channelData;
    int frameCount = 0;
    bool tooLongToDecode = false;
    bool outOfMemory = false;
    juce::String readProblem;
    juce::String name;
    juce::String path;
    SampleFormat format;
    bool formatSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleInfo)
};

// A new record of eight zero frames, mono, 16 bits at 44100 Hz with the loop from 2 to 6, put in
// front of every wave image under the name "NULL". Its format is set directly, so it reads as
// not recorded.
std::unique_ptr<SampleInfo> makeSilentSample (const juce::String& name, const juce::String& path);
