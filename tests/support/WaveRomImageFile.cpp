#include "WaveRomImageFile.h"

#include "WavFileBuilder.h"
#include "common/UserMessage.h"
#include "image/CWaveRomBuilder.h"
#include "image/WaveRomLayout.h"

#include <cstdio>
#include <memory>
#include <random>

bool writeWaveRomImage (const juce::File& destination, juce::int64 imageBytes, unsigned seed)
{
    // The silent sample's 8 words, then the sample's frames and the 8 silent words every sample
    // ends with.
    constexpr juce::int64 wordsBesidesTheFrames = 8 + 8;
    const auto frames = (imageBytes - WaveRomLayout::headerSize) / 2 - wordsBesidesTheFrames;

    if (imageBytes % 2 != 0 || frames <= 0)
        return false;

    Bytes samples ((size_t) frames * 2);
    std::mt19937 random (seed);

    for (auto& byte : samples)
        byte = (std::uint8_t) random();

    const auto wave = destination.getSiblingFile (destination.getFileNameWithoutExtension() + "-sample.wav");
    WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (samples).writeTo (wave);

    SampleInfo sample (wave.getFileName(), wave.getFullPathName());
    const auto read = sample.readWaveFile (wave.getFullPathName()) == WaveReadResult::read;
    wave.deleteFile();

    if (! read)
        return false;

    CWaveRomBuilder builder (destination.getParentDirectory().getFullPathName());
    builder.setWorkingListWithSilence ({ &sample });
    builder.buildSampleTable (juce::String (WaveRomLayout::defaultWaveStartText).getHexValue32());

    if (imageBytes <= WaveRomLayout::maxImageBytes)
    {
        builder.writeRomFile (destination.getFullPathName());
        return destination.getSize() == imageBytes;
    }

    // Past the module's wave area the builder writes nothing; such an image is written here from
    // the builder's own header and data area, as an older program or another tool could have.
    // A deleter of our own: a pointer to fclose would drop the attributes glibc declares it with.
    struct Closer
    {
        void operator() (std::FILE* stream) const { std::fclose (stream); }
    };
    std::unique_ptr<std::FILE, Closer> file (std::fopen (destination.getFullPathName().toRawUTF8(), "wb"));
    const auto header = builder.makeHeader();

    if (file == nullptr || std::fwrite (header.data(), 1, header.size(), file.get()) != header.size()
        || ! builder.writeSampleData (file.get()) || std::fclose (file.release()) != 0)
        return false;

    return destination.getSize() == imageBytes;
}
