// Sends Identify to the module COUNT times in a row through the program's own port layer, so that
// the module's answers come back one right after the other, and counts the answers that reach the
// link's side of the input. Prints "answers=N of COUNT" and ends with 0 when every one came.
//
//   reply_burst_probe.exe PORT_NAME COUNT
#include "link/ports/ComputerMidiPorts.h"
#include "link/protocol/ModuleReply.h"
#include "link/protocol/SysExProtocol.h"

#include <atomic>
#include <cstdio>

namespace
{
class AnswerCounter final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
    {
        if (recogniseReply (message).kind == ModuleReply::Kind::identifyReply)
            ++answers;
    }

    std::atomic<int> answers { 0 };
};

template <typename Ports>
int indexNamed (const Ports& ports, const juce::String& name)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference (i).name.contains (name))
            return i;

    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: reply_burst_probe PORT_NAME COUNT\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto name = juce::String::fromUTF8 (argv[1]);
    const auto count = juce::String (argv[2]).getIntValue();

    ComputerMidiPorts ports;
    const auto inputs = ports.listInputs();
    const auto outputs = ports.listOutputs();
    const auto inputIndex = indexNamed (inputs, name);
    const auto outputIndex = indexNamed (outputs, name);

    if (inputIndex < 0 || outputIndex < 0)
    {
        std::printf ("no input and output named %s\n", argv[1]);
        return 1;
    }

    AnswerCounter counter;
    auto input = ports.openInput (inputs.getReference (inputIndex).identifier, counter);
    auto output = ports.openOutput (outputs.getReference (outputIndex).identifier);

    if (input == nullptr || output == nullptr)
    {
        std::printf ("the ports named %s do not open\n", argv[1]);
        return 1;
    }

    input->start();

    juce::uint8 identify[SysEx::kIdentifyLength];
    const auto length = SysEx::writeIdentify (identify, sizeof (identify), 0);

    for (int i = 0; i < count; ++i)
        output->sendMessageNow (juce::MidiMessage (identify, (int) length));

    for (int waited = 0; waited < 5000 && counter.answers.load() < count; waited += 10)
        juce::Thread::sleep (10);

    // A moment longer: an answer too many would show too.
    juce::Thread::sleep (100);
    input->stop();

    const auto answers = counter.answers.load();
    std::printf ("answers=%d of %d\n", answers, count);
    return answers == count ? 0 : 1;
}
