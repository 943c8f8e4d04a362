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
