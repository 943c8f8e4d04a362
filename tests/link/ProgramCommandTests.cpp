/*
 * Runs the program command of the wavtransfer executable in a child process, nearly always against
 * the software module, and checks what the user gets: the exit code, the printed text and, for a
 * successful run, the files left behind. The tests share a fixture that gives each one a temporary
 * folder and writes images into it. One group follows a job through to a programmed flash, another
 * injects faults and expects either recovery or a named failure, and the last expects bad images
 * and arguments to be refused with exit code 2 before programming starts.
 */
#include "LinkHarness.h"

#include "support/FailingModuleCases.h"
#include "support/ScopedEnvironment.h"
#include "support/WavFileBuilder.h"
#include "support/WaveRomImageFile.h"
#include "virtual-module/FaultGrammar.h"

#include <gtest/gtest.h>

// wavtransfer program, run as the user runs it, against the software module.

namespace
{
struct Run
{
    juce::String output;  // stdout and stderr together
    // Stays -1 when the process could not be started, so a missing executable fails the comparison
    // with any expected code.
    int exitCode = -1;
};

// Merges both streams in one run, unlike a run for each: a job is programmed once, and a message
// is found whichever stream carries it.
Run runWavtransfer (const juce::StringArray& arguments)
{
    juce::StringArray command { TORVESK_WAVTRANSFER_PATH };
    command.addArray (arguments);
    Run run;
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    // Reading returns once the child has closed its output, so this wait of at most two minutes
    // covers only its exit. The exit code is asked for after it, when the process has ended.
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// A file that can't be read marks the test as failed but does not stop it: the caller goes on with
// whatever was loaded.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return bytes;
}

// GoogleTest makes a new fixture object for each test, and so a new folder: images, traces and
// dumps of one test can't be met by another.
class ProgramCommandRun : public testing::Test
{
protected:
    // A wave ROM image as the builder makes it, of this many bytes.
    juce::File writeImage (juce::int64 size, const juce::String& name = "image.rom")
    {
        const auto file = folder / name;
        EXPECT_TRUE (writeWaveRomImage (file, size, (unsigned) size));
        return file;
    }

    TemporaryFolder folder;
};
} // namespace

TEST_F (ProgramCommandRun, VirtualModule_ProgramsTheImageTracesAndDumpsTheFlash)
{
    // 140000 bytes are more than one sector of 131072, by 8928, so the job has to erase and write
    // across a sector boundary.
    const auto imageFile = writeImage (140000);
    const auto image = contentOf (imageFile);
    const auto trace = folder / "sent.syx";
    const auto dump = folder / "flash.bin";

    const auto run = runWavtransfer ({ "program", "--virtual", "--image", imageFile.getFullPathName(),
                                       "--trace", trace.getFullPathName(), "--flash-dump", dump.getFullPathName() });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Connected to the Module !")) << run.output;
    // Erasing counts whole sectors, not image bytes: 2 x 128 KiB = 256 KiB for an image of 140000
    // bytes.
    EXPECT_TRUE (run.output.contains ("Erasing... [####################] 100%  256.0 KiB of 256.0 KiB")) << run.output;
    EXPECT_TRUE (run.output.contains ("Writing... [####################] 100%")) << run.output;
    EXPECT_TRUE (run.output.contains ("/s")) << run.output;  // bytes per second
    EXPECT_TRUE (run.output.contains ("Program finished. Please unplug and then plug the power!")) << run.output;
    EXPECT_TRUE (run.output.contains ("The module's flash matches the image (140000 bytes")) << run.output;

    // Two erased sectors from the image's offset; the image at their start, erased bytes after
    // the last chunk.
    juce::MemoryBlock flash;
    ASSERT_TRUE (dump.loadFileAsData (flash));
    // An assertion, since the lines below read the first 140000 bytes and the last byte of the
    // dump, which a shorter file would not have.
    ASSERT_EQ (flash.getSize(), (std::size_t) 2 * kSectorBytes);
    EXPECT_EQ (juce::MemoryBlock (flash.getData(), image.getSize()), image);
    // The last byte, at 262143, lies far behind the image's end at 140000. Erased flash reads as
    // 0xFF, so this shows the sector was erased and not filled further.
    EXPECT_EQ ((juce::uint8) flash[flash.getSize() - 1], 0xFF);

    // The trace opens with the search's Identify and holds a BeginFlashWrite to the image's word.
    juce::MemoryBlock sent;
    ASSERT_TRUE (trace.loadFileAsData (sent));
    const auto* bytes = static_cast<const juce::uint8*> (sent.getData());
    ASSERT_GT (sent.getSize(), 8u);
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end. Byte 5 is the Identify command and byte 6 the port number: 0, the software module's
    // only output.
    EXPECT_EQ (juce::MemoryBlock (bytes, 8), juce::MemoryBlock ("\xF0\x00\x20\x54\x7D\x08\x00\xF7", 8));
    // Written out from F0 to F7, so that only a whole message can match. It is looked for anywhere
    // in the trace, as its place depends on what was sent before it.
    const juce::uint8 beginFlashWrite[] = { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x02, 0x28, 0x04, 0x00, 0x00, 0x00, 0xF7 };
    EXPECT_NE (std::search (bytes, bytes + sent.getSize(), std::begin (beginFlashWrite), std::end (beginFlashWrite)),
               bytes + sent.getSize());
}

