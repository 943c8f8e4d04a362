#include "WavtransferFixture.h"

#include "TerminalProgress.h"

#include "support/ChildProgram.h"
#include "support/WaveRomImageFile.h"

#include <csignal>

// wavtransfer program's output: a job has no result, so its status lines and its progress go to
// stderr and stdout stays empty; plain progress lines into a pipe, -q and -v, and Ctrl+C in the
// middle of a job.

namespace
{
class ProgramOutput : public WavtransferCommandLine
{
protected:
    juce::File image (juce::int64 bytes)
    {
        const auto file = folder / "image.rom";
        EXPECT_TRUE (writeWaveRomImage (file, bytes, 7));
        return file;
    }

    // The percentages of the image's "Writing..." lines (the loader's come before the erase).
    static std::vector<int> writePercentages (const juce::String& output)
    {
        std::vector<int> percentages;
        const auto afterErase = output.fromLastOccurrenceOf ("Erasing...", false, false);

        for (const auto& line : juce::StringArray::fromLines (afterErase))
            if (line.startsWith ("Writing... "))
                percentages.push_back (line.fromFirstOccurrenceOf ("] ", false, false).getIntValue());

        return percentages;
    }
};

TEST_F (ProgramOutput, IntoAPipe_PlainLinesOnePerTenPercentWithoutColour)
{
    // 512 chunks: every tenth is reached by some chunk.
    const auto run = wavtransfer ({ "program", "--virtual", "--image", utf8 (image (2 * 1024 * 1024).getFullPathName()) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (writePercentages (run.errText()), (std::vector<int> { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 })) << run.err;
    EXPECT_EQ (run.err.find ('\r'), std::string::npos);
    EXPECT_EQ (run.err.find ('\x1b'), std::string::npos);
    EXPECT_TRUE (run.errText().contains ("Writing... [####################] 100%  2.0 MiB of 2.0 MiB")) << run.err;
    EXPECT_EQ (run.out, "");
}

// The loader goes first, as one chunk, before anything is erased: its line says so, and the
// image's writing comes only after the erase.
TEST_F (ProgramOutput, TheLoadersTransferIsShownAsTheLoadersNotAsWriting)
{
    const auto run = wavtransfer ({ "program", "--virtual", "--image", utf8 (image (300000).getFullPathName()) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto beforeErasing = run.errText().upToFirstOccurrenceOf ("Erasing...", false, false);
    EXPECT_TRUE (beforeErasing.contains ("\nLoader... [####################] 100%  4.0 KiB of 4.0 KiB")) << run.err;
    EXPECT_FALSE (beforeErasing.contains ("Writing...")) << run.err;
    EXPECT_TRUE (run.errText().contains ("Writing... [####################] 100%")) << run.err;
}

// Every line of a job, from the image built for it to the comparison of the flash, goes to stderr:
// a script that reads stdout gets nothing it has to skip.
TEST_F (ProgramOutput, EveryLineOfAJobGoesToStandardErrorAndNoneToStandardOutput)
{
    const auto wave = soxWave (juce::String::fromUTF8 ("kick é.wav"));
    const auto run = wavtransfer ({ "program", "--virtual", "--trace", utf8 ((folder / "job.syx").getFullPathName()), "--flash-dump",
                                    utf8 ((folder / "flash.bin").getFullPathName()), utf8 (wave.getFullPathName()) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (run.out, "");

    for (const juce::String line : { "\nProgramming ", "\nConnected to the Module !  (", "\nErasing... [", "\nWriting... [",
                                     "\nwavtransfer program: Program finished. Please unplug and then plug the power!\n",
                                     "\nTrace: ", "\nFlash dump: 2 erased sectors (", "\nThe module's flash matches the image (" })
        EXPECT_TRUE (("\n" + run.errText()).contains (line)) << line << "\n" << run.err;

    EXPECT_TRUE (run.errText().startsWith ("Built " + configHome.getFullPathName() + "/rwtemp.rom from 1 sample\n")) << run.err;
}

TEST_F (ProgramOutput, Quiet_LeavesOutOnlyTheStatusLinesAndTheProgress)
{
    const auto run = wavtransfer ({ "program", "--virtual", "-q", "--image", utf8 (image (300000).getFullPathName()) });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.err, "wavtransfer program: Program finished. Please unplug and then plug the power!\n");
}

TEST_F (ProgramOutput, Verbose_LogsEachStepWithItsTimeButNoProgress)
{
    const auto run = wavtransfer ({ "program", "--virtual", "--verbose", "--image", utf8 (image (300000).getFullPathName()) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    juce::StringArray steps;

    for (const auto& line : juce::StringArray::fromLines (run.errText()))
        if (line.matchesWildcard ("wavtransfer program: *.??? s: *", false))
            steps.add (line.fromFirstOccurrenceOf (" s: ", false, false).upToFirstOccurrenceOf (" (", false, false));

    EXPECT_EQ (steps, juce::StringArray ({ "the module answered the search", "sending the loader", "the module took the loader",
                                           "the step is done", "the flash check passed", "the step is done",
                                           "the image is shorter than the wave area: the write ends with the image",
                                           "the write is 300000 bytes long", "erasing begins", "every sector of the write is erased",
                                           "writing begins", "the module reported the write finished" }))
        << run.err;

    // Each step's status, by its number, for looking it up.
    EXPECT_TRUE (run.errText().contains (" s: the flash check passed (status 11)\n")) << run.err;
}

// Ctrl+C while the image is written: the ports are closed, the trace holds every message sent up
// to then, and the last line says how far the write got, which the module's flash confirms.
struct EndingSignal
{
    const char* name;
    int number;
};

class SignalWhileWriting : public ProgramOutput,
                           public testing::WithParamInterface<EndingSignal> {};

// Ctrl+C, a SIGTERM from a service manager and a SIGHUP from a closed terminal all end the job in
// order: the ports closed, the trace whole, the last line on stderr, and 128 + the signal.
INSTANTIATE_TEST_SUITE_P (Signals, SignalWhileWriting,
                          testing::Values (EndingSignal { "SIGINT", SIGINT }, EndingSignal { "SIGTERM", SIGTERM },
                                           EndingSignal { "SIGHUP", SIGHUP }),
                          [] (const testing::TestParamInfo<EndingSignal>& ending) { return std::string (ending.param.name); });

TEST_P (SignalWhileWriting, SaysHowFarTheWriteGotAndExitsWith128PlusTheSignal)
{
    const auto imageFile = image (2 * 1024 * 1024);
    const auto trace = folder / "sent.syx";
    const auto dump = folder / "flash.bin";

    ChildProgram program ({ TORVESK_WAVTRANSFER_PATH, "program", "--virtual", "--reply-delay", "20", "--image",
                            imageFile.getFullPathName(), "--trace", trace.getFullPathName(), "--flash-dump", dump.getFullPathName() },
                          { "XDG_CONFIG_HOME=" + configHome.getFullPathName() });

    ASSERT_TRUE (program.waitForOutput ("Writing... [##--", 60000)) << program.getOutput();
    program.sendSignal (GetParam().number);
    ASSERT_EQ (program.waitForExit (30000), 128 + GetParam().number) << program.getOutput();

    const auto output = program.getOutput();
    const auto said = output.fromFirstOccurrenceOf ("wavtransfer program: interrupted while writing: ", false, false);
    const auto written = said.getLargeIntValue();
    EXPECT_TRUE (said.contains (" of 2097152 bytes (")) << output;
    EXPECT_TRUE (said.contains ("%) were written. The module's flash is partly written and holds no whole "
                                "image: program it again before you use it.")) << output;
    EXPECT_GT (written, 0);
    EXPECT_LT (written, 2097152);

    // The last line and the last progress line give the same count: the bytes the module took.
    const auto lastProgress = output.upToFirstOccurrenceOf ("wavtransfer program: interrupted", false, false)
                                  .fromLastOccurrenceOf ("Writing... [", false, false)
                                  .fromFirstOccurrenceOf ("] ", false, false);
    const auto percentShown = lastProgress.trimStart().upToFirstOccurrenceOf ("%", false, false);
    EXPECT_EQ (said.fromFirstOccurrenceOf (" bytes (", false, false).upToFirstOccurrenceOf ("%)", false, false), percentShown) << output;
    EXPECT_TRUE (lastProgress.contains (TerminalProgress::formatBytes ((double) written) + " of 2.0 MiB")) << output;

    // The flash holds the image up to where the write got.
    juce::MemoryBlock flash, expected;
    ASSERT_TRUE (dump.loadFileAsData (flash));
    ASSERT_TRUE (imageFile.loadFileAsData (expected));
    ASSERT_GE ((juce::int64) flash.getSize(), written);
    EXPECT_EQ (std::memcmp (flash.getData(), expected.getData(), (size_t) written), 0);

    // The trace was finished: whole messages, as many as it says.
    juce::MemoryBlock sent;
    ASSERT_TRUE (trace.loadFileAsData (sent)) << output;
    const auto* bytes = static_cast<const juce::uint8*> (sent.getData());
    int messages = 0;

    for (size_t i = 0; i < sent.getSize(); ++i)
        messages += bytes[i] == 0xF7 ? 1 : 0;

    ASSERT_GT (sent.getSize(), 0u);
    EXPECT_EQ (bytes[0], 0xF0);
    EXPECT_EQ (bytes[sent.getSize() - 1], 0xF7);
    EXPECT_TRUE (output.contains ("Trace: " + juce::String (messages) + " messages written to")) << output;
}

// The lines of a job read by a program that stops reading (`2>&1 | grep -m1 -q Writing`): the job ends as on
// Ctrl+C, with the trace whole and 128 + SIGPIPE, instead of dying at the next line it prints.
// Standard output alone closed early ends nothing: the job prints nothing there.
TEST_F (ProgramOutput, ItsLinesReadByAProgramThatStops_EndsInOrderWith141)
{
    const auto imageFile = image (2 * 1024 * 1024);
    const auto trace = folder / "sent.syx";
    // The reader stops at the first line of the image's write, so that messages were sent by then
    // on any machine, however slow.
    const juce::String script = "\"$0\" program --virtual --reply-delay 20 --image \"$1\" --trace \"$2\" 2>&1 | grep -m1 -q Writing; "
                                "echo \"exit ${PIPESTATUS[0]}\" >&2";

    ChildProgram pipeline ({ "/bin/bash", "-c", script, TORVESK_WAVTRANSFER_PATH, imageFile.getFullPathName(), trace.getFullPathName() },
                           { "XDG_CONFIG_HOME=" + configHome.getFullPathName() });
    ASSERT_EQ (pipeline.waitForExit (60000), 0) << pipeline.getOutput();

    const auto output = pipeline.getOutput();
    EXPECT_TRUE (output.contains ("exit " + juce::String (128 + SIGPIPE) + "\n")) << output;

    juce::MemoryBlock sent;
    ASSERT_TRUE (trace.loadFileAsData (sent)) << "the trace was written\n" << output;
    ASSERT_GT (sent.getSize(), 0u);
    EXPECT_EQ (static_cast<const juce::uint8*> (sent.getData())[sent.getSize() - 1], 0xF7) << "whole messages only";
}

// A module that never answers keeps the program searching: Ctrl+C then ends it with nothing changed.
TEST_F (ProgramOutput, CtrlCWhileSearching_SaysTheFlashIsAsItWas)
{
    ChildProgram program ({ TORVESK_WAVTRANSFER_PATH, "program", "--virtual", "--fault", "identify:silent", "--image",
                            image (300000).getFullPathName() },
                          { "XDG_CONFIG_HOME=" + configHome.getFullPathName() });

    ASSERT_TRUE (program.waitForOutput ("Programming ", 30000)) << program.getOutput();
    program.sendSignal (SIGINT);
    EXPECT_EQ (program.waitForExit (30000), 130) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains (
        "wavtransfer program: interrupted before anything was erased or written: the module's flash is as it was.\n"))
        << program.getOutput();
}

// Without a MIDI system no module can answer: the program says so at once, as ports does, instead
// of searching for 100 seconds before "Please connect device first!".
TEST_F (ProgramOutput, NoMidiSystem_SaysSoAtOnceAndExitsWith3)
{
    if (juce::File ("/dev/snd/seq").exists() || juce::SystemStats::getEnvironmentVariable ("TORVESK_SEQUENCER_SOCKET", {}).isNotEmpty())
        GTEST_SKIP() << "this computer has a MIDI system";

    const auto run = wavtransfer ({ "program", "--image", utf8 (image (300000).getFullPathName()) });
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_EQ (run.err, "wavtransfer program: no MIDI system: the ALSA sequencer could not be opened (/dev/snd/seq is missing): "
                        "the kernel's sequencer may not be loaded; \"sudo modprobe snd-seq\" loads it, and a sound card or "
                        "MIDI interface plugged in loads it too; no module can answer, and nothing was sent\n");
}
} // namespace

// On a terminal (a pseudo-terminal of script(1), 60 columns): one line redrawn in place, never
// wider than the terminal, in colour unless NO_COLOR is set to a text or the terminal is dumb.
TEST_F (ProgramOutput, OnATerminal_ALineRedrawnInPlaceFittedAndColouredUnlessNoColorOrDumb)
{
    const auto imageFile = image (2 * 1024 * 1024);

    const auto onTerminal = [&] (const juce::String& settings)
    {
        const auto command = "stty cols 60; env " + settings + " " + juce::String (TORVESK_WAVTRANSFER_PATH).quoted ('\'')
                             + " program --virtual --reply-delay 1 --image " + imageFile.getFullPathName().quoted ('\'');
        return runWithSeparateStreams ({ "/usr/bin/script", "-qec", command.toStdString(), "/dev/null" },
                                       { "XDG_CONFIG_HOME=" + configHome.getFullPathName() });
    };

    const struct
    {
        const char* settings;
        bool coloured;
    } cases[] = { { "-u NO_COLOR TERM=xterm", true },
                  { "TERM=xterm NO_COLOR=1", false },
                  { "-u NO_COLOR TERM=dumb", false },
                  { "TERM=xterm NO_COLOR=", true } };  // set but empty: no-color.org asks for a text

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        const auto noColour = ! c.coloured;
        const auto run = onTerminal (c.settings);
        ASSERT_EQ (run.exitCode, 0) << run.out << run.err;

        const auto text = juce::String::fromUTF8 (run.out.data(), (int) run.out.size());
        EXPECT_TRUE (text.contains ("\rWriting... ") || text.contains ("\r\x1b[32mWriting... ")) << text;
        EXPECT_EQ (text.contains ("\x1b[32mWriting..."), ! noColour);
        EXPECT_EQ (text.contains ("\x1b[31mErasing..."), ! noColour);

        // Each redrawn line fits in 59 columns; the figures come without the bar at this width, and
        // none of them is cut.
        for (const auto& line : juce::StringArray::fromTokens (text.replace ("\r\n", "\n").replace ("\r", "\n"), "\n", ""))
        {
            auto visible = line;

            for (const auto* code : { "\x1b[31m", "\x1b[32m", "\x1b[0m", "\x1b[K" })
                visible = visible.replace (code, "");

            if (visible.startsWith ("Writing...") || visible.startsWith ("Erasing...") || visible.startsWith ("Loader..."))
            {
                EXPECT_LT (visible.length(), 60) << visible;
                EXPECT_TRUE (visible.endsWith (" left") || visible.endsWith ("/s") || visible.endsWith ("B") || visible.endsWith ("%"))
                    << visible;
            }
        }
    }
}
