#include "ui/AlertUserMessages.h"
#include "ui/MainComponentRig.h"

#include "image/ListFile.h"
#include "image/WaveRomImage.h"
#include "link/job/ProgressRecord.h"
#include "link/job/QueueProgramJob.h"
#include "link/LinkStatusName.h"
#include "support/FailingModuleCases.h"
#include "support/ModulesSideBySide.h"
#include "support/UnchangeableFile.h"
#include "support/WavFileBuilder.h"
#include "link/protocol/SysExProtocol.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/ModuleWire.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
using Rig = MainComponentRig;

juce::Array<juce::File> writeWaves (const juce::File& folder, const char* prefix, int count, int frames = 100)
{
    juce::Array<juce::File> files;

    for (int i = 0; i < count; ++i)
    {
        const auto file = folder.getChildFile (juce::String (prefix) + juce::String (i) + ".wav");
        WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (Bytes ((size_t) frames * 2, (std::uint8_t) i)).writeTo (file);
        files.add (file);
    }

    return files;
}

juce::StringArray tableNames (Rig& rig)
{
    juce::StringArray names;

    for (int row = 0; row < rig.table().getNumRows(); ++row)
        names.add (rig.table().getSample (row)->getName());

    return names;
}

} // namespace

TEST (MainComponentStatus, ConnectedAndSearchingSwitchTheJobButtonsAndTheStatusLine)
{
    Rig rig;

    rig.post (1);
    EXPECT_TRUE (rig.jobButtonsEnabled (true));
    EXPECT_EQ (rig.statusLabel().getText(), "Connected to the Module !");
    EXPECT_TRUE (rig.button (Rig::helpIndex).isEnabled());

    rig.post (3);
    EXPECT_TRUE (rig.jobButtonsEnabled (false));
    EXPECT_EQ (rig.statusLabel().getText(), "Module Connecting ...");
    EXPECT_TRUE (rig.button (Rig::helpIndex).isEnabled()) << "Help is never disabled";
}

TEST (MainComponentStatus, ProgressShowsErasingInRedAndWritingInGreen)
{
    struct Case
    {
        int status, value1, value2;
        juce::uint32 colour;
        const char* text;
        double fraction;
    };

    // The text the bar draws when it paints, in place of a percentage.
    struct DrawnBarText final : juce::LookAndFeel_V4
    {
        void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                              const juce::String& textToShow) override
        {
            text = textToShow;
            juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        }

        juce::String text;
    };

    DrawnBarText drawn;
    Rig rig;
    rig.progressBar().setLookAndFeel (&drawn);

    for (const auto& c : { Case { 37, 3, 12, 0xFFFF0000, "Erasing...", 0.25 }, Case { 38, 4096, 8192, 0xFF00FF00, "Writing...", 0.5 } })
    {
        SCOPED_TRACE (c.text);
        rig.post (c.status, c.value1, c.value2);

        EXPECT_TRUE (rig.progressBar().isVisible());
        EXPECT_EQ (rig.progressBar().findColour (juce::ProgressBar::foregroundColourId).getARGB(), c.colour);
        EXPECT_DOUBLE_EQ (rig.component.getProgress(), c.fraction);

        juce::Image image (juce::Image::ARGB, rig.progressBar().getWidth(), rig.progressBar().getHeight(), true);
        juce::Graphics g (image);
        rig.progressBar().paintEntireComponent (g, true);
        EXPECT_EQ (drawn.text, c.text);
    }

    rig.progressBar().setLookAndFeel (nullptr);
}

struct FailureStatus
{
    int status;
    const char* box;
};

void PrintTo (const FailureStatus& failure, std::ostream* out)
{
    *out << linkStatusName (failure.status);
}

class MainComponentFailureStatus : public testing::TestWithParam<FailureStatus> {};

