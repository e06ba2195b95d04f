// The custom view widget on the offscreen platform, driven with QTest:
// 100,000 rows of a test renderer, selection by mouse and keys, the wheel,
// painting of the visible rows only, errors reported at the event boundary,
// and the accessible object.

#include "CustomViewTestSupport.h"
#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexCustomViewWidget.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using PavexTesting::RowRenderer;
using PavexWidgets::TCustomViewWidget;

// The rows are 18 pixels high in a widget 200 high, so about a dozen of the 100,000 are in view at
// a time.
class CustomViewWidgetTest : public ::testing::Test {
protected:
    CustomViewWidgetTest()
    {
        // The reports are shared between tests, and the counts below must cover this test alone.
        PavexWidgetsTesting::ClearReports();
        m_Widget = std::make_unique<TCustomViewWidget>();
        m_Widget->resize(240, 200);
        m_Widget->View().SetRenderer(&m_Renderer);
        m_Widget->View().SetSelectionManager(&m_Manager);
        m_Renderer.contentWidth = 220;
        m_Renderer.SetCount(100000);
        m_Widget->show();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and can't be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
    }
    ~CustomViewWidgetTest() override
    {
        // The view holds plain pointers to the renderer and the manager, so both are detached
        // while they still exist.
        m_Widget->View().SetRenderer(nullptr);
        m_Widget->View().SetSelectionManager(nullptr);
    }
    // Turns a row's place in the content into a viewport point, 4 pixels below the row's top.
    // Unscrolled, row 2 starts at 36 and gives 10, 40. The scroll position is read at the call, so
    // ask again after scrolling, and only for a row in view.
    QPoint RowPoint(std::int32_t index)
    {
        return QPoint(10, m_Renderer.GetItemTop(index) - m_Widget->View().VertPosition() + 4);
    }
    std::set<std::int32_t> Selection()
    {
        std::set<std::int32_t> selected;
        for (std::int32_t i = 0; i < m_Widget->View().SelectedCount(); ++i)
            selected.insert(m_Widget->View().Selected(i));
        return selected;
    }

    RowRenderer m_Renderer{18};
    Pavex::TCustomViewIndexSelectionManager m_Manager;
    std::unique_ptr<TCustomViewWidget> m_Widget;
};

