// A write that stopped goes on where the module stopped confirming it: the progress record the job
// keeps beside the image, the check of a record against the next job, and the resumed job itself.

#include "LinkHarness.h"

#if ! JUCE_WINDOWS
 #include "support/ScopedFileSizeLimit.h"
 #include "support/UnchangeableFile.h"
#endif

#include "link/job/ProgressRecord.h"
#include "virtual-module/ModuleWire.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <sys/stat.h>

void PrintTo (const WrittenBefore& before, std::ostream* out)
{
    *out << before.sectors << " sectors, " << before.bytes << " bytes";
}

namespace
{
using namespace LinkStatus;

// 3 whole sectors and 1,000 bytes of a fourth: 97 chunks, 32 to a sector.
constexpr int kResumeImageSize = 3 * kSectorBytes + 1000;
const juce::String kModuleName = "Torvesk Virtual Module";

class ResumedJob : public LinkFixture
{
protected:
    juce::File recordFile() const { return folder / "rwtemp.progress"; }

    // The window's reset after a failure: the queue emptied and a new search, answered.
    void searchAgain()
    {
        const auto answers = recorder.count (connected);
        job->clearCommands();
        link().scanPorts();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.count (connected) > answers; }));
    }

    // Records every status after this point only.
    Statuses statusesAfter (std::size_t index) const { return Statuses (recorder.statuses.begin() + (long) index, recorder.statuses.end()); }
};

PostedStatus firstOf (const Statuses& statuses, int status)
{
    const auto found = std::find_if (statuses.begin(), statuses.end(), [status] (const PostedStatus& s) { return s.status == status; });
    return found != statuses.end() ? *found : PostedStatus {};
}
} // namespace

TEST_F (ResumedJob, StoppedInTheThirdSector_GoesOnFromItsStartAndTheFlashHoldsTheImage)
{
    plugIn (withFaults ({ "chunk:70:silent" }));
    connect();
    const auto image = writeImage (randomBytes (kResumeImageSize, 7));

    ASSERT_TRUE (queueProgramJob (*job, image, recordFile()));
    ASSERT_TRUE (runUntilStatus (noResponse));

    // Kept once per sector: the erases, and the chunks up to the last whole sector acknowledged.
    const auto kept = loadProgressRecord (recordFile());
    ASSERT_TRUE (kept.record.has_value()) << kept.problem;
    EXPECT_EQ (kept.record->sectorsErased, 4);
    EXPECT_EQ (kept.record->chunksAcknowledged, 64);
    EXPECT_EQ (kept.record->portName, kModuleName);

    ASSERT_NO_FATAL_FAILURE (searchAgain());
    const auto check = checkProgressRecord (recordFile(), describeProgramJob (link().getDeviceName(), image));
    ASSERT_TRUE (check.canGoOn()) << check.whyFromTheBeginning;
    EXPECT_EQ (check.confirmed, (WrittenBefore { 2, 2 * kSectorBytes }));
    EXPECT_EQ (check.percent, 66);

    const auto erasedBefore = module->getErasedSectors().size();
    const auto chunksBefore = receivedWithCommand (ModuleWire::Command::dataChunk);
    const auto statusesBefore = recorder.statuses.size();

    ASSERT_TRUE (queueProgramJob (*job, image, recordFile(), check.confirmed));
    ASSERT_TRUE (runUntilStatus (writeFinished));

    ASSERT_TRUE (module->waitUntilIdle());
    juce::MemoryBlock expected;
    ASSERT_TRUE (image.loadFileAsData (expected));
    EXPECT_EQ (module->readFlash (kImageByteAddress, expected.getSize()), expected);
    EXPECT_TRUE (module->getProtocolErrors().isEmpty()) << module->getProtocolErrors().joinIntoString ("\n");

    // Only the third and fourth sectors were erased again and written: the loader's chunk and 33.
    const auto erased = module->getErasedSectors();
    EXPECT_EQ (std::vector<int> (erased.begin() + (long) erasedBefore, erased.end()),
               (std::vector<int> { kFirstImageSector + 2, kFirstImageSector + 3 }));
    EXPECT_EQ (receivedWithCommand (ModuleWire::Command::dataChunk) - chunksBefore, 1 + 33);

    // The bars count the whole image from where it goes on.
    const auto resumed = statusesAfter (statusesBefore);
    EXPECT_EQ (firstOf (resumed, eraseProgress), (PostedStatus { eraseProgress, 2, 4 }));
    const auto writing = Statuses (std::find (resumed.begin(), resumed.end(), PostedStatus { writingBegins }), resumed.end());
    EXPECT_EQ (firstOf (writing, transferProgress), (PostedStatus { transferProgress, 2 * kSectorBytes + 4096, kResumeImageSize }));

    EXPECT_FALSE (recordFile().exists()) << "a finished write leaves no record";
}

