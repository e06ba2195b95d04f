// The layout-table tree: word counting, items, cells, tables, statistics,
// the child-table walks and freeing deep trees.

#include "LayoutTestSupport.h"

#include <Kestrova/KestrovaStatistics.h>
#include <Kestrova/KestrovaTree.h>
#include <Kestrova/KestrovaWords.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LayoutTreeTests {

using namespace KestrovaNS;
using Vorsk::SmartPtr;
using KestrovaNS::Testing::FilledCell;
using KestrovaNS::Testing::NestedTable;

TEST(CountWordsTest, CountsSeparatorRunsAndAFinalWord)
{
    // The expected count is the number of separator runs plus one for text left after the last
    // run. In "two, words." the comma with its space is one run and the full stop another, giving
    // 2 with nothing left over, while "..." is a single run and gives 1. Hyphen and semicolon do
    // not separate, so "a-b;c" is one word.
    const struct {
        std::u16string text;
        std::uint32_t words;
    } cases[] = {
        {u"", 0},
        {u"two words", 2},
        {u"two  words", 2},
        {u"two, words.", 2},
        {u"one. two,", 2},
        {u" word", 2},
        {u"...", 1},
        {u"a\tb,c", 3},
        {u"(a)|b#c$d%e*f?g!h", 9}, // the opening run counts too
        {u"word", 1},
        {u"a\nb", 2},
        {u"a-b;c", 1},
        {std::u16string(u"ab\0 cd", 6), 1}, // read up to the first U+0000
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountWords(c.text), c.words) << KestrovaNS::Testing::Quoted(c.text);
}

TEST(KCellItemTest, AppendTextGrowsTheSourceSpan)
{
    // The span runs from the first appended piece to the end of the latest one, gaps included: 20
    // + 3 - 10 = 13, although the two pieces are only 8 characters long.
    KCellItem item(nullptr);
    EXPECT_TRUE(item.IsEmpty());
    item.AppendText(u"hello", 10, 5);
    EXPECT_TRUE(item.IsText());
    EXPECT_FALSE(item.IsTable());
    EXPECT_EQ(item.SourcePosition(), 10u);
    EXPECT_EQ(item.SourceLength(), 5u);
    item.AppendText(u"abc", 20, 3);
    EXPECT_EQ(item.SourcePosition(), 10u);
    EXPECT_EQ(item.SourceLength(), 13u);
    // A source length of 0 adds text without moving the end of the span; counting position 40
    // would have given 40 - 10 = 30.
    item.AppendText(u"zz", 40, 0);
    EXPECT_EQ(item.SourceLength(), 13u);
    // An empty text leaves the span alone even when it comes with a source length.
    item.AppendText(u"", 50, 7);
    EXPECT_EQ(item.SourceLength(), 13u);
    EXPECT_EQ(item.Text(), u"helloabczz");
}

TEST(KCellItemTest, AnEmptyFirstTextMakesATextItem)
{
    // Being empty is a matter of the item's kind, not of its characters: after any AppendText the
    // item is a text item, even if it holds no text. The source length of 4 is dropped because the
    // text was empty.
    KCellItem item(nullptr);
    item.AppendText(u"", 3, 4);
    EXPECT_TRUE(item.IsText());
    EXPECT_FALSE(item.IsEmpty());
    EXPECT_EQ(item.SourceLength(), 0u);
}

TEST(KCellItemTest, MakeParagraphTrimsBlanksAndEndsWithTwoLineFeeds)
{
    // U+00A0 and tabs are trimmed like spaces. When nothing remains, no line feeds are added, so
    // blank items do not turn into empty paragraphs.
    KCellItem blanks(nullptr);
    blanks.AppendText(u" \u00A0 \t", 0, 0);
    blanks.MakeParagraph();
    EXPECT_EQ(blanks.Text(), u"");

    KCellItem word(nullptr);
    word.AppendText(u"word \u00A0", 0, 0);
    word.MakeParagraph();
    EXPECT_EQ(word.Text(), u"word\n\n");
    // A second call must not pile up line feeds: the text stays at exactly two.
    word.MakeParagraph();
    EXPECT_EQ(word.Text(), u"word\n\n");
}

