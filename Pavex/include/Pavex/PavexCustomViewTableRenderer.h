#pragma once
// The custom view's table renderer: every item of a TCustomView drawn as one
// row of a small table. Three table definitions give the look: the item
// table for ordinary rows, the group table for group-header rows and the
// tip table for a row's custom-drawn tool tip. A table builder fills each
// row's cells with the item's data; rows are built on demand and kept in a
// cache bounded by about two screens of rows; metrics answer the view's
// geometry questions (fixed row heights, or cumulative tops searched by
// halving when group rows differ in height). The renderer paints rows with
// alternate, group and selection backgrounds, frames, grid lines and focus
// rectangles; draws the empty view's text and link; tracks the row, cell
// and graphical text under the mouse with enter, over and leave events;
// shows plain tips (the text under the mouse) or custom-drawn tips (the
// row's tip table); handles the expansion keys and the speed search.
//
// The tip is an ICustomViewTip: the widgets target installs one over its
// tool tip component; without one, a tip that only stores its settings.
// Invalid canvas operations (EPavexInvalidOperation) while measuring or
// painting are collected per row or tip and reported once through
// OnCanvasError; other errors pass on.

#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexGraphicalRendererTableBuilder.h>
#include <Pavex/PavexSortedLists.h>
#include <Pavex/PavexVisualTables.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pavex {

enum TCustomDrawTipTriggerType : std::uint8_t { ctRenderer, ctItem };
enum TRendererItemType : std::uint8_t { ritItem, ritTip };
enum TGradientDirection : std::uint8_t { gdHorizontal, gdVertical };

class TPavexCustomViewTableRenderer;
class TPavexCustomViewTableItem;
class TPavexCustomViewTableItems;

// The builder of a row's or a tip's cells.
class PAVEX_EXPORT TPavexCustomViewTableBuilder : public TPavexTableBuilder {
public:
    TPavexCustomViewTableBuilder(TPavexCustomViewTableItem* item, bool isTip, TPavexTable* table);
    ~TPavexCustomViewTableBuilder() override;

    TPavexCustomViewTableItem* Item;
    bool IsTip;
    bool Prototype = false;
    std::string ValueText() { return GetValueText(); }

protected:
    // Line limits (row cells single-line unless the definition allows more),
    // the cell's bounds for a row that is not the prototype, and breaking
    // anywhere on one line.
    bool CellPrepare(TBuilderCallbackObject& callback) override;
};

// Makes the builders of new rows (the renderer's "builder class").
using TTableBuilderFactory = std::unique_ptr<TPavexCustomViewTableBuilder> (*)(TPavexCustomViewTableItem* item,
                                                                               bool isTip, TPavexTable* table);
PAVEX_EXPORT std::unique_ptr<TPavexCustomViewTableBuilder> MakeCustomViewTableBuilder(TPavexCustomViewTableItem* item,
                                                                                      bool isTip, TPavexTable* table);

// The width a cell measures from its renderer's content bounds in an
// unbounded rectangle: their extent, at least 0; with `unboundedRule`, an
// extent over the whole unbounded width counts as 50 pixels.
PAVEX_EXPORT std::int32_t CellWidthFromContent(const TRect& content, bool unboundedRule);

// One row: its builders and kind.
class PAVEX_EXPORT TPavexCustomViewTableItem : public TCustomViewItem {
public:
    // Without items: the cache's search key, with plain builders.
    TPavexCustomViewTableItem(TPavexCustomViewTableItems* items, bool prototype);
    ~TPavexCustomViewTableItem() override;

    bool IsGroup = false;
    std::unique_ptr<TPavexCustomViewTableBuilder> RowBuilder;
    std::unique_ptr<TPavexCustomViewTableBuilder> TipBuilder;
    bool AlternateBackground = false;

    void Reset();
    void SetIsGroup(bool value);
    TPavexCustomViewTableItems* TableItems() const noexcept { return m_TableItems; }

private:
    TPavexCustomViewTableItems* m_TableItems;
};

