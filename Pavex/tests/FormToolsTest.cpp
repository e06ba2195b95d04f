// Form placement over a fake screen set: a 1024 x 768 primary screen at 0,0
// and a second monitor of the same size to its left.

#include "PavexTestSupport.h"

#include <Pavex/PavexFormTools.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Pavex::TFormBorderStyle;
using Pavex::TRect;
using Pavex::TWindowState;

class FakeScreens : public Pavex::IScreenGeometry {
public:
    bool WorkArea(TRect& area) const override
    {
        if (!workAreaKnown)
            return false;
        area = Pavex::Bounds(0, 0, 1024, 738);  // a task bar of 30 pixels
        return true;
    }
    TRect VirtualDesktop() const override { return TRect{-1024, 0, 1024, 768}; }
    std::int32_t PrimaryWidth() const override { return 1024; }
    std::int32_t PrimaryHeight() const override { return 768; }
    std::int32_t ColorBits() const override
    {
        if (bits < 0)
            throw std::runtime_error("no screen device");
        return bits;
    }
    bool workAreaKnown = true;
    int bits = 32;
};

class FakeForm : public Pavex::IPlacementForm {
public:
    TFormBorderStyle BorderStyle() const override { return style; }
    std::int32_t Tag() const override { return tag; }
    TWindowState WindowState() const override { return state; }
    void SetWindowState(TWindowState value) override
    {
        state = value;
        calls.push_back(value == TWindowState::wsMaximized ? "maximize" : "normal");
    }
    TRect BoundsRect() const override { return bounds; }
    TRect NormalBounds() const override { return normal; }
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override
    {
        bounds = Pavex::Bounds(left, top, width, height);
        calls.push_back("bounds " + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) +
                        "," + std::to_string(height));
    }

    TFormBorderStyle style = TFormBorderStyle::bsSizeable;
    std::int32_t tag = 0;
    TWindowState state = TWindowState::wsNormal;
    TRect bounds = Pavex::Bounds(100, 100, 400, 300);
    TRect normal = Pavex::Bounds(100, 100, 400, 300);
    std::vector<std::string> calls;
};

class FormToolsTest : public PavexTesting::ThrowingContracts {
protected:
    FakeScreens m_Screens;
};

TEST_F(FormToolsTest, AMaximisedSizeableFormSavesItsRestoredRectangle)
{
    FakeForm form;
    form.state = TWindowState::wsMaximized;
    form.normal = Pavex::Bounds(50, 60, 640, 480);
    EXPECT_EQ(Pavex::SaveFormPlacement(form), "50;60;640;480;1");
    FakeForm restored;
    Pavex::RestoreFormPlacement(restored, "50;60;640;480;1", m_Screens);
    EXPECT_EQ(restored.calls, (std::vector<std::string>{"bounds 50,60,640,480", "maximize"}));
}

TEST_F(FormToolsTest, DialogFormsRestoreTheirPositionOnly)
{
    FakeForm dialog;
    dialog.style = TFormBorderStyle::bsDialog;
    dialog.normal = Pavex::Bounds(10, 20, 300, 200);
    EXPECT_EQ(Pavex::SaveFormPlacement(dialog), "10;20;;;0");
    Pavex::RestoreFormPlacement(dialog, "30;40;999;999;0", m_Screens);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"bounds 30,40,400,300", "normal"}));
    // Tag 222 stores the size of any form.
    FakeForm tagged;
    tagged.style = TFormBorderStyle::bsDialog;
    tagged.tag = 222;
    EXPECT_EQ(Pavex::SaveFormPlacement(tagged), "100;100;400;300;0");
}

TEST_F(FormToolsTest, PlacementsAreKeptOnTheDesktop)
{
    struct Case {
        const char* text;
        const char* bounds;
        const char* state;
    };
    const Case cases[] = {
        // A monitor left of the primary one: raised to 0.
        {"-300;10;400;300;0", "bounds 0,10,400,300", "normal"},
        // Wider than the virtual desktop: cut to it.
        {"0;0;5000;300;0", "bounds 0,0,2048,300", "normal"},
        // Past the desktop's width: moved back by the primary width minus the right edge,
        // onto the primary screen.
        {"1900;0;400;300;0", "bounds 624,0,400,300", "normal"},
        // One separator: left 10, and the 20 after it maximises.
        {"10;20", "bounds 10,100,400,300", "maximize"},
        // Fields that do not convert are skipped.
        {"x;y;640;480;0", "bounds 100,100,640,480", "normal"},
        {"5;6;7;8;junk", "bounds 5,6,7,8", "normal"},
    };
    for (const Case& c : cases) {
        FakeForm form;
        Pavex::RestoreFormPlacement(form, c.text, m_Screens);
        EXPECT_EQ(form.calls, (std::vector<std::string>{c.bounds, c.state})) << c.text;
    }
    FakeForm form;
    PAVEX_EXPECT_THROW_TEXT(Pavex::RestoreFormPlacement(form, "", m_Screens), Pavex::EPavexAssertionFailed,
                            "PRE: APlacement <> ''");
}

TEST_F(FormToolsTest, WorkAreaAndColourDepth)
{
    TRect area;
    Pavex::GetWorkArea(area, m_Screens);
    EXPECT_EQ(area, Pavex::Bounds(0, 0, 1024, 738));
    m_Screens.workAreaKnown = false;
    Pavex::GetWorkArea(area, m_Screens);
    EXPECT_EQ(area, Pavex::Bounds(0, 0, 1024, 768));
    EXPECT_TRUE(Pavex::IsHighColorDisplay(m_Screens));
    m_Screens.bits = 8;
    EXPECT_FALSE(Pavex::IsHighColorDisplay(m_Screens));
    m_Screens.bits = -1;
    EXPECT_FALSE(Pavex::IsHighColorDisplay(m_Screens));
    // Without an installed geometry, one screen of 1024 x 768.
    EXPECT_TRUE(Pavex::IsHighColorDisplay());
}

} // namespace
