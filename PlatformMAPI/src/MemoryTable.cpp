/*
 * Serves rows built in advance as a MAPI table: a column list chooses what is read of a row, a
 * list of row indexes (the view) chooses which rows are seen and in what order, and a cursor marks
 * where the next read starts. Restrict and SortTable rewrite only the view and send the cursor
 * back to the start; the rows themselves stay as given. SeekRow, FindRow and QueryRows move the
 * cursor over the view. The calls take the world's lock and ask it for a scripted failure before
 * they test their arguments, so a scripted failure wins over a bad argument.
 */
#include "MemoryTable.h"

#include "PlatformValues.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace Platform::MailModel {

// The initialisers lean on the order of the members in the class: m_Columns copies m_AllColumns
// and m_View takes its length from m_Rows, so those two must stay declared first.
MemoryTable::MemoryTable(std::shared_ptr<World> world, const Entry* owner, bool unicode, std::vector<PropertyBag> rows,
                         std::vector<std::uint32_t> allColumns)
    : m_World(std::move(world)), m_Owner(owner), m_Unicode(unicode), m_Rows(std::move(rows)),
      m_AllColumns(std::move(allColumns)), m_Columns(m_AllColumns), m_View(m_Rows.size())
{
    // The texts of a table asked for without Unicode are 8-bit.
    for (std::uint32_t& tag : m_AllColumns)
        if (!m_Unicode && (PROP_TYPE(tag) & ~MV_FLAG) == PT_UNICODE)
            tag = CHANGE_PROP_TYPE(tag, (PROP_TYPE(tag) & MV_FLAG) | PT_STRING8);
    // Copied again because the loop may have changed the tags; the copy made by the initialiser
    // still has the Unicode types.
    m_Columns = m_AllColumns;
    std::iota(m_View.begin(), m_View.end(), std::size_t{0});
}

// `row` is a position in the view, not in m_Rows, and must be below m_View.size(). An owner that
// is eightBitOnly overrules a table asked for with MAPI_UNICODE.
Value MemoryTable::Column(std::size_t row, std::uint32_t tag) const
{
    const bool eightBitOnly = m_Owner != nullptr && m_Owner->eightBitOnly;
    return m_Rows[m_View[row]].Read(tag, m_Unicode && !eightBitOnly, eightBitOnly);
}

// The end is one past the last row, so nothing is left to read there. What is neither beginning
// nor end gives the cursor, which is why SeekRow and FindRow refuse numbers above BOOKMARK_END
// first.
std::size_t MemoryTable::Origin(BOOKMARK bookmark) const
{
    if (bookmark == BOOKMARK_BEGINNING)
        return 0;
    if (bookmark == BOOKMARK_END)
        return m_View.size();
    return m_Cursor;
}

HRESULT MemoryTable::GetRowCount(std::uint32_t flags, std::uint32_t* count)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetRowCount", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint32_t>(m_View.size());
    return S_OK;
}

