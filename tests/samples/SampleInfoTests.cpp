#include "ReadWave.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
const WaveFormatFields mono16 { 1, 1, 44100, 16, 0 };

std::vector<std::int64_t> ramp (int numValues)
{
    std::vector<std::int64_t> values;

    for (int i = 0; i < numValues; ++i)
        values.push_back (i * 7 - 3000);

    return values;
}

// A stream that serves `content` and reports `claimedLength` as its length, for sizes a test
// cannot or should not write to disk.
class ClaimingStream final : public juce::InputStream
{
public:
    ClaimingStream (Bytes contentToServe, juce::int64 claimedLength)
        : content (std::move (contentToServe)), length (claimedLength)
    {
    }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= static_cast<juce::int64> (content.size()); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto available = juce::jmax<juce::int64> (0, static_cast<juce::int64> (content.size()) - position);
        const auto count = static_cast<int> (juce::jmin<juce::int64> (available, maxBytes));

        if (count > 0)
            std::memcpy (destination, content.data() + position, static_cast<std::size_t> (count));

        position += count;
        return count;
    }

private:
    Bytes content;
    juce::int64 length;
    juce::int64 position = 0;
};
} // namespace

TEST (SampleInfoRead, ThousandFrameMonoFileGetsSilenceLoopPointsAndFormat)
{
    TemporaryFolder folder;
    const auto path = WavFileBuilder().format (mono16).data (littleEndianSamples (2, ramp (1000))).writeTo (folder / "kick.wav");

    SampleInfo sample ("kick.wav", path);
    ASSERT_EQ (sample.readWaveFile (path), WaveReadResult::read);

    std::vector<std::int32_t> expected;

    for (auto value : ramp (1000))
        expected.push_back (static_cast<std::int32_t> (value * 256));

    expected.resize (1008, 0);

    EXPECT_EQ (sample.getFrameCount(), 1008);
    EXPECT_EQ (channelValues (sample, 0, 1008), expected);

    const auto format = sample.getFormat();
    EXPECT_TRUE (sample.isFormatSet());
    EXPECT_EQ (format.sampleRate, 44100);
    EXPECT_EQ (format.bitsPerSample, 16);
    EXPECT_EQ (format.loopStart, 1002);
    EXPECT_EQ (format.loopEnd, 1006);
    EXPECT_EQ (format.channels, 1);
    EXPECT_EQ (format.name, "kick.wav");
    EXPECT_EQ (format.path, path);
}

TEST (SampleInfoRead, HighRateTwentyFourBitFormatIsRecordedAsItIs)
{
    SampleInfo sample ("hat.wav", "/waves/hat.wav");
    ASSERT_EQ (readWaveBytes (sample, waveFile ({ 1, 2, 192000, 24, 0 }, littleEndianSamples (3, { 1, 2 }))), WaveReadResult::read);

    EXPECT_EQ (sample.getFormat().sampleRate, 192000);
    EXPECT_EQ (sample.getFormat().bitsPerSample, 24);
    EXPECT_EQ (sample.getFormat().channels, 2);
}

TEST (SampleInfoRead, UnsupportedFormatTagShowsOneInfoMessageNamingThePath)
{
    UserMessageRecorder recorder;
    SampleInfo sample ("float.wav", "/waves/float.wav");

    EXPECT_EQ (readWaveBytes (sample, waveFile ({ 3, 1, 44100, 32, 0 }, Bytes (8, 0x40)), "/waves/float.wav"), WaveReadResult::notUsable);

    ASSERT_EQ (recorder.messages.size(), 1u);
    EXPECT_EQ (recorder.messages[0].icon, UserMessageIcon::info);
    EXPECT_EQ (recorder.messages[0].title, "Error Message");
    EXPECT_EQ (recorder.messages[0].text, "Invalid wave format. Please delete this file /waves/float.wav.");
}

TEST (SampleInfoRead, MissingFileOrFolderCannotBeOpenedAndShowsNothing)
{
    UserMessageRecorder recorder;
    TemporaryFolder folder;
    SampleInfo sample ("none.wav", {});

    EXPECT_EQ (sample.readWaveFile ((folder / "none.wav").getFullPathName()), WaveReadResult::cannotOpen);
    EXPECT_EQ (sample.readWaveFile (folder.get().getFullPathName()), WaveReadResult::cannotOpen);
    EXPECT_EQ (sample.readWaveFile ({}), WaveReadResult::cannotOpen);
    EXPECT_TRUE (recorder.messages.empty());
    EXPECT_FALSE (sample.isFormatSet());
}

TEST (SampleInfoRead, FailedReadDropsTheDataAndKeepsTheFrameCount)
{
    TemporaryFolder folder;
    const auto path = WavFileBuilder().format (mono16).data (littleEndianSamples (2, { 1, 2 })).writeTo (folder / "a.wav");
    SampleInfo sample ("a.wav", path);
    ASSERT_EQ (sample.readWaveFile (path), WaveReadResult::read);

    EXPECT_EQ (sample.readWaveFile ((folder / "gone.wav").getFullPathName()), WaveReadResult::cannotOpen);

    EXPECT_EQ (sample.getNumChannelArrays(), 0);
    EXPECT_EQ (sample.getFirstChannel(), nullptr);
    EXPECT_EQ (sample.getFrameCount(), 10);
}

