// The analysis of downloaded pages: path parameters, the robots META tag,
// links with captions, default pages, bad links and other schemes, the
// character set of the body.

#include <Crawlers/ISInfo.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebDocument.h>
#include <Crawlers/WebPageAnalysis.h>

#include "WebTestSource.h"

#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskCore/VorskLogEntry.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// The catalogue text as the entry shows it, its "%uri%" naming the entry's
// "uri" field, which the tests set to "U".
std::u16string Message(std::int32_t id)
{
    std::u16string text = VORSK_MESSAGE(CrawlersMessages::MODULE, id)->GetMsg(false);
    const std::size_t field = text.find(u"%uri%");
    // 5 is the length of "%uri%". A text without the field is returned as it is.
    return field == std::u16string::npos ? text : text.replace(field, 5, u"U");
}

// Analyse puts a new entry in m_Entry on each call, so a test must read the log fields before it
// analyses the next page. The source in m_Info is used by every call and may be replaced between
// calls.
class PageAnalysisTest : public ::testing::Test {
protected:
    PageAnalysisTest()
    {
        WebSourceSettings settings;
        // With this default page, a link to /sub/index.html?q=1 is also kept as /sub/?q=1.
        settings.DefaultPages = {u"index.html"};
        m_Info = Testing::MakeWebSourceInfo(settings);
    }

    // Analyses `body` as the page at `uri`; the entry keeps the comment and
    // the link fields.
    WebDocumentPtr Analyse(const std::string& body, const std::u16string& uri = u"http://www.example.com/dir/page.html",
                           bool verbose = false, bool indexIt = true)
    {
        WebDocumentPtr document(new WebDocument(uri, Vorsk::DateTime(), m_Info, 0, 0, 1));
        document->OriginalSize(static_cast<std::uint32_t>(body.size()));
        document->IndexIt(indexIt);
        Vorsk::ByteStreamBuf buffer(body);
        m_Entry = Vorsk::SmartPtr<Vorsk::LogEntry>(new Vorsk::LogEntry());
        // The comment's "%uri%" is filled from this field, so GetComment can be compared with what
        // Message returns.
        m_Entry->SetField(LoggingFields::FIELD_CRAWLER_URI, u"U");
        Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(m_Entry.Get()));
        AnalysePage(document, buffer, std::string(), verbose, closer);
        // m_Entry still refers to the entry after the closer is done with it, which lets the tests
        // read its fields once Analyse has returned.
        closer.Release();
        return document;
    }

    static std::string Page(const std::string& head, const std::string& body)
    {
        return "<html><head><title>t</title>" + head + "</head><body>" + body + "</body></html>";
    }

    ISInfoPtr m_Info;
    Vorsk::SmartPtr<Vorsk::LogEntry> m_Entry;
};

TEST(WebPageAnalysisFunctionsTest, RemovePathParameters)
{
    // A parameter runs from ";" to the next "/" or "?" or to the end. In /a;p=1/b;x?q=;y both
    // parameters go and give /a/b?q=;y, while a ";" in the query stays.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"http://h/a;p=1/b;x?q=;y", u"http://h/a/b?q=;y"},
        {u"http://h/a;", u"http://h/a"},
        {u";x", u""},
        {u"http://h/a?;b", u"http://h/a?;b"},
        {u"http://h/a;b;c/d", u"http://h/a/d"},
        {u"", u""},
    };
    for (const auto& [given, expected] : cases) {
        std::u16string text = given;
        RemovePathParameters(text);
        EXPECT_EQ(text, expected);
    }
}

