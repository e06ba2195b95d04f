/*
 * Implements a scrolling item list split into a view, a renderer that measures and draws items,
 * and a selection manager that stores which indices are selected. Mouse, keyboard and scroll input
 * changes the selection or position and invalidates areas through the host; Paint later walks the
 * items that cross the dirty rectangle. The view and its two helpers point at each other, and
 * whichever is destroyed first clears the pointer held by the other side. Row invalidation relies
 * on a cached visible range, so UpdateVisibleRange has to follow changes of position, client size
 * or content.
 */
#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexMiscStrings.h>

#include <algorithm>
#include <cstdlib>

namespace Pavex {

PAVEX_DEFINE_CLASS(TCustomViewRenderer)
PAVEX_DEFINE_CLASS(TCustomViewSelectionManager)
PAVEX_DEFINE_CLASS(TCustomViewIndexSelectionManager)

ICustomViewHost::~ICustomViewHost() = default;
TCustomViewItem::~TCustomViewItem() = default;

// ---- Renderer ---------------------------------------------------------------------------------

TCustomViewRenderer::TCustomViewRenderer(TComponent* owner) : TComponent(owner)
{
}

TCustomViewRenderer::~TCustomViewRenderer()
{
    // The view can outlive its renderer, so it must drop its pointer and the item list it got from
    // here. A null m_View means the view was destroyed first or has switched to another renderer.
    if (m_View != nullptr)
        m_View->Detach(this);
}

void TCustomViewRenderer::SetView(TCustomView* view)
{
    m_View = view;
}

TCustomViewSelectionManager* TCustomViewRenderer::GetSelectionManager() const
{
    return m_View != nullptr ? m_View->SelectionManager() : nullptr;
}

void TCustomViewRenderer::InvalidateView()
{
    // Requests made while items are being painted are dropped; otherwise drawing an item could ask
    // for a full repaint and the view would keep painting itself.
    if (m_View != nullptr && m_View->Host() != nullptr && !m_View->Painting())
        m_View->Host()->Invalidate(nullptr, false);
}

// This implementation asks for the height of every item, so its cost grows with the item count.
// The width is simply the client width.
void TCustomViewRenderer::GetContentSize(std::int32_t& width, std::int32_t& height)
{
    width = m_View != nullptr ? m_View->ClientWidth() : 0;
    // The sum is kept in 64 bits and capped at the end: three items of 1,000,000,000 give
    // 3,000,000,000, which does not fit in 32 bits, and are reported as 2,147,483,647.
    std::int64_t total = 0;
    TCustomViewItems* items = GetItems();
    const std::int32_t count = items != nullptr ? items->Count() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // Reset on each pass, so a GetItemHeight that leaves the value alone adds 0 instead of the
        // previous item's height.
        std::int32_t itemHeight = 0;
        GetItemHeight(i, itemHeight);
        total += itemHeight;
    }
    height = static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

void TCustomViewRenderer::PaintBackground(const TRect& rect)
{
    // The canvas is set only while Paint runs, so a call at another time does nothing.
    if (m_View == nullptr || m_View->PaintCanvas() == nullptr)
        return;
    Canvas& canvas = *m_View->PaintCanvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().BrushColor = m_View->ViewColor;
    canvas.FillRect(rect);
}

void TCustomViewRenderer::PaintDesigning(const TRect& rect, const TBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->Empty() || m_View == nullptr || m_View->PaintCanvas() == nullptr)
        return;
    Canvas& canvas = *m_View->PaintCanvas();
    // Tiles aligned to the canvas origin.
    const std::int32_t startX = rect.Left - ((rect.Left % bitmap->Width) + bitmap->Width) % bitmap->Width;
    // Adding the size before the second remainder keeps the offset non-negative for negative
    // coordinates. Top -5 with Height 8 gives (-5 + 8) % 8 = 3, so the first tile starts at -8 and
    // still covers the edge.
    const std::int32_t startY = rect.Top - ((rect.Top % bitmap->Height) + bitmap->Height) % bitmap->Height;
    // The outer tiles can stick out past rect, so they are clipped to it.
    canvas.SetClipRect(&rect);
    for (std::int32_t y = startY; y < rect.Bottom; y += bitmap->Height)
        for (std::int32_t x = startX; x < rect.Right; x += bitmap->Width)
            canvas.Draw(x, y, *bitmap);
    canvas.SetClipRect(nullptr);
}

void TCustomViewRenderer::GetItemName(std::int32_t, std::string& text)
{
    text.clear();
}

void TCustomViewRenderer::GetItemValue(std::int32_t, std::string& text)
{
    text.clear();
}

// ---- Items --------------------------------------------------------------------------------------

TCustomViewItems::~TCustomViewItems() = default;

void TCustomViewItems::SetCount(std::int32_t count)
{
    // Replacing items without changing their number therefore tells the view nothing.
    if (count == m_Count)
        return;
    m_Count = count;
    TCustomView* view = m_Renderer != nullptr ? m_Renderer->View() : nullptr;
    if (view != nullptr)
        view->ItemsCountChanged();
}

// Fills the object supplied by CurrentItem(), so a pointer kept from an earlier call may now
// describe another index. The three fields are set before BuildItem, which can rely on them.
TCustomViewItem* TCustomViewItems::GetItem(std::int32_t index, bool selected, bool focused)
{
    TCustomViewItem* item = CurrentItem();
    item->Index = index;
    item->Selected = selected;
    item->Focused = focused;
    BuildItem(*item);
    return item;
}

TCustomViewItem* TCustomViewItems::ItemAt(std::int32_t index)
{
    // Without a selection manager the item is built as neither selected nor focused.
    TCustomViewSelectionManager* manager = m_Renderer != nullptr ? m_Renderer->GetSelectionManager() : nullptr;
    const bool selected = manager != nullptr && manager->IsSelected(index);
    const bool focused = manager != nullptr && manager->FocusedIndex() == index;
    return GetItem(index, selected, focused);
}

// ---- Selection managers ------------------------------------------------------------------------------

TCustomViewSelectionManager::TCustomViewSelectionManager(TComponent* owner) : TComponent(owner)
{
}

TCustomViewSelectionManager::~TCustomViewSelectionManager()
{
    if (m_View != nullptr)
        m_View->Detach(this);
}

void TCustomViewSelectionManager::SetFocusedIndex(std::int32_t)
{
    if (m_View != nullptr && m_View->Host() != nullptr)
        m_View->Host()->AccessibilityEvent(TAccessibilityEvent::Focus);
}

void TCustomViewSelectionManager::SelectionChanged()
{
    if (m_View != nullptr)
        m_View->SelectionChanged();
}

