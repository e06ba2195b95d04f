// The table renderer in a custom view widget on the offscreen platform:
// hot-tracking events and tips follow QTest mouse moves, and a grab of a
// view with hot, selected and focused rows is written for review.

#include "QtTestEnvironment.h"
#include "TableRendererTestSupport.h"

#include <PavexWidgets/PavexCustomViewWidget.h>
#include <PavexWidgets/PavexTableRendererTip.h>

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using Pavex::TPavexCustomViewTableRenderer;
using PavexTableRendererTest::MakeTestRowBuilder;

// The fixture shows 40 rows in a 320 by 200 view. The first column is 120 pixels wide and the
// second, hot-tracked one takes the rest, so x 10 falls in the first cell and x 125 in the second.
class TableRendererWidgetTest : public ::testing::Test {
protected:
    TableRendererWidgetTest()
    {
        PavexWidgetsTesting::ClearReports();
        m_Renderer = std::make_unique<TPavexCustomViewTableRenderer>();
        m_Renderer->SetItemBuilderClass(&MakeTestRowBuilder);
        m_Renderer->SetTableDefinition(
            "<table><col width=120><col width=*><tr><td narrate><text><td hottrack><comment></table>");
        m_Widget = std::make_unique<PavexWidgets::TCustomViewWidget>();
        m_Widget->resize(320, 200);
        m_Tip = &PavexWidgets::InstallTableRendererTip(*m_Widget, *m_Renderer);
        m_Tip->ToolTip().SetAlwaysTip(true);
        m_Widget->View().SetSelectionManager(&m_Manager);
        m_Widget->View().SetRenderer(m_Renderer.get());
        m_Renderer->TableItems().SetCount(40);
        // The view is told after the row count has changed, so that it takes up the 40 rows before
        // it is shown.
        m_Widget->View().ContentChanged();
        m_Widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
        // The tests send mouse positions in viewport coordinates, which match the view's own only
        // if both have the same size.
        EXPECT_EQ(m_Widget->View().ClientWidth(), m_Widget->viewport()->width());
        EXPECT_EQ(m_Widget->View().ClientHeight(), m_Widget->viewport()->height());
        m_Row = m_Renderer->TableItems().ItemRowHeight();
    }
    ~TableRendererWidgetTest() override
    {
        // The view is given pointers to the renderer and the selection manager, so they are
        // detached before anything is destroyed; the widget then goes before the renderer.
        m_Widget->View().SetRenderer(nullptr);
        m_Widget->View().SetSelectionManager(nullptr);
        m_Widget.reset();
        m_Renderer.reset();
    }
    // The vertical middle of a row while the view is not scrolled: with rows 20 high, row 2 gives
    // 2 * 20 + 10 = 50.
    QPoint RowPoint(int row, int x = 10) { return QPoint(x, row * m_Row + m_Row / 2); }

    std::unique_ptr<TPavexCustomViewTableRenderer> m_Renderer;
    Pavex::TCustomViewIndexSelectionManager m_Manager;
    std::unique_ptr<PavexWidgets::TCustomViewWidget> m_Widget;
    // Points at the tip that was installed on the widget; the fixture only looks at it and does
    // not delete it.
    PavexWidgets::TToolTipViewTip* m_Tip = nullptr;
    std::int32_t m_Row = 0;
};

