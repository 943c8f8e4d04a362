#include "samples/SampleDecoding.h"

#include <gtest/gtest.h>

#include <vector>

// Canary values around every destination array show that decoding writes exactly the frames it
// was given, for every sample size and channel layout, and reads no byte past its source.
TEST (SampleDecoding, WritesExactlyTheGivenFramesOfEveryChannel)
{
    constexpr std::int32_t canary = 0x5a5a5a5a;
    constexpr int numFrames = 5;
    constexpr int guard = 4;

    for (int bytesPerSample = 1; bytesPerSample <= 4; ++bytesPerSample)
    {
        for (int numChannels = 1; numChannels <= 3; ++numChannels)
        {
            SCOPED_TRACE (testing::Message() << bytesPerSample << " bytes, " << numChannels << " channels");

            // The source is exactly as long as the frames need, so a read past it shows under
            // the address sanitizer.
            const std::vector<std::uint8_t> source (static_cast<std::size_t> (numFrames * numChannels * bytesPerSample), 0x7f);
            std::vector<std::vector<std::int32_t>> arrays (static_cast<std::size_t> (numChannels),
                                                           std::vector<std::int32_t> (numFrames + 2 * guard, canary));
            std::vector<std::int32_t*> destinations;

            for (auto& array : arrays)
                destinations.push_back (array.data() + guard);

            decodeInterleavedSamples (source.data(), numFrames, numChannels, bytesPerSample,
                                      SampleByteOrder::leastSignificantFirst, destinations.data());

            for (const auto& array : arrays)
            {
                for (int i = 0; i < guard; ++i)
                {
                    EXPECT_EQ (array[static_cast<std::size_t> (i)], canary);
                    EXPECT_EQ (array[static_cast<std::size_t> (guard + numFrames + i)], canary);
                }

                for (int frame = 0; frame < numFrames; ++frame)
                    EXPECT_NE (array[static_cast<std::size_t> (guard + frame)], canary);
            }
        }
    }
}
