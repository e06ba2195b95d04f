/*
 * Supplies both sides a custom view talks to in tests: a renderer that lays out and paints
 * numbered rows, and a host that stores the view's requests instead of acting on a window. Setting
 * the renderer's count rebuilds a table of row tops and then tells the item list, and sizes, hit
 * tests and scroll lookups are all answered from that table. Until a count has been set, the table
 * is empty and the lookups report no item. Counters and lists in public fields let a test see what
 * was called, and public flags let it change the renderer's answers between calls.
 */
#pragma once
// A renderer of numbered rows for the custom view's tests, and a host that
// records what the view asks of its window.

#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexFormat.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace PavexTesting {

// Has no data per row: the renderer works from indexes alone, so one item object serves for every
// row and there is nothing to build.
class RowItems : public Pavex::TCustomViewItems {
public:
    using TCustomViewItems::TCustomViewItems;
    Pavex::TCustomViewItem* CurrentItem() override { return &m_Item; }
    void BuildItem(Pavex::TCustomViewItem&) override {}

private:
    Pavex::TCustomViewItem m_Item{this};
};

// Rows of `rowHeight` pixels (every `tallEvery`-th one `tallHeight`), named
// "Row <index>"; painting draws the name and records the index.
class RowRenderer : public Pavex::TCustomViewRenderer {
public:
    // A tallEvery of 0 makes all rows the same height.
    explicit RowRenderer(std::int32_t rowHeight = 16, std::int32_t tallEvery = 0, std::int32_t tallHeight = 0)
        : m_Items(this), m_RowHeight(rowHeight), m_TallEvery(tallEvery), m_TallHeight(tallHeight)
    {
    }
    // Detaching has to happen in this destructor body: once it ends, the members are destroyed and
    // virtual calls no longer reach the overrides here.
    ~RowRenderer() override
    {
        // Leave the view while the renderer is whole.
        if (View() != nullptr)
            View()->SetRenderer(nullptr);
    }

