// What the kernel does with a USB MIDI interface card, as the product meets it: one set of
// tests, run against the stand-in (through scripts/with-sequencer.sh) and, in a QEMU guest,
// against Debian's kernels 6.1 and 6.12 with a USB MIDI gadget plugged in
// (TORVESK_CONTRACT_DEVICE=gadget, tests/kernel/run-contract-tests.sh). Each figure here is
// the kernel's; where the stand-in said otherwise, the stand-in was mended.

#include "CardCalls.h"
#include "CardUnderTest.h"
#include "SequencerFixture.h"
#include "SequencerStandIn.h"
#include "SysexPattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <future>
#include <map>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace torvesk::test
{

namespace
{
    using namespace std::chrono_literals;

    constexpr int firstCardClient = 16;     // SNDRV_SEQ_GLOBAL_CLIENTS
    constexpr int clientsPerCard = 4;       // SNDRV_SEQ_CLIENTS_PER_CARD
    constexpr std::size_t bufferSize = 4096;
    constexpr const char* moduleName = "Torvesk Virtual Module";

    // One write of the test that unplugs the card under a write: seconds on the stand-in's link.
    constexpr std::size_t writeSize = 64 * 1024;

    std::string describe (const std::vector<std::uint8_t>& bytes)
    {
        std::ostringstream text;
        text << bytes.size() << " bytes";

        if (! bytes.empty())
            text << ", last 0x" << std::hex << (int) bytes.back();

        return text.str();
    }

    // The kernel's log, as dmesg shows it to root.
    std::string kernelLog()
    {
        std::string text;

        if (auto* pipe = ::popen ("dmesg 2>/dev/null", "r"))
        {
            char buffer[4096];

            for (std::size_t got; (got = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
                text.append (buffer, got);

            ::pclose (pipe);
        }

        return text;
    }

    std::size_t occurrences (const std::string& text, const std::string& what)
    {
        std::size_t count = 0;

        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + what.size()))
            ++count;

        return count;
    }

    // /proc/asound/cardC/midi0 as "Output 0" / "Input 0" sections of "field -> value".
    using ProcSections = std::map<std::string, std::map<std::string, std::string>>;

    ProcSections readMidiProc (int card)
    {
        ProcSections sections;
        std::ifstream file ("/proc/asound/card" + std::to_string (card) + "/midi0");
        std::string line, section;

        while (std::getline (file, line))
        {
            if (line.rfind ("Output ", 0) == 0 || line.rfind ("Input ", 0) == 0)
            {
                section = line;
                sections[section];
                continue;
            }

            const auto colon = line.find (':');

            if (section.empty() || colon == std::string::npos)
                continue;

            auto trim = [] (std::string text)
            {
                text.erase (0, text.find_first_not_of (' '));
                text.erase (text.find_last_not_of (' ') + 1);
                return text;
            };

            sections[section][trim (line.substr (0, colon))] = trim (line.substr (colon + 1));
        }

        return sections;
    }

}

//==============================================================================
class CardContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! CardUnderTest::isKernelRun())
        {
            ASSERT_TRUE (SequencerStandIn::isPreloadedIntoThisProcess())
                << "libseqstandin.so is not preloaded: run this through scripts/with-sequencer.sh,"
                   " or set TORVESK_CONTRACT_DEVICE=gadget in a guest with the gadget plugged";

            standIn = std::make_unique<SequencerStandIn>();
        }

        std::string failure;
        device = CardUnderTest::plug (failure);
        ASSERT_NE (nullptr, device) << failure;
        ASSERT_EQ (1, device->card()) << "card 0 is the far end's own, in the guest as in the stand-in";
    }

    int cardClient() const      { return firstCardClient + clientsPerCard * device->card(); }

    // Only what a blocked call returns after the card went: should it stay blocked, the test
    // fails instead of hanging (in the stand-in, stopping the broker sets it free).
    template <typename Result>
    bool returnsAfterUnplug (std::future<Result>& call)
    {
        if (call.wait_for (10s) == std::future_status::ready)
            return true;

        if (standIn != nullptr)
            standIn.reset();

        call.wait();
        return false;
    }

    std::unique_ptr<SequencerStandIn> standIn;      // first made, last gone
    std::unique_ptr<CardUnderTest> device;
};

