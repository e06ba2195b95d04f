/*
 * Checks how the tokenizer cuts a stream into tags, comments, text, raw text, server sections and
 * marked sections, and which offsets it gives them. Tokenize feeds one ASCII input to the byte or
 * the 16-bit parser and brings the result back to unit offsets and plain characters, so the same
 * expectations serve all three flavours. Hand-written cases check the parser and the reference
 * model together, and the model then judges random and very long inputs. The later tests use the
 * parser directly for the Parse callback, the state of the stream after release, and input in
 * chunks.
 */
#include "HtmlTokenizerReference.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using VorskParser::ElementType;
using VorskParser::HtmlStreamParserT;
using Element = HtmlTokenizerReference::Element;

// The number of units after which GetNext cuts an element. The tests use the byte parser's value
// for the 16-bit one too, which works because their expected offsets are counted in units.
constexpr std::uint32_t MAX = HtmlStreamParserT<char>::MAX_ELEMENT_UNITS;

} // namespace

namespace HtmlTokenizerReference {
// Stands in the namespace of Element because GoogleTest finds PrintTo through its argument's
// namespace. Long text is cut to 60 characters and followed by its full size, as some elements
// here are MAX units long.
void PrintTo(const Element& element, std::ostream* out)
{
    const std::string text = element.text.size() > 60 ? element.text.substr(0, 60) + "..." : element.text;
    *out << "{" << element.type << ", " << element.start << ", " << element.end << ", \"" << text << "\" ("
         << element.text.size() << ")}";
}
} // namespace HtmlTokenizerReference

