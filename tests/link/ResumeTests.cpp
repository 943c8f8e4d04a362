// A write that stopped goes on where the module stopped confirming it: the progress record the job
// keeps beside the image, the check of a record against the next job, and the resumed job itself.

#include "LinkHarness.h"

#include "link/job/ProgressRecord.h"
#include "virtual-module/ModuleWire.h"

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
    auto record = job;
    record.sectorsErased = 4;
    record.chunksAcknowledged = 70;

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
        RecordCase { "WithNoWholeSector", [] (ProgressRecord& record, juce::File&) { record.chunksAcknowledged = 31; },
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
