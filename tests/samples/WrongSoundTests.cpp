#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"
#include "support/WavFileBuilder.h"

#include <gtest/gtest.h>

// Files that would otherwise be read without complaint and built into the image as the wrong
// sound: another encoding in one-byte samples, audio that stands before the format chunk, and a
// sample rate whose pitch the wave table cannot hold. Each goes through the real wavtransfer info,
// as a user would meet it, with the line it prints and the exit code.

namespace
{
struct WrongSoundCase
{
    const char* name;
    Bytes file;
    juce::String line;        // after "<path>: "
    bool encodingBox;         // the reader's "Invalid wave format" message
    juce::uint32 exitCode;
};

void PrintTo (const WrongSoundCase& wrongSound, std::ostream* out) { *out << wrongSound.name; }

Bytes eightBit (std::uint16_t formatTag)
{
    return waveFile ({ formatTag, 1, 8000, 8, formatTag == 0xFFFE ? 22 : 0 }, Bytes (100, 0x80));
}

Bytes atRate (std::uint32_t sampleRate)
{
    return waveFile ({ 1, 1, sampleRate, 16, 0 }, Bytes (200, 0));
}

// 500 frames of 16-bit mono whose data chunk comes first.
Bytes dataBeforeFormat()
{
    return WavFileBuilder().data (littleEndianSamples (2, std::vector<std::int64_t> (500, 1000)))
                           .format ({ 1, 1, 22050, 16, 0 }).bytes();
}

const juce::String refused = "4 Sample:0Hz - Bits:0bit - Loop:0/0 - Multi tracks";

const WrongSoundCase wrongSoundCases[] = {
    { "EightBitMuLaw_Refused", eightBit (7), refused, true, 1 },
    { "EightBitALaw_Refused", eightBit (6), refused, true, 1 },
    { "EightBitFloatTag_Refused", eightBit (3), refused, true, 1 },
    { "EightBitPcm_Read", eightBit (1), "0 Sample:8000Hz - Bits:8bit - Loop:102/106 - Mono", false, 0 },
    { "EightBitExtensible_ReadAsPcm", eightBit (0xFFFE), "0 Sample:8000Hz - Bits:8bit - Loop:102/106 - Mono", false, 0 },
    { "DataBeforeFormat_ReadWhereItStands", dataBeforeFormat(), "0 Sample:22050Hz - Bits:16bit - Loop:502/506 - Mono", false, 0 },
    { "RateBelowThePitchField_Refused", atRate (28), refused, false, 1 },
    { "LowestRateThatFits_Read", atRate (29), "0 Sample:29Hz - Bits:16bit - Loop:102/106 - Mono", false, 0 },
    { "HighRateThatFits_Read", atRate (74000000), "0 Sample:74000000Hz - Bits:16bit - Loop:102/106 - Mono", false, 0 },
    { "RateAboveThePitchField_Refused", atRate (75000000), refused, false, 1 },
};
} // namespace

class WrongSound : public testing::TestWithParam<WrongSoundCase> {};

TEST_P (WrongSound, InfoSaysWhatTheReaderMadeOfIt)
{
    const auto& wrongSound = GetParam();
    TemporaryFolder folder;
    const auto file = folder / (juce::String (wrongSound.name) + ".wav");
    ASSERT_TRUE (file.replaceWithData (wrongSound.file.data(), wrongSound.file.size()));
    const auto path = file.getFullPathName();

    const auto run = runProgram ({ TORVESK_WAVTRANSFER_PATH, "info", path },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 10000);

    EXPECT_TRUE (run.output.contains (path + ": " + wrongSound.line + "\n")) << run.output;
    EXPECT_EQ (run.output.contains ("Invalid wave format. Please delete this file " + path + "."), wrongSound.encodingBox) << run.output;
    EXPECT_EQ (run.exitCode, wrongSound.exitCode) << run.output;
}

INSTANTIATE_TEST_SUITE_P (Files, WrongSound, testing::ValuesIn (wrongSoundCases),
                          [] (const testing::TestParamInfo<WrongSoundCase>& wrongSound) { return std::string (wrongSound.param.name); });
