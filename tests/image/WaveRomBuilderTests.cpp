#include "image/ListFile.h"
#include "image/PrepareRomFile.h"
#include "image/WaveRomImage.h"
#include "image/WaveRomLayout.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/WavFileBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
Bytes readAll (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes slice (const Bytes& bytes, size_t offset, size_t count)
{
    return Bytes (bytes.begin() + (long) offset, bytes.begin() + (long) (offset + count));
}

Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

Bytes repeated (std::uint8_t value, size_t count)
{
    return Bytes (count, value);
}

Bytes nameField (const char* name)
{
    Bytes field (32, 0);
    std::memcpy (field.data(), name, std::strlen (name));
    return field;
}

// A sample list filled from WAV files written into a temporary folder, and a builder whose
// working folder is another temporary folder.
class ImageBuilding : public testing::Test
{
protected:
    juce::String writeWave (const juce::String& name, const WaveFormatFields& fields, const Bytes& samples)
    {
        return WavFileBuilder().format (fields).data (samples).writeTo (waves / name);
    }

    // A 16-bit mono file whose frame i holds the value i - frames / 2.
    juce::String writeRamp (const char* name, int frames, int sampleRate = 44100)
    {
        std::vector<std::int64_t> values;

        for (int i = 0; i < frames; ++i)
            values.push_back (i - frames / 2);

        return writeWave (name, { 1, 1, (std::uint32_t) sampleRate, 16 }, littleEndianSamples (2, values));
    }

    void add (const juce::String& path) { ASSERT_TRUE (list.addFiles ({ path })); }

    juce::File image() const { return workingFolder / "rwtemp.rom"; }

    bool prepare (const juce::String& waveStart = "0x502") { return prepareRomFile (builder, list, waveStart); }

    TemporaryFolder waves, workingFolder;
    SampleList list;
    CWaveRomBuilder builder { workingFolder.get().getFullPathName() };
    UserMessageRecorder messages;
};
} // namespace

TEST_F (ImageBuilding, OneSampleGivesTheGoldenImage)
{
    add (writeRamp ("kick.wav", 100));

    ASSERT_TRUE (prepare());
    EXPECT_TRUE (messages.messages.empty());

    const auto bytes = readAll (image());
    ASSERT_EQ (bytes.size(), 131304u);

    const auto silentSlot = concat ({ nameField ("NULL"), { 0xFF, 0x54 }, { 0x02, 0x05, 0x00, 0x00 }, { 0x02, 0x05, 0x02, 0x00 },
                                      { 0x02, 0x05, 0x06, 0x00 }, { 0x01, 0x00 }, repeated (0xFF, 16) });
    const auto kickSlot = concat ({ nameField ("kick.wav"), { 0xFF, 0x54 }, { 0x02, 0x05, 0x08, 0x00 }, { 0x02, 0x05, 0x6E, 0x00 },
                                    { 0x02, 0x05, 0x72, 0x00 }, { 0x01, 0x00 }, repeated (0xFF, 16) });

    EXPECT_EQ (slice (bytes, 0, 64), silentSlot);
    EXPECT_EQ (slice (bytes, 64, 64), kickSlot);
    EXPECT_EQ (slice (bytes, 128, WaveRomLayout::checksumOffset - 128), repeated (0xFF, WaveRomLayout::checksumOffset - 128));
    EXPECT_EQ (slice (bytes, WaveRomLayout::checksumOffset, 6), (Bytes { 0x26, 0x2D, 0x02, 0x00, 0xAA, 0x55 }));

    // The data area: the silent sample's 8 words, then the file's 100 values and its 8 silent frames.
    EXPECT_EQ (slice (bytes, 0x20000, 16), repeated (0, 16));

    for (int i = 0; i < 108; ++i)
    {
        const auto expected = static_cast<std::uint16_t> (i < 100 ? i - 50 : 0);
        EXPECT_EQ (bytes[0x20010 + 2 * (size_t) i], expected & 0xFF) << i;
        EXPECT_EQ (bytes[0x20011 + 2 * (size_t) i], expected >> 8) << i;
    }
}

