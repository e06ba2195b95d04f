// The custom view's logic: scrolling, selection, keyboard, mouse, speed
// search and accessibility answers, over a recording host.

#include "CustomViewTestSupport.h"
#include "PavexTestSupport.h"

#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexFakeCanvas.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using Pavex::TCustomView;
using Pavex::TMouseButton;
using PavexTesting::RecordingHost;
using PavexTesting::RowRenderer;

// Each test starts from a fresh view of 200 by 160 pixels over 100 rows of 16 pixels, so ten rows
// fill the client area, the content is 1600 pixels high and row n starts at 16 * n.
class CustomViewTest : public PavexTesting::ThrowingContracts {
protected:
    CustomViewTest()
    {
        m_View.SetHost(&m_Host);
        m_View.Resize(200, 160);
        m_View.SetRenderer(&m_Renderer);
        m_View.SetSelectionManager(&m_Manager);
        // Counts notifications, not changed items: a shift click that selects four rows can add
        // one.
        m_View.OnSelectionChange = [this](TCustomView&) { ++m_Changes; };
        m_Renderer.SetCount(100);
    }
    // Selected(i) takes a position within the selection, not a row index. Collecting into a set
    // makes the comparisons independent of the order in which the view lists its items, and would
    // also merge a row listed twice.
    std::set<std::int32_t> SelectedSet()
    {
        std::set<std::int32_t> selected;
        for (std::int32_t i = 0; i < m_View.SelectedCount(); ++i)
            selected.insert(m_View.Selected(i));
        return selected;
    }
    // The renderer gives tops in content coordinates while the mouse handlers take client ones, so
    // the scroll position is subtracted first; the extra 2 pixels land inside the row. With the
    // view scrolled to 32, row 5 gives 80 - 32 + 2 = 50. Press and release share the point, so the
    // pair is a click and not a drag.
    void Click(std::int32_t index, Pavex::TShiftState shift = 0, TMouseButton button = TMouseButton::mbLeft)
    {
        const std::int32_t y = m_Renderer.GetItemTop(index) - m_View.VertPosition() + 2;
        m_View.MouseDown(button, shift, 5, y);
        m_View.MouseUp(button, shift, 5, y);
    }

    RecordingHost m_Host;
    RowRenderer m_Renderer;
    Pavex::TCustomViewIndexSelectionManager m_Manager;
    // Declared after the host, renderer and manager it points to, so it is destroyed before them.
    // Moving it up would leave it holding pointers to dead objects during its own destruction.
    TCustomView m_View;
    int m_Changes = 0;
};

