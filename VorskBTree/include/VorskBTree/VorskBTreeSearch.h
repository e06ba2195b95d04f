#pragma once
// The binary searches of the tree, as templates over the key order, so that
// a typed tree searches with its own comparison inlined: one virtual call
// per searched page (BTree::SearchRecords, BTree::SearchFences) instead of
// one per key compared. BTree's own versions use the virtual Compare.

#include <VorskBTree/VorskBTree.h>

#include <cstdint>
#include <cstring>

namespace VorskBTree {

template <class Less>
std::uint32_t BTree::SearchRecordsWith(const PageHeader* page, const Record& key, std::uint32_t low,
                                       std::uint32_t high, const Less& less) const
{
    // The caller has checked that slots up to `high` lie in the directory.
    // Every probe reads a directory entry near the page's end and then the
    // key it points to: the entries of both possible next probes are
    // fetched while this one compares.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(page);
    const std::uint32_t unit = page->IsLeaf ? m_LeafSlotSize : m_InternalSlotSize;
    const std::uint8_t* directory = bytes + m_PageSize;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        __builtin_prefetch(directory - unit * (low + (middle - low) / 2 + 1));
        __builtin_prefetch(directory - unit * (middle + 1 + (high - middle - 1) / 2 + 1));
        if (less(SlotKey(bytes, unit, middle + 1), key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

template <class Less>
std::uint32_t BTree::SearchSortedKeys(const FenceKey* keys, const std::uint8_t* block, std::uint32_t count,
                                      const Record& key, const Less& less)
{
    std::uint32_t low = 0;
    std::uint32_t high = count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (less(Record{block + keys[middle].Offset, keys[middle].Size, nullptr, 0}, key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

inline Record BTree::SlotKey(const std::uint8_t* bytes, std::uint32_t unit, std::uint32_t slot) const
{
    std::uint32_t at;
    std::memcpy(&at, bytes + m_PageSize - unit * slot, sizeof at);
    std::uint32_t size = m_FixedKeyLength;
    if (!m_FixedKeySize) {
        if (at < PAGE_HEADER_SIZE || at > m_PageSize - 4)
            ThrowInvalidFile();
        std::memcpy(&size, bytes + at, sizeof size);
        at += 4;
    }
    if (at < PAGE_HEADER_SIZE || at > m_PageSize || size > m_PageSize - at)
        ThrowInvalidFile();
    return Record{bytes + at, size, nullptr, 0};
}

} // namespace VorskBTree