TEST_F (ResumedJob, JobFromTheBeginning_ReplacesTheRecordOfAnEarlierOneWhenItsEraseBegins)
{
    plugIn (withFaults ({ "chunk:40:silent" }));
    connect();
    const auto image = writeImage (randomBytes (kResumeImageSize, 8));

    ASSERT_TRUE (queueProgramJob (*job, image, recordFile()));
    ASSERT_TRUE (runUntilStatus (noResponse));
    ASSERT_EQ (loadProgressRecord (recordFile()).record->chunksAcknowledged, 32);

    // The next job starts over, on the module plugged in again, and hears nothing back for its
    // first erase: the module may have erased the sector all the same, so the record must no
    // longer claim its data.
    job.reset();
    recorder.statuses.clear();
    plugIn (withFaults ({ "erase:1:silent" }));
    connect();
    ASSERT_TRUE (queueProgramJob (*job, image, recordFile()));
    ASSERT_TRUE (runUntilStatus (noResponse));

    const auto kept = loadProgressRecord (recordFile());
    ASSERT_TRUE (kept.record.has_value()) << kept.problem;
    EXPECT_EQ (kept.record->chunksAcknowledged, 0);
    EXPECT_EQ (kept.record->sectorsErased, 0);
    EXPECT_FALSE (checkProgressRecord (recordFile(), describeProgramJob (link().getDeviceName(), image)).canGoOn());
}

// A record that cannot be written (the disk is full) says so with the path and the system's
// reason, and the record that was there stays whole. A file size limit makes the full disk, and
// Windows has none.
#if ! JUCE_WINDOWS
TEST (RecordSave, OnAFullDisk_NamesTheReasonAndKeepsTheOldRecord)
{
    TemporaryFolder folder;
    const auto image = folder / "rwtemp.rom";
    const auto bytes = randomBytes (kResumeImageSize, 19);
    ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));

    auto record = describeProgramJob (kModuleName, image);
    const auto file = folder / "rwtemp.progress";
    ASSERT_TRUE (saveProgressRecord (record, file));
    const auto before = file.loadFileAsString();

    record.sectorsErased = 4;
    record.chunksAcknowledged = 64;
    juce::String problem;

    {
        ScopedFileSizeLimit fullDisk (16);
        EXPECT_FALSE (saveProgressRecord (record, file, &problem));
    }

    EXPECT_EQ (problem, file.getFullPathName() + " could not be written: " + juce::String (std::strerror (EFBIG)));
    EXPECT_EQ (file.loadFileAsString(), before);
}
#endif

// A record is taken only when it is wholly the next job's own; otherwise the job starts from the
// beginning and says why in one line.
struct RecordCase
{
    const char* name;
    std::function<void (ProgressRecord& record, juce::File& recordFile)> spoil;
    const char* because;   // empty: the record is taken
};

void PrintTo (const RecordCase& testCase, std::ostream* out) { *out << testCase.name; }

class RecordCheck : public testing::TestWithParam<RecordCase>
{
protected:
    TemporaryFolder folder;
};