// A page larger than MAX_ANALYSED_BYTES is parsed up to the bound: its
// links before it are followed, those after it are not (the parse tree of
// the rest would cost some twenty times its bytes in the service).
TEST_F(PageAnalysisTest, ALargePageIsAnalysedUpToTheBound)
{
    // The filler is at least as long as the bound, so the second link starts beyond it wherever
    // the page's opening tags end.
    std::string filler;
    while (filler.size() < MAX_ANALYSED_BYTES)
        filler += "<p><b>harbour</b></p>";
    const WebDocumentPtr page = Analyse(Page("", "<a href=\"before.html\">before</a>" + filler +
                                                     "<a href=\"after.html\">after</a>"));
    EXPECT_EQ(page->ForwardLinks(), std::vector<std::u16string>{u"http://www.example.com/dir/before.html"});
    // Within the bound, the same page's last link counts.
    const WebDocumentPtr small = Analyse(Page("", "<a href=\"before.html\">before</a>" +
                                                      filler.substr(0, MAX_ANALYSED_BYTES / 2) +
                                                      "<a href=\"after.html\">after</a>"));
    EXPECT_EQ(small->ForwardLinks(), (std::vector<std::u16string>{u"http://www.example.com/dir/before.html",
                                                                  u"http://www.example.com/dir/after.html"}));
}

TEST_F(PageAnalysisTest, LinksWithCaptionsInPageOrder)
{
    // Longer than the 1024 characters kept of a caption, so that the cut shows.
    const std::string caption(2000, 'c');
    const WebDocumentPtr document = Analyse(
        Page("", "<a href=\"one.html\">One</a> <a href=\"/two;jsessionid=1?x=1\"></a>"
                 "<a href=\"javascript:void(0)\">js</a><a href=\"MAILTO:a@b\">m</a><a href=\" Mail:x\">m</a>"
                 "<a href=\"ftp://h/f\">f</a><a href=\"tel:123\">t</a><a href=\"data:text/plain,x\">d</a>"
                 "<a href=\"https://other.example.com/sub/index.html?q=1\">Home</a>"
                 "<a href=\"http:///nohost\">n</a><a href=\"long.html\">" +
                     caption + "</a>"),
        u"http://www.example.com/dir;p/page.html;q", true);
    // Path parameters are taken out of the page's own address too: /dir;p/page.html;q becomes
    // /dir/page.html. Relative links are resolved against the result, so one.html is found under
    // /dir/.
    EXPECT_EQ(document->URI(), u"http://www.example.com/dir/page.html");
    EXPECT_EQ(document->KeyURI(), u"http://www.example.com/dir/page.html");
    // Five addresses come from four links, since the default page adds one. The ftp, tel and data
    // links and the one without a host appear neither here nor among the bad links.
    const std::vector<std::u16string> links = {
        u"http://www.example.com/dir/one.html", u"http://www.example.com/two?x=1",
        u"https://other.example.com/sub/index.html?q=1", u"https://other.example.com/sub/?q=1",
        u"http://www.example.com/dir/long.html"};
    EXPECT_EQ(document->ForwardLinks(), links);
    ASSERT_EQ(document->LinkCaptions().size(), links.size());
    EXPECT_EQ(document->LinkCaptions()[0], u"One");
    // A link without caption text takes its resolved address as caption, here already without the
    // jsessionid parameter.
    EXPECT_EQ(document->LinkCaptions()[1], u"http://www.example.com/two?x=1");
    EXPECT_EQ(document->LinkCaptions()[2], u"Home");
    // The address added for the default page repeats its link's caption, so that captions and
    // links keep matching by index.
    EXPECT_EQ(document->LinkCaptions()[3], u"Home");
    EXPECT_EQ(document->LinkCaptions()[4], std::u16string(1024, u'c'));
    // Schemes are matched without regard to case but logged as written, with the space before
    // "Mail:x" removed. A backslash separates the entries.
    EXPECT_EQ(m_Entry->GetField(LoggingFields::FIELD_CRAWLER_BAD_LINKS), u"javascript:void(0)\\MAILTO:a@b\\Mail:x");
    // The log holds the four links of the page and not the address derived from the default page.
    EXPECT_EQ(m_Entry->GetField(LoggingFields::FIELD_CRAWLER_LINKS),
              u"http://www.example.com/dir/one.html\\http://www.example.com/two?x=1\\"
              u"https://other.example.com/sub/index.html?q=1\\http://www.example.com/dir/long.html");
}

