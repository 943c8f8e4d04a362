#include "common/PositionedInputStream.h"
#include "image/WaveRomImage.h"
#include "samples/SampleInfo.h"
#include "support/TemporaryFolder.h"
#include "support/WavFileBuilder.h"
#include "support/WaveRomImageFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Network and FUSE file systems (a 9p share, say) hand out fewer bytes than asked while the file
// holds more. Every reader must go on until it has its bytes or the file ends, or an image on a
// share is "too short" and a WAV file on it is not a WAV file.

namespace
{
// A file's bytes as such a share hands them out: at most `piece` bytes a request, and an error
// for any request from `failsAt` on (when it is not negative), as when the share goes away.
struct Share
{
    Bytes content;
    int piece = 1;
    juce::int64 failsAt = -1;

    juce::int64 size() const { return (juce::int64) content.size(); }

    int handOut (void* destination, int maxBytes, juce::int64 offset) const
    {
        if (failsAt >= 0 && offset >= failsAt)
            return -1;

        const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmin (maxBytes, piece), size() - offset);

        if (count > 0)
            std::memcpy (destination, content.data() + offset, (size_t) count);

        return count;
    }
};

// A file on the share as RegularFile opens it: only the platform's readAt is the share's.
class FileOnAShare final : public PositionedInputStream
{
public:
    explicit FileOnAShare (Share shareToUse) : PositionedInputStream (shareToUse.size()), share (std::move (shareToUse)) {}

protected:
    int readAt (void* destination, int maxBytes, juce::int64 offset) override { return share.handOut (destination, maxBytes, offset); }

private:
    Share share;
};

// Any other stream that hands out pieces: the WAV reader takes any stream, not only ours.
class StreamInPieces final : public juce::InputStream
{
public:
    explicit StreamInPieces (Share shareToUse) : share (std::move (shareToUse)) {}

    juce::int64 getTotalLength() override { return share.size(); }
    bool isExhausted() override { return position >= share.size(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, share.size(), newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto got = juce::jmax (0, share.handOut (destination, maxBytes, position));
        position += got;
        return got;
    }

private:
    Share share;
    juce::int64 position = 0;
};

Bytes numbered (int count)
{
    Bytes bytes ((size_t) count);

    for (int i = 0; i < count; ++i)
        bytes[(size_t) i] = (std::uint8_t) (i * 37 + 1);

    return bytes;
}

Bytes contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block));
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

struct ReadCase
{
    const char* name;
    int fileBytes;
    int piece;
    juce::int64 failsAt;
    int askedEachTime;
    std::vector<int> counts;  // what each read in turn returns
};

void PrintTo (const ReadCase& readCase, std::ostream* out) { *out << readCase.name; }

class PositionedRead : public testing::TestWithParam<ReadCase> {};
} // namespace

TEST_P (PositionedRead, GoesOnUntilItHasTheBytesOrTheFileEnds)
{
    const auto& readCase = GetParam();
    const auto content = numbered (readCase.fileBytes);
    FileOnAShare file ({ content, readCase.piece, readCase.failsAt });

    Bytes gathered;

    for (const auto expected : readCase.counts)
    {
        // Canary bytes behind the bytes asked for: a read must not write past them.
        constexpr int canaryBytes = 8;
        Bytes buffer ((size_t) (readCase.askedEachTime + canaryBytes), 0xee);
        const auto got = file.read (buffer.data(), readCase.askedEachTime);

        ASSERT_EQ (got, expected) << "read " << gathered.size() << " bytes before";
        EXPECT_EQ (Bytes (buffer.end() - canaryBytes, buffer.end()), Bytes (canaryBytes, 0xee));
        gathered.insert (gathered.end(), buffer.begin(), buffer.begin() + juce::jmax (0, got));
        EXPECT_EQ (file.getPosition(), (juce::int64) gathered.size());
    }

    EXPECT_EQ (gathered, Bytes (content.begin(), content.begin() + (std::ptrdiff_t) gathered.size()));
}

