#pragma once

#include <juce_core/juce_core.h>

// Writes a wave ROM image of exactly imageBytes bytes, made by the image builder as "Send to
// Module" makes it: the silent sample, then one 16-bit mono sample of seeded random values at
// 44,100 Hz. imageBytes must be even and leave room for both samples (the header and 34 bytes).
// An image past the module's wave area is written all the same. False when it was not written.
bool writeWaveRomImage (const juce::File& destination, juce::int64 imageBytes, unsigned seed);