TEST_F(TableRendererWidgetTest, HotTrackingAndPlainTipsFollowTheMouse)
{
    // With a row height of zero every point would fall on the top row and the checks below would
    // mean nothing.
    ASSERT_GT(m_Row, 0);
    std::vector<std::string> events;
    m_Renderer->OnHotTrackEnterItem = [&](TPavexCustomViewTableRenderer&, std::int32_t index, bool& refresh) {
        events.push_back("enter " + std::to_string(index));
        refresh = true;
    };
    m_Renderer->OnHotTrackLeaveItem = [&](TPavexCustomViewTableRenderer&, std::int32_t index, bool& refresh) {
        events.push_back("leave " + std::to_string(index));
        refresh = true;
    };
    QWidget* viewport = m_Widget->viewport();
    QTest::mouseMove(viewport, RowPoint(2));
    EXPECT_EQ(m_Renderer->HotItem(), 2);
    EXPECT_EQ(m_Tip->Text(), "Item 2");
    QTest::mouseMove(viewport, RowPoint(3));
    // The old row is left before the new one is entered, so there are never two hot rows at once.
    EXPECT_EQ(events, (std::vector<std::string>{"enter 2", "leave 2", "enter 3"}));
    // The tip window shows the text under the mouse after its delay.
    PavexWidgets::TToolTipWindow* window = m_Tip->ToolTip().Handle();
    ASSERT_NE(window, nullptr);
    // The tip appears only after a delay, so the macro keeps the event loop running and tries
    // again for up to 3 seconds. By then the mouse is on row 3, and the text must be that row's,
    // not the one of row 2 where it first stopped.
    QTRY_VERIFY_WITH_TIMEOUT(window->IsShowing(), 3000);
    EXPECT_EQ(window->ShownText(), "Item 3");
    // Over the hot-tracked cell's text the hand cursor shows.
    QTest::mouseMove(viewport, RowPoint(3, 125));
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    // Leaving the view clears the hot row.
    QEvent leave(QEvent::Leave);
    // The leave event is sent straight to the viewport, so the result does not depend on where the
    // cursor really is. An index of -1 means that no row is hot.
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(m_Renderer->HotItem(), -1);
    EXPECT_EQ(events.back(), "leave 3");
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

TEST_F(TableRendererWidgetTest, ACustomTipShowsTheRowsTipTable)
{
    m_Renderer->SetTipTableDefinition("<table><col><tr><td><tip></table>");
    // The tip table's definition alone is enough to turn custom tips on.
    ASSERT_TRUE(m_Renderer->CustomTipsAvailable());
    QWidget* viewport = m_Widget->viewport();
    QTest::mouseMove(viewport, RowPoint(1));
    EXPECT_EQ(m_Tip->Text(), ".");
    PavexWidgets::TToolTipWindow* window = m_Tip->ToolTip().Handle();
    QTRY_VERIFY_WITH_TIMEOUT(window->IsShowing(), 3000);
    EXPECT_EQ(m_Renderer->TipItem(), 1);
    // The window is the tip table's size and a gradient grown by 2 pixels around it.
    const Pavex::TRect tip = m_Renderer->TableItems().TipRect();
    EXPECT_EQ(window->width(), tip.Width() + 6);
    // The 4 extra pixels of height are the 2 pixel margin above and below.
    EXPECT_EQ(window->height(), tip.Height() + 4);
    m_Renderer->SetTipBackgroundGradientColor2(Pavex::clWhite);
    // grab paints the window anew, so the gradient colour set just before is already in the
    // picture.
    const QImage grab = window->grab().toImage();
    PavexWidgetsTesting::SaveGrab(grab, "TableRendererTip.png");
    // Moving off the text hides it (the text is emptied).
    QTest::mouseMove(viewport, RowPoint(1, 300));
    // x 300 is still in row 1 but past the end of its text, so being over the row is not enough to
    // keep a tip.
    EXPECT_EQ(m_Tip->Text(), "");
    EXPECT_FALSE(window->IsShowing());
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

TEST_F(TableRendererWidgetTest, AGrabOfHotSelectedAndFocusedRows)
{
    m_Renderer->SetTableDefinition(
        "<table horzgrid gridcolor=clSilver><col width=120><col width=*><tr><td narrate><text><td hottrack><comment></table>");
    m_Renderer->OnHotTrackEnterItem = [](TPavexCustomViewTableRenderer&, std::int32_t, bool& refresh) { refresh = true; };
    m_Renderer->OnHotTrackLeaveItem = [](TPavexCustomViewTableRenderer&, std::int32_t, bool& refresh) { refresh = true; };
    // The handler is stored in the renderer itself, so the raw pointer it captures stays valid for
    // as long as the handler can be called.
    TPavexCustomViewTableRenderer* renderer = m_Renderer.get();
    m_Renderer->OnBuilderGetCellStyle = [renderer](Pavex::TPavexTableBuilder& builder, Pavex::TBuilderCallbackObject&,
                                                   Pavex::TStyleObject& style) {
        auto& row = static_cast<Pavex::TPavexCustomViewTableBuilder&>(builder);
        // The builder may have no item at the time of the call, so this is checked before the
        // index is read.
        if (row.Item != nullptr && row.Item->Index == renderer->HotItem()) {
            // The flags name which parts of the style are set, so each bit goes with a field
            // filled in below: the colour and the added underline.
            style.Flags |= Pavex::CanvasStateBit(Pavex::cseFontColor) | Pavex::CanvasStateBit(Pavex::cseFontStyleAdd);
            style.State.StateFont.FontColor = Pavex::clHotLight;
            style.State.StateFont.Style = Pavex::FontStyleBit(Pavex::fsUnderline);
        }
    };
    QWidget* viewport = m_Widget->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    // The plain click on row 1 sets the start of the range and the shift click extends it to row
    // 3, so rows 1, 2 and 3 are selected and the focus ends on 3.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, RowPoint(3));
    // Row 5 lies outside the selection, so the picture shows the hot look apart from the selected
    // one.
    QTest::mouseMove(viewport, RowPoint(5));
    EXPECT_EQ(m_Widget->View().SelectedCount(), 3);
    EXPECT_EQ(m_Widget->View().FocusedIndex(), 3);
    EXPECT_EQ(m_Renderer->HotItem(), 5);
    m_Widget->setFocus();
    const QImage grab = m_Widget->grab().toImage();
    const std::string path = PavexWidgetsTesting::SaveGrab(grab, "TableRendererView.png");
    std::printf("grab: %s\n", path.c_str());
    // The selected rows are tinted, the others not.
    const QPoint selected = viewport->mapTo(m_Widget.get(), RowPoint(2, 300));
    const QPoint plain = viewport->mapTo(m_Widget.get(), RowPoint(7, 300));
    EXPECT_NE(grab.pixelColor(selected), grab.pixelColor(plain));
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

} // namespace
