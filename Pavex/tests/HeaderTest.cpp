// The header's logic against a fake host and the fake canvas: width
// sharing, hit tests, hot and pressed sections with their timer, clicks,
// drop-down menus, and the painting of sections (classic and themed).

#include "PavexTestSupport.h"

#include <Pavex/PavexColors.h>
#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexHeaders.h>
#include <Pavex/PavexProperties.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Pavex::TPavexHeader;
using Pavex::TPavexHeaderSection;
using Pavex::TRect;

// Takes the window's part: a test sets the client area and the cursor, and reads back what the
// header asked for.
class FakeHeaderHost : public Pavex::IHeaderHost {
public:
    TRect ClientRect() const override { return client; }
    // A null rectangle is recorded as four times -1, so it can be told from the real areas in the
    // list.
    void Invalidate(const TRect* rect, bool) override { invalidated.push_back(rect != nullptr ? *rect : TRect{-1, -1, -1, -1}); }
    // Separate from the points given to the mouse calls, so a test has to move it itself when the
    // header is to find the mouse elsewhere.
    Pavex::TPoint CursorPos() const override { return cursor; }
    // The two offsets differ, so a missing conversion or swapped axes would show in the result.
    Pavex::TPoint ClientToScreen(Pavex::TPoint point) const override { return {point.X + 100, point.Y + 200}; }
    void StartHotTimer(int milliseconds) override { timer = milliseconds; ++timerStarts; }
    void StopHotTimer() override { timer = 0; }

    TRect client{0, 0, 320, 20};
    Pavex::TPoint cursor{-1, -1};
    // The interval in milliseconds, or 0 while the timer is stopped.
    int timer = 0;
    int timerStarts = 0;
    std::vector<TRect> invalidated;
};

// Popup returns at once and notes whether the header says that a menu is showing during the call,
// which cannot be seen from outside afterwards.
class FakeMenu : public Pavex::IHeaderMenu {
public:
    void Popup(Pavex::TPoint point) override
    {
        shown.push_back(point);
        if (header != nullptr)
            showingWhileOpen = header->MenuShowing();
    }
    std::vector<Pavex::TPoint> shown;
    // Optional; without it Popup records only the point.
    TPavexHeader* header = nullptr;
    bool showingWhileOpen = false;
};

class HeaderTest : public PavexTesting::ThrowingContracts {
protected:
    // The host is set before any section is added, so widths are worked out against its client
    // area from the start.
    HeaderTest() { m_Header.SetHost(&m_Host); }
    TPavexHeaderSection* Add(const std::string& caption, std::int32_t width,
                             Pavex::TPavexHeaderSectionWidthType type = Pavex::wtFixed)
    {
        TPavexHeaderSection* section = m_Header.Sections().Add();
        section->SetCaption(caption);
        section->SetWidth(width);
        section->SetWidthType(type);
        return section;
    }
    std::vector<std::int32_t> Widths()
    {
        std::vector<std::int32_t> widths;
        for (std::int32_t i = 0; i < m_Header.Sections().Count(); ++i)
            widths.push_back(m_Header.Sections().Items(i)->Width());
        return widths;
    }
    // The widths add up to 320, the host's default client width, and the edges fall at 0, 20, 140,
    // 260 and 320. The coordinates in the tests below rest on these.
    void AddConsoleSections()
    {
        Add("", 20);
        Add("Time", 120);
        Add("Comment", 120);
        Add("Progress", 60);
    }
    static std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    // Declared before the header and so destroyed after it, which keeps the header's pointer to it
    // valid throughout.
    FakeHeaderHost m_Host;
    TPavexHeader m_Header;
};

using Strings = std::vector<std::string>;

