#include "WavtransferFixture.h"

#include "virtual-module/FlashFile.h"

#include <cstring>
#include <unistd.h>

// The software module's own options, refused before the module starts: a cable too slow for the
// host's reply watch, and a flash dump that would be written over the file the flash is kept in.

namespace
{
struct LinkRateCase
{
    const char* what;
    std::vector<std::string> option;   // after "module --card"
};

void PrintTo (const LinkRateCase& c, std::ostream* out) { *out << c.what; }

class LinkRateRefused : public WavtransferCommandLine,
                        public testing::WithParamInterface<LinkRateCase> {};

class LinkRateTaken : public WavtransferCommandLine,
                      public testing::WithParamInterface<LinkRateCase> {};

std::vector<std::string> moduleOnACard (const std::vector<std::string>& option)
{
    std::vector<std::string> arguments { "module", "--card" };
    arguments.insert (arguments.end(), option.begin(), option.end());
    return arguments;
}

// A chunk of 4689 bytes and its 8-byte reply cross the cable in 2.5 s, the least the host waits,
// from 1879 bytes a second on.
const char* const linkRateRule = "--link-rate takes din, usb or a whole number of bytes per second from 1879 to 10000000 "
                                 "(below 1879 a 4689-byte chunk and its 8-byte reply take longer than the 2.5 s the host "
                                 "waits for the reply), not ";
} // namespace

TEST_P (LinkRateRefused, ExitsWithTwoWithTheRangeAndTheReason)
{
    const auto run = wavtransfer (moduleOnACard (GetParam().option));
    const auto last = juce::String::fromUTF8 (GetParam().option.back().c_str());
    const auto value = last.startsWith ("--link-rate=") ? last.fromFirstOccurrenceOf ("=", false, false) : last;

    EXPECT_EQ (run.exitCode, 2) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.errText().trimEnd(), "wavtransfer module: " + juce::String (linkRateRule) + value.quoted()) << run.err;
}

INSTANTIATE_TEST_SUITE_P (Module, LinkRateRefused, testing::Values (
    LinkRateCase { "Empty", { "--link-rate", "" } },
    LinkRateCase { "EmptyAfterTheSign", { "--link-rate=" } },
    LinkRateCase { "Zero", { "--link-rate", "0" } },
    LinkRateCase { "OneBelowTheSlowestCable", { "--link-rate", "1878" } },
    LinkRateCase { "OneAboveTenMillion", { "--link-rate", "10000001" } },
    LinkRateCase { "PastWhatAnIntHolds", { "--link-rate", "99999999999" } },
    LinkRateCase { "Negative", { "--link-rate=-3125" } },
    LinkRateCase { "WithAPlus", { "--link-rate", "+3125" } },
    LinkRateCase { "WithABlank", { "--link-rate", " 3125" } },
    LinkRateCase { "WithAUnit", { "--link-rate", "3125B" } },
    LinkRateCase { "AFraction", { "--link-rate", "3125.5" } },
    LinkRateCase { "Exponent", { "--link-rate", "1e6" } },
    LinkRateCase { "NameInCapitals", { "--link-rate", "DIN" } },
    LinkRateCase { "ANameOfNoCable", { "--link-rate", "usb2" } }),
    [] (const testing::TestParamInfo<LinkRateCase>& c) { return std::string (c.param.what); });

// A rate the module takes goes on to plug the card in, which only the tests' stand-in for the
// sound system can do: the refusal is the card's, not the rate's.
TEST_P (LinkRateTaken, GoesOnToPlugTheCardIn)
{
    const auto run = wavtransfer (moduleOnACard (GetParam().option));

    EXPECT_EQ (run.exitCode, 2) << run.err;
    EXPECT_TRUE (run.errText().startsWith ("wavtransfer module: --card: a card can only be plugged in where the tests' stand-in"))
        << run.err;
}

INSTANTIATE_TEST_SUITE_P (Module, LinkRateTaken, testing::Values (
    LinkRateCase { "NoRateGiven", {} },
    LinkRateCase { "Din", { "--link-rate", "din" } },
    LinkRateCase { "Usb", { "--link-rate=usb" } },
    LinkRateCase { "TheSlowestCable", { "--link-rate", "1879" } },
    LinkRateCase { "TenMillion", { "--link-rate", "10000000" } }),
    [] (const testing::TestParamInfo<LinkRateCase>& c) { return std::string (c.param.what); });

