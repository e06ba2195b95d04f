// The RTF converter: the reader's edge cases as a table of documents and
// the strings (text, attributes, link) they give; errors; the information
// group and user properties; the bounds on nesting, numbers and memory;
// stop, compressed input and the factory.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoRTFConverter.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskVariant.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace RTFConverterTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::CorruptedDocumentException;
using ZorvoConvertersNS::RTFConverter;

// Bit flags, so a piece with several styles is written as B | I | U. Attributes are compared as a
// whole number, so a style that stays on by mistake fails a case just as a missing one does.
constexpr std::uint32_t B = ConverterString::STRING_BOLD;
constexpr std::uint32_t I = ConverterString::STRING_ITALIC;
constexpr std::uint32_t U = ConverterString::STRING_UNDERLINE;

// One string the device received.
struct Piece {
    // Left implicit and with defaults so that the tables can write {u"one"} for plain text and
    // {u"b", B} for styled text; a piece that names no link must have come out with an empty one.
    Piece(std::u16string text_, std::uint32_t attributes_ = 0, std::u16string link_ = std::u16string())
        : text(std::move(text_)), attributes(attributes_), link(std::move(link_))
    {
    }

    std::u16string text;
    std::uint32_t attributes = 0;
    std::u16string link;

    // Comparing whole vectors of pieces with EXPECT_EQ needs this operator. It checks the link
    // too, so a link that leaks onto the text after a field is a mismatch.
    bool operator==(const Piece& other) const
    {
        return text == other.text && attributes == other.attributes && link == other.link;
    }
};

std::ostream& operator<<(std::ostream& out, const Piece& piece)
{
    out << '"';
    for (const char16_t unit : piece.text) {
        if (unit >= 0x20 && unit < 0x7F)
            out << static_cast<char>(unit);
        else
            out << "\\u" << std::hex << static_cast<unsigned>(unit) << std::dec;
    }
    out << "\" " << piece.attributes;
    if (!piece.link.empty())
        out << " link of " << piece.link.size() << " units";
    return out;
}

// A text device that keeps every string with its attributes and link.
class PieceDevice : public RecordingDevice {
public:
    explicit PieceDevice(Vorsk::BinaryStreamBuf& output) : RecordingDevice(output) {}

    std::vector<Piece> pieces;

protected:
    // Keeps the string first and then hands it to the base class, so the device still does its
    // usual work and its event list stays usable beside the pieces.
    void vWriteString(const ConverterString& text, const std::u16string& link) override
    {
        pieces.push_back({text.String(), text.StringAttributes(), link});
        RecordingDevice::vWriteString(text, link);
    }
};

// Runs the converter's own conversion (not the analyses) over `bytes`.
class BareRTFConverter : public RTFConverter {
public:
    // The using declaration makes vConvert public here, so a test can call the reader directly
    // with the parameters of a Conversion.
    BareRTFConverter() : RTFConverter("") {}
    using RTFConverter::vConvert;
};

// What outlives a conversion: copies of the device's lists and a smart pointer to its document
// information, since the device itself is gone when Convert returns.
struct Converted {
    std::vector<std::string> events;
    std::vector<Piece> pieces;
    Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo> info;
};

Converted Convert(const std::string& bytes)
{
    // One const converter serves every call of this function, so a conversion must leave nothing
    // behind in it: a font table or code page kept from one document would change the result of
    // the next.
    static const BareRTFConverter converter;
    // The buffer is declared before the device built over it, and the device before the
    // conversion, so that they are destroyed in the opposite order.
    Vorsk::ByteStreamBuf output;
    PieceDevice device(output);
    Conversion conversion(device, bytes);
    converter.vConvert(conversion.Params());
    return {device.events, device.pieces, device.GetDocumentInfo()};
}

// The events a failed conversion left, after checking that it failed
// with CorruptedDocumentException.
std::vector<std::string> CorruptedEvents(const std::string& bytes)
{
    static const BareRTFConverter converter;
    Vorsk::ByteStreamBuf output;
    PieceDevice device(output);
    Conversion conversion(device, bytes);
    // EXPECT_THROW reports a failure but does not end the function, so the events are returned
    // either way. The message is cut to 80 bytes because some callers pass documents of 100000
    // braces and more.
    EXPECT_THROW(converter.vConvert(conversion.Params()), CorruptedDocumentException) << bytes.substr(0, 80);
    return device.events;
}

// Drops attributes, links and the places where the text was cut. Tests use it when only the
// characters matter, and compare the pieces themselves when the cuts matter too.
std::u16string Joined(const std::vector<Piece>& pieces)
{
    std::u16string text;
    for (const Piece& piece : pieces)
        text += piece.text;
    return text;
}