TCustomViewIndexSelectionManager::~TCustomViewIndexSelectionManager() = default;

std::int32_t TCustomViewIndexSelectionManager::ItemCount() const
{
    return View() != nullptr ? View()->Count() : 0;
}

// m_Selected is a sorted list with two meanings: the selected indices, or, while m_All is set, the
// exceptions that are not selected. With 10 items, m_All set and {2, 5} listed, the count is 8.
std::int32_t TCustomViewIndexSelectionManager::SelectedCount()
{
    if (!m_All)
        return static_cast<std::int32_t>(m_Selected.size());
    return ItemCount() - static_cast<std::int32_t>(m_Selected.size());
}

std::int32_t TCustomViewIndexSelectionManager::Selected(std::int32_t i)
{
    if (!m_All)
        return i >= 0 && i < static_cast<std::int32_t>(m_Selected.size()) ? m_Selected[static_cast<std::size_t>(i)] : -1;
    // The i-th index that is not an exception.
    std::int32_t index = 0;
    std::int32_t seen = -1;
    // Moves along the sorted exceptions in step with index. With 5 items and exceptions {1, 3},
    // Selected(1) counts 0, skips 1 and returns 2. The walk restarts at 0 on each call, so looping
    // over a large selection this way is quadratic.
    std::size_t exception = 0;
    for (; index < ItemCount(); ++index) {
        if (exception < m_Selected.size() && m_Selected[exception] == index) {
            ++exception;
            continue;
        }
        if (++seen == i)
            return index;
    }
    return -1;
}

bool TCustomViewIndexSelectionManager::IsSelected(std::int32_t index)
{
    // The binary search needs m_Selected sorted, which SetSelected maintains by inserting at the
    // lower bound.
    const bool listed = std::binary_search(m_Selected.begin(), m_Selected.end(), index);
    // With m_All an unlisted index counts as selected, so the range check is what keeps -1 or an
    // index past the end from being reported as selected.
    return m_All ? (index >= 0 && index < ItemCount() && !listed) : listed;
}

void TCustomViewIndexSelectionManager::SetFocusedIndex(std::int32_t index)
{
    m_Focused = index;
    // The base class announces the focus change to the host, so the new index is stored first for
    // anything that queries it in response.
    TCustomViewSelectionManager::SetFocusedIndex(index);
}

void TCustomViewIndexSelectionManager::SetSelected(std::int32_t index, bool value)
{
    // Index -1 addresses all items at once. The list is emptied either way, leaving m_All alone to
    // say everything or nothing is selected, with no need to list each index.
    if (index == -1) {
        m_Selected.clear();
        m_All = value;
        return;
    }
    const auto at = std::lower_bound(m_Selected.begin(), m_Selected.end(), index);
    const bool listed = at != m_Selected.end() && *at == index;
    // Listed means selected, or (with m_All) not selected.
    const bool wantListed = m_All ? !value : value;
    // With m_All set and {2, 5} listed, deselecting 3 makes wantListed true and the list becomes
    // {2, 3, 5}. Selecting 5 again would erase it. Repeating a state that already holds changes
    // nothing, so the list has no duplicates.
    if (wantListed && !listed)
        m_Selected.insert(at, index);
    else if (!wantListed && listed)
        m_Selected.erase(at);
}

void TCustomViewIndexSelectionManager::ToggleSelected(std::int32_t index)
{
    if (index == -1) {
        // Keeping the list and flipping its meaning inverts the selection: with 5 items and {2}
        // selected, the result is 0, 1, 3 and 4.
        m_All = !m_All;
        return;
    }
    SetSelected(index, !IsSelected(index));
}

// Goes further than SetSelected(-1, false), which leaves the focus and the range anchor in place.
void TCustomViewIndexSelectionManager::ClearAll()
{
    m_Selected.clear();
    m_All = false;
    m_Focused = -1;
    m_Anchor = -1;
}

// ---- The view ------------------------------------------------------------------------------------------

TCustomView::TCustomView() = default;

TCustomView::~TCustomView()
{
    // Iterates over a copy because a listener may remove itself during the call, which would
    // invalidate iterators into the member. Renderer and selection manager are still attached at
    // this point.
    const auto listeners = m_DestroyListeners;
    for (const auto& [listener, context] : listeners)
        listener(context, this);
    // Clearing the back pointers stops the helpers' own destructors from calling Detach on a view
    // that no longer exists.
    if (m_Renderer != nullptr)
        m_Renderer->SetView(nullptr);
    if (m_SelectionManager != nullptr)
        m_SelectionManager->SetView(nullptr);
}

void TCustomView::Invalidate(const TRect* rect, bool erase)
{
    if (m_Host != nullptr)
        m_Host->Invalidate(rect, erase);
}

void TCustomView::ScrollBarsChanged()
{
    if (m_Host != nullptr)
        m_Host->ScrollBarsChanged();
}

void TCustomView::StartTimer(int timer, int interval)
{
    // The running state is recorded even without a host, so TimerRunning answers from this record
    // alone. The timer number indexes m_Timers directly and must be a valid slot.
    m_Timers[timer] = true;
    if (m_Host != nullptr)
        m_Host->StartTimer(timer, interval);
}

void TCustomView::StopTimer(int timer)
{
    m_Timers[timer] = false;
    if (m_Host != nullptr)
        m_Host->StopTimer(timer);
}

bool TCustomView::TimerRunning(int timer) const
{
    return m_Timers[timer];
}

void TCustomView::SetRenderer(TCustomViewRenderer* renderer)
{
    if (renderer == m_Renderer)
        return;
    // The items came from the old renderer and must not be used once it is detached. The new
    // renderer gets its view before Prepare, so that Prepare can reach it, and is asked for its
    // items only after that.
    m_Items = nullptr;
    if (m_Renderer != nullptr)
        m_Renderer->SetView(nullptr);
    m_Renderer = renderer;
    if (m_Renderer != nullptr) {
        m_Renderer->SetView(this);
        m_Renderer->Prepare();
        m_Items = m_Renderer->GetItems();
    }
    Invalidate(nullptr, true);
}

void TCustomView::SetSelectionManager(TCustomViewSelectionManager* manager)
{
    if (manager == m_SelectionManager)
        return;
    if (m_SelectionManager != nullptr)
        m_SelectionManager->SetView(nullptr);
    m_SelectionManager = manager;
    if (m_SelectionManager != nullptr)
        m_SelectionManager->SetView(this);
}

// Called from the destructors of the renderer and the selection manager, so it only forgets the
// pointers and calls nothing on the object that is being destroyed.
void TCustomView::Detach(const void* component)
{
    if (component == m_Renderer) {
        m_Renderer = nullptr;
        m_Items = nullptr;
    }
    if (component == m_SelectionManager)
        m_SelectionManager = nullptr;
}

