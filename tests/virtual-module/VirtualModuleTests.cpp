#include "HostMessages.h"
#include "ReplyRecorder.h"

#include "support/TemporaryFolder.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/VirtualModule.h"

#if ! JUCE_WINDOWS
 #include "support/ScopedFileSizeLimit.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <random>

// The software module as the link meets it: through its ports, with replies on its own thread.

namespace
{
using HostMessages::Bytes;
using Replies = std::vector<std::string>;

constexpr juce::uint32 imageWord = 0x5010000;  // sector 1281
constexpr juce::uint32 sectorWords = 0x10000;
constexpr juce::uint64 imageByte = 0xA020000;

juce::MidiMessage midi (const Bytes& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes defaultLoader()
{
    return HostMessages::productLoader();
}

// Identify, the loader, the flash check and one erase: one reply of each kind.
std::vector<Bytes> identifyLoadCheckErase()
{
    return { HostMessages::identify (0),
             HostMessages::beginLoader(),
             HostMessages::dataChunk (defaultLoader()),
             HostMessages::flashCheck(),
             HostMessages::eraseSector (imageWord) };
}

// A host with a module plugged in, talking to it through the module's first ports.
struct ConnectedHost
{
    // Plugs in a module and opens its first input and output, as the link would.
    void plugIn (VirtualModuleSettings settings = {})
    {
        module = std::make_unique<VirtualModule> (std::move (settings));
        auto& ports = module->getPorts();
        input = ports.openInput (ports.listInputs()[0].identifier, host);
        output = ports.openOutput (ports.listOutputs()[0].identifier);
        ASSERT_NE (input, nullptr);
        ASSERT_NE (output, nullptr);
        input->start();
    }

    void send (const std::vector<Bytes>& messages)
    {
        for (const auto& message : messages)
            output->sendMessageNow (midi (message));
    }

    Replies sendAndWait (const std::vector<Bytes>& messages)
    {
        send (messages);
        EXPECT_TRUE (module->waitUntilIdle());
        return host.getReplies();
    }

    ReplyRecorder host;
    std::unique_ptr<VirtualModule> module;
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;
};

class VirtualModuleTest : public testing::Test,
                          protected ConnectedHost
{
};

// The waits the module takes, through its wait hook instead of sleeping, and the replies the host
// gets, in one list in the order they happen.
class WaitsAndReplies final
{
public:
    void record (VirtualModuleSettings& settings, ReplyRecorder& host)
    {
        settings.waitBeforeReply = [this] (std::chrono::milliseconds delay) { note ("wait " + std::to_string (delay.count())); };
        host.onReply = [this] (MidiInputPort&, const juce::MidiMessage& message) { note (ReplyRecorder::describe (recogniseReply (message))); };
    }

    std::vector<std::string> get() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return events;
    }

private:
    void note (const std::string& event)
    {
        const std::lock_guard<std::mutex> guard (lock);
        events.push_back (event);
    }

    mutable std::mutex lock;
    std::vector<std::string> events;
};
} // namespace

TEST_F (VirtualModuleTest, Identify_IsAnsweredOnTheModulesOwnThreadThroughTheInputPort)
{
    plugIn();

    EXPECT_EQ (sendAndWait ({ HostMessages::identify (0) }), (Replies { "identify 0" }));
    EXPECT_EQ (host.getSources(), (std::vector<MidiInputPort*> { input.get() }));
    EXPECT_NE (host.getThreads()[0], std::this_thread::get_id());
}

