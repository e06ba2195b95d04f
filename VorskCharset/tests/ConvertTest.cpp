/*
 * Runs the Convert overloads over strings, stream buffers, bare conversion functions and
 * ConversionClass objects, checking both the output and the returned count. That count is in
 * elements of the source: bytes for narrow text and streams, UTF-16 units for wide strings. Output
 * is appended to what a target string already holds. The tests on long input share one generated
 * text, and a result reached by one route serves as the reference for another.
 */
#include <VorskCharset/VorskConversionClass.h>
#include <VorskCharset/VorskConvert.h>

#include "VorskTestSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

namespace {

using namespace VorskCharset::Conv;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;

// Text long enough to take several 4096-byte steps, with multi-byte
// characters at every offset.
std::u16string LongText()
{
    std::u16string text;
    // Three rounds add 10 units, or 4 + 7 + 4 = 15 bytes of UTF-8, so the whole text has 10,000
    // units and 15,000 bytes.
    for (int i = 0; i < 3000; ++i)
        text += (i % 3 == 0) ? u"ab\u00E9" : (i % 3 == 1) ? u"\u20AC\U0001F600" : u"xyz ";
    return text;
}

TEST(Convert, StringsBetweenCharsets)
{
    std::u16string wide = u"pre:";
    EXPECT_EQ(Convert(65001, 1201, std::string("h\xC3\xA9llo \xE2\x82\xAC"), wide), 10u);
    EXPECT_EQ(Utf8(wide), "pre:h\xC3\xA9llo \xE2\x82\xAC");

    std::string narrow = "x";
    // Three units are consumed, not six bytes. U+0100 has no byte in 1252 and becomes the space
    // 20, after the 78 that was there before.
    EXPECT_EQ(Convert(1201, 1252, std::u16string(u"\u00E9\u20AC\u0100"), narrow), 3u);
    EXPECT_EQ(Hex(narrow), "78 E9 80 20");

    // Through a ConversionClass when the pair has no single function.
    narrow.clear();
    EXPECT_EQ(Convert(65001, 850, std::string("\xC3\xB8\xC4\xB1"), narrow), 4u);
    EXPECT_EQ(Hex(narrow), "9B D5");

    // Wide to wide: big-endian units are held as they are.
    std::u16string bigEndian;
    // U+0041 is 00 41 in big-endian bytes, and a little-endian unit made of these two is 0x4100.
    EXPECT_EQ(Convert(1201, 1210, std::u16string(u"AB"), bigEndian), 2u);
    EXPECT_EQ(bigEndian, std::u16string({0x4100, 0x4200}));
}

TEST(Convert, LongTextsTakeSeveralSteps)
{
    const std::u16string text = LongText();
    std::string utf8;
    EXPECT_EQ(Convert(1201, 65001, text, utf8), text.size());
    // Guards the test itself: with a shorter text the conversion would no longer need more than
    // three steps of 4096 bytes.
    EXPECT_GT(utf8.size(), 4096u * 3);
    std::u16string back;
    EXPECT_EQ(ConvertToWide(65001, utf8, back), utf8.size());
    EXPECT_EQ(back, text);

    // UCS4 to UTF-8 has no single function: a ConversionClass in steps.
    std::string ucs4;
    Convert(1201, 1211, text, ucs4);
    std::string again;
    EXPECT_EQ(Convert(1211, 65001, ucs4, again), ucs4.size());
    EXPECT_EQ(again, utf8);
}

TEST(Convert, IncompleteTailStaysUnconsumed)
{
    std::u16string wide;
    // E2 82 opens a three-byte sequence. It is neither replaced nor counted, so a caller can
    // present it again from offset 2 once the rest has arrived.
    EXPECT_EQ(ConvertToWide(65001, std::string("ab\xE2\x82"), wide), 2u);
    EXPECT_EQ(wide, u"ab");

    std::string narrow;
    EXPECT_EQ(ConvertFromWide(65001, std::u16string(u"a\xD83D"), narrow), 1u);
    EXPECT_EQ(narrow, "a");
}

TEST(Convert, StreamCarriesCutCharactersToTheNextBlock)
{
    const std::u16string text = LongText();
    std::string utf8;
    ConvertFromWide(65001, text, utf8);

    // Whatever the offset, blocks of 4096 bytes cut some sequence.
    for (std::size_t shift : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(shift);
        // The final F0 9F starts a four-byte sequence that never ends, hence the expected count of
        // two less than the input.
        const std::string input = std::string(shift, 'q') + utf8 + "\xF0\x9F";
        Vorsk::ByteStreamBuf buffer(input);
        std::u16string wide;
        EXPECT_EQ(Convert(65001, 1201, buffer, wide), input.size() - 2);
        EXPECT_EQ(wide, std::u16string(shift, u'q') + text);
    }

    // Buffer to buffer, and to a narrow string.
    Vorsk::ByteStreamBuf source(utf8);
    Vorsk::ByteStreamBuf target;
    EXPECT_EQ(Convert(65001, 1211, source, target), utf8.size());
    std::string ucs4;
    Convert(1201, 1211, text, ucs4);
    EXPECT_EQ(target.Bytes(), ucs4);

    Vorsk::ByteStreamBuf again(ucs4);
    std::string narrow;
    EXPECT_EQ(Convert(1211, 65001, again, narrow), ucs4.size());
    EXPECT_EQ(narrow, utf8);

    Vorsk::ByteStreamBuf fromWide;
    EXPECT_EQ(Convert(1201, 65001, text, fromWide), text.size());
    EXPECT_EQ(fromWide.Bytes(), utf8);
}

TEST(Convert, StreamStartsAtTheReadPosition)
{
    // Get moves the read position past the first four bytes, so the count covers just the two
    // bytes of the last character.
    Vorsk::ByteStreamBuf buffer(std::string("skip\xC3\xA9"));
    char skipped[4];
    buffer.Get(skipped, 4);
    std::u16string wide;
    EXPECT_EQ(ConvertToWide(65001, buffer, wide), 2u);
    EXPECT_EQ(wide, u"\u00E9");
}

TEST(Convert, PreparedConversions)
{
    std::u16string wide;
    EXPECT_EQ(Convert(FastConversionFunction(1252, 1201), std::string("\x80"), wide), 1u);
    EXPECT_EQ(wide, u"\u20AC");

    ConversionClass chain(65001, 437);
    std::string narrow;
    EXPECT_EQ(Convert(chain, std::string("\xC3\xB8\xE2\x96\x91"), narrow), 5u);
    EXPECT_EQ(Hex(narrow), "9B B0");
}

TEST(Convert, MappingsFlagReachesTheWriter)
{
    std::string plain;
    std::string mapped;
    const std::u16string text = u"\u201Cquoted\u201D \u2026 \u2122";
    // Without the flag, each character that 28591 lacks gives one space, so 12 units give 12
    // bytes. With it the output can outgrow the source: here 17 bytes, as the ellipsis takes three
    // and the trade mark sign four.
    ConvertFromWide(28591, text, plain);
    ConvertFromWide(28591, text, mapped, true);
    EXPECT_EQ(plain, " quoted     ");
    EXPECT_EQ(mapped, "\"quoted\" ... (TM)");
}

} // namespace
