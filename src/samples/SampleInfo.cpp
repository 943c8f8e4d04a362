#include "SampleInfo.h"

#include "SampleDecoding.h"
#include "SamplePitch.h"
#include "WaveChunks.h"
#include "WaveFormatTag.h"
#include "common/RegularFile.h"
#include "common/UserMessage.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
// Every sample plays through once and then loops on silence appended behind its last frame.
constexpr int silentFrames = SampleInfo::appendedSilentFrames;
constexpr int loopStartInSilence = 2;
constexpr int loopEndInSilence = 6;

// The size of the blocks in which a data chunk is read and converted.
constexpr int blockBytes = 64 * 1024;

// Samples whose bits are not a multiple of 8 (12 or 20, say) are stored in the next whole number
// of bytes, left-justified, as libsndfile also reads them: a 12-bit file holds 16-bit words.
int bytesPerSampleOf (const WaveHeader& header)
{
    return (header.getBitsPerSample() + 7) / 8;
}

// The format fields the reader refuses, and why in words (empty when none is). No channels, and
// samples of fewer than 8 or more than 32 bits, would leave the decoding without a meaning; a
// sample rate of 0 or one beyond what a signed 32-bit number holds can neither be shown nor
// packed, and one whose pitch does not fit the wave table's 16-bit field (below 29 Hz, above
// about 74 MHz) would wrap to a pitch of the opposite sign: the sample would play at a wrong pitch.
std::pair<int, juce::String> checkFormatFields (const WaveHeader& header)
{
    if (header.getChannelCount() > 2)
        return { WaveReadResult::tooManyChannels, "has " + juce::String (header.getChannelCount())
                                                      + " channels; the reader takes one or two" };

    if (header.getChannelCount() == 0)
        return { WaveReadResult::notUsable, "declares no channels" };

    if (header.getBitsPerSample() < 8 || header.getBitsPerSample() > 32)
        return { WaveReadResult::notUsable, "has samples of " + juce::String (header.getBitsPerSample())
                                                + " bits; the reader takes 8 to 32" };

    if (header.getSampleRate() == 0 || header.getSampleRate() > (std::uint32_t) std::numeric_limits<std::int32_t>::max()
        || ! pitchFitsTable ((int) header.getSampleRate()))
        return { WaveReadResult::notUsable, "has a sample rate of " + juce::String (header.getSampleRate())
                                                + " Hz, whose pitch the module cannot play" };

    return { WaveReadResult::read, {} };
}

// The file's first four bytes name a RIFF variant that the reader does not take: say so rather
// than only that the file is not a usable one.
juce::String describeOtherRiffForm (juce::InputStream& source)
{
    char id[4] {};

    if (! readBytesAt (source, 0, id, 4))
        return {};

    const juce::String name (id, 4);

    if (name == "RIFX" || name == "RF64")
        return "is a " + name + " file, which the reader does not take (only RIFF WAVE)";

    return {};
}

// Why a file whose first bytes hold no RIFF WAVE structure with a format chunk was refused.
juce::String describeMissingStructure (const WaveHeader& header)
{
    if (! header.hasRiffId() || ! header.hasWaveFormType())
        return "is not a RIFF WAVE file";

    return "has no whole format chunk before a chunk of 2 GB or more or the end of the file";
}

// Why a file that could not be opened was not, as far as can be told from outside.
juce::String describeUnopenedFile (const juce::File& file)
{
    if (! file.exists())
        return "does not exist";

    if (file.isDirectory())
        return "is a folder";

    if (! RegularFile::exists (file))
        return "is not a regular file but a FIFO, a device or the like, which is never read";

    return "cannot be opened for reading";
}

bool hasKnownSampleByteOrder (const WaveHeader& header)
{
    if (header.getFormatTag() == WaveHeader::formatTagPcm || header.getFormatTag() == WaveHeader::formatTagBigEndianPcm)
        return true;

    // One-byte samples have no byte order, but their tag may still name another encoding (u-law,
    // A-law, float): read as PCM they would be noise. Only the extensible header, whose subformat
    // is PCM for one-byte samples in practice, is read as PCM besides the PCM tags.
    return bytesPerSampleOf (header) == 1 && header.getFormatTag() == WaveHeader::formatTagExtensible;
}

SampleByteOrder sampleByteOrderOf (const WaveHeader& header)
{
    return header.getFormatTag() == WaveHeader::formatTagBigEndianPcm ? SampleByteOrder::mostSignificantFirst
                                                                      : SampleByteOrder::leastSignificantFirst;
}

int framesIn (const WaveDataChunk& chunk, int bytesPerFrame)
{
    return static_cast<int> (chunk.bytesPresent / bytesPerFrame);
}
} // namespace

SampleInfo::SampleInfo (juce::String nameToUse, juce::String pathToUse)
    : name (std::move (nameToUse)),
      path (std::move (pathToUse))
{
}