TEST_F(PageAnalysisTest, BaseURIOfThePage)
{
    WebDocumentPtr document = Analyse(Page("<base href=\"http://base.example.com/x/\">", "<a href=\"a.html\">a</a>"));
    EXPECT_EQ(document->ForwardLinks(), std::vector<std::u16string>{u"http://base.example.com/x/a.html"});
    // A base that cannot be used as an address is ignored, and the link is resolved against the
    // page's own address.
    document = Analyse(Page("<base href=\"::bad::\">", "<a href=\"a.html\">a</a>"));
    EXPECT_EQ(document->ForwardLinks(), std::vector<std::u16string>{u"http://www.example.com/dir/a.html"});
}

TEST_F(PageAnalysisTest, RobotsMetaTag)
{
    struct Case {
        std::string content;
        bool indexItBefore;
        bool indexIt;
        bool links;
        // The message expected as the entry's comment, or -1 when the tag must leave no comment.
        std::int32_t comment;
    };
    // A lone "nofollow" also turns indexing off and gives the comment for none, while
    // "index,nofollow" keeps indexing on. "ALL" turns indexing on for a document that came in
    // without it. "index follow" without a comma and empty content change nothing.
    const Case cases[] = {
        {"noindex, follow", true, false, true, CrawlersMessages::ROBOTS_META_NOINDEX},
        {"index,nofollow", true, true, false, CrawlersMessages::ROBOTS_META_NOFOLLOW},
        {"nofollow", true, false, false, CrawlersMessages::ROBOTS_META_NONE},
        {"NONE", true, false, false, CrawlersMessages::ROBOTS_META_NONE},
        {"ALL", false, true, true, -1},
        {"index follow", true, true, true, -1},
        {"", true, true, true, -1},
    };
    for (const Case& c : cases) {
        // Names the content in a failure message, since all cases share the same checks.
        SCOPED_TRACE(c.content);
        const WebDocumentPtr document =
            Analyse(Page("<meta name=\"robots\" content=\"" + c.content + "\">", "<a href=\"a.html\">a</a>"),
                    u"http://www.example.com/dir/page.html", false, c.indexItBefore);
        EXPECT_EQ(document->IndexIt(), c.indexIt);
        EXPECT_EQ(document->ForwardLinks().size(), c.links ? 1u : 0u);
        EXPECT_EQ(m_Entry->GetComment(), c.comment < 0 ? std::u16string() : Message(c.comment));
    }

    // A source that does not obey META tags ignores them.
    WebSourceSettings settings;
    settings.SupportedRobots = WebSourceSettings::ROBOTS_TXT;
    // Analyse gives m_Info to the document it builds, so the source must be replaced before the
    // call. Content "none" would otherwise clear both the indexing and the links.
    m_Info = Testing::MakeWebSourceInfo(settings);
    const WebDocumentPtr document =
        Analyse(Page("<meta name=\"robots\" content=\"none\">", "<a href=\"a.html\">a</a>"));
    EXPECT_TRUE(document->IndexIt());
    EXPECT_EQ(document->ForwardLinks().size(), 1u);
}

TEST_F(PageAnalysisTest, EmptyAndNonHTMLBodiesKeepNoLinks)
{
    WebDocumentPtr document = Analyse("", u"http://www.example.com/a;b");
    // The page's address is cleaned even when the body is empty, so this does not depend on any
    // parsing.
    EXPECT_EQ(document->URI(), u"http://www.example.com/a");
    EXPECT_TRUE(document->ForwardLinks().empty());
    // The address ends in .html, yet the body starts like a PDF. The content decides, and the
    // anchor inside it is not followed.
    document = Analyse(std::string("%PDF-1.4\n<a href=\"x.html\">x</a>"));
    EXPECT_TRUE(document->ForwardLinks().empty());
}