void TCustomView::AddDestroyListener(TDestroyListener listener, void* context)
{
    m_DestroyListeners.emplace_back(listener, context);
}

void TCustomView::RemoveDestroyListener(TDestroyListener listener, void* context)
{
    // Listener and context are matched as a pair. If the same pair was added more than once, all
    // its entries go.
    const auto entry = std::make_pair(listener, context);
    m_DestroyListeners.erase(std::remove(m_DestroyListeners.begin(), m_DestroyListeners.end(), entry),
                             m_DestroyListeners.end());
}

std::int32_t TCustomView::FocusedIndex() const
{
    return m_SelectionManager != nullptr ? m_SelectionManager->FocusedIndex() : -1;
}

std::int32_t TCustomView::SelectedCount() const
{
    return m_SelectionManager != nullptr ? m_SelectionManager->SelectedCount() : 0;
}

std::int32_t TCustomView::Selected(std::int32_t i) const
{
    return m_SelectionManager != nullptr ? m_SelectionManager->Selected(i) : -1;
}

std::int32_t TCustomView::ItemHeight(std::int32_t index)
{
    if (m_Renderer == nullptr || index < 0 || index >= Count())
        return 0;
    std::int32_t height = 0;
    m_Renderer->GetItemHeight(index, height);
    return height;
}

// The largest scroll position. It is 0 when the range fits in the client area, which also keeps
// the bounds given to std::clamp in valid order.
std::int32_t TCustomView::VertMax() const
{
    return std::max(0, m_VertRange - m_ClientHeight);
}

std::int32_t TCustomView::HorzMax() const
{
    return std::max(0, m_HorzRange - m_ClientWidth);
}

void TCustomView::SetVertPosition(std::int32_t position)
{
    // Callers pass unchecked targets, such as the position minus a page, and rely on this clamp.
    // The cached visible range is not updated here; VerticalScroll and EnsureVisible do that after
    // the move.
    position = std::clamp(position, 0, VertMax());
    if (position == m_VertPosition)
        return;
    m_VertPosition = position;
    ScrollBarsChanged();
    Invalidate(nullptr, false);
}

void TCustomView::SetHorzPosition(std::int32_t position)
{
    position = std::clamp(position, 0, HorzMax());
    if (position == m_HorzPosition)
        return;
    m_HorzPosition = position;
    ScrollBarsChanged();
    Invalidate(nullptr, false);
}

void TCustomView::UpdateVisibleRange()
{
    // An empty view is marked by -1 in both indices. Loops and range checks elsewhere test for a
    // negative first index.
    if (m_Renderer == nullptr || Count() == 0) {
        m_FirstVisible = -1;
        m_LastVisible = -1;
        m_FirstVisibleTop = 0;
        return;
    }
    m_FirstVisible = m_Renderer->ItemAtOffset(m_VertPosition, m_FirstVisibleTop);
    m_FirstVisiblePosition = m_VertPosition;
    // Compared in 64 bits because position plus height could overflow. Inside the branch the sum
    // is known to be below m_ContentHeight, so the 32-bit addition fits. Otherwise the view
    // reaches the end and the last item is visible.
    if (static_cast<std::int64_t>(m_ClientHeight) + m_VertPosition < m_ContentHeight) {
        std::int32_t top = 0;
        m_LastVisible = m_Renderer->ItemAtOffset(m_ClientHeight + m_VertPosition, top);
    } else {
        m_LastVisible = Count() - 1;
    }
}

void TCustomView::UpdateScrollRanges()
{
    if (m_Renderer == nullptr)
        return;
    if (m_HorzRange != m_ContentWidth) {
        m_HorzRange = m_ContentWidth;
        m_HorzPosition = std::clamp(m_HorzPosition, 0, HorzMax());
    }
    if (m_ContentHeight > m_ClientHeight) {
        // The range is stretched so that the largest position falls on an item boundary. With ten
        // items of 40 and a client height of 100, offset 300 lies in item 7, whose top is 280; the
        // range becomes 100 + 280 + 40 = 420 and the largest position 320, the top of item 8.
        std::int32_t topOfLast = 0;
        const std::int32_t last = m_Renderer->ItemAtOffset(m_ContentHeight - m_ClientHeight, topOfLast);
        const std::int32_t lastHeight = last >= 0 && last < Count() ? ItemHeight(last) : 0;
        const std::int32_t range = m_ClientHeight + topOfLast + lastHeight;
        // Has to be tested before m_VertRange is replaced. A view that stood at the end is then
        // realigned to the top of its first visible item.
        const bool atEnd = m_VertRange - m_ClientHeight == m_VertPosition;
        m_VertRange = range;
        if (atEnd) {
            UpdateVisibleRange();
            m_VertPosition = std::clamp(m_FirstVisibleTop, 0, VertMax());
        }
    } else {
        m_VertRange = m_ContentHeight;
    }
    // The content may have shrunk, so a position that was valid before can now be too large.
    m_VertPosition = std::clamp(m_VertPosition, 0, VertMax());
    ScrollBarsChanged();
}

void TCustomView::RefreshContentSize()
{
    if (m_Renderer == nullptr)
        return;
    m_Renderer->GetContentSize(m_ContentWidth, m_ContentHeight);
    const bool horizontal = !m_Renderer->FitsClientWidth();
    if (horizontal != m_HorzVisible)
        m_HorzVisible = horizontal;
    // A renderer that fits the client width has nothing to scroll sideways. This must come before
    // UpdateScrollRanges, which takes the horizontal range from m_ContentWidth.
    if (!horizontal)
        m_ContentWidth = m_ClientWidth;
    UpdateScrollRanges();
    if (!m_Renderer->OwnerInvalidate)
        Invalidate(nullptr, true);
}

void TCustomView::ContentChanged()
{
    if (m_Renderer == nullptr)
        return;
    // The cached first item no longer exists, so the view restarts at the top before anything is
    // measured from it.
    if (!(m_FirstVisible < Count())) {
        m_FirstVisibleTop = 0;
        m_VertPosition = 0;
        UpdateVisibleRange();
    }
    RefreshContentSize();
    UpdateVisibleRange();
    // Snaps the position to the top of the first visible item. With rows of 30 and a position of
    // 50, item 1 is first and the position becomes 30, unless the clamp lowers it.
    if (m_FirstVisible >= 0)
        m_VertPosition = std::clamp(m_Renderer->GetItemTop(m_FirstVisible), 0, VertMax());
    ScrollBarsChanged();
}

