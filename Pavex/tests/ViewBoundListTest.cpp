// The view-bound grouped list, its selection manager and the selection
// iterator, against the custom view's logic.

#include "CustomViewTestSupport.h"
#include "GroupedListTestSupport.h"
#include "PavexTestSupport.h"

#include <Pavex/PavexCustomViewSelectedIterator.h>
#include <Pavex/PavexGroupedObjectListSelectionManagers.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace PavexGroupedTest {
namespace {

using Pavex::TCustomViewGroupedObjectList;
using Pavex::TCustomViewGroupedObjectListSelectionManager;

// Checks that a grouped list keeps the count, selection, focus and anchor of a bound view right
// while rows come and go. The fixture wires host, renderer and selection manager into the view,
// binds the view to the list and adds five entries; the manager must be in place before BindView,
// which refuses a view whose manager is of another class. Tests then change the list and read the
// results from the view and the manager, with m_Changes counting selection events. The destructor
// unbinds the view while all members still exist.
class ViewBoundListTest : public PavexTesting::ThrowingContracts {
public:
    ViewBoundListTest()
    {
        m_View.SetHost(&m_Host);
        m_View.SetRenderer(&m_Renderer);
        m_View.SetSelectionManager(&m_Manager);
        m_View.OnSelectionChange = [this](Pavex::TCustomView&) { ++m_Changes; };
        m_List.BindView(&m_View);
        for (int i = 0; i < 5; ++i) {
            // The first value alternates, so grouping by it puts orders 0, 2 and 4 in one group
            // and 1 and 3 in the other; the order equals the row while the list is ungrouped.
            m_Entries.push_back(new TEntry(i % 2, 0, i));
            m_List.Add(m_Entries.back());
        }
        // Events raised during the set-up must not count in the tests.
        m_Changes = 0;
    }
    ~ViewBoundListTest() override { m_List.UnbindView(&m_View); }

