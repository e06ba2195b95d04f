// The tool button's and tool bar's logic with fake hosts and timers: toggle
// groups, the drop-down's just-closed rule, auto-repeat, Escape, the bar's
// size rules, a disabled button's look on the fake canvas; the word rule of
// the edit boxes; and the per-thread pop-up and hint state.

#include "PavexTestSupport.h"

#include <Pavex/PavexColors.h>
#include <Pavex/PavexEditRules.h>
#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexInput.h>
#include <Pavex/PavexThreadPopups.h>
#include <Pavex/PavexToolBars.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pavex::TToolButtonLogic;

// Nothing fires by itself. The tests call RepeatTick or HoverTick in its place, so they need no
// waiting and see each interval.
class FakeTimer : public Pavex::IButtonTimer {
public:
    void Start(int milliseconds) override
    {
        running = true;
        interval = milliseconds;
        starts.push_back(milliseconds);
    }
    // The interval stays, so a test can still read the last one after the stop.
    void Stop() override { running = false; }
    bool Running() const override { return running; }
    int Interval() const override { return interval; }
    bool running = false;
    int interval = 0;
    // Keeps every start in order, which shows the change of interval that the interval field alone
    // would overwrite.
    std::vector<int> starts;
};

// The starting values describe an enabled button under the mouse with no menu, so a plain press
// ends in a click.
class FakeButtonHost : public Pavex::IToolButtonHost {
public:
    void Repaint() override { ++repaints; }
    bool MouseOver() const override { return over; }
    bool LeftButtonHeld() const override { return held; }
    bool Enabled() const override { return enabled; }
    bool HasDropDownMenu() const override { return menu; }
    Pavex::TPoint DropDownPoint() const override { return {10, 42}; }
    // Like a modal menu, this returns only when the menu is closed: the menu counts as open for as
    // long as duringMenu runs. The point is recorded first, so the callback already sees it.
    void PopupDropDownMenu(Pavex::TPoint point) override
    {
        menuPoints.push_back(point);
        if (duringMenu)
            duringMenu();
    }
    void Clicked() override
    {
        ++clicks;
        if (onClick)
            onClick();
    }
    // A negative size means that this dimension stays as it is.
    void SetButtonSize(std::int32_t w, std::int32_t h) override
    {
        if (w >= 0)
            width = w;
        if (h >= 0)
            height = h;
    }
    bool over = true;
    bool held = false;
    bool enabled = true;
    bool menu = false;
    int repaints = 0;
    int clicks = 0;
    std::int32_t width = 70;
    // Differs from the fake bar's height of 41, so a test can see that the bar has set it.
    std::int32_t height = 53;
    std::vector<Pavex::TPoint> menuPoints;
    std::function<void()> duringMenu;
    std::function<void()> onClick;
};

// The order of the members matters: logic keeps references to the host and the timers, so they
// must be built before it and destroyed after it.
struct Button {
    FakeButtonHost host;
    FakeTimer hover;
    FakeTimer repeat;
    TToolButtonLogic logic{host, hover, repeat};
    // A full mouse click. Entering first makes the button hot.
    void Press()
    {
        logic.MouseEnter();
        logic.LeftButtonDown();
        logic.LeftButtonUp();
    }
};

class FakeBarHost : public Pavex::IToolBarHost {
public:
    Pavex::TSize BarSize() const override { return size; }
    void SetBarSize(Pavex::TSize s) override { size = s; }
    // Records whether the bar asked for a new size (true) or only for a repaint (false).
    void RepaintButtons(bool resize) override { repaints.push_back(resize); }
    Pavex::TSize size{350, 41};
    std::vector<bool> repaints;
};

class ToolBarTest : public PavexTesting::ThrowingContracts {
protected:
    // The group is set before the button joins the bar. The reference stays valid when more
    // buttons are added, because the vector moves only the pointers.
    Button& Add(std::int32_t group = 0)
    {
        // Each button lives on the heap since it cannot move: its logic refers to the host and
        // timers beside it, and the bar holds on to the logic.
        m_Buttons.push_back(std::make_unique<Button>());
        m_Buttons.back()->logic.GroupIndex = group;
        m_Bar.AddButton(m_Buttons.back()->logic);
        return *m_Buttons.back();
    }
    FakeBarHost m_BarHost;
    // Takes the address of m_BarHost, which therefore has to be declared before it.
    Pavex::TToolBarExModel m_Bar{&m_BarHost};
    // Declared last, so the buttons are destroyed while the bar still exists.
    std::vector<std::unique_ptr<Button>> m_Buttons;
};

