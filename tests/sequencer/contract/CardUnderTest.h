#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvesk::test
{

// The MIDI interface card the contract tests run against, and the device at its far end: a
// stand-in card of the sequencer broker, or, with TORVESK_CONTRACT_DEVICE=gadget, the real
// kernel's USB MIDI card whose far end is the USB MIDI gadget of tests/kernel/guest.
//
// Both plug a card 0 first, so that the card under test is card 1 on either, as in the guest.
class CardUnderTest
{
public:
    virtual ~CardUnderTest() = default;

    // The backend TORVESK_CONTRACT_DEVICE names (unset: the stand-in), plugged; null with a
    // reason in `failure` when it could not be.
    static std::unique_ptr<CardUnderTest> plug (std::string& failure);
    static bool isKernelRun();

    virtual bool isKernel() const = 0;
    virtual int card() const = 0;
    std::string rawMidiName() const     { return "hw:" + std::to_string (card()) + ",0,0"; }

    // The far end. read gives what has come until `count` bytes have or the timeout passed;
    // write blocks until the far end has taken all the bytes.
    virtual std::vector<std::uint8_t> readFarEnd (std::size_t count, std::chrono::milliseconds timeout) = 0;
    virtual bool writeFarEnd (const std::vector<std::uint8_t>& bytes) = 0;

    // Unplug returns at once; the host sees the card go a little later, as after a cable is
    // pulled. Replug returns once the card and its sequencer client are back.
    virtual bool unplug() = 0;
    virtual bool replug() = 0;
};

} // namespace torvesk::test