TEST_F(HeaderTest, ClientSectionsShareTheFreeWidthAndTheLastTakesTheRest)
{
    m_Host.client.Right = 121;
    Add("a", 10, Pavex::wtClient);
    Add("b", 10, Pavex::wtClient);
    Add("fixed", 20);
    // The fixed section leaves 121 - 20 = 101, which gives 50 to each client section; the odd
    // pixel goes to the last section, though that one is fixed.
    EXPECT_EQ(Widths(), (std::vector<std::int32_t>{50, 50, 21}));
    // Stable on the next adjustment.
    m_Header.AdjustSectionWidths();
    // Now the last section counts as 21, so 121 - 21 = 100 is shared without a remainder and
    // nothing moves.
    EXPECT_EQ(Widths(), (std::vector<std::int32_t>{50, 50, 21}));

    TPavexHeader second;
    FakeHeaderHost host;
    host.client.Right = 121;
    second.SetHost(&host);
    second.Sections().Add()->SetWidth(20);
    second.Sections().Add()->SetWidthType(Pavex::wtClient);
    second.Sections().Add()->SetWidthType(Pavex::wtClient);
    EXPECT_EQ(second.Sections().Items(1)->Width(), 50);
    // Here the last section is a client section itself: 20 + 50 + 51 = 121.
    EXPECT_EQ(second.Sections().Items(2)->Width(), 51);
    // Too little room: no negative share.
    host.client.Right = 10;
    second.Resized();
    // 10 - 20 would leave a share of -10 to divide.
    EXPECT_EQ(second.Sections().Items(1)->Width(), 0);
}

TEST_F(HeaderTest, OnlyFixedSectionsNeverChangeOnResize)
{
    AddConsoleSections();
    // Below, equal to and above the total of 320: without a client section even the last one is
    // not stretched.
    for (const std::int32_t width : {100, 320, 1000}) {
        m_Host.client.Right = width;
        m_Header.Resized();
        EXPECT_EQ(Widths(), (std::vector<std::int32_t>{20, 120, 120, 60}));
    }
}

TEST_F(HeaderTest, SectionRectAndSectionAt)
{
    AddConsoleSections();
    const TPavexHeaderSection* time = m_Header.Sections().Items(1);
    EXPECT_EQ(m_Header.SectionRect(time), (TRect{20, 0, 140, 20}));
    EXPECT_EQ(m_Header.SectionAt(19, 5), m_Header.Sections().Items(0));
    // A shared edge belongs to the section on its right: 19 is still the first, 20 is already the
    // second.
    EXPECT_EQ(m_Header.SectionAt(20, 5), time);
    EXPECT_EQ(m_Header.SectionAt(319, 5), m_Header.Sections().Items(3));
    EXPECT_EQ(m_Header.SectionAt(320, 5), nullptr);  // beyond the last
    EXPECT_EQ(m_Header.SectionAt(5, -1), nullptr);
    EXPECT_EQ(m_Header.SectionAt(5, 21), nullptr);
    // The lower edge differs from the right one: y = 20, the client area's bottom, still hits, and
    // only 21 misses.
    EXPECT_EQ(m_Header.SectionAt(5, 20), m_Header.Sections().Items(0));
}

TEST_F(HeaderTest, HotAndPressedStatesAndTheClick)
{
    AddConsoleSections();
    std::vector<TPavexHeaderSection*> clicks;
    m_Header.OnSectionClick = [&](TPavexHeader&, TPavexHeaderSection* section) { clicks.push_back(section); };
    TPavexHeaderSection* time = m_Header.Sections().Items(1);
    TPavexHeaderSection* comment = m_Header.Sections().Items(2);
    // Adding the sections may have recorded areas of its own, which would spoil the exact
    // comparison below.
    m_Host.invalidated.clear();
    m_Header.MouseMove(0, 30, 5);
    EXPECT_EQ(m_Header.HotSection(), time);
    EXPECT_EQ(time->State(), Pavex::THeaderSectionState::Hot);
    EXPECT_EQ(m_Host.timer, 500);
    // Becoming hot asks for the same area twice, and the test holds the header to both requests.
    EXPECT_EQ(m_Host.invalidated, (std::vector<TRect>{{20, 0, 140, 20}, {20, 0, 140, 20}}));
    m_Header.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 30, 5);
    EXPECT_EQ(m_Header.PressedSection(), time);
    EXPECT_EQ(time->State(), Pavex::THeaderSectionState::Pressed);
    // Released inside: one click; the section is hot again.
    m_Host.cursor = {31, 5};
    m_Header.MouseUp(Pavex::TMouseButton::mbLeft, 0, 31, 5);
    EXPECT_EQ(clicks, (std::vector<TPavexHeaderSection*>{time}));
    EXPECT_EQ(m_Header.PressedSection(), nullptr);
    EXPECT_EQ(time->State(), Pavex::THeaderSectionState::Hot);

    // Pressed, moved to another section (no hot change while pressed), released there: no click.
    m_Header.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 30, 5);
    // While a section is pressed, the hot one stays as it was; only the release below moves it on
    // to the section under the mouse.
    m_Header.MouseMove(Pavex::ssLeft, 150, 5);
    EXPECT_EQ(m_Header.HotSection(), time);
    m_Host.cursor = {150, 5};
    m_Header.MouseUp(Pavex::TMouseButton::mbLeft, 0, 150, 5);
    // Still the one click from before: press and release have to fall on the same section.
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(m_Header.HotSection(), comment);
    EXPECT_EQ(time->State(), Pavex::THeaderSectionState::Normal);
    EXPECT_EQ(comment->State(), Pavex::THeaderSectionState::Hot);

    // The right button neither presses nor clicks.
    m_Header.MouseDown(Pavex::TMouseButton::mbRight, Pavex::ssRight, 150, 5);
    EXPECT_EQ(m_Header.PressedSection(), nullptr);
    // Cancel mode drops the press.
    m_Header.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 150, 5);
    // The press ends without a click, and the section turns hot rather than normal.
    m_Header.CancelMode();
    EXPECT_EQ(m_Header.PressedSection(), nullptr);
    EXPECT_EQ(comment->State(), Pavex::THeaderSectionState::Hot);
}