namespace {

// How a test input (ASCII) is fed to a tokenizer: the 8-bit one in
// Windows-1252, or the 16-bit one in UTF-16 of either byte order.
struct Flavour {
    const char* name;
    bool wide;
    Vorsk::CHARSET charset;
};

// Lets GoogleTest show a parameter by its name and not as a dump of its bytes.
void PrintTo(const Flavour& flavour, std::ostream* out)
{
    *out << flavour.name;
}

std::string EncodeWide(const std::string& input, bool bigEndian)
{
    std::string bytes;
    for (char c : input) {
        // The letter "a" gives the bytes 61 00 in little-endian order and 00 61 in big-endian. The
        // length is passed to append because one of the two bytes is zero and would end a C
        // string.
        const char units[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        bytes.append(units, 2);
    }
    return bytes;
}

// Runs GetNext to the end and gives the elements with unit offsets and
// the text narrowed back to ASCII, for comparison with the reference.
std::vector<Element> Tokenize(const Flavour& flavour, const std::string& input, bool sections)
{
    std::vector<Element> elements;
    if (!flavour.wide) {
        Vorsk::ByteStreamBuf buffer(input);
        HtmlStreamParserT<char> parser(flavour.charset, buffer);
        parser.ParseSections(sections);
        std::string text;
        // The end is asked for before each call, since GetNext still returns an element there, an
        // empty one. Empty input therefore gives an empty list.
        while (!parser.EndOfFile()) {
            unsigned start = 0;
            unsigned end = 0;
            const ElementType type = parser.GetNext(start, end, text);
            elements.push_back(Element{type, start, end, text});
        }
        return elements;
    }
    const bool bigEndian = flavour.charset == Vorsk::CHARSET_UCS2BE;
    Vorsk::ByteStreamBuf buffer(EncodeWide(input, bigEndian));
    HtmlStreamParserT<char16_t> parser(flavour.charset, buffer);
    parser.ParseSections(sections);
    std::u16string text;
    while (!parser.EndOfFile()) {
        unsigned start = 0;
        unsigned end = 0;
        const ElementType type = parser.GetNext(start, end, text);
        // The units are still in the input's byte order. The character sits in the high byte for
        // big-endian, where 0x6100 >> 8 is "a", and in the low byte for little-endian.
        std::string narrow;
        for (char16_t unit : text)
            narrow.push_back(static_cast<char>(bigEndian ? unit >> 8 : unit));
        // The parser counts in bytes, so both offsets must fall on a unit boundary; halving an odd
        // one would hide the error.
        EXPECT_EQ(start % 2, 0u);
        EXPECT_EQ(end % 2, 0u);
        elements.push_back(Element{type, start / 2, end / 2, narrow});
    }
    return elements;
}

std::vector<Element> Reference(const std::string& input, bool sections)
{
    // The model gets the unencoded input, where one character is one unit, so its offsets fit
    // every flavour.
    return HtmlTokenizerReference::Tokenizer(input, sections).All();
}

class HtmlStreamParserFlavourTest : public testing::TestWithParam<Flavour> {};

// Runs each TEST_P of this suite once per flavour. The last argument makes the flavour's name part
// of the test name, so a failure shows which parser it came from; GoogleTest accepts just letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Units, HtmlStreamParserFlavourTest,
                         testing::Values(Flavour{"Bytes", false, Vorsk::CHARSET_CP1252},
                                         Flavour{"Utf16LE", true, Vorsk::CHARSET_UCS2LE},
                                         Flavour{"Utf16BE", true, Vorsk::CHARSET_UCS2BE}),
                         [](const testing::TestParamInfo<Flavour>& info) { return std::string(info.param.name); });

// The sections flag is passed to ParseSections and decides whether "<![" opens a marked section;
// server sections are found without it. An expected element is type, start, end and text, with end
// one past the last unit. The types are 0 for a tag, 1 for a comment, 2 for text, 3 for raw text,
// 4 for a server section and 5 for a marked section.
struct Case {
    const char* input;
    bool sections;
    std::vector<Element> expected;
};

TEST_P(HtmlStreamParserFlavourTest, CutsPagesIntoElements)
{
    // Elements follow each other without gaps: in the first case Hello takes 3 to 8 and the end
    // tag starts at 8. When an opener finds no end, its "<" becomes text and the scan goes on
    // behind it, so in the case with the unmatched quote the text stops at 13 and the b tag is
    // still found. The CDATA input has the same bounds with sections on and off, and just its type
    // changes from 5 to 0.
    const std::vector<Case> cases = {
        {"<p>Hello</p>", false, {{0, 0, 3, "<p>"}, {2, 3, 8, "Hello"}, {0, 8, 12, "</p>"}}},
        // A "<" without a tag opener after it is text.
        {"a < b", false, {{2, 0, 5, "a < b"}}},
        {"x<<a>", false, {{2, 0, 2, "x<"}, {0, 2, 5, "<a>"}}},
        // A quoted ">" does not close a tag; a quote after an ordinary unit
        // opens nothing; a stray quote after a quoted value is passed over.
        {"<a href=\"x>y\">t", false, {{0, 0, 14, "<a href=\"x>y\">"}, {2, 14, 15, "t"}}},
        {"<a title=x\"y>t", false, {{0, 0, 13, "<a title=x\"y>"}, {2, 13, 14, "t"}}},
        {"<a href=\"x\"\">t", false, {{0, 0, 13, "<a href=\"x\"\">"}, {2, 13, 14, "t"}}},
        // An unmatched quote makes the "<" text.
        {"<a href=\"x>y <b>", false, {{2, 0, 13, "<a href=\"x>y "}, {0, 13, 16, "<b>"}}},
        {"<a", false, {{2, 0, 2, "<a"}}},
        // Script content is raw text up to its end tag, in any case, with
        // white space or "/" after the name; "</scripts>" is not it.
        {"<script>if (a<b) x = 1;</script>",
         false,
         {{0, 0, 8, "<script>"}, {3, 8, 23, "if (a<b) x = 1;"}, {0, 23, 32, "</script>"}}},
        {"<SCRIPT>a</scripts>b</SCRIPT >c",
         false,
         {{0, 0, 8, "<SCRIPT>"}, {3, 8, 20, "a</scripts>b"}, {0, 20, 30, "</SCRIPT >"}, {2, 30, 31, "c"}}},
        {"<style>a</style/>", false, {{0, 0, 7, "<style>"}, {3, 7, 8, "a"}, {0, 8, 17, "</style/>"}}},
        {"<script/>x</script>", false, {{0, 0, 9, "<script/>"}, {3, 9, 10, "x"}, {0, 10, 19, "</script>"}}},
        // Comments and server sections inside a script are elements.
        {"<script>a<!-- x -->b<% y %>c</script>",
         false,
         {{0, 0, 8, "<script>"},
          {3, 8, 9, "a"},
          {1, 9, 19, "<!-- x -->"},
          {3, 19, 20, "b"},
          {4, 20, 27, "<% y %>"},
          {3, 27, 28, "c"},
          {0, 28, 37, "</script>"}}},
        {"<script>a<b>c", false, {{0, 0, 8, "<script>"}, {3, 8, 13, "a<b>c"}}},
        // After plaintext nothing opens an element.
        {"<plaintext><b>x</b>", false, {{0, 0, 11, "<plaintext>"}, {2, 11, 19, "<b>x</b>"}}},
        // Comments; one without "-->" is a tag up to the next ">".
        {"<!-->", false, {{1, 0, 5, "<!-->"}}},
        {"<!-- a -- b -->c", false, {{1, 0, 15, "<!-- a -- b -->"}, {2, 15, 16, "c"}}},
        {"<!-- never closed > more", false, {{0, 0, 19, "<!-- never closed >"}, {2, 19, 24, " more"}}},
        {"<!-- never closed", false, {{2, 0, 17, "<!-- never closed"}}},
        {"<!DOCTYPE html>", false, {{0, 0, 15, "<!DOCTYPE html>"}}},
        {"<?xml version=\"1.0\"?>", false, {{0, 0, 21, "<?xml version=\"1.0\"?>"}}},
        // Server sections and marked sections.
        {"<% x %>y", false, {{4, 0, 7, "<% x %>"}, {2, 7, 8, "y"}}},
        {"<%>", false, {{4, 0, 3, "<%>"}}},
        {"<% x > y", false, {{2, 0, 8, "<% x > y"}}},
        {"<![CDATA[a]]>b", true, {{5, 0, 13, "<![CDATA[a]]>"}, {2, 13, 14, "b"}}},
        {"<![CDATA[a]]>b", false, {{0, 0, 13, "<![CDATA[a]]>"}, {2, 13, 14, "b"}}},
        {"<![ x", true, {{2, 0, 5, "<![ x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string input(c.input);
        const auto got = Tokenize(GetParam(), input, c.sections);
        // The hand-written list judges the parser, and the second comparison then ties the model
        // to the same rules before the random tests rely on it.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(got, Reference(input, c.sections));
    }
}

TEST_P(HtmlStreamParserFlavourTest, ReadsNulAsSpace)
{
    // The length is given because a C string would stop at the first NUL. Each NUL turns into one
    // space, so no offset moves: the tag still runs from 3 to 7.
    const std::string input("a\0b<i\0>", 7);
    const std::vector<Element> expected = {{2, 0, 3, "a b"}, {0, 3, 7, "<i >"}};
    EXPECT_EQ(Tokenize(GetParam(), input, false), expected);
}

TEST_P(HtmlStreamParserFlavourTest, CutsLongElements)
{
    // Text in pieces of MAX units with contiguous offsets.
    const std::string longText(MAX + 5, 'x');
    EXPECT_EQ(Tokenize(GetParam(), longText, false),
              (std::vector<Element>{{2, 0, MAX, std::string(MAX, 'x')}, {2, MAX, MAX + 5, "xxxxx"}}));

    // A long comment keeps its first MAX units and its closing characters;
    // its end is the true end.
    const std::string comment = "<!--" + std::string(MAX, 'a') + "x-->z";
    // The comment is 4 + MAX + 1 + 3 = MAX + 8 units long, but its text has MAX + 3: the first MAX
    // units, which include the opener, and the three closing characters. For a cut comment, end
    // minus start is therefore not the length of the text.
    const auto elements = Tokenize(GetParam(), comment, false);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].type, VorskParser::ElementComment);
    EXPECT_EQ(elements[0].end, MAX + 8);
    EXPECT_EQ(elements[0].text, comment.substr(0, MAX) + "-->");
    EXPECT_EQ(elements[1], (Element{2, MAX + 8, MAX + 9, "z"}));

    // A long script stays raw text in every piece: its end tag is found
    // where the last piece reaches it.
    const std::string script = "<script>" + std::string(MAX + 10, 'x') + "</script>";
    // The start tag ends at 8, the first piece at MAX + 8, the ten units left over at MAX + 18 and
    // the nine-unit end tag at MAX + 27. If the open script were forgotten at the cut, the second
    // piece would come out as type 2.
    EXPECT_EQ(Tokenize(GetParam(), script, false),
              (std::vector<Element>{{0, 0, 8, "<script>"},
                                    {3, 8, MAX + 8, std::string(MAX, 'x')},
                                    {3, MAX + 8, MAX + 18, std::string(10, 'x')},
                                    {0, MAX + 18, MAX + 27, "</script>"}}));

    // After plaintext the rest comes in pieces too.
    const std::string plain = "<plaintext>" + std::string(MAX + 1, '<');
    // One unit more than MAX, so that a second piece is needed and has to be text as well.
    EXPECT_EQ(Tokenize(GetParam(), plain, false), Reference(plain, false));

    // Elements longer than the window but short of the cut.
    const std::string tag = "<a title=\"" + std::string(10000, '>') + "\">" + std::string(5000, 't') + "<b>";
    // The ten thousand ">" stand inside the quoted title. The search for the tag's end has to keep
    // its quote state across window refills, or it would stop at the first of them.
    EXPECT_EQ(Tokenize(GetParam(), tag, false), Reference(tag, false));
    const std::string shortScript = "<script>" + std::string(20000, '<') + "</script>";
    EXPECT_EQ(Tokenize(GetParam(), shortScript, false), Reference(shortScript, false));
    const std::string tail = "<a" + std::string(MAX + 20, ' ') + "/>";
    // This tag is 2 + MAX + 20 + 2 = MAX + 24 units long, so its closing characters lie behind the
    // point where elements are cut.
    EXPECT_EQ(Tokenize(GetParam(), tail, false), Reference(tail, false));
}

TEST_P(HtmlStreamParserFlavourTest, EndOfInputGivesEmptyElements)
{
    const bool wide = GetParam().wide;
    const std::string input = wide ? EncodeWide("<style>", GetParam().charset == Vorsk::CHARSET_UCS2BE) : "<style>";
    Vorsk::ByteStreamBuf buffer(input);
    // A generic lambda, because the two parsers and their text types differ.
    auto check = [&](auto& parser, auto& text) {
        unsigned start = 0;
        unsigned end = 0;
        EXPECT_EQ(parser.GetNext(start, end, text), VorskParser::ElementTag);
        EXPECT_TRUE(parser.EndOfFile());
        // The style tag has opened raw text and nothing closed it, so even the empty element at
        // the end is raw text. Its offsets are the input's size in bytes, 7 for the byte parser
        // and 14 for the 16-bit one.
        EXPECT_EQ(parser.GetNext(start, end, text), VorskParser::ElementRawText);
        EXPECT_EQ(start, end);
        EXPECT_EQ(end, input.size());
        EXPECT_TRUE(text.empty());
    };
    if (wide) {
        HtmlStreamParserT<char16_t> parser(GetParam().charset, buffer);
        std::u16string text;
        check(parser, text);
    } else {
        HtmlStreamParserT<char> parser(GetParam().charset, buffer);
        std::string text;
        check(parser, text);
    }
}

// Inputs built from the units that matter to the rules, compared with the
// reference model element for element.
TEST_P(HtmlStreamParserFlavourTest, MatchesTheReferenceOnRandomInput)
{
    static const std::vector<std::string> pieces = {
        "<", ">", "'", "\"", "=", " ", "\n", "/", "!", "-", "--", "%", "[", "]", "?", "#", "a", "b", "x=",
        "<a ", "<b>", "</a>", "<!--", "-->", "<%", "%>", "<![", "]>", "<script>", "</script>", "</SCRIPT ",
        "<style>", "</style>", "<plaintext>", "=\"", "='", "\0"};
    // The C++ standard fixes this generator's sequence, so a constant seed gives the same inputs
    // on every run and a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        std::string input;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            const std::string& piece = pieces[random() % pieces.size()];
            // The last piece is built from a C string that starts with NUL, so it is an empty
            // std::string, and so is the one it is compared with. As the one empty entry in the
            // list it stands for a single NUL unit, which is added here by count.
            input += piece == std::string("\0") ? std::string(1, '\0') : piece;
        }
        const bool sections = (random() & 1) != 0;
        SCOPED_TRACE(input);
        ASSERT_EQ(Tokenize(GetParam(), input, sections), Reference(input, sections));
    }
}

