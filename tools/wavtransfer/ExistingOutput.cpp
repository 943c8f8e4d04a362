#include "ExistingOutput.h"

#include "common/RegularFile.h"
#include "common/TerminalSafeText.h"
#include "image/ListFileReader.h"
#include "image/WaveRomImage.h"
#include "image/WaveRomLayout.h"

namespace
{
bool startsLikeAWaveFile (const juce::File& file)
{
    const auto in = RegularFile::openForReading (file);
    char start[12] {};

    if (in == nullptr || in->read (start, (int) sizeof (start)) != (int) sizeof (start))
        return false;

    const juce::String riff (start, 4), wave (start + 8, 4);
    return (riff == "RIFF" || riff == "RIFX" || riff == "RF64") && wave == "WAVE";
}

// The module's flash is erased in sectors of 128 KiB where the image goes, and a dump runs from
// the image's start to the end of the last sector erased. An image that happens to fill whole
// sectors is its own dump, byte for byte.
constexpr juce::int64 imageAreaSectorBytes = 128 * 1024;

bool mayReplace (FileKind output, FileKind existing)
{
    return existing == FileKind::none || existing == FileKind::other || existing == output
        || (output == FileKind::image && existing == FileKind::flashDump);
}
} // namespace

FileKind kindOfExistingFile (const juce::File& file)
{
    if (! file.exists())
        return FileKind::none;

    if (! RegularFile::exists (file))
        return FileKind::other;

    if (startsLikeAWaveFile (file))
        return FileKind::waveFile;

    // The marker alone: a damaged image is still one the user may want to keep.
    if (file.getSize() >= WaveRomLayout::headerSize && inspectWaveRomFile (file).marker == WaveRomLayout::marker)
        return file.getSize() % imageAreaSectorBytes == 0 ? FileKind::flashDump : FileKind::image;

    if (file.getSize() <= ListFileLimits::maxBytes && readListFile (file.getFullPathName()).wasRead())
        return FileKind::listFile;

    return FileKind::other;
}

juce::String describeFileKind (FileKind kind)
{
    switch (kind)
    {
        case FileKind::waveFile:  return "a WAV file";
        case FileKind::listFile:  return "a list file";
        case FileKind::image:     return "a wave ROM image";
        case FileKind::flashDump: return "a flash dump";
        case FileKind::none:
        case FileKind::other:     break;
    }

    return "a file";
}

juce::String findReplacedKindProblem (const juce::String& what, FileKind outputKind, const juce::File& output)
{
    const auto existing = kindOfExistingFile (output);

    if (mayReplace (outputKind, existing))
        return {};

    return what + " would replace " + escapeControlCharacters (output.getFullPathName()) + ", which is "
           + describeFileKind (existing);
}
