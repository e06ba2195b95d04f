// Table ranking and the selection of the winning tables.

#include "KestrovaWinnerSelection.h"
#include "LayoutTestSupport.h"

#include <Kestrova/KestrovaRankParameters.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace KestrovaNS {

// The tests' access to the private comparison.
struct KRankParametersInspector {
    static bool EQ(double a, double b) { return KRankParameters::EQ(a, b); }
};

} // namespace KestrovaNS

namespace TableRankTests {

using namespace KestrovaNS;
using Vorsk::SmartPtr;
using KestrovaNS::Testing::FilledCell;
using KestrovaNS::Testing::NestedTable;

// A top table of `cols` x `rows` made by hand.
SmartPtr<KTable> TopTable(std::uint32_t cols = 1, std::uint32_t rows = 1)
{
    return SmartPtr<KTable>(new KTable(nullptr, cols, rows, 0));
}

KStatistics TreeOf(const KTable& top)
{
    KStatistics stats;
    top.Statistics(stats, 0xFFFFFFFF);
    return stats;
}

SmartPtr<KRankParameters> Parameters(double low, double hi, double cellLow, double winnerLow)
{
    SmartPtr<KRankParameters> parameters(new KRankParameters());
    parameters->Init(low, hi, cellLow, winnerLow);
    return parameters;
}

TEST(KRankParametersTest, DefaultsFactorsAndComparison)
{
    const KRankParameters defaults;
    EXPECT_EQ(defaults.MaxDepth(), 1u);
    EXPECT_EQ(defaults.LinkDensity(0), 0.3);
    EXPECT_EQ(defaults.WordsPerCell(0), 0.3);
    EXPECT_EQ(defaults.WordCount(0), 0.4);
    EXPECT_EQ(defaults.LowThreshold(), 0.2);
    EXPECT_EQ(defaults.HiThreshold(), 0.05);
    EXPECT_EQ(defaults.CellLowScore(), 0.5);
    EXPECT_EQ(defaults.WinnerLowThreshold(), 0.3);
    EXPECT_EQ(KRankParameters::DepthFactor(0), 1.0);
    EXPECT_EQ(KRankParameters::DepthFactor(1), 0.5);
    EXPECT_EQ(KRankParameters::DepthFactor(2), 0.25);
    EXPECT_EQ(KRankParameters::DepthFactor(-1), 2.0);
    EXPECT_EQ(EPSILON, 1e-5);
    EXPECT_TRUE(KRankParametersInspector::EQ(1.0, 1.000005));
    EXPECT_FALSE(KRankParametersInspector::EQ(1.0, 1.00002));
    EXPECT_FALSE(KRankParametersInspector::EQ(1.0, 1.0 + EPSILON));

    KRankParameters set;
    set.Init(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(set.LowThreshold(), 0.1);
    EXPECT_EQ(set.HiThreshold(), 0.2);
    EXPECT_EQ(set.CellLowScore(), 0.3);
    EXPECT_EQ(set.WinnerLowThreshold(), 0.4);
}

// top (10 words) > middle (30 words, 10 in links) > bottom (8 words, 4 in
// links): the tree has 48 words, 34 of them out of links, and the largest
// average per cell is 20.
struct Chain {
    Chain()
    {
        top = TopTable();
        middle = NestedTable(*FilledCell(*top, 0, 0, 10, 0));
        bottom = NestedTable(*FilledCell(*middle, 0, 0, 30, 10));
        FilledCell(*bottom, 0, 0, 8, 4);
        tree = TreeOf(*top);
    }
    SmartPtr<KTable> top, middle, bottom;
    KStatistics tree;
};

TEST(TableRankTest, LevelsWeighHalfTheLevelAbove)
{
    const Chain chain;
    ASSERT_EQ(chain.tree.Words(), 48u);
    ASSERT_EQ(chain.tree.WordsInLinksAndImages(), 14u);
    ASSERT_EQ(chain.tree.MaxWordsPerCell(), 20.0);
    const SmartPtr<KRankParameters> defaults(new KRankParameters());
    // Each level: link density x 0.3 + words per cell / 20 x 0.3 + share of
    // the tree's non-link words x 0.4, times 1, 1/2, 1/4.
    const double topLevel = 1.0 * 0.3 + 10.0 / 20 * 0.3 + 10.0 / 34 * 0.4;
    const double middleLevel = (1.0 - 10.0 / 30) * 0.3 + 20.0 / 20 * 0.3 + 20.0 / 34 * 0.4;
    const double bottomLevel = (1.0 - 4.0 / 8) * 0.3 + 4.0 / 20 * 0.3 + 4.0 / 34 * 0.4;
    EXPECT_NEAR(chain.top->Rank(chain.tree, defaults), topLevel + middleLevel / 2 + bottomLevel / 4, 1e-12);
    EXPECT_NEAR(chain.middle->Rank(chain.tree, defaults), middleLevel + bottomLevel / 2, 1e-12);
    EXPECT_NEAR(chain.bottom->Rank(chain.tree, defaults), bottomLevel, 1e-12);
}

TEST(TableRankTest, TheTablesOfALevelShareTheirSums)
{
    // Two tables on level 1: the second one's terms see the sums of both.
    const SmartPtr<KTable> top = TopTable(2, 1);
    FilledCell(*NestedTable(*top->CreateCell(0, 0)), 0, 0, 10, 0);
    FilledCell(*NestedTable(*top->CreateCell(1, 0)), 0, 0, 10, 10);
    const KStatistics tree = TreeOf(*top);
    const SmartPtr<KRankParameters> defaults(new KRankParameters());
    const double first = 0.3 * 0.5 + 10.0 / 10 * 0.3 * 0.5 + 10.0 / 10 * 0.4 * 0.5;
    const double second = (1.0 - 10.0 / 20) * 0.3 * 0.5 + 0.0 + 10.0 / 10 * 0.4 * 0.5;
    EXPECT_NEAR(top->Rank(tree, defaults), (first + second) / 2, 1e-12);
}

TEST(TableRankTest, PagesWithoutNonLinkWordsRankZero)
{
    const SmartPtr<KRankParameters> defaults(new KRankParameters());
    // No words at all.
    const SmartPtr<KTable> empty = TopTable();
    const SmartPtr<KTable> emptyChild = NestedTable(*FilledCell(*empty, 0, 0, 0, 0));
    FilledCell(*emptyChild, 0, 0, 0, 0);
    const KStatistics emptyTree = TreeOf(*empty);
    EXPECT_EQ(empty->Rank(emptyTree, defaults), 0.0);
    EXPECT_EQ(emptyChild->Rank(emptyTree, defaults), 0.0);
    KWinnerTables winners;
    SelectWinningTables(*empty, emptyTree, defaults, winners);
    EXPECT_TRUE(winners.empty());

    // Every word in a link: the word-count term is left out (no 0 / 0).
    const SmartPtr<KTable> menu = TopTable();
    FilledCell(*menu, 0, 0, 12, 12);
    const KStatistics menuTree = TreeOf(*menu);
    EXPECT_EQ(menu->Rank(menuTree, defaults), 0.0);
}

// A top table whose two cells each hold an equal table of 10 words.
struct Twins {
    Twins()
    {
        top = TopTable(2, 1);
        left = NestedTable(*top->CreateCell(0, 0));
        right = NestedTable(*top->CreateCell(1, 0));
        FilledCell(*left, 0, 0, 10, 0);
        FilledCell(*right, 0, 0, 10, 0);
        tree = TreeOf(*top);
    }
    SmartPtr<KTable> top, left, right;
    KStatistics tree;
};

TEST(WinnerSelectionTest, EqualBestRanksBothWin)
{
    const Twins twins;
    const SmartPtr<KRankParameters> defaults(new KRankParameters());
    EXPECT_NEAR(twins.left->Rank(twins.tree, defaults), 0.8, 1e-12);
    EXPECT_NEAR(twins.top->Rank(twins.tree, defaults), 0.45, 1e-12);
    KWinnerTables winners;
    SelectionTrace trace;
    SelectWinningTables(*twins.top, twins.tree, defaults, winners, &trace);
    EXPECT_EQ(winners.size(), 2u);
    EXPECT_EQ(winners.count(twins.left), 1u);
    EXPECT_EQ(winners.count(twins.right), 1u);
    EXPECT_EQ(trace.Candidates, 3u);
    EXPECT_EQ(trace.RankComputations, 3u);
}

TEST(WinnerSelectionTest, HiThresholdWidensTheWinners)
{
    const Twins twins;
    // Within 5 per cent of 0.8: only the twins. Within 59.6276 per cent
    // (down to 0.323): the top table (0.45) too.
    KWinnerTables narrow;
    SelectWinningTables(*twins.top, twins.tree, Parameters(0.2, 0.05, 0.5, 0.3), narrow);
    EXPECT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow.count(twins.top), 0u);
    KWinnerTables wide;
    SelectWinningTables(*twins.top, twins.tree, Parameters(0.2, 0.596276, 0.5, 0.3), wide);
    EXPECT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide.count(twins.top), 1u);
    // Nothing reaches a low threshold of 0.9: the set keeps what it held.
    KWinnerTables unchanged = narrow;
    SelectWinningTables(*twins.top, twins.tree, Parameters(0.9, 0.05, 0.5, 0.3), unchanged);
    EXPECT_EQ(unchanged, narrow);
}

