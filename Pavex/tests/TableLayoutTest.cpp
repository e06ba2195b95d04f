// The table layout: sizing, placing and hit tests, with a fake measurer.

#include "PavexTestSupport.h"

#include <Pavex/PavexVisualTables.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Pavex::TPavexTable;
using Pavex::TPavexTableHitInfo;

class TableLayoutTest : public PavexTesting::ThrowingContracts {
protected:
    // A table whose cells measure by their content: "w=N" and "h=N" words.
    TPavexTable& Table(const std::string& definition)
    {
        m_Table.OnGetCellWidth = [](TPavexTable&, Pavex::TPavexTableCell& cell, std::int32_t& width) {
            const std::string text = cell.Content();
            const std::size_t at = text.find("w=");
            if (at != std::string::npos)
                width = std::stoi(text.substr(at + 2));
        };
        m_Table.OnGetCellHeight = [this](TPavexTable&, Pavex::TPavexTableCell& cell, std::int32_t width,
                                         std::int32_t& height) {
            m_HeightWidths.push_back(width);
            const std::string text = cell.Content();
            const std::size_t at = text.find("h=");
            height = at != std::string::npos ? std::stoi(text.substr(at + 2)) : 10;
        };
        m_Table.SetTableDefinition(definition);
        return m_Table;
    }
    std::vector<std::int32_t> Sizes(int dimension) const
    {
        std::vector<std::int32_t> sizes;
        if (dimension == 0)
            for (std::int32_t i = 0; i < m_Table.Columns()->Count(); ++i)
                sizes.push_back(m_Table.Columns()->Items(i)->Size);
        else
            for (std::int32_t i = 0; i < m_Table.Rows()->Count(); ++i)
                sizes.push_back(m_Table.Rows()->Items(i)->Size);
        return sizes;
    }
    using Sizes_t = std::vector<std::int32_t>;

    TPavexTable m_Table;
    std::vector<std::int32_t> m_HeightWidths;
};

TEST_F(TableLayoutTest, TheConsoleRowIn300Pixels)
{
    TPavexTable& table = Table("<table border=1><col width=20><col width=120><col width=*><col width=70>"
                               "<tr><td><icon><td><property><td><comment><td><progress></table>");
    table.SetBounds(0, 0, 300, 40);
    EXPECT_EQ(Sizes(0), (Sizes_t{20, 120, 88, 70}));
    EXPECT_EQ(table.Columns()->Items(0)->Origin, 1);
    EXPECT_EQ(table.Columns()->Items(3)->Origin, 229);
    EXPECT_EQ(table.ContentRect(), (Pavex::TRect{0, 0, 300, 12}));
}

TEST_F(TableLayoutTest, Percentages)
{
    struct Case {
        const char* columns;
        std::int32_t width;
        Sizes_t sizes;
    };
    const Case cases[] = {
        {"<col width=50%><col width=50%>", 101, {51, 50}},
        {"<col width=60%><col width=60%>", 100, {60, 60}},
        {"<col width=100%><col width=50%>", 100, {100, 0}},
        {"<col width=97%>", 100, {100}},
        {"<col width=90%>", 100, {90}},
    };
    for (const Case& c : cases) {
        TPavexTable& table = Table(std::string("<table>") + c.columns + "<tr><td></table>");
        table.SetBounds(0, 0, c.width, 10);
        EXPECT_EQ(Sizes(0), c.sizes) << c.columns;
        table.SetTableDefinition("");
    }
}

TEST_F(TableLayoutTest, ACappedProportionalColumnAndTheOthersShareTheRest)
{
    TPavexTable& table = Table("<table><col width=*><col width=* maxwidth=30><col width=*><tr><td></table>");
    table.SetBounds(0, 0, 300, 10);
    EXPECT_EQ(Sizes(0), (Sizes_t{135, 30, 135}));
}

TEST_F(TableLayoutTest, ASpanningCellWidensItsAutoColumns)
{
    TPavexTable& table = Table("<table><col><col><tr><td>w=10<td>w=10<tr><td colspan=2>w=41</table>");
    table.SetBounds(0, 0, 100, 50);
    // 41 needed over 20: 21 more, 10 each and the odd pixel to the second.
    EXPECT_EQ(Sizes(0), (Sizes_t{20, 21}));
}