HRESULT MemoryTable::SetColumns(const SPropTagArray* columns, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("SetColumns", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (columns == nullptr)
        return E_INVALIDARG;
    // View and cursor are left alone, so reading goes on at the same row with the new columns.
    m_Columns = TagsOf(columns);
    return S_OK;
}

HRESULT MemoryTable::QueryColumns(std::uint32_t flags, SPropTagArray** columns)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("QueryColumns", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (columns == nullptr)
        return E_INVALIDARG;
    return NewTagArray((flags & TBL_ALL_COLUMNS) ? m_AllColumns : m_Columns, columns);
}

HRESULT MemoryTable::SeekRow(BOOKMARK origin, std::int32_t rowCount, std::int32_t* sought)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("SeekRow", 0, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (origin > BOOKMARK_END)
        return MAPI_E_INVALID_BOOKMARK;
    const auto start = static_cast<std::int64_t>(Origin(origin));
    // Kept between 0 and the row count. With 10 rows, the cursor at 8 and rowCount 5, the target
    // 13 becomes 10 and `sought` gets 2. The sum is 64-bit, so a large rowCount cannot overflow
    // it.
    const std::int64_t target = std::clamp<std::int64_t>(start + rowCount, 0, static_cast<std::int64_t>(m_View.size()));
    m_Cursor = static_cast<std::size_t>(target);
    if (sought != nullptr)
        *sought = static_cast<std::int32_t>(target - start);
    return S_OK;
}

HRESULT MemoryTable::FindRow(const SRestriction* restriction, BOOKMARK origin, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("FindRow", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (restriction == nullptr)
        return E_INVALIDARG;
    if (origin > BOOKMARK_END)
        return MAPI_E_INVALID_BOOKMARK;
    // The origin row itself is tested too, so a caller looking for the next match must first step
    // past the last one. Without a match the cursor stays where it was.
    for (std::size_t row = Origin(origin); row < m_View.size(); ++row) {
        if (MeetsRestriction(*restriction, [&](std::uint32_t tag) { return Column(row, tag); })) {
            m_Cursor = row;
            return S_OK;
        }
    }
    return MAPI_E_NOT_FOUND;
}

HRESULT MemoryTable::Restrict(const SRestriction* restriction, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("Restrict", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    // Starts again from all the rows in the order given: a second restriction replaces the first
    // instead of narrowing it, and an earlier sort is undone. A null restriction just brings the
    // rows back.
    m_View.resize(m_Rows.size());
    std::iota(m_View.begin(), m_View.end(), std::size_t{0});
    if (restriction != nullptr) {
        std::vector<std::size_t> kept;
        for (std::size_t row = 0; row < m_View.size(); ++row)
            if (MeetsRestriction(*restriction, [&](std::uint32_t tag) { return Column(row, tag); }))
                kept.push_back(m_View[row]);
        m_View = std::move(kept);
    }
    // The old position may lie beyond the shorter view, and QueryRows counts on a cursor that is
    // not past its end.
    m_Cursor = 0;
    return S_OK;
}

HRESULT MemoryTable::SortTable(const SSortOrderSet* order, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("SortTable", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (order != nullptr && order->cSorts != 0) {
        const bool unicode = m_Unicode;
        // Stable, so rows equal in the sort keys keep their present order. `a` and `b` are indexes
        // of m_Rows, not view positions, so Column cannot be used here.
        std::stable_sort(m_View.begin(), m_View.end(), [&](std::size_t a, std::size_t b) {
            for (std::uint32_t index = 0; index < order->cSorts; ++index) {
                const SSortOrder& sort = order->aSort[index];
                const int compared = CompareValues(m_Rows[a].Read(sort.ulPropTag, unicode, false),
                                                   m_Rows[b].Read(sort.ulPropTag, unicode, false));
                // The first key that differs decides: (1, b) and (1, a) tie on the first, and the
                // second puts (1, a) first when ascending.
                if (compared != 0)
                    return sort.ulOrder == 1 ? compared > 0 : compared < 0;  // TABLE_SORT_DESCEND is 1
            }
            return false;
        });
    }
    m_Cursor = 0;
    return S_OK;
}

HRESULT MemoryTable::QueryRows(std::int32_t rowCount, std::uint32_t flags, SRowSet** rows)
{
    std::lock_guard<std::recursive_mutex> guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("QueryRows", flags, m_Owner);
    if (FAILED(scripted))
        return scripted;
    if (rows == nullptr || rowCount < 0)
        return E_INVALIDARG;
    // At the end of the view this is 0, and the caller gets S_OK with an empty set.
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(rowCount), m_View.size() - m_Cursor);
    // A limit of 0 means none. With 10 rows left, 50 asked for and a limit of 4, the set holds 4
    // rows, so a short set does not mean the end was reached.
    if (m_World->queryRowsBatch != 0)
        count = std::min<std::size_t>(count, m_World->queryRowsBatch);
    void* block = nullptr;
    HRESULT result = MAPIAllocateBuffer(
        static_cast<std::uint32_t>(CbNewSRowSet(static_cast<std::uint32_t>(std::max<std::size_t>(count, 1)))),
        &block);
    if (FAILED(result))
        return result;
    auto* set = static_cast<SRowSet*>(block);
    // Raised only once a row's values are made, so that FreeProws after a failure goes through
    // finished rows only.
    set->cRows = 0;
    for (std::size_t index = 0; index < count; ++index) {
        std::vector<Value> values;
        values.reserve(m_Columns.size());
        for (std::uint32_t tag : m_Columns)
            values.push_back(Column(m_Cursor + index, tag));
        SRow& row = set->aRow[index];
        std::memset(&row, 0, sizeof row);
        result = NewValueArray(m_Columns, values, &row.lpProps);
        if (FAILED(result)) {
            FreeProws(set);
            return result;
        }
        row.cValues = static_cast<std::uint32_t>(m_Columns.size());
        set->cRows = static_cast<std::uint32_t>(index + 1);
    }
    if (!(flags & TBL_NOADVANCE))
        m_Cursor += count;
    *rows = set;
    return S_OK;
}

} // namespace Platform::MailModel
