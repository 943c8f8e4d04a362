#pragma once

#include <chrono>
#include <cstddef>

namespace torvesk::seq
{

// Paces one direction of a MIDI link: bytes move in 1 ms steps, rate / 1000 bytes a step, the
// fractions carried from step to step (at 3,125 B/s a step moves 3 or 4 bytes). A step that
// comes late is still taken at its own time slot, so no byte ever crosses the link sooner than
// the rate allows. An idle link saves up no credit: a burst after silence starts from nothing.
class LinkPacer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto step = std::chrono::milliseconds (1);

    explicit LinkPacer (unsigned int bytesPerSecondToUse) : bytesPerSecond (bytesPerSecondToUse) {}

    bool isRunning() const noexcept                     { return running; }
    Clock::time_point nextStep() const noexcept         { return next; }

    void start (Clock::time_point now)
    {
        if (running)
            return;

        running = true;
        next = now + step;
        carriedMilliBytes = 0;
    }

    void stop() noexcept
    {
        running = false;
        carriedMilliBytes = 0;
    }

    // When a step is due, moves the clock on one step and returns how many bytes it may carry;
    // nothing (-1) when no step is due yet.
    long takeDueStep (Clock::time_point now)
    {
        if (! running || next > now)
            return -1;

        next += step;
        carriedMilliBytes += bytesPerSecond;
        const auto bytes = carriedMilliBytes / 1000;
        carriedMilliBytes %= 1000;
        return (long) bytes;
    }

private:
    unsigned long long bytesPerSecond;
    unsigned long long carriedMilliBytes = 0;
    bool running = false;
    Clock::time_point next {};
};

} // namespace torvesk::seq
