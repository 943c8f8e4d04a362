#include "Communication.h"

#include "LinkStatus.h"

// Messages to the module. Every one is assembled in the message buffer and queued on the
// module's output, whose sender thread sends them in order; a block goes as a begin message and
// then one chunk per acknowledgement.

bool communication::sendToModule (std::size_t length)
{
    jassert (length > 0);

    if (moduleOutput == nullptr)
    {
        failStep (LinkStatus::noOutputPort);
        return false;
    }

    moduleOutput->queue (juce::MidiMessage (messageBuffer.data(), (int) length));
    return true;
}

bool communication::sendBlock (const juce::uint8* data, juce::int64 byteAddress, int length, bool toFlash)
{
    if (moduleOutput == nullptr)
    {
        failStep (LinkStatus::noOutputPort);
        return false;
    }

    const auto beginLength = toFlash
        ? SysEx::writeBeginFlashWrite (messageBuffer.data(), messageBuffer.size(),
                                       SysEx::wordAddressOfByte ((juce::uint32) byteAddress))
        : SysEx::writeBeginLoader (messageBuffer.data(), messageBuffer.size());

    sendToModule (beginLength);

    // The first chunk follows the begin message at once; the module does not answer the latter.
    block.start (data, length);
    return sendNextChunk();
}

bool communication::sendNextChunk()
{
    const auto length = SysEx::writeDataChunk (messageBuffer.data(), messageBuffer.size(), block.getChunk());

    if (! sendToModule (length))
        return false;

    startReplyWatch();
    return true;
}