// Pages longer than the window: elements straddle refills and probes go
// back past the window's start.
TEST_P(HtmlStreamParserFlavourTest, MatchesTheReferenceAcrossWindows)
{
    // Closing parts are rare, so that searches run far.
    static const std::vector<std::string> pieces = {
        "<", "'", "\"", "=", " ", "a", "b", "<a ", "<!--", "<%", "<![", "text ", "<a title=\"", "&amp;"};
    static const std::vector<std::string> closers = {">", "-->", "%>", "]>", "<script>", "</script>", "<b>"};
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        std::string input;
        const int count = 1000 + static_cast<int>(random() % 3000);
        // About one piece in rarity is a closer, with rarity from 20 to 519. At 500, an input of
        // 2000 pieces has around four of them, so quotes, comments and sections stay open over
        // long stretches.
        const unsigned rarity = 20 + random() % 500;
        for (int i = 0; i < count; ++i)
            input += random() % rarity == 0 ? closers[random() % closers.size()] : pieces[random() % pieces.size()];
        const bool sections = (random() & 1) != 0;
        SCOPED_TRACE(round);
        ASSERT_EQ(Tokenize(GetParam(), input, sections), Reference(input, sections));
    }
}

// The inputs that made the tokenizer search to the end again and again
// give the same elements as the plain model.
TEST_P(HtmlStreamParserFlavourTest, RemembersFailedSearchesWithoutChangingElements)
{
    std::vector<std::string> inputs;
    auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // There is no ">" in this input, so each of the 3000 openers looks for its end in vain. If
    // each search ran to the end of the input, the work would grow with the square of its length.
    inputs.push_back(repeat("<a ", 3000));
    inputs.push_back(repeat("<!-- ", 3000) + ">");
    inputs.push_back(repeat("<% ", 3000));
    inputs.push_back(repeat("<![ ", 3000));
    // Quotes make a failed search harder to reuse: whether a ">" counts depends on the quotes met
    // since the search began, so a later start can see the same characters in another state.
    inputs.push_back("<a x=\"" + repeat("<b y='", 2000));
    inputs.push_back("<a x=\"" + repeat("<b y=' > ", 1000) + "\"");
    inputs.push_back(repeat("<a b=\"c\" ", 2000) + repeat("<d e='", 500));
    inputs.push_back("<a title=\"x> " + repeat("<b>", 2000));
    // Three kinds of opener inside a script, none of them closed and with no end tag, so each
    // search fails while raw text is being collected.
    inputs.push_back("<script>" + repeat("<!-- <% <![ ", 2000));
    inputs.push_back(repeat("<a x=\"\"\"' ", 2000) + ">" + repeat("<a ='> ", 500));
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 40));
        // Sections are switched on so that "<![" is searched for as a marked section and not as a
        // tag.
        EXPECT_EQ(Tokenize(GetParam(), input, true), Reference(input, true));
    }
}

