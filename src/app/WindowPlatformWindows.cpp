#include "WindowPlatform.h"

#include "compat/JuceChecked.h"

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
//
// JUCE 8 (read in 8.0.6, which does not build with MinGW) paints through Direct2D by default,
// where performAnyPendingRepaintsNow does nothing and painting waits for the vertical blank; there
// the window would have to choose JUCE's software renderer under Wine for this to work.
static_assert (compat::isCheckedJuce (0x070005),
               "PendingRepaintFlusher was checked against JUCE 7.0.5 only: read this JUCE's "
               "juce_gui_basics/native/juce_Windowing_windows.cpp (HWNDComponentPeer: "
               "performAnyPendingRepaintsNow and the vertical blank its repaints wait for, in each "
               "rendering engine), run window_under_wine, then add the version here");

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
