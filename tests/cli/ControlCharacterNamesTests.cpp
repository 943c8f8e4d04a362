#include "WavtransferFixture.h"

// File names that carry control characters (ESC, a line feed, a tab) reach the terminal escaped,
// as ls and git show them, so that a name can neither change the terminal's colours nor forge a
// line of output; and a list file is never written with a name that XML cannot hold.

namespace
{
const juce::String esc = juce::String::charToString (0x1B);
const juce::String escName = "red" + esc + "[31mkick.wav";
const juce::String newlineName = "two\nlines.wav";
const juce::String tabName = "tab\there.wav";

bool holdsRawControlCharacter (const std::string& text)
{
    return std::any_of (text.begin(), text.end(), [] (char c) { return c == 0x1B || c == '\t'; });
}

struct NamedCase
{
    const char* name;
    juce::String wave;       // the WAV file's name
    juce::String shownAs;    // as the info line shows it
};

void PrintTo (const NamedCase& named, std::ostream* out) { *out << named.name; }

const NamedCase namedCases[] = {
    { "Escape", escName, "red\\e[31mkick.wav" },
    { "LineFeed", newlineName, "two\\nlines.wav" },
    { "Tab", tabName, "tab\\there.wav" },
};
} // namespace

class ControlCharacterNames : public WavtransferCommandLine,
                              public testing::WithParamInterface<NamedCase> {};

TEST_P (ControlCharacterNames, InfoBuildAndInspectShowTheNameEscaped)
{
    const auto wave = soxWave (GetParam().wave);
    const auto shownFolder = folder.get().getFullPathName() + "/";

    const auto info = wavtransfer ({ "info", utf8 (wave.getFullPathName()) });
    EXPECT_EQ (info.exitCode, 0) << info.err;
    EXPECT_EQ (info.out, utf8 (shownFolder + GetParam().shownAs + ": 0 Sample:44100Hz - Bits:16bit - Loop:2207/2211 - Mono\n"));

    // The image is named after the sample too, so that build's summary shows a name as well.
    const auto image = folder / (GetParam().wave + ".rom");
    const auto build = wavtransfer ({ "build", "-o", utf8 (image.getFullPathName()), utf8 (wave.getFullPathName()) });
    EXPECT_EQ (build.exitCode, 0) << build.err;
    EXPECT_EQ (build.out.rfind (utf8 (shownFolder + GetParam().shownAs + ".rom\n"), 0), 0u) << build.out;

    const auto inspect = wavtransfer ({ "inspect", utf8 (image.getFullPathName()) });
    EXPECT_EQ (inspect.exitCode, 0) << inspect.err;
    EXPECT_NE (inspect.out.find (utf8 ("  1  " + GetParam().shownAs)), std::string::npos) << inspect.out;

    for (const auto* output : { &info.out, &build.out, &inspect.out, &info.err, &build.err, &inspect.err })
        EXPECT_FALSE (holdsRawControlCharacter (*output)) << *output;

    EXPECT_EQ (std::count (info.out.begin(), info.out.end(), '\n'), 1) << "one line for one file";
}

INSTANTIATE_TEST_SUITE_P (Names, ControlCharacterNames, testing::ValuesIn (namedCases),
                          [] (const testing::TestParamInfo<NamedCase>& named) { return std::string (named.param.name); });

// XML 1.0 has no way to hold ESC: a list file written with it (as &#27;) is one no XML reader
// takes. The list is refused, naming the entry; a tab, which XML can hold, is listed.
TEST_F (WavtransferCommandLine, ListOfANameXmlCannotHold_RefusedNamingTheEntry)
{
    const auto tab = soxWave (tabName);
    const auto escaped = soxWave (escName);
    const auto listFile = folder / "samples.ini";

    const auto refused = wavtransfer ({ "list", "-o", utf8 (listFile.getFullPathName()), utf8 (tab.getFullPathName()),
                                        utf8 (escaped.getFullPathName()) });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_EQ (refused.err, utf8 ("wavtransfer list: entry 2 (" + folder.get().getFullPathName() + "/red\\e[31mkick.wav) holds the "
                                  "character U+001B, which a list file (XML) cannot hold: rename the file to list it; nothing was "
                                  "written\n"));
    EXPECT_FALSE (listFile.exists());

    const auto listed = wavtransfer ({ "list", "-o", utf8 (listFile.getFullPathName()), utf8 (tab.getFullPathName()) });
    EXPECT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_TRUE (juce::parseXML (listFile) != nullptr) << listFile.loadFileAsString();
}

