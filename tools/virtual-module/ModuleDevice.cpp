#include "ModuleDevice.h"

#include "ModuleWire.h"

namespace
{
using Answer = ModuleDevice::Answer;

constexpr std::size_t identifyLength = 8;
constexpr std::size_t beginLoaderLength = 7;
constexpr std::size_t beginFlashWriteLength = 12;
constexpr std::size_t dataChunkLength = ModuleWire::firstValueIndex + ModuleWire::packedChunkBytes + 1;
constexpr std::size_t eraseSectorLength = 11;
constexpr std::size_t flashCheckLength = 9;
constexpr juce::uint8 flashWriteMode = 0x00;

juce::String hex (juce::uint64 value)
{
    return "0x" + juce::String::toHexString ((juce::int64) value).toUpperCase();
}

// A message is well formed when it has its length, ends with the SysEx end, and carries only
// data bytes between.
bool isWellFormed (const juce::uint8* message, std::size_t size, std::size_t expectedLength)
{
    if (size != expectedLength || message[size - 1] != ModuleWire::sysExEnd)
        return false;

    for (std::size_t i = 1; i + 1 < size; ++i)
        if (message[i] > 0x7F)
            return false;

    return true;
}

juce::String lengthError (const char* name, std::size_t size, std::size_t expectedLength)
{
    return juce::String (name) + " of " + juce::String ((int) size) + " bytes is malformed (expected "
         + juce::String ((int) expectedLength) + " bytes of 7-bit data ending with F7)";
}

Answer status (int code)
{
    return { Answer::Kind::statusReply, code };
}
} // namespace

ModuleDevice::ModuleDevice (int flashCheckCodeToUse, int refusalCodeToUse)
    : flashCheckCode (flashCheckCodeToUse),
      refusalCode (refusalCodeToUse)
{
}

Answer ModuleDevice::handle (const juce::uint8* message, std::size_t size)
{
    const auto command = ModuleWire::commandOf (message, size);

    // Another device's message: the firmware does not look at it.
    if (! command)
        return {};

    switch (*command)
    {
        case ModuleWire::Command::identify:         return identify (message, size);
        case ModuleWire::Command::beginLoader:      return beginLoader (message, size);
        case ModuleWire::Command::beginFlashWrite:  return beginFlashWrite (message, size);
        case ModuleWire::Command::dataChunk:        return dataChunk (message, size);
        case ModuleWire::Command::eraseSector:      return eraseSector (message, size);
        case ModuleWire::Command::flashCheck:       return flashCheck (message, size);
        default:                                    return ignore ("unknown command " + hex (*command));
    }
}

Answer ModuleDevice::identify (const juce::uint8* message, std::size_t size)
{
    if (! isWellFormed (message, size, identifyLength))
        return ignore (lengthError ("Identify", size, identifyLength));

    return { Answer::Kind::identifyReply, message[ModuleWire::firstValueIndex] };
}

Answer ModuleDevice::beginLoader (const juce::uint8* message, std::size_t size)
{
    if (! isWellFormed (message, size, beginLoaderLength))
        return ignore (lengthError ("BeginLoader", size, beginLoaderLength));

    // A new loader replaces the running one as it arrives.
    loader.reset();
    loaderRunning = false;
    receiving = Receiving::loader;
    return {};
}

Answer ModuleDevice::beginFlashWrite (const juce::uint8* message, std::size_t size)
{
    receiving = Receiving::nothing;

    if (! isWellFormed (message, size, beginFlashWriteLength))
        return ignore (lengthError ("BeginFlashWrite", size, beginFlashWriteLength));

    if (! loaderRunning)
        return ignore ("BeginFlashWrite before a loader was sent");

    const auto mode = message[ModuleWire::firstValueIndex + 4];

    if (mode != flashWriteMode)
        return ignore ("BeginFlashWrite in unknown mode " + hex (mode));

    receiving = Receiving::flash;
    writeStartWord = ModuleWire::readWordAddress (message + ModuleWire::firstValueIndex);
    chunksWritten = 0;
    return {};
}

