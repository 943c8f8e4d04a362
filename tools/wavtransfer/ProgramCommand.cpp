#include "ProgramCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "ConsoleController.h"
#include "CountedWords.h"
#include "ProgramPreparation.h"
#include "common/QuitRequests.h"
#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "common/TerminalSafeText.h"
#include "common/UserMessage.h"
#include "image/WaveRomLayout.h"
#include "link/ports/ComputerMidiPorts.h"
#include "link/ports/MidiSystem.h"
#include "link/LinkStatus.h"
#include "link/ModulePortName.h"
#include "image/WorkingFolder.h"
#include "link/job/QueueProgramJob.h"
#include "link/ports/TracingMidiPorts.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/FlashDump.h"
#include "virtual-module/VirtualModule.h"

#include <iostream>
#include <optional>

namespace
{
constexpr juce::int64 imageByteAddress = (juce::int64) kImageFlashOffsetWords * 2;

[[noreturn]] void fail (const juce::String& text, int exitCode = ExitCode::failed)
{
    failCommand (exitCode, text);
}

void compareFlashWithImage (VirtualModule& module, const juce::File& image, std::ostream& out)
{
    juce::MemoryBlock expected;

    // The image was checked to fit the wave area before the job began.
    if (! RegularFile::readWhole (image, WaveRomLayout::maxImageBytes, expected))
        fail ("cannot read " + image.getFullPathName() + " again to compare it");

    const auto flash = module.readFlash ((juce::uint64) imageByteAddress, expected.getSize());

    for (std::size_t i = 0; i < expected.getSize(); ++i)
    {
        if (flash[i] != expected[i])
        {
            fail ("the module's flash differs from the image at byte " + juce::String ((juce::int64) i)
                  + " of " + juce::String ((juce::int64) expected.getSize()));
        }
    }

    out << "The module's flash matches the image (" << (juce::int64) expected.getSize() << " bytes from word 0x"
        << juce::String::toHexString (kImageFlashOffsetWords).toUpperCase() << ")." << std::endl;
}

void writeFlashDump (VirtualModule& module, const juce::File& destination, std::ostream& out)
{
    juce::int64 bytes = 0;
    juce::String failure;

    if (! writeImageAreaDump (module, destination, bytes, failure) && bytes > 0)
        fail ("cannot write the flash dump " + destination.getFullPathName() + " (" + failure + ")");

    out << "Flash dump: " << counted ((juce::int64) module.getErasedSectors().size(), "erased sector", "erased sectors") << " ("
        << counted (bytes, "byte", "bytes") << ") written to " << escapeControlCharacters (destination.getFullPathName()) << std::endl;
}

// Why the job ended, for the last line: the status and, where the module was at fault, the code
// and the request it struck.
juce::String describeEnd (int status, const StepFailure& failure, const juce::String& detail)
{
    auto text = "the module was not programmed (status " + juce::String (status) + ")";

    if (failure.reason != StepFailure::Reason::none)
        text << ": " << describeStepFailure (failure);
    else if (detail.isNotEmpty())
        text << ": " << detail;

    return text;
}

// --port takes the ports called by the name, or where none is, those whose name contains it;
// when none of those is named like a module's, the user hears that the search goes there all the
// same.
void warnAboutUnusualPorts (const juce::String& portName, MidiPorts& ports)
{
    juce::StringArray named, moduleNamed;

    for (const auto& list : { ports.listOutputs(), ports.listInputs() })
    {
        juce::StringArray names;

        for (const auto& port : list)
            names.add (port.name);

        const auto searched = findSearchedPorts (names, portName);

        for (int i = 0; i < names.size(); ++i)
        {
            if (! searched[(std::size_t) i])
                continue;

            named.addIfNotAlreadyThere (names[i]);

            if (isModulePortName (names[i]))
                moduleNamed.add (names[i]);
        }
    }

    if (! named.isEmpty() && moduleNamed.isEmpty())
        printCommandMessage ("warning: the ports named like " + portName.quoted() + " (" + named.joinIntoString (", ")
                             + ") are not named like the module's (\"Torvesk\", \"Dovri\" or \"QOR\"); searching there anyway");
}

// The ports the job goes through: the software module's, or the computer's; traced when asked.
class JobPorts
{
public:
    explicit JobPorts (PreparedProgram& prepared)
        : traceFile (std::move (prepared.traceFile))
    {
        const auto& options = prepared.options;

        if (options.useVirtualModule)
        {
            module = std::make_unique<VirtualModule> (options.module);
            ports = &module->getPorts();
        }
        else
        {
            // Without a MIDI system the search could only give up after 100 seconds.
            if (const auto why = whyThereIsNoMidiSystem(); why.isNotEmpty())
                fail ("no MIDI system: " + why + "; no module can answer, and nothing was sent", ExitCode::noModule);

            computerPorts = std::make_unique<ComputerMidiPorts>();
            ports = computerPorts.get();

            if (options.portName.isNotEmpty())
                warnAboutUnusualPorts (options.portName, *ports);
        }

        if (prepared.traceStream != nullptr)
        {
            tracedPorts = std::make_unique<TracingMidiPorts> (*ports, std::move (prepared.traceStream));
            ports = tracedPorts.get();
        }
    }

