#include "WavtransferFixture.h"

// The figures the results give: counts with their nouns in the right number, the lengths inspect
// reads from an image to a tenth of a second, and the frames info gives of a file and of the
// image that holds it.

namespace
{
class ResultFigures : public WavtransferCommandLine {};

TEST_F (ResultFigures, CountsOfOneAndOfManyTakeTheirNounsNumber)
{
    soxWave (juce::String::fromUTF8 ("kick é.wav"));
    soxWave ("snare.wav");

    const struct
    {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        { { "build", "-o", "one.rom", "kick é.wav" }, "\nentries: 2 (1 sample and the silent one)\n" },
        { { "build", "-o", "two.rom", "kick é.wav", "snare.wav" }, "\nentries: 3 (2 samples and the silent one)\n" },
        { { "list", "-o", "one.ini", "kick é.wav" }, "one.ini: 1 entry\n" },
        { { "list", "-o", "two.ini", "kick é.wav", "snare.wav" }, "two.ini: 2 entries\n" },
    };

    for (const auto& c : cases)
    {
        const auto run = wavtransfer (c.arguments);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.outText().contains (juce::String::fromUTF8 (c.says))) << c.says << " is not in:\n" << run.out;
    }
    // info's last line counts the files that could not be read among those named.
    ASSERT_TRUE ((folder / "notes.wav").replaceWithText ("these are not samples"));
    EXPECT_TRUE (wavtransfer ({ "info", "notes.wav" }).errText().endsWith ("\nwavtransfer info: the file could not be read\n"));
    EXPECT_TRUE (wavtransfer ({ "info", "notes.wav", "snare.wav" }).errText().endsWith ("\nwavtransfer info: 1 of 2 files could not be read\n"));
}

// The stored duration is whole seconds plus one (3 for a sample of 2.00 s); the table gives the
// length from the sample's words and the rate its pitch stands for.
TEST_F (ResultFigures, InspectGivesEachSamplesLengthToATenthOfASecond)
{
    soxWave ("two seconds.wav", 2.0);
    soxWave ("-short.wav", 0.25);
    soxWave ("a bit under one.wav", 0.96);
    ASSERT_EQ (wavtransfer ({ "build", "-o", "x.rom", "--", "two seconds.wav", "-short.wav", "a bit under one.wav" }).exitCode, 0);

    const auto run = wavtransfer ({ "inspect", "x.rom" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto lines = juce::StringArray::fromLines (run.outText());
    ASSERT_GE (lines.size(), 5) << run.out;
    EXPECT_TRUE (lines[0].endsWith ("  seconds")) << lines[0];

    const struct
    {
        int line;
        const char* name;
        const char* seconds;
    } rows[] = { { 1, "NULL", "0.0" }, { 2, "two seconds.wav", "2.0" }, { 3, "-short.wav", "0.3" }, { 4, "a bit under one.wav", "1.0" } };

    for (const auto& row : rows)
    {
        EXPECT_TRUE (lines[row.line].contains (row.name)) << lines[row.line];
        EXPECT_EQ (lines[row.line].fromLastOccurrenceOf (" ", false, false), row.seconds) << lines[row.line];
    }

    // The JSON keeps the stored duration beside the measured length.
    const auto json = juce::JSON::parse (wavtransfer ({ "inspect", "--json", "x.rom" }).outText());
    const auto& two = json["entries"][1];
    EXPECT_EQ ((int) two["durationSeconds"], 3);
    EXPECT_EQ ((juce::int64) two["frameCount"], 88200 + 8);
    EXPECT_DOUBLE_EQ ((double) two["seconds"], 2.0);
}

// frameCount stays what the image holds (the file's frames and 8 silent ones), as callers read
// it; fileFrameCount is the file's own. A refused file has the reason and no file frame count.
TEST_F (ResultFigures, InfoJsonGivesTheFilesFramesBesideTheImagesAndWhyAFileIsRefused)
{
    soxWave ("kick.wav", 0.05);
    const auto notAWave = folder / juce::String::fromUTF8 ("notes é.wav");
    ASSERT_TRUE (notAWave.replaceWithText ("these are not samples"));

    const auto run = wavtransfer ({ "info", "--json", "kick.wav", utf8 (notAWave.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 1) << run.err;

    const auto reports = juce::JSON::parse (run.outText());
    ASSERT_EQ (reports.size(), 2) << run.out;

    EXPECT_EQ ((int) reports[0]["code"], 0);
    EXPECT_EQ ((int) reports[0]["frameCount"], 2205 + 8);
    EXPECT_EQ ((int) reports[0]["fileFrameCount"], 2205);
    EXPECT_FALSE (reports[0].hasProperty ("problem")) << run.out;

    EXPECT_EQ ((int) reports[1]["code"], 4);
    EXPECT_FALSE (reports[1].hasProperty ("fileFrameCount")) << run.out;
    EXPECT_TRUE (reports[1]["problem"].toString().isNotEmpty()) << run.out;
}
} // namespace
