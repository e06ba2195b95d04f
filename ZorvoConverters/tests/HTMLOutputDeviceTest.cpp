// The HTML output device: the page it writes for structure events and
// strings, the size limit, overriding, the style sheet link, and pages of
// scripted documents that validate against the XHTML 1.0 Strict DTD.

#include "ConvertersTestDevices.h"
#include "ConvertersXhtmlCheck.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskDetection/VorskFileDetection.h>

#include <gtest/gtest.h>

#include <string>

namespace HTMLOutputDeviceTests {

using ZorvoConverters::Testing::Place;
using ZorvoConverters::Testing::Write;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::HTMLGenerator;
using ZorvoConvertersNS::HTMLOutputDevice;
using ZorvoConvertersNS::HTMLStyleSheet;
using ZorvoConvertersNS::NOT_SET;
using ZorvoConvertersNS::OutputDevice;

// Runs one HTMLOutputDevice over in-memory buffers, so a test can send it events and then read the
// finished page as a string. A test sends StartDocument, its events and EndDocument, and then
// compares Page(), Body() or Rules(). Body() and Rules() cut at exact markup, tabs and line feeds
// included, so a change to the device's page frame has to be made in their markers too.
struct HtmlSetup {
    explicit HtmlSetup(std::uint32_t limit = 0, const Vorsk::SmartPtr<HTMLStyleSheet>& styleSheet = nullptr)
        : sheet(styleSheet.IsNull() ? Vorsk::SmartPtr<HTMLStyleSheet>(new HTMLStyleSheet) : styleSheet)
    {
        // The braces value-initialize the array, so the slots other than the set-aside one hold no
        // stray addresses.
        OutputDevice::Buffers extra{};
        extra[OutputDevice::EXTRA_SET_ASIDE] = &setAside;
        // The device shares the sheet as const and is handed the addresses of both buffers, so it
        // writes straight into this object's members.
        device = new HTMLOutputDevice(&output, "", 0, Vorsk::SmartPtrToConst<HTMLStyleSheet>(sheet.Get()),
                                      HTMLGenerator::XHTML_STRICT_SYSTEM_ID, limit, extra);
    }
    const std::string& Page() const { return output.Bytes(); }
    // What lies between the opening and closing of the body's division.
    std::string Body() const
    {
        const std::string& page = output.Bytes();
        // These markers carry the exact indentation of the frame.
        const std::string open = "\t<body>\n\t<div>\n";
        const std::size_t start = page.find(open);
        // The search for the closing runs from the end of the page, so the same markup inside the
        // body can't cut the result short.
        const std::size_t end = page.rfind("\t</div>\n\t</body>\n</html>\n");
        // The whole page comes back behind a prefix, so that a failing comparison prints what was
        // really written.
        if (start == std::string::npos || end == std::string::npos)
            return "(no body) " + page;
        // The opening marker's length is added to the start and taken off the length, which leaves
        // neither marker in the result.
        return page.substr(start + open.size(), end - start - open.size());
    }
    // The generated style rules (after the built-in sheet).
    std::string Rules() const
    {
        const std::string& page = output.Bytes();
        // The last 40 characters of the built-in text serve as the marker, since the generated
        // rules follow it directly. This needs a page with the built-in sheet merged in; with a
        // linked sheet the marker is missing and the result is "(no rules)".
        const std::size_t start = page.find(HTMLStyleSheet::DEFAULT_TEXT.substr(HTMLStyleSheet::DEFAULT_TEXT.size() - 40));
        const std::size_t end = page.find("\t\t</style>");
        if (start == std::string::npos || end == std::string::npos)
            return "(no rules)";
        // Skips the 40 marker characters, so the result begins at the first generated rule.
        const std::size_t from = start + 40;
        return page.substr(from, end - from);
    }