TEST(KCellTest, RankIsTheShareOfNonLinkWords)
{
    // Rank is (words - words in links and images) / words, here (4 - 1) / 4 = 0.75 for the last
    // cell. A cell without words ranks 0 instead of dividing by zero.
    KCell cell(nullptr, 0, 0);
    EXPECT_EQ(cell.Rank(), 0.0);
    cell.AddWords(4);
    cell.AddWordsInLinksAndImages(4);
    EXPECT_EQ(cell.Rank(), 0.0);
    KCell plain(nullptr, 0, 0);
    plain.AddWords(3);
    EXPECT_EQ(plain.Rank(), 1.0);
    KCell half(nullptr, 0, 0);
    half.AddWords(4);
    half.AddWordsInLinksAndImages(1);
    EXPECT_DOUBLE_EQ(half.Rank(), 0.75);
}

TEST(KCellTest, ItemsKeepTheirOrderAndParent)
{
    const SmartPtr<KCell> cell(new KCell(nullptr, 2, 5));
    // With no items Back() equals End(), so callers have to compare the two before dereferencing.
    EXPECT_TRUE(cell->Back() == cell->End());
    EXPECT_TRUE(cell->IsEmpty());
    const SmartPtr<KCellItem> first = cell->AddCellItem();
    const SmartPtr<KCellItem> second = cell->AddCellItem();
    EXPECT_EQ(first->ParentCell(), cell.Get());
    EXPECT_TRUE(*cell->Back() == second);
    EXPECT_EQ(cell->ItemCount(), 2u);
    first->AppendText(u"a \u00A0", 0, 0);
    cell->MakeParagraph(); // the last item is no text item: nothing
    EXPECT_EQ(first->Text(), u"a \u00A0");
    second->AppendText(u"b  ", 0, 0);
    cell->MakeParagraph();
    EXPECT_EQ(second->Text(), u"b\n\n");
    // The dump is not the texts joined: the no-break space and the paragraph's two line feeds do
    // not come out as they stand in the items.
    EXPECT_EQ(cell->Dump(), u"a b \n");
}

TEST(KTableTest, CellsCaptionAndSummary)
{
    KTable parent(nullptr, 1, 1, 0);
    const SmartPtr<KTable> table(new KTable(&parent, 3, 2, 1));
    EXPECT_EQ(table->ParentTable(), &parent);
    EXPECT_EQ(table->Level(), 1u);
    EXPECT_EQ(table->End() - table->Begin(), 6);
    const SmartPtr<KCell> cell = table->CreateCell(2, 1);
    EXPECT_EQ(cell->ParentTable(), table.Get());
    EXPECT_TRUE(table->GetCell(2, 1) == cell);
    // Slot 5 is the last of the 3 x 2 slots, whether counted row by row (1 * 3 + 2) or column by
    // column (2 * 2 + 1).
    EXPECT_TRUE(*(table->Begin() + 5) == cell);
    EXPECT_TRUE(table->GetCell(0, 0).IsNull());
    // Column and row are each checked against their own bound: column 3 is refused although 3
    // would still be a valid index among six slots.
    EXPECT_THROW(table->GetCell(3, 0), std::out_of_range);
    EXPECT_THROW(table->CreateCell(0, 2), std::out_of_range);
    table->SetCell(2, 1, SmartPtr<KCell>());
    EXPECT_TRUE(table->GetCell(2, 1).IsNull());
    // Clearing the slot gave up the table's reference, so the local pointer is the last owner and
    // the cell outlives its place in the table.
    EXPECT_EQ(cell->NbRef(), 1);
    EXPECT_TRUE(table->Caption().IsNull());
    const SmartPtr<KCell> caption = table->CreateCaption();
    const SmartPtr<KCell> summary = table->CreateSummary();
    EXPECT_TRUE(table->Caption() == caption);
    EXPECT_TRUE(table->Summary() == summary);
    EXPECT_EQ(caption->Col(), 0u);
    EXPECT_EQ(summary->ParentTable(), table.Get());
}

