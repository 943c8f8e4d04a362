/*
 * Runs a software module that answers a host until a signal or the loss of its device ends it.
 * moduleCommand declares the options, readOptions checks them, and runModule builds the
 * VirtualModule and joins it to a card's wire, a raw MIDI device or published ports. Incoming
 * messages reach one observer, which prints the activity and tells DumpWriter of chunks, while the
 * main loop polls for the end, a lost cable, a due dump and a failed flash file. The ports must
 * close before the last dump, so that no further message changes the flash after it.
 */
#include "ModuleCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "common/TerminalSafeText.h"
#include "ExistingOutput.h"
#include "OptionRules.h"
#include "SoftwareModuleOptions.h"

#include "common/QuitRequests.h"
#include "common/RegularFile.h"
#include "virtual-module/CableModule.h"
#include "virtual-module/CardWire.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/FlashDump.h"
#include "virtual-module/ModuleActivity.h"
#include "virtual-module/PublishedModule.h"
#include "virtual-module/RawMidiDeviceCable.h"

#include "link/LinkTiming.h"
#include "link/protocol/SysExProtocol.h"

#include <atomic>
#include <optional>
#include <iostream>
#include <mutex>

namespace
{
// The options as typed. An empty optional means that the option was not given, which differs from
// an empty value: readOptions refuses --name "" but leaves the default name when --name is absent.
struct ModuleArguments
{
    std::optional<std::string> name;
    std::optional<std::string> flashDump;
    std::optional<std::string> flash;
    SoftwareModuleArguments misbehaviour;
    bool card = false;
    std::optional<std::string> linkRate;
    std::optional<std::string> device;
};

// The options after readOptions has checked them. A default File, an empty device or a pace of 0
// stands for an option that is not in use.
struct ModuleOptions
{
    VirtualModuleSettings settings;
    juce::File flashDump;
    juce::File flash;
    bool card = false;
    int bytesPerSecond = 0;
    juce::String device;
};

// A 31,250-baud DIN cable carries ten bits a byte; a simple USB-MIDI interface one 64-byte packet
// of 16 three-byte events per 1 ms frame.
constexpr int dinBytesPerSecond = 3125;
// 1000 frames a second of 16 events with 3 bytes each: 1000 x 16 x 3 = 48000.
constexpr int usbBytesPerSecond = 48000;

// The host waits at least this long for a chunk's reply: its reply ticks, counted from when the
// chunk has left it.
constexpr int shortestReplyWaitMs = LinkTiming {}.replyTicksAllowed * LinkTiming {}.replyPeriodMs;

// A chunk as it crosses the cable, and the status reply that comes back on the other direction.
constexpr int chunkMessageBytes = (int) SysEx::kDataChunkLength;
constexpr int statusReplyBytes = (int) SysEx::kHeader.size() + 3;

// The slowest cable whose chunk and reply both cross within that wait; a slower one would have
// every chunk end the job with "no response".
constexpr int slowestBytesPerSecond = ((chunkMessageBytes + statusReplyBytes) * 1000) / shortestReplyWaitMs + 1;
constexpr int fastestBytesPerSecond = 10000000;

// Gives the pace in bytes per second: an absent option and usb give 48000, din gives 3125, and a
// number is taken as it stands when it lies within the limits.
int readLinkRate (const std::optional<std::string>& given)
{
    if (! given.has_value() || *given == "usb")
        return usbBytesPerSecond;

    if (*given == "din")
        return dinBytesPerSecond;

    const auto value = fromArgument (*given);
    const auto digits = juce::String (fastestBytesPerSecond).length();

    // The length is checked before the number is read, so that it cannot overflow an int: the
    // limit 10000000 has 8 digits, and 99999999 still fits and is then refused by the range. Nine
    // characters are refused even when leading zeros make up the length, as in 000050000.
    if (value.isNotEmpty() && value.containsOnly ("0123456789") && value.length() <= digits)
        if (const auto rate = value.getIntValue(); rate >= slowestBytesPerSecond && rate <= fastestBytesPerSecond)
            return rate;

    failCommand (ExitCode::refused, "--link-rate takes din, usb or a whole number of bytes per second from "
                                        + juce::String (slowestBytesPerSecond) + " to " + juce::String (fastestBytesPerSecond)
                                        + " (below " + juce::String (slowestBytesPerSecond) + " a " + juce::String (chunkMessageBytes)
                                        + "-byte chunk and its " + juce::String (statusReplyBytes) + "-byte reply take longer than the "
                                        + juce::String (shortestReplyWaitMs / 1000.0, 1) + " s the host waits for the reply), not "
                                        + value.quoted());
    return 0;
}

// Checks names, paths and the pace before a module or port exists, so a refusal here leaves
// nothing half started. --flash is read before --flash-dump, because the dump's path is compared
// with it.
ModuleOptions readOptions (const ModuleArguments& arguments)
{
    ModuleOptions options;

    if (arguments.name.has_value())
    {
        if (arguments.name->empty())
            failCommand (ExitCode::refused, "--name needs a name, and \"\" is none");

        options.settings.name = fromArgument (*arguments.name);
    }

    if (arguments.flash.has_value())
        options.flash = namedFileFromArgument ("--flash", *arguments.flash);

    if (arguments.flashDump.has_value())
    {
        options.flashDump = namedFileFromArgument ("--flash-dump", *arguments.flashDump);

        // The dump written over the kept flash, or the flash kept in the dump, would lose both.
        if (options.flash != juce::File() && RegularFile::wouldWriteTheSameFile (options.flash, options.flashDump))
            failCommand (ExitCode::refused, "--flash-dump names the file that --flash keeps the flash in, " + options.flash.getFullPathName()
                                                + "; give the dump a file of its own; nothing was done");

        // The dump replaces an earlier dump, never a WAV file, a list or an image named by a slip.
        if (const auto problem = findReplacedKindProblem ("the flash dump", FileKind::flashDump, options.flashDump); problem.isNotEmpty())
            failCommand (ExitCode::refused, problem + "; nothing was done");
    }


    applySoftwareModuleArguments (arguments.misbehaviour, options.settings);

    options.card = arguments.card;

    if (options.card)
        options.bytesPerSecond = readLinkRate (arguments.linkRate);

    if (arguments.device.has_value())
    {
        options.device = fromArgument (*arguments.device);

        if (! RawMidiDeviceCable::isDeviceName (options.device))
            failCommand (ExitCode::refused, "--device takes a raw MIDI device's name, hw:CARD,DEVICE,SUBDEVICE (e.g. hw:1,0,0), not \""
                                                + options.device + "\"");
    }

    return options;
}

// The MIDI thread and the main thread both print; each line goes out whole.
void printLine (const juce::String& line)
{
    // Lines name the ports, the device and the files; none may act on the terminal.
    static std::mutex printing;
    // One mutex for the whole program, shared by both threads. endl flushes each line, so a
    // program that reads the output through a pipe sees the port names as soon as they are
    // printed.
    const std::lock_guard<std::mutex> guard (printing);
    std::cout << escapeControlCharacters (line) << std::endl;
}

// The flash dump is written once a flash write has gone quiet: the module is not told which
// chunk is the last, so half a second without a further chunk ends the write.
constexpr juce::uint32 quietAfterWriteMs = 500;

// Decides when the dump is due from two values that the message observer sets and the main loop
// reads; both are atomic because they cross threads. dumpedAtChunk belongs to the main loop alone.
// The module is held by reference and must outlive the writer.
class DumpWriter final
{
public:
    DumpWriter (const VirtualModule& moduleToUse, juce::File fileToUse)
        : module (moduleToUse), file (std::move (fileToUse))
    {
    }

