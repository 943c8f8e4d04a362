#include "AppIcon.h"

#include <TorveskResources.h>

juce::Image loadAppIcon()
{
    return juce::ImageCache::getFromMemory (BinaryData::icon256_png, BinaryData::icon256_pngSize);
}
