#include "FuzzSupport.h"

#include "compat/JuceMessageLoop.h"
#include "image/CWaveRomBuilder.h"
#include "link/CustomMessage.h"
#include "link/LinkStatus.h"
#include "link/job/ProgramJob.h"
#include "link/job/QueueProgramJob.h"
#include "link/protocol/SysExProtocol.h"
#include "virtual-module/ModuleWire.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Feeds arbitrary MIDI messages to the link's reply handler, as the MIDI input delivers them, at
// each step of a job: while searching, once connected, and during the loader, the flash check,
// erasing and writing. The first byte of the input chooses the step; the job is brought there
// with the replies a good module gives. The rest is a series of messages, each a length byte
// (one more than it says) and that many bytes. Whatever arrives, the link must stay in one of its
// steps, and everything it sends must be a well-formed system-exclusive message.
namespace
{
constexpr const char* portName = "Torvesk Fuzz Module";

bool isWellFormedSysEx (const juce::MidiMessage& message)
{
    const auto* bytes = message.getRawData();
    const auto size = (size_t) message.getRawDataSize();

    if (size < 2 || bytes[0] != SysEx::kSysExStart || bytes[size - 1] != SysEx::kSysExEnd)
        return false;

    return std::all_of (bytes + 1, bytes + size - 1, [] (juce::uint8 b) { return b < 0x80; });
}

class FuzzPorts;

class FuzzInput final : public MidiInputPort
{
public:
    FuzzInput (FuzzPorts& owner, MidiInputPortCallback& callbackToUse);
    ~FuzzInput() override;

    juce::MidiDeviceInfo getDeviceInfo() const override { return { portName, portName }; }
    void start() override { started = true; }
    void stop() override { started = false; }

    void deliver (const juce::MidiMessage& message)
    {
        if (started)
            callback.handleIncomingMidiMessage (*this, message);
    }

private:
    FuzzPorts& owner;
    MidiInputPortCallback& callback;
    bool started = false;
};

// What the link sent, in order. Each output sends from a sender thread of its own.
struct SentMessages
{
    std::mutex lock;
    std::vector<juce::MidiMessage> messages;

    std::vector<juce::MidiMessage> copy()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages;
    }
};

class FuzzOutput final : public MidiOutputPort
{
public:
    explicit FuzzOutput (SentMessages& sentTo) : sent (sentTo) {}

    juce::MidiDeviceInfo getDeviceInfo() const override { return { portName, portName }; }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (sent.lock);
        sent.messages.push_back (message);
    }

    void stopBackgroundThread() override {}

private:
    SentMessages& sent;
};

// One module's pair of ports. Every call but the sends comes from the fuzzer's thread, which is
// both the message thread and the MIDI thread here; the sends come from the link's sender thread.
class FuzzPorts final : public MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> listInputs() override { return { juce::MidiDeviceInfo (portName, portName) }; }
    juce::Array<juce::MidiDeviceInfo> listOutputs() override { return { juce::MidiDeviceInfo (portName, portName) }; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override
    {
        return identifier == portName ? std::make_unique<FuzzInput> (*this, callback) : nullptr;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        return identifier == portName ? std::make_unique<FuzzOutput> (sent) : nullptr;
    }

    // The module's replies go to the latest input the link opened and started.
    void deliver (const juce::MidiMessage& message)
    {
        if (! inputs.empty())
            inputs.back()->deliver (message);
    }

    std::vector<FuzzInput*> inputs;
    SentMessages sent;
};

// A module answers only what it has received: the fuzzer waits until the link's output has sent
// everything before it delivers the next reply (a second or so at most, never forever).
template <typename Condition>
void waitBriefly (Condition&& done)
{
    for (int i = 0; i < 10000 && ! done(); ++i)
        std::this_thread::sleep_for (std::chrono::microseconds (100));
}