// Sets TZ for one test and puts the old value back.
class TimeZoneScope {
public:
    // The time zone belongs to the whole process, so the object must live as long as the
    // conversion and the checks that depend on it. Tests that use it declare it first.
    explicit TimeZoneScope(const char* zone)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is replaced.
        if (const char* old = std::getenv("TZ"))
            m_Old = old;
        setenv("TZ", zone, 1);
        // The C library reads TZ again here; changing the variable alone need not affect later
        // local time conversions.
        tzset();
    }
    ~TimeZoneScope()
    {
        // A variable that was not set before is removed rather than set to some value, which is
        // why the old value is optional.
        if (m_Old)
            setenv("TZ", m_Old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_Old;
};

struct ReaderCase {
    const char* name;
    // Built from a plain literal, so a zero byte in a case would end the document there.
    // Backslashes are doubled for C++: "\\par" is the control word \par.
    std::string rtf;
    std::vector<Piece> expected;
};

// Must stay above the table: objects of one source file are initialized in the order they are
// defined, and READER_CASES copies this string.
const std::u16string LINK = u"http://docs.example.org/a b?x=1";

const ReaderCase READER_CASES[] = {
    {"one group", "{\\rtf1 Hello}", {{u"Hello"}}},
    {"par between two words", "{\\rtf1 one\\par two}", {{u"one"}, {u"\n"}, {u"two"}}},
    {"source line ends add nothing", "{\\rtf1 on\r\ne\\par\r\n\r\ntwo\n}", {{u"one"}, {u"\n"}, {u"two"}}},
    {"bold in a nested group and back", "{\\rtf1 a{\\b b}c}", {{u"a"}, {u"b", B}, {u"c"}}},
    {"b0, b and b1", "{\\rtf1\\b a\\b0 b\\b1 c\\b0\\b d}", {{u"a", B}, {u"b"}, {u"c", B}, {u"d", B}}},
    {"italic, underline and plain", "{\\rtf1\\i\\ul\\b x\\ulnone y\\plain z}", {{u"x", B | I | U}, {u"y", B | I}, {u"z"}}},
    {"plain clears hidden", "{\\rtf1\\v a\\plain b}", {{u"b"}}},
    {"v, deleted and strike drop text and line feeds",
     "{\\rtf1 a{\\v hidden\\par}b{\\deleted x\\par}{\\strike y\\line}{\\strike0 s}c}",
     {{u"a"}, {u"b"}, {u"s"}, {u"c"}}},
    {"hexadecimal byte under the default code page", "{\\rtf1 caf\\'e9}", {{u"caf"}, {u"\u00e9"}}},
    {"hexadecimal byte after mac", "{\\rtf1\\mac caf\\'e9}", {{u"caf"}, {u"\u00c8"}}},
    {"hexadecimal byte after pc", "{\\rtf1\\pc \\'82}", {{u"\u00e9"}}},
    {"hexadecimal bytes after ansicpg1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0}", {{u"\u041f"}, {u"\u0440"}}},
    {"a double-byte ansicpg reads lead and trail as one character", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}",
     {{u"\u3042"}}},
    {"u with one fallback character", "{\\rtf1 \\u8364?x}", {{u"\u20ac"}, {u"x"}}},
    {"u after uc0 keeps the character", "{\\rtf1\\uc0 \\u8364?}", {{u"\u20ac"}, {u"?"}}},
    {"negative u", "{\\rtf1 \\u-4064?}", {{u"\uf020"}}},
    {"fallback stopped by a brace", "{\\rtf1{\\uc3\\u8364 a}b}", {{u"\u20ac"}, {u"b"}}},
    {"a control word is one fallback character", "{\\rtf1\\u233\\'e9 x}", {{u"\u00e9"}, {u" x"}}},
    {"star with an unknown word", "{\\rtf1 a{\\*\\unknownword hidden {\\b text}}b}", {{u"a"}, {u"b"}}},
    {"star with a known word", "{\\rtf1 a{\\*\\ud shown}b}", {{u"a"}, {u"shown"}, {u"b"}}},
    {"an unknown word without star", "{\\rtf1 a{\\unknownword shown}b}", {{u"a"}, {u"shown"}, {u"b"}}},
    {"font table with nested groups", "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1{\\*\\panose 02}Arial;}}text}", {{u"text"}}},
    {"bin inside a skipped group", "{\\rtf1{\\pict\\bin4 {}}\\}text}", {{u"text"}}},
    {"bin in the text", "{\\rtf1 a\\bin3 }{\\b}", {{u"a"}, {u"b"}}},
    {"upr skips its first group", "{\\rtf1{\\upr{ansi}{\\*\\ud wide}}}", {{u"wide"}}},
    {"info subgroups with unknown words", "{\\rtf1{\\info{\\version2}{\\edmins5}}body}", {{u"body"}}},
    {"hyperlink, quote then brace",
     "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://docs.example.org/a b?x=1\"}{\\fldrslt the link}}after}",
     {{u"the link", 0, LINK}, {u"after"}}},
    {"hyperlink, quote then spaces",
     "{\\rtf1{\\field{\\*\\fldinst{ HYPERLINK \"http://docs.example.org/a b?x=1\"   }}{\\fldrslt{\\ul the link}}}after}",
     {{u"the link", U, LINK}, {u"after"}}},
    {"another instruction", "{\\rtf1{\\field{\\*\\fldinst PAGE \\\\* MERGEFORMAT}{\\fldrslt 3}}}", {{u"3"}}},
    {"hyperlink without a target", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"\"}{\\fldrslt x}}}", {{u"x"}}},
    {"digits and a space after a control symbol", "{\\rtf1 1\\~000}", {{u"1"}, {u" "}, {u"000"}}},
    {"one space after par", "{\\rtf1 a\\par b}", {{u"a"}, {u"\n"}, {u"b"}}},
    {"two spaces after par", "{\\rtf1 a\\par  b}", {{u"a"}, {u"\n"}, {u" b"}}},
    {"symbols", "{\\rtf1\\\\\\{\\}\\|\\-\\_\\tab\\cell\\row\\sect}",
     {{u"\\"}, {u"{"}, {u"}"}, {u"|"}, {u"-"}, {u"\t"}, {u"\t"}, {u"\n"}, {u"\n\n"}}},
    {"quotes, dashes and bullet", "{\\rtf1\\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\bullet}",
     {{u"\u2018"}, {u"\u2019"}, {u"\u201c"}, {u"\u201d"}, {u"-"}, {u"\u2022"}}},
    {"bytes after the document group are not read", "{\\rtf1 a}\\bin99 {{{", {{u"a"}}},
    {"a hexadecimal symbol of other digits keeps its low byte", "{\\rtf1 \\'zz}", {{u"S"}}},
    {"a parameter keeps ten digits and is clamped", "{\\rtf1\\uc99999999999999\\u8364 abc}x}", {{u"\u20ac"}}},
    {"a long zero parameter", "{\\rtf1\\b000000000000000 x}", {{u"x"}}},
};