int SampleInfo::readWaveFile (const juce::String& filePath)
{
    return readFile (filePath, Samples::decoded);
}

int SampleInfo::readWaveFormat (const juce::String& filePath)
{
    return readFile (filePath, Samples::leftOut);
}

int SampleInfo::readFile (const juce::String& filePath, Samples samples)
{
    freeSampleData();
    tooLongToDecode = false;
    outOfMemory = false;
    readProblem.clear();

    // A relative path is taken from the working directory instead of being asserted on. Only a
    // regular file is opened: a FIFO would block the program and a device would never end.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (filePath);
    const auto stream = RegularFile::openForReading (file);

    if (stream == nullptr)
        return refuse (WaveReadResult::cannotOpen, describeUnopenedFile (file));

    return readStream (*stream, filePath, samples);
}

int SampleInfo::readWaveData (juce::InputStream& source, const juce::String& filePath)
{
    return readStream (source, filePath, Samples::decoded);
}

int SampleInfo::readStream (juce::InputStream& source, const juce::String& filePath, Samples samples)
{
    freeSampleData();
    tooLongToDecode = false;
    outOfMemory = false;
    readProblem.clear();

    const auto fileSize = source.getTotalLength();

    if (fileSize == 0)
        return refuse (WaveReadResult::notUsable, "is empty");

    if (fileSize > maxWaveFileSize)
        return refuse (WaveReadResult::notUsable, "is 2 GB or larger, which the reader does not take");

    if (const auto otherForm = describeOtherRiffForm (source); otherForm.isNotEmpty())
        return refuse (WaveReadResult::notUsable, otherForm);

    if (fileSize <= WaveHeader::size)
        return refuse (WaveReadResult::notUsable, "holds " + juce::String (fileSize) + " bytes, too few for a WAV file");

    try
    {
        return readStructure (source, fileSize, filePath, samples);
    }
    catch (const std::bad_alloc&)
    {
        // A file near 2 GB of 8-bit samples needs four times its size in memory; a machine
        // without it gets a refused file instead of a crash.
        freeSampleData();
        outOfMemory = true;
        return refuse (WaveReadResult::notUsable, "memory ran out");
    }
}

int SampleInfo::readStructure (juce::InputStream& source, juce::int64 fileSize, const juce::String& filePath, Samples samples)
{
    const auto formatEnd = readFormatChunk (source, fileSize, header);

    if (! formatEnd)
        return refuse (WaveReadResult::notUsable, describeMissingStructure (header));

    if (const auto [code, problem] = checkFormatFields (header); code != WaveReadResult::read)
        return refuse (code, problem);

    // Every chunk is looked at, those before the format chunk too: a writer may put the audio
    // first, and stepping over it would leave eight silent frames in its place.
    const auto bytesPerFrame = header.getChannelCount() * bytesPerSampleOf (header);
    const auto chunks = findDataChunks (source, WaveHeader::chunkIdOffset, fileSize, bytesPerFrame);

    if (! chunks.sizesUsable)
        return refuse (WaveReadResult::notUsable, chunks.stoppedBecause);

    // Decoding meets an unknown byte order at the first data chunk that holds a whole frame; a
    // later data chunk would only have replaced what an earlier one gave, so only the last one
    // is decoded.
    if (chunks.firstWithFrames && ! hasKnownSampleByteOrder (header))
        return refuseUnsupportedFormatTag (framesIn (*chunks.firstWithFrames, bytesPerFrame), filePath, samples);

    const auto numFrames = chunks.last ? framesIn (*chunks.last, bytesPerFrame) : 0;
    tooLongToDecode = numFrames > longestUsableSampleFrames;

    if (tooLongToDecode)
        samples = Samples::leftOut;

    if (samples == Samples::decoded && ! decodeDataChunk (source, chunks.last ? chunks.last->start : 0, numFrames))
    {
        freeSampleData();
        return refuse (WaveReadResult::notUsable, "could not be read to the end of its data chunk");
    }

    // Read, but a silent sample: the user is told why wherever the file is shown or sent.
    if (numFrames == 0)
    {
        if (chunks.last)
            readProblem = "holds no samples: its data chunk holds no whole frame";
        else if (chunks.stoppedBecause.isNotEmpty())
            readProblem = "holds no samples: its chunks end before any data chunk, as " + chunks.stoppedBecause;
        else
            readProblem = "holds no samples: it has no data chunk";
    }

    recordFormat (numFrames);
    return WaveReadResult::read;
}

int SampleInfo::refuse (int code, const juce::String& problem)
{
    readProblem = problem;
    return code;
}

void SampleInfo::allocateChannels (int numChannels, int numValues)
{
    freeSampleData();

    for (int channel = 0; channel < numChannels; ++channel)
        channelData.emplace_back (static_cast<std::size_t> (numValues), true);
}

