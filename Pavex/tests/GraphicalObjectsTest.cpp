// Ranges, style runs and graphical objects.

#include "PavexTestSupport.h"

#include <Pavex/PavexCanvasStates.h>
#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexGraphicalObjects.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Pavex::TCanvasState;
using Pavex::TCanvasStates;

class GraphicalObjectsTest : public PavexTesting::ThrowingContracts {};

TEST_F(GraphicalObjectsTest, SplittingATextObject)
{
    const std::string text = "0123456789";
    Pavex::TGraphicalObjectList list;
    list.Add(new Pavex::TTextGraphicalObject(1, Pavex::gokWord, 10, text.data()));
    Pavex::TFakeCanvas canvas(5, 10);
    list.Items(0)->Measure(canvas, nullptr);
    EXPECT_EQ(list.Items(0)->Width, 50);
    auto* second = static_cast<Pavex::TTextGraphicalObject*>(list.Split(0, 4));
    auto* first = static_cast<Pavex::TTextGraphicalObject*>(list.Items(0));
    EXPECT_EQ(first->Length(), 4);
    EXPECT_EQ(first->View(), "0123");
    EXPECT_EQ(second->Start(), 5);
    EXPECT_EQ(second->Length(), 6);
    EXPECT_EQ(second->View(), "456789");
    EXPECT_EQ(second->Text, text.data() + 4);
    EXPECT_EQ(first->Width, -1);
    EXPECT_EQ(second->Width, -1);
    EXPECT_EQ(second->ClassType(), Pavex::TTextGraphicalObject::StaticClass());
    std::int32_t width = 0;
    EXPECT_EQ(second->FitCount(canvas, nullptr, width, 17), 3);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(second->FitCount(canvas, nullptr, width, 4), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(second->CharOffset(canvas, nullptr, 1), 10);
}

TEST_F(GraphicalObjectsTest, FindingRanges)
{
    Pavex::TRangeList list;
    list.Add(new Pavex::TRangeObject(1, 3));
    list.Add(new Pavex::TRangeObject(4, 0));
    list.Add(new Pavex::TRangeObject(4, 2));
    std::int32_t index = -1;
    EXPECT_TRUE(list.Find(2, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.Find(5, index));
    EXPECT_EQ(index, 2);
    // Past the last range: false, the index the count.
    EXPECT_FALSE(list.Find(9, index));
    EXPECT_EQ(index, list.Count());
    EXPECT_EQ(list.FindObject(9), nullptr);
    // Inserting inside a range splits it and moves the later ones.
    bool split = false;
    const std::int32_t at = list.InsertObject(new Pavex::TRangeObject(2, 1), split);
    EXPECT_TRUE(split);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(list.Items(0)->Length(), 1);
    EXPECT_EQ(list.Items(2)->Start(), 3);
    EXPECT_EQ(list.Items(2)->Length(), 2);
    EXPECT_EQ(list.Items(4)->Start(), 5);
    list.ResizeItem(0, 2);
    EXPECT_EQ(list.Items(1)->Start(), 4);
    EXPECT_EQ(list.Items(4)->Start(), 7);
}

TEST_F(GraphicalObjectsTest, ProgressClampsItsPosition)
{
    Pavex::TFakeCanvas canvas;
    canvas.Brush().BrushColor = Pavex::clBlue;
    Pavex::TProgressGraphicalObject progress;
    progress.Measure(canvas, nullptr);
    EXPECT_EQ(progress.Height, 11);
    progress.Width = 54;
    progress.Position = 150;
    progress.Paint(canvas, nullptr, 0, 0);
    EXPECT_EQ(progress.Position, 100);
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"FrameRect 0,0,54,11 $FF0000", "FillRect 2,2,52,9 $FF0000"}));
    canvas.Calls.clear();
    progress.Position = -5;
    progress.Paint(canvas, nullptr, 0, 0);
    EXPECT_EQ(progress.Position, 0);
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"FrameRect 0,0,54,11 $FF0000"}));
    canvas.Calls.clear();
    progress.Position = 50;
    progress.DropShadow = true;
    progress.Paint(canvas, nullptr, 0, 0);
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"FrameRect 0,0,53,10 $FF0000", "Line 1,10-53,10 $000000",
                                                      "Line 53,10-53,1 $000000", "FillRect 2,2,26,8 $FF0000"}));
}

TEST_F(GraphicalObjectsTest, Separators)
{
    Pavex::TFakeCanvas canvas;
    Pavex::TSeparatorGraphicalObject blank;
    blank.Style = Pavex::TSeparatorGraphicalObjectStyle::ssBlank;
    blank.Measure(canvas, nullptr);
    EXPECT_EQ(blank.Height, 3);
    EXPECT_EQ(blank.HSizing, Pavex::hsRestOfLine);
    blank.Width = 40;
    blank.Paint(canvas, nullptr, 0, 0);
    EXPECT_TRUE(canvas.Calls.empty());
    Pavex::TSeparatorGraphicalObject line;
    line.Measure(canvas, nullptr);
    EXPECT_EQ(line.Height, 5);
    line.Width = 40;
    line.Paint(canvas, nullptr, 10, 20);
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"Line 10,22-50,22 $000000"}));
    line.SetOrientation(Pavex::TSeparatorGraphicalObjectOrientation::soVertical);
    EXPECT_EQ(line.VPlacement, Pavex::vpStretch);
    EXPECT_EQ(line.HSizing, Pavex::hsOwn);
    line.Measure(canvas, nullptr);
    EXPECT_EQ(line.Width, 5);
}