TEST_P (MainComponentFailureStatus, ShowsItsBoxHidesTheBarAndSearchesAgain)
{
    Rig rig;
    rig.post (LinkStatus::connected);
    rig.post (LinkStatus::eraseProgress, 1, 4);

    rig.post (GetParam().status);

    ASSERT_EQ (rig.messages.messages.size(), 1u);
    EXPECT_EQ (rig.messages.messages[0].text, GetParam().box);
    EXPECT_EQ (rig.messages.messages[0].icon, UserMessageIcon::info);
    EXPECT_FALSE (rig.progressBar().isVisible());
    EXPECT_TRUE (rig.jobButtonsEnabled (false));
    EXPECT_EQ (rig.quitRequests, 0);

    // The new search finds the module again.
    rig.post (LinkStatus::connected);
    EXPECT_TRUE (rig.jobButtonsEnabled (true));
}

INSTANTIATE_TEST_SUITE_P (
    Statuses, MainComponentFailureStatus,
    testing::Values (FailureStatus { LinkStatus::moreThanOneModule, "There are more than one Flash connected!" },
                     FailureStatus { LinkStatus::emptySectorMap, "Driver file is breakdown!" },
                     FailureStatus { LinkStatus::noOutputPort, "Please check whether device is connected or not!" },
                     FailureStatus { LinkStatus::flashCheckFailed, "Flash ID is not compatible!" },
                     FailureStatus { LinkStatus::notSectorStart, "Flash offset must at the start of one sector!" },
                     FailureStatus { LinkStatus::nothingToErase, "Something wrong in program...!" },
                     FailureStatus { LinkStatus::cannotOpenImage,
                                     "Can't open file to program,please ceck whether you has choosen the file you want to write!" },
                     FailureStatus { LinkStatus::noResponse, "Device no response,Please restart!" }),
    [] (const auto& testCase) { return linkStatusName (testCase.param.status).toStdString(); });

TEST (MainComponentStatus, StatusesWithoutReactionChangeNothing)
{
    Rig rig;
    rig.post (1);

    for (int status : { 9, 11, 15, 16, 17, 18, 19, 20, 21, 36, 99 })
    {
        SCOPED_TRACE (status);
        rig.post (status, 5, 10);
        EXPECT_TRUE (rig.jobButtonsEnabled (true));
        EXPECT_FALSE (rig.progressBar().isVisible());
        EXPECT_EQ (rig.statusLabel().getText(), "Connected to the Module !");
    }

    EXPECT_TRUE (rig.messages.messages.empty());
}

TEST (MainComponentStatus, GivingUpAndFinishingEndTheProgramAfterTheirBox)
{
    struct Case
    {
        int status;
        const char* box;
    };

    for (const auto& c : { Case { 2, "Please connect device first!" }, Case { 23, "Program finished. Please unplug and then plug the power!" } })
    {
        SCOPED_TRACE (c.status);
        Rig rig;
        rig.post (1);
        rig.post (38, 10, 20);

        rig.post (c.status);

        EXPECT_EQ (rig.messages.texts(), std::vector<juce::String> { c.box });
        EXPECT_EQ (rig.quitRequests, 1);
        EXPECT_FALSE (rig.progressBar().isVisible());
        EXPECT_TRUE (rig.jobButtonsEnabled (false));
    }
}

TEST (MainComponentKeyboard, TabReachesOnlyWhatTheUserSees)
{
    Rig rig;
    TemporaryFolder folder;
    rig.component.addFiles (writeWaves (folder.get(), "kick", 2));
    rig.post (1); // every job button is enabled

    const auto reachable = juce::KeyboardFocusTraverser().getAllComponents (&rig.component);

    for (auto* component : reachable)
    {
        SCOPED_TRACE (component->getName() + " " + component->getBounds().toString());
        EXPECT_TRUE (rig.component.getLocalBounds().contains (component->getBoundsInParent().getCentre()));
    }

    auto reaches = [&] (int index) { return std::find (reachable.begin(), reachable.end(), &rig.child (index)) != reachable.end(); };
    EXPECT_TRUE (reaches (Rig::selectFileIndex));
    EXPECT_TRUE (reaches (Rig::sendToModuleIndex));
    EXPECT_FALSE (reaches (Rig::clearAllIndex)) << "Return would empty the list";
    EXPECT_FALSE (reaches (Rig::helpIndex));
}

