/*
 * Draws a list view whose rows, group headings and tips are laid out by three shared tables, and
 * answers the view's questions about sizes, positions, hits, keys and searches. Row contents live
 * in builders attached to cached rows, while the tables hold the cell geometry shared by the rows
 * of one kind. RefreshTable measures a prototype row, the metrics turn its height into row tops,
 * and painting and hot tracking fetch rows through the cache. Changes to definitions, count or
 * grouping have to clear the cache and invalidate the metrics before rows are used again.
 */
#include <Pavex/PavexColorTools.h>
#include <Pavex/PavexCustomViewTableRenderer.h>
#include <Pavex/PavexDrawTools.h>
#include <Pavex/PavexFormTools.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexProperties.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace Pavex {

namespace {

// Shared by the renderers of the process. SetTip reads it when a tip is installed, so a later
// change does not reach tips already set.
std::atomic<std::int32_t> s_DoubleClickTime{500};

// Serves both as the width offered to a cell without a limit and as the ceiling to which 64-bit
// sums are cut before they become 32-bit sizes.
constexpr std::int32_t UNBOUNDED = std::numeric_limits<std::int32_t>::max();

// Multiplies in 64 bits and rounds to nearest by adding half the divisor before the truncating
// division. For (20, 33, 100) the product 660 becomes 710 and the result is 7, where plain
// division would give 6. A zero denominator returns -1, as the Win32 MulDiv does.
std::int32_t MulDivRounded(std::int32_t number, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const std::int64_t result = (product >= 0 ? product + half : product - half) / denominator;
    return static_cast<std::int32_t>(result);
}

// A null item answers false, so callers need not test the cell first.
bool HasWord(const TPavexTableCollectionItem* item, const char* word)
{
    return item != nullptr && item->AttributeStrings()->IndexOf(word) >= 0;
}

// The colour of an attribute; false when absent or not a colour.
bool AttributeColor(const TStrings& attributes, const char* name, Color& color)
{
    const std::int32_t index = attributes.IndexOfName(name);
    if (index < 0)
        return false;
    // ParseColor throws before the assignment happens, so color keeps the value the caller passed
    // in. ApplyTableAttributes relies on this to leave a colour field as it was when the attribute
    // cannot be read.
    try {
        color = ParseColor(attributes.ValueFromIndex(index));
        return true;
    } catch (const EPavexException&) {
        return false;
    }
}

// Cuts after the first UTF-8 character: bytes of the form 10xxxxxx continue the lead byte before
// them. For a character stored as C3 A9, end moves from 1 to 2 and both bytes are returned. Empty
// text gives an empty result, because substr clips the length.
std::string FirstCharacter(const std::string& text)
{
    std::size_t end = 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return text.substr(0, end);
}

} // namespace

std::int32_t SystemDoubleClickTime()
{
    return s_DoubleClickTime.load();
}

void SetSystemDoubleClickTime(std::int32_t milliseconds)
{
    // Zero and negative values are replaced by 500, the value the variable starts with.
    s_DoubleClickTime.store(milliseconds > 0 ? milliseconds : 500);
}

ICustomViewTip::~ICustomViewTip() = default;
TStoredCustomViewTip::~TStoredCustomViewTip() = default;

std::int32_t CellWidthFromContent(const TRect& content, bool unboundedRule)
{
    // Content running from 0 to UNBOUNDED means the cell merely took over the limitless width it
    // was offered, so it has no width of its own and gets 50. Rows are measured with this rule,
    // tips without it. Otherwise the extent counts: 4 to 104 gives 100, and an inverted rectangle
    // gives 0.
    if (unboundedRule && content.Left == 0 && content.Right == UNBOUNDED)
        return 50;
    const std::int64_t extent = static_cast<std::int64_t>(content.Right) - content.Left;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(extent, 0, UNBOUNDED));
}

// ---- Builders ------------------------------------------------------------------------------------------

TPavexCustomViewTableBuilder::TPavexCustomViewTableBuilder(TPavexCustomViewTableItem* item, bool isTip,
                                                           TPavexTable* table)
    : TPavexTableBuilder(table), Item(item), IsTip(isTip)
{
}

TPavexCustomViewTableBuilder::~TPavexCustomViewTableBuilder() = default;

bool TPavexCustomViewTableBuilder::CellPrepare(TBuilderCallbackObject& callback)
{
    if (!TPavexTableBuilder::CellPrepare(callback))
        return false;
    TGraphicalRenderer* renderer = callback.Renderer;
    TPavexTableCell* cell = callback.Cell;
    if (renderer == nullptr || cell == nullptr)
        return true;
    // A row cell is held to at least one line, so a MaxLines of 0 becomes 1, while a tip cell
    // passes its value through unchanged.
    renderer->SetMaxLines(IsTip ? cell->MaxLines() : std::max(cell->MaxLines(), 1));
    // Prototype and tip renderers get no bounds here, because Measure gives them trial bounds
    // while their table is being laid out.
    if (!IsTip && !Prototype)
        renderer->SetBounds(cell->BoundsRect);
    if (renderer->MaxLines() == 1)
        renderer->BreakAnywhere = true;
    return true;
}

std::unique_ptr<TPavexCustomViewTableBuilder> MakeCustomViewTableBuilder(TPavexCustomViewTableItem* item, bool isTip,
                                                                         TPavexTable* table)
{
    return std::make_unique<TPavexCustomViewTableBuilder>(item, isTip, table);
}

// ---- Rows ------------------------------------------------------------------------------------------------

TPavexCustomViewTableItem::TPavexCustomViewTableItem(TPavexCustomViewTableItems* items, bool prototype)
    : TCustomViewItem(items), m_TableItems(items)
{
    // Without a collection the row is only a search key, such as TTableItemsCache makes for its
    // lookups. It gets plain builders with no table, and no renderer is asked for a factory or
    // handlers.
    if (items == nullptr) {
        RowBuilder = std::make_unique<TPavexCustomViewTableBuilder>(this, false, nullptr);
        TipBuilder = std::make_unique<TPavexCustomViewTableBuilder>(this, true, nullptr);
        return;
    }
    TPavexCustomViewTableRenderer& renderer = items->TableRenderer();
    const TTableBuilderFactory factory = renderer.ItemBuilderClass();
    // The row builder starts without a table because it is not yet known whether the row is an
    // item or a group; SetIsGroup supplies the table before the build. Prototype is set ahead of
    // InitializeBuilder, so an OnInitializeBuilder handler can already tell a measuring row from a
    // real one.
    RowBuilder = factory(this, false, nullptr);
    RowBuilder->Prototype = prototype;
    TipBuilder = factory(this, true, &items->TipTable());
    renderer.InitializeBuilder(*RowBuilder);
    renderer.InitializeBuilder(*TipBuilder);
}

TPavexCustomViewTableItem::~TPavexCustomViewTableItem()
{
    TipBuilder.reset();
    RowBuilder.reset();
}

// Emptying the tip builder as well makes LayoutTip build the tip afresh, since it does so only
// when that builder's count is zero.
void TPavexCustomViewTableItem::Reset()
{
    IsGroup = false;
    RowBuilder->Clear();
    TipBuilder->Clear();
    AlternateBackground = false;
}

// Points the row builder at the table it will build from. This has to run after Reset, which sets
// IsGroup back to false, and before Build.
void TPavexCustomViewTableItem::SetIsGroup(bool value)
{
    IsGroup = value;
    if (m_TableItems != nullptr)
        RowBuilder->SetTable(value ? &m_TableItems->GroupTable() : &m_TableItems->ItemTable());
}

// ---- The cache --------------------------------------------------------------------------------------------

TTableItemsCache::TTableItemsCache()
{
    m_Key = std::make_unique<TPavexCustomViewTableItem>(nullptr, false);
    SetCompareMethod({&TTableItemsCache::Compare, this});
    // The handler already on the list is kept and called from Notified, so counting changes does
    // not cut off an earlier listener.
    m_Previous = InnerList().OnNotify;
    InnerList().OnNotify = TListEvent{&TTableItemsCache::Notified, this};
}

// Rows are cleared while this object's own hook is still in place. The earlier handler is then
// restored, because the hook carries a pointer to this object and must not outlive it.
TTableItemsCache::~TTableItemsCache()
{
    Clear();
    InnerList().OnNotify = m_Previous;
}

