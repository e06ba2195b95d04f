// The HTML converter: the page offered with its mark and base element, the
// white-space rules of the body text, anchors with their bits, alt texts
// and resolved links, the order of the last text, the body-only form, the
// document information from titles and meta tags, charsets, and failures.

#include "HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskCore/VorskVariant.h>

#include <gtest/gtest.h>

#include <string>

namespace HTMLConverterTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::HTMLConverter;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;

const std::string MARK = "\xEF\xBB\xBF";
const std::u16string URI = u"http://www.example.com/docs/page.html";
const std::string BASE_TAG = "<base href=\"http://www.example.com/docs/page.html\">\n";

// The trace of a conversion of `page` by a converter of the given form.
std::string TraceOf(const std::string& page, bool bodyOnly = false)
{
    const HTMLConverter converter("", bodyOnly);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, page);
    return device.Trace();
}

TEST(HTMLConverterTest, TheFactoryMakesItForWebPages)
{
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("/tmp/kyto-tests", nullptr));
    const auto converter = factory->CreateConverter(VorskDetection::DOC_HTML);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_HTML);
    EXPECT_EQ(converter->FileType(), u"html");
    EXPECT_TRUE(converter->SummaryStep());
    EXPECT_TRUE(converter->LanguageDetection());
    EXPECT_TRUE(converter->ExcerptStep());
    EXPECT_TRUE(converter->ShingleExtraction());
    EXPECT_TRUE(converter->InputDecompression());
    EXPECT_TRUE(converter->InterruptibleInput());
    EXPECT_TRUE(converter->PostConversionStep());
    EXPECT_FALSE(static_cast<const HTMLConverter&>(*converter).BodyOnly());
    EXPECT_EQ(converter->TemporaryPath(), "/tmp/kyto-tests");
}

TEST(HTMLConverterTest, TheOfferedPageStartsWithTheMarkAndItsBase)
{
    const std::string body = "<html><head><title>T</title></head><body><p>Some text of the page.</p></body></html>";
    const std::string ownBase =
        "<html><head><base href=\"http://other.example.org/x/\"></head><body><p>Text.</p></body></html>";
    const struct {
        std::string page;
        std::string offered;
    } cases[] = {
        // Without a mark the mark is added; the base element follows it.
        {body, MARK + BASE_TAG + body},
        // With its mark the page is passed on as it stands.
        {MARK + body, MARK + BASE_TAG + body},
        // A page with its own base element is offered unchanged.
        {ownBase, MARK + ownBase},
        {MARK + ownBase, MARK + ownBase},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.page);
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(true);
        ConvertPage(converter, device, sample.page);
        EXPECT_EQ(Hex(device.offered), Hex(sample.offered));
        EXPECT_EQ(device.offeredType, VorskDetection::DOC_HTML);
        // The device took it: no hidden-text page follows the offer.
        const std::string trace = device.Trace();
        const std::size_t offer = trace.find("| offer |");
        ASSERT_NE(offer, std::string::npos) << trace;
        EXPECT_EQ(trace.find("| page |", offer), std::string::npos) << trace;
    }
}

TEST(HTMLConverterTest, TheDocumentNameIsEscapedInTheBaseElement)
{
    const std::string page = "<p>Text of a page named oddly.</p>";
    const struct {
        std::u16string uri;
        std::string tag;
    } cases[] = {
        {u"file:///docs/a\"><script>alert(1)</script>.html",
         "<base href=\"file:///docs/a&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;.html\">\n"},
        {u"file:///docs/R&D/l'été.html", "<base href=\"file:///docs/R&amp;D/l'\xC3\xA9t\xC3\xA9.html\">\n"},
    };
    for (const auto& sample : cases) {
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(true);
        ConvertPage(converter, device, page, sample.uri);
        EXPECT_EQ(device.offered, MARK + sample.tag + page);
    }
}

TEST(HTMLConverterTest, TheHTMLDeviceTakesTheOffer)
{
    const std::string page = "<html><body><h1>Title</h1><p>Body <b>text</b>.</p></body></html>";
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> sheet(new ZorvoConvertersNS::HTMLStyleSheet);
    Vorsk::ByteStreamBuf output;
    ZorvoConvertersNS::HTMLOutputDevice device(&output, "", 0, sheet, "about:legacy-compat", 0);
    const HTMLConverter converter("", false);
    ConvertPage(converter, device, page);
    EXPECT_EQ(output.Bytes(), MARK + BASE_TAG + page);
}