TEST (MainComponentFiles, AddedFilesAppearInTheTableInOrder)
{
    Rig rig;
    TemporaryFolder folder;

    rig.component.addFiles (writeWaves (folder.get(), "kick", 3));
    EXPECT_EQ (tableNames (rig), (juce::StringArray { "kick0.wav", "kick1.wav", "kick2.wav" }));

    rig.component.addFiles (writeWaves (folder.get(), "kick", 2)); // already listed
    EXPECT_EQ (tableNames (rig).size(), 3);
    EXPECT_TRUE (rig.messages.messages.empty());
}

TEST (MainComponentFiles, ABatchPastTheLimitIsRefusedWhole)
{
    TemporaryFolder folder;
    const auto one = writeWaves (folder.get(), "one", 1, 4)[0];

    // 1000 entries through a list file, which has no limit.
    std::vector<ListEntry> entries;

    for (int i = 0; i < 1000; ++i)
        entries.push_back ({ "entry" + juce::String (i) + ".wav", one.getFullPathName() });

    const auto thousand = folder.get().getChildFile ("thousand.ini").getFullPathName();
    ASSERT_TRUE (saveListFile (thousand, entries));

    struct Case
    {
        int batch;
        int rowsAfter;
        bool refused;
    };

    for (const auto& c : { Case { 24, 1024, false }, Case { 25, 1000, true } })
    {
        SCOPED_TRACE (c.batch);
        Rig rig;
        rig.component.loadList (thousand);
        EXPECT_EQ (rig.table().getNumRows(), 1000);

        rig.component.addFiles (writeWaves (folder.get(), "batch", c.batch, 4));

        EXPECT_EQ (rig.table().getNumRows(), c.rowsAfter);
        const auto refusal = "Wave files you selected are more than 1024!Please reduce Wave files you want to select!";
        EXPECT_EQ (rig.messages.texts(), c.refused ? std::vector<juce::String> { refusal } : std::vector<juce::String> {});
    }
}

TEST (MainComponentFiles, DeleteRemovesTheSelectedRowOnly)
{
    Rig rig;
    TemporaryFolder folder;
    rig.post (1);
    rig.component.addFiles (writeWaves (folder.get(), "kick", 3));

    rig.click (Rig::deleteIndex);
    EXPECT_EQ (tableNames (rig).size(), 3) << "no row selected: nothing happens";

    dynamic_cast<juce::TableListBox&> (*rig.table().getChildComponent (0)).selectRow (1);
    rig.click (Rig::deleteIndex);
    EXPECT_EQ (tableNames (rig), (juce::StringArray { "kick0.wav", "kick2.wav" }));

    rig.click (Rig::clearAllIndex);
    EXPECT_EQ (rig.table().getNumRows(), 0);
}

TEST (MainComponentFiles, SavedListLoadsBackAppended)
{
    Rig rig;
    TemporaryFolder folder;
    rig.component.addFiles (writeWaves (folder.get(), "kick", 2));
    const auto listFile = folder.get().getChildFile ("set.ini").getFullPathName();

    rig.component.saveList (listFile);
    EXPECT_EQ (tableNames (rig).size(), 2) << "saving changes nothing";

    rig.component.loadList (listFile);
    EXPECT_EQ (tableNames (rig), (juce::StringArray { "kick0.wav", "kick1.wav", "kick0.wav", "kick1.wav" }));

    rig.component.loadList ({}); // a cancelled dialog
    EXPECT_EQ (tableNames (rig).size(), 4);
}

