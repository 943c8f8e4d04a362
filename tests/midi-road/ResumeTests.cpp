// An interrupted job goes on where it stopped: the module process killed at the moments that
// matter, or the program ended by Ctrl+C, and `wavtransfer program --resume` afterwards, with a
// module that kept its flash (`wavtransfer module --flash`) as a chip does over a power cycle.

#include "support/ChildProgram.h"
#include "support/FlashComparison.h"
#include "support/ModuleProcess.h"
#include "support/ProcessesOnTheSequencer.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/UnchangeableFile.h"
#include "support/WaveRomImageFile.h"

#include "virtual-module/ModuleWire.h"

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <tuple>

namespace
{
constexpr juce::uint32 imageWord = 0x5010000;  // the image's first sector
constexpr juce::uint32 sectorWords = 0x10000;  // 128 KiB
constexpr int chunksPerSector = 32;

// What the host sent for the image's write, read from its trace with the module's own decoder.
struct SentWrite
{
    std::vector<juce::uint32> erasedWords;
    juce::uint32 writeStartWord = 0;
    int imageChunks = 0;
};

SentWrite readTrace (const juce::File& trace)
{
    juce::MemoryBlock sent;
    trace.loadFileAsData (sent);
    const auto* bytes = static_cast<const juce::uint8*> (sent.getData());

    SentWrite write;
    bool writing = false;

    for (std::size_t start = 0, end = 0; start < sent.getSize(); start = end + 1)
    {
        for (end = start; end < sent.getSize() && bytes[end] != ModuleWire::sysExEnd;)
            ++end;

        const auto* message = bytes + start;
        const auto size = end - start + 1;
        const auto command = ModuleWire::commandOf (message, size);

        if (! command)
            continue;

        if (*command == ModuleWire::Command::eraseSector)
            write.erasedWords.push_back (ModuleWire::readWordAddress (message + ModuleWire::firstValueIndex));

        if (*command == ModuleWire::Command::beginLoader)
            writing = false;

        if (*command == ModuleWire::Command::beginFlashWrite)
        {
            writing = true;
            write.writeStartWord = ModuleWire::readWordAddress (message + ModuleWire::firstValueIndex);
        }

        if (*command == ModuleWire::Command::dataChunk && writing)
            ++write.imageChunks;
    }

    return write;
}

// The sectors from the confirmed ones on to the image's last (of four).
std::vector<juce::uint32> sectorsFrom (int confirmed)
{
    std::vector<juce::uint32> words;

    for (int sector = confirmed; sector < 4; ++sector)
        words.push_back (imageWord + (juce::uint32) sector * sectorWords);

    return words;
}

class ResumeOnTheSequencer : public ProcessesOnTheSequencer
{
protected:
    void SetUp() override
    {
        ProcessesOnTheSequencer::SetUp();
        ASSERT_TRUE (config.createDirectory());

        // 3 whole sectors and 1,000 bytes of a fourth: 97 chunks.
        ASSERT_TRUE (writeWaveRomImage (image, 3 * 131072 + 1000, 11));
    }

    std::unique_ptr<ChildProgram> program (const juce::StringArray& options) { return programImage (image, options); }

    std::unique_ptr<ChildProgram> programImage (const juce::File& imageToProgram, const juce::StringArray& options)
    {
        juce::StringArray command { TORVESK_WAVTRANSFER_PATH, "program", "--image", imageToProgram.getFullPathName() };
        command.addArray (options);
        auto child = std::make_unique<ChildProgram> (command, juce::StringArray { "XDG_CONFIG_HOME=" + config.getFullPathName() });
        children.push_back (child.get());
        return child;
    }

    std::unique_ptr<ModuleProcess> module (const juce::StringArray& kindOptions, const juce::StringArray& more = {})
    {
        juce::StringArray options { "--flash", flash.getFullPathName() };
        options.addArray (kindOptions);
        options.addArray (more);
        auto process = std::make_unique<ModuleProcess> (dump, options);
        children.push_back (&process->program());
        return process;
    }

