#include <VorskCharset/VorskConversionClass.h>

#include "ConvTestHelpers.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VorskCharset::Conv;
using namespace ConvTesting;
using Vorsk::Testing::Hex;

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(ConversionClass, ConvertsAcrossPasses)
{
    // 40 bytes take three passes of at most 16 characters.
    ConversionClass chain(1252, 65001);
    const std::string source = Repeat("\xE9", 20) + Repeat("a", 19) + "\x80";
    const Outcome outcome = Call(chain, source);
    EXPECT_EQ(outcome.consumed, 40u);
    EXPECT_EQ(outcome.bytes, Repeat("\xC3\xA9", 20) + Repeat("a", 19) + "\xE2\x82\xAC");
}

TEST(ConversionClass, CountsOnlyTheSourceOfWrittenCharacters)
{
    // The target fills in the middle of a pass: only the 12 characters that
    // were written count as consumed, so going on from there loses nothing.
    ConversionClass chain(1252, 65001);
    const std::string source = Repeat("\xE9", 40);
    const Outcome first = Call(chain, source, 25);
    EXPECT_EQ(first.bytes, Repeat("\xC3\xA9", 12));
    EXPECT_EQ(first.consumed, 12u);
}

TEST(ConversionClass, SmallTargetsReassembleTheWholeText)
{
    struct Case {
        Vorsk::CHARSET source;
        Vorsk::CHARSET target;
        std::string text;
    };
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE2\x80\xA6";
    const Case cases[] = {
        {1252, 65001, Repeat("ab\xE9\x80\x85", 30)},
        {65001, 1211, Repeat(utf8, 20)},
        {65001, 65010, Repeat(utf8, 20)},
        {1211, 65001, FromHex(Repeat("00 00 00 41 00 01 F6 00 00 00 20 AC ", 25))},
        {65001, 28591, Repeat(utf8, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.target);
        ConversionClass whole(c.source, c.target);
        const Outcome reference = Call(whole, c.text, 100000);
        ASSERT_EQ(reference.consumed, c.text.size());
        for (std::uint32_t room : {4u, 5u, 7u, 13u, 33u}) {
            // A call of the UTF-16 writer needs room for its mark and a pair.
            if (c.target == 65010 && room < 6)
                continue;
            SCOPED_TRACE(room);
            ConversionClass chain(c.source, c.target);
            std::string output;
            std::size_t position = 0;
            while (position < c.text.size()) {
                const Outcome step = Call(chain, c.text.substr(position), room);
                ASSERT_NE(step.consumed, 0u);
                output += step.bytes;
                position += step.consumed;
            }
            if (c.target == 65010) {
                // Each call writes its own mark; reading drops them again.
                const Outcome a = Call(MbToWcConversionFunction(65010), output, 100000);
                const Outcome b = Call(MbToWcConversionFunction(65010), reference.bytes, 100000);
                EXPECT_EQ(UnitsHex(Units(a.bytes)), UnitsHex(Units(b.bytes)));
            } else {
                EXPECT_EQ(Hex(output), Hex(reference.bytes));
            }
        }
    }
}

TEST(ConversionClass, SurrogatePairCutByAPassIsPresentedAgain)
{
    // Copied UTF-16 fills the staging buffer with 15 letters and the first
    // half of a pair; the writer leaves it, and the next pass takes the pair.
    ConversionClass chain(1201, 65001);
    const std::u16string text = u"ABCDEFGHIJKLMNO\U0001F600Z";
    const Outcome outcome = Call(chain, Le(text));
    EXPECT_EQ(outcome.consumed, text.size() * 2);
    EXPECT_EQ(outcome.bytes, "ABCDEFGHIJKLMNO\xF0\x9F\x98\x80Z");
}

TEST(ConversionClass, StopsOnIncompleteInputAndAdvancesOverMarks)
{
    ConversionClass fromUtf8(65001, 1252);
    Outcome outcome = Call(fromUtf8, "A\xC3");
    EXPECT_EQ(outcome.consumed, 1u);
    EXPECT_EQ(outcome.bytes, "A");

    // A pass that gives no character (a dropped mark) still advances.
    ConversionClass fromUcs2(1200, 1252);
    outcome = Call(fromUcs2, FromHex("FF FE"));
    EXPECT_EQ(outcome.consumed, 2u);
    EXPECT_EQ(outcome.bytes, "");

    outcome = Call(fromUcs2, "");
    EXPECT_EQ(outcome.consumed, 0u);
    EXPECT_EQ(outcome.bytes, "");

    // The target too small for the first character: nothing is consumed.
    ConversionClass toUtf8(1252, 65001);
    outcome = Call(toUtf8, "\x80", 2);
    EXPECT_EQ(outcome.consumed, 0u);
    EXPECT_EQ(outcome.bytes, "");
}

TEST(ConversionClass, OneCharacterAtATime)
{
    ConversionClass chain(65001, 1211);
    const Outcome outcome = Call(chain, "\xF0\x9F\x98\x80" "AB", 100, false, true);
    EXPECT_EQ(outcome.consumed, 4u);
    EXPECT_EQ(Hex(outcome.bytes), "00 01 F6 00");
}

TEST(ConversionClass, CopiesKeepTheirFunctions)
{
    ConversionClass original(1252, 65001);
    ConversionClass copy = original;
    EXPECT_EQ(Call(copy, "\x80").bytes, "\xE2\x82\xAC");
    copy = ConversionClass(65001, 1252);
    EXPECT_EQ(Call(copy, "\xE2\x82\xAC").bytes, "\x80");
}

} // namespace