//==============================================================================
// Card C's sequencer client is 16 + 4 C (the kernel keeps four client numbers per card), a
// kernel client named after the card, whose info gives the card's number.
TEST_F (CardContract, CardClientIsSixteenPlusFourPerCardAndNamesItsCard)
{
    SeqClient lister ("Lister");

    for (int card : { 0, device->card() })
    {
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);
        ASSERT_EQ (0, snd_seq_get_any_client_info (lister.get(), firstCardClient + clientsPerCard * card, info))
            << "card " << card;
        EXPECT_EQ (card, snd_seq_client_info_get_card (info));
        EXPECT_EQ (SND_SEQ_KERNEL_CLIENT, snd_seq_client_info_get_type (info));
        EXPECT_EQ (firstCardClient + clientsPerCard * card, clientOfCard (lister, card));
    }

    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    ASSERT_EQ (0, snd_seq_get_any_client_info (lister.get(), cardClient(), info));
    EXPECT_STREQ (moduleName, snd_seq_client_info_get_name (info));
    EXPECT_EQ (1, snd_seq_client_info_get_num_ports (info));

    // A user client's info names no card.
    ASSERT_EQ (0, snd_seq_get_any_client_info (lister.get(), lister.id(), info));
    EXPECT_EQ (-1, snd_seq_client_info_get_card (info));
}

// The bridge's one port: the raw MIDI subdevice's name, a hardware MIDI port that can be
// written and read, subscribed to either way, and both at once.
TEST_F (CardContract, CardPortIsAHardwareMidiPortOpenBothWays)
{
    SeqClient lister ("Lister");
    snd_seq_port_info_t* port = nullptr;
    snd_seq_port_info_alloca (&port);
    snd_seq_port_info_set_client (port, cardClient());
    snd_seq_port_info_set_port (port, -1);

    ASSERT_EQ (0, snd_seq_query_next_port (lister.get(), port));
    EXPECT_EQ (0, snd_seq_port_info_get_port (port));
    EXPECT_STREQ ("Torvesk Virtual Module MIDI 1", snd_seq_port_info_get_name (port));
    EXPECT_EQ ((unsigned int) (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT),
               snd_seq_port_info_get_type (port));
    EXPECT_EQ ((unsigned int) (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SYNC_READ
                               | SND_SEQ_PORT_CAP_SYNC_WRITE | SND_SEQ_PORT_CAP_SUBS_READ
                               | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_DUPLEX),
               snd_seq_port_info_get_capability (port));

    EXPECT_NE (0, snd_seq_query_next_port (lister.get(), port)) << "a second port";
}

//==============================================================================
// The bridge copies a SysEx from a user client into the card's 4,096-byte buffer 32 bytes at a
// time and drops the first piece that does not fit and all after it, telling the sender
// nothing: 4,096 bytes of a 4,689-byte chunk go in. The USB MIDI driver sends SysEx bytes in
// threes, so the 4,096th waits in the driver for two more; the note's status byte that comes
// next ends the SysEx, and that byte is lost. 4,095 bytes reach the device, then the note.
TEST_F (CardContract, SysexLargerThanTheBufferIsCutAndTheSenderIsNotTold)
{
    SeqClient sender ("Sender");
    const int out = sender.createPort ("out", outputCaps);
    ASSERT_EQ (0, snd_seq_connect_to (sender.get(), out, cardClient(), 0));

    const auto logBefore = device->isKernel() ? kernelLog() : std::string();
    const auto message = makeSysex (4689, 1);
    EXPECT_EQ ((int) (message.size() + sizeof (snd_seq_event_t)), sendSysexEvent (sender, out, message));

    const auto arrived = device->readFarEnd (message.size(), 2s);
    ASSERT_EQ (4095u, arrived.size()) << describe (arrived);
    EXPECT_TRUE (std::equal (arrived.begin(), arrived.end(), message.begin()));

    ASSERT_EQ (0, sender.sendNote (out, 60));
    EXPECT_EQ ((std::vector<std::uint8_t> { 0x90, 60, 100 }), device->readFarEnd (4, 2s));

    // One line for the one piece that did not fit (the kernel limits how often it says so).
    if (device->isKernel())
    {
        const std::string line = "seq_midi: MIDI output buffer overrun";
        EXPECT_EQ (occurrences (logBefore, line) + 1, occurrences (kernelLog(), line));
    }
}

