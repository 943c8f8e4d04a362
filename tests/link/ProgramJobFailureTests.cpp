#include "LinkHarness.h"

// How a job fails: each failure's status at the moment the step finds it, what the link holds
// afterwards, and that a failed step never lingers into the next search.

namespace
{
using namespace LinkStatus;

// 3 image chunks at least, and 2 sectors.
constexpr int imageSize = 200000;

// The module's messages that get a status reply, counted from 0: the loader's chunk, the flash
// check, then the first erase.
constexpr int firstErase = 2;
constexpr juce::uint8 dataChunk = SysEx::kDataChunk;

struct NoResponseCase
{
    const char* name;
    std::function<void (VirtualModuleSettings&)> fault;
    Statuses lastBefore41;
};

void PrintTo (const NoResponseCase& testCase, std::ostream* out) { *out << testCase.name; }


class NoResponse : public LinkFixture,
                   public testing::WithParamInterface<NoResponseCase>
{
};
} // namespace

TEST_P (NoResponse, Posts41ClosesThePortsAndFreesTheData)
{
    VirtualModuleSettings settings;
    GetParam().fault (settings);
    plugIn (settings);
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (imageSize, 1))));
    ASSERT_TRUE (runUntilStatus (noResponse));

    auto expected = GetParam().lastBefore41;
    expected.push_back ({ noResponse });
    const auto run = runFromLoaderUpTo (noResponse);
    ASSERT_GE (run.size(), expected.size());
    EXPECT_EQ (Statuses (run.end() - (long) expected.size(), run.end()), expected);

    const auto state = link().getState();
    EXPECT_FALSE (state.hasModuleInput);
    EXPECT_FALSE (state.hasModuleOutput);
    EXPECT_FALSE (state.imageHeld);
    EXPECT_FALSE (state.loaderHeld);
    EXPECT_FALSE (state.blockActive);
    EXPECT_FALSE (state.timerRunning);
    EXPECT_EQ (state.step, communication::idle);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return module->getPorts().getOpenInputCount() == 0; }));
    EXPECT_EQ (module->getPorts().getOpenOutputCount(), 0);
    EXPECT_TRUE (module->getPorts().getActivity().contains ("stop output 0 background thread"));
}

INSTANTIATE_TEST_SUITE_P (Faults, NoResponse, testing::Values (
    NoResponseCase { "Code3InErase",
                     [] (auto& s) { s.failAt = MessageSelector::answered (firstErase); },
                     { { erasingBegins }, { eraseProgress, 0, 2 } } },
    NoResponseCase { "SilenceInErase",
                     [] (auto& s) { s.silentFrom = MessageSelector::answered (firstErase + 1); },
                     { { eraseProgress, 0, 2 }, { eraseProgress, 1, 2 } } },
    // Chunk 0 is the loader's; chunk 2 is the image's second.
    NoResponseCase { "Code3InWrite",
                     [] (auto& s) { s.failAt = MessageSelector::withCommand (dataChunk, 2); },
                     { { writingBegins }, { transferProgress, 4096, imageSize } } },
    NoResponseCase { "SilenceInWrite",
                     [] (auto& s) { s.silentFrom = MessageSelector::withCommand (dataChunk, 3); },
                     { { transferProgress, 4096, imageSize }, { transferProgress, 8192, imageSize } } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (LinkFixture, FlashCheckRefused_Posts10AndGoesNoFurther)
{
    VirtualModuleSettings settings;
    settings.flashCheckCode = 5;
    plugIn (settings);
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (imageSize, 2))));
    ASSERT_TRUE (runUntilStatus (flashCheckFailed));

    const Statuses expected { { loaderStarted }, { transferProgress, 4096, 4096 }, { blockComplete },
                              { loaderAcknowledged }, { stepFinished }, { flashCheckFailed } };
    EXPECT_EQ (runFromLoaderUpTo (flashCheckFailed), expected);
    EXPECT_FALSE (link().getState().timerRunning);
    EXPECT_EQ (receivedWithCommand (SysEx::kEraseSector), 0);
}

