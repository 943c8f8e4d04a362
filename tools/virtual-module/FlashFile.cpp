#include "FlashFile.h"

#include "common/RegularFile.h"
#include "common/ReplacingFile.h"

#include <array>
#include <cstring>
#include <vector>

// The file: the 16 bytes of its mark, then one record per change:
//   'E', byte address (8 bytes, little-endian), byte count (4 bytes), check: an erase;
//   'W', byte address, byte count, check, the bytes programmed, their check: a write.
// Each check is the CRC-32 of what comes before it in the record, little-endian, so that a byte
// changed anywhere (a count that would take the next changes for this one's bytes, an address, a
// byte programmed) is found where it is, and a record that ends early can only be the file's
// last, cut short when the module was stopped. Files of the first kind, with the other mark, had
// no checks; they are still read, and written again with them.

namespace
{
constexpr char kMagic[] = "TORVESK FLASH 2\n";
constexpr char kUncheckedMagic[] = "TORVESK FLASH 1\n";
constexpr std::size_t kMagicSize = sizeof (kMagic) - 1;
constexpr std::size_t kFieldsSize = 1 + 8 + 4;
constexpr std::size_t kCheckSize = 4;
constexpr std::size_t kRecordHeaderSize = kFieldsSize + kCheckSize;
constexpr char kErase = 'E';
constexpr char kWrite = 'W';

static_assert (sizeof (kUncheckedMagic) - 1 == kMagicSize);

constexpr std::array<juce::uint32, 256> makeCrcTable()
{
    std::array<juce::uint32, 256> table {};

    for (juce::uint32 i = 0; i < 256; ++i)
    {
        auto value = i;

        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;

        table[i] = value;
    }

    return table;
}

constexpr auto crcTable = makeCrcTable();

// CRC-32 as zlib computes it.
juce::uint32 crc32 (const juce::uint8* data, std::size_t size)
{
    juce::uint32 crc = 0xFFFFFFFFu;

    for (std::size_t i = 0; i < size; ++i)
        crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);

    return crc ^ 0xFFFFFFFFu;
}

void appendLittleEndian (std::vector<juce::uint8>& bytes, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back ((juce::uint8) (value >> (8 * i)));
}

juce::uint64 readLittleEndian (const juce::uint8* bytes, int numBytes)
{
    juce::uint64 value = 0;

    for (int i = 0; i < numBytes; ++i)
        value |= (juce::uint64) bytes[i] << (8 * i);

    return value;
}

