#include "LinkHarness.h"

#include "support/FailingModuleCases.h"
#include "virtual-module/ModuleWire.h"

#if ! JUCE_WINDOWS
 #include "support/ScopedFileSizeLimit.h"
#endif

// How a job fails: each failure's status at the moment the step finds it, what the link holds
// afterwards, what it tells about the module's part, and that a failed job never lingers into the
// next search or the next job.

namespace
{
using namespace LinkStatus;
using Reason = StepFailure::Reason;
using Kind = ModuleRequest::Kind;

// 49 image chunks, and 2 sectors.
constexpr int imageSize = 200000;
constexpr int imageChunks = 49;

ModuleRequest imageChunk (int number) { return { Kind::imageChunk, number, imageChunks }; }
ModuleRequest erase (int number) { return { Kind::erase, number, 2, kFirstImageSector + number - 1 }; }
const ModuleRequest loaderChunk { Kind::loaderChunk, 1, 1 };
const ModuleRequest flashCheck { Kind::flashCheck };

struct NoResponseCase
{
    const char* name;
    juce::StringArray faults;
    Statuses lastBefore41;
    StepFailure failure;
};

void PrintTo (const NoResponseCase& testCase, std::ostream* out) { *out << testCase.name; }


class NoResponse : public LinkFixture,
                   public testing::WithParamInterface<NoResponseCase>
{
};
} // namespace

TEST_P (NoResponse, PostsNoResponseClosesThePortsAndFreesTheData)
{
    plugIn (withFaults (GetParam().faults));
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
    EXPECT_FALSE (state.replyOutstanding);
    EXPECT_EQ (state.step, communication::idle);
    EXPECT_EQ (state.lastFailure, GetParam().failure);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return module->getPorts().getOpenInputCount() == 0; }));
    EXPECT_EQ (module->getPorts().getOpenOutputCount(), 0);
    EXPECT_TRUE (module->getPorts().getActivity().contains ("stop output 0 background thread"));
}

