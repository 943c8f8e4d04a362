// The module behind a MIDI interface, as the hardware is: `wavtransfer module --card` sits at the
// far end of a card of the sequencer stand-in, whose bridge and raw MIDI device behave as the
// kernel's do, and every byte travels at the cable's rate. In the tests' virtual machine the same
// tests run on the real kernel, the card a USB MIDI gadget's and the module on its far end
// (`module --device`); a few only the real kernel can run (a network share, a device unplugged).

#include "../link/LinkHarness.h"
#include "link/ports/ComputerMidiPorts.h"
#include "link/ports/HeldOutput.h"
#include "link/ports/JuceMidiPorts.h"
#include "link/ports/RawMidiOwners.h"
#include "support/ChildProgram.h"
#include "support/FlashComparison.h"
#include "support/ModuleProcess.h"
#include "support/ProcessesOnTheSequencer.h"
#include "support/WaveRomImageFile.h"

#include <alsa/asoundlib.h>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <thread>

namespace
{
class ModuleBehindACard : public ProcessesOnTheSequencer
{
protected:
    std::unique_ptr<ModuleProcess> startModule (const juce::String& linkRate, const juce::StringArray& more = {})
    {
        auto options = juce::StringArray { "--card", "--link-rate", linkRate };
        options.addArray (more);
        auto module = std::make_unique<ModuleProcess> (dump, options);
        children.push_back (&module->program());
        return module;
    }

    // more: options after the image's; environment: variables of the program's besides its
    // configuration folder.
    ChildProgram& startProgram (const juce::File& image, const juce::StringArray& more = {}, const juce::StringArray& environment = {})
    {
        auto arguments = juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--port", ModuleProcess::defaultName, "--image",
                                             image.getFullPathName() };
        arguments.addArray (more);

        auto variables = juce::StringArray { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() };
        variables.addArray (environment);

        programs.push_back (std::make_unique<ChildProgram> (arguments, variables));
        children.push_back (programs.back().get());
        return *programs.back();
    }

    juce::File writeImage (juce::int64 imageBytes)
    {
        const auto image = folder / ("image " + juce::String (imageBytes) + ".rom");
        EXPECT_TRUE (writeWaveRomImage (image, imageBytes, 5));
        return image;
    }

    const juce::File dump = folder / "flash.bin";
    std::vector<std::unique_ptr<ChildProgram>> programs;
};

// The USB MIDI gadget of the tests' virtual machine, unplugged and plugged in again through the
// file that binds it to its device controller.
class Gadget final
{
public:
    static bool isThere() { return udcFile().existsAsFile() && controller().isNotEmpty(); }

    static bool unplug() { return writeUdc ("\n"); }

    // Plugs it in again; the raw MIDI device of its own side once it is back (its card's number
    // may change), empty when it did not come back within the time.
    static juce::String plugIn (int timeoutMs)
    {
        if (! writeUdc ((controller() + "\n").toStdString()))
            return {};

        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            for (int card = 0; card < 32; ++card)
                if (juce::File ("/proc/asound/card" + juce::String (card) + "/id").loadFileAsString().trim() == "Gadget"
                    && juce::File ("/proc/asound/card" + juce::String (card) + "/midi0").exists())
                    return "hw:" + juce::String (card) + ",0,0";

            juce::Thread::sleep (50);
        }

        return {};
    }

private:
    // Written in place: a file of configfs takes no replacement by renaming.
    static bool writeUdc (const std::string& text)
    {
        std::ofstream file (udcFile().getFullPathName().toStdString());
        file << text;
        file.flush();
        return file.good();
    }

    static juce::File udcFile() { return juce::File (juce::SystemStats::getEnvironmentVariable ("TORVESK_GADGET_UDC_FILE", {})); }
    static juce::String controller() { return juce::SystemStats::getEnvironmentVariable ("TORVESK_GADGET_CONTROLLER", {}); }
};