namespace
{
// The file the flash is kept in, and how --flash-dump names it.
struct OneFileCase
{
    const char* what;
    bool flashFileExists;
    std::function<std::string (const juce::File& folder)> dumpName;   // made in the folder, relative to it
};

void PrintTo (const OneFileCase& c, std::ostream* out) { *out << c.what; }

const char* const flashName = "-module flash é 日本語.keep";

class FlashDumpOverTheFlash : public WavtransferCommandLine,
                              public testing::WithParamInterface<OneFileCase> {};

// A flash file as the module leaves it: one erase kept.
void keepAnErase (const juce::File& file)
{
    SparseFlash flash;
    const auto opened = FlashFile::open (file, flash);
    ASSERT_NE (opened.file, nullptr) << opened.problem;
    flash.erase (0xA020000, 128 * 1024);
}

std::string symbolicLink (const juce::File& folder, const char* name, const std::string& target)
{
    EXPECT_EQ (::symlink (target.c_str(), folder.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    return name;
}
} // namespace

// The dump would be written over the flash the module keeps, or the flash kept in the dump: the
// module refuses before it starts, and the file stays as it was.
TEST_P (FlashDumpOverTheFlash, IsRefusedAndTheFileStaysAsItWas)
{
    const auto flash = folder / juce::String::fromUTF8 (flashName);

    if (GetParam().flashFileExists)
        keepAnErase (flash);

    juce::MemoryBlock before;
    flash.loadFileAsData (before);
    const auto dumpName = GetParam().dumpName (folder.get());

    const auto run = wavtransfer ({ "module", "--flash", std::string ("./") + flashName, "--flash-dump=" + dumpName });

    EXPECT_EQ (run.exitCode, 2) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.errText().trimEnd(), "wavtransfer module: --flash-dump names the file that --flash keeps the flash in, "
                                        + flash.getFullPathName() + "; give the dump a file of its own; nothing was done");

    EXPECT_EQ (flash.existsAsFile(), GetParam().flashFileExists);
    juce::MemoryBlock after;
    flash.loadFileAsData (after);

    // JUCE's MemoryBlock comparison hands memcmp a null pointer for two empty blocks, which the
    // undefined-behaviour checker stops at: the sizes first, then the bytes.
    ASSERT_EQ (after.getSize(), before.getSize());

    if (after.getSize() > 0)
        EXPECT_EQ (std::memcmp (after.getData(), before.getData(), after.getSize()), 0);
}

INSTANTIATE_TEST_SUITE_P (Module, FlashDumpOverTheFlash, testing::Values (
    OneFileCase { "TheSameNameOfANewFile", false, [] (const juce::File&) { return std::string ("./") + flashName; } },
    OneFileCase { "TheNameWithoutTheDot", true, [] (const juce::File&) { return std::string (flashName); } },
    OneFileCase { "ThroughTheParentFolder", false, [] (const juce::File& folder)
    {
        folder.getChildFile ("sub").createDirectory();
        return std::string ("sub/../") + flashName;
    } },
    OneFileCase { "ASymbolicLinkToIt", true, [] (const juce::File& folder) { return symbolicLink (folder, "dump.bin", flashName); } },
    OneFileCase { "ASymbolicLinkToTheNewFile", false, [] (const juce::File& folder) { return symbolicLink (folder, "dump.bin", flashName); } },
    OneFileCase { "ALinkedFolder", false, [] (const juce::File& folder)
    {
        return symbolicLink (folder, "alias", ".") + "/" + flashName;
    } },
    OneFileCase { "AHardLink", true, [] (const juce::File& folder)
    {
        EXPECT_EQ (::link (folder.getChildFile (juce::String::fromUTF8 (flashName)).getFullPathName().toRawUTF8(),
                           folder.getChildFile ("dump.bin").getFullPathName().toRawUTF8()), 0);
        return std::string ("dump.bin");
    } }),
    [] (const testing::TestParamInfo<OneFileCase>& c) { return std::string (c.param.what); });