// Orders rows by Index. The list holds untyped pointers that were stored as TCustomViewItem*, so
// each is cast back to that same type before going down to the row class; a direct cast from void*
// would be wrong if the base did not sit at offset zero.
std::int32_t TTableItemsCache::Compare(void* data, const void* a, const void* b)
{
    ++static_cast<TTableItemsCache*>(data)->m_Comparisons;
    const std::int32_t x = static_cast<const TPavexCustomViewTableItem*>(static_cast<const TCustomViewItem*>(a))->Index;
    const std::int32_t y = static_cast<const TPavexCustomViewTableItem*>(static_cast<const TCustomViewItem*>(b))->Index;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Counts each notification from the inner list. GetItem compares the cache's change count before
// and after a build to learn whether the build itself altered the cache.
void TTableItemsCache::Notified(void* data, void* item, TListNotification action)
{
    auto* cache = static_cast<TTableItemsCache*>(data);
    ++cache->m_Changes;
    if (cache->m_Previous)
        cache->m_Previous(item, action);
}

// Reuses one key row for the lookups and sets just its Index, the only field Compare reads.
// Returns -1 when the row is not cached.
std::int32_t TTableItemsCache::Find(std::int32_t index)
{
    m_Key->Index = index;
    std::int32_t position = -1;
    return TSortedList::Find(static_cast<TCustomViewItem*>(m_Key.get()), position) ? position : -1;
}

// The cache owns a row once GetItem has added and released it, so this is where the row is
// destroyed.
void TTableItemsCache::DisposeItem(void* item)
{
    delete static_cast<TPavexCustomViewTableItem*>(static_cast<TCustomViewItem*>(item));
}

// Keeps the row's index beside the cached position, so that LookupCache can recognise a row by
// index. Comparing pointers would not work for Find, which searches with the key row and not with
// the stored one.
void TTableItemsCache::StoreCachedItem(void* item, std::int32_t index)
{
    TSortedList::StoreCachedItem(item, index);
    m_CachedIndex = item != nullptr ? static_cast<TCustomViewItem*>(item)->Index : -1;
}

std::int32_t TTableItemsCache::LookupCache(const void* item)
{
    if (CachedIndex() == -1 || m_CachedIndex == -1 || item == nullptr)
        return -1;
    return static_cast<const TCustomViewItem*>(item)->Index == m_CachedIndex ? CachedIndex() : -1;
}

// ---- Metrics -----------------------------------------------------------------------------------------------

TPavexCustomViewTableMetrics::~TPavexCustomViewTableMetrics() = default;
TPavexCustomViewDefaultTableMetrics::~TPavexCustomViewDefaultTableMetrics() = default;
TPavexCustomViewGroupedTableMetrics::~TPavexCustomViewGroupedTableMetrics() = default;

// Adds one pixel for the grid line that PaintItem draws along the bottom edge: a measured height
// of 20 becomes 21 with the grid on.
std::int32_t TPavexCustomViewTableMetrics::ItemRowHeight() const
{
    return Renderer.TableItems().ItemRowHeight() + (Renderer.ItemHorzGrid ? 1 : 0);
}

std::int32_t TPavexCustomViewTableMetrics::GroupRowHeight() const
{
    return Renderer.TableItems().GroupRowHeight() + (Renderer.GroupHorzGrid ? 1 : 0);
}

std::int32_t TPavexCustomViewTableMetrics::Count() const
{
    return Renderer.TableItems().Count();
}

void TPavexCustomViewDefaultTableMetrics::GetItemHeight(std::int32_t, std::int32_t& height)
{
    height = ItemRowHeight();
}

void TPavexCustomViewDefaultTableMetrics::GetContentSize(std::int32_t& width, std::int32_t& height)
{
    TCustomView* view = Renderer.View();
    const std::int32_t clientWidth = view != nullptr ? view->ClientWidth() : 0;
    // Measuring is repeated only after the client width changed or the metrics were marked dirty;
    // other calls reuse the layout. The bounds are set before RefreshTable, which lays the table
    // out within them.
    if (clientWidth != LastClientWidth || Dirty) {
        Renderer.ItemTable().SetBounds(0, 0, clientWidth, 0);
        Renderer.RefreshTable();
        LastClientWidth = clientWidth;
        Dirty = false;
    }
    // The product is formed in 64 bits: 200 million rows of 21 pixels make 4.2 billion, which is
    // cut to UNBOUNDED instead of wrapping.
    const std::int64_t total = static_cast<std::int64_t>(Count()) * ItemRowHeight();
    height = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 0, UNBOUNDED));
    width = Renderer.ItemTable().ContentRect().Right;
}

std::int32_t TPavexCustomViewDefaultTableMetrics::ItemAtOffset(std::int32_t y, std::int32_t& itemTop)
{
    const std::int32_t rowHeight = ItemRowHeight();
    // The measured height is tested on its own, because the grid pixel would turn a height of 0
    // into 1 and make an unmeasured table look like one with one-pixel rows.
    if (Renderer.TableItems().ItemRowHeight() <= 0 || rowHeight <= 0) {
        itemTop = 0;
        return -1;
    }
    // Above the content: no row.
    if (y < 0) {
        itemTop = 0;
        return -1;
    }
    // With rows of 21 pixels, y = 50 gives index 2 and a top of 42. If there are just three rows,
    // y = 70 gives 3, which is past the end: the result is -1 and itemTop is the top of the last
    // row, 42.
    const std::int32_t index = y / rowHeight;
    const std::int32_t count = Count();
    if (index >= count) {
        itemTop = (count - 1) * rowHeight;
        return -1;
    }
    itemTop = index * rowHeight;
    return index;
}

std::int32_t TPavexCustomViewDefaultTableMetrics::HitTest(TPoint point)
{
    // A point to the right of the content is on no row, even where its y falls on one.
    if (point.X < Renderer.ItemTable().ContentRect().Right) {
        std::int32_t top = 0;
        return Renderer.ItemAtOffset(point.Y, top);
    }
    return -1;
}

std::int32_t TPavexCustomViewDefaultTableMetrics::GetItemTop(std::int32_t index)
{
    const std::int32_t count = Count();
    // An index past the end is treated as the last row, in line with the top that ItemAtOffset
    // reports below the content.
    if (index >= count)
        index = count - 1;
    return index * ItemRowHeight();
}

// Looks a row's top up in running sums that have one entry more than there are rows, the last
// being the total height. A heading of 25 and two items of 21 give 0, 25, 46, 67. The first call
// after Invalidate rebuilds the sums and calls IsGroupItem for each row, which is costly for long
// lists with an event handler; later calls are plain lookups.
std::int32_t TPavexCustomViewGroupedTableMetrics::Top(std::int32_t index)
{
    const std::int32_t count = Count();
    if (!TopsValid) {
        if (Tops.size() != static_cast<std::size_t>(count) + 1) {
            Tops.clear();
            Tops.assign(static_cast<std::size_t>(count) + 1, 0);
        }
        const std::int32_t item = ItemRowHeight();
        const std::int32_t group = GroupRowHeight();
        Tops[0] = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int64_t next =
                static_cast<std::int64_t>(Tops[static_cast<std::size_t>(i)]) + (Renderer.IsGroupItem(i) ? group : item);
            // Sums stop at UNBOUNDED, so rows beyond that point share one top instead of turning
            // negative.
            Tops[static_cast<std::size_t>(i) + 1] = static_cast<std::int32_t>(std::min<std::int64_t>(next, UNBOUNDED));
        }
        TopsValid = true;
        ++Rebuilds;
    }
    // Clamping lets callers ask for the row after the last one and receive the total height.
    index = std::clamp(index, 0, count);
    return Tops[static_cast<std::size_t>(index)];
}

void TPavexCustomViewGroupedTableMetrics::GetItemHeight(std::int32_t index, std::int32_t& height)
{
    // The difference of two tops includes the grid pixel. An index just outside the list gives 0,
    // as both tops are clamped to the same entry.
    height = Top(index + 1) - Top(index);
}

void TPavexCustomViewGroupedTableMetrics::GetContentSize(std::int32_t& width, std::int32_t& height)
{
    TCustomView* view = Renderer.View();
    // The group table needs its width before the base call, because RefreshTable inside it
    // measures both tables.
    Renderer.GroupTable().SetBounds(0, 0, view != nullptr ? view->ClientWidth() : 0, 0);
    TPavexCustomViewDefaultTableMetrics::GetContentSize(width, height);
    // A changed content width discards the tops, and Top(count) below rebuilds them at once. The
    // height from the base method assumes equal rows and is therefore replaced.
    if (width != LastContentWidth) {
        Invalidate();
        LastContentWidth = width;
    }
    const std::int32_t count = Count();
    height = count <= 0 ? 0 : Top(count);
}

// Compares a row with the offset y for the binary search: 0 means y lies in the row, 1 that the
// row starts below y, -1 that it ends at or above y. With tops 0, 25, 46, 67 and y = 30, row 0
// gives -1, row 1 gives 0 and row 2 gives 1. Bottoms are exclusive, so y = 46 belongs to row 2.
int TPavexCustomViewGroupedTableMetrics::CompareTop(void* context, std::int32_t index, const void* key)
{
    auto* metrics = static_cast<TPavexCustomViewGroupedTableMetrics*>(context);
    const std::int32_t y = *static_cast<const std::int32_t*>(key);
    const std::int64_t d = static_cast<std::int64_t>(metrics->Top(index)) - y;
    if (d >= 0)
        return d > 0 ? 1 : 0;
    const std::int32_t bottom = metrics->Top(index + 1);
    if (bottom > y)
        return 0;
    return -1;
}

// When no row is found, itemTop is left as it was, so callers must give it a value first;
// UpdateHotTracking starts with 0.
std::int32_t TPavexCustomViewGroupedTableMetrics::ItemAtOffset(std::int32_t y, std::int32_t& itemTop)
{
    const std::int32_t count = Count();
    if (count <= 0)
        return -1;
    const std::int32_t found = TCustomView::BinarySearch(&y, 0, count - 1, false, true, &CompareTop, this);
    if (found < 0 || found >= count)
        return -1;
    itemTop = Top(found);
    return found;
}

