#include "PeerProcess.h"
#include "SequencerFixture.h"
#include "SysexPattern.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// A host that closes its sequencer client between two openings of a port, as an older
// wavtransfer did on every search: JUCE deletes the last port, stops its input thread, closes
// the client, and the next opening gets a new client with the same id. The kernel forgets the
// closed client at once; the new one must work fully, towards clients in other processes too.

namespace torvesk::test
{

namespace
{
    // JUCE's MIDI input thread: the handle's descriptors taken once, then poll (100 ms) and
    // read while events are pending, until told to exit. What arrives is kept.
    class InputThread
    {
    public:
        explicit InputThread (snd_seq_t* handleToRead)
            : handle (handleToRead), thread ([this] { run(); })
        {
        }

        ~InputThread()  { stop(); }

        // As juce::Thread::stopThread: ask, then wait for the loop to end.
        void stop()
        {
            shouldExit = true;

            if (thread.joinable())
                thread.join();
        }

        std::vector<ReceivedEvent> waitFor (std::size_t count, std::chrono::milliseconds timeout)
        {
            eventually ([&] { const std::lock_guard<std::mutex> lock (mutex); return received.size() >= count; }, timeout);
            const std::lock_guard<std::mutex> lock (mutex);
            return received;
        }

        bool hasPolled() const  { return polls.load() > 0; }

    private:
        void run()
        {
            const auto numPfds = snd_seq_poll_descriptors_count (handle, POLLIN);
            std::vector<pollfd> pfd ((std::size_t) numPfds);
            snd_seq_poll_descriptors (handle, pfd.data(), (unsigned int) numPfds, POLLIN);

            while (! shouldExit)
            {
                ++polls;

                if (poll (pfd.data(), (nfds_t) numPfds, 100) > 0)
                {
                    if (shouldExit)
                        break;

                    do
                    {
                        snd_seq_event_t* event = nullptr;

                        if (snd_seq_event_input (handle, &event) >= 0)
                        {
                            const std::lock_guard<std::mutex> lock (mutex);
                            received.push_back (copyEvent (*event));
                        }
                    }
                    while (snd_seq_event_input_pending (handle, 0) > 0);
                }
            }
        }

        snd_seq_t* handle;
        std::atomic<bool> shouldExit { false };
        std::atomic<int> polls { 0 };
        std::mutex mutex;
        std::vector<ReceivedEvent> received;
        std::thread thread;
    };

    // A forked child holding a copy of every descriptor this process has, until released:
    // a client's sockets then stay open in the broker's view after snd_seq_close, so that the
    // broker learns of their end only after a new client has taken the same id.
    class DescriptorHolder
    {
    public:
        DescriptorHolder()
        {
            int fds[2];

            if (::pipe (fds) != 0)
                return;

            child = ::fork();

            if (child == 0)
            {
                ::close (fds[1]);
                char byte;

                while (::read (fds[0], &byte, 1) < 0 && errno == EINTR)
                {
                }

                ::_exit (0);
            }

            ::close (fds[0]);
            releaseFd = fds[1];
        }

        ~DescriptorHolder()  { release(); }

        bool isHolding() const noexcept  { return child > 0 && releaseFd >= 0; }

        // Ends the child and waits for it, so that its copies are closed when this returns.
        void release()
        {
            if (releaseFd >= 0)
                ::close (releaseFd);

            releaseFd = -1;

            if (child > 0)
                while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
                {
                }

            child = -1;
        }

    private:
        pid_t child = -1;
        int releaseFd = -1;
    };

    struct AnsweringPeer
    {
        PeerProcess process { { "answer" } };
        int client = -1, in = -1, out = -1;

        bool start()
        {
            const auto ready = process.readLine (10s);
            return ready.has_value()
                && std::sscanf (ready->c_str(), "ready %d %d %d", &client, &in, &out) == 3;
        }
    };

    enum class FirstClient
    {
        withoutInputThread,
        withInputThreadPolling,
        withSocketsOutlivingTheClose
    };

    std::string nameOf (FirstClient kind)
    {
        switch (kind)
        {
            case FirstClient::withoutInputThread:           return "WithoutInputThread";
            case FirstClient::withInputThreadPolling:       return "WithInputThreadPolling";
            case FirstClient::withSocketsOutlivingTheClose: return "WithSocketsOutlivingTheClose";
        }

        return "Unknown";
    }

