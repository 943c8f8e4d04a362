#include "LinkHarness.h"

// Whole programming jobs against the software module, driven as the main component drives them:
// the watchdog starts the queue, and each status 0 runs the next command.

namespace
{
class WholeRun : public LinkFixture,
                 public testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (WholeRun, PostsEveryStatusInOrderAndTheFlashHoldsTheImage)
{
    const auto size = GetParam();
    const auto image = randomBytes ((std::size_t) size, (unsigned) size);
    plugIn();
    connect();

    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writeFinished)) << testing::PrintToString (recorder.statuses);

    const auto expected = expectedWholeRun (size);
    auto run = recorder.from (LinkStatus::loaderStarted);
    ASSERT_GE (run.size(), expected.size());
    run.resize (expected.size());
    EXPECT_EQ (run, expected);

    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
    EXPECT_EQ (module->getLoader(), defaultLoader());
    EXPECT_TRUE (module->getProtocolErrors().isEmpty()) << module->getProtocolErrors().joinIntoString ("\n");

    const auto state = link().getState();
    EXPECT_EQ (state.step, communication::idle);
    EXPECT_FALSE (state.loaderHeld);
}

INSTANTIATE_TEST_SUITE_P (ImageSizes, WholeRun, testing::Values (1, 4096, 5000, 131072, 131073, 300001));

TEST_F (LinkFixture, ImageOf131073Bytes_ErasesTwoSectorsAndWrites33Chunks)
{
    const auto image = randomBytes (131073, 7);
    plugIn();
    connect();

    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writeFinished));

    EXPECT_EQ (module->getErasedSectors(), (std::vector<int> { kFirstImageSector, kFirstImageSector + 1 }));
    EXPECT_EQ (receivedWithCommand (SysEx::kDataChunk), 1 + 33);  // the loader's chunk, then the image's
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}

TEST_F (LinkFixture, EmptyImage_StopsBeforeErasingAnything)
{
    plugIn();
    connect();

    ASSERT_TRUE (queueProgramJob (*job, writeImage ({})));
    ASSERT_TRUE (runUntilStatus (LinkStatus::nothingToErase));

    using namespace LinkStatus;
    const Statuses tail { { lengthBeyondFile }, { writeLengthChanged, 0 }, { nothingToErase } };
    const auto run = runFromLoaderUpTo (nothingToErase);
    ASSERT_GE (run.size(), tail.size());
    EXPECT_EQ (Statuses (run.end() - 3, run.end()), tail);
    EXPECT_EQ (run[run.size() - 4], (PostedStatus { stepFinished }));  // straight after the flash check

    EXPECT_TRUE (module->getErasedSectors().empty());
    EXPECT_EQ (receivedWithCommand (SysEx::kEraseSector), 0);
    EXPECT_EQ (receivedWithCommand (SysEx::kBeginFlashWrite), 0);
    EXPECT_FALSE (link().getState().timerRunning);
}

TEST_F (LinkFixture, BusyReplyBeforeEachAnswer_ChangesNothing)
{
    VirtualModuleSettings settings;
    settings.busyBeforeEachReply = true;
    const auto image = randomBytes (140000, 3);
    plugIn (settings);
    connect();

    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writeFinished));

    const auto expected = expectedWholeRun ((int) image.getSize());
    auto run = recorder.from (LinkStatus::loaderStarted);
    ASSERT_GE (run.size(), expected.size());
    run.resize (expected.size());
    EXPECT_EQ (run, expected);
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}

TEST_F (LinkFixture, CommandOfUnknownKind_StartsNothingAndTheQueueMovesOn)
{
    plugIn ({}, quietTiming());
    connect();

    ProgramCommand unknown;
    unknown.kind = 5;
    job->addCommand (unknown);
    job->addCommand (ProgramCommand::checkFlash (0));

    EXPECT_FALSE (job->runNextCommand());
    EXPECT_EQ (job->getCurrentCommand().kind, 5);
    EXPECT_EQ (link().getState().step, communication::idle);
    ASSERT_TRUE (module->waitUntilIdle());
    EXPECT_EQ (module->getReceivedMessages().size(), 1u);  // the search's Identify alone

    EXPECT_FALSE (job->runNextCommand());
    EXPECT_EQ (job->getCurrentCommand().kind, (int) ProgramCommand::flashCheck);

    EXPECT_TRUE (job->runNextCommand());
    EXPECT_EQ (job->getCurrentCommand().kind, (int) ProgramCommand::none);
}

TEST_F (LinkFixture, JobDestroyedMidWrite_ClosesEveryPortAndStopsSending)
{
    VirtualModuleSettings settings;
    settings.replyDelay = std::chrono::milliseconds (1);
    plugIn (settings);
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (2 * 1024 * 1024, 9))));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writingBegins));

    job.reset();
    ASSERT_TRUE (module->waitUntilIdle());
    const auto received = module->getReceivedMessages().size();

    // Ports deleted off the message thread would go through the loop.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return module->getPorts().getOpenInputCount() == 0; }));
    EXPECT_EQ (module->getPorts().getOpenOutputCount(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (module->getReceivedMessages().size(), received);
}
