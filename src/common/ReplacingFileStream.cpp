#include "ReplacingFileStream.h"

ReplacingFileStream::ReplacingFileStream (std::shared_ptr<ReplacingFile> fileToWrite)
    : file (std::move (fileToWrite))
{
}

void ReplacingFileStream::flush()
{
    // What the buffer still holds reaches the disk on commit, which says why when it cannot.
    if (auto* stream = file->getStream())
        std::fflush (stream);
}

bool ReplacingFileStream::write (const void* data, size_t numBytes)
{
    if (! file->write (data, numBytes))
        return false;

    position += (juce::int64) numBytes;
    return true;
}