int SampleInfo::refuseUnsupportedFormatTag (int numFrames, const juce::String& filePath, Samples samples)
{
    if (samples == Samples::decoded)
        allocateChannels (header.getChannelCount(), numFrames + silentFrames);

    frameCount = numFrames;

    showUserMessage (UserMessageIcon::info,
                     TRANS ("Error Message"),
                     TRANS ("Invalid wave format. Please delete this file ") + filePath + TRANS ("."));

    return refuse (WaveReadResult::notUsable, "has format tag " + describeFormatTag (header.getFormatTag()) + " with "
                                                  + juce::String (header.getBitsPerSample())
                                                  + "-bit samples, which the reader does not take as integer PCM");
}

bool SampleInfo::decodeDataChunk (juce::InputStream& source, juce::int64 start, int numFrames)
{
    const int numChannels = header.getChannelCount();
    const int bytesPerSample = bytesPerSampleOf (header);
    const int bytesPerFrame = numChannels * bytesPerSample;

    allocateChannels (numChannels, numFrames + silentFrames);

    if (numFrames == 0)
        return true;

    // Read and converted a block at a time through one small buffer that stays in the cache,
    // rather than through a second copy of the whole chunk.
    const auto framesPerBlock = juce::jmin (numFrames, blockBytes / bytesPerFrame);
    juce::HeapBlock<std::uint8_t, true> block (static_cast<std::size_t> (framesPerBlock * bytesPerFrame));
    std::vector<std::int32_t*> destinations (static_cast<std::size_t> (numChannels));

    // Stepping by the frames taken keeps the index at or below numFrames, even near 2 GB.
    for (int firstFrame = 0, framesInBlock = 0; firstFrame < numFrames; firstFrame += framesInBlock)
    {
        framesInBlock = juce::jmin (framesPerBlock, numFrames - firstFrame);

        if (! readBytesAt (source, start + static_cast<juce::int64> (firstFrame) * bytesPerFrame, block.get(), framesInBlock * bytesPerFrame))
            return false;

        for (int channel = 0; channel < numChannels; ++channel)
            destinations[static_cast<std::size_t> (channel)] = channelData[static_cast<std::size_t> (channel)].get() + firstFrame;

        decodeInterleavedSamples (block.get(), framesInBlock, numChannels, bytesPerSample, sampleByteOrderOf (header), destinations.data());
    }

    return true;
}

void SampleInfo::recordFormat (int numFrames)
{
    frameCount = numFrames + silentFrames;

    SampleFormat recorded;
    recorded.sampleRate = static_cast<int> (header.getSampleRate());
    recorded.bitsPerSample = header.getBitsPerSample();
    recorded.loopStart = numFrames + loopStartInSilence;
    recorded.loopEnd = numFrames + loopEndInSilence;
    recorded.channels = header.getChannelCount();

    setFormat (std::move (recorded));
}

void SampleInfo::freeSampleData()
{
    channelData.clear();
    channelData.shrink_to_fit();
}

void SampleInfo::setFormat (SampleFormat newFormat)
{
    if (formatSet)
        return;

    format.sampleRate = newFormat.sampleRate;
    format.bitsPerSample = newFormat.bitsPerSample;
    format.loopStart = newFormat.loopStart;
    format.loopEnd = newFormat.loopEnd;
    format.channels = newFormat.channels;
    format.name = name;
    format.path = path;
    formatSet = true;
}

void SampleInfo::makeSilence()
{
    freeSampleData();
    allocateChannels (1, silentFrames);
    frameCount = silentFrames;

    header.setChannelCount (1);
    header.setSampleRate (44100);
    header.setByteRate (88200);
    header.setBlockAlign (2);
    header.setBitsPerSample (16);
}

const std::int32_t* SampleInfo::getChannel (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumChannelArrays()) ? channelData[static_cast<std::size_t> (index)].get()
                                                                    : nullptr;
}

std::int32_t* SampleInfo::getChannel (int index) noexcept
{
    return juce::isPositiveAndBelow (index, getNumChannelArrays()) ? channelData[static_cast<std::size_t> (index)].get()
                                                                    : nullptr;
}

std::unique_ptr<SampleInfo> makeSilentSample (const juce::String& name, const juce::String& path)
{
    auto silence = std::make_unique<SampleInfo> (name, path);
    silence->makeSilence();
    std::fill_n (silence->getFirstChannel(), silentFrames, 0);

    silence->format.name = name;
    silence->format.path = path;
    silence->format.sampleRate = 44100;
    silence->format.bitsPerSample = 16;
    silence->format.loopStart = loopStartInSilence;
    silence->format.loopEnd = loopEndInSilence;
    silence->format.channels = 1;

    return silence;
}
