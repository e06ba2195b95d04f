// Gradients, icons fitted to rectangles and the parent background, on the
// fake canvas.

#include "PavexTestSupport.h"

#include <Pavex/PavexDrawTools.h>
#include <Pavex/PavexFakeCanvas.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Pavex::TFakeCanvas;

// The bands of a horizontal gradient as (left, right, colour) from the calls.
struct Band {
    int left;
    int right;
    std::string color;
};

// Keeps only calls where all five fields parse, so other drawing calls drop out. Top and bottom
// are read to reach the colour and then discarded.
std::vector<Band> Bands(const TFakeCanvas& canvas)
{
    std::vector<Band> bands;
    for (const std::string& call : canvas.Calls) {
        int l = 0, t = 0, r = 0, b = 0;
        char color[16] = {};
        // The width of 15 leaves room for the terminating zero in the 16 byte buffer.
        if (std::sscanf(call.c_str(), "FillRect %d,%d,%d,%d %15s", &l, &t, &r, &b, color) == 5)
            bands.push_back(Band{l, r, color});
    }
    return bands;
}

class DrawToolsTest : public PavexTesting::ThrowingContracts {};

// Even with nothing to blend, the fill is split into a start half and an end half: 0 to 50 and 50
// to 100. Colours print as blue, green, red, so red reads $0000FF.
TEST_F(DrawToolsTest, EqualColoursFillTwoBands)
{
    TFakeCanvas canvas;
    Pavex::GradientFill(canvas, Pavex::Bounds(0, 0, 100, 10), Pavex::clRed, 0, Pavex::clRed);
    const std::vector<Band> bands = Bands(canvas);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].left, 0);
    EXPECT_EQ(bands[0].right, 50);
    EXPECT_EQ(bands[1].right, 100);
    EXPECT_EQ(bands[0].color, "$0000FF");
    EXPECT_EQ(bands[1].color, "$0000FF");
}

// 300 pixels do not divide evenly into 255 bands, so 45 bands are 2 pixels wide and 210 are 1
// pixel wide (90 + 210 = 300). Each band must start where the last one ended; a gap or an overlap
// would show up in the position check.
TEST_F(DrawToolsTest, BlackToWhiteOver300PixelsUses255Bands)
{
    TFakeCanvas canvas;
    Pavex::GradientFill(canvas, Pavex::Bounds(0, 0, 300, 10), Pavex::clBlack, 0, Pavex::clWhite);
    const std::vector<Band> bands = Bands(canvas);
    ASSERT_EQ(bands.size(), 255u);
    std::set<int> widths;
    int position = 0;
    for (const Band& band : bands) {
        EXPECT_EQ(band.left, position);
        widths.insert(band.right - band.left);
        position = band.right;
    }
    EXPECT_EQ(position, 300);
    EXPECT_EQ(widths, (std::set<int>{1, 2}));
    EXPECT_EQ(bands.front().color, "$000000");
    EXPECT_EQ(bands.back().color, "$FFFFFF");
}

// With one pixel there is no room for an end band, so the start colour takes it all.
TEST_F(DrawToolsTest, OnePixelIsOneBandOfTheStartColour)
{
    TFakeCanvas canvas;
    Pavex::GradientFill(canvas, Pavex::Bounds(0, 0, 1, 10), Pavex::clBlack, 0, Pavex::clWhite);
    ASSERT_EQ(canvas.Calls, (std::vector<std::string>{"FillRect 0,0,1,10 $000000"}));
    // Top to bottom.
    TFakeCanvas vertical;
    // Direction 1 splits the height in place of the width: 4 pixels give two bands of 2. Other
    // values than 0 and 1 are refused, as the check below expects for 2.
    Pavex::GradientFill(vertical, Pavex::Bounds(0, 0, 10, 4), Pavex::clBlack, 1, Pavex::clBlack);
    EXPECT_EQ(vertical.Calls, (std::vector<std::string>{"FillRect 0,0,10,2 $000000", "FillRect 0,2,10,4 $000000"}));
    PAVEX_EXPECT_THROW_TEXT(Pavex::GradientFill(canvas, Pavex::Bounds(0, 0, 10, 10), Pavex::clBlack, 2, Pavex::clWhite),
                            Pavex::EPavexAssertionFailed, "Unknown gradient direction");
}