// The rows kept, ordered by item index; owns them (rows are no TObjects, so
// this is a sorted list that frees its rows itself). Counts the changes of
// its inner list; a repeated search of one index costs no comparison.
class PAVEX_EXPORT TTableItemsCache : public TSortedList {
public:
    TTableItemsCache();
    ~TTableItemsCache() override;

    std::int32_t Find(std::int32_t index);
    TPavexCustomViewTableItem* RowAt(std::int32_t position) const
    {
        return static_cast<TPavexCustomViewTableItem*>(static_cast<TCustomViewItem*>(Items(position)));
    }
    std::int32_t ChangeCount() const noexcept { return m_Changes; }
    // Comparisons made so far (for tests of the cached lookup).
    std::int64_t Comparisons() const noexcept { return m_Comparisons; }

protected:
    void StoreCachedItem(void* item, std::int32_t index) override;
    std::int32_t LookupCache(const void* item) override;
    void DisposeItem(void* item) override;

private:
    static std::int32_t Compare(void* data, const void* a, const void* b);
    static void Notified(void* data, void* item, TListNotification action);

    std::int32_t m_Changes = 0;
    TListEvent m_Previous;
    std::unique_ptr<TPavexCustomViewTableItem> m_Key;
    std::int32_t m_CachedIndex = -1;
    std::int64_t m_Comparisons = 0;
};

// The view's geometry.
class PAVEX_EXPORT TPavexCustomViewTableMetrics {
public:
    explicit TPavexCustomViewTableMetrics(TPavexCustomViewTableRenderer& renderer) : Renderer(renderer) {}
    virtual ~TPavexCustomViewTableMetrics();
    virtual void GetItemHeight(std::int32_t index, std::int32_t& height) = 0;
    virtual void GetContentSize(std::int32_t& width, std::int32_t& height) = 0;
    virtual std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& itemTop) = 0;
    virtual std::int32_t HitTest(TPoint point) = 0;
    virtual std::int32_t GetItemTop(std::int32_t index) = 0;
    virtual void Invalidate() {}

    TPavexCustomViewTableRenderer& Renderer;

protected:
    std::int32_t ItemRowHeight() const;
    std::int32_t GroupRowHeight() const;
    std::int32_t Count() const;
};

// Every row as high as the item row.
class PAVEX_EXPORT TPavexCustomViewDefaultTableMetrics : public TPavexCustomViewTableMetrics {
public:
    using TPavexCustomViewTableMetrics::TPavexCustomViewTableMetrics;
    ~TPavexCustomViewDefaultTableMetrics() override;
    void GetItemHeight(std::int32_t index, std::int32_t& height) override;
    void GetContentSize(std::int32_t& width, std::int32_t& height) override;
    std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& itemTop) override;
    std::int32_t HitTest(TPoint point) override;
    std::int32_t GetItemTop(std::int32_t index) override;
    void Invalidate() override { Dirty = true; }

    bool Dirty = true;
    std::int32_t LastClientWidth = 0;
};

// Group rows and item rows of their own heights: cumulative tops.
class PAVEX_EXPORT TPavexCustomViewGroupedTableMetrics : public TPavexCustomViewDefaultTableMetrics {
public:
    using TPavexCustomViewDefaultTableMetrics::TPavexCustomViewDefaultTableMetrics;
    ~TPavexCustomViewGroupedTableMetrics() override;
    void GetItemHeight(std::int32_t index, std::int32_t& height) override;
    void GetContentSize(std::int32_t& width, std::int32_t& height) override;
    std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& itemTop) override;
    std::int32_t GetItemTop(std::int32_t index) override;
    void Invalidate() override;
    std::int32_t Top(std::int32_t index);

    std::int32_t LastContentWidth = 0;
    std::vector<std::int32_t> Tops;
    bool TopsValid = false;
    // Rebuilds of the tops so far.
    std::int32_t Rebuilds = 0;

