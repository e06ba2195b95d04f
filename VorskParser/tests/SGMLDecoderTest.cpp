/*
 * Pins down how character references are decoded in text and in links, and which ones stay as
 * written. Tables of inputs and results cover names, decimal and hexadecimal numbers through two
 * helpers that start from an empty target. Further tests cover what surrounds a call: text already
 * in the target, the page's charset, thrown errors and parallel use. The last one covers the
 * encoding helper, which leaves references alone and replaces its target, where DecodeSGMLText
 * appends.
 */
#include <VorskParser/VorskParserInvalidEncodingException.h>
#include <VorskParser/VorskSGMLDecoder.h>
#include <VorskParser/VorskSGMLEncodingHelper.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Vorsk::Testing::Utf8;
using VorskParser::DecodeSGMLText;
using VorskParser::DecodeSGMLURI;

std::u16string Decode(const std::string& text, bool only8Bit = false, Vorsk::CHARSET charset = Vorsk::CHARSET_CP1252)
{
    std::u16string target;
    DecodeSGMLText(charset, text, target, only8Bit);
    return target;
}

std::u16string DecodeUri(const std::string& text)
{
    std::u16string target;
    DecodeSGMLURI(Vorsk::CHARSET_CP1252, text, target);
    return target;
}

TEST(SGMLDecoderTest, ReplacesNamedAndDecimalReferences)
{
    struct Case {
        const char* text;
        std::u16string expected;
    };
    // A missing semicolon is accepted, case counts in names, and an unknown name stays as written.
    // A name stops at the first character that cannot belong to it, so "&sup2;" is the sign for
    // "&sup" followed by "2;". Number 150 takes its windows-1252 meaning, the en dash, while 128
    // stays U+0080 and 13 is not replaced at all.
    const Case cases[] = {
        {"fish &amp chips", u"fish & chips"},
        {"a&amp;b", u"a&b"},
        {"&AMP;", u"&AMP;"},
        {"&#233;", u"\u00E9"},
        {"&#233", u"\u00E9"},
        {"&#150;", u"\u2013"},
        {"&#128;", u"\u0080"},
        {"&#13;", u"&#13;"},
        {"&#9;&#10;", u"\t\n"},
        {"&#8364;", u"\u20AC"},
        {"&euro;", u"&euro;"},
        {"&#x41;", u"A"},
        {"&sup2;", u"\u22832;"},
        {"&abcdefghijkl;", u"&abcdefghijkl;"},
        {"&eacute;t&eacute;", u"\u00E9t\u00E9"},
        {"&diams;&hearts", u"\u2666\u2665"},
        {"&", u"&"},
        {"a & b;", u"a & b;"},
        {"&#;", u"&#;"},
        {"&#0;", u"\uFFFD"},
        {"&&amp;", u"&&"},
        {"no reference", u"no reference"},
        {"caf\xE9", u"caf\u00E9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.expected) << c.text << " -> " << Utf8(Decode(c.text));
}

// The first number is 2^32 + 38, which 32-bit arithmetic would wrap to 38, an ampersand.
TEST(SGMLDecoderTest, HugeAndInvalidNumbersReadAsTheReplacementCharacter)
{
    // No accumulation wraps into a valid code; zero, the surrogate range and
    // numbers past the last code point name no character: U+FFFD.
    EXPECT_EQ(Decode("&#4294967334;"), u"\uFFFD");
    // 1114112 is 0x110000, one past the last code point.
    EXPECT_EQ(Decode("&#1114112;"), u"\uFFFD");
    // 55296 is 0xD800, the first high surrogate; 56320 in the next line is 0xDC00, the first low
    // one.
    EXPECT_EQ(Decode("&#55296;"), u"\uFFFD");
    EXPECT_EQ(Decode("&#56320;x"), u"\uFFFDx");
    EXPECT_EQ(Decode("&#0000000038;"), u"&");
    EXPECT_EQ(Decode("&#000000000000000038;"), u"&");
    // The lookup takes the reference from its '&' on, here without a semicolon, and returns a code
    // point. 0 means no reference, as for the lone '&' below, while a number that names no
    // character gives U+FFFD.
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&#99999999999999"), 0xFFFDu);
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&#65"), 65u);
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&"), 0u);
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&eacute"), 0xE9u);
}

// Hexadecimal references take the numbers decimal ones take, in either
// case of "x" and of the digits.
TEST(SGMLDecoderTest, ReplacesHexadecimalReferences)
{
    struct Case {
        const char* text;
        std::u16string expected;
    };
    // The special numbers match the decimal table: 0x96 is 150 and 0xD is 13. Without a
    // hexadecimal digit right after the "x" the text is kept, as in "&#xylophone"; after at least
    // one digit the first other character ends the number, so "&#x41g" gives "Ag".
    const Case cases[] = {
        {"&#xE9;", u"\u00E9"},
        {"&#XE9;", u"\u00E9"},
        {"&#xe9", u"\u00E9"},
        {"caf&#xE9; &#x26; th&#x00e9;", u"caf\u00E9 & th\u00E9"},
        {"&#x96;", u"\u2013"},
        {"&#x3B1;&#x2665;", u"\u03B1\u2665"},
        {"&#x20AC;", u"\u20AC"},
        {"&#xD;", u"&#xD;"},
        {"&#x9;&#xA;", u"\t\n"},
        {"&#x;", u"&#x;"},
        {"&#x", u"&#x"},
        {"&#xG1;", u"&#xG1;"},
        {"&#xylophone", u"&#xylophone"},
        {"&#x0;", u"\uFFFD"},
        {"&#xD800;", u"\uFFFD"},
        {"&#x110000;", u"\uFFFD"},
        {"&#xFFFFFFFF41;", u"\uFFFD"},
        {"&#x000000041;", u"A"},
        // Digits read past the twelve characters of a reference's window.
        {"&#x0000000041;", u"A"},
        {"&#x41g", u"Ag"},
        {"&#x41;&#65;&#X41", u"AAA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.expected) << c.text << " -> " << Utf8(Decode(c.text));
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&#xE9"), 0xE9u);
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&#X3c9"), 0x3C9u);
    EXPECT_EQ(VorskParser::LookupSGMLEntity(u"&#x"), 0u);
    // only8Bit holds back wide names, not wide numbers: "&alpha;" would stay as written here.
    EXPECT_EQ(Decode("&#x3B1;", true), u"\u03B1");
    EXPECT_EQ(DecodeUri("a&#x2F;b?q=&#x3B1;&#x26;"), u"a/b?q=\u03B1&");
}

// Every character past Latin-1 has its numeric reference: the scripts of
// the world, and characters past U+FFFF as surrogate pairs.
TEST(SGMLDecoderTest, NumbersPastLatin1NameTheirCharacters)
{
    struct Case {
        const char* text;
        std::u16string expected;
    };
    // 128512 and 0x1F600 are the same number, so both spellings must give the same surrogate pair.
    // U+10FFFF is the highest number accepted, and a U+FFFD written out is simply itself.
    const Case cases[] = {
        {"&#1044;&#1072;", u"\u0414\u0430"},
        {"&#x4E2D;&#x6587;", u"\u4E2D\u6587"},
        {"&#x1F600;", u"\U0001F600"},
        {"&#128512;", u"\U0001F600"},
        {"&#x10FFFF;", u"\U0010FFFF"},
        {"&#xFFFD;", u"\uFFFD"},
        {"&#256;&#x100", u"\u0100\u0100"},
        {"&#x5D0;&#x627;&#x905;", u"\u05D0\u0627\u0905"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.expected) << c.text << " -> " << Utf8(Decode(c.text));
    // In a link's query too; a name past Latin-1 there is a parameter's.
    EXPECT_EQ(DecodeUri("/&#x4E2D;?q=&#x4E2D;&sup=1&lang=de"), u"/\u4E2D?q=\u4E2D&sup=1&lang=de");
}

TEST(SGMLDecoderTest, Only8BitKeepsWideReferences)
{
    // The limit is U+00FF: "&yuml;" lies exactly on it and is replaced, while alpha, U+03B1, is
    // beyond it.
    EXPECT_EQ(Decode("&alpha;", true), u"&alpha;");
    EXPECT_EQ(Decode("&yuml;", true), u"\u00FF");
    EXPECT_EQ(Decode("&alpha;", false), u"\u03B1");
}

TEST(SGMLDecoderTest, AppendingDecodesOnlyTheNewText)
{
    // The target already holds something that looks like a reference; decoding the whole string
    // again would turn it into a bare '&'.
    std::u16string target = u"&amp;";
    DecodeSGMLText(Vorsk::CHARSET_CP1252, std::string("x&lt;"), target);
    EXPECT_EQ(target, u"&amp;x<");
    DecodeSGMLText(Vorsk::CHARSET_CP1252, std::string("y"), target);
    EXPECT_EQ(target, u"&amp;x<y");
    // A new text that begins with NUL keeps its references; an empty one
    // adds nothing.
    DecodeSGMLText(Vorsk::CHARSET_CP1252, std::string("\0&lt;", 5), target);
    // The length is given because a plain literal would end at the NUL: 8 characters from before
    // and 5 new ones make 13.
    EXPECT_EQ(target, std::u16string(u"&amp;x<y\0&lt;", 13));
    DecodeSGMLText(Vorsk::CHARSET_CP1252, std::string(), target);
    EXPECT_EQ(target.size(), 13u);
}

TEST(SGMLDecoderTest, ConvertsFromThePageCharset)
{
    // The two bytes C3 A9 are one letter in UTF-8; read as windows-1252 they would become two.
    EXPECT_EQ(Decode("caf\xC3\xA9 &amp; th\xC3\xA9", false, Vorsk::CHARSET_UTF8), u"caf\u00E9 & th\u00E9");
    // A reference written with a non-ASCII letter after its name is no name.
    EXPECT_EQ(Decode("&amp\xC3\xA9;", false, Vorsk::CHARSET_UTF8), u"&amp\u00E9;");
}

TEST(SGMLDecoderTest, UnsupportedCharsetRaisesBeforeAppending)
{
    std::u16string target = u"kept";
    EXPECT_THROW(DecodeSGMLText(Vorsk::CHARSET_UNSUPPORTED, std::string("x"), target),
                 VorskParser::ParserInvalidEncodingException);
    // EXPECT_THROW also accepts types derived from the one named, so this line is satisfied by a
    // more specific parser error.
    EXPECT_THROW(DecodeSGMLURI(Vorsk::CHARSET_UNSUPPORTED, "x", target), VorskParser::ParserException);
    EXPECT_EQ(target, u"kept");
}

TEST(SGMLDecoderTest, UriQueriesKeepWideReferences)
{
    // In a query "&amp;" is still replaced, but "&alpha;" could be a parameter's name and stays.
    EXPECT_EQ(DecodeUri("x.asp?a=1&amp;b=&alpha;"), u"x.asp?a=1&b=&alpha;");
    EXPECT_EQ(DecodeUri("p&eacute;.htm"), u"p\u00E9.htm");
    // A '?' with nothing after it is dropped.
    EXPECT_EQ(DecodeUri("page?"), u"page");
    EXPECT_EQ(DecodeUri("?q=&alpha;&amp;"), u"?q=&alpha;&");
    EXPECT_EQ(DecodeUri(""), u"");
}

TEST(SGMLDecoderTest, TheTableIsBuiltOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element. The results are read after all threads are joined.
    std::vector<std::u16string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([i, &results] { results[i] = Decode("&eacute;&#150;&hearts;"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, u"\u00E9\u2013\u2665");
}

TEST(SGMLDecoderTest, EncodingHelperConvertsStringsAndWholeBuffers)
{
    const VorskParser::SGMLEncodingHelper helper(Vorsk::CHARSET_UTF8);
    EXPECT_EQ(helper.GetCharset(), Vorsk::CHARSET_UTF8);
    // The old content must be gone afterwards, and "&amp;" must come through undecoded.
    std::u16string target = u"old";
    EXPECT_EQ(helper.ExpandToUnicode(std::string("&amp; \xC3\xA9"), target), u"&amp; \u00E9");

    // Multi-byte sequences straddle the 4096-byte blocks.
    std::string text = "a";
    // Each round adds 5 bytes, so the text ends at 1 + 5 * 2000 = 10001 bytes. Offset 8192 then
    // falls between the two bytes of a letter, as (8192 - 1) % 5 is 1.
    while (text.size() < 10000)
        text += "\xC3\xA9\xE2\x82\xAC";
    VorskFile::MemoryBuffer buffer(1024);
    buffer.Put(text.data(), static_cast<std::uint32_t>(text.size()));
    std::u16string fromString;
    helper.ExpandToUnicode(text, fromString);
    std::u16string fromBuffer = u"old";
    helper.ExpandToUnicode(buffer, fromBuffer);
    EXPECT_EQ(fromBuffer, fromString);
    // One letter and 2000 pairs make 4001 characters; without this check two empty results would
    // also compare equal.
    EXPECT_GT(fromString.size(), 4000u);
}

} // namespace
