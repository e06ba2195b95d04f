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
#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(HTMLConverterTest, SoftHyphensAndInvisibleJoinersDoNotSplitAWord)
{
    // The word reads "rvcvictim" on the page: it is written so, and found so.
    const struct {
        std::string page;
        std::string trace; // of the strings only
    } cases[] = {
        {"<p>one rvc&shy;victim two</p>", "'one rvcvictim two' | '\n\n\n'"},
        {"<p>rvc\xC2\xADvic&#xAD;tim</p>", "'rvcvictim' | '\n\n\n'"},
        {"<p>rvc\xE2\x81\xA0vic\xEF\xBB\xBFtim</p>", "'rvcvictim' | '\n\n\n'"},
        {"rvc<b>&shy;</b>victim", "'rvc' | 'victim' | '\n\n'"},
        // A zero-width space stays: it ends a word in scripts written
        // without spaces.
        {"<p>rvc&#x200B;victim</p>", "'rvc\xE2\x80\x8Bvictim' | '\n\n\n'"},
    };
    for (const auto& sample : cases)
        EXPECT_EQ(TraceOf("<meta charset=\"utf-8\">" + sample.page, true), sample.trace) << sample.page;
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

namespace HTMLConverterTests {

// A Windows-1252 page (French) with a title and meta tags, names included.
const std::string CP1252_PAGE =
    "<html><head><title>Caf\xE9 du port</title>"
    "<meta name=\"author\" content=\"Zo\xEB M\xFC" "ller\">"
    "<meta name=\"subject\" content=\"Le port\">"
    "<meta name=\"keywords\" content=\"caf\xE9, port\">"
    "<meta name=\"Auteur-\xE9t\xE9\" content=\"\xE9t\xE9\">"
    "<meta name=\"  \" content=\"blank name\">"
    "<meta name=\"Year\" content=\"1999\"><meta name=\"year\" content=\"2000\">"
    "</head><body><p>Le caf\xE9 est ouvert tous les jours de la semaine, sauf le dimanche apr\xE8s-midi, quand le "
    "patron va \xE0 la p\xEA" "che avec ses amis du village.</p></body></html>";

TEST(HTMLConverterTest, TitleMetaTagsAndCharsetInTheDocumentInformation)
{
    const HTMLConverter converter("", false);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, CP1252_PAGE);
    const auto& info = *device.GetDocumentInfo();
    EXPECT_EQ(info.Title(), u"Caf\u00E9 du port");
    EXPECT_EQ(info.Author(), u"Zo\u00EB M\u00FCller");
    EXPECT_EQ(info.OriginalCharset(), Vorsk::CHARSET_CP1252);
    EXPECT_EQ(info.Field(ZorvoConvertersNS::DocumentInfo::SUBJECT).AsWString(), u"Le port");
    EXPECT_EQ(info.Field(ZorvoConvertersNS::DocumentInfo::KEYWORDS).AsWString(), u"caf\u00E9, port");
    // Meta names arrive in UTF-8, whatever the page's charset.
    EXPECT_EQ(info.Field("Auteur-\xC3\xA9t\xC3\xA9").AsWString(), u"\u00E9t\u00E9");
    EXPECT_EQ(info.Field("author").AsWString(), u"Zo\u00EB M\u00FCller");
    // A blank name is no field; names differing in case are one.
    EXPECT_FALSE(info.FieldExists(""));
    EXPECT_EQ(info.Field("YEAR").AsWString(), u"1999");
    EXPECT_EQ(device.Trace().substr(0, 25), "doc(Caf\xC3\xA9 du port) | page");
    // The text too is decoded.
    EXPECT_NE(device.Text().find(u"apr\u00E8s-midi, quand le patron va \u00E0 la p\u00EAche"), std::u16string::npos)
        << Utf8(device.Text());
}

// Whether `text` holds a control character other than TAB, LF and CR.
bool HoldsAControl(const std::u16string& text)
{
    for (const char16_t unit : text)
        if (Platform::IsControlCharacter(unit) && unit != u'\t' && unit != u'\n' && unit != u'\r')
            return true;
    return false;
}

// What a page's author may write for a terminal to obey, as bytes and as
// character references, in the title, the meta tags (names and contents)
// and the text: none of it is left in the document's information, its key
// phrases or its summary sentences, and its text keeps no C0 control but
// TAB, LF and CR (the devices blank them), while the words around stay.
TEST(HTMLConverterTest, ControlCharactersLeaveNoTraceInTheDocumentInformation)
{
    const std::string payloads[] = {
        "\x1b]52;c;ZWNobyBoaQ==\x1b\\",                             // OSC 52: the clipboard
        "\x1b]0;fake title\x07",                                    // OSC 0: the window's title, ended by BEL
        "\x1b]8;;file:///etc/shadow\x1b\\innocent\x1b]8;;\x1b\\",   // OSC 8: a hidden link
        "\x1b[2J\x1b[31m",                                          // CSI: clear, red
        "\xC2\x9B" "31m\xC2\x9D" "0;x\xC2\x9C",                     // C1: CSI, OSC, ST
        "&#27;]52;c;YQ==&#7;&#x1b;[2J&#x9b;1m&#127;",               // the same as references
        "\x01\x08\x0b\x0c\x7f",                                     // the other C0 and DEL
    };
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(Hex(payload));
        const std::string page =
            "<html><head><meta charset=\"utf-8\"><title>zqosc52word " + payload + " title</title>"
            "<meta name=\"author\" content=\"Ann " + payload + " Lee\">"
            "<meta name=\"subject\" content=\"Harbour " + payload + " notes\">"
            "<meta name=\"keywords\" content=\"harbour, " + payload + "boats\">"
            "<meta name=\"tide" + payload + "\" content=\"high " + payload + " water\">"
            "</head><body><p>The harbour " + payload + " opens every morning at six, when the boats come "
            "back from the sea with their catch and the market starts.</p><p>Visitors " + payload +
            " watch the boats from the old wall of the harbour while the gulls wait for the fish.</p>"
            "</body></html>";
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device;
        Conversion conversion(device, page);
        conversion.uri = URI;
        conversion.summarySize = 40;
        conversion.Run(converter);
        const auto& info = *device.GetDocumentInfo();
        EXPECT_FALSE(HoldsAControl(info.Title())) << Utf8(info.Title());
        EXPECT_NE(info.Title().find(u"zqosc52word"), std::u16string::npos) << Utf8(info.Title());
        EXPECT_FALSE(HoldsAControl(info.Author())) << Utf8(info.Author());
        EXPECT_NE(info.Author().find(u"Lee"), std::u16string::npos) << Utf8(info.Author());
        std::size_t fields = 0;
        for (auto field = info.FieldBegin(); field != info.FieldEnd(); ++field, ++fields) {
            EXPECT_FALSE(HoldsAControl(Platform::WidenUtf8(field->first))) << field->first;
            EXPECT_FALSE(HoldsAControl(field->second.AsWString())) << field->first << ": " << Utf8(field->second.AsWString());
        }
        EXPECT_GE(fields, 4u);
        EXPECT_NE(info.Field(ZorvoConvertersNS::DocumentInfo::SUBJECT).AsWString().find(u"notes"), std::u16string::npos);
        EXPECT_FALSE(info.Concepts().empty());
        for (const std::u16string& phrase : info.Concepts())
            EXPECT_FALSE(HoldsAControl(phrase)) << Utf8(phrase);
        ASSERT_FALSE(info.SummarySentences().empty());
        for (const auto& sentence : info.SummarySentences())
            EXPECT_FALSE(HoldsAControl(sentence->Sentence())) << Utf8(sentence->Sentence());
        for (const char16_t unit : device.Text())
            EXPECT_FALSE(unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') << Utf8(device.Text());
        EXPECT_NE(device.Text().find(u"opens every morning"), std::u16string::npos) << Utf8(device.Text());
        // The title the document starts with is the stored one.
        EXPECT_EQ(device.Trace().find('\x1b'), std::string::npos) << device.Trace();
    }
}

TEST(HTMLConverterTest, PagesInOtherCharsetsAreOfferedInUTF8)
{
    const std::u16string text = u"<html><head><title>\u00C9t\u00E9</title></head><body><p>\u00C9t\u00E9 \u20AC "
                                u"and the rest of a text long enough for the detection of its charset.</p></body>"
                                u"</html>";
    std::string utf16le("\xFF\xFE", 2);
    std::string utf16be("\xFE\xFF", 2);
    for (const char16_t unit : text) {
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
        utf16be += static_cast<char>(unit >> 8);
        utf16be += static_cast<char>(unit & 0xFF);
    }
    const std::string utf8 = Platform::NarrowToUtf8(text);
    for (const std::string& page : {utf16le, utf16be, MARK + utf8}) {
        SCOPED_TRACE(Hex(page.substr(0, 4)));
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(true);
        ConvertPage(converter, device, page);
        EXPECT_EQ(device.offered, MARK + BASE_TAG + utf8);
        EXPECT_EQ(device.GetDocumentInfo()->Title(), u"\u00C9t\u00E9");
        EXPECT_NE(device.Text().find(u"\u00C9t\u00E9 \u20AC and"), std::u16string::npos) << Utf8(device.Text());
    }
}

TEST(HTMLConverterTest, LinksAreResolvedAgainstTheBase)
{
    // A link met again (in another anchor, for a second text) resolves as
    // it did the first time.
    const std::string links = "<a href=\"a.html\">A</a> <a href=\"/root.html#top\">R</a> "
                              "<a href=\"http://elsewhere.example.net/x\">X</a> <area href=\"map.html\"> "
                              "<a href=\"a.html\"><b>B</b> C</a>";
    const struct {
        std::string head;
        std::u16string uri;
        std::vector<std::u16string> expected;
    } cases[] = {
        // The document's name is the base.
        {"", URI,
         {u"http://www.example.com/docs/a.html", u"http://www.example.com/root.html",
          u"http://elsewhere.example.net/x", u"http://www.example.com/docs/map.html"}},
        // The page's base element wins, and the meta refresh target is a link.
        {"<base href=\"http://base.example.org/b/\"><meta http-equiv=\"refresh\" content=\"5; url=next.html\">", URI,
         {u"http://base.example.org/b/a.html", u"http://base.example.org/root.html", u"http://elsewhere.example.net/x",
          u"http://base.example.org/b/map.html", u"http://base.example.org/b/next.html"}},
        // A base that is no URI leaves the links as written.
        {"<base href=\"http://a b/\">", URI, {u"a.html", u"/root.html#top", u"http://elsewhere.example.net/x", u"map.html"}},
        {"", u"page.html", {u"a.html", u"/root.html#top", u"http://elsewhere.example.net/x", u"map.html"}},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.head);
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device;
        ConvertPage(converter, device, "<html><head>" + sample.head + "</head><body><p>" + links + "</p></body></html>",
                    sample.uri);
        const auto& found = device.GetLinkS();
        for (const std::u16string& link : sample.expected)
            EXPECT_EQ(found.count(link), 1u) << Utf8(link);
        EXPECT_EQ(found.size(), sample.expected.size());
        // The texts carry the same resolved links.
        std::size_t linked = 0;
        for (const auto& string : device.strings) {
            if (string.Text == u"A" || string.Text == u"B" || string.Text == u" C") {
                EXPECT_EQ(string.Link, sample.expected[0]) << Utf8(string.Text);
                ++linked;
            }
        }
        EXPECT_EQ(linked, 3u);
    }
}

