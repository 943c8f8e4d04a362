#pragma once

#include "compat/JuceChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct _XDisplay;

// Keeps a window's size fixed for the window manager: the window's normal size hints
// (WM_NORMAL_HINTS) hold a minimum and a maximum size equal to its size. JUCE (7.0.5, 8.0.6) gives a window
// that is not resizable these limits, then replaces the hints by the position and size alone
// whenever it sets the window's bounds, which it also does at its first paint after a few idle
// seconds; a window manager then resizes the window on request (openbox does). This watcher sees
// every change of the hints, on an X connection of its own, and puts the limits back at once.
static_assert (compat::isCheckedJuce (0x070005, 0x080006),
               "FixedWindowSize was read against JUCE 7.0.5 and 8.0.6 only: read this JUCE's "
               "juce_gui_basics/native/juce_XWindowSystem_linux.cpp (setBounds, updateConstraints: "
               "what becomes of WM_NORMAL_HINTS) and juce_Windowing_linux.cpp, run "
               "RunningProgramUnderAWindowManager.* and RunningProgram.ShowsOneFixedWindow*, then add "
               "the version here");

class FixedWindowSize final
{
public:
    // The window of the peer keeps the size it has now.
    explicit FixedWindowSize (juce::ComponentPeer& peer);
    ~FixedWindowSize();

private:
    void handleEvents();
    void restoreLimits();

    _XDisplay* display = nullptr;
    unsigned long window = 0;
    int width = 0;
    int height = 0;

    JUCE_DECLARE_NON_COPYABLE (FixedWindowSize)
};