TEST(HTMLConverterTest, WhiteSpaceBetweenTexts)
{
    const struct {
        std::string page;
        std::string trace; // of the strings only
    } cases[] = {
        // Two no-break spaces, as entities or as bytes, are one space. The
        // paragraph's line feed and the two closing ones make three.
        {"<p>one&nbsp;&nbsp;two</p>", "'one two' | '\n\n\n'"},
        {"\xEF\xBB\xBF<p>one\xC2\xA0\xC2\xA0two</p>", "'one two' | '\n\n\n'"},
        // Blank text between two texts becomes one space.
        {"<b>one</b>  \t <i>two</i>", "'one'#1 | ' '#1 | 'two'#2 | '\n\n'#2"},
        // ... a tab when it holds one and no line break (an option's).
        {"<select>one<option>two</select>", "'one' | '\t' | 'two' | '\n\n\n'"},
        // Line breaks: at most three line feeds, and the last tab.
        {"a<br><br><br><br><br>b", "'a' | '\n\n\n' | 'b' | '\n\n'"},
        {"<p>a</p><ul><li>b</li></ul>", "'a' | '\n\n\n\t' | 'b' | '\n\n\n'"},
        // Blank text and empty blocks before the first text are dropped.
        {"<p>  </p><br><h1>\n</h1>&nbsp;<p>x</p>", "'x' | '\n\n\n'"},
        // Blanks next to a line break are dropped.
        {"<p>one   </p>   <p>   two</p>", "'one' | '\n\n\n' | 'two' | '\n\n\n'"},
        // Texts that meet keep their own spaces, once.
        {"one <b> two</b>", "'one' | ' two'#1 | '\n\n'#1"},
        {"one<b>two</b>", "'one' | 'two'#1 | '\n\n'#1"},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.page);
        const HTMLConverter converter("", true);
        HTMLRecordingDevice device;
        ConvertPage(converter, device, sample.page);
        EXPECT_EQ(device.Trace(), sample.trace);
    }
}

TEST(HTMLConverterTest, AnAnchorWithAnAltTextAroundABoldChild)
{
    const HTMLConverter converter("", true);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, "<p>before <a href=\"x.html\" alt=\" Alt\ttext \"><b>bold</b></a> after</p>");
    // The alt text and its line feed go out at once, ahead of the text held
    // back; the bold child carries the anchor's bit and link.
    EXPECT_EQ(device.Trace(), "'Alt text'#104@http://www.example.com/docs/x.html | "
                              "'\n'#104@http://www.example.com/docs/x.html | "
                              "'before ' | "
                              "'bold'#5@http://www.example.com/docs/x.html | "
                              "' after' | '\n\n\n'");
    const auto& links = device.GetLinkS();
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(links.count(u"http://www.example.com/docs/x.html"), 1u);
}

TEST(HTMLConverterTest, AnchorsWithoutHrefOrWithAnEmptyOne)
{
    // No href (the parser keeps no empty parameter): an ordinary element.
    EXPECT_EQ(TraceOf("<p>a <a name=\"n\">named</a> <a href=\"\">kept</a> end</p>", true),
              "'a ' | 'named'#4 | ' '#4 | 'kept'#4 | ' end' | '\n\n\n'");
}

TEST(HTMLConverterTest, ElementBits)
{
    EXPECT_EQ(TraceOf("<h1>big</h1><h3>bold</h3><em>italic</em> <u>under</u> <strong><i>both</i></strong>", true),
              "'big'#8 | '\n\n\n'#8 | 'bold'#1 | '\n\n'#1 | 'italic'#2 | ' '#2 | 'under'#4 | ' '#4 | 'both'#3 | "
              "'\n\n'#3");
}

TEST(HTMLConverterTest, TheLastTextComesAfterThePageEvents)
{
    const std::string page = "<html><head><title>The title</title></head><body><p>First.</p>"
                             "<img src=\"i.png\" alt=\"An image\"><p>Last.</p></body></html>";
    // Offer taken: the last text follows the end of the page.
    {
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(true);
        ConvertPage(converter, device, page);
        EXPECT_EQ(device.Trace(),
                  "doc(The title) | page | 'The title' | '\n\n' | 'First.' | '\n\n\n' | /page | offer | "
                  "'Last.' | '\n\n\n' | /doc");
    }
    // Offer declined: the hidden-text page comes before the last text.
    {
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(false);
        ConvertPage(converter, device, page);
        EXPECT_EQ(device.Trace(),
                  "doc(The title) | page | 'The title' | '\n\n' | 'First.' | '\n\n\n' | /page | offer | "
                  "page | 'An image '#100 | /page | 'Last.' | '\n\n\n' | /doc");
    }
}

TEST(HTMLConverterTest, BodyOnlyWritesStringsAndLinks)
{
    const std::string page = "<html><head><title>T</title><meta name=\"author\" content=\"A\"></head>"
                             "<body><p>Text <a href=\"b.html\">link</a>.</p><img alt=\"hidden\"></body></html>";
    const HTMLConverter converter("", true);
    HTMLRecordingDevice device(true);
    ConvertPage(converter, device, page);
    for (const std::string& event : device.events)
        EXPECT_EQ(event.front(), '\'') << device.Trace();
    EXPECT_EQ(device.offered, "");
    EXPECT_EQ(device.GetLinkS().count(u"http://www.example.com/docs/b.html"), 1u);
    const auto& info = *device.GetDocumentInfo();
    EXPECT_EQ(info.Title(), u"");
    EXPECT_EQ(info.Author(), u"");
    EXPECT_FALSE(info.FieldExists("author"));
}

} // namespace HTMLConverterTests