// A Linux file name may hold bytes that are not UTF-8 (a name from an old Latin-1 disk, say).
// info reads such a file; build, list and program refuse it at once with the name shown escaped
// and the reason, instead of calling it "not a WAV file", and write nothing.
TEST_F (WavtransferCommandLine, NameThatIsNotUtf8_InfoReadsItBuildListAndProgramSayWhy)
{
    const auto wave = soxWave ("kick.wav");
    const std::string folderPath = utf8 (folder.get().getFullPathName());
    // A Latin-1 byte, then a byte that JUCE's text would stop at.
    const std::string latin1Name = folderPath + "/caf\xe9\x80 kick.wav";
    ASSERT_EQ (::rename (utf8 (wave.getFullPathName()).c_str(), latin1Name.c_str()), 0);
    const auto output = folder / "out.rom";

    const auto info = wavtransfer ({ "info", latin1Name });
    EXPECT_EQ (info.exitCode, 0) << info.err;
    EXPECT_EQ (info.out, folderPath + "/caf\\xe9\\x80 kick.wav: 0 Sample:44100Hz - Bits:16bit - Loop:2207/2211 - Mono\n");

    const std::string expected = folderPath + "/caf\\xe9\\x80 kick.wav: the name is not valid UTF-8, which neither a list file nor "
                                              "the image can hold: rename the file\n";

    for (const auto& command : { std::vector<std::string> { "build", "-o", utf8 (output.getFullPathName()), latin1Name },
                                 std::vector<std::string> { "list", "-o", utf8 ((folder / "list.ini").getFullPathName()), latin1Name },
                                 std::vector<std::string> { "program", "--virtual", latin1Name } })
    {
        const auto run = wavtransfer (command);
        EXPECT_EQ (run.exitCode, 2) << command[0] << ": " << run.err;
        EXPECT_EQ (run.err, "wavtransfer " + command[0] + ": " + expected);
    }

    EXPECT_FALSE (output.exists());
    EXPECT_FALSE ((folder / "list.ini").exists());
}

// The folders program names (the working folder, the image's, the trace's and the flash dump's)
// reach the terminal escaped as file names do: a folder named with a line feed cannot add a line
// of its own, such as a forged "Program finished.", and one with ESC cannot colour the output.
namespace
{
struct FolderCase
{
    const char* name;
    juce::String folder;     // the odd folder's name
    juce::String shownAs;    // as program's lines show it
};

void PrintTo (const FolderCase& named, std::ostream* out) { *out << named.name; }

const FolderCase folderCases[] = {
    { "LineFeed", "odd\nforged", "odd\\nforged" },
    { "Escape", "odd" + esc + "[32mgreen", "odd\\e[32mgreen" },
};

bool startsALineWith (const std::string& text, const std::string& start)
{
    return text.rfind (start, 0) == 0 || text.find ("\n" + start) != std::string::npos;
}
} // namespace

class ControlCharacterFolders : public WavtransferCommandLine,
                                public testing::WithParamInterface<FolderCase> {};

TEST_P (ControlCharacterFolders, ProgramShowsEveryPathEscaped)
{
    const auto wave = soxWave ("kick.wav");
    const auto odd = folder / GetParam().folder;
    ASSERT_TRUE (odd.createDirectory());
    configHome = odd.getChildFile ("config");
    const auto shown = utf8 (folder.get().getFullPathName() + "/" + GetParam().shownAs);

    const auto built = wavtransfer ({ "program", "--virtual", "--trace", utf8 (odd.getChildFile ("job.syx").getFullPathName()), "--flash-dump",
                                      utf8 (odd.getChildFile ("flash.bin").getFullPathName()), utf8 (wave.getFullPathName()) });
    EXPECT_EQ (built.exitCode, 0) << built.err;
    EXPECT_TRUE (startsALineWith (built.err, "Built " + shown + "/config/rwtemp.rom from 1 sample\n")) << built.err;
    EXPECT_TRUE (startsALineWith (built.err, "Programming " + shown + "/config/rwtemp.rom (")) << built.err;
    EXPECT_NE (built.err.find ("messages written to " + shown + "/job.syx\n"), std::string::npos) << built.err;
    EXPECT_NE (built.err.find ("bytes) written to " + shown + "/flash.bin\n"), std::string::npos) << built.err;

    const auto image = odd.getChildFile ("image.rom");
    ASSERT_EQ (wavtransfer ({ "build", "-o", utf8 (image.getFullPathName()), utf8 (wave.getFullPathName()) }).exitCode, 0);
    const auto given = wavtransfer ({ "program", "--virtual", "--image", utf8 (image.getFullPathName()) });
    EXPECT_EQ (given.exitCode, 0) << given.err;
    EXPECT_TRUE (startsALineWith (given.err, "Programming " + shown + "/image.rom (")) << given.err;

    // A trace that cannot be written is named in the message that says so.
    const auto refused = wavtransfer ({ "program", "--virtual", "--trace", utf8 (odd.getChildFile ("missing/job.syx").getFullPathName()),
                                        "--image", utf8 (image.getFullPathName()) });
    EXPECT_NE (refused.exitCode, 0);
    EXPECT_NE (refused.err.find (shown + "/missing/job.syx"), std::string::npos) << refused.err;

    for (const auto* output : { &built.out, &built.err, &given.out, &given.err, &refused.out, &refused.err })
    {
        EXPECT_EQ (output->find ('\x1b'), std::string::npos) << *output;
        EXPECT_FALSE (startsALineWith (*output, "forged")) << *output;
    }
}

INSTANTIATE_TEST_SUITE_P (Folders, ControlCharacterFolders, testing::ValuesIn (folderCases),
                          [] (const testing::TestParamInfo<FolderCase>& named) { return std::string (named.param.name); });