std::int32_t TPavexCustomViewGroupedTableMetrics::GetItemTop(std::int32_t index)
{
    return Top(index);
}

void TPavexCustomViewGroupedTableMetrics::Invalidate()
{
    TPavexCustomViewDefaultTableMetrics::Invalidate();
    TopsValid = false;
}

// ---- Items ---------------------------------------------------------------------------------------------------

TPavexCustomViewTableItems::TPavexCustomViewTableItems(TPavexCustomViewTableRenderer* renderer)
    : TCustomViewItems(renderer),
      m_Renderer(renderer),
      m_ItemTable(std::make_unique<TPavexTable>()),
      m_GroupTable(std::make_unique<TPavexTable>()),
      m_TipTable(std::make_unique<TPavexTable>())
{
    // The handlers look at the renderer's event at the moment the layout changes, so an event
    // assigned after construction still fires.
    m_ItemTable->OnLayoutChanged = [renderer](TPavexTable&) {
        if (renderer->OnTableLayoutChanged)
            renderer->OnTableLayoutChanged(*renderer);
    };
    m_GroupTable->OnLayoutChanged = [renderer](TPavexTable&) {
        if (renderer->OnGroupTableLayoutChanged)
            renderer->OnGroupTableLayoutChanged(*renderer);
    };
    m_TipTable->OnLayoutChanged = [renderer](TPavexTable&) {
        if (renderer->OnTipTableLayoutChanged)
            renderer->OnTipTableLayoutChanged(*renderer);
    };
    // The cache has to exist before SetCacheCapacity, which trims it. The prototype comes last,
    // because its constructor takes the tip table from this object and the builder factory from
    // the renderer.
    m_Cache = std::make_unique<TTableItemsCache>();
    SetCacheCapacity(50);
    m_Prototype = std::make_unique<TPavexCustomViewTableItem>(this, true);
}

TPavexCustomViewTableItems::~TPavexCustomViewTableItems()
{
    // The prototype and the cached rows hold builders tied to the tables, so they are destroyed
    // before the tables.
    m_Prototype.reset();
    m_Cache.reset();
    m_TipTable.reset();
    m_GroupTable.reset();
    m_ItemTable.reset();
}

void TPavexCustomViewTableItems::BuildItem(TCustomViewItem& item)
{
    auto& row = static_cast<TPavexCustomViewTableItem&>(item);
    const bool group = m_Renderer->Grouped() && m_Renderer->IsGroupItem(row.Index);
    BuildRow(row, group ? *m_GroupTable : *m_ItemTable);
}

void TPavexCustomViewTableItems::BuildRow(TPavexCustomViewTableItem& row, TPavexTable& table)
{
    // Building a tip leaves the row's own content alone, so a cached row can gain its tip later
    // without being rebuilt. For the other two tables Reset must come first, since it would
    // otherwise undo the IsGroup value that SetIsGroup stores.
    if (&table == m_TipTable.get()) {
        row.TipBuilder->Clear();
        row.TipBuilder->Build();
        return;
    }
    row.Reset();
    row.SetIsGroup(&table == m_GroupTable.get());
    row.RowBuilder->Build();
}

// Returns a row owned by the cache. The pointer ends with the row's eviction, DropRow or
// ClearCache, so it must not be kept across calls that may fetch other rows. A hit refreshes only
// the selection and focus flags, which is why RepaintItem drops a row whose content has to be
// built again.
TCustomViewItem* TPavexCustomViewTableItems::GetItem(std::int32_t index, bool selected, bool focused)
{
    std::int32_t position = m_Cache->Find(index);
    if (position >= 0) {
        TPavexCustomViewTableItem* row = m_Cache->RowAt(position);
        row->Selected = selected;
        row->Focused = focused;
        return row;
    }
    const std::int32_t changes = m_Cache->ChangeCount();
    auto made = std::make_unique<TPavexCustomViewTableItem>(this, false);
    // The new row is published in m_CurrentItem only for the length of the base call. It is
    // withdrawn on the exceptional path too, because made still owns the row and destroys it
    // there.
    m_CurrentItem = made.get();
    try {
        TCustomViewItems::GetItem(index, selected, focused);
    } catch (...) {
        m_CurrentItem = nullptr;
        throw;
    }
    m_CurrentItem = nullptr;
    // Adding a second row for an index cached during the build would put a duplicate key in the
    // sorted list. If one is found, the row just made is destroyed on return.
    if (m_Cache->ChangeCount() != changes) {
        // Building touched the cache: a row cached meanwhile wins.
        position = m_Cache->Find(index);
        if (position >= 0) {
            TPavexCustomViewTableItem* row = m_Cache->RowAt(position);
            row->Selected = selected;
            row->Focused = focused;
            return row;
        }
    }
    // A full cache makes room at the end away from the requested row. Holding rows 10 to 19, it
    // gives up 10 when 20 is wanted and 19 when 9 is wanted. An index that falls in a gap between
    // cached rows also costs the highest one.
    if (m_Cache->Count() >= m_CacheCapacity && m_Cache->Count() > 0) {
        const std::int32_t highest = m_Cache->RowAt(m_Cache->Count() - 1)->Index;
        m_Cache->Delete(index > highest ? 0 : m_Cache->Count() - 1);
    }
    m_Cache->Add(static_cast<TCustomViewItem*>(made.get()));
    return made.release();
}

void TPavexCustomViewTableItems::SetCount(std::int32_t count)
{
    // Cached rows were built for the old list, so they are dropped before the count changes.
    ClearCache();
    TCustomViewItems::SetCount(count);
}

void TPavexCustomViewTableItems::ClearCache()
{
    // Rows and row tops derive from the same data and are discarded together. The renderer's
    // metrics must exist at this point, which InvalidateView checks before it calls.
    m_Cache->Clear();
    m_Renderer->Metrics().Invalidate();
}

void TPavexCustomViewTableItems::DropRow(std::int32_t index)
{
    const std::int32_t position = m_Cache->Find(index);
    if (position >= 0)
        m_Cache->Delete(position);
}

bool TPavexCustomViewTableItems::IsCached(std::int32_t index)
{
    return m_Cache->Find(index) >= 0;
}

void TPavexCustomViewTableItems::SetCacheCapacity(std::int32_t capacity)
{
    // At least one row, whatever is asked.
    capacity = std::max(capacity, 1);
    if (capacity == m_CacheCapacity)
        return;
    m_CacheCapacity = capacity;
    // Trimming starts with the highest index, so the rows nearest the top of the list survive.
    while (m_Cache->Count() > capacity)
        m_Cache->Delete(m_Cache->Count() - 1);
    m_Cache->SetCapacity(capacity);
}

// The prototype keeps the builders it was made with, so a new builder factory affects measuring
// only once the prototype is made again.
void TPavexCustomViewTableItems::RecreatePrototype()
{
    m_Prototype.reset();
    m_Prototype = std::make_unique<TPavexCustomViewTableItem>(this, true);
}

void TPavexCustomViewTableItems::Measure(TPavexCustomViewTableBuilder& builder, TPavexTableCell& cell,
                                         std::int32_t width, std::int32_t& result, bool forWidth, bool unboundedRule)
{
    TGraphicalRenderer* renderer = builder.CellRenderer(&cell);
    if (renderer == nullptr) {
        result = 0;
        return;
    }
    // The width is tried without a limit, the height with the column width that the layout passes
    // in. The renderer keeps these trial bounds afterwards, so painting has to set its own.
    renderer->SetBounds(TRect{0, 0, forWidth ? UNBOUNDED : width, 0});
    TRect content;
    renderer->ContentBounds(content);
    if (forWidth) {
        result = CellWidthFromContent(content, unboundedRule);
    } else {
        result = std::max(0, content.Bottom - content.Top);
    }
}

// Builds the prototype for the table and lets the layout ask it for cell sizes. The result is the
// bottom of the last row plus the border: origin 18, size 16 and border 1 give 35. A table without
// rows gives 0.
std::int32_t TPavexCustomViewTableItems::MeasureTable(TPavexTable& table, TPavexTableCell*& narrate)
{
    BuildRow(*m_Prototype, table);
    TPavexCustomViewTableBuilder& builder = *m_Prototype->RowBuilder;
    table.OnGetCellWidth = [this, &builder](TPavexTable&, TPavexTableCell& cell, std::int32_t& width) {
        Measure(builder, cell, 0, width, true, true);
    };
    table.OnGetCellHeight = [this, &builder](TPavexTable&, TPavexTableCell& cell, std::int32_t width,
                                             std::int32_t& height) { Measure(builder, cell, width, height, false, true); };
    try {
        table.UpdateLayout();
    } catch (...) {
        // The handlers refer to a builder of the prototype, which RecreatePrototype can replace
        // while the table lives on. They are therefore removed even when the layout throws.
        table.OnGetCellWidth = nullptr;
        table.OnGetCellHeight = nullptr;
        throw;
    }
    table.OnGetCellWidth = nullptr;
    table.OnGetCellHeight = nullptr;
    narrate = nullptr;
    TPavexTableRowCollection* rows = table.Rows();
    // The first cell with this word, searched row by row, becomes the one whose text GetItemName
    // returns.
    for (std::int32_t r = 0; r < rows->Count() && narrate == nullptr; ++r) {
        TPavexTableCellCollection* cells = rows->Items(r)->Cells();
        for (std::int32_t c = 0; c < cells->Count() && narrate == nullptr; ++c)
            if (HasWord(cells->Items(c), "narrate"))
                narrate = cells->Items(c);
    }
    if (rows->Count() == 0)
        return 0;
    const TPavexTableRow* last = rows->Items(rows->Count() - 1);
    return last->Origin + last->Size + table.Border();
}

