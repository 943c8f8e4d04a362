#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"
#include "support/WavFileBuilder.h"
#include "support/WaveRomImageFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

// An output written over an existing file of another kind (`list -o in.wav`, a slip of the
// finger) would lose a file the user meant to keep: build and list refuse it, naming the file and
// its kind, and leave it as it was. Over a file of their own kind, or any other, they write as
// before.

namespace
{
struct OutputCase
{
    const char* name;
    const char* command;
    const char* existing;    // "wav", "ini", "rom" or "txt"
    juce::uint32 exitCode;
    const char* kind;        // what the message calls the existing file; empty when written
};

void PrintTo (const OutputCase& output, std::ostream* out) { *out << output.name; }

const OutputCase outputCases[] = {
    { "ListOverAWaveFile", "list", "wav", 2, "a WAV file" },
    { "ListOverAnImage", "list", "rom", 2, "a wave ROM image" },
    { "ListOverAList", "list", "ini", 0, "" },
    { "ListOverAnotherFile", "list", "txt", 0, "" },
    { "ImageOverAWaveFile", "build", "wav", 2, "a WAV file" },
    { "ImageOverAList", "build", "ini", 2, "a list file" },
    { "ImageOverAnImage", "build", "rom", 0, "" },
};
} // namespace

class OutputOverAnExistingFile : public testing::TestWithParam<OutputCase> {};