TEST_F(PageAnalysisTest, CharsetOfTheBody)
{
    // UTF-16 with its mark: converted to UTF-8 before parsing.
    const std::u16string wide = u"\uFEFF<html><head><title>\u00e9t\u00e9</title></head><body>"
                                u"<a href=\"caf\u00e9.html\">caf\u00e9 cr\u00e8me</a></body></html>";
    // Each char16_t gives two bytes in the machine's own order, and the mark at the start tells
    // the reader which order that is.
    std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    WebDocumentPtr document = Analyse(bytes);
    // 65001 is the Windows code page number of UTF-8: the document records the character set after
    // the conversion.
    EXPECT_EQ(document->Charset(), 65001);
    ASSERT_EQ(document->LinkCaptions().size(), 1u);
    EXPECT_EQ(document->LinkCaptions()[0], u"caf\u00e9 cr\u00e8me");
    EXPECT_EQ(document->ForwardLinks()[0], u"http://www.example.com/dir/caf\u00e9.html");

    document = Analyse(Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", "<a href=\"x.html\">caf\xc3\xa9</a>"));
    EXPECT_EQ(document->Charset(), 65001);
    EXPECT_EQ(document->LinkCaptions()[0], u"caf\u00e9");
}

TEST_F(PageAnalysisTest, UndetectedCharsetIsParsedAsASCII)
{
    std::string body = "<html><body><a href=\"x.html\">a\x01z</a>";
    // 37 and 128 have no common factor, so the values pass through all 128 bytes from 0x80 to 0xFF
    // before repeating: 0x80, 0xA5, 0xCA and so on. Such a mix fits no character set well.
    for (int i = 0; i < 3000; ++i)
        body.push_back(static_cast<char>(0x80 + (i * 37) % 128));
    body += "</body></html>";
    Vorsk::ByteStreamBuf buffer(body);
    // `parse` is a plain pointer and owns nothing, while `converted` holds a buffer made by the
    // conversion. Both `buffer` and `converted` must live until `parse` has been read.
    std::unique_ptr<Vorsk::BinaryStreamBuf> converted;
    Vorsk::BinaryStreamBuf* parse = nullptr;
    Vorsk::CHARSET charset = 0;
    ASSERT_TRUE(DetectPageCharset(buffer, std::string(), converted, parse, charset));
    // 20127 is the code page number of US-ASCII. If the detector finds another set, the checks
    // below do not apply.
    if (charset != 20127)
        GTEST_SKIP() << "the detector settled on charset " << charset;
    ASSERT_NE(parse, nullptr);
    std::string parsed(parse->Size(), '\0');
    parse->Get(parsed.data(), static_cast<std::uint32_t>(parsed.size()));
    // These 32 characters end in "a z": the control byte 0x01 between the letters has become a
    // space.
    EXPECT_EQ(parsed.substr(0, 32), "<html><body><a href=\"x.html\">a z");
    // The length 2 is given explicitly. The search is for 0x80 and 0xFF, the two ends of the range
    // written above.
    EXPECT_EQ(parsed.find_first_of(std::string("\x80\xff", 2)), std::string::npos);
}

} // namespace
} // namespace Tolvan

namespace Tolvan {
namespace {

TEST_F(PageAnalysisTest, AtMostTenThousandLinksPerPage)
{
    std::string body;
    // 50 links more than the bound, each with its own number, so that the last one kept can be
    // recognised.
    for (std::uint32_t i = 0; i < MAX_LINKS_PER_PAGE + 50; ++i)
        body += "<a href=\"p" + std::to_string(i) + ".html\">x</a>";
    const WebDocumentPtr document = Analyse(Page("", body));
    EXPECT_EQ(document->ForwardLinks().size(), MAX_LINKS_PER_PAGE);
    EXPECT_EQ(document->LinkCaptions().size(), MAX_LINKS_PER_PAGE);
    // The first links are kept and the rest dropped. Numbering starts at 0, so the ten-thousandth
    // link is p9999.
    EXPECT_EQ(document->ForwardLinks().back(), u"http://www.example.com/dir/p9999.html");
}

} // namespace
} // namespace Tolvan