TEST_F(HeaderTest, TheHotTimerClearsTheHotSectionOnceTheMouseHasLeft)
{
    AddConsoleSections();
    m_Header.MouseMove(0, 30, 5);
    ASSERT_TRUE(m_Header.HotTimerRunning());
    m_Host.cursor = {30, 5};
    m_Header.HotTimerTick();
    // The tick reads the host's cursor, which is still inside the section, so nothing changes.
    EXPECT_NE(m_Header.HotSection(), nullptr);
    m_Host.cursor = {30, 40};  // below the header, no move event came
    // y = 40 lies below the 20 pixel header. No mouse call reports this, so the tick has to find
    // it out and stop the timer as well.
    m_Header.HotTimerTick();
    EXPECT_EQ(m_Header.HotSection(), nullptr);
    EXPECT_FALSE(m_Header.HotTimerRunning());
    EXPECT_EQ(m_Host.timer, 0);
    EXPECT_EQ(m_Header.Sections().Items(1)->State(), Pavex::THeaderSectionState::Normal);
    m_Header.MouseMove(0, 30, 5);
    // The second way to lose the hot state: an explicit leave, without waiting for a tick.
    m_Header.MouseLeave();
    EXPECT_EQ(m_Header.HotSection(), nullptr);
}

TEST_F(HeaderTest, ADropDownSectionOpensItsMenuBelowItsLeftEdgeAndFiresNoClick)
{
    AddConsoleSections();
    FakeMenu menu;
    menu.header = &m_Header;
    FakeMenu popup;
    TPavexHeaderSection* comment = m_Header.Sections().Items(2);
    comment->SetDropDownPopupMenu(&popup);
    comment->SetDropDownMenu(&menu);
    int clicks = 0;
    m_Header.OnSectionClick = [&](TPavexHeader&, TPavexHeaderSection*) { ++clicks; };
    m_Header.MouseMove(0, 150, 5);
    m_Host.cursor = {150, 5};
    // The menu opens on the press, not on the release, and Popup has returned by the time this
    // call ends.
    m_Header.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 150, 5);
    ASSERT_EQ(menu.shown.size(), 1u);
    // The section runs from 140 to 260, so its lower left corner is (140, 20); the host's offsets
    // make it (240, 220) on the screen.
    EXPECT_EQ(menu.shown[0], (Pavex::TPoint{140 + 100, 20 + 200}));
    EXPECT_TRUE(popup.shown.empty());  // the bar menu is preferred
    // The flag covers just the time of the Popup call: true inside it, false again on the next
    // line.
    EXPECT_TRUE(menu.showingWhileOpen);
    EXPECT_FALSE(m_Header.MenuShowing());
    // No press is left once the menu has closed, so the release that follows has nothing to turn
    // into a click.
    EXPECT_EQ(m_Header.PressedSection(), nullptr);
    m_Header.MouseUp(Pavex::TMouseButton::mbLeft, 0, 150, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(m_Header.HotSection(), comment);
    // A destroyed menu is forgotten: the popup menu serves.
    m_Header.MenuDestroyed(&menu);
    EXPECT_EQ(comment->DropDownMenu(), nullptr);
    m_Header.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 150, 5);
    EXPECT_EQ(popup.shown.size(), 1u);
}