    void chunkArrived()
    {
        // The time is stored before the count. In the other order the main loop could see the new
        // count beside the old time, take the write for quiet and dump in the middle of it.
        lastChunkMs = juce::Time::getMillisecondCounter();
        ++chunks;
    }

    void writeIfWriteWentQuiet()
    {
        // Read once, before the dump: if chunk 41 arrives while the dump for 40 is being written,
        // dumpedAtChunk becomes 40 and a later call dumps again.
        const auto seen = chunks.load();

        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xffffff00 to
        // 0x00000100 gives 512 ms, which is long enough.
        if (seen == dumpedAtChunk || juce::Time::getMillisecondCounter() - lastChunkMs.load() < quietAfterWriteMs)
            return;

        write();
        // Set after a failed write too, so the failure is printed once for these chunks, and the
        // next try comes after a further chunk or at the end.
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

void runModule (const ModuleArguments& arguments)
{
    const auto options = readOptions (arguments);

    // Ctrl+C, SIGTERM, SIGHUP and a closed output end the module in order: the ports close and the
    // flash dump is written; a second of the same kind ends it at once.
    QuitRequests quitRequests (QuitRequests::Kinds::alsoAClosedOutput);

    auto settings = options.settings;

    // A whole image is 26 MB of messages: nothing here reads them back.
    settings.recordMessages = false;

    VirtualModule module (settings);

    if (options.flash != juce::File())
    {
        // Loaded before any port exists, so that the host's first message already meets the flash
        // as it was kept.
        const auto kept = module.keepFlashIn (options.flash);

        if (kept.problem.isNotEmpty())
            failCommand (ExitCode::refused, "--flash: " + kept.problem);

        printLine ("Flash: kept in " + options.flash.getFullPathName() + " (" + kept.summary + ")");
    }

    // These outlive the block below, since the observer holds them by reference and can be called
    // until the ports in that block have closed.
    DumpWriter dump (module, options.flashDump);
    ModuleActivity activity;
    bool deviceWentAway = false;

    const auto observeHostMessage = [&] (const juce::MidiMessage& message)
    {
        const auto line = activity.describe (message.getRawData(), (std::size_t) message.getRawDataSize());

        if (line.isNotEmpty())
            printLine (line);

        // While a write has no chunk yet, the clock is not started. After the first chunk, each
        // message seen while the write goes on restarts the half second.
        if (activity.isWritingFlash() && activity.getChunksInWrite() > 0)
            dump.chunkArrived();
    };

    {
        // Locals are destroyed in reverse order: behindCable goes before the cable that it was
        // given by reference, and all three go before the module, which was declared outside this
        // block.
        std::unique_ptr<PublishedModule> published;
        std::unique_ptr<ModuleCable> cable;
        std::unique_ptr<CableModule> behindCable;
        const auto printDropped = [] (const juce::String& line) { printLine (line); };

        if (options.card)
        {
            auto wire = std::make_unique<CardWire> (settings.name, options.bytesPerSecond);

            if (! wire->isPlugged())
                failCommand (ExitCode::refused, "--card: " + wire->getProblem());

            // Read now, because wire is empty after the move into cable on the next line.
            const auto card = juce::String (wire->getCardNumber());
            cable = std::move (wire);
            behindCable = std::make_unique<CableModule> (module, *cable, observeHostMessage, printDropped);
            printLine (settings.name + ": behind card " + card + " (raw MIDI hw:" + card + ",0,0) at "
                       + juce::String (options.bytesPerSecond) + " bytes/s; waiting for the host (Ctrl+C ends)");
        }
        else if (options.device.isNotEmpty())
        {
            auto device = std::make_unique<RawMidiDeviceCable> (options.device);

            if (! device->isOpen())
                failCommand (ExitCode::failed, "--device: " + device->getProblem());

            const auto bufferSize = device->getInputBufferSize();
            cable = std::move (device);
            behindCable = std::make_unique<CableModule> (module, *cable, observeHostMessage, printDropped);
            printLine (settings.name + ": on raw MIDI device " + options.device + " (input buffer "
                       + juce::String ((juce::int64) bufferSize) + " bytes); waiting for the host (Ctrl+C ends)");
        }
        else
        {
            published = std::make_unique<PublishedModule> (module, settings.name, observeHostMessage);

            if (! published->isPublished())
                failCommand (ExitCode::failed, "the MIDI system refused the module's ports (no ALSA sequencer could be opened)");

            printLine (settings.name + ": listening on port " + published->getInputInfo().identifier + ", answering on port "
                       + published->getOutputInfo().identifier + "; waiting for the host (Ctrl+C ends)");
        }

        // Published ports have no CableModule, so the pointer is null there and the check is
        // passed over.
        if (behindCable != nullptr && ! behindCable->isListening())
            failCommand (ExitCode::failed, "the module's own ports could not be opened");

        bool flashFileFailureTold = false;

        // Each turn waits up to 100 ms for a signal and then polls the rest, so a lost cable or a
        // due dump is normally noticed within about a tenth of a second.
        for (;;)
        {
            if (quitRequests.waitFor (std::chrono::milliseconds (100)))
            {
                printLine (juce::String ("Ending on ") + QuitRequests::nameOf (quitRequests.firstSignal()));
                break;
            }

            if (behindCable != nullptr && behindCable->cableIsGone())
            {
                printLine ("Ending: " + (options.card ? juce::String ("the card") : options.device) + " went away");
                deviceWentAway = true;
                break;
            }

            // A wait of 0 ms only asks: a module still at work puts the dump off to a later turn,
            // and the loop goes on watching for signals.
            if (module.waitUntilIdle (std::chrono::milliseconds (0)))
                dump.writeIfWriteWentQuiet();

            // The flag keeps this to one line; a lasting failure would otherwise be printed at
            // each turn.
            if (! flashFileFailureTold && module.flashFileFailed())
            {
                printLine ("Flash: cannot write " + options.flash.getFullPathName() + "; the module refuses each erase and chunk it cannot keep there");
                flashFileFailureTold = true;
            }
        }
    }

    // The ports are closed: whatever the module still works on is its last.
    module.waitUntilIdle (std::chrono::seconds (5));
    // Written whether or not a chunk came since the last dump, so that erases without a chunk, and
    // a run without a write, get into the file too.
    dump.write();

    // Comes after the dump, so that a device that went away changes the exit code but does not
    // cost the file.
    if (deviceWentAway)
        failCommand (ExitCode::failed, "the module's device went away (unplugged)");
}
} // namespace

// Options with a value go through callbacks that set an optional, so a value that is given but
// empty still counts as given and readOptions can refuse it in its own words.
Command moduleCommand (CLI::App& parser)
{
    auto arguments = std::make_shared<ModuleArguments>();
    auto* command = parser.add_subcommand ("module", "Runs the software module as a MIDI device of this computer");
    command->add_option_function<std::string> ("--name", [arguments] (const std::string& value) { arguments->name = value; }, "The ports' name (default \"Torvesk Virtual Module\"); the program looks\n"
                                                    "for \"Torvesk\", \"Dovri\" or \"QOR\"")
        ->type_name ("NAME");
    command->add_option_function<std::string> ("--flash-dump", [arguments] (const std::string& value) { arguments->flashDump = value; }, "Writes the module's flash from the image's address over the\n"
                                                               "sectors it erased, half a second after the last chunk of a\n"
                                                               "write and again at the end")
        ->type_name ("FILE");
    command->add_option_function<std::string> ("--flash", [arguments] (const std::string& value) { arguments->flash = value; }, "Keeps the module's flash in FILE, as a chip keeps it when the power\n"
                                                          "goes: loaded at the start, each erase and chunk written through\n"
                                                          "at once (the module's own format; --flash-dump gives the bytes);\n"
                                                          "one module at a time holds the file")
        ->type_name ("FILE");
    declareSoftwareModuleOptions (*command, arguments->misbehaviour, {});
    auto* card = command->add_flag ("--card", arguments->card, "Sits at the far end of a MIDI interface's cable, as the hardware does:\n"
                                                               "the card and its port carry the module's name. Only where the\n"
                                                               "tests' stand-in for the sound system runs");
    auto* linkRate = command->add_option_function<std::string> ("--link-rate", [arguments] (const std::string& value) { arguments->linkRate = value; },
                                                               "The cable's pace in each direction: din (3,125 bytes/s), usb\n"
                                                               "(48,000 bytes/s, the default) or bytes per second, from " + std::to_string (slowestBytesPerSecond) + "\n"
                                                               "(a chunk and its reply within the host's wait) to " + std::to_string (fastestBytesPerSecond))
        ->type_name ("din|usb|BYTES_PER_SECOND");
    // Without this rule --link-rate alone would be ignored silently, since readOptions reads the
    // pace only for a card.
    OptionRules::require (linkRate, card, "--link-rate sets the pace of the card's cable and needs --card");
    auto* device = command->add_option_function<std::string> ("--device", [arguments] (const std::string& value) { arguments->device = value; },
                                                              "Answers on this raw MIDI device (hw:C,D,S) instead: the far end of a\n"
                                                              "USB gadget's MIDI function, or one interface of a loopback cable\n"
                                                              "between two (Linux; amidi -l lists the devices)")
        ->type_name ("hw:C,D,S");
    OptionRules::exclude (device, card, "--device and --card are two places for the module; give one");
    OptionRules::exclude (device, linkRate, "--link-rate sets the pace of a card's cable; on --device the device sets it");
    command->footer ("Publishes one MIDI input and one MIDI output port and answers on them as the module does, so that\n"
                     "the window or wavtransfer program, started beside it, finds it and programs it. With --card it\n"
                     "sits behind a MIDI interface instead and takes every byte at the cable's pace, and prints a line\n"
                     "for each message it drops as malformed; with --device it does so on that raw MIDI device,\n"
                     "and ends when the device goes away. Prints a line for each Identify, the loader, the flash\n"
                     "check, each erase, the start of each write and every 256th chunk. Ends on Ctrl+C, SIGTERM,\n"
                     "SIGHUP or a closed standard output; a second of the same kind ends it at once.\n"
                     "Exit codes: 0 ended on a signal; 1 no MIDI system, or a --device that cannot be opened or\n"
                     "that went away; 2 a usage error, a fault that is none, --card where no card can be plugged\n"
                     "in, a --flash file that cannot be used (of another kind, damaged, or held by another\n"
                     "module), or a --flash-dump that is the --flash file or would replace a WAV file, a list or\n"
                     "an image that is no flash dump. An erase or chunk that the --flash file cannot take (a full\n"
                     "disk) is refused, as a chip refuses one it failed to program.\n\n"
                     + std::string (kFaultSpecGrammar));

    // The command takes no positional names, so there is no list to hand over. The lambda shares
    // the arguments, whose fields the parser writes to after this function has returned.
    return { command, nullptr, [arguments] { runModule (*arguments); } };
}