// A name XML cannot hold (ESC) would make a list file no program reads back: the window says which
// entry and writes nothing.
TEST (MainComponentFiles, ListWithANameXmlCannotHold_BoxAndNoFile)
{
    Rig rig;
    TemporaryFolder folder;
    const auto name = "kick" + juce::String::charToString (0x1B) + ".wav";
    const auto wave = WavFileBuilder().format ({}).data (Bytes (200, 0)).writeTo (folder.get().getChildFile (name));
    rig.component.addFiles ({ juce::File (wave) });
    const auto listFile = folder.get().getChildFile ("set.ini");

    rig.component.saveList (listFile.getFullPathName());

    EXPECT_EQ (rig.messages.texts(), std::vector<juce::String> { "entry 1 (" + folder.get().getFullPathName()
                                                                 + "/kick\\e.wav) holds the character U+001B, which a list "
                                                                   "file (XML) cannot hold: rename the file to list it" });
    EXPECT_FALSE (listFile.exists());
    EXPECT_EQ (tableNames (rig).size(), 1) << "the list is kept";
}

// A list that cannot be written (here where the system refuses new files) is told in a box whose
// detail names the file and the system's reason; the box shows that detail below its text.
TEST (MainComponentFiles, ListThatCannotBeWritten_BoxNamesTheFileAndTheReason)
{
    Rig rig;
    TemporaryFolder folder;
    rig.component.addFiles (writeWaves (folder.get(), "kick", 1));

    rig.component.saveList (juce::String::fromUTF8 ("/sys/torvesk é.ini"));

    ASSERT_EQ (rig.messages.messages.size(), 1u);
    const auto& box = rig.messages.messages[0];
    EXPECT_EQ (box.text, "Open file fail!");
    EXPECT_EQ (box.detail, juce::String::fromUTF8 ("/sys/torvesk é.ini could not be created: Permission denied"));
    EXPECT_EQ (boxText (box), box.text + "\n\n" + box.detail);
    EXPECT_EQ (tableNames (rig).size(), 1) << "the list is kept";
}

TEST (AlertUserMessages, ABoxWithoutDetailShowsItsTextAlone)
{
    EXPECT_EQ (boxText ({ UserMessageIcon::info, {}, "Please connect device first!", {} }), "Please connect device first!");
}

TEST (MainComponentSend, NothingHappensWithoutAModule)
{
    Rig rig;
    TemporaryFolder folder;
    rig.component.addFiles (writeWaves (folder.get(), "kick", 1));

    rig.click (Rig::sendToModuleIndex);

    EXPECT_FALSE (rig.imageFile().exists());
    EXPECT_TRUE (rig.messages.messages.empty());
}

TEST (MainComponentSend, ProgramsTheModuleWithTheImageAndEnds)
{
    Rig rig;
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); })) << "the module was not found";

    rig.component.addFiles (writeWaves (folder.get(), "kick", 3, 30000));
    rig.click (Rig::sendToModuleIndex);
    ASSERT_TRUE (rig.imageFile().existsAsFile());

    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.quitRequests > 0; }, 60000)) << rig.messages.texts().size();

    EXPECT_EQ (rig.messages.texts(), std::vector<juce::String> { "Program finished. Please unplug and then plug the power!" });
    EXPECT_TRUE (rig.questions.asked.empty()) << "without a record of an earlier transfer nothing is asked";
    EXPECT_FALSE (rig.progressBar().isVisible());

    juce::MemoryBlock image;
    ASSERT_TRUE (rig.imageFile().loadFileAsData (image));
    EXPECT_EQ (rig.module.readFlash (0xA020000, image.getSize()), image) << "the module's flash holds the image";
    EXPECT_TRUE (rig.module.getProtocolErrors().isEmpty()) << rig.module.getProtocolErrors().joinIntoString ("\n");
}

TEST (MainComponentSend, AFileThatWasNotReadIsSentAsSilenceAfterOneBox)
{
    Rig rig;
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); })) << "the module was not found";

    const auto gone = juce::String::fromUTF8 ("-gone 日本語.wav");
    auto files = writeWaves (folder.get(), "kick", 2, 3000);
    files.insert (1, folder.get().getChildFile (gone));
    rig.component.addFiles (files);
    rig.click (Rig::sendToModuleIndex);

    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.quitRequests > 0; }, 60000)) << rig.messages.texts().size();

    EXPECT_EQ (rig.messages.texts(), (std::vector<juce::String> { "Wave files that were not read are sent as silence: " + gone,
                                                                  "Program finished. Please unplug and then plug the power!" }));

    const auto inspected = inspectWaveRomFile (rig.imageFile());
    ASSERT_EQ (inspected.entryCount, 4);
    EXPECT_EQ (inspected.entries[2].name, gone);
    EXPECT_EQ (inspected.entries[3].name, "kick1.wav");

    juce::MemoryBlock image;
    ASSERT_TRUE (rig.imageFile().loadFileAsData (image));
    EXPECT_EQ (rig.module.readFlash (0xA020000, image.getSize()), image) << "the module's flash holds the image";
    EXPECT_EQ (rig.table().getNumRows(), 3) << "the list is kept";
}

