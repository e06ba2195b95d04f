// The light bars as widgets: common button sizes, layout of other controls,
// the order across an alignment switch, separators, parents, the design
// look of a missing glyph, and a rendered bar of the toolbar's kinds of
// items kept as a picture for review.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexLightBars.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexCanvas.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QPainter>

namespace LightBarsWidgetTest {

using namespace Pavex;
using namespace PavexWidgets;

// The mask colour is the same fuchsia that fills the strip, so only the discs count as picture.
// The list has indexes 0 to 3.
TLightBarImageList Glyphs()
{
    // Four 16x16 glyphs: coloured discs on fuchsia.
    TPixelBuffer strip = TPixelBuffer::Make24(64, 16, clFuchsia);
    const Pavex::Color colours[] = {clNavy, clGreen, clMaroon, clTeal};
    // Glyph i fills columns i * 16 to i * 16 + 15. A pixel belongs to the disc if its squared
    // distance from (8, 8) is below 40: 6 pixels straight out gives 36 and is inside, 7 gives 49
    // and is outside.
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 40)
                    strip.SetPixel(i * 16 + x, y, colours[i]);
    TLightBarImageList list(16, 16);
    list.SetMaskColor(clFuchsia);
    list.SetBitmaps(strip);
    return list;
}

TEST(LightBarWidgets, ButtonsShareTheWidestWidth)
{
    TLightBar bar;
    // Naming the font and size keeps the measured captions from depending on the application's
    // default font.
    bar.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    // The buttons are children of the bar, so Qt deletes them with it and the test never does.
    auto* a = new TLightBtn(&bar);
    a->SetCaption(QStringLiteral("Go"));
    auto* b = new TLightBtn(&bar);
    b->SetCaption(QStringLiteral("A much longer caption"));
    auto* c = new TLightBtn(&bar);
    c->SetCaption(QStringLiteral("Middle"));
    bar.Changed();
    EXPECT_GT(bar.LargestButtonWidth(), 0);
    EXPECT_EQ(a->width(), bar.LargestButtonWidth());
    EXPECT_EQ(b->width(), bar.LargestButtonWidth());
    EXPECT_EQ(c->width(), bar.LargestButtonWidth());
    // A fixed size replaces the shared width, and the buttons take it at once, without a call to
    // Changed.
    bar.SetFixedButtonSize(30);
    EXPECT_EQ(a->width(), 30);
    EXPECT_EQ(b->width(), 30);
    // An auto-sized button leaves the common width and takes what it measures for itself, even
    // while a fixed size is set for the others.
    c->SetAutoSize(true);
    bar.Changed();
    EXPECT_NE(c->width(), 30);
    EXPECT_EQ(c->width(), c->MeasureButton().width());
    // Laid out side by side in child order.
    EXPECT_EQ(a->x(), 0);
    // Each button starts where the one before it ends: 0, then 0 + 30, then 30 + 30 = 60. The
    // third one's own width does not matter here.
    EXPECT_EQ(b->x(), 30);
    EXPECT_EQ(c->x(), 60);
}

TEST(LightBarWidgets, OtherControlsAreCentred)
{
    TLightBar bar;
    bar.setFixedSize(300, 22);
    auto* separator = new TLightBtnSeparator(&bar);
    auto* combo = new QComboBox(&bar);
    combo->setFixedSize(100, 20);
    bar.LayOutChildren();
    // The combo is centred on the bar: 11 - 10 = 1, so one pixel is left above it and one below.
    EXPECT_EQ(combo->y(), 22 / 2 - 20 / 2);
    EXPECT_EQ(combo->x(), separator->width());
    // The separator is stretched to the bar's full height and is 8 pixels wide, so the combo after
    // it starts at x 8.
    EXPECT_EQ(separator->geometry(), QRect(0, 0, 8, 22));
}

TEST(LightBarWidgets, OrderSurvivesTheAlignmentSwitch)
{
    TLightBar bar;
    bar.resize(400, 200);
    std::vector<TLightBtn*> buttons;
    for (const char* caption : {"one", "two", "three"}) {
        buttons.push_back(new TLightBtn(&bar));
        buttons.back()->SetCaption(QString::fromLatin1(caption));
    }
    bar.Changed();
    ASSERT_LT(buttons[0]->x(), buttons[1]->x());
    // In a row the order shows in x, in a column it shows in y. The switch has to carry the order
    // over from one axis to the other, and all buttons then start at the left edge.
    bar.SetAlignment(TLightAlignment::laTop);
    EXPECT_LT(buttons[0]->y(), buttons[1]->y());
    EXPECT_LT(buttons[1]->y(), buttons[2]->y());
    EXPECT_EQ(buttons[0]->x(), 0);
}