private:
    static int CompareTop(void* context, std::int32_t index, const void* key);
};

// The view's item factory: the three tables, the rows and their cache, the
// prototype row and the row heights it measures.
class PAVEX_EXPORT TPavexCustomViewTableItems : public TCustomViewItems {
public:
    explicit TPavexCustomViewTableItems(TPavexCustomViewTableRenderer* renderer);
    ~TPavexCustomViewTableItems() override;

    TPavexCustomViewTableRenderer& TableRenderer() const noexcept { return *m_Renderer; }
    TPavexTable& ItemTable() noexcept { return *m_ItemTable; }
    TPavexTable& GroupTable() noexcept { return *m_GroupTable; }
    TPavexTable& TipTable() noexcept { return *m_TipTable; }
    TPavexCustomViewTableItem* Prototype() const noexcept { return m_Prototype.get(); }
    TTableItemsCache& Cache() noexcept { return *m_Cache; }
    std::int32_t CacheCapacity() const noexcept { return m_CacheCapacity; }
    std::int32_t ItemRowHeight() const noexcept { return m_ItemRowHeight; }
    std::int32_t GroupRowHeight() const noexcept { return m_GroupRowHeight; }
    const TRect& TipRect() const noexcept { return m_TipRect; }
    TPavexTableCell* ItemNarrateCell() const noexcept { return m_ItemNarrateCell; }
    TPavexTableCell* GroupNarrateCell() const noexcept { return m_GroupNarrateCell; }

    TCustomViewItem* CurrentItem() override { return m_CurrentItem; }
    void BuildItem(TCustomViewItem& item) override;
    TCustomViewItem* GetItem(std::int32_t index, bool selected, bool focused) override;
    void SetCount(std::int32_t count) override;
    TPavexCustomViewTableItem* Row(std::int32_t index) { return static_cast<TPavexCustomViewTableItem*>(ItemAt(index)); }

    void BuildRow(TPavexCustomViewTableItem& row, TPavexTable& table);
    void ClearCache();
    void DropRow(std::int32_t index);
    bool IsCached(std::int32_t index);
    void SetCacheCapacity(std::int32_t capacity);
    void RecreatePrototype();
    void MeasurePrototypes();
    void LayoutTip();

private:
    friend class TPavexCustomViewTableRenderer;
    std::int32_t MeasureTable(TPavexTable& table, TPavexTableCell*& narrate);
    void Measure(TPavexCustomViewTableBuilder& builder, TPavexTableCell& cell, std::int32_t width,
                 std::int32_t& result, bool forWidth, bool unboundedRule);

    TPavexCustomViewTableRenderer* m_Renderer;
    std::unique_ptr<TPavexTable> m_ItemTable;
    std::unique_ptr<TPavexTable> m_GroupTable;
    std::unique_ptr<TPavexTable> m_TipTable;
    std::unique_ptr<TPavexCustomViewTableItem> m_Prototype;
    TPavexCustomViewTableItem* m_CurrentItem = nullptr;
    std::unique_ptr<TTableItemsCache> m_Cache;
    std::int32_t m_CacheCapacity = 0;
    std::int32_t m_ItemRowHeight = 0;
    std::int32_t m_GroupRowHeight = 0;
    TRect m_TipRect;
    TPavexTableCell* m_ItemNarrateCell = nullptr;
    TPavexTableCell* m_GroupNarrateCell = nullptr;
};

// The renderer's tool tip.
class PAVEX_EXPORT ICustomViewTip {
public:
    virtual ~ICustomViewTip();
    // The tip's window belongs to the view (null: to none).
    virtual void SetParentView(TCustomView* view) = 0;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void UpdateTip() = 0;
    virtual std::int32_t MaxTipWidth() = 0;
    virtual void SetMaxTipWidth(std::int32_t width) = 0;
    virtual void SetAutomaticDelay(std::int32_t milliseconds) = 0;
};

