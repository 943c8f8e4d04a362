#include "Card.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace torvesk::seq
{

namespace
{
    // The kernel's fields are this long, terminator included; a longer name is cut as it cuts it.
    constexpr std::size_t shortNameSize = 32;
    constexpr std::size_t subdeviceNameSize = 32;

    // The kernel's SNDRV_RAWMIDI_INFO_* flags, which <alsa/asoundlib.h> does not carry.
    constexpr unsigned int infoOutput = 0x1, infoInput = 0x2, infoDuplex = 0x4;

    constexpr std::size_t smallestBuffer = 32;
    constexpr std::size_t largestBuffer = 1024 * 1024;

    // Like printk_ratelimit: a burst of ten reports, then quiet for the rest of five seconds.
    constexpr int overrunReportBurst = 10;
    constexpr auto overrunReportWindow = std::chrono::seconds (5);

    template <std::size_t size>
    void copyText (unsigned char (&target)[size], const std::string& text)
    {
        const auto count = std::min (text.size(), size - 1);
        std::memcpy (target, text.data(), count);
        target[count] = 0;
    }

    std::string clip (const std::string& text, std::size_t fieldSize)
    {
        return text.substr (0, fieldSize - 1);
    }
}

Card::Card (int number, std::string name, unsigned int bytesPerSecond, int deviceFdToOwn)
    : cardNumber (number),
      cardName (std::move (name)),
      device (deviceFdToOwn),
      outputPacer (bytesPerSecond),
      inputPacer (bytesPerSecond)
{
}

Card::~Card()
{
    if (device >= 0)
        ::close (device);
}

std::string Card::shortNameOf (const std::string& name)
{
    return clip (name, shortNameSize);
}

std::string Card::portNameOf (const std::string& name)
{
    // A USB MIDI interface names its subdevices so.
    return clip (name + " MIDI 1", subdeviceNameSize);
}

//==============================================================================
int Card::openRaw (bool output, std::uint64_t handle, int pid)
{
    auto& side = output ? outputSide : inputSide;

    if (side.holder != Holder::none)
        return -EBUSY;

    side.holder = Holder::raw;
    side.handle = handle;
    side.ownerPid = pid;
    (output ? outputBuffer : inputBuffer).resize (defaultBufferSize);

    if (output)
        usbOutput.reset();
    else
        inputXruns = 0;

    return 0;
}

int Card::openBridge (bool output, int pid)
{
    auto& side = output ? outputSide : inputSide;

    if (side.holder != Holder::none)
        return -EAGAIN;

    side.holder = Holder::bridge;
    side.handle = 0;
    side.ownerPid = pid;
    (output ? outputBuffer : inputBuffer).resize (defaultBufferSize);

    if (output)
    {
        bridgeOutput.resetRunningStatus();
        usbOutput.reset();
    }
    else
        bridgeParser.reset();

    return 0;
}

void Card::close (bool output)
{
    if (! output)
    {
        inputSide = {};
        inputBuffer.resize (defaultBufferSize);
        inputXruns = 0;
        return;
    }

    if (outputSide.holder == Holder::raw || outputSide.holder == Holder::bridge)
    {
        outputSide.holder = Holder::draining;
        outputSide.drainDeadline = Clock::now() + drainTimeout;
    }
}

//==============================================================================
std::size_t Card::writeRaw (const std::uint8_t* bytes, std::size_t count)
{
    const auto taken = outputBuffer.append (bytes, count);
    startOutputIfNeeded();
    return taken;
}

int Card::deliverToBridge (const snd_seq_event_t& event, const std::uint8_t* data, std::size_t size, bool fromUser)
{
    if (outputSide.holder != Holder::bridge)
        return -ENODEV;

    const auto result = bridgeOutput.process (event, data, size, fromUser ? BridgeOutput::userPieceSize : 0, outputBuffer);

    if (result.overrun)
        reportOverrun();

    startOutputIfNeeded();
    return 0;
}

void Card::dropOutput()
{
    outputBuffer.clear();
    outputPacer.stop();
}

std::vector<std::uint8_t> Card::readRaw (std::size_t maxBytes)
{
    return inputBuffer.take (maxBytes);
}

void Card::dropInput()
{
    inputBuffer.clear();
}

std::size_t Card::takeInputXruns() noexcept
{
    return std::exchange (inputXruns, 0);
}

int Card::setBufferSize (bool output, std::size_t size)
{
    if (size < smallestBuffer || size > largestBuffer)
        return -EINVAL;

    if (output)
        outputPacer.stop();

    (output ? outputBuffer : inputBuffer).resize (size);
    return 0;
}

void Card::startOutputIfNeeded()
{
    if (! outputBuffer.isEmpty())
        outputPacer.start (Clock::now());
}

void Card::reportOverrun()
{
    const auto now = Clock::now();

    if (now - overrunWindowStart > overrunReportWindow)
    {
        overrunWindowStart = now;
        overrunsInWindow = 0;
    }

    if (++overrunsInWindow <= overrunReportBurst)
        std::fprintf (stderr, "seq-broker: card %d: MIDI output buffer overrun\n", cardNumber);
}

//==============================================================================
CardInfoRecord Card::cardInfo() const
{
    CardInfoRecord info {};
    info.card = cardNumber;

    std::string id;

    for (auto c : cardName)
        if (std::isalnum ((unsigned char) c) && id.size() < sizeof (info.id) - 1)
            id += c;

    copyText (info.id, id.empty() ? "card" + std::to_string (cardNumber) : id);
    copyText (info.driver, "StandIn");
    copyText (info.name, shortNameOf (cardName));
    copyText (info.longname, cardName + " at stand-in link");
    return info;
}

RawMidiInfoRecord Card::rawMidiInfo (bool output) const
{
    RawMidiInfoRecord info {};
    info.device = 0;
    info.subdevice = 0;
    info.stream = output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT;
    info.card = cardNumber;
    info.flags = infoOutput | infoInput | infoDuplex;
    copyText (info.id, cardName);
    copyText (info.name, cardName);
    copyText (info.subname, portName());
    info.subdevices_count = 1;
    info.subdevices_avail = holder (output) == Holder::none ? 1 : 0;
    return info;
}

std::string Card::midiProcText() const
{
    std::string text = cardName + "\n\n";
    text += "Output 0\n  Tx bytes     : " + std::to_string (bytesSent) + "\n";

    // A draining output is still open: the kernel's close waits for the drain.
    if (outputSide.holder != Holder::none)
        text += "  Owner PID    : " + std::to_string (outputSide.ownerPid) + "\n"
                "  Mode         : native\n"
                "  Buffer size  : " + std::to_string (outputBuffer.limit()) + "\n"
                "  Avail        : " + std::to_string (outputBuffer.room()) + "\n";

    text += "Input 0\n  Rx bytes     : " + std::to_string (bytesReceived) + "\n";

    if (inputSide.holder != Holder::none)
        text += "  Owner PID    : " + std::to_string (inputSide.ownerPid) + "\n"
                "  Buffer size  : " + std::to_string (inputBuffer.limit()) + "\n"
                "  Avail        : " + std::to_string (inputBuffer.size()) + "\n"
                "  Overruns     : " + std::to_string (inputXruns) + "\n";

    return text;
}

//==============================================================================
Card::Clock::time_point Card::nextDeadline() const
{
    auto deadline = Clock::time_point::max();

    if (outputPacer.isRunning())
        deadline = std::min (deadline, outputPacer.nextStep());

    if (inputPacer.isRunning())
        deadline = std::min (deadline, inputPacer.nextStep());

    if (outputSide.holder == Holder::draining)
        deadline = std::min (deadline, outputSide.drainDeadline);

    return deadline;
}

Card::Happenings Card::service (Clock::time_point now, short deviceEvents)
{
    Happenings happenings;

    if ((deviceEvents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    {
        happenings.unplugged = true;
        return happenings;
    }

    if ((deviceEvents & POLLIN) != 0)
        inputPacer.start (now);

    moveOutputOntoWire (now, happenings);
    takeInputFromWire (now, happenings);
    releaseDrainedOutput (now, happenings);

    if (! toDevice.isEmpty() && toDevice.flush (device) == OutputQueue::Status::failed)
        happenings.unplugged = true;

    return happenings;
}

void Card::moveOutputOntoWire (Clock::time_point now, Happenings& happenings)
{
    for (long allowance; (allowance = outputPacer.takeDueStep (now)) >= 0;)
    {
        if (allowance > 0 && ! outputBuffer.isEmpty())
        {
            std::vector<std::uint8_t> packed;

            const auto taken = outputBuffer.take ((std::size_t) allowance);
            bytesSent += taken.size();

            for (auto byte : taken)
                usbOutput.feed (byte, packed);

            if (! packed.empty())
                toDevice.append (packed);

            happenings.outputMoved = true;
        }

        if (outputBuffer.isEmpty())
        {
            outputPacer.stop();
            break;
        }
    }
}

void Card::takeInputFromWire (Clock::time_point now, Happenings& happenings)
{
    std::vector<std::uint8_t> bytes;

    for (long allowance; (allowance = inputPacer.takeDueStep (now)) >= 0;)
    {
        if (allowance == 0)
            continue;

        bytes.resize ((std::size_t) allowance);
        const auto received = ::recv (device, bytes.data(), bytes.size(), MSG_DONTWAIT);

        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            happenings.unplugged = true;
            return;
        }

        const auto count = received < 0 ? 0 : (std::size_t) received;
        routeInput (bytes.data(), count, happenings);

        // What the device has not written yet waits in its socket until the line is free again.
        if (count < bytes.size())
        {
            inputPacer.stop();
            return;
        }
    }
}

void Card::routeInput (const std::uint8_t* bytes, std::size_t count, Happenings& happenings)
{
    if (count == 0)
        return;

    // The kernel counts what the device delivered to an open input.
    if (inputSide.holder == Holder::raw || inputSide.holder == Holder::bridge)
        bytesReceived += count;

    switch (inputSide.holder)
    {
        case Holder::raw:
        {
            // The kernel keeps what fits and counts the rest as lost.
            const auto kept = inputBuffer.append (bytes, count);
            inputXruns += count - kept;
            happenings.inputArrived = happenings.inputArrived || kept > 0;
            break;
        }

        case Holder::bridge:
            for (std::size_t i = 0; i < count; ++i)
            {
                BridgeEvent piece {};

                if (bridgeParser.feed (bytes[i], piece.event, piece.data))
                    happenings.events.push_back (std::move (piece));
            }
            break;

        case Holder::none:
        case Holder::draining:
            break;  // nobody listens: the bytes are lost, as on a closed port
    }
}

void Card::releaseDrainedOutput (Clock::time_point now, Happenings& happenings)
{
    if (outputSide.holder != Holder::draining)
        return;

    if (! outputBuffer.isEmpty() && now < outputSide.drainDeadline)
        return;

    dropOutput();
    outputBuffer.resize (defaultBufferSize);
    outputSide = {};
    happenings.outputReleased = true;
}

} // namespace torvesk::seq