TEST_F (VirtualModuleTest, ProgrammingRun_LeavesTheImageInTheFlashAndRecordsEveryMessage)
{
    plugIn();

    // 131073 bytes: two sectors, 33 chunks, the last carrying one new byte.
    Bytes image (131073);
    std::mt19937 random (5);

    for (auto& byte : image)
        byte = (juce::uint8) random();

    std::vector<Bytes> sent { HostMessages::beginLoader(), HostMessages::dataChunk (defaultLoader()),
                              HostMessages::flashCheck(),
                              HostMessages::eraseSector (imageWord), HostMessages::eraseSector (imageWord + sectorWords),
                              HostMessages::beginFlashWrite (imageWord) };
    Bytes chunk (SysEx::kChunkSize);

    for (std::size_t position = 0; position < image.size(); position += chunk.size())
    {
        std::copy (image.begin() + (std::ptrdiff_t) position,
                   image.begin() + (std::ptrdiff_t) std::min (image.size(), position + chunk.size()),
                   chunk.begin());
        sent.push_back (HostMessages::dataChunk (chunk));
    }

    const auto replies = sendAndWait (sent);

    // The loader chunk, the flash check, two erases and 33 chunks.
    EXPECT_EQ (replies, Replies (1 + 1 + 2 + 33, "status 0"));
    EXPECT_EQ (bytesOf (module->getLoader()), defaultLoader());
    EXPECT_EQ (bytesOf (module->readFlash (imageByte, image.size())), image);
    EXPECT_EQ (module->getErasedSectors(), (std::vector<int> { 1281, 1282 }));
    EXPECT_TRUE (module->getProtocolErrors().isEmpty()) << module->getProtocolErrors().joinIntoString ("\n");
    EXPECT_TRUE (module->readFlash (SparseFlash::addressSpace - 1, 2).isEmpty());

    const auto received = module->getReceivedMessages();
    ASSERT_EQ (received.size(), sent.size());

    Bytes allSent;

    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (bytesOf (received[i].bytes), sent[i]) << "message " << i;
        allSent.insert (allSent.end(), sent[i].begin(), sent[i].end());
    }

    TemporaryFolder folder;
    ASSERT_TRUE (module->writeReceivedMessages (folder / "trace.syx"));
    juce::MemoryBlock written;
    ASSERT_TRUE ((folder / "trace.syx").loadFileAsData (written));
    EXPECT_EQ (bytesOf (written), allSent);
}

TEST_F (VirtualModuleTest, ModuleBehindOtherDevicesPorts_AnswersOnTheInputPairedWithTheOutput)
{
    // Ports 0 to 2 are other devices'; the module has two pairs of ports, outputs 3 and 4 with
    // inputs 1 and 2 of the same names.
    VirtualModuleSettings settings;
    const auto second = settings.name + " 2";
    settings.inputs = { VirtualPort::otherDevice ("Other Synth"), VirtualPort::module (settings.name), VirtualPort::module (second) };
    settings.outputs = { VirtualPort::otherDevice ("Other Synth"), VirtualPort::otherDevice ("Other Synth 2"),
                         VirtualPort::otherDevice ("Other Synth 3"), VirtualPort::module (settings.name),
                         VirtualPort::module (second) };
    module = std::make_unique<VirtualModule> (settings);
    auto& ports = module->getPorts();

    ASSERT_EQ (ports.listOutputs().size(), 5);
    EXPECT_EQ (ports.listOutputs()[3].name, "Torvesk Virtual Module");
    EXPECT_EQ (ports.listOutputs()[4].name, "Torvesk Virtual Module 2");
    EXPECT_EQ (ports.listInputs()[0].name, "Other Synth");

    std::vector<std::unique_ptr<MidiInputPort>> inputs;

    for (int i = 0; i < 3; ++i)
    {
        inputs.push_back (ports.openInput (ports.listInputs()[i].identifier, host));
        inputs.back()->start();
    }

    for (int i = 0; i < 5; ++i)
        ports.openOutput (ports.listOutputs()[i].identifier)->sendMessageNow (midi (HostMessages::identify (i)));

    ASSERT_TRUE (module->waitUntilIdle());
    EXPECT_EQ (host.getReplies(), (Replies { "identify 3", "identify 4" }));
    EXPECT_EQ (host.getSources(), (std::vector<MidiInputPort*> { inputs[1].get(), inputs[2].get() }));

    const auto received = module->getReceivedMessages();
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].outputIndex, 3);
    EXPECT_EQ (received[1].outputIndex, 4);
}

