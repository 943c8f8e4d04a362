// seq-test-peer: a second sequencer client in a process of its own, for the tests.
//
//   send-sysex CLIENT:PORT SIZE...  connects an output port to CLIENT:PORT as JUCE's
//                                   MidiOutput::openDevice does, sends one SysEx per SIZE
//                                   (makeSysex, seeds 0, 1, ...), prints "sent", exits
//   hold-ports COUNT                creates COUNT ports, prints "ready CLIENT", waits for the
//                                   end of its input
//   answer                          creates an input and an output port, prints
//                                   "ready CLIENT IN OUT", and answers every SysEx arriving at
//                                   IN with a short SysEx from OUT carrying its length and
//                                   checksum, until its input ends

#include "SeqClient.h"
#include "SysexPattern.h"

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace torvesk::test;

namespace
{
    int sendSysex (int argc, char** argv)
    {
        int client = -1, port = -1;

        if (argc < 4 || std::sscanf (argv[2], "%d:%d", &client, &port) != 2)
            return 2;

        SeqClient peer ("Peer Sender");
        const int myPort = peer.createPort ("out", SND_SEQ_PORT_CAP_READ);

        if (! peer.isOpen() || myPort < 0 || snd_seq_connect_to (peer.get(), myPort, client, port) != 0)
            return 1;

        for (int i = 3; i < argc; ++i)
            if (peer.sendMidi (myPort, makeSysex (std::strtoul (argv[i], nullptr, 10), (unsigned int) (i - 3))) != 0)
                return 1;

        std::printf ("sent\n");
        std::fflush (stdout);
        return 0;
    }

    void waitForEndOfInput()
    {
        char buffer[64];

        while (::read (0, buffer, sizeof (buffer)) > 0)
        {
        }
    }

    int holdPorts (int argc, char** argv)
    {
        if (argc != 3)
            return 2;

        SeqClient peer ("Peer Holder");

        for (int i = 0; i < std::atoi (argv[2]); ++i)
            if (peer.createPort ("held " + std::to_string (i), outputCaps) < 0)
                return 1;

        std::printf ("ready %d\n", peer.id());
        std::fflush (stdout);
        waitForEndOfInput();
        return 0;
    }

    int answer()
    {
        SeqClient peer ("Peer Answer");
        const int in = peer.createPort ("in", inputCaps);
        const int out = peer.createPort ("out", outputCaps);

        if (in < 0 || out < 0)
            return 1;

        std::printf ("ready %d %d %d\n", peer.id(), in, out);
        std::fflush (stdout);

        pollfd fds[2] { { 0, POLLIN, 0 }, {} };
        snd_seq_poll_descriptors (peer.get(), &fds[1], 1, POLLIN);

        for (;;)
        {
            if (::poll (fds, 2, 1000) <= 0)
                continue;

            if (fds[0].revents != 0)
                return 0;

            do
            {
                snd_seq_event_t* event = nullptr;

                if (snd_seq_event_input (peer.get(), &event) >= 0 && event->type == SND_SEQ_EVENT_SYSEX)
                    if (peer.sendMidi (out, summariseSysex (copyEvent (*event).bytes)) != 0)
                        return 1;
            }
            while (snd_seq_event_input_pending (peer.get(), 0) > 0);
        }
    }
}

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "send-sysex")
        return sendSysex (argc, argv);

    if (mode == "hold-ports")
        return holdPorts (argc, argv);

    if (mode == "answer")
        return answer();

    std::fprintf (stderr, "usage: seq-test-peer send-sysex CLIENT:PORT SIZE... | hold-ports COUNT | answer\n");
    return 2;
}