INSTANTIATE_TEST_SUITE_P (Faults, NoResponse, testing::Values (
    NoResponseCase { "Code3InErase", { "erase:1:code=3" }, { { erasingBegins }, { eraseProgress, 0, 2 } },
                     { Reason::gaveUp, 3, erase (1) } },
    NoResponseCase { "SilenceInErase", { "erase:2:silent" }, { { eraseProgress, 0, 2 }, { eraseProgress, 1, 2 } },
                     { Reason::noReply, 0, erase (2) } },
    NoResponseCase { "Code3InWrite", { "chunk:2:code=3" }, { { writingBegins }, { transferProgress, 4096, imageSize } },
                     { Reason::gaveUp, 3, imageChunk (2) } },
    NoResponseCase { "SilenceInWrite", { "chunk:3:silent" },
                     { { transferProgress, 4096, imageSize }, { transferProgress, 8192, imageSize } },
                     { Reason::noReply, 0, imageChunk (3) } },
    // Busy is traffic, and the watch goes on after it.
    NoResponseCase { "BusyThenSilenceInWrite", { "chunk:5:busy-silent" },
                     { { transferProgress, 12288, imageSize }, { transferProgress, 16384, imageSize } },
                     { Reason::noReply, 0, imageChunk (5) } },
    NoResponseCase { "Code3InLoader", { "loader:code=3" }, { { loaderStarted } }, { Reason::gaveUp, 3, loaderChunk } },
    NoResponseCase { "SilenceInLoader", { "loader:silent" }, { { loaderStarted } }, { Reason::noReply, 0, loaderChunk } },
    NoResponseCase { "SilenceInFlashCheck", { "flashcheck:silent" }, { { loaderAcknowledged }, { stepFinished } },
                     { Reason::noReply, 0, flashCheck } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A module that refuses a request has not carried it out: the step ends with status 14, and
// nothing more is sent for the job. The ports stay open; the module answered after all.
struct RefusalCase
{
    const char* name;
    juce::StringArray faults;
    Statuses lastBefore14;
    StepFailure failure;
    int imageBytesWritten;   // -1: nothing of the image was sent
};

void PrintTo (const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }


class Refusal : public LinkFixture,
                public testing::WithParamInterface<RefusalCase>
{
};

TEST_P (Refusal, PostsNothingToEraseEndsTheStepAndSendsNothingMore)
{
    const auto& c = GetParam();
    const auto image = randomBytes (imageSize, 14);
    plugIn (withFaults (c.faults));
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runUntilStatus (nothingToErase));

    auto expected = c.lastBefore14;
    expected.push_back ({ nothingToErase });
    const auto run = runFromLoaderUpTo (nothingToErase);
    ASSERT_GE (run.size(), expected.size());
    EXPECT_EQ (Statuses (run.end() - (long) expected.size(), run.end()), expected);

    // Whatever the module still had to answer has come, and nothing followed the refusal.
    ASSERT_TRUE (module->waitUntilIdle());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (recorder.from (nothingToErase).size(), 1u);

    const auto state = link().getState();
    EXPECT_EQ (state.step, communication::idle);
    EXPECT_FALSE (state.blockActive);
    EXPECT_FALSE (state.imageHeld);
    EXPECT_FALSE (state.loaderHeld);
    EXPECT_FALSE (state.timerRunning);
    EXPECT_FALSE (state.replyOutstanding);
    EXPECT_TRUE (state.hasModuleOutput);
    EXPECT_EQ (state.lastFailure, c.failure);

    if (c.imageBytesWritten >= 0)
    {
        const auto written = (std::size_t) c.imageBytesWritten;
        EXPECT_EQ (module->readFlash (kImageByteAddress, written), juce::MemoryBlock (image.getData(), written));
            juce::MemoryBlock erased (4096);
        erased.fillWith (0xFF);
        EXPECT_EQ (module->readFlash (kImageByteAddress + written, erased.getSize()), erased) << "the refused chunk is not written";
    }
}

INSTANTIATE_TEST_SUITE_P (Faults, Refusal, testing::Values (
    RefusalCase { "LoaderChunk", { "loader:code=4" }, { { loaderStarted } }, { Reason::refused, 4, loaderChunk }, -1 },
    RefusalCase { "FirstErase", { "erase:1:code=1" }, { { erasingBegins }, { eraseProgress, 0, 2 } },
                  { Reason::refused, 1, erase (1) }, -1 },
    RefusalCase { "SecondErase", { "erase:2:code=1" }, { { eraseProgress, 0, 2 }, { eraseProgress, 1, 2 } },
                  { Reason::refused, 1, erase (2) }, -1 },
    RefusalCase { "ThirdChunk", { "chunk:3:code=1" }, { { transferProgress, 4096, imageSize }, { transferProgress, 8192, imageSize } },
                  { Reason::refused, 1, imageChunk (3) }, 8192 },
    RefusalCase { "LastChunkWithAnyOtherCode", { "chunk:49:code=99" },
                  { { transferProgress, 47 * 4096, imageSize }, { transferProgress, 48 * 4096, imageSize } },
                  { Reason::refused, 99, imageChunk (49) }, 48 * 4096 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

#if ! JUCE_WINDOWS
// A module that keeps its flash in a file on a full disk cannot keep the third chunk: it refuses
// it as a chip that failed to program it, and the job ends there, never with "Program finished".
TEST_F (LinkFixture, ChunkTheModulesFlashFileCannotTake_EndsTheJobAtThatChunk)
{
    const auto image = randomBytes (imageSize, 15);
    plugIn();
    const auto flashFile = folder / "module flash on a full disk.keep";
    ASSERT_EQ (module->keepFlashIn (flashFile).problem, "");
    connect();
    const auto imageFile = writeImage (image);

    // Room for the two erases and two chunks, each with a record of at most 64 bytes around it,
    // and for less than a third chunk.
    ScopedFileSizeLimit fullDisk ((rlim_t) flashFile.getSize() + 2 * 64 + 2 * (4096 + 64) + 1000);

    ASSERT_TRUE (queueProgramJob (*job, imageFile));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (nothingToErase) || recorder.saw (writeFinished); }));
    ASSERT_TRUE (module->waitUntilIdle());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (recorder.saw (nothingToErase));
    EXPECT_FALSE (recorder.saw (writeFinished));
    EXPECT_EQ (link().getState().lastFailure, (StepFailure { Reason::refused, 1, imageChunk (3) }));
    EXPECT_EQ (module->readFlash (kImageByteAddress, 8192), juce::MemoryBlock (image.getData(), 8192));

    juce::MemoryBlock erased (4096);
    erased.fillWith (0xFF);
    EXPECT_EQ (module->readFlash (kImageByteAddress + 8192, 4096), erased);
}
#endif

TEST_F (LinkFixture, FlashCheckRefused_PostsFlashCheckFailedAndGoesNoFurther)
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
    EXPECT_EQ (link().getState().lastFailure, (StepFailure { Reason::refused, 5, flashCheck }));
    EXPECT_EQ (receivedWithCommand (SysEx::kEraseSector), 0);
}

TEST_F (LinkFixture, LoaderWithoutSectors_PostsEmptySectorMapAndSendsNothing)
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

TEST_F (LinkFixture, ReplyNamesAPortPastTheOutputs_ConnectsButTheFirstSendPostsNoOutputPort)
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

// After any failed job the main component searches again. The module answers, and the link must
// be idle: a step left active would count the watchdog's ticks towards a timeout and a noResponse
// for a job that no longer runs, and a reply left expected would be taken for the next job's.
// Each fault strikes once, so the next job, in the same link, must then succeed.
class FailedJob : public LinkFixture
{
protected:
    void failThenProgramAgain (const juce::StringArray& faults, std::size_t failingImageSize, int failure)
    {
        plugIn (withFaults (faults));
        connect();
        ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (failingImageSize, 5))));
        ASSERT_TRUE (runUntilStatus (failure));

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

        const auto image = randomBytes (imageSize, 15);
        recorder.statuses.clear();
        ASSERT_TRUE (queueProgramJob (*job, writeImage (image, "second.rom")));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.resets > 0 || recorder.saw (noResponse) || recorder.saw (nothingToErase); }));

        EXPECT_TRUE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
        ASSERT_TRUE (module->waitUntilIdle());
        EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
    }
};