TEST_F (ProgramCommandRun, WavFiles_AreBuiltAsBuildDoesAndProgrammed)
{
    // The image goes to the working folder, as "Send to Module" writes it: here the test's own.
    const auto configHome = folder / "config";
    ASSERT_TRUE (configHome.createDirectory().wasOk());
    // The child processes inherit this variable. It has to be set before the program run and last
    // until that has ended, or the image would land in the user's own configuration folder.
    ScopedEnvironment environment ("XDG_CONFIG_HOME", configHome.getFullPathName());

    // The two files differ in sample size, channel count and rate, so the comparison covers more
    // than one kind of input.
    const auto kick = WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (littleEndianSamples (2, { 1, -2, 300, -4000 })).writeTo (folder / "kick.wav");
    const auto snare = WavFileBuilder().format ({ 1, 2, 22050, 8, 0 }).data (unsignedBytes ({ 0, 255, 128, 7 })).writeTo (folder / "snare.wav");
    const auto built = folder / "built.rom";

    const auto build = runWavtransfer ({ "build", "-o", built.getFullPathName(), kick, snare });
    ASSERT_EQ (build.exitCode, 0) << build.output;

    // The same files in the same order as for build, because the two images are compared byte for
    // byte.
    const auto run = runWavtransfer ({ "program", "--virtual", kick, snare });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock expected, programmed;
    ASSERT_TRUE (built.loadFileAsData (expected));
    // The image that was programmed stays in the working folder after the run, under this fixed
    // name.
    ASSERT_TRUE (configHome.getChildFile ("rwtemp.rom").loadFileAsData (programmed));
    EXPECT_EQ (programmed, expected);
    // The size comes from the image that build made, which ties the flash check to the same length
    // without a number to maintain here.
    EXPECT_TRUE (run.output.contains ("The module's flash matches the image (" + juce::String ((int) expected.getSize()) + " bytes"))
        << run.output;
}

// Each way the module fails a job, through the command line: its box, its status in words, and
// the exit code. The image is 140,000 bytes: 35 chunks in 2 sectors.
class ProgramCommandFailingModule : public ProgramCommandRun,
                                    public testing::WithParamInterface<FailingModuleCase>
{
};

TEST_P (ProgramCommandFailingModule, EndsWithItsBoxItsStatusAndExitCode)
{
    const auto& c = GetParam();
    juce::StringArray arguments { "program", "--virtual", "--image", writeImage (140000).getFullPathName() };

    // Each fault gets a --fault option of its own, so a case can combine several in one run.
    for (const auto& fault : c.faults)
        arguments.addArray ({ "--fault", fault });

    const auto run = runWavtransfer (arguments);

    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE (run.output.contains (c.box)) << run.output;
    // One sentence made of the case's status number and its words; theModule has to read on after
    // "the module".
    EXPECT_TRUE (run.output.contains ("program: the module was not programmed (status " + juce::String (c.status)
                                      + "): the module " + c.theModule)) << run.output;
    // Neither success line may appear, so a failed job can't also claim a finished or matching
    // flash.
    EXPECT_FALSE (run.output.contains ("The module's flash matches the image")) << run.output;
    EXPECT_FALSE (run.output.contains ("Program finished.")) << run.output;
}

