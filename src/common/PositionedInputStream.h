#pragma once

#include <juce_core/juce_core.h>

// A stream over a file of known size whose position is kept here, not in the file: each read asks
// the platform for bytes at an offset (pread, or ReadFile with an offset), so that nothing else
// that holds the file moves this stream. The platforms differ only in readAt.
class PositionedInputStream : public juce::InputStream
{
public:
    explicit PositionedInputStream (juce::int64 sizeInBytes) : size (sizeInBytes) {}

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, size, newPosition);
        return true;
    }

    int read (void* destination, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;

        const auto got = readAt (destination, maxBytesToRead, position);

        if (got <= 0)
            return 0;

        position += got;
        return got;
    }

protected:
    // Up to maxBytes bytes from the offset; 0 or less at the end or on an error.
    virtual int readAt (void* destination, int maxBytes, juce::int64 offset) = 0;

private:
    const juce::int64 size;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (PositionedInputStream)
};
