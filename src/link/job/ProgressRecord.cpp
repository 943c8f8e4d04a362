#include "ProgressRecord.h"

#include "RecordSlot.h"

#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "image/WorkingFolder.h"
#include "link/protocol/SysExProtocol.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kFormat = "torvesk-progress-1";
constexpr juce::int64 kChunkBytes = (juce::int64) SysEx::kChunkSize;

// A record is a few hundred bytes; anything much larger is not one.
constexpr juce::int64 kLongestRecord = 64 * 1024;

// What a job writes over a record it made void where the record cannot be removed.
constexpr const char* kVoidKey = "void";

bool isWholeNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

// The map as runs of equal sectors, [size in bytes, count], as the loader describes it.
juce::var sectorRuns (const std::vector<FlashSector>& sectors)
{
    juce::Array<juce::var> runs;

    for (std::size_t i = 0; i < sectors.size();)
    {
        auto end = i;

        while (end < sectors.size() && sectors[end].size == sectors[i].size)
            ++end;

        runs.add (juce::Array<juce::var> { juce::var (sectors[i].size), juce::var ((int) (end - i)) });
        i = end;
    }

    return runs;
}

std::optional<std::vector<FlashSector>> sectorsFromRuns (const juce::var& runs)
{
    if (! runs.isArray() || runs.size() == 0)
        return std::nullopt;

    std::vector<FlashSector> sectors;
    juce::int64 start = 0;

    for (const auto& run : *runs.getArray())
    {
        if (! run.isArray() || run.size() != 2 || ! isWholeNumber (run[0]) || ! isWholeNumber (run[1]))
            return std::nullopt;

        const auto size = (juce::int64) run[0];
        const auto count = (juce::int64) run[1];

        // The loader's map holds 16-bit sizes in KiB and 16-bit counts.
        if (size <= 0 || size > 0xFFFF * 1024 || count <= 0 || count > 0xFFFF || sectors.size() + (std::size_t) count > 0x100000)
            return std::nullopt;

        for (juce::int64 i = 0; i < count; ++i)
        {
            sectors.push_back ({ start, size });
            start += size;
        }
    }

    return sectors;
}

// The first key that the top level of a JSON object gives twice; JUCE's parser keeps the last
// one silently, so an edited record could say one thing to a reader and another to us.
juce::String keyGivenTwice (const juce::String& text)
{
    juce::StringArray keys;
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        else if (c == '"')
        {
            juce::String literal;

            while (! p.isEmpty() && *p != '"')
            {
                if (*p == '\\')
                    literal << p.getAndAdvance();

                if (! p.isEmpty())
                    literal << p.getAndAdvance();
            }

            if (! p.isEmpty())
                ++p;

            auto after = p;

            while (! after.isEmpty() && after.isWhitespace())
                ++after;

            if (depth == 1 && *after == ':')
            {
                if (keys.contains (literal))
                    return literal;

                keys.add (literal);
            }
        }
    }

    return {};
}

// Every field present, of its kind and within its range; otherwise why not.
juce::String readFields (const juce::var& json, ProgressRecord& record)
{
    if (json.getProperty ("format", {}) != juce::var (kFormat))
        return "it is not a progress record of this program";

    if (json.hasProperty (kVoidKey))
        return "a later job made it void";

    const auto size = json.getProperty ("imageSize", {});
    const auto hash = json.getProperty ("imageSha256", {}).toString();
    const auto port = json.getProperty ("portName", {});
    const auto offset = json.getProperty ("flashOffset", {});
    const auto erased = json.getProperty ("sectorsErased", {});
    const auto chunks = json.getProperty ("chunksAcknowledged", {});

    if (! isWholeNumber (size) || (juce::int64) size <= 0)
        return "its image size is missing or not a size";

    if (hash.length() != 64 || ! hash.containsOnly ("0123456789abcdef"))
        return "its image hash is missing or not a SHA-256";

    if (! port.isString() || port.toString().isEmpty())
        return "its module name is missing";

    if (! isWholeNumber (offset) || (juce::int64) offset < 0)
        return "its flash offset is missing or not an offset";

    const auto sectors = sectorsFromRuns (json.getProperty ("sectorMap", {}));

    if (! sectors.has_value())
        return "its sector map is missing or not a map";

    const auto chunksOfTheImage = ((juce::int64) size + kChunkBytes - 1) / kChunkBytes;

    if (! isWholeNumber (erased) || (int) erased < 0 || (juce::int64) erased > (juce::int64) sectors->size())
        return "its count of erased sectors is missing or out of range";

    if (! isWholeNumber (chunks) || (juce::int64) chunks < 0 || (juce::int64) chunks > chunksOfTheImage)
        return "its count of acknowledged chunks is missing or out of range";

    // Written by every save; a record of an earlier version of this program has none, and its
    // file's time stands in.
    if (json.hasProperty ("savedAt"))
    {
        const auto text = json.getProperty ("savedAt", {});
        const auto time = juce::Time::fromISO8601 (text.toString());

        if (! text.isString() || time.toMilliseconds() <= 0)
            return "its time is not a time";

        record.savedAt = time;
    }

    record.imageSize = (juce::int64) size;
    record.imageSha256 = hash;
    record.portName = port.toString();
    record.flashOffset = (juce::int64) offset;
    record.sectorMap = *sectors;
    record.sectorsErased = (int) erased;
    record.chunksAcknowledged = (int) chunks;
    return {};
}
} // namespace

