// The light bars' rules: alpha operations, the image list's effects and
// cache, button sizes and layout, and the buttons' states on a test clock.

#include "PavexTestSupport.h"

#include <Pavex/LightBarImages.h>
#include <Pavex/LightBars.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LightBarsTest {

using namespace Pavex;

TPixelBuffer OnePixel(std::uint8_t channel)
{
    TPixelBuffer pixel = TPixelBuffer::Make24(1, 1);
    pixel.Data = {channel, channel, channel};
    return pixel;
}

TEST(LightBarAlpha, Operations)
{
    const TPixelBuffer alpha128 = TPixelBuffer::Make8(1, 1, 128);
    TPixelBuffer pixel = OnePixel(100);
    RemoveBlendColor(pixel, RGB(200, 200, 200), alpha128);
    EXPECT_EQ(pixel.Data, (std::vector<std::uint8_t>{1, 1, 1}));
    BlendColor(pixel, RGB(200, 200, 200), alpha128);
    EXPECT_EQ(pixel.Data, (std::vector<std::uint8_t>{99, 99, 99}));
    TPixelBuffer clamped = OnePixel(200);
    RemoveBlendColor(clamped, RGB(50, 50, 50), TPixelBuffer::Make8(1, 1, 64));
    EXPECT_EQ(clamped.Data, (std::vector<std::uint8_t>{255, 255, 255}));

    // Alpha 0 and 255.
    struct Case {
        std::uint8_t alpha;
        std::vector<std::uint8_t> removed, blended, bitmaps;
    } cases[] = {
        {0, {0, 0, 0}, {30, 20, 10}, {77, 77, 77}},
        {255, {100, 100, 100}, {100, 100, 100}, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        const TPixelBuffer alpha = TPixelBuffer::Make8(1, 1, c.alpha);
        TPixelBuffer a = OnePixel(100);
        RemoveBlendColor(a, RGB(10, 20, 30), alpha);
        EXPECT_EQ(a.Data, c.removed) << int(c.alpha);
        TPixelBuffer b = OnePixel(100);
        BlendColor(b, RGB(10, 20, 30), alpha);
        EXPECT_EQ(b.Data, c.blended) << int(c.alpha);
        TPixelBuffer destination = OnePixel(77);
        BlendBitmaps(OnePixel(100), destination, alpha);
        EXPECT_EQ(destination.Data, c.bitmaps) << int(c.alpha);
    }
    TPixelBuffer d = OnePixel(0);
    BlendBitmaps(OnePixel(200), d, TPixelBuffer::Make8(1, 1, 128));
    EXPECT_EQ(d.Data[0], 100);
}

TEST(LightBarAlpha, SizeMismatchesAreRefused)
{
    TPixelBuffer bitmap = TPixelBuffer::Make24(4, 3);
    TPixelBuffer eight = TPixelBuffer::Make8(4, 3);
    struct Case {
        TPixelBuffer bitmap;
        TPixelBuffer alpha;
        const char* text;
    } cases[] = {
        {TPixelBuffer::Make8(4, 3), eight, "Bitmap not in 24 bit format"},
        {bitmap, TPixelBuffer::Make24(4, 3), "Alpha not in 8 bit format"},
        {bitmap, TPixelBuffer::Make8(5, 3), "Bitmap and Alpha width differs"},
        {bitmap, TPixelBuffer::Make8(4, 2), "Bitmap and Alpha height differs"},
    };
    for (Case& c : cases) {
        PAVEX_EXPECT_THROW_TEXT(RemoveBlendColor(c.bitmap, clBlack, c.alpha), EAlphaOperationError, c.text);
        PAVEX_EXPECT_THROW_TEXT(BlendColor(c.bitmap, clBlack, c.alpha), EAlphaOperationError, c.text);
    }
    TPixelBuffer short24 = TPixelBuffer::Make24(4, 3);
    short24.Data.resize(5);
    PAVEX_EXPECT_THROW_TEXT(BlendColor(short24, clBlack, eight), EAlphaOperationError, "Bitmap not in 24 bit format");
    TPixelBuffer other = TPixelBuffer::Make24(3, 3);
    PAVEX_EXPECT_THROW_TEXT(BlendBitmaps(bitmap, other, eight), EAlphaOperationError, "Bitmap2 and Alpha size differs");
}

TEST(LightBarImageList, Effects)
{
    // Two 4x4 images: a red square on fuchsia, and a blue one.
    TPixelBuffer strip = TPixelBuffer::Make24(8, 4, clFuchsia);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) {
            strip.SetPixel(x, y, clRed);
            strip.SetPixel(4 + x, y, clBlue);
        }
    TLightBarImageList list(4, 4);
    int changes = 0;
    list.OnChange = [&](TLightBarImageList&) { ++changes; };
    list.SetMaskColor(clFuchsia);
    list.SetBitmaps(strip);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.Image(0).Image.Pixel(1, 1), clRed);
    EXPECT_EQ(list.Image(0).Mask[0], 0);
    EXPECT_EQ(list.Image(0).Mask[5], 255);
    // Dithering changes nothing on 24-bit strips.
    list.SetImageEffect(TLightBarImageListEffect::ieDither);
    EXPECT_EQ(list.Image(1).Image.Pixel(1, 1), clBlue);
    // Emboss: the shadow in place, the highlight one pixel down and right.
    list.SetImageEffect(TLightBarImageListEffect::ieEmboss);
    EXPECT_EQ(list.Image(0).Image.Pixel(1, 1), ColorToRGB(clBtnShadow));
    EXPECT_EQ(list.Image(0).Image.Pixel(3, 3), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(list.Image(0).Mask[15], 255);
    EXPECT_EQ(list.Image(0).Mask[0], 0);

    // Alpha blend without an alpha channel: the strip unmasked.
    list.SetImageEffect(TLightBarImageListEffect::ieAlphaBlend);
    EXPECT_EQ(list.Image(0).Mask[0], 255);
    EXPECT_EQ(list.Image(0).Image.Pixel(0, 0), clFuchsia);
    EXPECT_EQ(list.RemovalCount(), 0);

    // With one: the removal once, the blend colour again from the cache.
    TPixelBuffer alpha = TPixelBuffer::Make8(8, 4, 255);
    alpha.Data[0] = 0;
    alpha.Data[1] = 128;
    list.SetAlphaChannel(alpha);
    EXPECT_EQ(list.RemovalCount(), 1);
    EXPECT_EQ(list.Image(0).Mask[0], 0);
    EXPECT_EQ(list.Image(0).Image.Pixel(0, 0), ColorToRGB(clBtnFace));
    const int rebuilds = list.RebuildCount();
    list.SetAlphaBlendColor(clWhite);
    list.SetAlphaBlendColor(clBlack);
    EXPECT_EQ(list.RemovalCount(), 1);
    EXPECT_EQ(list.RebuildCount(), rebuilds + 2);
    EXPECT_EQ(list.Image(0).Image.Pixel(0, 0), clBlack);
    list.SetAlphaBlendColor(clBlack); // unchanged: nothing
    EXPECT_EQ(list.RebuildCount(), rebuilds + 2);
    list.SetAlphaBlendColor(clNone);
    EXPECT_EQ(list.Image(0).Image.Pixel(1, 0), list.CachedStrip().Pixel(1, 0));
    // An outside change drops the cache.
    list.Changed();
    EXPECT_EQ(list.RemovalCount(), 2);

    // A strip one pixel taller than the list: an empty list.
    TLightBarImageList tall(4, 4);
    tall.SetBitmaps(TPixelBuffer::Make24(8, 5));
    EXPECT_EQ(tall.Count(), 0);
    // While loading nothing is built; Loaded builds.
    TLightBarImageList loading(4, 4);
    loading.BeginLoading();
    loading.SetBitmaps(strip);
    EXPECT_EQ(loading.Count(), 0);
    loading.Loaded();
    EXPECT_EQ(loading.Count(), 2);
}

