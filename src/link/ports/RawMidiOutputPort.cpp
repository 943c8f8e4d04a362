#include "RawMidiOutputPort.h"

#include "HeldOutput.h"
#include "QuietAlsa.h"

#include <alsa/asoundlib.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

// Room in the output buffer, or a negative errno.
long availableRoom (snd_rawmidi_t* handle)
{
    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca (&status);

    if (const auto result = snd_rawmidi_status (handle, status); result < 0)
        return result;

    return (long) snd_rawmidi_status_get_avail (status);
}

// Room for the longest message the link sends (a chunk, 4,689 bytes) several times over.
constexpr std::size_t wantedBufferSize = 65536;

// Makes the output buffer large enough that every message goes in with one write. The kernel's
// USB MIDI driver can leave a write that lands just as the buffer runs empty unsent until the
// next write comes: its output work takes the port for idle once it found the buffer empty, and
// the write's start of the work comes between the two. A message split into a first part and a
// rest written while the first part drains was seen to lose its rest that way, under load. A
// whole message written into a buffer that has been idle since the module's last answer meets
// no such moment. Where the device refuses the size, the default buffer stays and long messages
// go in parts, as before.
void growOutputBuffer (snd_rawmidi_t* handle)
{
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);

    if (snd_rawmidi_params_current (handle, params) < 0
        || snd_rawmidi_params_get_buffer_size (params) >= wantedBufferSize)
        return;

    snd_rawmidi_params_set_buffer_size (handle, params, wantedBufferSize);
    snd_rawmidi_params (handle, params);
}

juce::String describeOpenFailure (const juce::MidiDeviceInfo& info, const juce::String& device, int error)
{
    const auto port = device + " (" + info.name + ")";

    if (error == -EBUSY)
        return RawMidiOutputPort::describeHeldDevice (info, device, -1);

    if (error == -EACCES || error == -EPERM)
        return port + " may not be opened by this user: add the user to the group that owns /dev/snd (audio)";

    return port + " cannot be opened: " + juce::String (snd_strerror (error));
}
} // namespace

juce::String RawMidiOutputPort::describeHeldDevice (const juce::MidiDeviceInfo& info, const juce::String& device, int ownerPid)
{
    return device + " (" + info.name + ") is in use by another program"
         + (ownerPid > 0 ? ", " + describeHolder (ownerPid) : juce::String())
         + ": close that program, or its connection to this port, so that the module's interface can be written to";
}

std::unique_ptr<RawMidiOutputPort> RawMidiOutputPort::open (const juce::MidiDeviceInfo& info, const juce::String& device,
                                                            juce::String& refusal, int& openError)
{
    openError = 0;

    silenceAlsaErrorPrinting();

    // Without SND_RAWMIDI_NONBLOCK an open of a busy device waits until the other program lets go.
    snd_rawmidi_t* handle = nullptr;

    if (const auto result = snd_rawmidi_open (nullptr, &handle, device.toRawUTF8(), SND_RAWMIDI_NONBLOCK); result < 0)
    {
        refusal = describeOpenFailure (info, device, result);
        openError = result;
        return {};
    }

    growOutputBuffer (handle);

    // Freshly opened, the buffer is empty: its room is its size.
    const auto room = availableRoom (handle);

    if (room <= 0)
    {
        refusal = describeOpenFailure (info, device, room < 0 ? (int) room : -EIO);
        snd_rawmidi_close (handle);
        return {};
    }

    return std::unique_ptr<RawMidiOutputPort> (new RawMidiOutputPort (handle, info, (std::size_t) room));
}

RawMidiOutputPort::RawMidiOutputPort (snd_rawmidi_t* handleToUse, juce::MidiDeviceInfo infoToUse, std::size_t size)
    : handle (handleToUse), info (std::move (infoToUse)), bufferSize (size)
{
}

RawMidiOutputPort::~RawMidiOutputPort()
{
    // Closing drains the buffer first, which takes up to 1.3 s on a DIN cable.
    snd_rawmidi_drop (handle);
    snd_rawmidi_close (handle);
}

void RawMidiOutputPort::abandonSending()
{
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        abandoned = true;
    }

    pauseEnd.notify_all();
}

void RawMidiOutputPort::anotherMessageWaits()
{
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        nextMessageWaits = true;
    }

    pauseEnd.notify_all();
}

void RawMidiOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    nextMessageWaits = false;

    auto* data = message.getRawData();
    auto remaining = (std::size_t) message.getRawDataSize();

    while (remaining > 0 && ! broken && ! abandoned)
    {
        const auto written = snd_rawmidi_write (handle, data, remaining);

        if (written > 0)
        {
            data += written;
            remaining -= (std::size_t) written;
        }
        else if (written == -EAGAIN || written == 0)
        {
            if (! waitForRoom (juce::jmin (remaining, bufferSize)))
                return;
        }
        else
        {
            // Unplugged, most likely: the module hears nothing more, and the reply watch says so.
            broken = true;
            return;
        }
    }

    // The message has left the host once the buffer is empty again, unless the next message is
    // already there: it follows these bytes through the buffer, and its own send waits for them.
    if (! broken && ! abandoned)
        waitForRoom (bufferSize, true);
}

bool RawMidiOutputPort::waitForRoom (std::size_t wanted, bool untilNextMessage)
{
    long lastRoom = -1;
    auto lastTime = Clock::now();

    for (;;)
    {
        const auto room = availableRoom (handle);
        const auto now = Clock::now();

        if (room < 0)
        {
            broken = true;
            return false;
        }

        if ((std::size_t) room >= wanted)
            return true;

        if (lastRoom >= 0 && room > lastRoom)
            drainBytesPerMs = (double) (room - lastRoom) / juce::jmax (0.001, millisecondsBetween (lastTime, now));

        lastRoom = room;
        lastTime = now;

        // Wait about as long as the cable needs for the missing bytes, then look again; the first
        // look of a port comes after a millisecond, to learn the pace.
        const auto missing = (double) (wanted - (std::size_t) room);
        const auto wait = drainBytesPerMs > 0.0 ? missing / drainBytesPerMs : 1.0;

        if (! pause (juce::jlimit (0.2, 50.0, wait), untilNextMessage))
            return false;
    }
}

bool RawMidiOutputPort::pause (double milliseconds, bool untilNextMessage)
{
    const auto ended = [this, untilNextMessage] { return abandoned.load() || (untilNextMessage && nextMessageWaits.load()); };
    std::unique_lock<std::mutex> guard (pauseLock);
    pauseEnd.wait_for (guard, std::chrono::duration<double, std::milli> (milliseconds), ended);
    return ! ended();
}
