#include "virtual-module/FaultSchedule.h"
#include "virtual-module/FaultGrammar.h"
#include "virtual-module/ModuleWire.h"

#include <gtest/gtest.h>

// The written faults (WHEN:WHAT) and which message each one strikes.

namespace
{
using When = ModuleFault::When;
using What = ModuleFault::What;

struct SpecCase
{
    const char* faultText;
    ModuleFault fault;
};

void PrintTo (const SpecCase& testCase, std::ostream* out) { *out << testCase.faultText; }

class ValidSpec : public testing::TestWithParam<SpecCase> {};

struct BadSpecCase
{
    const char* name;
    const char* faultText;
    const char* says;
};

void PrintTo (const BadSpecCase& testCase, std::ostream* out) { *out << testCase.faultText; }

class BadSpec : public testing::TestWithParam<BadSpecCase> {};
} // namespace

TEST_P (ValidSpec, ParsesIntoItsFault)
{
    const auto parsed = parseFaultSpec (GetParam().faultText);

    ASSERT_TRUE (parsed.fault.has_value()) << parsed.problem;
    EXPECT_TRUE (*parsed.fault == GetParam().fault);
    EXPECT_TRUE (parsed.problem.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Grammar, ValidSpec, testing::Values (
    SpecCase { "chunk:3:code=1", { When::chunk, 3, What::code, 1 } },
    SpecCase { "erase:2:silent", { When::erase, 2, What::silent, 0 } },
    SpecCase { "chunk:5:busy", { When::chunk, 5, What::busy, 0 } },
    SpecCase { "chunk:5:busy-silent", { When::chunk, 5, What::busySilent, 0 } },
    SpecCase { "loader:silent", { When::loader, 1, What::silent, 0 } },
    SpecCase { "flashcheck:late=2500", { When::flashCheck, 1, What::late, 2500 } },
    SpecCase { "identify:twice", { When::identify, 1, What::twice, 0 } },
    SpecCase { "identify:code=127", { When::identify, 1, What::code, 127 } },
    SpecCase { "chunk:6367:code=0", { When::chunk, 6367, What::code, 0 } }),
    [] (const auto& testCase)
    {
        return juce::String (testCase.param.faultText).replaceCharacters (":=-", "___").toStdString();
    });

TEST_P (BadSpec, IsRefusedWithItsReason)
{
    const auto parsed = parseFaultSpec (GetParam().faultText);

    EXPECT_FALSE (parsed.fault.has_value());
    EXPECT_TRUE (parsed.problem.contains (GetParam().faultText)) << parsed.problem;
    EXPECT_TRUE (parsed.problem.contains (GetParam().says)) << parsed.problem;
}

INSTANTIATE_TEST_SUITE_P (Grammar, BadSpec, testing::Values (
    BadSpecCase { "UnknownWhen", "write:3:silent", "WHEN is identify, loader, flashcheck, erase:N or chunk:N" },
    BadSpecCase { "Empty", "", "WHEN is" },
    BadSpecCase { "CountedWithoutNumber", "chunk:silent", "chunk needs its number" },
    BadSpecCase { "NumberWhereNoneIsCounted", "loader:2:silent", "loader takes WHAT alone" },
    BadSpecCase { "CountFromZero", "erase:0:silent", "counts from 1" },
    BadSpecCase { "SignedNumber", "chunk:+3:silent", "counts from 1" },
    BadSpecCase { "UnknownWhat", "chunk:3:slow", "WHAT is code=K, silent, busy, busy-silent, late=MS or twice" },
    BadSpecCase { "CodeWithoutValue", "chunk:3:code", "code=K needs K from 0 to 127" },
    BadSpecCase { "CodeBeyondADataByte", "chunk:3:code=128", "code=K needs K from 0 to 127" },
    BadSpecCase { "LateNotANumber", "flashcheck:late=soon", "late=MS needs MS" },
    BadSpecCase { "ValueWhereNoneIsTaken", "chunk:3:silent=1", "silent takes no value" },
    BadSpecCase { "TrailingPart", "chunk:3:silent:again", "chunk needs its number and WHAT" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (FaultSpecs, AppliedTogether_OrNotAtAll)
{
    VirtualModuleSettings settings;

    EXPECT_TRUE (applyFaultSpecs ({ "chunk:3:code=1", "erase:1:twice" }, settings).isEmpty());
    ASSERT_EQ (settings.faults.size(), 2u);
    EXPECT_TRUE (settings.faults[1] == (ModuleFault { When::erase, 1, What::twice, 0 }));

    const auto problem = applyFaultSpecs ({ "loader:busy", "chunk:x:busy" }, settings);
    EXPECT_TRUE (problem.contains ("chunk:x:busy")) << problem;
    EXPECT_EQ (settings.faults.size(), 2u) << "a list with a bad fault adds none of its faults";
}

// Which of a sequence of messages each fault strikes, given as the index of the message.
TEST (FaultSchedule, EachFaultStrikesOnceAtTheMessageItNames)
{
    namespace Command = ModuleWire::Command;

    struct Case
    {
        const char* faultText;
        std::vector<int> struck;  // indices into the messages below
    };

    // Two jobs: identify, the loader, the flash check, two erases and three image chunks each.
    const std::vector<juce::uint8> messages {
        Command::identify, Command::beginLoader, Command::dataChunk, Command::flashCheck,
        Command::eraseSector, Command::eraseSector, Command::beginFlashWrite,
        Command::dataChunk, Command::dataChunk, Command::dataChunk,                      // 7, 8, 9
        Command::identify, Command::beginLoader, Command::dataChunk, Command::flashCheck, // 10 to 13
        Command::eraseSector, Command::eraseSector, Command::beginFlashWrite,             // 14 to 16
        Command::dataChunk, Command::dataChunk, Command::dataChunk };                    // 17, 18, 19

    const Case cases[] = {
        { "identify:silent", { 0 } },
        { "loader:silent", { 2 } },          // not an image chunk, and only the first job's
        { "flashcheck:silent", { 3 } },
        { "erase:2:silent", { 5 } },
        { "chunk:1:silent", { 7 } },         // the loader's chunk is not counted
        { "chunk:3:silent", { 9 } },
        { "chunk:4:silent", {} },            // counted within one image write only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faultText);
        FaultSchedule schedule ({ *parseFaultSpec (c.faultText).fault });
        std::vector<int> struck;

        for (int i = 0; i < (int) messages.size(); ++i)
            if (! schedule.strike (messages[(std::size_t) i]).empty())
                struck.push_back (i);

        EXPECT_EQ (struck, c.struck);
    }
}

TEST (FaultSchedule, FaultsAtTheSameMessage_StrikeTogether_AndOtherDevicesMessagesCountForNothing)
{
    FaultSchedule schedule ({ *parseFaultSpec ("flashcheck:code=3").fault, *parseFaultSpec ("flashcheck:late=900").fault });

    EXPECT_TRUE (schedule.strike (std::nullopt).empty());
    EXPECT_EQ (schedule.strike (ModuleWire::Command::flashCheck).size(), 2u);
    EXPECT_TRUE (schedule.strike (ModuleWire::Command::flashCheck).empty());
}