TEST(WinnerSelectionTest, TablesUnderAWinnerJoinOnTheirOwnThreshold)
{
    const Chain chain;
    // Only the top table passes 0.9 and wins; below it the middle table
    // (0.86) and the bottom one (0.26) join when they reach the winners'
    // low threshold.
    KWinnerTables loose;
    SelectionTrace trace;
    SelectWinningTables(*chain.top, chain.tree, Parameters(0.9, 0.05, 0.5, 0.2), loose, &trace);
    EXPECT_EQ(loose.size(), 3u);
    EXPECT_EQ(trace.RankComputations, 3u);
    KWinnerTables strict;
    SelectWinningTables(*chain.top, chain.tree, Parameters(0.9, 0.05, 0.5, 0.3), strict);
    EXPECT_EQ(strict.size(), 2u);
    EXPECT_EQ(strict.count(chain.bottom), 0u);
}

TEST(WinnerSelectionTest, SortIndexTableOrdersByRank)
{
    const double ranks[] = {0.5, 0.1, 0.9};
    std::vector<sort_idxtbl_pair> table = {{&ranks[0], 0}, {&ranks[1], 1}, {&ranks[2], 2}};
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table[0].index, 1u);
    EXPECT_EQ(table[2].index, 2u);
}

} // namespace TableRankTests