TEST_F (LinkFixture, LoaderWithoutSectors_Posts6AndSendsNothing)
{
    plugIn ({}, quietTiming());
    connect();
    const std::vector<juce::uint8> blankLoader (4096, 0);

    job->addCommand (ProgramCommand::sendLoader (blankLoader.data(), (int) blankLoader.size()));
    job->runNextCommand();
    ASSERT_TRUE (runUntilStatus (emptySectorMap));

    EXPECT_EQ (recorder.from (emptySectorMap).size(), 1u);
    EXPECT_EQ (receivedWithCommand (SysEx::kBeginLoader), 0);
    EXPECT_FALSE (link().getState().loaderHeld);
}

TEST_F (LinkFixture, ReplyNamesAPortPastTheOutputs_ConnectsButTheFirstSendPosts8)
{
    VirtualModuleSettings settings;
    settings.identifyReplyPort = 5;
    plugIn (settings);
    connect();
    ASSERT_FALSE (link().getState().hasModuleOutput);

    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (imageSize, 3))));
    ASSERT_TRUE (runUntilStatus (loaderStarted));

    const auto run = recorder.from (noOutputPort);
    ASSERT_GE (run.size(), 2u);
    EXPECT_EQ (run[1], (PostedStatus { loaderStarted }));
    EXPECT_EQ (receivedWithCommand (SysEx::kBeginLoader), 0);
    EXPECT_EQ (link().getState().step, communication::idle);
}

// The write command's own failures, found before anything is erased.
struct WriteCommandCase
{
    const char* name;
    int flashOffsetWords;
    bool imageExists;
    int status;
};

void PrintTo (const WriteCommandCase& testCase, std::ostream* out) { *out << testCase.name; }


class WriteCommandFailure : public LinkFixture,
                            public testing::WithParamInterface<WriteCommandCase>
{
};

TEST_P (WriteCommandFailure, PostsItsStatusAndErasesNothing)
{
    const auto& c = GetParam();
    plugIn();
    connect();

    const auto image = c.imageExists ? writeImage (randomBytes (imageSize, 4)) : folder / "missing.rom";
    const auto loader = defaultLoader();
    job->addCommand (ProgramCommand::sendLoader (loader.getData(), (int) loader.getSize()));
    job->addCommand (ProgramCommand::checkFlash (0));
    job->addCommand (ProgramCommand::write (image.getFullPathName(), 0, 0, c.flashOffsetWords, kImageLengthWords));
    ASSERT_TRUE (runUntilStatus (c.status));

    const auto run = runFromLoaderUpTo (c.status);
    ASSERT_GE (run.size(), 2u);
    EXPECT_EQ (run[run.size() - 2], (PostedStatus { stepFinished }));  // straight after the flash check
    EXPECT_EQ (receivedWithCommand (SysEx::kEraseSector), 0);
    EXPECT_FALSE (link().getState().timerRunning);
}

INSTANTIATE_TEST_SUITE_P (Cases, WriteCommandFailure, testing::Values (
    WriteCommandCase { "OffsetNotASectorStart", kImageFlashOffsetWords + 1, true, notSectorStart },
    WriteCommandCase { "NoImageFile", kImageFlashOffsetWords, false, cannotOpenImage }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// After any failed step the main component searches again. The module answers, and the link must
// be idle: a step left active would count the watchdog's ticks towards a timeout and a status 41
// for a job that no longer runs.
struct FailedStepCase
{
    const char* name;
    std::function<void (VirtualModuleSettings&)> fault;
    std::size_t imageSize;
    int failure;
};

void PrintTo (const FailedStepCase& testCase, std::ostream* out) { *out << testCase.name; }


class FailedStep : public LinkFixture,
                   public testing::WithParamInterface<FailedStepCase>
{
};

TEST_P (FailedStep, NextSearchConnectsWithoutASecondFailure)
{
    const auto& c = GetParam();
    VirtualModuleSettings settings;
    c.fault (settings);
    plugIn (settings);
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (c.imageSize, 5))));
    ASSERT_TRUE (runUntilStatus (c.failure));

    const auto failuresBefore = recorder.count (noResponse);
    const auto answersBefore = recorder.count (connected);
    job->clearCommands();
    link().scanPorts();

    // Each connected-idle tick searches again; more of them than the reply ticks a step may wait.
    const auto enoughTicks = testTiming().replyTicksAllowed + 3;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        return recorder.count (connected) >= answersBefore + enoughTicks || recorder.count (noResponse) > failuresBefore;
    }));

    EXPECT_EQ (recorder.count (noResponse), failuresBefore);
}

