#include <VorskCharset/VorskConv.h>

#include "ConvTestHelpers.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VorskCharset::Conv;
using namespace ConvTesting;
using Vorsk::Testing::Hex;

// One call of a reader: source bytes (hexadecimal), the room of the
// target, the UTF-16 expected and the bytes consumed.
struct ReadCase {
    const char* source;
    std::uint32_t room;
    std::u16string expected;
    std::uint32_t consumed;
};

void CheckReader(Vorsk::CHARSET id, std::initializer_list<ReadCase> cases)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << id << ": " << c.source << " room " << c.room);
        const Outcome outcome = Call(MbToWcConversionFunction(id), FromHex(c.source), c.room);
        EXPECT_EQ(UnitsHex(Units(outcome.bytes)), UnitsHex(c.expected));
        EXPECT_EQ(outcome.bytes.size() % 2, 0u);
        EXPECT_EQ(outcome.consumed, c.consumed);
    }
}

// One call of a writer: the UTF-16 source, the room, the bytes expected
// (hexadecimal) and the bytes of source consumed.
struct WriteCase {
    std::u16string source;
    std::uint32_t room;
    const char* expected;
    std::uint32_t consumed;
};

void CheckWriter(Vorsk::CHARSET id, std::initializer_list<WriteCase> cases)
{
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << id << ": " << UnitsHex(c.source) << " room " << c.room);
        const Outcome outcome = Call(WcToMbConversionFunction(id), Le(c.source), c.room);
        EXPECT_EQ(Hex(outcome.bytes), Hex(FromHex(c.expected)));
        EXPECT_EQ(outcome.consumed, c.consumed);
    }
}

TEST(Utf8, Reader)
{
    CheckReader(65001, {
        {"41 7F", 100, u"A\u007F", 2},
        {"E2 82 AC", 100, u"\u20AC", 3},
        {"C3 A9", 100, u"\u00E9", 2},
        // Supplementary characters arrive as surrogate pairs.
        {"F0 9F 98 80", 100, u"\U0001F600", 4},
        {"F4 8F BF BF", 100, u"\U0010FFFF", 4},
        {"F0 90 80 80", 100, u"\U00010000", 4},
        // Overlong forms are refused: every byte becomes a space.
        {"C0 80", 100, u"  ", 2},
        {"C1 BF", 100, u"  ", 2},
        {"E0 80 80", 100, u"   ", 3},
        {"E0 9F BF", 100, u"   ", 3},
        {"F0 8F BF BF", 100, u"    ", 4},
        {"F8 87 BF BF BF", 100, u"     ", 5},
        {"FC 83 BF BF BF BF", 100, u"      ", 6},
        // Well-formed sequences of values that are no characters read as
        // one space: encoded surrogates, and values beyond U+10FFFF.
        {"ED A0 80", 100, u" ", 3},
        {"ED BF BF 41", 100, u" A", 4},
        {"F4 90 80 80", 100, u" ", 4},
        {"F7 BF BF BF", 100, u" ", 4},
        {"F8 88 80 80 80", 100, u" ", 5},
        {"FC 84 80 80 80 80", 100, u" ", 6},
        // Bytes that begin nothing, and leads followed by a wrong byte, give
        // a space each and the next byte is read afresh.
        {"80 BF FE FF", 100, u"    ", 4},
        {"C3 41", 100, u" A", 2},
        {"E2 82 41", 100, u"  A", 3},
        {"F0 9F 41", 100, u"  A", 3},
        // An incomplete sequence at the end waits for more bytes.
        {"C3", 100, u"", 0},
        {"41 C3", 100, u"A", 1},
        {"41 E2 82", 100, u"A", 1},
        {"F0 9F 98", 100, u"", 0},
        {"FC 84 80 80 80", 100, u"", 0},
        // The byte-order mark is a character here.
        {"EF BB BF 41", 100, u"\uFEFFA", 4},
        // Room: a pair is written whole or not at all.
        {"41 F0 9F 98 80", 4, u"A", 1},
        {"41 F0 9F 98 80", 6, u"A\U0001F600", 5},
        {"41 42", 3, u"A", 1},
        {"", 100, u"", 0},
    });
}