// One change as the file holds it, checks included.
std::vector<juce::uint8> record (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
{
    std::vector<juce::uint8> bytes;
    bytes.reserve (kRecordHeaderSize + (data != nullptr ? numBytes + kCheckSize : 0));
    bytes.push_back ((juce::uint8) (kind == SparseFlash::ChangeKind::erase ? kErase : kWrite));
    appendLittleEndian (bytes, byteAddress, 8);
    appendLittleEndian (bytes, (juce::uint64) numBytes, 4);
    appendLittleEndian (bytes, crc32 (bytes.data(), bytes.size()), 4);

    if (data != nullptr)
    {
        bytes.insert (bytes.end(), data, data + numBytes);
        appendLittleEndian (bytes, crc32 (data, numBytes), 4);
    }

    return bytes;
}

struct Loaded
{
    juce::String problem;
    bool lastChangeCutShort = false;
};

// Replays the file's changes onto the flash.
Loaded replay (const juce::File& file, SparseFlash& flash)
{
    Loaded loaded;

    // Through RegularFile, whose reads go on until they have their bytes: JUCE's FileInputStream
    // reads once, and on a share that hands out fewer bytes the file's mark would look wrong and a
    // whole change cut short.
    const auto opened = RegularFile::openForReading (file);

    if (opened == nullptr)
    {
        loaded.problem = "cannot read " + file.getFullPathName() + (RegularFile::exists (file) ? "" : " (not a regular file)");
        return loaded;
    }

    auto& in = *opened;
    const auto size = (juce::uint64) in.getTotalLength();

    if (size == 0)
        return loaded;

    std::array<char, kMagicSize> magic {};

    if (size < kMagicSize || in.read (magic.data(), (int) kMagicSize) != (int) kMagicSize)
    {
        loaded.problem = file.getFullPathName() + " is not a flash file of the software module";
        return loaded;
    }

    const auto checked = std::memcmp (magic.data(), kMagic, kMagicSize) == 0;

    if (! checked && std::memcmp (magic.data(), kUncheckedMagic, kMagicSize) != 0)
    {
        loaded.problem = file.getFullPathName() + " is not a flash file of the software module";
        return loaded;
    }

    const auto headerSize = checked ? kRecordHeaderSize : kFieldsSize;
    const auto dataCheckSize = checked ? kCheckSize : 0;
    std::vector<juce::uint8> data;

    for (;;)
    {
        const auto recordStart = (juce::uint64) in.getPosition();
        const auto left = size - recordStart;
        const auto damaged = [&]
        {
            loaded.problem = file.getFullPathName() + " is damaged at byte " + juce::String ((juce::int64) recordStart);
            return loaded;
        };

        if (left == 0)
            break;

        // The file ends inside this change: the module was stopped while it wrote it.
        if (left < headerSize)
        {
            loaded.lastChangeCutShort = true;
            break;
        }

        std::array<juce::uint8, kRecordHeaderSize> header {};

        if (in.read (header.data(), (int) headerSize) != (int) headerSize)
        {
            loaded.problem = "cannot read " + file.getFullPathName();
            return loaded;
        }

        if (checked && readLittleEndian (header.data() + kFieldsSize, 4) != crc32 (header.data(), kFieldsSize))
            return damaged();

        const auto kind = (char) header[0];
        const auto byteAddress = readLittleEndian (header.data() + 1, 8);
        const auto numBytes = readLittleEndian (header.data() + 9, 4);

        if ((kind != kErase && kind != kWrite) || ! SparseFlash::contains (byteAddress, numBytes))
            return damaged();

        if (kind == kErase)
        {
            flash.erase (byteAddress, numBytes);
            continue;
        }

        // Its check says that the count is the one the module wrote: bytes missing after it are
        // the end of the file, cut short.
        if (numBytes + dataCheckSize > left - headerSize)
        {
            loaded.lastChangeCutShort = true;
            break;
        }

        data.resize ((std::size_t) (numBytes + dataCheckSize));

        if (in.read (data.data(), (int) data.size()) != (int) data.size())
        {
            loaded.problem = "cannot read " + file.getFullPathName();
            return loaded;
        }

        if (checked && readLittleEndian (data.data() + numBytes, 4) != crc32 (data.data(), (std::size_t) numBytes))
            return damaged();

        flash.write (byteAddress, data.data(), (std::size_t) numBytes);
    }

    return loaded;
}

// The flash as it is now, in as few changes as its pages allow.
juce::String rewrite (const juce::File& file, const SparseFlash& flash)
{
    ReplacingFile replacing (file);
    auto* stream = replacing.getStream();

    if (stream == nullptr)
        return replacing.describeOpenFailure();

    bool ok = std::fwrite (kMagic, 1, kMagicSize, stream) == kMagicSize;

    flash.forEachChangeFromStart ([&] (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
    {
        const auto bytes = record (kind, byteAddress, data, numBytes);
        ok = ok && std::fwrite (bytes.data(), 1, bytes.size(), stream) == bytes.size();
    });

    if (! ok || ! replacing.commit())
        return "cannot write " + file.getFullPathName();

    return {};
}

juce::String heldElsewhere (const juce::File& file)
{
    return file.getFullPathName() + " is held by another software module, which keeps its flash there";
}

// Holds the file that the name leads to now. One that another program put in its place between
// the opening and the hold is held in turn; one that another module holds is refused.
std::unique_ptr<FlashFileLock> hold (const juce::File& file, juce::String& problem)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        auto outcome = FlashFileLock::Outcome::failed;
        auto lock = FlashFileLock::take (file, outcome);

        if (outcome == FlashFileLock::Outcome::heldElsewhere)
        {
            problem = heldElsewhere (file);
            return nullptr;
        }

        if (lock == nullptr)
        {
            problem = "cannot hold " + file.getFullPathName() + " for this module";
            return nullptr;
        }

        if (lock->stillHolds (file))
            return lock;
    }

    problem = file.getFullPathName() + " is being replaced by another program";
    return nullptr;
}
} // namespace