bool ProgressRecord::isOfTheSameJobAs (const ProgressRecord& other) const
{
    const auto sameSectors = std::equal (sectorMap.begin(), sectorMap.end(), other.sectorMap.begin(), other.sectorMap.end(),
                                         [] (const FlashSector& a, const FlashSector& b) { return a.start == b.start && a.size == b.size; });

    return imageSize == other.imageSize && imageSha256 == other.imageSha256 && portName == other.portName
           && flashOffset == other.flashOffset && sameSectors;
}

juce::var ProgressRecord::toJson() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", kFormat);
    object->setProperty ("imageSize", imageSize);
    object->setProperty ("imageSha256", imageSha256);
    object->setProperty ("portName", portName);
    object->setProperty ("flashOffset", flashOffset);
    object->setProperty ("sectorMap", sectorRuns (sectorMap));
    object->setProperty ("sectorsErased", sectorsErased);
    object->setProperty ("chunksAcknowledged", chunksAcknowledged);
    object->setProperty ("savedAt", savedAt.toISO8601 (true));
    return juce::var (object);
}

juce::String ProgressRecord::whyTheCountsDoNotFit (juce::int64 writeLength) const
{
    const auto first = findSectorStartingAt (sectorMap, flashOffset);

    if (first < 0)
        return "its flash offset is not the start of a sector of its map";

    const auto wholeOfWrite = wholeSectorsWithin (*this, writeLength);

    if (wholeOfWrite.bytes < writeLength && (std::size_t) (first + wholeOfWrite.sectors) >= sectorMap.size())
        return "its image does not fit its map";

    const auto sectorsOfWrite = sectorsOfTheWrite (*this, writeLength);

    if (sectorsErased > sectorsOfWrite)
        return "it counts " + juce::String (sectorsErased) + " erased sectors, and its image covers "
               + juce::String (sectorsOfWrite);

    // The job writes the count down only when the acknowledged chunks complete another sector:
    // the chunks that first reach the end of a whole sector.
    const auto acknowledged = juce::jmin ((juce::int64) chunksAcknowledged * kChunkBytes, imageSize);
    const auto whole = wholeSectorsWithin (*this, acknowledged);

    if ((juce::int64) chunksAcknowledged != (whole.bytes + kChunkBytes - 1) / kChunkBytes)
        return "its " + juce::String (chunksAcknowledged) + " acknowledged chunks do not end a whole sector";

    if (whole.sectors > sectorsErased)
        return "it counts chunks acknowledged in " + juce::String (whole.sectors) + " sectors and only "
               + juce::String (sectorsErased) + " sectors erased";

    return {};
}

juce::File progressRecordFileIn (const juce::String& workingFolderPath)
{
    const auto image = WorkingFolder::imageFileIn (workingFolderPath);
    return image == juce::File() ? juce::File() : image.withFileExtension ("progress");
}

namespace
{
// The JSON of the record file at this place; otherwise what is there instead, in a phrase ("a
// FIFO", "unreadable: Permission denied", "not JSON"). Nothing there gives neither.
juce::String readRecordJson (const juce::File& file, juce::String& text, juce::var& json)
{
    const auto content = RecordSlot::lookAt (file);

    if (content == RecordSlot::Content::nothing)
        return {};

    if (content != RecordSlot::Content::regularFile)
        return RecordSlot::describe (content);

    if (const auto why = RecordSlot::whyUnreadable (file); why.isNotEmpty())
        return "unreadable: " + why;

    juce::MemoryBlock bytes;

    if (! RegularFile::readWhole (file, kLongestRecord, bytes))
        return "unreadable or too long";

    text = bytes.toString();

    if (juce::JSON::parse (text, json).failed() || ! json.isObject())
        return "not JSON";

    return {};
}

// What is at the record's place when it is not one of this program's records; empty when it is
// one (void or not, its counts right or wrong) or when nothing is there. `ours` tells the two apart.
juce::String whyNotOurs (const juce::File& file, bool& ours)
{
    juce::String text;
    juce::var json;
    const auto problem = readRecordJson (file, text, json);
    ours = problem.isEmpty() && json.getProperty ("format", {}) == juce::var (kFormat);

    if (problem.isEmpty() && json.isObject() && ! ours)
        return "not a progress record of this program";

    return problem;
}

// Empty when written; else why not, with the path and the system's reason.
juce::String writeRecord (const juce::var& json, const juce::File& file)
{
    // The slot was looked at without following links; a link put there since is replaced by the
    // record, never written through.
    ReplacingFile replacing (file, ReplacingFile::Links::replaceTheNameItself);
    const auto text = juce::JSON::toString (json, true) + "\n";
    const auto bytes = text.toRawUTF8();

    if (replacing.openedOk() && replacing.write (bytes, std::strlen (bytes)) && replacing.commit())
        return {};

    return replacing.describeFailure();
}

// Overwrites the record in place, without a new file: a folder that takes no new name (read-only,
// or full) may still let its files be written. The void record is padded with blanks to the old
// length, so no byte of the old one is left to read.
bool overwriteWithVoidRecord (const juce::File& file)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", kFormat);
    object->setProperty (kVoidKey, true);
    auto text = juce::JSON::toString (juce::var (object), true);
    const auto oldLength = (int) file.getSize();