// A client of our own connected to the card's port (JUCE's identifier "client-port"), as a sound
// server connects to it; nullptr when it could not connect.
snd_seq_t* connectToTheCardsPort (const juce::String& cardPort)
{
    snd_seq_t* client = nullptr;

    if (snd_seq_open (&client, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        return nullptr;

    snd_seq_set_client_name (client, "A sound server");
    const auto port = snd_seq_create_simple_port (client, "to the module", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    const auto address = juce::StringArray::fromTokens (cardPort, "-", {});

    if (port < 0 || address.size() != 2
        || snd_seq_connect_to (client, port, address[0].getIntValue(), address[1].getIntValue()) != 0)
    {
        snd_seq_close (client);
        return nullptr;
    }

    return client;
}

// Waits for the condition, up to a limit that only a fault reaches.
template <typename Condition>
bool eventually (Condition condition)
{
    for (int waited = 0; waited < 30000; waited += 5)
    {
        if (condition())
            return true;

        juce::Thread::sleep (5);
    }

    return false;
}

// The first port of the module's card among JUCE's outputs.
juce::MidiDeviceInfo cardOutput (MidiPorts& ports)
{
    for (const auto& info : ports.listOutputs())
        if (info.name.contains (ModuleProcess::defaultName))
            return info;

    return {};
}
} // namespace

// Through JUCE's sequencer road, as the program went before: the bridge copies the chunk into the
// device's 4,096-byte buffer and drops the rest, and the module sees a message cut short. The
// kernel keeps one byte of the buffer free: 4,095 bytes arrive (Linux 6.1 and 6.12).
TEST_F (ModuleBehindACard, ChunkThroughTheSequencersBridge_ArrivesCutAtTheBuffer)
{
    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    JuceMidiPorts ports;
    const auto info = cardOutput (ports);
    ASSERT_TRUE (info.identifier.isNotEmpty());
    auto output = ports.openOutput (info.identifier);
    ASSERT_NE (output, nullptr);

    std::vector<juce::uint8> chunk (SysEx::kDataChunkLength, 0x11);
    chunk.front() = 0xF0;
    chunk.back() = 0xF7;
    output->sendMessageNow (juce::MidiMessage (chunk.data(), (int) chunk.size()));

    EXPECT_TRUE (module->program().waitForOutput ("Dropped a malformed message of 4095 bytes", 10000)) << module->getOutput();
}

// The program's own road to a card is its raw MIDI device; `ports` says so.
TEST_F (ModuleBehindACard, PortsCommand_ShowsTheCardsRawDeviceForItsOutput)
{
    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    ChildProgram ports ({ TORVESK_WAVTRANSFER_PATH, "ports", "--json" });
    ASSERT_EQ (ports.waitForExit (20000), 0) << ports.getOutput();
    const auto parsed = juce::JSON::parse (ports.getOutput());

    bool sawOutput = false, sawInput = false;

    for (const auto& output : *parsed["outputs"].getArray())
        if (output["name"].toString().contains (ModuleProcess::defaultName))
        {
            sawOutput = true;
            EXPECT_EQ (output["route"]["kind"].toString(), "rawmidi") << ports.getOutput();
            EXPECT_TRUE (output["route"]["address"].toString().matchesWildcard ("hw:*,0,0", false)) << ports.getOutput();
        }

    for (const auto& input : *parsed["inputs"].getArray())
        if (input["name"].toString().contains (ModuleProcess::defaultName))
        {
            sawInput = true;
            EXPECT_EQ (input["route"]["kind"].toString(), "sequencer") << ports.getOutput();
        }

    EXPECT_TRUE (sawOutput && sawInput) << ports.getOutput();
}

struct RateCase
{
    const char* linkRate;
    juce::int64 imageBytes;
};

class ProgramBehindACard : public ModuleBehindACard,
                           public testing::WithParamInterface<RateCase> {};

// wavtransfer program writes every chunk whole through the card's raw MIDI device, at the cable's
// pace, and the module's flash ends up holding the image.
TEST_P (ProgramBehindACard, WavtransferProgram_FlashHoldsTheImage)
{
    if (runsOnTheRealKernel() && juce::String (GetParam().linkRate) == "din")
        GTEST_SKIP() << "the gadget sets no cable's pace; the stand-in's card carries the DIN cable";

    auto module = startModule (GetParam().linkRate);
    ASSERT_TRUE (module->isReady()) << module->getOutput();
    const auto image = writeImage (GetParam().imageBytes);

    auto& program = startProgram (image);
    EXPECT_EQ (program.waitForExit (200000), 0) << program.getOutput() << "\n--- module:\n" << module->getOutput();
    EXPECT_EQ (module->stop(), 0) << module->getOutput();
    EXPECT_FALSE (module->getOutput().contains ("Dropped")) << module->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image)) << module->getOutput();
}