TEST(KTableTest, StatisticsCountCellsWithItemsOnly)
{
    KTable table(nullptr, 2, 2, 0);
    FilledCell(table, 0, 0, 10, 2);
    FilledCell(table, 1, 1, 4, 4);
    table.CreateCell(1, 0); // no items: not counted
    KStatistics stats;
    // The maximum is only replaced by a larger average, so a preset of 100 shows that a smaller
    // one leaves it alone.
    stats.MaxWordsPerCell(100.0);
    table.Statistics(stats, 0);
    EXPECT_EQ(stats.Words(), 14u);
    EXPECT_EQ(stats.WordsInLinksAndImages(), 6u);
    EXPECT_EQ(stats.Cells(), 2u);
    EXPECT_EQ(stats.MaxWordsPerCell(), 100.0); // the average 4 does not replace it
    // Words per cell leaves out link words and cells without items: (14 - 6) / 2 = 4. Counting the
    // itemless cell would give 8 / 3.
    EXPECT_DOUBLE_EQ(table.WordsPerCell(), 4.0);
    // Statistics adds to what the object already holds, and Clear also resets the maximum, which
    // lets the average of 4 take over from the preset 100.
    stats.Clear();
    table.Statistics(stats, 0);
    EXPECT_DOUBLE_EQ(stats.MaxWordsPerCell(), 4.0);

    // A table whose cells all lack items has nothing to divide by; its average must come out as 0.
    KTable empty(nullptr, 2, 1, 0);
    empty.CreateCell(0, 0);
    KStatistics none;
    empty.Statistics(none, 0xFFFFFFFF);
    EXPECT_EQ(none.Cells(), 0u);
    EXPECT_EQ(none.MaxWordsPerCell(), 0.0);
    EXPECT_EQ(empty.WordsPerCell(), 0.0);
}

TEST(KTableTest, StatisticsGoAsDeepAsAsked)
{
    const SmartPtr<KTable> top(new KTable(nullptr, 1, 1, 0));
    const SmartPtr<KCell> cell = FilledCell(*top, 0, 0, 2, 0);
    const SmartPtr<KTable> middle = NestedTable(*cell, 1, 1);
    const SmartPtr<KCell> middleCell = FilledCell(*middle, 0, 0, 30, 10);
    const SmartPtr<KTable> bottom = NestedTable(*middleCell, 1, 1);
    FilledCell(*bottom, 0, 0, 7, 0);

    // The second argument is how many levels below the starting table are included. Depth 0 still
    // reports one table, because the count comes from the cell that holds the nested table, not
    // from visiting it; the starting table itself is not counted.
    KStatistics alone;
    top->Statistics(alone, 0);
    EXPECT_EQ(alone.Words(), 2u);
    EXPECT_EQ(alone.Tables(), 1u);
    KStatistics two;
    top->Statistics(two, 1);
    EXPECT_EQ(two.Words(), 32u);
    EXPECT_EQ(two.Cells(), 2u);
    KStatistics all;
    top->Statistics(all, 0xFFFFFFFF);
    EXPECT_EQ(all.Words(), 39u);
    EXPECT_EQ(all.WordsInLinksAndImages(), 10u);
    EXPECT_EQ(all.Tables(), 2u);
    EXPECT_EQ(all.Cells(), 3u);
    // The maximum is the largest average of a single table, not one over the whole tree: 2, (30 -
    // 10) / 1 = 20 and 7 give 20.
    EXPECT_DOUBLE_EQ(all.MaxWordsPerCell(), 20.0);

    // A cell takes the same depth argument: 0 covers its own words alone, the full depth adds the
    // tables nested in it, 2 + 30 + 7 = 39.
    KStatistics cellOnly;
    cell->Statistics(cellOnly, 0);
    EXPECT_EQ(cellOnly.Words(), 2u);
    EXPECT_EQ(cellOnly.Cells(), 1u);
    KStatistics cellTree;
    cell->Statistics(cellTree, 0xFFFFFFFF);
    EXPECT_EQ(cellTree.Words(), 39u);
}

