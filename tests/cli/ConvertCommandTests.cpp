#include "WavtransferFixture.h"

#include "samples/SampleInfo.h"
#include "support/ScopedFileSizeLimit.h"

#include <cstdlib>

// wavtransfer convert on files that sox writes as other programs write them: the copies are read
// by info, packed by build, and hold what an independent conversion (sox itself, to PCM of the
// first channel or of the mix) holds, within one step of the copy's last bit where the two round
// differently.

namespace
{
const char* const readerTakesNoPcm = ", which the reader does not take as integer PCM";
const char* const convertDecodesNot = ", which convert cannot decode either (JUCE's WAV reader, which it decodes with, takes "
                                      "integer PCM of 8 to 32 bits and 32-bit float)";

class ConvertCommandLine : public WavtransferCommandLine
{
protected:
    void SetUp() override { ASSERT_TRUE (out.createDirectory()); }

    void sox (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command { "sox" };
        command.addArray (arguments);
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdErr)) << "sox is not installed";
        const auto said = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (30000) && process.getExitCode() == 0) << command.joinIntoString (" ") << "\n" << said;
    }

    // 50 ms of a different tone on each channel, below full scale, so that the first channel and
    // the mix differ and no value clips.
    juce::File soxSource (const juce::String& name, const juce::StringArray& encoding, int channels, int rate = 44100)
    {
        const auto file = folder / name;
        juce::StringArray arguments { "-n", "-r", juce::String (rate) };
        arguments.addArray (encoding);
        arguments.addArray ({ "-c", juce::String (channels), file.getFullPathName(), "synth", "0.05" });

        for (int channel = 0; channel < channels; ++channel)
            arguments.addArray ({ "sine", juce::String (440 + 220 * channel) });

        arguments.addArray ({ "vol", "0.8" });
        sox (arguments);
        return file;
    }

    // sox's own conversion, undithered and under format tag 1 (sox would write 24 bits as
    // extensible), as the values of the sample list's reader (24-bit scale).
    std::vector<std::int32_t> soxReference (const juce::File& source, int bits, const juce::String& remix)
    {
        const auto reference = folder / ("reference-" + juce::String (bits) + "-" + source.getFileName());
        sox ({ "-D", source.getFullPathName(), "-b", juce::String (bits), "-e", "signed-integer", "-t", "wavpcm",
              reference.getFullPathName(), "remix", remix });
        return readValues (reference);
    }

    static std::vector<std::int32_t> readValues (const juce::File& file)
    {
        SampleInfo sample (file.getFileName(), file.getFullPathName());

        if (sample.readWaveFile (file.getFullPathName()) != WaveReadResult::read || sample.getFrameCount() < 8)
            return {};

        // The eight silent frames the reader appends are not the file's.
        return { sample.getFirstChannel(), sample.getFirstChannel() + sample.getFrameCount() - 8 };
    }

    // The first listed sample's 16-bit words in an image: it follows the silent sample's 8 words
    // behind the 131,072-byte header.
    static std::vector<std::int32_t> imageWords (const juce::File& image, size_t count)
    {
        juce::MemoryBlock bytes;
        image.loadFileAsData (bytes);
        std::vector<std::int32_t> words;

        for (size_t i = 0; i < count && 0x20010 + 2 * i + 1 < bytes.getSize(); ++i)
        {
            const auto* at = static_cast<const std::uint8_t*> (bytes.getData()) + 0x20010 + 2 * i;
            words.push_back ((std::int16_t) (at[0] | (at[1] << 8)));
        }

        return words;
    }

    // The index of the first value further than `tolerance` from its reference, or -1.
    static long firstMismatch (const std::vector<std::int32_t>& values, const std::vector<std::int32_t>& reference, int tolerance)
    {
        for (size_t i = 0; i < values.size() && i < reference.size(); ++i)
            if (std::abs (values[i] - reference[i]) > tolerance)
                return (long) i;

        return -1;
    }

    juce::File out = folder.get().getChildFile ("out");
};