// One prototype serves both tables in turn and ends up built for the group table. The cell
// pointers are cleared first, so that a measurement that throws leaves null behind and not a cell
// from an earlier layout.
void TPavexCustomViewTableItems::MeasurePrototypes()
{
    m_ItemNarrateCell = nullptr;
    m_GroupNarrateCell = nullptr;
    m_ItemRowHeight = MeasureTable(*m_ItemTable, m_ItemNarrateCell);
    m_GroupRowHeight = MeasureTable(*m_GroupTable, m_GroupNarrateCell);
}

void TPavexCustomViewTableItems::LayoutTip()
{
    TPavexCustomViewTableItem* row = Row(m_Renderer->HotItem());
    // Tip content is built once for a cached row and kept in its TipBuilder. The layout below is
    // redone on each call, because the rows share one tip table and it may still hold the sizes of
    // another row. The hot row must be valid here; both tip drawing methods check that before they
    // call.
    if (row->TipBuilder->Count() == 0)
        BuildRow(*row, *m_TipTable);
    TPavexCustomViewTableBuilder& builder = *row->TipBuilder;
    m_TipTable->OnGetCellWidth = [this, &builder](TPavexTable&, TPavexTableCell& cell, std::int32_t& width) {
        Measure(builder, cell, 0, width, true, false);
    };
    m_TipTable->OnGetCellHeight = [this, &builder](TPavexTable&, TPavexTableCell& cell, std::int32_t width,
                                                   std::int32_t& height) {
        Measure(builder, cell, width, height, false, false);
    };
    const std::int32_t maxWidth = m_Renderer->Tip().MaxTipWidth();
    try {
        // The table's bounds and each single column are limited to the same maximum width, and
        // this has to happen before UpdateLayout reads the limits.
        m_TipTable->SetBoundsRect(TRect{0, 0, maxWidth, 0});
        TPavexTableColumnCollection* columns = m_TipTable->Columns();
        for (std::int32_t i = 0; i < columns->Count(); ++i)
            columns->Items(i)->Attributes()->SetMaxWidth(maxWidth);
        m_TipTable->UpdateLayout();
    } catch (...) {
        m_TipTable->OnGetCellWidth = nullptr;
        m_TipTable->OnGetCellHeight = nullptr;
        throw;
    }
    m_TipTable->OnGetCellWidth = nullptr;
    m_TipTable->OnGetCellHeight = nullptr;
    m_TipRect = TRect{0, 0, 0, 0};
    TPavexTableRowCollection* rows = m_TipTable->Rows();
    if (rows->Count() > 0) {
        const TPavexTableRow* last = rows->Items(rows->Count() - 1);
        // The edges are one less than the table's extent: a last row with origin 20, size 15 and
        // border 1 ends at 36, and Bottom becomes 35. Without rows or columns the side concerned
        // stays 0.
        m_TipRect.Bottom = last->Origin + last->Size + m_TipTable->Border() - 1;
    }
    TPavexTableColumnCollection* columns = m_TipTable->Columns();
    if (columns->Count() > 0) {
        const TPavexTableColumn* last = columns->Items(columns->Count() - 1);
        m_TipRect.Right = last->Origin + last->Size + m_TipTable->Border() - 1;
    }
}

// ---- The renderer ---------------------------------------------------------------------------------------------------

namespace {

const char* const GRADIENT_DIRECTION_NAMES[] = {"gdHorizontal", "gdVertical"};
const char* const TIP_TRIGGER_NAMES[] = {"ctRenderer", "ctItem"};
const TEnumInfo GRADIENT_DIRECTION_INFO{"TGradientDirection", GRADIENT_DIRECTION_NAMES, 2};
const TEnumInfo TIP_TRIGGER_INFO{"TCustomDrawTipTriggerType", TIP_TRIGGER_NAMES, 2};

} // namespace

using R = TPavexCustomViewTableRenderer;
PAVEX_DEFINE_CLASS_PROPERTIES(
    TPavexCustomViewTableRenderer,
    Published::Integer<&R::TipBackgroundGradientColor1, &R::SetTipBackgroundGradientColor1>(
        "TipBackgroundGradientColor1", PropOptions().Default(static_cast<std::int32_t>(clInfoBk))),
    Published::Integer<&R::TipBackgroundGradientColor2, &R::SetTipBackgroundGradientColor2>(
        "TipBackgroundGradientColor2", PropOptions().Default(static_cast<std::int32_t>(clInfoBk))),
    Published::String<&R::EmptyText, &R::SetEmptyText>("EmptyText"),
    Published::String<&R::EmptyTextLinkText, &R::SetEmptyTextLinkText>("EmptyTextLinkText"),
    Published::String<&R::TableDefinition, &R::SetTableDefinition>("TableDefinition"),
    Published::String<&R::GroupTableDefinition, &R::SetGroupTableDefinition>("GroupTableDefinition"),
    Published::String<&R::TipTableDefinition, &R::SetTipTableDefinition>("TipTableDefinition"))

TPavexCustomViewTableRenderer::TPavexCustomViewTableRenderer(TComponent* owner)
    : TCustomViewRenderer(owner), m_Tip(std::make_unique<TStoredCustomViewTip>())
{
    (void)GRADIENT_DIRECTION_INFO;
    (void)TIP_TRIGGER_INFO;
    m_Metrics = std::make_unique<TPavexCustomViewDefaultTableMetrics>(*this);
    // Constructing the items calls back into InitializeBuilder for the prototype while m_Items is
    // still null, so code on that path must not use the items.
    m_Items = std::make_unique<TPavexCustomViewTableItems>(this);
    SetTip(nullptr);
    SetGrouped(false);
}

TPavexCustomViewTableRenderer::~TPavexCustomViewTableRenderer()
{
    // The view is detached first, while the items and metrics still exist to serve any call that
    // detaching brings.
    if (View() != nullptr)
        View()->SetRenderer(nullptr);
    m_Tip.reset();
    m_Items.reset();
    m_Metrics.reset();
}

void TPavexCustomViewTableRenderer::SetTip(std::unique_ptr<ICustomViewTip> tip)
{
    // Null puts the plain stored tip back, so m_Tip keeps pointing at an object and its users need
    // no check. Width and delay are set again for each new tip: a screen 1920 wide gives 640, and
    // a double-click time of 500 gives a delay of 1000.
    m_Tip = tip != nullptr ? std::move(tip) : std::make_unique<TStoredCustomViewTip>();
    m_Tip->SetMaxTipWidth(CurrentScreens().PrimaryWidth() / 3);
    m_Tip->SetAutomaticDelay(2 * SystemDoubleClickTime());
    if (View() != nullptr)
        m_Tip->SetParentView(View());
}

void TPavexCustomViewTableRenderer::InitializeBuilder(TPavexCustomViewTableBuilder& builder)
{
    // Each handler installed here looks up the renderer's own event when it is called, so events
    // assigned after a row was cached still take effect. The lambdas capture this, so a builder
    // must not be used once the renderer is gone.
    builder.OnCellPrepare = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback, bool& go) {
        if (OnBuilderCellPrepare)
            OnBuilderCellPrepare(sender, callback, go);
    };
    builder.OnTagPrepare = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback, bool& go) {
        if (OnBuilderTagPrepare)
            OnBuilderTagPrepare(sender, callback, go);
    };
    builder.OnGetTagText = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback, std::string& text) {
        if (OnBuilderGetTagText)
            OnBuilderGetTagText(sender, callback, text);
    };
    builder.OnGetTagObject = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback) {
        if (OnBuilderGetTagObject)
            OnBuilderGetTagObject(sender, callback);
    };
    builder.OnGetCellStyle = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback, TStyleObject& style) {
        if (OnBuilderGetCellStyle)
            OnBuilderGetCellStyle(sender, callback, style);
    };
    builder.OnGetTagStyle = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback, TStyleObject& style) {
        if (OnBuilderGetTagStyle)
            OnBuilderGetTagStyle(sender, callback, style);
    };
    builder.OnCellReady = [this](TPavexTableBuilder& sender, TBuilderCallbackObject& callback) {
        if (OnBuilderCellReady)
            OnBuilderCellReady(sender, callback);
    };
    // Runs last, so its handler can replace the forwarding just installed on this one builder.
    if (OnInitializeBuilder)
        OnInitializeBuilder(*this, builder);
}

void TPavexCustomViewTableRenderer::SetItemBuilderClass(TTableBuilderFactory factory)
{
    // Null is turned into the default factory before the comparison, so passing null while the
    // default is active changes nothing and keeps the prototype.
    if (factory == nullptr)
        factory = &MakeCustomViewTableBuilder;
    if (factory == m_BuilderFactory)
        return;
    m_BuilderFactory = factory;
    m_Items->RecreatePrototype();
}