TEST(HTMLConverterTest, EmptyOrUndecidablePagesAreRefused)
{
    const std::string binary = [] {
        std::string bytes;
        for (int i = 0; i < 4000; ++i)
            bytes += static_cast<char>(0x80 + (i * 37) % 128);
        return bytes;
    }();
    for (const std::string& page : {std::string(), binary}) {
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device;
        EXPECT_THROW(ConvertPage(converter, device, page), ZorvoConvertersNS::UnsupportedCharsetException);
        EXPECT_EQ(device.Trace(), "");
        EXPECT_TRUE(device.GetLinkS().empty());
    }
}

TEST(HTMLConverterTest, AStopEndsTheConversion)
{
    std::string page = "<html><body>";
    for (int i = 0; i < 20000; ++i)
        page += "<p>Paragraph " + std::to_string(i) + " of a long page, with <a href=\"l" + std::to_string(i) +
                ".html\">a link</a>.</p>\n";
    page += "</body></html>";
    const HTMLConverter converter("", false);
    HTMLRecordingDevice device(true);
    Conversion conversion(device, page);
    // Raised while the page is parsed.
    conversion.entry->onProgress = [&](double progress) {
        if (progress > 0.0)
            conversion.stop = true;
    };
    EXPECT_THROW(conversion.Run(converter), ZorvoConvertersNS::StopException);
    EXPECT_EQ(device.Trace().find("/doc"), std::string::npos);
    EXPECT_LT(device.strings.size(), 100u);
}

