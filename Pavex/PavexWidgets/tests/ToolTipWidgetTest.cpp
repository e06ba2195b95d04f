// The tool tip component on the offscreen platform: delays, recreation with
// the stored settings, the parent's destruction, showing on hover with the
// owner's text, custom-drawn tips kept on a fake desktop, and link clicks.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexSubclassing.h>
#include <PavexWidgets/PavexToolTips.h>

#include <Pavex/PavexFormTools.h>

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using PavexWidgets::TToolTip;
using PavexWidgets::TToolTipWindow;

// A fixed 800 by 600 screen whose work area is the whole desktop, so edge positions do not depend
// on the platform's real screen size.
class FakeDesktop : public Pavex::IScreenGeometry {
public:
    bool WorkArea(Pavex::TRect& area) const override
    {
        area = desktop;
        return true;
    }
    Pavex::TRect VirtualDesktop() const override { return desktop; }
    std::int32_t PrimaryWidth() const override { return desktop.Width(); }
    std::int32_t PrimaryHeight() const override { return desktop.Height(); }
    std::int32_t ColorBits() const override { return 32; }
    Pavex::TRect desktop{0, 0, 800, 600};
};

// Fixture that also keeps account of subclass links: each test must end with as many as it began
// with.
class ToolTipWidgetTest : public ::testing::Test {
protected:
    ToolTipWidgetTest()
    {
        m_Links = Pavex::GetSubclassCtrl().Links().Count();
        m_Parent = std::make_unique<QWidget>();
        m_Parent->resize(200, 100);
        m_Parent->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Parent.get()));
    }
    ~ToolTipWidgetTest() override
    {
        // The tip goes before its parent, the reverse of what the test on the parent's destruction
        // does. Both are reset by hand because members would otherwise be destroyed only after the
        // count is compared.
        m_Tip.reset();
        m_Parent.reset();
        EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
    }
    // The mouse moving over the parent, as the tip window sees it.
    void Hover(QPoint point)
    {
        // Sent directly to the parent, with no button held, so the tip reacts before Hover returns
        // and no real pointer is needed. The point is in the parent's coordinates.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), m_Parent->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_Parent.get(), &move);
    }

    std::unique_ptr<QWidget> m_Parent;
    // Built before the constructor's body counts the links; a tip without a parent holds none, so
    // the count stays a true baseline.
    std::unique_ptr<TToolTip> m_Tip = std::make_unique<TToolTip>();
    std::int32_t m_Links = 0;
};

// One automatic delay sets three: the initial delay equals it, the auto-pop delay is ten times it
// and the reshow delay a fifth. So 500 gives 5000 and 100, and 300 gives 3000 and 60.
TEST_F(ToolTipWidgetTest, AutomaticDelayGivesInitialAutoPopAndReshow)
{
    m_Tip->SetAutomaticDelay(500);
    EXPECT_EQ(m_Tip->InitialDelay(), 500);
    EXPECT_EQ(m_Tip->AutoPopDelay(), 5000);
    EXPECT_EQ(m_Tip->ReshowDelay(), 100);
    EXPECT_FALSE(m_Tip->HandleAllocated());  // no parent, no window
    m_Tip->SetParent(m_Parent.get());
    ASSERT_TRUE(m_Tip->HandleAllocated());
    // The window got the stored delays and answers them.
    EXPECT_EQ(m_Tip->Handle()->DelayTime(PavexWidgets::TTDT_INITIAL), 500);
    // A window exists now, so the setter must also pass the new delays on to it.
    m_Tip->SetAutomaticDelay(300);
    EXPECT_EQ(m_Tip->Handle()->DelayTime(PavexWidgets::TTDT_AUTOPOP), 3000);
    EXPECT_EQ(m_Tip->ReshowDelay(), 60);
    // A single delay can still be set on its own after the automatic one.
    m_Tip->SetInitialDelay(42);
    EXPECT_EQ(m_Tip->InitialDelay(), 42);
}

