#include "TemporaryFiles.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
// A few outputs are written at a time (an image, a trace, a flash dump); names as the system
// takes them. A slot is filled before it is marked used, and marked unused before it is reused.
constexpr int slotCount = 8;
constexpr std::size_t longestPath = 4096;

struct Slot
{
    std::atomic<bool> used { false };
    char path[longestPath] {};
};

Slot slots[slotCount];
std::mutex changing;

void removeFile (const char* path) noexcept
{
#if JUCE_WINDOWS
    std::remove (path);
#else
    ::unlink (path);
#endif
}
} // namespace

void TemporaryFiles::add (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    if (path.size() >= longestPath)
        return;

    const std::lock_guard<std::mutex> guard (changing);

    for (auto& slot : slots)
    {
        if (slot.used.load())
            continue;

        std::memcpy (slot.path, path.c_str(), path.size() + 1);
        slot.used.store (true);
        return;
    }
}

void TemporaryFiles::remove (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const std::lock_guard<std::mutex> guard (changing);

    for (auto& slot : slots)
        if (slot.used.load() && path == slot.path)
            slot.used.store (false);
}

void TemporaryFiles::removeAllNow() noexcept
{
    for (auto& slot : slots)
        if (slot.used.load())
            removeFile (slot.path);
}
