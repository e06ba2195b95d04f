#pragma once
// TCustomView: the logic of an owner-drawn, vertically scrolling list for
// large item counts, without any window of its own.
//
// The view owns no item data: a renderer (TCustomViewRenderer) says how many
// items there are, their heights, how to paint and hit-test them, how to
// speed-search them and what they are called; a selection manager
// (TCustomViewSelectionManager) keeps which are selected, focused and
// anchored. The view scrolls in item-aligned steps, paints the visible rows
// only, applies the keyboard and mouse selection rules, detects drags, runs
// the speed search and answers accessibility questions.
//
// Its window is a host (ICustomViewHost): the widgets target's
// QAbstractScrollArea, or a test's fake. The host feeds the view plain input
// events (KeyDown, KeyPress, MouseDown...), resizes, scroll requests, timer
// ticks and paints, and shows the scroll bars the view computes.
//
// Coordinates: content coordinates are client coordinates plus the scroll
// positions; item indexes run from 0 to Count - 1.

#include <Pavex/PavexCanvas.h>
#include <Pavex/PavexComponents.h>
#include <Pavex/PavexInput.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Pavex {

class TCustomView;
class TCustomViewItems;
class TCustomViewSelectionManager;

enum class TBorderStyleEx : std::uint8_t { bsNone, bsSingle, bsFlat };
enum class TAccessibilityEvent : std::uint8_t { Focus, Selection };
// The screen cursors a renderer asks for.
enum class TCursorKind : std::uint8_t { Default, HandPoint, HourGlass };

// A window message the view passes to its renderer after handling it.
enum class TCustomViewMessageKind : std::uint8_t {
    VerticalScroll,
    HorizontalScroll,
    MouseLeave,
    Size,
    KeyDown,
    LeftButtonDown,
    WindowCreated,
};
struct TCustomViewMessage {
    TCustomViewMessageKind Kind;
    // KeyDown: the key; LeftButtonDown: the point (client coordinates).
    std::uint16_t Key = 0;
    TPoint Point;
};

// The window of a view.
class PAVEX_EXPORT ICustomViewHost {
public:
    virtual ~ICustomViewHost();
    // A client rectangle (null: all of it) needs painting.
    virtual void Invalidate(const TRect* rect, bool erase) = 0;
    // The scroll ranges, positions or visibility changed.
    virtual void ScrollBarsChanged() = 0;
    virtual void StartTimer(int timer, int milliseconds) = 0;
    virtual void StopTimer(int timer) = 0;
    virtual bool HasFocus() const = 0;
    virtual bool CanFocus() const { return true; }
    virtual void SetFocus() = 0;
    virtual TPoint ClientToScreen(TPoint point) const { return point; }
    virtual TPoint ScreenToClient(TPoint point) const { return point; }
    // The system's drag threshold and wheel scroll lines.
    virtual std::int32_t DragThreshold() const { return 4; }
    virtual std::int32_t WheelScrollLines() const { return 3; }
    virtual void AccessibilityEvent(TAccessibilityEvent) {}
    virtual bool Designing() const { return false; }
    // The mouse position in client coordinates, the keyboard's shift state
    // now, and the screen cursor over the window.
    virtual TPoint CursorPos() const { return TPoint{-1, -1}; }
    virtual TShiftState KeyboardShift() const { return 0; }
    virtual void SetCursor(TCursorKind) {}
};

// Everything the view asks about items.
class PAVEX_EXPORT TCustomViewRenderer : public TComponent {
    PAVEX_DECLARE_CLASS(TCustomViewRenderer, TComponent)

public:
    explicit TCustomViewRenderer(TComponent* owner = nullptr);
    ~TCustomViewRenderer() override;

    TCustomView* View() const noexcept { return m_View; }
    void SetView(TCustomView* view);
    TCustomViewSelectionManager* GetSelectionManager() const;
    // True: the view does not invalidate itself after content changes; the owner does.
    bool OwnerInvalidate = false;

