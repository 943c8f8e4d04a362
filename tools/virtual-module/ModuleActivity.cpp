#include "ModuleActivity.h"

#include "ModuleDevice.h"
#include "ModuleWire.h"

namespace
{
juce::String hexWord (juce::uint32 word)
{
    return "0x" + juce::String::toHexString ((juce::int64) word).toUpperCase();
}

juce::String wordAddressAt (const juce::uint8* message, std::size_t size)
{
    if (size < ModuleWire::firstValueIndex + 4)
        return "(no address)";

    return hexWord (ModuleWire::readWordAddress (message + ModuleWire::firstValueIndex));
}
} // namespace

juce::String ModuleActivity::describe (const juce::uint8* message, std::size_t size)
{
    namespace Command = ModuleWire::Command;
    const auto command = ModuleWire::commandOf (message, size);

    if (! command)
        return {};

    switch (*command)
    {
        case Command::identify:
            return "Identify: port " + juce::String (size > ModuleWire::firstValueIndex ? message[ModuleWire::firstValueIndex] : -1);

        case Command::beginLoader:
            receivingLoader = true;
            writingFlash = false;
            chunks = 0;
            return {};

        case Command::beginFlashWrite:
            receivingLoader = false;
            writingFlash = true;
            chunks = 0;
            writeStartWord = size >= ModuleWire::firstValueIndex + 4 ? ModuleWire::readWordAddress (message + ModuleWire::firstValueIndex) : 0;
            return "Write: begins at word " + hexWord (writeStartWord);

        case Command::flashCheck:
            return "Flash check";

        case Command::eraseSector:
            return "Erase: sector at word " + wordAddressAt (message, size);

        case Command::dataChunk:
            ++chunks;

            if (receivingLoader)
                return "Loader: chunk " + juce::String (chunks) + " (" + juce::String (chunks * (int) ModuleWire::chunkBytes) + " bytes)";

            if (writingFlash && chunks % chunksPerLine == 0)
                return "Write: chunk " + juce::String (chunks) + " at word "
                       + hexWord (writeStartWord + (juce::uint32) (chunks - 1) * ModuleDevice::chunkWords);

            return {};

        default:
            return {};
    }
}
