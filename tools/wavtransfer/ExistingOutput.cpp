#include "ExistingOutput.h"

#include "common/RegularFile.h"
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
        return FileKind::image;

    if (file.getSize() <= ListFileLimits::maxBytes && readListFile (file.getFullPathName()).wasRead())
        return FileKind::listFile;

    return FileKind::other;
}

juce::String describeFileKind (FileKind kind)
{
    switch (kind)
    {
        case FileKind::waveFile: return "a WAV file";
        case FileKind::listFile: return "a list file";
        case FileKind::image:    return "a wave ROM image";
        case FileKind::none:
        case FileKind::other:    break;
    }

    return "a file";
}