class FailingModule : public FailedJob,
                      public testing::WithParamInterface<FailingModuleCase>
{
};

TEST_P (FailingModule, PostsItsStatus_NextSearchConnectsWithoutASecondFailureAndTheNextJobSucceeds)
{
    failThenProgramAgain (GetParam().faults, imageSize, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P (Faults, FailingModule, testing::ValuesIn (failingModuleCases()),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FailedJob, NothingToErase_NextSearchConnectsWithoutASecondFailureAndTheNextJobSucceeds)
{
    failThenProgramAgain ({}, 0, nothingToErase);
}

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

// A refusal in the middle of a block ends the transfer: no further chunk of it is sent.
TEST_F (LinkFixture, RefusedFirstChunkOfATwoChunkLoader_SendsNotTheSecond)
{
    plugIn (withFaults ({ "loader:code=4" }));
    connect();

    auto loader = defaultLoader();
    loader.append (randomBytes (4096, 6).getData(), 4096);
    job->addCommand (ProgramCommand::sendLoader (loader.getData(), (int) loader.getSize()));
    job->addCommand (ProgramCommand::checkFlash (0));
    job->runNextCommand();
    ASSERT_TRUE (runUntilStatus (nothingToErase));
    ASSERT_TRUE (module->waitUntilIdle());

    EXPECT_EQ (recorder.from (loaderStarted), (Statuses { { loaderStarted }, { nothingToErase } }));
    EXPECT_EQ (receivedWithCommand (SysEx::kDataChunk), 1);
    EXPECT_EQ (link().getState().lastFailure, (StepFailure { Reason::refused, 4, { Kind::loaderChunk, 1, 2 } }));
}

// A page past the flash offset's moves the range onto a sector even when the file offset leaves
// nothing to write; no sector is erased for nothing, and no byte past the file is read.
TEST_F (LinkFixture, FileOffsetPastTheEndOfTheFile_ErasesNothingAndPostsNothingToErase)
{
    plugIn();
    connect();
    const auto image = writeImage (randomBytes (5000, 16));
    const auto loader = defaultLoader();
    job->addCommand (ProgramCommand::sendLoader (loader.getData(), (int) loader.getSize()));
    job->addCommand (ProgramCommand::checkFlash (0));
    job->addCommand (ProgramCommand::write (image.getFullPathName(), 1, 5000, kImageFlashOffsetWords, kImageLengthWords));
    ASSERT_TRUE (runUntilStatus (nothingToErase));

    EXPECT_EQ (receivedWithCommand (SysEx::kEraseSector), 0);
    EXPECT_EQ (receivedWithCommand (SysEx::kBeginFlashWrite), 0);
    EXPECT_EQ (link().getState().step, communication::idle);
}

// A busy reply is traffic: the watch counts again from it, and a module that says it is busy and
// then nothing more is given up like any silent one, about 3 s later with the product's periods.
TEST_F (LinkFixture, BusyThenSilenceWithTheProductsPeriods_PostsNoResponseWithinFourSeconds)
{
    plugIn (withFaults ({ "chunk:5:busy-silent" }), LinkTiming {});
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (imageSize, 12))));

    // Chunk 5 goes out as chunk 4's acknowledgement comes in; the busy reply follows at once.
    double chunk5SentMs = 0;
    recorder.onStatus = [&] (const PostedStatus& posted)
    {
        if (posted == PostedStatus { transferProgress, 4 * 4096, imageSize })
            chunk5SentMs = juce::Time::getMillisecondCounterHiRes();
    };

    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (noResponse); }, 20000));

    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - chunk5SentMs;
    ASSERT_GT (chunk5SentMs, 0.0);
    EXPECT_LT (waitedMs, 4000.0);
    EXPECT_GT (waitedMs, 2500.0) << "five periods of 500 ms pass before the sixth tick gives up";
}

