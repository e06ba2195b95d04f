// The XHTML page writer: tags, escaped text, positioned spans, pages,
// tables, cells, CSS rules and the document head; a page made by every
// operation validates against the XHTML 1.0 Strict DTD.

#include "ConvertersXhtmlCheck.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace HTMLGeneratorTests {

using ZorvoConvertersNS::CellStyle;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::HTMLGenerator;
using ZorvoConvertersNS::NOT_SET;
using ZorvoConvertersNS::TableStyle;

// A generator over a memory buffer, and what it wrote so far.
class Writer {
public:
    Writer() : generator(buffer) {}
    // Pushes out what the generator still holds before reading the buffer. Tags from WriteTag stay
    // in the generator until a flush, so a page that ends in such tags must be read through here
    // and not from the buffer directly.
    std::string Written()
    {
        generator.Flush();
        return buffer.Bytes();
    }
    // Declared before the generator because members are built in declaration order and destroyed
    // in reverse: the generator is handed this buffer in the constructor and must not outlive it.
    Vorsk::ByteStreamBuf buffer;
    HTMLGenerator generator;
};

// One character without attribute bits. The font size matters to the expected results, since it is
// subtracted when a Y measured from the bottom becomes a top.
ConverterString At(float x, float y, float fontSize = 12.0f)
{
    return ConverterString(u"t", 0, x, y, fontSize, 10.0f);
}

TEST(HTMLGenerator, TagsAndAttributes)
{
    Writer writer;
    // The two numbers are the tabs before the tag and the line breaks after it, so 2 and 1 give
    // two tabs and one newline. ATTR_VALUE_ONLY writes the quoted value with no name or equals
    // sign.
    writer.generator.WriteTag(HTMLGenerator::TAG_TD, HTMLGenerator::START_TAG, 2, 1,
                              {{HTMLGenerator::ATTR_CLASS, "a b"}, {HTMLGenerator::ATTR_VALUE_ONLY, "v"}});
    writer.generator.WriteTag(HTMLGenerator::TAG_BR, HTMLGenerator::EMPTY_TAG);
    writer.generator.WriteTag(HTMLGenerator::TAG_TD, HTMLGenerator::END_TAG, 0, 2);
    // Attribute values go out as given.
    writer.generator.WriteTagWithAttribute(HTMLGenerator::TAG_A, HTMLGenerator::START_TAG, 0, 0,
                                           HTMLGenerator::ATTR_HREF, "x&amp;y");
    // Must come before the call of Written(), which flushes. The cases further down read the
    // buffer directly, as the operations they call leave their output there without a flush.
    EXPECT_EQ(writer.buffer.Bytes(), "") << "tags wait for Flush";
    EXPECT_EQ(writer.Written(), "\t\t<td class=\"a b\" \"v\">\n<br /></td>\n\n<a href=\"x&amp;y\">");
}

