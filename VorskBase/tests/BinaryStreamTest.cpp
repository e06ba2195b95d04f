/*
 * Fixes the byte layout BinaryStream uses for scalars, strings and containers, and how it fails
 * when data runs out or a buffer refuses bytes. Encode turns a value into bytes and Decode builds
 * it back. Comparing with literal hex guards the stored format itself, which a round trip alone
 * would not, since reader and writer could change together. Multi-byte numbers go low byte first,
 * strings carry a length and containers an element count.
 */
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <VorskMem/VorskMemoryPool.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace {

using namespace Vorsk;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// BLUE has four different bytes, so its encoding shows both the width and the byte order.
enum class Colour { RED = 2, BLUE = 0x01020304 };

TEST(BinaryStream, ScalarLayouts)
{
    EXPECT_EQ(Hex(Encode(true)), "01");
    EXPECT_EQ(Hex(Encode(false)), "00");
    EXPECT_EQ(Hex(Encode(std::uint8_t(0xAB))), "AB");
    // -2 is 0xFFFE in two's complement, and the low byte goes first.
    EXPECT_EQ(Hex(Encode(std::int16_t(-2))), "FE FF");
    EXPECT_EQ(Hex(Encode(u'\u20AC')), "AC 20");
    EXPECT_EQ(Hex(Encode(std::int32_t(2002))), "D2 07 00 00");
    EXPECT_EQ(Hex(Encode(std::uint64_t(0x0102030405060708ull))), "08 07 06 05 04 03 02 01");
    EXPECT_EQ(Hex(Encode(1.0)), "00 00 00 00 00 00 F0 3F");
    EXPECT_EQ(Hex(Encode(1.0f)), "00 00 80 3F");
    EXPECT_EQ(Hex(Encode(Colour::BLUE)), "04 03 02 01");

    EXPECT_EQ(Decode<std::int32_t>(Bytes({0xD2, 0x07, 0, 0})), 2002);
    EXPECT_EQ(Decode<double>(Encode(-3.25)), -3.25);
    EXPECT_EQ(Decode<Colour>(Encode(Colour::RED)), Colour::RED);
    // A byte other than 1 can also read as true, as 7 does here.
    EXPECT_TRUE(Decode<bool>(Bytes({7})));
}

TEST(BinaryStream, StringLayouts)
{
    EXPECT_EQ(Hex(Encode(std::string("abc"))), "03 00 61 62 63");
    // The length counts code units, not bytes: 2 is followed by four bytes.
    EXPECT_EQ(Hex(Encode(std::u16string(u"ab"))), "02 00 61 00 62 00");
    EXPECT_EQ(Hex(Encode(std::string())), "00 00");
    EXPECT_EQ(Hex(Encode("abc")), "03 00 61 62 63");

    // 65534 is the longest length the two-byte form can hold, because FF FF is the marker for a
    // longer one.
    const std::string below = Encode(std::string(65534, 'x'));
    EXPECT_EQ(Hex(below.substr(0, 2)), "FE FF");
    EXPECT_EQ(below.size(), 2u + 65534);

    // At 65535 the marker comes first and the real length follows in four bytes, which makes a
    // six-byte header.
    const std::string boundary = Encode(std::string(65535, 'x'));
    EXPECT_EQ(Hex(boundary.substr(0, 6)), "FF FF FF FF 00 00");
    EXPECT_EQ(boundary.size(), 6u + 65535);

    // 70000 is 0x00011170, hence 70 11 01 00 after the marker, and each code unit takes two bytes.
    const std::string wide = Encode(std::u16string(70000, u'w'));
    EXPECT_EQ(Hex(wide.substr(0, 6)), "FF FF 70 11 01 00");
    EXPECT_EQ(wide.size(), 6u + 140000);

    EXPECT_EQ(Decode<std::string>(boundary), std::string(65535, 'x'));
    EXPECT_EQ(Decode<std::u16string>(wide), std::u16string(70000, u'w'));
    EXPECT_EQ(Decode<std::string>(Bytes({0, 0})), "");
}

TEST(BinaryStream, ContainerLayouts)
{
    EXPECT_EQ(Hex(Encode(std::vector<std::uint16_t>{1, 2})), "02 00 00 00 01 00 02 00");
    EXPECT_EQ(Hex(Encode(std::vector<int>())), "00 00 00 00");
    // Four bytes of count, the key 01, then the string as 01 00 61. A pair, by contrast, has no
    // count.
    EXPECT_EQ(Hex(Encode(std::map<std::uint8_t, std::string>{{1, "a"}})), "01 00 00 00 01 01 00 61");
    EXPECT_EQ(Hex(Encode(std::pair<std::uint8_t, bool>(9, true))), "09 01");

    const std::map<std::u16string, std::vector<std::int32_t>> nested{{u"k", {1, -1}}, {u"j", {}}};
    // The extra parentheses keep the commas between template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((Decode<std::map<std::u16string, std::vector<std::int32_t>>>(Encode(nested))), nested);
    const std::set<std::string> names{"b", "a"};
    EXPECT_EQ(Decode<std::set<std::string>>(Encode(names)), names);
    const std::list<double> values{1.5, 2.5};
    EXPECT_EQ(Decode<std::list<double>>(Encode(values)), values);
    // Multimap equality depends on the order of equal keys, so both entries must come back in
    // sequence.
    const std::multimap<int, int> multi{{1, 1}, {1, 2}};
    EXPECT_EQ((Decode<std::multimap<int, int>>(Encode(multi))), multi);
    const std::deque<std::u16string> queue{u"x", u""};
    EXPECT_EQ(Decode<std::deque<std::u16string>>(Encode(queue)), queue);
}

TEST(BinaryStream, ShortDataEndsInTheEOFException)
{
    // A wide string announcing 5 code units with 4 behind it.
    EXPECT_THROW(Decode<std::u16string>(Bytes({5, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0})), BinaryStreamGetEOFException);
    EXPECT_THROW(Decode<std::int32_t>(Bytes({1, 2, 3})), BinaryStreamGetEOFException);
    // The count promises two elements but the data holds one.
    EXPECT_THROW(Decode<std::vector<int>>(Bytes({2, 0, 0, 0, 1, 0, 0, 0})), BinaryStreamGetEOFException);
}

TEST(BinaryStream, ClaimedLengthsAreNotAllocatedUpFront)
{
    // The test relies on the pool's peak figure, which would not move if allocations bypassed the
    // pool.
    if (!Testing::PoolCountsAllocations())
        GTEST_SKIP() << "the memory pool does not see this build's allocations";
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);
    // A wide string of 2^31 code units announced in 8 bytes of data.
    EXPECT_THROW(Decode<std::u16string>(Bytes({0xFF, 0xFF, 0, 0, 0, 0x80, 'a', 0})), BinaryStreamGetEOFException);
    EXPECT_THROW(Decode<std::string>(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'})),
                 BinaryStreamGetEOFException);
    // A vector of 2^32 - 1 elements announced in 4 bytes.
    EXPECT_THROW(Decode<std::vector<std::uint64_t>>(Bytes({0xFF, 0xFF, 0xFF, 0xFF})), BinaryStreamGetEOFException);
    // The peak also catches memory that was allocated and freed again before the throw, which the
    // current figure would miss. The vector alone claims almost 32 GiB, while the allowed growth
    // is below 1 MiB.
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    EXPECT_LT(peakAfter - peakBefore, 1u << 20);
}

TEST(BinaryStream, RefusedWritesEndInThePutEOFException)
{
    // A buffer that stores nothing.
    class FullBuf : public ByteStreamBuf {
    protected:
        // Returning 0 means nothing was stored. The << operator turns that into an exception,
        // while Put just reports the count.
        std::uint32_t vPut(const void*, std::uint32_t) override { return 0; }
    };
    FullBuf buffer;
    BinaryStream stream(buffer);
    EXPECT_THROW(stream << std::int32_t(1), BinaryStreamPutEOFException);
    EXPECT_EQ(stream.Put("x", 1), 0u);
}

TEST(BinaryStream, FieldsReadSoFarStay)
{
    // Four bytes hold 7 and a single byte is left for the second integer. Extraction runs left to
    // right, so first is already assigned when second fails.
    ByteStreamBuf buffer(Encode(std::int32_t(7)) + Bytes({1}));
    BinaryStream stream(buffer);
    std::int32_t first = 0, second = 0;
    EXPECT_THROW(stream >> first >> second, BinaryStreamGetEOFException);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(&stream.GetBuffer(), &buffer);
}

} // namespace