TEST(LightBarWidgets, SeparatorsAndParents)
{
    TLightBar bar;
    bar.show();
    auto* separator = new TLightBtnSeparator(&bar);
    separator->resize(20, 22);
    // The width of 20 asked for above does not last; a separator keeps its fixed width.
    EXPECT_EQ(separator->width(), LIGHT_SEPARATOR_SIZE);
    QWidget plain;
    // The constructor throws, so the local object never comes into being and control goes straight
    // to the handler. ADD_FAILURE is reached only if the wrong parent was accepted.
    try {
        TLightBtn orphan(&plain);
        ADD_FAILURE() << "no error";
    } catch (const EPavexInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "LightBtn parent must be a LightBar");
    }
    try {
        TLightBtnSeparator orphan(&plain);
        ADD_FAILURE() << "no error";
    } catch (const EPavexInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "LightBtnSeparator parent must be a LightBar");
    }
    // No parent at all is allowed, unlike a parent of the wrong kind; the button then simply has
    // no bar.
    TLightBtn free(nullptr);
    EXPECT_EQ(free.Bar(), nullptr);
}

TEST(LightBarWidgets, AMissingGlyphIsDottedAtDesignTime)
{
    TLightBarImageList glyphs = Glyphs();
    TLightBar bar;
    // The bar is given the list's address, so the list is declared before the bar and outlives it.
    bar.SetImages(&glyphs);
    bar.SetDesignMode(true);
    auto* button = new TLightBtn(&bar);
    // The list holds glyphs 0 to 3, so index 5 names none.
    button->SetImageIndex(5);
    button->SetCaption(QStringLiteral("Missing"));
    bar.Changed();
    const QImage picture = button->grab().toImage();
    // The glyph's place: a dotted outline in the shadow colour at its left.
    const QColor shadow = ToQColor(clBtnShadow);
    int shadowPixels = 0;
    // The scan stays 3 pixels away from the top, bottom and left edges so that the button's own
    // border is not counted as part of the outline. The outline is dotted, hence the low threshold
    // instead of an exact count.
    for (int y = 3; y < picture.height() - 3; ++y)
        for (int x = 3; x < 22; ++x)
            if (picture.pixelColor(x, y) == shadow)
                ++shadowPixels;
    EXPECT_GT(shadowPixels, 4);
    PavexWidgetsTesting::SaveGrab(picture, "light-button-missing-glyph.png");
}

TEST(LightBarWidgets, ATypicalToolbar)
{
    TLightBarImageList glyphs = Glyphs();
    TLightBar bar;
    bar.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    bar.SetImages(&glyphs);
    // A tiled background with an alpha gradient.
    QImage tile(32, 22, QImage::Format_RGB32);
    tile.fill(QColor(90, 120, 200));
    TPixelBuffer alpha = TPixelBuffer::Make8(32, 22);
    // The alpha rises by 8 with each row, from 40 at the top to 40 + 21 * 8 = 208 at the bottom,
    // so it stays within a byte. The data is stored row by row, 32 values to a row.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 32; ++x)
            alpha.Data[static_cast<std::size_t>(y * 32 + x)] = static_cast<std::uint8_t>(40 + y * 8);
    bar.SetBitmap(tile);
    bar.SetAlphaChannel(alpha);
    QPixmap arrow(7, 4);
    // A new QPixmap has undefined content, so it is cleared before the arrow is drawn on it.
    arrow.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the bar; a pixmap should
        // not be copied while a painter is still active on it.
        QPainter painter(&arrow);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(6, 0), QPoint(3, 3)}));
    }
    bar.SetDropDownBitmap(arrow);

    auto* search = new TLightBtn(&bar);
    search->SetImageIndex(0);
    search->SetCaption(QStringLiteral("Search"));
    auto* highlight = new TLightBtn(&bar);
    highlight->SetImageIndex(1);
    new TLightBtnSeparator(&bar);
    QMenu menu;
    menu.addAction(QStringLiteral("Up"));
    auto* more = new TLightBtn(&bar);
    more->SetImageIndex(2);
    more->SetCaption(QStringLiteral("More"));
    more->SetButtonStyle(TLightButtonStyle::bsDropDown);
    more->SetDropDownMenu(&menu);
    auto* combo = new QComboBox(&bar);
    combo->setEditable(true);
    combo->setFixedSize(140, 20);
    combo->setEditText(QStringLiteral("python path"));
    auto* keyword = new TLightBtn(&bar);
    keyword->SetImageIndex(3);
    keyword->SetCaption(QStringLiteral("python"));
    keyword->SetAutoSize(true);
    keyword->SetDown(true);
    keyword->SetGroupIndex(1);
    auto* disabled = new TLightBtn(&bar);
    disabled->SetCaption(QStringLiteral("Off"));
    disabled->setEnabled(false);
    bar.resize(560, 22);
    bar.Changed();
    // Layout and other events still waiting are delivered first, so the positions below are the
    // settled ones.
    QApplication::processEvents();

    EXPECT_FALSE(bar.Background().isNull());
    EXPECT_GT(combo->x(), more->x());
    // The 10 is half of the combo's fixed height of 20.
    EXPECT_EQ(combo->y(), bar.contentsRect().height() / 2 - 10);
    const QImage picture = bar.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The background is the tile blended on the bar colour, not the plain tile.
    EXPECT_NE(picture.pixelColor(picture.width() - 2, 2), QColor(90, 120, 200));
    // The pixel checks cover only a little of the look, so the picture is saved and its path
    // printed for someone to open.
    const std::string path = PavexWidgetsTesting::SaveGrab(picture, "light-bar-typical.png");
    std::cout << "light bar: " << path << std::endl;
}

} // namespace LightBarsWidgetTest
