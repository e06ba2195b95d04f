/*
 * Checks how tag parameters, meta data and titles are read from HTML pages and cleaned on their
 * way into the document tree. A test parses a short page, then looks at parameters on the nodes or
 * at values the tree gathered, such as links, summary and charset. Title cleaning is also compared
 * with a simple reference version over pseudo-random input.
 */
#include "HtmlParseSupport.h"

#include <VorskParser/VorskParserInvalidEncodingException.h>

#include <VorskBase/VorskString.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using VorskParser::HtmlDocTree;
using VorskParser::Testing::ParsedPage;
using KT = VorskParser::HtmlKeywordTable;
using Node = HtmlDocTree::HtmlTreeNode;

const Node& Child(const Node& node, std::size_t index)
{
    // at() throws when the parser built fewer nodes than a test expects, where plain indexing
    // would read past the end.
    return *node.Children.at(index);
}

// A missing parameter and an empty one both give an empty string here; tests that must tell them
// apart call IsParam.
std::string Param(const Node& node, const std::string& name)
{
    std::string value;
    node.GetParam(name, value);
    return value;
}

HtmlDocTree::DocSummaryInformation Summary(const ParsedPage& page)
{
    HtmlDocTree::DocSummaryInformation summary;
    page.Tree.GetSummaryInformation(summary);
    return summary;
}

TEST(HtmlDocParserParamTest, LinksAreCleanedAndMarked)
{
    // Blanks around the equals sign are allowed and those at the ends of a quoted value are
    // trimmed, but the one inside "x y.htm" stays. The name xhref must not pass for href, so the
    // third anchor is neither marked nor listed as a link.
    ParsedPage page("<a class=nav href = \"x y.htm\">go</a><a href=\" a.htm\n\">two</a><a xhref=z>no</a>");
    const Node& first = Child(page.Master(), 0);
    EXPECT_EQ(Param(first, "href"), "x y.htm");
    EXPECT_EQ(Param(first, "class"), "nav");
    EXPECT_TRUE(first.IsMatch(KT::ATT_LINK));
    EXPECT_EQ(Param(Child(page.Master(), 1), "href"), "a.htm");
    const Node& third = Child(page.Master(), 2);
    EXPECT_FALSE(third.IsParam("href"));
    EXPECT_FALSE(third.IsMatch(KT::ATT_LINK));

    HtmlDocTree::LinkCaptionList links;
    page.Tree.GetLinks(links);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].Link, u"x y.htm");
    EXPECT_EQ(links[0].Caption, u"go");
    EXPECT_EQ(links[1].Caption, u"two");
}

TEST(HtmlDocParserParamTest, CaptionsBecomeHiddenText)
{
    ParsedPage page("<img alt=Logo src=logo.gif>after");
    const Node& image = Child(page.Master(), 0);
    EXPECT_EQ(Param(image, "alt"), "Logo");
    EXPECT_EQ(Param(image, "src"), "logo.gif");
    const Node& hidden = Child(image, 0);
    EXPECT_STREQ(hidden.GetTagName(), "hidden-text-block ( 0x00010000 )");
    EXPECT_EQ(hidden.ID, KT::KW_HIDDEN_TEXT | KT::HIDDEN_CAPTION);
    std::u16string text;
    hidden.GetText(text);
    EXPECT_EQ(text, u"Logo");
    // The image is never closed, so the text after it becomes its child, next to the hidden
    // caption.
    EXPECT_EQ(VorskParser::Testing::Outline(image.Children), "hidden:'Logo' 'after'");
    std::u16string captions;
    page.Tree.GetHiddenText(captions, KT::HIDDEN_CAPTION);
    EXPECT_EQ(captions, u"Logo ");
    // Only 'after' is counted; hidden text blocks do not add to the node number.
    EXPECT_EQ(page.Tree.GetNodeNumber(), 1u);
}

TEST(HtmlDocParserParamTest, ValuesAreCutAtANul)
{
    // The length of 19 is passed because a string built from the bare literal would end at the
    // NUL.
    ParsedPage page(std::string("<a href=\"a\0b\">x</a>", 19));
    EXPECT_EQ(Param(Child(page.Master(), 0), "href"), "a");
}

// Where a parameter's name is found in its tag: in any letter case, only
// between delimiters (an earlier occurrence inside another name or a value
// is passed over), and never as the tag's last character.
TEST(HtmlDocParserParamTest, NamesAreFoundBetweenDelimitersInAnyCase)
{
    struct Case {
        const char* page;
        const char* href;
        const char* cls;
    };
    // In the fourth case the href inside ahrefb has letters on both sides and is passed over,
    // while the one after the semicolon counts. The semicolon delimits names but does not end an
    // unquoted value, so class runs on to "ahrefb;href=z".
    const Case cases[] = {
        {"<a HREF=x.htm ClAsS=t>x</a>", "x.htm", "t"},
        {"<a data-href=no xhref=no href=yes>x</a>", "yes", ""},
        {"<a class=\"href\" href='q'>x</a>", "q", "href"},
        {"<a class=ahrefb;href=z>x</a>", "z", "ahrefb;href=z"},
        {"<a hrefhref href=two>x</a>", "two", ""},
        {"<a href>x</a>", "", ""},
        {"<a\thref\n=\r\"n\">x</a>", "n", ""},
    };
    for (const Case& c : cases) {
        ParsedPage page(c.page);
        const Node& anchor = Child(page.Master(), 0);
        EXPECT_EQ(Param(anchor, "href"), c.href) << c.page;
        EXPECT_EQ(Param(anchor, "class"), c.cls) << c.page;
    }
}