TEST_F(HeaderTest, ANarrowSectionShowsNoCaptionThatDoesNotFit)
{
    // One pixel below the limit of 60. The canvas counts 7 pixels a character, so the caption
    // needs 98 where 59 less 21 on each side leaves 17.
    Add("A long caption", 59);
    Pavex::TFakeCanvas canvas(7, 13);
    m_Header.Paint(canvas);
    EXPECT_TRUE(Matching(canvas.Calls, "DrawText").empty());
    // A caption that fits shows.
    m_Header.Sections().Items(0)->SetCaption("Ab");
    canvas.Calls.clear();
    m_Header.Paint(canvas);
    EXPECT_EQ(Matching(canvas.Calls, "DrawText").size(), 1u);
    // From 60 pixels on, a caption that does not fit is drawn with an ellipsis.
    m_Header.Sections().Items(0)->SetCaption("A long caption");
    // The text area is now 21 to 39, 18 pixels wide: too narrow even for the three dots at 21, yet
    // the text is drawn.
    m_Header.Sections().Items(0)->SetWidth(60);
    canvas.Calls.clear();
    m_Header.Paint(canvas);
    // (The fake canvas records the text as the ellipsis leaves it.)
    EXPECT_EQ(Matching(canvas.Calls, "DrawText"), (Strings{"DrawText 21,0,39,20 $8824 $000000 '...'"}));
}

TEST_F(HeaderTest, TheConsolesFourSectionsClassic)
{
    AddConsoleSections();
    // Being disabled shows in the captions' colour: $808080 here, $000000 in the tests with an
    // enabled header.
    m_Header.SetEnabled(false);
    Pavex::TFakeCanvas canvas(7, 13);
    m_Header.Paint(canvas);
    // The complete list is compared, so the order counts too: background, edge, then the sections
    // from left to right. Captions keep 21 pixels from both sides, so "Time" in 20 to 140 gets 41
    // to 119.
    const Strings expected = {
        "FillRect 0,0,320,20 $C8D0D4",
        // The raised inner edge.
        "Line 0,19-0,0 $FFFFFF",
        "Line 0,0-319,0 $FFFFFF",
        "Line 0,19-319,19 $808080",
        "Line 319,19-319,-1 $808080",
        // The first section: its separator one pixel further left.
        "Line 18,2-18,18 $808080",
        "Line 19,2-19,18 $FFFFFF",
        // "Time".
        "Line 139,2-139,18 $808080",
        "Line 140,2-140,18 $FFFFFF",
        "DrawText 41,0,119,20 $8824 $808080 'Time'",
        // "Comment".
        "Line 259,2-259,18 $808080",
        "Line 260,2-260,18 $FFFFFF",
        "DrawText 161,0,239,20 $8824 $808080 'Comment'",
        // "Progress": the last section draws no separator; 60 pixels wide,
        // its caption is drawn although it does not fit.
        "DrawText 281,0,299,20 $8824 $808080 '...'",
    };
    EXPECT_EQ(canvas.Calls, expected);
}