void TPavexCustomViewTableRenderer::SetGrouped(bool grouped)
{
    // The call is skipped only if both the flag and the class of the existing metrics already
    // match the request. Otherwise new metrics are made, and InvalidateView then discards the
    // rows, which were built for the other mode.
    if (grouped == m_Grouped && m_Metrics != nullptr && m_Items != nullptr &&
        (dynamic_cast<TPavexCustomViewGroupedTableMetrics*>(m_Metrics.get()) != nullptr) == grouped)
        return;
    m_Grouped = grouped;
    m_Metrics.reset();
    if (grouped)
        m_Metrics = std::make_unique<TPavexCustomViewGroupedTableMetrics>(*this);
    else
        m_Metrics = std::make_unique<TPavexCustomViewDefaultTableMetrics>(*this);
    InvalidateView();
}

bool TPavexCustomViewTableRenderer::IsGroupItem(std::int32_t index)
{
    // The event is asked on each call and the answer is not stored. Outside grouped mode, or
    // without a handler, rows count as items.
    if (!m_Grouped || !OnFetchItemType)
        return false;
    bool group = false;
    OnFetchItemType(*this, index, group);
    return group;
}

void TPavexCustomViewTableRenderer::RefreshTable()
{
    // The hot cell and renderer refer to the layout about to be recomputed, so they are let go
    // before measuring.
    ResetHotTracking();
    m_Items->MeasurePrototypes();
    if (OnTableRefreshed)
        OnTableRefreshed(*this);
}

void TPavexCustomViewTableRenderer::RepaintItem(std::int32_t index)
{
    if (index < 0 || index >= m_Items->Count())
        return;
    // Dropping the row makes the next request build it again with fresh content. Renderer pointers
    // taken from the row must then be treated as dead, which is why SetHot fetches its own again
    // after a repaint.
    m_Items->DropRow(index);
    if (View() != nullptr)
        View()->InvalidateItem(index);
}

void TPavexCustomViewTableRenderer::ResetHotTracking()
{
    // Going through SetHot instead of clearing the fields makes the leave events, the cursor and
    // the tip behave as if the mouse had left.
    SetHot(-1, nullptr, TPoint{-1, -1}, nullptr);
}

// Custom tips count as in use once the tip table has been given a definition other than the
// default.
bool TPavexCustomViewTableRenderer::CustomTipsAvailable() const
{
    // Custom-drawn tips are always supported here.
    return m_Items->TipTable().TableDefinition() != TPavexTable::DEFAULT_DEFINITION;
}

bool TPavexCustomViewTableRenderer::HasCustomTip(std::int32_t index)
{
    return CustomTipsAvailable() && !IsGroupItem(index);
}

std::string TPavexCustomViewTableRenderer::TableDefinition() const
{
    return m_Items->ItemTable().TableDefinition();
}

std::string TPavexCustomViewTableRenderer::GroupTableDefinition() const
{
    return m_Items->GroupTable().TableDefinition();
}

std::string TPavexCustomViewTableRenderer::TipTableDefinition() const
{
    return m_Items->TipTable().TableDefinition();
}

// The grid flag is read anew each time and goes off when the word is missing, whereas a colour
// keeps its former value when its attribute is absent.
void TPavexCustomViewTableRenderer::ApplyTableAttributes(bool groupTable)
{
    TPavexTable& table = groupTable ? GroupTable() : ItemTable();
    const TStrings& attributes = *table.AttributeStrings();
    if (groupTable) {
        AttributeColor(attributes, "groupbgcolor", GroupBackgroundColor);
        AttributeColor(attributes, "gridcolor", GroupGridColor);
        GroupHorzGrid = attributes.IndexOf("horzgrid") >= 0;
    } else {
        AttributeColor(attributes, "alternatebgcolor", AlternateBackgroundColor);
        AttributeColor(attributes, "gridcolor", ItemGridColor);
        ItemHorzGrid = attributes.IndexOf("horzgrid") >= 0;
    }
}

void TPavexCustomViewTableRenderer::SetTableDefinition(const std::string& definition)
{
    if (definition == TableDefinition())
        return;
    // Cached rows, the hot state and the narrate cell all refer to cells of the old definition, so
    // they are let go before the table takes the new one. Leave events raised by the reset
    // therefore still receive a cell that exists. The group setter follows the same order.
    m_Items->ClearCache();
    ResetHotTracking();
    m_Items->m_ItemNarrateCell = nullptr;
    ItemTable().SetTableDefinition(definition);
    ApplyTableAttributes(false);
    m_Metrics->Invalidate();
    if (OnTableDefinitionChanged)
        OnTableDefinitionChanged(*this);
    if (View() != nullptr)
        View()->ContentChanged();
    AdjustCacheCapacity();
}

void TPavexCustomViewTableRenderer::SetGroupTableDefinition(const std::string& definition)
{
    if (definition == GroupTableDefinition())
        return;
    m_Items->ClearCache();
    ResetHotTracking();
    m_Items->m_GroupNarrateCell = nullptr;
    GroupTable().SetTableDefinition(definition);
    ApplyTableAttributes(true);
    if (OnGroupTableDefinitionChanged)
        OnGroupTableDefinitionChanged(*this);
    if (View() != nullptr)
        View()->ContentChanged();
    AdjustCacheCapacity();
}

void TPavexCustomViewTableRenderer::SetTipTableDefinition(const std::string& definition)
{
    if (definition == TipTableDefinition())
        return;
    // Cached rows may hold tips built from the old definition, so they go as well. The view is not
    // told of a content change, since tips play no part in row heights.
    m_Items->ClearCache();
    ResetHotTracking();
    TipTable().SetTableDefinition(definition);
    if (OnTipTableDefinitionChanged)
        OnTipTableDefinitionChanged(*this);
}

void TPavexCustomViewTableRenderer::SetEmptyText(const std::string& text)
{
    if (text == m_EmptyText)
        return;
    m_EmptyText = text;
    // The text is painted only while the view has no rows, so at other times no repaint is needed.
    if (View() != nullptr && View()->Count() == 0)
        InvalidateView();
}

void TPavexCustomViewTableRenderer::SetEmptyTextLinkText(const std::string& text)
{
    if (text == m_EmptyTextLinkText)
        return;
    m_EmptyTextLinkText = text;
    if (View() != nullptr && View()->Count() == 0)
        InvalidateView();
}

void TPavexCustomViewTableRenderer::AdjustCacheCapacity()
{
    TCustomView* view = View();
    if (view == nullptr)
        return;
    const std::int32_t item = m_Items->ItemRowHeight();
    const std::int32_t group = m_Items->GroupRowHeight();
    if (item == 0 && (!m_Grouped || group == 0))
        return;
    // Sizes the cache by the shorter of the two row kinds, so that it covers about two screens.
    // With a client height of 400, items of 20 and groups of 24, the 20 is used and (400 / 20 + 1)
    // * 2 gives 42 rows. A height of 0 is passed over in favour of the other kind.
    const std::int32_t height = group != 0 && (group <= item || item == 0) ? group : item;
    if (height <= 0)
        return;
    m_Items->SetCacheCapacity(std::max(1, (view->ClientHeight() / height + 1) * 2));
}

void TPavexCustomViewTableRenderer::SetCursor(TCursorKind cursor)
{
    if (View() != nullptr && View()->Host() != nullptr)
        View()->Host()->SetCursor(cursor);
}

void TPavexCustomViewTableRenderer::CollectError(std::vector<std::string>& messages, const std::string& message)
{
    if (std::find(messages.begin(), messages.end(), message) == messages.end())
        messages.push_back(message);
}

void TPavexCustomViewTableRenderer::ReportErrors(TRendererItemType type, const std::vector<std::string>& messages)
{
    // Raises one event for a whole paint with one message per line, instead of one event for each
    // cell that failed.
    if (messages.empty() || !OnCanvasError)
        return;
    std::string joined;
    for (const std::string& message : messages)
        joined += (joined.empty() ? "" : "\n") + message;
    OnCanvasError(*this, type, joined);
}

TPavexTable& TPavexCustomViewTableRenderer::TableOf(const TPavexCustomViewTableItem& row)
{
    return row.IsGroup ? GroupTable() : ItemTable();
}

// ---- The view's operations --------------------------------------------------------------------------------------

void TPavexCustomViewTableRenderer::InvalidateView()
{
    TCustomViewRenderer::InvalidateView();
    // This can be reached while the renderer is only partly set up, so the cache is cleared only
    // when the items and the metrics it invalidates both exist.
    if (m_Items != nullptr && m_Metrics != nullptr)
        m_Items->ClearCache();
}

void TPavexCustomViewTableRenderer::Prepare()
{
    m_Tip->SetParentView(View());
    RefreshTable();
}

TCustomViewItems* TPavexCustomViewTableRenderer::GetItems()
{
    return m_Items.get();
}

void TPavexCustomViewTableRenderer::GetItemHeight(std::int32_t index, std::int32_t& height)
{
    m_Metrics->GetItemHeight(index, height);
}

void TPavexCustomViewTableRenderer::GetContentSize(std::int32_t& width, std::int32_t& height)
{
    width = 0;
    height = 0;
    // A layout that fails with EPavexInvalidOperation is reported through the event and does not
    // reach the view. Other exceptions pass through.
    try {
        m_Metrics->GetContentSize(width, height);
    } catch (const EPavexInvalidOperation& error) {
        if (OnCanvasError)
            OnCanvasError(*this, ritItem, error.Message());
    }
}