TEST_F(ToolBarTest, GroupsAreRadioButtonsAndALoneMemberToggles)
{
    Button& first = Add(1);
    Button& second = Add(1);
    // The only member of group 2. With no other button to take over, a second press may release
    // it, which the buttons of group 1 do not allow.
    Button& lone = Add(2);
    first.Press();
    EXPECT_TRUE(first.logic.Down());
    second.Press();
    EXPECT_TRUE(second.logic.Down());
    EXPECT_FALSE(first.logic.Down());
    second.Press();  // pressed again: stays down
    EXPECT_TRUE(second.logic.Down());
    EXPECT_EQ(second.host.clicks, 2);
    lone.Press();
    EXPECT_TRUE(lone.logic.Down());
    lone.Press();
    EXPECT_FALSE(lone.logic.Down());
    // Setting a member down from the program releases the others too.
    first.logic.SetDown(true);
    EXPECT_FALSE(second.logic.Down());
    // Hot is program-wide: one button at a time, the last one entered.
    EXPECT_EQ(TToolButtonLogic::HotButton(), &lone.logic);
    EXPECT_TRUE(lone.logic.Hot());
    EXPECT_FALSE(first.logic.Hot());
    EXPECT_FALSE(second.logic.Hot());
}

TEST_F(ToolBarTest, APressClosingTheDropDownDoesNotReopenIt)
{
    Button& button = Add();
    button.logic.Style = Pavex::bsDropDown;
    // The drop-down style alone is not enough here; the host has to report a menu as well.
    button.host.menu = true;
    // The user presses the button again while the menu is open: the press
    // closes the menu and comes to the button while it is still held.
    button.host.duringMenu = [&] {
        EXPECT_TRUE(button.logic.InMenu());
        button.host.held = true;
    };
    button.logic.MouseEnter();
    // The menu opens and closes inside this call, so the checks after it see the state once the
    // menu has gone.
    button.logic.LeftButtonDown();
    ASSERT_EQ(button.host.menuPoints.size(), 1u);
    EXPECT_EQ(button.host.menuPoints[0], (Pavex::TPoint{10, 42}));
    EXPECT_FALSE(button.logic.InMenu());
    // Set because the mouse button was held when the menu closed. This is what makes the next
    // press skip the menu.
    EXPECT_TRUE(button.logic.MenuJustClosed());
    button.logic.LeftButtonDown();  // that press: no new menu
    EXPECT_EQ(button.host.menuPoints.size(), 1u);
    // The release clears the mark, so only the one press that closed the menu is swallowed.
    button.logic.LeftButtonUp();
    EXPECT_FALSE(button.logic.MenuJustClosed());
    EXPECT_EQ(button.host.clicks, 1);  // the release over the button clicks it
    // The next press opens the menu again.
    button.host.held = false;
    // With held set back to false this is a new press. It opens the second menu, during which the
    // callback sets held again.
    button.logic.LeftButtonDown();
    EXPECT_EQ(button.host.menuPoints.size(), 2u);
}

