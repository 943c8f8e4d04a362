// Reading who holds a card's raw MIDI device from the kernel's /proc/asound/cardC/midiD, as
// Linux 6.1 and 6.12 print it (sound/core/rawmidi.c), with a USB MIDI interface's card.

#include "link/ports/RawMidiOwners.h"

#include <gtest/gtest.h>

namespace
{
// amidi -r holds the input; nobody holds the output. As Linux 6.1 prints it.
const char* const inputHeld =
    "Torvesk Virtual Module\n"
    "\n"
    "Output 0\n"
    "  Tx bytes     : 0\n"
    "Input 0\n"
    "  Rx bytes     : 0\n"
    "  Owner PID    : 161\n"
    "  Buffer size  : 4096\n"
    "  Avail        : 0\n"
    "  Overruns     : 0\n";

// Both held; Linux 6.12 adds the device's type, and a driver may print lines of its own first.
const char* const bothHeldNewerKernel =
    "Torvesk Virtual Module\n"
    "\n"
    "Type: Legacy\n"
    "Output 0\n"
    "  Tx bytes     : 4689\n"
    "  Owner PID    : 2048\n"
    "  Mode         : native\n"
    "  Buffer size  : 65536\n"
    "  Avail        : 65536\n"
    "Input 0\n"
    "  Rx bytes     : 24\n"
    "  Owner PID    : 3077\n"
    "  Buffer size  : 4096\n"
    "  Avail        : 0\n"
    "  Overruns     : 0\n";

// Eleven subdevices: "Input 1" is not "Input 10".
const char* const manySubdevices =
    "Interface\n"
    "\n"
    "Input 1\n"
    "  Rx bytes     : 0\n"
    "Input 10\n"
    "  Rx bytes     : 0\n"
    "  Owner PID    : 99\n";

struct OwnerCase
{
    const char* name;
    const char* text;
    bool output;
    int subdevice;
    int owner;
};

void PrintTo (const OwnerCase& ownerCase, std::ostream* out) { *out << ownerCase.name; }

class RawMidiOwner : public testing::TestWithParam<OwnerCase> {};
} // namespace

TEST_P (RawMidiOwner, IsThePidInTheSectionOfItsDirectionAndSubdevice)
{
    const auto& c = GetParam();
    EXPECT_EQ (findRawMidiOwner (c.text, c.output, c.subdevice), c.owner);
}

INSTANTIATE_TEST_SUITE_P (ProcFiles, RawMidiOwner, testing::Values (
    OwnerCase { "HeldInput", inputHeld, false, 0, 161 },
    OwnerCase { "FreeOutputBesideAHeldInput", inputHeld, true, 0, -1 },
    OwnerCase { "OtherSubdevice", inputHeld, false, 1, -1 },
    OwnerCase { "OutputOfANewerKernel", bothHeldNewerKernel, true, 0, 2048 },
    OwnerCase { "InputOfANewerKernel", bothHeldNewerKernel, false, 0, 3077 },
    OwnerCase { "FreeSubdeviceBeforeAHeldOneOfALongerNumber", manySubdevices, false, 1, -1 },
    OwnerCase { "HeldSubdeviceTen", manySubdevices, false, 10, 99 },
    OwnerCase { "NoFile", "", false, 0, -1 },
    OwnerCase { "OwnerThatIsNoNumber", "Input 0\n  Owner PID    : -\n", false, 0, -1 }),
    [] (const testing::TestParamInfo<OwnerCase>& ownerCase) { return std::string (ownerCase.param.name); });