INSTANTIATE_TEST_SUITE_P (Rates, ProgramBehindACard,
                          testing::Values (RateCase { "usb", 400000 }, RateCase { "din", 131072 + 4096 }),
                          [] (const testing::TestParamInfo<RateCase>& rateCase) { return std::string (rateCase.param.linkRate); });

// The user starts the program first and plugs the interface in afterwards.
TEST_F (ModuleBehindACard, ModuleStartedAfterTheProgram_IsFoundAndProgrammed)
{
    const auto image = writeImage (200000);
    auto& program = startProgram (image);
    ASSERT_TRUE (program.waitForOutput ("Module Connecting ...", 20000)) << program.getOutput();

    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    EXPECT_EQ (program.waitForExit (120000), 0) << program.getOutput() << "\n--- module:\n" << module->getOutput();
    EXPECT_EQ (module->stop(), 0) << module->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
}

// Another program holds the card's output. A raw opener (our own raw open, or amidi sending and
// then listening, as a user runs it beside the program) leaves the program nothing to write
// through: it names the device and its holder, sends nothing, and ends. A sequencer connection to
// the card's port (a sound server's, aconnect's) makes the kernel's bridge hold it: the job goes
// through that connection in pieces that fit the bridge's buffer, and the flash ends up holding
// the image; where the kernel's room cannot be read, the program refuses and names the holder.
struct HeldCase
{
    const char* name;
    enum class Holder { rawOpen, amidi, connection, aconnect } holder;
    const char* procFile;           // the stand-in's /proc file: "" as the kernel's, or how it differs
    bool holderNamed;               // the kernel's file names the owner; without it, only the connection is known
    int exitCode;
    std::vector<const char*> said;  // besides the device
};

void PrintTo (const HeldCase& held, std::ostream* out)
{
    *out << held.name;
}

class CardsOutputHeld : public ModuleBehindACard,
                        public testing::WithParamInterface<HeldCase>
{
protected:
    void TearDown() override
    {
        if (rawHolder != nullptr)
            snd_rawmidi_close (rawHolder);

        if (connectionHolder != nullptr)
            snd_seq_close (connectionHolder);

        ModuleBehindACard::TearDown();
    }

    snd_rawmidi_t* rawHolder = nullptr;
    snd_seq_t* connectionHolder = nullptr;
};