TEST(HTMLGenerator, TextMarkup)
{
    struct Case {
        const char* name;
        // Bit 1 is bold, 2 italic and 4 underline. The tags open in that order and close in
        // reverse, with the link innermost, so 7 nests b, i, span and then the anchor.
        std::uint32_t attributes;
        std::u16string text;
        std::u16string link;
        // Decides what a line end becomes: flowing text turns it into a br tag and a newline,
        // preformatted text passes the characters through. Escaping of tabs and high characters
        // applies either way.
        bool preformatted;
        std::string expected;
    };
    // In flowing text CR LF is one line end, while LF CR is two, hence the two breaks after "c".
    // Characters with a named entity use it, and others such as U+4E2D become decimal references
    // (20013). A surrogate pair goes out as four UTF-8 bytes, and each character XML forbids
    // becomes one blank, so three of them give three blanks.
    const Case cases[] = {
        {"bits 1, 2, 4 and a link", 7, u"x", u"l",  false,
         "<b><i><span style=\"text-decoration:underline;\"><a href=\"l\">x</a></span></i></b>"},
        {"an empty link writes no anchor", 0, u"x", u"", false, "x"},
        {"CR LF in flowing text", 0, u"a\r\nb", u"", false, "a<br />\nb"},
        {"lone CR and LF", 0, u"a\rb\nc\n\r", u"", false, "a<br />\nb<br />\nc<br />\n<br />\n"},
        {"CR LF in preformatted text", 0, u"a\r\nb", u"", true, "a\r\nb"},
        {"tab and a character above U+0100", 0, u"\t\u4E2D", u"", true, "&#09;&#20013;"},
        {"markup and named entities", 0, u"<&>\"\u00E9\u00A0", u"", false, "&lt;&amp;&gt;&quot;&eacute;&nbsp;"},
        {"a link is escaped", 0, u"x", u"a\tb\u4E2D\"", false, "<a href=\"a&#09;b&#20013;&quot;\">x</a>"},
        {"controls and non-characters become blanks", 0, u"a\x01\uFFFE\uFFFF", u"", false, "a   "},
        {"a surrogate pair is its character, a lone half a blank", 0, u"\U0001F600\xD800", u"", false,
         "\xF0\x9F\x98\x80 "},
    };
    for (const Case& c : cases) {
        // A fresh writer for each case keeps the preformatted switch and earlier output from
        // leaking into the next one.
        Writer writer;
        writer.generator.Preformatted(c.preformatted);
        // The zeros are a position and sizes. WriteText ignores them: no positioned span appears
        // in the expected text, unlike with WritePositionedText.
        writer.generator.WriteText(ConverterString(c.text, c.attributes, 0, 0, 0, 0), c.link);
        EXPECT_EQ(writer.buffer.Bytes(), c.expected) << c.name;
    }
}

TEST(HTMLGenerator, PositionedText)
{
    // Marks a coordinate as absent. Each absent one drops its own LEFT or TOP, and when both are
    // absent POSITION:absolute goes too, leaving the text in the normal flow.
    const float unset = ConverterString::NO_POSITION;
    struct Case {
        const char* name;
        ConverterString text;
        // When true, Y already is the distance from the top and is used as it stands: 700 stays
        // 700 even with a factor of 2, and neither page height nor font size enters.
        bool fromTop;
        float xFactor;
        float yFactor;
        std::string style;
    };
    // From the bottom, the top is page height less Y less font size, times the factor: 792 - 700 -
    // 12 = 80, or 160 with factor 2. At Y 785 only 7 remain, less than the font size, so the
    // result stops at 0. At Y 800 the first subtraction already falls below zero, wraps to a huge
    // unsigned number and meets the cap of 5000. A negative X ends at the cap in the same way.
    const Case cases[] = {
        {"no position", At(unset, unset), false, 1, 1, "white-space:nowrap;"},
        {"X capped", At(5200, unset), false, 1, 1, "white-space:nowrap; POSITION:absolute; LEFT:5000px;"},
        {"X scaled", At(100, unset), false, 1.5f, 1, "white-space:nowrap; POSITION:absolute; LEFT:150px;"},
        {"Y 700", At(unset, 700), false, 1, 1, "white-space:nowrap; POSITION:absolute; TOP:80px;"},
        {"Y 785", At(unset, 785), false, 1, 1, "white-space:nowrap; POSITION:absolute; TOP:0px;"},
        {"Y 800 wraps", At(unset, 800), false, 1, 1, "white-space:nowrap; POSITION:absolute; TOP:5000px;"},
        {"Y scaled", At(10, 700), false, 1, 2,
         "white-space:nowrap; POSITION:absolute; LEFT:10px; TOP:160px;"},
        {"Y from the top, no factor", At(unset, 700), true, 1, 2,
         "white-space:nowrap; POSITION:absolute; TOP:700px;"},
        {"negative X wraps and is capped", At(-1, unset), false, 1, 1,
         "white-space:nowrap; POSITION:absolute; LEFT:5000px;"},
        {"NaN counts as 0", At(std::nanf(""), unset), false, 1, 1,
         "white-space:nowrap; POSITION:absolute; LEFT:0px;"},
        {"infinity is capped", At(std::numeric_limits<float>::infinity(), unset), false, 1, 1,
         "white-space:nowrap; POSITION:absolute; LEFT:5000px;"},
        {"a NaN factor counts as 0", At(10, unset), false, std::nanf(""), 1,
         "white-space:nowrap; POSITION:absolute; LEFT:0px;"},
    };
    for (const Case& c : cases) {
        Writer writer;
        // 792 is the page height that Y is measured against, and the expected tops depend on it.
        writer.generator.WritePositionedText(c.text, u"", c.fromTop, 792, c.xFactor, c.yFactor);
        EXPECT_EQ(writer.buffer.Bytes(), "<span style=\"" + c.style + "\">t</span>") << c.name;
    }
}