TEST_F(HeaderTest, TheConsolesFourSectionsThemedWithSortArrowAndDropDown)
{
    AddConsoleSections();
    FakeMenu menu;
    m_Header.Sections().Items(1)->SetSortDirection(Pavex::sdDescending);
    m_Header.Sections().Items(2)->SetDropDownMenu(&menu);
    // Set directly, without a mouse call, so painting is tested apart from the hot tracking.
    m_Header.Sections().Items(2)->SetState(Pavex::THeaderSectionState::Hot);
    Pavex::TFakeCanvas canvas(7, 13);
    canvas.Themes = true;
    m_Header.Paint(canvas);
    // A sort arrow narrows the caption as well: with its left edge at 128, "Time" ends at 128 - 21
    // = 107 instead of 119.
    const Strings expected = {
        "Themed 4 0,0,20,20",
        "Themed 4 20,0,140,20",
        // The arrow: 8 by 8, top 0 + 21 div 2 - 4 = 6, left 140 - 8 - 4 = 128.
        "Themed 8 128,6,136,14",
        "DrawText 41,0,107,20 $8824 $000000 'Time'",
        "Themed 5 140,0,260,20",
        // The drop-down arrow takes a = 3 (+ 4) off the right: 260 - 7 - 21.
        "DrawText 161,0,232,20 $8824 $000000 'Comment'",
        // Its box starts at C.left 161 + 49 + 4 = 214, 3 wide: x0 = 213,
        // y0 = 8; the triangle (213,8) (217,8) (215,10), row by row (the
        // end points left out).
        "Line 213,8-218,8 $000000",
        "Line 214,9-217,9 $000000",
        "Line 215,10-216,10 $000000",
        "Themed 4 260,0,320,20",
        "DrawText 281,0,299,20 $8824 $000000 '...'",
    };
    EXPECT_EQ(canvas.Calls, expected);
}

TEST_F(HeaderTest, ClassicSortArrowsAndAPressedSectionInverted)
{
    AddConsoleSections();
    TPavexHeaderSection* time = m_Header.Sections().Items(1);
    time->SetSortDirection(Pavex::sdAscending);
    time->SetState(Pavex::THeaderSectionState::Pressed);
    // Given a size as well, since this test reads a pixel back and not only the recorded calls.
    Pavex::TFakeCanvas canvas(7, 13, 320, 20);
    // Paints one section alone, so no background or edge calls come before it.
    m_Header.PaintSection(canvas, *time);
    EXPECT_EQ(Matching(canvas.Calls, "Draw "), (Strings{"Draw 128,6 8x8"}));
    // Pressed: the caption moves by one pixel, then the section is inverted.
    EXPECT_EQ(Matching(canvas.Calls, "DrawText"), (Strings{"DrawText 42,1,108,21 $8824 $000000 'Time'"}));
    // Has to come last: whatever was drawn after it would stay uninverted.
    EXPECT_EQ(canvas.Calls.back(), "InvertRect 20,0,140,20");
    // The arrow's shadow pixel, inverted with the rest.
    const Pavex::Color shadow = Pavex::ColorToRGB(Pavex::clBtnShadow);
    // The arrow's corner is (128, 6), so this is its pixel (3, 1). The exclusive or flips all 24
    // colour bits, which is what inverting does.
    EXPECT_EQ(canvas.Pixel(128 + 3, 6 + 1), shadow ^ 0xFFFFFF);
    // Descending counts 1 and ascending 0; a pressed section adds 2, but only with the flag true,
    // so 1 + 2 = 3. That makes four images with the flag and two without.
    EXPECT_EQ(Pavex::TPavexHeader::SortImageIndex(Pavex::sdDescending, Pavex::THeaderSectionState::Pressed, true), 3);
    EXPECT_EQ(Pavex::TPavexHeader::SortImageIndex(Pavex::sdDescending, Pavex::THeaderSectionState::Pressed, false), 1);
    EXPECT_EQ(Pavex::TPavexHeader::SortImageIndex(Pavex::sdAscending, Pavex::THeaderSectionState::Hot, true), 0);
    // Without a direction there is no image, and -1 says so.
    EXPECT_EQ(Pavex::TPavexHeader::SortImageIndex(Pavex::sdNone, Pavex::THeaderSectionState::Normal, false), -1);
    EXPECT_EQ(Pavex::TPavexHeader::SortImages(true).Count(), 4);
    EXPECT_EQ(Pavex::TPavexHeader::SortImages(false).Count(), 2);
    // A section too narrow for the arrow draws none.
    time->SetWidth(12);
    canvas.Calls.clear();
    m_Header.PaintSection(canvas, *time);
    EXPECT_TRUE(Matching(canvas.Calls, "Draw ").empty());
}

