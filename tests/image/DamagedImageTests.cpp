#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"
#include "support/WaveRomImageFile.h"

#include <gtest/gtest.h>

// An image cut short (a copy that stopped early, a download that broke off) keeps a header whose
// marker and checksum hold: inspect must find that the last sample's words, which end 2 words
// after its loop end, go beyond the data, even when a single word is missing, and say how many
// are; program --image must refuse it before anything is sent, as the real wavtransfer shows a
// user.

namespace
{
struct DamageCase
{
    const char* name;
    int bytesCut;
    const char* missing;   // "the image is cut short by ..."
    juce::uint32 inspectExit;
    juce::uint32 programExit;
    juce::String line;   // on stderr after "the image ... cannot be programmed: " and "not a valid wave ROM image: "
};

void PrintTo (const DamageCase& damage, std::ostream* out) { *out << damage.name; }

constexpr juce::int64 imageBytes = 200000;

// The writer's image holds the silent sample and one sample of noise up to imageBytes; its
// last sample's loop ends two words before the end.
const DamageCase damageCases[] = {
    { "Intact", 0, "", 0, 0, {} },
    { "CutBy2Bytes", 2, "1 word", 1, 2, "entry 1 (" },
    { "CutBy4Bytes", 4, "2 words", 1, 2, "entry 1 (" },
    { "CutBy16Bytes", 16, "8 words", 1, 2, "entry 1 (" },
    { "CutBy4000Bytes", 4000, "2000 words", 1, 2, "entry 1 (" },
};
} // namespace

class DamagedImage : public testing::TestWithParam<DamageCase> {};

TEST_P (DamagedImage, InspectFindsItAndProgramRefusesIt)
{
    const auto& damage = GetParam();
    TemporaryFolder folder;
    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, imageBytes, 21));

    if (damage.bytesCut > 0)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (image.loadFileAsData (bytes));
        bytes.setSize (bytes.getSize() - (size_t) damage.bytesCut);
        ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const auto streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr;
    const auto inspect = runProgram ({ TORVESK_WAVTRANSFER_PATH, "inspect", image.getFullPathName() }, streams, 10000);
    EXPECT_EQ (inspect.exitCode, damage.inspectExit) << inspect.output;

    const auto program = runProgram ({ TORVESK_WAVTRANSFER_PATH, "program", "--virtual", "--image", image.getFullPathName() },
                                     streams, 60000);
    EXPECT_EQ (program.exitCode, damage.programExit) << program.output;

    if (damage.line.isEmpty())
    {
        EXPECT_TRUE (inspect.output.contains ("(holds)")) << inspect.output;
        EXPECT_TRUE (program.output.contains ("Program finished. Please unplug and then plug the power!")) << program.output;
        return;
    }

    const auto cutShort = ", beyond the data area of " + juce::String ((imageBytes - damage.bytesCut - 131072) / 2)
                          + " words: the image is cut short by " + damage.missing + "\n";
    EXPECT_TRUE (inspect.output.contains ("wavtransfer inspect: not a valid wave ROM image: " + damage.line)) << inspect.output;
    EXPECT_TRUE (inspect.output.contains (cutShort)) << inspect.output;
    EXPECT_TRUE (program.output.contains ("wavtransfer program: the image " + image.getFullPathName()
                                          + " cannot be programmed: not a valid wave ROM image: " + damage.line)) << program.output;
    EXPECT_TRUE (program.output.contains (cutShort)) << program.output;
    EXPECT_FALSE (program.output.contains ("Connected to the Module")) << "refused before anything was sent\n" << program.output;
}

INSTANTIATE_TEST_SUITE_P (Images, DamagedImage, testing::ValuesIn (damageCases),
                          [] (const testing::TestParamInfo<DamageCase>& damage) { return std::string (damage.param.name); });