TEST_F(ToolBarTest, AScrollButtonRepeatsAfter500ThenEvery50)
{
    Button& button = Add();
    button.logic.Style = Pavex::bsScroll;
    button.logic.MouseEnter();
    button.logic.LeftButtonDown();
    ASSERT_TRUE(button.repeat.running);
    // The press itself only starts the long first wait; the click comes with the first tick.
    EXPECT_EQ(button.repeat.interval, 500);
    EXPECT_EQ(button.host.clicks, 0);
    // The first tick clicks and starts the timer again with the short interval.
    button.logic.RepeatTick();
    EXPECT_EQ(button.repeat.interval, 50);
    EXPECT_EQ(button.host.clicks, 1);
    button.logic.RepeatTick();
    button.logic.RepeatTick();
    EXPECT_EQ(button.host.clicks, 3);
    // Not hot (the mouse left): the ticks click nothing.
    button.host.over = false;
    button.logic.MouseLeave();
    button.logic.RepeatTick();
    EXPECT_EQ(button.host.clicks, 3);
    // The release stops the timer. It adds no click check here because the mouse has already left.
    button.logic.LeftButtonUp();
    EXPECT_FALSE(button.repeat.running);
    // Four ticks ran but 50 appears three times, as often as there were clicks: the tick outside
    // the button adds none.
    EXPECT_EQ(button.repeat.starts, (std::vector<int>{500, 50, 50, 50}));
}

TEST_F(ToolBarTest, EscapeDuringAPressCancelsWithoutAClick)
{
    Button& button = Add();
    button.logic.MouseEnter();
    button.logic.LeftButtonDown();
    EXPECT_TRUE(button.logic.Pressed());
    // KeyDown returns true when the button has used the key. Here Escape ends the press, so the
    // release that follows finds nothing to click.
    EXPECT_TRUE(button.logic.KeyDown(Pavex::VK_ESCAPE));
    EXPECT_FALSE(button.logic.Pressed());
    button.logic.LeftButtonUp();
    EXPECT_EQ(button.host.clicks, 0);
    EXPECT_FALSE(button.logic.KeyDown(Pavex::VK_ESCAPE));  // nothing to cancel
    // Space presses; releasing it clicks.
    EXPECT_TRUE(button.logic.KeyDown(Pavex::VK_SPACE));
    // Space works like the mouse, pressing on key down and clicking on key up, while Return clicks
    // at once on key down.
    EXPECT_TRUE(button.logic.SpacePressed());
    EXPECT_TRUE(button.logic.KeyUp(Pavex::VK_SPACE));
    EXPECT_EQ(button.host.clicks, 1);
    EXPECT_TRUE(button.logic.KeyDown(Pavex::VK_RETURN));
    EXPECT_EQ(button.host.clicks, 2);
    // A disabled button does not click; the hover timer ends the hot state.
    button.logic.MouseEnter();
    // No MouseLeave is sent. The hover tick has to ask the host itself and drop the hot state when
    // the mouse is gone.
    button.host.over = false;
    button.logic.HoverTick();
    EXPECT_FALSE(button.logic.Hot());
    button.host.enabled = false;
    // Calls Click directly, so the check for a disabled button must be in Click and not only in
    // the mouse handling.
    button.logic.Click();
    EXPECT_EQ(button.host.clicks, 2);
}

TEST_F(ToolBarTest, CaptionsOffGivesTheSmallButtonsAndHints)
{
    Button& button = Add();
    // In a row the height follows the bar, so 53 becomes 41, while the button's own width of 70
    // stays.
    m_Bar.UpdateButtons();
    EXPECT_EQ(button.host.width, 70);
    EXPECT_EQ(button.host.height, 41);
    EXPECT_FALSE(button.logic.ShowHint);
    // Without captions the buttons shrink to 23 by 22, the bar follows with a height of 22, and
    // the hints are turned on because no text names the button any more.
    m_Bar.SetShowCaptions(false);
    EXPECT_EQ(m_BarHost.size.cy, 22);
    EXPECT_EQ(button.host.width, 23);
    EXPECT_EQ(button.host.height, 22);
    EXPECT_TRUE(button.logic.ShowHint);
    EXPECT_EQ(Pavex::SeparatorMargin(&m_Bar), 0);
    m_Bar.SetShowCaptions(true);
    m_Bar.SetButtonsHeight(50);
    EXPECT_EQ(m_BarHost.size.cy, 50);
    EXPECT_EQ(button.host.height, 50);
    EXPECT_EQ(Pavex::SeparatorMargin(&m_Bar), 2);
    // The margin is 0 without captions, 2 with them, and 1 for a separator that has no bar.
    EXPECT_EQ(Pavex::SeparatorMargin(nullptr), 1);
    // An automatically sized button keeps its width in a row.
    Button& automatic = Add();
    automatic.logic.AutoSize = true;
    // Set by hand in place of a measured width. UpdateButtons must leave it alone and still set
    // the height to the bar's 50.
    automatic.host.width = 33;
    m_Bar.UpdateButtons();
    EXPECT_EQ(automatic.host.width, 33);
    EXPECT_EQ(automatic.host.height, 50);
    // A column: the bar's width follows the buttons' width.
    m_Bar.SetAlignment(Pavex::alTop);
    m_Bar.SetButtonsWidth(90);
    EXPECT_EQ(m_BarHost.size.cx, 90);
    EXPECT_EQ(button.logic.Alignment, Pavex::alTop);
    // Drops the repaints of the steps before, so the list holds just the two calls that follow.
    m_BarHost.repaints.clear();
    m_Bar.SetImagePosition(Pavex::ipLeft);
    m_Bar.SetFlat(false);
    // Moving the image changes the buttons' size, so it asks for a resize; the flat look needs
    // only a repaint.
    EXPECT_EQ(m_BarHost.repaints, (std::vector<bool>{true, false}));
}