    // The resumed job sent the erases and chunks from the first sector not wholly confirmed on,
    // and the module's flash, kept over its restart, holds the image.
    void expectTheJobWentOnAfter (int confirmed, const juce::File& trace)
    {
        const auto sent = readTrace (trace);
        EXPECT_EQ (sent.erasedWords, sectorsFrom (confirmed));
        EXPECT_EQ (sent.writeStartWord, imageWord + (juce::uint32) confirmed * sectorWords);
        EXPECT_EQ (sent.imageChunks, 97 - confirmed * chunksPerSector);
        EXPECT_TRUE (flashDumpHoldsImage (dump, image));
        EXPECT_FALSE (config.getChildFile ("rwtemp.progress").exists()) << "a finished write leaves no record";
    }

    const juce::File config = folder / "config";
    const juce::File image = folder / "my image.rom";
    const juce::File flash = folder / "module's flash.bin";
    const juce::File dump = folder / "flash dump.bin";
    const juce::File record = config.getChildFile ("rwtemp.progress");
};

struct ModuleKind
{
    const char* name;
    std::vector<const char*> options;
};

struct KillMoment
{
    const char* name;
    const char* fault;       // where the module stops: it takes that message and answers nothing
    int sectorsConfirmed;    // whole sectors the progress record shows after it
};

void PrintTo (const ModuleKind& kind, std::ostream* out) { *out << kind.name; }
void PrintTo (const KillMoment& moment, std::ostream* out) { *out << moment.name; }

class ModuleKilled : public ResumeOnTheSequencer,
                     public testing::WithParamInterface<std::tuple<ModuleKind, KillMoment>>
{
protected:
    juce::StringArray kindOptions() const
    {
        juce::StringArray options;

        for (const auto* option : std::get<0> (GetParam()).options)
            options.add (option);

        return options;
    }
};
} // namespace

// The module process stops at the moment and is killed (SIGKILL, as a pulled plug) once the
// program has given up waiting for its answer; started again with its flash, it is programmed by
// `program --resume`, which sends only what the module had not confirmed.
TEST_P (ModuleKilled, StartedAgainWithItsFlash_ResumedJobSendsOnlyTheRestAndTheFlashHoldsTheImage)
{
    const auto& moment = std::get<1> (GetParam());

    {
        auto first = module (kindOptions(), { "--fault", moment.fault });
        ASSERT_TRUE (first->isReady()) << first->getOutput();

        const auto failing = program ({});
        EXPECT_EQ (failing->waitForExit (120000), 1) << failing->getOutput();
        first->kill();
    }

    auto second = module (kindOptions());
    ASSERT_TRUE (second->isReady()) << second->getOutput();

    const auto trace = folder / "resumed.syx";
    const auto resumed = program ({ "--resume", "--trace", trace.getFullPathName() });
    EXPECT_EQ (resumed->waitForExit (120000), 0) << resumed->getOutput() << "\n--- module:\n" << second->getOutput();

    if (moment.sectorsConfirmed == 0)
        EXPECT_TRUE (resumed->getOutput().contains ("Starting from the beginning: ")) << resumed->getOutput();
    else
        EXPECT_TRUE (resumed->getOutput().contains ("Going on after the " + juce::String (moment.sectorsConfirmed) + " sector"))
            << resumed->getOutput();

    EXPECT_EQ (second->stop(), 0) << second->getOutput();
    expectTheJobWentOnAfter (moment.sectorsConfirmed, trace);
}

INSTANTIATE_TEST_SUITE_P (
    Moments, ModuleKilled,
    testing::Combine (testing::Values (ModuleKind { "SoftwarePorts", {} }, ModuleKind { "BehindAUsbCard", { "--card", "--link-rate", "usb" } }),
                      testing::Values (KillMoment { "DuringTheLoader", "loader:silent", 0 },
                                       KillMoment { "DuringTheErases", "erase:2:silent", 0 },
                                       KillMoment { "RightAfterASectorsLastChunk", "chunk:33:silent", 1 },
                                       KillMoment { "InTheMiddleOfASector", "chunk:50:silent", 1 },
                                       KillMoment { "AtTheLastChunk", "chunk:97:silent", 3 })),
    [] (const testing::TestParamInfo<std::tuple<ModuleKind, KillMoment>>& test)
    {
        return std::string (std::get<0> (test.param).name) + "_" + std::get<1> (test.param).name;
    });

