#include "WindowPlatform.h"

#include <windows.h>

namespace
{
// Wine's ntdll has a function that Windows' own lacks.
bool runningUnderWine()
{
    const auto ntdll = ::GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

// A workaround for the test platform, not for Windows: JUCE 7.0.5 collects a window's repaints
// and hands them to the system at the display's next vertical blank, which it waits for through
// DXGI. Wine never reports one, so after its first frame the window would never paint again.
// This timer hands the collected repaints over instead, at about the rate of a display.
class PendingRepaintFlusher final : private juce::Timer
{
public:
    explicit PendingRepaintFlusher (juce::ComponentPeer& peerToFlush) : peer (peerToFlush)
    {
        startTimerHz (60);
    }

    ~PendingRepaintFlusher() override { stopTimer(); }

private:
    void timerCallback() override { peer.performAnyPendingRepaintsNow(); }

    juce::ComponentPeer& peer;
};
} // namespace

struct WindowPlatform::Parts
{
    std::unique_ptr<PendingRepaintFlusher> repaintFlusher;
};

WindowPlatform::WindowPlatform (juce::ComponentPeer& peer) : parts (std::make_unique<Parts>())
{
    // The window takes the executable's icon (its resource) by itself.
    if (runningUnderWine())
        parts->repaintFlusher = std::make_unique<PendingRepaintFlusher> (peer);
}

WindowPlatform::~WindowPlatform() = default;