    virtual void InvalidateView();
    virtual void Prepare() = 0;
    virtual TCustomViewItems* GetItems() = 0;
    virtual void GetItemHeight(std::int32_t index, std::int32_t& height) = 0;
    virtual void GetContentSize(std::int32_t& width, std::int32_t& height);
    virtual std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& itemTop) = 0;
    virtual std::int32_t HitTest(TPoint point) = 0;
    virtual std::int32_t GetItemTop(std::int32_t index) = 0;
    virtual void PaintBackground(const TRect& rect);
    // `itemRect` in client coordinates; `clipRect` its part in the paint rectangle.
    virtual void PaintItem(std::int32_t index, const TRect& itemRect, const TRect& clipRect) = 0;
    virtual void PaintDesigning(const TRect& rect, const TBitmap* bitmap);
    virtual bool FitsClientWidth() { return false; }
    virtual bool WidthDependent() { return false; }
    virtual bool InvalidateOnResize() { return false; }
    virtual bool ScrollsByItem() { return true; }
    virtual bool SpeedSearchChar(const std::string&) { return false; }
    virtual bool SpeedSearchText(const std::string&) { return false; }
    virtual void GetItemName(std::int32_t index, std::string& text);
    virtual void GetItemValue(std::int32_t index, std::string& text);
    virtual void HookMouseMove(TShiftState, std::int32_t, std::int32_t) {}
    virtual void HookKeyDown(std::uint16_t&, TShiftState) {}
    virtual void HookKeyPress(std::string&) {}
    virtual void HookMessage(const TCustomViewMessage&) {}

private:
    TCustomView* m_View = nullptr;
};

class PAVEX_EXPORT TCustomViewItem {
public:
    explicit TCustomViewItem(TCustomViewItems* items) : Items(items) {}
    virtual ~TCustomViewItem();
    TCustomViewItems* Items;
    std::int32_t Index = -1;
    bool Selected = false;
    bool Focused = false;
};

class PAVEX_EXPORT TCustomViewItems {
public:
    explicit TCustomViewItems(TCustomViewRenderer* renderer) : m_Renderer(renderer) {}
    TCustomViewItems(const TCustomViewItems&) = delete;
    TCustomViewItems& operator=(const TCustomViewItems&) = delete;
    virtual ~TCustomViewItems();

    TCustomViewRenderer* Renderer() const noexcept { return m_Renderer; }
    std::int32_t Count() const noexcept { return m_Count; }
    // An unchanged count does nothing; 0 clears selection, focus and anchor;
    // the view's range and content follow.
    virtual void SetCount(std::int32_t count);
    virtual TCustomViewItem* CurrentItem() = 0;
    virtual void BuildItem(TCustomViewItem& item) = 0;
    virtual TCustomViewItem* GetItem(std::int32_t index, bool selected, bool focused);
    TCustomViewItem* ItemAt(std::int32_t index);

private:
    TCustomViewRenderer* m_Renderer;
    std::int32_t m_Count = 0;
};

// Which items are selected, focused and anchored.
class PAVEX_EXPORT TCustomViewSelectionManager : public TComponent {
    PAVEX_DECLARE_CLASS(TCustomViewSelectionManager, TComponent)

public:
    explicit TCustomViewSelectionManager(TComponent* owner = nullptr);
    ~TCustomViewSelectionManager() override;

    TCustomView* View() const noexcept { return m_View; }
    void SetView(TCustomView* view) noexcept { m_View = view; }