// ---- Streams --------------------------------------------------------------

class Collector : public VorskParser::HtmlStreamParserCallback {
public:
    struct Item {
        ElementType type;
        unsigned start;
        unsigned end;
        std::u16string text;
        bool operator==(const Item&) const = default;
    };

    // The calls are logged as letters in the order they come, S and E for the document and e for
    // an element, so one string comparison checks the whole sequence.
    void StartDocument() override { events += "S"; }
    void EndDocument() override { events += "E"; }
    bool Element(ElementType type, unsigned start, unsigned end, const std::u16string& text) override
    {
        items.push_back({type, start, end, text});
        events += "e";
        // Returning false asks Parse to stop. The element is stored before the check, so a limit
        // of 2 keeps two items; the default is the largest size_t and does not stop a test.
        return items.size() < stopAfter;
    }

    std::vector<Item> items;
    std::string events;
    std::size_t stopAfter = static_cast<std::size_t>(-1);
};

TEST(HtmlStreamParserTest, ParseSkipsTheByteOrderMarkAndConvertsText)
{
    const std::string page = "\xEF\xBB\xBF<p>\xC3\xA9t\xC3\xA9</p>";
    {
        Vorsk::ByteStreamBuf buffer(page);
        HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
        Collector collector;
        EXPECT_TRUE(parser.Parse(collector));
        EXPECT_EQ(collector.events, "SeeeE");
        // The mark takes bytes 0 to 3 and gives no element, yet offsets still count from the start
        // of the stream. The text spans five bytes, 6 to 11, for three characters, because offsets
        // refer to the input and not to the converted text.
        EXPECT_EQ(collector.items[0], (Collector::Item{VorskParser::ElementTag, 3, 6, u"<p>"}));
        EXPECT_EQ(collector.items[1], (Collector::Item{VorskParser::ElementText, 6, 11, u"\u00E9t\u00E9"}));
    }
    {
        // In US-ASCII the mark is text, and GetNext never skips it.
        Vorsk::ByteStreamBuf buffer(page);
        HtmlStreamParserT<char> parser(Vorsk::CHARSET_US_ASCII, buffer);
        Collector collector;
        parser.Parse(collector);
        EXPECT_EQ(collector.items[0].type, VorskParser::ElementText);
        EXPECT_EQ(collector.items[0].start, 0u);
        EXPECT_EQ(collector.items[0].end, 3u);
    }
    {
        // The size is given because of the zero bytes. The first two bytes are the little-endian
        // mark, and the tag follows in six bytes, from 2 to 8.
        Vorsk::ByteStreamBuf buffer(std::string("\xFF\xFE<\0b\0>\0", 8));
        HtmlStreamParserT<char16_t> parser(Vorsk::CHARSET_UCS2LE, buffer);
        Collector collector;
        parser.Parse(collector);
        ASSERT_EQ(collector.items.size(), 1u);
        EXPECT_EQ(collector.items[0], (Collector::Item{VorskParser::ElementTag, 2, 8, u"<b>"}));
    }
}

