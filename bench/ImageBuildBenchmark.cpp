// Building a full-size wave ROM image from samples already in memory, beside writing the same
// number of bytes as durably as the image is written: one fwrite into a temporary file beside the
// target, fsync, and a rename over it. Goal: at most 1.5 times that plain durable write.
#include "support/SideBySide.h"

#include "image/PrepareRomFile.h"
#include "image/WaveRomLayout.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// 16-bit mono WAV files whose samples, with the silent frames, fill about 26 MB of image.
struct Fixture
{
    Fixture()
    {
        // The member initialiser has merely picked an unused name for the folder; it must exist
        // before the first sample file is opened in it.
        folder.createDirectory();
        const int files = 8;
        // Splits the room behind the image's header evenly between the files at two bytes per
        // frame, then gives up 16 frames (32 bytes) of each share, so that the samples stay below
        // the image's limit.
        const auto framesEach = (int) ((WaveRomLayout::maxImageBytes - WaveRomLayout::headerSize) / 2 / files) - 16;

        juce::StringArray paths;

        for (int f = 0; f < files; ++f)
        {
            const auto file = folder.getChildFile ("sample" + juce::String (f) + ".wav");
            juce::FileOutputStream out (file);
            const auto dataBytes = (juce::uint32) framesEach * 2;
            out.write ("RIFF", 4);
            // The RIFF size leaves out the file's first 8 bytes: 36 is the rest of the 44-byte
            // header, and the sample bytes follow it.
            out.writeInt ((int) (36 + dataBytes));
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);
            out.writeShort (1);
            out.writeInt (44100);
            out.writeInt (88200);
            out.writeShort (2);
            out.writeShort (16);
            out.write ("data", 4);
            out.writeInt ((int) dataBytes);

            // The cast wraps the ramp into 16 bits: frame 4681 holds 32767, and frame 4682, at
            // 32774, becomes -32762.
            for (int i = 0; i < framesEach; ++i)
                out.writeShort ((short) (i * 7));

            paths.add (file.getFullPathName());
        }

        // Each stream was flushed and closed at the end of its loop pass, so the list finds
        // complete files here.
        list.addFiles (paths);
        imageBytes = (size_t) WaveRomLayout::headerSize;

        for (const auto* sample : list.getEntries())
            imageBytes += 2 * (size_t) sample->getFrameCount();

        imageBytes += 16;
    }

    ~Fixture() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("torvesk-bench-", {});
    SampleList list;
    size_t imageBytes = 0;
};

// Built on the first call and shared from then on. Both benchmarks call it ahead of their timed
// loops, so writing and loading the samples is not measured; the folder is deleted when the static
// is destroyed at exit.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BuildImageFromSamplesInMemory (benchmark::State& state)
{
    auto& f = fixture();
    CWaveRomBuilder builder (f.folder.getFullPathName());

    for (auto _ : state)
        if (! prepareRomFile (builder, f.list, "0x502"))
            state.SkipWithError ("the image was not ready");

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) f.imageBytes);
}

void DurableFwriteOfTheSameBytes (benchmark::State& state)
{
    auto& f = fixture();
    const std::vector<char> bytes (f.imageBytes, 0x55);
    const auto target = f.folder.getChildFile ("plain.bin").getFullPathName();
    // The temporary file lies in the target's own folder because rename cannot move a file from
    // one file system to another.
    const auto temporary = f.folder.getChildFile (".plain.bin.tmp").getFullPathName();

    for (auto _ : state)
    {
        auto* file = std::fopen (temporary.toRawUTF8(), "wb");
        // Each step runs only if the one before succeeded. fflush has to precede fsync, which
        // reaches only data already handed to the kernel, not what stdio still buffers.
        const bool written = file != nullptr && std::fwrite (bytes.data(), 1, bytes.size(), file) == bytes.size()
                          && std::fflush (file) == 0 && ::fsync (::fileno (file)) == 0;

        if (file != nullptr)
            std::fclose (file);

        if (! written || std::rename (temporary.toRawUTF8(), target.toRawUTF8()) != 0)
            state.SkipWithError ("the plain write failed");
    }

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) f.imageBytes);
}
} // namespace

// Wall time is what counts here, as waiting for the disk uses hardly any CPU time.
BENCHMARK (BuildImageFromSamplesInMemory)->UseRealTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (DurableFwriteOfTheSameBytes)->UseRealTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);

int main (int argc, char** argv)
{
    return runSideBySide (argc, argv, [] (const SideBySideReporter& figures)
    {
        // A command-line filter may have left out either benchmark, and a ratio needs both.
        if (! figures.has ("BuildImageFromSamplesInMemory") || ! figures.has ("DurableFwriteOfTheSameBytes"))
            return;

        const auto build = figures.seconds ("BuildImageFromSamplesInMemory");
        const auto plain = figures.seconds ("DurableFwriteOfTheSameBytes");
        const auto megabytes = (double) fixture().imageBytes / 1.0e6;

        std::cout << "Image of " << megabytes << " MB built from samples in memory: " << build * 1000.0 << " ms ("
                  << megabytes / build << " MB/s)\n"
                  << "The same bytes: fwrite, fsync, rename:            " << plain * 1000.0 << " ms ("
                  << megabytes / plain << " MB/s)\n"
                  << "Ratio: " << build / plain << " times the plain durable write (goal: at most 1.5)\n";
    });
}