// A busy reply while no step runs asks nothing of the link: the watchdog goes on, and the job
// queued once the module answered starts at its next tick.
TEST_F (LinkFixture, BusyReplyWhileNoStepRuns_LeavesTheWatchdogTicking)
{
    plugIn (withFaults ({ "identify:busy" }));
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (5000, 17))));

    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (writeFinished) || recorder.saw (noResponse); }, 10000));
    EXPECT_TRUE (recorder.saw (writeFinished));
}

// An IdentifyReply answers a search. Once the search has ended in a job, a late one connects
// nothing: no status 1 (which enables the job buttons) in the middle of the job.
TEST_F (LinkFixture, IdentifyReplyDuringTheWrite_ChangesNothing)
{
    VirtualModuleSettings settings;
    settings.replyDelay = std::chrono::milliseconds (1);
    plugIn (settings);
    connect();
    const auto image = randomBytes (imageSize, 13);
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));

    bool arrivedWhileWriting = false;
    recorder.onStatus = [&] (const PostedStatus& posted)
    {
        if (posted.status != writingBegins)
            return;

        arrivedWhileWriting = link().getState().step == communication::writeStep;
        module->getPorts().sendToHost (ModuleWire::identifyReply (0), 0);
    };

    ASSERT_TRUE (runUntilStatus (writeFinished));
    ASSERT_TRUE (arrivedWhileWriting);

    const auto fromWriting = recorder.from (writingBegins);
    const auto finished = std::find (fromWriting.begin(), fromWriting.end(), PostedStatus { writeFinished });
    EXPECT_EQ (std::count (fromWriting.begin(), finished, PostedStatus { connected }), 0);
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}

// The module gives up on chunk 7 (code 3) only after the link has given up on it and searched
// again: that moment has passed, and the answer must not give a second 41 and a second box.
TEST_F (LinkFixture, Code3ArrivingAfterTheTimeout_GivesNoSecondNoResponse)
{
    plugIn (withFaults ({ "chunk:7:late=1500", "chunk:7:code=3" }));
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (imageSize, 18))));

    // As the window does after a failure: empty the queue and search again.
    recorder.onStatus = [this] (const PostedStatus& posted)
    {
        if (posted.status == noResponse)
        {
            job->clearCommands();
            link().scanPorts();
        }
    };

    ASSERT_TRUE (runUntilStatus (noResponse));

    // The search's Identify waits at the module behind the late answer.
    const auto answersBefore = recorder.count (connected);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.count (connected) > answersBefore; }));
    ASSERT_TRUE (module->waitUntilIdle());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (recorder.count (noResponse), 1);
}

// A reply that answers nothing (the same request's second answer) changes nothing: every job
// ends in success, with no progress beyond its total.
class TwiceAnswered : public LinkFixture,
                      public testing::WithParamInterface<const char*>
{
};

TEST_P (TwiceAnswered, JobSucceedsWithNoProgressBeyondTheTotal)
{
    const auto image = randomBytes (imageSize, 19);
    plugIn (withFaults ({ GetParam() }));
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.resets > 0 || recorder.saw (noResponse) || recorder.saw (nothingToErase); }));

    EXPECT_TRUE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
    EXPECT_EQ (recorder.count (stepFinished), 3);

    const auto writing = recorder.from (writingBegins);
    const auto imageProgress = std::count_if (writing.begin(), writing.end(), [] (const PostedStatus& s) { return s.status == transferProgress; });
    EXPECT_EQ (imageProgress, imageChunks);

    for (const auto& posted : writing)
        EXPECT_LE (posted.value1, imageChunks * 4096) << posted;

    ASSERT_TRUE (module->waitUntilIdle());
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}

INSTANTIATE_TEST_SUITE_P (Faults, TwiceAnswered,
                          testing::Values ("loader:twice", "flashcheck:twice", "erase:1:twice", "erase:2:twice",
                                           "chunk:2:twice", "chunk:49:twice"),
                          [] (const auto& testCase) { return juce::String (testCase.param).replaceCharacters (":", "_").toStdString(); });

TEST (LinkSearch, NoModuleFor100Searches_PostsSearchingAHundredTimesThenNoModuleFoundAndStops)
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
