// JUCE's own Linux MIDI code in this process, and the software module in another, both on the
// sequencer stand-in.

#include "link/ports/JuceInputThread.h"
#include "link/ports/JuceInputThreadKeeper.h"
#include "link/ports/JuceMidiPorts.h"
#include "link/protocol/ModuleReply.h"
#include "link/protocol/SysExProtocol.h"
#include "support/ChildProgram.h"
#include "support/ModuleProcess.h"
#include "support/RunProgram.h"
#include "support/StackDumpingTimeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace
{
class ReplyCounter final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
    {
        if (recogniseReply (message).kind == ModuleReply::Kind::identifyReply)
            ++identifyReplies;
    }

    std::atomic<int> identifyReplies { 0 };
};

int indexNamed (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& name)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference (i).name == name)
            return i;

    return -1;
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 10)
    {
        if (condition())
            return true;

        juce::Thread::sleep (10);
    }

    return false;
}

void sendIdentify (MidiOutputPort& output)
{
    juce::uint8 bytes[SysEx::kIdentifyLength];
    const auto length = SysEx::writeIdentify (bytes, sizeof (bytes), 0);
    output.sendMessageNow (juce::MidiMessage (bytes, (int) length));
}

// The module's output and an input from the module's port on a layer, the input not started; both
// null when the module's ports are not listed.
struct ModulePorts
{
    juce::String inputIdentifier;
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
};

ModulePorts openModulePorts (JuceMidiPorts& layer, MidiInputPortCallback& callback)
{
    const auto inputs = layer.listInputs();
    const auto outputs = layer.listOutputs();
    const auto inputIndex = indexNamed (inputs, ModuleProcess::defaultName);
    const auto outputIndex = indexNamed (outputs, ModuleProcess::defaultName);

    if (inputIndex < 0 || outputIndex < 0)
        return {};

    ModulePorts ports;
    ports.inputIdentifier = inputs.getReference (inputIndex).identifier;
    ports.output = layer.openOutput (outputs.getReference (outputIndex).identifier);
    ports.input = layer.openInput (ports.inputIdentifier, callback);
    return ports;
}

class PortLayerOnTheSequencer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (runsOnTheSequencerStandIn()) << "run this runner through scripts/with-sequencer.sh";
        ASSERT_TRUE (module.isReady()) << module.getOutput();
    }

    // Opens the module's output and an input from its port on `layer` that counts into
    // firstReplies, starts the input and waits for the module's answer to one Identify: JUCE's
    // input thread then polls again.
    void openTowardsTheModule (JuceMidiPorts& layer)
    {
        auto ports = openModulePorts (layer, firstReplies);
        inputIdentifier = ports.inputIdentifier;
        output = std::move (ports.output);
        input = std::move (ports.input);
        ASSERT_NE (output, nullptr);
        ASSERT_NE (input, nullptr);
        input->start();
        sendIdentify (*output);
        ASSERT_TRUE (waitFor ([&] { return firstReplies.identifyReplies == 1; }, 3000)) << module.getOutput();
        juce::Thread::sleep (20);
    }

    TemporaryFolder folder;
    ModuleProcess module { folder / "flash.bin" };
    ReplyCounter firstReplies;  // outlives the input that counts into it
    juce::String inputIdentifier;
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    const StackDumpingTimeLimit limit { 60, [this] { return std::vector<pid_t> { module.program().pid() }; } };
};
} // namespace

// JUCE runs all inputs of a process on one thread, which it tells to end when the last input
// stops and which lingers up to 100 ms in its poll before it does. An input started in that time,
// while JUCE's sequencer client stays open (here through the module's output), must still be
// delivered to: as when the module's input, closed from its own delivery after the module gave
// up, still exists while the reset's new search opens the next one, or when the search's first
// opening of an input is stopped while the thread already polls.
TEST_F (PortLayerOnTheSequencer, InputStoppedWhileTheInputThreadPolls_AnotherStartedAtOnce_StillReceives)
{
    JuceMidiPorts ports;
    ASSERT_NO_FATAL_FAILURE (openTowardsTheModule (ports));

    ReplyCounter second;
    input->stop();
    auto secondInput = ports.openInput (inputIdentifier, second);
    ASSERT_NE (secondInput, nullptr);
    secondInput->start();
    input.reset();

    for (int i = 1; i <= 3; ++i)
    {
        sendIdentify (*output);
        EXPECT_TRUE (waitFor ([&] { return second.identifyReplies == i; }, 3000))
            << "answer " << i << " did not arrive; the module printed:\n" << module.getOutput();
    }

    EXPECT_EQ (firstReplies.identifyReplies, 1) << "a stopped input delivers nothing";
}