std::int32_t TPavexCustomViewTableRenderer::ItemAtOffset(std::int32_t y, std::int32_t& itemTop)
{
    return m_Metrics->ItemAtOffset(y, itemTop);
}

std::int32_t TPavexCustomViewTableRenderer::HitTest(TPoint point)
{
    return m_Metrics->HitTest(point);
}

std::int32_t TPavexCustomViewTableRenderer::GetItemTop(std::int32_t index)
{
    return m_Metrics->GetItemTop(index);
}

bool TPavexCustomViewTableRenderer::FitsClientWidth()
{
    return ItemTable().ContentRect().Right == ItemTable().BoundsRect().Right;
}

void TPavexCustomViewTableRenderer::PaintItem(std::int32_t index, const TRect& itemRect, const TRect& clipRect)
{
    TCustomView* view = View();
    Canvas* canvas = view != nullptr ? view->PaintCanvas() : nullptr;
    if (canvas == nullptr)
        return;
    std::vector<std::string> errors;
    // Steps can be nested: the whole row runs under one guard and each cell under its own, so a
    // cell that throws EPavexInvalidOperation does not keep the remaining cells from being
    // painted. Messages are gathered only when there is a handler to receive them.
    auto guarded = [&](auto&& step) {
        try {
            step();
        } catch (const EPavexInvalidOperation& error) {
            if (OnCanvasError)
                CollectError(errors, error.Message());
        }
    };
    guarded([&] {
        TPavexCustomViewTableItem* row = m_Items->Row(index);
        TPavexTable& table = TableOf(*row);
        const bool focusedView = view->Host() != nullptr && view->Host()->HasFocus();
        const Color viewColor = view->ViewColor;
        // The background is mixed in layers: the view's colour, then the group or alternate
        // colour, with the group taking precedence, and last the selection colour, which depends
        // on whether the host has the focus.
        Color background = row->IsGroup                ? Blend(viewColor, GroupBackgroundColor, 64)
                           : row->AlternateBackground ? Blend(viewColor, AlternateBackgroundColor, 80)
                                                      : viewColor;
        if (row->Selected)
            background = focusedView ? Blend(background, clHighlight, 80) : Blend(background, clBtnFace, 70);
        // The nearest colour of a true-colour device is the colour itself.
        background = ColorToRGB(background);
        canvas->Brush().Style = TBrushStyle::bsSolid;
        canvas->Brush().BrushColor = background;
        canvas->FillRect(clipRect);

        const bool grid = row->IsGroup ? GroupHorzGrid : ItemHorzGrid;
        TCustomViewSelectionManager* manager = view->SelectionManager();
        const bool nextSelected = index + 1 < m_Items->Count() && manager != nullptr && manager->IsSelected(index + 1);
        // Without the focus a selected row is framed as well. If the next row is selected too, a
        // row from 20 to 40 is framed to 41, which puts the bottom edge in the next row and makes
        // the two look like one block. Otherwise the frame stays clear of the grid line.
        if (row->Selected && !focusedView) {
            TRect frame = itemRect;
            if (nextSelected)
                frame.Bottom += 1;
            else if (grid)
                frame.Bottom -= 1;
            canvas->Brush().BrushColor = clHighlight;
            canvas->FrameRect(frame);
        }

        TPavexTableRowCollection* rows = table.Rows();
        for (std::int32_t r = 0; r < rows->Count(); ++r) {
            TPavexTableCellCollection* cells = rows->Items(r)->Cells();
            for (std::int32_t c = 0; c < cells->Count(); ++c) {
                TPavexTableCell* cell = cells->Items(c);
                // Cell bounds are relative to the row, because one table layout serves the rows of
                // that kind. Adding the row's corner gives the place on the canvas.
                const TRect cellRect = cell->BoundsRect.Offset(itemRect.Left, itemRect.Top);
                TRect visible;
                if (!IntersectRect(visible, cellRect, clipRect))
                    continue;
                guarded([&] {
                    Color fill = 0;
                    if (AttributeColor(*cell->AttributeStrings(), "fillcolor", fill)) {
                        canvas->Brush().Style = TBrushStyle::bsSolid;
                        canvas->Brush().BrushColor = fill;
                        canvas->FillRect(visible);
                    }
                    if (TGraphicalRenderer* renderer = row->RowBuilder->CellRenderer(cell)) {
                        // The bounds are set before each paint, since UpdateHotTracking also moves
                        // this renderer for its own hit test.
                        renderer->SetBounds(cellRect);
                        renderer->Paint(*canvas);
                    }
                });
            }
        }

        // No line is drawn between two selected rows, but the last row of a selected run keeps its
        // line. Bottom is exclusive, so a row ending at 40 has its line at 39.
        if (grid && !(row->Selected && nextSelected)) {
            canvas->Pen().Style = TPenStyle::psSolid;
            canvas->Pen().PenColor = row->IsGroup ? GroupGridColor : ItemGridColor;
            canvas->MoveTo(itemRect.Left, itemRect.Bottom - 1);
            canvas->LineTo(itemRect.Right, itemRect.Bottom - 1);
        }
        if (row->Focused && focusedView) {
            TRect focus = itemRect;
            if (grid)
                focus.Bottom -= 1;
            // The focus rectangle is drawn with fixed white and black, whatever colours the last
            // cell left behind, and the former colours are put back afterwards.
            const Color text = canvas->Font().FontColor;
            const Color back = canvas->Brush().BrushColor;
            canvas->Font().FontColor = clWhite;
            canvas->Brush().BrushColor = clBlack;
            canvas->DrawFocusRect(focus);
            canvas->Font().FontColor = text;
            canvas->Brush().BrushColor = back;
        }
    });
    ReportErrors(ritItem, errors);
}

void TPavexCustomViewTableRenderer::PaintBackground(const TRect& rect)
{
    TCustomViewRenderer::PaintBackground(rect);
    TCustomView* view = View();
    Canvas* canvas = view != nullptr ? view->PaintCanvas() : nullptr;
    if (canvas == nullptr || view->Count() > 0)
        return;
    TRect area = TRect{0, 0, view->ClientWidth(), view->ClientHeight()}
                     .Offset(-view->HorzPosition(), -view->VertPosition())
                     .Inflate(-10, -10);
    constexpr std::uint32_t FLAGS = DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (!m_EmptyText.empty()) {
        canvas->Font().FontColor = clBtnShadow;
        canvas->Brush().Style = TBrushStyle::bsClear;
        TRect text = area;
        canvas->DrawText(m_EmptyText, text, FLAGS);
    }
    if (!m_EmptyTextLinkText.empty()) {
        if (!m_EmptyText.empty()) {
            // With both texts present the link area starts 20 pixels lower, which leaves a strip
            // for the empty text above it.
            area.Top += 20;
            area.Bottom -= 20;
        }
        // Font and brush are copied and restored, so that the underline and link colour do not
        // carry over into later painting.
        const TFont font = canvas->Font();
        const TBrush brush = canvas->Brush();
        canvas->Font().Style |= FontStyleBit(fsUnderline);
        canvas->Font().FontColor = clHyperlink;
        canvas->Brush().Style = TBrushStyle::bsClear;
        TRect text = area;
        const std::int32_t height = canvas->DrawText(m_EmptyTextLinkText, text, FLAGS);
        canvas->Font() = font;
        canvas->Brush() = brush;
        // The link's place is known only from painting. UpdateLinkCursor and the click test in
        // HookMessage both read this rectangle, whose width is that of the text and not of the
        // whole area.
        m_LinkRect = TRect{area.Left, area.Top, area.Left + canvas->TextWidth(m_EmptyTextLinkText), area.Top + height};
    }
}

void TPavexCustomViewTableRenderer::UpdateLinkCursor(std::int32_t x, std::int32_t y)
{
    // While the view has rows, the cursor is left to hot tracking.
    if (View() == nullptr || View()->Count() != 0)
        return;
    const bool over = !m_EmptyTextLinkText.empty() && x >= m_LinkRect.Left && x <= m_LinkRect.Right &&
                      y >= m_LinkRect.Top && y <= m_LinkRect.Bottom;
    SetCursor(over ? TCursorKind::HandPoint : TCursorKind::Default);
}

// ---- Hot tracking -----------------------------------------------------------------------------------------------

