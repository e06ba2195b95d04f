// The layout of one page: slot directory, record encoding, child pointers,
// space accounting and compaction.
//
// Record bytes never move on insertion or deletion: only the slots do, and
// a deleted record leaves a hole until ShrinkPage packs the page. Reading
// checks that every slot and record it follows lies inside the page, so a
// damaged page is reported (BTreeException) instead of read past.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>

#include "VorskBTreePageFences.h"
#include "VorskBTreeUnaligned.h"

#include <VorskBTree/VorskBTreeSearch.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace VorskBTree {

namespace {

using Unaligned::Load32;
using Unaligned::Load64;
using Unaligned::Store32;
using Unaligned::Store64;

void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count)
{
    if (count != 0)
        std::memmove(to, from, count);
}

const std::uint8_t* Bytes(const PageHeader* page)
{
    return reinterpret_cast<const std::uint8_t*>(page);
}

std::uint8_t* Bytes(PageHeader* page)
{
    return reinterpret_cast<std::uint8_t*>(page);
}

} // namespace

// ---- Reading -------------------------------------------------------------------

void BTree::GetKeyInfo(const PageHeader* page, std::uint32_t slot, std::uint32_t& offset, std::uint32_t& size) const
{
    if (slot == 0 || slot > page->RecordCount) {
        offset = page->DataEnd;
        size = 0;
        return;
    }
    // The slot's entry in the directory: a u32 at PageSize - 4i on a leaf,
    // PageSize - 12i on an internal page.
    const std::uint32_t unit = page->IsLeaf ? m_LeafSlotSize : m_InternalSlotSize;
    if (std::uint64_t(slot) * unit > m_PageSize - PAGE_HEADER_SIZE)
        ThrowInvalidFile();
    std::uint32_t at = Load32(Bytes(page) + m_PageSize - unit * slot);
    if (m_FixedKeySize) {
        size = m_FixedKeyLength;
    } else {
        if (at < PAGE_HEADER_SIZE || at > m_PageSize - 4)
            ThrowInvalidFile();
        size = Load32(Bytes(page) + at);
        at += 4;
    }
    if (at < PAGE_HEADER_SIZE || at > m_PageSize || size > m_PageSize - at)
        ThrowInvalidFile();
    offset = at;
}

void BTree::GetValueInfo(const PageHeader* page, std::uint32_t slot, std::uint32_t& offset,
                         std::uint32_t& size) const
{
    if (!page->IsLeaf || !m_HasValue || slot == 0 || slot > page->RecordCount) {
        offset = page->DataEnd;
        size = 0;
        return;
    }
    std::uint32_t keyOffset;
    std::uint32_t keySize;
    GetKeyInfo(page, slot, keyOffset, keySize);
    ValueAfterKey(page, keyOffset + keySize, offset, size);
}

void BTree::ValueAfterKey(const PageHeader* page, std::uint32_t keyEnd, std::uint32_t& offset,
                          std::uint32_t& size) const
{
    std::uint32_t at = keyEnd;
    if (m_FixedValueSize) {
        size = m_FixedValueLength;
    } else {
        if (at > m_PageSize - 4)
            ThrowInvalidFile();
        size = Load32(Bytes(page) + at);
        at += 4;
    }
    if (size > m_PageSize - at)
        ThrowInvalidFile();
    offset = at;
}

Record BTree::GetRecord(const PageHeader* page, std::uint32_t slot) const
{
    Record record;
    std::uint32_t offset;
    GetKeyInfo(page, slot, offset, record.KeySize);
    record.Key = Bytes(page) + offset;
    if (page->IsLeaf && m_HasValue) {
        // The value follows the key; past the last slot, an empty value at
        // DataEnd.
        if (slot == 0 || slot > page->RecordCount) {
            offset = page->DataEnd;
            record.ValueSize = 0;
        } else {
            ValueAfterKey(page, offset + record.KeySize, offset, record.ValueSize);
        }
        record.Value = Bytes(page) + offset;
    }
    return record;
}

Record BTree::GetKey(const PageHeader* page, std::uint32_t slot) const
{
    Record record;
    std::uint32_t offset;
    GetKeyInfo(page, slot, offset, record.KeySize);
    record.Key = Bytes(page) + offset;
    return record;
}

std::uint32_t BTree::EncodedSize(const PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t unit = page->IsLeaf ? m_LeafSlotSize : m_InternalSlotSize;
    std::uint32_t offset;
    std::uint32_t size;
    GetKeyInfo(page, slot, offset, size);
    const std::uint32_t start = Load32(Bytes(page) + m_PageSize - unit * slot);
    std::uint32_t end = offset + size;
    if (page->IsLeaf && m_HasValue) {
        GetValueInfo(page, slot, offset, size);
        end = offset + size;
    }
    return end - start;
}

