// Hostile pages build their layout trees and select their winners with
// bounded work: grid slots, the walk's stack and the rank computations are
// counted against stated bounds (not timed). A tree nested far deeper than
// any parsed page is walked on a thread with a small stack.

#include "KestrovaWinnerSelection.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

namespace LayoutHostilePagesTests {

using namespace KestrovaNS;
using Vorsk::SmartPtr;
using Node = VorskParser::HtmlDocTree::HtmlTreeNode;
using NodeRef = VorskParser::HtmlDocTree::NodeRef;
using KT = VorskParser::HtmlKeywordTable;

std::string Repeated(const std::string& unit, int count)
{
    std::string page;
    page.reserve(unit.size() * count);
    for (int i = 0; i < count; ++i)
        page += unit;
    return page;
}

struct Selected {
    std::size_t tables = 0;
    SelectionTrace trace;
};

Selected SelectWinners(const KestrovaNS::Testing::BuiltPage& page)
{
    const KStatistics tree = page.TreeStatistics();
    KTableVector all;
    page.Page->FindAllTables(all);
    const SmartPtr<KRankParameters> parameters(new KRankParameters());
    parameters->Init(0.212131, 0.596276, 0.436295, 0.453539);
    KWinnerTables winners;
    Selected selected;
    selected.tables = all.size() + 1;
    SelectWinningTables(*page.Page, tree, parameters, winners, &selected.trace);
    return selected;
}

TEST(LayoutHostilePagesTest, HugeSpansAreCut)
{
    const KestrovaNS::Testing::BuiltPage page(
        "<table><tr><td colspan=2147483647 rowspan=2147483647>x</td><td colspan=-2147483648>y</td></tr>"
        "<tr><td colspan=99999999999999999999>z</td></tr></table>");
    // 1000 columns at most per span: x spans 1000 columns and both rows, y
    // lands in column 1000, z in column 1000 of row 1 with 1000 more.
    EXPECT_EQ(page.FirstTable().Cols(), 2000u);
    EXPECT_EQ(page.Trace.GridSlots, 4000u);
    EXPECT_EQ(page.Content()->Words(), 0u);
    KStatistics tree = page.TreeStatistics();
    EXPECT_EQ(tree.Words(), 3u);
}

TEST(LayoutHostilePagesTest, HundredThousandNestedTablesAndDivs)
{
    for (const std::string& unit : {std::string("<table><tr><td>x "), std::string("<div>y "),
                                    std::string("<table><tr><td><div>z ")}) {
        SCOPED_TRACE(unit);
        const KestrovaNS::Testing::BuiltPage page(Repeated(unit, 100000));
        // The parser keeps at most 128 elements open, so the tree stays
        // shallow; the walk's stack follows the tree's depth.
        EXPECT_LE(page.Trace.DeepestWalk, 200u);
        EXPECT_LE(page.Trace.GridSlots, 1000u);
        const Selected selected = SelectWinners(page);
        EXPECT_EQ(selected.trace.RankComputations, selected.tables);
    }
}

TEST(LayoutHostilePagesTest, TenThousandSiblingTablesEachWithANestedTable)
{
    const KestrovaNS::Testing::BuiltPage page(
        Repeated("<table><tr><td>outer words here<table><tr><td>inner words</td></tr></table></td></tr></table>",
                 10000));
    EXPECT_EQ(page.Content()->Tables(), 10000u);
    EXPECT_EQ(page.Trace.GridSlots, 20000u);
    EXPECT_LE(page.Trace.DeepestWalk, 16u);
    const Selected selected = SelectWinners(page);
    // Every table is ranked once, however many winners contain it.
    EXPECT_EQ(selected.tables, 20001u);
    EXPECT_EQ(selected.trace.RankComputations, 20001u);
}

// Runs `work` on a thread whose stack holds `stackBytes`.
void RunWithStack(std::size_t stackBytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto call = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Frees a hand-made chain of nodes one node at a time (the nodes free their
// children recursively).
void FreeChain(VorskParser::HtmlDocTree::NodeList& nodes)
{
    VorskParser::HtmlDocTree::NodeList pending;
    pending.swap(nodes);
    while (!pending.empty()) {
        NodeRef node = pending.back();
        pending.pop_back();
        for (auto& child : node->Children)
            pending.push_back(child);
        node->Children.clear();
    }
}

TEST(LayoutHostilePagesTest, ANodeTreeOfAnyDepthIsWalkedWithoutRecursion)
{
    // 100,000 levels of div > table > tr > td, far deeper than the parser
    // builds, walked on a thread with 256 KiB of stack.
    constexpr int depth = 100000;
    VorskParser::HtmlDocTree tree(Vorsk::CHARSET_UTF8);
    const auto element = [&tree](std::uint32_t id) {
        NodeRef node(new Node);
        node->ID = id;
        node->TagName = "element";
        node->Tree = &tree;
        return node;
    };
    VorskParser::HtmlDocTree::NodeList top{element(KT::KW_DIV)};
    Node* parent = top.front().Get();
    for (int level = 0; level < depth; ++level) {
        NodeRef text = element(KT::KW_TEXT);
        text->Text = "word";
        text->TextSize = 4;
        parent->Children.push_back(text);
        NodeRef table = element(KT::KW_TABLE);
        NodeRef row = element(KT::KW_TR);
        NodeRef cell = element(KT::KW_TD);
        NodeRef div = element(KT::KW_DIV);
        cell->Children.push_back(div);
        row->Children.push_back(cell);
        table->Children.push_back(row);
        parent->Children.push_back(table);
        parent = div.Get();
    }

    SmartPtr<KTable> page = MakePageTable();
    BuildTrace trace;
    RunWithStack(256 * 1024, [&] {
        const SmartPtr<KCell> content = page->CreateCell(0, 1);
        AddNodesToCell(top.cbegin(), top.cend(), *content, false, false, &trace);
    });
    // Tables nest MAX_TABLE_LEVEL deep; the ones below are walked flat.
    EXPECT_EQ(trace.TablesFlattened, static_cast<std::uint64_t>(depth - MAX_TABLE_LEVEL));
    EXPECT_EQ(trace.GridSlots, MAX_TABLE_LEVEL);
    KStatistics stats;
    page->Statistics(stats, 0xFFFFFFFF);
    EXPECT_EQ(stats.Words(), static_cast<std::uint32_t>(depth));
    EXPECT_EQ(stats.Tables(), MAX_TABLE_LEVEL);
    KWinnerTables winners;
    SelectionTrace selection;
    SelectWinningTables(*page, stats, SmartPtr<KRankParameters>(new KRankParameters()), winners, &selection);
    EXPECT_EQ(selection.RankComputations, MAX_TABLE_LEVEL + 1u);
    RunWithStack(256 * 1024, [&] { page.Reset(); });
    FreeChain(top);
}

} // namespace LayoutHostilePagesTests
