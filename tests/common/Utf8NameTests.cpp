#include "common/TerminalSafeText.h"

#include <gtest/gtest.h>

// Which byte strings count as UTF-8, and how the bytes that do not are shown: a name read from
// the command line is taken byte for byte, so every kind of bad sequence can reach these.
namespace
{
struct Utf8Case
{
    const char* name;
    const char* bytes;
    bool valid;
    const char* shown;
};

void PrintTo (const Utf8Case& utf8Case, std::ostream* out) { *out << utf8Case.name; }

const Utf8Case utf8Cases[] = {
    { "Ascii", "kick drum.wav", true, "kick drum.wav" },
    { "TwoThreeAndFourByteCharacters", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9.wav", true,
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9.wav" },
    { "Latin1Byte", "caf\xe9.wav", false, "caf\\xe9.wav" },
    { "StrayContinuationByte", "a\x80" "b", false, "a\\x80b" },
    { "LeadByteCutShort", "a\xe6\x97", false, "a\\xe6\\x97" },
    { "LeadByteAtTheEnd", "a\xc3", false, "a\\xc3" },
    { "OverlongSlash", "a\xc0\xaf", false, "a\\xc0\\xaf" },
    { "OverlongThreeBytes", "\xe0\x80\xaf", false, "\\xe0\\x80\\xaf" },
    { "Surrogate", "\xed\xa0\x80", false, "\\xed\\xa0\\x80" },
    { "BeyondU10FFFF", "\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80" },
    { "ValidAfterInvalid", "\xff\xc3\xa9", false, "\\xff\xc3\xa9" },
};
} // namespace

class Utf8Names : public testing::TestWithParam<Utf8Case> {};

TEST_P (Utf8Names, AreJudgedAndShownByTheirBytes)
{
    const auto& utf8Case = GetParam();
    const std::string text (utf8Case.bytes);

    EXPECT_EQ (isValidUtf8 (text), utf8Case.valid);
    EXPECT_EQ (escapeInvalidUtf8 (text).toStdString(), std::string (utf8Case.shown));
}

INSTANTIATE_TEST_SUITE_P (Names, Utf8Names, testing::ValuesIn (utf8Cases),
                          [] (const testing::TestParamInfo<Utf8Case>& utf8Case) { return std::string (utf8Case.param.name); });
