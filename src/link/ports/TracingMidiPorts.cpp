#include "TracingMidiPorts.h"

// Shared with the open outputs, which may outlive the ports object.
struct TracingMidiPorts::Trace
{
    std::mutex lock;
    std::unique_ptr<juce::OutputStream> stream;
    bool failed = false;
    int messages = 0;

    void write (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (stream == nullptr || failed)
            return;

        failed = ! stream->write (message.getRawData(), (std::size_t) message.getRawDataSize());
        ++messages;
    }
};

namespace
{
class TracingOutputPort final : public MidiOutputPort
{
public:
    TracingOutputPort (std::unique_ptr<MidiOutputPort> innerToUse, std::shared_ptr<TracingMidiPorts::Trace> traceToUse)
        : inner (std::move (innerToUse)), trace (std::move (traceToUse))
    {
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return inner->getDeviceInfo(); }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // Written before it goes out, so that the trace keeps the order in which the host sent.
        trace->write (message);
        inner->sendMessageNow (message);
    }

    void abandonSending() override { inner->abandonSending(); }
    void anotherMessageWaits() override { inner->anotherMessageWaits(); }
    Moment lastHandOver() const override { return inner->lastHandOver(); }
    bool tellsItsHandOvers() const override { return inner->tellsItsHandOvers(); }
    void stopBackgroundThread() override { inner->stopBackgroundThread(); }

private:
    std::unique_ptr<MidiOutputPort> inner;
    std::shared_ptr<TracingMidiPorts::Trace> trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracingOutputPort)
};
} // namespace

TracingMidiPorts::TracingMidiPorts (MidiPorts& innerToUse, std::unique_ptr<juce::OutputStream> traceStream)
    : inner (innerToUse), trace (std::make_shared<Trace>())
{
    trace->stream = std::move (traceStream);
}

juce::Array<juce::MidiDeviceInfo> TracingMidiPorts::listInputs()  { return inner.listInputs(); }
juce::Array<juce::MidiDeviceInfo> TracingMidiPorts::listOutputs() { return inner.listOutputs(); }

std::unique_ptr<MidiInputPort> TracingMidiPorts::openInput (const juce::String& identifier, MidiInputPortCallback& callback)
{
    return inner.openInput (identifier, callback);
}

std::unique_ptr<MidiOutputPort> TracingMidiPorts::openOutput (const juce::String& identifier)
{
    if (auto port = inner.openOutput (identifier))
        return std::make_unique<TracingOutputPort> (std::move (port), trace);

    return {};
}

juce::String TracingMidiPorts::whyOutputCannotOpen (const juce::String& identifier)
{
    return inner.whyOutputCannotOpen (identifier);
}

juce::String TracingMidiPorts::whatOutputGoesThrough (const juce::String& identifier)
{
    return inner.whatOutputGoesThrough (identifier);
}

juce::String TracingMidiPorts::whyInputCannotOpen (const juce::String& identifier)
{
    return inner.whyInputCannotOpen (identifier);
}

PortRoute TracingMidiPorts::routeOf (const juce::MidiDeviceInfo& port, bool isOutput)
{
    return inner.routeOf (port, isOutput);
}

bool TracingMidiPorts::finish()
{
    const std::lock_guard<std::mutex> guard (trace->lock);

    if (trace->stream == nullptr)
        return false;

    trace->stream->flush();
    return ! trace->failed;
}

int TracingMidiPorts::getMessageCount() const
{
    const std::lock_guard<std::mutex> guard (trace->lock);
    return trace->messages;
}