    virtual std::int32_t FocusedIndex() = 0;
    virtual std::int32_t SelectedCount() = 0;
    virtual std::int32_t Selected(std::int32_t i) = 0;
    virtual bool IsSelected(std::int32_t index) = 0;
    virtual std::int32_t AnchorIndex() = 0;
    // The base raises the accessibility focus event.
    virtual void SetFocusedIndex(std::int32_t index);
    // -1: every item.
    virtual void SetSelected(std::int32_t index, bool value) = 0;
    virtual void SetAnchorIndex(std::int32_t index) = 0;
    virtual void ToggleSelected(std::int32_t index) = 0;
    virtual void ClearAll() = 0;
    // For changes made from outside: runs the view's SelectionChanged.
    void SelectionChanged();

private:
    TCustomView* m_View = nullptr;
};

// A selection manager over item indexes, for views whose items do not move.
class PAVEX_EXPORT TCustomViewIndexSelectionManager : public TCustomViewSelectionManager {
    PAVEX_DECLARE_CLASS(TCustomViewIndexSelectionManager, TCustomViewSelectionManager)

public:
    explicit TCustomViewIndexSelectionManager(TComponent* owner = nullptr) : TCustomViewSelectionManager(owner) {}
    ~TCustomViewIndexSelectionManager() override;

    std::int32_t FocusedIndex() override { return m_Focused; }
    std::int32_t SelectedCount() override;
    std::int32_t Selected(std::int32_t i) override;
    bool IsSelected(std::int32_t index) override;
    std::int32_t AnchorIndex() override { return m_Anchor; }
    void SetFocusedIndex(std::int32_t index) override;
    void SetSelected(std::int32_t index, bool value) override;
    void SetAnchorIndex(std::int32_t index) override { m_Anchor = index; }
    void ToggleSelected(std::int32_t index) override;
    void ClearAll() override;

private:
    std::int32_t ItemCount() const;
    std::vector<std::int32_t> m_Selected;  // sorted
    bool m_All = false;                    // every item, m_Selected then holds the exceptions
    std::int32_t m_Focused = -1;
    std::int32_t m_Anchor = -1;
};

class PAVEX_EXPORT TCustomView {
public:
    static constexpr int ENSURE_VISIBLE_TIMER = 1;
    static constexpr int SPEED_SEARCH_TIMER = 2;
    static constexpr int ENSURE_VISIBLE_INTERVAL = 750;
    static constexpr int SPEED_SEARCH_INTERVAL = 2000;

    TCustomView();
    TCustomView(const TCustomView&) = delete;
    TCustomView& operator=(const TCustomView&) = delete;
    virtual ~TCustomView();

    void SetHost(ICustomViewHost* host) noexcept { m_Host = host; }
    ICustomViewHost* Host() const noexcept { return m_Host; }

    TCustomViewRenderer* Renderer() const noexcept { return m_Renderer; }
    void SetRenderer(TCustomViewRenderer* renderer);
    TCustomViewSelectionManager* SelectionManager() const noexcept { return m_SelectionManager; }
    void SetSelectionManager(TCustomViewSelectionManager* manager);
    // A renderer or manager being destroyed leaves the view.
    void Detach(const void* component);
    // Called with the view when it is destroyed (weak references to it).
    using TDestroyListener = void (*)(void* context, TCustomView* view);
    void AddDestroyListener(TDestroyListener listener, void* context);
    void RemoveDestroyListener(TDestroyListener listener, void* context);
    TCustomViewItems* Items() const noexcept { return m_Items; }
    std::int32_t Count() const noexcept { return m_Items != nullptr ? m_Items->Count() : 0; }

    TBorderStyleEx BorderStyle = TBorderStyleEx::bsFlat;
    bool SpeedSearch = false;
    bool MultiSelect = true;
    TMouseButtons DragButtons =
        MouseButtonBit(TMouseButton::mbLeft) | MouseButtonBit(TMouseButton::mbRight) | MouseButtonBit(TMouseButton::mbMiddle);
    Color ViewColor = clWindow;
    std::function<void(TCustomView&)> OnSelectionChange;
    std::function<void(TCustomView&)> OnBeginDrag;