TEST_P (RecordCheck, TakesOnlyAWholeRecordOfTheSameJob)
{
    const auto image = folder / "rwtemp.rom";
    const auto bytes = randomBytes (kResumeImageSize, 9);
    ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto job = describeProgramJob (kModuleName, image);
    // As the job writes it down once the second sector's last chunk was acknowledged.
    auto record = job;
    record.sectorsErased = 4;
    record.chunksAcknowledged = 64;

    auto file = folder / "rwtemp.progress";
    GetParam().spoil (record, file);

    if (! file.exists())
    {
        ASSERT_TRUE (saveProgressRecord (record, file));
    }

    const auto check = checkProgressRecord (file, job);
    const juce::String because (GetParam().because);

    EXPECT_EQ (check.canGoOn(), because.isEmpty());
    EXPECT_TRUE (because.isEmpty() ? check.whyFromTheBeginning.isEmpty() : check.whyFromTheBeginning.contains (because))
        << check.whyFromTheBeginning;
    EXPECT_EQ (check.confirmed, because.isEmpty() ? (WrittenBefore { 2, 2 * kSectorBytes }) : WrittenBefore {});
}

INSTANTIATE_TEST_SUITE_P (
    Records, RecordCheck,
    testing::Values (
        RecordCase { "OfTheSameJob", [] (ProgressRecord&, juce::File&) {}, "" },
        RecordCase { "OfAnImageWithOneByteChanged",
                     [] (ProgressRecord& record, juce::File&) { record.imageSha256 = record.imageSha256.replaceSection (0, 1, record.imageSha256[0] == 'a' ? "b" : "a"); },
                     "is of another image" },
        RecordCase { "OfAnImageChangedInItsLastByteOnly",
                     [] (ProgressRecord& record, juce::File& file)
                     {
                         // Its size and every byte but the last are the job's: the hash covers the whole file.
                         auto bytes = randomBytes (kResumeImageSize, 9);
                         static_cast<juce::uint8*> (bytes.getData())[bytes.getSize() - 1] ^= 0xff;
                         const auto other = file.getSiblingFile ("other.rom");
                         ASSERT_TRUE (other.replaceWithData (bytes.getData(), bytes.getSize()));
                         record.imageSha256 = sha256Of (other);
                     },
                     "is of another image" },
        RecordCase { "OfAnotherModule", [] (ProgressRecord& record, juce::File&) { record.portName = "Dovri 90 Virtual"; },
                     "is of another module (Dovri 90 Virtual)" },
        RecordCase { "OfAnotherLoadersMap", [] (ProgressRecord& record, juce::File&) { record.sectorMap.pop_back(); },
                     "is of another place in the flash or another loader" },
        RecordCase { "CutShort",
                     [] (ProgressRecord& record, juce::File& file)
                     {
                         const auto text = juce::JSON::toString (record.toJson());
                         file.replaceWithText (text.substring (0, text.length() / 2));
                     },
                     "cannot be used: it is not JSON" },
        RecordCase { "NotJson", [] (ProgressRecord&, juce::File& file) { file.replaceWithText ("chunks: 70"); }, "cannot be used: it is not JSON" },
        RecordCase { "WithACountPastTheImage", [] (ProgressRecord& record, juce::File&) { record.chunksAcknowledged = 98; },
                     "cannot be used: its count of acknowledged chunks is missing or out of range" },
        RecordCase { "WithNoWholeSector", [] (ProgressRecord& record, juce::File&) { record.chunksAcknowledged = 0; },
                     "shows no whole sector written" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (RecordCheck, NoRecord_StartsFromTheBeginningWithoutAWord)
{
    TemporaryFolder folder;
    const auto check = checkProgressRecord (folder / "rwtemp.progress", ProgressRecord {});

    EXPECT_FALSE (check.canGoOn());
    EXPECT_TRUE (check.whyFromTheBeginning.isEmpty());
}

// Which sectors a record confirms: whole ones only, and never the write's last.
TEST (ConfirmedPartOfTheWrite, CountsWholeSectorsBeforeTheLast)
{
    ProgressRecord record;
    record.flashOffset = (juce::int64) kFirstImageSector * kSectorBytes;
    record.sectorMap = readSectorTable (BinaryData::loaderdefault_bin, (std::size_t) BinaryData::loaderdefault_binSize);

    const struct
    {
        int chunks;
        juce::int64 writeLength;
        int sectors;
    } cases[] = {
        { 0, kResumeImageSize, 0 },
        { 31, kResumeImageSize, 0 },
        { 32, kResumeImageSize, 1 },
        { 96, kResumeImageSize, 3 },
        { 97, kResumeImageSize, 3 },
        { 64, 2 * kSectorBytes, 1 },   // all of an image of two whole sectors: the last is written again
    };

    for (const auto& c : cases)
    {
        record.chunksAcknowledged = c.chunks;
        const auto confirmed = confirmedPartOfTheWrite (record, c.writeLength);
        EXPECT_EQ (confirmed, (WrittenBefore { c.sectors, (juce::int64) c.sectors * kSectorBytes })) << c.chunks << " chunks of " << c.writeLength;
    }
}

// The record names the bytes that were sent: an image replaced after the job was queued (its hash
// taken) and before the write read it.
TEST_F (ResumedJob, ImageReplacedBeforeTheWriteReadsIt_RecordNamesTheBytesSent)
{
    plugIn (withFaults ({ "chunk:40:silent" }));
    connect();
    const auto image = writeImage (randomBytes (kResumeImageSize, 21));

    ASSERT_TRUE (queueProgramJob (*job, image, recordFile()));
    const auto sent = randomBytes (kResumeImageSize, 22);
    ASSERT_TRUE (image.replaceWithData (sent.getData(), sent.getSize()));
    ASSERT_TRUE (runUntilStatus (noResponse));

    const auto kept = loadProgressRecord (recordFile());
    ASSERT_TRUE (kept.record.has_value()) << kept.problem;
    EXPECT_EQ (kept.record->imageSha256, sha256Of (sent));
    EXPECT_EQ (kept.record->chunksAcknowledged, 32);
    EXPECT_TRUE (checkProgressRecord (recordFile(), describeProgramJob (link().getDeviceName(), image)).canGoOn());
}

// A job that goes on from the record of one image, whose file holds another by the time the write
// reads it: the confirmed part is not the module's copy of what is sent, and the whole is written.
TEST_F (ResumedJob, ImageReplacedBeforeTheResumedWriteReadsIt_WholeImageIsWrittenAndTheFlashHoldsIt)
{
    plugIn (withFaults ({ "chunk:70:silent" }));
    connect();
    const auto image = writeImage (randomBytes (kResumeImageSize, 23));

    ASSERT_TRUE (queueProgramJob (*job, image, recordFile()));
    ASSERT_TRUE (runUntilStatus (noResponse));
    ASSERT_NO_FATAL_FAILURE (searchAgain());
    const auto check = checkProgressRecord (recordFile(), describeProgramJob (link().getDeviceName(), image));
    ASSERT_EQ (check.confirmed.sectors, 2) << check.whyFromTheBeginning;
    const auto erasedBefore = module->getErasedSectors().size();

    ASSERT_TRUE (queueProgramJob (*job, image, recordFile(), check.confirmed));
    const auto sent = randomBytes (kResumeImageSize, 24);
    ASSERT_TRUE (image.replaceWithData (sent.getData(), sent.getSize()));
    ASSERT_TRUE (runUntilStatus (writeFinished));

    ASSERT_TRUE (module->waitUntilIdle());
    EXPECT_EQ (module->readFlash (kImageByteAddress, sent.getSize()), sent);
    const auto erased = module->getErasedSectors();
    EXPECT_EQ (std::vector<int> (erased.begin() + (long) erasedBefore, erased.end()),
               (std::vector<int> { kFirstImageSector, kFirstImageSector + 1, kFirstImageSector + 2, kFirstImageSector + 3 }));
}

// The counts of a record must be counts the job writes down for its image and the loader's map;
// a record edited by hand, or written by something else, is not trusted, and the reason is given.
// The image: 178 chunks and 1,000 bytes, 179 chunks in 6 sectors (5 whole).
constexpr int kCountsImageSize = 178 * 4096 + 1000;

struct CountsCase
{
    const char* name;
    std::function<void (juce::DynamicObject& json)> edit;
    const char* because;   // empty: taken, with `sectors` confirmed
    int sectors = 0;
};

void PrintTo (const CountsCase& testCase, std::ostream* out) { *out << testCase.name; }

class RecordCounts : public testing::TestWithParam<CountsCase>
{
protected:
    TemporaryFolder folder;
};

TEST_P (RecordCounts, TakesOnlyCountsTheJobWritesDown)
{
    const auto image = folder / "rwtemp.rom";
    const auto bytes = randomBytes (kCountsImageSize, 31);
    ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto job = describeProgramJob (kModuleName, image);
    auto record = job;
    record.sectorsErased = 6;
    record.chunksAcknowledged = 160;
    record.savedAt = juce::Time::getCurrentTime();

    auto json = record.toJson();
    GetParam().edit (*json.getDynamicObject());
    auto text = juce::JSON::toString (json);

    // A key given twice: the first says what a reader of the file sees first.
    if (json.hasProperty ("twice"))
        text = text.replace ("\"twice\": 1", "\"chunksAcknowledged\": 32");

    const auto file = folder / "rwtemp.progress";
    ASSERT_TRUE (file.replaceWithText (text));

    const auto check = checkProgressRecord (file, job);
    const juce::String because (GetParam().because);

    EXPECT_EQ (check.canGoOn(), because.isEmpty()) << check.whyFromTheBeginning;
    EXPECT_TRUE (because.isEmpty() ? check.whyFromTheBeginning.isEmpty() : check.whyFromTheBeginning.contains (because))
        << check.whyFromTheBeginning;
    EXPECT_EQ (check.confirmed.sectors, GetParam().sectors);
}

INSTANTIATE_TEST_SUITE_P (
    Counts, RecordCounts,
    testing::Values (
        CountsCase { "FiveWholeSectors", [] (juce::DynamicObject&) {}, "", 5 },
        CountsCase { "ThreeWholeSectors", [] (juce::DynamicObject& json) { json.setProperty ("chunksAcknowledged", 96); }, "", 3 },
        CountsCase { "ChunksOneShortOfTheImage", [] (juce::DynamicObject& json) { json.setProperty ("chunksAcknowledged", 178); },
                     "cannot be used: its 178 acknowledged chunks do not end a whole sector" },
        CountsCase { "EveryChunkOfTheImage", [] (juce::DynamicObject& json) { json.setProperty ("chunksAcknowledged", 179); },
                     "cannot be used: its 179 acknowledged chunks do not end a whole sector" },
        CountsCase { "ChunksInSectorsNotErased",
                     [] (juce::DynamicObject& json)
                     {
                         json.setProperty ("chunksAcknowledged", 96);
                         json.setProperty ("sectorsErased", 0);
                     },
                     "cannot be used: it counts chunks acknowledged in 3 sectors and only 0 sectors erased" },
        CountsCase { "ErasedBeyondTheImage", [] (juce::DynamicObject& json) { json.setProperty ("sectorsErased", 7); },
                     "cannot be used: it counts 7 erased sectors, and its image covers 6" },
        CountsCase { "ChunksBeyondTheImage", [] (juce::DynamicObject& json) { json.setProperty ("chunksAcknowledged", 180); },
                     "cannot be used: its count of acknowledged chunks is missing or out of range" },
        CountsCase { "AKeyGivenTwice", [] (juce::DynamicObject& json) { json.setProperty ("twice", 1); },
                     "cannot be used: it gives the key \"chunksAcknowledged\" twice" },
        CountsCase { "ACountAsText", [] (juce::DynamicObject& json) { json.setProperty ("sectorsErased", "6"); },
                     "cannot be used: its count of erased sectors is missing or out of range" },
        CountsCase { "ACountWithAFraction", [] (juce::DynamicObject& json) { json.setProperty ("chunksAcknowledged", 160.5); },
                     "cannot be used: its count of acknowledged chunks is missing or out of range" },
        CountsCase { "ATimeThatIsNone", [] (juce::DynamicObject& json) { json.setProperty ("savedAt", "yesterday"); },
                     "cannot be used: its time is not a time" },
        CountsCase { "MadeVoid", [] (juce::DynamicObject& json) { json.setProperty ("void", true); },
                     "cannot be used: a later job made it void" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The places below are made with POSIX calls (a FIFO, rights taken away, the immutable flag);
// the Windows build of these tests leaves them out.
#if ! JUCE_WINDOWS
// What stands where the record goes and is not one of ours: a whole job, from its first save to
// its end, writes nothing through it and removes nothing of it, and no job trusts it.
struct SlotCase
{
    const char* name;
    std::function<bool (const juce::File& slot, const juce::File& wav)> put;   // false: not possible here
    const char* because;
};

void PrintTo (const SlotCase& testCase, std::ostream* out) { *out << testCase.name; }

class NotOurRecord : public LinkFixture, public testing::WithParamInterface<SlotCase> {};

// What is at the path, without following a link, and its bytes when it is a file.
juce::String describePlace (const juce::File& place)
{
    struct stat info {};

    if (::lstat (place.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";

    if (S_ISLNK (info.st_mode))
        return "a link to " + place.getLinkedTarget().getFullPathName();

    if (S_ISDIR (info.st_mode))
        return "a folder of " + juce::String (place.getNumberOfChildFiles (juce::File::findFilesAndDirectories)) + " entries";

    if (S_ISFIFO (info.st_mode))
        return "a FIFO";

    juce::MemoryBlock bytes;
    place.loadFileAsData (bytes);
    return "a file of " + juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0);
}

TEST_P (NotOurRecord, JobOverItLeavesItAndItIsNotTrusted)
{
    const auto slot = folder / "rwtemp.progress";
    const auto wav = folder / "-kick drum ü.wav";
    ASSERT_TRUE (wav.replaceWithText ("RIFF and more"));

    if (! GetParam().put (slot, wav))
        GTEST_SKIP() << "cannot be set up with these rights";

    const auto before = describePlace (slot);
    const auto wavBefore = describePlace (wav);

    plugIn();
    connect();
    const auto image = writeImage (randomBytes (kResumeImageSize, 41));
    ASSERT_TRUE (queueProgramJob (*job, image, slot));
    ASSERT_TRUE (runUntilStatus (writeFinished));

    EXPECT_EQ (describePlace (slot), before);
    EXPECT_EQ (describePlace (wav), wavBefore);

    const auto check = checkProgressRecord (slot, describeProgramJob (link().getDeviceName(), image));
    EXPECT_FALSE (check.canGoOn());
    EXPECT_TRUE (check.whyFromTheBeginning.contains (juce::String ("cannot be used: ") + GetParam().because)) << check.whyFromTheBeginning;

    juce::String problem;
    EXPECT_FALSE (saveProgressRecord (describeProgramJob (link().getDeviceName(), image), slot, &problem));
    EXPECT_EQ (problem, slot.getFullPathName() + " is " + juce::String (GetParam().because).fromFirstOccurrenceOf ("it is ", false, false)
                            + "; it is left as it is");
    EXPECT_EQ (describePlace (slot), before);
}

INSTANTIATE_TEST_SUITE_P (
    Places, NotOurRecord,
    testing::Values (
        SlotCase { "ALinkToAWave", [] (const juce::File& slot, const juce::File& wav) { return wav.createSymbolicLink (slot, false); },
                   "it is a symbolic link" },
        SlotCase { "AFifo", [] (const juce::File& slot, const juce::File&) { return ::mkfifo (slot.getFullPathName().toRawUTF8(), 0600) == 0; },
                   "it is a FIFO" },
        SlotCase { "AnEmptyFolder", [] (const juce::File& slot, const juce::File&) { return slot.createDirectory().wasOk(); },
                   "it is a folder" },
        SlotCase { "AnotherProgramsFile", [] (const juce::File& slot, const juce::File&) { return slot.replaceWithText ("{ \"notes\": 1 }"); },
                   "it is not a progress record of this program" },
        SlotCase { "AFileNoneMayRead",
                   [] (const juce::File& slot, const juce::File&)
                   {
                       // Root reads it all the same.
                       return slot.replaceWithText ("{}") && ::chmod (slot.getFullPathName().toRawUTF8(), 0) == 0
                              && ! juce::FileInputStream (slot).openedOk();
                   },
                   "it is unreadable: Permission denied" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Before a job changes the flash, the record of an earlier one is made void: removed, or, in a
// folder that takes no new name, overwritten in place; where neither can be done the job is
// queued only when the one who started it says so, having been told why.
struct OlderRecordCase
{
    const char* name;
    bool lockTheFolder, lockTheRecord;
    bool answer;        // the answer to the question, when one is asked
    bool asked, queued;
    bool stillTrusted;       // what could not be changed is still the earlier job's record
    const char* afterwards;  // why the record there is not trusted, when one is there
};

void PrintTo (const OlderRecordCase& testCase, std::ostream* out) { *out << testCase.name; }

class OlderRecord : public ResumedJob, public testing::WithParamInterface<OlderRecordCase>
{
protected:
    juce::File recordFile() const { return work.getChildFile ("rwtemp.progress"); }
    const juce::File work = folder / "работа ü";
};

TEST_P (OlderRecord, IsMadeVoidBeforeTheJobIsQueued)
{
    const auto& c = GetParam();
    ASSERT_TRUE (work.createDirectory().wasOk());
    plugIn();
    connect();

    // An earlier job of another image stopped after its second sector.
    const auto earlier = writeImage (randomBytes (kResumeImageSize, 51), "earlier.rom");
    auto record = describeProgramJob (link().getDeviceName(), earlier);
    record.sectorsErased = 4;
    record.chunksAcknowledged = 64;
    ASSERT_TRUE (saveProgressRecord (record, recordFile()));
    const auto before = recordFile().loadFileAsString();

    std::optional<ScopedUnchangeable> lockedFolder, lockedRecord;

    if (c.lockTheFolder)
        lockedFolder.emplace (work);

    if (c.lockTheRecord)
        lockedRecord.emplace (recordFile());

    if ((lockedFolder && ! lockedFolder->holds()) || (lockedRecord && ! lockedRecord->holds()))
        GTEST_SKIP() << "this file system with these rights lets any file be changed";

    juce::StringArray questions;
    const auto image = writeImage (randomBytes (kResumeImageSize, 52));
    EXPECT_EQ (queueProgramJob (*job, image, recordFile(), {}, [&] (const juce::String& problem) { questions.add (problem); return c.answer; }),
               c.queued);

    // Nothing has been sent to the module yet: the record is void already.
    const auto check = checkProgressRecord (recordFile(), describeProgramJob (link().getDeviceName(), earlier));
    EXPECT_TRUE (check.whyFromTheBeginning.contains (c.afterwards)) << check.whyFromTheBeginning;
    EXPECT_EQ (check.canGoOn(), c.stillTrusted) << check.whyFromTheBeginning;

    if (c.asked)
    {
        // The system's own reason: the one it gives for removing the locked record.
        const juce::String reason (::unlink (recordFile().getFullPathName().toRawUTF8()) == 0 ? "removed" : std::strerror (errno));
        EXPECT_EQ (questions, juce::StringArray ("the progress record " + recordFile().getFullPathName()
                                                 + " of an earlier job cannot be removed (" + reason + ") nor overwritten"));
        EXPECT_EQ (recordFile().loadFileAsString(), before);
    }
    else
    {
        EXPECT_TRUE (questions.isEmpty()) << questions.joinIntoString ("\n");
    }

    EXPECT_EQ (job->getNumCommands(), c.queued ? 3 : 0);

    if (! c.lockTheFolder && ! c.lockTheRecord)
    {
        EXPECT_FALSE (recordFile().exists());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Places, OlderRecord,
    testing::Values (OlderRecordCase { "InAFolderThatTakesChanges", false, false, false, false, true, false, "" },
                     OlderRecordCase { "InAFolderThatTakesNoNewName", true, false, false, false, true, false, "cannot be used: a later job made it void" },
                     OlderRecordCase { "ThatCannotBeChanged_Refused", false, true, false, true, false, true, "" },
                     OlderRecordCase { "ThatCannotBeChanged_SentAnyway", false, true, true, true, true, true, "" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
#endif
