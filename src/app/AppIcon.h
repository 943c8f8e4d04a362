#pragma once

#include <juce_graphics/juce_graphics.h>

// The application icon (a light-blue hexagon with a white circular arrow), at its largest size.
juce::Image loadAppIcon();
