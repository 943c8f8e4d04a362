#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the main window needs from its platform beyond JUCE, attached once the window has its
// native peer. One file per platform: WindowPlatformLinux.cpp (the icon, and the window kept at
// its size for the window manager) and WindowPlatformWindows.cpp (the icon comes with the .exe;
// under Wine, pending repaints flushed by a timer).
class WindowPlatform final
{
public:
    explicit WindowPlatform (juce::ComponentPeer& peer);
    ~WindowPlatform();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;

    JUCE_DECLARE_NON_COPYABLE (WindowPlatform)
};
