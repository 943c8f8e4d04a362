#pragma once

#include "BoundedBytes.h"
#include "BridgeOutput.h"
#include "LinkPacer.h"
#include "MidiByteParser.h"
#include "UsbMidiOutput.h"
#include "../wire/CardRecords.h"
#include "../wire/OutputQueue.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace torvesk::seq
{

// One MIDI interface card as the kernel shows it: raw MIDI device 0 with one subdevice, each
// direction opened by one opener at a time (a raw MIDI handle, or the sequencer bridge), a
// 4,096-byte buffer per direction, and the wire to the device process, paced at the link's rate.
// Its output reaches the wire as a USB MIDI interface's driver sends it (UsbMidiOutput).
// It owns the device's socket; it knows nothing of sequencer clients.
class Card
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t defaultBufferSize = 4096;     // the kernel's default: one page
    static constexpr std::size_t bridgeParserSize = 256;       // the bridge's MAX_MIDI_EVENT_BUF
    static constexpr auto drainTimeout = std::chrono::seconds (10);

    enum class Holder
    {
        none,
        raw,
        bridge,
        draining    // its opener has closed it; the buffer still goes out, up to drainTimeout
    };

    struct BridgeEvent
    {
        snd_seq_event_t event;
        std::vector<std::uint8_t> data;
    };

    // What one service turn did, for the broker to pass on.
    struct Happenings
    {
        bool outputMoved = false;       // room appeared in the output buffer
        bool inputArrived = false;      // bytes reached a raw reader
        bool outputReleased = false;    // a draining output is closed now
        bool unplugged = false;         // the device end has gone
        std::vector<BridgeEvent> events;
    };

    Card (int number, std::string name, unsigned int bytesPerSecond, int deviceFd);
    ~Card();

    Card (const Card&) = delete;
    Card& operator= (const Card&) = delete;

    int number() const noexcept                 { return cardNumber; }
    const std::string& name() const noexcept    { return cardName; }
    std::string portName() const                { return portNameOf (cardName); }

    // The names the kernel gives: the card's short name, and its raw MIDI subdevice's name,
    // which the bridge gives its port too. Each is cut to the kernel's field size.
    static std::string shortNameOf (const std::string& name);
    static std::string portNameOf (const std::string& name);
    int deviceFd() const noexcept               { return device; }

    //==============================================================================
    // 0, or -EBUSY when the direction is held, as the kernel's non-blocking open says. pid: the
    // opener's process, which /proc shows as the direction's owner.
    int openRaw (bool output, std::uint64_t handle, int pid);
    // 0, or -EAGAIN when the direction is held: the kernel's own open fails so under a subscription.
    // pid: the process whose subscription made the bridge open the direction.
    int openBridge (bool output, int pid);
    // Input closes at once; output keeps its opener's place while it drains.
    void close (bool output);

    Holder holder (bool output) const noexcept  { return (output ? outputSide : inputSide).holder; }
    std::uint64_t rawHandle (bool output) const noexcept { return (output ? outputSide : inputSide).handle; }

    //==============================================================================
    std::size_t writeRaw (const std::uint8_t* bytes, std::size_t count);
    // -ENODEV when the bridge does not hold the output (no subscription writes to the port).
    int deliverToBridge (const snd_seq_event_t& event, const std::uint8_t* data, std::size_t size, bool fromUser);
    void dropOutput();
    std::size_t outputRoom() const noexcept         { return outputBuffer.room(); }
    std::size_t outputBufferSize() const noexcept   { return outputBuffer.limit(); }
    bool outputIsEmpty() const noexcept             { return outputBuffer.isEmpty(); }

    std::vector<std::uint8_t> readRaw (std::size_t maxBytes);
    void dropInput();
    std::size_t inputAvailable() const noexcept     { return inputBuffer.size(); }
    std::size_t inputBufferSize() const noexcept    { return inputBuffer.limit(); }
    std::size_t takeInputXruns() noexcept;

    // The kernel's limits for a raw opener's buffer: 32 bytes to 1 MiB.
    int setBufferSize (bool output, std::size_t size);

    //==============================================================================
    CardInfoRecord cardInfo() const;
    RawMidiInfoRecord rawMidiInfo (bool output) const;

    // /proc/asound/cardC/midi0 as the kernel's snd_rawmidi_proc_info_read prints it: the device's
    // name, then per direction its byte count and, while it is open, its owner's PID, buffer
    // size and room (output) or bytes waiting and overruns (input).
    std::string midiProcText() const;

    //==============================================================================
    // The wire. The broker polls the device socket for what these ask, and calls service()
    // whenever something is due (nextDeadline) or the socket is ready.
    bool wantsDeviceReadable() const noexcept   { return ! inputPacer.isRunning(); }
    bool wantsDeviceWritable() const noexcept   { return ! toDevice.isEmpty(); }
    Clock::time_point nextDeadline() const;

    Happenings service (Clock::time_point now, short deviceEvents);

private:
    struct Side
    {
        Holder holder = Holder::none;
        std::uint64_t handle = 0;
        int ownerPid = -1;
        Clock::time_point drainDeadline {};
    };

    void startOutputIfNeeded();
    void moveOutputOntoWire (Clock::time_point now, Happenings& happenings);
    void takeInputFromWire (Clock::time_point now, Happenings& happenings);
    void routeInput (const std::uint8_t* bytes, std::size_t count, Happenings& happenings);
    void releaseDrainedOutput (Clock::time_point now, Happenings& happenings);
    void reportOverrun();

    int cardNumber;
    std::string cardName;
    int device;

    Side outputSide, inputSide;
    BoundedBytes outputBuffer { defaultBufferSize }, inputBuffer { defaultBufferSize };
    std::size_t inputXruns = 0;
    std::uint64_t bytesSent = 0, bytesReceived = 0;     // the kernel's Tx and Rx bytes
    LinkPacer outputPacer, inputPacer;
    UsbMidiOutput usbOutput;        // between the output buffer and the wire, as on a USB card
    OutputQueue toDevice;

    BridgeOutput bridgeOutput;
    MidiByteParser bridgeParser { bridgeParserSize };

    Clock::time_point overrunWindowStart {};
    int overrunsInWindow = 0;
};

} // namespace torvesk::seq