TEST(HTMLGenerator, Pages)
{
    Writer writer;
    // The arguments after the page number are height, then width, and an unset one leaves its
    // property out of the style. The title is escaped like other text. OpenPage leaves a div,
    // table, row and cell open, which ClosePage must close.
    writer.generator.OpenPage(3, 700, NOT_SET, u"T\t<", {"pdfPage"});
    writer.generator.ClosePage();
    EXPECT_EQ(writer.buffer.Bytes(),
              "<div>\n<table class=\"documentPageHeader pdfPage\"><tr><td>Page 3 - T&#09;&lt;</td></tr></table>\n"
              "<br />\n<table style=\"POSITION:relative; height:700px;\" cellspacing=\"0\" cellpadding=\"0\">"
              "<tr><td valign=\"top\">\n"
              "\n</td></tr></table><br />\n</div>\n");

    Writer untitled;
    // Without a title the " - " separator is dropped as well. The width of 9000 is capped at 5000.
    // The page is left open on purpose, so the expected text is what OpenPage writes alone.
    untitled.generator.OpenPage(1, NOT_SET, 9000, u"", {});
    EXPECT_EQ(untitled.buffer.Bytes(),
              "<div>\n<table class=\"documentPageHeader\"><tr><td>Page 1</td></tr></table>\n<br />\n"
              "<table style=\"POSITION:relative; width:5000px;\" cellspacing=\"0\" cellpadding=\"0\">"
              "<tr><td valign=\"top\">\n");
}

TEST(HTMLGenerator, TablesRowsCells)
{
    using ZorvoConvertersNS::ALIGN_CENTER;
    using ZorvoConvertersNS::ALIGN_NONE;
    using ZorvoConvertersNS::VERT_ALIGN_NONE;
    using ZorvoConvertersNS::VERT_ALIGN_TOP;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything and get the
        // generator as their argument.
        void (*write)(HTMLGenerator&);
        std::string expected;
    };
    // A style id becomes a class such as tS2, rS0 or cS4, and 0 is a real id, distinct from
    // NOT_SET. In a cell the order is style, given classes, font, horizontal and then vertical
    // alignment. Spans of 1 or NOT_SET are left out. Once a table has a left, its top is written
    // too, and an unset one comes out as the cap of 5000.
    const Case cases[] = {
        {"plain table", [](HTMLGenerator& g) { g.OpenTable(NOT_SET, NOT_SET, NOT_SET, {}); }, "<table>"},
        {"left 10, top unset",
         [](HTMLGenerator& g) { g.OpenTable(NOT_SET, 10, NOT_SET, {}); },
         "<table style=\"POSITION:absolute; LEFT:10px; TOP:5000px;\">"},
        {"styled table with classes",
         [](HTMLGenerator& g) { g.OpenTable(2, NOT_SET, NOT_SET, {"a", "b"}); },
         "<table class=\"tS2 a b\" cellspacing=\"0\">"},
        {"classes alone", [](HTMLGenerator& g) { g.OpenTable(NOT_SET, NOT_SET, NOT_SET, {"a"}); },
         "<table class=\"a\">"},
        {"plain row", [](HTMLGenerator& g) { g.OpenRow(NOT_SET, {}); }, "<tr>"},
        {"styled row", [](HTMLGenerator& g) { g.OpenRow(0, {"x"}); }, "<tr class=\"rS0 x\">"},
        {"plain cell",
         [](HTMLGenerator& g) { g.OpenCell(NOT_SET, 1, 1, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {}); }, "<td>"},
        {"full cell",
         [](HTMLGenerator& g) { g.OpenCell(4, 2, 3, ALIGN_CENTER, VERT_ALIGN_TOP, 1, {"c"}); },
         "<td class=\"cS4 c f1 aC vaT\" colspan=\"2\" rowspan=\"3\">"},
        {"unset spans", [](HTMLGenerator& g) { g.OpenCell(NOT_SET, NOT_SET, NOT_SET, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {}); },
         "<td>"},
        {"alignment division", [](HTMLGenerator& g) { g.OpenAlignmentDiv(ZorvoConvertersNS::ALIGN_JUSTIFY); },
         "<div class=\"aJ\">"},
        {"font span", [](HTMLGenerator& g) { g.OpenFontSpan(7); }, "<span class=\"f7\">"},
    };
    for (const Case& c : cases) {
        Writer writer;
        c.write(writer.generator);
        EXPECT_EQ(writer.buffer.Bytes(), c.expected) << c.name;
    }
}