TEST(HtmlStreamParserTest, ParseGivesNativeTextForBigEndianUnits)
{
    // The bytes 4E 2D are U+4E2D in big-endian order and would be U+2D4E if read the other way
    // round. GetNext leaves units in the input's order, while Parse hands the callback native
    // ones.
    Vorsk::ByteStreamBuf buffer(EncodeWide("<i>x", true) + std::string("\x4E\x2D", 2));
    HtmlStreamParserT<char16_t> parser(Vorsk::CHARSET_UCS2BE, buffer);
    Collector collector;
    parser.Parse(collector);
    ASSERT_EQ(collector.items.size(), 2u);
    EXPECT_EQ(collector.items[0], (Collector::Item{VorskParser::ElementTag, 0, 6, u"<i>"}));
    EXPECT_EQ(collector.items[1], (Collector::Item{VorskParser::ElementText, 6, 10, u"x\u4E2D"}));
}

TEST(HtmlStreamParserTest, ParseStopsWhenTheCallbackSaysSo)
{
    Vorsk::ByteStreamBuf buffer(std::string("<a>b<c>"));
    HtmlStreamParserT<char> parser(Vorsk::CHARSET_UNSURE, buffer);
    Collector collector;
    collector.stopAfter = 2;
    EXPECT_FALSE(parser.Parse(collector));
    // There is no E: after the callback returns false, Parse gives false itself, without a call to
    // EndDocument and without the third element.
    EXPECT_EQ(collector.events, "See");
}