// The same linger across two port layers: the last input of the first layer is stopped when the
// layer goes, which tells JUCE's input thread to end, while an output that outlives the layer
// keeps JUCE's sequencer client open. The next layer's first input, started at once, must still
// be delivered to.
TEST_F (PortLayerOnTheSequencer, PortLayerReplacedWhileTheInputThreadPolls_TheNextLayersInputStillReceives)
{
    {
        JuceMidiPorts firstLayer;
        ASSERT_NO_FATAL_FAILURE (openTowardsTheModule (firstLayer));
        input.reset();
    }

    JuceMidiPorts nextLayer;
    ReplyCounter next;
    auto nextInput = nextLayer.openInput (inputIdentifier, next);
    ASSERT_NE (nextInput, nullptr);
    nextInput->start();

    for (int i = 1; i <= 3; ++i)
    {
        sendIdentify (*output);
        EXPECT_TRUE (waitFor ([&] { return next.identifyReplies == i; }, 3000))
            << "answer " << i << " did not arrive; the module printed:\n" << module.getOutput();
    }
}

// What the keeper assumes of the JUCE it is built with, seen on JUCE's own ports with none of
// ours: JUCE 7 ends its input thread when the last started input stops, though its sequencer
// client stays open (here through an output), so a start in the thread's last poll would be lost
// and the keeper must wait for the end; JUCE 8 runs the thread for as long as the client lives,
// and a wait for its end would only run out.
TEST_F (PortLayerOnTheSequencer, JucesInputThread_EndsWithTheLastStartedInputExactlyWhereTheKeeperWaitsForIt)
{
    struct Ignore final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } ignore;

    juce::String inputId, outputId;

    for (const auto& info : juce::MidiInput::getAvailableDevices())
        if (info.name == ModuleProcess::defaultName)
            inputId = info.identifier;

    for (const auto& info : juce::MidiOutput::getAvailableDevices())
        if (info.name == ModuleProcess::defaultName)
            outputId = info.identifier;

    const auto juceOutput = juce::MidiOutput::openDevice (outputId);
    const auto juceInput = juce::MidiInput::openDevice (inputId, &ignore);
    ASSERT_NE (juceOutput, nullptr);
    ASSERT_NE (juceInput, nullptr);

    juceInput->start();
    ASSERT_TRUE (waitFor (juceInputThreadRuns, 3000)) << "JUCE's input thread never ran";
    juceInput->stop();

    const auto version = juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "."
                         + juce::String (JUCE_BUILDNUMBER);

    // Told to end, JUCE 7's thread ends within one 100 ms poll.
    if (JuceInputThreadKeeper::juceLosesStartsWhileItsThreadEnds)
    {
        EXPECT_TRUE (waitFor ([] { return ! juceInputThreadRuns(); }, 3000))
            << "JUCE " << version << " keeps its input thread after the last input stopped";
    }
    else
    {
        juce::Thread::sleep (500);
        EXPECT_TRUE (juceInputThreadRuns()) << "JUCE " << version << " ended its input thread with the last input";
    }
}

// An input closed from its own delivery while it is the process's last JUCE port, as the module's
// input is when the module's last answer comes after its output went. JUCE 8's last port ends
// JUCE's sequencer client, which joins the input thread that runs the delivery: a thread cannot
// join itself, and the process would end. The keeper keeps that input, and it goes later on
// another thread; the process goes on, and the next port layer hears the module.
TEST (PortLayerAloneOnTheSequencer, InputClosedFromItsOwnDeliveryAsTheLastPort_TheProcessGoesOn)
{
    ASSERT_TRUE (runsOnTheSequencerStandIn()) << "run this runner through scripts/with-sequencer.sh";
    TemporaryFolder folder;
    ModuleProcess module (folder / "flash.bin", { "--reply-delay", "500" });
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    struct ClosingOnTheAnswer final : MidiInputPortCallback
    {
        void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
        {
            if (recogniseReply (message).kind != ModuleReply::Kind::identifyReply)
                return;

            port.reset();
            closed = true;
        }

        std::unique_ptr<MidiInputPort> port;
        std::atomic<bool> closed { false };
    } closing;

    {
        JuceMidiPorts layer;
        auto ports = openModulePorts (layer, closing);
        auto output = std::move (ports.output);
        closing.port = std::move (ports.input);
        ASSERT_NE (output, nullptr);
        ASSERT_NE (closing.port, nullptr);
        closing.port->start();
        sendIdentify (*output);
        output.reset();

        ASSERT_TRUE (waitFor ([&] { return closing.closed.load(); }, 5000)) << module.getOutput();
        juce::Thread::sleep (200);
    }

    JuceMidiPorts next;
    ReplyCounter replies;
    const auto ports = openModulePorts (next, replies);
    ASSERT_NE (ports.output, nullptr);
    ASSERT_NE (ports.input, nullptr);
    ports.input->start();
    sendIdentify (*ports.output);
    EXPECT_TRUE (waitFor ([&] { return replies.identifyReplies == 1; }, 5000)) << module.getOutput();
}

