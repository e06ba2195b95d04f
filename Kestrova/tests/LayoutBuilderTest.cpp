// The layout-tree builder: tables laid out on grids, text items and their
// spaces and line feeds, links and link text, skipped elements, and the page
// table.

#include "LayoutTestSupport.h"

#include <VorskParser/VorskHtmlDocParser.h>

#include <gtest/gtest.h>

#include <string>

namespace LayoutBuilderTests {

using namespace KestrovaNS;
using KestrovaNS::Testing::BuiltPage;
using KestrovaNS::Testing::Outline;
using Node = VorskParser::HtmlDocTree::HtmlTreeNode;
using NodeRef = VorskParser::HtmlDocTree::NodeRef;
using KT = VorskParser::HtmlKeywordTable;

std::string Table(const std::string& html)
{
    return Outline(BuiltPage(html).FirstTable());
}

TEST(LayoutBuilderTest, TableWithoutRowsLosesItsText)
{
    // (The closing p ends the paragraph.)
    const BuiltPage page("<p>before</p><table>lost</table>");
    EXPECT_EQ(page.ContentOutline(), "(0,1)w1/0/0/0{'before\\n\\n'}");
}

TEST(LayoutBuilderTest, CellsGetALineFeedAndTheLastOfEachRowTwo)
{
    EXPECT_EQ(Table("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td></td></tr></table>"),
              "T2x2@1[(0,0)w1/0/0/0{'a\\n'} (1,0)w1/0/0/0{'b\\n\\n'} (0,1)w1/0/0/0{'c\\n\\n'}]");
}

TEST(LayoutBuilderTest, RowSpansStopAtTheLastRow)
{
    EXPECT_EQ(Table("<table><tr><td>a</td><td>b</td></tr><tr><td rowspan=5>c</td><td>d</td></tr>"
                    "<tr><td>e</td></tr></table>"),
              "T2x3@1[(0,0)w1/0/0/0{'a\\n'} (1,0)w1/0/0/0{'b\\n\\n'} (0,1)w1/0/0/0{'c\\n'} "
              "(1,1)w1/0/0/0{'d\\n\\n'} (1,2)w1/0/0/0{'e\\n\\n'}]");
}

TEST(LayoutBuilderTest, RowSpansOfZeroNegativeOrTextCountAsOne)
{
    EXPECT_EQ(Table("<table><tr><td rowspan=0>a</td><td rowspan=-3>b</td><td rowspan=x>c</td></tr>"
                    "<tr><td>d</td></tr></table>"),
              "T3x2@1[(0,0)w1/0/0/0{'a\\n'} (1,0)w1/0/0/0{'b\\n'} (2,0)w1/0/0/0{'c\\n\\n'} "
              "(0,1)w1/0/0/0{'d\\n\\n'}]");
}

TEST(LayoutBuilderTest, ColumnSpansPushTheNextCellRight)
{
    EXPECT_EQ(Table("<table><tr><td colspan=2>a</td><td>b</td></tr></table>"),
              "T3x1@1[(0,0)w1/0/0/0{'a\\n'} (2,0)w1/0/0/0{'b\\n\\n'}]");
}

TEST(LayoutBuilderTest, AnEmptyCellLeavesANullSlot)
{
    const BuiltPage page("<table><tr><td></td><td>x</td></tr></table>");
    EXPECT_TRUE(page.FirstTable().GetCell(0, 0).IsNull());
    EXPECT_EQ(Outline(page.FirstTable()), "T2x1@1[(1,0)w1/0/0/0{'x\\n\\n'}]");
}

TEST(LayoutBuilderTest, FooterRowsComeLastAndOnlyTheLastFooterIsPlaced)
{
    EXPECT_EQ(Table("<table><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr></tbody></table>"),
              "T1x2@1[(0,0)w1/0/0/0{'b\\n\\n'} (0,1)w1/0/0/0{'f\\n\\n'}]");
    // The rows of the first footer are counted but stay empty.
    EXPECT_EQ(Table("<table><tfoot><tr><td>f1</td></tr></tfoot><tr><td>b</td></tr>"
                    "<tfoot><tr><td>f2</td></tr></tfoot></table>"),
              "T1x3@1[(0,0)w1/0/0/0{'b\\n\\n'} (0,1)w1/0/0/0{'f2\\n\\n'}]");
}

TEST(LayoutBuilderTest, NestedTablesGetTheirLevelAndCount)
{
    const BuiltPage page("<table><tr><td>out<table><tr><td>in</td></tr></table></td></tr></table>");
    EXPECT_EQ(page.ContentOutline(),
              "(0,1)w0/0/0/1{T1x1@1[(0,0)w1/0/0/1{'out'|T1x1@2[(0,0)w1/0/0/0{'in\\n\\n'}]}]}");
    EXPECT_EQ(page.FirstTable().ParentTable(), page.Page.Get());
}

TEST(LayoutBuilderTest, TextNodesBecomeItemsSeparatedBySpaces)
{
    // A word, a bold word and a word: three items, words counted per item
    // (a leading space counts as a separator run of its own).
    EXPECT_EQ(BuiltPage("one <b>two</b> three").ContentOutline(), "(0,1)w4/0/0/0{'one '|'two'|' three'}");
    // White space alone ends the previous text with a space.
    EXPECT_EQ(BuiltPage("<b>one</b> <b>two</b>").ContentOutline(), "(0,1)w2/0/0/0{'one '|'two'}");
    // Paragraphs: block starts and ends trim and end the last text.
    EXPECT_EQ(BuiltPage("<div>a <p>b</div>c<h1>d</h1><center>e </center>").ContentOutline(),
              "(0,1)w5/0/0/0{'a\\n\\n'|'b\\n\\n'|'c\\n\\n'|'d\\n\\n'|'e\\n\\n'}");
    // A line break ends the text with one line feed, two at most.
    EXPECT_EQ(BuiltPage("a<br><br><br>b").ContentOutline(), "(0,1)w2/0/0/0{'a\\n\\n'|'b'}");
    // After a line feed, the leading space of the next text goes.
    EXPECT_EQ(BuiltPage("a<br> b").ContentOutline(), "(0,1)w2/0/0/0{'a\\n'|'b'}");
}

TEST(LayoutBuilderTest, PreformattedTextKeepsItsLines)
{
    const BuiltPage page("<pre>a\r\nb <b>c  d</b>\r\n</pre>after");
    EXPECT_EQ(page.ContentOutline(), "(0,1)w6/0/0/0{'a\\nb '|'c d'|'\\n'|'after'}");
    const KCellItem& first = **page.Content()->Begin();
    EXPECT_EQ(first.SourcePosition(), 5u); // the text node's span in the page
    EXPECT_EQ(first.SourceLength(), 5u);
}

TEST(LayoutBuilderTest, LinksCountAndMarkTheirText)
{
    EXPECT_EQ(BuiltPage("see <a href=\"x\">two words</a> and <a name=\"n\">anchor</a>").ContentOutline(),
              "(0,1)w6/2/1/0{'see '|'two words'|' and '|'anchor'}");
    // A link-bearing element inside an anchor counts a link of its own and
    // its text is not link text.
    EXPECT_EQ(BuiltPage("<a href=\"x\">a <form action=\"y\">in form</form></a>").ContentOutline(),
              "(0,1)w3/1/2/0{'a '|'in form'}");
    // A link-bearing element of a skipped kind is walked.
    EXPECT_EQ(BuiltPage("<form action=\"go\">inside</form><iframe src=\"f\">fallback</iframe>").ContentOutline(),
              "(0,1)w2/0/2/0{'inside'|'fallback'}");
}

TEST(LayoutBuilderTest, TitleSelectFormAndFrameTextStayOut)
{
    const BuiltPage page(
        "<title>The title</title><select><option>o</select><form>f</form><frame name=\"x\"><iframe>i</iframe>");
    EXPECT_EQ(page.ContentOutline(), "(0,1)w0/0/0/0{}");
    EXPECT_EQ(page.Title, u"The title");
}

TEST(LayoutBuilderTest, PageTableShape)
{
    const BuiltPage page("text");
    EXPECT_EQ(page.Page->Cols(), 1u);
    EXPECT_EQ(page.Page->Rows(), 3u);
    EXPECT_EQ(page.Page->Level(), 0u);
    EXPECT_TRUE(page.Page->GetCell(0, 0).IsNull());
    EXPECT_TRUE(page.Page->GetCell(0, 2).IsNull());
    EXPECT_EQ(page.Title, u"");
    EXPECT_EQ(BuiltPage("").ContentOutline(), "none");
    EXPECT_EQ(BuiltPage("<table><tr><td></td></tr></table>").ContentOutline(), "none"); // no text stored
}

// Nodes made by hand, for trees the parser never builds.
class HandMadeNodes {
public:
    HandMadeNodes() : m_Tree(Vorsk::CHARSET_UTF8) {}