TEST_F(GraphicalObjectsTest, GlyphsAndCheckMarks)
{
    Pavex::TFakeCanvas canvas;
    Pavex::TGroupGlyph glyph;
    glyph.Measure(canvas, nullptr);
    EXPECT_EQ(glyph.Width, 9);
    EXPECT_EQ(glyph.Height, 9);
    glyph.Expanded = 1;
    glyph.Paint(canvas, nullptr, 3, 4);
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"Draw 3,4 9x9"}));
    Pavex::TCheckmarkObject check;
    check.Measure(canvas, nullptr);
    EXPECT_EQ(check.Width, 13);
    canvas.Themes = true;
    canvas.Calls.clear();
    glyph.Measure(canvas, nullptr);
    EXPECT_EQ(glyph.Width, 13);
    glyph.Paint(canvas, nullptr, 0, 0);
    check.Checked = 1;
    check.Paint(canvas, nullptr, 0, 0);
    EXPECT_EQ(canvas.Calls.size(), 2u);
    EXPECT_EQ(canvas.Calls[0].substr(0, 6), "Themed");
    // A glyph with a picture of its own uses it, themes or not.
    Pavex::TBitmap strip(8, 4, Pavex::clGreen);
    Pavex::RegisterImageResource("TESTGLYPH", strip);
    Pavex::ReleaseGlyphImages();
    Pavex::TGroupGlyph own;
    own.ResName = "TESTGLYPH";
    EXPECT_EQ(own.GlyphImages().Width(), 4);
    canvas.Calls.clear();
    own.Paint(canvas, nullptr, 0, 0);
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"Draw 0,0 4x4"}));
    Pavex::ReleaseGlyphImages();
}

TEST_F(GraphicalObjectsTest, AddingAndReplacingFontStyles)
{
    TCanvasState italic;
    italic.StateFont.Style = Pavex::FontStyleBit(Pavex::fsItalic);
    TCanvasState bold;
    bold.StateFont.Style = Pavex::FontStyleBit(Pavex::fsBold);
    TCanvasState added;
    added.Assign(italic);
    Pavex::ApplyMasked(added, bold, Pavex::CanvasStateBit(Pavex::cseFontStyleAdd));
    EXPECT_EQ(added.StateFont.Style, Pavex::FontStyleBit(Pavex::fsBold) | Pavex::FontStyleBit(Pavex::fsItalic));
    TCanvasState replaced;
    replaced.Assign(italic);
    Pavex::ApplyMasked(replaced, bold, Pavex::CanvasStateBit(Pavex::cseFontStyle));
    EXPECT_EQ(replaced.StateFont.Style, Pavex::FontStyleBit(Pavex::fsBold));
    // The whole font when every font bit is set; brushes start clear.
    TCanvasState other;
    other.StateFont.Name = "Courier";
    other.StateBrush.BrushColor = Pavex::clRed;
    TCanvasState target;
    EXPECT_EQ(target.StateBrush.Style, Pavex::TBrushStyle::bsClear);
    Pavex::ApplyMasked(target, other, Pavex::ALL_FONT_ELEMENTS | Pavex::CanvasStateBit(Pavex::cseBrushColor));
    EXPECT_EQ(target.StateFont.Name, "Courier");
    EXPECT_EQ(target.StateBrush.BrushColor, Pavex::clRed);
    // A clear brush given a colour turns solid, as the platform's brushes do.
    EXPECT_EQ(target.StateBrush.Style, Pavex::TBrushStyle::bsSolid);
}

TEST_F(GraphicalObjectsTest, AStateInTheMiddleSplitsInThreeAndMergesBack)
{
    TCanvasStates states(20);
    const TCanvasState original = *states.Items(0);
    TCanvasState bold;
    bold.StateFont.Style = Pavex::FontStyleBit(Pavex::fsBold);
    states.ApplyRange(5, 6, Pavex::CanvasStateBit(Pavex::cseFontStyle), bold);
    ASSERT_EQ(states.Count(), 3);
    EXPECT_EQ(states.Items(0)->Start(), 1);
    EXPECT_EQ(states.Items(0)->Length(), 4);
    EXPECT_EQ(states.Items(1)->Start(), 5);
    EXPECT_EQ(states.Items(1)->Length(), 6);
    EXPECT_EQ(states.Items(1)->StateFont.Style, Pavex::FontStyleBit(Pavex::fsBold));
    EXPECT_EQ(states.Items(2)->Start(), 11);
    EXPECT_EQ(states.Items(2)->Length(), 10);
    states.ApplyRange(5, 6, Pavex::CanvasStateBit(Pavex::cseFontStyle), original);
    ASSERT_EQ(states.Count(), 1);
    EXPECT_EQ(states.Items(0)->Length(), 20);
    // Over the end of a run and into the next.
    states.ApplyRange(15, 6, Pavex::CanvasStateBit(Pavex::cseFontStyle), bold);
    states.ApplyRange(10, 8, Pavex::CanvasStateBit(Pavex::cseFontStyleAdd), bold);
    ASSERT_EQ(states.Count(), 2);
    EXPECT_EQ(states.Items(1)->Start(), 10);
    EXPECT_EQ(states.Items(1)->Length(), 11);
}

} // namespace
