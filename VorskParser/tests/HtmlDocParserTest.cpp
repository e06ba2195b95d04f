#include "HtmlParseSupport.h"

#include "VorskHostilePages.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using VorskParser::HtmlDocTree;
using VorskParser::Testing::ParsedPage;
using KT = VorskParser::HtmlKeywordTable;
using Vorsk::Testing::Utf8;

std::u16string Text(ParsedPage& page)
{
    std::u16string text;
    page.Tree.GetText(text);
    return text;
}

TEST(HtmlDocParserTest, AnEmptyPageHasOnlyTheMasterNode)
{
    ParsedPage page("");
    EXPECT_TRUE(page.Result);
    ASSERT_EQ(page.Tree.End() - page.Tree.Begin(), 1);
    EXPECT_STREQ(page.Master().GetTagName(), "document-master-node");
    EXPECT_EQ(page.Master().ID, KT::KW_NONE);
    EXPECT_FALSE(page.Master().HasChild());
    EXPECT_EQ(page.Tree.GetNodeNumber(), 0u);
}

// Page, outline of the master node's children.
struct StructureCase {
    const char* page;
    const char* outline;
};

TEST(HtmlDocParserTest, BuildsTheWorkedTrees)
{
    const StructureCase cases[] = {
        {"before<b>bold</b>after", "'before' b('bold') 'after'"},
        {"x <3 y> z", "'x ' '<3 y>' ' z'"},
        {"a<foo x=1>b", "'a' 'b'"},
        {"<3 <b>bold", "'<3 ' b('bold')"},
        {"<li>one<li>two", "li('one') li('two')"},
        {"<table><td>x</td></table>", "table(tr(td('x')))"},
        {"<b><i>one</b>two</i>", "b(i('one')) i('two')"},
        {"<script>if (a<b) x();</script>after", "'after'"},
        {"<!-- a > b -->text", "'text'"},
        {"<!-- note -->text", "'text'"},
        {"<!--x--->y", "'y'"},
        {"<style>p{}</STYLE >z", "' >z'"},
        {"<?xml version=\"1.0\"?>x", "'x'"},
        {"<p>one<p>two", "p 'one' p 'two'"},
        {"<ul><li>a<li>b</ul>c", "ul(li('a') li('b')) 'c'"},
        {"<div>a<br>b</div>", "div('a' br 'b')"},
        {"<img src=x.gif>after", "img('after')"},
        {"</b>stray", "'stray'"},
        {"<b>x</i>y</b>", "b('x' 'y')"},
        {"<table><tr><td>1<td>2</tr></table>", "table(tr(td('1') td('2')))"},
        {"<table>cap<tr>x</table>", "table('cap' tr('x'))"},
        {"<table><tr>x<b>y</b></table>", "table(tr('x' td(b('y'))))"},
        {"<div>a<div>b</div>c</div>", "div('a') div('b') 'c'"},
        {"<b>a<i>b<u>c</b>d", "b('a' i('b' u('c'))) i(u('d'))"},
        {"<!DOCTYPE html><html><body>hi</body></html>", "'hi'"},
        {"<pre>  a\n  b</pre>", "pre('  a\n  b')"},
        {"a\n\n  b<b>c</b>", "'a b' b('c')"},
        {"<b>x </b> <i>y</i>", "b('x ') i('y')"},
        {"<b>", "b"},
        {"text<", "'text'"},
        {"<td>x", "td('x')"},
        // Emulated rows, one after another and among other elements: each
        // node keeps its own name.
        {"<table><td>1</table><b>x</b><table><td>2<td>3</table><i>y</i><table><td>4</table>",
         "table(tr(td('1'))) b('x') table(tr(td('2') td('3'))) i('y') table(tr(td('4')))"},
    };
    for (const StructureCase& c : cases) {
        ParsedPage page(c.page);
        EXPECT_TRUE(page.Result) << c.page;
        EXPECT_EQ(page.Outline(), c.outline) << c.page;
    }
}

TEST(HtmlDocParserTest, EmulatedElementsHaveNoSource)
{
    ParsedPage page("<table><td>x</td></table>");
    const auto& table = *page.Master().Children[0];
    const auto& row = *table.Children[0];
    EXPECT_STREQ(row.GetTagName(), "tr");
    EXPECT_EQ(row.GetOffsetFromSource(), 0u);
    EXPECT_EQ(row.GetRawSize(), 0u);
    const auto& cell = *row.Children[0];
    EXPECT_EQ(cell.GetOffsetFromSource(), 7u);
    EXPECT_EQ(cell.GetRawSize(), 4u);
    EXPECT_EQ(table.GetOffsetFromSource(), 0u);
    EXPECT_EQ(table.GetRawSize(), 7u);
}