TEST(LightBarLayout, CommonButtonSizes)
{
    const std::int32_t widths[] = {40, 60, 50};
    const std::int32_t largest = 60;
    for (std::int32_t w : widths) {
        EXPECT_EQ(ConstrainedSize(TSize{w, 22}, LightButtonConstraints(false, 0, largest, 22, TLightAlignment::laLeft)).cx, 60);
        EXPECT_EQ(ConstrainedSize(TSize{w, 22}, LightButtonConstraints(false, 30, largest, 22, TLightAlignment::laLeft)).cx, 30);
        EXPECT_EQ(ConstrainedSize(TSize{w, 22}, LightButtonConstraints(true, 30, largest, 22, TLightAlignment::laLeft)).cx, w);
    }
    const TLightSizeConstraints vertical = LightButtonConstraints(false, 0, 60, 24, TLightAlignment::laTop);
    EXPECT_EQ(vertical, (TLightSizeConstraints{0, 0, 24, 24}));
    EXPECT_EQ(LightButtonConstraints(true, 0, 60, 24, TLightAlignment::laLeft), TLightSizeConstraints{});
}

TEST(LightBarLayout, RowsColumnsAndOrder)
{
    std::vector<TLightBarChild> children = {
        {TLightBarChild::ckButton, {50, 0, 110, 22}},
        {TLightBarChild::ckOther, {0, 0, 100, 20}},  // a combo box
        {TLightBarChild::ckSeparator, {200, 3, 208, 10}},
        {TLightBarChild::ckButton, {10, 0, 40, 22}},
    };
    const TRect client{0, 0, 400, 22};
    const std::vector<std::size_t> order = LightBarOrder(children, TLightAlignment::laLeft, nullptr);
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 0, 2}));
    LayOutLightBar(children, order, client, TLightAlignment::laLeft);
    EXPECT_EQ(children[1].Bounds, (TRect{0, 1, 100, 21})); // 22 div 2 - 20 div 2 = 1
    EXPECT_EQ(children[3].Bounds, (TRect{100, 0, 130, 22}));
    EXPECT_EQ(children[0].Bounds, (TRect{130, 0, 190, 22}));
    EXPECT_EQ(children[2].Bounds, (TRect{190, 0, 198, 22}));

    // Switching to a column with the order saved keeps it, top to bottom.
    const std::vector<std::size_t> saved = LightBarOrder(children, TLightAlignment::laLeft, nullptr);
    LayOutLightBar(children, LightBarOrder(children, TLightAlignment::laTop, &saved), TRect{0, 0, 100, 400},
                   TLightAlignment::laTop);
    EXPECT_LT(children[1].Bounds.Top, children[3].Bounds.Top);
    EXPECT_LT(children[3].Bounds.Top, children[0].Bounds.Top);
    EXPECT_LT(children[0].Bounds.Top, children[2].Bounds.Top);
    EXPECT_EQ(children[0].Bounds.Width(), 100);
    // Without a saved order the column sorts by Top.
    EXPECT_EQ(LightBarOrder(children, TLightAlignment::laTop, nullptr), (std::vector<std::size_t>{1, 3, 0, 2}));

    EXPECT_EQ(LightBarAutoHeight(30, 26, 22), 26);
    EXPECT_EQ(LightBarAutoHeight(30, 26, -1), 30);
}

