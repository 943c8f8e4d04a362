#pragma once

#include "UsbMidiPackets.h"
#include "virtual-module/ModuleCable.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The module's cable as a USB-to-DIN interface has it: the host's USB MIDI packets come off the
// bulk OUT endpoint (ep1 of a FunctionFS mount) only as fast as the DIN cable behind it carries
// their bytes. Between reads no request is queued on the endpoint, so the controller NAKs the
// host, and the host's raw MIDI buffer fills and its writes wait, as with the hardware. The
// answers go back as packets on the bulk IN endpoint (ep2) at the same pace.
class FunctionFsCable final : public ModuleCable
{
public:
    struct Pace
    {
        int bytesPerSecond = 3125;

        // After this many bytes the device takes no more, ever (its firmware hung, the DIN cable
        // pulled): the OUT endpoint NAKs from then on. 0 for never.
        long long stallAfterBytes = 0;
    };

    // Opens ep1 and ep2 in the mounted FunctionFS folder, whose descriptors are written.
    FunctionFsCable (const std::string& functionFsFolder, Pace pace);
    ~FunctionFsCable() override;

    bool isOpen() const noexcept { return outEndpoint >= 0 && inEndpoint >= 0; }
    const std::string& getProblem() const noexcept { return problem; }

    // Bytes taken off the OUT endpoint so far.
    long long bytesTaken() const noexcept { return taken; }
    bool hasStalled() const noexcept { return stalled; }

    int read (juce::uint8* buffer, int capacity, int timeoutMs) override;
    bool write (const juce::uint8* bytes, std::size_t size) override;
    void shutDown() override;

private:
    void takeFromEndpoint();
    void waitForPace (long long bytes, std::chrono::steady_clock::time_point& next);

    const Pace pace;
    std::string problem;
    int outEndpoint = -1;
    int inEndpoint = -1;

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<juce::uint8> bytesFromHost;
    bool gone = false;

    std::mutex writing;
    UsbMidiPackets::Encoder encoder;
    std::chrono::steady_clock::time_point nextWrite = std::chrono::steady_clock::now();

    std::atomic<bool> ending { false };
    std::atomic<long long> taken { 0 };
    std::atomic<bool> stalled { false };
    std::thread taker;

    JUCE_DECLARE_NON_COPYABLE (FunctionFsCable)
};
