#include "LinkHarness.h"

#include "link/protocol/SysExProtocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// Who sends, and when the reply watch starts counting. Each open output has a sender thread of its
// own: nothing is sent from the message thread (the window would freeze for the 1.5 s a chunk takes
// on a DIN cable) or from a MIDI input callback (WinMM forbids it inside its MidiInProc).

namespace
{
// Another layer's ports, noting the thread of every send and of every delivery to the link, and
// holding each chunk back for a while as a slow cable does.
class ObservedPorts final : public MidiPorts
{
public:
    explicit ObservedPorts (MidiPorts& innerToUse) : inner (innerToUse) {}

    juce::Array<juce::MidiDeviceInfo> listInputs() override  { return inner.listInputs(); }
    juce::Array<juce::MidiDeviceInfo> listOutputs() override { return inner.listOutputs(); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override
    {
        auto relay = std::make_unique<Relay> (*this, callback);
        auto port = inner.openInput (identifier, *relay);

        if (port == nullptr)
            return {};

        relay->port = std::move (port);
        return relay;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (auto port = inner.openOutput (identifier))
            return std::make_unique<Output> (*this, std::move (port));

        return {};
    }

    std::set<std::thread::id> sendingThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return senders;
    }

    std::set<std::thread::id> callbackThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return callbacks;
    }

    // Every chunk takes this long to leave.
    std::chrono::milliseconds chunkTime { 0 };

    // A chunk is being sent now; it ends early only when the sender abandons it.
    std::atomic<int> chunksUnderWay { 0 };
    std::atomic<int> abandonedSends { 0 };

    // A port whose chunks cannot be cut short, as JUCE's Windows output waits for its buffer to be
    // done: asked to end, it keeps waiting until the test lets every send go.
    std::atomic<bool> sendsCannotBeCut { false };

    // The outputs not yet deleted: a send left behind deletes its own once it returns.
    std::atomic<int> outputsOpen { 0 };

    void letEverySendGo()
    {
        {
            const std::lock_guard<std::mutex> guard (releaseLock);
            released = true;
        }

        release.notify_all();
    }

private:
    // Stands between the inner input and the link's callback.
    struct Relay final : public MidiInputPort,
                         public MidiInputPortCallback
    {
        Relay (ObservedPorts& ownerToUse, MidiInputPortCallback& callbackToUse) : owner (ownerToUse), callback (callbackToUse) {}

        juce::MidiDeviceInfo getDeviceInfo() const override { return port->getDeviceInfo(); }
        void start() override { port->start(); }
        void stop() override { port->stop(); }

        void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
        {
            {
                const std::lock_guard<std::mutex> guard (owner.lock);
                owner.callbacks.insert (std::this_thread::get_id());
            }

            callback.handleIncomingMidiMessage (*this, message);
        }

        ObservedPorts& owner;
        MidiInputPortCallback& callback;
        std::unique_ptr<MidiInputPort> port;
    };

    struct Output final : public MidiOutputPort
    {
        Output (ObservedPorts& ownerToUse, std::unique_ptr<MidiOutputPort> innerToUse) : owner (ownerToUse), inner (std::move (innerToUse))
        {
            ++owner.outputsOpen;
        }

        // The module's port goes first; the count is the last this output touches of its owner.
        ~Output() override
        {
            inner.reset();
            --owner.outputsOpen;
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return inner->getDeviceInfo(); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            {
                const std::lock_guard<std::mutex> guard (owner.lock);
                owner.senders.insert (std::this_thread::get_id());
            }

            if (message.getRawDataSize() > 5 && message.getRawData()[5] == SysEx::kDataChunk)
            {
                ++owner.chunksUnderWay;

                if (owner.sendsCannotBeCut)
                {
                    {
                        std::unique_lock<std::mutex> guard (owner.releaseLock);
                        owner.release.wait_for (guard, owner.chunkTime, [this] { return owner.released; });
                    }

                    --owner.chunksUnderWay;
                    return;
                }

                std::unique_lock<std::mutex> guard (abandonLock);
                abandoned.wait_for (guard, owner.chunkTime, [this] { return isAbandoned; });
                --owner.chunksUnderWay;

                if (isAbandoned)
                    return;
            }

            inner->sendMessageNow (message);
        }

        void abandonSending() override
        {
            {
                const std::lock_guard<std::mutex> guard (abandonLock);
                isAbandoned = true;
            }

            ++owner.abandonedSends;
            abandoned.notify_all();
        }

        void stopBackgroundThread() override { inner->stopBackgroundThread(); }

        ObservedPorts& owner;
        std::unique_ptr<MidiOutputPort> inner;
        std::mutex abandonLock;
        std::condition_variable abandoned;
        bool isAbandoned = false;
    };

    MidiPorts& inner;
    mutable std::mutex lock;
    std::set<std::thread::id> senders, callbacks;
    std::mutex releaseLock;
    std::condition_variable release;
    bool released = false;
};