    if (oldLength > text.getNumBytesAsUTF8())
        text = text.paddedRight (' ', oldLength);

    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! out.setPosition (0) || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

bool saveProgressRecord (const ProgressRecord& record, const juce::File& file, juce::String* problem)
{
    const auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;

        return false;
    };

    if (file == juce::File())
        return refuse ("there is no working folder");

    bool ours = false;

    if (const auto why = whyNotOurs (file, ours); why.isNotEmpty())
        return refuse (file.getFullPathName() + " is " + why + "; it is left as it is");

    auto stamped = record;
    stamped.savedAt = juce::Time::getCurrentTime();

    if (const auto failure = writeRecord (stamped.toJson(), file); failure.isNotEmpty())
        return refuse (failure);

    return true;
}

juce::String makeProgressRecordVoid (const juce::File& file, const ProgressRecord* replacement)
{
    bool ours = false;

    // What is not one of our records is trusted by no job: there is nothing to void.
    if (whyNotOurs (file, ours); ! ours)
        return {};

    if (replacement != nullptr && saveProgressRecord (*replacement, file))
        return {};

    const auto whyNotRemoved = RecordSlot::removeFile (file);

    if (whyNotRemoved.isEmpty() || overwriteWithVoidRecord (file))
        return {};

    return "the progress record " + file.getFullPathName() + " of an earlier job cannot be removed (" + whyNotRemoved
           + ") nor overwritten";
}

LoadedProgressRecord loadProgressRecord (const juce::File& file)
{
    juce::String text;
    juce::var json;

    if (const auto problem = readRecordJson (file, text, json); problem.isNotEmpty())
        return { std::nullopt, "it is " + problem };

    if (! json.isObject())
        return {};

    if (const auto twice = keyGivenTwice (text); twice.isNotEmpty())
        return { std::nullopt, "it gives the key " + twice.quoted() + " twice" };

    ProgressRecord record;
    record.savedAt = file.getLastModificationTime();

    if (const auto problem = readFields (json, record); problem.isNotEmpty())
        return { std::nullopt, problem };

    return { record, {} };
}

juce::String sha256Of (const juce::File& image)
{
    // Read in blocks, not whole: the job holds the image in memory already. JUCE's SHA256 of a file
    // takes a short read for the end and would hash only what a share handed out first; through
    // RegularFile every block comes whole.
    const auto in = RegularFile::openForReading (image);
    return in != nullptr ? juce::SHA256 (*in).toHexString() : juce::String();
}

juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString();
}

WrittenBefore wholeSectorsWithin (const ProgressRecord& record, juce::int64 bytes)
{
    const auto first = findSectorStartingAt (record.sectorMap, record.flashOffset);
    WrittenBefore whole;

    for (auto i = (std::size_t) juce::jmax (0, first); first >= 0 && i < record.sectorMap.size(); ++i)
    {
        const auto sectorEnd = whole.bytes + record.sectorMap[i].size;

        if (sectorEnd > bytes)
            break;

        whole.bytes = sectorEnd;
        ++whole.sectors;
    }

    return whole;
}

WrittenBefore confirmedPartOfTheWrite (const ProgressRecord& record, juce::int64 writeLength)
{
    // The write's last sector ends at or past writeLength: stopping one byte short leaves it out.
    const auto acknowledged = (juce::int64) record.chunksAcknowledged * (juce::int64) SysEx::kChunkSize;
    return wholeSectorsWithin (record, std::min (acknowledged, writeLength - 1));
}

int sectorsOfTheWrite (const ProgressRecord& record, juce::int64 writeLength)
{
    // Every sector the write touches: the whole ones within it, and the one its end falls into.
    const auto whole = wholeSectorsWithin (record, writeLength);
    return whole.sectors + (whole.bytes < writeLength ? 1 : 0);
}