// Ctrl+C ends the program in the middle of the write; the module runs on, and the same command
// with --resume finishes the job from the first sector the module had not wholly confirmed.
TEST_F (ResumeOnTheSequencer, ProgramEndedByCtrlC_ResumedJobSendsOnlyTheRestAndTheFlashHoldsTheImage)
{
    // Slow enough answers that Ctrl+C lands within the write, after its first sector.
    auto running = module ({}, { "--reply-delay", "20" });
    ASSERT_TRUE (running->isReady()) << running->getOutput();

    const auto interrupted = program ({});
    // 40 % of the image's write (the loader's line goes from nothing to 100 %).
    ASSERT_TRUE (interrupted->waitForOutput ("Writing... [########----", 60000)) << interrupted->getOutput();
    interrupted->sendSignal (SIGINT);
    ASSERT_EQ (interrupted->waitForExit (30000), 130) << interrupted->getOutput();

    const auto said = interrupted->getOutput().fromFirstOccurrenceOf ("; the module confirmed ", false, false);
    const auto confirmed = said.getIntValue();
    EXPECT_TRUE (said.contains (" of 4 sectors whole; ")) << interrupted->getOutput();
    EXPECT_GE (confirmed, 1) << interrupted->getOutput();
    EXPECT_LE (confirmed, 3) << interrupted->getOutput();

    const auto trace = folder / "resumed.syx";
    const auto resumed = program ({ "--resume", "--trace", trace.getFullPathName() });
    EXPECT_EQ (resumed->waitForExit (120000), 0) << resumed->getOutput() << "\n--- module:\n" << running->getOutput();
    EXPECT_TRUE (resumed->getOutput().contains ("Going on after the " + juce::String (confirmed) + " sector")) << resumed->getOutput();

    EXPECT_EQ (running->stop(), 0) << running->getOutput();
    expectTheJobWentOnAfter (confirmed, trace);
}

// Another image programmed between a job that stopped and its --resume: the module's first
// sectors then hold the other image's bytes, and the stopped job's record must not claim them.
class AnotherImageBetween : public ResumeOnTheSequencer
{
protected:
    void SetUp() override
    {
        ResumeOnTheSequencer::SetUp();
        ASSERT_TRUE (writeWaveRomImage (other, 3 * 131072 + 1000, 12));
    }

    // The first job stops in its second sector: the record shows one sector confirmed.
    void stopTheFirstJob()
    {
        auto first = module ({}, { "--fault", "chunk:50:silent" });
        ASSERT_TRUE (first->isReady()) << first->getOutput();

        const auto failing = program ({});
        ASSERT_EQ (failing->waitForExit (120000), 1) << failing->getOutput();
        first->kill();
        ASSERT_TRUE (record.existsAsFile());
    }

    const juce::File other = folder / "другое -image.rom";
};

TEST_F (AnotherImageBetween, ItsStoppedJobCouldNotKeepARecord_ResumeOfTheFirstStartsOverAndTheFlashHoldsTheFirst)
{
    ASSERT_NO_FATAL_FAILURE (stopTheFirstJob());

    {
        // The other image's job writes its first sectors and stops too, on a full disk: it can
        // write no record of its own.
        auto stopping = module ({}, { "--fault", "chunk:70:silent" });
        ASSERT_TRUE (stopping->isReady()) << stopping->getOutput();
        const ScopedFileSizeLimit full (64);
        const auto between = programImage (other, {});
        ASSERT_EQ (between->waitForExit (120000), 1) << between->getOutput();
        stopping->kill();
    }

    auto second = module ({});
    ASSERT_TRUE (second->isReady()) << second->getOutput();

    const auto trace = folder / "resumed.syx";
    const auto resumed = program ({ "--resume", "--trace", trace.getFullPathName() });
    EXPECT_EQ (resumed->waitForExit (120000), 0) << resumed->getOutput();
    EXPECT_TRUE (resumed->getOutput().contains ("Starting from the beginning: there is no progress record ")) << resumed->getOutput();

    EXPECT_EQ (second->stop(), 0) << second->getOutput();
    expectTheJobWentOnAfter (0, trace);
}

