#include "FixedWindowSize.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

FixedWindowSize::FixedWindowSize (juce::ComponentPeer& peer)
    : window ((unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()))
{
    const auto size = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds());
    width = size.getWidth();
    height = size.getHeight();

    // The display of JUCE's own connection, named the way JUCE names it.
    const auto displayName = juce::SystemStats::getEnvironmentVariable ("DISPLAY", ":0.0");
    display = window != 0 ? XOpenDisplay (displayName.toRawUTF8()) : nullptr;

    if (display == nullptr)
        return;

    XSelectInput (display, window, PropertyChangeMask);
    restoreLimits();
    XFlush (display);

    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { handleEvents(); });
}

FixedWindowSize::~FixedWindowSize()
{
    if (display == nullptr)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
    XCloseDisplay (display);
}

void FixedWindowSize::handleEvents()
{
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NORMAL_HINTS)
            restoreLimits();
    }

    XFlush (display);
}

void FixedWindowSize::restoreLimits()
{
    XSizeHints hints {};
    long supplied = 0;

    if (XGetWMNormalHints (display, window, &hints, &supplied) == 0)
        hints.flags = 0;

    const bool limited = (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0
                         && hints.min_width == width && hints.max_width == width
                         && hints.min_height == height && hints.max_height == height;

    // Setting the limits is itself a change of the hints; once they hold, nothing more is done.
    if (limited)
        return;

    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints (display, window, &hints);
}