TEST_F (VirtualModuleTest, NameSetting_NamesEveryPortOfTheModule)
{
    VirtualModuleSettings settings;
    settings.name = "Dovri 90 Virtual";
    VirtualModule dovri (settings);

    EXPECT_EQ (dovri.getPorts().listInputs()[0].name, "Dovri 90 Virtual");
    EXPECT_EQ (dovri.getPorts().listOutputs()[0].name, "Dovri 90 Virtual");
}

TEST_F (VirtualModuleTest, PortActivity_IsRecordedAndAPortOpenedOnceFailsTheSecondTime)
{
    VirtualModuleSettings settings;
    settings.inputs = { { settings.name, true, 1 } };
    VirtualModule once (settings);
    auto& ports = once.getPorts();

    {
        auto port = ports.openInput (ports.listInputs()[0].identifier, host);
        port->start();
        port->stop();
    }

    EXPECT_EQ (ports.openInput (ports.listInputs()[0].identifier, host), nullptr);
    auto outputPort = ports.openOutput (ports.listOutputs()[0].identifier);
    outputPort->stopBackgroundThread();
    EXPECT_EQ (ports.getOpenOutputCount(), 1);
    outputPort.reset();

    EXPECT_EQ (ports.getActivity(), juce::StringArray ({ "open input 0", "start input 0", "stop input 0", "close input 0",
                                                         "open input 0 failed",
                                                         "open output 0", "stop output 0 background thread", "close output 0" }));
    EXPECT_EQ (ports.getOpenInputCount(), 0);
    EXPECT_EQ (ports.getOpenOutputCount(), 0);
}