TEST_F (AnotherImageBetween, OlderRecordThatCannotBeVoided_IsRefusedWithoutForceAndNothingIsErased)
{
    ASSERT_NO_FATAL_FAILURE (stopTheFirstJob());
    const auto before = record.loadFileAsString();

    auto second = module ({});
    ASSERT_TRUE (second->isReady()) << second->getOutput();

    {
        const ScopedUnchangeable kept (record);

        if (! kept.holds())
            GTEST_SKIP() << "this file system with these rights lets any file be changed";

        const auto trace = folder / "refused.syx";
        const auto refused = programImage (other, { "--trace", trace.getFullPathName() });
        EXPECT_EQ (refused->waitForExit (120000), 2) << refused->getOutput();
        EXPECT_TRUE (refused->getOutput().contains ("wavtransfer program: the progress record " + record.getFullPathName()
                                                    + " of an earlier job cannot be removed"))
            << refused->getOutput();
        EXPECT_TRUE (refused->getOutput().contains ("--force")) << refused->getOutput();
        EXPECT_TRUE (readTrace (trace).erasedWords.empty());
        EXPECT_EQ (readTrace (trace).imageChunks, 0);

        const auto forced = programImage (other, { "--force" });
        EXPECT_EQ (forced->waitForExit (120000), 0) << forced->getOutput();
    }

    EXPECT_EQ (record.loadFileAsString(), before) << "what could not be changed is left as it was";
    EXPECT_EQ (second->stop(), 0) << second->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, other));
}

// What stands where the record goes and is not one of ours: the command says what it is, programs
// the module, and leaves it as it was.
struct NotARecord
{
    const char* name;
    std::function<bool (const juce::File& place, const juce::File& wav)> put;
    const char* what;
};

void PrintTo (const NotARecord& place, std::ostream* out) { *out << place.name; }

class NotARecordOnTheCommandLine : public ResumeOnTheSequencer, public testing::WithParamInterface<NotARecord> {};

TEST_P (NotARecordOnTheCommandLine, IsNamedLeftInPlaceAndTheFlashHoldsTheImage)
{
    const auto wav = folder / "-snare é.wav";
    ASSERT_TRUE (wav.replaceWithText ("RIFF and more"));
    ASSERT_TRUE (GetParam().put (record, wav));

    auto running = module ({});
    ASSERT_TRUE (running->isReady()) << running->getOutput();

    const auto trace = folder / "resumed.syx";
    const auto job = program ({ "--resume", "--trace", trace.getFullPathName() });
    EXPECT_EQ (job->waitForExit (120000), 0) << job->getOutput();

    const juce::String what (GetParam().what);
    EXPECT_TRUE (job->getOutput().contains ("Starting from the beginning: the progress record " + record.getFullPathName()
                                            + " cannot be used: it is " + what))
        << job->getOutput();
    EXPECT_TRUE (job->getOutput().contains ("wavtransfer program: warning: the progress record cannot be kept: " + record.getFullPathName()
                                            + " is " + what + "; it is left as it is"))
        << job->getOutput();

    EXPECT_EQ (running->stop(), 0) << running->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
    EXPECT_EQ (wav.loadFileAsString(), "RIFF and more");
    EXPECT_TRUE (record.exists() || record.isSymbolicLink()) << "left in place";
}

