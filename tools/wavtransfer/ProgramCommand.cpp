#include "ProgramCommand.h"

#include "ImageInputs.h"
#include "TerminalProgress.h"
#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "common/UserMessage.h"
#include "image/PrepareRomFile.h"
#include "image/WaveRomImage.h"
#include "image/WaveRomLayout.h"
#include "link/CustomMessage.h"
#include "link/FilteredMidiPorts.h"
#include "link/JuceMidiPorts.h"
#include "link/LinkStatus.h"
#include "link/QueueProgramJob.h"
#include "link/StatusReaction.h"
#include "link/TracingMidiPorts.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/FlashDump.h"
#include "virtual-module/VirtualModule.h"

#include <iostream>
#include <unistd.h>

namespace
{
constexpr juce::int64 imageByteAddress = (juce::int64) kImageFlashOffsetWords * 2;

// What wavtransfer program exits with, besides 0 for a module programmed.
namespace ExitCode
{
constexpr int jobFailed = 1;
constexpr int refused = 2;        // a usage error, or an image that cannot be programmed
constexpr int noModuleFound = 3;
} // namespace ExitCode

struct ProgramOptions
{
    juce::String portName;
    bool useVirtualModule = false;
    juce::File trace;
    juce::File flashDump;
    juce::File image;
    juce::StringArray inputs;  // WAV and list files, as wavtransfer build takes them
    VirtualModuleSettings module;
};

// Refuses the command before anything is sent.
void refuse (const juce::String& text)
{
    juce::ConsoleApplication::fail ("program: " + text, ExitCode::refused);
}

void fail (const juce::String& text, int exitCode = ExitCode::jobFailed)
{
    juce::ConsoleApplication::fail ("program: " + text, exitCode);
}

juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text.unquoted());
}

ProgramOptions parse (const juce::ArgumentList& args)
{
    ProgramOptions options;
    const juce::StringArray valued { "--port", "--trace", "--flash-dump", "--image", "--fault", "--reply-delay" };
    juce::StringArray faults;
    juce::String replyDelay;

    for (int i = 1; i < args.size(); ++i)
    {
        auto text = args[i].text;
        juce::String value;

        if (text == "--virtual")
        {
            options.useVirtualModule = true;
            continue;
        }

        const auto option = text.upToFirstOccurrenceOf ("=", false, false);

        if (valued.contains (option))
        {
            if (text.containsChar ('='))
                value = text.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < args.size())
                value = args[++i].text;

            if (value.isEmpty())
                refuse (option + " needs a value");

            if (option == "--port")         options.portName = value;
            if (option == "--trace")        options.trace = fileArgument (value);
            if (option == "--flash-dump")   options.flashDump = fileArgument (value);
            if (option == "--image")        options.image = fileArgument (value);
            if (option == "--fault")        faults.add (value);
            if (option == "--reply-delay")  replyDelay = value;
            continue;
        }

        if (text.startsWith ("-"))
            refuse ("unknown option " + text);

        options.inputs.add (text);
    }

    if (options.useVirtualModule && options.portName.isNotEmpty())
        refuse ("--port and --virtual cannot be used together");

    if (! options.useVirtualModule)
    {
        if (options.flashDump != juce::File())
            refuse ("--flash-dump reads the software module's flash and needs --virtual");

        if (! faults.isEmpty() || replyDelay.isNotEmpty())
            refuse ("--fault and --reply-delay make the software module misbehave and need --virtual");
    }

    if (const auto problem = applyFaultSpecs (faults, options.module); problem.isNotEmpty())
        refuse (problem + "\n" + kFaultSpecGrammar);

    if (replyDelay.isNotEmpty())
        if (const auto problem = applyReplyDelay (replyDelay, options.module); problem.isNotEmpty())
            refuse (problem);

    if (options.image != juce::File() && ! options.inputs.isEmpty())
        refuse ("give either --image FILE.rom or WAV files, not both");

    if (options.image == juce::File() && options.inputs.isEmpty())
        refuse ("nothing to program: give --image FILE.rom or WAV files");

    return options;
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

juce::File imageToProgram (const ProgramOptions& options)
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

    std::cout << "Built " << image.getFullPathName() << " from " << list.getNumEntries() << " samples" << std::endl;
    return image;
}