// A tip that only keeps its settings.
class PAVEX_EXPORT TStoredCustomViewTip : public ICustomViewTip {
public:
    ~TStoredCustomViewTip() override;
    void SetParentView(TCustomView* view) override { ParentView = view; }
    std::string Text() const override { return m_Text; }
    void SetText(const std::string& text) override
    {
        m_Text = text;
        Texts.push_back(text);
    }
    void UpdateTip() override { ++Updates; }
    std::int32_t MaxTipWidth() override { return m_MaxTipWidth; }
    void SetMaxTipWidth(std::int32_t width) override { m_MaxTipWidth = width; }
    void SetAutomaticDelay(std::int32_t milliseconds) override { AutomaticDelay = milliseconds; }

    TCustomView* ParentView = nullptr;
    std::vector<std::string> Texts;
    int Updates = 0;
    std::int32_t AutomaticDelay = -1;

private:
    std::string m_Text;
    std::int32_t m_MaxTipWidth = -1;
};

// The system's double-click time (milliseconds; the widgets target sets it
// from Qt, 500 until then).
PAVEX_EXPORT std::int32_t SystemDoubleClickTime();
PAVEX_EXPORT void SetSystemDoubleClickTime(std::int32_t milliseconds);

class PAVEX_EXPORT TPavexCustomViewTableRenderer : public TCustomViewRenderer {
    PAVEX_DECLARE_CLASS(TPavexCustomViewTableRenderer, TCustomViewRenderer)

public:
    using TNotifyEvent = std::function<void(TPavexCustomViewTableRenderer&)>;
    using TItemEvent = std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index)>;
    using TFetchItemTypeEvent = std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index, bool& isGroup)>;
    using TItemTextEvent = std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index, std::string& text)>;
    using THotTrackItemEvent = std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index, bool& refresh)>;
    using THotTrackCellEvent =
        std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index, TPavexTableCell* cell, bool& refresh)>;
    using THotTrackRendererEvent = std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index,
                                                      TPavexTableCell* cell, TPoint point, bool& refresh)>;
    using THotTrackHintEvent = std::function<void(TPavexCustomViewTableRenderer&, std::int32_t index,
                                                  TPavexTableCell* cell, bool& showHint)>;
    using TCanvasErrorEvent =
        std::function<void(TPavexCustomViewTableRenderer&, TRendererItemType type, const std::string& message)>;
    using TInitializeBuilderEvent = std::function<void(TPavexCustomViewTableRenderer&, TPavexCustomViewTableBuilder&)>;

    explicit TPavexCustomViewTableRenderer(TComponent* owner = nullptr);
    ~TPavexCustomViewTableRenderer() override;

    // Published.
    Color TipBackgroundGradientColor1() const noexcept { return m_TipColor1; }
    void SetTipBackgroundGradientColor1(Color color) { m_TipColor1 = color; }
    Color TipBackgroundGradientColor2() const noexcept { return m_TipColor2; }
    void SetTipBackgroundGradientColor2(Color color) { m_TipColor2 = color; }
    TGradientDirection TipBackgroundGradientDirection = gdHorizontal;
    const std::string& EmptyText() const noexcept { return m_EmptyText; }
    void SetEmptyText(const std::string& text);
    const std::string& EmptyTextLinkText() const noexcept { return m_EmptyTextLinkText; }
    void SetEmptyTextLinkText(const std::string& text);
    bool HotTips = true;
    TCustomDrawTipTriggerType CustomDrawTipTriggerType = ctRenderer;
    std::string TableDefinition() const;
    void SetTableDefinition(const std::string& definition);
    std::string GroupTableDefinition() const;
    void SetGroupTableDefinition(const std::string& definition);
    std::string TipTableDefinition() const;
    void SetTipTableDefinition(const std::string& definition);

    TFetchItemTypeEvent OnFetchItemType;
    TItemTextEvent OnFetchItemSpeedSearchText;
    THotTrackItemEvent OnHotTrackEnterItem;
    THotTrackItemEvent OnHotTrackLeaveItem;
    THotTrackCellEvent OnHotTrackEnterCell;
    THotTrackCellEvent OnHotTrackLeaveCell;
    THotTrackRendererEvent OnHotTrackEnterGraphicalRenderer;
    THotTrackRendererEvent OnHotTrackOverGraphicalRenderer;
    THotTrackRendererEvent OnHotTrackLeaveGraphicalRenderer;
    THotTrackHintEvent OnHotTrackShowHintOverGraphicalRenderer;
    TNotifyEvent OnTableDefinitionChanged;
    TNotifyEvent OnGroupTableDefinitionChanged;
    TNotifyEvent OnTipTableDefinitionChanged;
    TNotifyEvent OnTableLayoutChanged;
    TNotifyEvent OnGroupTableLayoutChanged;
    TNotifyEvent OnTipTableLayoutChanged;
    TNotifyEvent OnExpansionChangeBegin;
    TNotifyEvent OnExpansionChangeEnd;
    TItemEvent OnItemExpand;
    TItemEvent OnItemCollapse;
    TItemEvent OnItemToggleExpansion;
    TCanvasErrorEvent OnCanvasError;
    TInitializeBuilderEvent OnInitializeBuilder;
    TPavexTableBuilder::TContinueEvent OnBuilderCellPrepare;
    TPavexTableBuilder::TContinueEvent OnBuilderTagPrepare;
    TPavexTableBuilder::TTextEvent OnBuilderGetTagText;
    TPavexTableBuilder::TEvent OnBuilderGetTagObject;
    TPavexTableBuilder::TStyleEvent OnBuilderGetCellStyle;
    TPavexTableBuilder::TStyleEvent OnBuilderGetTagStyle;
    TPavexTableBuilder::TEvent OnBuilderCellReady;
    TNotifyEvent OnScroll;
    TNotifyEvent OnEmptyTextLinkTextClick;
    TNotifyEvent OnTableRefreshed;

    // Unpublished.
    TPavexCustomViewTableItems& TableItems() noexcept { return *m_Items; }
    TPavexCustomViewTableMetrics& Metrics() noexcept { return *m_Metrics; }
    ICustomViewTip& Tip() noexcept { return *m_Tip; }
    // Takes the tip over (null: a stored tip again); the settings made at
    // construction are applied to it.
    void SetTip(std::unique_ptr<ICustomViewTip> tip);
    TTableBuilderFactory ItemBuilderClass() const noexcept { return m_BuilderFactory; }
    void SetItemBuilderClass(TTableBuilderFactory factory);
    bool Grouped() const noexcept { return m_Grouped; }
    void SetGrouped(bool grouped);
    bool IsGroupItem(std::int32_t index);
    TPavexTable& ItemTable() { return m_Items->ItemTable(); }
    TPavexTable& GroupTable() { return m_Items->GroupTable(); }
    TPavexTable& TipTable() { return m_Items->TipTable(); }
    void RefreshTable();
    void RepaintItem(std::int32_t index);
    void ResetHotTracking();
    bool CustomTipsAvailable() const;
    bool HasCustomTip(std::int32_t index);
    void AdjustCacheCapacity();
    // Wires a new builder's events to the renderer and runs OnInitializeBuilder.
    void InitializeBuilder(TPavexCustomViewTableBuilder& builder);

    Color AlternateBackgroundColor = 0xB6EAFE;
    Color GroupBackgroundColor = clBtnFace;
    Color ItemGridColor = clBtnFace;
    Color GroupGridColor = clWindow;
    bool ItemHorzGrid = false;
    bool GroupHorzGrid = false;

    std::int32_t HotItem() const noexcept { return m_HotItem; }
    TPavexTableCell* HotCell() const noexcept { return m_HotCell; }
    bool HotOnRenderer() const noexcept { return m_HotOnRenderer; }
    TPoint HotPoint() const noexcept { return m_HotPoint; }
    TGraphicalRenderer* HotRenderer() const noexcept { return m_HotRenderer; }
    std::int32_t TipItem() const noexcept { return m_TipItem; }
    const TRect& LinkRect() const noexcept { return m_LinkRect; }

    void UpdateHotTracking(TShiftState shift, std::int32_t x, std::int32_t y);
    void SetHot(std::int32_t index, TPavexTableCell* cell, TPoint point, TGraphicalRenderer* renderer);
    void UpdateLinkCursor(std::int32_t x, std::int32_t y);

    // The tip window's notifications, from the tip's owner.
    // The mouse (client coordinates of the view) when the tip shows.
    void TipShow(TPoint clientPoint);
    void TipCustomDrawGetRect(Canvas& canvas, TRect& rect);
    void TipCustomDraw(Canvas& canvas, const TRect& rect);

    // The view's renderer operations.
    void InvalidateView() override;
    void Prepare() override;
    TCustomViewItems* GetItems() override;
    void GetItemHeight(std::int32_t index, std::int32_t& height) override;
    void GetContentSize(std::int32_t& width, std::int32_t& height) override;
    std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& itemTop) override;
    std::int32_t HitTest(TPoint point) override;
    std::int32_t GetItemTop(std::int32_t index) override;
    void PaintBackground(const TRect& rect) override;
    void PaintItem(std::int32_t index, const TRect& itemRect, const TRect& clipRect) override;
    bool FitsClientWidth() override;
    bool WidthDependent() override { return true; }
    bool SpeedSearchChar(const std::string& character) override;
    bool SpeedSearchText(const std::string& text) override;
    void GetItemName(std::int32_t index, std::string& text) override;
    void GetItemValue(std::int32_t index, std::string& text) override;
    void HookMouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
    void HookKeyDown(std::uint16_t& key, TShiftState shift) override;
    void HookKeyPress(std::string& key) override;
    void HookMessage(const TCustomViewMessage& message) override;

    // The numeric keypad's plus and minus (the platform's key numbers).
    static constexpr std::uint16_t VK_ADD = 0x6B;
    static constexpr std::uint16_t VK_SUBTRACT = 0x6D;