TEST(HtmlDocParserTest, NodesKnowWhereTheyCameFrom)
{
    ParsedPage page("ab<b class=x>cd</b>ef");
    const auto& master = page.Master();
    ASSERT_EQ(master.Children.size(), 3u);
    const auto& before = *master.Children[0];
    EXPECT_STREQ(before.GetTagName(), "orphan-text-block");
    EXPECT_EQ(before.GetOffsetFromSource(), 0u);
    EXPECT_EQ(before.GetRawSize(), 2u);
    const auto& bold = *master.Children[1];
    EXPECT_EQ(bold.GetOffsetFromSource(), 2u);
    EXPECT_EQ(bold.GetRawSize(), 11u);
    EXPECT_EQ(bold.ID, KT::KW_B | KT::ATT_BOLD);
    const auto& inner = *bold.Children[0];
    EXPECT_STREQ(inner.GetTagName(), "tag-text-block");
    EXPECT_EQ(inner.GetOffsetFromSource(), 13u);
    EXPECT_EQ(inner.GetRawSize(), 2u);
    const auto& after = *master.Children[2];
    EXPECT_EQ(after.GetOffsetFromSource(), 19u);
    EXPECT_EQ(page.Tree.GetNodeNumber(), 3u);
}

TEST(HtmlDocParserTest, TheFirstTitleIsTheDocumentTitle)
{
    ParsedPage page("<title> My  &amp;\n<b>Page</b> </title><p>x<title>Second</title>");
    HtmlDocTree::DocSummaryInformation summary;
    page.Tree.GetSummaryInformation(summary);
    EXPECT_EQ(summary.Title, u"My & Page");
    EXPECT_EQ(page.Outline(), "title('My &amp; Page') p 'x' title");
    std::u16string title;
    page.Tree.GetText(title, KT::ATT_TITLE);
    EXPECT_EQ(title, u"My & Page");
}

TEST(HtmlDocParserTest, AnUnclosedTitleTakesTheRestOfThePage)
{
    ParsedPage page("<title>a <b>b</b> c");
    HtmlDocTree::DocSummaryInformation summary;
    page.Tree.GetSummaryInformation(summary);
    EXPECT_EQ(summary.Title, u"a b c");
}

TEST(HtmlDocParserTest, BlankTextAfterASpaceIsNotStored)
{
    ParsedPage page("<b>x </b> \n <i>y</i>");
    EXPECT_EQ(page.Outline(), "b('x ') i('y')");
    ParsedPage kept("<b>x</b> \n <i>y</i>");
    EXPECT_EQ(kept.Outline(), "b('x') ' ' i('y')");
    EXPECT_EQ(Text(kept), u"x y");
}

// The levels of the deepest node under `nodes`.
std::size_t TreeDepth(const HtmlDocTree::NodeList& nodes)
{
    std::size_t depth = 0;
    for (const auto& node : nodes)
        depth = std::max(depth, 1 + TreeDepth(node->Children));
    return depth;
}

TEST(HtmlDocParserTest, PastTheDepthBoundElementsAreNotOpenedAndTheirTextIsKept)
{
    // An element does not nest in one of its own kind: alternate two. The
    // 130th start tag and those after it are not opened: they stay as
    // nodes without content in the 129th element, which takes their text;
    // their end tags are dropped, so that the others close the elements
    // they opened.
    std::string page;
    std::string outline;
    for (int i = 0; i < 65; ++i) {
        page += "<div><b>";
        outline += "div(b(";
    }
    outline.resize(outline.size() - 2);
    page += "<i>in</i>deep";
    outline += "b i 'in' 'deep')" + std::string(128, ')') + " 'after'";
    for (int i = 0; i < 65; ++i)
        page += "</b></div>";
    page += "after";
    ParsedPage parsed(page);
    EXPECT_FALSE(parsed.Result);
    EXPECT_EQ(parsed.Outline(), outline);
    EXPECT_EQ(TreeDepth(parsed.Master().Children), 130u);

    std::string fine;
    for (int i = 0; i < 64; ++i)
        fine += "<div><b>";
    fine += "<div>";
    EXPECT_TRUE(ParsedPage(fine).Result);
}

