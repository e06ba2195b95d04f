#include <VorskCharset/VorskConv.h>

#include "ConvTestHelpers.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace VorskCharset::Conv;
using namespace ConvTesting;
using Vorsk::Testing::Hex;

// The written tables, then the generated ones.
const Vorsk::CHARSET SINGLE_BYTE_CHARSETS[] = {
    1,     2,     3,     437,   850,   1250,  1252,  10000, 20127, 28591, 28592, 866,   874,   1251,  1253,
    1254,  1255,  1256,  1257,  1258,  20866, 21866, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600,
    28601, 28603, 28604, 28605, 28606};

char16_t Read(Vorsk::CHARSET id, std::uint8_t byte)
{
    const Outcome outcome = Call(MbToWcConversionFunction(id), std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(outcome.consumed, 1u);
    const std::u16string units = Units(outcome.bytes);
    return units.size() == 1 ? units[0] : 0xDEAD;
}

int Write(Vorsk::CHARSET id, char16_t c)
{
    const Outcome outcome = Call(WcToMbConversionFunction(id), Le(std::u16string(1, c)));
    EXPECT_EQ(outcome.consumed, 2u);
    return outcome.bytes.size() == 1 ? static_cast<unsigned char>(outcome.bytes[0]) : -1;
}

// Rows of the tables that pin each charset down: its documented
// deviations from the public tables, its undefined bytes, and a few points
// that a shifted or mistyped table would miss.
TEST(SingleByte, TellingRowsIntoUtf16)
{
    struct Row {
        Vorsk::CHARSET id;
        std::uint8_t byte;
        char16_t character;
    };
    const Row rows[] = {
        // StandardEncoding
        {1, 0x27, 0x2019}, {1, 0x60, 0x2018}, {1, 0x41, 0x0041}, {1, 0x05, 0x0005}, {1, 0x7F, 0x007F},
        {1, 0x80, 0x0020}, {1, 0xA4, 0x2044}, {1, 0xA9, 0x0027}, {1, 0xAE, 0xFB01}, {1, 0xAF, 0xFB02},
        {1, 0xB4, 0x00B7}, {1, 0xC1, 0x0060}, {1, 0xD0, 0x2014}, {1, 0xE1, 0x00C6}, {1, 0xF5, 0x0131},
        {1, 0xFB, 0x00DF}, {1, 0xFF, 0x0020}, {1, 0xB0, 0x0020},
        // PDFDocEncoding
        {2, 0x18, 0x0018}, {2, 0x7F, 0x007F}, {2, 0x80, 0x2022}, {2, 0x8A, 0x2212}, {2, 0x92, 0x2122},
        {2, 0x9A, 0x0131}, {2, 0x9F, 0x0020}, {2, 0xA0, 0x20AC}, {2, 0xA1, 0x00A1}, {2, 0xFF, 0x00FF},
        // WinAnsiEncoding
        {3, 0x7F, 0x2022}, {3, 0x81, 0x2022}, {3, 0x8D, 0x2022}, {3, 0x8F, 0x2022}, {3, 0x90, 0x2022},
        {3, 0x9D, 0x2022}, {3, 0x95, 0x2022}, {3, 0x80, 0x20AC}, {3, 0x9F, 0x0178},
        // IBM437
        {437, 0x9B, 0x00F8}, {437, 0x80, 0x00C7}, {437, 0xB0, 0x2591}, {437, 0xE1, 0x00DF}, {437, 0xFB, 0x221A},
        {437, 0xFF, 0x00A0},
        // IBM850
        {850, 0x9B, 0x00F8}, {850, 0xD5, 0x0131}, {850, 0xEE, 0x00AF}, {850, 0x9E, 0x00D7},
        // CP1250
        {1250, 0x81, 0x0020}, {1250, 0x83, 0x0020}, {1250, 0x88, 0x0020}, {1250, 0x90, 0x0020},
        {1250, 0x98, 0x0020}, {1250, 0x8A, 0x0160}, {1250, 0xB9, 0x0105}, {1250, 0xFF, 0x02D9},
        {1250, 0x80, 0x20AC},
        // CP1252
        {1252, 0x80, 0x20AC}, {1252, 0x81, 0x0020}, {1252, 0x8D, 0x0020}, {1252, 0x8F, 0x0020},
        {1252, 0x90, 0x0020}, {1252, 0x9D, 0x0020}, {1252, 0x85, 0x2026}, {1252, 0x9F, 0x0178},
        {1252, 0xE9, 0x00E9},
        // Mac OS Roman
        {10000, 0xBD, 0x2126}, {10000, 0xDB, 0x00A4}, {10000, 0xF0, 0x0020}, {10000, 0x80, 0x00C4},
        {10000, 0xA5, 0x2022}, {10000, 0xDE, 0xFB01}, {10000, 0xFF, 0x02C7}, {10000, 0xC6, 0x2206},
        // US-ASCII
        {20127, 0x7F, 0x007F}, {20127, 0x80, 0x0020}, {20127, 0xFF, 0x0020},
        // ISO 8859-1 and 8859-2
        {28591, 0x80, 0x0080}, {28591, 0xFF, 0x00FF}, {28592, 0x80, 0x0080}, {28592, 0x9F, 0x009F},
        {28592, 0xA1, 0x0104}, {28592, 0xFF, 0x02D9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.id << " byte " << std::hex << int{row.byte});
        EXPECT_EQ(Read(row.id, row.byte), row.character);
    }
}

TEST(SingleByte, TellingRowsOutOfUtf16)
{
    struct Row {
        Vorsk::CHARSET id;
        char16_t character;
        int byte;
    };
    const Row rows[] = {
        {1252, 0x20AC, 0x80}, {1252, 0x0100, 0x20}, {1252, 0x00E9, 0xE9},
        {437, 0x00F8, 0x9B},  {437, 0x00A2, 0x20},  {10000, 0x03A9, 0x20},
        {10000, 0x20AC, 0x20}, {10000, 0xF8FF, 0x20}, {10000, 0x2126, 0xBD},
        {10000, 0x00A4, 0xDB}, {3, 0x2022, 0x95},   {3, 0x007F, 0x20},
        {2, 0x007F, 0x20},    {2, 0x20AC, 0xA0},    {1, 0x0027, 0xA9},
        {1, 0x2019, 0x27},    {1, 0x0060, 0xC1},    {20127, 0x00E9, 0x20},
        {28591, 0x00FF, 0xFF}, {28591, 0x0100, 0x20}, {28592, 0x0104, 0xA1},
        {1250, 0x0020, 0x20}, {1252, 0xDE00, 0x20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.id << " U+" << std::hex << int{row.character});
        EXPECT_EQ(Write(row.id, row.character), row.byte);
    }
}

// Every character a byte gives converts back to a byte that gives it again,
// and every other character becomes 0x20: the writer is the exact inverse
// of the reader. Bytes come back as themselves except where the charset
// sends several bytes to one character.
TEST(SingleByte, RoundTripOverEveryMappableCharacter)
{
    for (Vorsk::CHARSET id : SINGLE_BYTE_CHARSETS) {
        SCOPED_TRACE(id);
        std::string allBytes;
        for (int b = 0; b < 256; ++b)
            allBytes.push_back(static_cast<char>(b));
        const Outcome read = Call(MbToWcConversionFunction(id), allBytes);
        ASSERT_EQ(read.consumed, 256u);
        const std::u16string characters = Units(read.bytes);
        ASSERT_EQ(characters.size(), 256u);

        std::set<char16_t> mappable(characters.begin(), characters.end());
        const Outcome written = Call(WcToMbConversionFunction(id), read.bytes);
        ASSERT_EQ(written.consumed, 512u);
        ASSERT_EQ(written.bytes.size(), 256u);
        for (int b = 0; b < 256; ++b) {
            if (id == 2 && b == 0x7F)
                continue;  // PDFDocEncoding reads 0x7F but writes U+007F as 0x20
            const auto back = static_cast<std::uint8_t>(written.bytes[b]);
            EXPECT_EQ(characters[back], characters[b]) << "byte " << std::hex << b;
            if (back != b) {
                // Only bytes that share their character with a lower byte
                // (the undefined ones become spaces) or the bullet of
                // WinAnsiEncoding may come back as another byte.
                EXPECT_TRUE(characters[b] == 0x0020 || (id == 3 && characters[b] == 0x2022))
                    << "byte " << std::hex << b << " came back as " << int{back};
            }
        }

        // Surrogates are left out: they are no characters of their own.
        std::u16string everything;
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                everything.push_back(static_cast<char16_t>(c));
        }
        const Outcome all = Call(WcToMbConversionFunction(id), Le(everything), 0x10000);
        ASSERT_EQ(all.bytes.size(), everything.size());
        std::size_t withBytes = 0;
        for (std::size_t k = 0; k < everything.size(); ++k) {
            const char16_t c = everything[k];
            const auto byte = static_cast<std::uint8_t>(all.bytes[k]);
            const bool has = mappable.count(c) != 0 && !(id == 2 && c == 0x7F);
            if (has) {
                ++withBytes;
                EXPECT_EQ(characters[byte], c) << "U+" << std::hex << int{c};
            } else {
                EXPECT_EQ(byte, 0x20) << "U+" << std::hex << int{c};
            }
        }
        EXPECT_EQ(withBytes, mappable.size() - (id == 2 ? 1 : 0));
    }
}

