#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// One software module's hold on the file its flash is kept in, so that a second module started on
// the same file, by whatever name, is refused instead of both writing their changes into it. The
// hold is advisory (other programs may still read and write the file) and goes with the module,
// also when it is killed. One file per platform: flock on POSIX, a locked byte far past any
// content on Windows (a lock there keeps every other handle from the bytes it covers).
class FlashFileLock final
{
public:
    enum class Outcome
    {
        held,
        heldElsewhere,   // another module (another open of the file) holds it
        failed           // the file cannot be opened to be held: not there, not a regular file, ...
    };

    // Takes hold of the file, which must exist. Null unless the outcome is held.
    static std::unique_ptr<FlashFileLock> take (const juce::File& file, Outcome& outcome);

    // Whether a file that is held may be replaced by another under its name while the hold lasts
    // (POSIX renames over it; Windows refuses to replace a file that is open).
    static bool survivesReplacement() noexcept;

    ~FlashFileLock();

    // True while the name still leads to the file that is held: it was not replaced since.
    bool stillHolds (const juce::File& file) const;

private:
    explicit FlashFileLock (std::intptr_t nativeToOwn) noexcept : native (nativeToOwn) {}

    const std::intptr_t native;   // the descriptor or the handle

    JUCE_DECLARE_NON_COPYABLE (FlashFileLock)
};
