/*
 * Keeps a grouped list of objects in step with the views bound to it, and keeps a view's
 * selection, focus and anchor on list objects rather than row numbers. Binding a view hands the
 * list to that view's selection manager and sends the row count to the views. Later list changes
 * send the count again through UpdateViews, which holds back while an update is open. Row numbers
 * are looked up from stored object pointers on demand, so a selection follows its objects when
 * rows are reordered. The managers do not own those objects, so the list tells them before an
 * object goes.
 */
#include <Pavex/PavexGroupedObjectListSelectionManagers.h>

#include <algorithm>

namespace Pavex {

PAVEX_DEFINE_CLASS(TCustomViewGroupedObjectListSelectionManager)

// ---- The view-bound list --------------------------------------------------------------------------

TCustomViewGroupedObjectList::~TCustomViewGroupedObjectList()
{
    // The manager is detached only if it still points at this list, since it may have been given
    // another one meanwhile.
    for (TCustomView* view : m_Views) {
        view->RemoveDestroyListener(&ViewDestroyed, this);
        if (TCustomViewGroupedObjectListSelectionManager* manager = Manager(view))
            if (manager->List() == this)
                manager->SetList(nullptr);
    }
    // Emptied before Reset, so a removal hook that runs during it finds no view or manager to
    // call.
    m_Views.clear();
    TGroupedObjectList::Reset();
}

// Gives null when the view has a selection manager of another class, so callers test the result.
TCustomViewGroupedObjectListSelectionManager* TCustomViewGroupedObjectList::Manager(TCustomView* view) const
{
    return dynamic_cast<TCustomViewGroupedObjectListSelectionManager*>(view->SelectionManager());
}

void TCustomViewGroupedObjectList::ViewDestroyed(void* context, TCustomView* view)
{
    // The context is the list pointer handed to AddDestroyListener. The callback just forgets the
    // view and calls nothing on it.
    auto* list = static_cast<TCustomViewGroupedObjectList*>(context);
    list->m_Views.erase(std::remove(list->m_Views.begin(), list->m_Views.end(), view), list->m_Views.end());
}

void TCustomViewGroupedObjectList::BindView(TCustomView* view)
{
    PAVEX_PRE(view != nullptr, "Assigned(AView)");
    if (std::find(m_Views.begin(), m_Views.end(), view) != m_Views.end())
        return;
    // Checked before anything is stored, so a view with an unsuitable manager causes a throw and
    // leaves the list as it was.
    TCustomViewGroupedObjectListSelectionManager* manager = Manager(view);
    if (manager == nullptr)
        throw EInvalidCast("Invalid class typecast");
    m_Views.push_back(view);
    view->AddDestroyListener(&ViewDestroyed, this);
    manager->SetList(this);
    UpdateViews();
}

void TCustomViewGroupedObjectList::UnbindView(TCustomView* view)
{
    const auto found = std::find(m_Views.begin(), m_Views.end(), view);
    if (found == m_Views.end())
        return;
    m_Views.erase(found);
    view->RemoveDestroyListener(&ViewDestroyed, this);
    if (TCustomViewGroupedObjectListSelectionManager* manager = Manager(view))
        manager->SetList(nullptr);
}

void TCustomViewGroupedObjectList::EndUpdate()
{
    // Nested updates count down: from 2 to 1 sends nothing, from 1 to 0 sends the row count. The
    // count stops at 0, and a call made at 0 still refreshes the views.
    if (m_UpdateCount > 0)
        --m_UpdateCount;
    if (m_UpdateCount == 0)
        UpdateViews();
}

void TCustomViewGroupedObjectList::UpdateViews()
{
    if (m_Views.empty() || m_UpdateCount > 0)
        return;
    for (TCustomView* view : m_Views)
        if (TCustomViewItems* items = view->Items())
            items->SetCount(Count());
}

void TCustomViewGroupedObjectList::Clear()
{
    for (TCustomView* view : m_Views)
        if (TCustomViewGroupedObjectListSelectionManager* manager = Manager(view)) {
            // Leaves the manager on the same list with nothing selected, focused or anchored. It
            // comes before the base Clear, so the object pointers are dropped ahead of the
            // objects.
            manager->SetList(nullptr);
            manager->SetList(this);
        }
    TGroupedObjectList::Clear();
    UpdateViews();
}

void TCustomViewGroupedObjectList::Inserted(TObject* object, std::int32_t index)
{
    UpdateViews();
    TGroupedObjectList::Inserted(object, index);
}

void TCustomViewGroupedObjectList::Removing(TObject* object)
{
    // An object that only changes place while the list reorganises stays
    // selected; one that leaves the rows for good (or for the filtered-out
    // objects) is taken out of the selection first.
    if (!IsReorganizing() || !Accepts(object))
        for (TCustomView* view : m_Views)
            if (TCustomViewGroupedObjectListSelectionManager* manager = Manager(view))
                manager->ObjectLeaving(object);
    TGroupedObjectList::Removing(object);
}

void TCustomViewGroupedObjectList::Removed(TObject* object)
{
    UpdateViews();
    TGroupedObjectList::Removed(object);
}

void TCustomViewGroupedObjectList::BeginGroupChange(TGroupItem* group)
{
    // Holds the row counts back until EndGroupChange, which must follow to close this update.
    BeginUpdate();
    TGroupedObjectList::BeginGroupChange(group);
}

void TCustomViewGroupedObjectList::EndGroupChange(TGroupItem* group)
{
    try {
        TGroupedObjectList::EndGroupChange(group);
    } catch (...) {
        // Closes the update on failure too; a count left above 0 would keep UpdateViews from
        // reaching the views.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- The selection manager ---------------------------------------------------------------------------

TCustomViewGroupedObjectListSelectionManager::~TCustomViewGroupedObjectListSelectionManager()
{
    if (m_List != nullptr && View() != nullptr)
        m_List->UnbindView(View());
}

TObject* TCustomViewGroupedObjectListSelectionManager::RowObject(std::int32_t index) const
{
    if (m_List == nullptr || index < 0 || index >= m_List->Count())
        return nullptr;
    return m_List->Items(index);
}

bool TCustomViewGroupedObjectListSelectionManager::Holds(const TObject* object) const
{
    return std::find(m_Selection.begin(), m_Selection.end(), object) != m_Selection.end();
}

std::int32_t TCustomViewGroupedObjectListSelectionManager::FocusedIndex()
{
    return m_List != nullptr && m_Focused != nullptr ? m_List->IndexOf(m_Focused) : -1;
}

std::int32_t TCustomViewGroupedObjectListSelectionManager::Selected(std::int32_t i)
{
    // The argument is a position in the selection, not a row. With rows A, B, C and a selection
    // made as C then A, position 0 gives row 2.
    if (m_List == nullptr || i < 0 || i >= SelectedCount())
        return -1;
    return m_List->IndexOf(m_Selection[static_cast<std::size_t>(i)]);
}

bool TCustomViewGroupedObjectListSelectionManager::IsSelected(std::int32_t index)
{
    const TObject* object = RowObject(index);
    return object != nullptr && Holds(object);
}

std::int32_t TCustomViewGroupedObjectListSelectionManager::AnchorIndex()
{
    // Falls back to row 0 when there is no anchor, where FocusedIndex gives -1.
    return m_List != nullptr && m_Anchor != nullptr ? m_List->IndexOf(m_Anchor) : 0;
}

void TCustomViewGroupedObjectListSelectionManager::SetFocusedIndex(std::int32_t index)
{
    // An index outside the rows clears the focus, as RowObject gives null for it.
    m_Focused = m_List != nullptr && index >= 0 ? RowObject(index) : nullptr;
}

void TCustomViewGroupedObjectListSelectionManager::SetSelected(std::int32_t index, bool value)
{
    if (m_List == nullptr)
        return;
    if (index == -1) {
        // Index -1 stands for the whole list. Clearing first keeps objects that were already
        // selected from being added twice.
        m_Selection.clear();
        if (value)
            for (std::int32_t i = 0; i < m_List->Count(); ++i)
                m_Selection.push_back(m_List->Items(i));
        return;
    }
    TObject* object = RowObject(index);
    if (object == nullptr)
        return;
    const auto found = std::find(m_Selection.begin(), m_Selection.end(), object);
    if (found != m_Selection.end() && !value)
        m_Selection.erase(found);
    else if (found == m_Selection.end() && value)
        m_Selection.push_back(object);
}

void TCustomViewGroupedObjectListSelectionManager::SetAnchorIndex(std::int32_t index)
{
    m_Anchor = m_List != nullptr && index >= 0 ? RowObject(index) : nullptr;
}

void TCustomViewGroupedObjectListSelectionManager::ToggleSelected(std::int32_t index)
{
    if (m_List == nullptr)
        return;
    // Run over the whole list for index -1, this inverts the selection: rows A, B, C with B
    // selected end up with A and C selected.
    auto toggle = [this](TObject* object) {
        const auto found = std::find(m_Selection.begin(), m_Selection.end(), object);
        if (found != m_Selection.end())
            m_Selection.erase(found);
        else
            m_Selection.push_back(object);
    };
    if (index == -1) {
        for (std::int32_t i = 0; i < m_List->Count(); ++i)
            toggle(m_List->Items(i));
        return;
    }
    if (TObject* object = RowObject(index))
        toggle(object);
}

void TCustomViewGroupedObjectListSelectionManager::ClearAll()
{
    m_Selection.clear();
    m_Focused = nullptr;
    m_Anchor = nullptr;
}

void TCustomViewGroupedObjectListSelectionManager::SetList(TCustomViewGroupedObjectList* list)
{
    // The new list and the emptied state are in place before SelectionChanged runs, so its
    // receivers do not see old objects paired with a new list.
    m_List = list;
    ClearAll();
    SelectionChanged();
}

void TCustomViewGroupedObjectListSelectionManager::ObjectLeaving(TObject* object)
{
    bool changed = false;
    if (object == m_Focused) {
        // The object must still have its row here, so that a neighbour can take the focus: the
        // next row, or the previous one for the last row. In three rows, row 1 hands over to row 2
        // and row 2 to row 1; a sole row 0 gives -1, which clears focus and anchor.
        const std::int32_t row = m_List != nullptr ? m_List->IndexOf(object) : -1;
        std::int32_t next = -1;
        if (row >= 0)
            next = row < m_List->Count() - 1 ? row + 1 : row - 1;
        TObject* successor = next >= 0 ? RowObject(next) : nullptr;
        if (successor == nullptr) {
            m_Focused = nullptr;
            m_Anchor = nullptr;
        } else {
            m_Focused = successor;
            m_Anchor = successor;
            // A sole selected object passes its selection on: {B} becomes {B, C} here and {C}
            // after the erase below. With several objects selected, the successor is not added.
            if (m_Selection.size() == 1 && m_Selection[0] == object)
                m_Selection.push_back(successor);
        }
        changed = true;
    }
    // Matches when the anchor object was not the focused one. Losing just the anchor does not
    // count as a selection change.
    if (object == m_Anchor)
        m_Anchor = nullptr;
    // Searched after the push_back above, which could invalidate an iterator taken earlier.
    const auto found = std::find(m_Selection.begin(), m_Selection.end(), object);
    if (found != m_Selection.end()) {
        m_Selection.erase(found);
        changed = true;
    }
    if (changed)
        SelectionChanged();
}

} // namespace Pavex
