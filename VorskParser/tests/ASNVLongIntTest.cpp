/*
 * Checks that the big integer stores one canonical octet form and that its arithmetic and ordering
 * stay exact beyond 64 bits. Values enter as raw two's complement octets through a stream buffer
 * or as a 64-bit integer, and both routes must end in the same octets. Results are compared as hex
 * where the stored form matters and by the class's own operators elsewhere.
 */
#include <VorskParser/VorskASNVLongInt.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace Vorsk::Testing;
using VorskParser::ASNVLongInt;

ASNVLongInt FromOctets(const std::string& octets)
{
    Vorsk::ByteStreamBuf buffer(octets);
    return ASNVLongInt(buffer);
}

ASNVLongInt N(std::int64_t value)
{
    return ASNVLongInt(value);
}

// The stored form is one sign octet, 00 or FF, then the two's complement octets without leading
// copies of that sign. So FF FF FF FB becomes FF FB, 7F becomes 00 7F, and 0 and -1 are the sign
// octet alone.
TEST(ASNVLongIntTest, EveryValueHasOneNormalisedForm)
{
    struct Case {
        std::string octets;
        std::string normalised;
    };
    const Case cases[] = {
        {"", Bytes({0x00})},
        {Bytes({0x00, 0x00, 0x00, 0x05}), Bytes({0x00, 0x05})},
        {Bytes({0xFF, 0xFF, 0xFF, 0xFB}), Bytes({0xFF, 0xFB})},
        {Bytes({0x80}), Bytes({0xFF, 0x80})},
        {Bytes({0xFF, 0xFF}), Bytes({0xFF})},
        {Bytes({0x00, 0x80}), Bytes({0x00, 0x80})},
        {Bytes({0x7F}), Bytes({0x00, 0x7F})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(FromOctets(c.octets).GetOctets()), Hex(c.normalised)) << Hex(c.octets);

    EXPECT_EQ(Hex(ASNVLongInt().GetOctets()), "00");
    EXPECT_EQ(ASNVLongInt(), N(0));
    EXPECT_EQ(ASNVLongInt(), FromOctets(""));
    EXPECT_EQ(FromOctets(Bytes({0xFF, 0xFF, 0xFF, 0xFB})), N(-5));
    EXPECT_EQ(Hex(N(127).GetOctets()), "00 7F");
    EXPECT_EQ(Hex(N(128).GetOctets()), "00 80");
    EXPECT_EQ(Hex(N(-128).GetOctets()), "FF 80");
    // -129 is FF 7F in two octets and its first octet already serves as the sign, whereas -128 is
    // the single octet 80 and gains an FF.
    EXPECT_EQ(Hex(N(-129).GetOctets()), "FF 7F");
    EXPECT_EQ(Hex(N(255).GetOctets()), "00 FF");
    EXPECT_EQ(Hex(N(-256).GetOctets()), "FF 00");
    EXPECT_EQ(Hex(N(INT64_MIN).GetOctets()), "FF 80 00 00 00 00 00 00 00");
}

TEST(ASNVLongIntTest, ArithmeticIsExact)
{
    EXPECT_EQ(N(0).Negate(), N(0));
    EXPECT_EQ(N(128).Negate(), N(-128));
    EXPECT_EQ(N(-128).Negate(), N(128));
    EXPECT_EQ(Hex(N(-1).Negate().GetOctets()), "00 01");
    // 2^63 is one more than INT64_MAX, so N cannot build the expected value and the octets are
    // checked instead.
    EXPECT_EQ(Hex(N(INT64_MIN).Negate().GetOctets()), "00 80 00 00 00 00 00 00 00");

    EXPECT_EQ(Hex((N(127) + N(1)).GetOctets()), "00 80");
    EXPECT_EQ(Hex((N(-128) - N(1)).GetOctets()), "FF 7F");
    EXPECT_EQ(Hex((N(5) - N(7)).GetOctets()), "FF FE");
    EXPECT_EQ(N(-3) + N(3), N(0));
    EXPECT_EQ(N(INT64_MAX) + N(INT64_MAX) - N(INT64_MAX), N(INT64_MAX));
    // Both sides are -2^64, reached by different steps that leave the 64-bit range.
    EXPECT_EQ(N(INT64_MIN) + N(INT64_MIN), N(INT64_MIN) - N(INT64_MAX) - N(1));

    // Values beyond 64 bits: 2^72 + 1 and its negation.
    const ASNVLongInt big = FromOctets(Bytes({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}));
    EXPECT_EQ(Hex((big - N(1)).GetOctets()), "00 01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(big.Negate() + big, N(0));
    // Negating 01, eight 00 and 01 gives FE and nine FF, behind the sign octet FF.
    EXPECT_EQ(Hex(big.Negate().GetOctets()), "FF FE FF FF FF FF FF FF FF FF FF");

    ASNVLongInt n = N(255);
    EXPECT_EQ(n++, N(255));
    EXPECT_EQ(Hex(n.GetOctets()), "00 01 00");
    n = N(255);
    EXPECT_EQ(Hex((++n).GetOctets()), "00 01 00");
    // The postfix form returns the old 256 and leaves 255, so the prefix form on the next line
    // gives 254.
    EXPECT_EQ(n--, N(256));
    EXPECT_EQ(--n, N(254));
    n += N(-300);
    EXPECT_EQ(n, N(-46));
    n -= N(-46);
    EXPECT_EQ(n, N(0));
}

TEST(ASNVLongIntTest, ComparisonsOrderByValue)
{
    using VorskParser::CompleteCompare;
    EXPECT_EQ(CompleteCompare(N(128).GetBuffer(), N(127).GetBuffer()), 1);
    EXPECT_EQ(CompleteCompare(N(-128).GetBuffer(), N(-129).GetBuffer()), 1);
    // FF 7F FF is -32769: of two negative values the one with more octets is the smaller.
    EXPECT_EQ(CompleteCompare(FromOctets(Bytes({0xFF, 0x7F, 0xFF})).GetBuffer(), N(-128).GetBuffer()), -1);
    EXPECT_EQ(CompleteCompare(N(-1).GetBuffer(), N(0).GetBuffer()), -1);
    // The signs decide here, although -70000 takes more octets than 3.
    EXPECT_EQ(CompleteCompare(N(-70000).GetBuffer(), N(3).GetBuffer()), -1);
    EXPECT_EQ(CompleteCompare(N(42).GetBuffer(), N(42).GetBuffer()), 0);

    // A buffer read part-way still compares whole.
    const ASNVLongInt a = N(1000);
    char first = 0;
    // 1000 is stored as 00 03 E8 and this read consumes the 00; a comparison starting at the read
    // position would see only 03 E8.
    const_cast<Vorsk::BinaryStreamBuf&>(a.GetBuffer()).Get(&first, 1);
    EXPECT_EQ(CompleteCompare(a.GetBuffer(), N(1000).GetBuffer()), 0);

    EXPECT_TRUE(N(-2) < N(1));
    EXPECT_TRUE(N(300) > N(299));
    EXPECT_TRUE(N(7) <= N(7));
    EXPECT_TRUE(N(-7) >= N(-8));
    EXPECT_FALSE(N(7) != N(7));

    ASNVLongInt copy(N(99));
    const ASNVLongInt& same = copy;
    // Self-assignment through an alias: an operator that dropped its octets before copying would
    // lose the 99.
    copy = same;
    EXPECT_EQ(copy, N(99));
}

} // namespace