TEST(HtmlStreamParserTest, ReleaseLeavesTheStreamAfterTheLastUnitRead)
{
    Vorsk::ByteStreamBuf buffer(std::string("<p>Hello <b>world"));
    {
        // The parser reads ahead of the element it returns. The inner block ends its life before
        // the stream is read again, and the bytes it did not use must be back by then.
        HtmlStreamParserT<char> parser(Vorsk::CHARSET_CP1252, buffer);
        std::string text;
        unsigned start = 0;
        unsigned end = 0;
        parser.GetNext(start, end, text);
        parser.GetNext(start, end, text);
        EXPECT_EQ(text, "Hello ");
    }
    std::string rest;
    char bytes[64];
    const unsigned got = buffer.Get(bytes, sizeof(bytes));
    rest.assign(bytes, got);
    EXPECT_EQ(rest, "<b>world");

    // Look-ahead bytes the stream held already come after the tokenizer's.
    Vorsk::ByteStreamBuf second(std::string("<b>x"));
    // The stream now yields yz before its own bytes. The parser uses up yz, and the rest must come
    // back exactly once, although ReleaseBuffer is called below and the destructor runs after it.
    second.SetLookAhead(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[2]{'y', 'z'}), 2);
    {
        HtmlStreamParserT<char> parser(Vorsk::CHARSET_CP1252, second);
        std::string text;
        unsigned start = 0;
        unsigned end = 0;
        EXPECT_EQ(parser.GetNext(start, end, text), VorskParser::ElementText);
        EXPECT_EQ(text, "yz");
        parser.ReleaseBuffer();
        // With no stream attached the parser reports the end of the file, though the stream still
        // holds bytes. A new parser without a buffer does the same.
        EXPECT_TRUE(parser.EndOfFile());
    }
    const unsigned secondGot = second.Get(bytes, sizeof(bytes));
    EXPECT_EQ(std::string(bytes, secondGot), "<b>x");
}