// The console's end of the link: reacts to each status through the same table as the window,
// queues the job once the module has answered, and shows the progress on the terminal.
class ConsoleController final : public juce::MessageListener,
                                public StatusDisplay
{
public:
    explicit ConsoleController (juce::File imageToUse)
        : image (std::move (imageToUse)),
          progress (std::cout, ::isatty (STDOUT_FILENO) != 0)
    {
    }

    void attach (ProgramJob& jobToUse) { job = &jobToUse; }

    bool isDone() const noexcept { return done; }
    bool hasFinished() const noexcept { return finished; }

    // The status that ended a job that did not finish, and what the link knows about why.
    int getEndingStatus() const noexcept { return endingStatus; }
    const StepFailure& getFailure() const noexcept { return failure; }

    void handleMessage (const juce::Message& message) override
    {
        const auto* posted = dynamic_cast<const CCustomMessage*> (&message);

        if (posted == nullptr || job == nullptr || done)
            return;

        // What the window shows in a box is printed, on a line of its own.
        if (reactionTo (posted->status).informationText != nullptr)
            progress.endLine();

        // Status 37 comes before each erase; the terminal also shows the last one done.
        if (posted->status == LinkStatus::allErased)
        {
            const auto rangeBytes = job->getLink().getState().eraseRangeBytes;
            progress.show (juce::Colour (kErasingColour), TRANS (StatusText::erasing), 1.0, rangeBytes, rangeBytes);
        }

        const auto failureSoFar = job->getLink().getState().lastFailure;
        const auto outcome = reactToStatus (posted->status, posted->value1, posted->value2, *job, *this);

        if (outcome == StatusOutcome::finished)
        {
            finished = true;
            done = true;
            return;
        }

        if (outcome == StatusOutcome::reset || outcome == StatusOutcome::gaveUp)
        {
            endingStatus = posted->status;
            failure = failureSoFar;
            done = true;
            return;
        }

        // The window's "Send to Module", pressed as soon as the module is connected.
        if (posted->status == LinkStatus::connected && ! queued)
        {
            queued = true;

            if (! queueProgramJob (*job, image))
                done = true;
        }
    }

    void setJobButtonsEnabled (bool) override {}
    void setModuleConnected (bool) override {}
    void requestQuit() override {}
    void hideProgress() override { progress.endLine(); }

    void setStatusLine (const juce::String& text) override
    {
        if (text == statusLine)
            return;

        statusLine = text;
        progress.endLine();
        std::cout << text;

        if (text == StatusText::connected)
            std::cout << "  (" << job->getLink().getDeviceName() << ")";

        std::cout << std::endl;
    }

    void showProgress (juce::Colour colour, const juce::String& text, double fraction,
                       int status, int value1, int value2) override
    {
        if (status == LinkStatus::eraseProgress)
        {
            // Sectors for erasing; in bytes through the size of the range they cover.
            const auto rangeBytes = job->getLink().getState().eraseRangeBytes;
            const auto bytesPerSector = value2 > 0 ? rangeBytes / value2 : 0;
            progress.show (colour, text, fraction, value1 * bytesPerSector, rangeBytes);
            return;
        }

        progress.show (colour, text, fraction, value1, value2);
    }

    void endOutput() { progress.endLine(); }

private:
    const juce::File image;
    ProgramJob* job = nullptr;
    TerminalProgress progress;
    juce::String statusLine;
    bool queued = false;
    bool done = false;
    bool finished = false;
    int endingStatus = -1;
    StepFailure failure;
};

void compareFlashWithImage (VirtualModule& module, const juce::File& image)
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

    std::cout << "The module's flash matches the image (" << (juce::int64) expected.getSize() << " bytes from word 0x"
              << juce::String::toHexString (kImageFlashOffsetWords).toUpperCase() << ")." << std::endl;
}

void writeFlashDump (VirtualModule& module, const juce::File& destination)
{
    juce::int64 bytes = 0;

    if (! writeImageAreaDump (module, destination, bytes) && bytes > 0)
        fail ("cannot write the flash dump " + destination.getFullPathName());

    std::cout << "Flash dump: " << (juce::int64) module.getErasedSectors().size() << " erased sectors (" << bytes
              << " bytes) written to " << destination.getFullPathName() << std::endl;
}

// Why the job ended, for the last line: the status and, where the module was at fault, the code
// and the request it struck.
juce::String describeEnd (int status, const StepFailure& failure)
{
    auto text = "the module was not programmed (status " + juce::String (status) + ")";

    if (failure.reason != StepFailure::Reason::none)
        text << ": " << describeStepFailure (failure);

    return text;
}