std::uint32_t BTree::GetRequiredRecordSpace(const PageHeader* page, const Record& record) const
{
    std::uint32_t need = record.KeySize + 4 + (m_FixedKeySize ? 0 : 4);
    if (!page->IsLeaf)
        return need + 8;
    if (m_HasValue)
        need += record.ValueSize + (m_FixedValueSize ? 0 : 4);
    return need;
}

std::uint32_t BTree::GetPageFreeSpace(const PageHeader* page) const
{
    return m_PageSize - page->DirectorySize - page->DataSize - PAGE_HEADER_SIZE;
}

std::uint64_t BTree::GetChild(const PageHeader* page, std::uint32_t index) const
{
    if (std::uint64_t(index) * m_InternalSlotSize > m_PageSize - PAGE_HEADER_SIZE - 8)
        ThrowInvalidFile();
    return Load64(Bytes(page) + m_PageSize - m_InternalSlotSize * index - 8);
}

void BTree::SetChild(PageHeader* page, std::uint32_t index, std::uint64_t child) const
{
    Store64(Bytes(page) + m_PageSize - m_InternalSlotSize * index - 8, child);
    page->DirectorySize = std::max(page->DirectorySize, m_InternalSlotSize * index + 8);
}

std::uint32_t BTree::GetChildrenNumber(const PageHeader* page, std::uint64_t child) const
{
    for (std::uint32_t i = 0; i <= page->RecordCount; ++i) {
        if (GetChild(page, i) == child)
            return i;
    }
    return 0;
}

// ---- Search inside a page -------------------------------------------------------

std::uint32_t BTree::PrefetchOffset(const PageHeader* page, std::uint32_t slot) const
{
    // A hint only: nothing is checked beyond the directory entry, and a
    // prefetch never faults.
    const std::uint32_t unit = page->IsLeaf ? m_LeafSlotSize : m_InternalSlotSize;
    if (slot == 0 || std::uint64_t(slot) * unit > m_PageSize - PAGE_HEADER_SIZE)
        return m_PageSize;
    return Load32(Bytes(page) + m_PageSize - unit * slot);
}

void BTree::PrefetchKey(const PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t at = PrefetchOffset(page, slot);
    if (at < m_PageSize)
        __builtin_prefetch(Bytes(page) + at);
}

void BTree::PrefetchRecord(const PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t at = PrefetchOffset(page, slot);
    // The lines a short record spans; longer ones are read in order anyway.
    constexpr std::uint32_t LINE = 64;
    for (std::uint32_t line = 0; line < 2 * LINE && at + line < m_PageSize; line += LINE)
        __builtin_prefetch(Bytes(page) + at + line);
}

std::uint32_t BTree::FindLargestRecord(const PageHeader* page, const Record& key) const
{
    return FindLargestRecord(page, key, 0, page->RecordCount);
}

std::uint32_t BTree::SearchPage(std::uint64_t number, const PageHeader* page, const Record& key) const
{
    // Small pages and the changing ones (copies, new pages) are searched
    // directly.
    if (page->RecordCount < 2 * BTreePageFences::FENCE_STRIDE ||
        (!m_PendingPages.empty() && m_PendingPages.contains(number)))
        return FindLargestRecord(page, key);
    return SearchPage(number, page, m_Fences->Find(GetPageOffset(number)), key);
}

std::uint32_t BTree::SearchPage(std::uint64_t number, const PageHeader* page, const BTreeFenceBlock* fences,
                                const Record& key) const
{
    const std::uint32_t count = page->RecordCount;
    if (count < 2 * BTreePageFences::FENCE_STRIDE)
        return FindLargestRecord(page, key);
    if (fences == nullptr) {
        // Copies and new pages change: they have no fences.
        if (!m_PendingPages.empty() && m_PendingPages.contains(number))
            return FindLargestRecord(page, key);
        fences = m_Fences->Admit(GetPageOffset(number), page->IsLeaf != 0,
                                 [&](std::vector<Record>& keys, std::vector<std::uint32_t>& starts) {
                                     for (std::uint32_t slot = BTreePageFences::FENCE_STRIDE; slot <= count;
                                          slot += BTreePageFences::FENCE_STRIDE)
                                         keys.push_back(GetKey(page, slot));
                                     for (std::uint32_t slot = 1; slot <= count;
                                          slot += BTreePageFences::FENCE_STRIDE)
                                         starts.push_back(PrefetchOffset(page, slot));
                                 });
        if (fences == nullptr)
            return FindLargestRecord(page, key);
    }
    // The fences before the key form a prefix: with f of them, records up
    // to slot f * STRIDE order before the key and the record of the next
    // fence does not.
    const std::uint32_t fence = SearchFences(fences->Keys(), fences->Bytes(), fences->Count, key);
    const std::uint32_t first = fence * BTreePageFences::FENCE_STRIDE;
    const std::uint32_t last = std::min(count, first + BTreePageFences::FENCE_STRIDE - 1);
    // Records that a copy packed in key order (CopyUsedBytes) lie side by
    // side from the stretch's first one on: their lines are asked for now,
    // together with the stretch's directory entries, not after them. (A
    // hint only: in a page not packed so, it fetches lines for nothing.)
    const std::uint32_t start = fences->StretchStart(fence);
    if (start >= PAGE_HEADER_SIZE && start < m_PageSize) {
        constexpr std::uint32_t LINE = 64;
        constexpr std::uint32_t MOST_LINES = 40;
        const std::uint64_t span = std::uint64_t(page->DataSize) * BTreePageFences::FENCE_STRIDE / count;
        const auto lines = static_cast<std::uint32_t>(std::min<std::uint64_t>(span / LINE + 1, MOST_LINES));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(page);
        for (std::uint32_t line = 0; line < lines && start + line * LINE < m_PageSize; ++line)
            __builtin_prefetch(bytes + start + line * LINE);
    }
    // The stretch's slots share a line or two: every key of it is fetched
    // at once, and the search then compares keys that are on their way.
    for (std::uint32_t slot = first + 1; slot <= last; ++slot)
        PrefetchKey(page, slot);
    return FindLargestRecord(page, key, first, last);
}

