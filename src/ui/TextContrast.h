#pragma once

#include <juce_graphics/juce_graphics.h>

// Readable text, by WCAG 2's measure: the relative luminance of a colour (its sRGB channels made
// linear, weighted 0.2126, 0.7152 and 0.0722) and the contrast ratio of two colours,
// (lighter + 0.05) / (darker + 0.05), from 1 (alike) to 21 (black on white). Text wants 4.5 or more.
double relativeLuminance (juce::Colour colour) noexcept;
double contrastRatio (juce::Colour first, juce::Colour second) noexcept;

// Black or white, whichever stands out more against the background; on any opaque background
// the better of the two has a ratio of at least 4.58.
juce::Colour readableTextColourOn (juce::Colour background) noexcept;
