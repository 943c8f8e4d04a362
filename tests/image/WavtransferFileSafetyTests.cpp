#include "image/ListFile.h"
#include "image/WaveRomImage.h"

#include "support/ChildProgram.h"
#include "support/TemporaryFolder.h"
#include "support/WavFileBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// wavtransfer given what users really type: outputs that are also inputs, list files with
// mistakes, FIFOs and devices. Files the user already has are never destroyed, nothing hangs,
// and each refusal names the file and the reason.
namespace
{
struct Finished
{
    int exitCode = -1;   // -1: still running after a minute (it hangs) or ended by a signal
    juce::String output;
};

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

class WavtransferFileSafety : public testing::Test
{
protected:
    Finished wavtransfer (const juce::StringArray& arguments)
    {
        juce::StringArray command { TORVESK_WAVTRANSFER_PATH };
        command.addArray (arguments);

        // The working folder, where the default image goes, stays inside the test's own folder.
        ChildProgram program (command, { "XDG_CONFIG_HOME=" + config.getFullPathName() });
        const auto exitCode = program.waitForExit (60000);
        return { exitCode, program.getOutput() };
    }

    juce::String wave (const char* name, int frames = 100)
    {
        return WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (Bytes ((size_t) frames * 2, 3)).writeTo (folder / name);
    }

    juce::String path (const char* name) const { return (folder / name).getFullPathName(); }

    TemporaryFolder folder;
    juce::File config = folder / "config";
};
} // namespace

TEST_F (WavtransferFileSafety, AnOutputThatIsAlsoAnInputIsRefusedAndKept)
{
    const auto bell = wave ("bell.wav");
    const auto pluck = wave ("pluck.wav", 30);
    const auto list = path ("in.ini");
    ASSERT_TRUE (saveListFile (list, { { "bell.wav", bell } }));
    const auto image = path ("good.rom");
    ASSERT_EQ (wavtransfer ({ "build", "-o", image, bell }).exitCode, 0);

    // The same files under other names: a symbolic link and a hard link.
    const auto alias = folder / "alias.rom";
    ASSERT_TRUE (juce::File (bell).createSymbolicLink (alias, true));
    ASSERT_EQ (::link (bell.toRawUTF8(), path ("bell-copy.rom").toRawUTF8()), 0);

    // build and list exit with 1 for a refused output; program refuses with 2, before anything is
    // sent, as for every other argument it cannot use.
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        juce::String kept;
        int exitCode;
    };

    const Case cases[] = {
        { "an image over a WAV input", { "build", "-o", pluck, bell, pluck }, pluck, 2 },
        { "an image over a WAV input through a link", { "build", "-o", alias.getFullPathName(), bell }, bell, 2 },
        { "an image over a WAV file named in a list file", { "build", "-o", path ("bell-copy.rom"), list, pluck }, bell, 2 },
        { "a list file over its own input", { "list", "-o", list, list, pluck }, list, 2 },
        { "a list file over a WAV input", { "list", "-o", bell, bell }, bell, 2 },
        { "a trace over the image it programs", { "program", "--virtual", "--image", image, "--trace", image }, image, 2 },
        { "a flash dump over a WAV input", { "program", "--virtual", "--flash-dump", bell, bell }, bell, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = contentOf (juce::File (c.kept));

        const auto run = wavtransfer (c.arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains ("would replace") || run.output.contains ("is the wave file")) << run.output;
        EXPECT_EQ (contentOf (juce::File (c.kept)), before);
    }
}

TEST_F (WavtransferFileSafety, AListFileThatCannotBeReadExitsWithTwoNamingItAndWhy)
{
    const auto kick = wave ("kick.wav");
    const auto good = path ("good.ini");
    ASSERT_TRUE (saveListFile (good, { { "kick.wav", kick } }));
    const auto image = folder / "kept.rom";
    ASSERT_EQ (wavtransfer ({ "build", "-o", image.getFullPathName(), kick }).exitCode, 0);

    (folder / "broken.ini").replaceWithText ("<Files><FILE name=\"a.wav\" path=\"/a.wav\">");
    (folder / "other.ini").replaceWithText ("<Samples/>");
    (folder / "entity.ini").replaceWithText ("<!DOCTYPE Files [<!ENTITY x SYSTEM \"/etc/hostname\">]><Files/>");

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        juce::String named;
        const char* reason;
    };

    const Case cases[] = {
        { "a typing mistake in a list's name", { "list", "-o", good, path ("typo.ini") }, path ("typo.ini"), "does not exist" },
        { "a malformed list file", { "build", "-o", image.getFullPathName(), path ("broken.ini") }, path ("broken.ini"), "not well-formed" },
        { "a list file with another root", { "list", "-o", good, kick, path ("other.ini") }, path ("other.ini"), "<Samples>" },
        { "a list file declaring entities", { "program", "--virtual", path ("entity.ini") }, path ("entity.ini"), "declaration" },
    };

    const auto goodBefore = contentOf (juce::File (good));
    const auto imageBefore = contentOf (image);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = wavtransfer (c.arguments);

        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (c.named)) << run.output;
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        EXPECT_FALSE (run.output.contains ("0 entries")) << run.output;
    }

    EXPECT_EQ (contentOf (juce::File (good)), goodBefore);
    EXPECT_EQ (contentOf (image), imageBefore);
}

TEST_F (WavtransferFileSafety, AListOfInputsThatAllAreMissingReplacesNothing)
{
    const auto good = path ("good.ini");
    ASSERT_TRUE (saveListFile (good, { { "kick.wav", wave ("kick.wav") } }));
    const auto before = contentOf (juce::File (good));

    const auto run = wavtransfer ({ "list", "-o", good, path ("kik.wav"), path ("snar.wav") });

    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_TRUE (run.output.contains ("none of the inputs exists")) << run.output;
    EXPECT_EQ (contentOf (juce::File (good)), before);

    // One missing file among others that exist is listed, as the window lists it.
    EXPECT_EQ (wavtransfer ({ "list", "-o", good, path ("kick.wav"), path ("kik.wav") }).exitCode, 0);
    EXPECT_EQ (loadList (good).size(), 2u);
}

TEST_F (WavtransferFileSafety, OnlyRegularFilesAreReadAndNothingHangs)
{
    ASSERT_EQ (::mkfifo (path ("f.wav").toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (path ("f.rom").toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder / "zero.wav", true));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder / "zero.rom", true));

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* said;
        int exitCode;
    };

    const Case cases[] = {
        { "info on a FIFO", { "info", path ("f.wav") }, ": 1 ", 1 },
        { "info on a link to /dev/zero", { "info", path ("zero.wav") }, ": 1 ", 1 },
        { "build from a FIFO", { "build", "-o", path ("out.rom"), path ("f.wav") }, "f.wav", 1 },
        { "inspect a FIFO", { "inspect", path ("f.rom") }, "not a regular file", 1 },
        { "program an image that is a link to /dev/zero", { "program", "--virtual", "--image", path ("zero.rom") },
          "not a regular file", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = wavtransfer (c.arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.said)) << run.output;
    }

    EXPECT_FALSE ((folder / "out.rom").exists());
}