TEST_F (ImageBuilding, WaveStartIsReadAsHexadecimalAndTakesItsLow16Bits)
{
    struct Case
    {
        const char* text;
        std::uint32_t expectedHigh;
    };

    add (writeRamp ("kick.wav", 100));

    for (const auto& c : { Case { "0x502", 0x502 }, Case { "502", 0x502 }, Case { "0x1234", 0x1234 }, Case { "0x12345", 0x2345 },
                           Case { "-0-5-0-2-", 0x502 } })
    {
        // Each case runs up to its first failed assertion, and the next case runs all the same.
        [&]
        {
            SCOPED_TRACE (c.text);
            ASSERT_TRUE (prepare (c.text));
            const auto inspected = inspectWaveRomFile (image());
            ASSERT_TRUE (inspected.valid) << inspected.problem;
            EXPECT_EQ (inspected.entries[1].startAddress, (c.expectedHigh << 16) | 8u);
        }();
    }
}

TEST (WaveTableEntries, PitchFollowsTheSampleRate)
{
    struct Case
    {
        int rate;
        int pitch;
        std::uint8_t high, low;
    };

    for (const auto& c : { Case { 48000, 203, 0x00, 0xCB }, Case { 44100, -172, 0xFF, 0x54 }, Case { 22050, -3244, 0xF3, 0x54 },
                           Case { 96000, 3276, 0x0C, 0xCC }, Case { 192000, 6348, 0x18, 0xCC } })
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (pitchForSampleRate (c.rate), c.pitch);

        const auto entry = makeWaveTableEntry ({ "x", c.rate, 8, 2, 6 }, 0, 0x502);
        EXPECT_EQ (entry.bytes[32], c.high);
        EXPECT_EQ (entry.bytes[33], c.low);
    }
}

