#include "LinkHarness.h"

#include "link/protocol/SysExProtocol.h"
#include "virtual-module/ModuleWire.h"
#include "virtual-module/VirtualMidiPorts.h"

#include <chrono>
#include <mutex>
#include <thread>

// A status reply carries only a code, nothing of the request it answers. When the module answers
// one request twice, the second answer can come while the next request is on its way out, as on
// the sequencer, where the host's input thread delivers it while the sender thread is still in
// the next send. That answer is not the next request's: the module had not received that one
// yet. Taken for it, the link would run one reply ahead, and a later request the module leaves
// undone would go unnoticed, the job "finished" with a hole in the flash.

namespace
{
using namespace LinkStatus;
using Kind = ModuleRequest::Kind;

constexpr int imageSize = 200000;
constexpr int imageChunks = 49;
constexpr int imageSectors = 2;

// The software module's ports with their outputs wrapped: the inputs and the lists are the
// module's own.
class WrappedOutputPorts : public MidiPorts
{
public:
    explicit WrappedOutputPorts (VirtualMidiPorts& innerToUse) : inner (innerToUse) {}

    juce::Array<juce::MidiDeviceInfo> listInputs() override  { return inner.listInputs(); }
    juce::Array<juce::MidiDeviceInfo> listOutputs() override { return inner.listOutputs(); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override
    {
        return inner.openInput (identifier, callback);
    }

protected:
    VirtualMidiPorts& inner;
};

// The software module's ports, where the module's answer to one request arrives a second time
// while a later request is being sent, before that request reaches the module: the reply comes
// on the sending thread, from inside the send, and the send returns only after the link has
// taken it. The port tells when it handed the request over, as the software module's own do.
class SecondAnswerPorts final : public WrappedOutputPorts
{
public:
    // The answer comes again while the number-th message with this command byte (counted from 1
    // over the whole job) is being sent.
    SecondAnswerPorts (VirtualMidiPorts& innerToUse, juce::uint8 commandToUse, int numberToUse)
        : WrappedOutputPorts (innerToUse), command (commandToUse), number (numberToUse)
    {
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (auto port = inner.openOutput (identifier))
            return std::make_unique<Output> (*this, std::move (port), outputIndexOf (identifier));

        return {};
    }

    bool secondAnswerCame() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return delivered;
    }

private:
    static int outputIndexOf (const juce::String& identifier)
    {
        for (int i = 0; i < 16; ++i)
            if (VirtualMidiPorts::outputIdentifier (i) == identifier)
                return i;

        return 0;
    }

    // Whether this message is the one during which the answer comes again.
    bool isTheMessage (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (message.getRawDataSize() <= 5 || message.getRawData()[5] != command)
            return false;

        if (++seen != number)
            return false;

        delivered = true;
        return true;
    }

    struct Output final : public MidiOutputPort
    {
        Output (SecondAnswerPorts& ownerToUse, std::unique_ptr<MidiOutputPort> innerToUse, int indexToUse)
            : owner (ownerToUse), inner (std::move (innerToUse)), index (indexToUse)
        {
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return inner->getDeviceInfo(); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            if (owner.isTheMessage (message))
                owner.inner.sendToHost (ModuleWire::statusReply (0), index);

            inner->sendMessageNow (message);
        }

        Moment lastHandOver() const override { return inner->lastHandOver(); }
        bool tellsItsHandOvers() const override { return inner->tellsItsHandOvers(); }
        void stopBackgroundThread() override { inner->stopBackgroundThread(); }

        SecondAnswerPorts& owner;
        std::unique_ptr<MidiOutputPort> inner;
        const int index;
    };

    const juce::uint8 command;
    const int number;

    mutable std::mutex lock;
    int seen = 0;
    bool delivered = false;
};

struct SecondAnswerCase
{
    const char* name;

    // The answer comes again while this message is sent.
    juce::uint8 command;
    int number;

    juce::StringArray moduleFaults;