TEST(HtmlStreamParserTest, ChunksKeepTheOpenScriptAndRestartOffsets)
{
    HtmlStreamParserT<char> parser(Vorsk::CHARSET_CP1252);
    EXPECT_TRUE(parser.EndOfFile());
    std::vector<Element> elements;
    for (const std::string chunk : {"<p><script>if (a<b", "<c) x();</script><i>"}) {
        Vorsk::ByteStreamBuf buffer(chunk);
        parser.SetBuffer(buffer);
        std::string text;
        while (!parser.EndOfFile()) {
            unsigned start = 0;
            unsigned end = 0;
            const ElementType type = parser.GetNext(start, end, text);
            elements.push_back(Element{type, start, end, text});
        }
        // Detached before buffer is destroyed at the end of this pass. The parser itself lives on
        // and remembers that a script is open.
        parser.ReleaseBuffer();
    }
    // The first chunk ends inside the script, and the raw text so far is given out, 11 to 18. In
    // the second, "<c) x();" is still raw text, now from 0. Without the remembered script,
    // everything up to the first ">", the script's end tag included, would be one tag from 0 to
    // 17.
    const std::vector<Element> expected = {{0, 0, 3, "<p>"},
                                           {0, 3, 11, "<script>"},
                                           {3, 11, 18, "if (a<b"},
                                           {3, 0, 8, "<c) x();"},
                                           {0, 8, 17, "</script>"},
                                           {0, 17, 20, "<i>"}};
    EXPECT_EQ(elements, expected);
}

TEST(HtmlStreamParserTest, DropsATrailingOddByteOfWideInput)
{
    // Five bytes hold two whole units and half of a third; the size is given because of the zero
    // bytes.
    Vorsk::ByteStreamBuf buffer(std::string("a\0b\0c", 5));
    {
        HtmlStreamParserT<char16_t> parser(Vorsk::CHARSET_UCS2LE, buffer);
        std::u16string text;
        unsigned start = 0;
        unsigned end = 0;
        EXPECT_EQ(parser.GetNext(start, end, text), VorskParser::ElementText);
        EXPECT_EQ(text, u"ab");
        EXPECT_EQ(end, 4u);
        EXPECT_TRUE(parser.EndOfFile());
    }
    char byte;
    // The odd byte is used up along with the units before it and does not go back to the stream on
    // release.
    EXPECT_EQ(buffer.Get(&byte, 1), 0u);
}

} // namespace