class SenderThreads : public LinkFixture
{
protected:
    void plugInObserved (LinkTiming timing = testTiming())
    {
        module = std::make_unique<VirtualModule>();
        observed = std::make_unique<ObservedPorts> (module->getPorts());
        startJob (*observed, timing);
    }

    void TearDown() override
    {
        job.reset();

        // A send left behind still runs on its own thread, in these ports and the module's: its
        // thread ends, deleting its output, before they go.
        if (observed != nullptr)
        {
            observed->letEverySendGo();

            for (int i = 0; i < 1000 && observed->outputsOpen.load() > 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));

            EXPECT_EQ (observed->outputsOpen.load(), 0) << "a send left behind never returned";
        }

        LinkFixture::TearDown();
        observed.reset();
    }

    std::unique_ptr<ObservedPorts> observed;
};
} // namespace

TEST_F (SenderThreads, WholeJob_NothingLeavesFromTheMessageThreadOrAnInputCallback)
{
    plugInObserved();
    connect();
    const auto image = randomBytes (3 * 4096 + 5, 11);
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writeFinished)) << testing::PrintToString (recorder.statuses);

    const auto senders = observed->sendingThreads();
    const auto callbacks = observed->callbackThreads();
    ASSERT_FALSE (senders.empty());
    ASSERT_FALSE (callbacks.empty());

    const auto messageThread = std::this_thread::get_id();
    EXPECT_EQ (senders.count (messageThread), 0u) << "a message was sent from the message thread";

    for (const auto& thread : callbacks)
        EXPECT_EQ (senders.count (thread), 0u) << "a message was sent from inside an input callback";

    // In order and whole, all the same.
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}

// A chunk that takes longer to go down the cable than the reply watch allows is not a silence:
// the watch counts from when the chunk has left.
TEST_F (SenderThreads, ChunkSlowerThanTheReplyWatch_IsNoTimeout)
{
    const auto timing = testTiming();
    plugInObserved (timing);
    observed->chunkTime = std::chrono::milliseconds (timing.replyPeriodMs * (timing.replyTicksAllowed + 3));
    connect();
    const auto image = randomBytes (4096 + 1, 12);
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writeFinished)) << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (LinkStatus::noResponse));
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}

// Closing the job while a chunk is on the cable cuts that send short instead of waiting for it.
TEST_F (SenderThreads, ClosingWhileAChunkIsSent_CutsTheSendShort)
{
    plugInObserved();
    observed->chunkTime = std::chrono::minutes (10);
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (4096, 13))));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return observed->chunksUnderWay.load() > 0; }));

    job.reset();

    EXPECT_EQ (observed->chunksUnderWay.load(), 0);
    EXPECT_GE (observed->abandonedSends.load(), 1);
}

// A device that takes no more bytes in the middle of a chunk: the send that waits for it has a
// limit, the chunk's bytes at the slowest cable's pace and a margin. Past it the job ends as a
// silence does (status 41), naming the chunk that did not leave; closing cuts the send short where
// the port can, and where it cannot (its send waits on, as JUCE's Windows output does), the link
// leaves that send behind instead of waiting for it.
class SendThatNeverEnds : public SenderThreads,
                          public testing::WithParamInterface<bool>
{
};

TEST_P (SendThatNeverEnds, EndsTheJobAtTheSendLimitAndNothingWaitsForIt)
{
    const bool cannotBeCut = GetParam();
    auto timing = testTiming();
    timing.sendLimit.marginMs = 300;
    plugInObserved (timing);
    observed->chunkTime = std::chrono::minutes (10);
    observed->sendsCannotBeCut = cannotBeCut;
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (3 * 4096, 14))));

    // The loader's chunk is the first to meet the device that takes nothing.
    ASSERT_TRUE (runUntilStatus (LinkStatus::noResponse)) << testing::PrintToString (recorder.statuses);
    const auto failure = link().getState().lastFailure;
    EXPECT_EQ (failure.reason, StepFailure::Reason::notSent);
    EXPECT_EQ (failure.request, (ModuleRequest { ModuleRequest::Kind::loaderChunk, 1, 1 }));
    EXPECT_GT (failure.messageBytes, 4096);
    EXPECT_EQ (failure.sendLimitMs, failure.messageBytes * 1000 / 3125 + 300);
    EXPECT_TRUE (describeStepFailure (failure).startsWith ("chunk 1 of 1 of the loader did not leave the host in 1.8 s, more than its "))
        << describeStepFailure (failure);
    EXPECT_FALSE (recorder.saw (LinkStatus::writeFinished));

    // Cut short, or left behind on its own thread: either way the send is no longer the link's.
    EXPECT_GE (observed->abandonedSends.load(), 1);
    EXPECT_EQ (observed->chunksUnderWay.load(), cannotBeCut ? 1 : 0);
    job.reset();
}

INSTANTIATE_TEST_SUITE_P (Ports, SendThatNeverEnds, testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& port) { return port.param ? "SendThatCannotBeCut" : "SendThatIsCut"; });
