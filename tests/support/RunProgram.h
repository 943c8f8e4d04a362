#pragma once

#include <juce_core/juce_core.h>

// Runs a program of ours to its end and keeps what it printed.
struct ProgramRun
{
    juce::String output;
    juce::uint32 exitCode = 0;
};

inline ProgramRun runProgram (const juce::StringArray& command, int streams, int timeoutMs = 60000)
{
    juce::ChildProcess process;

    if (! process.start (command, streams))
        return { "(could not start " + command[0] + ")", 255 };

    ProgramRun run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    run.exitCode = process.getExitCode();
    return run;
}