// A transfer that stopped in the image's third sector (the module went silent at chunk 70): the
// next "Send to Module" of the same files asks once, with the part the module confirmed. Going on
// erases and writes only from the third sector; starting over runs the whole job. Either way the
// module's flash holds the image.
struct ResumeAnswer
{
    const char* name;
    bool goOn;
    std::vector<int> erasedByTheSecondJob;
};

void PrintTo (const ResumeAnswer& answer, std::ostream* out)
{
    *out << answer.name;
}

class MainComponentResume : public testing::TestWithParam<ResumeAnswer> {};

TEST_P (MainComponentResume, SecondSendAfterAStoppedTransfer_AsksOnceAndDoesWhatTheUserChose)
{
    VirtualModuleSettings settings;
    ASSERT_TRUE (applyFaultSpecs ({ "chunk:70:silent" }, settings).isEmpty());
    Rig rig (settings);
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); }));

    rig.component.addFiles (writeWaves (folder.get(), "kick", 2, 70000));
    rig.click (Rig::sendToModuleIndex);
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return ! rig.messages.messages.empty(); }, 60000));
    ASSERT_EQ (rig.messages.texts(), std::vector<juce::String> { "Device no response,Please restart!" });
    EXPECT_TRUE (rig.questions.asked.empty());
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); })) << "the module is found again";

    const auto erasedByTheFirstJob = rig.module.getErasedSectors();
    ASSERT_EQ (erasedByTheFirstJob, (std::vector<int> { 1281, 1282, 1283, 1284 }));

    // When the stopped job last wrote its record: when it stopped, in this computer's time.
    const auto kept = loadProgressRecord (rig.workingFolder.get().getChildFile ("rwtemp.progress"));
    ASSERT_TRUE (kept.record.has_value()) << kept.problem;
    const auto stopped = kept.record->savedAt;
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - stopped).inSeconds()), 600.0);

    rig.questions.answerFirst = GetParam().goOn;
    rig.click (Rig::sendToModuleIndex);
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.quitRequests > 0; }, 60000)) << rig.messages.texts().size();

    const auto percent = juce::String (2 * 131072 * 100 / rig.imageFile().getSize()) + " %";
    ASSERT_EQ (rig.questions.asked.size(), 1u);
    EXPECT_EQ (rig.questions.asked[0].text,
               "The last transfer of these files to the module stopped at " + percent + " on " + stopped.formatted ("%Y-%m-%d")
                   + " at " + stopped.formatted ("%H:%M") + ". Continue from there, or start over?\n\n"
                   + "If the module was programmed since then, by this computer or another, starting over is the safe choice.");
    EXPECT_EQ (rig.questions.asked[0].firstAnswer, "Continue from " + percent);
    EXPECT_EQ (rig.questions.asked[0].secondAnswer, "Start over");
    EXPECT_EQ (rig.messages.texts().back(), "Program finished. Please unplug and then plug the power!");

    auto erased = rig.module.getErasedSectors();
    erased.erase (erased.begin(), erased.begin() + (std::ptrdiff_t) erasedByTheFirstJob.size());
    EXPECT_EQ (erased, GetParam().erasedByTheSecondJob);

    juce::MemoryBlock image;
    ASSERT_TRUE (rig.imageFile().loadFileAsData (image));
    EXPECT_EQ (rig.module.readFlash (0xA020000, image.getSize()), image) << "the module's flash holds the image";
    EXPECT_TRUE (rig.module.getProtocolErrors().isEmpty()) << rig.module.getProtocolErrors().joinIntoString ("\n");
    EXPECT_FALSE (rig.workingFolder.get().getChildFile ("rwtemp.progress").exists()) << "a finished write leaves no record";
}