TEST(HtmlDocParserParamTest, ANameWithoutValueTakesNone)
{
    ParsedPage page("<a name>x</a><a name href=x.htm>y</a>");
    // No equals sign follows the name in this tag, so the parameter counts as absent.
    EXPECT_FALSE(Child(page.Master(), 0).IsParam("name"));
    // The separator is searched anywhere after the name.
    EXPECT_EQ(Param(Child(page.Master(), 1), "name"), "x.htm");
}

// For charset, redirect, base address and description the first tag wins. Repeated authors are
// joined with a comma, and subject and dc.subject with a newline. Names match in any letter case,
// and entities in the content are decoded.
TEST(HtmlDocParserParamTest, MetaDataReachesTheTree)
{
    ParsedPage page("<html><head>"
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">"
                    "<meta http-equiv=\"refresh\" content=\"5; url=next.htm\">"
                    "<meta name=\"author\" content=\"A\"><meta name=\"AUTHOR\" content=\"B\">"
                    "<meta name=\"subject\" content=\"S1\"><meta name=\"dc.subject\" content=\"S2\">"
                    "<meta name=\"keywords\" content=\"a, b\">"
                    "<meta name=\"Description\" content=\"caf&eacute;\">"
                    "<meta name=\"description\" content=\"second\">"
                    "<meta name=\"empty\">"
                    "<meta charset=\"utf-8\"><meta http-equiv=refresh content=\"0; url=other.htm\">"
                    "<base href=\" http://h/dir/ \"><base href=\"http://other/\">"
                    "</head><body>x</body></html>");
    std::u16string value;
    page.Tree.GetMetaCharset(value);
    EXPECT_EQ(value, u"iso-8859-2");
    page.Tree.GetMetaRedirectUri(value);
    EXPECT_EQ(value, u"next.htm");
    page.Tree.GetBaseUri(value);
    EXPECT_EQ(value, u"http://h/dir/");
    const auto summary = Summary(page);
    EXPECT_EQ(summary.Author, u"A, B");
    EXPECT_EQ(summary.Subject, u"S1\nS2");
    EXPECT_EQ(summary.Keywords, u"a, b");
    page.Tree.GetMetaInfo(value, "DESCRIPTION");
    EXPECT_EQ(value, u"caf\u00E9");
    page.Tree.GetMetaInfo(value, "empty");
    EXPECT_EQ(value, u"");
    // Six names remain when letter case is ignored: author, subject, dc.subject, keywords,
    // description and empty. The http-equiv, charset and base tags add no entry.
    EXPECT_EQ(std::distance(page.Tree.GetMetaMapBegin(), page.Tree.GetMetaMapEnd()), 6);
    // Meta tags make no nodes.
    EXPECT_EQ(page.Outline(), "'x'");

    // The redirect target is reported as a link even though its tag made no node.
    HtmlDocTree::LinkCaptionList links;
    page.Tree.GetLinks(links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Link, u"next.htm");
}

TEST(HtmlDocParserParamTest, EmbeddedTagsAreRepaired)
{
    // The first '>' lies inside the quoted content and would end the tag early. The repair reads
    // on to the closing quote and drops the embedded tags, so no b node appears and no rest of the
    // content leaks into the text.
    ParsedPage page("<meta name=\"description\" content=\"a <b>bold</b> word\">x");
    std::u16string value;
    page.Tree.GetMetaInfo(value, "description");
    EXPECT_EQ(value, u"a bold word");
    EXPECT_EQ(page.Outline(), "'x'");
}

TEST(HtmlDocParserParamTest, RepairStopsAtTheKeywordBufferSize)
{
    // The meta tag's quote never closes and every piece up to a '>' holds a
    // '<': the repair would swallow the whole page; it stops once the tag
    // text fills the keyword buffer, and the rest of the page is read.
    std::string page = "<meta name=\"k\" content=\"x <b>";
    // The 2000 pieces of seven characters add 14000 characters without a closing quote, so the
    // buffer limit ends the repair long before the page does.
    for (int i = 0; i < 2000; ++i)
        page += "<p>para";
    page += "<b>end</b>";
    ParsedPage parsed(page);
    EXPECT_TRUE(parsed.Result);
    const std::string outline = parsed.Outline();
    EXPECT_NE(outline.find("p 'para'"), std::string::npos) << outline.substr(0, 200);
    // The expected tail is eight characters long; finding it last shows that reading went on to
    // the end of the page.
    EXPECT_EQ(outline.substr(outline.size() - 8), "b('end')") << outline.substr(outline.size() - 200);
}

