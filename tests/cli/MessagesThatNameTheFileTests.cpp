/*
 * Runs the built command line on paths it cannot open or read, and compares the exit code and
 * stderr with the wording expected. One table pairs each bad output path with its reason, and a
 * parameterised test feeds every pair to build. The remaining tests cover an unusable working
 * folder, the longest legal output name and inputs that info cannot read. Each test makes its
 * files in the fixture's folder before the run, because the messages depend on what is on disk at
 * that moment.
 */
#include "WavtransferFixture.h"

#include <sys/stat.h>

// Failures that the window shows as a short box ("Open file fail!") or the reader as a bare code
// are printed by the command line with the file and the reason, so that a user can act on them.

namespace
{
struct OpenFailCase
{
    const char* name;
    // A function rather than a path, because the table is built before any test runs, while the
    // folder is known only inside a running test.
    std::function<juce::File (const juce::File& folder)> output;   // what -o names
    std::function<juce::String (const juce::File& folder)> reason;
};

// GoogleTest finds this by its name and argument types and uses it to print the parameter.
void PrintTo (const OpenFailCase& openFail, std::ostream* out) { *out << openFail.name; }

// "gone" must never be created, while "kick.wav" must already exist as a file: the test body makes
// it as its input, and the last case then uses it as a parent folder.
const OpenFailCase openFailCases[] = {
    { "AFolder", [] (const juce::File& folder) { return folder; },
      [] (const juce::File& folder) { return folder.getFullPathName() + " is a folder"; } },
    { "ADevice", [] (const juce::File&) { return juce::File ("/dev/full"); },
      [] (const juce::File&) { return juce::String ("/dev/full is not a regular file but a device, a pipe or the like"); } },
    { "AMissingFolder", [] (const juce::File& folder) { return folder.getChildFile ("gone/image.rom"); },
      [] (const juce::File& folder) { return "the folder " + folder.getChildFile ("gone").getFullPathName() + " does not exist"; } },
    { "AFolderThatIsAFile", [] (const juce::File& folder) { return folder.getChildFile ("kick.wav/image.rom"); },
      [] (const juce::File& folder) { return folder.getChildFile ("kick.wav").getFullPathName() + " is a file, not a folder"; } },
};
} // namespace

class OpenFileFail : public WavtransferCommandLine,
                     public testing::WithParamInterface<OpenFailCase> {};

TEST_P (OpenFileFail, BuildSaysWhichFileAndWhy)
{
    // Comes before the run for two reasons: it is build's input and the file that
    // AFolderThatIsAFile tries to write beneath.
    const auto wave = soxWave ("kick.wav");
    const auto output = GetParam().output (folder.get());

    const auto run = wavtransfer ({ "build", "-o", utf8 (output.getFullPathName()), utf8 (wave.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 1);
    // The whole of stderr is compared, so an additional line or a changed order fails as well.
    EXPECT_EQ (run.err, utf8 ("wavtransfer build: Open file fail! (" + GetParam().reason (folder.get()) + ")\n"
                              "wavtransfer build: the image is not ready\n"));
}

// The case names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P (Outputs, OpenFileFail, testing::ValuesIn (openFailCases),
                          [] (const testing::TestParamInfo<OpenFailCase>& openFail) { return std::string (openFail.param.name); });

// The working folder ($XDG_CONFIG_HOME) is a file: the image has nowhere to go.
TEST_F (WavtransferCommandLine, WorkingFolderThatIsAFile_BuildSaysSo)
{
    const auto wave = soxWave ("kick.wav");
    const auto notAFolder = folder / "config-file";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // No -o here, so the place of the image follows from XDG_CONFIG_HOME.
    const auto run = wavtransfer ({ "build", utf8 (wave.getFullPathName()) }, { "XDG_CONFIG_HOME=" + notAFolder.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find (utf8 ("Open file fail! (" + notAFolder.getFullPathName() + " is a file, not a folder)")), std::string::npos)
        << run.err;
}

// A name of 255 bytes is legal; the temporary file beside it must fit too.
TEST_F (WavtransferCommandLine, OutputNameOf255Bytes_IsWritten)
{
    const auto wave = soxWave ("kick.wav");
    // "é" takes two bytes in UTF-8: 125 * 2 = 250, and "a.rom" adds 5, which makes 255. A
    // temporary name that merely added to this one would exceed the limit.
    const auto output = folder / (juce::String::repeatedString ("é", 125) + "a.rom");
    ASSERT_EQ (output.getFileName().getNumBytesAsUTF8(), 255u);

    const auto run = wavtransfer ({ "build", "-o", utf8 (output.getFullPathName()), utf8 (wave.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (output.existsAsFile());
}

// What the reader could not use, and why, on stderr beside the code on stdout.
TEST_F (WavtransferCommandLine, InfoSaysWhyAFileWasNotRead)
{
    const auto fifo = folder / "fifo.wav";
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang instead of
    // failing.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto empty = folder / "empty.wav";
    ASSERT_TRUE (empty.create().wasOk());
    const auto rifx = folder / "rifx.wav";
    ASSERT_TRUE (rifx.replaceWithText ("RIFX\x10\x00\x00\x00WAVEfmt "));
    const auto missing = folder / "missing.wav";
    const auto sub = folder / "sub";
    ASSERT_TRUE (sub.createDirectory().wasOk());

    const auto run = wavtransfer ({ "info", utf8 (sub.getFullPathName()), utf8 (fifo.getFullPathName()), utf8 (empty.getFullPathName()),
                                    utf8 (rifx.getFullPathName()), utf8 (missing.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 1);
    // The messages follow the order of the arguments, and one bad file does not stop the next from
    // being examined; the count comes last.
    EXPECT_EQ (run.err, utf8 ("wavtransfer info: " + sub.getFullPathName() + ": is a folder\n"
                              "wavtransfer info: " + fifo.getFullPathName() + ": is not a regular file but a FIFO, a device or the like, which is never read\n"
                              "wavtransfer info: " + empty.getFullPathName() + ": is empty\n"
                              "wavtransfer info: " + rifx.getFullPathName() + ": is a RIFX file, which the reader does not take (only RIFF WAVE)\n"
                              "wavtransfer info: " + missing.getFullPathName() + ": does not exist\n"
                              "wavtransfer info: 5 of 5 files could not be read\n"));

    // An empty argument is a usage error with exit code 2, unlike the 1 for named files that could
    // not be read.
    const auto nothing = wavtransfer ({ "info", "" });
    EXPECT_EQ (nothing.exitCode, 2);
    EXPECT_EQ (nothing.err, "wavtransfer info: \"\" names no file; name one or more WAV files\n");
}