    PavexTesting::RecordingHost m_Host;
    ListRenderer m_Renderer;
    TCustomViewGroupedObjectListSelectionManager m_Manager;
    Pavex::TCustomView m_View;
    // The list owns its entries, which is why nothing here deletes those in m_Entries; a pointer
    // to a removed row must not be followed.
    TCustomViewGroupedObjectList m_List{true};
    std::vector<TEntry*> m_Entries;
    int m_Changes = 0;
};

TEST_F(ViewBoundListTest, TheViewFollowsTheRowCount)
{
    EXPECT_EQ(m_View.Count(), 5);
    m_List.Delete(0);
    EXPECT_EQ(m_View.Count(), 4);
    m_List.Add(new TEntry(0, 0, 9));
    EXPECT_EQ(m_View.Count(), 5);
}

TEST_F(ViewBoundListTest, RemovingTheFocusedLastRowMovesFocusAndAnchorBack)
{
    m_View.SelectItem(4, false, true);
    m_View.SetFocusedItem(4, false);
    // Row 2 joins the selection without clearing row 4 or moving the anchor away from it.
    m_View.SelectItem(2, true, false);
    ASSERT_EQ(m_View.SelectedCount(), 2);
    m_Changes = 0;
    m_List.Delete(4);
    // Row 4 was the last, so its index is gone and the focus steps back to 3.
    EXPECT_EQ(m_View.FocusedIndex(), 3);
    EXPECT_EQ(m_Manager.AnchorIndex(), 3);
    EXPECT_EQ(m_Manager.Focused(), m_Entries[3]);
    // The other selected row stays selected; the removed one left the selection.
    EXPECT_EQ(m_View.SelectedCount(), 1);
    EXPECT_EQ(m_View.Selected(0), 2);
    // Focus, anchor and selection all change, yet listeners hear of it once.
    EXPECT_EQ(m_Changes, 1);
}

TEST_F(ViewBoundListTest, RemovingTheOnlySelectedFocusedRowSelectsTheNewFocus)
{
    m_View.SelectItem(1, false, true);
    m_View.SetFocusedItem(1, false);
    m_List.Delete(1);
    // A row follows the removed one, so the focus keeps index 1, which now shows the entry from
    // row 2.
    EXPECT_EQ(m_View.FocusedIndex(), 1);
    EXPECT_EQ(m_Manager.Focused(), m_Entries[2]);
    // The removal would have left nothing selected, so the newly focused row is selected in its
    // place.
    ASSERT_EQ(m_View.SelectedCount(), 1);
    EXPECT_EQ(m_View.Selected(0), 1);
}

TEST_F(ViewBoundListTest, AnUnrelatedRemovalRaisesNoSelectionChange)
{
    m_View.SelectItem(1, false, true);
    m_View.SetFocusedItem(1, false);
    m_Changes = 0;
    m_List.Delete(3);
    EXPECT_EQ(m_Changes, 0);
    EXPECT_EQ(m_View.Selected(0), 1);
    // Rows inserted before the selection move it with them.
    m_List.SetSortCompare({&CompareOrder, nullptr});
    // Order -1 sorts to the top, so the selected and focused entry shifts from row 1 to row 2.
    m_List.Add(new TEntry(0, 0, -1));
    EXPECT_EQ(m_View.Selected(0), 2);
    EXPECT_EQ(m_View.FocusedIndex(), 2);
}

TEST_F(ViewBoundListTest, AnchorIndexWithoutAnchorIsZero)
{
    // A missing anchor reads as row 0, while a missing focus reads as -1; callers can't use 0 to
    // detect that there is no anchor.
    EXPECT_EQ(m_Manager.AnchorIndex(), 0);
    TCustomViewGroupedObjectListSelectionManager unbound;
    EXPECT_EQ(unbound.AnchorIndex(), 0);
    EXPECT_EQ(unbound.FocusedIndex(), -1);
    EXPECT_EQ(unbound.Selected(0), -1);
    EXPECT_FALSE(unbound.IsSelected(0));
}

TEST_F(ViewBoundListTest, InsertsDuringAGroupChangeUpdateTheViewOnceAtTheEnd)
{
    auto* definition = new TKeyGroupDefinition;
    // This must be set before the definitions are handed over, because the groups are created from
    // the existing entries during that call.
    definition->startExpanded = false;
    m_List.SetGroupDefinitions(definition);
    ASSERT_EQ(m_View.Count(), 2);  // the two collapsed groups
    // The handler is a plain function with a context pointer and can't capture, so its data
    // travels in this struct, which has to outlive the expansion.
    struct Probe {
        Pavex::TCustomView* view;
        int inserted = 0;
        std::int32_t seenCount = -1;
    } probe{&m_View};
    m_List.OnInserted = {[](void* c, Pavex::TGroupedObjectList&, Pavex::TObject*, std::int32_t) {
                             auto* p = static_cast<Probe*>(c);
                             ++p->inserted;
                             p->seenCount = p->view->Count();
                         },
                         &probe};
    auto* group = static_cast<Pavex::TGroupItem*>(m_List.Items(0));
    // What one count change costs the view, measured on a plain view.
    int perCountChange = 0;
    {
        // The cost is measured, not written as a fixed number, so the test still holds if a count
        // change comes to cost more or fewer scroll bar updates.
        PavexTesting::RecordingHost host;
        ListRenderer renderer;
        Pavex::TCustomView view;
        view.SetHost(&host);
        view.SetRenderer(&renderer);
        const int before = host.scrollBarChanges;
        renderer.GetItems()->SetCount(3);
        perCountChange = host.scrollBarChanges - before;
        // With a cost of zero the later comparison would prove nothing.
        ASSERT_GT(perCountChange, 0);
    }
    const int scrollBarChanges = m_Host.scrollBarChanges;
    group->SetExpanded(true);
    // Expanding inserts several rows but costs the host only as much as a single count change.
    EXPECT_EQ(m_Host.scrollBarChanges - scrollBarChanges, perCountChange);
    EXPECT_EQ(probe.inserted, group->ChildCount());
    EXPECT_EQ(probe.seenCount, 2);  // the view's count was not pushed row by row
    EXPECT_EQ(m_View.Count(), 2 + group->ChildCount());
    EXPECT_EQ(m_List.UpdateCount(), 0);
}

TEST_F(ViewBoundListTest, ARaisingGroupChangeHandlerLeavesTheUpdateCountAtZero)
{
    auto* definition = new TKeyGroupDefinition;
    definition->startExpanded = false;
    m_List.SetGroupDefinitions(definition);
    // The first round raises from the begin handler, the second from the end handler, so the
    // update count must be restored on both paths.
    for (const bool inBegin : {true, false}) {
        auto raise = [](void*, Pavex::TGroupedObjectList&, Pavex::TGroupItem*) { throw std::runtime_error("no"); };
        // The plus turns the lambda into a function pointer, which gives both branches of the
        // choice a common type with nullptr.
        m_List.OnBeginGroupChange = {inBegin ? +raise : nullptr, nullptr};
        m_List.OnEndGroupChange = {inBegin ? nullptr : +raise, nullptr};
        auto* group = static_cast<Pavex::TGroupItem*>(m_List.Items(0));
        EXPECT_THROW(group->SetExpanded(!group->Expanded()), std::runtime_error);
        EXPECT_EQ(m_List.UpdateCount(), 0);
        // The view is compared with the list and not with a number, so the check holds whether or
        // not the expansion took effect before the exception.
        EXPECT_EQ(m_View.Count(), m_List.Count());
    }
    // The raising end handler must go before the next add; an update count left above zero would
    // now keep the new rows from the view.
    m_List.OnEndGroupChange = {};
    m_List.Add(new TEntry(5, 0, 50));
    EXPECT_EQ(m_View.Count(), m_List.Count());
}

TEST_F(ViewBoundListTest, AfterClearNoSelectionFocusOrAnchor)
{
    // Anchor and focus are put on different rows, so each has to be cleared on its own account.
    m_View.SelectItem(1, false, true);
    m_View.SetFocusedItem(2, false);
    m_List.Clear();
    EXPECT_EQ(m_View.Count(), 0);
    EXPECT_EQ(m_View.SelectedCount(), 0);
    EXPECT_EQ(m_View.FocusedIndex(), -1);
    EXPECT_EQ(m_Manager.Anchor(), nullptr);
    // Clearing drops the rows but not the binding, so the manager still works for entries added
    // later.
    EXPECT_EQ(m_Manager.List(), &m_List);
    EXPECT_EQ(TEntry::alive, 0);
}

TEST_F(ViewBoundListTest, BindingAViewWithAnotherManagerFails)
{
    Pavex::TCustomView other;
    Pavex::TCustomViewIndexSelectionManager foreign;
    other.SetSelectionManager(&foreign);
    PAVEX_EXPECT_THROW_TEXT(m_List.BindView(&other), Pavex::EInvalidCast, "Invalid class typecast");
    // The failed bind leaves no trace; only the fixture's view is registered.
    EXPECT_EQ(m_List.ViewCount(), 1);
    // A destroyed view leaves the list by itself.
    {
        Pavex::TCustomView temporary;
        // Declared after the view, the manager is destroyed first, while the view still refers to
        // it and both are bound to the list.
        TCustomViewGroupedObjectListSelectionManager manager;
        temporary.SetSelectionManager(&manager);
        m_List.BindView(&temporary);
        EXPECT_EQ(m_List.ViewCount(), 2);
        m_List.UnbindView(&temporary);
        m_List.BindView(&temporary);
        // Taking the manager out and putting it back on a bound view must not leave a second
        // registration or a stale one.
        temporary.SetSelectionManager(nullptr);
        temporary.SetSelectionManager(&manager);
    }
    EXPECT_EQ(m_List.ViewCount(), 1);
    // An add updates the bound views, so a leftover pointer to the destroyed view would be used
    // here.
    m_List.Add(new TEntry(1, 0, 7));
}

// Returns the Order of each item the iterator yields. The cast to TEntry is valid only because the
// iterator gives entries, never group rows.
std::vector<int> Visit(TCustomViewGroupedObjectList& list, Pavex::TCustomView& view)
{
    std::vector<int> orders;
    Pavex::TCustomViewItemSelectionIterator iterator(&list, &view);
    for (; !iterator.AtEnd(); iterator.Next())
        orders.push_back(static_cast<TEntry*>(iterator.CurrentItem())->Order);
    return orders;
}

TEST_F(ViewBoundListTest, TheSelectionIteratorWalksInDisplayOrder)
{
    EXPECT_TRUE(Visit(m_List, m_View).empty());
    for (int i = 5; i < 10; ++i)
        m_List.Add(new TEntry(0, 0, i));
    // The rows are selected out of order, yet the walk gives 2, 5, 9, so it follows the display
    // and not the order of selection.
    for (const int row : {5, 2, 9})
        m_View.SelectItem(row, true, false);
    EXPECT_EQ(Visit(m_List, m_View), (std::vector<int>{2, 5, 9}));
}

TEST_F(ViewBoundListTest, ASelectedCollapsedGroupYieldsItsObjectsDepthFirst)
{
    auto* first = new TKeyGroupDefinition;
    // The second level splits by the entry's second value, so the entry added below gets a
    // subgroup of its own inside the first group.
    first->SetNext(new TKeyGroupDefinition(true));
    m_List.SetGroupDefinitions(first);
    m_List.Add(new TEntry(0, 1, 5));
    // Rows: g0 g0 e0 e2 e4 g1 e5 g1 g0 e1 e3.
    ASSERT_EQ(m_View.Count(), 11);
    auto* top = static_cast<Pavex::TGroupItem*>(m_List.Items(0));
    top->SetExpanded(false);
    m_View.SelectItem(0, false, true);
    // Only the collapsed row 0 is selected; its entries are found through the group although none
    // of them has a row.
    EXPECT_EQ(Visit(m_List, m_View), (std::vector<int>{0, 2, 4, 5}));
    // An expanded group whose selected child follows: only the selected rows.
    top->SetExpanded(true);
    m_View.SelectItem(0, false, true);
    m_View.SelectItem(3, true, false);  // e2
    EXPECT_EQ(Visit(m_List, m_View), (std::vector<int>{2}));
}

} // namespace
} // namespace PavexGroupedTest
