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
juce::File createTemporaryBeside (const juce::File& target, std::FILE*& stream, juce::String& reason)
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
        const auto created = ReplacingFilePlatform::createExclusive (temporary, target, stream, reason);

        if (created == ReplacingFilePlatform::Created::opened)
            return temporary;

        TemporaryFiles::remove (temporary);

        if (created == ReplacingFilePlatform::Created::failed)
            break;
    }

    return {};
}
} // namespace

ReplacingFile::ReplacingFile (const juce::File& targetToReplace, Links links)
    : target (links == Links::replaceWhatTheyLeadTo ? ReplacingFilePlatform::resolveLinks (targetToReplace) : targetToReplace)
{
    if (target == juce::File())
        return;

    // Only a regular file is ever replaced: a rename over a device (/dev/null, say) or a folder
    // would take its place. A file the user may not write stays refused, as opening it was.
    if (ReplacingFilePlatform::examine (target, openReason) == ReplacingFilePlatform::Target::refused)
        return;

    temporary = createTemporaryBeside (target, stream, openReason);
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

    if (folder.existsAsFile())
        return folder.getFullPathName() + " is a file, not a folder";

    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " does not exist";

    // The system's own reason, where it gave one: a read-only file system, a full disk, a folder
    // the user may not write.
    if (target.existsAsFile() && openReason.isNotEmpty())
        return path + " may not be written: " + openReason;

    if (openReason.isNotEmpty())
        return path + " could not be created: " + openReason;

    if (target.existsAsFile() && ! target.hasWriteAccess())
        return path + " may not be written";

    if (! folder.hasWriteAccess())
        return "the folder " + folder.getFullPathName() + " may not be written";

    return "no file could be made beside " + path;
}

juce::String ReplacingFile::describeFailure() const
{
    return failure.isNotEmpty() ? failure : describeOpenFailure();
}

void ReplacingFile::fail (const juce::String& whatFailed)
{
    failure = whatFailed;
    discard();
}

bool ReplacingFile::write (const void* data, size_t numBytes)
{
    auto* out = getStream();

    if (out == nullptr)
        return false;

    juce::String reason;

    if (ReplacingFilePlatform::writeAll (out, data, numBytes, reason))
        return true;

    failure = target.getFullPathName() + " could not be written: " + reason;
    return false;
}

std::FILE* ReplacingFile::getStream()
{
    if (stream == nullptr && temporary != juce::File())
    {
        juce::String reason;
        stream = ReplacingFilePlatform::openForUpdate (temporary, reason);

        if (stream == nullptr)
            failure = temporary.getFullPathName() + " could not be opened again to be written: " + reason;
    }

    return stream;
}

bool ReplacingFile::commit()
{
    if (failure.isNotEmpty())
    {
        discard();
        return false;
    }

    // A writer that wrote by the file's name has closed it; it is opened again to be synced.
    if (getStream() == nullptr)
    {
        if (failure.isEmpty())
            failure = describeOpenFailure();

        discard();
        return false;
    }

    const auto path = target.getFullPathName();
    juce::String reason;

    // A write to the stream that failed before left no reason behind; the flush that follows
    // often meets the same failure again and gives it.
    if (std::ferror (stream) != 0)
    {
        const bool flushed = ReplacingFilePlatform::flushToDisk (stream, reason);
        fail (path + " could not be written" + (flushed ? juce::String() : ": " + reason));
        return false;
    }

    if (! ReplacingFilePlatform::flushToDisk (stream, reason))
    {
        fail (path + " could not be written: " + reason);
        return false;
    }

    const bool closed = ReplacingFilePlatform::close (stream, reason);
    stream = nullptr;

    if (! closed)
    {
        fail (path + " could not be written: " + reason);
        return false;
    }

    if (! ReplacingFilePlatform::moveOver (temporary, target, reason))
    {
        fail (temporary.getFullPathName() + " could not be renamed to " + path + ": " + reason);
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
        juce::String reason;

        // What is left behind is said too: the user may want the space back.
        if (! ReplacingFilePlatform::remove (temporary, reason) && failure.isNotEmpty())
            failure << "; the temporary file " << temporary.getFullPathName() << " could not be removed: " << reason;

        TemporaryFiles::remove (temporary);
        temporary = juce::File();
    }
}

bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes, juce::String* failure)
{
    ReplacingFile file (target);

    const bool replaced = file.openedOk() && file.write (data, numBytes) && file.commit();

    if (! replaced && failure != nullptr)
        *failure = file.describeFailure();

    return replaced;
}
