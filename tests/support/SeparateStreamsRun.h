#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A program of ours run to its end with its arguments passed as bytes, exactly as given, and what
// it printed on stdout and on stderr kept apart: results and messages go to different places.
struct SeparateStreamsRun
{
    std::string out;
    std::string err;
    int exitCode = -1;     // -1 when it was ended by a signal or did not end in time
    int endingSignal = 0;

    juce::String outText() const { return juce::String::fromUTF8 (out.data(), (int) out.size()); }
    juce::String errText() const { return juce::String::fromUTF8 (err.data(), (int) err.size()); }
};

// settings: "NAME=value" in place of this process's; workingDirectory: where relative names are
// taken from (this process's when none is given). Stdin is empty.
SeparateStreamsRun runWithSeparateStreams (const std::vector<std::string>& command, const juce::StringArray& settings = {},
                                           const juce::File& workingDirectory = {}, int timeoutMs = 120000);