void TCustomView::ItemsCountChanged()
{
    // With no items left, focus and anchor have to go as well, as they would point at nothing.
    if (Count() == 0)
        ClearSelection(false);
    // Refreshes the cached first item before ContentChanged tests it against the new count.
    UpdateVisibleRange();
    ContentChanged();
    if (m_Renderer != nullptr && !m_Renderer->OwnerInvalidate)
        Invalidate(nullptr, false);
}

// Gives the row in client coordinates, or an empty rectangle for a row outside the cached visible
// range. InvalidateItem relies on this to ignore rows that are not on screen.
TRect TCustomView::GetItemRect(std::int32_t index)
{
    if (m_Host == nullptr || m_Renderer == nullptr || index < m_FirstVisible || index > m_LastVisible || index < 0)
        return TRect();
    const std::int32_t top = m_Renderer->GetItemTop(index) - m_VertPosition;
    const std::int32_t width = std::min(m_ContentWidth - m_HorzPosition, m_ClientWidth);
    return Bounds(0, top, width, ItemHeight(index));
}

void TCustomView::InvalidateItem(std::int32_t index)
{
    const TRect rect = GetItemRect(index);
    if (!rect.IsEmpty())
        Invalidate(&rect, false);
}

// Bit 1 invalidates the visible selected rows, bit 2 the focused row. It looks at the current
// state only, so callers run it before a change for rows about to lose their highlight and after
// it for rows that gain one.
void TCustomView::RepaintSelection(int flags)
{
    if (m_SelectionManager == nullptr || m_Renderer == nullptr || m_FirstVisible < 0)
        return;
    if ((flags & 1) != 0)
        for (std::int32_t i = m_FirstVisible; i <= m_LastVisible && i < Count(); ++i)
            if (m_SelectionManager->IsSelected(i))
                InvalidateItem(i);
    if ((flags & 2) != 0) {
        const std::int32_t focused = m_SelectionManager->FocusedIndex();
        if (focused >= m_FirstVisible && focused <= m_LastVisible)
            InvalidateItem(focused);
    }
}

void TCustomView::SetFocusedItem(std::int32_t index, bool scrollIntoView)
{
    if (m_SelectionManager == nullptr)
        return;
    // The upper bound is held at 0 or more, since std::clamp requires ordered limits. An empty
    // list then turns the result into -1, meaning no focus.
    index = std::clamp(index, 0, std::max(0, Count() - 1));
    if (Count() == 0)
        index = -1;
    // Marks the row that is losing the focus; the second call marks the new one, after any
    // scrolling.
    RepaintSelection(2);
    m_SelectionManager->SetFocusedIndex(index);
    if (scrollIntoView && index >= 0)
        EnsureVisible(index);
    RepaintSelection(2);
}

void TCustomView::SelectItem(std::int32_t index, bool toggle, bool clearFirst)
{
    if (m_SelectionManager == nullptr)
        return;
    // Selecting the only selected item again changes nothing, so no repaint or notification is
    // sent. Callers that want the notification anyway pass toggle.
    if (m_SelectionManager->SelectedCount() == 1 && m_SelectionManager->Selected(0) == index && !toggle)
        return;
    if (clearFirst) {
        RepaintSelection(1);
        m_SelectionManager->SetSelected(-1, false);
    } else if (toggle) {
        RepaintSelection(1);
    }
    // An index outside the list selects nothing. Together with clearFirst, passing -1 is how
    // callers clear the selection, and later range selections then start from the focused item.
    if (index < 0 || index >= Count()) {
        m_SelectionManager->SetAnchorIndex(m_SelectionManager->FocusedIndex());
    } else {
        if (toggle)
            m_SelectionManager->ToggleSelected(index);
        else
            m_SelectionManager->SetSelected(index, true);
        m_SelectionManager->SetAnchorIndex(index);
    }
    RepaintSelection(1);
    SelectionChanged();
}

void TCustomView::SetItemSelected(std::int32_t index, bool value)
{
    if (m_SelectionManager == nullptr)
        return;
    // Rows are found by their current state, so deselecting repaints before the change and
    // selecting repaints after it.
    if (!value)
        RepaintSelection(1);
    m_SelectionManager->SetSelected(index, value);
    if (value) {
        m_SelectionManager->SetAnchorIndex(index);
        RepaintSelection(1);
    } else {
        m_SelectionManager->SetAnchorIndex(m_SelectionManager->FocusedIndex());
    }
    SelectionChanged();
}

void TCustomView::ClearSelection(bool keepFocus)
{
    if (m_SelectionManager == nullptr)
        return;
    RepaintSelection(1);
    if (keepFocus)
        m_SelectionManager->SetSelected(-1, false);
    else
        m_SelectionManager->ClearAll();
    SelectionChanged();
}

