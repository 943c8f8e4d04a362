#include "ModuleCommand.h"

#include "virtual-module/FaultGrammar.h"
#include "virtual-module/FlashDump.h"
#include "virtual-module/ModuleActivity.h"
#include "virtual-module/PublishedModule.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <mutex>

namespace
{
struct ModuleOptions
{
    VirtualModuleSettings settings;
    juce::File flashDump;
};

// A usage error or a fault that is none: exit code 2, as wavtransfer program gives them.
constexpr int usageExitCode = 2;

void fail (const juce::String& text, int exitCode = 1)
{
    juce::ConsoleApplication::fail ("module: " + text, exitCode);
}

ModuleOptions parse (const juce::ArgumentList& args)
{
    ModuleOptions options;
    const juce::StringArray valued { "--name", "--flash-dump", "--reply-delay", "--fault" };
    juce::StringArray faults;
    juce::String replyDelay;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto text = args[i].text;
        const auto option = text.upToFirstOccurrenceOf ("=", false, false);

        if (! valued.contains (option))
            fail ("unknown argument " + text, usageExitCode);

        juce::String value;

        if (text.containsChar ('='))
            value = text.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < args.size())
            value = args[++i].text;

        if (value.isEmpty())
            fail (option + " needs a value", usageExitCode);

        if (option == "--name")             options.settings.name = value;
        else if (option == "--flash-dump")  options.flashDump = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--fault")       faults.add (value);
        else                                replyDelay = value;
    }

    if (const auto problem = applyFaultSpecs (faults, options.settings); problem.isNotEmpty())
        fail (problem + "\n" + kFaultSpecGrammar, usageExitCode);

    if (replyDelay.isNotEmpty())
        if (const auto problem = applyReplyDelay (replyDelay, options.settings); problem.isNotEmpty())
            fail (problem, usageExitCode);

    return options;
}

// The MIDI thread and the main thread both print; each line goes out whole.
void printLine (const juce::String& line)
{
    static std::mutex printing;
    const std::lock_guard<std::mutex> guard (printing);
    std::cout << line << std::endl;
}

// The flash dump is written once a flash write has gone quiet: the module is not told which
// chunk is the last, so half a second without a further chunk ends the write.
constexpr juce::uint32 quietAfterWriteMs = 500;

class DumpWriter final
{
public:
    DumpWriter (const VirtualModule& moduleToUse, juce::File fileToUse)
        : module (moduleToUse), file (std::move (fileToUse))
    {
    }

    void chunkArrived()
    {
        lastChunkMs = juce::Time::getMillisecondCounter();
        ++chunks;
    }

    void writeIfWriteWentQuiet()
    {
        const auto seen = chunks.load();

        if (seen == dumpedAtChunk || juce::Time::getMillisecondCounter() - lastChunkMs.load() < quietAfterWriteMs)
            return;

        write();
        dumpedAtChunk = seen;
    }

    void write()
    {
        if (file == juce::File())
            return;

        juce::int64 bytes = 0;

        if (writeImageAreaDump (module, file, bytes))
            printLine ("Flash dump: " + juce::String (bytes) + " bytes written to " + file.getFullPathName());
        else
            printLine ("Flash dump: cannot write " + file.getFullPathName());
    }

private:
    const VirtualModule& module;
    const juce::File file;
    std::atomic<juce::uint32> lastChunkMs { 0 };
    std::atomic<int> chunks { 0 };
    int dumpedAtChunk = 0;
};

// SIGINT and SIGTERM are blocked in every thread and taken here, on the main thread, between the
// checks of the flash dump; nothing runs in a signal handler.
class QuitSignalWait final
{
public:
    QuitSignalWait()
    {
        sigemptyset (&signals);
        sigaddset (&signals, SIGINT);
        sigaddset (&signals, SIGTERM);
        pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    }

    // The signal that arrived within the time, or 0.
    int waitFor (int milliseconds) const
    {
        const timespec timeout { 0, milliseconds * 1000000L };
        const auto signal = sigtimedwait (&signals, nullptr, &timeout);
        return signal > 0 ? signal : 0;
    }

private:
    sigset_t signals;
};

void runModule (const juce::ArgumentList& args)
{
    const auto options = parse (args);

    // Before any thread starts, so that JUCE's MIDI thread and the module's inherit the mask.
    const QuitSignalWait quitSignals;

    auto settings = options.settings;

    // A whole image is 26 MB of messages: nothing here reads them back.
    settings.recordMessages = false;

    VirtualModule module (settings);
    DumpWriter dump (module, options.flashDump);
    ModuleActivity activity;

    {
        PublishedModule published (module, settings.name, [&] (const juce::MidiMessage& message)
        {
            const auto line = activity.describe (message.getRawData(), (std::size_t) message.getRawDataSize());

            if (line.isNotEmpty())
                printLine (line);

            if (activity.isWritingFlash() && activity.getChunksInWrite() > 0)
                dump.chunkArrived();
        });

        if (! published.isPublished())
            fail ("the MIDI system refused the module's ports (no ALSA sequencer could be opened)");

        printLine (settings.name + ": listening on port " + published.getInputInfo().identifier + ", answering on port "
                   + published.getOutputInfo().identifier + "; waiting for the host (Ctrl+C ends)");

        for (;;)
        {
            if (const auto signal = quitSignals.waitFor (100))
            {
                printLine (juce::String ("Ending on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
                break;
            }

            if (module.waitUntilIdle (std::chrono::milliseconds (0)))
                dump.writeIfWriteWentQuiet();
        }
    }

    // The ports are closed: whatever the module still works on is its last.
    module.waitUntilIdle (std::chrono::seconds (5));
    dump.write();
}
} // namespace

juce::ConsoleApplication::Command moduleCommand()
{
    return { "module",
             "module [--name NAME] [--flash-dump FILE] [--fault WHEN:WHAT]... [--reply-delay MS]",
             "Runs the software module as a MIDI device of this computer.",
             "Publishes one MIDI input and one MIDI output port named \"Torvesk Virtual Module\" (or NAME)\n"
             "and answers on them as the module does, so that the window or wavtransfer program, started\n"
             "beside it, finds it and programs it. Prints a line for each Identify, the loader, the flash\n"
             "check, each erase, the start of each write and every 256th chunk. Ends on Ctrl+C or SIGTERM.\n"
             "  --name NAME        the ports' name; the program looks for \"Torvesk\", \"Dovri\" or \"QOR\"\n"
             "  --flash-dump FILE  write the module's flash from the image's address over the sectors it\n"
             "                     erased, half a second after the last chunk of a write and again at the end\n"
             "  --fault WHEN:WHAT  a fault the module makes on purpose; see below\n"
             "  --reply-delay MS   wait this long before every answer\n"
             "Exit codes: 0 ended on a signal; 1 no MIDI system; 2 a usage error or a fault that is none.\n\n"
             + juce::String (kFaultSpecGrammar),
             runModule };
}