TEST(RTFConverter, ReaderCases)
{
    // The cases run in one loop, and SCOPED_TRACE adds the name of the case to a failure. The
    // checks on the pieces do not stop the loop, so one run shows every case whose pieces differ.
    for (const ReaderCase& test : READER_CASES) {
        SCOPED_TRACE(test.name);
        const Converted converted = Convert(test.rtf);
        EXPECT_EQ(converted.pieces, test.expected);
        // A good document is bracketed by these two events. CorruptedDocuments relies on the same
        // pair from the other side: a failed conversion must not report "end".
        EXPECT_EQ(converted.events.front(), "start");
        EXPECT_EQ(converted.events.back(), "end");
    }
}

// For cases where the decoded characters count and their split into strings does not, such as a
// word that arrives as one string per hexadecimal byte.
struct TextCase {
    const char* name;
    std::string rtf;
    std::u16string text;
};

// A font table put into the header of most cases below, and defined above them because they copy
// it while being initialized. The byte CF shows which code page was used: it is U+041F through f1,
// f8 or f9 and U+00CF outside them. f8 has a character set and a code page that disagree, and f9
// has its character set between two nested groups, so an entry must be read past its inner groups.
const std::string FONTS = "{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fcharset204 Cyr;}{\\f2\\fcharset161 Greek;}"
                          "{\\f3\\fcharset238 CE;}{\\f4\\fcharset128 Mincho;}{\\f5\\fcharset134 Song;}"
                          "{\\f6\\fcharset136 Ming;}{\\f7\\fcharset129 Batang;}{\\f8\\fcharset0\\cpg1251 ByPage;}"
                          "{\\f9{\\*\\panose 02020603050405020304}\\fcharset204{\\*\\falt Other}Nested;}}";

