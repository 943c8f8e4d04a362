#include "WavtransferFixture.h"

#include "support/ChildProgram.h"
#include "support/WavFileBuilder.h"

#include <csignal>
#include <thread>

// Every output goes through a hidden temporary file beside it. A build ended by Ctrl+C removes its
// own, and exits with 130 as program does; one that a crash or SIGKILL left behind is removed the
// next time the same output is written, once it is older than a minute. Another program's files,
// and a write under way, are never touched.

namespace
{
juce::Array<juce::File> temporariesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*.tmp");
}
} // namespace

TEST_F (WavtransferCommandLine, CtrlCWhileBuildWrites_RemovesItsTemporaryFileAndExitsWith130)
{
    // About 24 MB of samples, so that the image takes a while to write.
    const auto wave = folder / "long.wav";
    WavFileBuilder().format ({}).data (Bytes (24 * 1000 * 1000, 0x11)).writeTo (wave);
    const auto output = folder / "out.rom";

    ChildProgram build ({ TORVESK_WAVTRANSFER_PATH, "build", "-o", output.getFullPathName(), wave.getFullPathName() });

    bool sawTemporary = false;

    for (int i = 0; i < 200000 && build.isRunning() && ! sawTemporary; ++i)
    {
        sawTemporary = ! temporariesIn (folder.get()).isEmpty();

        if (! sawTemporary)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    ASSERT_TRUE (sawTemporary) << "the build ended before its temporary file was seen\n" << build.getOutput();
    build.sendSignal (SIGINT);

    EXPECT_EQ (build.waitForExit (30000), 130) << build.getOutput();
    EXPECT_TRUE (temporariesIn (folder.get()).isEmpty());
    EXPECT_FALSE (output.exists()) << "nothing was written";
}

TEST_F (WavtransferCommandLine, StaleTemporaryOfTheSameOutput_IsRemovedWhenItIsWrittenAgain)
{
    const auto wave = soxWave ("kick.wav");
    const auto output = folder / "out.rom";
    const auto stale = folder / ".out.rom.0123456789abcdef.tmp";
    const auto underWay = folder / ".out.rom.fedcba9876543210.tmp";
    const auto notOurs = folder / ".out.rom.backup.tmp";
    const auto otherOutput = folder / ".other.rom.0123456789abcdef.tmp";

    for (const auto& file : { stale, underWay, notOurs, otherOutput })
        ASSERT_TRUE (file.replaceWithText ("x"));

    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    for (const auto& file : { stale, notOurs, otherOutput })
        ASSERT_TRUE (file.setLastModificationTime (anHourAgo));

    const auto run = wavtransfer ({ "build", "-o", utf8 (output.getFullPathName()), utf8 (wave.getFullPathName()) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (underWay.exists()) << "a write under way elsewhere is left alone";
    EXPECT_TRUE (notOurs.exists()) << "a name not of our shape is left alone";
    EXPECT_TRUE (otherOutput.exists()) << "another output's files are left for its own next write";
}
