// The table builder: cell texts joined with their tags, the tags' objects,
// and the styles of table, cell and tag.

#include "PavexTestSupport.h"
#include "RendererTestSupport.h"

#include <Pavex/PavexGraphicalRendererTableBuilder.h>

#include <gtest/gtest.h>

namespace {

using PavexTesting::LineTexts;
using PavexTesting::Lines;

// A builder whose renderers measure on the fixed-metrics canvas.
class TestBuilder : public Pavex::TPavexTableBuilder {
public:
    using TPavexTableBuilder::TPavexTableBuilder;

protected:
    std::unique_ptr<Pavex::TGraphicalRenderer> CreateRenderer() override
    {
        return PavexTesting::MakeRenderer("");
    }
};

// The console's tags: an icon, a date property, a comment and a progress bar.
class ConsoleRowBuilder : public TestBuilder {
public:
    using TestBuilder::TestBuilder;
    Pavex::TImageList icons{16, 16};

protected:
    void GetTagText(Pavex::TBuilderCallbackObject& callback, std::string& text) override
    {
        TestBuilder::GetTagText(callback, text);
        const std::string tag = callback.Content->Tag();
        if (tag == "property")
            text = "12.05.2026 10:15";
        else if (tag == "comment")
            text = "Crawling started";
    }
    void GetTagObject(Pavex::TBuilderCallbackObject& callback) override
    {
        const std::string tag = callback.Content->Tag();
        if (tag == "icon") {
            auto* icon = AddTagObject<Pavex::TImageListGraphicalObject>(callback);
            icon->Images = &icons;
            icon->ImageIndex = 0;
        } else if (tag == "progress") {
            AddTagObject<Pavex::TProgressGraphicalObject>(callback)->Position = 40;
        }
    }
};

class TableBuilderTest : public PavexTesting::ThrowingContracts {
protected:
    Pavex::TGraphicalRenderer& Cell(Pavex::TPavexTableBuilder& builder, int row, int column)
    {
        Pavex::TGraphicalRenderer* renderer = builder.CellRenderer(m_Table.CellGrid(row, column));
        EXPECT_NE(renderer, nullptr);
        return *renderer;
    }
    Pavex::TPavexTable m_Table;
};

TEST_F(TableBuilderTest, BreakTagsMakeParagraphs)
{
    m_Table.SetTableDefinition("<table><tr><td>first<br>second<td><br>lead<td>a<BR>b</table>");
    TestBuilder builder(&m_Table);
    builder.Build();
    EXPECT_EQ(builder.Count(), 3);
    Pavex::TGraphicalRenderer& two = Cell(builder, 0, 0);
    EXPECT_EQ(two.Text(), "first\r\nsecond");
    EXPECT_EQ(two.ParagraphCount(), 2);
    two.SetBounds(Pavex::Bounds(0, 0, 200, 100));
    EXPECT_EQ(LineTexts(two), (Lines{"first", "second"}));
    // A leading break adds no empty line; a capitalised tag adds no break.
    EXPECT_EQ(Cell(builder, 0, 1).Text(), "lead");
    EXPECT_EQ(Cell(builder, 0, 2).Text(), "ab");
}

TEST_F(TableBuilderTest, CellTextsAreTrimmed)
{
    m_Table.SetTableDefinition("<table><tr><td>\t  padded text   </table>");
    TestBuilder builder(&m_Table);
    builder.Build();
    EXPECT_EQ(Cell(builder, 0, 0).Text(), "padded text");
}

TEST_F(TableBuilderTest, TableCellAndTagStyles)
{
    m_Table.SetTableDefinition("<table color=clRed face=Courier size=12><tr><td bgcolor=clHighlight>plain "
                               "<b style=[fsBold]>bold</b> rest<td color=notacolour style=[fsItalic]>x</table>");
    TestBuilder builder(&m_Table);
    builder.Build();
    Pavex::TGraphicalRenderer& first = Cell(builder, 0, 0);
    EXPECT_EQ(first.DefaultState().StateFont.FontColor, Pavex::clRed);
    EXPECT_EQ(first.DefaultState().StateFont.Name, "Courier");
    EXPECT_EQ(first.DefaultState().StateFont.Size(), 12);
    const Pavex::TCanvasStates& states = first.States();
    const Pavex::TCanvasState* plain = states.FindState(1);
    const Pavex::TCanvasState* bold = states.FindState(7);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(plain->StateBrush.BrushColor, Pavex::clHighlight);
    EXPECT_EQ(plain->StateBrush.Style, Pavex::TBrushStyle::bsSolid);
    EXPECT_EQ(plain->StateFont.FontColor, Pavex::clRed);
    EXPECT_EQ(plain->StateFont.Style, 0u);
    EXPECT_EQ(bold->StateFont.Style, Pavex::FontStyleBit(Pavex::fsBold));
    EXPECT_EQ(bold->StateBrush.BrushColor, Pavex::clHighlight);
    // The bold stretch ends with its tag: "</b>" starts the next stretch.
    const Pavex::TCanvasState* rest = states.FindState(12);
    EXPECT_EQ(rest->StateFont.Style, 0u);
    // A colour that does not convert is ignored; the rest of the style applies.
    Pavex::TGraphicalRenderer& second = Cell(builder, 0, 1);
    EXPECT_EQ(second.States().FindState(1)->StateFont.FontColor, Pavex::clRed);
    EXPECT_EQ(second.States().FindState(1)->StateFont.Style, Pavex::FontStyleBit(Pavex::fsItalic));
}

TEST_F(TableBuilderTest, ATagAtTheEndGetsTheEndMarkersPosition)
{
    m_Table.SetTableDefinition("<table><tr><td>text<progress></table>");
    ConsoleRowBuilder builder(&m_Table);
    std::int32_t position = 0;
    builder.OnGetTagObject = [&](Pavex::TPavexTableBuilder&, Pavex::TBuilderCallbackObject& callback) {
        position = callback.Position;
    };
    builder.Build();
    EXPECT_EQ(position, 5);
    Pavex::TGraphicalRenderer& renderer = Cell(builder, 0, 0);
    ASSERT_EQ(renderer.Objects().Count(), 3);
    EXPECT_NE(dynamic_cast<Pavex::TProgressGraphicalObject*>(renderer.Objects().Items(1)), nullptr);
}

TEST_F(TableBuilderTest, TheConsoleRowBuildsFourRenderers)
{
    m_Table.SetTableDefinition(
        "<table border=1><col width=20><col width=120><col width=*><col width=70><tr><td><icon>"
        "<td><property name=datetime datetimeformat=\"ddddd t\"><td><comment><td bgcolor=clHighlight><progress>"
        "</table>");
    ConsoleRowBuilder builder(&m_Table);
    std::vector<std::string> events;
    builder.OnCellReady = [&](Pavex::TPavexTableBuilder&, Pavex::TBuilderCallbackObject& callback) {
        events.push_back("ready " + std::to_string(callback.Cell->Column));
    };
    builder.Build();
    ASSERT_EQ(builder.Count(), 4);
    EXPECT_EQ(events, (std::vector<std::string>{"ready 0", "ready 1", "ready 2", "ready 3"}));
    Pavex::TGraphicalRenderer& icon = Cell(builder, 0, 0);
    ASSERT_EQ(icon.Objects().Count(), 2);
    EXPECT_NE(dynamic_cast<Pavex::TImageListGraphicalObject*>(icon.Objects().Items(0)), nullptr);
    EXPECT_EQ(Cell(builder, 0, 1).Text(), "12.05.2026 10:15");
    EXPECT_EQ(Cell(builder, 0, 2).Text(), "Crawling started");
    Pavex::TGraphicalRenderer& progress = Cell(builder, 0, 3);
    ASSERT_EQ(progress.Objects().Count(), 2);
    auto* bar = dynamic_cast<Pavex::TProgressGraphicalObject*>(progress.Objects().Items(0));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Position, 40);
    EXPECT_EQ(progress.States().FindState(1)->StateBrush.BrushColor, Pavex::clHighlight);
    // Laid out in their cells.
    icon.SetBounds(Pavex::Bounds(0, 0, 20, 20));
    EXPECT_EQ(LineTexts(icon), (Lines{"[]"}));
    progress.SetBounds(Pavex::Bounds(0, 0, 70, 20));
    EXPECT_EQ(LineTexts(progress), (Lines{"[]"}));
    EXPECT_EQ(bar->Width, 70);
    // A new table forgets the records.
    Pavex::TPavexTable other;
    builder.SetTable(&other);
    EXPECT_EQ(builder.Count(), 0);
}

TEST_F(TableBuilderTest, ACellThatDeclinesKeepsAnEmptyRenderer)
{
    m_Table.SetTableDefinition("<table><tr><td>kept<td>declined</table>");
    TestBuilder builder(&m_Table);
    builder.OnCellPrepare = [](Pavex::TPavexTableBuilder&, Pavex::TBuilderCallbackObject& callback, bool& go) {
        go = callback.Cell->Content() != "declined";
    };
    builder.Build();
    EXPECT_EQ(Cell(builder, 0, 0).Text(), "kept");
    EXPECT_EQ(Cell(builder, 0, 1).Text(), "");
    // Alignments and the line limit come from the cell.
    m_Table.SetTableDefinition("<table><tr><td align=right maxlines=2 valign=bottom>x</table>");
    TestBuilder aligned(&m_Table);
    aligned.Build();
    Pavex::TGraphicalRenderer& renderer = Cell(aligned, 0, 0);
    EXPECT_EQ(renderer.MaxLines(), 2);
    EXPECT_EQ(renderer.VerticalAlign, 2);
    EXPECT_EQ(renderer.Paragraphs(0)->Alignment(), Pavex::paRight);
}

} // namespace