// The text a document gives, whatever strings carry it.
const TextCase TEXT_CASES[] = {
    {"a font's character set over the document's code page",
     "{\\rtf1\\ansi\\ansicpg1252" + FONTS + "{\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}}", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
    {"Greek and Central European fonts", "{\\rtf1\\ansi" + FONTS + "{\\f2 \\'e1\\'e2}{\\f3 \\'b3\\'b9}}",
     u"\u03b1\u03b2\u0142\u0105"},
    {"cpg wins over the character set", "{\\rtf1\\ansi" + FONTS + "{\\f8 \\'cf}}", u"\u041f"},
    {"the charset of an entry with nested groups", "{\\rtf1\\ansi" + FONTS + "{\\f9 \\'cf}}", u"\u041f"},
    {"the font ends with its group", "{\\rtf1\\ansi" + FONTS + "{\\f1 \\'cf}\\'cf\\f1\\'cf}", u"\u041f\u00cf\u041f"},
    {"the default font's character set", "{\\rtf1\\ansi\\deff1" + FONTS + "\\'cf}", u"\u041f"},
    {"font names are no text", "{\\rtf1" + FONTS + "x}", u"x"},
    {"Shift-JIS lead and trail symbols", "{\\rtf1\\ansi" + FONTS + "{\\f4 \\'93\\'fa\\'96\\'7b\\'8c\\'ea}}",
     u"\u65e5\u672c\u8a9e"},
    {"Shift-JIS trail bytes written as text and as escaped symbols",
     "{\\rtf1\\ansi" + FONTS + "{\\f4 \\'83A\\'83\\\\\\'83\\{x}}", u"\u30a2\u30bd\u30dcx"},
    {"a lead byte cut by its group is dropped", "{\\rtf1\\ansi" + FONTS + "{\\f4 a\\'93}b}", u"ab"},
    {"GBK", "{\\rtf1\\ansi" + FONTS + "{\\f5 \\'d6\\'d0\\'ce\\'c4}}", u"\u4e2d\u6587"},
    {"Big5", "{\\rtf1\\ansi" + FONTS + "{\\f6 \\'a4\\'a4\\'a4\\'e5}}", u"\u4e2d\u6587"},
    {"Hangul", "{\\rtf1\\ansi" + FONTS + "{\\f7 \\'c7\\'d1}}", u"\ud55c"},
    {"Shift-JIS bytes in the text itself", "{\\rtf1\\ansi" + FONTS + "{\\f4 \x93\xfa\x8c\xea}}", u"\u65e5\u8a9e"},
    {"u characters keep their value in a double-byte font", "{\\rtf1\\ansi" + FONTS + "{\\f4\\uc2\\u26085\\'93\\'fa}}",
     u"\u65e5"},
    {"an optional hyphen is nothing", "{\\rtf1 opt\\-ional}", u"optional"},
    {"a non-breaking hyphen is a hyphen", "{\\rtf1 north\\_south}", u"north-south"},
    {"a hyperlink address with non-ASCII letters stays out of the text",
     "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://de.example.org/M\\u252\\'fcller\\'e9x\" }{\\fldrslt M\\u252?ller}}.}",
     u"M\u00fcller."},
    {"an instruction in nested groups stays out of the text",
     "{\\rtf1{\\field{\\*\\fldinst {HYPERLINK }{\"http://a.example/x\"}{ \\\\o \"tip\"}}{\\fldrslt r}}}", u"r"},
    {"a title in nested groups", "{\\rtf1{\\info{\\title {one}{ two}{\\b  three}}}body}", u"body"},
};

TEST(RTFConverter, TextCases)
{
    // In the double-byte cases a trail byte may be written in three ways after its lead byte.
    // Under f4, \'83A pairs 83 with 41 and gives U+30A2, \'83 before an escaped backslash pairs it
    // with 5C and gives U+30BD, and \'83 before an escaped brace pairs it with 7B and gives
    // U+30DC. A reader that took the backslash or brace as a symbol of its own would lose the
    // character.
    for (const TextCase& test : TEXT_CASES) {
        SCOPED_TRACE(test.name);
        const Converted converted = Convert(test.rtf);
        EXPECT_EQ(Joined(converted.pieces), test.text);
    }
}

// An empty link means that the result text must come out as ordinary text, which is what a field
// other than a hyperlink gives.
struct LinkCase {
    const char* name;
    std::string instruction;
    std::u16string link;
};

// Field instructions and the link the result text carries.
const LinkCase LINK_CASES[] = {
    {"non-ASCII letters as u characters", "HYPERLINK \"http://de.example.org/M\\u252\\'fcller\"",
     u"http://de.example.org/M\u00fcller"},
    {"non-ASCII letters as code-page bytes", "HYPERLINK \"http://de.example.org/M\\'fcller\"",
     u"http://de.example.org/M\u00fcller"},
    {"in pieces of nested groups", "{HYPERLINK }{\"http://a.example/x y\"}", u"http://a.example/x y"},
    {"an address without quotes", "HYPERLINK http://a.example/x", u"http://a.example/x"},
    {"a place in this document", "HYPERLINK \\\\l \"Section_2\"", u"#Section_2"},
    {"an address and a place", "HYPERLINK \"http://a.example/\" \\\\l \"top\"", u"http://a.example/#top"},
    {"a tip before the address", "HYPERLINK \\\\o \"tip\" \"http://a.example/\"", u"http://a.example/"},
    {"lower case", " hyperlink \"http://a.example/\"", u"http://a.example/"},
    {"another field", "PAGE \\\\* MERGEFORMAT", u""},
    {"a word that starts like it", "HYPERLINKS \"http://a.example/\"", u""},
};

TEST(RTFConverter, HyperlinkInstructions)
{
    for (const LinkCase& test : LINK_CASES) {
        SCOPED_TRACE(test.name);
        // The instruction is placed in the field as RTF source, so its switches have an escaped
        // backslash: four backslashes in the C++ literal are two in the document and one in the
        // instruction. An address followed by the place "top" is joined to it with "#", while a
        // place alone gives "#Section_2". The quoted text after \o is a tip and must not be taken
        // for the address.
        const Converted converted =
            Convert("{\\rtf1{\\field{\\*\\fldinst " + test.instruction + "}{\\fldrslt result}}after}");
        // The second piece checks that the link ends with its field.
        const std::vector<Piece> expected = {{u"result", 0, test.link}, {u"after"}};
        EXPECT_EQ(converted.pieces, expected);
    }
}

TEST(RTFConverter, TitlesInNestedGroups)
{
    // Each character here takes two bytes of code page 932, set before the information group: 95
    // B6 is U+6587 and 8F 91 is U+66F8. The space that opens the second inner group is part of the
    // title, and the author is joined from "A" and "nn". A value therefore grows across nested
    // groups until its own group closes.
    const Converted converted = Convert(
        "{\\rtf1\\ansi\\ansicpg932{\\info{\\title {\\'95\\'b6\\'8f\\'91}{ \\'8c\\'9f\\'8d\\'f5}}{\\author {A}{nn}}}body}");
    EXPECT_EQ(converted.info->Title(), u"\u6587\u66f8 \u691c\u7d22");
    EXPECT_EQ(converted.info->Author(), u"Ann");
    EXPECT_EQ(Joined(converted.pieces), u"body");
}

TEST(RTFConverter, CorruptedDocuments)
{
    const struct {
        const char* name;
        std::string rtf;
        // Whether the device had been started when the conversion failed. The opening brace and
        // the word \rtf are checked before the start, so errors there leave no "start" event; the
        // other errors are met later, while the body is being read.
        bool started;
    } cases[] = {
        {"no opening brace", "\\rtf1 Hello", false},
        {"RTF in capitals", "{\\RTF1 Hello}", false},
        {"first word not rtf", "{\\rtfx Hello}", false},
        {"a group before the first word", "{Hello{\\rtf1}}", false},
        {"missing final brace", "{\\rtf1 Hello", true},
        {"missing brace after a group", "{\\rtf1 a{\\b b}", true},
        {"data ends in a control word", "{\\rtf1 a\\", true},
        {"data ends in a hexadecimal symbol", "{\\rtf1 a\\'e", true},
        {"negative bin", "{\\rtf1\\bin-5 abcdef}", true},
        {"bin beyond the data", "{\\rtf1\\bin100 abc}", true},
        {"bin beyond the data in a skipped group", "{\\rtf1{\\*\\foo\\bin100 abc}}", true},
        {"fallback stopped by the end of the data", "{\\rtf1\\uc5\\u8364 ab", true},
        {"skipped group never closed", "{\\rtf1{\\fonttbl{\\f0 x;}", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The exception itself is checked inside CorruptedEvents; what remains here is how far the
        // device got.
        const std::vector<std::string> events = CorruptedEvents(test.rtf);
        // The test for an empty list comes first because a document refused at its header may
        // leave no event for front() to return.
        EXPECT_EQ(!events.empty() && events.front() == "start", test.started);
        for (const std::string& event : events)
            EXPECT_NE(event, "end");
    }
}

TEST(RTFConverter, GroupNestingIsCapped)
{
    // Builds exactly `depth` levels. For a depth of 3 it gives the document group with two more
    // opening braces, the word "deep" and three closing braces.
    const auto nested = [](std::uint32_t depth) {
        // The document group is the first level.
        return "{\\rtf1 " + std::string(depth - 1, '{') + "deep" + std::string(depth, '}');
    };
    // The limit itself must still be accepted and one level more refused, which pins the
    // comparison on both sides. The calls to CorruptedEvents need no further check, as the
    // expected exception is tested inside it.
    const Converted deepest = Convert(nested(RTFConverter::MAX_GROUP_DEPTH));
    EXPECT_EQ(Joined(deepest.pieces), u"deep");
    CorruptedEvents(nested(RTFConverter::MAX_GROUP_DEPTH + 1));
    // Far deeper than any stack would hold by recursion.
    CorruptedEvents(nested(100000));
    // Skipped groups are followed without recursion, to any depth.
    const Converted skipped = Convert("{\\rtf1{\\fonttbl" + std::string(100000, '{') + std::string(100000, '}') +
                                      "}after}");
    // The braces in the skipped group balance: 100000 open, 100000 close, and one more ends the
    // font table. Finding "after" shows that the count came back to the right level.
    EXPECT_EQ(Joined(skipped.pieces), u"after");
}

TEST(RTFConverter, LongRunsAreSentInBoundedPieces)
{
    // The limit is taken from the converter, so the test follows it when it changes.
    const std::uint32_t max = RTFConverter::MAX_RUN_SIZE;
    // Line ends inside the run are dropped and do not cut it.
    std::string run(3 * max + 1000, 'a');
    // Starts at 100 so that the first piece already has a line end in it, then repeats every 70000
    // bytes.
    for (std::size_t i = 100; i < run.size(); i += 70000)
        run[i] = '\n';
    const Converted converted = Convert("{\\rtf1 " + run + "\\par}");
    // The letters are counted from the finished run because the line ends replaced some of them
    // and must not appear in the output.
    std::size_t letters = 0;
    for (const char c : run)
        letters += c == 'a' ? 1 : 0;
    // The run is a little longer than three full pieces, so it needs at least four, and \par adds
    // one. For a limit of 65536, say, the run has 197608 bytes, three of them line ends; the
    // 197605 letters left exceed 3 * 65536 = 196608. The extra 1000 bytes are there to outweigh
    // the dropped line ends.
    ASSERT_GE(converted.pieces.size(), 5u);
    for (const Piece& piece : converted.pieces)
        EXPECT_LE(piece.text.size(), max);
    EXPECT_EQ(Joined(converted.pieces), std::u16string(letters, u'a') + u"\n");
}

TEST(RTFConverter, InformationGroup)
{
    // The dates in the group are local times without a zone, so the zone must be fixed for the
    // expected value to hold on every machine. The rule is spelled out in full, one hour ahead of
    // UTC and two in summer, and so does not depend on an installed time zone database.
    const TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const Converted converted = Convert(
        "{\\rtf1\\ansi{\\info{\\title The \\'c9t\\'e9 Report}{\\author Ann\\u233?e}{\\subject Sub}{\\operator Op}"
        "{\\company Co}{\\keywords k1 k2}{\\doccomm Note}{\\*\\generator Writer 7;}"
        "{\\creatim\\yr2004\\mo10\\dy15\\hr9\\min30}{\\printim\\yr2005\\dy3\\hr1}"
        "{\\nofpages3}{\\nofwords120}{\\nofchars800}{\\version4}{\\manager}}"
        "body}");
    // Nothing of the information group may reach the text, including words such as \version that
    // are not checked as fields below.
    EXPECT_EQ(converted.pieces, (std::vector<Piece>{{u"body"}}));
    const ZorvoConvertersNS::DocumentInfo& info = *converted.info;
    EXPECT_EQ(info.Title(), u"The \u00c9t\u00e9 Report");
    EXPECT_EQ(info.Author(), u"Ann\u00e9e");
    const auto text = [&](const char* name) { return info.Field(name).AsWString(); };
    EXPECT_EQ(text(ZorvoConvertersNS::DocumentInfo::SUBJECT), u"Sub");
    // The RTF word \operator ends up as the last author, and \doccomm as the comments, so the
    // field names differ from the words in the document.
    EXPECT_EQ(text(ZorvoConvertersNS::DocumentInfo::LAST_AUTHOR), u"Op");
    EXPECT_EQ(text(ZorvoConvertersNS::DocumentInfo::COMPANY), u"Co");
    EXPECT_EQ(text(ZorvoConvertersNS::DocumentInfo::KEYWORDS), u"k1 k2");
    EXPECT_EQ(text(ZorvoConvertersNS::DocumentInfo::COMMENTS), u"Note");
    EXPECT_EQ(text(ZorvoConvertersNS::DocumentInfo::APP_NAME), u"Writer 7;");
    // An empty value sets nothing.
    EXPECT_FALSE(info.FieldExists(ZorvoConvertersNS::DocumentInfo::MANAGER));
    EXPECT_EQ(info.Field(ZorvoConvertersNS::DocumentInfo::PAGE_COUNT).AsInt(), 3);
    EXPECT_EQ(info.Field(ZorvoConvertersNS::DocumentInfo::WORD_COUNT).AsInt(), 120);
    EXPECT_EQ(info.Field(ZorvoConvertersNS::DocumentInfo::CHAR_COUNT).AsInt(), 800);
    // 15 October 2004, 09:30 in Paris (summer time): 07:30 UTC.
    EXPECT_EQ(info.Field(ZorvoConvertersNS::DocumentInfo::CREATION_DATE).AsDateTime().UTCTime(), 1097825400);
    // Without a month the date is dropped.
    EXPECT_FALSE(info.FieldExists(ZorvoConvertersNS::DocumentInfo::LAST_PRINTED_TIME));
}

TEST(RTFConverter, InformationValuesAreBounded)
{
    const std::uint32_t max = RTFConverter::MAX_INFO_VALUE_SIZE;
    // Longer than the limit by 5000 characters, and used for a title, a property name and a
    // property value alike.
    const std::string longText(max + 5000, 'x');
    const Converted converted =
        Convert("{\\rtf1{\\info{\\title " + longText + "}}{\\*\\userprops{\\propname " + longText +
                "}\\proptype30{\\staticval " + longText + "}}}");
    // A value that is too long is cut to the limit; the conversion goes on and the value is not
    // dropped.
    EXPECT_EQ(converted.info->Title(), std::u16string(max, u'x'));
    // The name of a user property is cut by the same limit, so the field has to be looked up under
    // the shortened name.
    const std::string name(max, 'x');
    EXPECT_EQ(converted.info->Field(name).AsWString(), std::u16string(max, u'x'));
}

TEST(RTFConverter, UserProperties)
{
    // With local time equal to UTC, the dates in the properties can be compared without an offset.
    const TimeZoneScope zone("UTC0");
    // A property is a name, a type number and a value, in this order. The type decides how the
    // value is read: 3 as an integer, 5 as a floating-point number, 11 as a truth value, 30 as
    // text, 7 and 64 as dates.
    const Converted converted = Convert(
        "{\\rtf1{\\*\\userprops"
        "{\\propname Size}\\proptype3{\\staticval 42}"
        "{\\propname Ratio}\\proptype5{\\staticval  2.5 units}"
        "{\\propname Bad ratio}\\proptype5{\\staticval about 2}"
        "{\\propname Approved}\\proptype11{\\staticval 1}"
        "{\\propname Rejected}\\proptype11{\\staticval 0}"
        "{\\propname Owner}\\proptype30{\\staticval Jos\\'e9}"
        "{\\propname Due}\\proptype64{\\staticval 2021/03/04 10:20:30}"
        "{\\propname Short due}\\proptype7{\\staticval 2021/3/4}"
        "{\\propname Not a date}\\proptype64{\\staticval soon}"
        "{\\propname Unknown type}\\proptype99{\\staticval x}"
        "{\\propname}\\proptype3{\\staticval 5}"
        "}text}");
    // The value of a property of a type not read is text of the document.
    EXPECT_EQ(converted.pieces, (std::vector<Piece>{{u"x"}, {u"text"}}));
    const ZorvoConvertersNS::DocumentInfo& info = *converted.info;
    EXPECT_EQ(info.Field("Size").AsInt(), 42);
    // The number at the start of " 2.5 units" is enough and the rest is ignored. "about 2" does
    // not start with a number, so its property is left out.
    EXPECT_DOUBLE_EQ(info.Field("Ratio").AsDouble(), 2.5);
    EXPECT_FALSE(info.FieldExists("Bad ratio"));
    EXPECT_TRUE(info.Field("Approved").AsBool());
    EXPECT_FALSE(info.Field("Rejected").AsBool());
    EXPECT_EQ(info.Field("Owner").AsWString(), u"Jos\u00e9");
    // Months count from zero in this constructor, so March is 2. The short form without a time
    // stands for midnight.
    EXPECT_EQ(info.Field("Due").AsDateTime().UTCTime(), Vorsk::DateTime(2021, 2, 4, 10, 20, 30, true).UTCTime());
    EXPECT_EQ(info.Field("Short due").AsDateTime().UTCTime(), Vorsk::DateTime(2021, 2, 4, 0, 0, 0, true).UTCTime());
    EXPECT_FALSE(info.FieldExists("Not a date"));
    EXPECT_FALSE(info.FieldExists("Unknown type"));
    // Twelve minus five would be wrong to expect: of the eleven properties four are dropped,
    // namely the bad ratio, the value that is no date, the unknown type and the one without a
    // name, which leaves seven. The count would also reveal a field stored under an unexpected
    // name.
    EXPECT_EQ(std::distance(info.FieldBegin(), info.FieldEnd()), 7);
}

TEST(RTFConverter, ThroughThePipeline)
{
    const std::string rtf = "{\\rtf1\\ansi{\\info{\\title Pipeline}}Le r\\'e9sum\\'e9 du document.\\par}";
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("", nullptr));
    // The converter comes from the factory and is run through Conversion::Run, unlike in the tests
    // above, which call vConvert on their own subclass.
    const Vorsk::SmartPtrToConst<ZorvoConvertersNS::BaseConverter> converter =
        factory->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_RTF);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->FileType(), u"rtf");
    // The steps around the reader are switched by these answers, and one that turned false would
    // drop its step for RTF documents.
    EXPECT_TRUE(converter->SummaryStep() && converter->LanguageDetection() && converter->ExcerptStep() &&
                converter->ShingleExtraction() && converter->InputDecompression() &&
                converter->InterruptibleInput() && converter->PostConversionStep());
    // The type found by document detection must lead to the same converter as the converter type
    // does.
    EXPECT_EQ(factory->CreateConverter(VorskDetection::DOC_RTF)->ConverterType(),
              ZorvoConvertersNS::CONVERTER_TYPE_RTF);

    // Both rounds expect the same output, so decompression must be invisible to the reader. The
    // flag has to agree with the bytes passed in, which is why both are set from the same
    // variable.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        Vorsk::ByteStreamBuf output;
        PieceDevice device(output);
        Conversion conversion(device, compressed ? Deflated(rtf) : rtf);
        conversion.compressed = compressed;
        conversion.Run(*converter);
        EXPECT_EQ(Joined(device.pieces), u"Le r\u00e9sum\u00e9 du document.\n");
        EXPECT_EQ(device.GetDocumentInfo()->Title(), u"Pipeline");
        EXPECT_EQ(device.GetDocumentInfo()->FileType(), u"rtf");
        EXPECT_EQ(device.events.back(), "end");
    }

    // A raised stop flag ends the conversion with StopException.
    Vorsk::ByteStreamBuf output;
    PieceDevice device(output);
    Conversion conversion(device, rtf);
    // Raised before the run, so the conversion meets the flag without any help from timing.
    conversion.stop = true;
    EXPECT_THROW(conversion.Run(*converter), ZorvoConvertersNS::StopException);
}