TEST_P (CardsOutputHeld, ByAnotherProgram_WrittenThroughAConnectionOrRefusedWithTheHolderNamed)
{
    const auto& param = GetParam();
    using Holder = HeldCase::Holder;

    if (param.holder == Holder::aconnect && ! runsOnTheRealKernel())
        GTEST_SKIP() << "aconnect connects the kernel's Midi Through port, which the stand-in has not";

    if (juce::String (param.procFile).isNotEmpty() && runsOnTheRealKernel())
        GTEST_SKIP() << "the kernel's /proc file is as it is";

    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    ComputerMidiPorts ports;
    const auto card = cardOutput (ports);
    const auto route = ports.routeOf (card, true);
    ASSERT_EQ (route.kind, PortRoute::Kind::rawMidi);

    std::unique_ptr<ChildProgram> holder;
    juce::String holderName = "midi_road_tests";
    int holderPid = (int) ::getpid();

    switch (param.holder)
    {
        case Holder::rawOpen:
            ASSERT_EQ (snd_rawmidi_open (nullptr, &rawHolder, route.address.toRawUTF8(), SND_RAWMIDI_NONBLOCK), 0);
            break;

        case Holder::amidi:
        {
            const auto amidiPath = juce::File ("/usr/bin/amidi");
            ASSERT_TRUE (amidiPath.existsAsFile()) << "amidi comes with alsa-utils";
            holder = std::make_unique<ChildProgram> (juce::StringArray { amidiPath.getFullPathName(), "-p", route.address, "-S", "F0 01 02 03", "-d", "-t", "120" });
            children.push_back (holder.get());
            ASSERT_TRUE (holder->isRunning());

            // amidi has sent its message, which the module drops as cut short, and holds the
            // output from then on. Over USB at least its first three bytes arrive: a USB MIDI
            // interface's driver sends a SysEx in packets of three bytes and keeps the rest until
            // the next byte.
            ASSERT_TRUE (module->program().waitForOutput ("Dropped", 10000)) << module->getOutput() << holder->getOutput();
            holderName = "amidi";
            holderPid = (int) holder->pid();
            break;
        }

        case Holder::connection:
            connectionHolder = connectToTheCardsPort (card.identifier);
            ASSERT_NE (connectionHolder, nullptr);
            break;

        case Holder::aconnect:
        {
            // aconnect makes the connection and ends: the kernel names it as the owner all the same.
            ChildProgram aconnect ({ "/usr/bin/aconnect", "14:0", card.identifier.replaceCharacter ('-', ':') });
            ASSERT_EQ (aconnect.waitForExit (10000), 0) << aconnect.getOutput();
            holderName = "PID " + juce::String (aconnect.pid()) + " (ended)";
            holderPid = -1;
            break;
        }
    }

    const auto image = writeImage (140000);
    juce::StringArray environment;

    if (juce::String (param.procFile).isNotEmpty())
        environment.add ("TORVESK_STANDIN_MIDI_PROC=" + juce::String (param.procFile));

    auto& program = startProgram (image, {}, environment);
    EXPECT_EQ (program.waitForExit (120000), param.exitCode) << program.getOutput() << "\n--- module:\n" << module->getOutput();
    EXPECT_TRUE (program.getOutput().contains (route.address + " (" + ModuleProcess::defaultName)) << program.getOutput();

    if (param.holderNamed)
    {
        EXPECT_TRUE (program.getOutput().contains (holderName)) << program.getOutput();
    }

    if (param.holderNamed && holderPid > 0)
    {
        EXPECT_TRUE (program.getOutput().contains ("(PID " + juce::String (holderPid) + ")")) << program.getOutput();
    }

    for (const auto* text : param.said)
        EXPECT_TRUE (program.getOutput().contains (text)) << text << "\n" << program.getOutput();

    if (param.exitCode == 0)
    {
        EXPECT_EQ (program.getOutput().indexOf ("through a sequencer connection to "),
                   program.getOutput().lastIndexOf ("through a sequencer connection to ")) << "said once\n" << program.getOutput();
        EXPECT_EQ (module->stop(), 0) << module->getOutput();
        EXPECT_FALSE (module->getOutput().contains ("Dropped")) << module->getOutput();
        EXPECT_TRUE (flashDumpHoldsImage (dump, image)) << module->getOutput();
    }
    else
    {
        EXPECT_FALSE (module->getOutput().contains ("Identify")) << module->getOutput();
    }

    if (holder != nullptr)
        holder->sendSignal (SIGTERM);
}

