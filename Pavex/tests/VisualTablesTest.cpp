// The table-definition language, the table model and its cell grid.

#include "PavexTestSupport.h"

#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexVisualTables.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Pavex::TPavexTable;
using Pavex::TPavexTableSizeType;

// Checks the path from a definition text to columns, rows, cells and content objects, and from
// there to the grid that maps a row and column to a cell. Most tests set a definition on a fresh
// table and read the resulting model, including the results of malformed or oversized input. The
// last two carry a table over by streaming and by assignment. This definition, which several of
// them share, mixes fixed and proportional widths, an attribute with a blank in quotes and a cell
// attribute.
const char* const CONSOLE_ROW = "<table border=1><col width=20><col width=120><col width=*><col width=70>"
                                "<tr><td><icon><td><property name=datetime datetimeformat=\"ddddd t\">"
                                "<td><comment><td bgcolor=clHighlight><progress></table>";

class VisualTablesTest : public PavexTesting::ThrowingContracts {
protected:
    // Joins the columns' widths into one text for a single comparison. The type's name loses its
    // two-letter prefix, so stFixed with a width of 20 reads "Fixed:20".
    static std::string Widths(const TPavexTable& table)
    {
        std::string text;
        for (std::int32_t i = 0; i < table.Columns()->Count(); ++i) {
            const auto* attributes = table.Columns()->Items(i)->Attributes();
            if (!text.empty())
                text += ' ';
            text += std::string(Pavex::SIZE_TYPE_INFO.NameOf(static_cast<int>(attributes->WidthType())))
                        .substr(2) + ":" + std::to_string(attributes->Width());
        }
        return text;
    }
};

TEST_F(VisualTablesTest, EmptyAndDefaultDefinitions)
{
    TPavexTable table;
    EXPECT_EQ(table.TableDefinition(), "<table><col><tr><td></table>");
    ASSERT_EQ(table.Columns()->Count(), 1);
    ASSERT_EQ(table.Rows()->Count(), 1);
    ASSERT_EQ(table.Rows()->Items(0)->Cells()->Count(), 1);
    // The grid holds pointers to the row's own cells, not copies.
    EXPECT_EQ(table.CellGrid(0, 0), table.Rows()->Items(0)->Cells()->Items(0));
    EXPECT_EQ(Widths(table), "Auto:0");
    table.SetTableDefinition("");
    EXPECT_EQ(table.Columns()->Count(), 0);
    EXPECT_EQ(table.Rows()->Count(), 0);
    EXPECT_EQ(table.GridRowCount(), 0);
    // A position outside the grid answers null, so callers must check before using the cell.
    EXPECT_EQ(table.CellGrid(0, 0), nullptr);
}

TEST_F(VisualTablesTest, SettingTheSameDefinitionDoesNothing)
{
    TPavexTable table;
    table.SetTableDefinition(CONSOLE_ROW);
    const std::int32_t layouts = table.LayoutCount();
    auto* cell = table.CellGrid(0, 0);
    table.SetTableDefinition(CONSOLE_ROW);
    // Neither a new layout nor a new cell object appears, so cell pointers held by a caller stay
    // valid when the same text is set again.
    EXPECT_EQ(table.LayoutCount(), layouts);
    EXPECT_EQ(table.CellGrid(0, 0), cell);
}

TEST_F(VisualTablesTest, TheConsoleRowDefinition)
{
    TPavexTable table;
    table.SetTableDefinition(CONSOLE_ROW);
    EXPECT_EQ(table.Border(), 1);
    // A bare star counts as a proportional share of 1.
    EXPECT_EQ(Widths(table), "Fixed:20 Fixed:120 Proportional:1 Fixed:70");
    EXPECT_EQ(table.Columns()->ProportionalCount, 1);
    auto* cells = table.Rows()->Items(0)->Cells();
    ASSERT_EQ(cells->Count(), 4);
    EXPECT_EQ(cells->Items(0)->ContentObjects()->Items(0)->Tag(), "icon");
    auto* property = cells->Items(1)->ContentObjects()->Items(0);
    EXPECT_EQ(property->Tag(), "property");
    // The quotes are gone, the blank inside them is kept, and datetimeformat comes before name
    // although the definition has them the other way round.
    EXPECT_EQ(property->Attributes()->Text(), "datetimeformat=ddddd t\r\nname=datetime\r\n");
    EXPECT_EQ(cells->Items(2)->ContentObjects()->Items(0)->Tag(), "comment");
    EXPECT_EQ(cells->Items(3)->AttributeStrings()->Text(), "bgcolor=clHighlight\r\n");
    EXPECT_EQ(cells->Items(3)->ContentObjects()->Items(0)->Tag(), "progress");
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(table.CellGrid(0, c), cells->Items(c));
}

