#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"
#include "support/WavFileBuilder.h"
#include "support/WaveRomImageFile.h"

#include <gtest/gtest.h>

#include <functional>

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
