/*
 * Converts a sample rate to the wave table's pitch number and checks its range.
 */
#include "SamplePitch.h"

#include <cmath>
#include <cstdint>
#include <limits>

int pitchForSampleRate (int sampleRate) noexcept
{
    const double steps = 3072.0 * std::log10 ((double) sampleRate / 48000.0) / std::log10 (2.0);
    // Zero steps take the minus branch: 48,000 Hz gives -0.5 + 204 = 203.5, cut to 203.
    const double rounded = steps > 0.0 ? steps + 0.5 : steps - 0.5;
    return static_cast<int> (rounded + 204.0);
}

bool pitchFitsTable (int sampleRate) noexcept
{
    // Zero and negative rates have no finite logarithm to convert.
    if (sampleRate <= 0)
        return false;

    const auto pitch = pitchForSampleRate (sampleRate);
    return pitch >= std::numeric_limits<std::int16_t>::min() && pitch <= std::numeric_limits<std::int16_t>::max();
}