TEST(RTFConverter, StopsInsideASkippedGroup)
{
    // The reader itself tests the flag: no interruptible input here.
    std::string fonts;
    // Enough entries for progress to pass one tenth while the reader is still inside the font
    // table, far from the text at the end.
    for (int i = 0; i < 20000; ++i)
        fonts += "{\\f" + std::to_string(i) + " Font;}";
    static const BareRTFConverter converter;
    Vorsk::ByteStreamBuf output;
    PieceDevice device(output);
    Conversion conversion(device, "{\\rtf1{\\fonttbl" + fonts + "}text}");
    // The flag is raised from within the conversion, on the thread that reports progress, so the
    // test needs no sleeping or second thread to hit the middle of the group.
    conversion.entry->onProgress = [&](double progress) {
        if (progress > 0.1)
            conversion.stop = true;
    };
    EXPECT_THROW(converter.vConvert(conversion.Params()), ZorvoConvertersNS::StopException);
    // The only text follows the font table. No piece at all therefore means that the stop took
    // effect inside the skipped group and not after it.
    EXPECT_TRUE(device.pieces.empty());
    EXPECT_NE(device.events.back(), "end");
}

TEST(RTFConverter, KnowsItsControlWords)
{
    // Every word of the table is known: a "\*" group that starts with any
    // of them is not skipped.
    const char* const words[] = {"ud", "userprops", "result", "filetbl"};
    for (const char* word : words) {
        SCOPED_TRACE(word);
        // The space after the word only ends it and is not text. If the word were unknown, the
        // group would be skipped and the joined text would be empty.
        EXPECT_EQ(Joined(Convert(std::string("{\\rtf1{\\*\\") + word + " kept}}").pieces), u"kept");
    }
}

} // namespace RTFConverterTests