TEST_F(VisualTablesTest, ColumnsAreAddedPerCellAndSpansAreCut)
{
    TPavexTable table;
    table.SetTableDefinition("<table><tr><td>a<td>b<td>c</table>");
    // Without any col tag the cells themselves create the columns, one each.
    EXPECT_EQ(table.Columns()->Count(), 3);
    table.SetTableDefinition("<table><col><tr><td colspan=3></table>");
    ASSERT_EQ(table.Columns()->Count(), 1);
    // The cell still reports the 3 that was written; only the grid is cut to the single column,
    // since a span adds none.
    EXPECT_EQ(table.CellGrid(0, 0)->ColSpan(), 3);
    EXPECT_EQ(table.CellGrid(0, 1), nullptr);
}

TEST_F(VisualTablesTest, ARowspanPushesTheNextRowsCellsRight)
{
    TPavexTable table;
    // A also fills the first place of the second row, so C and D move to columns 1 and 2 and the
    // table needs three columns for two cells per row.
    table.SetTableDefinition("<table><tr><td rowspan=2>A<td>B<tr><td>C<td>D</table>");
    ASSERT_EQ(table.Columns()->Count(), 3);
    auto* a = table.CellGrid(0, 0);
    EXPECT_EQ(a->Content(), "A");
    EXPECT_EQ(table.CellGrid(1, 0), a);
    EXPECT_EQ(table.CellGrid(1, 1)->Content(), "C");
    EXPECT_EQ(table.CellGrid(1, 2)->Content(), "D");
    // Column is the place in the grid, not in the row: D is the second cell of its row but stands
    // in column 2.
    EXPECT_EQ(table.CellGrid(1, 2)->Column, 2);
    // The first row has nothing in the third column, so the grid keeps a null there.
    EXPECT_EQ(table.CellGrid(0, 2), nullptr);
}

TEST_F(VisualTablesTest, EveryWidthForm)
{
    struct Case {
        const char* width;
        TPavexTableSizeType type;
        std::int32_t size;
    };
    // The edge cases are a share of 0, which falls back to automatic, a percentage above 100,
    // which is cut to 100, and "80p", whose unknown unit makes the type automatic while the number
    // 80 stays.
    const Case cases[] = {
        {"*", TPavexTableSizeType::stProportional, 1},
        {"3*", TPavexTableSizeType::stProportional, 3},
        {"0*", TPavexTableSizeType::stAuto, 0},
        {"150%", TPavexTableSizeType::stPercentage, 100},
        {"40%", TPavexTableSizeType::stPercentage, 40},
        {"%", TPavexTableSizeType::stAuto, 0},
        {"80", TPavexTableSizeType::stFixed, 80},
        {"80p", TPavexTableSizeType::stAuto, 80},
        {"80px", TPavexTableSizeType::stFixed, 80},
        {"abc", TPavexTableSizeType::stAuto, 0},
    };
    for (const Case& c : cases) {
        // A new table for each form keeps the result of one case from reaching the next.
        TPavexTable table;
        table.SetTableDefinition(std::string("<table><col width=") + c.width + "><tr><td></table>");
        const auto* attributes = table.Columns()->Items(0)->Attributes();
        EXPECT_EQ(attributes->WidthType(), c.type) << c.width;
        EXPECT_EQ(attributes->Width(), c.size) << c.width;
    }
    // An unreadable value never leaves an earlier type in place.
    TPavexTableSizeType type = TPavexTableSizeType::stFixed;
    // Both variables start with values that parsing "xy" can't produce, so it shows that the type
    // is reset and the size is left alone.
    std::int32_t size = 7;
    Pavex::ParseTableSize("xy", type, size);
    EXPECT_EQ(type, TPavexTableSizeType::stAuto);
    EXPECT_EQ(size, 7);
}

TEST_F(VisualTablesTest, OverflowingDigitsRaiseAndLeaveAnEmptyGrid)
{
    TPavexTable table;
    // The digits exceed the 32-bit limit of 2147483647, which raises, whereas letters in a width
    // only give the automatic type.
    EXPECT_THROW(table.SetTableDefinition("<table><col width=20><tr><td width=99999999999></table>"),
                 Pavex::EConvertError);
    // The column and row read before the error stay in the model, but the grid is empty, so code
    // that catches the error must not expect cells there.
    EXPECT_EQ(table.Columns()->Count(), 1);
    EXPECT_EQ(table.Rows()->Count(), 1);
    EXPECT_EQ(table.GridRowCount(), 0);
}