    MidiPorts& get() noexcept { return *ports; }

    // After the job: the trace takes the place of an older one.
    void finishTrace (std::ostream& out)
    {
        if (tracedPorts == nullptr)
            return;

        const auto& trace = traceFile->getTarget();

        // The trace's file keeps why a write failed: the path and the system's reason.
        if (! tracedPorts->finish() || ! traceFile->commit())
            fail ("the trace " + trace.getFullPathName() + " could not be written completely (" + traceFile->describeFailure() + ")");

        out << "Trace: " << counted (tracedPorts->getMessageCount(), "message", "messages") << " written to "
            << escapeControlCharacters (trace.getFullPathName()) << std::endl;
    }

    // After the job, with --virtual: the flash dump, and the flash compared with a finished image.
    void checkTheSoftwareModule (const ProgramOptions& options, const juce::File& image, bool finished, std::ostream& out)
    {
        if (module == nullptr)
            return;

        module->waitUntilIdle();

        if (options.flashDump != juce::File())
            writeFlashDump (*module, options.flashDump, out);

        if (finished)
            compareFlashWithImage (*module, image, out);
    }

private:
    std::shared_ptr<ReplacingFile> traceFile;
    std::unique_ptr<VirtualModule> module;
    std::unique_ptr<ComputerMidiPorts> computerPorts;
    std::unique_ptr<TracingMidiPorts> tracedPorts;
    MidiPorts* ports = nullptr;
};

// The job's progress record goes beside rwtemp.rom in the working folder, also when the image is
// another file. The software module starts empty each time: a record of its flash would mislead.
juce::File progressRecordFor (const ProgramOptions& options)
{
    return options.useVirtualModule ? juce::File() : progressRecordFileIn (WorkingFolder::find());
}

// How the job ended, as the console controller saw it.
struct JobEnd
{
    bool finished = false;
    bool interrupted = false;
    int interruptingSignal = 0;
    int status = -1;
    bool searchTimedOut = false;
    StepFailure failure;
    juce::String portRefusal;
    juce::String recordRefusal;
    juce::String detail;
    juce::String interruption;

    // How far the module got with the image over every job so far, and how to go on from there.
    juce::String howToGoOn;
};

// Runs the job until it ends or the user interrupts it. The job, and with it the link and its
// ports, has ended when this returns.
JobEnd programTheModule (const juce::File& image, MidiPorts& ports, const ProgramOptions& options, std::ostream& out)
{
    ConsoleController controller (image, { &out, options.quiet ? TerminalStyle() : TerminalStyle::ofStandardError(), options.verbose,
                                           progressRecordFor (options), options.resume, options.force, options.portName,
                                           options.searchTimeoutSeconds });
    // Ctrl+C, SIGTERM, SIGHUP and a closed output end the job in order, read between the turns of
    // the message loop; a second of the same kind ends the program at once.
    QuitRequests quitRequests (QuitRequests::Kinds::alsoAClosedOutput);
    // A --timeout longer than the window's searches lets the search go on that long: every search
    // takes a second at least, so the time runs out first.
    LinkTiming timing;
    timing.searchesBeforeGivingUp = juce::jmax (timing.searchesBeforeGivingUp, options.searchTimeoutSeconds + 1);
    ProgramJob job (controller, ports, timing);
    controller.attach (job);

    if (options.portName.isNotEmpty())
        job.getLink().searchPortsNamed (options.portName);

    out << "Programming " << escapeControlCharacters (image.getFullPathName()) << " (" << image.getSize() << " bytes)" << std::endl;
    job.getLink().scanPorts();

    while (! controller.isDone() && ! quitRequests.wereMade())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        controller.checkTheSearchTime();
    }