// A SysEx goes to a USB MIDI device in threes, and its end with what is left: an unfinished
// one waits in the driver, whoever wrote it.
TEST_F (CardContract, UnfinishedSysexGoesOutInThrees)
{
    auto* output = openRaw (device->rawMidiName(), true, SND_RAWMIDI_NONBLOCK);
    ASSERT_NE (nullptr, output);

    const std::vector<std::uint8_t> start { 0xf0, 0x01, 0x02, 0x03, 0x04 };
    ASSERT_EQ ((ssize_t) start.size(), snd_rawmidi_write (output, start.data(), start.size()));
    EXPECT_EQ ((std::vector<std::uint8_t> { 0xf0, 0x01, 0x02 }), device->readFarEnd (start.size(), 1s));

    const std::uint8_t end = 0xf7;
    ASSERT_EQ (1, snd_rawmidi_write (output, &end, 1));
    EXPECT_EQ ((std::vector<std::uint8_t> { 0x03, 0x04, 0xf7 }), device->readFarEnd (4, 2s));
    EXPECT_EQ (0, snd_rawmidi_close (output));
}

//==============================================================================
struct OpenerCase
{
    const char* name;
    Opener first, second;
    int secondResult;       // while the first holds its direction
};

class OneOpenerPerDirection : public CardContract,
                              public ::testing::WithParamInterface<OpenerCase>
{
};

// Each direction of the device has one opener at a time. A raw open of a held direction fails
// with -EBUSY (non-blocking open); the kernel's bridge fails its own open, and so the
// subscription, with -EAGAIN (its open never waits, and nothing turns that into EBUSY). The direction is free again once its holder lets go.
TEST_P (OneOpenerPerDirection, SecondOpenerIsRefusedUntilTheFirstLetsGo)
{
    const auto& param = GetParam();
    Holder first (param.first, device->rawMidiName(), cardClient());
    Holder second (param.second, device->rawMidiName(), cardClient());

    ASSERT_EQ (0, first.open());
    EXPECT_EQ (param.secondResult, second.open());

    first.release();
    second.release();
    EXPECT_EQ (0, second.open());
}