TEST(Utf8, ReaderStopsAfterOneCharacter)
{
    const Outcome outcome = Call(MbToWcConversionFunction(65001), FromHex("F0 9F 98 80 41"), 100, false, true);
    EXPECT_EQ(outcome.consumed, 4u);
    EXPECT_EQ(UnitsHex(Units(outcome.bytes)), "D83D DE00");
}

TEST(Utf8, Writer)
{
    CheckWriter(65001, {
        {u"A\u00E9\u20AC", 100, "41 C3 A9 E2 82 AC", 6},
        // A sequence that does not fit stops the writer.
        {u"A\u00E9\u20AC", 3, "41 C3 A9", 4},
        {u"A\u00E9\u20AC", 2, "41", 2},
        {u"\u07FF\u0800\uFFFF", 100, "DF BF E0 A0 80 EF BF BF", 6},
        // A surrogate pair is one 4-byte sequence.
        {u"\U0001F600", 100, "F0 9F 98 80", 4},
        {u"\U0001F600", 3, "", 0},
        {u"\U00010000\U0010FFFF", 100, "F0 90 80 80 F4 8F BF BF", 8},
        // Lone surrogates become a space; the unit after a lone high one is
        // written on its own.
        {u"\xDE00" u"A", 100, "20 41", 4},
        {u"\xD83D" u"A", 100, "20 41", 4},
        {u"\xD83D\xD83D\xDE00", 100, "20 F0 9F 98 80", 6},
        // A high surrogate at the end waits for its partner.
        {u"A\xD83D", 100, "41", 2},
    });
}

TEST(Ucs2, ReaderFollowsTheMarks)
{
    CheckReader(1200, {
        {"00 41 00 42", 100, u"AB", 4},
        {"FF FE 41 00", 100, u"A", 4},
        {"FE FF 00 41", 100, u"A", 4},
        {"FF FE 41 00 42 00", 100, u"AB", 6},
        {"D8 3D DE 00", 100, u"  ", 4},
        {"00 41 00", 100, u"A", 2},
        {"FF FE", 100, u"", 2},
        {"00 41 00 42", 3, u"A", 2},
    });
}

TEST(Ucs2, WriterIsBigEndianWithoutAMark)
{
    CheckWriter(1200, {
        {u"AB", 100, "00 41 00 42", 4},
        {u"\uFFFE\uFEFF", 100, "00 20 FE FF", 4},
        // A pair is one character UCS2 cannot hold: one space.
        {u"\U0001F600" u"A", 100, "00 20 00 41", 6},
        {u"\xDE00\xD83D" u"A", 100, "00 20 00 20 00 41", 6},
        {u"A\xD83D", 100, "00 41", 2},
        {u"AB", 3, "00 41", 2},
    });
}

TEST(Ucs2Be, BigEndianUtf16)
{
    CheckReader(1210, {
        // Marks are characters.
        {"00 41 FE FF FF FE", 100, u"A\uFEFF\uFFFE", 6},
        // Pairs pass whole; lone surrogates pass as they are.
        {"D8 3D DE 00", 100, u"\U0001F600", 4},
        {"DE 00 D8 3D 00 41", 100, u"\xDE00\xD83D" u"A", 6},
        // A high surrogate at the end waits for its partner; a target with
        // room for one half of a pair takes neither.
        {"00 41 D8 3D", 100, u"A", 2},
        {"00 41 D8 3D DE", 100, u"A", 2},
        {"00 41 D8 3D DE 00", 4, u"A", 2},
        {"00 41 00", 100, u"A", 2},
    });
    CheckWriter(1210, {
        {u"A\uFEFF\uFFFE", 100, "00 41 FE FF FF FE", 6},
        {u"\U0001F600", 100, "D8 3D DE 00", 4},
        {u"\xDE00" u"A", 100, "DE 00 00 41", 4},
        {u"A\U0001F600", 4, "00 41", 2},
        {u"A\xD83D", 100, "00 41", 2},
        {u"ABC", 5, "00 41 00 42", 4},
    });
    const Outcome one = Call(MbToWcConversionFunction(1210), FromHex("D8 3D DE 00 00 41"), 100, false, true);
    EXPECT_EQ(one.consumed, 4u);
    EXPECT_EQ(UnitsHex(Units(one.bytes)), "D83D DE00");
}