    // Members are destroyed in reverse order of declaration. Both buffers stand before the device
    // pointer, so they outlive this object's hold on a device that has their addresses; keep the
    // device last.
    Vorsk::ByteStreamBuf output;
    Vorsk::ByteStreamBuf setAside;
    Vorsk::SmartPtr<HTMLStyleSheet> sheet;
    Vorsk::SmartPtr<HTMLOutputDevice> device;
};

// Sends a table of one row and one cell without content. The cell test uses it to see what the
// device puts into an empty cell, the override test to send events that must leave no trace.
void EmptyCell(OutputDevice& device)
{
    device.StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    device.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
    device.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
    device.EndCell();
    device.EndRow();
    device.EndTable();
}

TEST(HTMLOutputDevice, DocumentFrame)
{
    HtmlSetup html;
    // The title is set on the document information before StartDocument, whose default parameters
    // are passed unchanged; the page head must pick it up from there.
    html.device->GetDocumentInfo()->Title(u"From info");
    html.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    // The text and the address both hold characters that markup reserves, so one string covers
    // escaping in content and in an attribute.
    Write(*html.device, u"Hello <world>", ConverterString::STRING_BOLD, u"http://x/?a&b");
    html.device->EndDocument();
    const std::string& page = html.Page();
    // The page opens with the three bytes of the UTF-8 byte order mark, which is why another test
    // starts reading the document type at offset 3.
    EXPECT_EQ(page.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(page.find("<title>From info</title>"), std::string::npos);
    EXPECT_NE(page.find(std::string(HTMLStyleSheet::DEFAULT_TEXT)), std::string::npos) << "the merged sheet";
    // The bold element encloses the link, and the ampersand in the address is escaped as well as
    // the angle brackets in the text.
    EXPECT_EQ(html.Body(), "<b><a href=\"http://x/?a&amp;b\">Hello &lt;world&gt;</a></b>");
    EXPECT_EQ(html.device->Size(), 0u) << "the body went into the page";
    EXPECT_EQ(html.device->GetLinkS().size(), 1u);
}

// Uses three separate devices, because positioning is chosen at StartDocument and style numbers go
// on counting within a document.
TEST(HTMLOutputDevice, Cells)
{
    HtmlSetup flowing;
    flowing.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    EmptyCell(*flowing.device);
    flowing.device->EndDocument();
    // In flowing mode an empty cell is filled with a non-breaking space; the positioned case below
    // leaves it empty.
    EXPECT_EQ(flowing.Body(), "<table>\n\t<tr>\n\t\t<td>&nbsp;</td>\n\t</tr>\n</table>\n");

    HtmlSetup positioned;
    positioned.device->StartDocument({.Positioned = true});
    EmptyCell(*positioned.device);
    positioned.device->EndDocument();
    EXPECT_EQ(positioned.Body(), "<table>\n\t<tr>\n\t\t<td></td>\n\t</tr>\n</table>\n");

    // A string inside a font span marks the cell when the span ends.
    HtmlSetup font;
    OutputDevice& device = *font.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    const std::string name = "Times New Roman";
    const std::uint32_t family = device.DefineFontName({.Name = name, .Serif = true});
    // The colour's low byte is red: 0x336699 has 0x99 as red, 0x66 as green and 0x33 as blue, so
    // the rule below reads #996633.
    const std::uint32_t id = device.DefineFont({.FontNameID = family, .Size = 12, .Color = 0x00336699});
    device.StartTable({.Width = 200, .BorderWidth = 1, .BorderColor = 0});
    device.StartRow({.Height = 20});
    device.StartCell({.Width = 100, .Alignment = ZorvoConvertersNS::ALIGN_CENTER, .ColumnSpan = 2,
                      .LeftBorderWidth = 1, .LeftBorderColor = 0});
    device.StartFont({.FontID = id});
    Write(device, u"x");
    // The span ends before the cell does. If the cell lost track of the string here, EndCell would
    // take it for empty and add a non-breaking space after the span.
    device.EndFont();
    device.EndCell();
    device.EndRow();
    device.EndTable();
    device.EndDocument();
    // The generated class comes first and the shared alignment class second, within one attribute.
    EXPECT_EQ(font.Body(), "<table class=\"tS0\" cellspacing=\"0\">\n\t<tr class=\"rS0\">\n"
                           "\t\t<td class=\"cS0 aC\" colspan=\"2\"><span class=\"f0\">x</span></td>\n\t</tr>\n</table>\n");
    // The rules come out in the order fonts, tables, rows, cells, each kind with its own numbering
    // from 0.
    EXPECT_EQ(font.Rules(), ".f0 { font-family:times; font-size:12pt; color:#996633; }\n"
                            ".tS0 { width:200px; border:1px solid #000000; }\n"
                            ".rS0 { height:20px; }\n"
                            ".cS0 { width:100px; border-left:1px solid #000000; }\n");
}

TEST(HTMLOutputDevice, PositionedStrings)
{
    HtmlSetup html;
    OutputDevice& device = *html.device;
    // The two factors differ, so a mix-up of the axes would show in the numbers expected below.
    device.StartDocument({.Positioned = true, .XFactor = 2, .YFactor = 1});
    Place(device, u"outside", 10, 10) ;
    // The page is 792 high and 612 wide, height first. Scaled by the factors 1 and 2, this gives
    // the height of 792px and width of 1224px checked below.
    device.StartPage(OutputDevice::StartPageParams(792, 612, u""));
    Place(device, u"both", ConverterString::NO_POSITION, ConverterString::NO_POSITION);
    Place(device, u"x only", 30, ConverterString::NO_POSITION);
    Place(device, u"y only", ConverterString::NO_POSITION, 700, 12);
    Place(device, u"hidden", 1, 1, 10, 10, ConverterString::STRING_HIDDEN);
    device.EndPage();
    device.EndDocument();
    const std::string body = html.Body();
    // A reverse search limited to position 0 can match only at the start, so this tests for a
    // prefix.
    EXPECT_EQ(body.rfind("outside", 0), 0u) << "outside every page: flowing text";
    EXPECT_NE(body.find("<td valign=\"top\">\nboth"), std::string::npos) << "no coordinates: no span";
    // LEFT is the x of 30 times the X factor of 2. No TOP is written, because a coordinate without
    // a position leaves out its property.
    EXPECT_NE(body.find("<span style=\"white-space:nowrap; POSITION:absolute; LEFT:60px;\">x only</span>"),
              std::string::npos);
    // Y counts from the bottom of the page while TOP counts from its top: 792 - 700 - 12 = 80,
    // times the Y factor of 1.
    EXPECT_NE(body.find("<span style=\"white-space:nowrap; POSITION:absolute; TOP:80px;\">y only</span>"),
              std::string::npos);
    EXPECT_NE(body.find("height:792px; width:1224px;"), std::string::npos);
    EXPECT_EQ(body.find("hidden"), std::string::npos);
    // The hidden string lands in the set-aside buffer instead of the page, followed by a space
    // that separates it from what may come next.
    EXPECT_EQ(ZorvoConverters::Testing::Units(html.setAside), u"hidden ");
    EXPECT_EQ(device.PageCount(), 1u);
}

// Classes given for the document wrap the whole body in a one-cell table that carries them, joined
// by a space in the order given.
TEST(HTMLOutputDevice, DocumentClasses)
{
    HtmlSetup html;
    const OutputDevice::CSSClassV classes{HTMLStyleSheet::CSS_PDF_DOCUMENT, "extra"};
    html.device->StartDocument({.CSSClasses = classes});
    Write(*html.device, u"x");
    html.device->EndDocument();
    EXPECT_EQ(html.Body(), "<table class=\"pdfDocument extra\"><tr><td>x</td></tr></table>");
}

TEST(HTMLOutputDevice, ParagraphIndents)
{
    HtmlSetup html;
    OutputDevice& device = *html.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    // The left indent becomes an empty cell of that width before the text, and the first-line
    // indent becomes non-breaking spaces, eight of them for 60.
    device.StartParagraph({.FirstLineIndent = 60, .LeftIndent = 20});
    Write(device, u"first");
    // The second string follows the first directly, which shows that the first-line indent is
    // written once per paragraph and not once per string.
    Write(device, u"second");
    device.EndParagraph();
    // A first-line indent of 3 is too small to give a space, and with no side indents the
    // paragraph gets no table either.
    device.StartParagraph({.FirstLineIndent = 3});
    Write(device, u"third");
    Write(device, u"fourth");
    device.EndParagraph();
    // A right indent puts its cell after the text cell, and the table is written even though the
    // paragraph has no text.
    device.StartParagraph({.RightIndent = 7});
    device.EndParagraph();
    device.EndDocument();
    std::string spaces;
    for (int i = 0; i < 8; ++i)
        spaces += "&nbsp;";
    EXPECT_EQ(html.Body(), "<table><tr><td class=\"cS0\"></td>\n\t<td>" + spaces + "firstsecond</td></tr></table>\n"
                           "thirdfourth"
                           "<table><tr><td></td><td class=\"cS1\"></td></tr></table>\n");
    EXPECT_EQ(html.Rules(), ".cS0 { width:20px; }\n.cS1 { width:7px; }\n");
}

// Two open bullets around one paragraph must give a single bullet sign in a single table, here
// with a cell 80px wide.
TEST(HTMLOutputDevice, NestedBullets)
{
    HtmlSetup html;
    OutputDevice& device = *html.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    device.StartBullet();
    device.StartBullet();
    device.StartParagraph(OutputDevice::DEFAULT_START_PARAGRAPH_PARAMS);
    Write(device, u"item");
    device.EndParagraph();
    device.EndBullet();
    device.EndBullet();
    device.EndDocument();
    EXPECT_EQ(html.Body(), "<table><tr><td class=\"cS0 aC vaT\"><div class=\"aR\">&bull;&nbsp;&nbsp;&nbsp;&nbsp;"
                           "</div></td><td>item</td></tr></table>\n");
    EXPECT_EQ(html.Rules(), ".cS0 { width:80px; }\n");
}

TEST(HTMLOutputDevice, OverflowInsideATableClosesEverything)
{
    // The limit of 400 is below the 500 characters written later, so that one string is sure to
    // cross it.
    HtmlSetup html(400);
    OutputDevice& device = *html.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    device.StartPage(OutputDevice::StartPageParams(NOT_SET, NOT_SET, u"One"));
    device.StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    device.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
    device.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
    // The exception reports the limit but doesn't drop the string: all 500 characters are expected
    // in the page below.
    EXPECT_THROW(Write(device, std::u16string(500, u'x')), ZorvoConvertersNS::OverflowException);
    EXPECT_TRUE(device.IsFull());
    // The document can still be ended after the overflow. EndDocument closes the open cell, row,
    // table and page, innermost first.
    device.EndDocument();
    const std::string body = html.Body();
    const std::string closing = std::string(500, 'x') + "</td>\n\t</tr>\n</table>\n\n</td></tr></table><br />\n</div>\n";
    // Stops the test when the body is shorter, since the unsigned subtraction in the next check
    // would wrap to a huge offset.
    ASSERT_GE(body.size(), closing.size());
    EXPECT_EQ(body.substr(body.size() - closing.size()), closing);
    if (ZorvoConverters::Testing::CanValidateXhtml()) {
        EXPECT_EQ(ZorvoConverters::Testing::XhtmlErrors(html.Page()), "");
    }
}

// A source of a suitable type replaces the device's whole output. The refused XML source must
// change nothing, and after the accepted HTML one the events still arrive but leave no trace.
TEST(HTMLOutputDevice, Override)
{
    HtmlSetup html;
    OutputDevice& device = *html.device;
    Vorsk::ByteStreamBuf source("<html>theirs</html>");
    EXPECT_FALSE(device.OverrideOutputBuffer(source, VorskDetection::DOC_XML));
    EXPECT_TRUE(device.OverrideOutputBuffer(source, VorskDetection::DOC_HTML));
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    EmptyCell(device);
    Write(device, u"ours");
    device.EndDocument();
    // Compares the complete page, so not even a byte order mark or a document type may be added to
    // the source's bytes.
    EXPECT_EQ(html.Page(), "<html>theirs</html>");
}

TEST(HTMLOutputDevice, LinkedStyleSheet)
{
    const Vorsk::SmartPtr<HTMLStyleSheet> sheet(new HTMLStyleSheet);
    // Passing false asks for a link instead of merged text, so the file doesn't have to exist on
    // the machine that runs the test.
    sheet->LoadFromFile("/srv/kyto/site.css", false);
    HtmlSetup html(0, sheet);
    html.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    // The family's id goes into the font's definition and the font's id into StartFont, so the
    // definitions have to come in this order.
    const std::uint32_t family = html.device->DefineFontName({.Name = "Arial"});
    html.device->StartFont({.FontID = html.device->DefineFont({.FontNameID = family, .Size = 9})});
    html.device->EndFont();
    html.device->EndDocument();
    const std::string& page = html.Page();
    EXPECT_NE(page.find("\t\t<link rel=\"Stylesheet\" href=\"/srv/kyto/site.css\" />\n"), std::string::npos);
    // The generated rules stay in the page even when the sheet is linked. They directly follow the
    // opening style tag, where the merged text would otherwise stand, so Rules() can't be used
    // here.
    EXPECT_NE(page.find("\t\t<style type=\"text/css\">\n.f0 { font-family:arial; font-size:9pt; }\n\t\t</style>\n"),
              std::string::npos);
}

TEST(HTMLOutputDevice, DocumentTypeAndPreData)
{
    Vorsk::ByteStreamBuf output;
    const Vorsk::SmartPtr<HTMLStyleSheet> sheet(new HTMLStyleSheet);
    // Built directly instead of through HtmlSetup, which fixes the system identifier and passes
    // extra buffers.
    const Vorsk::SmartPtr<HTMLOutputDevice> device(
        new HTMLOutputDevice(&output, "", 0, Vorsk::SmartPtrToConst<HTMLStyleSheet>(sheet.Get()), "", 0));
    device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    device->EndDocument();
    // Skips the 3 bytes of the byte order mark and compares the next 61, the document type line
    // with its line feed.
    EXPECT_EQ(output.Bytes().substr(3, 61), "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"\">\n");
    EXPECT_EQ(ZorvoConverters::Testing::PreData(*device, false),
              Vorsk::Testing::Bytes({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    HtmlSetup html;
    const std::string pre = ZorvoConverters::Testing::PreData(*html.device, false);
    // From offset 15 the data holds the identifier's length in two bytes, low byte first (49, 0),
    // and then its characters.
    EXPECT_EQ(pre.substr(15), Vorsk::Testing::Bytes({49, 0}) + HTMLGenerator::XHTML_STRICT_SYSTEM_ID);
}

// The device has to tolerate events that don't match its state: ends without a start, a second
// start, and elements left open at the end of the document.
TEST(HTMLOutputDevice, EventsOutOfOrder)
{
    HtmlSetup never;
    never.device->EndDocument();
    never.device->EndCell();
    EXPECT_EQ(never.Page(), "") << "no document: nothing written";

    HtmlSetup html;
    OutputDevice& device = *html.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    device.StartDocument({.Positioned = true});
    EXPECT_FALSE(device.IsPositioned()) << "a second start starts nothing";
    // With no row or table open, these two must write nothing; a stray closing tag would show at
    // the start of the body.
    device.EndRow();
    device.EndTable();
    device.StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    device.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
    device.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
    // No font was defined, yet the span is written with the class for the id it was given.
    device.StartFont({.FontID = 0});
    Write(device, u"x");
    device.EndTable(); // closes the font, cell and row too
    // The alignment and the preformatted text are left open on purpose; EndDocument closes them in
    // reverse order, and the second EndDocument adds nothing.
    device.StartAlignment({.Alignment = ZorvoConvertersNS::ALIGN_LEFT});
    device.StartPreFormattedText();
    device.EndDocument();
    device.EndDocument();
    EXPECT_EQ(html.Body(), "<table>\n\t<tr>\n\t\t<td><span class=\"f0\">x</span></td>\n\t</tr>\n</table>\n"
                           "<div class=\"aL\"><pre></pre></div>");
}

// Pages of scripted documents against the DTD.
TEST(HTMLOutputDevice, ScriptedPagesAreValid)
{
    if (!ZorvoConverters::Testing::CanValidateXhtml())
        GTEST_SKIP() << "xmllint or the catalogued XHTML DTD (w3c-sgml-lib) is missing";
    using Script = void (*)(OutputDevice&);
    // The lambdas capture nothing, so they convert to plain function pointers. Each script has to
    // start and end its document itself, because the loop below only supplies the device.
    const struct {
        const char* name;
        Script script;
    } scripts[] = {
        {"flowing text",
         [](OutputDevice& d) {
             d.StartDocument({.CSSClasses = OutputDevice::CSSClassV{HTMLStyleSheet::CSS_WORD_DOCUMENT}});
             d.StartSection({.Width = 600});
             d.StartParagraph({.FirstLineIndent = 30, .LeftIndent = 10, .RightIndent = 10});
             // Mixes accented letters, typographic quotes, reserved characters, a CR LF break, a
             // tab and Chinese text; the address has an ampersand and quotes that would break its
             // attribute if written raw.
             Write(d, u"Caf\u00E9 \u201Cquoted\u201D & <tagged>\r\nnext line\t\u4E2D\u6587", 7, u"http://h/?a=1&b=\"2\"");
             d.EndParagraph();
             d.StartAlignment({.Alignment = ZorvoConvertersNS::ALIGN_JUSTIFY});
             Write(d, u"aligned");
             d.EndAlignment();
             d.EndSection();
             d.EndDocument();
         }},
        {"positioned pages",
         [](OutputDevice& d) {
             d.StartDocument({.Positioned = true, .XFactor = 1.5f, .YFactor = 1.5f,
                              .CSSClasses = OutputDevice::CSSClassV{HTMLStyleSheet::CSS_PDF_DOCUMENT}});
             // Two pages, so that markup repeated per page is validated together in one document.
             for (int page = 0; page < 2; ++page) {
                 d.StartPage(OutputDevice::StartPageParams(792, 612, u"P\u00E4ge",
                                                           OutputDevice::CSSClassV{HTMLStyleSheet::CSS_PDF_PAGE}));
                 Place(d, u"title", 72, 720, 18, 200, ConverterString::STRING_BOLD);
                 Place(d, u"from top", 72, 100, 10, 50, ConverterString::STRING_Y_FROM_TOP);
                 // 900 lies above the page height of 792, so the distance from the top comes out
                 // negative.
                 Place(d, u"above the page", 72, 900);
                 Place(d, u"unplaced", ConverterString::NO_POSITION, ConverterString::NO_POSITION);
                 d.EndPage();
             }
             d.EndDocument();
         }},
        {"bordered tables, bullets, fonts and preformatted text",
         [](OutputDevice& d) {
             d.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
             const std::string courier = "Courier New";
             const std::uint32_t font =
                 d.DefineFont({.FontNameID = d.DefineFontName({.Name = courier, .FixedPitch = true}), .Size = 10});
             const OutputDevice::CSSClassV sheet{HTMLStyleSheet::CSS_EXCEL_SPREAD_SHEET};
             const OutputDevice::CSSClassV header{HTMLStyleSheet::CSS_COLUMN_HEADER};
             const OutputDevice::CSSClassV border{HTMLStyleSheet::CSS_CellBorder(true, true, true, true)};
             d.StartTable({.Width = 300, .BorderWidth = 1, .BorderColor = 0x808080, .X = 10, .Y = 20, .CSSClasses = sheet});
             d.StartRow({.Height = 18, .CSSClasses = header});
             // Sets nearly everything a cell can have, so that attributes, alignment classes and
             // four borders are validated in combination.
             d.StartCell({.Width = 100, .Alignment = ZorvoConvertersNS::ALIGN_RIGHT,
                          .VerticalAlignment = ZorvoConvertersNS::VERT_ALIGN_BOTTOM, .FontID = font, .ColumnSpan = 2,
                          .RowSpan = 1, .BackgroundColor = 0xEFEFEF, .LeftBorderWidth = 2, .LeftBorderColor = 0,
                          .RightBorderWidth = 2, .RightBorderColor = 0, .TopBorderWidth = 2, .TopBorderColor = 0,
                          .BottomBorderWidth = 2, .BottomBorderColor = 0, .CSSClasses = border});
             d.StartFont({.FontID = font});
             Write(d, u"12.5");
             d.EndFont();
             d.EndCell();
             d.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
             d.EndCell();
             d.EndRow();
             d.EndTable();
             d.StartBullet();
             d.StartParagraph(OutputDevice::DEFAULT_START_PARAGRAPH_PARAMS);
             Write(d, u"point");
             d.EndParagraph();
             d.EndBullet();
             d.StartPreFormattedText();
             // Leading spaces and a line break are what preformatted text must carry.
             Write(d, u"  code\r\n    more");
             d.EndPreFormattedText();
             Write(d, u"aside", ConverterString::STRING_SET_ASIDE);
             d.EndDocument();
         }},
    };
    for (const auto& script : scripts) {
        // A fresh setup per script keeps style numbers and open elements of one document out of
        // the next.
        HtmlSetup html;
        script.script(*html.device);
        // An empty result means that the validator had no complaint; otherwise the message shows
        // the script's name and its page.
        EXPECT_EQ(ZorvoConverters::Testing::XhtmlErrors(html.Page()), "") << script.name << "\n" << html.Page();
    }
}

} // namespace HTMLOutputDeviceTests