    // Selection.
    std::int32_t FocusedIndex() const;
    std::int32_t SelectedCount() const;
    std::int32_t Selected(std::int32_t i) const;
    void FocusItem(std::int32_t index) { SetFocusedItem(index, true); }
    void SetFocusedItem(std::int32_t index, bool scrollIntoView);
    void SelectItem(std::int32_t index, bool toggle, bool clearFirst);
    void SetItemSelected(std::int32_t index, bool value);
    void ClearSelection(bool keepFocus);
    void SelectRange(std::int32_t index, bool clearFirst, bool fromAnchorState);
    void SelectionChanged();

    // Geometry.
    TRect GetItemRect(std::int32_t index);
    void InvalidateItem(std::int32_t index);
    void ContentChanged();
    void RefreshContentSize();
    void EnsureVisible(std::int32_t index);
    void UpdateScrollRanges();
    void UpdateVisibleRange();
    std::int32_t FirstVisible() const noexcept { return m_FirstVisible; }
    std::int32_t LastVisible() const noexcept { return m_LastVisible; }
    std::int32_t FirstVisibleTop() const noexcept { return m_FirstVisibleTop; }
    std::int32_t ContentWidth() const noexcept { return m_ContentWidth; }
    std::int32_t ContentHeight() const noexcept { return m_ContentHeight; }
    std::int32_t ClientWidth() const noexcept { return m_ClientWidth; }
    std::int32_t ClientHeight() const noexcept { return m_ClientHeight; }

    // Scroll bars: ranges are content sizes, positions at most range - client size.
    std::int32_t VertPosition() const noexcept { return m_VertPosition; }
    void SetVertPosition(std::int32_t position);
    std::int32_t VertRange() const noexcept { return m_VertRange; }
    std::int32_t VertIncrement() const noexcept { return m_VertIncrement; }
    std::int32_t HorzPosition() const noexcept { return m_HorzPosition; }
    void SetHorzPosition(std::int32_t position);
    std::int32_t HorzRange() const noexcept { return m_HorzRange; }
    std::int32_t HorzIncrement() const noexcept { return m_HorzIncrement; }
    bool HorzScrollBarVisible() const noexcept { return m_HorzVisible; }

    // Events from the host.
    void Resize(std::int32_t clientWidth, std::int32_t clientHeight);
    // A vertical scroll request; `trackPosition` for the thumb codes.
    void VerticalScroll(int code, std::int32_t trackPosition = 0);
    void HorizontalScroll(int code, std::int32_t trackPosition = 0);
    // Wheel steps: positive up, negative down.
    void MouseWheel(std::int32_t steps);
    // Navigation, Space and Escape; true when the key was handled.
    bool KeyDown(std::uint16_t key, TShiftState shift);
    // A typed character (UTF-8); true when the speed search took it.
    bool KeyPress(const std::string& character);
    void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y);
    void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void FocusChanged(bool focused);
    // The mouse left the window; the window was (re)created.
    void MouseLeave();
    void WindowCreated();
    void TimerFired(int timer);
    void SystemColorsChanged();
    // Paints the paint rectangle (client coordinates) on the canvas.
    void Paint(Canvas& canvas, const TRect& paintRect);
    // The canvas of the paint under way (null outside painting).
    Canvas* PaintCanvas() const noexcept { return m_PaintCanvas; }
    bool Painting() const noexcept { return m_Painting; }
    const std::string& SpeedSearchText() const noexcept { return m_SearchText; }
    void EndSpeedSearch();

    // The renderer's "halving" search: Compare (context, mid, key) negative
    // moves above mid; the index of an equal item (the first with findFirst),
    // or lo - 1, or with returnInsertPosition the insertion point.
    using TCompare = int (*)(void* context, std::int32_t index, const void* key);
    static std::int32_t BinarySearch(const void* key, std::int32_t lo, std::int32_t hi, bool returnInsertPosition,
                                     bool findFirst, TCompare compare, void* context);

    // Accessibility answers (child 0 the view, N item N - 1).
    std::int32_t AccessibleChildCount() const { return Count(); }
    std::string AccessibleName(std::int32_t child);
    std::string AccessibleValue(std::int32_t child);
    // True for a list item, false for the list.
    bool AccessibleIsListItem(std::int32_t child);
    std::uint32_t AccessibleState(std::int32_t child);
    // Null: the view has no input focus; 0: no item focused; else focused + 1.
    std::optional<std::int32_t> AccessibleFocus();
    // Null: nothing selected; else the first selected item + 1.
    std::optional<std::int32_t> AccessibleSelection();
    // Screen coordinates.
    TRect AccessibleLocation(std::int32_t child);
    std::int32_t AccessibleHitTest(TPoint screenPoint);

    static constexpr std::uint32_t STATE_SYSTEM_SELECTED = 0x2;
    static constexpr std::uint32_t STATE_SYSTEM_FOCUSED = 0x4;
    static constexpr std::uint32_t STATE_SYSTEM_FOCUSABLE = 0x100000;
    static constexpr std::uint32_t STATE_SYSTEM_SELECTABLE = 0x200000;
    static constexpr std::uint32_t STATE_SYSTEM_MULTISELECTABLE = 0x1000000;

