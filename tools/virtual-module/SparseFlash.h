#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// The module's flash chip over the whole range the protocol can address (2^28 words). It takes
// memory, in pages of 4 KiB, only where something was erased. A byte not erased since the module
// started holds earlier content, as a chip that served before does, and cannot be programmed;
// like real flash, a byte can be programmed once after each erase.
class SparseFlash final
{
public:
    static constexpr juce::uint64 addressSpace = (juce::uint64) 1 << 29;
    static constexpr std::size_t pageSize = 4096;

    SparseFlash();
    ~SparseFlash();

    static bool contains (juce::uint64 byteAddress, juce::uint64 numBytes) noexcept;

    // What a byte held before the module started: a pattern of the address, seldom 0xFF.
    static juce::uint8 earlierContent (juce::uint64 byteAddress) noexcept;

    // Sets the range to 0xFF and makes it programmable again. Returns why the erase was not made
    // (the keeper could not keep it, see keepChangesWith); empty when it was.
    juce::String erase (juce::uint64 byteAddress, juce::uint64 numBytes);

    // Why a byte of the range cannot be programmed, at the first such byte.
    struct Obstacle
    {
        enum class Kind
        {
            notErased,          // not erased since the module started
            writtenSinceErase   // programmed already since its last erase
        };

        Kind kind = Kind::notErased;
        juce::uint64 byteAddress = 0;
    };

    std::optional<Obstacle> findObstacleToWriting (juce::uint64 byteAddress, std::size_t numBytes) const;

    // The range must lie in the address space; callers check the rules first. Returns why the
    // bytes were not programmed, as erase does; empty when they were.
    juce::String write (juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes);
    void read (juce::uint64 byteAddress, juce::uint8* destination, std::size_t numBytes) const;

    std::size_t allocatedPageCount() const noexcept { return pages.size(); }

    // One change of the flash: an erase of numBytes (data is nullptr) or the programming of
    // numBytes from data.
    enum class ChangeKind
    {
        erase,
        write
    };

    using ChangeVisitor = std::function<void (ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)>;

    // Keeps a change somewhere the flash outlives the module (FlashFile); returns why it could
    // not, empty when it did.
    using ChangeKeeper = std::function<juce::String (ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)>;

    // Asked to keep each erase and write before it is made: a change it cannot keep is not made,
    // as a chip leaves a sector it failed to program or erase as it was.
    void keepChangesWith (ChangeKeeper keeperToUse) { keeper = std::move (keeperToUse); }

    // The changes that make a flash that has just started into this one: the erases of every byte
    // erased since the start, then the writes of the bytes programmed since their erase.
    void forEachChangeFromStart (const ChangeVisitor& visit) const;

private:
    struct Page;

    std::unordered_map<juce::uint64, std::unique_ptr<Page>> pages;
    ChangeKeeper keeper;

    const Page* findPage (juce::uint64 index) const;
    Page& touch (juce::uint64 index);

    // Calls visit (page index, offset in page, offset in range, count) for each page's part.
    template <typename Visit>
    static void forEachPagePart (juce::uint64 byteAddress, std::size_t numBytes, Visit&& visit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparseFlash)
};