// Selects everything between the anchor and index, in either direction. The anchor is not moved,
// so repeated calls grow or shrink the range from the same end: anchor 5 with index 2 selects 2 to
// 5, and index 7 with clearFirst then selects 5 to 7.
void TCustomView::SelectRange(std::int32_t index, bool clearFirst, bool fromAnchorState)
{
    if (m_SelectionManager == nullptr || Count() == 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    // Remembers the visible rows so that only those whose state really changed are repainted. The
    // loop at the end must step through the same rows, as k pairs each one with its entry here.
    std::vector<bool> before;
    for (std::int32_t i = m_FirstVisible; i >= 0 && i <= m_LastVisible && i < Count(); ++i)
        before.push_back(m_SelectionManager->IsSelected(i));
    const std::int32_t anchor = m_SelectionManager->AnchorIndex();
    // Read before clearFirst wipes the selection. With fromAnchorState an unselected anchor makes
    // the whole range unselected.
    const bool value = fromAnchorState && anchor >= 0 && anchor < Count() ? m_SelectionManager->IsSelected(anchor) : true;
    if (clearFirst)
        m_SelectionManager->SetSelected(-1, false);
    if (anchor >= 0 && anchor < Count())
        for (std::int32_t i = std::min(index, anchor); i <= std::max(index, anchor); ++i)
            m_SelectionManager->SetSelected(i, value);
    for (std::int32_t i = m_FirstVisible, k = 0; i >= 0 && i <= m_LastVisible && i < Count(); ++i, ++k)
        if (before[static_cast<std::size_t>(k)] != m_SelectionManager->IsSelected(i))
            InvalidateItem(i);
    SelectionChanged();
}

// The single exit for selection changes. It ends a speed search, because a selection made by other
// means makes the typed text stale; a selection made by the search itself gets past this through
// m_SearchBusy.
void TCustomView::SelectionChanged()
{
    EndSpeedSearch();
    if (OnSelectionChange)
        OnSelectionChange(*this);
    if (m_Host != nullptr)
        m_Host->AccessibilityEvent(TAccessibilityEvent::Selection);
}

void TCustomView::EnsureVisible(std::int32_t index)
{
    if (m_Renderer == nullptr || index < 0 || index >= Count())
        return;
    const std::int32_t top = m_Renderer->GetItemTop(index);
    if (top < m_VertPosition) {
        SetVertPosition(top);
    } else {
        const std::int32_t bottom = top + ItemHeight(index);
        if (bottom <= m_VertPosition + m_ClientHeight)
            return;
        // Scrolls just far enough down while keeping an item at the top edge. With rows of 30 and
        // a client height of 100, item 5 ends at 180; offset 80 lies in item 2 with top 60, but 60
        // + 100 falls short of 180, so the position becomes 90, the top of item 3.
        std::int32_t topOfC = 0;
        const std::int32_t c = m_Renderer->ItemAtOffset(bottom - m_ClientHeight, topOfC);
        if (m_ClientHeight + topOfC >= bottom)
            SetVertPosition(topOfC);
        else
            SetVertPosition(topOfC + ItemHeight(c));
    }
    UpdateVisibleRange();
}

// ---- Scrolling, resizing and painting ---------------------------------------------------------------------

void TCustomView::VerticalScroll(int code, std::int32_t trackPosition)
{
    if (m_Renderer == nullptr)
        return;
    // A pending timer would pull the view back to the focused item after the user has scrolled
    // away from it.
    StopTimer(ENSURE_VISIBLE_TIMER);
    UpdateVisibleRange();
    std::int32_t top = 0;
    switch (code) {
    case SB_LINEUP:
        m_Tracking = false;
        // A partly hidden first row is completed before moving on: at position 50 with its top at
        // 30, the step is 20. An aligned view, or a renderer that scrolls by item, moves by the
        // height of the row above.
        if (m_FirstVisible > 0) {
            if (m_Renderer->ScrollsByItem() || m_VertPosition == m_FirstVisibleTop)
                m_VertIncrement = ItemHeight(m_FirstVisible - 1);
            else
                m_VertIncrement = m_VertPosition - m_FirstVisibleTop;
        }
        SetVertPosition(m_VertPosition - m_VertIncrement);
        break;
    case SB_LINEDOWN:
        m_Tracking = false;
        // The step ends at the next row's top: position 50 in a row of 30 that starts at 30 gives
        // 30 + 30 - 50 = 10.
        if (m_FirstVisible >= 0) {
            if (m_Renderer->ScrollsByItem())
                m_VertIncrement = ItemHeight(m_FirstVisible);
            else if (m_VertPosition != m_FirstVisibleTop)
                m_VertIncrement = ItemHeight(m_FirstVisible) + m_FirstVisibleTop - m_VertPosition;
        }
        SetVertPosition(m_VertPosition + m_VertIncrement);
        break;
    case SB_PAGEUP: {
        m_Tracking = false;
        // Moves to the top of the item one page up. With rows of 40, position 250 and client
        // height 100, offset 150 lies in item 3 and the position becomes 120.
        const std::int32_t target = m_VertPosition - m_ClientHeight;
        if (target < 1) {
            SetVertPosition(0);
        } else {
            m_Renderer->ItemAtOffset(target, top);
            SetVertPosition(top);
        }
        break;
    }
    case SB_PAGEDOWN:
        m_Tracking = false;
        // The item at the bottom edge becomes the first one, so a row that was cut off there is
        // shown in full.
        m_Renderer->ItemAtOffset(m_ClientHeight + m_VertPosition, top);
        SetVertPosition(top);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    case SB_ENDSCROLL:
        // Renderers that scroll by item snap the thumb to an item's top, while others follow it
        // exactly. An end-of-scroll code counts only after thumb tracking; after a line or page
        // step it must not move the view to trackPosition.
        if (m_Renderer->ScrollsByItem() && !(code == SB_ENDSCROLL && !m_Tracking)) {
            m_Tracking = true;
            m_Renderer->ItemAtOffset(trackPosition, top);
            SetVertPosition(top);
        } else if (code != SB_ENDSCROLL) {
            SetVertPosition(trackPosition);
        }
        break;
    case SB_TOP:
        SetVertPosition(0);
        break;
    case SB_BOTTOM:
        SetVertPosition(VertMax());
        break;
    default:
        break;
    }
    UpdateVisibleRange();
    HookMessage(TCustomViewMessageKind::VerticalScroll);
}

void TCustomView::HookMessage(TCustomViewMessageKind kind, std::uint16_t key, TPoint point)
{
    if (m_Renderer == nullptr)
        return;
    TCustomViewMessage message{kind, key, point};
    m_Renderer->HookMessage(message);
}

void TCustomView::MouseLeave()
{
    HookMessage(TCustomViewMessageKind::MouseLeave);
}

void TCustomView::WindowCreated()
{
    HookMessage(TCustomViewMessageKind::WindowCreated);
}

void TCustomView::HorizontalScroll(int code, std::int32_t trackPosition)
{
    switch (code) {
    // Horizontal scrolling uses the same codes as vertical, with up meaning left and down meaning
    // right.
    case SB_LINEUP: SetHorzPosition(m_HorzPosition - m_HorzIncrement); break;
    case SB_LINEDOWN: SetHorzPosition(m_HorzPosition + m_HorzIncrement); break;
    case SB_PAGEUP: SetHorzPosition(m_HorzPosition - m_ClientWidth); break;
    case SB_PAGEDOWN: SetHorzPosition(m_HorzPosition + m_ClientWidth); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetHorzPosition(trackPosition); break;
    case SB_TOP: SetHorzPosition(0); break;
    case SB_BOTTOM: SetHorzPosition(HorzMax()); break;
    default: break;
    }
    HookMessage(TCustomViewMessageKind::HorizontalScroll);
}

void TCustomView::MouseWheel(std::int32_t steps)
{
    if (Count() == 0 || steps == 0)
        return;
    // Each wheel step counts as several line scrolls: 2 steps at 3 lines give 6. A positive value
    // scrolls up. Going through VerticalScroll line by line lets each step use the height of the
    // row it passes.
    const std::int32_t lines = (m_Host != nullptr ? m_Host->WheelScrollLines() : 3) * std::abs(steps);
    for (std::int32_t i = 0; i < lines; ++i)
        VerticalScroll(steps > 0 ? SB_LINEUP : SB_LINEDOWN);
}

void TCustomView::Resize(std::int32_t clientWidth, std::int32_t clientHeight)
{
    const std::int32_t oldWidth = m_LastClientWidth;
    const std::int32_t oldHeight = m_LastClientHeight;
    m_ClientWidth = clientWidth;
    m_ClientHeight = clientHeight;
    if (m_Renderer != nullptr) {
        // Compared with the old height, because m_VertRange still belongs to it. This has to
        // happen before UpdateScrollRanges replaces the range.
        const bool atEnd = m_VertRange - oldHeight == m_VertPosition && clientHeight != oldHeight;
        UpdateScrollRanges();
        const bool widthChanged = clientWidth != oldWidth;
        const bool didNotFit = m_ContentWidth > oldWidth || m_ContentWidth > clientWidth;
        const bool widthRules = m_Renderer->FitsClientWidth() || m_Renderer->WidthDependent();
        // Measuring again is costly, so it is done only when the new size can matter. A renderer
        // that fits the client width with content of 300 is measured again when narrowed to 200,
        // but not when widened from 300 to 400 unless its layout depends on the width.
        if (atEnd || (widthChanged && (didNotFit || m_Renderer->WidthDependent()) && widthRules)) {
            ContentChanged();
            Invalidate(nullptr, true);
        } else if (m_Renderer->InvalidateOnResize()) {
            Invalidate(nullptr, true);
        }
        if (m_Renderer->FitsClientWidth())
            m_ContentWidth = clientWidth;
    }
    m_LastClientWidth = clientWidth;
    m_LastClientHeight = clientHeight;
    UpdateVisibleRange();
    HookMessage(TCustomViewMessageKind::Size);
}

void TCustomView::Paint(Canvas& canvas, const TRect& paintRect)
{
    UpdateVisibleRange();
    m_PaintCanvas = &canvas;
    m_PaintRect = paintRect;
    // Clears the canvas pointer and the painting flag on every way out, including an exception
    // from the renderer, so neither outlives this call.
    struct Reset {
        TCustomView& view;
        ~Reset()
        {
            view.m_PaintCanvas = nullptr;
            view.m_Painting = false;
        }
    } reset{*this};
    if (m_Renderer == nullptr)
        return;
    m_Renderer->PaintBackground(paintRect);
    if (m_Items == nullptr || Count() == 0)
        return;
    if (m_Host != nullptr && m_Host->Designing()) {
        m_Renderer->PaintDesigning(paintRect, nullptr);
        return;
    }
    // From here on InvalidateView is ignored until Reset clears the flag.
    m_Painting = true;
    std::int32_t top = 0;
    std::int32_t index = m_Renderer->ItemAtOffset(paintRect.Top + m_VertPosition, top);
    if (index < 0)
        return;
    // Item offsets become client coordinates by subtracting the scroll position. At position 50
    // with rows of 30, painting from the top starts with item 1 at top 30, so its row begins at
    // -20.
    TRect row = Bounds(-m_HorzPosition, top - m_VertPosition, m_ContentWidth, 0);
    while (row.Top < paintRect.Bottom && index < Count()) {
        const std::int32_t height = ItemHeight(index);
        row.Bottom = row.Top + height;
        TRect clip;
        // Rows without overlap, such as those of zero height, are skipped. The renderer gets both
        // the full row for layout and the part that needs drawing.
        if (IntersectRect(clip, row, paintRect))
            m_Renderer->PaintItem(index, row, clip);
        row.Top = row.Bottom;
        ++index;
    }
}

void TCustomView::SystemColorsChanged()
{
    // Prepare runs again so the renderer can rebuild whatever it derived from the system colors.
    if (m_Renderer != nullptr)
        m_Renderer->Prepare();
    Invalidate(nullptr, true);
}

// ---- Keyboard ------------------------------------------------------------------------------------------

void TCustomView::AfterNavigation(TShiftState shift)
{
    // Brings the selection in line after a key has moved the focus. Shift extends the range from
    // the anchor when MultiSelect is on, Ctrl alone moves only the focus, and otherwise the
    // focused item becomes the sole selection.
    const std::int32_t focused = FocusedIndex();
    if (focused < 0)
        return;
    if (MultiSelect && (shift & ssShift) != 0)
        SelectRange(focused, true, false);
    else if ((shift & ssCtrl) == 0)
        SelectItem(focused, false, true);
}

bool TCustomView::KeyDown(std::uint16_t key, TShiftState shift)
{
    // The renderer's hook is told after the view has acted, so it sees the resulting focus and
    // selection.
    const bool handled = HandleKeyDown(key, shift);
    HookMessage(TCustomViewMessageKind::KeyDown, key);
    return handled;
}

bool TCustomView::HandleKeyDown(std::uint16_t key, TShiftState shift)
{
    if (!Ready())
        return false;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
        // A click may have left its delayed scroll pending. It is carried out now, so navigation
        // starts from a view that shows the focused item.
        if (TimerRunning(ENSURE_VISIBLE_TIMER))
            TimerFired(ENSURE_VISIBLE_TIMER);
        const std::int32_t focused = FocusedIndex();
        std::int32_t top = 0;
        switch (key) {
        case VK_PRIOR:
        case VK_NEXT:
            if (focused >= 0 && Count() > 0) {
                // One page from the top of the focused item, worked out in 64 bits and limited to
                // the content. With content 200, client height 100 and the item at 150, Page Down
                // gives 250, clamped to 199, which leads to the last item.
                const std::int64_t target = static_cast<std::int64_t>(m_Renderer->GetItemTop(focused)) +
                                            (key == VK_NEXT ? m_ClientHeight : -m_ClientHeight);
                const std::int32_t clamped =
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, std::max(0, m_ContentHeight - 1)));
                SetFocusedItem(m_Renderer->ItemAtOffset(clamped, top), true);
            } else {
                SetFocusedItem(0, true);
            }
            break;
        case VK_END:
            SetFocusedItem(Count() - 1, true);
            break;
        case VK_HOME:
            SetFocusedItem(0, true);
            break;
        case VK_UP:
            if (focused > 0)
                SetFocusedItem(focused - 1, true);
            break;
        case VK_DOWN:
            if (focused < Count() - 1)
                SetFocusedItem(focused + 1, true);
            break;
        case VK_LEFT:
            SetHorzPosition(m_HorzPosition - m_HorzIncrement);
            // Sideways scrolling leaves the focus alone, so AfterNavigation is skipped and the
            // selection stays as it is.
            return true;
        case VK_RIGHT:
            SetHorzPosition(m_HorzPosition + m_HorzIncrement);
            return true;
        default:
            break;
        }
        AfterNavigation(shift);
        return true;
    }
    default:
        break;
    }
    std::uint16_t hooked = key;
    m_Renderer->HookKeyDown(hooked, shift);
    if (hooked == VK_SPACE) {
        const std::int32_t focused = FocusedIndex();
        // With MultiSelect, Space adds the focused item and Ctrl+Space toggles it, both keeping
        // the rest. Otherwise Space selects only that item, and Ctrl+Space on a selected item
        // clears it by passing -1.
        if (MultiSelect) {
            SelectItem(focused, (shift & ssCtrl) != 0, false);
        } else {
            const bool clear = (shift & ssCtrl) != 0 && focused >= 0 && m_SelectionManager->IsSelected(focused);
            SelectItem(clear ? -1 : focused, true, true);
        }
        return true;
    }
    if (hooked == VK_ESCAPE) {
        EndSpeedSearch();
        // Escape is reported as unhandled even though it ends the search, leaving the caller free
        // to act on it too.
        return false;
    }
    return false;
}