// Each change of style needs a new window, and the checks at the end show that text, title, icon,
// width and delay were carried through all of them.
TEST_F(ToolTipWidgetTest, StyleAlwaysTipAndNoPrefixRecreateWithTheStoredSettings)
{
    m_Tip->SetText("Hello");
    m_Tip->SetTitle("Title");
    m_Tip->SetTitleIcon(PavexWidgets::tiWarning);
    m_Tip->SetMaxTipWidth(150);
    m_Tip->SetAutoPopDelay(7000);
    m_Tip->SetParent(m_Parent.get());
    // The five setters before this made no window; giving the tip a parent made the first.
    ASSERT_EQ(m_Tip->WindowsCreated(), 1);
    // The flag is present while the property has not been set, and is absent from the styles
    // checked below once SetNoPrefix(true) has run.
    EXPECT_EQ(m_Tip->Handle()->Styles(), PavexWidgets::TTS_NOPREFIX);
    m_Tip->SetStyle(PavexWidgets::tsBalloon);
    EXPECT_EQ(m_Tip->WindowsCreated(), 2);
    m_Tip->SetAlwaysTip(true);
    EXPECT_EQ(m_Tip->WindowsCreated(), 3);
    m_Tip->SetNoPrefix(true);
    EXPECT_EQ(m_Tip->WindowsCreated(), 4);
    m_Tip->SetNoPrefix(true);  // no change, no recreation
    EXPECT_EQ(m_Tip->WindowsCreated(), 4);
    // Fetched after the last change, since each recreation replaces the window.
    TToolTipWindow* window = m_Tip->Handle();
    EXPECT_EQ(window->Styles(), PavexWidgets::TTS_BALLOON | PavexWidgets::TTS_ALWAYSTIP);
    ASSERT_TRUE(window->HasTool());
    EXPECT_EQ(window->Tool().Id, m_Parent.get());
    EXPECT_EQ(window->Tool().Flags,
              PavexWidgets::TTF_SUBCLASS | PavexWidgets::TTF_IDISHWND | PavexWidgets::TTF_TRANSPARENT);
    EXPECT_EQ(window->Title(), "Title");
    EXPECT_EQ(window->TitleIcon(), PavexWidgets::tiWarning);
    EXPECT_EQ(window->MaxTipWidth(), 150);
    EXPECT_EQ(window->DelayTime(PavexWidgets::TTDT_AUTOPOP), 7000);
    // The text is asked for by callback: the stored text shows.
    window->ShowTip();
    EXPECT_TRUE(window->IsShowing());
    EXPECT_EQ(window->ShownText(), "Hello");
    // Only the current window is subclassing the parent (with the tip's own link).
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links + 2);
}

TEST_F(ToolTipWidgetTest, DestroyingTheParentDetachesTheTipAndDestroysItsWindow)
{
    m_Tip->SetParent(m_Parent.get());
    // QPointer becomes null when its object is deleted, so the test can check for destruction
    // without touching freed memory.
    QPointer<TToolTipWindow> window = m_Tip->Handle();
    ASSERT_FALSE(window.isNull());
    // The tip is still alive here and has to let go of parent, window and links by itself.
    m_Parent.reset();
    EXPECT_EQ(m_Tip->Parent(), nullptr);
    EXPECT_FALSE(m_Tip->HandleAllocated());
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
    // The setters still store their values without a window.
    m_Tip->SetMaxTipWidth(99);
    EXPECT_EQ(m_Tip->MaxTipWidth(), 99);
}

// Goes through two ways of hiding a tip, an emptied text and the mouse leaving, and counts a pop
// for each.
TEST_F(ToolTipWidgetTest, HoveringShowsTheTextAfterTheInitialDelayAndLeavingPops)
{
    m_Tip->SetAlwaysTip(true);
    m_Tip->SetInitialDelay(30);
    m_Tip->SetText("Row 7");
    int shows = 0;
    int pops = 0;
    m_Tip->OnShow = [&](TToolTip&, bool&) { ++shows; };
    m_Tip->OnPop = [&](TToolTip&, bool&) { ++pops; };
    m_Tip->SetParent(m_Parent.get());
    TToolTipWindow* window = m_Tip->Handle();
    Hover(QPoint(20, 20));
    // The move only starts the delay; nothing shows until the timer fires.
    EXPECT_TRUE(window->InitialTimerRunning());
    EXPECT_FALSE(window->IsShowing());
    // The macro runs the event loop while it waits, which lets the 30 millisecond timer fire; 2000
    // is only the limit for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(window->IsShowing(), 2000);
    EXPECT_EQ(window->ShownText(), "Row 7");
    EXPECT_EQ(shows, 1);
    // Below the mouse.
    EXPECT_EQ(window->geometry().top(), m_Parent->mapToGlobal(QPoint(20, 20)).y() + 20);
    // An emptied text hides the tip on update.
    m_Tip->SetText("");
    EXPECT_FALSE(window->IsShowing());
    EXPECT_EQ(pops, 1);
    m_Tip->SetText("Again");
    Hover(QPoint(25, 20));
    QTRY_VERIFY_WITH_TIMEOUT(window->IsShowing(), 2000);
    // Sent by hand to the parent, and the tip is gone as soon as the call returns.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_Parent.get(), &leave);
    EXPECT_FALSE(window->IsShowing());
    EXPECT_EQ(pops, 2);
    // An inactive tip never shows.
    m_Tip->SetActive(false);
    // Calling this directly leaves the delay out, so the refusal comes from the inactive state
    // alone.
    window->ShowTip();
    EXPECT_FALSE(window->IsShowing());
}

