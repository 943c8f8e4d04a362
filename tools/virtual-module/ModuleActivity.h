#pragma once

#include <juce_core/juce_core.h>

// The lines a module process prints about the host's messages, so that a user beside the window
// can follow the job: one per Identify, loader, flash check and erase, the start of each flash
// write and every 256th chunk of it. Not thread-safe: feed it from one thread.
class ModuleActivity final
{
public:
    // The line for this message, or an empty string when it gets none.
    juce::String describe (const juce::uint8* message, std::size_t size);

    // Chunks received since the last begin message, and whether they belong to a flash write.
    int getChunksInWrite() const noexcept { return chunks; }
    bool isWritingFlash() const noexcept { return writingFlash; }

    static constexpr int chunksPerLine = 256;

private:
    bool receivingLoader = false;
    bool writingFlash = false;
    int chunks = 0;
    juce::uint32 writeStartWord = 0;
};