private:
    friend class TPavexCustomViewTableItems;
    void ApplyTableAttributes(bool groupTable);
    void SetCursor(TCursorKind cursor);
    void ReportErrors(TRendererItemType type, const std::vector<std::string>& messages);
    void Expansion(const TItemEvent& event, bool readCountOnce);
    bool SearchFrom(std::int32_t start, const std::function<bool(const std::string&)>& matches);
    void CollectError(std::vector<std::string>& messages, const std::string& message);
    TPavexTable& TableOf(const TPavexCustomViewTableItem& row);

    std::unique_ptr<TPavexCustomViewTableItems> m_Items;
    std::unique_ptr<TPavexCustomViewTableMetrics> m_Metrics;
    std::unique_ptr<ICustomViewTip> m_Tip;
    TTableBuilderFactory m_BuilderFactory = &MakeCustomViewTableBuilder;
    bool m_Grouped = false;
    Color m_TipColor1 = clInfoBk;
    Color m_TipColor2 = clInfoBk;
    std::string m_EmptyText;
    std::string m_EmptyTextLinkText;
    std::int32_t m_HotItem = -1;
    TPavexTableCell* m_HotCell = nullptr;
    bool m_HotOnRenderer = false;
    TPoint m_HotPoint{-1, -1};
    TGraphicalRenderer* m_HotRenderer = nullptr;
    std::int32_t m_TipItem = -1;
    TRect m_LinkRect;
};

} // namespace Pavex