bool TCustomView::KeyPress(const std::string& character)
{
    if (m_Renderer == nullptr)
        return false;
    std::string key = character;
    m_Renderer->HookKeyPress(key);
    if (!SpeedSearch || Count() == 0 || key.empty())
        return false;
    if (key == "\r" || key == "\n") {
        EndSpeedSearch();
        return true;
    }
    // Kept so that a key without a match, or an exception, leaves the search as it was.
    const std::string savedText = m_SearchText;
    const std::string savedRepeated = m_SearchRepeated;
    if (key == "\b") {
        if (!m_SearchText.empty()) {
            std::size_t end = m_SearchText.size() - 1;
            // Steps back over UTF-8 continuation bytes, whose top bits are 10, so that a whole
            // character is removed. For the bytes C3 A9, end moves from 1 to 0 and both go.
            while (end > 0 && (static_cast<unsigned char>(m_SearchText[end]) & 0xC0) == 0x80)
                --end;
            m_SearchText.resize(end);
        }
        m_SearchRepeated.clear();
    } else {
        const std::string lower = LowerCase(key);
        // m_SearchRepeated stays set only while the same character is typed again and again.
        // Typing a, a keeps it at a with the text aa; typing b next clears it, and from then on
        // only the full text is searched.
        if (m_SearchText.empty())
            m_SearchRepeated = lower;
        else if (lower != m_SearchRepeated)
            m_SearchRepeated.clear();
        m_SearchText += lower;
    }
    // A search that selects its match ends up in SelectionChanged, which calls EndSpeedSearch. The
    // flag keeps that call from wiping the text in the middle of the search.
    m_SearchBusy = true;
    bool found = false;
    try {
        // A repeated character is tried first as a single-character search. The whole text is the
        // fallback, so a name that really starts with aa can still be found.
        if (!m_SearchRepeated.empty())
            found = m_Renderer->SpeedSearchChar(m_SearchRepeated);
        if (!found)
            found = m_Renderer->SpeedSearchText(m_SearchText);
    } catch (...) {
        m_SearchBusy = false;
        m_SearchText = savedText;
        m_SearchRepeated = savedRepeated;
        throw;
    }
    m_SearchBusy = false;
    if (!found) {
        m_SearchText = savedText;
        m_SearchRepeated = savedRepeated;
        return false;
    }
    // Each successful key restarts the waiting time; when it runs out, TimerFired drops the text
    // and the next key begins a new search.
    StopTimer(SPEED_SEARCH_TIMER);
    StartTimer(SPEED_SEARCH_TIMER, SPEED_SEARCH_INTERVAL);
    return true;
}