TEST(HtmlDocParserTest, ADeepNestingOfTablesAndPhrasesKeepsEveryWordAndABoundedDepth)
{
    // 20,000 elements nested (b, i, table, tr, td), each with a word, then
    // closed in order, and a paragraph after them.
    constexpr int LEVELS = 4000;
    std::string page = "<p>before</p>";
    for (int i = 0; i < LEVELS; ++i)
        page += "<b>b" + std::to_string(i) + " <i>i" + std::to_string(i) + " <table><tr><td>d" + std::to_string(i) + " ";
    for (int i = 0; i < LEVELS; ++i)
        page += "</td></tr></table></i></b>";
    page += "<p>after</p>";
    ParsedPage parsed(page);
    EXPECT_FALSE(parsed.Result);
    EXPECT_LE(TreeDepth(parsed.Master().Children), std::size_t{VorskParser::HtmlDocParser::MAX_OPEN_ELEMENTS} + 2);
    // A node per tag at most.
    EXPECT_LE(VorskParser::Testing::CountNodes(parsed.Master().Children), std::uint64_t{LEVELS} * 20);
    const std::string text = Utf8(Text(parsed));
    for (const char* word : {"before", "b0", "d3999", "i3999", "after"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // The words stay apart and in order.
    std::size_t at = 0;
    for (int i = 0; i < LEVELS; ++i) {
        for (const char kind : {'b', 'i', 'd'}) {
            const std::string word = kind + std::to_string(i);
            const std::size_t found = text.find(word, at);
            ASSERT_NE(found, std::string::npos) << kind << i;
            at = found + word.size();
            ASSERT_TRUE(at == text.size() || text[at] == ' ') << kind << i;
        }
    }
    // The paragraph after the nesting is at the top, as it is after a
    // shallow one.
    EXPECT_TRUE(parsed.Outline().ends_with(") p 'after' p")) << parsed.Outline().substr(parsed.Outline().size() - 40);
}

// End tags of the element at the bottom of a stack of thirty open ones,
// each followed by its open tag again and a text: every end tag cuts
// through the thirty others.
std::string MisnestedEndTags(std::size_t units)
{
    return Vorsk::Testing::MisnestedEndTagsPage(units, "t");
}

std::size_t CountTextBytes(const HtmlDocTree::NodeList& nodes, char c)
{
    std::size_t count = 0;
    for (const auto& node : nodes) {
        if (node->Text != nullptr)
            count += static_cast<std::size_t>(std::count(node->Text, node->Text + node->TextSize, c));
        count += CountTextBytes(node->Children, c);
    }
    return count;
}

TEST(HtmlDocParserTest, MisnestedEndTagsBuildALinearTree)
{
    // Each end tag used to re-open the thirty elements it cut through, some
    // three nodes per byte of page. Past the allowance they are closed: the
    // tree grows like an ordinary page's, and every text is kept.
    std::uint64_t lastNotReopened = 0;
    for (std::size_t units : {2, 20, 200}) {
        const std::string bytes = MisnestedEndTags(units);
        SCOPED_TRACE(bytes.size());
        ParsedPage page(bytes);
        EXPECT_TRUE(page.Result);
        const std::uint64_t nodes = VorskParser::Testing::CountNodes(page.Master().Children);
        EXPECT_LE(nodes, bytes.size() / 2 + VorskParser::HtmlDocParser::REOPEN_ALLOWANCE);
        EXPECT_EQ(CountTextBytes(page.Master().Children, 't'), units * 31);
        EXPECT_EQ(page.Tree.GetNodeNumber(), units * 31);
        EXPECT_GE(page.NotReopened, lastNotReopened);
        lastNotReopened = page.NotReopened;
    }
    EXPECT_GT(lastNotReopened, 0u);

    // Below the allowance nothing changes: the cut elements are re-opened.
    ParsedPage few(MisnestedEndTags(1));
    EXPECT_EQ(few.NotReopened, 0u);
    EXPECT_EQ(VorskParser::Testing::CountNodes(few.Master().Children), 31u + 31u * 31u + 31u);
}

TEST(HtmlDocParserTest, ParseCanRunAgain)
{
    const std::string bytes = "<b>x</b>";
    KT table(KT::DEFAULT_PRT);
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    VorskFile::StaticMemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    VorskParser::HtmlDocParser parser(input, table, tree);
    EXPECT_TRUE(parser.Parse());
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(tree.End() - tree.Begin(), 2);
    EXPECT_EQ(VorskParser::Testing::Outline((*(tree.Begin() + 1))->Children), "b('x')");
    EXPECT_EQ(tree.GetNodeNumber(), 2u);
}

TEST(HtmlDocParserTest, TextViewsOfAParsedPage)
{
    ParsedPage page("<h1>Head</h1><p>One&nbsp;two<br>three<table><tr><td>a</td><td>b</td></tr></table>end");
    EXPECT_EQ(Utf8(Text(page)), Utf8(u" Head  One\u00A0two three  a b   end"));
}

TEST(HtmlDocParserTest, StripsNulBytes)
{
    std::string text("a\0b\0", 4);
    VorskParser::HtmlDocParser::SkipNullsInplace(text);
    EXPECT_EQ(text, "ab");
    ParsedPage page(std::string("x\0y<b>z\0</b>", 12));
    EXPECT_EQ(page.Outline(), "'xy' b('z')");
}

TEST(HtmlDocParserTest, LongTagsAndCommentsAreRead)
{
    // A comment longer than the keyword buffer ends in its overflow tail.
    ParsedPage comment("<!--" + std::string(6000, 'c') + "-->after");
    EXPECT_EQ(comment.Outline(), "'after'");
    ParsedPage script("<script>" + std::string(9000, '<') + "</script>after");
    EXPECT_EQ(script.Outline(), "'after'");
    ParsedPage tag("<b " + std::string(5000, 'a') + ">x</b>");
    EXPECT_EQ(tag.Outline(), "b('x')");
    ParsedPage unclosed("<!-- never closed <b>x</b>");
    EXPECT_EQ(unclosed.Outline(), "");
}

} // namespace
