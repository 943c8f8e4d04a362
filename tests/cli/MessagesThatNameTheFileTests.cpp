/*
 * Runs the wavtransfer program on inputs and outputs it cannot use, plus one output name at the
 * length limit that must work, and compares the exit code and stderr with the expected ones. Two
 * tables drive the parameterised tests: their rows hold small functions that turn the test's
 * folder into arguments and expected text, since its path is known only once a test runs. A test
 * makes its files first, then runs the program, then checks. The rows on /sys and /dev/full need
 * Linux, and their texts are the system's own English error messages.
 */
#include "WavtransferFixture.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/WaveRomImageFile.h"

#include <sys/stat.h>

// Failures that the window shows as a short box ("Open file fail!") or the reader as a bare code
// are printed by the command line with the file and the reason, so that a user can act on them.

namespace
{
// One unusable value of -o with the reason expected for it. Both functions get the same folder, so
// the path passed in and the path in the message agree.
struct OpenFailCase
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> output;   // what -o names
    std::function<juce::String (const juce::File& folder)> reason;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name when a
// test fails, instead of the bytes of the struct.
void PrintTo (const OpenFailCase& openFail, std::ostream* out) { *out << openFail.name; }

// With a test folder /t, the AMissingFolder row passes -o /t/gone/image.rom and expects "the
// folder /t/gone does not exist": the message names the parent that is at fault, not the image.
// The AFolderThatIsAFile row works only because the test has made kick.wav in the folder before
// the program runs.
const OpenFailCase openFailCases[] = {
    { "AFolder", [] (const juce::File& folder) { return folder; },
      [] (const juce::File& folder) { return folder.getFullPathName() + " is a folder"; } },
    { "ADevice", [] (const juce::File&) { return juce::File ("/dev/full"); },
      [] (const juce::File&) { return juce::String ("/dev/full is not a regular file but a device, a pipe or the like"); } },
    { "AMissingFolder", [] (const juce::File& folder) { return folder.getChildFile ("gone/image.rom"); },
      [] (const juce::File& folder) { return "the folder " + folder.getChildFile ("gone").getFullPathName() + " does not exist"; } },
    { "AFolderThatIsAFile", [] (const juce::File& folder) { return folder.getChildFile ("kick.wav/image.rom"); },
      [] (const juce::File& folder) { return folder.getChildFile ("kick.wav").getFullPathName() + " is a file, not a folder"; } },
    // sysfs refuses new files, to root as well: the system's reason is said.
    { "AFolderThatRefusesNewFiles", [] (const juce::File&) { return juce::File ("/sys/torvesk é.rom"); },
      [] (const juce::File&) { return juce::String ("/sys/torvesk é.rom could not be created: Permission denied"); } },
};
} // namespace

class OpenFileFail : public WavtransferCommandLine,
                     public testing::WithParamInterface<OpenFailCase> {};