TEST_P (OutputOverAnExistingFile, RefusedWhenOfAnotherKind)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto input = WavFileBuilder().format ({}).data (Bytes (400, 0)).writeTo (folder / "kick.wav");

    // The existing file, named so that its name says nothing of its kind.
    const auto existing = folder / "out.dat";
    const juce::String kind (c.existing);

    if (kind == "wav")
        WavFileBuilder().format ({}).data (Bytes (200, 1)).writeTo (existing);
    else if (kind == "rom")
        ASSERT_TRUE (writeWaveRomImage (existing, 140000, 4));
    else if (kind == "ini")
        ASSERT_TRUE (existing.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Files/>\n"));
    else
        ASSERT_TRUE (existing.replaceWithText ("notes\n"));

    juce::MemoryBlock before;
    ASSERT_TRUE (existing.loadFileAsData (before));

    const auto run = runProgram ({ TORVESK_WAVTRANSFER_PATH, c.command, "-o", existing.getFullPathName(), input },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 20000);
    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;

    juce::MemoryBlock after;
    ASSERT_TRUE (existing.loadFileAsData (after));

    if (juce::String (c.kind).isEmpty())
    {
        EXPECT_NE (after, before) << "written";
        return;
    }

    const auto what = juce::String (c.command) == "list" ? "the list file" : "the image";
    EXPECT_TRUE (run.output.contains ("wavtransfer " + juce::String (c.command) + ": " + what + " would replace "
                                      + existing.getFullPathName() + ", which is " + c.kind + "; nothing was written\n"))
        << run.output;
    EXPECT_EQ (after, before) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P (Outputs, OutputOverAnExistingFile, testing::ValuesIn (outputCases),
                          [] (const testing::TestParamInfo<OutputCase>& output) { return std::string (output.param.name); });

// The trace and the flash dump of `program --virtual` and `module` are outputs too: written over
// a WAV file, a list or an image that is not a flash dump, they would lose it. They are refused
// before anything is done, naming the file and its kind. A flash dump replaces an earlier dump,
// and a trace any file of none of these kinds.
namespace
{
struct JobOutputCase
{
    const char* name;
    std::vector<const char*> arguments;   // the existing file is added after the last one
    const char* existing;                 // "wav", "ini", "rom", "dump" or "syx"
    juce::uint32 exitCode;
    const char* refusal;                  // the start of the message; empty when written
};

void PrintTo (const JobOutputCase& output, std::ostream* out) { *out << output.name; }

const JobOutputCase jobOutputCases[] = {
    { "FlashDumpOverAWaveFile", { "program", "--virtual", "--flash-dump" }, "wav", 2, "the flash dump would replace" },
    { "FlashDumpOverAList", { "program", "--virtual", "--flash-dump" }, "ini", 2, "the flash dump would replace" },
    { "FlashDumpOverAnImage", { "program", "--virtual", "--flash-dump" }, "rom", 2, "the flash dump would replace" },
    { "FlashDumpOverAnEarlierDump", { "program", "--virtual", "--flash-dump" }, "dump", 0, "" },
    { "TraceOverAWaveFile", { "program", "--virtual", "--trace" }, "wav", 2, "the trace would replace" },
    { "TraceOverAList", { "program", "--virtual", "--trace" }, "ini", 2, "the trace would replace" },
    { "TraceOverAFlashDump", { "program", "--virtual", "--trace" }, "dump", 2, "the trace would replace" },
    { "TraceOverAnEarlierTrace", { "program", "--virtual", "--trace" }, "syx", 0, "" },
    { "ModuleFlashDumpOverAWaveFile", { "module", "--flash-dump" }, "wav", 2, "the flash dump would replace" },
    { "ModuleFlashDumpOverAnImage", { "module", "--flash-dump" }, "rom", 2, "the flash dump would replace" },
};

const std::map<juce::String, const char*> kindNames { { "wav", "a WAV file" }, { "ini", "a list file" },
                                                      { "rom", "a wave ROM image" }, { "dump", "a flash dump" } };
} // namespace

class JobOutputOverAnExistingFile : public testing::TestWithParam<JobOutputCase> {};

TEST_P (JobOutputOverAnExistingFile, RefusedBeforeAnythingIsDoneWhenOfAnotherKind)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 140000, 5));

    // Named so that its name says nothing of its kind.
    const auto existing = folder / "out.dat";
    const juce::String kind (c.existing);

    if (kind == "wav")
    {
        WavFileBuilder().format ({}).data (Bytes (200, 1)).writeTo (existing);
    }
    else if (kind == "ini")
    {
        ASSERT_TRUE (existing.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Files/>\n"));
    }
    else if (kind == "rom" || kind == "dump")
    {
        ASSERT_TRUE (writeWaveRomImage (existing, 150000, 6));

        // What the module's flash holds from the image on: the image, then its erased sectors' rest.
        if (kind == "dump")
            ASSERT_TRUE (existing.appendData (Bytes (2 * 131072 - 150000, 0xFF).data(), 2 * 131072 - 150000));
    }
    else
    {
        const std::uint8_t identify[] = { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x01, 0xF7 };
        ASSERT_TRUE (existing.replaceWithData (identify, sizeof (identify)));
    }

    juce::MemoryBlock before;
    ASSERT_TRUE (existing.loadFileAsData (before));

    juce::StringArray command { TORVESK_WAVTRANSFER_PATH };

    for (const auto* argument : c.arguments)
        command.add (argument);

    command.add (existing.getFullPathName());

    if (juce::String (c.arguments.front()) == "program")
        command.addArray ({ "--image", image.getFullPathName() });

    const auto run = runProgram (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 60000);
    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;

    juce::MemoryBlock after;
    ASSERT_TRUE (existing.loadFileAsData (after));

    if (juce::String (c.refusal).isEmpty())
    {
        EXPECT_NE (after, before) << "written";
        return;
    }

    EXPECT_TRUE (run.output.contains ("wavtransfer " + juce::String (c.arguments.front()) + ": " + c.refusal + " "
                                      + existing.getFullPathName() + ", which is " + kindNames.at (kind) + "; nothing was done\n"))
        << run.output;
    EXPECT_FALSE (run.output.contains ("Programming ")) << "refused before anything was done\n" << run.output;
    EXPECT_EQ (after, before) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P (Outputs, JobOutputOverAnExistingFile, testing::ValuesIn (jobOutputCases),
                          [] (const testing::TestParamInfo<JobOutputCase>& output) { return std::string (output.param.name); });
