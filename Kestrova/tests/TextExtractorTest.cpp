// The tree visitor, its strategies and the text extractor.

#include "LayoutTestSupport.h"

#include <Kestrova/KestrovaTextExtractor.h>
#include <Kestrova/KestrovaVisitor.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace TextExtractorTests {

using namespace KestrovaNS;
using KestrovaNS::Testing::FilledCell;
using KestrovaNS::Testing::NestedTable;
using Vorsk::SmartPtr;

SmartPtr<KCellItem> AddText(KCell& cell, const std::u16string& text)
{
    SmartPtr<KCellItem> item = cell.AddCellItem();
    item->AppendText(text, 0, 0);
    return item;
}

// The text the extractor writes after `prefix`, as UTF-8.
std::string Written(KestrovaTextExtractor& extractor, const std::u16string& prefix = u"")
{
    VorskFile::MemoryBuffer buffer(4096);
    buffer.Write(prefix.data(), static_cast<std::uint32_t>(prefix.size() * 2));
    extractor.GetText(&buffer);
    buffer.SeekG(0);
    std::u16string text;
    buffer.Copy(text, buffer.Size());
    return Vorsk::Testing::Utf8(text);
}

// A visitor that records its hooks.
class RecordingVisitor : public KestrovaVisitor {
public:
    std::string calls;

protected:
    void VisitTableInfix(const SmartPtr<KTable>& table) override { calls += "T" + Name(*table) + "("; }
    void VisitTablePostfix(const SmartPtr<KTable>&) override { calls += ")"; }
    void VisitCellInfix(const SmartPtr<KCell>& cell) override
    {
        calls += "[" + std::to_string(cell->Col()) + std::to_string(cell->Row());
    }
    void VisitCellText(const SmartPtr<KCellItem>& item) override { calls += Vorsk::Testing::Utf8(item->Text()); }
    void VisitCellPostfix(const SmartPtr<KCell>&) override { calls += "]"; }

private:
    static std::string Name(const KTable& table) { return std::to_string(table.Cols()) + std::to_string(table.Rows()); }
};

// A 2 x 1 table: (0,0) holds 'a ', a nested 1 x 1 table with 'n', and 'b';
// (1,0) holds 'c'; a caption 'cap' and a summary 'sum'.
SmartPtr<KTable> ReadingOrderTree()
{
    SmartPtr<KTable> top(new KTable(nullptr, 2, 1, 0));
    const SmartPtr<KCell> first = top->CreateCell(0, 0);
    AddText(*first, u"a ");
    AddText(*NestedTable(*first)->CreateCell(0, 0), u"n\n");
    AddText(*first, u"b\n");
    AddText(*top->CreateCell(1, 0), u"c\n\n");
    AddText(*top->CreateCaption(), u"cap");
    AddText(*top->CreateSummary(), u"sum");
    return top;
}

TEST(KestrovaVisitorTest, WalksInReadingOrder)
{
    RecordingVisitor visitor;
    EXPECT_THROW(visitor.ParseTree(ReadingOrderTree()), std::logic_error); // no strategy
    visitor.ParseTree(ReadingOrderTree(), SmartPtr<KestrovaVisitorStrategy>(new KestrovaVisitorStrategy()));
    EXPECT_EQ(visitor.calls, "T21([00a T11([00n\n])b\n][10c\n\n][00cap][00sum])");
}

TEST(KestrovaVisitorTest, ATableNotAcceptedStillHasItsNestedTablesWalked)
{
    const SmartPtr<KTable> top = ReadingOrderTree();
    const SmartPtr<KTable> nested = (*(top->GetCell(0, 0)->Begin() + 1))->Table();
    KWinnerSet onlyNested(new KWinnerTables);
    onlyNested->insert(nested);
    const SmartPtr<KRankParameters> parameters(new KRankParameters());
    parameters->Init(0.2, 0.05, 0.0, 0.3); // every cell with a word out of links
    RecordingVisitor visitor;
    visitor.ParseTree(top, SmartPtr<KestrovaVisitorStrategy>(new KestrovaRankedStrategy(parameters, onlyNested)));
    EXPECT_EQ(visitor.calls, "T11()"); // no cell has words: none accepted
    for (auto slot = nested->Begin(); slot != nested->End(); ++slot)
        (*slot)->AddWords(1);
    visitor.calls.clear();
    visitor.ParseTree(top);
    EXPECT_EQ(visitor.calls, "T11([00n\n])");
}

TEST(KestrovaRankedStrategyTest, WinnerSetsAndCellScores)
{
    const SmartPtr<KRankParameters> parameters(new KRankParameters());
    parameters->Init(0.2, 0.05, 0.5, 0.3);
    const SmartPtr<KTable> table(new KTable(nullptr, 1, 1, 0));
    const KestrovaRankedStrategy noSet(parameters, KWinnerSet());
    EXPECT_TRUE(noSet.IsGoodTable(table));
    const KestrovaRankedStrategy emptySet(parameters, KWinnerSet(new KWinnerTables));
    EXPECT_FALSE(emptySet.IsGoodTable(table));
    KWinnerSet winners(new KWinnerTables);
    winners->insert(table);
    const KestrovaRankedStrategy withTable(parameters, winners);
    EXPECT_TRUE(withTable.IsGoodTable(table));

    // A cell is accepted above CellLowScore, and never without words.
    const SmartPtr<KCell> cell = FilledCell(*table, 0, 0, 10, 5);
    EXPECT_FALSE(withTable.IsGoodCell(cell)); // 0.5 is not above 0.5
    cell->AddWords(1);
    EXPECT_TRUE(withTable.IsGoodCell(cell));
    parameters->Init(0.2, 0.05, 0.0, 0.3);
    const SmartPtr<KCell> wordless(new KCell(table.Get(), 0, 0));
    EXPECT_FALSE(withTable.IsGoodCell(wordless));
    EXPECT_TRUE(withTable.IsGoodCellItem(SmartPtr<KCellItem>(new KCellItem(wordless.Get()))));

    // Copies share the parameters and the set.
    const KestrovaRankedStrategy copy(withTable);
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_TRUE(copy.Parameters() == parameters);
    EXPECT_EQ(copy.Winners().Get(), winners.Get());
}