// An English page of `textBytes` bytes of text into which `runs` runs of
// `runLength` bytes above 7F are set at equal distances: bytes of no
// charset the detection trusts.
std::string JunkPage(std::size_t textBytes, std::size_t runs, std::size_t runLength)
{
    static const std::string JUNK = "\xC3\xD0\xF5\xA7\x9B\xE2\xB4";
    const std::string english = "The quick brown fox jumps over the lazy dog while the people of the town were "
                                "watching the river and talking about the weather of the last days, which had "
                                "been cold and wet for most of the time. ";
    std::string text;
    while (text.size() < textBytes)
        text += english;
    text.resize(textBytes);
    std::string page = "<html><body><p>";
    const std::size_t step = text.size() / (runs + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        page += text[i];
        if (i % step == step - 1 && i / step < runs) {
            for (std::size_t j = 0; j < runLength; ++j)
                page += JUNK[(i / step * runLength + j) % JUNK.size()];
        }
    }
    return page + "<img alt=\"Picture\"></p></body></html>";
}

TEST(HTMLConverterTest, PagesThatLoseTooMuchJunkAreNotOffered)
{
    const struct {
        std::size_t textBytes, runs, runLength;
        unsigned dropped;
        bool usable;
    } cases[] = {
        {3000, 17, 3, 51, false}, // more than 50 bytes (1.7 %)
        {3000, 25, 2, 50, true},  // 50 bytes (1.6 %)
        {1000, 10, 3, 30, false}, // more than 2 % (2.9 %)
        {1200, 10, 2, 20, true},  // 1.6 %
    };
    for (const auto& sample : cases) {
        const std::string page = JunkPage(sample.textBytes, sample.runs, sample.runLength);
        SCOPED_TRACE(sample.dropped);
        // The page is one of untrusted charset, of a known language, that
        // loses the bytes said (else the sample needs new numbers).
        {
            VorskFile::MemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()), 65536);
            Vorsk::CHARSET charset = 0;
            Vorsk::LANGUAGE language = 0;
            VorskDetection::CharsetLanguageDetection::DetectCharsetAndLanguageFromWebPage(input, charset, language,
                                                                                          65536);
            ASSERT_LE(charset, 0);
            ASSERT_GT(language, 0);
            VorskFile::MemoryBuffer cleaned;
            input.SeekG(0);
            ASSERT_EQ(VorskDetection::CharsetLanguageDetection::CleanStreamFromJunkCharset(input, cleaned),
                      sample.dropped);
        }
        const HTMLConverter converter("", false);
        VorskFile::MemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()), 65536);
        Vorsk::ByteStreamBuf prepared;
        Vorsk::CHARSET detected = 1, output = 1;
        bool usable = !sample.usable;
        converter.PrepareBuffer(input, prepared, detected, output, usable);
        EXPECT_EQ(usable, sample.usable);
        EXPECT_LE(detected, 0);
        EXPECT_EQ(output, Vorsk::CHARSET_UTF8);
        EXPECT_EQ(prepared.Bytes().substr(0, 3), MARK);
        EXPECT_EQ(prepared.Bytes().find_first_of(std::string("\x80", 1)), std::string::npos);

        HTMLRecordingDevice device(true);
        ConvertPage(converter, device, page);
        const std::string trace = device.Trace();
        EXPECT_EQ(trace.find("offer") != std::string::npos, sample.usable) << trace;
        // Not offered: the hidden text is written on a page of its own.
        EXPECT_EQ(trace.find("page | 'Picture '#100 | /page") != std::string::npos, !sample.usable) << trace;
    }
}

} // namespace HTMLConverterTests
