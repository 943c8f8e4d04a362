/*
 * Carries the module's bytes over one ALSA raw MIDI device, opened as two non-blocking handles,
 * one for each direction. Reading and writing try the transfer first and wait in poll only when
 * the device has nothing to give or no room. Each wait also watches a pipe, into which shutDown
 * writes a byte that nobody takes out, so the present wait and later ones end. A constructor step
 * that fails leaves its reason in the problem text, and from then on isOpen is false and read and
 * write refuse.
 */
#include "RawMidiDeviceCable.h"

#include "link/ports/QuietAlsa.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
// A gadget's MIDI function drops what arrives while its device's input buffer is full, so the
// buffer is as large as the kernel grants (it refuses more than 1 MiB): a whole write's chunks fit.
constexpr std::size_t wantedInputBufferSizes[] = { 1024 * 1024, 256 * 1024, 65536 };

// ALSA returns errno values negated, hence the comparisons with -EBUSY and the like.
juce::String describeOpenFailure (const juce::String& device, int error)
{
    if (error == -EBUSY)
        return device + " is in use by another program: close that program, or its connection to the device";

    if (error == -EACCES || error == -EPERM)
        return device + " may not be opened by this user: add the user to the group that owns /dev/snd (audio)";

    if (error == -ENOENT || error == -ENODEV || error == -ENXIO)
        return "there is no raw MIDI device " + device + " (amidi -l lists them)";

    return device + " cannot be opened: " + juce::String (snd_strerror (error));
}

// Tries the sizes from the largest down and stops at the first one accepted. The result is read
// back from the device, and is 0 when even that fails.
std::size_t growInputBuffer (snd_rawmidi_t* input)
{
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);

    for (const auto size : wantedInputBufferSizes)
    {
        // Each try starts from the settings in force, not from those a refused try left in params.
        if (snd_rawmidi_params_current (input, params) < 0)
            break;

        snd_rawmidi_params_set_buffer_size (input, params, size);
        // One waiting byte is enough to make the input ready, so short messages are not held back.
        snd_rawmidi_params_set_avail_min (input, params, 1);

        if (snd_rawmidi_params (input, params) == 0)
            break;
    }

    if (snd_rawmidi_params_current (input, params) < 0)
        return 0;

    return snd_rawmidi_params_get_buffer_size (params);
}

// Empty when the handle has no descriptors or ALSA reports an error, which waitFor takes as a lost
// device.
std::vector<pollfd> descriptorsOf (snd_rawmidi_t* handle)
{
    const auto count = snd_rawmidi_poll_descriptors_count (handle);
    std::vector<pollfd> descriptors ((std::size_t) juce::jmax (0, count));

    if (count > 0)
        descriptors.resize ((std::size_t) juce::jmax (0, snd_rawmidi_poll_descriptors (handle, descriptors.data(), (unsigned int) count)));

    return descriptors;
}
} // namespace

struct RawMidiDeviceCable::Handles
{
    snd_rawmidi_t* input = nullptr;
    snd_rawmidi_t* output = nullptr;

    // shutDown writes a byte here, which ends every wait.
    int wake[2] { -1, -1 };

    ~Handles()
    {
        if (output != nullptr)
        {
            // Discards the bytes still queued, so that closing does not wait for them to go out.
            snd_rawmidi_drop (output);
            snd_rawmidi_close (output);
        }

        if (input != nullptr)
            snd_rawmidi_close (input);

        for (const auto end : wake)
            if (end >= 0)
                ::close (end);
    }