INSTANTIATE_TEST_SUITE_P (Shares, PositionedRead, testing::Values (
    ReadCase { "OneByteAPiece_EachReadGetsAllItAsks", 10, 1, -1, 4, { 4, 4, 2, 0 } },
    ReadCase { "PiecesThatDoNotDivideTheRead_EachReadGetsNoMoreThanItAsks", 10, 3, -1, 4, { 4, 4, 2, 0 } },
    ReadCase { "ShortPiecesThenTheEnd_TheReadGetsTheWholeRest", 10, 3, -1, 64, { 10, 0 } },
    ReadCase { "ErrorPartWay_EndsTheReadWithTheBytesBeforeIt", 10, 3, 6, 64, { 6, 0 } },
    // Never a negative count: JUCE's skipNextBytes would take -1 for one more byte to skip.
    ReadCase { "ErrorAtOnce_GivesNothing", 10, 3, 0, 64, { 0, 0 } }),
    [] (const testing::TestParamInfo<ReadCase>& readCase) { return std::string (readCase.param.name); });

// The readers that parse what they read, on shares that hand out a byte at a time, or seven bytes,
// which cut every header and field at another place.
class ReadsInPieces : public testing::TestWithParam<int>
{
protected:
    TemporaryFolder folder;
};

INSTANTIATE_TEST_SUITE_P (Pieces, ReadsInPieces, testing::Values (1, 7),
                          [] (const testing::TestParamInfo<int>& piece) { return std::to_string (piece.param) + "Bytes"; });

TEST_P (ReadsInPieces, Image_IsInspectedWholeAsFromMemory)
{
    const auto file = folder / "job.rom";
    ASSERT_TRUE (writeWaveRomImage (file, 149070, 3));
    const auto content = contentOf (file);
    const auto fromMemory = inspectWaveRomImage (content.data(), content.size(), (std::int64_t) content.size());
    ASSERT_TRUE (fromMemory.valid) << fromMemory.problem;

    FileOnAShare onAShare ({ content, GetParam() });
    const auto inspected = inspectWaveRomStream (onAShare);

    EXPECT_TRUE (inspected.valid) << inspected.problem;
    EXPECT_EQ (inspected.fileSize, 149070);
    EXPECT_EQ (inspected.entryCount, fromMemory.entryCount);
    EXPECT_EQ (inspected.computedChecksum, fromMemory.computedChecksum);
    ASSERT_EQ (inspected.entries.size(), fromMemory.entries.size());
    EXPECT_EQ (inspected.entries.back().name, fromMemory.entries.back().name);
    EXPECT_EQ (inspected.entries.back().loopEndAddress, fromMemory.entries.back().loopEndAddress);
}

// A chunk before the format chunk and one of odd size between it and the data make the reader
// walk, step over a pad byte and seek: every read it makes comes in pieces.
TEST_P (ReadsInPieces, WaveFile_IsReadWholeWithEverySample)
{
    const std::vector<std::int64_t> values { 1000, -1000, 32767, -32768, 12345, -2, 0, 77 };
    const auto bytes = WavFileBuilder()
                           .chunk ("LIST", Bytes (30, 'x'))
                           .format ({ 1, 1, 44100, 16, 0 })
                           .chunk ("note", Bytes (5, 'n'))
                           .data (littleEndianSamples (2, values))
                           .bytes();

    SampleInfo fromMemory ("kick.wav", "/share/kick.wav");
    juce::MemoryInputStream inMemory (bytes.data(), bytes.size(), false);
    ASSERT_EQ (fromMemory.readWaveData (inMemory, "/share/kick.wav"), WaveReadResult::read);

    SampleInfo sample ("kick.wav", "/share/kick.wav");
    StreamInPieces inPieces ({ bytes, GetParam() });

    ASSERT_EQ (sample.readWaveData (inPieces, "/share/kick.wav"), WaveReadResult::read);
    EXPECT_EQ (sample.getFormat().sampleRate, 44100);
    EXPECT_EQ (sample.getFormat().loopEnd, fromMemory.getFormat().loopEnd);
    ASSERT_EQ (sample.getFrameCount(), fromMemory.getFrameCount());
    ASSERT_GE (sample.getFrameCount(), (int) values.size());

    // The reader keeps 24-bit values: 16-bit ones are 256 times as large.
    std::vector<std::int32_t> expected;

    for (const auto value : values)
        expected.push_back ((std::int32_t) value * 256);

    const auto* first = sample.getFirstChannel();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (std::vector<std::int32_t> (first, first + values.size()), expected);
    EXPECT_EQ (std::vector<std::int32_t> (first, first + sample.getFrameCount()),
               std::vector<std::int32_t> (fromMemory.getFirstChannel(), fromMemory.getFirstChannel() + fromMemory.getFrameCount()));
}
