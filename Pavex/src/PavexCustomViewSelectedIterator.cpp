/*
 * Walks the selection of a view and yields the objects it covers, with selected groups replaced by
 * their contents. The constructor copies the selected indices and sorts them, and m_Position steps
 * through that list. m_Stack holds a child iterator for each group being descended; while it is
 * not empty, its top supplies the current item. First and Next move one step and then call Settle,
 * which goes on until the current item is not a group or the selection is exhausted.
 */
#include <Pavex/PavexCustomViewSelectedIterator.h>

namespace Pavex {

TCustomViewItemSelectionIterator::TCustomViewItemSelectionIterator(TCustomViewGroupedObjectList* list,
                                                                   TCustomView* view)
    : m_Selected(false), m_List(list)
{
    const std::int32_t count = view->SelectedCount();
    for (std::int32_t i = 0; i < count; ++i)
        m_Selected.Add(view->Selected(i));
    m_Selected.Sort();
    First();
}

TCustomViewItemSelectionIterator::~TCustomViewItemSelectionIterator() = default;

bool TCustomViewItemSelectionIterator::AtEnd()
{
    if (m_Stack.empty())
        return m_Position >= m_Selected.Count();
    return m_Stack.back()->AtEnd();
}

TObject* TCustomViewItemSelectionIterator::CurrentItem()
{
    if (m_Stack.empty())
        return m_List->Items(m_Selected.Items(m_Position));
    return m_Stack.back()->CurrentItem();
}

void TCustomViewItemSelectionIterator::First()
{
    m_Stack.clear();
    m_Position = -1;
    Next();
}

bool TCustomViewItemSelectionIterator::NextSelectedIsDescendant(TGroupItem* group)
{
    if (m_Position >= m_Selected.Count() - 1)
        return false;
    const TObject* next = m_List->Items(m_Selected.Items(m_Position + 1));
    // The group's descendants, depth first.
    std::vector<TObject*> stack;
    for (std::int32_t i = 0; i < group->ChildCount(); ++i)
        stack.push_back(group->Child(i));
    while (!stack.empty()) {
        TObject* item = stack.back();
        stack.pop_back();
        if (item == next)
            return true;
        if (auto* sub = dynamic_cast<TGroupItem*>(item))
            for (std::int32_t i = 0; i < sub->ChildCount(); ++i)
                stack.push_back(sub->Child(i));
    }
    return false;
}

void TCustomViewItemSelectionIterator::Settle()
{
    // Pushes iterators over groups until the current item is an object.
    while (!AtEnd()) {
        auto* group = dynamic_cast<TGroupItem*>(CurrentItem());
        if (group == nullptr)
            return;
        // An expanded group followed by one of its own selected descendants yields only what is
        // selected inside it. With group G and its child A both selected, G is skipped and A is
        // returned instead of all the children of G.
        if (m_Stack.empty() && group->Expanded() && NextSelectedIsDescendant(group)) {
            ++m_Position;
            continue;
        }
        if (group->ChildCount() == 0) {
            // Nothing in it: on to the next.
            if (m_Stack.empty())
                ++m_Position;
            else
                m_Stack.back()->Next();
            while (!m_Stack.empty() && m_Stack.back()->AtEnd()) {
                m_Stack.pop_back();
                if (m_Stack.empty())
                    ++m_Position;
                else
                    m_Stack.back()->Next();
            }
            continue;
        }
        m_Stack.push_back(group->GetChildIterator());
    }
}

void TCustomViewItemSelectionIterator::Next()
{
    if (m_Stack.empty()) {
        ++m_Position;
    } else {
        m_Stack.back()->Next();
        // Leaving an exhausted group also means stepping past that group in its parent, which may
        // exhaust the parent too, hence the loop.
        while (!m_Stack.empty() && m_Stack.back()->AtEnd()) {
            m_Stack.pop_back();
            if (m_Stack.empty())
                ++m_Position;
            else
                m_Stack.back()->Next();
        }
    }
    Settle();
}

} // namespace Pavex