TEST_F(HeaderTest, ImagesFollowTheAlignment)
{
    Pavex::TImageList images(16, 16);
    images.Add(Pavex::TBitmap(16, 16, Pavex::clRed));
    m_Header.SetImages(&images);
    TPavexHeaderSection* section = Add("Ab", 120);
    section->SetImageIndex(0);
    Pavex::TFakeCanvas canvas(7, 13);
    // Clears the recorded calls before each painting, so every check sees the images of one
    // drawing only.
    auto drawn = [&] {
        canvas.Calls.clear();
        m_Header.PaintSection(canvas, *section);
        return Matching(canvas.Calls, "Draw ");
    };
    // Content: left 16 + 21 = 37, right 120 - 21 = 99; the image at 37 - 16.
    EXPECT_EQ(drawn(), (Strings{"Draw 21,2 16x16"}));
    section->SetAlignment(Pavex::taCenter);
    // The centre of 21..99 less half the caption, half the image and 2.
    EXPECT_EQ(drawn(), (Strings{"Draw 43,2 16x16"}));
    section->SetAlignment(Pavex::taRightJustify);
    // Counted from the right: 99 - 14 - 16 - 2 = 67.
    EXPECT_EQ(drawn(), (Strings{"Draw 67,2 16x16"}));
    section->SetCaption("");
    // Without a caption the margin of 21 does not apply, and the image goes to the section's right
    // edge: 120 - 16 = 104.
    EXPECT_EQ(drawn(), (Strings{"Draw 104,2 16x16"}));
    // An index past the end of the list draws nothing and raises no error.
    section->SetImageIndex(1);  // not in the list
    EXPECT_TRUE(drawn().empty());
    // The header forgets the list when told that it is gone, as it does with menus.
    m_Header.ImagesDestroyed();
    EXPECT_EQ(m_Header.Images(), nullptr);
}

TEST_F(HeaderTest, SectionsAssignTheirPropertiesAndLeaveTheHeaderClean)
{
    TPavexHeaderSection* source = Add("Time", 120);
    source->SetAlignment(Pavex::taCenter);
    source->SetImageIndex(2);
    source->SetSortDirection(Pavex::sdAscending);
    TPavexHeaderSection* target = Add("", 30);
    // With an empty caption the class name stands in; after the assignment below, the caption
    // itself is given.
    EXPECT_EQ(target->DisplayName(), "TPavexHeaderSection");
    // Copies caption, width and sort direction. Alignment and image index stay at the target's own
    // values, as the checks below require, although both were set on the source.
    target->Assign(source);
    EXPECT_EQ(target->Caption(), "Time");
    EXPECT_EQ(target->Width(), 120);
    EXPECT_EQ(target->SortDirection(), Pavex::sdAscending);
    EXPECT_EQ(target->Alignment(), Pavex::taLeftJustify);
    EXPECT_EQ(target->ImageIndex(), -1);
    EXPECT_EQ(target->DisplayName(), "Time");
    // The published properties and their defaults.
    const Pavex::TPropInfo* width = Pavex::GetPropInfo(TPavexHeaderSection::StaticClass(), "Width");
    ASSERT_NE(width, nullptr);
    // The width that a new section has until it is set.
    EXPECT_EQ(width->Default, 50);
    EXPECT_NE(Pavex::GetPropInfo(TPavexHeaderSection::StaticClass(), "WidthType"), nullptr);
    // A hot and pressed section that goes leaves no reference behind.
    m_Header.MouseMove(0, 130, 5);
    m_Header.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 130, 5);
    ASSERT_EQ(m_Header.PressedSection(), target);
    // Deletes the section that is hot and pressed at this moment. Both references must go with it,
    // and the timer stops since nothing is hot any more.
    m_Header.Sections().Delete(1);
    EXPECT_EQ(m_Header.HotSection(), nullptr);
    EXPECT_EQ(m_Header.PressedSection(), nullptr);
    EXPECT_EQ(m_Host.timer, 0);
    // A copied collection.
    Pavex::TPavexHeaderSectionCollection copy;
    copy.Add()->SetCaption("X");
    // Replaces the sections rather than adding to them: one was left in the header, and the count
    // is still 1.
    m_Header.SetSections(copy);
    ASSERT_EQ(m_Header.Sections().Count(), 1);
    EXPECT_EQ(m_Header.Sections().Items(0)->Caption(), "X");
}

} // namespace
