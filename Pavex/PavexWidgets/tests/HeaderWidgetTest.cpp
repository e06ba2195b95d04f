// The header widget on the offscreen platform, driven with QTest: hover,
// press and release give the hot and pressed repaints and the click; the
// hot timer clears the hot section once the mouse has left without a move
// event; a QMenu drops down below its section; the console's header drawn.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexHeaderWidget.h>

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

using Pavex::THeaderSectionState;
using PavexWidgets::THeaderWidget;

// Swallows the mouse's moves and leaving.
class MouseEater : public QObject {
protected:
    // Returning true stops the event in Qt before the watched widget handles it; other event types
    // return false and go through as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::MouseMove || event->type() == QEvent::Leave ||
               event->type() == QEvent::HoverLeave || event->type() == QEvent::HoverMove;
    }
};

// The fixture gives each test a fresh 320 by 20 header whose four sections fill it exactly: 20 +
// 120 + 120 + 60 = 320. Section 1 covers x 20 to 139 and section 2 covers x 140 to 259, which is
// why the tests use x 60 for the one and x 150 or 200 for the other.
class HeaderWidgetTest : public ::testing::Test {
protected:
    HeaderWidgetTest()
    {
        // The reports are shared by the whole process, so they are emptied first; otherwise a
        // report from an earlier test would fail the empty checks here.
        PavexWidgetsTesting::ClearReports();
        m_Widget = std::make_unique<THeaderWidget>();
        m_Widget->resize(320, 20);
        for (const auto& [caption, width] : std::vector<std::pair<std::string, int>>{
                 {"", 20}, {"Time", 120}, {"Comment", 120}, {"Progress", 60}}) {
            Pavex::TPavexHeaderSection* section = m_Widget->Header().Sections().Add();
            section->SetCaption(caption);
            section->SetWidth(width);
        }
        m_Widget->Header().OnSectionClick = [this](Pavex::TPavexHeader&, Pavex::TPavexHeaderSection* section) {
            m_Clicks.push_back(section->Index());
        };
        m_Widget->show();
        // The tests count paints, and a window gets no paint events until it is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
    }
    Pavex::TPavexHeaderSection* Section(int index) { return m_Widget->Header().Sections().Items(index); }
    // Waits for the pending repaints; the count of paints since.
    int Painted(int before)
    {
        // Repaints are posted to the event loop, so the count can rise only once the loop has run;
        // 20 ms is the time given for that.
        QTest::qWait(20);
        return m_Widget->PaintCount() - before;
    }

    std::unique_ptr<THeaderWidget> m_Widget;
    std::vector<int> m_Clicks;
};