INSTANTIATE_TEST_SUITE_P (Holders, CardsOutputHeld,
    testing::Values (
        HeldCase { "RawOpen", HeldCase::Holder::rawOpen, "", true, 1, { "is in use by another program", "; nothing was sent" } },
        HeldCase { "amidi", HeldCase::Holder::amidi, "", true, 1, { "is in use by another program", "; nothing was sent" } },
        HeldCase { "Connection", HeldCase::Holder::connection, "", true, 0,
                   { "through a sequencer connection to ", "other programs' messages on the same port can break a chunk" } },
        HeldCase { "aconnect", HeldCase::Holder::aconnect, "", true, 0, { "through a sequencer connection to " } },
        HeldCase { "Connection_NoProcFile", HeldCase::Holder::connection, "missing", false, 1,
                   { "cannot be read (/proc/asound/card", "aconnect -d", "; nothing was sent" } },
        HeldCase { "Connection_RoomUnparsable", HeldCase::Holder::connection, "unparsable", true, 1,
                   { "cannot be read (/proc/asound/card", "aconnect -d", "; nothing was sent" } }),
    [] (const testing::TestParamInfo<HeldCase>& held) { return std::string (held.param.name); });

// A send through a held output waits for room at the cable's pace; cut short from another thread
// (the link gives a job up), it returns, and the rest of the message is never sent: the module
// drops what came as cut short.
TEST_F (ModuleBehindACard, SendThroughAHeldOutput_AbandonedWhileItWaits_ReturnsWithTheRestUnsent)
{
    if (runsOnTheRealKernel())
        GTEST_SKIP() << "the gadget sets no cable's pace; the stand-in's card carries the DIN cable";

    auto module = startModule ("din");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    ComputerMidiPorts ports;
    const auto card = cardOutput (ports);
    const auto route = ports.routeOf (card, true);
    auto* connection = connectToTheCardsPort (card.identifier);
    ASSERT_NE (connection, nullptr);

    auto output = ports.openOutput (card.identifier);
    ASSERT_NE (output, nullptr) << ports.whyOutputCannotOpen (card.identifier);
    EXPECT_TRUE (ports.whatOutputGoesThrough (card.identifier).contains ("through a sequencer connection"));

    // Ten seconds of a DIN cable.
    std::vector<juce::uint8> message (31250, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    std::atomic<bool> returned { false };
    std::thread sending ([&] { output->sendMessageNow (juce::MidiMessage (message.data(), (int) message.size())); returned = true; });

    const auto cardNumber = route.address.fromFirstOccurrenceOf ("hw:", false, false).upToFirstOccurrenceOf (",", false, false).getIntValue();
    EXPECT_TRUE (eventually ([&] { const auto held = readHeldOutput (cardNumber, 0, 0); return held.roomIsKnown() && held.room < held.bufferSize; }));

    output->abandonSending();
    EXPECT_TRUE (eventually ([&] { return returned.load(); })) << "the send went on";
    sending.join();

    // What was in the buffer drains and nothing follows it: the card's count of bytes sent stays
    // short of the message, and the module drops what came as cut short.
    EXPECT_TRUE (eventually ([&] { const auto held = readHeldOutput (cardNumber, 0, 0); return held.room == held.bufferSize; }));
    // Read as a stream: a /proc file's size reads 0, and the stand-in's is not on the disk.
    juce::FileInputStream procFile (juce::File (rawMidiProcPath (cardNumber, 0)));
    const auto procText = procFile.readEntireStreamAsString();
    const auto sent = procText.fromFirstOccurrenceOf ("Tx bytes", false, false).fromFirstOccurrenceOf (":", false, false).getIntValue();
    EXPECT_GT (sent, 0) << procText;
    EXPECT_LT (sent, (int) message.size()) << procText;
    EXPECT_TRUE (module->program().waitForOutput ("cut short", 20000)) << module->getOutput();

    output.reset();
    snd_seq_close (connection);
}

// Another program reads the card's input raw: the kernel's bridge cannot open it, so no
// subscription to the card's port takes, and the module's answers go to that program. The
// program says so after its first search, naming the device, the holder and its PID, and ends
// (without this it searched in silence until --timeout, exit 3). The holder is a raw open of
// this test's own, or amidi reading, as a user runs it beside the program.
class CardsInputHeld : public ModuleBehindACard,
                       public testing::WithParamInterface<const char*> {};

TEST_P (CardsInputHeld, ByAnotherProgram_NamesTheHolderAndExitsOne)
{
    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    ComputerMidiPorts ports;
    const auto route = ports.routeOf (cardOutput (ports), true);
    ASSERT_EQ (route.kind, PortRoute::Kind::rawMidi);

    snd_rawmidi_t* holder = nullptr;
    std::unique_ptr<ChildProgram> amidi;
    juce::String holderName;
    pid_t holderPid = 0;

    if (juce::String (GetParam()) == "amidi")
    {
        const auto amidiPath = juce::File ("/usr/bin/amidi");
        ASSERT_TRUE (amidiPath.existsAsFile()) << "amidi comes with alsa-utils";
        amidi = std::make_unique<ChildProgram> (juce::StringArray { amidiPath.getFullPathName(), "-p", route.address, "-r", "/dev/null", "-t", "120" });
        children.push_back (amidi.get());
        ASSERT_TRUE (amidi->isRunning());
        holderName = "amidi";
        holderPid = amidi->pid();

        // Once amidi holds the input, the kernel's file of the card says so.
        const auto procFile = "/proc/asound/card" + route.address.fromFirstOccurrenceOf ("hw:", false, false).upToFirstOccurrenceOf (",", false, false) + "/midi0";
        ASSERT_TRUE (runMessageLoopUntil ([&] { return findRawMidiOwner (readProcFile (procFile), false, 0) == holderPid; }, 10000))
            << readProcFile (procFile) << amidi->getOutput();
    }
    else
    {
        ASSERT_EQ (snd_rawmidi_open (&holder, nullptr, route.address.toRawUTF8(), SND_RAWMIDI_NONBLOCK), 0);
        holderName = readProcFile ("/proc/self/comm").trim();
        holderPid = ::getpid();
    }

    auto& program = startProgram (writeImage (140000), { "--timeout", "30" });
    EXPECT_EQ (program.waitForExit (60000), 1) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("the module's input " + route.address + " (" + ModuleProcess::defaultName)) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("held by " + holderName + " (PID " + juce::String (holderPid) + ")")) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("close " + holderName + " (kill " + juce::String (holderPid) + ")")) << program.getOutput();
    EXPECT_TRUE (module->getOutput().contains ("Identify")) << "the module heard the search: " << module->getOutput();
    EXPECT_FALSE (module->getOutput().contains ("Loader")) << module->getOutput();

    if (holder != nullptr)
        snd_rawmidi_close (holder);

    if (amidi != nullptr)
        amidi->sendSignal (SIGTERM);
}

