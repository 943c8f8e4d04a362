#include "SequencerFixture.h"
#include "SysexPattern.h"

#include <atomic>
#include <poll.h>

namespace torvesk::test
{

// One client used as a JUCE program uses it: its MIDI thread polls and reads, answering each
// event from inside its handling, while another thread creates and deletes ports and lists
// them, all on the same handle. A second client sends to it and collects the answers.
TEST_F (SequencerTest, MidiThreadAnswersWhileAnotherThreadChangesPortsOnTheSameHandle)
{
    constexpr int messages = 2000;
    const auto deadline = std::chrono::steady_clock::now() + 60s;

    SeqClient app ("App"), device ("Device");
    const int appIn = app.createPort ("in", inputCaps);
    const int appOut = app.createPort ("out", outputCaps);
    const int deviceOut = device.createPort ("out", outputCaps);
    const int deviceIn = device.createPort ("in", inputCaps);
    ASSERT_EQ (0, snd_seq_connect_from (app.get(), appIn, device.id(), deviceOut));
    ASSERT_EQ (0, snd_seq_connect_from (device.get(), deviceIn, app.id(), appOut));

    auto messageFor = [] (int i)
    {
        return i % 3 == 0 ? std::vector<std::uint8_t> { 0x90, (std::uint8_t) (i & 0x7f), (std::uint8_t) ((i >> 7) + 1) }
                          : makeSysex ((std::size_t) (i % 7) * 700 + 3, (unsigned int) i);
    };

    auto answerFor = [] (int i)
    {
        return std::vector<std::uint8_t> { (std::uint8_t) (i & 0x7f), (std::uint8_t) ((i >> 7) + 1) };
    };

    std::vector<ReceivedEvent> appReceived;
    std::atomic<bool> stopChurning { false };
    std::atomic<int> churnRounds { 0 };

    std::thread midiThread ([&]
    {
        pollfd descriptor {};
        snd_seq_poll_descriptors (app.get(), &descriptor, 1, POLLIN);

        while (appReceived.size() < (std::size_t) messages && std::chrono::steady_clock::now() < deadline)
        {
            if (poll (&descriptor, 1, 100) <= 0)
                continue;

            do
            {
                snd_seq_event_t* event = nullptr;

                if (snd_seq_event_input (app.get(), &event) >= 0)
                {
                    appReceived.push_back (copyEvent (*event));
                    const auto answer = answerFor ((int) appReceived.size() - 1);
                    app.sendMidi (appOut, { 0x90, answer[0], answer[1] });
                }
            }
            while (snd_seq_event_input_pending (app.get(), 0) > 0);
        }
    });

    std::thread messageThread ([&]
    {
        while (! stopChurning && std::chrono::steady_clock::now() < deadline)
        {
            const int port = app.createPort ("churn", outputCaps);
            app.listPorts();

            if (port >= 0)
                snd_seq_delete_simple_port (app.get(), port);

            ++churnRounds;
        }
    });

    std::vector<ReceivedEvent> deviceReceived;
    std::thread deviceReader ([&] { deviceReceived = device.receive (messages, 60s); });

    int sendFailures = 0;

    for (int i = 0; i < messages; ++i)
        sendFailures += device.sendMidi (deviceOut, messageFor (i)) != 0 ? 1 : 0;

    midiThread.join();
    deviceReader.join();
    stopChurning = true;
    messageThread.join();

    EXPECT_EQ (0, sendFailures);
    EXPECT_GT (churnRounds.load(), 0);
    ASSERT_EQ ((std::size_t) messages, appReceived.size());
    ASSERT_EQ ((std::size_t) messages, deviceReceived.size());

    for (int i = 0; i < messages; ++i)
    {
        const auto sent = messageFor (i);
        const auto expected = i % 3 == 0 ? std::vector<std::uint8_t> (sent.begin() + 1, sent.end()) : sent;
        ASSERT_EQ (expected, appReceived[(std::size_t) i].bytes) << "message " << i;
        ASSERT_EQ (answerFor (i), deviceReceived[(std::size_t) i].bytes) << "answer " << i;
    }
}

} // namespace torvesk::test