// Columns 0 to 7 are transparent and 8 to 15 red, so one pixel from each half tells whether
// transparency was honoured and at which scale.
Pavex::TBitmap Icon16()
{
    // Red with a transparent (fuchsia) left half.
    Pavex::TBitmap icon(16, 16, Pavex::clRed);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            icon.SetPixel(x, y, Pavex::clFuchsia);
    icon.TransparentColor = Pavex::clFuchsia;
    return icon;
}

// Drawn at 4,4, the icon's first red column lands on x 4 + 8 = 12, while x 4 is transparent and
// keeps the blue.
TEST_F(DrawToolsTest, AnIconOfTheRectanglesSizeIsDrawnUnscaled)
{
    TFakeCanvas canvas(6, 13, 64, 64, Pavex::clBlue);
    Pavex::DrawIconInRect(canvas, Pavex::Bounds(4, 4, 16, 16), Icon16());
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"Draw 4,4 16x16"}));
    EXPECT_EQ(canvas.Pixel(4, 4), Pavex::clBlue);
    EXPECT_EQ(canvas.Pixel(12, 4), Pavex::clRed);
}

TEST_F(DrawToolsTest, ASmallIconIsStretchedOverTheFormerBackground)
{
    TFakeCanvas canvas(6, 13, 64, 64, Pavex::clBlue);
    // Scaling by two moves the edge between the halves from column 8 to x 16, so x 15 and 16 lie
    // on either side of it. x 32 is the first pixel outside the rectangle and must stay untouched.
    Pavex::DrawIconInRect(canvas, Pavex::Bounds(0, 0, 32, 32), Icon16());
    // The left half shows the old background, the right half the icon twice as large.
    EXPECT_EQ(canvas.Pixel(15, 20), Pavex::clBlue);
    EXPECT_EQ(canvas.Pixel(16, 20), Pavex::clRed);
    EXPECT_EQ(canvas.Pixel(31, 31), Pavex::clRed);
    EXPECT_EQ(canvas.Pixel(32, 20), Pavex::clBlue);
    // The final copy covers the whole target, transparent half included, yet the left half has to
    // come out blue.
    EXPECT_EQ(canvas.Calls.back(), "CopyRect 0,0,32,32 <- bitmap 0,0,16,16");
}

class Parent : public Pavex::IBackgroundParent {
public:
    // Paints in the parent's own coordinates and knows nothing of the control; any shift has to
    // come from the canvas.
    void PaintBackground(Pavex::Canvas& canvas) override
    {
        canvas.Brush().BrushColor = Pavex::clGreen;
        canvas.FillRect(Pavex::Bounds(0, 0, 200, 200));
    }
};

class Control : public Pavex::IPavexControl {
public:
    Pavex::TRect BoundsRect() const override { return Pavex::Bounds(30, 40, 10, 10); }
    Pavex::IBackgroundParent* BackgroundParent() const override { return parent; }
    // Not owned, and null for a control without a parent.
    Pavex::IBackgroundParent* parent = nullptr;
};

// The control sits at 30,40 in its parent, so the canvas origin moves by that much and the
// parent's 0,0 to 200,200 arrives as -30,-40 to 170,160. The part behind the control then falls on
// the control's own 0,0.
TEST_F(DrawToolsTest, TheParentPaintsBehindTheControl)
{
    Parent parent;
    Control control;
    control.parent = &parent;
    TFakeCanvas canvas;
    Pavex::DrawParentBackground(&control, canvas);
    // The parent's rectangle, moved by the control's position.
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"FillRect -30,-40,170,160 $008000"}));
    // The origin must be back at zero, or whatever the control draws next would be shifted too.
    EXPECT_EQ(canvas.WindowOrigin(), (Pavex::TPoint{0, 0}));
    // Without a parent nothing is painted.
    Control orphan;
    TFakeCanvas empty;
    Pavex::DrawParentBackground(&orphan, empty);
    EXPECT_TRUE(empty.Calls.empty());
    // A missing parent is a normal case and does nothing, while a missing control breaks the
    // precondition and throws.
    PAVEX_EXPECT_THROW_TEXT(Pavex::DrawParentBackground(nullptr, empty), Pavex::EPavexAssertionFailed,
                            "Assigned(AControl)");
}

} // namespace