TEST_F (VirtualModuleTest, EachFault_ChangesTheRepliesAsSet)
{
    struct Case
    {
        const char* name;
        std::function<void (VirtualModuleSettings&)> set;
        Replies replies;
        std::vector<int> erased;
    };

    const std::vector<int> sector1281 { 1281 };
    const Replies ignoredBeforeEach { "ignored", "identify 0", "ignored", "status 0", "ignored", "status 0", "ignored", "status 0" };

    const auto faults = [] (juce::StringArray faultTexts)
    {
        return [faultTexts] (VirtualModuleSettings& s) { ASSERT_TRUE (applyFaultSpecs (faultTexts, s).isEmpty()); };
    };

    // Without faults: identify 0, then one status reply each for the loader chunk, the flash
    // check and the erase.
    const Case cases[] = {
        { "no fault", [] (auto&) {}, { "identify 0", "status 0", "status 0", "status 0" }, sector1281 },
        { "identify:silent", faults ({ "identify:silent" }), { "status 0", "status 0", "status 0" }, sector1281 },
        { "identify:code=9", faults ({ "identify:code=9" }), { "identify 9", "status 0", "status 0", "status 0" }, sector1281 },
        { "identify:twice", faults ({ "identify:twice" }), { "identify 0", "identify 0", "status 0", "status 0", "status 0" }, sector1281 },
        // A loader left undone: the flash commands after it are refused.
        { "loader:code=4", faults ({ "loader:code=4" }), { "identify 0", "status 4", "status 1", "status 1" }, {} },
        { "flashcheck:silent", faults ({ "flashcheck:silent" }), { "identify 0", "status 0", "status 0" }, sector1281 },
        { "flashcheck:busy", faults ({ "flashcheck:busy" }), { "identify 0", "status 0", "status 2", "status 0", "status 0" }, sector1281 },
        { "flashcheck:twice", faults ({ "flashcheck:twice" }), { "identify 0", "status 0", "status 0", "status 0", "status 0" }, sector1281 },
        { "flashcheck:late=20", faults ({ "flashcheck:late=20" }), { "identify 0", "status 0", "status 0", "status 0" }, sector1281 },
        { "erase:1:code=3", faults ({ "erase:1:code=3" }), { "identify 0", "status 0", "status 0", "status 3" }, {} },
        { "erase:1:busy-silent", faults ({ "erase:1:busy-silent" }), { "identify 0", "status 0", "status 0", "status 2" }, {} },
        { "erase:1:code=0", faults ({ "erase:1:code=0" }), { "identify 0", "status 0", "status 0", "status 0" }, sector1281 },
        { "two faults at one message", faults ({ "erase:1:code=5", "erase:1:twice" }),
          { "identify 0", "status 0", "status 0", "status 5", "status 5" }, {} },
        { "code 2 before each final reply",
          [] (auto& s) { s.busyBeforeEachReply = true; },
          { "identify 0", "status 2", "status 0", "status 2", "status 0", "status 2", "status 0" }, sector1281 },
        { "failed flash check",
          [] (auto& s) { s.flashCheckCode = 9; },
          { "identify 0", "status 0", "status 9", "status 0" }, sector1281 },
        { "two IdentifyReplies",
          [] (auto& s) { s.identifyReplies = 2; },
          { "identify 0", "identify 0", "status 0", "status 0", "status 0" }, sector1281 },
        { "IdentifyReply with a port number past the outputs",
          [] (auto& s) { s.identifyReplyPort = 5; },
          { "identify 5", "status 0", "status 0", "status 0" }, sector1281 },
        { "note before each reply", [] (auto& s) { s.malformedBeforeEachReply = MalformedReply::notSysEx; }, ignoredBeforeEach, sector1281 },
        { "reply without its code before each reply", [] (auto& s) { s.malformedBeforeEachReply = MalformedReply::missingCode; }, ignoredBeforeEach, sector1281 },
        { "other maker's reply before each reply", [] (auto& s) { s.malformedBeforeEachReply = MalformedReply::wrongHeader; }, ignoredBeforeEach, sector1281 },
        { "unknown command before each reply", [] (auto& s) { s.malformedBeforeEachReply = MalformedReply::otherCommand; }, ignoredBeforeEach, sector1281 },
        { "answering only Identify",
          [] (auto& s) { s.answerOnlyIdentify = true; },
          { "identify 0" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConnectedHost run;
        VirtualModuleSettings settings;
        c.set (settings);
        run.plugIn (settings);

        EXPECT_EQ (run.sendAndWait (identifyLoadCheckErase()), c.replies);
        EXPECT_EQ (run.module->getErasedSectors(), c.erased);
        EXPECT_EQ (run.module->getReceivedMessages().size(), 5u);
    }
}

TEST_F (VirtualModuleTest, FaultsStrikeOnce_TheNextRunIsAnsweredAsUsual)
{
    VirtualModuleSettings settings;
    ASSERT_TRUE (applyFaultSpecs ({ "flashcheck:code=5", "erase:1:silent" }, settings).isEmpty());
    plugIn (settings);

    const auto first = sendAndWait (identifyLoadCheckErase());
    const auto both = sendAndWait (identifyLoadCheckErase());

    EXPECT_EQ (first, (Replies { "identify 0", "status 0", "status 5" }));
    EXPECT_EQ (Replies (both.begin() + (long) first.size(), both.end()),
               (Replies { "identify 0", "status 0", "status 0", "status 0" }));
    EXPECT_EQ (module->getErasedSectors(), (std::vector<int> { 1281 }));
}

// The waits of the faults come on top of the reply delay: busy answers at once and the final
// answer 100 ms later, late waits its milliseconds.
TEST_F (VirtualModuleTest, FaultWaits_AddToTheReplyDelay)
{
    VirtualModuleSettings settings;
    settings.replyDelay = std::chrono::milliseconds (10);
    ASSERT_TRUE (applyFaultSpecs ({ "flashcheck:busy", "erase:1:late=250" }, settings).isEmpty());
    WaitsAndReplies events;
    events.record (settings, host);
    plugIn (settings);

    sendAndWait ({ HostMessages::beginLoader(), HostMessages::dataChunk (defaultLoader()),
                   HostMessages::flashCheck(), HostMessages::eraseSector (imageWord) });

    EXPECT_EQ (events.get(), (std::vector<std::string> { "wait 10", "status 0",
                                                   "wait 10", "status 2", "wait 110", "status 0",
                                                   "wait 260", "status 0" }));
}

TEST_F (VirtualModuleTest, ReplyDelay_IsWaitedBeforeEachReply)
{
    VirtualModuleSettings settings;
    settings.replyDelay = std::chrono::milliseconds (250);
    settings.busyBeforeEachReply = true;
    WaitsAndReplies events;
    events.record (settings, host);
    plugIn (settings);

    sendAndWait ({ HostMessages::identify (0), HostMessages::beginLoader(), HostMessages::dataChunk (defaultLoader()) });

    EXPECT_EQ (events.get(), (std::vector<std::string> { "wait 250", "identify 0", "wait 250", "status 2", "wait 250", "status 0" }));
}

TEST_F (VirtualModuleTest, ModuleStoppedDuringAReplyDelay_EndsAtOnceWithoutReplying)
{
    VirtualModuleSettings settings;
    settings.replyDelay = std::chrono::hours (1);
    plugIn (settings);

    send ({ HostMessages::identify (0) });

    // The module is busy waiting out the delay; destroying it must not wait for the hour.
    EXPECT_FALSE (module->waitUntilIdle (std::chrono::milliseconds (50)));
    module.reset();

    EXPECT_TRUE (host.getReplies().empty());
}

TEST_F (VirtualModuleTest, Stop_WaitsForTheRunningCallback)
{
    std::mutex lock;
    std::condition_variable changed;
    bool inCallback = false, release = false;

    host.onReply = [&] (MidiInputPort&, const juce::MidiMessage&)
    {
        std::unique_lock<std::mutex> guard (lock);
        inCallback = true;
        changed.notify_all();
        changed.wait (guard, [&] { return release; });
    };
    plugIn();
    send ({ HostMessages::identify (0) });

    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [&] { return inCallback; });
    }

    std::atomic<bool> stopReturned { false };
    std::thread stopper ([&] { input->stop(); stopReturned = true; });

    // Give stop() time to return if it did not wait; it must not.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (stopReturned);

    {
        const std::lock_guard<std::mutex> guard (lock);
        release = true;
    }

    changed.notify_all();
    stopper.join();
    EXPECT_TRUE (stopReturned);
}

