#pragma once

#include "FlashLayout.h"
#include "SparseFlash.h"

#include <juce_core/juce_core.h>

#include <vector>

// What the module's controller and its loader do with each message from the host, without any
// thread or port: the device's rules. It answers every Identify with the port number it received;
// takes the chunks after BeginLoader as the loader, and its flash's sectors from the loader's
// sector map; once a loader has arrived, answers FlashCheck, erases sectors and writes chunk k of
// a flash write at its word address plus k × 2048 words. Each chunk, erase and flash check gets
// one final status reply, the begin messages none.
//
// It refuses what the real device cannot do: a chunk without a begin message, a flash command
// before a loader, an erase that is not at a sector start or a write that leaves the flash, a
// write into bytes not erased since the module started or written since their last erase (a
// chip's program-verify fails there), a change its flash could not keep (its file is on a full
// disk: as a chip that failed to program or erase, the flash stays as it was), and messages it
// cannot read. Each refusal is answered with
// the refusal code where the message expects an answer, and is kept as a protocol error that says
// what was wrong, with the addresses involved.
class ModuleDevice final
{
public:
    struct Answer
    {
        enum class Kind
        {
            none,
            identifyReply,
            statusReply
        };

        Kind kind = Kind::none;
        int value = 0;
    };

    ModuleDevice (int flashCheckCode, int refusalCode);

    Answer handle (const juce::uint8* message, std::size_t size);

    const SparseFlash& getFlash() const noexcept { return flash; }

    // The flash, for loading what a file kept of it and keeping its changes there (FlashFile).
    SparseFlash& getFlashToKeep() noexcept { return flash; }
    const FlashLayout& getLayout() const noexcept { return layout; }
    const juce::MemoryBlock& getLoader() const noexcept { return loader; }
    const std::vector<int>& getErasedSectors() const noexcept { return erasedSectors; }
    const juce::StringArray& getProtocolErrors() const noexcept { return protocolErrors; }

    // Words per chunk: a chunk carries 4096 bytes.
    static constexpr juce::uint32 chunkWords = 2048;

private:
    enum class Receiving
    {
        nothing,
        loader,
        flash
    };

    const int flashCheckCode;
    const int refusalCode;

    SparseFlash flash;
    FlashLayout layout;
    juce::MemoryBlock loader;
    bool loaderRunning = false;
    Receiving receiving = Receiving::nothing;
    juce::uint32 writeStartWord = 0;
    juce::uint32 chunksWritten = 0;
    std::vector<int> erasedSectors;
    juce::StringArray protocolErrors;

    Answer identify (const juce::uint8* message, std::size_t size);
    Answer beginLoader (const juce::uint8* message, std::size_t size);
    Answer beginFlashWrite (const juce::uint8* message, std::size_t size);
    Answer dataChunk (const juce::uint8* message, std::size_t size);
    Answer eraseSector (const juce::uint8* message, std::size_t size);
    Answer flashCheck (const juce::uint8* message, std::size_t size);
    Answer writeChunk (const juce::uint8* chunk);

    juce::String flashRange() const;

    Answer refuse (const juce::String& why);
    Answer ignore (const juce::String& why);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleDevice)
};