TEST (SampleInfoRead, FormatIsRecordedOnceWhileTheDataFollowsTheLatestRead)
{
    SampleInfo sample ("a.wav", "/waves/a.wav");
    ASSERT_EQ (readWaveBytes (sample, waveFile (mono16, littleEndianSamples (2, { 1 }))), WaveReadResult::read);
    ASSERT_EQ (readWaveBytes (sample, waveFile ({ 1, 2, 48000, 24, 0 }, littleEndianSamples (3, { 5, 6, 7, 8 }))), WaveReadResult::read);

    EXPECT_EQ (sample.getFormat().sampleRate, 44100);
    EXPECT_EQ (sample.getFormat().channels, 1);
    EXPECT_EQ (sample.getFormat().loopStart, 3);
    EXPECT_EQ (sample.getNumChannelArrays(), 2);
    EXPECT_EQ (sample.getFrameCount(), 10);
    EXPECT_EQ (channelValues (sample, 1, 2), (std::vector<std::int32_t> { 6, 8 }));
}

TEST (SampleInfoRead, FileOf2GbOrMoreIsRefusedBeforeAnythingIsRead)
{
    const auto smallFile = waveFile (mono16, littleEndianSamples (2, { 1, 2, 3 }));

    for (const juce::int64 claimedLength : { juce::int64 (0x80000000), juce::int64 (0x100000000) })
    {
        ClaimingStream stream (smallFile, claimedLength);
        SampleInfo sample ("big.wav", "/waves/big.wav");

        EXPECT_EQ (sample.readWaveData (stream, "/waves/big.wav"), WaveReadResult::notUsable) << claimedLength;
        EXPECT_EQ (stream.getPosition(), 0) << claimedLength;
    }
}

TEST (SampleInfoRead, StreamHoldingLessThanItClaimsIsRefusedWithoutData)
{
    // The data chunk seems to reach the end of a 1000-byte file, but only six bytes arrive.
    auto file = WavFileBuilder().format (mono16).chunkDeclaring ("data", 956, littleEndianSamples (2, { 1, 2, 3 })).bytes();
    ClaimingStream stream (file, 1000);
    SampleInfo sample ("short.wav", "/waves/short.wav");

    EXPECT_EQ (sample.readWaveData (stream, "/waves/short.wav"), WaveReadResult::notUsable);
    EXPECT_EQ (sample.getNumChannelArrays(), 0);
    EXPECT_FALSE (sample.isFormatSet());
}

TEST (SampleInfoSilence, MakeSilenceGivesOneChannelOfEightValuesAndA16BitMonoHeader)
{
    SampleInfo sample ("a.wav", "/waves/a.wav");
    ASSERT_EQ (readWaveBytes (sample, waveFile ({ 1, 2, 48000, 24, 0 }, littleEndianSamples (3, { 5, 6 }))), WaveReadResult::read);

    sample.makeSilence();

    EXPECT_EQ (sample.getNumChannelArrays(), 1);
    EXPECT_EQ (sample.getFrameCount(), 8);
    EXPECT_EQ (sample.getHeader().getChannelCount(), 1);
    EXPECT_EQ (sample.getHeader().getSampleRate(), 44100u);
    EXPECT_EQ (sample.getHeader().getByteRate(), 88200u);
    EXPECT_EQ (sample.getHeader().getBlockAlign(), 2);
    EXPECT_EQ (sample.getHeader().getBitsPerSample(), 16);
    EXPECT_EQ (sample.getHeader().getFormatTag(), 1);
}

TEST (SampleInfoSilence, SilentSampleIsEightZeroFramesOfMono16BitLoopingFrom2To6)
{
    const auto silence = makeSilentSample ("NULL", {});

    EXPECT_EQ (silence->getName(), "NULL");
    EXPECT_EQ (silence->getFrameCount(), 8);
    ASSERT_EQ (silence->getNumChannelArrays(), 1);
    EXPECT_EQ (channelValues (*silence, 0, 8), std::vector<std::int32_t> (8, 0));

    const auto format = silence->getFormat();
    EXPECT_EQ (format.name, "NULL");
    EXPECT_EQ (format.path, "");
    EXPECT_EQ (format.sampleRate, 44100);
    EXPECT_EQ (format.bitsPerSample, 16);
    EXPECT_EQ (format.loopStart, 2);
    EXPECT_EQ (format.loopEnd, 6);
    EXPECT_EQ (format.channels, 1);

    // Set directly, so it does not count as recorded.
    EXPECT_FALSE (silence->isFormatSet());
}

TEST (SampleInfoConstruction, NewRecordHasTheCanonicalHeaderAndNoFormat)
{
    const SampleInfo sample ("a.wav", "/waves/a.wav");
    const auto* bytes = sample.getHeader().data();

    EXPECT_EQ (std::memcmp (bytes, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), 0);
    EXPECT_EQ (std::count (bytes + 22, bytes + WaveHeader::size, 0), WaveHeader::size - 22);
    EXPECT_EQ (sample.getFrameCount(), 0);
    EXPECT_EQ (sample.getFirstChannel(), nullptr);
    EXPECT_EQ (sample.getFormat().name, "");
    EXPECT_EQ (sample.getFormat().channels, 0);
}