std::uint32_t BTree::FindLargestRecord(const PageHeader* page, const Record& key, std::uint32_t low,
                                       std::uint32_t high) const
{
    // The records before the key form a prefix of the sorted page. The key
    // order looks at keys only.
    const std::uint32_t unit = page->IsLeaf ? m_LeafSlotSize : m_InternalSlotSize;
    if (high > page->RecordCount || std::uint64_t(high) * unit > m_PageSize - PAGE_HEADER_SIZE)
        ThrowInvalidFile();
    return SearchRecords(page, key, low, high);
}

std::uint32_t BTree::SearchRecords(const PageHeader* page, const Record& key, std::uint32_t low,
                                   std::uint32_t high) const
{
    return SearchRecordsWith(page, key, low, high, [this](const Record& a, const Record& b) { return Compare(a, b); });
}

std::uint32_t BTree::SearchFences(const FenceKey* keys, const std::uint8_t* block, std::uint32_t count,
                                  const Record& key) const
{
    return SearchSortedKeys(keys, block, count, key,
                            [this](const Record& a, const Record& b) { return Compare(a, b); });
}

// ---- Leaves --------------------------------------------------------------------

void BTree::InsertRecord(const Record& record, PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t need = GetRequiredRecordSpace(page, record);
    if (page->DataEnd + need > m_PageSize - page->DirectorySize)
        ShrinkPage(page);

    std::uint8_t* bytes = Bytes(page);
    const std::uint32_t start = page->DataEnd;
    std::uint32_t at = start;
    if (!m_FixedKeySize) {
        Store32(bytes + at, record.KeySize);
        at += 4;
    }
    CopyBytes(bytes + at, record.Key, record.KeySize);
    at += record.KeySize;
    if (m_HasValue) {
        if (!m_FixedValueSize) {
            Store32(bytes + at, record.ValueSize);
            at += 4;
        }
        CopyBytes(bytes + at, record.Value, record.ValueSize);
        at += record.ValueSize;
    }

    // Slots `slot` to n move one entry toward the page start.
    const std::uint32_t n = page->RecordCount;
    if (slot <= n)
        CopyBytes(bytes + m_PageSize - 4 * n - 4, bytes + m_PageSize - 4 * n, 4 * (n - slot + 1));
    Store32(bytes + m_PageSize - 4 * slot, start);

    page->DataSize += at - start;
    page->DataEnd = at;
    page->DirectorySize += m_LeafSlotSize;
    page->RecordCount = n + 1;
}

void BTree::InsertRecord(const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page,
                         std::uint32_t slot) const
{
    InsertRecord(GetRecord(source, sourceSlot), page, slot);
}

void BTree::DeleteRecord(PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t length = EncodedSize(page, slot);
    std::uint8_t* bytes = Bytes(page);
    // Slots after `slot` move one entry toward the page end, over it.
    const std::uint32_t n = page->RecordCount;
    if (slot < n)
        CopyBytes(bytes + m_PageSize - 4 * n + 4, bytes + m_PageSize - 4 * n, 4 * (n - slot));
    page->RecordCount = n - 1;
    page->DataSize -= length;
    page->DirectorySize -= m_LeafSlotSize;
}

void BTree::MoveRecords(PageHeader* source, std::uint32_t first, std::uint32_t last, PageHeader* page,
                        std::uint32_t at) const
{
    for (std::uint32_t slot = first; slot <= last; ++slot)
        InsertRecord(source, slot, page, at + (slot - first));
    for (std::uint32_t slot = last; slot >= first && slot != 0; --slot)
        DeleteRecord(source, slot);
}