void TPavexCustomViewTableRenderer::UpdateHotTracking(TShiftState shift, std::int32_t x, std::int32_t y)
{
    TCustomView* view = View();
    // Holding Ctrl switches hot tracking off; SetHot still raises the leave events for what was
    // hot.
    if ((shift & ssCtrl) != 0 || view == nullptr) {
        SetHot(-1, nullptr, TPoint{-1, -1}, nullptr);
        return;
    }
    // x and y are client coordinates, point adds the scroll position to give content coordinates,
    // and info further down subtracts the row's top for the table's hit test. Scrolled by 100, y =
    // 30 becomes 130, which is 4 pixels into a row whose top is 126.
    const TPoint point{x + view->HorzPosition(), y + view->VertPosition()};
    std::int32_t top = 0;
    const std::int32_t index = ItemAtOffset(point.Y, top);
    TPavexTableCell* cell = nullptr;
    TGraphicalRenderer* renderer = nullptr;
    if (index >= 0 && index < m_Items->Count()) {
        TPavexCustomViewTableItem* row = m_Items->Row(index);
        TPavexTableHitInfo info;
        info.X = point.X;
        info.Y = point.Y - top;
        if (TableOf(*row).HitTest(info) == 2 && info.Cell != nullptr) {
            cell = info.Cell;
            renderer = row->RowBuilder->CellRenderer(cell);
            if (renderer != nullptr) {
                // The renderer is tested with the client coordinates x and y, so it is moved to
                // where the cell appears: a row top of 126 scrolled by 100 lies at 26.
                renderer->SetBounds(cell->BoundsRect.Offset(-view->HorzPosition(), top - view->VertPosition()));
                TRect content;
                renderer->ContentBounds(content);
                std::int32_t position = 0;
                // A spot in the cell where no content is hit counts as having no renderer, while
                // the cell itself stays hot.
                if (!content.Contains(x, y) || renderer->HitTest(x, y, position) == nullptr)
                    renderer = nullptr;
            }
        }
    }
    SetHot(index, cell, point, renderer);
}

// Moves the hot state to a new row, cell and renderer. Leave events run from the inside out, then
// enter events from the outside in, and the m_Hot fields keep their old values until all of them
// have run. Handlers only request repaints and tips, which are collected in flags and carried out
// afterwards, because a repaint drops the row that owns the renderers in use.
void TPavexCustomViewTableRenderer::SetHot(std::int32_t index, TPavexTableCell* cell, TPoint point,
                                           TGraphicalRenderer* renderer)
{
    bool refreshOld = false;
    bool refreshNew = false;
    bool hide = false;
    bool show = false;
    const bool customTips = CustomTipsAvailable();
    auto showHint = [&](std::int32_t item) {
        bool allowed = true;
        if (OnHotTrackShowHintOverGraphicalRenderer)
            OnHotTrackShowHintOverGraphicalRenderer(*this, item, cell, allowed);
        if (allowed)
            show = true;
    };

    // 1. Leaving a graphical text.
    if (renderer != m_HotRenderer && m_HotRenderer != nullptr) {
        bool refresh = false;
        if (OnHotTrackLeaveGraphicalRenderer)
            OnHotTrackLeaveGraphicalRenderer(*this, m_HotItem, m_HotCell, m_HotPoint, refresh);
        refreshOld = refreshOld || refresh;
        if (HasWord(m_HotCell, "hottrack")) {
            refreshOld = true;
            SetCursor(TCursorKind::Default);
        }
        // With ctRenderer the tip belongs to the text and goes when the mouse leaves it. With
        // ctItem it stays while the mouse moves within the row and goes in step 3.
        if (customTips && CustomDrawTipTriggerType == ctRenderer)
            hide = true;
    }
    // 2. Leaving a cell.
    if (m_HotCell != nullptr && (cell != m_HotCell || index != m_HotItem)) {
        // The index is compared along with the cell, because rows of one kind share the cells of
        // one table: moving from row 4 to row 5 in the same column leaves the cell pointer
        // unchanged.
        bool refresh = false;
        if (OnHotTrackLeaveCell)
            OnHotTrackLeaveCell(*this, m_HotItem, m_HotCell, refresh);
        refreshOld = refreshOld || refresh;
    }
    // 3. Leaving a row.
    if (index != m_HotItem && m_HotItem >= 0) {
        bool refresh = false;
        if (OnHotTrackLeaveItem)
            OnHotTrackLeaveItem(*this, m_HotItem, refresh);
        refreshOld = refreshOld || refresh;
        if (customTips && CustomDrawTipTriggerType == ctItem)
            hide = true;
    }
    // 4. Entering a row.
    if (index >= 0 && index != m_HotItem) {
        bool refresh = false;
        if (OnHotTrackEnterItem)
            OnHotTrackEnterItem(*this, index, refresh);
        refreshNew = refreshNew || refresh;
        if (CustomDrawTipTriggerType == ctItem && HasCustomTip(index))
            showHint(index);
    }
    // 5. Entering a cell.
    if (cell != nullptr && (cell != m_HotCell || index != m_HotItem)) {
        bool refresh = false;
        if (OnHotTrackEnterCell)
            OnHotTrackEnterCell(*this, index, cell, refresh);
        refreshNew = refreshNew || refresh;
    }
    // 6. A graphical text under the mouse.
    if (renderer != nullptr) {
        if (renderer != m_HotRenderer) {
            bool refresh = false;
            if (OnHotTrackEnterGraphicalRenderer)
                OnHotTrackEnterGraphicalRenderer(*this, index, cell, point, refresh);
            refreshNew = refreshNew || refresh;
            if (HasWord(cell, "hottrack")) {
                refreshNew = true;
                SetCursor(TCursorKind::HandPoint);
            }
            if (CustomDrawTipTriggerType == ctRenderer && HasCustomTip(index))
                showHint(index);
        } else if (!(point == m_HotPoint)) {
            // The same text under a moved mouse raises the over event instead of a second enter
            // event.
            bool refresh = false;
            if (OnHotTrackOverGraphicalRenderer)
                OnHotTrackOverGraphicalRenderer(*this, index, cell, point, refresh);
            refreshNew = refreshNew || refresh;
        }
    }
    // 7, 8. Repaints of the old row.
    if (refreshOld)
        RepaintItem(m_HotItem);
    // The row was already repainted as the old one, so a second repaint of it would be wasted.
    if (refreshOld && index == m_HotItem)
        refreshNew = false;
    // 9. The tip.
    const bool unchanged = index == m_HotItem && cell == m_HotCell && (renderer != nullptr) == m_HotOnRenderer;
    // When a row has been rebuilt, its renderer has a new address although the mouse is still over
    // the same text. That looks like leaving and entering at once, and without this test the tip
    // would be hidden and shown again. The comparison therefore uses m_HotOnRenderer and not the
    // pointer.
    if (hide && show && unchanged) {
        hide = false;
        show = false;
    }
    // Hiding comes before showing, so moving straight from one tip to another first empties the
    // text and then sets it. What a custom tip displays is painted by TipCustomDraw, not taken
    // from this text.
    if (hide)
        m_Tip->SetText("");
    if (show)
        m_Tip->SetText(".");
    // 10. The new state.
    m_HotItem = index;
    m_HotCell = cell;
    m_HotOnRenderer = renderer != nullptr;
    m_HotRenderer = renderer;
    m_HotPoint = point;
    // 11, 12.
    if (refreshNew)
        RepaintItem(index);
    // The repaints above may have dropped the hot row, and m_HotRenderer would then point into a
    // destroyed row. Fetching the row builds it again, and the renderer is looked up anew from the
    // cell, which belongs to the table and remains.
    if (m_HotRenderer != nullptr && !m_Items->IsCached(m_HotItem)) {
        TPavexCustomViewTableItem* row = m_Items->Row(m_HotItem);
        m_HotRenderer = row->RowBuilder->CellRenderer(m_HotCell);
    }
    // 13. Plain tips: the text under the mouse.
    if (HotTips && !(m_HotItem >= 0 && HasCustomTip(m_HotItem)))
        m_Tip->SetText(m_HotRenderer != nullptr ? m_HotRenderer->Text() : std::string());
}

// ---- The tip --------------------------------------------------------------------------------------------------------

void TPavexCustomViewTableRenderer::TipShow(TPoint clientPoint)
{
    TCustomView* view = View();
    if (view == nullptr)
        return;
    const TPoint content{clientPoint.X + view->HorzPosition(), clientPoint.Y + view->VertPosition()};
    // HitTest expects content coordinates, hence the shift above. A point on no row, for example
    // to the right of the columns, empties the tip.
    if (HitTest(content) < 0) {
        m_Tip->SetText("");
        m_Tip->UpdateTip();
    }
}

void TPavexCustomViewTableRenderer::TipCustomDrawGetRect(Canvas&, TRect& rect)
{
    // If the hot row has no custom tip, rect stays as the caller passed it.
    if (m_HotItem < 0 || !HasCustomTip(m_HotItem))
        return;
    m_TipItem = m_HotItem;
    m_Items->LayoutTip();
    rect = m_Items->TipRect();
}

