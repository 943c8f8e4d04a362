#include "ReplacingFile.h"

#include "ReplacingFilePlatform.h"

namespace
{
// A fresh name beside the target that no other file holds yet; hidden where a leading dot hides a
// file, so that a folder listing made meanwhile does not show it as one of the user's files.
// Empty when none could be made.
juce::File createTemporaryBeside (const juce::File& target, std::FILE*& stream)
{
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = target.getSiblingFile ("." + target.getFileName() + "."
                                                      + juce::String::toHexString (random.nextInt64()) + ".tmp");
        const auto created = ReplacingFilePlatform::createExclusive (temporary, target, stream);

        if (created == ReplacingFilePlatform::Created::opened)
            return temporary;

        if (created == ReplacingFilePlatform::Created::failed)
            break;
    }

    return {};
}
} // namespace

ReplacingFile::ReplacingFile (const juce::File& targetToReplace)
    : target (ReplacingFilePlatform::resolveLinks (targetToReplace))
{
    if (target == juce::File())
        return;

    // Only a regular file is ever replaced: a rename over a device (/dev/null, say) or a folder
    // would take its place. A file the user may not write stays refused, as opening it was.
    if (ReplacingFilePlatform::examine (target) == ReplacingFilePlatform::Target::refused)
        return;

    temporary = createTemporaryBeside (target, stream);
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

std::FILE* ReplacingFile::getStream()
{
    if (stream == nullptr && temporary != juce::File())
        stream = ReplacingFilePlatform::openForUpdate (temporary);

    return stream;
}

bool ReplacingFile::commit()
{
    // A writer that wrote by the file's name has closed it; it is opened again to be synced.
    if (getStream() == nullptr)
    {
        discard();
        return false;
    }

    const bool written = std::ferror (stream) == 0 && ReplacingFilePlatform::flushToDisk (stream);
    const bool closed = std::fclose (stream) == 0;
    stream = nullptr;

    if (! written || ! closed || ! ReplacingFilePlatform::moveOver (temporary, target))
    {
        discard();
        return false;
    }

    temporary = juce::File();
    return true;
}

void ReplacingFile::discard()
{
    if (stream != nullptr)
    {
        std::fclose (stream);
        stream = nullptr;
    }

    if (temporary != juce::File())
    {
        temporary.deleteFile();
        temporary = juce::File();
    }
}

bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes)
{
    ReplacingFile file (target);

    if (! file.openedOk())
        return false;

    if (numBytes > 0 && std::fwrite (data, 1, numBytes, file.getStream()) != numBytes)
        return false;

    return file.commit();
}