struct ConvertibleCase
{
    const char* name;
    std::vector<const char*> encoding;   // sox's options for the source
    int channels;
    std::vector<const char*> options;    // convert's
    const char* reason;                  // the reader's, after the path
    int bits;                            // of the copy
    const char* remix;                   // sox's choice of channels for the reference
};

void PrintTo (const ConvertibleCase& c, std::ostream* os) { *os << c.name; }

const ConvertibleCase convertibleCases[] = {
    { "Extensible24BitStereo", { "-b", "24" }, 2, {}, "has format tag 0xFFFE (extensible) with 24-bit samples", 24, "1" },
    { "Extensible32BitStereo", { "-b", "32", "-e", "signed-integer" }, 2, {}, "has format tag 0xFFFE (extensible) with 32-bit samples", 24, "1" },
    { "Float32BitMono", { "-b", "32", "-e", "floating-point" }, 1, {}, "has format tag 0x0003 (IEEE float) with 32-bit samples", 24, "1" },
    { "Extensible16BitFourChannels", { "-b", "16" }, 4, {}, "has 4 channels; the reader takes one or two", 24, "1" },
    { "FourChannelsMixed", { "-b", "16" }, 4, { "--channels", "mix" }, "has 4 channels; the reader takes one or two", 24, "-" },
    { "Extensible24BitTo16Bits", { "-b", "24" }, 2, { "--bits", "16" }, "has format tag 0xFFFE (extensible) with 24-bit samples", 16, "1" },
    { "FloatStereoMixedTo16Bits", { "-b", "32", "-e", "floating-point" }, 2, { "--bits=16", "--channels=mix" },
      "has format tag 0x0003 (IEEE float) with 32-bit samples", 16, "-" },
};

class ConvertibleFiles : public ConvertCommandLine, public testing::WithParamInterface<ConvertibleCase> {};

TEST_P (ConvertibleFiles, CopyIsReadPackedAndHoldsWhatSoxMakesOfIt)
{
    const auto& c = GetParam();
    juce::StringArray encoding;

    for (const auto* option : c.encoding)
        encoding.add (option);

    const auto source = soxSource (juce::String (c.name) + ".wav", encoding, c.channels);
    const auto path = source.getFullPathName();
    const auto copy = out.getChildFile (source.getFileName());

    // Refused as it is, with the reason and the command that makes a copy.
    const auto refused = wavtransfer ({ "info", utf8 (path) });
    EXPECT_EQ (refused.exitCode, 1);
    const auto isFormatTag = juce::String (c.reason).startsWith ("has format tag");
    EXPECT_TRUE (refused.errText().contains ("wavtransfer info: " + path + ": " + c.reason + (isFormatTag ? readerTakesNoPcm : "")
                                             + "; \"wavtransfer convert " + path + " -o FOLDER\" makes a copy that it takes\n"))
        << refused.err;

    std::vector<std::string> convert { "convert", "-o", "out" };
    convert.insert (convert.end(), c.options.begin(), c.options.end());
    convert.push_back (utf8 (path));
    const auto converted = wavtransfer (convert);
    ASSERT_EQ (converted.exitCode, 0) << converted.err;
    EXPECT_TRUE (converted.outText().startsWith (path + " -> " + copy.getFullPathName() + ": " + juce::String (c.bits) + "-bit PCM of "))
        << converted.out;
    EXPECT_EQ (converted.err, "");

    const auto info = wavtransfer ({ "info", utf8 (copy.getFullPathName()) });
    EXPECT_EQ (info.exitCode, 0) << info.err;
    EXPECT_EQ (info.outText(), copy.getFullPathName() + ": 0 Sample:44100Hz - Bits:" + juce::String (c.bits) + "bit - Loop:2207/2211 - Mono\n");

    const auto copied = readValues (copy);
    const auto reference = soxReference (source, c.bits, c.remix);
    ASSERT_EQ (copied.size(), 2205u);
    ASSERT_EQ (reference.size(), copied.size());
    const auto copyStep = c.bits == 16 ? 256 : 1;   // the copy's last bit on the reader's 24-bit scale
    EXPECT_EQ (firstMismatch (copied, reference, copyStep), -1);

    // The image holds the copy's first channel as 16-bit words, as sox makes them of the source.
    const auto build = wavtransfer ({ "build", "-o", "image.rom", utf8 (copy.getFullPathName()) });
    ASSERT_EQ (build.exitCode, 0) << build.err;
    const auto words = imageWords (folder / "image.rom", copied.size());
    auto reference16 = soxReference (source, 16, c.remix);

    for (auto& value : reference16)
        value /= 256;

    ASSERT_EQ (words.size(), reference16.size());
    EXPECT_EQ (firstMismatch (words, reference16, 1), -1);
}

