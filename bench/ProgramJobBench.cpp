// The whole programming job for a 26 MB image against the software module answering at once:
// wall time, payload rate, the host's own time per chunk and the peak memory. The host's time per
// chunk is what the link spends between a chunk's acknowledgement arriving and the next chunk
// handed to the port (reply handling, packing, sending). Its peer is a real module that answers
// each chunk within 1 ms: the goal is that the host's share of such a transfer stays below 5%.

#include "support/SoftwareModuleRun.h"
#include "virtual-module/VirtualModule.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <random>
#include <sys/resource.h>

namespace
{
constexpr std::size_t imageSize = 26 * 1000 * 1000;
constexpr double moduleAnswerMicroseconds = 1000.0;
constexpr double goalHostShare = 0.05;

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto image = noiseImage (imageSize);

    const auto imageFile = juce::File::createTempFile (".rom");
    imageFile.replaceWithData (image.getData(), image.getSize());

    std::vector<JobFigures> runs;

    for (int i = 0; i < 3; ++i)
        runs.push_back (runWithSoftwareModule (imageFile, image));

    imageFile.deleteFile();

    std::sort (runs.begin(), runs.end(), [] (const JobFigures& a, const JobFigures& b) { return a.wallSeconds < b.wallSeconds; });
    const auto& median = runs[1];

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);

    const auto chunks = (imageSize + 4095) / 4096;
    const auto hostShare = median.hostMicrosecondsPerChunk / (median.hostMicrosecondsPerChunk + moduleAnswerMicroseconds);
    const auto allMatch = std::all_of (runs.begin(), runs.end(), [] (const JobFigures& f) { return f.flashMatches; });

    std::cout << "Whole job, " << imageSize << "-byte image (" << chunks << " chunks), software module without reply delay, median of 3\n"
              << "  wall time (loader to finish):  " << juce::String (median.wallSeconds, 3) << " s\n"
              << "  payload rate while writing:    " << juce::String (median.writeMegabytesPerSecond, 1) << " MB/s\n"
              << "  host time per reply:           " << juce::String (median.hostMicrosecondsPerChunk, 1) << " us\n"
              << "  peak memory (max RSS):         " << juce::String ((double) usage.ru_maxrss / 1024.0, 1) << " MiB\n"
              << "  flash equals the image:        " << (allMatch ? "yes" : "NO") << "\n"
              << "Goal: the host's share of a transfer to a module answering each chunk within 1 ms stays below "
              << goalHostShare * 100 << "%\n"
              << "  host share: " << juce::String (hostShare * 100.0, 2) << "% -> " << (hostShare < goalHostShare ? "met" : "NOT MET")
              << std::endl;

    return allMatch ? 0 : 1;
}
