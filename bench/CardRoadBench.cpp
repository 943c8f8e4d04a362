// The whole programming job against the module behind a MIDI interface (`wavtransfer module
// --card`, on the sequencer stand-in), at a USB interface's and a DIN cable's rate, beside the
// cable's own limit: every byte the job puts on the wire, both ways, divided by the rate. Goals:
// the job within 1.03 of that limit, and the host's time per chunk (what the job takes beyond the
// wire, per chunk) below 1% of the chunk's wire time. The host's own share of that is measured
// apart: from a reply's delivery to the link until the next chunk starts towards the device; the
// rest is the cable's framing (a USB interface moves bytes in 1 ms frames, both ways). Run it on
// the stand-in:
//
//     scripts/with-sequencer.sh build/bench/card_road_bench
//
// On the real kernel (in the tests' virtual machine, with TORVESK_GADGET_DEVICE naming the far
// end of a USB MIDI gadget) the module answers on the gadget (`module --device`), whose USB link
// sets no cable's pace: the figures are the job's time and its time per chunk, which
// bench/kernel-road-bench.sh prints beside the stand-in's and the emulation's own speed.

#include "link/protocol/SysExProtocol.h"
#include "link/ports/ComputerMidiPorts.h"
#include "support/SoftwareModuleRun.h"

#include <iostream>
#include <vector>