TEST_F (VirtualModuleTest, PortDeletedInItsOwnCallback_DoesNotWaitForItself)
{
    host.onReply = [this] (MidiInputPort&, const juce::MidiMessage&) { input.reset(); };
    plugIn();

    send ({ HostMessages::identify (0), HostMessages::identify (1) });
    ASSERT_TRUE (module->waitUntilIdle());

    EXPECT_EQ (input, nullptr);
    EXPECT_EQ (host.getReplies(), (Replies { "identify 0" }));
    EXPECT_EQ (module->getPorts().getOpenInputCount(), 0);
}

TEST_F (VirtualModuleTest, PortTakenOutUnderTheHostsLockAndStoppedOutside_DoesNotDeadlock)
{
    // The link's rule: the callback takes the link's lock, so the message thread takes the port
    // out while holding the lock and stops it after letting go.
    std::mutex linkLock;
    std::atomic<bool> callbackWaiting { false };
    std::atomic<int> callbacksDone { 0 };

    host.onReply = [&] (MidiInputPort&, const juce::MidiMessage&)
    {
        callbackWaiting = true;
        const std::lock_guard<std::mutex> guard (linkLock);
        ++callbacksDone;
    };
    plugIn();

    std::unique_ptr<MidiInputPort> takenOut;

    {
        const std::lock_guard<std::mutex> guard (linkLock);
        send ({ HostMessages::identify (0) });

        while (! callbackWaiting)
            std::this_thread::yield();

        takenOut = std::move (input);
    }

    takenOut.reset();

    EXPECT_EQ (callbacksDone, 1);
    EXPECT_TRUE (module->waitUntilIdle());
}

