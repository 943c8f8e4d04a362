#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace torvesk::test
{

// The device at the far end of a stand-in MIDI interface card, plugged in the way the product's
// `wavtransfer module --card` does it: torvesk_standin_plug_card, looked up with dlsym. It
// unplugs when it goes, or on unplug().
class CardDevice
{
public:
    using Clock = std::chrono::steady_clock;

    CardDevice (const std::string& name, unsigned int bytesPerSecond);
    ~CardDevice();

    CardDevice (const CardDevice&) = delete;
    CardDevice& operator= (const CardDevice&) = delete;

    // The plug call's result: the socket, or a negative errno.
    int plugResult() const noexcept     { return fd; }
    int card() const noexcept           { return cardNumber; }
    std::string rawMidiName() const     { return "hw:" + std::to_string (cardNumber) + ",0,0"; }

    // Bytes off the wire until `count` have come or the timeout passed; lastArrival is when the
    // last of them came.
    std::vector<std::uint8_t> read (std::size_t count, std::chrono::milliseconds timeout);
    Clock::time_point lastArrival() const noexcept  { return lastByteAt; }

    // Blocks until the link has taken everything (the socket pushes back at the link's rate).
    bool write (const std::vector<std::uint8_t>& bytes);

    void unplug();

private:
    int fd = -1;
    int cardNumber = -1;
    Clock::time_point lastByteAt {};
};

} // namespace torvesk::test
