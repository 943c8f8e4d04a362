#include "ReplacingFile.h"

#include "RegularFile.h"
#include "ReplacingFilePlatform.h"
#include "TemporaryFiles.h"

namespace
{
// A name may take 255 bytes; the temporary one adds a dot, 16 hex digits and ".tmp" to the target's.
constexpr int longestFileName = 255;
constexpr int temporaryNameExtraBytes = 1 + 1 + 16 + 4;

// The target's name, cut (at a whole character) so that the temporary name still fits.
juce::String temporaryNameBase (const juce::File& target)
{
    auto name = target.getFileName();

    while (name.getNumBytesAsUTF8() + temporaryNameExtraBytes > longestFileName)
        name = name.dropLastCharacters (1);

    return name;
}

// Our temporary files beside this target that a program ended without its cleanup (a crash, a
// SIGKILL) left behind: the name's shape is ours, and a minute is longer than any write takes
// before it is renamed into place. Another program's files are never touched.
void removeStaleTemporaries (const juce::File& target, const juce::String& base)
{
    const auto now = juce::Time::getCurrentTime();

    for (const auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false))
    {
        const auto name = file.getFileName();
        const auto prefix = "." + base + ".";

        if (! name.startsWith (prefix) || ! name.endsWith (".tmp"))
            continue;

        const auto middle = name.substring (prefix.length(), name.length() - 4);

        if (middle.length() != 16 || ! middle.containsOnly ("0123456789abcdef"))
            continue;

        if (now - file.getLastModificationTime() > juce::RelativeTime::minutes (1))
            file.deleteFile();
    }
}

// A fresh name beside the target that no other file holds yet; hidden where a leading dot hides a
// file, so that a folder listing made meanwhile does not show it as one of the user's files.
// Empty when none could be made.
juce::File createTemporaryBeside (const juce::File& target, std::FILE*& stream)
{
    juce::Random random;
    const auto base = temporaryNameBase (target);
    removeStaleTemporaries (target, base);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = target.getSiblingFile ("." + base + "."
                                                      + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16) + ".tmp");
        // Listed before it exists: a signal that comes the moment after it is made must find it.
        // Unlinking a name not made yet does no harm, and a random name of our shape that another
        // file already holds is as good as never met.
        TemporaryFiles::add (temporary);
        const auto created = ReplacingFilePlatform::createExclusive (temporary, target, stream);

        if (created == ReplacingFilePlatform::Created::opened)
            return temporary;

        TemporaryFiles::remove (temporary);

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

juce::String ReplacingFile::describeOpenFailure() const
{
    if (openedOk())
        return {};

    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    if (target == juce::File())
        return "no file was named";

    if (target.isDirectory())
        return path + " is a folder";

    if (target.exists() && ! RegularFile::exists (target))
        return path + " is not a regular file but a device, a pipe or the like";

    if (target.existsAsFile() && ! target.hasWriteAccess())
        return path + " may not be written";

    if (folder.existsAsFile())
        return folder.getFullPathName() + " is a file, not a folder";

    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " does not exist";

    if (! folder.hasWriteAccess())
        return "the folder " + folder.getFullPathName() + " may not be written";

    return "no file could be made beside " + path;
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

    TemporaryFiles::remove (temporary);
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
        TemporaryFiles::remove (temporary);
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