private:
    friend class TCustomViewItems;
    void ItemsCountChanged();
    void RepaintSelection(int flags);
    void Invalidate(const TRect* rect, bool erase);
    void ScrollBarsChanged();
    void StartTimer(int timer, int interval);
    void StopTimer(int timer);
    bool TimerRunning(int timer) const;
    std::int32_t ItemHeight(std::int32_t index);
    std::int32_t VertMax() const;
    std::int32_t HorzMax() const;
    bool Ready() const { return m_Renderer != nullptr && m_SelectionManager != nullptr && m_Items != nullptr; }
    void AfterNavigation(TShiftState shift);
    void HookMessage(TCustomViewMessageKind kind, std::uint16_t key = 0, TPoint point = TPoint{});
    bool HandleKeyDown(std::uint16_t key, TShiftState shift);
    std::int32_t HitIndex(std::int32_t x, std::int32_t y);

    ICustomViewHost* m_Host = nullptr;
    TCustomViewItems* m_Items = nullptr;
    TCustomViewRenderer* m_Renderer = nullptr;
    TCustomViewSelectionManager* m_SelectionManager = nullptr;
    Canvas* m_PaintCanvas = nullptr;
    TRect m_PaintRect;
    bool m_Painting = false;
    std::int32_t m_FirstVisible = -1;
    std::int32_t m_LastVisible = -1;
    std::int32_t m_FirstVisibleTop = 0;
    std::int32_t m_FirstVisiblePosition = 0;  // the scroll position the range was computed at
    std::int32_t m_ContentWidth = 0;
    std::int32_t m_ContentHeight = 0;
    bool m_Tracking = false;
    std::int32_t m_ClientWidth = 150;
    std::int32_t m_ClientHeight = 150;
    std::int32_t m_LastClientWidth = 150;
    std::int32_t m_LastClientHeight = 150;
    std::int32_t m_VertPosition = 0;
    std::int32_t m_VertRange = 0;
    std::int32_t m_VertIncrement = 8;
    std::int32_t m_HorzPosition = 0;
    std::int32_t m_HorzRange = 0;
    std::int32_t m_HorzIncrement = 8;
    bool m_HorzVisible = true;
    std::string m_SearchText;
    std::string m_SearchRepeated;
    bool m_SearchBusy = false;
    bool m_DragPending = false;
    TPoint m_PressPoint;
    std::int32_t m_PressIndex = -1;
    bool m_Timers[3] = {false, false, false};
    std::vector<std::pair<TDestroyListener, void*>> m_DestroyListeners;
};

} // namespace Pavex
