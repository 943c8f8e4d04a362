#pragma once

#include "support/JobTiming.h"
#include "virtual-module/VirtualModule.h"

#include <random>

// The whole job against the software module in this process, answering at once; whether its
// flash then equals the image is part of the figures.
inline JobFigures runWithSoftwareModule (const juce::File& imageFile, const juce::MemoryBlock& image)
{
    VirtualModuleSettings settings;
    settings.recordMessages = false;
    VirtualModule module (settings);
    auto figures = runJob (module.getPorts(), imageFile, (juce::int64) image.getSize());
    module.waitUntilIdle();
    figures.flashMatches = module.readFlash (0xA020000, image.getSize()) == image;
    return figures;
}

// The image both benchmarks program: the same noise for every run and program.
inline juce::MemoryBlock noiseImage (std::size_t size)
{
    juce::MemoryBlock image (size);
    std::mt19937 random (26);

    for (std::size_t i = 0; i < size; ++i)
        image[i] = (char) (random() & 0xFF);

    return image;
}