TEST_F(ToolBarTest, ADisabledButtonShowsItsImageBlendedAndItsCaptionEmbossed)
{
    Pavex::TImageList images(16, 16);
    images.Add(Pavex::TBitmap(16, 16, Pavex::clRed));
    // The button has no list of its own: painting finds the images through the bar, and ImageIndex
    // chooses the picture.
    m_Bar.Images = &images;
    Button& button = Add();
    button.logic.ImageIndex = 0;
    button.logic.Caption = "Open";
    button.host.enabled = false;
    Pavex::TFakeCanvas canvas(7, 14, 70, 41);
    Pavex::TToolButtonPaintInfo info;
    info.Client = Pavex::TRect{0, 0, 70, 41};
    Pavex::PaintToolButton(canvas, button.logic, info);
    // The image half-way to the button face, at the top centre.
    const Pavex::Color face = Pavex::ColorToRGB(Pavex::clBtnFace);
    // Each channel is the average of the red image and the face. Red gives (255 + face) / 2; green
    // and blue are 0 in the image, so half the face remains.
    const Pavex::Color blended = Pavex::RGB(static_cast<std::uint8_t>((255 + Pavex::GetRValue(face)) / 2),
                                            static_cast<std::uint8_t>(Pavex::GetGValue(face) / 2),
                                            static_cast<std::uint8_t>(Pavex::GetBValue(face) / 2));
    // The image is 16 wide in a button of 70, so it starts at (70 - 16) / 2 = 27, and 4 from the
    // top. Adding 8 reaches its middle.
    EXPECT_EQ(canvas.Pixel(27 + 8, 4 + 8), blended);
    std::vector<std::string> texts;
    for (const std::string& call : canvas.Calls)
        if (call.rfind("DrawText", 0) == 0)
            texts.push_back(call);
    // The caption is drawn twice, and the order counts: the shadow comes second and must lie over
    // the highlight.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("$FFFFFF 'Open'"), std::string::npos) << texts[0];  // highlight, one pixel down right
    EXPECT_NE(texts[1].find("$808080 'Open'"), std::string::npos) << texts[1];  // shadow
    // With disabled images the bar's own disabled picture is used as it is.
    Pavex::TImageList disabled(16, 16);
    disabled.Add(Pavex::TBitmap(16, 16, Pavex::clGreen));
    m_Bar.DisabledImages = &disabled;
    Pavex::TFakeCanvas second(7, 14, 70, 41);
    Pavex::PaintToolButton(second, button.logic, info);
    EXPECT_EQ(second.Pixel(27 + 8, 4 + 8), Pavex::clGreen);
    // A down button shows the dither inside its frame.
    button.host.enabled = true;
    // Back to the normal images, so that only the down state differs from an ordinary enabled
    // button.
    m_Bar.DisabledImages = nullptr;
    button.logic.SetDown(true);
    Pavex::TFakeCanvas third(7, 14, 70, 41);
    Pavex::PaintToolButton(third, button.logic, info);
    // The dither alternates from pixel to pixel, so two neighbours must differ. A plain fill would
    // make them equal.
    EXPECT_NE(third.Pixel(2, 3), third.Pixel(3, 3));
}

