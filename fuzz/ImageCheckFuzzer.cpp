#include "FuzzSupport.h"

#include "image/WaveRomImage.h"
#include "image/WaveRomLayout.h"

#include <vector>

// Feeds arbitrary bytes to the image check behind `wavtransfer inspect`. The input is laid over
// an image header, so that the fuzzer spends its time on the table and the trailer rather than
// on growing 131,072 bytes: the first bytes go to the trailer (checksum, count, marker), the rest
// fill the table. A header whose checksum the input does not fix up is refused, so the fuzzer may
// also ask for the right checksum to be written.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    silenceUserMessages();

    if (size < 1)
        return 0;

    const bool fixChecksum = (data[0] & 1) != 0;
    ++data;
    --size;

    std::vector<std::uint8_t> header ((size_t) WaveRomLayout::headerSize, WaveRomLayout::fillByte);
    const auto trailer = (size_t) WaveRomLayout::checksumOffset;
    const auto trailerBytes = std::min<size_t> (size, 6);
    std::copy (data, data + trailerBytes, header.begin() + (long) trailer);
    std::copy (data + trailerBytes, data + std::min (size, trailer + trailerBytes), header.begin());

    if (fixChecksum)
    {
        const auto sum = WaveRomLayout::headerChecksum (header.data());
        header[trailer] = (std::uint8_t) (sum & 0xFF);
        header[trailer + 1] = (std::uint8_t) (sum >> 8);
    }

    // The image as a whole file, and cut short at the length the input gives.
    const auto image = inspectWaveRomImage (header.data(), header.size(), (std::int64_t) header.size() + (std::int64_t) size);
    const auto cut = inspectWaveRomImage (header.data(), std::min (size, header.size()), (std::int64_t) size);

    require (! cut.valid || size >= header.size());

    if (image.valid)
    {
        require (image.problem.isEmpty());
        require (image.marker == WaveRomLayout::marker);
        require (image.storedChecksum == image.computedChecksum);
        require (image.entryCount >= 0 && image.entryCount <= WaveRomLayout::maxEntries);
        require ((int) image.entries.size() == image.entryCount);

        for (const auto& entry : image.entries)
            require (entry.name.getNumBytesAsUTF8() <= 32);
    }
    else
    {
        // Entries read before a problem in the data area stay, for inspect to show.
        require (image.problem.isNotEmpty());
        require ((int) image.entries.size() <= WaveRomLayout::maxEntries);
    }

    return 0;
}