    JobEnd end;
    end.interrupted = ! controller.isDone();
    end.interruptingSignal = quitRequests.firstSignal();
    controller.endOutput();
    end.finished = controller.hasFinished() && ! end.interrupted;
    end.status = controller.getEndingStatus();
    end.searchTimedOut = controller.searchTimedOut();
    end.failure = controller.getFailure();
    end.portRefusal = controller.getPortRefusal();
    end.recordRefusal = controller.getRecordRefusal();
    end.detail = controller.getEndingDetail();

    if (end.interrupted)
        end.interruption = controller.describeInterruption();

    if (const auto confirmed = describeConfirmedPart (progressRecordFor (options), image); confirmed.isNotEmpty())
        end.howToGoOn = confirmed + "; the same command with --resume goes on from there";

    return end;
}

// The last line and the exit code of a job that did not finish.
void reportAnUnfinishedJob (const JobEnd& end, const ProgramOptions& options)
{
    const auto withHowToGoOn = [&end] (const juce::String& text)
    {
        return end.howToGoOn.isEmpty() ? text : text.trimCharactersAtEnd (".") + "; " + end.howToGoOn;
    };

    if (end.interrupted)
        fail (withHowToGoOn (end.interruption), ExitCode::interruptedBy (end.interruptingSignal));

    if (end.recordRefusal.isNotEmpty())
        fail (end.recordRefusal, ExitCode::refused);

    if (end.status == LinkStatus::noModuleFound && end.searchTimedOut)
        fail ("no module was found within " + counted (options.searchTimeoutSeconds, "second", "seconds") + " (--timeout; status 2)",
              ExitCode::noModule);

    if (end.status == LinkStatus::noModuleFound)
        fail ("no module was found (status 2)", ExitCode::noModule);

    if (end.status == LinkStatus::outputInUse)
        fail (end.portRefusal + "; nothing was sent");

    if (end.status == LinkStatus::inputInUse)
        fail (end.portRefusal + "; nothing was programmed");

    if (! end.finished)
        fail (withHowToGoOn (describeEnd (end.status, end.failure, end.detail)));
}

void runProgram (const ProgramCommandArguments& arguments)
{
    // A job has no result to print: its lines and its progress go to stderr, beside its messages,
    // and stdout stays empty. -q leaves out all but the messages: what matters then is the exit code.
    std::ostream silent (nullptr);
    auto& out = arguments.quiet ? silent : std::cerr;

    auto prepared = prepareProgram (arguments, out);
    const auto& options = prepared.options;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    JobPorts ports (prepared);

    const auto end = programTheModule (prepared.image, ports.get(), options, out);

    ports.finishTrace (out);
    ports.checkTheSoftwareModule (options, prepared.image, end.finished, out);
    reportAnUnfinishedJob (end, options);
}
} // namespace

Command programCommand (CLI::App& parser)
{
    auto arguments = std::make_shared<ProgramCommandArguments>();
    auto* command = parser.add_subcommand ("program", "Finds the module and programs a wave ROM image into its flash");

    declareProgramOptions (*command, *arguments);

    command->footer (
        "Waits for the module as the window does (a search about once a second, given up after 100 or at\n"
        "--timeout; after three, a line names the output ports it sees, and again when they change), then\n"
        "sends the loader, checks the flash, erases the image's sectors and writes the image. On a terminal\n"
        "the progress is one line with a bar, the speed and the time left; into a file or a pipe, a plain\n"
        "line at each 10%. The progress and every other line go to stderr; stdout stays empty. NO_COLOR\n"
        "(set and not empty) and TERM=dumb turn the colours off. Ctrl+C, SIGTERM, SIGHUP and a closed\n"
        "output end the job: the ports are closed, the trace is finished, and the last line says how far\n"
        "the erase or the write got.\n"
        "Exit codes: 0 the module reported the write finished (with --virtual, its flash equals the\n"
        "image); 1 the job failed (the last line names the status and, where the module refused or did\n"
        "not answer, the code and the chunk or sector); 2 a usage error, an image that cannot be\n"
        "programmed, or a --trace or --flash-dump that would replace a WAV file, a list or an image\n"
        "(a --flash-dump an earlier dump only), before anything is sent, or an earlier job's progress\n"
        "record that cannot be removed (without --force), before anything is erased;\n"
        "3 no module was found; 128 + the signal (130 Ctrl+C, 143\n"
        "SIGTERM, 129 SIGHUP, 141 output closed) interrupted, and the module's flash may be\n"
        "partly erased or written.\n\n"
        + std::string (kFaultSpecGrammar));

    return { command, &arguments->inputs, [arguments] { runProgram (*arguments); } };
}
