#include "WinMmInputPort.h"

#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <future>

namespace
{
// Enough for every reply of the module many times over; a longer SysEx message fills several.
constexpr int bufferCount = 32;
constexpr DWORD bufferSize = 1024;

// A SysEx message longer than this without its end is no message of a module: it is dropped.
constexpr std::size_t longestSysEx = 64 * 1024;
} // namespace

struct WinMmInputPort::Device
{
    HMIDIIN handle = nullptr;

    struct Buffer
    {
        MIDIHDR header {};
        std::array<char, bufferSize> bytes {};
    };

    std::array<Buffer, bufferCount> buffers;
    bool prepared = false;
};

std::unique_ptr<WinMmInputPort> WinMmInputPort::open (unsigned int deviceIndex, const juce::MidiDeviceInfo& info,
                                                      MidiInputPortCallback& callback)
{
    std::unique_ptr<WinMmInputPort> port (new WinMmInputPort (info, callback));

    // The thread's message queue must be there before the driver posts to it.
    std::promise<void> queueReady;
    auto ready = queueReady.get_future();

    port->thread = std::thread ([&queueReady, raw = port.get()]
    {
        MSG message;
        PeekMessageW (&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        raw->threadId = GetCurrentThreadId();
        queueReady.set_value();
        raw->run();
    });

    ready.wait();

    if (midiInOpen (&port->device->handle, deviceIndex, (DWORD_PTR) port->threadId.load(), 0, CALLBACK_THREAD) != MMSYSERR_NOERROR)
    {
        port->device->handle = nullptr;
        return {};
    }

    // Unpreparing a buffer that was never prepared only fails, so a failure half-way unprepares all.
    port->device->prepared = true;

    for (auto& buffer : port->device->buffers)
    {
        buffer.header.lpData = buffer.bytes.data();
        buffer.header.dwBufferLength = bufferSize;

        if (midiInPrepareHeader (port->device->handle, &buffer.header, sizeof (MIDIHDR)) != MMSYSERR_NOERROR)
            return {};
    }

    return port;
}

WinMmInputPort::WinMmInputPort (const juce::MidiDeviceInfo& infoToUse, MidiInputPortCallback& callbackToUse)
    : info (infoToUse), callback (callbackToUse), device (std::make_unique<Device>())
{
}

WinMmInputPort::~WinMmInputPort()
{
    closing = true;
    gate.closeAndWait();

    auto* handle = device->handle;

    // The reset hands every buffer back; the thread no longer returns them to the driver.
    if (handle != nullptr)
        midiInReset (handle);

    if (thread.joinable())
    {
        PostThreadMessageW (threadId.load(), WM_QUIT, 0, 0);
        thread.join();
    }

    if (handle == nullptr)
        return;

    // A buffer the thread gave back just before it saw the end comes back with this reset.
    midiInReset (handle);

    if (device->prepared)
        for (auto& buffer : device->buffers)
            midiInUnprepareHeader (handle, &buffer.header, sizeof (MIDIHDR));

    midiInClose (handle);
}

void WinMmInputPort::start()
{
    gate.open();

    if (deviceStarted)
        return;

    for (auto& buffer : device->buffers)
        midiInAddBuffer (device->handle, &buffer.header, sizeof (MIDIHDR));

    midiInStart (device->handle);
    deviceStarted = true;
}

void WinMmInputPort::stop()
{
    // The device goes on filling its buffers; what arrives until the next start is dropped.
    gate.closeAndWait();
}

void WinMmInputPort::run()
{
    MSG message;

    while (GetMessageW (&message, nullptr, 0, 0) > 0)
    {
        switch (message.message)
        {
            case MM_MIM_DATA:
                takeShortMessage ((unsigned long) message.lParam);
                break;

            case MM_MIM_LONGDATA:
            case MM_MIM_LONGERROR:
                takeBuffer ((void*) message.lParam);
                break;

            default:
                break;
        }
    }
}

void WinMmInputPort::takeShortMessage (unsigned long message)
{
    const juce::uint8 bytes[] = { (juce::uint8) (message & 0xFF), (juce::uint8) ((message >> 8) & 0xFF),
                                  (juce::uint8) ((message >> 16) & 0xFF) };

    if (bytes[0] < 0x80)
        return;

    deliver (bytes, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
}

void WinMmInputPort::takeBuffer (void* headerAddress)
{
    auto* header = static_cast<MIDIHDR*> (headerAddress);
    const auto* bytes = reinterpret_cast<const juce::uint8*> (header->lpData);

    for (DWORD i = 0; i < header->dwBytesRecorded; ++i)
    {
        const auto next = bytes[i];

        if (next == 0xF0)
            sysEx.clear();
        else if (sysEx.empty())
            continue;  // the rest of a message whose start was dropped

        sysEx.push_back (next);

        if (next == 0xF7)
        {
            deliver (sysEx.data(), (int) sysEx.size());
            sysEx.clear();
        }
        else if (sysEx.size() > longestSysEx)
        {
            sysEx.clear();
        }
    }

    // Only now, with its bytes taken, does the buffer go back to the driver.
    if (! closing)
    {
        header->dwBytesRecorded = 0;
        midiInAddBuffer (device->handle, header, sizeof (MIDIHDR));
    }
}

void WinMmInputPort::deliver (const juce::uint8* bytes, int size)
{
    const juce::MidiMessage message (bytes, size);
    gate.callIfOpen ([&] { callback.handleIncomingMidiMessage (*this, message); });
}