TEST_F(HeaderWidgetTest, HoverPressAndReleaseRepaintAndClick)
{
    int paints = m_Widget->PaintCount();
    QTest::mouseMove(m_Widget.get(), QPoint(60, 10));
    EXPECT_EQ(m_Widget->Header().HotSection(), Section(1));
    EXPECT_EQ(Section(1)->State(), THeaderSectionState::Hot);
    EXPECT_GT(Painted(paints), 0);
    paints = m_Widget->PaintCount();
    QTest::mousePress(m_Widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    EXPECT_EQ(Section(1)->State(), THeaderSectionState::Pressed);
    EXPECT_GT(Painted(paints), 0);
    paints = m_Widget->PaintCount();
    // QTest's release sends an event but does not move the cursor, so the cursor is put at the
    // release point to keep the two in agreement. x 61 is still in section 1.
    QCursor::setPos(m_Widget->mapToGlobal(QPoint(61, 10)));
    QTest::mouseRelease(m_Widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(61, 10));
    EXPECT_EQ(m_Clicks, (std::vector<int>{1}));
    // The mouse is still over the section after the click, so the state drops back to hot and not
    // to normal.
    EXPECT_EQ(Section(1)->State(), THeaderSectionState::Hot);
    EXPECT_GT(Painted(paints), 0);
    // Pressed in one section, released in another: no click.
    QTest::mousePress(m_Widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    // x 200 lies in section 2, so the button comes up over another section than the one pressed at
    // x 60. The click list is not cleared in between: a wrong click would show as a second entry.
    QTest::mouseMove(m_Widget.get(), QPoint(200, 10));
    QCursor::setPos(m_Widget->mapToGlobal(QPoint(200, 10)));
    QTest::mouseRelease(m_Widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    EXPECT_EQ(m_Clicks, (std::vector<int>{1}));
    EXPECT_EQ(m_Widget->Header().HotSection(), Section(2));
    EXPECT_EQ(Section(1)->State(), THeaderSectionState::Normal);
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

TEST_F(HeaderWidgetTest, TheHotTimerClearsTheHotSectionAfterTheMouseLeftWithoutAMove)
{
    QCursor::setPos(m_Widget->mapToGlobal(QPoint(150, 10)));
    QTest::mouseMove(m_Widget.get(), QPoint(150, 10));
    ASSERT_EQ(m_Widget->Header().HotSection(), Section(2));
    ASSERT_TRUE(m_Widget->Header().HotTimerRunning());
    // The mouse goes away with no event for the header: none gets through.
    MouseEater eater;
    // The filter goes in only now because the move above had to reach the header to make section 2
    // hot and start the timer.
    m_Widget->installEventFilter(&eater);
    QElapsedTimer elapsed;
    elapsed.start();
    // y 300 is far below the 20 pixel high header.
    QCursor::setPos(m_Widget->mapToGlobal(QPoint(150, 300)));
    QTest::qWait(100);
    // After 100 ms the section must still be hot, which shows that no event cleared it. The lower
    // bound of 300 ms on the elapsed time below then ties the clearing to the timer.
    EXPECT_EQ(m_Widget->Header().HotSection(), Section(2));
    QTRY_VERIFY_WITH_TIMEOUT(m_Widget->Header().HotSection() == nullptr, 3000);
    EXPECT_GE(elapsed.elapsed(), 300);
    m_Widget->removeEventFilter(&eater);
    EXPECT_EQ(Section(2)->State(), THeaderSectionState::Normal);
    EXPECT_FALSE(m_Widget->Header().HotTimerRunning());
}

TEST_F(HeaderWidgetTest, AQMenuDropsDownBelowItsSectionAndNoClickFollows)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Sort by time"));
    m_Widget->SetSectionMenu(Section(1), &menu);
    QPoint shownAt;
    // The timer has to be armed before the press: shownAt is compared as soon as the press
    // returns, so the menu must open, be measured and close while the press is still being
    // handled.
    QTimer::singleShot(50, &menu, [&] {
        shownAt = menu.pos();
        menu.close();
    });
    QTest::mouseMove(m_Widget.get(), QPoint(60, 10));
    QTest::mousePress(m_Widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    // Section 1 begins at x 20, after the 20 pixel first section, and the header's bottom edge is
    // y 20.
    EXPECT_EQ(shownAt, m_Widget->mapToGlobal(QPoint(20, 20)));
    // No section stays pressed once the menu has closed, so the release below has nothing to
    // complete and gives no click.
    EXPECT_EQ(m_Widget->Header().PressedSection(), nullptr);
    QTest::mouseRelease(m_Widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    EXPECT_TRUE(m_Clicks.empty());
}

TEST_F(HeaderWidgetTest, TheConsolesHeaderDrawnThemedAndClassic)
{
    Section(1)->SetSortDirection(Pavex::sdAscending);
    const QImage themed = m_Widget->grab().toImage();
    PavexWidgetsTesting::SaveGrab(themed, "HeaderThemed.png");
    m_Widget->SetThemed(false);
    const QImage classic = m_Widget->grab().toImage();
    PavexWidgetsTesting::SaveGrab(classic, "HeaderClassic.png");
    // Classic: the separators of the first section in shadow and highlight.
    const QColor shadow = QApplication::palette().color(QPalette::Dark);
    // The first section is 20 pixels wide, so x 18 is its last column but one. Comparing rgb()
    // leaves out the colour's other details, such as how the QColor was specified.
    EXPECT_EQ(classic.pixelColor(18, 10).rgb(), shadow.rgb());
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

} // namespace
