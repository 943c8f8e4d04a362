#include "samples/SampleInfo.h"
#include "support/SideBySide.h"

#include <sndfile.h>

#include <cmath>
#include <iostream>
#include <vector>

// readWaveFile against libsndfile on the same WAV files: about 28 MB of 16- and 24-bit, mono and
// stereo samples, written by libsndfile into a temporary folder. Both read every file whole into
// fresh memory (we into one zeroed array per channel with the silence behind it, libsndfile into
// one uninitialised block of interleaved ints), so both pay for opening, reading, converting and
// allocating. Prints both throughputs, from the medians of interleaved repetitions, and their
// ratio. Goal: at least 1.2 times libsndfile.
namespace
{
struct BenchFile
{
    juce::String path;
    juce::int64 size = 0;
};

struct Layout
{
    int format;
    int channels;
    int bytesPerSample;
};

constexpr int filesPerLayout = 4;
constexpr juce::int64 bytesPerFile = 1750 * 1024;   // 4 layouts x 4 files x 1.75 MB = 28 MB

std::vector<BenchFile> benchFiles;

bool writeTestFile (const juce::File& file, const Layout& layout, int seed)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = layout.channels;
    info.format = SF_FORMAT_WAV | layout.format;

    const auto numFrames = static_cast<sf_count_t> (bytesPerFile / (layout.channels * layout.bytesPerSample));
    std::vector<int> values (static_cast<std::size_t> (numFrames * layout.channels));
    juce::Random random (seed);

    // A tone with some noise: values that use the whole range and do not repeat.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int> (std::sin (0.01 * static_cast<double> (i)) * 1.5e9) + random.nextInt (1 << 24);

    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (handle == nullptr)
        return false;

    const auto written = sf_writef_int (handle, values.data(), numFrames);
    sf_close (handle);
    return written == numFrames;
}

bool writeBenchFiles (const juce::File& folder)
{
    const Layout layouts[] = { { SF_FORMAT_PCM_16, 1, 2 }, { SF_FORMAT_PCM_16, 2, 2 },
                               { SF_FORMAT_PCM_24, 1, 3 }, { SF_FORMAT_PCM_24, 2, 3 } };
    int seed = 0;

    for (const auto& layout : layouts)
    {
        for (int i = 0; i < filesPerLayout; ++i)
        {
            const auto file = folder.getChildFile ("bench-" + juce::String (++seed) + ".wav");

            if (! writeTestFile (file, layout, seed))
                return false;

            benchFiles.push_back ({ file.getFullPathName(), file.getSize() });
        }
    }

    return true;
}

juce::int64 totalBytes()
{
    juce::int64 total = 0;

    for (const auto& file : benchFiles)
        total += file.size;

    return total;
}

void readWithReadWaveFile (benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const auto& file : benchFiles)
        {
            SampleInfo sample ("bench.wav", file.path);

            if (sample.readWaveFile (file.path) != WaveReadResult::read)
                state.SkipWithError ("readWaveFile failed");

            benchmark::DoNotOptimize (sample.getFirstChannel());
        }
    }

    state.SetBytesProcessed (state.iterations() * totalBytes());
}

void readWithLibsndfile (benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const auto& file : benchFiles)
        {
            SF_INFO info {};
            auto* handle = sf_open (file.path.toRawUTF8(), SFM_READ, &info);

            if (handle == nullptr)
            {
                state.SkipWithError ("sf_open failed");
                break;
            }

            // Left uninitialised, so that libsndfile pays for no writing beyond its own.
            juce::HeapBlock<int> values (static_cast<std::size_t> (info.frames * info.channels));

            if (sf_readf_int (handle, values.get(), info.frames) != info.frames)
                state.SkipWithError ("sf_readf_int read less");

            sf_close (handle);
            benchmark::DoNotOptimize (values.get());
        }
    }

    state.SetBytesProcessed (state.iterations() * totalBytes());
}

} // namespace

BENCHMARK (readWithReadWaveFile)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (readWithLibsndfile)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

int main (int argc, char** argv)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("torvesk-bench-", {}, false);
    folder.createDirectory();

    if (! writeBenchFiles (folder))
    {
        std::cerr << "could not write the benchmark's WAV files into " << folder.getFullPathName() << std::endl;
        folder.deleteRecursively();
        return 1;
    }

    std::cout << benchFiles.size() << " WAV files, " << juce::File::descriptionOfSizeInBytes (totalBytes())
              << " (16- and 24-bit, mono and stereo)" << std::endl;

    const auto status = runSideBySide (argc, argv, [] (const SideBySideReporter& figures)
    {
        if (! figures.has ("readWithReadWaveFile") || ! figures.has ("readWithLibsndfile"))
            return;

        const auto megabytes = (double) totalBytes() / 1.0e6;
        const auto ours = megabytes / figures.seconds ("readWithReadWaveFile");
        const auto theirs = megabytes / figures.seconds ("readWithLibsndfile");

        std::cout << juce::String::formatted ("readWaveFile: %.0f MB/s, libsndfile: %.0f MB/s, ratio %.2f "
                                              "(above 1: faster than libsndfile; goal: at least 1.2)",
                                              ours, theirs, ours / theirs)
                  << std::endl;
    });

    folder.deleteRecursively();
    return status;
}
