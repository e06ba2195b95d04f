// Numbers in UTF-16 text as the 32-bit wide conversions read them.

#include <VorskCore/VorskNumberText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace NumberTextTests {

using namespace Vorsk::NumberText;

// The Parse functions need the whole text to be a number: leading blanks and a sign are accepted,
// trailing characters are refused. Values out of range are clamped to the nearest limit, not
// refused.
TEST(NumberText, WholeIntegers)
{
    EXPECT_EQ(ParseInt32(u"12"), 12);
    EXPECT_EQ(ParseInt32(u" \t12"), 12);
    EXPECT_EQ(ParseInt32(u"+12"), 12);
    EXPECT_EQ(ParseInt32(u"-12"), -12);
    EXPECT_EQ(ParseInt32(u"99999999999"), 2147483647);
    EXPECT_EQ(ParseInt32(u"-99999999999999999999999"), -2147483648);
    EXPECT_EQ(ParseInt32(u"-2147483648"), -2147483648);
    for (const char16_t* refused : {u"", u"12 ", u"1e3", u"+", u"-", u" ", u"0x10", u"\u0661", u"1\u00a0"})
        EXPECT_FALSE(ParseInt32(refused).has_value());

    // A minus sign negates modulo 2^32, so -1 gives 4294967295 and -4294967295 gives 1. A
    // magnitude that does not fit, such as 4294967296, gives the maximum whatever its sign.
    EXPECT_EQ(ParseUInt32(u"-1"), 4294967295U);
    EXPECT_EQ(ParseUInt32(u"3000000000"), 3000000000U);
    EXPECT_EQ(ParseUInt32(u"4294967296"), 4294967295U);
    EXPECT_EQ(ParseUInt32(u"-4294967295"), 1U);
    EXPECT_EQ(ParseUInt32(u"-4294967296"), 4294967295U);
    EXPECT_EQ(ParseUInt32(u"00"), 0U);
    EXPECT_FALSE(ParseUInt32(u"1 ").has_value());
}

// The Read functions stop at the first character that does not fit and return 0 without digits, so
// a caller cannot tell "abc" from "0".
TEST(NumberText, IntegerPrefixes)
{
    EXPECT_EQ(ReadInt32(u"12abc"), 12);
    EXPECT_EQ(ReadInt32(u"abc"), 0);
    EXPECT_EQ(ReadInt32(u""), 0);
    EXPECT_EQ(ReadInt32(u"  -7 "), -7);
    EXPECT_EQ(ReadInt32(u"5000000000"), 2147483647);
    EXPECT_EQ(ReadUInt32(u"3000000000x"), 3000000000U);
    EXPECT_EQ(ReadUInt32(u"-1"), 4294967295U);
    EXPECT_EQ(ReadUInt32(u"99999999999"), 4294967295U);
}

TEST(NumberText, Doubles)
{
    EXPECT_EQ(ParseDouble(u"1e3"), 1000.0);
    EXPECT_EQ(ParseDouble(u" -0.5"), -0.5);
    EXPECT_EQ(ParseDouble(u"0.50"), 0.5);
    EXPECT_TRUE(std::isinf(*ParseDouble(u"1e999")));
    EXPECT_FALSE(ParseDouble(u"").has_value());
    EXPECT_FALSE(ParseDouble(u"1.5 ").has_value());
    EXPECT_FALSE(ParseDouble(u"1,5").has_value());
    // The explicit length keeps the zero character in the string, where it counts as trailing
    // text.
    EXPECT_FALSE(ParseDouble(std::u16string(u"1\0", 2)).has_value());
    EXPECT_EQ(ReadDouble(u"2.5kg"), 2.5);
    EXPECT_EQ(ReadDouble(u"kg"), 0.0);
}

TEST(NumberText, Writing)
{
    EXPECT_EQ(Decimal(-42), u"-42");
    EXPECT_EQ(Decimal(4294967295U), u"4294967295");
    // Six significant digits are kept, without trailing zeros. The exponent form starts at 1e6 and
    // below 0.0001.
    EXPECT_EQ(FormatDouble(0.1234567), u"0.123457");
    EXPECT_EQ(FormatDouble(0.5), u"0.5");
    EXPECT_EQ(FormatDouble(1e6), u"1e+06");
    EXPECT_EQ(FormatDouble(0.0001), u"0.0001");
    EXPECT_EQ(FormatDouble(0.00001), u"1e-05");
    EXPECT_EQ(FormatDouble(-std::numeric_limits<double>::max()), u"-1.79769e+308");
}

} // namespace NumberTextTests