TEST(LightBarLayout, Measure)
{
    TLightButtonMeasure m;
    m.Client = TRect{0, 0, 23, 22};
    m.TextExtent = [](const std::string& text) { return TSize{static_cast<std::int32_t>(text.size()) * 6, 13}; };
    // A glyph alone: 1 + 16 + 7 wide, 1 + 16 + 6 high.
    m.HasGlyph = true;
    m.Glyph = TSize{16, 16};
    m.ShowCaptions = false;
    EXPECT_EQ(MeasureLightButton(m), (TRect{0, 0, 24, 23}));
    // With a caption on its left: the glyph's right, a blank, the text, two blanks.
    m.ShowCaptions = true;
    m.Caption = "Search";
    const TRect withCaption = MeasureLightButton(m);
    EXPECT_GT(withCaption.Right, 24);
    // A drop-down arrow adds its width and 3.
    m.DropDown = true;
    m.DropDownWidth = 7;
    EXPECT_EQ(MeasureLightButton(m).Right, withCaption.Right + 10);
    // No glyph: the caption's height decides.
    TLightButtonMeasure text;
    text.Client = TRect{0, 0, 23, 22};
    text.Caption = "Go";
    text.TextExtent = m.TextExtent;
    EXPECT_EQ(MeasureLightButton(text).Bottom, 1 + 13 + 4);
}

class TestClock final : public ILightBarClock {
public:
    std::int64_t NowMs() const override { return now; }
    std::int64_t now = 1000;
};

class LightButtons : public ::testing::Test {
protected:
    LightButtons() : states(clock)
    {
        for (int i = 0; i < 3; ++i)
            states.Add();
        states.OnClick = [this](std::size_t i) { clicks.push_back(i); };
    }
    void Click(std::size_t i)
    {
        states.At(i).CursorInside = true;
        states.MouseEnter(i);
        states.LeftDown(i);
        states.LeftUp(i);
    }
    TestClock clock;
    TLightButtonStates states;
    std::vector<std::size_t> clicks;
};