INSTANTIATE_TEST_SUITE_P (Files, ConvertibleFiles, testing::ValuesIn (convertibleCases),
                          [] (const testing::TestParamInfo<ConvertibleCase>& c) { return std::string (c.param.name); });

struct RefusedCase
{
    const char* name;
    const char* file;
    std::vector<const char*> encoding;   // sox's options; empty for a file written here
    const char* content;                 // of a file written here; nullptr for none at all
    const char* reason;
};

void PrintTo (const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase refusedCases[] = {
    { "MuLaw", "mulaw.wav", { "-e", "u-law" }, nullptr, "has format tag 0x0007 (u-law) with 8-bit samples" },
    { "ALaw", "alaw.wav", { "-e", "a-law" }, nullptr, "has format tag 0x0006 (A-law) with 8-bit samples" },
    { "NotAudio", "notes.wav", {}, "These are the notes of the session, not a sound at all.\n", "is not a RIFF WAVE file" },
    { "Missing", "missing.wav", {}, nullptr, "does not exist" },
};

class RefusedFiles : public ConvertCommandLine, public testing::WithParamInterface<RefusedCase> {};

TEST_P (RefusedFiles, SaysWhyAndWritesNothing)
{
    const auto& c = GetParam();
    auto source = folder / c.file;

    if (! c.encoding.empty())
    {
        juce::StringArray encoding;

        for (const auto* option : c.encoding)
            encoding.add (option);

        source = soxSource (c.file, encoding, 1, 8000);
    }
    else if (c.content != nullptr)
    {
        ASSERT_TRUE (source.replaceWithText (c.content));
    }

    const auto path = source.getFullPathName();
    const auto isEncoding = ! c.encoding.empty();
    const auto run = wavtransfer ({ "convert", utf8 (path), "-o", "out" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.errText(), "wavtransfer convert: " + path + ": " + c.reason + (isEncoding ? convertDecodesNot : "")
                                  + "\nwavtransfer convert: 1 of 1 files were not copied\n");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "a temporary file was left";

    // Nor does info send the user to a command that cannot help.
    const auto info = wavtransfer ({ "info", utf8 (path) });
    EXPECT_FALSE (info.errText().contains ("wavtransfer convert")) << info.err;
}

INSTANTIATE_TEST_SUITE_P (Files, RefusedFiles, testing::ValuesIn (refusedCases),
                          [] (const testing::TestParamInfo<RefusedCase>& c) { return std::string (c.param.name); });

TEST_F (ConvertCommandLine, AFileTheReaderTakesNeedsNoCopy)
{
    const auto plain = soxWave ("plain.wav");
    const auto run = wavtransfer ({ "convert", "plain.wav", "-o", "out" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.outText(), plain.getFullPathName() + ": needs no copy, the sample list reads it as it is\n");
    EXPECT_FALSE (out.getChildFile ("plain.wav").exists());
}

// An existing file of that name in the folder is never replaced, whatever it is: one of the
// user's, a copy made before, one made a moment ago from a file of the same name, or the source
// itself. The other files are still copied.
TEST_F (ConvertCommandLine, NeverReplacesAFile)
{
    const auto kick = soxSource ("kick.wav", { "-b", "24" }, 2);
    const auto pad = soxSource ("pad.wav", { "-b", "24" }, 2);
    ASSERT_TRUE (folder.get().getChildFile ("other").createDirectory());
    const auto otherPad = soxSource ("other/pad.wav", { "-b", "32", "-e", "floating-point" }, 1);
    ASSERT_TRUE (out.getChildFile ("kick.wav").replaceWithText ("keep me"));

    const auto run = wavtransfer ({ "convert", "-o", "out", "kick.wav", "pad.wav", "other/pad.wav" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (out.getChildFile ("kick.wav").loadFileAsString(), "keep me");
    EXPECT_TRUE (run.outText().startsWith (pad.getFullPathName() + " -> " + out.getChildFile ("pad.wav").getFullPathName() + ": ")) << run.out;
    EXPECT_EQ (run.errText(),
               "wavtransfer convert: " + kick.getFullPathName() + ": was not copied: " + out.getChildFile ("kick.wav").getFullPathName()
                   + " exists, and convert never replaces a file\n"
               "wavtransfer convert: " + otherPad.getFullPathName() + ": was not copied: " + out.getChildFile ("pad.wav").getFullPathName()
                   + " exists (a WAV file), and convert never replaces a file\n"
               "wavtransfer convert: 2 of 3 files were not copied\n");

    // The copy of pad.wav is the stereo 24-bit one, not the float one named after it.
    EXPECT_EQ (wavtransfer ({ "info", "out/pad.wav" }).exitCode, 0);
    EXPECT_EQ (readValues (out.getChildFile ("pad.wav")), soxReference (pad, 24, "1"));

    // The source's own folder as the output: the copy would take the source's place.
    const juce::MemoryBlock before = [&] { juce::MemoryBlock b; kick.loadFileAsData (b); return b; }();
    const auto over = wavtransfer ({ "convert", "-o", ".", "kick.wav" });
    EXPECT_EQ (over.exitCode, 1);
    EXPECT_TRUE (over.errText().contains (kick.getFullPathName() + " exists (a WAV file), and convert never replaces a file")) << over.err;
    juce::MemoryBlock after;
    kick.loadFileAsData (after);
    EXPECT_EQ (after, before);
}

// A copy that the disk does not take whole never appears under the name, and leaves nothing
// beside it.
TEST_F (ConvertCommandLine, ACopyCutShortByAFullDiskIsNotPutInPlace)
{
    // Two seconds of 24-bit stereo: a copy of 264,600 bytes.
    const auto source = folder / "long.wav";
    sox ({ "-n", "-r", "44100", "-b", "24", "-c", "2", source.getFullPathName(), "synth", "2", "sine", "440", "sine", "660" });
    SeparateStreamsRun run;

    {
        // Inherited by the program; its output goes into pipes, which no size limit holds.
        const ScopedFileSizeLimit limit (100000);
        run = wavtransfer ({ "convert", "-o", "out", "long.wav" });
    }

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.errText().startsWith ("wavtransfer convert: " + source.getFullPathName() + ": was not copied: "
                                           + out.getChildFile ("long.wav").getFullPathName() + " could not be written"))
        << run.err;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "a temporary file was left";
}

struct NameCase
{
    const char* what;
    const char* name;   // UTF-8
    bool quotedInCommand;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.what; }

class ConvertedNames : public ConvertCommandLine, public testing::WithParamInterface<NameCase> {};

TEST_P (ConvertedNames, CopyHasTheSourcesNameExactly)
{
    const auto name = juce::String::fromUTF8 (GetParam().name);
    const auto source = soxSource (name, { "-b", "24" }, 2);
    const auto path = source.getFullPathName();

    const auto info = wavtransfer ({ "info", "--", GetParam().name });
    const auto shown = GetParam().quotedInCommand ? "'" + path.replace ("'", "'\\''") + "'" : path;
    EXPECT_TRUE (info.errText().contains ("\"wavtransfer convert " + shown + " -o FOLDER\"")) << info.err;

    const auto run = wavtransfer ({ "convert", "-o", "out", "--", GetParam().name });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.outText().startsWith (path + " -> " + out.getChildFile (name).getFullPathName() + ": ")) << run.out;

    const auto copyInfo = wavtransfer ({ "info", "--", "out/" + std::string (GetParam().name) });
    EXPECT_EQ (copyInfo.exitCode, 0) << copyInfo.err;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_TRUE (out.getChildFile (name).existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Names, ConvertedNames, testing::Values (
    NameCase { "Accented", "caf\xc3\xa9.wav", false },
    NameCase { "Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.wav", false },
    NameCase { "Blanks", "my  take 1.wav", true },
    NameCase { "LeadingDash", "-take1.wav", false },
    NameCase { "Quote", "it's.wav", true }),
    [] (const testing::TestParamInfo<NameCase>& c) { return std::string (c.param.what); });

struct UsageCase
{
    const char* name;
    std::vector<std::string> arguments;
    const char* firstLine;
};

void PrintTo (const UsageCase& c, std::ostream* os) { *os << c.name; }

class ConvertUsage : public ConvertCommandLine, public testing::WithParamInterface<UsageCase> {};

TEST_P (ConvertUsage, RefusesBeforeCopyingAnything)
{
    ASSERT_TRUE ((folder / "a-file").replaceWithText ("x"));
    soxSource ("kick.wav", { "-b", "24" }, 2);

    const auto run = wavtransfer (GetParam().arguments);
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.errText().upToFirstOccurrenceOf ("\n", false, false),
               juce::String (GetParam().firstLine).replace ("{folder}", folder.get().getFullPathName()));
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

INSTANTIATE_TEST_SUITE_P (Arguments, ConvertUsage, testing::Values (
    UsageCase { "NoFolder", { "convert", "kick.wav" }, "wavtransfer convert: name the folder the copies go to with -o FOLDER" },
    UsageCase { "NoFile", { "convert", "-o", "out" }, "wavtransfer convert: name one or more WAV files" },
    UsageCase { "EmptyName", { "convert", "-o", "out", "kick.wav", "" }, "wavtransfer convert: \"\" names no file; name one or more WAV files" },
    UsageCase { "MissingFolder", { "convert", "-o", "nowhere", "kick.wav" },
                "wavtransfer convert: the folder {folder}/nowhere does not exist; nothing was written" },
    UsageCase { "FolderIsAFile", { "convert", "-o", "a-file", "kick.wav" },
                "wavtransfer convert: {folder}/a-file is a file, not a folder; nothing was written" },
    UsageCase { "EightBits", { "convert", "--bits", "8", "-o", "out", "kick.wav" },
                "wavtransfer convert: --bits: \"8\" is not a size of the copy's samples: 16 or 24" },
    UsageCase { "LeftChannel", { "convert", "--channels", "left", "-o", "out", "kick.wav" },
                "wavtransfer convert: --channels: \"left\" names no channels to copy: first or mix" }),
    [] (const testing::TestParamInfo<UsageCase>& c) { return std::string (c.param.name); });

// build and program name the reason and the command too, beside their own messages.
struct CommandCase
{
    const char* name;
    std::vector<std::string> arguments;   // the WAV files follow
};

void PrintTo (const CommandCase& c, std::ostream* os) { *os << c.name; }

class RefusalsNameTheCommand : public ConvertCommandLine, public testing::WithParamInterface<CommandCase> {};

TEST_P (RefusalsNameTheCommand, ForAFileConvertCanCopy)
{
    const auto four = soxSource ("four.wav", { "-b", "16" }, 4);
    soxWave ("plain.wav");

    auto arguments = GetParam().arguments;
    arguments.insert (arguments.end(), { "four.wav", "plain.wav" });
    const auto run = wavtransfer (arguments);

    EXPECT_TRUE (run.errText().contains ("wavtransfer " + juce::String (GetParam().arguments.front()) + ": " + four.getFullPathName()
                                         + ": has 4 channels; the reader takes one or two; \"wavtransfer convert "
                                         + four.getFullPathName() + " -o FOLDER\" makes a copy that it takes\n"))
        << run.err;
}

INSTANTIATE_TEST_SUITE_P (Commands, RefusalsNameTheCommand, testing::Values (
    CommandCase { "Build", { "build", "-o", "image.rom" } },
    CommandCase { "Program", { "program", "--virtual" } }),
    [] (const testing::TestParamInfo<CommandCase>& c) { return std::string (c.param.name); });
} // namespace