TEST(HTMLGenerator, StyleRules)
{
    CellStyle fourSides;
    // Four sides with equal width and colour collapse into a single border property, which the
    // first cell case expects.
    fourSides.LeftBorderWidth = fourSides.RightBorderWidth = fourSides.TopBorderWidth = fourSides.BottomBorderWidth = 1;
    // Colour 0 is black and counts as set. Only NOT_SET means that there is no colour.
    fourSides.LeftBorderColor = fourSides.RightBorderColor = fourSides.TopBorderColor = fourSides.BottomBorderColor = 0;
    CellStyle noLeft = fourSides;
    // One side of width 0 is enough to rule out the shorthand, so the remaining three sides are
    // written one by one.
    noLeft.LeftBorderWidth = 0;
    CellStyle wide;
    wide.Width = 6000;
    // Colours hold red in the lowest byte and blue in the third, the reverse of CSS order. This
    // value is green either way, but the top border's 0x00FF0000 must come out as #0000ff.
    wide.BackgroundColor = 0x0000FF00;
    wide.TopBorderWidth = 7000;
    wide.TopBorderColor = 0x00FF0000;
    wide.BottomBorderWidth = 2; // no colour: no border
    struct Case {
        const char* name;
        // The three styles are passed in because lambdas without captures can't reach the test's
        // local variables.
        void (*write)(HTMLGenerator&, const CellStyle&, const CellStyle&, const CellStyle&);
        std::string expected;
    };
    const Case cases[] = {
        {"font with colour",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) {
             // Shows the byte swap with three different values: 0x336699 holds red 99, green 66
             // and blue 33, so CSS gets #996633.
             g.WriteFontStyle(0, "times", 12, 0x00336699);
         },
         ".f0 { font-family:times; font-size:12pt; color:#996633; }\n"},
        {"font without colour, size not capped",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) {
             g.WriteFontStyle(3, "arial", 9000, NOT_SET);
         },
         ".f3 { font-family:arial; font-size:9000pt; }\n"},
        {"red",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) {
             g.WriteFontStyle(0, "arial", 1, 0x000000FF);
         },
         ".f0 { font-family:arial; font-size:1pt; color:#ff0000; }\n"},
        {"table",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) {
             // The width of 6000 is capped at 5000, but the border width of 9000 is not. The cap
             // applies to widths and positions, not to borders or font sizes.
             g.WriteTableStyle(1, TableStyle{6000, 9000, 0});
         },
         ".tS1 { width:5000px; border:9000px solid #000000; }\n"},
        {"table with a 0 border",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) {
             // With nothing to say the table rule is still written, with an empty body, whereas a
             // row without a height writes no rule at all.
             g.WriteTableStyle(0, TableStyle{NOT_SET, 0, 0});
         },
         ".tS0 { }\n"},
        {"row", [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) { g.WriteRowStyle(2, 20); },
         ".rS2 { height:20px; }\n"},
        {"row without height",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle&) { g.WriteRowStyle(2, NOT_SET); },
         ""},
        {"four equal sides",
         [](HTMLGenerator& g, const CellStyle& four, const CellStyle&, const CellStyle&) { g.WriteCellStyle(0, four); },
         ".cS0 { border:1px solid #000000; }\n"},
        {"left side 0 wide",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle& noLeft, const CellStyle&) {
             g.WriteCellStyle(1, noLeft);
         },
         ".cS1 { border-right:1px solid #000000; border-top:1px solid #000000; border-bottom:1px solid #000000; }\n"},
        {"width, background and one side",
         [](HTMLGenerator& g, const CellStyle&, const CellStyle&, const CellStyle& wide) {
             // Only the top side has both a width and a colour, so the bottom side's width of 2
             // leaves no trace in the rule.
             g.WriteCellStyle(2, wide);
         },
         ".cS2 { width:5000px; background-color:#00ff00; border-top:7000px solid #0000ff; }\n"},
    };
    for (const Case& c : cases) {
        Writer writer;
        // The order must match the lambda parameters. All three have the same type, so the
        // compiler would not notice a swap.
        c.write(writer.generator, fourSides, noLeft, wide);
        EXPECT_EQ(writer.buffer.Bytes(), c.expected) << c.name;
    }
}