TEST_F(VisualTablesTest, NowrapAndMaxlines)
{
    TPavexTable table;
    table.SetTableDefinition("<table><tr><td nowrap>a<td nowrap maxlines=3>b<td maxlines=x>c<td ellipsis=Middle>d"
                             "</table>");
    auto* cells = table.Rows()->Items(0)->Cells();
    // nowrap alone means one line; an explicit maxlines overrides it in the next cell, and an
    // unreadable one counts as 0.
    EXPECT_EQ(cells->Items(0)->MaxLines(), 1);
    EXPECT_EQ(cells->Items(1)->MaxLines(), 3);
    EXPECT_EQ(cells->Items(2)->MaxLines(), 0);
    EXPECT_EQ(cells->Items(3)->MaxLines(), 0);
    EXPECT_EQ(cells->Items(3)->EllipsisPos(), Pavex::TEllipsisPos::epMiddle);
}

TEST_F(VisualTablesTest, ContentObjectsAndTheLostTrailingText)
{
    TPavexTable table;
    // Text is taken up to the next "<", so it is kept only when another tag follows. This
    // definition ends in plain text to show the difference.
    table.SetTableDefinition("<table><tr><td>before <b>bold</b>after");
    auto* cell = table.CellGrid(0, 0);
    EXPECT_EQ(cell->Content(), "before ");
    auto* objects = cell->ContentObjects();
    ASSERT_EQ(objects->Count(), 2);
    EXPECT_EQ(objects->Items(0)->Tag(), "b");
    EXPECT_EQ(objects->Items(0)->Content(), "bold");
    // A closing tag the table doesn't know becomes a content object of its own, with the slash as
    // part of its tag.
    EXPECT_EQ(objects->Items(1)->Tag(), "/b");
    EXPECT_EQ(objects->Items(1)->Content(), "");  // "after" is followed by no "<"
    // Tag names match without case; content tags keep theirs.
    table.SetTableDefinition("<TABLE><TR><TD><Icon>x</TABLE>");
    EXPECT_EQ(table.CellGrid(0, 0)->ContentObjects()->Items(0)->Tag(), "Icon");
    EXPECT_EQ(table.CellGrid(0, 0)->ContentObjects()->Items(0)->Content(), "x");
}

TEST_F(VisualTablesTest, BlanksAroundEqualsGiveThreeLinesAndSetNothing)
{
    TPavexTable table;
    table.SetTableDefinition("<table><col width = 20><tr><td></table>");
    auto* column = table.Columns()->Items(0);
    // The blanks split the attribute into "width", "=" and "20", and none of these sets a width.
    EXPECT_EQ(column->AttributeStrings()->Count(), 3);
    EXPECT_EQ(column->Attributes()->WidthType(), TPavexTableSizeType::stAuto);
}

TEST_F(VisualTablesTest, TdBeforeTrEndsTheParse)
{
    TPavexTable table;
    // A cell needs an open row. The td that comes first ends the parse, so the valid row after it
    // is never read, while the two columns stay.
    table.SetTableDefinition("<table><col><col><td>x<tr><td></table>");
    EXPECT_EQ(table.Columns()->Count(), 2);
    EXPECT_EQ(table.Rows()->Count(), 0);
}

TEST_F(VisualTablesTest, AttributesAlignmentsAndConstraints)
{
    TPavexTable table;
    table.SetTableDefinition("<table cellspacing=x gridcolor=clRed>"
                             "<col align=center minwidth=50 maxwidth=30><col noresize>"
                             "<tr valign=top><td>a<td align=justify>b</table>");
    // An unreadable cell spacing counts as 0 and raises nothing.
    EXPECT_EQ(table.CellSpacing(), 0);
    // An attribute can be read by name as text, in the spelling it was given.
    EXPECT_EQ(table.AttributeStrings()->Value("gridcolor"), "clRed");
    auto* column = table.Columns()->Items(0);
    // A maximum below the minimum lowers the minimum.
    EXPECT_EQ(column->Attributes()->Constraints().MinWidth, 30);
    EXPECT_EQ(column->Attributes()->Constraints().MaxWidth, 30);
    EXPECT_TRUE(table.Columns()->Items(1)->NoResize());
    auto* a = table.CellGrid(0, 0);
    auto* b = table.CellGrid(0, 1);
    // Horizontally the column first, vertically the row first.
    EXPECT_EQ(a->Attributes()->Align(), Pavex::TPavexTableHorizontalAlign::haCenter);
    // The cell's own align overrides the center it would take from the column.
    EXPECT_EQ(b->Attributes()->Align(), Pavex::TPavexTableHorizontalAlign::haJustify);
    EXPECT_EQ(a->Attributes()->VAlign(), Pavex::TPavexTableVerticalAlign::vaTop);
    // The cell takes the column's alignment but not its width limits: 100 passes unchanged here,
    // while the column itself cuts it to 30.
    EXPECT_EQ(a->Attributes()->Constrain(0, 100), 100);
    EXPECT_EQ(column->Attributes()->Constrain(0, 100), 30);
    // With both limits at 30, a value below the minimum is raised to it, even a negative one.
    EXPECT_EQ(column->Attributes()->Constrain(0, -5), 30);
    // Items copy the table's attributes when they are added.
    table.SetTableDefinition("<table align=right valign=bottom><col align=center><tr valign=top><td></table>");
    // The cell ends up with the table's right and bottom; the column's center and the row's top
    // don't replace an attribute set on the table.
    EXPECT_EQ(table.CellGrid(0, 0)->Attributes()->Align(), Pavex::TPavexTableHorizontalAlign::haRight);
    EXPECT_EQ(table.CellGrid(0, 0)->Attributes()->VAlign(), Pavex::TPavexTableVerticalAlign::vaBottom);
}

