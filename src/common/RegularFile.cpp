#include "RegularFile.h"

#include "ReplacingFilePlatform.h"

namespace RegularFile
{
bool readWhole (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    auto stream = openForReading (file);

    if (stream == nullptr || stream->getTotalLength() > maxBytes)
        return false;

    destination.reset();

    // The size may change while the file is read; never take more than the limit allows. JUCE 7.0.5's
    // readIntoMemoryBlock reads until a read gives nothing, and each read of ours comes whole.
    const auto got = stream->readIntoMemoryBlock (destination, (juce::pointer_sized_int) (maxBytes + 1));
    return (juce::int64) got <= maxBytes;
}

namespace
{
// Where a write by this name lands: through every link, also one that leads to a file not made
// yet, into the folder that the folders' links lead to.
juce::File whereWritesLand (juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();

    return ReplacingFilePlatform::resolveLinks (file.getParentDirectory()).getChildFile (file.getFileName());
}
} // namespace

bool wouldWriteTheSameFile (const juce::File& first, const juce::File& second)
{
    return isSameFile (first, second) || whereWritesLand (first) == whereWritesLand (second);
}
} // namespace RegularFile
