#include "LinkHarness.h"

#include "image/WorkingFolder.h"
#include "support/UserMessageRecorder.h"

// Queueing the job: the image must open, the loader follows the module's name, and the three
// commands carry the image's place in the flash.

TEST_F (LinkFixture, ImageThatDoesNotOpen_SaysOpenFileFailAndQueuesNothing)
{
    plugIn ({}, quietTiming());
    UserMessageRecorder boxes;
    (folder / "a folder.rom").createDirectory();

    for (const auto& image : { folder / "missing.rom", folder / "a folder.rom", juce::File() })
    {
        EXPECT_FALSE (queueProgramJob (*job, image));
        EXPECT_EQ (job->getNumCommands(), 0);
    }

    EXPECT_FALSE (queueProgramJobFromWorkingFolder (*job, {}));

    ASSERT_EQ (boxes.messages.size(), 4u);

    for (const auto& message : boxes.messages)
    {
        EXPECT_EQ (message.text, "Open file fail!");
        EXPECT_EQ (message.icon, UserMessageIcon::none);
        EXPECT_TRUE (message.title.isEmpty());
    }
}

TEST_F (LinkFixture, ImageInTheWorkingFolder_QueuesLoaderFlashCheckAndWrite)
{
    plugIn ({}, quietTiming());
    UserMessageRecorder boxes;
    const auto image = writeImage (randomBytes (10, 1), WorkingFolder::imageFileName);

    ASSERT_TRUE (queueProgramJobFromWorkingFolder (*job, folder.get().getFullPathName()));
    EXPECT_TRUE (boxes.messages.empty());
    ASSERT_EQ (job->getNumCommands(), 3);

    job->runNextCommand();
    const auto loader = job->getCurrentCommand();
    EXPECT_EQ (loader.kind, (int) ProgramCommand::loader);
    EXPECT_EQ (loader.dataLength, 4096);
    EXPECT_EQ (juce::MemoryBlock (loader.data, 4096), defaultLoader());

    job->runNextCommand();
    EXPECT_EQ (job->getCurrentCommand().kind, (int) ProgramCommand::flashCheck);
    EXPECT_EQ (job->getCurrentCommand().argument, 0);

    job->runNextCommand();
    const auto write = job->getCurrentCommand();
    EXPECT_EQ (write.kind, (int) ProgramCommand::writeFile);
    EXPECT_EQ (write.path, image.getFullPathName());
    EXPECT_EQ (write.page, 0);
    EXPECT_EQ (write.fileOffset, 0);
    EXPECT_EQ (write.flashOffset, 0x5010000);
    EXPECT_EQ (write.length, 0xC70000);
}

TEST (LoaderImage, ChosenByDovri90InTheNameWithItsCase)
{
    EXPECT_TRUE (chooseLoaderImage ("Dovri 90").isDovri90);
    EXPECT_TRUE (chooseLoaderImage ("USB Dovri 90 MIDI 1").isDovri90);
    EXPECT_FALSE (chooseLoaderImage ("Dovri").isDovri90);
    EXPECT_FALSE (chooseLoaderImage ("dovri 90").isDovri90);
    EXPECT_FALSE (chooseLoaderImage ("Dovri90").isDovri90);
    EXPECT_FALSE (chooseLoaderImage ({}).isDovri90);
    EXPECT_EQ (chooseLoaderImage ("Dovri 90").data, (const void*) BinaryData::loaderdovri90_bin);
    EXPECT_EQ (chooseLoaderImage ("QOR").data, (const void*) BinaryData::loaderdefault_bin);
}