TEST(SingleByte, StopsAtTheRoomAndAfterOneCharacter)
{
    for (Vorsk::CHARSET id : SINGLE_BYTE_CHARSETS) {
        SCOPED_TRACE(id);
        Outcome in = Call(MbToWcConversionFunction(id), "abcdef", 5);
        EXPECT_EQ(in.consumed, 2u);
        EXPECT_EQ(Units(in.bytes), u"ab");
        in = Call(MbToWcConversionFunction(id), "abcdef", 100, false, true);
        EXPECT_EQ(in.consumed, 1u);
        EXPECT_EQ(Units(in.bytes), u"a");

        Outcome out = Call(WcToMbConversionFunction(id), Le(u"abcdef"), 4);
        EXPECT_EQ(out.consumed, 8u);
        EXPECT_EQ(out.bytes, "abcd");
        out = Call(WcToMbConversionFunction(id), Le(u"abcdef"), 100, true, true);
        EXPECT_EQ(out.consumed, 2u);
        EXPECT_EQ(out.bytes, "a");
        // A surrogate pair is one character without a byte: one space. A
        // high surrogate at the end waits for its partner.
        out = Call(WcToMbConversionFunction(id), Le(u"a\U0001F600b\xDE00" u"c\xD83D"));
        EXPECT_EQ(out.consumed, 12u);
        EXPECT_EQ(out.bytes, "a b c");
        out = Call(WcToMbConversionFunction(id), Le(u"\U0001F600b"), 100, true, true);
        EXPECT_EQ(out.consumed, 4u);
        EXPECT_EQ(out.bytes, " ");
        // An odd last byte is half a unit: it waits for the rest.
        out = Call(WcToMbConversionFunction(id), Le(u"ab") + "c");
        EXPECT_EQ(out.consumed, 4u);
        EXPECT_EQ(out.bytes, "ab");
    }
}

