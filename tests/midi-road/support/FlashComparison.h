#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// The module's flash dump holds the image from its first byte on. It may be longer: it covers
// whole erased sectors, and the last chunk carries 4096 bytes whatever the image's length.
inline testing::AssertionResult flashDumpHoldsImage (const juce::File& dump, const juce::MemoryBlock& image)
{
    juce::MemoryBlock flash;

    if (! dump.loadFileAsData (flash))
        return testing::AssertionFailure() << "no flash dump at " << dump.getFullPathName();

    if (flash.getSize() < image.getSize())
        return testing::AssertionFailure() << "the dump holds " << flash.getSize() << " bytes, the image " << image.getSize();

    for (std::size_t i = 0; i < image.getSize(); ++i)
        if (flash[i] != image[i])
            return testing::AssertionFailure() << "the flash differs from the image at byte " << i << " of " << image.getSize();

    return testing::AssertionSuccess();
}

inline testing::AssertionResult flashDumpHoldsImage (const juce::File& dump, const juce::File& image)
{
    juce::MemoryBlock bytes;

    if (! image.loadFileAsData (bytes))
        return testing::AssertionFailure() << "no image at " << image.getFullPathName();

    return flashDumpHoldsImage (dump, bytes);
}
