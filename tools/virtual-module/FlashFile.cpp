#include "FlashFile.h"

#include "common/RegularFile.h"
#include "common/ReplacingFile.h"

#include <array>
#include <cstring>
#include <vector>

// The file: the 16 bytes of kMagic, then one record per change:
//   'E', byte address (8 bytes, little-endian), byte count (4 bytes): an erase;
//   'W', byte address, byte count, then the bytes programmed: a write.

namespace
{
constexpr char kMagic[] = "TORVESK FLASH 1\n";
constexpr std::size_t kMagicSize = sizeof (kMagic) - 1;
constexpr std::size_t kRecordHeaderSize = 1 + 8 + 4;
constexpr char kErase = 'E';
constexpr char kWrite = 'W';

std::array<juce::uint8, kRecordHeaderSize> recordHeader (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, std::size_t numBytes)
{
    std::array<juce::uint8, kRecordHeaderSize> header {};
    header[0] = (juce::uint8) (kind == SparseFlash::ChangeKind::erase ? kErase : kWrite);

    for (int i = 0; i < 8; ++i)
        header[(std::size_t) (1 + i)] = (juce::uint8) (byteAddress >> (8 * i));

    for (int i = 0; i < 4; ++i)
        header[(std::size_t) (9 + i)] = (juce::uint8) ((juce::uint64) numBytes >> (8 * i));

    return header;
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

    if (size < kMagicSize || in.read (magic.data(), (int) kMagicSize) != (int) kMagicSize
        || std::memcmp (magic.data(), kMagic, kMagicSize) != 0)
    {
        loaded.problem = file.getFullPathName() + " is not a flash file of the software module";
        return loaded;
    }

    std::vector<juce::uint8> data;

    while (! in.isExhausted())
    {
        const auto recordStart = (juce::uint64) in.getPosition();
        std::array<juce::uint8, kRecordHeaderSize> header {};

        if (in.read (header.data(), (int) kRecordHeaderSize) != (int) kRecordHeaderSize)
        {
            loaded.lastChangeCutShort = true;
            break;
        }

        juce::uint64 byteAddress = 0;
        juce::uint64 numBytes = 0;

        for (int i = 0; i < 8; ++i)
            byteAddress |= (juce::uint64) header[(std::size_t) (1 + i)] << (8 * i);

        for (int i = 0; i < 4; ++i)
            numBytes |= (juce::uint64) header[(std::size_t) (9 + i)] << (8 * i);

        const auto kind = (char) header[0];

        if ((kind != kErase && kind != kWrite) || ! SparseFlash::contains (byteAddress, numBytes))
        {
            loaded.problem = file.getFullPathName() + " is damaged at byte " + juce::String ((juce::int64) recordStart);
            return loaded;
        }

        if (kind == kErase)
        {
            flash.erase (byteAddress, numBytes);
            continue;
        }

        // Only the file's last change can be cut short: the module writes them one after the other.
        if (numBytes > size - (juce::uint64) in.getPosition())
        {
            loaded.lastChangeCutShort = true;
            break;
        }

        data.resize ((std::size_t) numBytes);

        if (in.read (data.data(), (int) numBytes) != (int) numBytes)
        {
            loaded.problem = "cannot read " + file.getFullPathName();
            return loaded;
        }

        flash.write (byteAddress, data.data(), (std::size_t) numBytes);
    }

    return loaded;
}

bool writeRecord (std::FILE* stream, SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
{
    const auto header = recordHeader (kind, byteAddress, numBytes);

    if (std::fwrite (header.data(), 1, header.size(), stream) != header.size())
        return false;

    return data == nullptr || std::fwrite (data, 1, numBytes, stream) == numBytes;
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
        ok = ok && writeRecord (stream, kind, byteAddress, data, numBytes);
    });

    if (! ok || ! replacing.commit())
        return "cannot write " + file.getFullPathName();

    return {};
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

    if (const auto problem = rewrite (file, flash); problem.isNotEmpty())
    {
        opened.problem = problem;
        return opened;
    }

    // A FileOutputStream goes on at the file's end.
    auto out = std::make_unique<juce::FileOutputStream> (file);

    if (out->failedToOpen())
    {
        opened.problem = "cannot write " + file.getFullPathName() + " (" + out->getStatus().getErrorMessage() + ")";
        return opened;
    }

    opened.file.reset (new FlashFile (file, std::move (out)));
    auto* keeper = opened.file.get();
    flash.onChange ([keeper] (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
    {
        keeper->keep (kind, byteAddress, data, numBytes);
    });

    return opened;
}

FlashFile::FlashFile (juce::File fileToUse, std::unique_ptr<juce::FileOutputStream> outToUse)
    : file (std::move (fileToUse)), out (std::move (outToUse))
{
}

FlashFile::~FlashFile() = default;

void FlashFile::keep (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
{
    const auto header = recordHeader (kind, byteAddress, numBytes);
    bool ok = out->write (header.data(), header.size());

    if (data != nullptr)
        ok = ok && out->write (data, numBytes);

    // Handed to the system at once: a process killed after this loses nothing of the change.
    out->flush();
    failed = failed || ! ok || out->getStatus().failed();
}
