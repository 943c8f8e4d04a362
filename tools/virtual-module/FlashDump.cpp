#include "FlashDump.h"

#include "VirtualModule.h"
#include "common/ReplacingFile.h"
#include "link/job/QueueProgramJob.h"

juce::MemoryBlock readImageAreaDump (const VirtualModule& module)
{
    const auto imageByteAddress = (juce::uint64) kImageFlashOffsetWords * 2;
    const auto erasedEnd = module.getErasedEnd();
    return module.readFlash (imageByteAddress, erasedEnd > imageByteAddress ? (std::size_t) (erasedEnd - imageByteAddress) : 0);
}

bool writeImageAreaDump (const VirtualModule& module, const juce::File& destination, juce::int64& bytesWritten,
                         juce::String& failure)
{
    const auto bytes = readImageAreaDump (module);
    bytesWritten = (juce::int64) bytes.getSize();

    // An older dump is replaced only once this one is complete; with nothing erased it becomes
    // an empty file, so that it is never taken for this run's.
    return replaceFileWithBytes (destination, bytes.getData(), bytes.getSize(), &failure);
}

bool writeImageAreaDump (const VirtualModule& module, const juce::File& destination, juce::int64& bytesWritten)
{
    juce::String failure;
    return writeImageAreaDump (module, destination, bytesWritten, failure);
}