INSTANTIATE_TEST_SUITE_P (Holders, CardsInputHeld, testing::Values ("RawOpen", "amidi"),
                          [] (const testing::TestParamInfo<const char*>& holder) { return std::string (holder.param); });

// The module goes away in the middle of the write (a pulled cable): the link reports that it does
// not respond, once, and searches again.
TEST_F (ModuleBehindACard, ModuleKilledMidWrite_NoResponseOnceThenANewSearch)
{
    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();
    const auto image = writeImage (600000);

    ComputerMidiPorts ports;
    StatusRecorder recorder;
    ProgramJob job (recorder, ports, testTiming());
    recorder.job = &job;
    recorder.onStatus = [&] (const PostedStatus& posted)
    {
        if (posted.status == LinkStatus::connected && job.getNumCommands() == 0 && ! recorder.saw (LinkStatus::loaderStarted))
            queueProgramJob (job, image);

        if (posted.status == LinkStatus::transferProgress && posted.value1 == 8 * 4096 && module->program().isRunning())
            module->kill();

        // The main component's reset after a failure.
        if (posted.status == LinkStatus::noResponse)
        {
            job.clearCommands();
            job.getLink().scanPorts();
        }
    };

    job.getLink().scanPorts();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.from (LinkStatus::noResponse).size() >= 3; }, 60000))
        << testing::PrintToString (recorder.statuses);

    EXPECT_EQ (recorder.count (LinkStatus::noResponse), 1) << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (LinkStatus::writeFinished));
    EXPECT_EQ (recorder.from (LinkStatus::noResponse)[1].status, LinkStatus::searching) << testing::PrintToString (recorder.statuses);
}

