#include "WavtransferFixture.h"

#include "image/ListFile.h"
#include "image/WaveRomImage.h"

// Names as users have them, through every command, as relative names typed in the folder: the
// file that is read or written is the one named, byte for byte, and the sample keeps its name.

namespace
{
struct NameCase
{
    const char* what;
    const char* stem;  // UTF-8
};

inline void PrintTo (const NameCase& c, std::ostream* out) { *out << c.what; }

class NamesThroughEveryCommand : public WavtransferCommandLine,
                                 public testing::WithParamInterface<NameCase>
{
protected:
    juce::String stem() const { return juce::String::fromUTF8 (GetParam().stem); }
    std::string named (const char* extension) const { return GetParam().stem + std::string (extension); }
};

TEST_P (NamesThroughEveryCommand, ReadsAndWritesTheFileNamedExactly)
{
    const auto wave = soxWave (stem() + ".wav");

    // Inputs after "--", so that a leading dash is a name; outputs as option values.
    const auto info = wavtransfer ({ "info", "--", named (".wav") });
    ASSERT_EQ (info.exitCode, 0) << info.err;
    EXPECT_TRUE (info.outText().startsWith (wave.getFullPathName() + ": 0 Sample:44100Hz")) << info.out;

    const auto build = wavtransfer ({ "build", "-o", named (".rom"), "--", named (".wav") });
    ASSERT_EQ (build.exitCode, 0) << build.err;
    const auto image = folder / (stem() + ".rom");
    ASSERT_TRUE (image.existsAsFile()) << build.out;
    EXPECT_EQ (inspectWaveRomFile (image).entries.at (1).name, stem() + ".wav");

    const auto inspect = wavtransfer ({ "inspect", "--json", "--", named (".rom") });
    ASSERT_EQ (inspect.exitCode, 0) << inspect.err;
    EXPECT_EQ (juce::JSON::parse (inspect.outText())["entries"][1]["name"].toString(), stem() + ".wav");

    const auto list = wavtransfer ({ "list", "--output=" + named (".ini"), "--", named (".wav") });
    ASSERT_EQ (list.exitCode, 0) << list.err;
    EXPECT_EQ (loadList ((folder / (stem() + ".ini")).getFullPathName()),
               (std::vector<ListEntry> { { stem() + ".wav", wave.getFullPathName() } }));

    // The list file read back by its own name builds the same image.
    const auto fromList = wavtransfer ({ "build", "-o", "again.rom", "--", named (".ini") });
    ASSERT_EQ (fromList.exitCode, 0) << fromList.err;
    EXPECT_EQ (inspectWaveRomFile (folder / "again.rom").entries.at (1).name, stem() + ".wav");

    const auto program = wavtransfer ({ "program", "--virtual", "--image", named (".rom"), "--trace=" + named (".syx") });
    ASSERT_EQ (program.exitCode, 0) << program.err;
    EXPECT_TRUE ((folder / (stem() + ".syx")).existsAsFile());

    // Nothing was written under another name.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 5);
}

INSTANTIATE_TEST_SUITE_P (Names, NamesThroughEveryCommand, testing::Values (
    NameCase { "Accented", "caf\xc3\xa9" },
    NameCase { "Umlaut", "kick_\xc3\xbc" },
    NameCase { "Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
    NameCase { "LeadingBlank", " lead" },
    NameCase { "LeadingQuote", "'quoted" },
    NameCase { "LeadingDash", "-take1" },
    NameCase { "LeadingDashes", "--help" }),
    [] (const testing::TestParamInfo<NameCase>& testCase) { return std::string (testCase.param.what); });
} // namespace
