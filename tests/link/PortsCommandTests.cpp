#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// wavtransfer ports, run as the user runs it.

namespace
{
struct Run
{
    juce::String out, err;
    int exitCode = -1;
};

// Runs wavtransfer twice, once for each stream, since a child process hands over one of them at a time.
Run runWavtransfer (const juce::StringArray& arguments)
{
    juce::StringArray command { TORVESK_WAVTRANSFER_PATH };
    command.addArray (arguments);
    Run run;

    for (const auto stream : { juce::ChildProcess::wantStdOut, juce::ChildProcess::wantStdErr })
    {
        juce::ChildProcess process;

        if (! process.start (command, stream))
            return run;

        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        (stream == juce::ChildProcess::wantStdOut ? run.out : run.err) = text;
        run.exitCode = (int) process.getExitCode();
    }

    return run;
}
} // namespace

TEST (PortsCommand, OnThisComputer_ListsThePortsAndPrintsNoError)
{
    const auto run = runWavtransfer ({ "ports" });

    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.err, juce::String());
    EXPECT_TRUE (run.out.contains ("MIDI inputs:\n")) << run.out;
    EXPECT_TRUE (run.out.contains ("MIDI outputs:\n")) << run.out;

    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_EQ (run.out, "MIDI inputs:\n  none\nMIDI outputs:\n  none\n");
    }
}

TEST (PortsCommand, WithTheSoftwareModule_MarksItsPortsWithTheMatchingWord)
{
    const auto run = runWavtransfer ({ "ports", "--virtual" });

    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.err, juce::String());
    EXPECT_EQ (run.out, "MIDI inputs:\n"
                        "  0  Torvesk Virtual Module  (virtual-in-0)  <- module (Torvesk)\n"
                        "MIDI outputs:\n"
                        "  0  Torvesk Virtual Module  (virtual-out-0)  <- module (Torvesk)\n");
}

TEST (PortsCommand, UnknownArgument_FailsWithItsName)
{
    const auto run = runWavtransfer ({ "ports", "--all" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("unknown argument --all")) << run.err;
}