FlashFile::Opened FlashFile::open (const juce::File& file, SparseFlash& flash)
{
    Opened opened;
    const auto existed = file.existsAsFile() && file.getSize() > 0;

    if (file.isDirectory())
    {
        opened.problem = file.getFullPathName() + " is a folder";
        return opened;
    }

    // Held before it is read, so that what is read is not another module's flash still changing.
    // A file that cannot be held (not there, not a regular file) is left to the checks below.
    std::unique_ptr<FlashFileLock> lock;

    if (RegularFile::exists (file))
    {
        juce::String problem;
        lock = hold (file, problem);

        if (lock == nullptr && problem.startsWith (heldElsewhere (file)))
        {
            opened.problem = problem;
            return opened;
        }
    }

    if (existed)
    {
        // Taken whole or not at all: the changes go to a flash of their own first.
        SparseFlash loadedFlash;
        const auto loaded = replay (file, loadedFlash);

        if (loaded.problem.isNotEmpty())
        {
            opened.problem = loaded.problem;
            return opened;
        }

        juce::uint64 erased = 0, programmed = 0;

        loadedFlash.forEachChangeFromStart ([&] (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
        {
            if (kind == SparseFlash::ChangeKind::erase)
            {
                flash.erase (byteAddress, numBytes);
                erased += numBytes;
            }
            else
            {
                flash.write (byteAddress, data, numBytes);
                programmed += numBytes;
            }
        });

        opened.summary = juce::String ((juce::int64) erased) + " bytes erased before, " + juce::String ((juce::int64) programmed) + " of them programmed since";

        if (loaded.lastChangeCutShort)
            opened.summary << "; the last change, cut short when the module was stopped, is dropped";
    }
    else
    {
        opened.summary = "new";
    }

    if (! FlashFileLock::survivesReplacement())
        lock.reset();

    if (const auto problem = rewrite (file, flash); problem.isNotEmpty())
    {
        opened.problem = problem;
        return opened;
    }

    // The file written again is a new one under the name: that is the one to hold from now on.
    juce::String problem;
    auto newLock = hold (file, problem);

    if (newLock == nullptr)
    {
        opened.problem = problem;
        return opened;
    }

    lock = std::move (newLock);

    // A FileOutputStream goes on at the file's end. Without a buffer of its own, each write goes
    // to the system at once and says whether all of it went.
    auto out = std::make_unique<juce::FileOutputStream> (file, 0);

    if (out->failedToOpen())
    {
        opened.problem = "cannot write " + file.getFullPathName() + " (" + out->getStatus().getErrorMessage() + ")";
        return opened;
    }

    opened.file.reset (new FlashFile (file, std::move (lock), std::move (out)));
    auto* keeper = opened.file.get();
    flash.keepChangesWith ([keeper] (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
    {
        return keeper->keep (kind, byteAddress, data, numBytes);
    });

    return opened;
}

FlashFile::FlashFile (juce::File fileToUse, std::unique_ptr<FlashFileLock> lockToUse, std::unique_ptr<juce::FileOutputStream> outToUse)
    : file (std::move (fileToUse)), lock (std::move (lockToUse)), out (std::move (outToUse))
{
}

FlashFile::~FlashFile() = default;

juce::String FlashFile::keep (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
{
    if (broken.isNotEmpty())
        return broken;

    const auto bytes = record (kind, byteAddress, data, numBytes);
    const auto keptEnd = out->getPosition();
    bool ok = out->write (bytes.data(), bytes.size());

    // Handed to the system and to the disk at once: a process killed after this loses nothing of
    // the change, and a disk that cannot take it says so now.
    if (ok)
        out->flush();

    if (ok && ! out->getStatus().failed())
        return {};

    failed = true;
    const auto why = out->getStatus().failed() ? " (" + out->getStatus().getErrorMessage() + ")" : juce::String (" (the disk took only part of it)");
    const auto problem = "cannot write " + file.getFullPathName() + why;

    if (const auto dropping = dropPartOfAChange (keptEnd); dropping.isNotEmpty())
    {
        broken = problem + "; " + dropping;
        return broken;
    }

    return problem;
}

// Whatever of the failed change reached the file is cut off again, so that the next change
// follows the last one kept and the file stays readable whole. A fresh stream: JUCE's keeps the
// first error it met for good.
juce::String FlashFile::dropPartOfAChange (juce::int64 keptEnd)
{
    out.reset();
    auto fresh = std::make_unique<juce::FileOutputStream> (file, 0);

    if (fresh->failedToOpen() || ! fresh->setPosition (keptEnd) || fresh->truncate().failed())
        return "its end could not be set back to the last change kept, and nothing more is kept in it";

    out = std::move (fresh);
    return {};
}