TEST_F(ToolTipWidgetTest, ACustomTipNearTheBottomRightIsKeptOnTheDesktop)
{
    FakeDesktop desktop;
    const Pavex::IScreenGeometry* previous = Pavex::SetScreenGeometry(&desktop);
    m_Tip->SetAlwaysTip(true);
    // An empty text hides a tip, so some text is needed even though the owner does the drawing.
    m_Tip->SetText(".");
    int measured = 0;
    std::vector<Pavex::TRect> drawn;
    // The owner asks for 200 by 50, and the window adds 3 pixels left and right and 2 above and
    // below: 206 by 54.
    m_Tip->OnCustomDrawGetRect = [&](TToolTip&, Pavex::Canvas&, Pavex::TRect& rect) {
        ++measured;
        rect = Pavex::TRect{0, 0, 200, 50};
    };
    m_Tip->OnCustomDraw = [&](TToolTip&, Pavex::Canvas& canvas, const Pavex::TRect& rect) {
        drawn.push_back(rect);
        canvas.Brush().BrushColor = Pavex::clRed;
        canvas.FillRect(rect);
    };
    m_Tip->SetParent(m_Parent.get());
    TToolTipWindow* window = m_Tip->Handle();
    // The mouse near the desktop's bottom-right corner.
    const QPoint global(790, 590);
    // Hover expects the parent's coordinates and maps them back, so the event carries (790, 590)
    // again.
    Hover(m_Parent->mapFromGlobal(global));
    window->ShowTip();
    ASSERT_TRUE(window->IsShowing());
    EXPECT_EQ(measured, 1);
    const QRect geometry = window->geometry();
    EXPECT_EQ(geometry.width(), 206);
    EXPECT_EQ(geometry.height(), 54);
    // QRect::right() is the last pixel inside, left + width - 1, so 594 + 206 - 1 = 799 and the
    // edge is 800.
    EXPECT_LE(geometry.right() + 1, 800);
    EXPECT_LE(geometry.bottom() + 1, 600);
    EXPECT_GE(geometry.left(), 0);
    EXPECT_EQ(geometry.left(), 800 - 206);
    // Below the mouse the top would be 590 + 20 = 610, already off the desktop; it is moved up to
    // 546 instead.
    EXPECT_EQ(geometry.top(), 600 - 54);
    // Owner-drawn in the rectangle the owner measured.
    const QImage grab = window->grab().toImage();
    // Grabbing paints the window at once, so the drawing callback must have run by now.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), (Pavex::TRect{3, 2, 203, 52}));
    // The point lies inside the owner's rectangle, which spans 3 to 203 across and 2 to 52 down.
    EXPECT_EQ(grab.pixelColor(100, 25), QColor(255, 0, 0));
    PavexWidgetsTesting::SaveGrab(grab, "CustomToolTip.png");
    // The fake desktop is a local object, so the earlier geometry has to be back before it goes
    // out of scope.
    Pavex::SetScreenGeometry(previous);
    // The rectangle is moved, not cut: 5 pixels right and down, still 15 by 15.
    EXPECT_EQ(PavexWidgets::KeepOnDesktop(Pavex::TRect{-5, -5, 10, 10}, desktop.desktop), (Pavex::TRect{0, 0, 15, 15}));
}

// A tip whose tool asks for links.
class LinkToolTip : public TToolTip {
protected:
    void FillToolInfo() override
    {
        // The base fills the record first, and the flag is then added with OR, so the base's own
        // flags stay.
        TToolTip::FillToolInfo();
        ToolInfoRecord().Flags |= PavexWidgets::TTF_PARSELINKS;
    }
};

TEST_F(ToolTipWidgetTest, AClickOnALinkReachesOnLinkClick)
{
    // A tip of its own is used because the link flag comes from the overridden FillToolInfo, which
    // m_Tip lacks.
    auto tip = std::make_unique<LinkToolTip>();
    tip->SetAlwaysTip(true);
    tip->SetText("<a>Open</a> the log");
    int clicks = 0;
    tip->OnLinkClick = [&](TToolTip&, bool& handled) {
        ++clicks;
        handled = true;
    };
    tip->SetParent(m_Parent.get());
    TToolTipWindow* window = tip->Handle();
    Hover(QPoint(10, 10));
    window->ShowTip();
    ASSERT_TRUE(window->IsShowing());
    // Paints immediately rather than on a later turn of the event loop, so the link is drawn
    // before it is clicked.
    window->repaint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(clicks, 1);
    // The handler set handled to true, and the tip stays open after the click.
    EXPECT_TRUE(window->IsShowing());
    // A click beside the link pops the tip.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(window->width() - 4, window->height() - 3));
    EXPECT_FALSE(window->IsShowing());
    // Still one: the click beside the link did not reach OnLinkClick.
    EXPECT_EQ(clicks, 1);
    // Destroyed while the parent lives, so its links are gone before the fixture compares the
    // count; the window pointer is not valid after this.
    tip.reset();
}

} // namespace
