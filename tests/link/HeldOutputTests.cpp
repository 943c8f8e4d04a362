// What the program reads of a held card output in /proc/asound/cardC/midiD: the section of its
// subdevice, as the kernel prints it (snd_rawmidi_proc_info_read), and the holder in words.

#include "link/ports/HeldOutput.h"
#include "link/ports/RawMidiOwners.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// The file of a card whose output a sequencer connection holds and whose input a raw reader
// holds, as Linux 6.1 prints it.
constexpr const char* kBothHeld = "Torvesk Virtual Module\n"
                                  "\n"
                                  "Output 0\n"
                                  "  Tx bytes     : 9378\n"
                                  "  Owner PID    : 147\n"
                                  "  Mode         : native\n"
                                  "  Buffer size  : 4096\n"
                                  "  Avail        : 1530\n"
                                  "Input 0\n"
                                  "  Rx bytes     : 16\n"
                                  "  Owner PID    : 212\n"
                                  "  Buffer size  : 4096\n"
                                  "  Avail        : 0\n"
                                  "  Overruns     : 0\n";

struct ProcCase
{
    const char* name;
    juce::String text;
    int subdevice;
    bool held;
    int ownerPid;
    bool roomKnown;
    long room;
};

class HeldOutputFile : public testing::TestWithParam<ProcCase> {};

TEST_P (HeldOutputFile, ReadsTheSubdevicesOwnerAndRoom)
{
    const auto& c = GetParam();
    const auto info = parseHeldOutput (c.text, c.subdevice);
    EXPECT_EQ (info.held, c.held);
    EXPECT_EQ (info.ownerPid, c.ownerPid);
    EXPECT_EQ (info.roomIsKnown(), c.roomKnown);

    if (c.roomKnown)
    {
        EXPECT_EQ (info.room, c.room);
        EXPECT_EQ (info.bufferSize, 4096);
    }
}

const juce::String kOutputOnly = "Torvesk Virtual Module\n\nOutput 0\n  Tx bytes     : 0\n  Owner PID    : 147\n"
                                 "  Mode         : native\n  Buffer size  : 4096\n  Avail        : 4096\n";

INSTANTIATE_TEST_SUITE_P (Files, HeldOutputFile, testing::Values (
    ProcCase { "HeldOutput", kBothHeld, 0, true, 147, true, 1530 },
    // Linux 6.12 prints the device's type first.
    ProcCase { "TypeLineFirst", juce::String ("Torvesk Virtual Module\n\nType: Legacy\n") + kOutputOnly.fromFirstOccurrenceOf ("\n\n", false, false), 0, true, 147, true, 4096 },
    // An output nobody holds shows its byte count only; the input's owner is not the output's.
    ProcCase { "FreeOutputHeldInput", "X\n\nOutput 0\n  Tx bytes     : 0\nInput 0\n  Rx bytes     : 0\n  Owner PID    : 212\n"
                                      "  Buffer size  : 4096\n  Avail        : 0\n  Overruns     : 0\n", 0, false, -1, false, 0 },
    ProcCase { "OtherSubdevice", kBothHeld, 1, false, -1, false, 0 },
    ProcCase { "RoomUnparsable", kOutputOnly.replace ("Avail        : 4096", "Avail        : ?"), 0, true, 147, false, 0 },
    ProcCase { "RoomMissing", kOutputOnly.replace ("  Avail        : 4096\n", ""), 0, true, 147, false, 0 },
    ProcCase { "RoomAboveTheBuffer", kOutputOnly.replace ("Avail        : 4096", "Avail        : 4097"), 0, true, 147, false, 0 },
    ProcCase { "NegativeRoom", kOutputOnly.replace ("Avail        : 4096", "Avail        : -1"), 0, true, 147, false, 0 },
    ProcCase { "Empty", "", 0, false, -1, false, 0 }),
    [] (const testing::TestParamInfo<ProcCase>& c) { return std::string (c.param.name); });

TEST (HeldOutputHolder, NamedByItsProcessWhileItRuns_ByItsPidOnceEnded)
{
    const auto self = (int) ::getpid();
    const auto name = processNameOf (self);
    ASSERT_TRUE (name.isNotEmpty());
    EXPECT_EQ (describeHolder (self), name + " (PID " + juce::String (self) + ")");

    // PIDs stop below 2^22 on Linux.
    EXPECT_EQ (describeHolder (5000000), "PID 5000000 (ended)");
    EXPECT_EQ (describeHolder (-1), "another program");
}

TEST (HeldOutputHolder, TheSoundServersLinkOrTheConnectionToRemove)
{
    EXPECT_TRUE (howToFreeAConnection ("pipewire", "20:0").contains ("pw-link -d"));
    EXPECT_TRUE (howToFreeAConnection ("wireplumber", "20:0").contains ("pw-link -d"));
    EXPECT_TRUE (howToFreeAConnection ("a2jmidid", "20:0").contains ("aconnect -d SENDER 20:0"));
    EXPECT_TRUE (howToFreeAConnection ({}, "20:0").contains ("aconnect -d SENDER 20:0"));
}
} // namespace