namespace
{
struct RateCase
{
    const char* name;
    int bytesPerSecond;    // 0: the real kernel's gadget, which sets no pace
    std::size_t imageSize;
};

juce::String gadgetDevice()
{
    return juce::SystemStats::getEnvironmentVariable ("TORVESK_GADGET_DEVICE", {});
}

// What the job puts on the wire from the loader on, with one status reply of 8 bytes to each
// request: the loader (begin and one chunk), the flash check, one erase per sector, the write's
// begin and its chunks.
double wireBytes (std::size_t imageSize)
{
    constexpr double reply = 8;
    const auto sectors = (double) ((imageSize + 131071) / 131072);
    const auto chunks = (double) ((imageSize + 4095) / 4096);
    const auto chunk = (double) SysEx::kDataChunkLength;

    return 7 + chunk + reply           // loader
         + 9 + reply                   // flash check
         + sectors * (11 + reply)      // erases
         + 12 + chunks * (chunk + reply);
}

bool flashDumpHolds (const juce::File& dump, const juce::MemoryBlock& image)
{
    juce::MemoryBlock flash;
    return dump.loadFileAsData (flash) && flash.getSize() >= image.getSize()
        && std::memcmp (flash.getData(), image.getData(), image.getSize()) == 0;
}

bool cardIsListed (MidiPorts& ports)
{
    for (const auto& info : ports.listOutputs())
        if (ports.routeOf (info, true).kind == PortRoute::Kind::rawMidi)
            return true;

    return false;
}

bool runCase (const RateCase& rate)
{
    const auto image = noiseImage (rate.imageSize);
    const auto imageFile = juce::File::createTempFile (".rom");
    imageFile.replaceWithData (image.getData(), image.getSize());
    const auto dump = imageFile.getSiblingFile ("card-road-bench-flash.bin");
    dump.deleteFile();

    juce::ChildProcess module;

    juce::StringArray command { TORVESK_WAVTRANSFER_PATH, "module", "--flash-dump", dump.getFullPathName() };

    if (rate.bytesPerSecond == 0)
        command.addArray ({ "--device", gadgetDevice() });
    else
        command.addArray ({ "--card", "--link-rate", juce::String (rate.bytesPerSecond) });

    if (! module.start (command, 0))
        return false;

    JobFigures figures;

    {
        ComputerMidiPorts ports;

        for (int i = 0; i < 100 && ! cardIsListed (ports); ++i)
            juce::Thread::sleep (50);

        figures = runJob (ports, imageFile, (juce::int64) image.getSize());
    }

    for (int i = 0; i < 100 && ! flashDumpHolds (dump, image); ++i)
        juce::Thread::sleep (100);

    const auto flashMatches = flashDumpHolds (dump, image);
    module.kill();
    dump.deleteFile();
    imageFile.deleteFile();

    const auto chunks = (double) ((rate.imageSize + 4095) / 4096 + 1);

    if (rate.bytesPerSecond == 0)
    {
        std::cout << "Whole job behind a real USB MIDI device (the kernel's snd-usb-audio and a gadget), "
                  << rate.imageSize << "-byte image\n"
                  << "  job, loader to finish (s)           " << juce::String (figures.wallSeconds, 3).paddedLeft (' ', 10) << "\n"
                  << "  per chunk (ms)                      " << juce::String (figures.wallSeconds * 1000.0 / chunks, 3).paddedLeft (' ', 10) << "\n"
                  << "  host, reply to next chunk (ms)      " << juce::String (figures.replyToNextChunkMicroseconds / 1000.0, 3).paddedLeft (' ', 10) << "\n"
                  << "  flash equals the image: " << (flashMatches ? "yes" : "NO") << "\n" << std::endl;

        return figures.finished && flashMatches;
    }

    const auto limitSeconds = wireBytes (rate.imageSize) / rate.bytesPerSecond;
    const auto chunkWireMs = SysEx::kDataChunkLength * 1000.0 / rate.bytesPerSecond;
    const auto beyondWireMsPerChunk = (figures.wallSeconds - limitSeconds) * 1000.0 / chunks;
    const auto hostMsPerChunk = figures.replyToNextChunkMicroseconds / 1000.0;

    std::cout << "Whole job behind a card at " << rate.name << " (" << rate.bytesPerSecond << " bytes/s), "
              << rate.imageSize << "-byte image\n"
              << "  " << juce::String().paddedRight (' ', 36) << juce::String ("ours").paddedLeft (' ', 10)
              << juce::String ("limit").paddedLeft (' ', 10) << juce::String ("ratio").paddedLeft (' ', 9) << "   goal\n"
              << "  " << juce::String ("job, loader to finish (s)").paddedRight (' ', 36)
              << juce::String (figures.wallSeconds, 3).paddedLeft (' ', 10) << juce::String (limitSeconds, 3).paddedLeft (' ', 10)
              << juce::String (figures.wallSeconds / limitSeconds, 4).paddedLeft (' ', 9) << "   <= 1.03\n"
              << "  " << juce::String ("beyond the wire, per chunk (ms)").paddedRight (' ', 36)
              << juce::String (beyondWireMsPerChunk, 3).paddedLeft (' ', 10) << juce::String (chunkWireMs, 3).paddedLeft (' ', 10)
              << juce::String (100.0 * beyondWireMsPerChunk / chunkWireMs, 2).paddedLeft (' ', 8) << "%\n"
              << "  " << juce::String ("host, reply to next chunk (ms)").paddedRight (' ', 36)
              << juce::String (hostMsPerChunk, 3).paddedLeft (' ', 10) << juce::String (chunkWireMs, 3).paddedLeft (' ', 10)
              << juce::String (100.0 * hostMsPerChunk / chunkWireMs, 2).paddedLeft (' ', 8) << "%   < 1%\n"
              << "  " << juce::String ("link's work per reply (us)").paddedRight (' ', 36)
              << juce::String (figures.hostMicrosecondsPerChunk, 1).paddedLeft (' ', 10) << "\n"
              << "  " << juce::String ("per chunk (ms)").paddedRight (' ', 36)
              << juce::String (figures.wallSeconds * 1000.0 / chunks, 3).paddedLeft (' ', 10) << "\n"
              << "  flash equals the image: " << (flashMatches ? "yes" : "NO") << "\n" << std::endl;

    return figures.finished && flashMatches;
}
} // namespace

int main (int argc, char** argv)
{
    const auto onTheStandIn = juce::SystemStats::getEnvironmentVariable ("TORVESK_SEQUENCER_SOCKET", {}).isNotEmpty();

    if (! onTheStandIn && gadgetDevice().isEmpty())
    {
        std::cerr << "card_road_bench runs on the sequencer stand-in (scripts/with-sequencer.sh build/bench/card_road_bench), "
                     "or on the real kernel with TORVESK_GADGET_DEVICE set (bench/kernel-road-bench.sh)" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // --usb-only: the 2 MB job alone, as the real kernel's is run.
    const bool usbOnly = argc > 1 && juce::String (argv[1]) == "--usb-only";
    std::vector<RateCase> cases;

    if (onTheStandIn)
        cases.push_back ({ "usb", 48000, 2 * 1024 * 1024 });
    else
        cases.push_back ({ "gadget", 0, 2 * 1024 * 1024 });

    if (onTheStandIn && ! usbOnly)
        cases.push_back ({ "din", 3125, 64 * 1024 });

    bool allWell = true;

    for (const auto& rate : cases)
        allWell = runCase (rate) && allWell;

    return allWell ? 0 : 1;
}
