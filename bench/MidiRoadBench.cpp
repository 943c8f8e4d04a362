// The whole programming job for a 26 MB image on the real MIDI road (the link in this process on
// JUCE's Linux MIDI code, `wavtransfer module` in another, both on the sequencer stand-in) beside
// the same job with the software module in this process: wall time, payload rate, the host's time
// per reply, and the ratio of the two. Run it on the stand-in:
//
//     scripts/with-sequencer.sh build/bench/midi_road_bench

#include "link/ports/ComputerMidiPorts.h"
#include "support/SoftwareModuleRun.h"
#include "virtual-module/VirtualModule.h"

#include <csignal>
#include <iostream>
#include <random>

namespace
{
constexpr std::size_t imageSize = 26 * 1000 * 1000;

bool flashDumpHolds (const juce::File& dump, const juce::MemoryBlock& image)
{
    juce::MemoryBlock flash;
    return dump.loadFileAsData (flash) && flash.getSize() >= image.getSize()
        && std::memcmp (flash.getData(), image.getData(), image.getSize()) == 0;
}


JobFigures throughTheSequencer (const juce::File& imageFile, const juce::MemoryBlock& image)
{
    const auto dump = imageFile.getSiblingFile ("midi-road-bench-flash.bin");
    dump.deleteFile();

    juce::ChildProcess module;

    if (! module.start (juce::StringArray { TORVESK_WAVTRANSFER_PATH, "module", "--flash-dump", dump.getFullPathName() }, 0))
        return {};

    JobFigures figures;

    {
        ComputerMidiPorts ports;

        // The module publishes its ports within a moment of starting.
        for (int i = 0; i < 100 && ports.listInputs().isEmpty(); ++i)
            juce::Thread::sleep (50);

        figures = runJob (ports, imageFile, (juce::int64) image.getSize());
    }

    // The module writes its flash dump half a second after the last chunk.
    for (int i = 0; i < 100 && ! flashDumpHolds (dump, image); ++i)
        juce::Thread::sleep (100);

    figures.flashMatches = flashDumpHolds (dump, image);
    module.kill();
    dump.deleteFile();
    return figures;
}

void print (const char* what, const JobFigures& sequencer, const JobFigures& virtualModule, double JobFigures::*figure, int decimals)
{
    const auto ours = sequencer.*figure;
    const auto peer = virtualModule.*figure;
    std::cout << "  " << juce::String (what).paddedRight (' ', 32)
              << juce::String (ours, decimals).paddedLeft (' ', 12)
              << juce::String (peer, decimals).paddedLeft (' ', 12)
              << juce::String (peer != 0 ? ours / peer : 0.0, 2).paddedLeft (' ', 10) << "\n";
}
} // namespace

int main()
{
    if (juce::SystemStats::getEnvironmentVariable ("TORVESK_SEQUENCER_SOCKET", {}).isEmpty())
    {
        std::cerr << "midi_road_bench runs on the sequencer stand-in: scripts/with-sequencer.sh build/bench/midi_road_bench" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto image = noiseImage (imageSize);

    const auto imageFile = juce::File::createTempFile (".rom");
    imageFile.replaceWithData (image.getData(), image.getSize());

    const auto sequencer = throughTheSequencer (imageFile, image);
    const auto virtualModule = runWithSoftwareModule (imageFile, image);
    imageFile.deleteFile();

    std::cout << "Whole job, " << imageSize << "-byte image (" << (imageSize + 4095) / 4096 << " chunks), module answering at once\n"
              << "  " << juce::String().paddedRight (' ', 32) << juce::String ("two processes").paddedLeft (' ', 12)
              << juce::String ("in-process").paddedLeft (' ', 12) << juce::String ("ratio").paddedLeft (' ', 10) << "\n"
              << "  " << juce::String().paddedRight (' ', 32) << juce::String ("(sequencer)").paddedLeft (' ', 12)
              << juce::String ("(virtual)").paddedLeft (' ', 12) << "\n";
    print ("wall time, loader to finish (s)", sequencer, virtualModule, &JobFigures::wallSeconds, 3);
    print ("payload rate while writing (MB/s)", sequencer, virtualModule, &JobFigures::writeMegabytesPerSecond, 1);
    print ("host time per reply (us)", sequencer, virtualModule, &JobFigures::hostMicrosecondsPerChunk, 1);
    std::cout << "  flash equals the image: " << (sequencer.flashMatches ? "yes" : "NO") << " / "
              << (virtualModule.flashMatches ? "yes" : "NO") << std::endl;

    return sequencer.finished && virtualModule.finished && sequencer.flashMatches && virtualModule.flashMatches ? 0 : 1;
}
