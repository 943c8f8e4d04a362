#pragma once

#include <juce_core/juce_core.h>

// What an earlier job already wrote of the image, in whole sectors, before a write that goes on
// from there. The statuses and the failures count the whole image: a write resumed at 90 %
// shows 90 % to 100 %, and "chunk 5800 of 6368".
struct WrittenBefore
{
    int sectors = 0;
    juce::int64 bytes = 0;

    bool operator== (const WrittenBefore& other) const noexcept { return sectors == other.sectors && bytes == other.bytes; }
};
