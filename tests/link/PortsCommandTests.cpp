/*
 * Runs the wavtransfer executable with its ports command and checks the exit code and the exact
 * wording of stdout and stderr, as plain text and as JSON. Each test hands its arguments to
 * runWavtransfer and compares the two streams apart. The listings use the software module, so they
 * come out the same on each computer, while the test for a missing MIDI system is skipped where
 * there is one.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// wavtransfer ports, run as the user runs it.

namespace
{
struct Run
{
    juce::String out, err;
    // Stays -1 when the process could not be started, which no test expects.
    int exitCode = -1;
};

// Runs wavtransfer twice, once for each stream, since a child process hands over one of them at a time.
Run runWavtransfer (const juce::StringArray& arguments)
{
    juce::StringArray command { TORVESK_WAVTRANSFER_PATH };
    command.addArray (arguments);
    Run run;

    // The exit code kept is the second run's, so the command has to behave the same both times.
    for (const auto stream : { juce::ChildProcess::wantStdOut, juce::ChildProcess::wantStdErr })
    {
        juce::ChildProcess process;

        if (! process.start (command, stream))
            return run;

        // The output is read to its end before the wait: a child that fills the pipe would
        // otherwise block and never exit.
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        (stream == juce::ChildProcess::wantStdOut ? run.out : run.err) = text;
        run.exitCode = (int) process.getExitCode();
    }

    return run;
}
} // namespace

// The tests run without a kernel sequencer; the listing of real ports through a sequencer is
// tested with the sequencer stand-in, among the tests of the MIDI road.
TEST (PortsCommand, WithoutAMidiSystem_SaysSoApartFromHavingNoPorts)
{
    // The expected message names /dev/snd/seq as missing, so it can hold only where that file is
    // absent.
    if (juce::File ("/dev/snd/seq").exists() || juce::SystemStats::getEnvironmentVariable ("TORVESK_SEQUENCER_SOCKET", {}).isNotEmpty())
        GTEST_SKIP() << "this computer has a MIDI system";

    const auto text = runWavtransfer ({ "ports" });
    EXPECT_EQ (text.exitCode, 1);
    EXPECT_EQ (text.out, juce::String());
    EXPECT_EQ (text.err, "wavtransfer ports: no MIDI system: the ALSA sequencer could not be opened (/dev/snd/seq is missing): "
                         "the kernel's sequencer may not be loaded; \"sudo modprobe snd-seq\" loads it, and a sound card or "
                         "MIDI interface plugged in loads it too\n");

    const auto json = runWavtransfer ({ "ports", "--json" });
    EXPECT_EQ (json.exitCode, 1);
    // Even on failure, --json leaves stdout parseable: midiSystem tells a missing MIDI system from
    // empty lists.
    const auto parsed = juce::JSON::parse (json.out);
    EXPECT_EQ (parsed["midiSystem"], juce::var (false)) << json.out;
    EXPECT_EQ (parsed["inputs"].size(), 0) << json.out;
    EXPECT_EQ (parsed["outputs"].size(), 0) << json.out;
}

TEST (PortsCommand, Json_DescribesEachPortAndItsModuleWord)
{
    const auto run = runWavtransfer ({ "ports", "--virtual", "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto parsed = juce::JSON::parse (run.out);
    EXPECT_EQ (parsed["midiSystem"], juce::var (true));

    // Index 0 is expected in both lists, as inputs and outputs are numbered separately. The
    // identifiers differ after their common prefix: virtual-in-0 and virtual-out-0.
    for (const auto* list : { "inputs", "outputs" })
    {
        const auto ports = parsed[list];
        ASSERT_EQ (ports.size(), 1) << list << ": " << run.out;
        EXPECT_EQ (ports[0]["index"], juce::var (0));
        EXPECT_EQ (ports[0]["name"], juce::var ("Torvesk Virtual Module"));
        EXPECT_EQ (ports[0]["module"], juce::var ("Torvesk"));
        EXPECT_TRUE (ports[0]["identifier"].toString().startsWith ("virtual-")) << run.out;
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

    // A wrong argument gives 2, apart from the 1 of a missing MIDI system.
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.err.startsWith ("wavtransfer ports: unknown option --all")) << run.err;
}