TEST(KestrovaTextExtractorTest, AllTextWritesEveryItemInReadingOrder)
{
    KestrovaTextExtractor extractor(ReadingOrderTree(), true);
    EXPECT_EQ(Written(extractor), "a \nn\nb\nc\n\ncapsum\n");
    EXPECT_EQ(extractor.CountWords(), 0u); // the hand-made cells count no words
}

TEST(KestrovaTextExtractorTest, EmptyCellsEndTheLineOnce)
{
    const SmartPtr<KTable> top(new KTable(nullptr, 4, 1, 0));
    top->CreateCell(0, 0); // first and empty: no leading line feed
    AddText(*top->CreateCell(1, 0), u"x");
    top->CreateCell(2, 0);
    top->CreateCell(3, 0);
    KestrovaTextExtractor extractor(top, true);
    EXPECT_EQ(Written(extractor), "x\n");
    EXPECT_EQ(Written(extractor, u"a\n"), "a\nx\n");
    // A table's line feeds follow text written before it, but never start
    // an empty buffer.
    const SmartPtr<KTable> single(new KTable(nullptr, 1, 1, 0));
    AddText(*single->CreateCell(0, 0), u"y");
    KestrovaTextExtractor singleExtractor(single, true);
    EXPECT_EQ(Written(singleExtractor), "y\n");
    EXPECT_EQ(Written(singleExtractor, u"pre"), "pre\ny\n");
    // One odd byte is no character: it gets no line feed either.
    VorskFile::MemoryBuffer odd(4096);
    odd.Write("z", 1);
    singleExtractor.GetText(&odd);
    EXPECT_EQ(odd.Size(), 1u + 2 + 2);
}

TEST(KestrovaTextExtractorTest, AWinnerWithoutGoodCellsWritesOnlyItsLineFeeds)
{
    const SmartPtr<KTable> menu(new KTable(nullptr, 2, 1, 0));
    AddText(*FilledCell(*menu, 0, 0, 3, 3), u"one two three");
    AddText(*FilledCell(*menu, 1, 0, 2, 2), u"four five");
    KWinnerSet winners(new KWinnerTables);
    winners->insert(menu);
    const SmartPtr<KRankParameters> parameters(new KRankParameters());
    KestrovaTextExtractor extractor(menu, true);
    extractor.Strategy(SmartPtr<KestrovaVisitorStrategy>(new KestrovaRankedStrategy(parameters, winners)));
    EXPECT_EQ(Written(extractor, u"pre"), "pre\n");
    EXPECT_EQ(extractor.CountWords(), 0u);
    EXPECT_THROW(extractor.GetText(nullptr), std::invalid_argument);
}

// A top table whose two cells hold a table of `first` words out of links
// and a table of `second` words of which `secondInLinks` stand in links.
SmartPtr<KTable> TwoTables(std::uint32_t first, std::uint32_t second, std::uint32_t secondInLinks)
{
    SmartPtr<KTable> top(new KTable(nullptr, 2, 1, 0));
    FilledCell(*NestedTable(*top->CreateCell(0, 0)), 0, 0, first, 0);
    FilledCell(*NestedTable(*top->CreateCell(1, 0)), 0, 0, second, secondInLinks);
    return top;
}

double ChosenLowThreshold(const KestrovaTextExtractor& extractor)
{
    const auto* ranked = dynamic_cast<const KestrovaRankedStrategy*>(extractor.Strategy().Get());
    return ranked != nullptr ? ranked->Parameters()->LowThreshold() : -1.0;
}

TEST(KestrovaTextExtractorTest, TheSecondParameterSetDecidesWhenTheFirstKeepsTooFewWords)
{
    // 80 and 20 words out of links: the first selection keeps them all.
    KestrovaTextExtractor full(TwoTables(80, 20, 0), false);
    EXPECT_EQ(ChosenLowThreshold(full), 0.212131);
    EXPECT_EQ(full.CountWords(), 100u);
    // 50 words, and 50 of which 30 in links: the first selection keeps the
    // first table and the top table (whose cells hold no words), 50 per cent
    // of the words; the second keeps the first table alone.
    KestrovaTextExtractor partial(TwoTables(50, 50, 30), false);
    EXPECT_EQ(ChosenLowThreshold(partial), 0.515806);
    EXPECT_EQ(partial.CountWords(), 50u);
    const auto& winners = dynamic_cast<const KestrovaRankedStrategy&>(*partial.Strategy()).Winners();
    EXPECT_EQ(winners->size(), 1u);
}

TEST(KestrovaTextExtractorTest, ThresholdsCanBeGiven)
{
    // A ratio of 0.4 keeps the first selection of the page above (50 of
    // 100 words).
    const std::vector<double> keepFirst = {0.212131, 0.596276, 0.436295, 0.453539,
                                           0.515806, 0.560831, 0.202551, 0.568495, 0.4};
    KestrovaTextExtractor kept(TwoTables(50, 50, 30), false, &keepFirst);
    EXPECT_EQ(ChosenLowThreshold(kept), 0.212131);
    const std::vector<double> tooShort(8, 0.5);
    EXPECT_THROW(KestrovaTextExtractor(TwoTables(1, 1, 0), false, &tooShort), std::invalid_argument);
}

} // namespace TextExtractorTests