INSTANTIATE_TEST_SUITE_P (
    Places, NotARecordOnTheCommandLine,
    testing::Values (
        NotARecord { "ALinkToAWave", [] (const juce::File& place, const juce::File& wav) { return wav.createSymbolicLink (place, false); },
                     "a symbolic link" },
        NotARecord { "AFifo", [] (const juce::File& place, const juce::File&) { return ::mkfifo (place.getFullPathName().toRawUTF8(), 0600) == 0; },
                     "a FIFO" },
        NotARecord { "AnEmptyFolder", [] (const juce::File& place, const juce::File&) { return place.createDirectory().wasOk(); },
                     "a folder" }),
    [] (const testing::TestParamInfo<NotARecord>& place) { return std::string (place.param.name); });

// The module's flash file is its memory: a file that is not one is refused before the module
// publishes a port, and left as it was.
TEST_F (ResumeOnTheSequencer, ModuleGivenAFileThatIsNoFlashFile_RefusesItAndLeavesItAsItWas)
{
    const auto wav = folder / "-kick drum ü.wav";
    ASSERT_TRUE (wav.replaceWithText ("RIFF and more"));

    ChildProgram refused ({ TORVESK_WAVTRANSFER_PATH, "module", "--flash", wav.getFullPathName() });
    children.push_back (&refused);
    EXPECT_EQ (refused.waitForExit (20000), 2);
    EXPECT_TRUE (refused.getOutput().contains ("wavtransfer module: --flash: " + wav.getFullPathName()
                                               + " is not a flash file of the software module"))
        << refused.getOutput();
    EXPECT_FALSE (refused.getOutput().contains ("waiting for the host")) << refused.getOutput();
    EXPECT_EQ (wav.loadFileAsString(), "RIFF and more");
}

// Two module processes on one flash file would each write their own changes into it: the second
// is refused before it publishes a port, while the first goes on and keeps its flash there.
TEST_F (ResumeOnTheSequencer, SecondModuleOnTheSameFlashFile_IsRefusedWhileTheFirstHoldsIt)
{
    const auto first = module ({});
    ASSERT_TRUE (first->isReady()) << first->getOutput();

    // The same file by another name.
    const auto link = folder / "-the same flash é";
    ASSERT_TRUE (flash.createSymbolicLink (link, true));
    const auto before = flash.getSize();

    ChildProgram refused ({ TORVESK_WAVTRANSFER_PATH, "module", "--name", "Torvesk Second Module", "--flash", link.getFullPathName() });
    children.push_back (&refused);
    EXPECT_EQ (refused.waitForExit (20000), 2);
    EXPECT_TRUE (refused.getOutput().contains ("wavtransfer module: --flash: " + link.getFullPathName()
                                               + " is held by another software module, which keeps its flash there"))
        << refused.getOutput();
    EXPECT_FALSE (refused.getOutput().contains ("waiting for the host")) << refused.getOutput();
    EXPECT_EQ (flash.getSize(), before);

    const auto programmed = program ({});
    EXPECT_EQ (programmed->waitForExit (120000), 0) << programmed->getOutput() << "\n--- module:\n" << first->getOutput();
    EXPECT_EQ (first->stop(), 0) << first->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
}

// A module whose flash file is on a full disk refuses the first chunk it cannot keep, as a chip
// that failed to program it: the program says so and fails, and never says "Program finished".
TEST_F (ResumeOnTheSequencer, ModuleWhoseFlashFileFillsTheDisk_RefusesTheChunkAndTheProgramFails)
{
    std::unique_ptr<ModuleProcess> running;

    {
        // The module inherits the limit; this process goes on without it once the module runs.
        ScopedFileSizeLimit fullDisk (64 * 1024);
        running = module ({});
    }

    ASSERT_TRUE (running->isReady()) << running->getOutput();

    const auto programmed = program ({});
    EXPECT_EQ (programmed->waitForExit (120000), 1) << programmed->getOutput() << "\n--- module:\n" << running->getOutput();
    EXPECT_TRUE (programmed->getOutput().contains ("refused chunk ")) << programmed->getOutput();
    EXPECT_FALSE (programmed->getOutput().contains ("Program finished")) << programmed->getOutput();
    EXPECT_EQ (running->stop(), 0) << running->getOutput();
    EXPECT_TRUE (running->getOutput().contains ("Flash: cannot write " + flash.getFullPathName())) << running->getOutput();
}