TEST(Ucs2Le, InternalFormIsCopied)
{
    CheckReader(1201, {
        {"41 00 42 00", 100, u"AB", 4},
        {"41 00 42 00", 3, u"A", 2},
        // An odd last byte waits for the rest of its unit.
        {"41 00 42", 100, u"A", 2},
        {"3D D8 00 DE", 100, u"\U0001F600", 4},
        // A pair is copied whole or not at all, and a high surrogate at the
        // end waits for its partner.
        {"41 00 3D D8 00 DE", 4, u"A", 2},
        {"41 00 3D D8 00 DE", 5, u"A", 2},
        {"41 00 3D D8", 100, u"A", 2},
        {"41 00 3D D8 00", 100, u"A", 2},
        {"3D D8 41 00", 100, u"\xD83D" u"A", 4},
    });
    CheckWriter(1201, {
        {u"AB", 100, "41 00 42 00", 4},
        // Whole units only: an odd last byte of room stays unused.
        {u"AB", 3, "41 00", 2},
        {u"A\U0001F600", 4, "41 00", 2},
        {u"A\U0001F600", 5, "41 00", 2},
        {u"A\U0001F600" u"B", 7, "41 00 3D D8 00 DE", 6},
        {u"A\xD83D", 100, "41 00", 2},
        {u"\xDE00\xD83D" u"A", 100, "00 DE 3D D8 41 00", 6},
    });
    const Outcome one = Call(MbToWcConversionFunction(1201), Le(u"AB"), 100, false, true);
    EXPECT_EQ(one.consumed, 2u);
    const Outcome pair = Call(WcToMbConversionFunction(1201), Le(u"\U0001F600" u"A"), 100, false, true);
    EXPECT_EQ(pair.consumed, 4u);
}

TEST(Ucs4, Reader)
{
    CheckReader(1211, {
        {"00 00 00 41", 100, u"A", 4},
        {"00 00 FE FF 00 00 00 41", 100, u"A", 8},
        {"FF FE 00 00 41 00 00 00", 100, u"A", 8},
        {"00 01 F6 00", 100, u"\U0001F600", 4},
        {"00 10 FF FF", 100, u"\U0010FFFF", 4},
        {"00 00 D8 00", 100, u" ", 4},
        {"00 11 00 00", 100, u" ", 4},
        {"00 00 00 41 00 00 00", 100, u"A", 4},
        {"00 01 F6 00", 2, u"", 0},
    });
}

TEST(Ucs4, Writer)
{
    CheckWriter(1211, {
        {u"A", 100, "00 00 00 41", 2},
        {u"\uFFFE", 100, "00 00 00 20", 2},
        {u"\U0001F600", 100, "00 01 F6 00", 4},
        {u"\xDE00", 100, "00 00 00 20", 2},
        {u"A\xD83D", 100, "00 00 00 41", 2},
        {u"AB", 7, "00 00 00 41", 2},
    });
}