    NodeRef Element(std::uint32_t id, std::initializer_list<NodeRef> children = {})
    {
        NodeRef node(new Node);
        node->ID = id;
        node->TagName = m_Tree.GetStringStore().Add("element", true);
        node->Tree = &m_Tree;
        for (const NodeRef& child : children)
            node->Children.push_back(child);
        return node;
    }

    NodeRef Text(const std::string& text)
    {
        NodeRef node = Element(KT::KW_TEXT);
        node->Text = m_Tree.GetStringStore().Add(text, false);
        node->TextSize = static_cast<std::uint32_t>(text.size());
        return node;
    }

    VorskParser::HtmlDocTree& Tree() { return m_Tree; }

private:
    VorskParser::HtmlDocTree m_Tree;
};

std::string Walk(const VorskParser::HtmlDocTree::NodeList& nodes)
{
    const Vorsk::SmartPtr<KTable> page = MakePageTable();
    const Vorsk::SmartPtr<KCell> content = page->CreateCell(0, 1);
    AddNodesToCell(nodes.begin(), nodes.end(), *content, false, false);
    return Outline(*content);
}

TEST(LayoutBuilderTest, AnAnchorInsideAnAnchorCountsOneLink)
{
    HandMadeNodes n;
    const VorskParser::HtmlDocTree::NodeList nodes = {
        n.Element(KT::KW_A | KT::ATT_LINK, {n.Text("x "), n.Element(KT::KW_A | KT::ATT_LINK, {n.Text("y")})})};
    EXPECT_EQ(Walk(nodes), "(0,1)w2/2/1/0{'x '|'y'}");
}

TEST(LayoutBuilderTest, ALinkBearingTableIsWalkedAsOrdinaryElements)
{
    HandMadeNodes n;
    const VorskParser::HtmlDocTree::NodeList nodes = {n.Element(
        KT::KW_TABLE | KT::ATT_LINK,
        {n.Element(KT::KW_TR, {n.Element(KT::KW_TD, {n.Text("x")}), n.Element(KT::KW_TD, {n.Text("y")})})})};
    EXPECT_EQ(Walk(nodes), "(0,1)w2/0/1/0{'x'|'y'}");
}

TEST(LayoutBuilderTest, AFirstTopLevelNodeWithoutChildrenGivesNoContent)
{
    BuiltPage parsed("<p>words</p>");
    ASSERT_NE(parsed.Content(), nullptr);
    // The same tree with its master node emptied and a second top-level
    // node added.
    VorskParser::HtmlDocTree tree(Vorsk::CHARSET_UTF8);
    {
        const std::string html = "<p>words</p>";
        VorskFile::StaticMemoryBuffer input(html.data(), static_cast<std::uint32_t>(html.size()));
        VorskParser::HtmlDocParser parser(input, LibraryKeywordTable(), tree);
        parser.Parse();
    }
    NodeRef master = *tree.Begin();
    NodeRef moved = master->Children.front();
    master->Children.clear();
    tree.AddNode(moved);
    const Vorsk::SmartPtr<KTable> page = MakePageTable();
    BuildTreeFromDocTree(tree, *page, nullptr);
    EXPECT_TRUE(page->GetCell(0, 1).IsNull());
}

TEST(LayoutBuilderTest, HostileSpansAreBounded)
{
    // A huge column span is cut to 1000 columns.
    const BuiltPage wide("<table><tr><td colspan=2147483647>x</td><td>y</td></tr></table>");
    EXPECT_EQ(wide.FirstTable().Cols(), MAX_COLSPAN + 1);
    EXPECT_EQ(wide.Trace.LargestGrid, MAX_COLSPAN + 1u);
    // A grid past the slot bound keeps its text as ordinary elements.
    std::string html = "<table>";
    for (int row = 0; row < 1100; ++row)
        html += "<tr><td colspan=1000>r</td></tr>";
    html += "</table>";
    const BuiltPage tall(html);
    EXPECT_EQ(tall.Trace.TablesFlattened, 1u);
    EXPECT_EQ(tall.Trace.GridSlots, 0u);
    EXPECT_EQ(tall.Content()->Words(), 1100u);
    EXPECT_EQ(tall.Content()->Tables(), 0u);
}

TEST(BuildTableGridTest, GridOfSpans)
{
    // One row group and rows standing in the table; cells with spans.
    const BuiltPage page("<table><thead><tr><th>h1</th><th>h2</th></tr></thead>"
                         "<tr><td rowspan=2 colspan=2>big</td><td>r</td></tr><tr><td>s</td></tr></table>");
    // The table element of the parsed page.
    VorskParser::HtmlDocTree tree(Vorsk::CHARSET_UTF8);
    const std::string html = "<table><tr><td rowspan=2 colspan=2>big</td><td>r</td></tr><tr><td>s</td></tr></table>";
    VorskFile::StaticMemoryBuffer input(html.data(), static_cast<std::uint32_t>(html.size()));
    VorskParser::HtmlDocParser(input, LibraryKeywordTable(), tree).Parse();
    const Node& table = **(*tree.Begin())->Begin();
    ASSERT_EQ(KeywordOf(table), KT::KW_TABLE);
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    TableGrid grid;
    ASSERT_EQ(BuildTableGrid(table.Begin(), table.End(), rows, cols, grid), TableGridResult::Laid);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(cols, 3u);
    ASSERT_EQ(grid.size(), 2u);
    ASSERT_EQ(grid[0].size(), 3u);
    ASSERT_EQ(grid[1].size(), 3u);
    EXPECT_NE(grid[0][0].Element, nullptr);
    EXPECT_TRUE(grid[0][1].Occupied);
    EXPECT_EQ(grid[0][1].Element, nullptr);
    EXPECT_TRUE(grid[1][0].Occupied);
    EXPECT_EQ(grid[1][0].Element, nullptr);
    EXPECT_NE(grid[1][2].Element, nullptr); // "s" skips the spanned columns
    EXPECT_EQ(Outline(page.FirstTable()),
              "T3x3@1[(0,0)w1/0/0/0{'h1\\n'} (1,0)w1/0/0/0{'h2\\n\\n'} (0,1)w1/0/0/0{'big\\n'} "
              "(2,1)w1/0/0/0{'r\\n\\n'} (2,2)w1/0/0/0{'s\\n\\n'}]");
}

} // namespace LayoutBuilderTests