// The image on a network share, where a read may return fewer bytes than asked although the file
// has more (9p under Linux 6.1): the program reads on until it has them all.
TEST_F (ModuleBehindACard, ImageOnANetworkShare_IsReadWholeAndProgrammed)
{
    const juce::File share (juce::SystemStats::getEnvironmentVariable ("TORVESK_NETWORK_SHARE", {}));

    if (! share.isDirectory())
        GTEST_SKIP() << "only where TORVESK_NETWORK_SHARE names a folder on a network share (the tests' virtual machine)";

    auto module = startModule ("usb");
    ASSERT_TRUE (module->isReady()) << module->getOutput();

    const auto image = share.getChildFile ("image on the share.rom");
    ASSERT_TRUE (writeWaveRomImage (image, 3 * 131072 + 1000, 7));
    const juce::ScopeGuard removed { [&] { image.deleteFile(); } };

    auto& program = startProgram (image);
    EXPECT_EQ (program.waitForExit (200000), 0) << program.getOutput() << "\n--- module:\n" << module->getOutput();
    EXPECT_EQ (module->stop(), 0) << module->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image)) << module->getOutput();
}

// The device is unplugged in the middle of the write, with the bytes under way in the kernel's
// buffers: the link reports once that the module does not respond, searches again, and finds the
// module once the device is back, as the window's reset does.
TEST_F (ModuleBehindACard, DeviceUnpluggedMidWrite_NoResponseOnceThenFoundAgainOnceItIsBack)
{
    if (! runsOnTheRealKernel() || ! Gadget::isThere())
        GTEST_SKIP() << "only on the real kernel, whose USB MIDI gadget can be unplugged";

    auto module = startModule ("usb", { "--reply-delay", "20" });
    ASSERT_TRUE (module->isReady()) << module->getOutput();
    const auto image = writeImage (600000);

    ComputerMidiPorts ports;
    StatusRecorder recorder;
    ProgramJob job (recorder, ports, testTiming());
    recorder.job = &job;
    std::unique_ptr<ModuleProcess> again;
    juce::String back;

    recorder.onStatus = [&] (const PostedStatus& posted)
    {
        if (posted.status == LinkStatus::connected && job.getNumCommands() == 0 && ! recorder.saw (LinkStatus::loaderStarted))
            queueProgramJob (job, image);

        if (posted.status == LinkStatus::transferProgress && posted.value1 == 8 * 4096 && ! recorder.saw (LinkStatus::noResponse))
        {
            EXPECT_TRUE (Gadget::unplug());
        }

        // The main component's reset after a failure; the device comes back a moment later.
        if (posted.status == LinkStatus::noResponse)
        {
            job.clearCommands();
            job.getLink().scanPorts();
        }
    };

    job.getLink().scanPorts();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.saw (LinkStatus::noResponse); }, 60000))
        << testing::PrintToString (recorder.statuses) << "\n--- module:\n" << module->getOutput();

    // The module's device went with the gadget: it says so and ends.
    EXPECT_EQ (module->program().waitForExit (20000), 1) << module->getOutput();
    EXPECT_TRUE (module->getOutput().contains ("went away")) << module->getOutput();

    back = Gadget::plugIn (20000);
    ASSERT_TRUE (back.isNotEmpty()) << "the gadget did not come back";
    again = std::make_unique<ModuleProcess> (dump, juce::StringArray { "--device", back });
    children.push_back (&again->program());
    ASSERT_TRUE (again->isReady()) << again->getOutput();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.from (LinkStatus::noResponse).size() > 1
                                                   && recorder.from (LinkStatus::noResponse).back().status == LinkStatus::connected; },
                                      60000))
        << testing::PrintToString (recorder.statuses) << "\n--- module:\n" << again->getOutput();

    EXPECT_EQ (recorder.count (LinkStatus::noResponse), 1) << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (LinkStatus::writeFinished));
    EXPECT_EQ (recorder.from (LinkStatus::noResponse)[1].status, LinkStatus::searching) << testing::PrintToString (recorder.statuses);
    EXPECT_TRUE (again->getOutput().contains ("Identify")) << again->getOutput();
}

