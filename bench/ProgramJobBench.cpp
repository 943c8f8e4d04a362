// The whole programming job for a 26 MB image against the software module answering at once:
// wall time, payload rate, the host's own time per chunk and the peak memory. The host's time per
// chunk is what the link spends between a chunk's acknowledgement arriving and the next chunk
// handed to the port (reply handling, packing, sending). Its peer is a real module that answers
// each chunk within 1 ms: the goal is that the host's share of such a transfer stays below 5%.

#include "link/CustomMessage.h"
#include "link/LinkStatus.h"
#include "link/QueueProgramJob.h"
#include "virtual-module/VirtualModule.h"

#include <juce_events/juce_events.h>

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

// Times every delivery to the link: the host's work for each reply, on the MIDI thread.
class TimedPorts final : public MidiPorts
{
public:
    explicit TimedPorts (MidiPorts& innerToUse) : inner (innerToUse) {}

    juce::Array<juce::MidiDeviceInfo> listInputs() override { return inner.listInputs(); }
    juce::Array<juce::MidiDeviceInfo> listOutputs() override { return inner.listOutputs(); }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override { return inner.openOutput (id); }

    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override
    {
        auto port = std::make_unique<TimedInput> (*this, callback);

        if (! port->open (inner, index))
            return {};

        return port;
    }

    std::atomic<juce::int64> deliveries { 0 };
    std::atomic<juce::int64> ticksInCallbacks { 0 };

private:
    class TimedInput final : public MidiInputPort,
                             private MidiInputPortCallback
    {
    public:
        TimedInput (TimedPorts& ownerToUse, MidiInputPortCallback& linkToUse) : owner (ownerToUse), link (linkToUse) {}

        bool open (MidiPorts& ports, int index)
        {
            port = ports.openInput (index, *this);
            return port != nullptr;
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return port->getDeviceInfo(); }
        void start() override { port->start(); }
        void stop() override { port->stop(); }

    private:
        void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
        {
            const auto start = juce::Time::getHighResolutionTicks();
            link.handleIncomingMidiMessage (*this, message);
            owner.ticksInCallbacks += juce::Time::getHighResolutionTicks() - start;
            ++owner.deliveries;
        }

        TimedPorts& owner;
        MidiInputPortCallback& link;
        std::unique_ptr<MidiInputPort> port;
    };

    MidiPorts& inner;
};

// Drives the job as the window does and notes when its phases begin and end.
class Driver final : public juce::MessageListener
{
public:
    void handleMessage (const juce::Message& message) override
    {
        const auto& posted = dynamic_cast<const CCustomMessage&> (message);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (posted.status == LinkStatus::connected && ! queued)
            queued = queueProgramJob (*job, image);

        if (posted.status == LinkStatus::loaderStarted)
            startMs = now;

        if (posted.status == LinkStatus::writingBegins)
            writeStartMs = now;

        if (posted.status == LinkStatus::writeFinished)
        {
            endMs = now;
            finished = true;
        }

        if (posted.status == LinkStatus::stepFinished && ! finished)
            job->runNextCommand();

        if (posted.status == LinkStatus::noResponse || posted.status == LinkStatus::flashCheckFailed)
            failed = true;
    }

    ProgramJob* job = nullptr;
    juce::File image;
    bool queued = false, finished = false, failed = false;
    double startMs = 0, writeStartMs = 0, endMs = 0;
};

struct Figures
{
    double wallSeconds = 0;
    double writeMegabytesPerSecond = 0;
    double hostMicrosecondsPerChunk = 0;
    bool flashMatches = false;
};

Figures runOnce (const juce::File& imageFile, const juce::MemoryBlock& image)
{
    VirtualModuleSettings settings;
    settings.recordMessages = false;
    VirtualModule module (settings);
    TimedPorts ports (module.getPorts());
    Driver driver;
    driver.image = imageFile;

    LinkTiming timing;
    timing.searchPeriodMs = 50;  // only the wait before the job starts; the job itself is timed

    Figures figures;

    {
        ProgramJob job (driver, ports, timing);
        driver.job = &job;
        job.getLink().scanPorts();

        while (! driver.finished && ! driver.failed)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        const auto chunkReplies = (double) ports.deliveries.load();
        const auto seconds = (double) ports.ticksInCallbacks.load() / (double) juce::Time::getHighResolutionTicksPerSecond();

        figures.wallSeconds = (driver.endMs - driver.startMs) / 1000.0;
        figures.writeMegabytesPerSecond = (double) image.getSize() / 1.0e6 / ((driver.endMs - driver.writeStartMs) / 1000.0);
        figures.hostMicrosecondsPerChunk = chunkReplies > 0 ? seconds * 1.0e6 / chunkReplies : 0;
    }

    module.waitUntilIdle();
    figures.flashMatches = module.readFlash (0xA020000, image.getSize()) == image;
    return figures;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::MemoryBlock image (imageSize);
    std::mt19937 random (26);

    for (std::size_t i = 0; i < imageSize; ++i)
        image[i] = (char) (random() & 0xFF);

    const auto imageFile = juce::File::createTempFile (".rom");
    imageFile.replaceWithData (image.getData(), image.getSize());

    std::vector<Figures> runs;

    for (int i = 0; i < 3; ++i)
        runs.push_back (runOnce (imageFile, image));

    imageFile.deleteFile();

    std::sort (runs.begin(), runs.end(), [] (const Figures& a, const Figures& b) { return a.wallSeconds < b.wallSeconds; });
    const auto& median = runs[1];

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);

    const auto chunks = (imageSize + 4095) / 4096;
    const auto hostShare = median.hostMicrosecondsPerChunk / (median.hostMicrosecondsPerChunk + moduleAnswerMicroseconds);
    const auto allMatch = std::all_of (runs.begin(), runs.end(), [] (const Figures& f) { return f.flashMatches; });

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