    void PrintTo (FirstClient kind, std::ostream* stream)
    {
        *stream << nameOf (kind);
    }
}

class ClientIdReuse : public SequencerTest,
                      public ::testing::WithParamInterface<FirstClient>
{
};

// The old host's search, three times over: open the module's output as an input (a client of
// its own), close it all again, then open it once more (a new client, the same id) together
// with the module's input, and send it a SysEx. The module, in another process, answers every
// SysEx; the answer arriving shows that both directions work.
TEST_P (ClientIdReuse, ReopenedClientExchangesWithAnotherProcess)
{
    AnsweringPeer module;
    ASSERT_TRUE (module.start()) << "seq-test-peer answer did not start";

    for (int search = 0; search < 3; ++search)
    {
        SCOPED_TRACE ("search " + std::to_string (search));
        std::optional<DescriptorHolder> holder;
        int firstId = -1;

        {
            SeqClient first ("JUCE");
            ASSERT_TRUE (first.isOpen());
            firstId = first.id();

            // JUCE's MidiInput port: written to, not subscribable, connected from the source.
            const int in = first.createPort ("Torvesk Virtual Module", SND_SEQ_PORT_CAP_WRITE);
            ASSERT_GE (in, 0);
            ASSERT_EQ (0, snd_seq_connect_from (first.get(), in, module.client, module.out));

            std::optional<InputThread> thread;

            if (GetParam() != FirstClient::withoutInputThread)
            {
                thread.emplace (first.get());
                ASSERT_TRUE (eventually ([&] { return thread->hasPolled(); }));
            }

            if (GetParam() == FirstClient::withSocketsOutlivingTheClose)
            {
                holder.emplace();
                ASSERT_TRUE (holder->isHolding());
            }

            // JUCE's order: the port goes, then the input thread, then the client.
            ASSERT_EQ (0, snd_seq_delete_simple_port (first.get(), in));
            thread.reset();
            first.close();
        }

        SeqClient second ("JUCE");
        ASSERT_TRUE (second.isOpen());
        EXPECT_EQ (firstId, second.id()) << "a closed client's id is free again at once";

        const int in = second.createPort ("Torvesk Virtual Module", SND_SEQ_PORT_CAP_WRITE);
        ASSERT_GE (in, 0);
        ASSERT_EQ (0, snd_seq_connect_from (second.get(), in, module.client, module.out));
        InputThread thread (second.get());

        // The closed client's sockets end only now, after the new client took its id.
        if (holder)
            holder->release();

        // JUCE's MidiOutput port: read from, connected to the destination.
        const int out = second.createPort ("Torvesk Virtual Module", SND_SEQ_PORT_CAP_READ);
        ASSERT_GE (out, 0);
        ASSERT_EQ (0, snd_seq_connect_to (second.get(), out, module.client, module.in));

        const auto ports = portsOf (second.listPorts(), second.id());
        ASSERT_EQ (2u, ports.size()) << "the new client shows its own ports, and only those";
        EXPECT_EQ (in, ports[0].port);
        EXPECT_EQ (out, ports[1].port);

        const auto identify = makeSysex (8, (unsigned int) search);
        ASSERT_EQ (0, second.sendMidi (out, identify));

        const auto answers = thread.waitFor (1, 5s);
        ASSERT_EQ (1u, answers.size()) << "no answer: the SysEx did not reach the other process, or its answer did not come back";
        EXPECT_EQ (SND_SEQ_EVENT_SYSEX, answers[0].type);
        EXPECT_EQ (summariseSysex (identify), answers[0].bytes);
        EXPECT_EQ (module.client, answers[0].sourceClient);
        EXPECT_EQ (module.out, answers[0].sourcePort);
        EXPECT_EQ (second.id(), answers[0].destClient);
        EXPECT_EQ (in, answers[0].destPort);

        // The search ends with the client closed, as the old host's did.
        ASSERT_EQ (0, snd_seq_delete_simple_port (second.get(), out));
        ASSERT_EQ (0, snd_seq_delete_simple_port (second.get(), in));
        thread.stop();
    }
}

INSTANTIATE_TEST_SUITE_P (FirstClients, ClientIdReuse,
    ::testing::Values (FirstClient::withoutInputThread,
                       FirstClient::withInputThreadPolling,
                       FirstClient::withSocketsOutlivingTheClose),
    [] (const auto& testCase) { return nameOf (testCase.param); });

} // namespace torvesk::test