TEST_F(VisualTablesTest, AHugeColspanAboveEndsTheRebuildQuickly)
{
    // A cell above spans every column added for the row below; spans are cut
    // at the first pass's column count, so few passes settle the grid.
    std::string definition = "<table><tr><td colspan=2000000000 rowspan=2000000000>";
    definition += "<tr>";
    for (int i = 0; i < 50; ++i)
        definition += "<td>";
    definition += "</table>";
    TPavexTable table;
    table.SetTableDefinition(definition);
    EXPECT_LE(table.Columns()->Count(), TPavexTable::MAX_COLUMNS);
    // The first pass makes 50 columns for the second row. The cell above then covers those 50,
    // which pushes the row's own 50 cells to columns 50 to 99.
    EXPECT_EQ(table.Columns()->Count(), 100);
    // The huge rowspan reaches the second row, so its first place belongs to the cell above.
    EXPECT_EQ(table.CellGrid(1, 0), table.CellGrid(0, 0));
    EXPECT_EQ(table.CellGrid(1, 50)->Content(), "");
    // Past the column cap the rest of the definition is dropped.
    std::string wide = "<table><tr>";
    for (int i = 0; i < 1200; ++i)
        wide += "<td>";
    table.SetTableDefinition(wide + "</table>");
    // The 1200 cells exceed the limit; the surplus cells are dropped along with their columns, so
    // the row and the column list stay the same length.
    EXPECT_EQ(table.Columns()->Count(), TPavexTable::MAX_COLUMNS);
    EXPECT_EQ(table.Rows()->Items(0)->Cells()->Count(), TPavexTable::MAX_COLUMNS);
}

TEST_F(VisualTablesTest, AStreamedTableRebuildsItsGridWithoutParsing)
{
    TPavexTable source;
    source.SetTableDefinition(CONSOLE_ROW);
    // The sizes compared at the end depend on the bounds, so the copy gets the same rectangle
    // after loading.
    source.SetBounds(0, 0, 300, 20);
    Pavex::TMemoryStream stream;
    Pavex::SaveToStream(&source, stream);
    TPavexTable copy;
    // The copy starts with other columns and text, so loading must replace them and not add to
    // them.
    copy.SetTableDefinition("<table><col><col><tr><td>other</table>");
    Pavex::LoadFromStream(&copy, stream);
    EXPECT_EQ(copy.TableDefinition(), CONSOLE_ROW);
    ASSERT_EQ(copy.Columns()->Count(), 4);
    EXPECT_EQ(copy.Border(), 1);
    // This count is derived from the columns, so it must be right again after a load that doesn't
    // parse the definition.
    EXPECT_EQ(copy.Columns()->ProportionalCount, 1);
    auto* cells = copy.Rows()->Items(0)->Cells();
    ASSERT_EQ(cells->Count(), 4);
    EXPECT_EQ(cells->Items(1)->ContentObjects()->Items(0)->Attributes()->Value("datetimeformat"), "ddddd t");
    // The grid must point at the copy's own newly loaded cells.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(copy.CellGrid(0, c), cells->Items(c));
    copy.SetBounds(0, 0, 300, 20);
    for (int c = 0; c < 4; ++c) {
        // Equal sizes and origins show that the streamed widths lead to the same layout as the
        // parsed ones.
        EXPECT_EQ(copy.Columns()->Items(c)->Size, source.Columns()->Items(c)->Size);
        EXPECT_EQ(copy.Columns()->Items(c)->Origin, source.Columns()->Items(c)->Origin);
    }
}

TEST_F(VisualTablesTest, AssignTakesTheDefinition)
{
    TPavexTable source;
    source.SetTableDefinition(CONSOLE_ROW);
    TPavexTable target;
    target.Assign(&source);
    EXPECT_EQ(target.Columns()->Count(), 4);
    Pavex::TPavexTableElementAttributes attributes;
    // Only a source of a suitable class can be assigned; a plain attributes object raises a
    // conversion error.
    EXPECT_THROW(target.Assign(&attributes), Pavex::EConvertError);
}

} // namespace