TEST_F(CustomViewWidgetTest, ClicksKeysAndTheWheelReachTheView)
{
    QWidget* viewport = m_Widget->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(Selection(), (std::set<std::int32_t>{2}));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, RowPoint(5));
    // Shift extends from the row clicked before, 2, to row 5.
    EXPECT_EQ(Selection(), (std::set<std::int32_t>{2, 3, 4, 5}));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, RowPoint(3));
    EXPECT_EQ(Selection(), (std::set<std::int32_t>{2, 4, 5}));
    // Control-click took row 3 out of the selection but still moved the focus to it. The Down key
    // therefore goes to row 4 and selects that row alone.
    EXPECT_EQ(m_Widget->View().FocusedIndex(), 3);
    QTest::keyClick(m_Widget.get(), Qt::Key_Down);
    EXPECT_EQ(Selection(), (std::set<std::int32_t>{4}));
    QTest::keyClick(m_Widget.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), (std::set<std::int32_t>{4, 5}));
    QTest::keyClick(m_Widget.get(), Qt::Key_End);
    EXPECT_EQ(m_Widget->View().FocusedIndex(), 99999);
    EXPECT_EQ(m_Widget->verticalScrollBar()->value(), m_Widget->View().VertPosition());
    // The last row is in view, its bottom inside the client area.
    EXPECT_LE(m_Renderer.GetItemTop(99999) + 18 - m_Widget->View().VertPosition(), m_Widget->viewport()->height());
    // Back to the top, so that the wheel and scroll bar checks below can compare absolute
    // positions.
    QTest::keyClick(m_Widget.get(), Qt::Key_Home);
    EXPECT_EQ(m_Widget->View().VertPosition(), 0);
    // The wheel: three lines of one row each per step.
    QWheelEvent wheel(QPointF(20, 20), m_Widget->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A delta of -120 is one notch towards the user: three rows of 18 pixels, so the view moves
    // from 0 to 54. The single step of the scroll bar then adds one row and reaches 72.
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(m_Widget->View().VertPosition(), 3 * 18);
    EXPECT_EQ(m_Widget->verticalScrollBar()->value(), 3 * 18);
    // The scroll bar's own steps go through the view.
    m_Widget->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(m_Widget->View().VertPosition(), 4 * 18);
    // Errors thrown inside event handlers end up in the reports instead of failing the test by
    // themselves, so an empty list is checked as well.
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

TEST_F(CustomViewWidgetTest, OnlyVisibleRowsPaintAndAGrabIsSaved)
{
    QTest::mouseClick(m_Widget->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    QTest::mouseClick(m_Widget->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(3));
    // Forgets the rows painted by the clicks, so the record holds just the repaint that follows.
    m_Renderer.painted.clear();
    m_Widget->viewport()->repaint();
    ASSERT_FALSE(m_Renderer.painted.empty());
    // Rounds up to count a row that is cut off at the bottom: a height of 200 gives 217 / 18 = 12
    // rows, 0 to 11, while 198 gives exactly 11.
    const std::int32_t rows = (m_Widget->viewport()->height() + 17) / 18;
    EXPECT_LE(static_cast<std::int32_t>(m_Renderer.painted.size()), rows);
    EXPECT_EQ(*std::max_element(m_Renderer.painted.begin(), m_Renderer.painted.end()), rows - 1);
    const QImage grab = m_Widget->grab().toImage();
    const std::string path = PavexWidgetsTesting::SaveGrab(grab, "CustomViewWidget.png");
    std::printf("grab: %s\n", path.c_str());
    // A selected row shows the highlight colour.
    const QPoint inside = m_Widget->viewport()->mapTo(m_Widget.get(), RowPoint(2) + QPoint(150, 0));
    EXPECT_EQ(grab.pixelColor(inside), QApplication::palette().color(QPalette::Highlight));
}

TEST_F(CustomViewWidgetTest, ARendererErrorIsReportedOnceAndTheViewGoesOn)
{
    // Row 2 is in view, so the next repaint is sure to reach it and throw. The exception must stop
    // at the paint event and become a report, since Qt doesn't support exceptions passing through
    // its event loop.
    m_Renderer.throwOn = 2;
    m_Widget->viewport()->repaint();
    ASSERT_EQ(PavexWidgetsTesting::Reports().size(), 1u);
    EXPECT_EQ(PavexWidgetsTesting::Reports()[0], "CustomView.paint: row 2 cannot be painted");
    // No row has the index -1, so painting works again from here on.
    m_Renderer.throwOn = -1;
    QTest::mouseClick(m_Widget->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(4));
    EXPECT_EQ(Selection(), (std::set<std::int32_t>{4}));
    m_Renderer.painted.clear();
    m_Widget->viewport()->repaint();
    EXPECT_FALSE(m_Renderer.painted.empty());
    // Still the one report from before: the later click and repaint added none.
    EXPECT_EQ(PavexWidgetsTesting::Reports().size(), 1u);
}

TEST_F(CustomViewWidgetTest, TheAccessibleObject)
{
    // Qt keeps and owns the interface, so the test doesn't delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_Widget.get());
    ASSERT_NE(accessible, nullptr);
    auto* view = dynamic_cast<PavexWidgets::TCustomViewAccessible*>(accessible);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString());
    // Without a focused row the object answers as the list itself, with no name. Once a row has
    // the focus, role and name are those of that row, as checked after the clicks.
    EXPECT_EQ(accessible->role(), QAccessible::List);
    EXPECT_EQ(accessible->childCount(), 100000);
    EXPECT_EQ(view->selectionChild(), nullptr);
    QTest::mouseClick(m_Widget->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(3));
    QTest::mouseClick(m_Widget->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(6));
    ASSERT_NE(view->selectionChild(), nullptr);
    // The first selected row is given here, not the focused one: the control-click moved the focus
    // to row 6.
    EXPECT_EQ(view->selectionChild()->text(QAccessible::Name), QStringLiteral("Row 3"));
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Row 6"));
    ASSERT_NE(accessible->focusChild(), nullptr);
    EXPECT_EQ(accessible->focusChild()->text(QAccessible::Name), QStringLiteral("Row 6"));
    // An item's location is its own while another is focused.
    QAccessibleInterface* third = accessible->child(3);
    ASSERT_NE(third, nullptr);
    const QRect rect = third->rect();
    // RowPoint aims 4 pixels below the top of the row, so 4 is taken off again to get the top
    // edge.
    EXPECT_EQ(rect.top(), m_Widget->viewport()->mapToGlobal(RowPoint(3)).y() - 4);
    EXPECT_EQ(rect.height(), 18);
    EXPECT_TRUE(third->state().selected);
    EXPECT_FALSE(third->state().focused);
    EXPECT_TRUE(accessible->child(6)->state().focused);
    // The way back: the centre of the rectangle that row 3 reported has to lead to row 3 again.
    QAccessibleInterface* hit = accessible->childAt(rect.center().x(), rect.center().y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->text(QAccessible::Name), QStringLiteral("Row 3"));
}

} // namespace