void TCustomView::EndSpeedSearch()
{
    if (m_SearchBusy)
        return;
    StopTimer(SPEED_SEARCH_TIMER);
    m_SearchText.clear();
    m_SearchRepeated.clear();
}

void TCustomView::TimerFired(int timer)
{
    if (timer == ENSURE_VISIBLE_TIMER) {
        // Stopped first, which makes it fire once per start. HandleKeyDown also calls this method
        // directly to finish a pending scroll early.
        StopTimer(ENSURE_VISIBLE_TIMER);
        const std::int32_t focused = FocusedIndex();
        if (focused >= 0 && focused < Count())
            EnsureVisible(focused);
    } else if (timer == SPEED_SEARCH_TIMER) {
        EndSpeedSearch();
    }
}

void TCustomView::FocusChanged(bool)
{
    // Both bits are set, so visible selected rows and the focused row are redrawn for the new
    // focus state.
    RepaintSelection(3);
    EndSpeedSearch();
}

// ---- Mouse ---------------------------------------------------------------------------------------------------

std::int32_t TCustomView::HitIndex(std::int32_t x, std::int32_t y)
{
    if (m_Renderer == nullptr)
        return -1;
    // The renderer works in content coordinates, so the scroll position is added to the client
    // point.
    return m_Renderer->HitTest(TPoint{x + m_HorzPosition, y + m_VertPosition});
}

void TCustomView::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y)
{
    if ((shift & ssDouble) != 0)
        return;
    const bool shiftDown = (shift & ssShift) != 0;
    const bool ctrlDown = (shift & ssCtrl) != 0;
    // Remembers the pressed item for MouseUp, which acts only if the button is released over the
    // same one.
    m_PressIndex = -1;
    // The code below uses the selection manager without a null check and depends on Ready() for
    // that.
    if (Ready() && Count() > 0 && (button == TMouseButton::mbLeft || button == TMouseButton::mbRight)) {
        std::int32_t index = HitIndex(x, y);
        if (index >= Count())
            index = -1;
        m_PressIndex = index;
        if (button == TMouseButton::mbLeft) {
            if (index < 0) {
                SelectItem(-1, false, true);
            } else {
                const bool selected = m_SelectionManager->IsSelected(index);
                if (MultiSelect) {
                    // A plain click on an already selected item leaves a multiple selection
                    // intact, so all of it can be dragged; MouseUp reduces it to that one item.
                    // Shift selects from the anchor, Shift+Ctrl applies the anchor's state without
                    // clearing, and Ctrl toggles one item.
                    if (!shiftDown && !ctrlDown && !selected)
                        SelectItem(index, false, true);
                    else if (shiftDown && !ctrlDown)
                        SelectRange(index, true, false);
                    else if (shiftDown && ctrlDown)
                        SelectRange(index, false, true);
                    else if (ctrlDown)
                        SelectItem(index, true, false);
                } else if (ctrlDown && selected) {
                    SelectItem(-1, true, true);
                } else {
                    // The clear comes first, so the toggle always ends up selecting. Passing
                    // toggle also bypasses the early return in SelectItem, so clicking the
                    // selected item again still raises OnSelectionChange.
                    SelectItem(index, true, true);
                }
                // The focus moves without scrolling, so a partly visible row stays under the
                // pointer. The timer brings it fully into view later.
                SetFocusedItem(index, false);
                StopTimer(ENSURE_VISIBLE_TIMER);
                StartTimer(ENSURE_VISIBLE_TIMER, ENSURE_VISIBLE_INTERVAL);
            }
        } else if (!shiftDown && !ctrlDown) {
            if (index < 0) {
                SelectItem(-1, false, true);
            } else {
                // A right click inside the selection keeps it as a whole; outside, it selects just
                // the item under the pointer.
                SelectItem(index, false, !m_SelectionManager->IsSelected(index));
                SetFocusedItem(index, false);
                StopTimer(ENSURE_VISIBLE_TIMER);
                StartTimer(ENSURE_VISIBLE_TIMER, ENSURE_VISIBLE_INTERVAL);
            }
        }
    }
    if ((DragButtons & MouseButtonBit(button)) != 0) {
        m_DragPending = true;
        m_PressPoint = TPoint{x, y};
    }
    if (m_Host != nullptr && m_Host->CanFocus() && !m_Host->HasFocus())
        m_Host->SetFocus();
    if (button == TMouseButton::mbLeft)
        HookMessage(TCustomViewMessageKind::LeftButtonDown, 0, TPoint{x, y});
}

