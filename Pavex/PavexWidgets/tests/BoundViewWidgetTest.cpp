// A custom view widget bound to a grouped list of 10,000 rows on the
// offscreen platform: the selected objects stay selected (and focused) while
// rows before them are deleted, as the console trims its log, and inserted.

#include "GroupedListTestSupport.h"
#include "QtTestEnvironment.h"

#include <Pavex/PavexCustomViewSelectedIterator.h>
#include <Pavex/PavexGroupedObjectListSelectionManagers.h>

#include <PavexWidgets/PavexCustomViewWidget.h>

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <memory>
#include <set>
#include <string>

namespace {

using PavexGroupedTest::TEntry;

// Paints each row as its entry's order.
class EntryRenderer : public PavexGroupedTest::ListRenderer {
public:
    void PaintItem(std::int32_t index, const Pavex::TRect& itemRect, const Pavex::TRect&) override
    {
        ++painted;
        Pavex::Canvas& canvas = *View()->PaintCanvas();
        Pavex::TCustomViewSelectionManager* manager = GetSelectionManager();
        const bool selected = manager != nullptr && manager->IsSelected(index);
        canvas.Brush().Style = Pavex::TBrushStyle::bsSolid;
        canvas.Brush().BrushColor = selected ? Pavex::clHighlight : Pavex::clWindow;
        canvas.FillRect(itemRect);
        canvas.Font().FontColor = selected ? Pavex::clHighlightText : Pavex::clWindowText;
        const auto* entry = dynamic_cast<const TEntry*>(list->Items(index));
        Pavex::TRect text = itemRect.Inflate(-2, 0);
        canvas.DrawText(entry != nullptr ? "Entry " + std::to_string(entry->Order) : "?", text,
                        Pavex::DT_SINGLELINE | Pavex::DT_VCENTER);
    }
    Pavex::TGroupedObjectList* list = nullptr;
    int painted = 0;
};

class BoundViewWidgetTest : public ::testing::Test {
protected:
    BoundViewWidgetTest()
    {
        PavexWidgetsTesting::ClearReports();
        m_List.SetSortCompare({&PavexGroupedTest::CompareOrder, nullptr});
        m_Renderer.list = &m_List;
        m_Widget = std::make_unique<PavexWidgets::TCustomViewWidget>();
        m_Widget->resize(240, 200);
        m_Widget->View().SetRenderer(&m_Renderer);
        m_Widget->View().SetSelectionManager(&m_Manager);
        m_List.BindView(&m_Widget->View());
        for (int i = 0; i < 10000; ++i)
            m_List.Add(new TEntry(0, 0, i));
        m_Widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
    }
    ~BoundViewWidgetTest() override
    {
        m_List.UnbindView(&m_Widget->View());
        m_Widget->View().SetRenderer(nullptr);
        m_Widget->View().SetSelectionManager(nullptr);
    }
    QPoint RowPoint(std::int32_t index)
    {
        return QPoint(10, m_Renderer.GetItemTop(index) - m_Widget->View().VertPosition() + 4);
    }
    // The orders of the selected rows, as the view answers them.
    std::set<int> SelectedOrders()
    {
        std::set<int> orders;
        Pavex::TCustomView& view = m_Widget->View();
        for (std::int32_t i = 0; i < view.SelectedCount(); ++i)
            orders.insert(static_cast<TEntry*>(m_List.Items(view.Selected(i)))->Order);
        return orders;
    }
    int FocusedOrder()
    {
        const std::int32_t focused = m_Widget->View().FocusedIndex();
        return focused < 0 ? -1 : static_cast<TEntry*>(m_List.Items(focused))->Order;
    }

    Pavex::TCustomViewGroupedObjectList m_List{true};
    EntryRenderer m_Renderer;
    Pavex::TCustomViewGroupedObjectListSelectionManager m_Manager;
    std::unique_ptr<PavexWidgets::TCustomViewWidget> m_Widget;
};

TEST_F(BoundViewWidgetTest, SelectedObjectsSurviveTrimmingAndInsertsBeforeThem)
{
    Pavex::TCustomView& view = m_Widget->View();
    ASSERT_EQ(view.Count(), 10000);
    // Go to the end and select three rows there with the mouse.
    QTest::keyClick(m_Widget.get(), Qt::Key_End);
    ASSERT_EQ(view.FocusedIndex(), 9999);
    QWidget* viewport = m_Widget->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(9995));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, RowPoint(9990));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, RowPoint(9998));
    ASSERT_EQ(SelectedOrders(), (std::set<int>{9990, 9995, 9998}));
    ASSERT_EQ(FocusedOrder(), 9998);

    // The console trims its oldest rows, one at a time.
    for (int i = 0; i < 3000; ++i)
        m_List.Delete(0);
    EXPECT_EQ(view.Count(), 7000);
    EXPECT_EQ(SelectedOrders(), (std::set<int>{9990, 9995, 9998}));
    EXPECT_EQ(FocusedOrder(), 9998);
    EXPECT_EQ(view.FocusedIndex(), 6998);

    // Rows that sort before the selection move it down.
    for (int i = 0; i < 500; ++i)
        m_List.Add(new TEntry(0, 0, -1 - i));
    EXPECT_EQ(view.Count(), 7500);
    EXPECT_EQ(SelectedOrders(), (std::set<int>{9990, 9995, 9998}));
    EXPECT_EQ(view.FocusedIndex(), 7498);

    // Shift-click extends from the anchor, which followed its object too.
    m_Widget->View().SetVertPosition(m_Renderer.GetItemTop(7485));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, RowPoint(7488));
    EXPECT_EQ(SelectedOrders(), (std::set<int>{9988, 9989, 9990, 9991, 9992, 9993, 9994, 9995, 9996, 9997, 9998}));

    // The selection iterator walks the same objects in display order.
    std::vector<int> walked;
    for (Pavex::TCustomViewItemSelectionIterator it(&m_List, &view); !it.AtEnd(); it.Next())
        walked.push_back(static_cast<TEntry*>(it.CurrentItem())->Order);
    EXPECT_EQ(walked, (std::vector<int>{9988, 9989, 9990, 9991, 9992, 9993, 9994, 9995, 9996, 9997, 9998}));

    // Trimming into the selection drops only what was trimmed.
    while (m_List.Count() > 0 && static_cast<TEntry*>(m_List.Items(0))->Order < 9990)
        m_List.Delete(0);
    EXPECT_EQ(SelectedOrders(), (std::set<int>{9990, 9991, 9992, 9993, 9994, 9995, 9996, 9997, 9998}));
    // The focus was on a trimmed row: it moved on to the next remaining one.
    EXPECT_EQ(FocusedOrder(), 9990);

    // The widget paints and scrolls the remaining rows without an error.
    m_Renderer.painted = 0;
    viewport->repaint();
    EXPECT_GT(m_Renderer.painted, 0);
    EXPECT_EQ(m_Widget->verticalScrollBar()->value(), view.VertPosition());
    const std::string path = PavexWidgetsTesting::SaveGrab(m_Widget->grab().toImage(), "BoundViewWidget.png");
    std::printf("grab: %s\n", path.c_str());
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

} // namespace