// wavtransfer ports, run beside the module process, lists the module's ports as the module's.
TEST_F (PortLayerOnTheSequencer, PortsCommand_ListsTheModuleProcessesPorts)
{
    const auto text = runProgram ({ TORVESK_WAVTRANSFER_PATH, "ports" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (text.exitCode, 0u);
    EXPECT_TRUE (text.output.contains ("Torvesk Virtual Module  (")) << text.output;
    EXPECT_TRUE (text.output.contains ("<- module (Torvesk)")) << text.output;

    const auto json = runProgram ({ TORVESK_WAVTRANSFER_PATH, "ports", "--json" }, juce::ChildProcess::wantStdOut);
    const auto parsed = juce::JSON::parse (json.output);
    EXPECT_EQ (parsed["midiSystem"], juce::var (true)) << json.output;

    int moduleInputs = 0;

    for (const auto& port : *parsed["inputs"].getArray())
        if (port["name"] == juce::var (ModuleProcess::defaultName) && port["module"] == juce::var ("Torvesk"))
            ++moduleInputs;

    EXPECT_EQ (moduleInputs, 1) << json.output;
}

// The module's lines on a full device (/dev/full, as a full disk) never arrive: ended by Ctrl+C,
// it exits with 1 and says so in one line, instead of the 0 of a clean end.
TEST (PortLayerAloneOnTheSequencer, ModulesOutputOnAFullDevice_EndsWithOneSayingSo)
{
    ASSERT_TRUE (runsOnTheSequencerStandIn()) << "run this runner through scripts/with-sequencer.sh";
    const juce::String name ("Torvesk Full Output");
    ChildProgram module ({ "/bin/sh", "-c", "exec \"$0\" module --name \"$1\" > /dev/full", TORVESK_WAVTRANSFER_PATH, name });

    // Its own words are lost: that it waits for the host shows in its published ports.
    const auto listed = [&] { return runProgram ({ TORVESK_WAVTRANSFER_PATH, "ports" }, juce::ChildProcess::wantStdOut).output.contains (name); };
    ASSERT_TRUE (waitFor (listed, 10000)) << module.getOutput();

    module.sendSignal (SIGINT);
    EXPECT_EQ (module.waitForExit (10000), 1) << module.getOutput();
    EXPECT_EQ (module.getOutput(), "wavtransfer module: the output could not all be written to standard output\n");
}

// A port that went away between a listing and the opening is not opened. Its place in the listing
// now belongs to the port listed after it, which an opening by position would have taken instead.
TEST_F (PortLayerOnTheSequencer, PortGoneBetweenListingAndOpening_IsNotOpenedAndNoOtherInItsPlace)
{
    const juce::String otherName = "Torvesk Other Module";
    ModuleProcess other { folder / "other.bin", { "--name", otherName } };
    ASSERT_TRUE (other.isReady()) << other.getOutput();

    JuceMidiPorts ports;
    const auto listed = ports.listInputs();
    const auto goneIndex = indexNamed (listed, ModuleProcess::defaultName);
    ASSERT_GE (goneIndex, 0);
    ASSERT_EQ (indexNamed (listed, otherName), goneIndex + 1) << "the other module's port must move into the place";

    module.kill();
    ASSERT_TRUE (waitFor ([&] { return indexNamed (ports.listInputs(), ModuleProcess::defaultName) < 0; }, 5000));
    ASSERT_EQ (indexNamed (ports.listInputs(), otherName), goneIndex);

    ReplyCounter replies;
    EXPECT_EQ (ports.openInput (listed.getReference (goneIndex).identifier, replies), nullptr);

    // The port that is still there opens by the identifier it was listed with.
    EXPECT_NE (ports.openInput (listed.getReference (goneIndex + 1).identifier, replies), nullptr);
}