TEST_F (VirtualModuleTest, PortsOutlivingTheModule_LeadNowhere)
{
    plugIn();
    module.reset();

    output->sendMessageNow (midi (HostMessages::identify (0)));
    input.reset();
    output.reset();

    EXPECT_TRUE (host.getReplies().empty());
}

#if ! JUCE_WINDOWS
// A module that keeps its flash in a file answers a change it cannot keep there (the disk is full)
// as a chip answers one it failed to program: with the refusal code, and the flash as before, so
// that the host never takes a lost write for a programmed one. The file stays whole: once there
// is room again, the same changes are kept, and a module started on the file finds them all.
TEST_F (VirtualModuleTest, ChangeItsFlashFileCannotTake_IsRefusedAndTheFlashStaysAsItWas)
{
    TemporaryFolder folder;
    const auto file = folder / "-full disk é.keep";
    plugIn();
    ASSERT_EQ (module->keepFlashIn (file).problem, "");

    Bytes first (SysEx::kChunkSize), second (SysEx::kChunkSize);
    std::mt19937 random (9);

    for (auto* chunk : { &first, &second })
        for (auto& byte : *chunk)
            byte = (juce::uint8) random();

    const auto secondSector = imageByte + sectorWords * 2;
    const auto before = module->readFlash (secondSector, 16);

    EXPECT_EQ (sendAndWait ({ HostMessages::beginLoader(), HostMessages::dataChunk (defaultLoader()),
                              HostMessages::eraseSector (imageWord), HostMessages::beginFlashWrite (imageWord),
                              HostMessages::dataChunk (first) }),
               Replies (3, "status 0"));

    {
        // Room for less than any change: each one is begun in the file and cannot be finished.
        ScopedFileSizeLimit fullDisk ((rlim_t) file.getSize() + 10);

        EXPECT_EQ (sendAndWait ({ HostMessages::dataChunk (second), HostMessages::eraseSector (imageWord + sectorWords) }),
                   (Replies { "status 0", "status 0", "status 0", "status 1", "status 1" }));
    }

    const auto errors = module->getProtocolErrors();
    ASSERT_EQ (errors.size(), 2) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].startsWith ("chunk 1 at word 0x5010800 (bytes 0xA021000-0xA021FFF) was not programmed: cannot write "
                                       + file.getFullPathName())) << errors[0];
    EXPECT_TRUE (errors[1].startsWith ("EraseSector at word 0x5020000 was not carried out: cannot write " + file.getFullPathName()))
        << errors[1];

    Bytes erased (SysEx::kChunkSize, 0xFF);
    EXPECT_EQ (bytesOf (module->readFlash (imageByte + SysEx::kChunkSize, SysEx::kChunkSize)), erased) << "the chunk is not in the flash";
    EXPECT_EQ (module->readFlash (secondSector, 16), before) << "the sector is not erased";

    // Room again: the host sends the same again, and it is carried out and kept.
    EXPECT_EQ (sendAndWait ({ HostMessages::beginFlashWrite (imageWord + (juce::uint32) SysEx::kChunkSize / 2),
                              HostMessages::dataChunk (second), HostMessages::eraseSector (imageWord + sectorWords) }).size(), 7u);
    EXPECT_EQ (host.getReplies().back(), "status 0");
    EXPECT_EQ (module->getProtocolErrors().size(), 2);

    module.reset();
    input.reset();
    output.reset();

    SparseFlash restarted;
    const auto opened = FlashFile::open (file, restarted);
    ASSERT_NE (opened.file, nullptr) << opened.problem;
    EXPECT_EQ (opened.summary, "262144 bytes erased before, 8192 of them programmed since");
    Bytes kept (2 * SysEx::kChunkSize);
    restarted.read (imageByte, kept.data(), kept.size());
    EXPECT_EQ (Bytes (kept.begin(), kept.begin() + (std::ptrdiff_t) SysEx::kChunkSize), first);
    EXPECT_EQ (Bytes (kept.begin() + (std::ptrdiff_t) SysEx::kChunkSize, kept.end()), second);
}
#endif