TEST(HtmlDocParserParamTest, WipeRemovesTagFragments)
{
    struct Case {
        const char* title;
        std::u16string expected;
    };
    // In "x font>bold" the fragment has no '<', so it is cut from the space before it, and that
    // space goes too. In the last case a blank stands next to each sign, so no keyword touches it
    // and the text stays.
    const Case cases[] = {
        {"x <b>bold</b> y", u"x bold y"},
        {"x font>bold", u"xbold"},
        {"<b>lead", u"lead"},
        {"a <notatag> b", u"a <notatag> b"},
        {"a < b > c", u"a < b > c"},
    };
    for (const Case& c : cases) {
        ParsedPage page(std::string("<title>") + c.title + "</title>");
        HtmlDocTree::DocSummaryInformation summary;
        page.Tree.GetSummaryInformation(summary);
        EXPECT_EQ(summary.Title, c.expected) << c.title;
    }
}

// The wipe as plainly written: erase in place, search again.
std::string NaiveWipe(std::string text)
{
    // The forward pass starts at index 1, so a '<' at the very start, as in "<b>lead", is left to
    // the backward pass.
    for (std::size_t pos = 1; text.size() > 1;) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string::npos)
            break;
        const std::size_t end = text.find_first_of(" >", open + 1);
        if (end == std::string::npos) {
            pos = open + 1;
            continue;
        }
        if (KT::IsHtmlKeyword(text.substr(open + 1, end - open - 1))) {
            text.erase(open, end - open + 1);
            // The search resumes at the cut, not after it: once <b> is erased from "x<b><i>", the
            // '<' of <i> stands at this very index.
            pos = open;
        } else {
            pos = open + 1;
        }
    }
    // The second pass goes from the last '>' to the left and takes the word back to the nearest
    // space or '<', which catches fragments that lost their opening sign.
    std::size_t current = text.empty() ? std::string::npos : text.size() - 1;
    while (current != std::string::npos && !text.empty()) {
        const std::size_t close = text.rfind('>', current);
        if (close == std::string::npos)
            break;
        // With close at 0 nothing precedes the sign, and close - 1 would wrap around to the
        // largest index.
        const std::size_t open = close == 0 ? std::string::npos : text.find_last_of(" <", close - 1);
        if (open == std::string::npos) {
            current = close == 0 ? std::string::npos : close - 1;
            continue;
        }
        if (KT::IsHtmlKeyword(text.substr(open + 1, close - open - 1))) {
            text.erase(open, close - open + 1);
            // The character moved to the cut is looked at again. In "x i b>>", erasing " b>"
            // leaves "x i>", whose '>' now stands at the cut and completes a second fragment. The
            // minimum keeps the index inside the text when its tail was erased.
            current = text.empty() ? std::string::npos : std::min(open, text.size() - 1);
        } else {
            current = close == 0 ? std::string::npos : close - 1;
        }
    }
    return text;
}

TEST(HtmlDocParserParamTest, WipeAgreesWithThePlainAlgorithm)
{
    // Brackets and blanks appear twice to make fragments frequent. There is no l or e, so a random
    // title cannot spell the end tag that would close it early.
    const std::string alphabet = "<<>>/  abiuxfontdv";
    // A fixed seed makes each run produce the same titles, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string title;
        const int length = 1 + static_cast<int>(seed % 40);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            // The higher bits are used because the low bits of such a generator repeat in short
            // cycles.
            title.push_back(alphabet[(seed >> 16) % alphabet.size()]);
        }
        seed = seed * 1103515245 + 12345;
        std::string clean;
        // The expected text is tidied first and wiped second; wiping the raw title would meet
        // different blanks and could cut elsewhere.
        Vorsk::BeautifyString(title, clean, true, true);
        const std::string expected = NaiveWipe(clean);
        ParsedPage page("<title>" + title + "</title>");
        const auto summary = Summary(page);
        EXPECT_EQ(Vorsk::Testing::Utf8(summary.Title), expected) << '"' << title << '"';
        if (HasFailure())
            break;
    }
}

TEST(HtmlDocParserParamTest, UnsupportedCharsetStopsAtMetaContent)
{
    VorskParser::HtmlKeywordTable table(KT::DEFAULT_PRT);
    // The parser is set up by hand here because ParsedPage parses while it is being constructed,
    // and an exception there would leave no tree to look at.
    HtmlDocTree tree;
    const std::string bytes = "<b>x</b><meta name=a content=b><i>y</i>";
    VorskFile::StaticMemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    VorskParser::HtmlDocParser parser(input, table, tree);
    EXPECT_THROW(parser.Parse(), VorskParser::ParserInvalidEncodingException);
    // What was read before the meta tag stays in the tree, and the i element after it is never
    // reached.
    EXPECT_EQ(VorskParser::Testing::Outline((*tree.Begin())->Children), "b('x')");

    // The meta charset of a page of unknown charset stays readable.
    ParsedPage unknown("<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1250\">x",
                       Vorsk::CHARSET_UNSUPPORTED);
    std::u16string charset;
    unknown.Tree.GetMetaCharset(charset);
    EXPECT_EQ(charset, u"windows-1250");
}

} // namespace