// Stops just before the optional stylesheet link, so that both head variants can append their own
// ending. The comparison is exact, so a change to the generator name or build text in the writer
// has to be repeated here.
const std::string HEAD_START =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "\t<head>\n"
    "\t\t<title>T</title>\n"
    "\t\t<meta name=\"GENERATOR\" content=\"ZorvoConverters 1.10 (Build 791)\" />\n"
    "\t\t<meta name=\"DESCRIPTION\" content=\"Generated HTML Document\" />\n"
    "\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n";

TEST(HTMLGenerator, DocumentHead)
{
    Writer plain;
    // An empty stylesheet path writes no link element. The head ends with the style element still
    // open, ready for the CSS rules.
    plain.generator.WriteDocumentHead(u"T", "", HTMLGenerator::XHTML_STRICT_SYSTEM_ID);
    EXPECT_EQ(plain.buffer.Bytes(), HEAD_START + "\t\t<style type=\"text/css\">\n");

    Writer linked;
    linked.generator.WriteDocumentHead(u"T", "/srv/site.css", HTMLGenerator::XHTML_STRICT_SYSTEM_ID);
    EXPECT_EQ(linked.buffer.Bytes(),
              HEAD_START + "\t\t<link rel=\"Stylesheet\" href=\"/srv/site.css\" />\n\t\t<style type=\"text/css\">\n");

    Writer closing;
    // Called without a head before them, so the expected text holds just the closing half: the end
    // of the style and head elements, the body with its division, and the end of the document.
    closing.generator.WriteHeadEnd();
    closing.generator.WriteDocumentEnd();
    EXPECT_EQ(closing.buffer.Bytes(), "\t\t</style>\n\t</head>\n\t<body>\n\t<div>\n\t</div>\n\t</body>\n</html>\n");

    Writer escaped;
    escaped.generator.WriteDocumentHead(u"a\tb\u4E2D", "", "");
    EXPECT_NE(escaped.buffer.Bytes().find("<title>a&#09;b&#20013;</title>"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // page begins with the doctype. An empty system id still leaves its pair of quotes.
    EXPECT_EQ(escaped.buffer.Bytes().rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"\">\n", 0), 0u);
}

TEST(HTMLGenerator, NumbersAndClasses)
{
    std::string text;
    HTMLGenerator::AppendNumber(0, text);
    // The largest 32-bit value must keep all ten digits. It is appended to the "0" already there,
    // which shows that AppendNumber does not clear the string.
    HTMLGenerator::AppendNumber(4294967295u, text);
    EXPECT_EQ(text, "04294967295");
    std::string names;
    HTMLGenerator::AppendClasses({}, names);
    EXPECT_EQ(names, "");
    HTMLGenerator::AppendClasses({"a", "b"}, names);
    EXPECT_EQ(names, "a b");
    // The separating blank is also needed before the first new class when the string already holds
    // names, but an empty string must not gain a leading blank.
    HTMLGenerator::AppendClasses({"c"}, names);
    EXPECT_EQ(names, "a b c");
}

// Every operation of the writer in one page, which must be valid XHTML 1.0 Strict.
TEST(HTMLGenerator, PageOfEveryOperationIsValid)
{
    // Validation relies on an external tool and an installed DTD, so a machine without them skips
    // the test instead of failing it.
    if (!ZorvoConverters::Testing::CanValidateXhtml())
        GTEST_SKIP() << "xmllint or the catalogued XHTML DTD (w3c-sgml-lib) is missing";
    using G = HTMLGenerator;
    Writer writer;
    G& g = writer.generator;
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> sheet(new ZorvoConvertersNS::HTMLStyleSheet);
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleManager> styles(new ZorvoConvertersNS::HTMLStyleManager);
    // Registration returns the ids used later: the family id goes into the font, and the font,
    // table, row and cell ids go into the markup. It has to happen before OutputStyles, or the
    // head would lack the rules for those classes.
    const std::uint32_t family = styles->RegisterFontFamily("Courier New", true, false);
    const std::uint32_t font = styles->RegisterFont(family, 10, 0x123456);
    const std::uint32_t table = styles->RegisterTableStyle(TableStyle{400, 1, 0});
    const std::uint32_t row = styles->RegisterRowStyle(30);
    CellStyle cell;
    cell.Width = 100;
    cell.BackgroundColor = 0xEEEEEE;
    cell.LeftBorderWidth = 1;
    cell.LeftBorderColor = 0;
    const std::uint32_t cellId = styles->RegisterCellStyle(cell);

    // The title mixes markup characters, a tab, a character outside the 16-bit range and U+FFFF,
    // which XML does not allow and which would make the page unparsable if written as is.
    g.WriteDocumentHead(u"Title \u00E9 <&> \t \U0001F600 \uFFFF", "", G::XHTML_STRICT_SYSTEM_ID);
    // The rules must go out between the document head and WriteHeadEnd, while the style element is
    // open.
    sheet->Output(g);
    styles->OutputStyles(g);
    g.WriteHeadEnd();
    g.OpenPage(1, 792, 612, u"Page title \u2022", {"pdfPage"});
    // The ampersand in the link has to be escaped in the attribute, or the page would not be
    // well-formed.
    g.WritePositionedText(ConverterString(u"placed", 1, 72, 700, 12, 30), u"http://h/?a=1&b=2", false, 792, 1, 1);
    g.WritePositionedText(ConverterString(u"unplaced"), u"", false, 792, 1, 1);
    g.ClosePage();
    g.OpenTable(table, 5, 6, {"excelSpreadSheet"});
    g.OpenRow(row, {"columnHeader"});
    g.OpenCell(cellId, 2, 1, ZorvoConvertersNS::ALIGN_RIGHT, ZorvoConvertersNS::VERT_ALIGN_MIDDLE, font, {"cellBorderT"});
    g.OpenAlignmentDiv(ZorvoConvertersNS::ALIGN_CENTER);
    g.OpenFontSpan(font);
    g.WriteText(ConverterString(u"bold italic underlined\r\nline \u4E2D\t\u00A0", 7, 0, 0, 0, 0), u"l\"<");
    // The table, row, cell, division and span calls only open their elements. The end tags are
    // written by hand in reverse order, with the bullet and blank placed in the cell after its
    // division closes.
    g.WriteSimpleTag(G::TAG_SPAN, G::END_TAG);
    g.WriteSimpleTag(G::TAG_DIV, G::END_TAG);
    g.Append(G::BULLET);
    g.Append(G::NBSP);
    g.WriteSimpleTag(G::TAG_TD, G::END_TAG);
    g.WriteSimpleTag(G::TAG_TR, G::END_TAG);
    g.WriteSimpleTag(G::TAG_TABLE, G::END_TAG);
    g.WriteSimpleTag(G::TAG_PRE, G::START_TAG);
    // The switch does not follow the pre tag by itself, so it is set after the start tag.
    // Otherwise the line ends would become br tags, and it is reset so that later text flows
    // again.
    g.Preformatted(true);
    g.WriteText(ConverterString(u"pre\r\n  formatted\n"), u"");
    g.Preformatted(false);
    g.WriteSimpleTag(G::TAG_PRE, G::END_TAG);
    g.WriteDocumentEnd();
    const std::string page = writer.Written();
    // An empty error text means the page is valid. On failure the whole page is printed, so that
    // the reported errors can be located in it.
    EXPECT_EQ(ZorvoConverters::Testing::XhtmlErrors(page), "") << page;
}

} // namespace HTMLGeneratorTests
