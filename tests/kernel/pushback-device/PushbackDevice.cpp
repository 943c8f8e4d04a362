// torvesk_pushback_device: the software module behind a USB MIDI device of its own, made with
// FunctionFS, that takes the host's bytes only at a cable's pace and can stop taking them.

#include "FunctionFsCable.h"
#include "FunctionFsControl.h"

#include "common/QuitRequests.h"
#include "virtual-module/CableModule.h"
#include "virtual-module/FlashDump.h"
#include "virtual-module/ModuleActivity.h"
#include "virtual-module/VirtualModule.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <mutex>

namespace
{
// A 31,250-baud DIN cable carries ten bits a byte; a simple USB MIDI interface one 64-byte
// packet of 16 three-byte events per 1 ms frame.
constexpr int dinBytesPerSecond = 3125;
constexpr int usbBytesPerSecond = 48000;

// The lock keeps lines whole when the module's callbacks and main print at the same time. The
// flush lets a program reading through a pipe see each line at once.
void printLine (const juce::String& line)
{
    static std::mutex printing;
    const std::lock_guard<std::mutex> guard (printing);
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

// Turns the --rate text into a positive number of bytes per second. Anything else throws a CLI11
// parse error, so main handles it like the parser's own refusals.
int readRate (const std::string& given)
{
    if (given == "din")
        return dinBytesPerSecond;

    if (given == "usb")
        return usbBytesPerSecond;

    const auto value = juce::String (given);

    // Eight digits at most, so the largest value, 99,999,999, fits an int. Digits alone rule out
    // signs and fractions, and zero is refused because the cable divides by the rate.
    if (value.isNotEmpty() && value.length() <= 8 && value.containsOnly ("0123456789") && value.getIntValue() > 0)
        return value.getIntValue();

    throw CLI::ValidationError ("--rate", "takes din, usb or a whole number of bytes per second, not \"" + given + "\"");
}

// The device's descriptors: a USB MIDI device as the class describes it where FunctionFS takes
// that, else the two bulk endpoints alone (snd-usb-audio then needs its quirk alias).
bool writeDescriptors (FunctionFsControl& control)
{
    using Layout = FunctionFsDescriptors::Layout;

    // The fuller layout is tried first. A refusal reopens ep0, which is what makes the second
    // attempt possible; each refusal is printed, and the last one stays in control for main to
    // report.
    for (const auto layout : { Layout::usbMidiClass, Layout::bulkEndpointsOnly })
    {
        if (control.writeDescriptors (layout))
        {
            printLine (juce::String ("Pushback device: descriptors: ") + FunctionFsDescriptors::describe (layout));
            return true;
        }

        printLine ("Pushback device: " + juce::String (control.getProblem()));
    }

    return false;
}
} // namespace

// Sets up the gadget, then the cable on its endpoints, then the module behind the cable, and waits
// for a signal. Each stage needs the one before it, and the objects are destroyed in the reverse
// order. The flash dump is written last, after the cable's connection to the module has gone.
int main (int argc, char** argv)
{
    CLI::App parser ("The software module behind a USB MIDI device of FunctionFS that takes bytes at a cable's pace",
                     "torvesk_pushback_device");
    std::string folder, rate = "din", flashDump, name = "Torvesk Virtual Module";
    long long stallAfter = 0;
    parser.add_option ("--functionfs", folder, "The mounted FunctionFS of the gadget's function")->required();
    parser.add_option ("--rate", rate, "din (3,125 bytes/s, the default), usb (48,000) or bytes per second")
        ->type_name ("din|usb|BYTES_PER_SECOND");
    // The range check keeps out negative counts, and 0 stays the value for no stall.
    parser.add_option ("--stall-after", stallAfter, "Takes no byte more after this many, ever (0: never)")
        ->check (CLI::Range (0LL, 1000000000LL))
        ->type_name ("BYTES");
    parser.add_option ("--flash-dump", flashDump, "Writes the module's flash over the image's area here on the way out")
        ->type_name ("FILE");
    parser.add_option ("--name", name, "The module's name, also the interface's string");
    parser.footer ("Ends on SIGINT, SIGTERM or SIGHUP, writing the flash dump. Exit codes: 0 ended on a signal; "
                   "1 FunctionFS refused the device or its endpoints could not be opened; 2 a usage error.");

    FunctionFsCable::Pace pace;

    try
    {
        parser.parse (argc, argv);
        // Inside the try block, since readRate throws as the parser does. At the default rate a
        // full packet of 48 MIDI bytes holds the cable for 48 / 3125 s, or 15.36 ms.
        pace.bytesPerSecond = readRate (rate);
        pace.stallAfterBytes = stallAfter;
    }
    catch (const CLI::ParseError& error)
    {
        // --help is no error; every other refusal is a usage error.
        const auto status = parser.exit (error);
        // Other codes of the parser are folded into 2, which keeps 1 free for a device that could
        // not be set up.
        return status == 0 ? 0 : 2;
    }

    const QuitRequests quitRequests (QuitRequests::Kinds::fromTheSystem);

    FunctionFsControl control (folder);

    // The chain stops at the first step that fails, so the problem printed is that step's own.
    if (! control.isOpen() || ! writeDescriptors (control) || ! control.writeStringsAndStart (name))
    {
        std::fprintf (stderr, "torvesk_pushback_device: %s\n", control.getProblem().c_str());
        return 1;
    }

    // Opened only now, because the endpoint files appear once the descriptors and strings are
    // written. Its thread starts taking the host's bytes at once.
    FunctionFsCable cable (folder, pace);

    if (! cable.isOpen())
    {
        std::fprintf (stderr, "torvesk_pushback_device: %s\n", cable.getProblem().c_str());
        return 1;
    }

    VirtualModuleSettings settings;
    settings.name = juce::String::fromUTF8 (name.c_str());
    settings.recordMessages = false;
    VirtualModule module (settings);
    ModuleActivity activity;

    {
        // Lives in a block of its own, so it is destroyed before the wait and the dump below. The
        // module, the cable and the activity it refers to are declared outside and outlive it.
        CableModule behindCable (module, cable,
                                 [&activity] (const juce::MidiMessage& message)
                                 {
                                     const auto line = activity.describe (message.getRawData(), (std::size_t) message.getRawDataSize());

                                     // An empty description means there is nothing to print for
                                     // this message.
                                     if (line.isNotEmpty())
                                         printLine (line);
                                 },
                                 [] (const juce::String& line) { printLine (line); });

        if (! behindCable.isListening())
        {
            std::fprintf (stderr, "torvesk_pushback_device: the module's own ports could not be opened\n");
            return 1;
        }

        printLine ("Pushback device: endpoints open, taking " + juce::String (pace.bytesPerSecond) + " bytes/s"
                   + (pace.stallAfterBytes > 0 ? ", none after " + juce::String (pace.stallAfterBytes) : juce::String()));
        bool stallTold = false;

        // Waits in steps of 100 ms, so a stall is reported soon after it happens while the program
        // still waits for its signal.
        while (! const_cast<QuitRequests&> (quitRequests).waitFor (std::chrono::milliseconds (100)))
        {
            if (! stallTold && cable.hasStalled())
            {
                // The count equals the limit exactly, because the cable cuts the packet that would
                // pass it. With --stall-after 100 and full packets it takes 48, 48 and then 4
                // bytes.
                printLine ("Pushback device: stalled after " + juce::String (cable.bytesTaken()) + " bytes; the OUT endpoint NAKs from now on");
                // The cable's stalled flag stays set, so without this the line would be printed at
                // every step.
                stallTold = true;
            }
        }

        printLine (juce::String ("Pushback device: ending on ") + QuitRequests::nameOf (quitRequests.firstSignal())
                   + " after taking " + juce::String (cable.bytesTaken()) + " bytes");
    }

    // Gives the module up to five seconds to finish its work before its flash is read.
    module.waitUntilIdle (std::chrono::seconds (5));

    if (! flashDump.empty())
    {
        juce::int64 bytes = 0;
        juce::String failure;
        // A relative path is taken from the working folder; an absolute one is used as it stands.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (flashDump.c_str()));

        // A dump that fails is only printed: the exit code stays 0, which tells of the signal and
        // not of the dump.
        if (writeImageAreaDump (module, file, bytes, failure))
            printLine ("Flash dump: " + juce::String (bytes) + " bytes written to " + file.getFullPathName());
        else
            printLine ("Flash dump: " + failure);
    }

    return 0;
}