TEST (WaveTableEntries, LongNamesAreCutTo27BytesAndWav)
{
    struct Case
    {
        const char* what;
        juce::String name;
        Bytes field;
    };

    const juce::String name31 = "abcdefghijklmnopqrstuvwxyz01234";
    const juce::String name32 = name31 + "5";
    // 26 ASCII letters, then "é" (2 bytes): the cut after 27 bytes falls inside it.
    const auto cutInside = juce::String ("abcdefghijklmnopqrstuvwxyz") + juce::String::fromUTF8 ("\xc3\xa9xyz.wav");

    const Case cases[] = {
        { "31 bytes stay whole", name31, concat ({ Bytes (name31.toRawUTF8(), name31.toRawUTF8() + 31), { 0 } }) },
        { "32 bytes are cut", name32, concat ({ Bytes (name32.toRawUTF8(), name32.toRawUTF8() + 27), { '.', 'w', 'a', 'v', 0 } }) },
        { "a cut inside a two-byte letter", cutInside,
          concat ({ Bytes (cutInside.toRawUTF8(), cutInside.toRawUTF8() + 26), { 0xC3 }, { '.', 'w', 'a', 'v', 0 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto field = entryNameField (c.name);
        EXPECT_EQ (Bytes (field.begin(), field.end()), c.field);
    }
}

TEST (WaveTableEntries, AddressesCarryIntoTheHighHalf)
{
    // A sample at word offset 0xFFF8 whose loop starts 0x10 frames in.
    const auto entry = makeWaveTableEntry ({ "x", 44100, 64, 0x10, 0x20 }, 0xFFF8, 0x502);

    EXPECT_EQ (slice (Bytes (entry.bytes.begin(), entry.bytes.end()), 34, 12),
               (Bytes { 0x02, 0x05, 0xF8, 0xFF,     // start: 0x502 / 0xFFF8
                        0x03, 0x05, 0x08, 0x00,     // loop start: 0x503 / 0x0008
                        0x03, 0x05, 0x18, 0x00 })); // loop end: 0x503 / 0x0018
}

TEST_F (ImageBuilding, DataAreaHoldsFirstChannelValuesAsWords)
{
    struct Case
    {
        const char* what;
        WaveFormatFields format;
        Bytes samples;
        Bytes words; // of the file's frames, before the 8 silent ones
    };

    const Case cases[] = {
        { "16-bit values as they are", { 1, 1, 44100, 16 }, littleEndianSamples (2, { -32768, -1, 0, 1, 32767 }),
          { 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x7F } },
        { "8-bit bytes moved to the high byte", { 1, 1, 44100, 8 }, unsignedBytes ({ 0x00, 0x80, 0xFF }),
          { 0x00, 0x80, 0x00, 0x00, 0x00, 0x7F } },
        { "24-bit values keep their upper 16 bits", { 1, 1, 44100, 24 }, littleEndianSamples (3, { -1, 0x123456, -0x800000, 0x7FFFFF }),
          { 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F } },
        { "a stereo file gives its left channel only", { 1, 2, 44100, 16 }, littleEndianSamples (2, { 100, -100, 200, -200 }),
          { 0x64, 0x00, 0xC8, 0x00 } },
    };

    for (const auto& c : cases)
    {
        // Each case runs up to its first failed assertion, and the next case runs all the same.
        [&]
        {
            SCOPED_TRACE (c.what);
            list.clearEntries();
            add (writeWave ("case.wav", c.format, c.samples));
            ASSERT_TRUE (prepare());

            const auto bytes = readAll (image());
            const auto frames = c.words.size() / 2;
            ASSERT_EQ (bytes.size(), 0x20000u + 16u + 2u * (frames + 8u)) << "2 bytes per frame, whatever the channels";
            EXPECT_EQ (slice (bytes, 0x20010, c.words.size()), c.words);
            EXPECT_EQ (slice (bytes, 0x20010 + c.words.size(), 16), repeated (0, 16));
        }();
    }
}

TEST_F (ImageBuilding, EmptyListWritesNothingAndSaysNothing)
{
    EXPECT_FALSE (prepare());
    EXPECT_FALSE (image().exists());
    EXPECT_TRUE (messages.messages.empty());
}

TEST_F (ImageBuilding, FailuresAreToldWithTheirIconAndTitle)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (const juce::File& image)> arrange;
        UserMessageIcon icon;
        const char* title;
        const char* text;
    };

    const Case cases[] = {
        { "a folder where the image should be", [] (const juce::File& f) { f.createDirectory(); return f; },
          UserMessageIcon::none, "", "Open file fail!" },
        { "a working folder that does not exist", [] (const juce::File& f) { return f.getSiblingFile ("missing").getChildFile ("rwtemp.rom"); },
          UserMessageIcon::none, "", "Open file fail!" },
        { "no working folder at all", [] (const juce::File&) { return juce::File(); },
          UserMessageIcon::none, "", "Open file fail!" },
        // A FIFO stands for every file that is not a regular one: devices too are never replaced.
        { "a FIFO, which is never replaced by an image",
          [] (const juce::File& f) { ::mkfifo (f.getSiblingFile ("fifo").getFullPathName().toRawUTF8(), 0600); return f.getSiblingFile ("fifo"); },
          UserMessageIcon::none, "", "Open file fail!" },
    };

    add (writeRamp ("kick.wav", 100));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        messages.messages.clear();

        EXPECT_FALSE (prepareRomFile (builder, list, "0x502", c.arrange (image())));

        ASSERT_EQ (messages.messages.size(), 1u);
        EXPECT_EQ (messages.messages[0].icon, c.icon);
        EXPECT_EQ (messages.messages[0].title, c.title);
        EXPECT_EQ (messages.messages[0].text, c.text);
        EXPECT_EQ (list.getNumEntries(), 1) << "the list is never changed";
    }
}

TEST_F (ImageBuilding, ReadOnlyImageFileCannotBeOpened)
{
    add (writeRamp ("kick.wav", 100));
    image().replaceWithText ("old image");
    ASSERT_TRUE (image().setReadOnly (true));

    if (juce::FileOutputStream (image()).openedOk())
        GTEST_SKIP() << "running with rights that ignore read-only files";

    EXPECT_FALSE (prepare());
    EXPECT_EQ (messages.texts(), std::vector<juce::String> { "Open file fail!" });
}

// A folder where the image goes stops every user, root too: this failure is seen wherever the
// tests run, also where read-only files do not stop the writer.
TEST_F (ImageBuilding, FolderAtTheImagesPath_CannotBeOpenedAndKeepsWhatItHolds)
{
    add (writeRamp ("kick.wav", 100));
    ASSERT_TRUE (image().createDirectory());
    ASSERT_TRUE (image().getChildFile ("kept.txt").replaceWithText ("kept"));

    EXPECT_FALSE (prepare());
    EXPECT_EQ (messages.texts(), std::vector<juce::String> { "Open file fail!" });
    EXPECT_TRUE (image().isDirectory());
    EXPECT_EQ (image().getChildFile ("kept.txt").loadFileAsString(), "kept");
}

TEST_F (ImageBuilding, EmptyPathIsRefused)
{
    add (writeRamp ("kick.wav", 100));
    builder.setWorkingListWithSilence (list.getEntries());
    builder.buildSampleTable (0x502);

    EXPECT_FALSE (builder.writeRomFile ({}));
    EXPECT_EQ (messages.texts(), std::vector<juce::String> { "Path Empty!" });
}

TEST_F (ImageBuilding, ImageUpToTheModulesWaveAreaIsReadyAndOneWordMoreIsRefused)
{
    // Header, the silent sample's 8 words, then F + 8 words of one file: F = 12,976,112 fills the
    // 26,083,328 bytes that the programming job writes.
    constexpr int framesAtLimit = (int) ((WaveRomLayout::maxImageBytes - WaveRomLayout::headerSize) / 2 - 16);

    add (writeRamp ("full.wav", framesAtLimit));
    EXPECT_FALSE (list.getEntries().at (0)->isTooLongToDecode());
    ASSERT_TRUE (prepare());
    EXPECT_EQ (image().getSize(), 26083328);
    EXPECT_TRUE (messages.messages.empty());

    list.clearEntries();
    add (writeRamp ("over.wav", framesAtLimit + 1));

    // One frame more than any image can hold: measured, never decoded.
    const auto* over = list.getEntries().at (0);
    EXPECT_TRUE (over->isTooLongToDecode());
    EXPECT_EQ (over->getNumChannelArrays(), 0);
    EXPECT_EQ (over->getFrameCount(), framesAtLimit + 1 + 8);

    EXPECT_FALSE (prepare());
    ASSERT_EQ (messages.messages.size(), 1u);
    EXPECT_EQ (messages.messages[0].icon, UserMessageIcon::info);
    EXPECT_TRUE (messages.messages[0].text.contains ("26083328")) << messages.messages[0].text;
    EXPECT_EQ (image().getSize(), 26083328) << "the last good image stays in place";
    EXPECT_EQ (inspectWaveRomFile (image()).entries.at (1).name, "full.wav");
}

TEST_F (ImageBuilding, AWriteThatFailsHalfwayLeavesTheLastGoodImage)
{
    add (writeRamp ("kick.wav", 100));
    ASSERT_TRUE (prepare());
    const auto goodImage = readAll (image());

    add (writeRamp ("long.wav", 200000));
    {
        // The new image would be far larger than this: the write fails as on a full disk.
        ScopedFileSizeLimit limit (200 * 1024);
        EXPECT_FALSE (prepare());
    }

    EXPECT_EQ (messages.texts(), std::vector<juce::String> { "Failed to write sample data" });
    ASSERT_EQ (messages.messages.size(), 1u);
    EXPECT_EQ (messages.messages[0].detail, image().getFullPathName() + " could not be written: File too large");
    EXPECT_EQ (readAll (image()), goodImage);
    EXPECT_EQ (workingFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file is left";
}

TEST_F (ImageBuilding, TheImageNeverReplacesAListedWaveFile)
{
    const auto kick = writeRamp ("kick.wav", 100);
    add (kick);
    const auto before = readAll (juce::File (kick));

    // The same file under another name: a hard link.
    const auto otherName = waves / "image.rom";
    ASSERT_EQ (::link (kick.toRawUTF8(), otherName.getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (prepareRomFile (builder, list, "0x502", otherName));
    ASSERT_EQ (messages.messages.size(), 1u);
    EXPECT_TRUE (messages.messages[0].text.contains ("kick.wav")) << messages.messages[0].text;
    EXPECT_EQ (readAll (juce::File (kick)), before);
}

TEST_F (ImageBuilding, TheReplacedImageKeepsItsPermissions)
{
    add (writeRamp ("kick.wav", 100));
    image().replaceWithText ("old image");
    ASSERT_EQ (::chmod (image().getFullPathName().toRawUTF8(), 0604), 0);

    ASSERT_TRUE (prepare());

    struct stat info {};
    ASSERT_EQ (::stat (image().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0604u);
    EXPECT_TRUE (inspectWaveRomFile (image()).valid);
}

TEST_F (ImageBuilding, UnreadSamplesKeepTheirSlotsAsSilenceAndAreNamedOnce)
{
    struct Case
    {
        const char* what;
        std::function<juce::String()> makeFile;
    };

    const Case cases[] = {
        { "a missing file", [this] { return (waves / juce::String::fromUTF8 ("-gone é.wav")).getFullPathName(); } },
        { "an unsupported format tag",
          [this] { return writeWave (juce::String::fromUTF8 ("float ü.wav"), { 3, 1, 44100, 32 }, littleEndianSamples (4, { 1, 2 })); } },
        { "a sample rate of 0",
          [this] { return writeWave (juce::String::fromUTF8 ("日本語 norate.wav"), { 1, 1, 0, 16 }, littleEndianSamples (2, { 1, 2 })); } },
    };

    for (const auto& c : cases)
    {
        // Each case runs up to its first failed assertion, and the next case runs all the same.
        [&]
        {
            SCOPED_TRACE (c.what);
            list.clearEntries();
            add (writeRamp ("kick.wav", 100));
            const auto unreadName = juce::File (c.makeFile()).getFileName();
            add (waves.get().getChildFile (unreadName).getFullPathName());
            add (writeRamp ("snare.wav", 50));
            messages.messages.clear();

            ASSERT_TRUE (prepare());
            EXPECT_EQ (messages.texts(), std::vector<juce::String> { "Wave files that were not read are sent as silence: " + unreadName });
            EXPECT_EQ (messages.messages[0].icon, UserMessageIcon::info);

            // Slot 2 is the unread file's: eight silent frames at 44100 Hz under its own name, right
            // after kick.wav's 108 words; snare.wav follows as if the file had been a real sample.
            const auto inspected = inspectWaveRomFile (image());
            ASSERT_TRUE (inspected.valid) << inspected.problem;
            ASSERT_EQ (inspected.entryCount, 4);
            EXPECT_EQ (inspected.entries[2].name, unreadName);
            EXPECT_EQ (inspected.entries[2].pitch, -172);
            EXPECT_EQ (inspected.entries[2].startAddress, 0x05020000u + 8 + 108);
            EXPECT_EQ (inspected.entries[2].loopStartAddress, 0x05020000u + 8 + 108 + 2);
            EXPECT_EQ (inspected.entries[2].loopEndAddress, 0x05020000u + 8 + 108 + 6);
            EXPECT_EQ (inspected.entries[2].durationSeconds, 1);
            EXPECT_EQ (inspected.entries[3].name, "snare.wav");
            EXPECT_EQ (inspected.entries[3].startAddress, 0x05020000u + 8 + 108 + 8);

            const auto bytes = readAll (image());
            ASSERT_EQ (bytes.size(), 0x20000u + 2u * (8 + 108 + 8 + 58));
            EXPECT_EQ (slice (bytes, 0x20000 + 2 * (8 + 108), 16), repeated (0, 16));
            EXPECT_EQ (slice (bytes, 0x20000 + 2 * (8 + 108 + 8), 2), (Bytes { 0xE7, 0xFF })) << "snare.wav's first value, -25";
            EXPECT_EQ (list.getNumEntries(), 3) << "the list is never changed";
        }();
    }
}

namespace
{
// This process's address space, from /proc/self/status, in bytes.
rlim_t addressSpaceInUse()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmSize:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return (rlim_t) line.trim().getLargeIntValue() * 1024;
}

// Lets the process grow by at most `bytes` while it lives: an allocation past that fails, as on a
// machine whose memory is spent.
class ScopedAddressSpaceGrowthLimit final
{
public:
    explicit ScopedAddressSpaceGrowthLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_AS, &previous);
        rlimit limited = previous;
        limited.rlim_cur = addressSpaceInUse() + bytes;
        ::setrlimit (RLIMIT_AS, &limited);
    }

    ~ScopedAddressSpaceGrowthLimit() { ::setrlimit (RLIMIT_AS, &previous); }

private:
    rlimit previous {};
};
} // namespace

// gcc says so with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
 #define TORVESK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TORVESK_ADDRESS_SANITIZER 1
 #endif
#endif

#ifndef TORVESK_ADDRESS_SANITIZER
 #define TORVESK_ADDRESS_SANITIZER 0
#endif

// A file the machine has no memory to decode is named with that reason: the user can free memory
// and send again, which a file that is not a WAV file would not help.
TEST_F (ImageBuilding, SampleThatRanOutOfMemory_IsNamedWithTheReason)
{
#if TORVESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator ends the process instead of failing an allocation";
#else
    // 12,000,000 one-byte frames: 12 MB to read and 48 MB of decoded values.
    const auto big = writeWave (juce::String::fromUTF8 ("-big ü.wav"), { 1, 1, 44100, 8 }, Bytes (12000000, 0x80));
    add (writeRamp ("kick.wav", 100));

    {
        const ScopedAddressSpaceGrowthLimit limit (24 * 1024 * 1024);
        add (big);
    }

    add (writeRamp ("snare.wav", 50));
    ASSERT_EQ (list.getNumEntries(), 3);
    EXPECT_TRUE (list.getEntries()[1]->ranOutOfMemory());
    EXPECT_EQ (list.getEntries()[1]->getNumChannelArrays(), 0) << "nothing half-decoded is kept";
    EXPECT_FALSE (list.getEntries()[2]->ranOutOfMemory());

    ASSERT_TRUE (prepare());
    EXPECT_EQ (messages.texts(), std::vector<juce::String> {
        juce::String::fromUTF8 ("Wave files that were not read are sent as silence: -big ü.wav (memory ran out)") });
    EXPECT_EQ (inspectWaveRomFile (image()).entryCount, 4);

    // Read again with memory to spare, the same entry is a sample like any other.
    list.clearEntries();
    add (big);
    EXPECT_FALSE (list.getEntries()[0]->ranOutOfMemory());
    EXPECT_EQ (list.getEntries()[0]->getFrameCount(), 12000008);
#endif
}

TEST_F (ImageBuilding, TheSilenceMessageNamesTenSamplesAtMostAndCountsTheRest)
{
    struct Case
    {
        int unread;
        const char* namesTold;
    };

    const Case cases[] = {
        { 10, "gone 0.wav, gone 1.wav, gone 2.wav, gone 3.wav, gone 4.wav, gone 5.wav, gone 6.wav, gone 7.wav, gone 8.wav, gone 9.wav" },
        { 12, "gone 0.wav, gone 1.wav, gone 2.wav, gone 3.wav, gone 4.wav, gone 5.wav, gone 6.wav, gone 7.wav, gone 8.wav, gone 9.wav and 2 more" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.unread);
        list.clearEntries();
        add (writeRamp ("kick.wav", 10));

        for (int i = 0; i < c.unread; ++i)
            add ((waves / ("gone " + juce::String (i) + ".wav")).getFullPathName());

        messages.messages.clear();

        ASSERT_TRUE (prepare());
        EXPECT_EQ (messages.texts(), std::vector<juce::String> { juce::String ("Wave files that were not read are sent as silence: ") + c.namesTold });
        EXPECT_EQ (inspectWaveRomFile (image()).entryCount, c.unread + 2);
    }
}

TEST_F (ImageBuilding, NothingButUnreadSamplesIsRefusedBeforeAnythingIsWritten)
{
    add ((waves / "gone.wav").getFullPathName());
    add ((waves / "--lost.wav").getFullPathName());

    EXPECT_FALSE (prepare());
    EXPECT_EQ (messages.texts(), std::vector<juce::String> {
                                     "Wave file cannot be sent because it was not read: gone.wav, --lost.wav,Please delete it from the list!" });
    EXPECT_FALSE (image().exists());
}

TEST_F (ImageBuilding, TableHoldsAtMost2046ListedSamples)
{
    const auto path = writeRamp ("tiny.wav", 4);
    list.addListEntries (std::vector<std::pair<juce::String, juce::String>> (2046, { "tiny.wav", path }));

    ASSERT_TRUE (prepare());
    EXPECT_EQ (inspectWaveRomFile (image()).entryCount, 2047);
    image().deleteFile();

    list.addListEntries ({ { "one.too.many.wav", path } });
    EXPECT_FALSE (prepare());
    ASSERT_EQ (messages.messages.size(), 1u);
    EXPECT_TRUE (messages.messages[0].text.contains ("2046")) << messages.messages[0].text;
    EXPECT_FALSE (image().exists()) << "nothing is written";
}

TEST_F (ImageBuilding, ListSaveWritesTheWorkingListWithoutTheSilentSample)
{
    add (writeRamp ("kick.wav", 10));
    add (writeRamp ("snare.wav", 10));
    const auto listFile = (workingFolder / "list.ini").getFullPathName();

    builder.setWorkingList (list.getEntries());
    builder.saveList (listFile);

    EXPECT_EQ (loadList (listFile), (std::vector<ListEntry> { { "kick.wav", (waves / "kick.wav").getFullPathName() },
                                                              { "snare.wav", (waves / "snare.wav").getFullPathName() } }));
}

TEST (WaveRomImages, InspectionRefusesWhatIsNoImage)
{
    struct Case
    {
        const char* what;
        std::function<void (Bytes&)> spoil;
        const char* problem;
    };

    constexpr size_t header = WaveRomLayout::headerSize;
    constexpr int kickFrames = 108;

    const auto setChecksum = [] (Bytes& image)
    {
        const auto sum = WaveRomLayout::headerChecksum (image.data());
        image[WaveRomLayout::checksumOffset] = (std::uint8_t) (sum & 0xFF);
        image[WaveRomLayout::checksumOffset + 1] = (std::uint8_t) (sum >> 8);
    };

    // A valid image to spoil: the silent sample's 8 words and 108 words of one sample at
    // 44,100 Hz (a duration of 1 s), placed at the default WaveStart.
    const auto validImage = [&]
    {
        Bytes image (header, 0xFF);
        const auto silent = makeWaveTableEntry ({ "NULL", 44100, 8, 2, 6 }, 0, 0x502);
        const auto kick = makeWaveTableEntry ({ "kick.wav", 44100, kickFrames, 0, 0 }, 8, 0x502);
        std::copy (silent.bytes.begin(), silent.bytes.end(), image.begin());
        std::copy (kick.bytes.begin(), kick.bytes.end(), image.begin() + WaveRomLayout::slotSize);
        setChecksum (image);
        image[WaveRomLayout::entryCountOffset] = 2;
        image[WaveRomLayout::entryCountOffset + 1] = 0;
        image[WaveRomLayout::markerOffset] = 0xAA;
        image[WaveRomLayout::markerOffset + 1] = 0x55;
        image.resize (header + 2 * (8 + kickFrames), 0);
        return image;
    };

    const auto setCount = [] (Bytes& image, int count) { image[WaveRomLayout::entryCountOffset] = (std::uint8_t) count; };

    const Case cases[] = {
        { "valid", [] (Bytes&) {}, "" },
        { "too short", [] (Bytes& b) { b.resize (1000); }, "too short" },
        { "bad marker", [] (Bytes& b) { b[WaveRomLayout::markerOffset] = 0; }, "bad marker" },
        { "bad checksum", [] (Bytes& b) { b[100] = 0; }, "bad checksum" },
        { "count beyond the table", [] (Bytes& b) { b[WaveRomLayout::entryCountOffset + 1] = 0x08; }, "beyond the table" },
        { "count of 0", [&] (Bytes& b) { setCount (b, 0); }, "entry count 0" },
        { "count short of the entries", [&] (Bytes& b) { setCount (b, 1); }, "entry count 1 does not fit the table: slot 1 holds an entry" },
        { "count past the entries", [&] (Bytes& b) { setCount (b, 3); }, "entry count 3 does not fit the table: slot 2 is empty" },
        { "bare header", [] (Bytes& b) { b.resize (header); }, "no sample data after the header" },
        { "trailing odd byte", [] (Bytes& b) { b.push_back (0); }, "ends in half a word" },
        { "data area cut into the last sample's silent end", [] (Bytes& b) { b.resize (header + 2 * (8 + 4)); },
          "the data area is cut short: 12 words, but the last sample starts at word 8 and needs at least 8" },
        { "data area cut before the last sample", [] (Bytes& b) { b.resize (header + 2 * 6); }, "cut short" },
        { "data area longer than the last sample's duration", [] (Bytes& b) { b.resize (b.size() + 2 * 44100, 0); },
          "longer than the table describes" },
        { "entries out of order",
          [&] (Bytes& b)
          {
              const auto early = makeWaveTableEntry ({ "kick.wav", 44100, kickFrames, 0, 0 }, 0, 0x502);
              std::copy (early.bytes.begin(), early.bytes.end(), b.begin() + WaveRomLayout::slotSize);
              setChecksum (b);
          },
          "entry 1 does not start after entry 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = validImage();
        c.spoil (bytes);
        const auto inspected = inspectWaveRomImage (bytes.data(), bytes.size(), (std::int64_t) bytes.size());
        EXPECT_EQ (inspected.valid, juce::String (c.problem).isEmpty()) << inspected.problem;
        EXPECT_TRUE (inspected.problem.contains (c.problem)) << inspected.problem;
    }
}

// Every image the builder makes passes the inspection, whatever the rate and the length of its
// last sample, whose duration bounds the data area: lengths around whole seconds included.
TEST_F (ImageBuilding, ImagesOfEveryRateAndLength_PassTheInspection)
{
    for (const auto rate : { 8000, 22050, 44100, 96000, 192000 })
    {
        for (const auto frames : { 1, rate - 9, rate - 8, 3 * rate + 17 })
        {
            SCOPED_TRACE (juce::String (frames) + " frames at " + juce::String (rate) + " Hz");
            list.clearEntries();
            add (writeRamp ("ramp.wav", frames, rate));
            ASSERT_TRUE (prepare());

            const auto inspected = inspectWaveRomFile (image());
            EXPECT_TRUE (inspected.valid) << inspected.problem;
        }
    }
}

// Every entry the builder writes ends 2 words after its loop end, so the data area's length is
// known to the word from the last entry: a copy that lost even one word (2 bytes) is cut short,
// and the inspection says by how many words, however many samples came before.
TEST_F (ImageBuilding, ImageCutByWholeWords_IsRefusedSayingHowManyAreMissing)
{
    add (writeRamp ("kick.wav", 300));
    add (writeRamp ("snare.wav", 1000));
    ASSERT_TRUE (prepare());

    const auto whole = readAll (image());
    ASSERT_TRUE (inspectWaveRomImage (whole.data(), whole.size(), (std::int64_t) whole.size()).valid);

    const auto dataWords = (std::int64_t) (whole.size() - WaveRomLayout::headerSize) / 2;
    const auto lastLoopEnd = dataWords - 2;

    for (const int missing : { 1, 2, 3, 8, 9, 500 })
    {
        SCOPED_TRACE (juce::String (missing) + " words cut");
        const auto cut = whole.size() - 2 * (size_t) missing;
        const auto inspected = inspectWaveRomImage (whole.data(), cut, (std::int64_t) cut);

        EXPECT_FALSE (inspected.valid);
        EXPECT_EQ (inspected.problem, "entry 2 (snare.wav) loops up to word " + juce::String (lastLoopEnd)
                                          + " and ends 2 words later, beyond the data area of "
                                          + juce::String (dataWords - missing) + " words: the image is cut short by "
                                          + juce::String (missing) + (missing == 1 ? " word" : " words"));
    }
}

// A file that was read but holds no samples is packed as eight silent frames like any sample; the
// user is told which files and, in the detail, why each gave no sound.
TEST_F (ImageBuilding, FilesHoldingNoSamplesAreSentAsSilenceAndSayWhy)
{
    add (writeRamp ("kick.wav", 100));
    const auto lost = WavFileBuilder().format ({ 1, 1, 44100, 16 }).chunkDeclaring ("smpl", 5000, Bytes (60, 0))
                                      .data (littleEndianSamples (2, { 1, 2, 3 })).writeTo (waves / juce::String::fromUTF8 ("-lost é.wav"));
    add (lost);
    const auto gone = (waves / "gone.wav").getFullPathName();
    add (gone);

    ASSERT_TRUE (prepare());
    ASSERT_EQ (messages.messages.size(), 2u);
    EXPECT_EQ (messages.messages[0].text, "Wave files that were not read are sent as silence: gone.wav");
    EXPECT_EQ (messages.messages[0].detail, gone + " does not exist");
    EXPECT_EQ (messages.messages[1].text, juce::String::fromUTF8 ("Wave files that hold no samples are sent as silence: -lost é.wav"));
    EXPECT_EQ (messages.messages[1].detail, lost + " holds no samples: its chunks end before any data chunk, as the chunk \"smpl\" "
                                                   "at byte 36 declares 5000 bytes, but only 74 follow it in the file");

    const auto inspected = inspectWaveRomFile (image());
    ASSERT_TRUE (inspected.valid) << inspected.problem;
    EXPECT_EQ (inspected.entryCount, 4);
}
