#pragma once

#include "support/ChildProgram.h"
#include "support/ModuleProcess.h"
#include "support/StackDumpingTimeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <vector>

// What a test of our programs as processes on the sequencer stand-in starts with: the check that
// the stand-in is there, a folder of its own, and an overall time limit that prints the stacks of
// this process and of every child the test still runs, should anything hang.
class ProcessesOnTheSequencer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (runsOnAMidiSystem()) << needsAMidiSystem;
    }

    // The children whose stacks the time limit prints while they run.
    std::vector<pid_t> processes() const
    {
        std::vector<pid_t> pids;

        for (auto* child : children)
            if (child->isRunning())
                pids.push_back (child->pid());

        return pids;
    }

    TemporaryFolder folder;
    std::vector<ChildProgram*> children;
    const StackDumpingTimeLimit limit { 240, [this] { return processes(); } };
};