Answer ModuleDevice::dataChunk (const juce::uint8* message, std::size_t size)
{
    if (! isWellFormed (message, size, dataChunkLength))
        return refuse (lengthError ("DataChunk", size, dataChunkLength));

    juce::uint8 chunk[ModuleWire::chunkBytes];

    if (! ModuleWire::unpackChunk (message + ModuleWire::firstValueIndex, chunk))
        return refuse ("DataChunk whose top-bit bytes carry bits beyond their group");

    switch (receiving)
    {
        case Receiving::loader:
            loader.append (chunk, sizeof (chunk));
            layout = FlashLayout::fromLoader (loader.getData(), loader.getSize());
            loaderRunning = true;
            return status (0);

        case Receiving::flash:
            return writeChunk (chunk);

        case Receiving::nothing:
            break;
    }

    return refuse ("DataChunk without BeginLoader or BeginFlashWrite");
}

Answer ModuleDevice::writeChunk (const juce::uint8* chunk)
{
    const auto index = chunksWritten++;
    const auto word = (juce::uint64) writeStartWord + (juce::uint64) index * chunkWords;
    const auto byteAddress = word * 2;
    const auto what = "chunk " + juce::String ((int) index) + " at word " + hex (word)
                    + " (bytes " + hex (byteAddress) + "-" + hex (byteAddress + ModuleWire::chunkBytes - 1) + ")";

    if (! layout.contains (byteAddress, ModuleWire::chunkBytes))
        return refuse (what + " lies outside the flash, " + flashRange());

    if (const auto obstacle = flash.findObstacleToWriting (byteAddress, ModuleWire::chunkBytes))
    {
        const auto why = obstacle->kind == SparseFlash::Obstacle::Kind::notErased
                           ? " was not erased since the module started"
                           : " was written since the sector was last erased";

        return refuse (what + ": byte " + hex (obstacle->byteAddress) + " of sector "
                       + juce::String (layout.findSectorHolding (obstacle->byteAddress)) + why);
    }

    if (const auto problem = flash.write (byteAddress, chunk, ModuleWire::chunkBytes); problem.isNotEmpty())
        return refuse (what + " was not programmed: " + problem);

    return status (0);
}

Answer ModuleDevice::eraseSector (const juce::uint8* message, std::size_t size)
{
    if (! isWellFormed (message, size, eraseSectorLength))
        return refuse (lengthError ("EraseSector", size, eraseSectorLength));

    if (! loaderRunning)
        return refuse ("EraseSector before a loader was sent");

    const auto word = ModuleWire::readWordAddress (message + ModuleWire::firstValueIndex);
    const auto byteAddress = (juce::uint64) word * 2;

    if (! layout.contains (byteAddress, 1))
        return refuse ("EraseSector at word " + hex (word) + " lies outside the flash, " + flashRange());

    const auto sector = layout.findSectorStartingAt (byteAddress);

    if (sector < 0)
        return refuse ("EraseSector at word " + hex (word) + " is not the start of a sector (sector "
                       + juce::String (layout.findSectorHolding (byteAddress)) + " starts at word "
                       + hex (layout.getSectorStart (layout.findSectorHolding (byteAddress)) / 2) + ")");

    if (const auto problem = flash.erase (layout.getSectorStart (sector), layout.getSectorSize (sector)); problem.isNotEmpty())
        return refuse ("EraseSector at word " + hex (word) + " was not carried out: " + problem);

    erasedSectors.push_back (sector);
    return status (0);
}

Answer ModuleDevice::flashCheck (const juce::uint8* message, std::size_t size)
{
    if (! isWellFormed (message, size, flashCheckLength))
        return refuse (lengthError ("FlashCheck", size, flashCheckLength));

    if (! loaderRunning)
        return refuse ("FlashCheck before a loader was sent");

    return status (flashCheckCode);
}

juce::String ModuleDevice::flashRange() const
{
    if (layout.getSize() == 0)
        return "which the loader describes as empty";

    return "words " + hex (0) + "-" + hex (layout.getSize() / 2 - 1);
}

Answer ModuleDevice::refuse (const juce::String& why)
{
    protocolErrors.add (why);
    return status (refusalCode);
}

Answer ModuleDevice::ignore (const juce::String& why)
{
    protocolErrors.add (why);
    return {};
}