TEST_F(LightButtons, GroupsAndLatching)
{
    for (std::size_t i = 0; i < 3; ++i)
        states.At(i).GroupIndex = 1;
    Click(0);
    EXPECT_TRUE(states.At(0).Down);
    // The down button of a group stays down.
    Click(0);
    EXPECT_TRUE(states.At(0).Down);
    Click(1);
    EXPECT_TRUE(states.At(1).Down);
    EXPECT_FALSE(states.At(0).Down);
    EXPECT_EQ(clicks, (std::vector<std::size_t>{0, 0, 1}));

    // A lone button of its group toggles.
    states.At(2).GroupIndex = 2;
    Click(2);
    EXPECT_TRUE(states.At(2).Down);
    EXPECT_FALSE(states.At(1).Down); // Down releases every other group too
    Click(2);
    EXPECT_FALSE(states.At(2).Down);
    // Setting Down with a group releases the down buttons of other groups.
    states.SetDown(1, true);
    states.At(0).GroupIndex = 5;
    states.SetDown(0, true);
    EXPECT_FALSE(states.At(1).Down);
    // A disabled button does not click.
    states.EnabledChanged(0, false);
    clicks.clear();
    Click(0);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(LightButtons, HotLookMovesAtOnce)
{
    states.At(0).CursorInside = true;
    states.MouseEnter(0);
    EXPECT_TRUE(states.At(0).MouseOver);
    EXPECT_EQ(states.Hot(), 0);
    // The cursor goes to the second button before the first saw it leave.
    states.At(0).CursorInside = false;
    states.MouseMove(1, true, true);
    EXPECT_TRUE(states.At(1).MouseOver);
    EXPECT_FALSE(states.At(0).MouseOver);
    EXPECT_EQ(states.Hot(), 1);
    // The hot check clears a button the cursor left unnoticed.
    EXPECT_TRUE(states.HoverTimerRunning());
    states.At(1).CursorInside = false;
    clock.now += 99;
    states.Tick();
    EXPECT_TRUE(states.At(1).MouseOver);
    clock.now += 1;
    states.Tick();
    EXPECT_FALSE(states.At(1).MouseOver);
    EXPECT_FALSE(states.HoverTimerRunning());
}

TEST_F(LightButtons, ScrollButtonsRepeat)
{
    states.At(0).Style = TLightButtonStyle::bsScroll;
    states.At(0).CursorInside = true;
    states.LeftDown(0);
    EXPECT_TRUE(states.RepeatTimerRunning());
    clock.now += 499;
    states.Tick();
    EXPECT_TRUE(clicks.empty());
    clock.now += 1;
    states.Tick();
    EXPECT_EQ(clicks.size(), 1u);
    clock.now += 50;
    states.Tick();
    clock.now += 100;
    states.Tick();
    EXPECT_EQ(clicks.size(), 4u);
    states.LeftUp(0);
    EXPECT_EQ(clicks.size(), 5u); // the release clicks as any button
    EXPECT_FALSE(states.RepeatTimerRunning());
    clock.now += 500;
    states.Tick();
    EXPECT_EQ(clicks.size(), 5u);
}

TEST_F(LightButtons, DropDownReclickCloses)
{
    states.At(0).Style = TLightButtonStyle::bsDropDown;
    states.At(0).HasDropDownMenu = true;
    int opened = 0;
    // The menu opens; the user clicks the button again: the click that
    // closes the menu is still down when it returns.
    states.OnDropDown = [&](std::size_t) {
        ++opened;
        return true;
    };
    states.At(0).CursorInside = true;
    states.LeftDown(0);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(states.At(0).JustClosed);
    EXPECT_FALSE(states.At(0).MenuOpen);
    // That same press reaches the button: it does not reopen the menu.
    states.LeftDown(0);
    EXPECT_EQ(opened, 1);
    states.LeftUp(0);
    EXPECT_FALSE(states.At(0).JustClosed);
    // The next press opens it again.
    states.OnDropDown = [&](std::size_t) {
        ++opened;
        return false;
    };
    states.LeftDown(0);
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(states.At(0).JustClosed);
}

TEST_F(LightButtons, PopupMenusHighlight)
{
    states.At(1).HasPopupMenu = true;
    bool highlighted = false;
    states.OnPopup = [&](std::size_t i) { highlighted = states.At(i).Highlighted; };
    states.RightDown(1);
    states.RightUp(1);
    EXPECT_TRUE(highlighted);
    EXPECT_FALSE(states.At(1).Highlighted);
}

} // namespace LightBarsTest