    // The tops are rebuilt before the item count changes, so whatever reacts to the new count
    // already finds a matching table.
    void SetCount(std::int32_t count)
    {
        Rebuild(count);
        m_Items.SetCount(count);
    }
    void Prepare() override { ++prepared; }
    Pavex::TCustomViewItems* GetItems() override { return &m_Items; }
    void GetItemHeight(std::int32_t index, std::int32_t& height) override { height = Height(index); }
    void GetContentSize(std::int32_t& width, std::int32_t& height) override
    {
        ++contentSizes;
        width = contentWidth;
        height = m_Tops.empty() ? 0 : m_Tops.back();
    }
    // Clamps where HitTest refuses: a y above the content gives the first row and one below it the
    // last, with -1 only when there are no rows.
    std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& itemTop) override
    {
        if (m_Tops.size() <= 1) {
            itemTop = 0;
            return -1;
        }
        y = std::max(y, 0);
        // Finds the first top greater than y; the row before it holds y. With 16 pixel rows, y 40
        // stops at top 48 (index 3), so the result is row 2 with top 32.
        auto at = std::upper_bound(m_Tops.begin(), m_Tops.end(), y);
        std::int32_t index = static_cast<std::int32_t>(at - m_Tops.begin()) - 1;
        // The last table entry is the content height and not a row, hence size - 2 as the highest
        // index.
        index = std::clamp(index, 0, static_cast<std::int32_t>(m_Tops.size()) - 2);
        itemTop = m_Tops[static_cast<std::size_t>(index)];
        return index;
    }
    std::int32_t HitTest(Pavex::TPoint point) override
    {
        // Strict on Y, with the content height itself already outside. X is not looked at, so a
        // point beside a row still hits it.
        if (point.Y < 0 || m_Tops.empty() || point.Y >= m_Tops.back())
            return -1;
        std::int32_t top = 0;
        return ItemAtOffset(point.Y, top);
    }
    std::int32_t GetItemTop(std::int32_t index) override
    {
        // An index equal to the count yields the content height, the bottom of the last row;
        // others out of range yield 0.
        return index >= 0 && index < static_cast<std::int32_t>(m_Tops.size()) ? m_Tops[static_cast<std::size_t>(index)] : 0;
    }
    void PaintItem(std::int32_t index, const Pavex::TRect& itemRect, const Pavex::TRect&) override
    {
        // Recorded before the possible throw, so a row that fails to paint still appears in the
        // list.
        painted.push_back(index);
        if (index == throwOn)
            throw std::runtime_error("row " + std::to_string(index) + " cannot be painted");
        // Neither pointer is checked: painting needs an attached view that has a paint canvas at
        // that moment.
        Pavex::Canvas& canvas = *View()->PaintCanvas();
        Pavex::TCustomViewSelectionManager* manager = GetSelectionManager();
        const bool selected = manager != nullptr && manager->IsSelected(index);
        canvas.Brush().Style = Pavex::TBrushStyle::bsSolid;
        canvas.Brush().BrushColor = selected ? Pavex::clHighlight : Pavex::clWindow;
        canvas.FillRect(itemRect);
        canvas.Font().FontColor = selected ? Pavex::clHighlightText : Pavex::clWindowText;
        Pavex::TRect text = itemRect.Inflate(-2, 0);
        canvas.DrawText("Row " + std::to_string(index), text, Pavex::DT_SINGLELINE | Pavex::DT_VCENTER);
        if (manager != nullptr && manager->FocusedIndex() == index)
            canvas.DrawFocusRect(itemRect);
    }
    bool WidthDependent() override { return widthDependent; }
    bool FitsClientWidth() override { return fitsClientWidth; }
    bool SpeedSearchText(const std::string& text) override
    {
        searched.push_back(text);
        for (std::int32_t i = 0; i < m_Items.Count(); ++i)
            if (("row " + std::to_string(i)).rfind(text, 0) == 0) {
                View()->FocusItem(i);
                return true;
            }
        return false;
    }
    void GetItemName(std::int32_t index, std::string& text) override { text = "Row " + std::to_string(index); }
    void GetItemValue(std::int32_t index, std::string& text) override { text = std::to_string(index * 10); }

    std::int32_t Height(std::int32_t index) const
    {
        // The first test also keeps the modulo from dividing by zero. Row 0 is always a tall one
        // when tall rows are in use.
        return m_TallEvery > 0 && index % m_TallEvery == 0 ? m_TallHeight : m_RowHeight;
    }

    int prepared = 0;
    int contentSizes = 0;
    std::int32_t contentWidth = 300;
    bool widthDependent = false;
    bool fitsClientWidth = false;
    // Rows count from 0, so -1 makes none of them throw.
    std::int32_t throwOn = -1;
    std::vector<std::int32_t> painted;
    std::vector<std::string> searched;

private:
    // Writes count + 1 entries, each the sum of the heights before it: three 16 pixel rows give 0,
    // 16, 32, 48. A count of 0 leaves the single entry 0, which reads as no rows and no height.
    void Rebuild(std::int32_t count)
    {
        m_Tops.assign(1, 0);
        m_Tops.reserve(static_cast<std::size_t>(count) + 1);
        for (std::int32_t i = 0; i < count; ++i)
            m_Tops.push_back(m_Tops.back() + Height(i));
    }

    RowItems m_Items;
    std::int32_t m_RowHeight;
    std::int32_t m_TallEvery;
    std::int32_t m_TallHeight;
    std::vector<std::int32_t> m_Tops;  // top of each item, and the content height last
};

class RecordingHost : public Pavex::ICustomViewHost {
public:
    void Invalidate(const Pavex::TRect* rect, bool) override
    {
        // A null rectangle is stored as four times -1, which keeps the request in the list and
        // apart from requests that name an area.
        invalidated.push_back(rect != nullptr ? *rect : Pavex::TRect{-1, -1, -1, -1});
    }
    void ScrollBarsChanged() override { ++scrollBarChanges; }
    void StartTimer(int timer, int milliseconds) override { timers[timer] = milliseconds; }
    void StopTimer(int timer) override { timers[timer] = 0; }
    bool HasFocus() const override { return focused; }
    void SetFocus() override { focused = true; }
    void AccessibilityEvent(Pavex::TAccessibilityEvent event) override { events.push_back(event); }

    bool focused = false;
    int scrollBarChanges = 0;
    // Indexed by timer id without a check, so ids must be 0 to 2. An entry holds the interval last
    // started, or 0 when stopped.
    int timers[3] = {0, 0, 0};
    std::vector<Pavex::TRect> invalidated;
    std::vector<Pavex::TAccessibilityEvent> events;
};

} // namespace PavexTesting