TEST(KTableTest, ChildTablesGoColumnByColumnAndFindAllTablesDepthFirst)
{
    const SmartPtr<KTable> top(new KTable(nullptr, 2, 2, 0));
    // children[c][r] is the table nested in cell (c, r).
    SmartPtr<KTable> children[2][2];
    // The tables are created row by row, so the column-by-column order expected below cannot come
    // from the order of creation.
    for (std::uint32_t r = 0; r < 2; ++r) {
        for (std::uint32_t c = 0; c < 2; ++c)
            children[c][r] = NestedTable(*top->CreateCell(c, r), 1, 1);
    }
    // Below (0, 0): two tables, the first with one of its own.
    const SmartPtr<KCell> under = children[0][0]->CreateCell(0, 0);
    const SmartPtr<KTable> a = NestedTable(*under, 1, 1);
    const SmartPtr<KTable> b = NestedTable(*under, 1, 1);
    const SmartPtr<KTable> aChild = NestedTable(*a->CreateCell(0, 0), 1, 1);
    // Below (1, 0): one table.
    const SmartPtr<KTable> c = NestedTable(*children[1][0]->CreateCell(0, 0), 1, 1);
    // Caption tables are not searched.
    NestedTable(*top->CreateCaption(), 1, 1);

    KTableVector direct;
    top->ChildTables(direct);
    const std::vector<const KTable*> expectedDirect = {children[0][0].Get(), children[0][1].Get(),
                                                       children[1][0].Get(), children[1][1].Get()};
    // The size is asserted, not just expected, since the loop indexes the expected list with the
    // same counter.
    ASSERT_EQ(direct.size(), 4u);
    for (std::size_t i = 0; i < direct.size(); ++i)
        EXPECT_EQ(direct[i].Get(), expectedDirect[i]) << i;

    KTableVector all;
    top->FindAllTables(all);
    // A table's direct children are all listed together before the walk goes down into each of
    // them in turn. That puts aChild, found below a, ahead of c; a level-by-level walk would list
    // c first. The top table is not in the result.
    const std::vector<const KTable*> expectedAll = {children[0][0].Get(), children[0][1].Get(),
                                                    children[1][0].Get(), children[1][1].Get(),
                                                    a.Get(), b.Get(), aChild.Get(), c.Get()};
    ASSERT_EQ(all.size(), expectedAll.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].Get(), expectedAll[i]) << i;
}

TEST(KTableTest, ADeepTreeIsWalkedAndFreedWithoutRecursion)
{
    // 200,000 tables, each the only item of the only cell of the one above:
    // far deeper than any recursion over the tree could go on a thread's
    // stack.
    constexpr std::uint32_t depth = 200000;
    SmartPtr<KTable> top(new KTable(nullptr, 1, 1, 0));
    // A raw pointer is enough to go down the chain: each new table is owned by the item in the
    // cell above it, so it stays alive when the pointer returned by NestedTable goes away.
    KTable* table = top.Get();
    for (std::uint32_t level = 1; level <= depth; ++level) {
        const SmartPtr<KCell> cell = FilledCell(*table, 0, 0, 1, 0);
        table = NestedTable(*cell, 1, 1).Get();
    }
    KStatistics stats;
    top->Statistics(stats, 0xFFFFFFFF);
    // Each pass adds one word and one nested table, so both sums equal the depth. The top table is
    // not counted and the lowest one has no cell.
    EXPECT_EQ(stats.Tables(), depth);
    EXPECT_EQ(stats.Words(), depth);
    KTableVector all;
    top->FindAllTables(all);
    EXPECT_EQ(all.size(), depth);
    // The vector's entries refer to the tables too, so they are dropped first; otherwise resetting
    // the top would not release the chain in one go.
    all.clear();
    top.Reset(); // frees the whole chain
}

} // namespace LayoutTreeTests