INSTANTIATE_TEST_SUITE_P (Answers, MainComponentResume,
                          testing::Values (ResumeAnswer { "GoOn", true, { 1283, 1284 } },
                                           ResumeAnswer { "StartOver", false, { 1281, 1282, 1283, 1284 } }),
                          [] (const testing::TestParamInfo<ResumeAnswer>& answer) { return std::string (answer.param.name); });

// Every failure of the module shows its box once, keeps the list, and the window searches again
// and finds the module; each fault strikes once, so the module then answers as usual.
class MainComponentFailingModule : public testing::TestWithParam<FailingModuleCase> {};

TEST_P (MainComponentFailingModule, ShowsItsBoxOnceAndTheWindowFindsTheModuleAgain)
{
    VirtualModuleSettings settings;
    ASSERT_TRUE (applyFaultSpecs (GetParam().faults, settings).isEmpty());
    Rig rig (settings);
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); }));

    rig.component.addFiles (writeWaves (folder.get(), "kick", 2, 70000));
    rig.click (Rig::sendToModuleIndex);

    ASSERT_TRUE (Rig::dispatchUntil ([&] { return ! rig.messages.messages.empty(); }, 60000));
    EXPECT_EQ (rig.messages.texts()[0], GetParam().box);
    EXPECT_FALSE (rig.progressBar().isVisible());
    EXPECT_EQ (rig.quitRequests, 0);
    EXPECT_EQ (rig.table().getNumRows(), 2) << "the list is kept";

    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); })) << "the module is found again";
    ASSERT_TRUE (rig.module.waitUntilIdle());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.messages.texts().size(), 1u) << "one box for one failure";
}

INSTANTIATE_TEST_SUITE_P (Faults, MainComponentFailingModule, testing::ValuesIn (failingModuleCases()),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// A request the module answers twice ends in success all the same: the second answer is no
// answer to anything and does not run the next command early.
class MainComponentTwiceAnswered : public testing::TestWithParam<const char*> {};

TEST_P (MainComponentTwiceAnswered, RequestStillEndsInProgramFinished)
{
    VirtualModuleSettings settings;
    ASSERT_TRUE (applyFaultSpecs ({ GetParam() }, settings).isEmpty());
    Rig rig (settings);
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); }));

    rig.component.addFiles (writeWaves (folder.get(), "kick", 2, 30000));
    rig.click (Rig::sendToModuleIndex);
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.quitRequests > 0; }, 60000));

    EXPECT_EQ (rig.messages.texts(), std::vector<juce::String> { "Program finished. Please unplug and then plug the power!" });
    ASSERT_TRUE (rig.module.waitUntilIdle());
    juce::MemoryBlock image;
    ASSERT_TRUE (rig.imageFile().loadFileAsData (image));
    EXPECT_EQ (rig.module.readFlash (0xA020000, image.getSize()), image);
}

INSTANTIATE_TEST_SUITE_P (Faults, MainComponentTwiceAnswered, testing::Values ("loader:twice", "flashcheck:twice", "chunk:2:twice"),
                          [] (const auto& testCase) { return juce::String (testCase.param).replaceCharacters (":", "_").toStdString(); });