TEST(Utf16Stream, Reader)
{
    CheckReader(65010, {
        {"FE FF 00 41", 100, u"A", 4},
        {"FF FE 41 00", 100, u"A", 4},
        {"00 41 00 42", 100, u"AB", 4},
        {"D8 3D DE 00", 100, u"\U0001F600", 4},
        {"FF FE 3D D8 00 DE", 100, u"\U0001F600", 6},
        // A high surrogate without its partner is a space; what follows it
        // is read on its own.
        {"D8 3D 00 41", 100, u" A", 4},
        {"DE 00 00 41", 100, u" A", 4},
        {"00 41 D8 3D", 100, u"A", 2},
        {"00 41 00", 100, u"A", 2},
        {"D8 3D DE 00", 2, u"", 0},
        // Marks repeated by the writer are dropped.
        {"FE FF 00 41 FE FF 00 42", 100, u"AB", 8},
    });
}

TEST(Utf16Stream, Writer)
{
    CheckWriter(65010, {
        {u"AB", 100, "FE FF 00 41 00 42", 4},
        {u"A", 3, "", 0},
        {u"AB", 4, "FE FF 00 41", 2},
        // The mark comes first, whatever the first character.
        {u"\uFFFE" u"A", 100, "FE FF 00 20 00 41", 4},
        {u"\U0001F600", 100, "FE FF D8 3D DE 00", 4},
        {u"\xDE00", 100, "FE FF 00 20", 2},
        {u"A\xD83D", 100, "FE FF 00 41", 2},
    });
}

// Every character of the form goes out and comes back unchanged.
void CheckRoundTrip(Vorsk::CHARSET id, bool supplementary, std::initializer_list<char32_t> excluded)
{
    std::u16string all;
    for (char32_t c = 0; c <= (supplementary ? 0x10FFFF : 0xFFFF); ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || std::find(excluded.begin(), excluded.end(), c) != excluded.end())
            continue;
        if (c < 0x10000) {
            all.push_back(static_cast<char16_t>(c));
        } else {
            all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    const std::string source = Le(all);
    const auto room = static_cast<std::uint32_t>(source.size() * 2 + 2);
    const Outcome out = Call(WcToMbConversionFunction(id), source, room);
    ASSERT_EQ(out.consumed, source.size());
    const Outcome back = Call(MbToWcConversionFunction(id), out.bytes, room);
    ASSERT_EQ(back.consumed, out.bytes.size());
    const std::u16string result = Units(back.bytes);
    ASSERT_EQ(result.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(result[i], all[i]) << "at unit " << i;
}

TEST(UnicodeForms, RoundTripOverEveryCharacter)
{
    {
        SCOPED_TRACE("UTF-8");
        CheckRoundTrip(65001, true, {});
    }
    {
        SCOPED_TRACE("UTF-16");
        CheckRoundTrip(65010, true, {0xFEFF, 0xFFFE});
    }
    {
        SCOPED_TRACE("UCS4");
        CheckRoundTrip(1211, true, {0xFEFF, 0xFFFE});
    }
    {
        SCOPED_TRACE("UCS2");
        CheckRoundTrip(1200, false, {0xFEFF, 0xFFFE});
    }
    {
        SCOPED_TRACE("UCS2BE");
        CheckRoundTrip(1210, true, {});
    }
    {
        SCOPED_TRACE("UCS2LE");
        CheckRoundTrip(1201, true, {});
    }
}

TEST(Utf8, EncodingAgreesWithTheStandardForm)
{
    // The encoder is checked against sequences built by the definition, so
    // a round trip of two matching mistakes cannot pass.
    for (char32_t c : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        std::string expected;
        if (c < 0x80) {
            expected.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            expected.push_back(static_cast<char>(0xC0 | (c >> 6)));
            expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            expected.push_back(static_cast<char>(0xE0 | (c >> 12)));
            expected.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            expected.push_back(static_cast<char>(0xF0 | (c >> 18)));
            expected.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            expected.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        std::u16string text;
        if (c < 0x10000) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        EXPECT_EQ(Hex(Call(WcToMbConversionFunction(65001), Le(text)).bytes), Hex(expected));
    }
}

} // namespace