INSTANTIATE_TEST_SUITE_P (Failures, FailedStep, testing::Values (
    FailedStepCase { "FlashCheckRefused", [] (auto& s) { s.flashCheckCode = 5; }, imageSize, flashCheckFailed },
    FailedStepCase { "NothingToErase", [] (auto&) {}, 0, nothingToErase },
    FailedStepCase { "Code3InErase", [] (auto& s) { s.failAt = MessageSelector::answered (firstErase); }, imageSize, noResponse }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (LinkFixture, FailedStepsOfTheWriteCommand_LeaveTheLinkIdle)
{
    plugIn ({}, quietTiming());
    connect();

    for (const auto offset : { kImageFlashOffsetWords + 1, kImageFlashOffsetWords })
    {
        const auto loader = defaultLoader();
        job->clearCommands();
        job->addCommand (ProgramCommand::sendLoader (loader.getData(), (int) loader.getSize()));
        job->addCommand (ProgramCommand::checkFlash (0));
        job->addCommand (ProgramCommand::write ((folder / "missing.rom").getFullPathName(), 0, 0, offset, kImageLengthWords));
        job->runNextCommand();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (notSectorStart) || recorder.saw (cannotOpenImage); }));
        EXPECT_EQ (link().getState().step, communication::idle);
        recorder.statuses.clear();
    }
}

// A refusal in the middle of a block ends the transfer: the answer to the next step is that
// step's, not one more chunk's.
TEST_F (LinkFixture, RefusedChunkInALoaderOfTwoChunks_EndsTheTransfer)
{
    VirtualModuleSettings settings;
    settings.failAt = MessageSelector::withCommand (dataChunk, 1);
    settings.failureCode = 4;
    plugIn (settings);
    connect();

    auto loader = defaultLoader();
    loader.append (randomBytes (4096, 6).getData(), 4096);
    job->addCommand (ProgramCommand::sendLoader (loader.getData(), (int) loader.getSize()));
    job->addCommand (ProgramCommand::checkFlash (0));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.count (stepFinished) >= 2; }));

    const Statuses expected { { loaderStarted }, { transferProgress, 4096, 8192 }, { loaderAcknowledged },
                              { stepFinished }, { flashCheckPassed }, { stepFinished } };
    auto run = recorder.from (loaderStarted);
    ASSERT_GE (run.size(), expected.size());
    run.resize (expected.size());
    EXPECT_EQ (run, expected);
    EXPECT_EQ (recorder.count (blockComplete), 0);
}

TEST (LinkSearch, NoModuleFor100Searches_Posts3AHundredTimesThen2AndStops)
{
    VirtualModuleSettings settings;
    settings.name = "Other Synth";
    VirtualModule module (settings);
    StatusRecorder recorder;
    auto timing = testTiming();
    timing.searchPeriodMs = 2;

    {
        ProgramJob job (recorder, module.getPorts(), timing);
        job.getLink().scanPorts();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.saw (noModuleFound); }));

        // Ten periods more: a ticking watchdog would post again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10 * timing.searchPeriodMs);

        Statuses expected (100, PostedStatus { searching });
        expected.push_back ({ noModuleFound });
        EXPECT_EQ (recorder.statuses, expected);

        const auto state = job.getLink().getState();
        EXPECT_FALSE (state.timerRunning);
        EXPECT_EQ (state.scanAttempts, 0);
    }

    EXPECT_TRUE (module.getReceivedMessages().empty());
}