INSTANTIATE_TEST_SUITE_P (Openers, OneOpenerPerDirection,
    ::testing::Values (OpenerCase { "RawOutputThenRawOutput", Opener::rawOutput, Opener::rawOutput, -EBUSY },
                       OpenerCase { "RawInputThenRawInput", Opener::rawInput, Opener::rawInput, -EBUSY },
                       OpenerCase { "RawOutputThenWritingSubscriber", Opener::rawOutput, Opener::writingSubscriber, -EAGAIN },
                       OpenerCase { "RawInputThenReadingSubscriber", Opener::rawInput, Opener::readingSubscriber, -EAGAIN },
                       OpenerCase { "WritingSubscriberThenRawOutput", Opener::writingSubscriber, Opener::rawOutput, -EBUSY },
                       OpenerCase { "ReadingSubscriberThenRawInput", Opener::readingSubscriber, Opener::rawInput, -EBUSY },
                       OpenerCase { "RawOutputLeavesTheInputFree", Opener::rawOutput, Opener::rawInput, 0 },
                       OpenerCase { "WritingSubscriberLeavesTheInputFree", Opener::writingSubscriber, Opener::rawInput, 0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The bridge opens the output once, for the first subscription; later ones share it, and it
// stays open while any is left.
TEST_F (CardContract, SecondSubscriberSharesTheBridgesOpenOutput)
{
    SeqClient a ("A"), b ("B");
    const int outA = a.createPort ("out", outputCaps);
    const int outB = b.createPort ("out", outputCaps);
    ASSERT_EQ (0, snd_seq_connect_to (a.get(), outA, cardClient(), 0));
    ASSERT_EQ (0, snd_seq_connect_to (b.get(), outB, cardClient(), 0));

    ASSERT_EQ (0, snd_seq_disconnect_to (a.get(), outA, cardClient(), 0));
    ASSERT_EQ (0, b.sendNote (outB, 61));
    EXPECT_EQ ((std::vector<std::uint8_t> { 0x90, 61, 100 }), device->readFarEnd (3, 5s));

    int opened = 0;
    EXPECT_EQ (nullptr, openRaw (device->rawMidiName(), true, SND_RAWMIDI_NONBLOCK, &opened));
    EXPECT_EQ (-EBUSY, opened);
}

//==============================================================================
// A user client's input is a pool of 200 cells of 28 bytes; an event whose data needs all of
// them is refused with ENOMEM, so 5,572 bytes are the most one SysEx brings a user client.
TEST_F (CardContract, LargestSysexAFreshUserClientTakesIs5572Bytes)
{
    SeqClient sender ("Sender"), receiver ("Receiver");
    const int out = sender.createPort ("out", outputCaps);
    const int in = receiver.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    ASSERT_EQ (0, snd_seq_connect_from (receiver.get(), in, sender.id(), out));

    const auto largest = makeSysex (5572, 2);
    EXPECT_EQ ((int) (largest.size() + sizeof (snd_seq_event_t)), sendSysexEvent (sender, out, largest));

    const auto received = receiver.receive (2, 2s);
    ASSERT_EQ (1u, received.size());
    EXPECT_TRUE (received.front().bytes == largest) << describe (received.front().bytes);

    EXPECT_EQ (-ENOMEM, sendSysexEvent (sender, out, makeSysex (5573, 1)));
}

// The refusal marks the receiver's input as overrun: its next read fails with ENOSPC and the
// kernel empties its input, so what was waiting there is lost too. After that, events come again.
TEST_F (CardContract, RefusedSysexCostsTheReceiverWhatWasWaiting)
{
    SeqClient sender ("Sender"), receiver ("Receiver");
    const int out = sender.createPort ("out", outputCaps);
    const int in = receiver.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    ASSERT_EQ (0, snd_seq_connect_from (receiver.get(), in, sender.id(), out));

    EXPECT_EQ (-ENOMEM, sendSysexEvent (sender, out, makeSysex (5573, 1)));
    const auto waiting = makeSysex (8, 2);
    ASSERT_EQ ((int) (waiting.size() + sizeof (snd_seq_event_t)), sendSysexEvent (sender, out, waiting));

    pollfd descriptor {};
    ASSERT_EQ (1, snd_seq_poll_descriptors (receiver.get(), &descriptor, 1, POLLIN));
    ASSERT_EQ (1, ::poll (&descriptor, 1, 2000)) << "the waiting event makes the input readable";

    snd_seq_event_t* event = nullptr;
    EXPECT_EQ (-ENOSPC, snd_seq_event_input (receiver.get(), &event));
    EXPECT_EQ (-EAGAIN, snd_seq_event_input (receiver.get(), &event)) << "the waiting event is gone";

    const auto after = makeSysex (8, 3);
    ASSERT_EQ ((int) (after.size() + sizeof (snd_seq_event_t)), sendSysexEvent (sender, out, after));
    const auto received = receiver.receive (2, 2s);
    ASSERT_EQ (1u, received.size());
    EXPECT_TRUE (received.front().bytes == after) << describe (received.front().bytes);
}

//==============================================================================
// drain returns once the driver has taken the buffer, and close drains first: nothing written
// is lost by closing, and nothing is added (libasound's open turns active sensing off).
TEST_F (CardContract, DrainAndCloseLetEverythingBufferedReachTheDevice)
{
    for (bool drainFirst : { true, false })
    {
        SCOPED_TRACE (drainFirst ? "drain, then close" : "close");
        auto* output = openRaw (device->rawMidiName(), true, SND_RAWMIDI_NONBLOCK);
        ASSERT_NE (nullptr, output);

        const auto message = makeSysex (3000, drainFirst ? 7u : 8u);
        ASSERT_EQ ((ssize_t) message.size(), snd_rawmidi_write (output, message.data(), message.size()));

        if (drainFirst)
        {
            ASSERT_EQ (0, snd_rawmidi_drain (output));

            snd_rawmidi_status_t* status = nullptr;
            snd_rawmidi_status_alloca (&status);
            ASSERT_EQ (0, snd_rawmidi_status (output, status));
            EXPECT_EQ (bufferSize, snd_rawmidi_status_get_avail (status));
        }

        EXPECT_EQ (0, snd_rawmidi_close (output));
        const auto arrived = device->readFarEnd (message.size() + 1, 2s);
        EXPECT_TRUE (arrived == message) << describe (arrived);
    }
}

//==============================================================================
// When the card goes, a read blocked for bytes returns -ENODEV. A write blocked for room
// returns -ENODEV if it was asleep when the card went, but its whole count if it was not: the
// USB MIDI driver, disconnected, takes all that is written so that no drain waits for ever, and
// the bytes go nowhere. Both kernels were seen doing either; the stand-in always does the
// second, the one a program cannot tell from success. Later calls on either handle return
// -ENODEV, and close succeeds. The gadget's unplug itself waits while writes go on (seen for
// minutes under writes back to back), so the writes stop once it has begun.
TEST_F (CardContract, UnpluggingWakesBlockedCallsWithNoDevice)
{
    auto* output = openRaw (device->rawMidiName(), true, 0);
    auto* input = openRaw (device->rawMidiName(), false, 0);
    ASSERT_NE (nullptr, output);
    ASSERT_NE (nullptr, input);

    // Writes one after another, so that one is under way when the card goes whatever the
    // device's pace (a gadget drops what its reader does not take and moves from 1 to over
    // 400 MB/s; the stand-in's link takes a second for one write). They stop once the unplug has
    // begun: the gadget's unplug waits while writes go on.
    const std::vector<std::uint8_t> bytes (writeSize, 0x11);
    std::atomic<int> writesStarted { 0 };
    std::atomic<bool> stopWriting { false };
    auto written = std::async (std::launch::async, [&]
    {
        std::vector<ssize_t> results;

        do
        {
            ++writesStarted;
            results.push_back (snd_rawmidi_write (output, bytes.data(), bytes.size()));
        } while (results.back() > 0 && ! stopWriting);

        return results;
    });

    std::uint8_t byte = 0;
    auto read = std::async (std::launch::async, [&] { return snd_rawmidi_read (input, &byte, 1); });

    while (writesStarted == 0)
        std::this_thread::sleep_for (1ms);

    std::this_thread::sleep_for (300ms);
    const bool readWasBlocked = read.wait_for (0ms) == std::future_status::timeout;
    const bool stillWriting = written.wait_for (0ms) == std::future_status::timeout;
    auto unplugged = std::async (std::launch::async, [&] { return device->unplug(); });
    std::this_thread::sleep_for (100ms);
    stopWriting = true;

    ASSERT_TRUE (returnsAfterUnplug (written)) << "the writes did not end after the unplug";
    ASSERT_EQ (std::future_status::ready, unplugged.wait_for (60s)) << "the unplug did not end";
    ASSERT_TRUE (unplugged.get());
    EXPECT_TRUE (readWasBlocked) << "the read was not blocked: " << read.get();
    ASSERT_TRUE (stillWriting) << "the writes ended before the unplug: " << written.get().back();

    if (! readWasBlocked)
        return;

    ASSERT_TRUE (returnsAfterUnplug (read)) << "the blocked read did not return after the unplug";
    const auto results = written.get();

    // The write under way when the card went took all its bytes (the disconnected driver takes
    // them, the case a program cannot tell from success) or failed with ENODEV; never a part.
    for (std::size_t i = 0; i + 1 < results.size(); ++i)
        EXPECT_EQ ((ssize_t) bytes.size(), results[i]) << "write " << i << " of " << results.size();

    if (results.back() == -ENODEV)
        std::cout << "[   NOTE   ] the writes ended with -ENODEV after " << results.size() - 1 << " whole ones\n";
    else
        EXPECT_EQ ((ssize_t) bytes.size(), results.back());

    // On the stand-in's link one write outlasts the wait before the unplug: the first was the one
    // under way, and it took all its bytes.
    if (! device->isKernel())
    {
        EXPECT_EQ ((ssize_t) bytes.size(), results.front());
    }

    EXPECT_EQ (-ENODEV, read.get());

    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca (&status);
    EXPECT_EQ (-ENODEV, snd_rawmidi_write (output, bytes.data(), 1));
    EXPECT_EQ (-ENODEV, snd_rawmidi_read (input, &byte, 1));
    EXPECT_EQ (-ENODEV, snd_rawmidi_status (output, status));
    EXPECT_EQ (0, snd_rawmidi_close (output));
    EXPECT_EQ (0, snd_rawmidi_close (input));
}

// With every handle closed, the card's number and client are free, and a card plugged again
// gets them back.
TEST_F (CardContract, ReplugGivesTheSameCardAndClientBack)
{
    ASSERT_TRUE (device->unplug());

    SeqClient lister ("Lister");
    EXPECT_TRUE (eventually ([&] { return clientOfCard (lister, 1) < 0; }, 10s));

    int opened = 0;
    EXPECT_EQ (nullptr, openRaw (device->rawMidiName(), true, SND_RAWMIDI_NONBLOCK, &opened));
    EXPECT_EQ (-ENOENT, opened);

    ASSERT_TRUE (device->replug());
    EXPECT_TRUE (eventually ([&] { return clientOfCard (lister, 1) == cardClient(); }, 10s));

    auto* output = openRaw (device->rawMidiName(), true, SND_RAWMIDI_NONBLOCK);
    ASSERT_NE (nullptr, output);
    const std::vector<std::uint8_t> note { 0x90, 62, 100 };
    ASSERT_EQ (3, snd_rawmidi_write (output, note.data(), note.size()));
    EXPECT_EQ (note, device->readFarEnd (4, 2s));
    snd_rawmidi_close (output);
}

//==============================================================================
struct ProcCase
{
    const char* name;
    Opener holder;
    const char* section;
    std::map<std::string, std::string> fields;     // besides the owner's PID
};

void PrintTo (const ProcCase& procCase, std::ostream* out) { *out << procCase.name; }

class MidiProcFile : public CardContract,
                     public ::testing::WithParamInterface<ProcCase>
{
};

// /proc/asound/cardC/midi0 shows, for each held direction, the PID of the process that opened
// it (for the bridge, the process that made the first subscription), its buffer and its room.
// The program reads the owner of a held input there, and the room of a held output to write
// through it in pieces that fit; the stand-in answers the file's opens.
TEST_P (MidiProcFile, ShowsTheHolderOfEachDirection)
{
    const auto& param = GetParam();
    const auto free = readMidiProc (device->card());
    ASSERT_EQ (1u, free.count (param.section));
    EXPECT_EQ (0u, free.at (param.section).count ("Owner PID")) << "held before the test held it";

    Holder holder (param.holder, device->rawMidiName(), cardClient());
    ASSERT_EQ (0, holder.open());

    auto held = readMidiProc (device->card()).at (param.section);
    EXPECT_EQ (std::to_string (::getpid()), held["Owner PID"]);

    for (auto& [field, value] : param.fields)
        EXPECT_EQ (value, held[field]) << field;

    holder.release();
    EXPECT_TRUE (eventually ([&] { return readMidiProc (device->card()).at (param.section).count ("Owner PID") == 0; }));
}

INSTANTIATE_TEST_SUITE_P (Holders, MidiProcFile,
    ::testing::Values (ProcCase { "RawOutput", Opener::rawOutput, "Output 0",
                                  { { "Mode", "native" }, { "Buffer size", "4096" }, { "Avail", "4096" } } },
                       ProcCase { "RawInput", Opener::rawInput, "Input 0",
                                  { { "Buffer size", "4096" }, { "Avail", "0" }, { "Overruns", "0" } } },
                       ProcCase { "WritingSubscriber", Opener::writingSubscriber, "Output 0",
                                  { { "Mode", "native" }, { "Buffer size", "4096" }, { "Avail", "4096" } } },
                       ProcCase { "ReadingSubscriber", Opener::readingSubscriber, "Input 0",
                                  { { "Buffer size", "4096" }, { "Avail", "0" }, { "Overruns", "0" } } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace torvesk::test