// The selection, the focus and the manager's anchor are separate pieces of state, and each must
// stop naming a row once no rows are left. Focus and anchor then read -1, not 0, since 0 is a
// valid row.
TEST_F(CustomViewTest, SetCountZeroClearsSelectionFocusAndAnchor)
{
    Click(3);
    Click(6, Pavex::ssShift);
    EXPECT_EQ(SelectedSet(), (std::set<std::int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(m_View.FocusedIndex(), 6);
    EXPECT_EQ(m_Manager.AnchorIndex(), 3);
    m_Renderer.SetCount(0);
    EXPECT_EQ(m_View.SelectedCount(), 0);
    EXPECT_EQ(m_View.FocusedIndex(), -1);
    EXPECT_EQ(m_Manager.AnchorIndex(), -1);
    EXPECT_EQ(m_View.ContentHeight(), 0);
}

// A repeated plain click raises no second notification in a multi-select view, but in a
// single-select view it raises one although the selection stays the same. That is why m_Changes
// stays at 1 and then goes to 2.
TEST_F(CustomViewTest, ClickingTheOnlySelectedItemAgain)
{
    Click(2);
    EXPECT_EQ(m_Changes, 1);
    Click(2);
    EXPECT_EQ(m_Changes, 1);
    m_View.MultiSelect = false;
    Click(2);
    EXPECT_EQ(m_Changes, 2);
    EXPECT_EQ(SelectedSet(), (std::set<std::int32_t>{2}));
    // Ctrl on the selected item of a single-select view clears it.
    Click(2, Pavex::ssCtrl);
    EXPECT_EQ(m_View.SelectedCount(), 0);
}

// A plain press on a selected row moves the focus at once but puts off collapsing the selection
// until the button comes up over the same row. Collapsing on the press would lose a multiple
// selection before it could be dragged.
TEST_F(CustomViewTest, APressInsideTheSelectionKeepsItUntilRelease)
{
    Click(1);
    Click(4, Pavex::ssShift);
    ASSERT_EQ(m_View.SelectedCount(), 4);
    const std::int32_t y = m_Renderer.GetItemTop(2) + 2;
    m_View.MouseDown(TMouseButton::mbLeft, 0, 5, y);
    EXPECT_EQ(m_View.SelectedCount(), 4);
    EXPECT_EQ(m_View.FocusedIndex(), 2);
    // Released over another item: the selection stays.
    m_View.MouseUp(TMouseButton::mbLeft, 0, 5, m_Renderer.GetItemTop(3) + 2);
    EXPECT_EQ(m_View.SelectedCount(), 4);
    m_View.MouseDown(TMouseButton::mbLeft, 0, 5, y);
    m_View.MouseUp(TMouseButton::mbLeft, 0, 5, y);
    EXPECT_EQ(SelectedSet(), (std::set<std::int32_t>{2}));
    // A right click inside a selection keeps it, outside replaces it.
    Click(5, Pavex::ssShift);
    // The shift click before this ran from anchor 2 to row 5, which makes rows 2 to 5 selected;
    // row 4 lies inside them and row 9 does not.
    Click(4, 0, TMouseButton::mbRight);
    EXPECT_EQ(m_View.SelectedCount(), 4);
    Click(9, 0, TMouseButton::mbRight);
    EXPECT_EQ(SelectedSet(), (std::set<std::int32_t>{9}));
    // A double-click press is ignored.
    m_View.MouseDown(TMouseButton::mbLeft, Pavex::ssDouble, 5, m_Renderer.GetItemTop(20) - m_View.VertPosition() + 2);
    EXPECT_EQ(SelectedSet(), (std::set<std::int32_t>{9}));
    // Outside every item: cleared.
    m_Renderer.SetCount(3);
    // Three rows end at y 48, so 150 is inside the client area but below the content, where the
    // renderer's hit test gives -1.
    m_View.MouseDown(TMouseButton::mbLeft, 0, 5, 150);
    EXPECT_EQ(m_View.SelectedCount(), 0);
}

// Every case replays its clicks from an empty selection and then checks selection, focus and
// anchor together. Plain and ctrl clicks move the anchor to the clicked row; shift clicks move
// only the focus, which is how a second shift click can shrink the range.
TEST_F(CustomViewTest, ShiftAndCtrlRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, Pavex::TShiftState>> clicks;
        std::set<std::int32_t> selection;
        std::int32_t focus;
        std::int32_t anchor;
    };
    // In the last case, 3 and shift 4 select both rows, then ctrl 4 deselects row 4 and makes it
    // the anchor. Ctrl with shift on row 3 gives the range 3 to 4 the anchor's state, which is now
    // unselected, so nothing remains. In the case before it the anchor 8 is selected, so 9 and 10
    // join it and row 3 is left alone.
    const Case cases[] = {
        {"plain", {{3, 0}}, {3}, 3, 3},
        {"shift range", {{3, 0}, {6, Pavex::ssShift}}, {3, 4, 5, 6}, 6, 3},
        {"shift range backwards", {{6, 0}, {3, Pavex::ssShift}}, {3, 4, 5, 6}, 3, 6},
        {"ctrl adds", {{3, 0}, {6, Pavex::ssCtrl}}, {3, 6}, 6, 6},
        {"ctrl removes", {{3, 0}, {6, Pavex::ssCtrl}, {3, Pavex::ssCtrl}}, {6}, 3, 3},
        {"shift replaces the range", {{3, 0}, {6, Pavex::ssShift}, {4, Pavex::ssShift}}, {3, 4}, 4, 3},
        {"ctrl shift extends from the anchor's state",
         {{3, 0}, {8, Pavex::ssCtrl}, {10, Pavex::ssCtrl | Pavex::ssShift}},
         {3, 8, 9, 10},
         10,
         8},
        {"ctrl shift from an unselected anchor clears",
         {{3, 0}, {4, Pavex::ssShift}, {4, Pavex::ssCtrl}, {3, Pavex::ssCtrl | Pavex::ssShift}},
         {},
         3,
         4},
    };
    for (const Case& c : cases) {
        // The cases share one view, so what an earlier case selected has to go first. Scrolling
        // may carry over, which Click allows for by subtracting the position.
        m_View.ClearSelection(false);
        for (const auto& [index, shift] : c.clicks)
            Click(index, shift);
        EXPECT_EQ(SelectedSet(), c.selection) << c.name;
        EXPECT_EQ(m_View.FocusedIndex(), c.focus) << c.name;
        EXPECT_EQ(m_Manager.AnchorIndex(), c.anchor) << c.name;
    }
}

// The steps form one sequence, each starting from the state the previous one left, so reordering
// them changes the expected values. Plain keys move focus and selection together, shift extends
// from the anchor, and ctrl moves the focus alone: ctrl up goes from 13 to 12 without touching 11
// to 13, and ctrl space then takes 12 out.
TEST_F(CustomViewTest, KeyboardRules)
{
    struct Step {
        std::uint16_t key;
        Pavex::TShiftState shift;
        std::set<std::int32_t> selection;
        std::int32_t focus;
    };
    Click(10);
    const Step steps[] = {
        {Pavex::VK_DOWN, 0, {11}, 11},
        {Pavex::VK_DOWN, Pavex::ssShift, {11, 12}, 12},
        {Pavex::VK_DOWN, Pavex::ssShift, {11, 12, 13}, 13},
        {Pavex::VK_UP, Pavex::ssCtrl, {11, 12, 13}, 12},
        {Pavex::VK_SPACE, Pavex::ssCtrl, {11, 13}, 12},
        {Pavex::VK_HOME, 0, {0}, 0},
        {Pavex::VK_UP, 0, {0}, 0},
        {Pavex::VK_END, Pavex::ssShift, {}, 99},
    };
    for (const Step& step : steps) {
        // KeyDown stands first so that it runs for every step; with the operands swapped,
        // short-circuiting would skip the space key altogether. Up on row 0 must still count as
        // handled, though it moves nothing.
        EXPECT_TRUE(m_View.KeyDown(step.key, step.shift) || step.key == Pavex::VK_SPACE);
        if (step.key == Pavex::VK_END) {
            // From anchor 0 to 99: everything.
            EXPECT_EQ(m_View.SelectedCount(), 100);
        } else {
            EXPECT_EQ(SelectedSet(), step.selection) << step.key;
        }
        EXPECT_EQ(m_View.FocusedIndex(), step.focus) << step.key;
    }
    // Letters are not for KeyDown; the speed search receives them through KeyPress.
    EXPECT_FALSE(m_View.KeyDown('A', 0));
}

// Paging works in pixels from the top of the focused row, not by a count of rows, and clamps the
// target to the content.
TEST_F(CustomViewTest, PageDownLandsOneClientHeightBelowTheFocusedTop)
{
    m_View.FocusItem(5);
    ASSERT_TRUE(m_View.KeyDown(Pavex::VK_NEXT, 0));
    // 160 pixels below row 5's top (80): offset 240, row 15.
    EXPECT_EQ(m_View.FocusedIndex(), 15);
    m_View.FocusItem(95);
    ASSERT_TRUE(m_View.KeyDown(Pavex::VK_NEXT, 0));
    // Clamped to the last content pixel (1599): the last row.
    EXPECT_EQ(m_View.FocusedIndex(), 99);
    ASSERT_TRUE(m_View.KeyDown(Pavex::VK_PRIOR, 0));
    // Row 99 starts at 1584, and 1584 - 160 = 1424 is the top of row 89.
    EXPECT_EQ(m_View.FocusedIndex(), 89);
    // Row 99 had scrolled to the end (1440); row 89 (top 1424) above the
    // viewport is scrolled to its top.
    EXPECT_EQ(m_View.VertPosition(), 1424);
    // With the selection cleared, page down goes to row 0, not one page on from row 89.
    m_View.ClearSelection(false);
    ASSERT_TRUE(m_View.KeyDown(Pavex::VK_NEXT, 0));
    EXPECT_EQ(m_View.FocusedIndex(), 0);
}

TEST_F(CustomViewTest, ScrollingMovesByItemsAndLandsOnItemTops)
{
    // Rows 0, 3, 6 and so on are 30 pixels high and the others 16, so the tops run 0, 30, 46, 62,
    // 92. Uneven heights tell a move by one row from a move by a fixed number of pixels.
    RowRenderer mixed(16, 3, 30);
    m_View.SetRenderer(&mixed);
    mixed.SetCount(100);
    EXPECT_EQ(m_View.VertPosition(), 0);
    m_View.VerticalScroll(Pavex::SB_LINEDOWN);
    EXPECT_EQ(m_View.VertPosition(), 30);
    m_View.VerticalScroll(Pavex::SB_LINEDOWN);
    EXPECT_EQ(m_View.VertPosition(), 46);
    m_View.VerticalScroll(Pavex::SB_LINEUP);
    EXPECT_EQ(m_View.VertPosition(), 30);
    for (int i = 0; i < 5; ++i) {
        m_View.VerticalScroll(i % 2 == 0 ? Pavex::SB_PAGEDOWN : Pavex::SB_PAGEUP);
        std::int32_t top = 0;
        mixed.ItemAtOffset(m_View.VertPosition(), top);
        EXPECT_EQ(top, m_View.VertPosition());
    }
    // Three rows take 62 pixels, so row 48 starts at 16 * 62 = 992 and ends at 1022. A thumb at
    // 1000 therefore snaps back to 992.
    m_View.VerticalScroll(Pavex::SB_THUMBTRACK, 1000);
    std::int32_t top = 0;
    mixed.ItemAtOffset(1000, top);
    EXPECT_EQ(m_View.VertPosition(), top);
    // The last page starts on an item boundary.
    m_View.VerticalScroll(Pavex::SB_BOTTOM);
    mixed.ItemAtOffset(m_View.VertPosition(), top);
    EXPECT_EQ(top, m_View.VertPosition());
    m_View.MouseWheel(1);
    EXPECT_LT(m_View.VertPosition(), m_View.VertRange() - m_View.ClientHeight());
    // The local renderer dies before the view does, so the fixture's renderer goes back in first.
    m_View.SetRenderer(&m_Renderer);
}

// Typed text is lowered and gathered, and each key is tried against the renderer before it is
// kept. The renderer compares with "row <index>" in lower case, so an unlowered "R" would find
// nothing.
TEST_F(CustomViewTest, SpeedSearch)
{
    m_View.SpeedSearch = true;
    EXPECT_TRUE(m_View.KeyPress("R"));
    EXPECT_TRUE(m_View.KeyPress("o"));
    EXPECT_EQ(m_View.SpeedSearchText(), "ro");
    EXPECT_EQ(m_Host.timers[TCustomView::SPEED_SEARCH_TIMER], TCustomView::SPEED_SEARCH_INTERVAL);
    // A key that finds nothing leaves the text as it was and is not handled.
    EXPECT_FALSE(m_View.KeyPress("x"));
    EXPECT_EQ(m_View.SpeedSearchText(), "ro");
    EXPECT_TRUE(m_View.KeyPress("w"));
    EXPECT_TRUE(m_View.KeyPress(" "));
    EXPECT_TRUE(m_View.KeyPress("4"));
    EXPECT_TRUE(m_View.KeyPress("2"));
    // "row 4" stops at row 4, the first match; the added 2 moves the focus on to row 42.
    EXPECT_EQ(m_View.FocusedIndex(), 42);
    EXPECT_TRUE(m_View.KeyPress("\b"));
    EXPECT_EQ(m_View.SpeedSearchText(), "row 4");
    // Firing the timer by hand stands for the pause after which the gathered text is forgotten.
    m_View.TimerFired(TCustomView::SPEED_SEARCH_TIMER);
    EXPECT_EQ(m_View.SpeedSearchText(), "");
    m_View.SpeedSearch = false;
    EXPECT_FALSE(m_View.KeyPress("r"));
}

// The number of GetContentSize calls stands in for the number of layouts. At the bottom the valid
// scroll limit depends on the client height, so a change of height alone must lay out again.
TEST_F(CustomViewTest, AResizeInHeightAtTheEndRelaysOut)
{
    m_View.VerticalScroll(Pavex::SB_BOTTOM);
    const int before = m_Renderer.contentSizes;
    m_View.Resize(200, 120);
    EXPECT_GT(m_Renderer.contentSizes, before);
    // Not at the end, and no width flags: no re-layout.
    m_View.VerticalScroll(Pavex::SB_TOP);
    const int after = m_Renderer.contentSizes;
    m_View.Resize(200, 100);
    m_View.Resize(180, 100);
    EXPECT_EQ(m_Renderer.contentSizes, after);
    // A width-dependent renderer re-lays out on a width change.
    m_Renderer.widthDependent = true;
    m_View.Resize(170, 100);
    EXPECT_GT(m_Renderer.contentSizes, after);
}

// The paint rectangle is in client coordinates: at position 400 it covers content 420 to 450. Rows
// 26 (416 to 432) and 28 (448 to 464) are cut by its edges and still have to paint.
TEST_F(CustomViewTest, OnlyRowsMeetingThePaintRectanglePaint)
{
    Pavex::TFakeCanvas canvas;
    m_View.VerticalScroll(Pavex::SB_THUMBTRACK, 400);
    m_Renderer.painted.clear();
    m_View.Paint(canvas, Pavex::TRect{0, 20, 200, 50});
    // Position 400 is row 25; the rectangle 20..50 holds rows 26 to 28.
    EXPECT_EQ(m_Renderer.painted, (std::vector<std::int32_t>{26, 27, 28}));
    EXPECT_EQ(canvas.Calls.front(), "FillRect 0,20,200,50 $FFFFFF");
}

// The bounds are inclusive, so 0 and 5 span the six values. The first flag asks for the insert
// position when the key is missing, the second for the first of several equal values.
TEST_F(CustomViewTest, BinarySearchFindsFirstAndInsertPositions)
{
    const std::vector<int> values = {1, 3, 3, 3, 5, 8};
    // The lambda captures nothing, so the list has to arrive through the context pointer. Its
    // result is negative, zero or positive as the element is below, equal to or above the key.
    auto compare = [](void* context, std::int32_t index, const void* key) {
        const auto& list = *static_cast<const std::vector<int>*>(context);
        return list[static_cast<std::size_t>(index)] - *static_cast<const int*>(key);
    };
    void* context = const_cast<std::vector<int>*>(&values);
    const int three = 3;
    const int four = 4;
    const int nine = 9;
    EXPECT_EQ(TCustomView::BinarySearch(&three, 0, 5, false, true, compare, context), 1);
    // Without the first-match flag any of the equal values at 1 to 3 would be a correct find; 2 is
    // the midpoint of 0 and 5.
    EXPECT_EQ(TCustomView::BinarySearch(&three, 0, 5, false, false, compare, context), 2);
    EXPECT_EQ(TCustomView::BinarySearch(&four, 0, 5, false, false, compare, context), -1);
    EXPECT_EQ(TCustomView::BinarySearch(&four, 0, 5, true, false, compare, context), 4);
    // A key above all values inserts one past the upper bound, so the result may equal the element
    // count and must not be used as an index unchecked.
    EXPECT_EQ(TCustomView::BinarySearch(&nine, 0, 5, true, false, compare, context), 6);
}

// Accessibility ids are one-based: id n is row n - 1. Id 0 is the view itself until a row has the
// focus, and then answers for that row.
TEST_F(CustomViewTest, AccessibilityAnswers)
{
    EXPECT_EQ(m_View.AccessibleName(0), "");
    EXPECT_FALSE(m_View.AccessibleIsListItem(0));
    EXPECT_EQ(m_View.AccessibleFocus(), std::nullopt);
    EXPECT_EQ(m_View.AccessibleSelection(), std::nullopt);
    EXPECT_EQ(m_View.AccessibleState(0), TCustomView::STATE_SYSTEM_FOCUSABLE | TCustomView::STATE_SYSTEM_MULTISELECTABLE);
    Click(4);
    Click(7, Pavex::ssCtrl);
    // Rows 4 and 7 are selected and 7 has the focus, so the selection answers 5 for the first
    // selected row and the focus answers 8.
    EXPECT_EQ(m_View.AccessibleSelection(), 5);
    EXPECT_EQ(m_View.AccessibleName(0), "Row 7");
    EXPECT_TRUE(m_View.AccessibleIsListItem(0));
    EXPECT_EQ(m_View.AccessibleFocus(), 8);
    EXPECT_EQ(m_View.AccessibleValue(5), "40");
    // Row 4 starts at 4 * 16 = 64. The width is the renderer's content width of 300, not the 200
    // pixels of the client area.
    EXPECT_EQ(m_View.AccessibleLocation(5), Pavex::Bounds(0, 64, 300, 16));
    EXPECT_EQ(m_View.AccessibleState(5), TCustomView::STATE_SYSTEM_SELECTABLE | TCustomView::STATE_SYSTEM_FOCUSABLE |
                                             TCustomView::STATE_SYSTEM_SELECTED);
    // y 40 lies in row 2 (32 to 48), which is id 3.
    EXPECT_EQ(m_View.AccessibleHitTest(Pavex::TPoint{3, 40}), 3);
    EXPECT_FALSE(m_Host.events.empty());
}

} // namespace