void TPavexCustomViewTableRenderer::TipCustomDraw(Canvas& canvas, const TRect& rect)
{
    if (m_HotItem < 0 || !HasCustomTip(m_HotItem))
        return;
    std::vector<std::string> errors;
    auto guarded = [&](auto&& step) {
        try {
            step();
        } catch (const EPavexInvalidOperation& error) {
            if (OnCanvasError)
                CollectError(errors, error.Message());
        }
    };
    guarded([&] {
        m_Items->LayoutTip();
        TPavexCustomViewTableItem* row = m_Items->Row(m_HotItem);
        const TRect background = rect.Inflate(2, 2);
        canvas.Brush().Style = TBrushStyle::bsSolid;
        if (m_TipColor1 == m_TipColor2) {
            canvas.Brush().BrushColor = m_TipColor1;
            canvas.FillRect(background);
        } else {
            const bool horizontal = TipBackgroundGradientDirection == gdHorizontal;
            const std::int32_t extent = horizontal ? background.Width() : background.Height();
            // The first and last fifth are solid and the gradient fills the middle. With an extent
            // of 200 the bands are 0 to 40, 40 to 160 and 160 to 200; sharing the rounded borders
            // leaves no gap between them.
            const std::int32_t first = MulDivRounded(20, extent, 100);
            const std::int32_t last = MulDivRounded(80, extent, 100);
            auto band = [&](std::int32_t from, std::int32_t to) {
                return horizontal ? TRect{background.Left + from, background.Top, background.Left + to, background.Bottom}
                                  : TRect{background.Left, background.Top + from, background.Right, background.Top + to};
            };
            canvas.Brush().BrushColor = m_TipColor1;
            canvas.FillRect(band(0, first));
            canvas.Brush().BrushColor = m_TipColor2;
            canvas.FillRect(band(last, extent));
            GradientFill(canvas, band(first, last), m_TipColor1, horizontal ? 0 : 1, m_TipColor2);
        }
        TPavexTableRowCollection* rows = TipTable().Rows();
        for (std::int32_t r = 0; r < rows->Count(); ++r) {
            TPavexTableCellCollection* cells = rows->Items(r)->Cells();
            for (std::int32_t c = 0; c < cells->Count(); ++c) {
                TPavexTableCell* cell = cells->Items(c);
                guarded([&] {
                    if (TGraphicalRenderer* renderer = row->TipBuilder->CellRenderer(cell)) {
                        renderer->SetBounds(cell->BoundsRect.Offset(rect.Left, rect.Top));
                        renderer->Paint(canvas);
                    }
                });
            }
        }
    });
    ReportErrors(ritTip, errors);
}

// ---- Names, keys, search and messages ----------------------------------------------------------------------------------

void TPavexCustomViewTableRenderer::GetItemName(std::int32_t index, std::string& text)
{
    // The text is emptied first, so a row without a narrate cell or renderer has an empty name.
    // MeasurePrototypes finds these cells and a definition change clears them, so names stay empty
    // until the next measurement.
    text.clear();
    TPavexCustomViewTableItem* row = m_Items->Row(index);
    TPavexTableCell* cell = row->IsGroup ? m_Items->GroupNarrateCell() : m_Items->ItemNarrateCell();
    if (cell == nullptr)
        return;
    if (TGraphicalRenderer* renderer = row->RowBuilder->CellRenderer(cell))
        text = renderer->Text();
}

void TPavexCustomViewTableRenderer::GetItemValue(std::int32_t index, std::string& text)
{
    text = m_Items->Row(index)->RowBuilder->ValueText();
}

void TPavexCustomViewTableRenderer::HookMouseMove(TShiftState shift, std::int32_t x, std::int32_t y)
{
    UpdateLinkCursor(x, y);
    UpdateHotTracking(shift, x, y);
}

void TPavexCustomViewTableRenderer::Expansion(const TItemEvent& event, bool readCountOnce)
{
    TCustomView* view = View();
    if (view == nullptr)
        return;
    if (OnExpansionChangeBegin)
        OnExpansionChangeBegin(*this);
    try {
        const std::int32_t count = view->SelectedCount();
        // With readCountOnce the number of passes is fixed at the start, so rows selected by the
        // handlers are not visited in the same run. Otherwise the count is read again on each
        // pass, so that a handler that shrinks the selection does not make Selected run past its
        // end.
        for (std::int32_t i = 0; i < (readCountOnce ? count : view->SelectedCount()); ++i) {
            const std::int32_t item = view->Selected(i);
            if (IsGroupItem(item) && event)
                event(*this, item);
        }
    } catch (...) {
        // The end event is raised even when a handler throws, so that each begin event is matched
        // by an end.
        if (OnExpansionChangeEnd)
            OnExpansionChangeEnd(*this);
        throw;
    }
    if (OnExpansionChangeEnd)
        OnExpansionChangeEnd(*this);
}

void TPavexCustomViewTableRenderer::HookKeyDown(std::uint16_t& key, TShiftState)
{
    if (key == VK_ADD || key == VK_RIGHT)
        Expansion(OnItemExpand, true);
    else if (key == VK_SUBTRACT || key == VK_LEFT)
        Expansion(OnItemCollapse, false);
    else if (key == VK_RETURN)
        Expansion(OnItemToggleExpansion, false);
}

void TPavexCustomViewTableRenderer::HookKeyPress(std::string& key)
{
    // Emptying the key keeps these two characters from whatever reads it after this hook.
    if (key == "+" || key == "-")
        key.clear();
}

bool TPavexCustomViewTableRenderer::SearchFrom(std::int32_t start,
                                               const std::function<bool(const std::string&)>& matches)
{
    TCustomView* view = View();
    if (view == nullptr || !OnFetchItemSpeedSearchText)
        return false;
    const std::int32_t count = m_Items->Count();
    if (count <= 0)
        return false;
    SetCursor(TCursorKind::HourGlass);
    try {
        // Visits each row once and wraps at the end: with start 3 and five rows the order is 3, 4,
        // 0, 1, 2. The start must not be negative, as the remainder would then be no valid index.
        // Rows with empty search text are passed over.
        for (std::int32_t step = 0; step < count; ++step) {
            const std::int32_t item = (start + step) % count;
            std::string text;
            OnFetchItemSpeedSearchText(*this, item, text);
            if (text.empty() || !matches(text))
                continue;
            // The match becomes the sole selection and takes the focus, so the next search
            // continues from it.
            view->ClearSelection(false);
            view->SetItemSelected(item, true);
            view->FocusItem(item);
            SetCursor(TCursorKind::Default);
            return true;
        }
    } catch (...) {
        // The hourglass is taken down on each way out: a match, a failed search and an exception.
        SetCursor(TCursorKind::Default);
        throw;
    }
    SetCursor(TCursorKind::Default);
    return false;
}

bool TPavexCustomViewTableRenderer::SpeedSearchChar(const std::string& character)
{
    if (View() == nullptr || !OnFetchItemSpeedSearchText)
        return false;
    // Starting after the focused row makes a repeated letter move on to the next match. From the
    // last row the search starts over at 0.
    std::int32_t start = View()->FocusedIndex() + 1;
    if (start >= m_Items->Count() || start < 0)
        start = 0;
    // Only the item's first character is converted, so the character passed in must already be in
    // lower case.
    return SearchFrom(start, [&](const std::string& text) { return LowerCase(FirstCharacter(text)) == character; });
}

bool TPavexCustomViewTableRenderer::SpeedSearchText(const std::string& text)
{
    if (View() == nullptr || !OnFetchItemSpeedSearchText)
        return false;
    // Starts at the focused row itself, so a longer text keeps the current row while it still
    // matches: with the focus on Apple, both "ap" and "app" stay there.
    const std::int32_t start = std::max(0, View()->FocusedIndex());
    const std::string wanted = LowerCase(text);
    // With position 0, rfind tests only the beginning of the item, which makes this a prefix
    // comparison that does not scan the rest.
    return SearchFrom(start, [&](const std::string& item) { return LowerCase(item).rfind(wanted, 0) == 0; });
}

void TPavexCustomViewTableRenderer::HookMessage(const TCustomViewMessage& message)
{
    TCustomView* view = View();
    if (view == nullptr)
        return;
    ICustomViewHost* host = view->Host();
    // Scrolling and modifier keys change what is hot without a mouse movement, so the position and
    // the key state are read from the host. Without a host the point is (-1, -1).
    auto trackAtCursor = [&] {
        const TPoint cursor = host != nullptr ? host->CursorPos() : TPoint{-1, -1};
        UpdateHotTracking(host != nullptr ? host->KeyboardShift() : 0, cursor.X, cursor.Y);
    };
    switch (message.Kind) {
    case TCustomViewMessageKind::VerticalScroll:
    case TCustomViewMessageKind::HorizontalScroll:
        if (OnScroll)
            OnScroll(*this);
        trackAtCursor();
        break;
    case TCustomViewMessageKind::MouseLeave:
        ResetHotTracking();
        break;
    case TCustomViewMessageKind::Size:
        // The number of rows worth caching depends on the client height.
        AdjustCacheCapacity();
        break;
    case TCustomViewMessageKind::KeyDown:
        // Ctrl suppresses hot tracking, so pressing it has to take effect at once and not at the
        // next mouse movement.
        if (message.Key == VK_CONTROL || message.Key == VK_SHIFT || message.Key == VK_MENU)
            trackAtCursor();
        break;
    case TCustomViewMessageKind::LeftButtonDown:
        trackAtCursor();
        if (view->Count() == 0 && !m_EmptyTextLinkText.empty() && message.Point.X >= m_LinkRect.Left &&
            message.Point.X <= m_LinkRect.Right && message.Point.Y >= m_LinkRect.Top &&
            message.Point.Y <= m_LinkRect.Bottom && OnEmptyTextLinkTextClick)
            OnEmptyTextLinkTextClick(*this);
        break;
    case TCustomViewMessageKind::WindowCreated:
        // The tip may already hold this view from Prepare or SetTip. Detaching it first makes it
        // go through a change of parent now that the window has been created.
        m_Tip->SetParentView(nullptr);
        m_Tip->SetParentView(view);
        break;
    }
}

} // namespace Pavex