    // Waits until the handle's direction is ready, the cable is shut down or timeoutMs passes:
    // 1 ready, 0 time is up, -1 shut down or the device went away.
    int waitFor (snd_rawmidi_t* handle, int timeoutMs)
    {
        auto descriptors = descriptorsOf (handle);

        if (descriptors.empty())
            return -1;

        // The pipe's end must stay last: below, back() means the pipe and size() - 1 leaves it out
        // of what ALSA is asked about.
        descriptors.push_back ({ wake[0], POLLIN, 0 });

        for (;;)
        {
            const auto ready = ::poll (descriptors.data(), (nfds_t) descriptors.size(), timeoutMs);

            // A signal restarts the wait with the whole timeoutMs, so an interrupted wait can last
            // longer.
            if (ready < 0 && errno == EINTR)
                continue;

            // Looked at before the device's own events, so a shutdown wins over a device that is
            // ready too.
            if (ready < 0 || descriptors.back().revents != 0)
                return -1;

            if (ready == 0)
                return 0;

            unsigned short events = 0;
            snd_rawmidi_poll_descriptors_revents (handle, descriptors.data(), (unsigned int) descriptors.size() - 1, &events);

            // A wake-up without any event counts as ready as well: the caller tries again and
            // comes back here on -EAGAIN.
            return (events & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;
        }
    }
};

RawMidiDeviceCable::RawMidiDeviceCable (const juce::String& device)
    : handles (std::make_unique<Handles>())
{
    silenceAlsaErrorPrinting();

    if (! isDeviceName (device))
    {
        problem = "\"" + device + "\" is not a raw MIDI device's name: they read hw:CARD,DEVICE,SUBDEVICE, e.g. hw:1,0,0";
        return;
    }

    // Without SND_RAWMIDI_NONBLOCK an open of a busy device waits until the other program lets go.
    if (const auto result = snd_rawmidi_open (&handles->input, nullptr, device.toRawUTF8(), SND_RAWMIDI_NONBLOCK); result < 0)
    {
        // The destructor closes whatever is not null, so a failed open must leave null behind.
        handles->input = nullptr;
        problem = describeOpenFailure (device, result);
        return;
    }

    if (const auto result = snd_rawmidi_open (nullptr, &handles->output, device.toRawUTF8(), SND_RAWMIDI_NONBLOCK); result < 0)
    {
        handles->output = nullptr;
        problem = describeOpenFailure (device, result);
        return;
    }

    inputBufferSize = growInputBuffer (handles->input);

    // Non-blocking, so that shutDown cannot hang on a full pipe.
    if (::pipe2 (handles->wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        problem = device + " cannot be watched: " + juce::String (std::strerror (errno));
        return;
    }

    // A device's input starts taking bytes at its first read or poll: a USB gadget's MIDI
    // function drops what the host sends before then. A poll consumes nothing.
    handles->waitFor (handles->input, 0);
}

RawMidiDeviceCable::~RawMidiDeviceCable() = default;

// Stays true after shutDown, which changes neither the problem nor the handles.
bool RawMidiDeviceCable::isOpen() const noexcept
{
    return problem.isEmpty() && handles->input != nullptr && handles->output != nullptr;
}

// Returns the number of bytes got, 0 when the time is up, or -1 on an error or a shutdown. Bytes
// already in the buffer are returned without a wait, even after shutDown.
int RawMidiDeviceCable::read (juce::uint8* buffer, int capacity, int timeoutMs)
{
    if (! isOpen())
        return -1;

    for (;;)
    {
        const auto got = snd_rawmidi_read (handles->input, buffer, (std::size_t) capacity);

        if (got > 0)
            return (int) got;

        if (got != -EAGAIN && got != 0)
            return -1;

        const auto ready = handles->waitFor (handles->input, timeoutMs);

        if (ready <= 0)
            return ready;
    }
}

// Returns true only when all bytes were accepted; on false, a first part may have gone out. If the
// device takes 128 of 300 bytes, the pointer moves on by 128 and the loop continues with 172.
bool RawMidiDeviceCable::write (const juce::uint8* bytes, std::size_t size)
{
    if (! isOpen())
        return false;

    while (size > 0)
    {
        const auto written = snd_rawmidi_write (handles->output, bytes, size);

        if (written > 0)
        {
            bytes += written;
            size -= (std::size_t) written;
        }
        else if (written != -EAGAIN && written != 0)
        {
            return false;
        }
        else if (handles->waitFor (handles->output, -1) < 0)
        {
            return false;
        }
    }

    return true;
}

// May be called from another thread than the one that waits, and more than once: one unread byte
// keeps the pipe readable.
void RawMidiDeviceCable::shutDown()
{
    if (handles->wake[1] >= 0)
    {
        const juce::uint8 byte = 1;
        [[maybe_unused]] const auto written = ::write (handles->wake[1], &byte, 1);
    }
}
