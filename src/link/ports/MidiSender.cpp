#include "MidiSender.h"

namespace
{
using Clock = std::chrono::steady_clock;
} // namespace

struct MidiSender::Shared
{
    Shared (std::unique_ptr<MidiOutputPort> portToUse, SendLimit limitToUse)
        : port (std::move (portToUse)), limit (limitToUse)
    {
    }

    const std::unique_ptr<MidiOutputPort> port;
    const SendLimit limit;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<juce::MidiMessage> queued;
    bool sending = false;
    bool stopping = false;
    bool threadEnded = false;
    std::condition_variable ended;

    // When the message under way (or the last one sent) began, when the last one sent had left
    // the host, and whether its port told when it handed it over whole.
    Moment sendBegan;
    Moment lastLeft;
    bool lastWasHandedOver = false;

    // The message under way: its size, and when its send began by the clock.
    int sendingBytes = 0;
    Clock::time_point sendBeganAt;
};

MidiSender::MidiSender (std::unique_ptr<MidiOutputPort> portToUse, SendLimit limit)
    : shared (std::make_shared<Shared> (std::move (portToUse), limit))
{
    jassert (shared->port != nullptr);
    thread = std::thread ([state = shared] { run (state); });
}

MidiSender::~MidiSender()
{
    stop();
}

juce::MidiDeviceInfo MidiSender::getDeviceInfo() const
{
    return shared->port->getDeviceInfo();
}

void MidiSender::queue (const juce::MidiMessage& message)
{
    bool portIsSending = false;

    {
        const std::lock_guard<std::mutex> guard (shared->lock);

        if (shared->stopping)
            return;

        shared->queued.push_back (message);
        portIsSending = shared->sending;
    }

    shared->wake.notify_one();

    if (portIsSending)
        shared->port->anotherMessageWaits();
}

bool MidiSender::isSending() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->sending || ! shared->queued.empty();
}

MidiSender::ReplyTiming MidiSender::timingOf (Moment arrived) const
{
    const auto& s = *shared;
    const std::lock_guard<std::mutex> guard (s.lock);

    // The last queued message has not begun to leave.
    if (! s.queued.empty())
        return ReplyTiming::beforeItBegan;

    if (s.sending)
    {
        // A port that hands a message over whole says exactly when the module could have it.
        if (s.port->tellsItsHandOvers())
        {
            const auto handOver = s.port->lastHandOver();
            return handOver.isAfter (s.sendBegan) && handOver.isBefore (arrived) ? ReplyTiming::afterItLeft
                                                                                 : ReplyTiming::beforeItBegan;
        }

        return arrived.isBefore (s.sendBegan) ? ReplyTiming::beforeItBegan : ReplyTiming::whileItWasLeaving;
    }

    if (s.lastLeft.isBefore (arrived))
        return ReplyTiming::afterItLeft;

    if (s.lastWasHandedOver || arrived.isBefore (s.sendBegan))
        return ReplyTiming::beforeItBegan;

    return ReplyTiming::whileItWasLeaving;
}

std::optional<MidiSender::OverdueSend> MidiSender::findOverdueSend() const
{
    const auto& s = *shared;
    const std::lock_guard<std::mutex> guard (s.lock);

    if (! s.sending)
        return {};

    const auto limit = s.limit.forMessageOf (s.sendingBytes);

    if (Clock::now() - s.sendBeganAt <= limit)
        return {};

    return OverdueSend { s.sendingBytes, limit };
}

void MidiSender::stop (bool abandonPort)
{
    auto& s = *shared;

    {
        const std::lock_guard<std::mutex> guard (s.lock);
        s.stopping = true;
        s.queued.clear();
    }

    s.wake.notify_one();

    if (! thread.joinable())
        return;

    // The send under way may take seconds on a slow cable: the port cuts it short.
    s.port->abandonSending();

    bool threadEnded = false;

    {
        std::unique_lock<std::mutex> guard (s.lock);
        threadEnded = s.ended.wait_for (guard, abandonedSendWait, [&s] { return s.threadEnded; });
    }

    if (! threadEnded)
    {
        // A send that cannot be cut short and does not return: its thread keeps the port.
        thread.detach();
        return;
    }

    thread.join();

    if (abandonPort)
        s.port->stopBackgroundThread();
}

void MidiSender::run (const std::shared_ptr<Shared>& state)
{
    auto& s = *state;
    std::unique_lock<std::mutex> guard (s.lock);

    for (;;)
    {
        s.wake.wait (guard, [&s] { return s.stopping || ! s.queued.empty(); });

        if (s.stopping)
            break;

        const auto message = std::move (s.queued.front());
        s.queued.pop_front();
        s.sending = true;
        s.sendBegan = Moment::now();
        s.sendBeganAt = Clock::now();
        s.sendingBytes = message.getRawDataSize();
        guard.unlock();

        s.port->sendMessageNow (message);
        const auto returned = Moment::now();

        guard.lock();
        const auto handOver = s.port->lastHandOver();
        s.lastWasHandedOver = s.port->tellsItsHandOvers() && handOver.isAfter (s.sendBegan);
        s.lastLeft = s.lastWasHandedOver ? handOver : returned;
        s.sending = false;
    }

    s.threadEnded = true;
    s.ended.notify_all();
}
