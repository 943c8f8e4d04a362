#include "LinkHarness.h"

#include "support/ScopedEnvironment.h"
#include "support/WavFileBuilder.h"

#include <gtest/gtest.h>

// wavtransfer program, run as the user runs it, against the software module.

namespace
{
struct Run
{
    juce::String output;  // stdout and stderr together
    int exitCode = -1;
};

Run runWavtransfer (const juce::StringArray& arguments)
{
    juce::StringArray command { TORVESK_WAVTRANSFER_PATH };
    command.addArray (arguments);
    Run run;
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

class ProgramCommandRun : public testing::Test
{
protected:
    juce::File writeImage (const juce::MemoryBlock& bytes)
    {
        const auto file = folder / "image.rom";
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    TemporaryFolder folder;
};
} // namespace

TEST_F (ProgramCommandRun, VirtualModule_ProgramsTheImageTracesAndDumpsTheFlash)
{
    const auto image = randomBytes (140000, 11);
    const auto trace = folder / "sent.syx";
    const auto dump = folder / "flash.bin";

    const auto run = runWavtransfer ({ "program", "--virtual", "--image", writeImage (image).getFullPathName(),
                                       "--trace", trace.getFullPathName(), "--flash-dump", dump.getFullPathName() });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Connected to the Module !")) << run.output;
    EXPECT_TRUE (run.output.contains ("Erasing... [##############################] 100%  256.0 KiB of 256.0 KiB")) << run.output;
    EXPECT_TRUE (run.output.contains ("Writing... [##############################] 100%")) << run.output;
    EXPECT_TRUE (run.output.contains ("/s")) << run.output;  // bytes per second
    EXPECT_TRUE (run.output.contains ("Program finished. Please unplug and then plug the power!")) << run.output;
    EXPECT_TRUE (run.output.contains ("The module's flash matches the image (140000 bytes")) << run.output;

    // Two erased sectors from the image's offset; the image at their start, erased bytes after
    // the last chunk.
    juce::MemoryBlock flash;
    ASSERT_TRUE (dump.loadFileAsData (flash));
    ASSERT_EQ (flash.getSize(), (std::size_t) 2 * kSectorBytes);
    EXPECT_EQ (juce::MemoryBlock (flash.getData(), image.getSize()), image);
    EXPECT_EQ ((juce::uint8) flash[flash.getSize() - 1], 0xFF);

    // The trace opens with the search's Identify and holds a BeginFlashWrite to the image's word.
    juce::MemoryBlock sent;
    ASSERT_TRUE (trace.loadFileAsData (sent));
    const auto* bytes = static_cast<const juce::uint8*> (sent.getData());
    ASSERT_GT (sent.getSize(), 8u);
    EXPECT_EQ (juce::MemoryBlock (bytes, 8), juce::MemoryBlock ("\xF0\x00\x20\x54\x7D\x08\x00\xF7", 8));
    const juce::uint8 beginFlashWrite[] = { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x02, 0x28, 0x04, 0x00, 0x00, 0x00, 0xF7 };
    EXPECT_NE (std::search (bytes, bytes + sent.getSize(), std::begin (beginFlashWrite), std::end (beginFlashWrite)),
               bytes + sent.getSize());
}

TEST_F (ProgramCommandRun, WavFiles_AreBuiltAsBuildDoesAndProgrammed)
{
    // The image goes to the working folder, as "Send to Module" writes it: here the test's own.
    const auto configHome = folder / "config";
    ASSERT_TRUE (configHome.createDirectory().wasOk());
    ScopedEnvironment environment ("XDG_CONFIG_HOME", configHome.getFullPathName());

    const auto kick = WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (littleEndianSamples (2, { 1, -2, 300, -4000 })).writeTo (folder / "kick.wav");
    const auto snare = WavFileBuilder().format ({ 1, 2, 22050, 8, 0 }).data (unsignedBytes ({ 0, 255, 128, 7 })).writeTo (folder / "snare.wav");
    const auto built = folder / "built.rom";

    const auto build = runWavtransfer ({ "build", "-o", built.getFullPathName(), kick, snare });
    ASSERT_EQ (build.exitCode, 0) << build.output;

    const auto run = runWavtransfer ({ "program", "--virtual", kick, snare });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock expected, programmed;
    ASSERT_TRUE (built.loadFileAsData (expected));
    ASSERT_TRUE (configHome.getChildFile ("rwtemp.rom").loadFileAsData (programmed));
    EXPECT_EQ (programmed, expected);
    EXPECT_TRUE (run.output.contains ("The module's flash matches the image (" + juce::String ((int) expected.getSize()) + " bytes"))
        << run.output;
}

struct BadArguments
{
    const char* name;
    juce::StringArray arguments;
    const char* says;
};

void PrintTo (const BadArguments& testCase, std::ostream* out) { *out << testCase.name; }


class ProgramCommandArguments : public ProgramCommandRun,
                                public testing::WithParamInterface<BadArguments>
{
};

TEST_P (ProgramCommandArguments, FailWithAClearMessage)
{
    writeImage (randomBytes (10, 1));
    auto arguments = GetParam().arguments;
    arguments.insert (0, "program");

    for (auto& argument : arguments)
        argument = argument.replace ("IMAGE", (folder / "image.rom").getFullPathName())
                           .replace ("MISSING", (folder / "missing.rom").getFullPathName());

    const auto run = runWavtransfer (arguments);

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains (GetParam().says)) << run.output;
    EXPECT_FALSE (run.output.contains ("Programming")) << run.output;
}

INSTANTIATE_TEST_SUITE_P (Cases, ProgramCommandArguments, testing::Values (
    BadArguments { "NothingToProgram", { "--virtual" }, "nothing to program" },
    BadArguments { "MissingImage", { "--virtual", "--image", "MISSING" }, "does not exist" },
    BadArguments { "ImageWithoutValue", { "--virtual", "--image" }, "--image needs a value" },
    BadArguments { "PortAndVirtual", { "--virtual", "--port", "Dovri", "--image", "IMAGE" }, "cannot be used together" },
    BadArguments { "DumpWithoutVirtual", { "--flash-dump", "x.bin", "--image", "IMAGE" }, "needs --virtual" },
    BadArguments { "UnknownOption", { "--virtual", "--fast", "--image", "IMAGE" }, "unknown option --fast" },
    BadArguments { "ImageAndWavFiles", { "--virtual", "--image", "IMAGE", "kick.wav" }, "not both" },
    BadArguments { "NotAWavFile", { "--virtual", "IMAGE" }, "not a WAV file" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
