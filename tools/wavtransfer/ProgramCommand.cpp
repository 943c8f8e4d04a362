#include "ProgramCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "ConsoleController.h"
#include "ImageInputs.h"
#include "InterruptRequest.h"
#include "ProgramOptions.h"
#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "common/UserMessage.h"
#include "image/PrepareRomFile.h"
#include "image/WaveRomImage.h"
#include "image/WaveRomLayout.h"
#include "link/ports/ComputerMidiPorts.h"
#include "link/ports/MidiSystem.h"
#include "link/LinkStatus.h"
#include "link/ModulePortName.h"
#include "link/QueueProgramJob.h"
#include "link/ports/TracingMidiPorts.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/FlashDump.h"
#include "virtual-module/VirtualModule.h"

#include <iostream>
#include <optional>

namespace
{
constexpr juce::int64 imageByteAddress = (juce::int64) kImageFlashOffsetWords * 2;

// Refuses the command before anything is sent.
[[noreturn]] void refuse (const juce::String& text)
{
    failCommand (ExitCode::refused, text);
}

[[noreturn]] void fail (const juce::String& text, int exitCode = ExitCode::failed)
{
    failCommand (exitCode, text);
}

// The trace and the flash dump are written after the job; neither may replace a file the job
// reads.
void refuseOutputOver (const juce::File& output, const juce::File& input, const juce::String& what)
{
    if (output != juce::File() && RegularFile::isSameFile (output, input))
        refuse (what + " " + output.getFullPathName() + " would replace the input " + input.getFullPathName()
                + "; nothing was done");
}

void refuseOutputsOverInputs (const ProgramOptions& options)
{
    for (const auto* output : { &options.trace, &options.flashDump })
    {
        if (*output == juce::File())
            continue;

        if (const auto input = findInputAt (*output, options.inputs); input.isNotEmpty())
            refuseOutputOver (*output, fileFromArgument (input), output == &options.trace ? "the trace" : "the flash dump");
    }
}

juce::File imageToProgram (const ProgramOptions& options, std::ostream& out)
{
    if (options.inputs.isEmpty())
    {
        if (! RegularFile::exists (options.image))
            refuse ("the image " + options.image.getFullPathName() + " does not exist or is not a regular file");

        // Checked as inspect checks it, before anything goes to the module.
        if (const auto problem = findProgrammingProblem (options.image); problem.isNotEmpty())
            refuse ("the image " + options.image.getFullPathName() + " cannot be programmed: " + problem);

        return options.image;
    }

    // Built exactly as wavtransfer build and "Send to Module" build it: rwtemp.rom in the working
    // folder, with the default WaveStart.
    SampleList list;

    if (! addImageInputs (list, options.inputs))
        refuse ("no image was built");

    if (list.getNumEntries() == 0)
        refuse ("no WAV file is listed");

    CWaveRomBuilder builder;
    const auto image = builder.getImageFile();

    if (! prepareRomFile (builder, list, WaveRomLayout::defaultWaveStartText, image))
        refuse ("the image is not ready");

    out << "Built " << image.getFullPathName() << " from " << list.getNumEntries() << " samples" << std::endl;
    return image;
}

void compareFlashWithImage (VirtualModule& module, const juce::File& image, std::ostream& out)
{
    juce::MemoryBlock expected;

    if (! image.loadFileAsData (expected))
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

    if (! writeImageAreaDump (module, destination, bytes) && bytes > 0)
        fail ("cannot write the flash dump " + destination.getFullPathName());

    out << "Flash dump: " << (juce::int64) module.getErasedSectors().size() << " erased sectors (" << bytes
        << " bytes) written to " << destination.getFullPathName() << std::endl;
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

// --port takes any ports whose name contains the text; when none of those is named like a
// module's, the user hears that the search goes there all the same.
void warnAboutUnusualPorts (const juce::String& portName, MidiPorts& ports)
{
    juce::StringArray named, moduleNamed;

    for (const auto& list : { ports.listOutputs(), ports.listInputs() })
    {
        for (const auto& port : list)
        {
            if (! port.name.contains (portName))
                continue;

            named.addIfNotAlreadyThere (port.name);

            if (isModulePortName (port.name))
                moduleNamed.add (port.name);
        }
    }

    if (! named.isEmpty() && moduleNamed.isEmpty())
        printCommandMessage ("warning: the ports named like " + portName.quoted() + " (" + named.joinIntoString (", ")
                             + ") are not named like the module's (\"Torvesk\", \"Dovri\" or \"QOR\"); searching there anyway");
}

void runProgram (const ProgramCommandArguments& arguments)
{
    const auto options = readProgramOptions (arguments);

    // -q leaves stdout empty: what matters then is the exit code and the messages on stderr.
    std::ostream silent (nullptr);
    auto& out = options.quiet ? silent : std::cout;

    refuseOutputsOverInputs (options);
    const auto image = imageToProgram (options, out);
    refuseOutputOver (options.trace, image, "the trace");
    refuseOutputOver (options.flashDump, image, "the flash dump");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::unique_ptr<VirtualModule> module;
    std::unique_ptr<ComputerMidiPorts> computerPorts;
    std::unique_ptr<TracingMidiPorts> tracedPorts;
    MidiPorts* ports = nullptr;

    if (options.useVirtualModule)
    {
        module = std::make_unique<VirtualModule> (options.module);
        ports = &module->getPorts();
    }
    else
    {
        // Without a MIDI system the search could only give up after 100 seconds.
        if (! canOpenMidiSystem())
            fail ("no MIDI system: the ALSA sequencer could not be opened, so no module can answer; nothing was sent",
                  ExitCode::noModule);

        computerPorts = std::make_unique<ComputerMidiPorts>();
        ports = computerPorts.get();

        if (options.portName.isNotEmpty())
            warnAboutUnusualPorts (options.portName, *ports);
    }

    // The trace takes the place of an older one only once it is complete.
    std::unique_ptr<ReplacingFile> traceFile;

    if (options.trace != juce::File())
    {
        traceFile = std::make_unique<ReplacingFile> (options.trace);
        auto stream = std::make_unique<juce::FileOutputStream> (traceFile->getTemporaryFile());

        if (! traceFile->openedOk() || ! stream->openedOk())
            refuse ("cannot write the trace " + options.trace.getFullPathName());

        tracedPorts = std::make_unique<TracingMidiPorts> (*ports, std::move (stream));
        ports = tracedPorts.get();
    }

    ConsoleController controller (image, { &out, options.quiet ? TerminalStyle() : TerminalStyle::ofStandardOutput(), options.verbose });
    bool finished = false;
    bool interrupted = false;
    int endingStatus = -1;
    StepFailure failure;
    juce::String outputRefusal;
    juce::String endingDetail;

    {
        const InterruptRequest interruptRequest;

        ProgramJob job (controller, *ports);
        controller.attach (job);

        if (options.portName.isNotEmpty())
            job.getLink().searchPortsNamed (options.portName);

        out << "Programming " << image.getFullPathName() << " (" << image.getSize() << " bytes)" << std::endl;
        job.getLink().scanPorts();

        while (! controller.isDone() && ! InterruptRequest::wasMade())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // The job, and with it the link and its ports, ends here, interrupted or not.
        interrupted = ! controller.isDone();
        controller.endOutput();
        finished = controller.hasFinished();
        endingStatus = controller.getEndingStatus();
        failure = controller.getFailure();
        outputRefusal = controller.getOutputRefusal();
        endingDetail = controller.getEndingDetail();
    }

    if (tracedPorts != nullptr)
    {
        if (! tracedPorts->finish() || ! traceFile->commit())
            fail ("the trace " + options.trace.getFullPathName() + " could not be written completely");

        out << "Trace: " << tracedPorts->getMessageCount() << " messages written to " << options.trace.getFullPathName()
            << std::endl;
    }

    if (module != nullptr)
    {
        module->waitUntilIdle();

        if (options.flashDump != juce::File())
            writeFlashDump (*module, options.flashDump, out);

        if (finished && ! interrupted)
            compareFlashWithImage (*module, image, out);
    }

    if (interrupted)
        fail (controller.describeInterruption(), ExitCode::interruptedBy (InterruptRequest::signalNumber()));

    if (endingStatus == LinkStatus::noModuleFound)
        fail ("no module was found (status 2)", ExitCode::noModule);

    if (endingStatus == LinkStatus::outputInUse)
        fail (outputRefusal + "; nothing was sent");

    if (! finished)
        fail (describeEnd (endingStatus, failure, endingDetail));
}
} // namespace

Command programCommand (CLI::App& parser)
{
    auto arguments = std::make_shared<ProgramCommandArguments>();
    auto* command = parser.add_subcommand ("program", "Finds the module and programs a wave ROM image into its flash");

    declareProgramOptions (*command, *arguments);

    command->footer (
        "Waits for the module as the window does (a search about once a second, given up after 100), then\n"
        "sends the loader, checks the flash, erases the image's sectors and writes the image. On a terminal\n"
        "the progress is one line with a bar, the speed and the time left; into a file or a pipe, a plain\n"
        "line at each 10%. NO_COLOR turns the colours off. Ctrl+C, SIGTERM, SIGHUP and a closed standard\n"
        "output end the job: the ports are closed, the trace is finished, and the last line (on stderr)\n"
        "says how far the erase or the write got.\n"
        "Exit codes: 0 the module reported the write finished (with --virtual, its flash equals the\n"
        "image); 1 the job failed (the last line names the status and, where the module refused or did\n"
        "not answer, the code and the chunk or sector); 2 a usage error or an image that cannot be\n"
        "programmed, before anything is sent; 3 no module was found; 128 + the signal (130 Ctrl+C, 143\n"
        "SIGTERM, 129 SIGHUP, 141 standard output closed) interrupted, and the module's flash may be\n"
        "partly erased or written.\n\n"
        + std::string (kFaultSpecGrammar));

    return { command, &arguments->inputs, [arguments] { runProgram (*arguments); } };
}
