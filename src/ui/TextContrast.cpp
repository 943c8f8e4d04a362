/*
 * Turns colours into luminances and luminances into a ratio, then picks black or white by
 * comparing ratios.
 */
#include "TextContrast.h"

#include <cmath>

namespace
{
double linear (juce::uint8 channel) noexcept
{
    const auto c = channel / 255.0;
    // Channel 10 (0.039) takes the straight part, 11 (0.043) the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance (juce::Colour colour) noexcept
{
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastRatio (juce::Colour first, juce::Colour second) noexcept
{
    const auto a = relativeLuminance (first), b = relativeLuminance (second);
    // Sorting makes the argument order irrelevant; 0.05 keeps the divisor above zero for black.
    return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05);
}

juce::Colour readableTextColourOn (juce::Colour background) noexcept
{
    const auto black = juce::Colours::black, white = juce::Colours::white;
    return contrastRatio (black, background) >= contrastRatio (white, background) ? black : white;
}
