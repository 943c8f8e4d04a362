#include "link/ports/JuceInput.h"
#include "link/ports/JuceMidiPorts.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Runs the action with file descriptor 2 pointing into a file and returns what was written to
// it, so that also text printed by C libraries beneath JUCE is caught.
template <typename Action>
juce::String captureStderr (Action&& action)
{
    TemporaryFolder folder;
    const auto file = folder / "stderr.txt";

    std::fflush (stderr);
    const int saved = ::dup (2);
    const int capture = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2 (capture, 2);
    ::close (capture);

    action();

    std::fflush (stderr);
    ::dup2 (saved, 2);
    ::close (saved);
    return file.loadFileAsString();
}

bool computerHasMidiSystem()
{
    return juce::File ("/dev/snd/seq").exists();
}

class NoCallback final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage&) override {}
};

class CountingCallback final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage&) override { ++calls; }

    int calls = 0;
};

class PortWithoutDevice final : public MidiInputPort
{
public:
    juce::MidiDeviceInfo getDeviceInfo() const override { return {}; }
    void start() override {}
    void stop() override {}
};
} // namespace

TEST (JuceMidiPorts, ListingAndOpening_PrintNothing)
{
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;
    NoCallback callback;

    const auto printed = captureStderr ([&]
    {
        JuceMidiPorts ports;
        inputs = ports.listInputs();
        outputs = ports.listOutputs();
        input = ports.openInput ("no such port", callback);
        output = ports.openOutput ("no such port");
    });

    EXPECT_EQ (printed, juce::String());
    EXPECT_EQ (input, nullptr);
    EXPECT_EQ (output, nullptr);

    if (! computerHasMidiSystem())
    {
        EXPECT_TRUE (inputs.isEmpty());
        EXPECT_TRUE (outputs.isEmpty());
    }
}

// JUCE looks whether an input is started before it delivers a message to it, and its deletion of
// the input waits for a delivery under way: so a reply can reach an input after its last owner has
// let go, while the input waits to be deleted. JUCE 7.0.5 takes an exception out of a delivery as
// the end of its one MIDI input thread, after which no input of the process receives anything. So
// such a reply is dropped, and nothing is thrown.
TEST (JuceInputDelivery, ReplyReachingAnInputWhoseOwnersLetGo_IsDroppedWithoutAnException)
{
    CountingCallback callback;
    PortWithoutDevice source;
    const juce::uint8 reply[] = { 0x00, 0x20, 0x54, 0x7D, 0x01 };
    const auto message = juce::MidiMessage::createSysExMessage (reply, (int) sizeof (reply));
    bool threw = false;

    {
        // The deleter runs where the owners are gone and the object is not yet.
        std::shared_ptr<JuceInput> input (new JuceInput (callback, source), [&] (JuceInput* going)
        {
            try
            {
                going->handleIncomingMidiMessage (nullptr, message);
            }
            catch (...)
            {
                threw = true;
            }

            delete going;
        });
    }

    EXPECT_FALSE (threw);
    EXPECT_EQ (callback.calls, 0);
}