// An IdentifyReply answers a search; one that comes while the job writes enables nothing.
TEST (MainComponentSend, AnIdentifyReplyDuringTheWriteLeavesTheJobButtonsDisabled)
{
    VirtualModuleSettings settings;
    settings.replyDelay = std::chrono::milliseconds (1);
    Rig rig (settings);
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); }));

    rig.component.addFiles (writeWaves (folder.get(), "kick", 2, 70000));
    rig.click (Rig::sendToModuleIndex);

    const auto writing = [&]
    {
        for (const auto& message : rig.module.getReceivedMessages())
            if (message.bytes.getSize() > 5 && (juce::uint8) message.bytes[5] == SysEx::kBeginFlashWrite)
                return true;

        return false;
    };

    ASSERT_TRUE (Rig::dispatchUntil (writing));
    rig.module.getPorts().sendToHost (ModuleWire::identifyReply (0), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    ASSERT_TRUE (rig.progressBar().isVisible()) << "the job still runs";
    EXPECT_TRUE (rig.jobButtonsEnabled (false));

    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.quitRequests > 0; }, 60000));
    EXPECT_EQ (rig.messages.texts(), std::vector<juce::String> { "Program finished. Please unplug and then plug the power!" });
}

// "Send to Module" when the record of an earlier transfer can be neither removed nor overwritten:
// the window says why and asks; "Cancel" sends the module nothing but searches, "Send anyway"
// programs the image.
class MainComponentOlderRecord : public testing::TestWithParam<bool> {};

TEST_P (MainComponentOlderRecord, RecordThatCannotBeVoided_AsksAndDoesWhatTheUserChose)
{
    const auto sendAnyway = GetParam();
    Rig rig;
    TemporaryFolder folder;
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.jobButtonsEnabled (true); }));
    rig.component.addFiles (writeWaves (folder.get(), "kick", 2, 70000));

    const auto recordFile = rig.workingFolder.get().getChildFile ("rwtemp.progress");
    const auto other = folder.get().getChildFile ("other.rom");
    ASSERT_TRUE (other.replaceWithText ("another image"));
    auto record = describeProgramJob ("Torvesk Virtual Module", other);
    ASSERT_TRUE (saveProgressRecord (record, recordFile));
    const ScopedUnchangeable kept (recordFile);

    if (! kept.holds())
        GTEST_SKIP() << "this file system with these rights lets any file be changed";

    rig.questions.answerFirst = sendAnyway;
    rig.click (Rig::sendToModuleIndex);

    ASSERT_EQ (rig.questions.asked.size(), 1u);
    // The system's own reason: the one it gives for removing the locked record.
    const juce::String reason (::unlink (recordFile.getFullPathName().toRawUTF8()) == 0 ? "removed" : std::strerror (errno));
    EXPECT_EQ (rig.questions.asked[0].text,
               "the progress record " + recordFile.getFullPathName()
                   + " of an earlier job cannot be removed (" + reason + ") nor overwritten.\n\n"
                     "A later \"Continue\" could trust that record over what this transfer writes, and leave parts of the module "
                     "wrong. Send to the module all the same?");
    EXPECT_EQ (rig.questions.asked[0].firstAnswer, "Send anyway");
    EXPECT_EQ (rig.questions.asked[0].secondAnswer, "Cancel");

    const auto loaders = [&]
    {
        int count = 0;

        for (const auto& message : rig.module.getReceivedMessages())
            count += message.bytes.getSize() > 5 && (juce::uint8) message.bytes[5] == ModuleWire::Command::beginLoader ? 1 : 0;

        return count;
    };

    if (sendAnyway)
    {
        ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.quitRequests > 0; }, 60000));
        juce::MemoryBlock image;
        ASSERT_TRUE (rig.imageFile().loadFileAsData (image));
        EXPECT_EQ (rig.module.readFlash (0xA020000, image.getSize()), image) << "the module's flash holds the image";
        return;
    }

    // Two searches later the watchdog has had its turns with nothing queued.
    const auto searchesBefore = rig.module.getReceivedMessages().size();
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return rig.module.getReceivedMessages().size() >= searchesBefore + 2; }));
    EXPECT_EQ (loaders(), 0);
    EXPECT_TRUE (rig.module.getErasedSectors().empty());
    EXPECT_TRUE (rig.messages.texts().empty());
}

INSTANTIATE_TEST_SUITE_P (Answers, MainComponentOlderRecord, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& answer) { return answer.param ? "SendAnyway" : "Cancel"; });