    // How the job ends: writeFinished with the image in the flash, or a failure for this request.
    int endStatus;
    StepFailure failure;
};

void PrintTo (const SecondAnswerCase& testCase, std::ostream* out) { *out << testCase.name; }

ModuleRequest imageChunk (int chunk) { return { Kind::imageChunk, chunk, imageChunks }; }

// DataChunk 1 is the loader's; image chunk k is DataChunk k + 1.
constexpr int dataChunkOfImageChunk (int chunk) { return chunk + 1; }

const SecondAnswerCase secondAnswerCases[] {
    // The module answers every request after all: the second answer changes nothing.
    { "ChunkAnswerAgain_JobFinishes", SysEx::kDataChunk, dataChunkOfImageChunk (4), {}, writeFinished, {} },
    // Busy, then the final reply to the same request: both count.
    { "ChunkAnswerAgain_LaterBusyThenFinal_JobFinishes", SysEx::kDataChunk, dataChunkOfImageChunk (4), { "chunk:9:busy" },
      writeFinished, {} },
    { "ChunkAnswerAgain_LaterChunkUnanswered_NoResponse", SysEx::kDataChunk, dataChunkOfImageChunk (4), { "chunk:9:silent" },
      noResponse, { StepFailure::Reason::noReply, 0, imageChunk (9) } },
    { "ChunkAnswerAgain_LaterChunkBusyThenNothing_NoResponse", SysEx::kDataChunk, dataChunkOfImageChunk (4),
      { "chunk:9:busy-silent" }, noResponse, { StepFailure::Reason::noReply, 0, imageChunk (9) } },
    { "ChunkAnswerAgain_LaterChunkOnlyCode2_NoResponse", SysEx::kDataChunk, dataChunkOfImageChunk (4), { "chunk:9:code=2" },
      noResponse, { StepFailure::Reason::noReply, 0, imageChunk (9) } },
    // The answer comes again while the very request it could be taken for is sent.
    { "ChunkAnswerAgainDuringTheUnansweredChunk_NoResponse", SysEx::kDataChunk, dataChunkOfImageChunk (9), { "chunk:9:silent" },
      noResponse, { StepFailure::Reason::noReply, 0, imageChunk (9) } },
    { "EraseAnswerAgain_LaterEraseUnanswered_NoResponse", SysEx::kEraseSector, 2, { "erase:2:silent" },
      noResponse, { StepFailure::Reason::noReply, 0, { Kind::erase, 2, imageSectors, kFirstImageSector + 1 } } },
    // The loader's acknowledgement again, while the flash check goes out: not a passed check.
    { "LoaderAnswerAgain_FlashCheckRefused_FlashCheckFails", SysEx::kFlashCheck, 1, { "flashcheck:code=5" },
      flashCheckFailed, { StepFailure::Reason::refused, 5, { Kind::flashCheck } } },
};

class SecondAnswer : public LinkFixture,
                     public testing::WithParamInterface<SecondAnswerCase>
{
protected:
    void TearDown() override
    {
        LinkFixture::TearDown();
        ports.reset();
    }

    std::unique_ptr<SecondAnswerPorts> ports;
};
} // namespace

TEST_P (SecondAnswer, ChangesNothing_TheJobEndsAsTheModuleLeftIt)
{
    const auto& testCase = GetParam();
    module = std::make_unique<VirtualModule> (withFaults (testCase.moduleFaults));
    ports = std::make_unique<SecondAnswerPorts> (module->getPorts(), testCase.command, testCase.number);
    startJob (*ports);
    connect();

    const auto image = randomBytes (imageSize, 29);
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.resets > 0 || recorder.saw (noResponse)
                                                      || recorder.saw (nothingToErase) || recorder.saw (flashCheckFailed); }));
    ASSERT_TRUE (ports->secondAnswerCame());
    ASSERT_TRUE (module->waitUntilIdle());

    const auto state = link().getState();
    EXPECT_EQ (state.lastFailure, testCase.failure);

    if (testCase.endStatus == writeFinished)
    {
        EXPECT_TRUE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
        EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);

        const auto writing = recorder.from (writingBegins);

        for (const auto& posted : writing)
            EXPECT_LE (posted.value1, imageChunks * 4096) << posted;
    }
    else
    {
        EXPECT_TRUE (recorder.saw (testCase.endStatus)) << testing::PrintToString (recorder.statuses);
        EXPECT_FALSE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
    }
}

INSTANTIATE_TEST_SUITE_P (Requests, SecondAnswer, testing::ValuesIn (secondAnswerCases),
                          [] (const testing::TestParamInfo<SecondAnswerCase>& answer) { return std::string (answer.param.name); });

namespace
{
// Ports whose send returns well after the module has the message and may have answered it, as
// when the sender thread is held up right after a send on a loaded computer, and which do not
// tell when they handed it over (as JUCE's sequencer output does not).
class LateReturnPorts final : public WrappedOutputPorts
{
public:
    using WrappedOutputPorts::WrappedOutputPorts;

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (auto port = inner.openOutput (identifier))
            return std::make_unique<Output> (std::move (port));

        return {};
    }

private:
    struct Output final : public MidiOutputPort
    {
        explicit Output (std::unique_ptr<MidiOutputPort> innerToUse) : inner (std::move (innerToUse)) {}

        juce::MidiDeviceInfo getDeviceInfo() const override { return inner->getDeviceInfo(); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            inner->sendMessageNow (message);
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }

        void stopBackgroundThread() override { inner->stopBackgroundThread(); }

        std::unique_ptr<MidiOutputPort> inner;
    };
};

class AnswerBeforeTheSendReturns : public LinkFixture
{
protected:
    void TearDown() override
    {
        LinkFixture::TearDown();
        ports.reset();
    }

    std::unique_ptr<LateReturnPorts> ports;
};
} // namespace

// Each answer comes while the host still sees its request leaving. It may be a second answer to
// the request before, but none follows it: it is the answer, taken at the next tick, and the job
// finishes with the image in the flash.
TEST_F (AnswerBeforeTheSendReturns, IsTakenWhenNoOtherFollows_TheJobFinishes)
{
    module = std::make_unique<VirtualModule> (withFaults ({}));
    ports = std::make_unique<LateReturnPorts> (module->getPorts());
    startJob (*ports);
    connect();

    const auto image = randomBytes (imageSize, 31);
    ASSERT_TRUE (queueProgramJob (*job, writeImage (image)));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.resets > 0 || recorder.saw (writeFinished) || recorder.saw (noResponse); }));
    ASSERT_TRUE (module->waitUntilIdle());

    EXPECT_TRUE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (noResponse)) << testing::PrintToString (recorder.statuses);
    EXPECT_EQ (module->readFlash (kImageByteAddress, image.getSize()), image);
}
