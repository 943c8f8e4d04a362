#include "FunctionFsCable.h"

#include "WakeSignal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
// A full-speed bulk packet: 16 events, up to 48 MIDI bytes.
constexpr std::size_t packetBytes = 64;

std::string reason (const std::string& what)
{
    return what + ": " + std::strerror (errno);
}
} // namespace

FunctionFsCable::FunctionFsCable (const std::string& folder, Pace paceToKeep)
    : pace (paceToKeep)
{
    outEndpoint = ::open ((folder + "/ep1").c_str(), O_RDONLY | O_CLOEXEC);

    if (outEndpoint < 0)
    {
        problem = reason ("cannot open " + folder + "/ep1");
        return;
    }

    inEndpoint = ::open ((folder + "/ep2").c_str(), O_WRONLY | O_CLOEXEC);

    if (inEndpoint < 0)
    {
        problem = reason ("cannot open " + folder + "/ep2");
        return;
    }

    WakeSignal::install();
    taker = std::thread ([this] { takeFromEndpoint(); });
}

FunctionFsCable::~FunctionFsCable()
{
    shutDown();

    if (taker.joinable())
    {
        for (;;)
        {
            pthread_kill (taker.native_handle(), WakeSignal::number);
            std::unique_lock<std::mutex> guard (lock);

            if (arrived.wait_for (guard, std::chrono::milliseconds (20), [this] { return gone; }))
                break;
        }

        taker.join();
    }

    if (outEndpoint >= 0)
        ::close (outEndpoint);

    if (inEndpoint >= 0)
        ::close (inEndpoint);
}

void FunctionFsCable::waitForPace (long long bytes, std::chrono::steady_clock::time_point& next)
{
    const auto now = std::chrono::steady_clock::now();
    const auto onTheCable = std::chrono::microseconds (bytes * 1000000 / pace.bytesPerSecond);

    // An interface's UART sends without a gap while the next packet waits in its FIFO: a packet
    // that came a little after its time (the host's next one is fetched on the next USB frame) is
    // made up by the waits that follow. Only a cable that ran dry, with nothing for longer than
    // these bytes take, starts the pace again from now.
    if (next + onTheCable < now)
        next = now;

    next += onTheCable;
    std::this_thread::sleep_until (next);
}

void FunctionFsCable::takeFromEndpoint()
{
    std::uint8_t packets[packetBytes];
    auto next = std::chrono::steady_clock::now();

    while (! ending)
    {
        if (pace.stallAfterBytes > 0 && taken >= pace.stallAfterBytes)
        {
            // Hung: the endpoint is never read again, and the host's bytes wait in front of it.
            stalled = true;
            std::unique_lock<std::mutex> guard (lock);
            arrived.wait (guard, [this] { return ending.load(); });
            break;
        }

        const auto got = ::read (outEndpoint, packets, sizeof (packets));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            // ESHUTDOWN: the host went away (the gadget was unbound).
            std::fprintf (stderr, "Pushback device: the OUT endpoint failed: %s\n", std::strerror (errno));
            break;
        }

        auto bytes = UsbMidiPackets::decode (packets, (std::size_t) got);

        if (pace.stallAfterBytes > 0 && taken + (long long) bytes.size() > pace.stallAfterBytes)
            bytes.resize ((std::size_t) (pace.stallAfterBytes - taken));

        {
            const std::lock_guard<std::mutex> guard (lock);
            bytesFromHost.insert (bytesFromHost.end(), bytes.begin(), bytes.end());
        }

        taken += (long long) bytes.size();
        arrived.notify_all();

        // The bytes cross the DIN cable before the interface asks the host for more.
        waitForPace ((long long) bytes.size(), next);
    }

    const std::lock_guard<std::mutex> guard (lock);
    gone = true;
    arrived.notify_all();
}

int FunctionFsCable::read (juce::uint8* buffer, int capacity, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    arrived.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                      [this] { return ! bytesFromHost.empty() || gone || ending; });

    if (bytesFromHost.empty())
        return gone || ending ? -1 : 0;

    int count = 0;

    while (count < capacity && ! bytesFromHost.empty())
    {
        buffer[count++] = bytesFromHost.front();
        bytesFromHost.pop_front();
    }

    return count;
}

bool FunctionFsCable::write (const juce::uint8* bytes, std::size_t size)
{
    const std::lock_guard<std::mutex> guard (writing);

    // The answer's bytes cross the DIN cable into the interface before it sends them on.
    waitForPace ((long long) size, nextWrite);

    const auto packets = encoder.encode (bytes, size);
    std::size_t done = 0;

    while (done < packets.size())
    {
        const auto wrote = ::write (inEndpoint, packets.data() + done, packets.size() - done);

        if (wrote < 0 && errno == EINTR)
            continue;

        if (wrote < 0)
            return false;

        done += (std::size_t) wrote;
    }

    return true;
}

void FunctionFsCable::shutDown()
{
    ending = true;
    const std::lock_guard<std::mutex> guard (lock);
    arrived.notify_all();
}
