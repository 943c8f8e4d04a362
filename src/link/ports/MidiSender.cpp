#include "MidiSender.h"

MidiSender::MidiSender (std::unique_ptr<MidiOutputPort> portToUse)
    : port (std::move (portToUse))
{
    jassert (port != nullptr);
    thread = std::thread ([this] { run(); });
}

MidiSender::~MidiSender()
{
    stop();
}

void MidiSender::queue (const juce::MidiMessage& message)
{
    bool portIsSending = false;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
            return;

        queued.push_back (message);
        portIsSending = sending;
    }

    wake.notify_one();

    if (portIsSending)
        port->anotherMessageWaits();
}

bool MidiSender::isSending() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return sending || ! queued.empty();
}

MidiSender::ReplyTiming MidiSender::timingOf (Moment arrived) const
{
    const std::lock_guard<std::mutex> guard (lock);

    // The last queued message has not begun to leave.
    if (! queued.empty())
        return ReplyTiming::beforeItBegan;

    if (sending)
    {
        // A port that hands a message over whole says exactly when the module could have it.
        if (port->tellsItsHandOvers())
        {
            const auto handOver = port->lastHandOver();
            return handOver.isAfter (sendBegan) && handOver.isBefore (arrived) ? ReplyTiming::afterItLeft
                                                                               : ReplyTiming::beforeItBegan;
        }

        return arrived.isBefore (sendBegan) ? ReplyTiming::beforeItBegan : ReplyTiming::whileItWasLeaving;
    }

    if (lastLeft.isBefore (arrived))
        return ReplyTiming::afterItLeft;

    if (lastWasHandedOver || arrived.isBefore (sendBegan))
        return ReplyTiming::beforeItBegan;

    return ReplyTiming::whileItWasLeaving;
}

void MidiSender::stop (bool abandonPort)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        queued.clear();
    }

    wake.notify_one();

    // The send under way may take seconds on a slow cable: the port cuts it short.
    port->abandonSending();

    if (thread.joinable())
        thread.join();

    if (abandonPort)
        port->stopBackgroundThread();
}

void MidiSender::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return stopping || ! queued.empty(); });

        if (stopping)
            return;

        const auto message = std::move (queued.front());
        queued.pop_front();
        sending = true;
        sendBegan = Moment::now();
        guard.unlock();

        port->sendMessageNow (message);
        const auto returned = Moment::now();

        guard.lock();
        const auto handOver = port->lastHandOver();
        lastWasHandedOver = port->tellsItsHandOvers() && handOver.isAfter (sendBegan);
        lastLeft = lastWasHandedOver ? handOver : returned;
        sending = false;
    }
}