// The case's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P (Faults, ProgramCommandFailingModule, testing::ValuesIn (failingModuleCases()),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Faults the job rides out, and the module's answer naming a port the search did not list,
// through the command line, with what the user is told and the exit code.
struct FaultRun
{
    const char* name;
    // Added after the image option, so a case lists only what differs from a plain run.
    juce::StringArray options;
    int exitCode;
    const char* lastBox;
    const char* says;
};

// GoogleTest finds this by the argument's type and shows the case's name in its messages; without
// it, it would print the struct's raw bytes.
void PrintTo (const FaultRun& testCase, std::ostream* out) { *out << testCase.name; }


class ProgramCommandFaults : public ProgramCommandRun,
                             public testing::WithParamInterface<FaultRun>
{
};

TEST_P (ProgramCommandFaults, EndWithTheirStatusMessageAndExitCode)
{
    const auto& c = GetParam();
    juce::StringArray arguments { "program", "--virtual", "--image", writeImage (140000).getFullPathName() };
    arguments.addArray (c.options);

    const auto run = runWavtransfer (arguments);

    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE (run.output.contains (c.lastBox)) << run.output;
    EXPECT_TRUE (run.output.contains (c.says)) << run.output;

    // The expected exit code alone decides about both success lines: with 0 they must be there,
    // with any other code they must be missing.
    const auto programmed = c.exitCode == 0;
    EXPECT_EQ (run.output.contains ("The module's flash matches the image"), programmed) << run.output;
    EXPECT_EQ (run.output.contains ("Program finished."), programmed) << run.output;
}

constexpr const char* finished = "Program finished. Please unplug and then plug the power!";
// Ends after the size, so that the rest of the line can change without breaking the cases that use
// it.
constexpr const char* matches = "The module's flash matches the image (140000 bytes";

// Only the wrong port number ends the job: the search listed output 0 alone, so an answer of 9
// names a port that can't be used. The last case combines two faults with a delay, and writes
// --fault both with a separate value and with an equals sign.
INSTANTIATE_TEST_SUITE_P (Faults, ProgramCommandFaults, testing::Values (
    FaultRun { "BusyChunk", { "--fault", "chunk:5:busy" }, 0, finished, matches },
    FaultRun { "ChunkAnsweredTwice", { "--fault", "chunk:2:twice" }, 0, finished, matches },
    FaultRun { "IdentifyAnsweredWithAnotherPort", { "--fault", "identify:code=9" }, 1, "Please check whether device is connected or not!",
               "(status 8): the module answered Identify with port number 9, but the search had listed 1 output port "
               "(number 0), so no output reaches it" },
    FaultRun { "FaultsTogetherWithAReplyDelay", { "--fault", "identify:silent", "--fault=erase:1:busy", "--reply-delay", "3" },
               0, finished, matches }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// An image is checked as inspect checks it before anything is sent.
TEST_F (ProgramCommandRun, ImagesThatCannotBeProgrammed_AreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        // A function, so that each image is written only when its turn comes; the fixture's folder
        // is reached through the captured this.
        std::function<juce::File()> make;
        const char* says;
    };

    // The numbers in the messages follow from the files: 44 bytes of WAV header and 100 of data
    // make 144, and two bytes past 26083328 make 26083330, the smallest even excess.
    const Case cases[] = {
        { "a WAV file",
          [this] { return juce::File (WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (Bytes (100, 0)).writeTo (folder / "kick.wav")); },
          "not a valid wave ROM image: too short: 144 bytes" },
        { "a bare header",
          [this]
          {
              const auto file = writeImage (140000, "bare.rom");
              // Cuts the image to its first 131072 bytes, the header alone. The temporary block
              // lives until the end of the statement, so its data is still valid while the file is
              // replaced.
              file.replaceWithData (contentOf (file).getData(), 131072);
              return file;
          },
          "no sample data after the header" },
        { "an image past the module's wave area",
          [this] { return writeImage (26083328 + 2, "large.rom"); },
          "26083330 bytes is more than the module's wave area of 26083328 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = c.make();
        const auto run = runWavtransfer ({ "program", "--virtual", "--image", image.getFullPathName() });

        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot be programmed: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        // The search is case-sensitive: "cannot be programmed" does not match, only the
        // capitalised word printed for a job that goes ahead.
        EXPECT_FALSE (run.output.contains ("Programming")) << run.output;
    }
}

TEST_F (ProgramCommandRun, HelpGivesTheExitCodesAndTheFaultGrammar)
{
    const auto run = runWavtransfer ({ "--help", "program" });

    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("Exit codes: 0 the module reported the write finished")) << run.output;
    EXPECT_TRUE (run.output.contains ("3 no module was found")) << run.output;
    // The help has to contain the shared grammar text unchanged; wrapping or indenting it
    // differently would fail here.
    EXPECT_TRUE (run.output.contains (kFaultSpecGrammar)) << run.output;
}

struct BadArguments
{
    const char* name;
    // What follows the word program. IMAGE and MISSING stand for paths that are known only once
    // the test has its folder.
    juce::StringArray arguments;
    const char* says;
};

void PrintTo (const BadArguments& testCase, std::ostream* out) { *out << testCase.name; }


class ProgramCommandArguments : public ProgramCommandRun,
                                public testing::WithParamInterface<BadArguments>
{
};

// IMAGE becomes a file of 10 random bytes, which exists but is neither an image nor a WAV file;
// MISSING becomes a path where nothing was written.
TEST_P (ProgramCommandArguments, AreRefusedWithAClearMessageAndExitCode2)
{
    (folder / "image.rom").replaceWithData (randomBytes (10, 1).getData(), 10);
    // A copy, as the parameter is const and shared, while the command word and the paths have to
    // be put in.
    auto arguments = GetParam().arguments;
    arguments.insert (0, "program");

    // Replacing is case-sensitive, so the option --image keeps its name and only the capital
    // placeholders turn into paths.
    for (auto& argument : arguments)
        argument = argument.replace ("IMAGE", (folder / "image.rom").getFullPathName())
                           .replace ("MISSING", (folder / "missing.rom").getFullPathName());

    const auto run = runWavtransfer (arguments);

    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains (GetParam().says)) << run.output;
    EXPECT_FALSE (run.output.contains ("Programming")) << run.output;
}