void waitUntilSent (ProgramJob& job)
{
    waitBriefly ([&job] { return ! job.getLink().getState().outputSending; });
}

FuzzInput::FuzzInput (FuzzPorts& ownerToUse, MidiInputPortCallback& callbackToUse)
    : owner (ownerToUse), callback (callbackToUse)
{
    owner.inputs.push_back (this);
}

FuzzInput::~FuzzInput()
{
    owner.inputs.erase (std::remove (owner.inputs.begin(), owner.inputs.end(), this), owner.inputs.end());
}

// Runs the next command on each status 0, as the main component does.
class JobDriver final : public juce::MessageListener
{
public:
    void handleMessage (const juce::Message& message) override
    {
        const auto* posted = dynamic_cast<const CCustomMessage*> (&message);

        if (posted != nullptr && job != nullptr && posted->status == LinkStatus::stepFinished && job->runNextCommand())
            job->clearCommands();
    }

    ProgramJob* job = nullptr;
};

} // namespace

namespace
{
// JUCE's own step of its message loop. runDispatchLoopUntil sleeps a millisecond whenever the
// queue is empty, which would make every input cost tens of milliseconds.
void dispatchPendingMessages()
{
    while (compat::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

const juce::File& imageFile()
{
    // The smallest image the builder makes, the silent sample alone: one sector to erase and 33
    // chunks to write.
    static const juce::File file = []
    {
        const auto temporary = juce::File::createTempFile ("fuzz.rom");
        CWaveRomBuilder builder (temporary.getParentDirectory().getFullPathName());
        builder.setWorkingListWithSilence ({});
        builder.buildSampleTable (0x502);
        require (builder.writeRomFile (temporary.getFullPathName()));
        return temporary;
    }();

    return file;
}

int identifyPortNumber (const std::vector<juce::MidiMessage>& sent)
{
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
        if (it->getRawDataSize() > (int) SysEx::kFirstValueIndex && it->getRawData()[SysEx::kCommandIndex] == SysEx::kIdentify)
            return it->getRawData()[SysEx::kFirstValueIndex];

    return 0;
}

// Brings the job to the chosen step with a good module's replies.
void bringTo (int target, ProgramJob& job, FuzzPorts& ports)
{
    job.getLink().scanPorts();
    waitBriefly ([&ports] { return ! ports.sent.copy().empty(); });

    if (target == 0)
        return;

    ports.deliver (ModuleWire::identifyReply (identifyPortNumber (ports.sent.copy())));
    dispatchPendingMessages();

    if (target == 1)
        return;

    if (! queueProgramJob (job, imageFile()))
        return;

    job.runNextCommand();
    const int wantedStep = target - 2;

    for (int reply = 0; reply < 200 && job.getLink().getState().step != wantedStep; ++reply)
    {
        waitUntilSent (job);
        ports.deliver (ModuleWire::statusReply (0));
        dispatchPendingMessages();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Made once and never destroyed: at exit JUCE's shutdown would run after the statics it needs.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    silenceUserMessages();

    if (size < 1)
        return 0;

    FuzzPorts ports;
    JobDriver driver;

    {
        ProgramJob job (driver, ports);
        driver.job = &job;

        bringTo (data[0] % 6, job, ports);

        for (size_t at = 1; at < size;)
        {
            const auto length = std::min<size_t> ((size_t) data[at] + 1, size - at - 1);
            ++at;

            if (length == 0)
                break;

            waitUntilSent (job);
            ports.deliver (juce::MidiMessage (data + at, (int) length));
            at += length;
            dispatchPendingMessages();

            const auto step = job.getLink().getState().step;
            require (step >= communication::idle && step <= communication::writeStep);
        }

        driver.job = nullptr;
    }

    // The job is gone, and with it every sender: nothing is sent any more.
    for (const auto& message : ports.sent.copy())
        require (isWellFormedSysEx (message));

    dispatchPendingMessages();
    return 0;
}
