#include "WindowPlatform.h"

#include "AppIcon.h"
#include "FixedWindowSize.h"

struct WindowPlatform::Parts
{
    explicit Parts (juce::ComponentPeer& peer) : fixedSize (peer) {}

    FixedWindowSize fixedSize;
};

WindowPlatform::WindowPlatform (juce::ComponentPeer& peer)
{
    // The native window gets the icon from us; the window manager has to be kept from resizing it.
    peer.setIcon (loadAppIcon());
    parts = std::make_unique<Parts> (peer);
}

WindowPlatform::~WindowPlatform() = default;