// Most cases pass the 10-byte file along with a wrong option and still expect the message about
// the option, so options are judged before the image's content. Of the two unknown faults,
// "chunk:3:slow" has a valid first part and is told what may follow, while "later" fails at its
// first word and gets the grammar.
INSTANTIATE_TEST_SUITE_P (Cases, ProgramCommandArguments, testing::Values (
    BadArguments { "NothingToProgram", { "--virtual" }, "nothing to program" },
    BadArguments { "MissingImage", { "--virtual", "--image", "MISSING" }, "does not exist" },
    BadArguments { "ImageWithoutValue", { "--virtual", "--image" }, "--image needs a value" },
    BadArguments { "PortAndVirtual", { "--virtual", "--port", "Dovri", "--image", "IMAGE" }, "cannot be used together" },
    BadArguments { "DumpWithoutVirtual", { "--flash-dump", "x.bin", "--image", "IMAGE" }, "needs --virtual" },
    BadArguments { "UnknownOption", { "--virtual", "--fast", "--image", "IMAGE" }, "unknown option --fast" },
    BadArguments { "ImageAndWavFiles", { "--virtual", "--image", "IMAGE", "kick.wav" }, "not both" },
    BadArguments { "NotAWavFile", { "--virtual", "IMAGE" }, "not a WAV file" },
    BadArguments { "NotAnImage", { "--virtual", "--image", "IMAGE" }, "cannot be programmed: not a valid wave ROM image: too short" },
    BadArguments { "FaultWithoutVirtual", { "--fault", "chunk:3:code=1", "--image", "IMAGE" }, "need --virtual" },
    BadArguments { "UnknownFault", { "--virtual", "--fault", "chunk:3:slow", "--image", "IMAGE" },
                   "\"chunk:3:slow\" is not a fault: WHAT is code=K" },
    BadArguments { "UnknownFaultShowsTheGrammar", { "--virtual", "--fault", "later", "--image", "IMAGE" },
                   "\n  WHEN  identify      the answer to Identify" },
    BadArguments { "ReplyDelayNotANumber", { "--virtual", "--reply-delay", "soon", "--image", "IMAGE" },
                   "--reply-delay: \"soon\" is not a number of milliseconds from 0 to 600000" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