void TCustomView::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y)
{
    if (m_Renderer != nullptr)
        m_Renderer->HookMouseMove(shift, x, y);
    if (!m_DragPending)
        return;
    const std::int32_t threshold = m_Host != nullptr ? m_Host->DragThreshold() : 4;
    // A drag starts once either axis has moved far enough: with a threshold of 4, moving from x =
    // 10 to 13 does nothing and 14 starts it. The flag is cleared before the callback, so one
    // press starts at most one drag.
    if (std::abs(x - m_PressPoint.X) >= threshold || std::abs(y - m_PressPoint.Y) >= threshold) {
        m_DragPending = false;
        if (OnBeginDrag)
            OnBeginDrag(*this);
    }
}

void TCustomView::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y)
{
    m_DragPending = false;
    if (button != TMouseButton::mbLeft || (shift & (ssShift | ssCtrl)) != 0 || !Ready())
        return;
    std::int32_t index = HitIndex(x, y);
    if (index >= Count())
        index = -1;
    // Completes the plain click that MouseDown held back on a multiple selection.
    if (index >= 0 && index == m_PressIndex && SelectedCount() > 1) {
        SelectItem(index, false, true);
        SetFocusedItem(index, false);
    }
}

// ---- Binary search --------------------------------------------------------------------------------------------

std::int32_t TCustomView::BinarySearch(const void* key, std::int32_t lo, std::int32_t hi, bool returnInsertPosition,
                                       bool findFirst, TCompare compare, void* context)
{
    // Searches the inclusive range lo to hi, which must be sorted in the order compare uses; a
    // negative result means the item comes before the key. A missing key yields the original lo -
    // 1, or the place to insert it if asked. For items 2, 4, 6, key 5 gives -1 or insert position
    // 2.
    std::int32_t found = lo - 1;
    while (lo <= hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        const int c = compare(context, mid, key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // The search continues to the left even after a match, so with findFirst the last
            // match recorded is the lowest index among equals.
            hi = mid - 1;
            if (c == 0) {
                found = mid;
                if (!findFirst)
                    break;
            }
        }
    }
    return returnInsertPosition ? lo : found;
}

// ---- Accessibility ------------------------------------------------------------------------------------------------

std::string TCustomView::AccessibleName(std::int32_t child)
{
    std::string text;
    // Accessibility children are numbered from 1, so child 3 is item 2. Child 0 stands for the
    // focused item here, and the text stays empty if there is none.
    const std::int32_t index = child > 0 ? child - 1 : FocusedIndex();
    if (m_Renderer != nullptr && index >= 0)
        m_Renderer->GetItemName(index, text);
    return text;
}

std::string TCustomView::AccessibleValue(std::int32_t child)
{
    std::string text;
    const std::int32_t index = child > 0 ? child - 1 : FocusedIndex();
    if (m_Renderer != nullptr && index >= 0)
        m_Renderer->GetItemValue(index, text);
    return text;
}

bool TCustomView::AccessibleIsListItem(std::int32_t child)
{
    return child > 0 || FocusedIndex() >= 0;
}

std::uint32_t TCustomView::AccessibleState(std::int32_t child)
{
    const std::int32_t index = child > 0 ? child - 1 : FocusedIndex();
    if (index >= 0) {
        std::uint32_t state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
        if (index == FocusedIndex())
            state |= STATE_SYSTEM_FOCUSED;
        if (m_SelectionManager != nullptr && m_SelectionManager->IsSelected(index))
            state |= STATE_SYSTEM_SELECTED;
        return state;
    }
    // Without an item the state describes the list itself, and focus then means that the host has
    // it.
    std::uint32_t state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_MULTISELECTABLE;
    if (m_Host != nullptr && m_Host->HasFocus())
        state |= STATE_SYSTEM_FOCUSED;
    return state;
}

std::optional<std::int32_t> TCustomView::AccessibleFocus()
{
    if (m_Host == nullptr || !m_Host->HasFocus())
        return std::nullopt;
    const std::int32_t focused = FocusedIndex();
    // Returns 0 for the view itself when it has the focus but no item does. An empty result means
    // the focus is elsewhere.
    return focused < 0 ? 0 : focused + 1;
}

std::optional<std::int32_t> TCustomView::AccessibleSelection()
{
    if (SelectedCount() == 0)
        return std::nullopt;
    // Only the first selected item is reported, even if several are selected.
    return Selected(0) + 1;
}

TRect TCustomView::AccessibleLocation(std::int32_t child)
{
    const std::int32_t index = child > 0 ? child - 1 : FocusedIndex();
    TRect rect;
    if (index < 0 || m_Renderer == nullptr) {
        rect = Bounds(0, 0, m_ClientWidth, m_ClientHeight);
    } else {
        // Not limited to the visible range, so an item scrolled out of view gets a location
        // outside the client area.
        rect = Bounds(0, m_Renderer->GetItemTop(index) - m_VertPosition, m_ContentWidth, ItemHeight(index));
    }
    const TPoint topLeft = m_Host != nullptr ? m_Host->ClientToScreen(TPoint{rect.Left, rect.Top}) : TPoint{rect.Left, rect.Top};
    return Bounds(topLeft.X, topLeft.Y, rect.Width(), rect.Height());
}

std::int32_t TCustomView::AccessibleHitTest(TPoint screenPoint)
{
    const TPoint client = m_Host != nullptr ? m_Host->ScreenToClient(screenPoint) : screenPoint;
    const std::int32_t index = HitIndex(client.X, client.Y);
    // A point below the last item or off the items yields 0, the view itself.
    return index >= 0 && index < Count() ? index + 1 : 0;
}

} // namespace Pavex