TEST_F(TableLayoutTest, AutoRowsMeasureAtTheirColumnsWidth)
{
    TPavexTable& table = Table("<table cellspacing=2><col width=30><col width=40><tr><td>h=15<td>h=25"
                               "<tr><td colspan=2>h=5</table>");
    m_HeightWidths.clear();
    table.SetBounds(10, 20, 100, 100);
    EXPECT_EQ(Sizes(1), (Sizes_t{25, 5}));
    EXPECT_EQ(m_HeightWidths, (std::vector<std::int32_t>{30, 40, 70}));
    // Placed with the spacing between columns and rows.
    auto* wide = table.CellGrid(1, 0);
    EXPECT_EQ(wide->BoundsRect, (Pavex::TRect{10, 47, 82, 52}));
    EXPECT_EQ(table.CellGrid(0, 1)->BoundsRect, (Pavex::TRect{42, 20, 82, 45}));
}

TEST_F(TableLayoutTest, TheSameBoundsTwiceLayOutOnce)
{
    TPavexTable& table = Table("<table><col><tr><td></table>");
    int layouts = 0;
    table.OnLayoutChanged = [&](TPavexTable&) { ++layouts; };
    table.SetBounds(0, 0, 50, 50);
    table.SetBounds(0, 0, 50, 50);
    EXPECT_EQ(layouts, 1);
    table.UpdateLayout();
    EXPECT_EQ(layouts, 2);
}

TEST_F(TableLayoutTest, CellBoundsAreReported)
{
    TPavexTable& table = Table("<table><col width=10><col width=20><tr><td><td></table>");
    std::vector<std::string> reported;
    table.OnSetCellBounds = [&](TPavexTable&, Pavex::TPavexTableCell& cell, std::int32_t l, std::int32_t t,
                                std::int32_t w, std::int32_t h) {
        reported.push_back(std::to_string(cell.Column) + ":" + std::to_string(l) + "," + std::to_string(t) + "," +
                           std::to_string(w) + "," + std::to_string(h));
    };
    table.SetBounds(5, 5, 100, 30);
    EXPECT_EQ(reported, (std::vector<std::string>{"0:5,5,10,10", "1:15,5,20,10"}));
}

TEST_F(TableLayoutTest, HitTests)
{
    // Two columns of 20 and two rows of 10, 4 pixels of spacing; the first
    // row's second cell spans both rows.
    TPavexTable& table = Table("<table cellspacing=4><col width=20><col width=20><tr height=10><td>A<td rowspan=2>B"
                               "<tr height=10><td>C</table>");
    table.SetBounds(0, 0, 44, 24);
    TPavexTableHitInfo hit;
    auto test = [&](std::int32_t x, std::int32_t y) {
        hit = TPavexTableHitInfo();
        hit.X = x;
        hit.Y = y;
        return table.HitTest(hit);
    };
    EXPECT_EQ(test(5, 5), 2);
    EXPECT_EQ(hit.Cell->Content(), "A");
    EXPECT_EQ(test(30, 20), 2);
    EXPECT_EQ(hit.Cell->Content(), "B");
    // The column gap in the first row.
    EXPECT_EQ(test(21, 5), 1);
    EXPECT_EQ(hit.SeparatorKind, 1);
    EXPECT_EQ(hit.Column, table.Columns()->Items(0));
    // The row gap under A.
    EXPECT_EQ(test(5, 11), 1);
    EXPECT_EQ(hit.SeparatorKind, 2);
    EXPECT_EQ(hit.Row, table.Rows()->Items(0));
    // Where the gaps cross, B crosses the row gap to the right: a column gap.
    EXPECT_EQ(test(21, 11), 1);
    EXPECT_EQ(hit.SeparatorKind, 1);
    // Past the last column or row: nothing.
    EXPECT_EQ(test(50, 5), 0);
    EXPECT_EQ(test(5, 30), 0);
    EXPECT_EQ(test(-1, 5), 0);
}

TEST_F(TableLayoutTest, GapsCrossWhereNoCellCrosses)
{
    TPavexTable& table = Table("<table cellspacing=4><col width=20><col width=20><tr height=10><td><td>"
                               "<tr height=10><td><td></table>");
    table.SetBounds(0, 0, 44, 24);
    TPavexTableHitInfo hit;
    hit.X = 21;
    hit.Y = 11;
    EXPECT_EQ(table.HitTest(hit), 1);
    EXPECT_EQ(hit.SeparatorKind, 3);
    EXPECT_NE(hit.Column, nullptr);
    EXPECT_NE(hit.Row, nullptr);
    // A point in the spacing after the last row: nothing.
    hit = TPavexTableHitInfo();
    hit.X = 5;
    hit.Y = 25;
    EXPECT_EQ(table.HitTest(hit), 0);
}

} // namespace