TEST_P (OpenFileFail, BuildSaysWhichFileAndWhy)
{
    // Made before the run for two reasons: it is the sample to build from, and one row uses it as
    // a file standing where a folder should be.
    const auto wave = soxWave ("kick.wav");
    const auto output = GetParam().output (folder.get());

    const auto run = wavtransfer ({ "build", "-o", utf8 (output.getFullPathName()), utf8 (wave.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 1);
    // The whole of stderr is compared, so an extra line, a missing one or a changed order fails
    // too: first the cause with its reason, then what it means for the image.
    EXPECT_EQ (run.err, utf8 ("wavtransfer build: Open file fail! (" + GetParam().reason (folder.get()) + ")\n"
                              "wavtransfer build: the image is not ready\n"));
}

// The row's name becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Outputs, OpenFileFail, testing::ValuesIn (openFailCases),
                          [] (const testing::TestParamInfo<OpenFailCase>& openFail) { return std::string (openFail.param.name); });

// The working folder ($XDG_CONFIG_HOME) is a file: the image has nowhere to go.
TEST_F (WavtransferCommandLine, WorkingFolderThatIsAFile_BuildSaysSo)
{
    const auto wave = soxWave ("kick.wav");
    const auto notAFolder = folder / "config-file";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // No -o here: the image then goes to the working folder, which the setting points at the file
    // made above.
    const auto run = wavtransfer ({ "build", utf8 (wave.getFullPathName()) }, { "XDG_CONFIG_HOME=" + notAFolder.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find (utf8 ("Open file fail! (" + notAFolder.getFullPathName() + " is a file, not a folder)")), std::string::npos)
        << run.err;
}

// A name of 255 bytes is legal; the temporary file beside it must fit too.
TEST_F (WavtransferCommandLine, OutputNameOf255Bytes_IsWritten)
{
    const auto wave = soxWave ("kick.wav");
    // "é" takes 2 bytes in UTF-8, so 125 of them make 250, and "a.rom" adds 5: 255 bytes in 130
    // characters. A limit counted in characters would miss this case.
    const auto output = folder / (juce::String::repeatedString ("é", 125) + "a.rom");
    // Guards the arithmetic above: with a shorter name the test could pass without reaching the
    // limit.
    ASSERT_EQ (output.getFileName().getNumBytesAsUTF8(), 255u);

    const auto run = wavtransfer ({ "build", "-o", utf8 (output.getFullPathName()), utf8 (wave.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (output.existsAsFile());
}

// What the reader could not use, and why, on stderr beside the code on stdout.
TEST_F (WavtransferCommandLine, InfoSaysWhyAFileWasNotRead)
{
    const auto fifo = folder / "fifo.wav";
    // No process opens the other end, so an ordinary blocking open for reading would wait without
    // end. The program has to look at the file's type before it opens it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto empty = folder / "empty.wav";
    ASSERT_TRUE (empty.create().wasOk());
    const auto rifx = folder / "rifx.wav";
    ASSERT_TRUE (rifx.replaceWithText ("RIFX\x10\x00\x00\x00WAVEfmt "));
    // Deliberately not created.
    const auto missing = folder / "missing.wav";
    const auto sub = folder / "sub";
    ASSERT_TRUE (sub.createDirectory().wasOk());

    // The expected lines follow the order of these arguments, and the count comes last: one
    // unusable file must not keep the next from being reported.
    const auto run = wavtransfer ({ "info", utf8 (sub.getFullPathName()), utf8 (fifo.getFullPathName()), utf8 (empty.getFullPathName()),
                                    utf8 (rifx.getFullPathName()), utf8 (missing.getFullPathName()) });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.err, utf8 ("wavtransfer info: " + sub.getFullPathName() + ": is a folder\n"
                              "wavtransfer info: " + fifo.getFullPathName() + ": is not a regular file but a FIFO, a device or the like, which is never read\n"
                              "wavtransfer info: " + empty.getFullPathName() + ": is empty\n"
                              "wavtransfer info: " + rifx.getFullPathName() + ": is a RIFX file, which the reader does not take (only RIFF WAVE)\n"
                              "wavtransfer info: " + missing.getFullPathName() + ": does not exist\n"
                              "wavtransfer info: 5 of 5 files could not be read\n"));

    // An empty argument is a mistake in the command line, not a file that failed, hence exit code
    // 2 where the unreadable files above give 1.
    const auto nothing = wavtransfer ({ "info", "" });
    EXPECT_EQ (nothing.exitCode, 2);
    EXPECT_EQ (nothing.err, "wavtransfer info: \"\" names no file; name one or more WAV files\n");
}

// Every output that cannot be made or written says which file and the system's reason: the image
// and its working folder, the list, the trace and the flash dump. The failures are real ones: a
// folder the system refuses new files in, and a file size limit, which holds for root too.
namespace
{
// The last two fields have defaults, so a row can stop after the exit code. A row that sets only
// configHome must still write out RLIM_INFINITY, because the values are matched by position.
struct OutputFailure
{
    const char* name;
    // The arguments after the command's name, given the test's folder and a WAV file and image in it.
    std::function<std::vector<std::string> (const juce::File& folder, const juce::File& wave, const juce::File& image)> arguments;
    // Ends with a newline in each row, so the search also proves that nothing follows the reason
    // on that line.
    std::function<std::string (const juce::File& folder)> said;     // a line stderr holds
    // 2 only for the trace that cannot be created; the other rows expect 1.
    int exitCode;
    // In bytes. The limit must be lower than the size of the output under test, or the write
    // succeeds and the row fails.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    const char* configHome = nullptr;                                // XDG_CONFIG_HOME instead of the test's own
};

void PrintTo (const OutputFailure& failure, std::ostream* out) { *out << failure.name; }

// Gives the full path, which begins with "/", so names such as "--dump.bin" cannot be taken for
// options. The same function builds the argument and the expected text, which keeps the two
// identical.
std::string inFolder (const juce::File& folder, const char* name)
{
    return utf8 (folder.getChildFile (juce::String::fromUTF8 (name)).getFullPathName());
}

// The limits are chosen against the test's image of 150000 bytes. The flash dump's 200000 lies
// above that, so its row relies on the dump being larger than the image.
const OutputFailure outputFailures[] = {
    { "ImagePastTheFileSizeLimit",
      [] (const juce::File& f, const juce::File& wave, const juce::File&) { return std::vector<std::string> { "build", "-o", inFolder (f, "-out é.rom"), utf8 (wave.getFullPathName()) }; },
      [] (const juce::File& f) { return "wavtransfer build: Error: Failed to write sample data (" + inFolder (f, "-out é.rom") + " could not be written: File too large)\n"; },
      1, 1000 },
    { "WorkingFolderThatCannotBeMade",
      [] (const juce::File&, const juce::File& wave, const juce::File&) { return std::vector<std::string> { "build", utf8 (wave.getFullPathName()) }; },
      [] (const juce::File&) { return std::string ("wavtransfer build: Open file fail! (the working folder /sys/torvesk-config could not be created: Operation not permitted)\n"); },
      1, RLIM_INFINITY, "/sys/torvesk-config" },
    { "ListWhereTheSystemRefusesNewFiles",
      [] (const juce::File&, const juce::File& wave, const juce::File&) { return std::vector<std::string> { "list", "-o", "/sys/torvesk ü.ini", utf8 (wave.getFullPathName()) }; },
      [] (const juce::File&) { return std::string ("wavtransfer list: /sys/torvesk ü.ini could not be created: Permission denied; no list file was written\n"); },
      1 },
    { "TraceWhereTheSystemRefusesNewFiles",
      [] (const juce::File&, const juce::File&, const juce::File& image) { return std::vector<std::string> { "program", "--virtual", "--image", utf8 (image.getFullPathName()), "--trace", "/sys/torvesk.syx" }; },
      [] (const juce::File&) { return std::string ("cannot write the trace /sys/torvesk.syx (/sys/torvesk.syx could not be created: Permission denied)\n"); },
      2 },
    { "TracePastTheFileSizeLimit",
      [] (const juce::File& f, const juce::File&, const juce::File& image) { return std::vector<std::string> { "program", "--virtual", "--image", utf8 (image.getFullPathName()), "--trace", inFolder (f, "日本語.syx") }; },
      [] (const juce::File& f) { return "the trace " + inFolder (f, "日本語.syx") + " could not be written completely (" + inFolder (f, "日本語.syx")
                                         + " could not be written: File too large)\n"; },
      1, 50000 },
    { "FlashDumpWhereTheSystemRefusesNewFiles",
      [] (const juce::File&, const juce::File&, const juce::File& image) { return std::vector<std::string> { "program", "--virtual", "--image", utf8 (image.getFullPathName()), "--flash-dump", "/sys/torvesk.bin" }; },
      [] (const juce::File&) { return std::string ("cannot write the flash dump /sys/torvesk.bin (/sys/torvesk.bin could not be created: Permission denied)\n"); },
      1 },
    { "FlashDumpPastTheFileSizeLimit",
      [] (const juce::File& f, const juce::File&, const juce::File& image) { return std::vector<std::string> { "program", "--virtual", "--image", utf8 (image.getFullPathName()), "--flash-dump", inFolder (f, "--dump.bin") }; },
      [] (const juce::File& f) { return "cannot write the flash dump " + inFolder (f, "--dump.bin") + " (" + inFolder (f, "--dump.bin") + " could not be written: File too large)\n"; },
      1, 200000 },
};
} // namespace

class OutputThatCannotBeWritten : public WavtransferCommandLine,
                                  public testing::WithParamInterface<OutputFailure> {};

TEST_P (OutputThatCannotBeWritten, SaysWhichFileAndTheSystemsReason)
{
    const auto& c = GetParam();
    const auto wave = soxWave ("kick.wav");
    const auto image = folder / "image.rom";
    // Written before the limit is set: 150000 bytes would not fit under the 1000 or the 50000 of
    // two rows.
    ASSERT_TRUE (writeWaveRomImage (image, 150000, 7));

    juce::StringArray settings;

    if (c.configHome != nullptr)
        settings.add (juce::String ("XDG_CONFIG_HOME=") + c.configHome);

    // Declared outside the block so that the result outlives the limit, and the checks run once
    // the limit object is gone.
    SeparateStreamsRun run;

    {
        // Inherited by the program; its output goes into pipes, which no size limit holds.
        const ScopedFileSizeLimit limit (c.fileSizeLimit);
        run = wavtransfer (c.arguments (folder.get(), wave, image), settings);
    }

    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    // A search, not a comparison of the whole text: program also prints its status and progress
    // lines on stderr.
    EXPECT_NE (run.err.find (c.said (folder.get())), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P (Outputs, OutputThatCannotBeWritten, testing::ValuesIn (outputFailures),
                          [] (const testing::TestParamInfo<OutputFailure>& failure) { return std::string (failure.param.name); });