void runProgram (const juce::ArgumentList& args)
{
    const auto options = parse (args);
    refuseOutputsOverInputs (options);
    const auto image = imageToProgram (options);
    refuseOutputOver (options.trace, image, "the trace");
    refuseOutputOver (options.flashDump, image, "the flash dump");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::unique_ptr<VirtualModule> module;
    std::unique_ptr<JuceMidiPorts> computerPorts;
    std::unique_ptr<FilteredMidiPorts> namedPorts;
    std::unique_ptr<TracingMidiPorts> tracedPorts;
    MidiPorts* ports = nullptr;

    if (options.useVirtualModule)
    {
        module = std::make_unique<VirtualModule> (options.module);
        ports = &module->getPorts();
    }
    else
    {
        computerPorts = std::make_unique<JuceMidiPorts>();
        ports = computerPorts.get();

        if (options.portName.isNotEmpty())
        {
            namedPorts = std::make_unique<FilteredMidiPorts> (*ports, options.portName);
            ports = namedPorts.get();
        }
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

    ConsoleController controller (image);
    bool finished = false;
    int endingStatus = -1;
    StepFailure failure;

    {
        ProgramJob job (controller, *ports);
        controller.attach (job);

        std::cout << "Programming " << image.getFullPathName() << " (" << image.getSize() << " bytes)" << std::endl;
        job.getLink().scanPorts();

        while (! controller.isDone())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        controller.endOutput();
        finished = controller.hasFinished();
        endingStatus = controller.getEndingStatus();
        failure = controller.getFailure();
    }

    if (tracedPorts != nullptr)
    {
        if (! tracedPorts->finish() || ! traceFile->commit())
            fail ("the trace " + options.trace.getFullPathName() + " could not be written completely");

        std::cout << "Trace: " << tracedPorts->getMessageCount() << " messages written to "
                  << options.trace.getFullPathName() << std::endl;
    }

    if (module != nullptr)
    {
        module->waitUntilIdle();

        if (options.flashDump != juce::File())
            writeFlashDump (*module, options.flashDump);

        if (finished)
            compareFlashWithImage (*module, image);
    }

    if (endingStatus == LinkStatus::noModuleFound)
        fail ("no module was found (status 2)", ExitCode::noModuleFound);

    if (! finished)
        fail (describeEnd (endingStatus, failure));
}
} // namespace

juce::ConsoleApplication::Command programCommand()
{
    return { "program",
             "program [--port NAME | --virtual [--fault WHEN:WHAT]... [--reply-delay MS]] [--trace FILE.syx] [--flash-dump FILE] (--image FILE.rom | INPUT...)",
             "Finds the module and programs a wave ROM image into its flash.",
             juce::String ("Waits for the module as the program does (a search about once a second, given up after 100),\n"
                           "then sends the loader, checks the flash, erases the image's sectors and writes the image, showing\n"
                           "the red erase and green write progress. Prints each failure's text.\n"
                           "  --image FILE.rom   the image to program, checked first as inspect checks it and against the\n"
                           "                     module's wave area of 26083328 bytes; without it, the WAV and list files\n"
                           "                     INPUT... are built into rwtemp.rom in the working folder, as wavtransfer\n"
                           "                     build does\n"
                           "  --port NAME        look only at MIDI ports whose name contains NAME (the module's name rule\n"
                           "                     still applies)\n"
                           "  --virtual          program the software module instead; its flash is then compared with the\n"
                           "                     image, and a difference is an error\n"
                           "  --fault WHEN:WHAT  (with --virtual) a fault the software module makes; see below\n"
                           "  --reply-delay MS   (with --virtual) the software module waits MS milliseconds before each answer\n"
                           "  --trace FILE.syx   write every message the host sent, in order\n"
                           "  --flash-dump FILE  write the software module's flash from the image's offset over the erased\n"
                           "                     sectors (with --virtual)\n"
                           "Exit codes: 0 the module reported the write finished (with --virtual, its flash equals the\n"
                           "image); 1 the job failed (the last line names the status and, where the module refused or\n"
                           "did not answer, the code and the chunk or sector); 2 a usage error or an image that cannot be\n"
                           "programmed, before anything is sent; 3 no module was found.\n\n")
                 + kFaultSpecGrammar,
             runProgram };
}
