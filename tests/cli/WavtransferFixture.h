#pragma once

#include "support/SeparateStreamsRun.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// wavtransfer run as a user runs it: arguments as bytes, exactly as typed, from a folder of its
// own, with its working folder (XDG_CONFIG_HOME) inside the test's folder.
class WavtransferCommandLine : public testing::Test
{
protected:
    SeparateStreamsRun wavtransfer (std::vector<std::string> arguments, juce::StringArray settings = {})
    {
        arguments.insert (arguments.begin(), TORVESK_WAVTRANSFER_PATH);
        settings.add ("XDG_CONFIG_HOME=" + configHome.getFullPathName());
        return runWithSeparateStreams (arguments, settings, folder.get());
    }

    // A mono 16-bit WAV file written by sox, as other programs write them, in the test's folder.
    juce::File soxWave (const juce::String& name, double seconds = 0.05)
    {
        const auto file = folder / name;
        juce::ChildProcess sox;

        // The full path starts with "/": sox never takes it for an option, whatever the name.
        const juce::StringArray command { "sox", "-n", "-r", "44100", "-b", "16", "-c", "1", file.getFullPathName(),
                                          "synth", juce::String (seconds), "sine", "440" };
        EXPECT_TRUE (sox.start (command, juce::ChildProcess::wantStdErr)) << "sox is not installed";
        const auto said = sox.readAllProcessOutput();
        EXPECT_TRUE (sox.waitForProcessToFinish (30000) && sox.getExitCode() == 0) << said;
        EXPECT_TRUE (file.existsAsFile()) << name;
        return file;
    }

    TemporaryFolder folder;
    juce::File configHome = folder / "config";
};

inline std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}
