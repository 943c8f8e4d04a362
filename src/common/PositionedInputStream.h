#pragma once

#include <juce_core/juce_core.h>

// A stream over a file of known size whose position is kept here, not in the file: each read asks
// the platform for bytes at an offset (pread, or ReadFile with an offset), so that nothing else
// that holds the file moves this stream. The platforms differ only in readAt; the one loop that
// gathers a read from the pieces the platform hands out is here.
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

    // Goes on until it has maxBytesToRead bytes or the file ends (or cannot be read further):
    // network and FUSE file systems (a 9p share, say) hand out fewer bytes than asked while the
    // file holds more, and every reader of ours takes a short count for the end of the file.
    int read (void* destination, int maxBytesToRead) override
    {
        auto* bytes = static_cast<char*> (destination);
        int total = 0;

        while (total < maxBytesToRead)
        {
            const auto got = readAt (bytes + total, maxBytesToRead - total, position);

            if (got <= 0)
                break;

            position += got;
            total += got;
        }

        return total;
    }

protected:
    // Up to maxBytes bytes from the offset, and perhaps fewer before the end; 0 or less at the end
    // or on an error.
    virtual int readAt (void* destination, int maxBytes, juce::int64 offset) = 0;

private:
    const juce::int64 size;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (PositionedInputStream)
};