TEST(SingleByte, Cp1252StraightToUtf8)
{
    const ConversionFunction direct = FastConversionFunction(1252, 65001);
    Outcome outcome = Call(direct, FromHex("41 E9 80 81 8D 8F 90 9D 85"));
    EXPECT_EQ(outcome.consumed, 9u);
    EXPECT_EQ(Hex(outcome.bytes), "41 C3 A9 E2 82 AC 3F 3F 3F 3F 3F E2 80 A6");

    // Each byte is written whole or not at all.
    outcome = Call(direct, FromHex("41 80 42"), 3);
    EXPECT_EQ(outcome.consumed, 1u);
    EXPECT_EQ(Hex(outcome.bytes), "41");
    outcome = Call(direct, FromHex("E9 E9"), 100, false, true);
    EXPECT_EQ(outcome.consumed, 1u);
    EXPECT_EQ(Hex(outcome.bytes), "C3 A9");

    // Every defined byte agrees with the way through UTF-16.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const Outcome wide = Call(MbToWcConversionFunction(1252), byte);
        const Outcome viaUtf16 = Call(WcToMbConversionFunction(65001), wide.bytes);
        const Outcome straight = Call(direct, byte);
        if (straight.bytes != "?" || b == '?') {
            EXPECT_EQ(straight.bytes, viaUtf16.bytes) << "byte " << std::hex << b;
        }
    }
}

} // namespace