namespace
{
// The window on a computer with two modules, TorveskA and TorveskB, that can be unplugged.
struct WindowWithTwoModules
{
    explicit WindowWithTwoModules (std::vector<VirtualModuleSettings> settings) : modules (std::move (settings))
    {
        component.onQuitRequested = [this] { ++quitRequests; };
    }

    juce::Button& button (int index) { return dynamic_cast<juce::Button&> (*component.getChildComponent (index)); }
    juce::String statusLine() { return dynamic_cast<juce::Label&> (*component.getChildComponent (Rig::statusLabelIndex)).getText(); }
    bool connected() { return button (Rig::sendToModuleIndex).isEnabled() && statusLine() == "Connected to the Module !"; }
    void send() { component.buttonClicked (&button (Rig::sendToModuleIndex)); }

    int count (const juce::String& text) const
    {
        const auto texts = messages.texts();
        return (int) std::count (texts.begin(), texts.end(), text);
    }

    bool holdsTheImage (int index)
    {
        juce::MemoryBlock image;
        return workingFolder.get().getChildFile ("rwtemp.rom").loadFileAsData (image)
            && modules.module (index).readFlash (0xA020000, image.getSize()) == image;
    }

    TemporaryFolder workingFolder;
    ScopedEnvironment configHome { "XDG_CONFIG_HOME", workingFolder.get().getFullPathName() };
    ModulesSideBySide modules;
    UserMessageRecorder messages;
    UserQuestionRecorder questions;
    int quitRequests = 0;
    MainComponent component { modules, testTiming() };
};

std::vector<VirtualModuleSettings> aAndAFaultyB()
{
    auto settings = ModulesSideBySide::named ({ "TorveskA", "TorveskB" });
    EXPECT_TRUE (applyFaultSpecs ({ "chunk:70:silent" }, settings[1]).isEmpty());
    return settings;
}
} // namespace

// Both modules answer every search: the window says so and searches again, writing to neither.
// With A unplugged it programs B, whose transfer stops; with B unplugged and A back, the record
// of B's transfer is not offered for A: A is programmed from the beginning.
TEST (MainComponentTwoModules, BoxAtEachSearchUntilOneIsLeft_AndTheRecordIsOfTheModuleWritten)
{
    WindowWithTwoModules window (aAndAFaultyB());
    TemporaryFolder folder;
    window.component.addFiles (writeWaves (folder.get(), "kick", 2, 70000));
    const auto moreThanOne = juce::String ("There are more than one Flash connected!");

    // Pressed while the window shows no module: between one search's first answer and its second
    // it is connected for a moment, which a loaded machine can stretch.
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return window.count (moreThanOne) >= 3 && ! window.connected(); }))
        << window.messages.texts().size();
    window.send();
    EXPECT_FALSE (window.workingFolder.get().getChildFile ("rwtemp.rom").exists()) << "sent while two modules answered";

    window.modules.setPluggedIn (0, false);
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return window.connected(); }));
    window.messages.messages.clear();
    window.send();
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return window.count ("Device no response,Please restart!") > 0; }, 60000));
    EXPECT_EQ (window.modules.module (1).getErasedSectors(), (std::vector<int> { 1281, 1282, 1283, 1284 }));

    window.modules.setPluggedIn (1, false);
    window.modules.setPluggedIn (0, true);
    window.messages.messages.clear();
    const auto identifiesBefore = window.modules.module (0).getReceivedMessages().size();
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return window.modules.module (0).getReceivedMessages().size() > identifiesBefore && window.connected(); }));
    EXPECT_EQ (window.count (moreThanOne), 0);
    window.send();
    ASSERT_TRUE (Rig::dispatchUntil ([&] { return window.quitRequests > 0; }, 60000)) << window.messages.texts().size();

    EXPECT_TRUE (window.questions.asked.empty()) << "B's transfer was offered to A: " << window.questions.asked[0].text;
    EXPECT_EQ (window.messages.texts().back(), "Program finished. Please unplug and then plug the power!");
    EXPECT_EQ (window.modules.module (0).getErasedSectors(), (std::vector<int> { 1281, 1282, 1283, 1284 }));
    EXPECT_TRUE (window.holdsTheImage (0));
}