// ---- Internal pages ------------------------------------------------------------

void BTree::InsertKey(const Record& record, PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t need = GetRequiredRecordSpace(page, record);
    if (page->DataEnd + need > m_PageSize - page->DirectorySize)
        ShrinkPage(page);

    std::uint8_t* bytes = Bytes(page);
    const std::uint32_t start = page->DataEnd;
    std::uint32_t at = start;
    if (!m_FixedKeySize) {
        Store32(bytes + at, record.KeySize);
        at += 4;
    }
    CopyBytes(bytes + at, record.Key, record.KeySize);
    at += record.KeySize;

    // Units `slot` to n (child i below key offset i) move one unit toward
    // the page start; unit `slot` keeps its child, which now stands twice.
    const std::uint32_t n = page->RecordCount;
    const std::uint32_t unit = m_InternalSlotSize;
    if (slot <= n)
        CopyBytes(bytes + m_PageSize - unit * n - 8 - unit, bytes + m_PageSize - unit * n - 8, unit * (n - slot + 1));
    Store32(bytes + m_PageSize - unit * slot, start);

    page->DataSize += at - start;
    page->DataEnd = at;
    page->DirectorySize += unit;
    page->RecordCount = n + 1;
}

void BTree::InsertKey(const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page,
                      std::uint32_t slot) const
{
    Record key = GetRecord(source, sourceSlot);
    key.Value = nullptr;
    key.ValueSize = 0;
    InsertKey(key, page, slot);
}

void BTree::DeleteKey(PageHeader* page, std::uint32_t slot) const
{
    const std::uint32_t length = EncodedSize(page, slot);
    std::uint8_t* bytes = Bytes(page);
    // Units after `slot` move one unit toward the page end, over child
    // `slot` and key offset `slot`.
    const std::uint32_t n = page->RecordCount;
    const std::uint32_t unit = m_InternalSlotSize;
    if (slot < n)
        CopyBytes(bytes + m_PageSize - unit * n + 4, bytes + m_PageSize - unit * n - 8, unit * (n - slot));
    page->RecordCount = n - 1;
    page->DataSize -= length;
    page->DirectorySize -= unit;
}

void BTree::ReplaceKey(const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page,
                       std::uint32_t slot) const
{
    Record key = GetRecord(source, sourceSlot);
    key.Value = nullptr;
    key.ValueSize = 0;
    std::uint32_t oldOffset;
    std::uint32_t oldSize;
    GetKeyInfo(page, slot, oldOffset, oldSize);
    if (key.KeySize > oldSize) {
        const std::uint64_t child = GetChild(page, slot);
        DeleteKey(page, slot);
        InsertKey(key, page, slot);
        SetChild(page, slot, child);
        page->DirectorySize = std::max(page->DirectorySize, m_InternalSlotSize * slot + 8);
        return;
    }
    // In place; the old key's unused tail becomes a hole.
    std::uint8_t* bytes = Bytes(page);
    if (!m_FixedKeySize)
        Store32(bytes + oldOffset - 4, key.KeySize);
    CopyBytes(bytes + oldOffset, key.Key, key.KeySize);
    page->DataSize -= oldSize - key.KeySize;
}

void BTree::MoveKeys(PageHeader* source, std::uint32_t first, std::uint32_t last, PageHeader* page,
                     std::uint32_t at) const
{
    for (std::uint32_t slot = first; slot <= last; ++slot) {
        InsertKey(source, slot, page, at + (slot - first));
        SetChild(page, at + (slot - first), GetChild(source, slot));
    }
    for (std::uint32_t slot = last; slot >= first && slot != 0; --slot)
        DeleteKey(source, slot);
}

// ---- Compaction ----------------------------------------------------------------

void BTree::ShrinkPage(PageHeader* page) const
{
    struct Live {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t entry; // the slot's directory entry
    };
    const std::uint32_t unit = page->IsLeaf ? m_LeafSlotSize : m_InternalSlotSize;
    std::uint8_t* bytes = Bytes(page);
    std::vector<Live> records;
    records.reserve(page->RecordCount);
    for (std::uint32_t slot = 1; slot <= page->RecordCount; ++slot) {
        const std::uint32_t entry = m_PageSize - unit * slot;
        records.push_back({Load32(bytes + entry), EncodedSize(page, slot), entry});
    }
    std::sort(records.begin(), records.end(), [](const Live& a, const Live& b) { return a.offset < b.offset; });

    std::uint32_t write = PAGE_HEADER_SIZE;
    for (const Live& record : records) {
        if (record.offset != write)
            CopyBytes(bytes + write, bytes + record.offset, record.length);
        Store32(bytes + record.entry, write);
        write += record.length;
    }
    page->DataEnd = write;
}

} // namespace VorskBTree