TEST(EditRuleTest, DeletingTheWordBeforeTheCaret)
{
    struct Case {
        std::u16string text;
        std::size_t caret;
        bool changed;
        std::u16string result;
        std::size_t newCaret;
    };
    // Spaces before the caret go together with the word before them: "one two  " at 9 becomes "one
    // " at 4. A separator before the word stays, as in "key=". Text after the caret is kept, so
    // "single" at 3 leaves "gle". Letters outside ASCII belong to the word, and so does a tab,
    // since "tab\tword" goes as a whole.
    const Case cases[] = {
        {u"", 0, false, u"", 0},
        {u"word", 0, false, u"word", 0},
        {u"alpha/beta/gamma", 16, true, u"alpha/beta/", 11},
        {u"single", 6, true, u"", 0},
        {u"single", 3, true, u"gle", 0},
        {u"one two  ", 9, true, u"one ", 4},
        {u"one two", 3, true, u" two", 0},
        {u"a  b   c", 8, true, u"a  b   ", 7},
        {u"path.to(file)", 12, true, u"path.to()", 8},
        {u"na\u00EFve caf\u00E9", 10, true, u"na\u00EFve ", 6},
        {u"x\u3042\u3044", 3, true, u"", 0},
        {u"tab\tword", 8, true, u"", 0},
        {u"key=value", 9, true, u"key=", 4},
        {u"  ", 2, true, u"", 0},
    };
    for (const Case& c : cases) {
        // The starting values match no row's result, so a call that reports a change without
        // filling in its outputs is noticed.
        std::u16string result = u"?";
        std::size_t caret = 99;
        const bool changed = Pavex::DeleteWordBeforeCaret(c.text, c.caret, result, caret);
        EXPECT_EQ(changed, c.changed) << std::string(c.text.begin(), c.text.end());
        // When nothing was deleted the outputs are not compared; the caller has only the return
        // value to go by.
        if (changed) {
            EXPECT_TRUE(result == c.result) << std::string(c.text.begin(), c.text.end());
            EXPECT_EQ(caret, c.newCaret) << std::string(c.text.begin(), c.text.end());
        }
    }
    // Counting over the whole ASCII range catches a separator added or lost that no row above
    // uses.
    int separators = 0;
    for (char32_t c = 0; c < 0x80; ++c)
        separators += Pavex::IsWordSeparator(c) ? 1 : 0;
    EXPECT_EQ(separators, 20);
    EXPECT_FALSE(Pavex::IsWordSeparator(0xE9));
}

TEST(ThreadPopupsTest, AWorkerThreadsMenusLeaveNoEntryBehind)
{
    Pavex::TPavexPopupList list;
    int first = 0;
    int second = 0;
    list.Add(&first);  // the main thread keeps its own list
    EXPECT_EQ(list.MainCount(), 1);
    EXPECT_EQ(list.ThreadCount(), 0);
    // A value that no count can have, so the check fails if the worker never stores its own.
    std::int32_t during = -1;
    std::size_t menus = 0;
    // The join comes before the checks, so during and menus are read only after the worker has
    // finished writing them.
    std::thread([&] {
        list.Add(&first);
        list.Add(&second);
        // ThreadCount counts threads with open menus, not menus: two menus on one worker make 1.
        // Menus() gives the calling thread's own, so the main thread's entry for first is not
        // among the two.
        during = list.ThreadCount();
        menus = list.Menus().size();
        list.Remove(&first);
        list.Remove(&second);
    }).join();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(menus, 2u);
    // Removing a thread's last menu must remove its entry too, or the list would grow with every
    // worker that ever showed a menu.
    EXPECT_EQ(list.ThreadCount(), 0);
    list.Remove(&first);
    EXPECT_EQ(list.MainCount(), 0);
    // No thread has a hint state: no hints outside an event loop.
    EXPECT_EQ(Pavex::ThreadHintState(), nullptr);
    EXPECT_FALSE(Pavex::ThreadShowsHints());
}

} // namespace
