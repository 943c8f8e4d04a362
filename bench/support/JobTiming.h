#pragma once

// What the benchmarks of the whole programming job share: the host's time per reply, measured
// around each delivery to the link, and a listener that drives the job as the window does and
// notes when its phases begin and end.

#include "link/CustomMessage.h"
#include "link/LinkStatus.h"
#include "link/job/QueueProgramJob.h"

#include <juce_events/juce_events.h>

#include <atomic>

// Times every delivery to the link: the host's work for each reply, on the MIDI thread.
class TimedPorts final : public MidiPorts
{
public:
    explicit TimedPorts (MidiPorts& innerToUse) : inner (innerToUse) {}

    juce::Array<juce::MidiDeviceInfo> listInputs() override { return inner.listInputs(); }
    juce::Array<juce::MidiDeviceInfo> listOutputs() override { return inner.listOutputs(); }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override
    {
        if (auto port = inner.openOutput (id))
            return std::make_unique<TimedOutput> (*this, std::move (port));

        return {};
    }

    juce::String whyOutputCannotOpen (const juce::String& id) override { return inner.whyOutputCannotOpen (id); }
    juce::String whatOutputGoesThrough (const juce::String& id) override { return inner.whatOutputGoesThrough (id); }
    juce::String whyInputCannotOpen (const juce::String& id) override { return inner.whyInputCannotOpen (id); }
    PortRoute routeOf (const juce::MidiDeviceInfo& port, bool isOutput) override { return inner.routeOf (port, isOutput); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override
    {
        auto port = std::make_unique<TimedInput> (*this, callback);

        if (! port->open (inner, identifier))
            return {};

        return port;
    }

    std::atomic<juce::int64> deliveries { 0 };
    std::atomic<juce::int64> ticksInCallbacks { 0 };

    // From a reply's delivery to the link until the next data chunk starts towards the device: the
    // host's time between chunks, whatever the cable takes.
    std::atomic<juce::int64> lastDeliveryTicks { 0 };
    std::atomic<juce::int64> chunksAfterReplies { 0 };
    std::atomic<juce::int64> ticksFromReplyToChunk { 0 };

private:
    class TimedOutput final : public MidiOutputPort
    {
    public:
        TimedOutput (TimedPorts& ownerToUse, std::unique_ptr<MidiOutputPort> portToUse) : owner (ownerToUse), port (std::move (portToUse)) {}

        juce::MidiDeviceInfo getDeviceInfo() const override { return port->getDeviceInfo(); }
        void abandonSending() override { port->abandonSending(); }
        void anotherMessageWaits() override { port->anotherMessageWaits(); }
        Moment lastHandOver() const override { return port->lastHandOver(); }
        void stopBackgroundThread() override { port->stopBackgroundThread(); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const auto reply = owner.lastDeliveryTicks.exchange (0);

            if (reply != 0 && message.getRawDataSize() > 5 && message.getRawData()[5] == 0x01)
            {
                owner.ticksFromReplyToChunk += juce::Time::getHighResolutionTicks() - reply;
                ++owner.chunksAfterReplies;
            }

            port->sendMessageNow (message);
        }

    private:
        TimedPorts& owner;
        std::unique_ptr<MidiOutputPort> port;
    };

    class TimedInput final : public MidiInputPort,
                             private MidiInputPortCallback
    {
    public:
        TimedInput (TimedPorts& ownerToUse, MidiInputPortCallback& linkToUse) : owner (ownerToUse), link (linkToUse) {}

        bool open (MidiPorts& ports, const juce::String& identifier)
        {
            port = ports.openInput (identifier, *this);
            return port != nullptr;
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return port->getDeviceInfo(); }
        void start() override { port->start(); }
        void stop() override { port->stop(); }

    private:
        void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
        {
            const auto start = juce::Time::getHighResolutionTicks();
            owner.lastDeliveryTicks = start;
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

struct JobFigures
{
    bool finished = false;
    double wallSeconds = 0;
    double writeMegabytesPerSecond = 0;
    double hostMicrosecondsPerChunk = 0;
    double replyToNextChunkMicroseconds = 0;
    bool flashMatches = false;
};


// Runs the job through the ports until it finished or failed; the figures of the run.
inline JobFigures runJob (MidiPorts& modulePorts, const juce::File& imageFile, juce::int64 imageSize)
{
    TimedPorts ports (modulePorts);
    Driver driver;
    driver.image = imageFile;

    LinkTiming timing;
    timing.searchPeriodMs = 50;  // only the wait before the job starts; the job itself is timed

    JobFigures figures;
    ProgramJob job (driver, ports, timing);
    driver.job = &job;
    job.getLink().scanPorts();

    while (! driver.finished && ! driver.failed)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    const auto chunkReplies = (double) ports.deliveries.load();
    const auto seconds = (double) ports.ticksInCallbacks.load() / (double) juce::Time::getHighResolutionTicksPerSecond();

    figures.finished = driver.finished;
    figures.wallSeconds = (driver.endMs - driver.startMs) / 1000.0;
    figures.writeMegabytesPerSecond = (double) imageSize / 1.0e6 / ((driver.endMs - driver.writeStartMs) / 1000.0);
    figures.hostMicrosecondsPerChunk = chunkReplies > 0 ? seconds * 1.0e6 / chunkReplies : 0;

    const auto chunksAfterReplies = (double) ports.chunksAfterReplies.load();
    figures.replyToNextChunkMicroseconds = chunksAfterReplies > 0
        ? (double) ports.ticksFromReplyToChunk.load() * 1.0e6 / (double) juce::Time::getHighResolutionTicksPerSecond() / chunksAfterReplies
        : 0;
    return figures;
}
