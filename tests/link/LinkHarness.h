#pragma once

#include "link/CustomMessage.h"
#include "link/LinkStatus.h"
#include "link/job/ProgramJob.h"
#include "link/job/QueueProgramJob.h"
#include "support/MessageLoop.h"
#include "support/TestLinkTiming.h"
#include "support/TemporaryFolder.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/VirtualModule.h"

#include <TorveskResources.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <vector>

// What the link's tests share: a listener that records every status and drives the job as the
// main component does, a message loop run until something happened, and a module plugged in.

struct PostedStatus
{
    int status = 0;
    int value1 = 0;
    int value2 = 0;

    bool operator== (const PostedStatus& other) const
    {
        return status == other.status && value1 == other.value1 && value2 == other.value2;
    }
};

inline std::ostream& operator<< (std::ostream& out, const PostedStatus& posted)
{
    out << posted.status;

    if (posted.value1 != 0 || posted.value2 != 0)
        out << " (" << posted.value1 << ", " << posted.value2 << ")";

    return out;
}

using Statuses = std::vector<PostedStatus>;

inline void PrintTo (const StepFailure& failure, std::ostream* out)
{
    *out << (failure.reason == StepFailure::Reason::none ? juce::String ("no failure") : describeStepFailure (failure));
}

// Records the statuses on the message thread. Like the main component, it starts the job's next
// command on status 0 and, when none is left, empties the queue and searches again. Failures are
// only recorded, so that a test sees the link as the failure left it.
class StatusRecorder final : public juce::MessageListener
{
public:
    void handleMessage (const juce::Message& message) override
    {
        const auto* posted = dynamic_cast<const CCustomMessage*> (&message);

        if (posted == nullptr)
            return;

        statuses.push_back ({ posted->status, posted->value1, posted->value2 });

        if (onStatus)
            onStatus (statuses.back());

        if (job != nullptr && runsNextCommand && posted->status == LinkStatus::stepFinished && job->runNextCommand())
        {
            ++resets;
            job->clearCommands();
            job->getLink().scanPorts();
        }
    }

    int count (int status) const
    {
        return (int) std::count_if (statuses.begin(), statuses.end(), [status] (const PostedStatus& s) { return s.status == status; });
    }

    bool saw (int status) const { return count (status) > 0; }

    // The statuses from the first one of this code on (empty when it never came).
    Statuses from (int status) const
    {
        const auto first = std::find_if (statuses.begin(), statuses.end(), [status] (const PostedStatus& s) { return s.status == status; });
        return Statuses (first, statuses.end());
    }

    Statuses statuses;
    ProgramJob* job = nullptr;
    bool runsNextCommand = true;

    // Resets after a status 0 with no command left: the end of a job that ran through.
    int resets = 0;
    std::function<void (const PostedStatus&)> onStatus;
};

// A period that never comes within a test: nothing but what the test does happens.
inline LinkTiming quietTiming()
{
    auto timing = testTiming();
    timing.searchPeriodMs = 600000;
    return timing;
}

// A software module that makes these faults, written as wavtransfer --fault takes them.
inline VirtualModuleSettings withFaults (const juce::StringArray& faultTexts)
{
    VirtualModuleSettings settings;
    const auto problem = applyFaultSpecs (faultTexts, settings);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    return settings;
}

inline constexpr juce::uint64 kImageByteAddress = 0xA020000;
inline constexpr int kFirstImageSector = 1281;
inline constexpr int kSectorBytes = 128 * 1024;

inline juce::MemoryBlock randomBytes (std::size_t size, unsigned seed)
{
    juce::MemoryBlock bytes (size);
    std::mt19937 random (seed);

    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (char) (random() & 0xFF);

    return bytes;
}

inline juce::MemoryBlock defaultLoader()
{
    return { BinaryData::loaderdefault_bin, (std::size_t) BinaryData::loaderdefault_binSize };
}

inline juce::MemoryBlock dovri90Loader()
{
    return { BinaryData::loaderdovri90_bin, (std::size_t) BinaryData::loaderdovri90_binSize };
}

// The statuses of a whole run of an image of imageSize bytes (0 < size < 26,083,328) with a
// module that acknowledges everything, from status 7 to the final status 0.
inline Statuses expectedWholeRun (int imageSize)
{
    using namespace LinkStatus;
    const auto sectors = (imageSize + kSectorBytes - 1) / kSectorBytes;
    const auto chunks = (imageSize + 4095) / 4096;

    Statuses run { { loaderStarted }, { transferProgress, 4096, 4096 }, { blockComplete },
                   { loaderAcknowledged }, { stepFinished }, { flashCheckPassed }, { stepFinished },
                   { lengthBeyondFile }, { writeLengthChanged, imageSize }, { erasingBegins } };

    for (int i = 0; i < sectors; ++i)
        run.push_back ({ eraseProgress, i, sectors });

    run.push_back ({ allErased });
    run.push_back ({ writingBegins });

    for (int i = 1; i <= chunks; ++i)
        run.push_back ({ transferProgress, i * 4096, imageSize });

    run.push_back ({ blockComplete });
    run.push_back ({ writeFinished });
    run.push_back ({ stepFinished });
    return run;
}

// A job on a software module, with the recorder as its listener.
class LinkFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        // The job first: it closes its ports, so that no reply reaches it while it goes.
        job.reset();
        module.reset();
    }

    void plugIn (VirtualModuleSettings settings = {}, LinkTiming timing = testTiming())
    {
        module = std::make_unique<VirtualModule> (std::move (settings));
        startJob (module->getPorts(), timing);
    }

    void startJob (MidiPorts& ports, LinkTiming timing = testTiming())
    {
        job = std::make_unique<ProgramJob> (recorder, ports, timing);
        recorder.job = job.get();
    }

    communication& link() { return job->getLink(); }

    // Searches and waits for the module's answer.
    void connect()
    {
        link().scanPorts();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (LinkStatus::connected); }));
    }

    juce::File writeImage (const juce::MemoryBlock& bytes, const juce::String& name = "rwtemp.rom")
    {
        const auto file = folder / name;

        // replaceWithData deletes the file when given no bytes.
        if (bytes.isEmpty())
            EXPECT_TRUE (file.deleteFile() && file.create().wasOk());
        else
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        return file;
    }

    // Runs until the status arrives (and, for status 23, the status 0 that follows it).
    bool runUntilStatus (int status)
    {
        return runMessageLoopUntil ([this, status]
        {
            const auto tail = recorder.from (status);

            if (status == LinkStatus::writeFinished)
                return tail.size() >= 2;

            return ! tail.empty();
        });
    }

    // Every message the module received with this command byte.
    int receivedWithCommand (juce::uint8 command) const
    {
        int count = 0;

        for (const auto& message : module->getReceivedMessages())
            if (message.bytes.getSize() > 5 && (juce::uint8) message.bytes[5] == command)
                ++count;

        return count;
    }

    // The statuses from the loader's start up to and including the first one of this code.
    Statuses runFromLoaderUpTo (int status) const
    {
        auto run = recorder.from (LinkStatus::loaderStarted);
        const auto end = std::find_if (run.begin(), run.end(), [status] (const PostedStatus& s) { return s.status == status; });

        if (end != run.end())
            run.erase (std::next (end), run.end());

        return run;
    }

    TemporaryFolder folder;
    StatusRecorder recorder;
    std::unique_ptr<VirtualModule> module;
    std::unique_ptr<ProgramJob> job;
};