// A user the sequencer's device refuses is told what to do about it, by the rights the device
// has: the group its rules give it to, or that they gave it to none. On the real kernel only,
// whose device (made without the system's rules in the tests' virtual machine) is root's alone
// until the test gives it to a group; `ports` runs as nobody, in no group.
struct DeviceRights
{
    const char* name;
    const char* group;   // nullptr: root's alone
    mode_t mode;
    const char* advice;
};

void PrintTo (const DeviceRights& rights, std::ostream* out) { *out << rights.name; }

class SequencerDeviceRights : public testing::TestWithParam<DeviceRights>
{
};

TEST_P (SequencerDeviceRights, PortsAsAUserItRefuses_SaysWhatToDo)
{
    const juce::File device ("/dev/snd/seq");
    const juce::File setpriv ("/usr/bin/setpriv");

    if (! runsOnTheRealKernel() || ::getuid() != 0 || ! device.exists() || ! setpriv.existsAsFile())
        GTEST_SKIP() << "only as root on the real kernel, whose sequencer's rights the test may change";

    struct stat before {};
    ASSERT_EQ (::stat ("/dev/snd/seq", &before), 0);
    const juce::ScopeGuard restored { [&] {
        [[maybe_unused]] const auto owned = ::chown ("/dev/snd/seq", before.st_uid, before.st_gid);
        ::chmod ("/dev/snd/seq", before.st_mode & 07777);
    } };

    const auto* group = GetParam().group != nullptr ? ::getgrnam (GetParam().group) : nullptr;
    ASSERT_TRUE (GetParam().group == nullptr || group != nullptr) << GetParam().group;
    ASSERT_EQ (::chown ("/dev/snd/seq", 0, group != nullptr ? group->gr_gid : 0), 0);
    ASSERT_EQ (::chmod ("/dev/snd/seq", GetParam().mode), 0);

    ChildProgram ports ({ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups",
                          TORVESK_WAVTRANSFER_PATH, "ports" });
    EXPECT_EQ (ports.waitForExit (20000), 1) << ports.getOutput();
    EXPECT_TRUE (ports.getOutput().contains ("wavtransfer ports: no MIDI system: the ALSA sequencer could not be opened "
                                             "(/dev/snd/seq: Permission denied): this user may not open it; "
                                             + juce::String (GetParam().advice)))
        << ports.getOutput();
}

INSTANTIATE_TEST_SUITE_P (
    Rights, SequencerDeviceRights,
    testing::Values (DeviceRights { "RootsAlone", nullptr, 0600,
                                    "only root may open it: the system's device rules (udev) give it to no group; on Debian "
                                    "they give it to the group audio, which the user then joins" },
                     DeviceRights { "TheAudioGroups", "audio", 0660, "add the user to the group audio, which may open it, and log in again" }),
    [] (const testing::TestParamInfo<DeviceRights>& test) { return std::string (test.param.name); });
