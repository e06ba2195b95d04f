#pragma once
// The mapped page views of a tree in least-recently-used order: view start
// offset and address, oldest first, with a lookup by offset. The cache
// only keeps the order; mapping and releasing views is the tree's.

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace VorskBTree {

class BTreeViewCache {
public:
    // The address cached for `offset`, made the newest; null when none.
    std::uint8_t* Touch(std::uint64_t offset);
    // Enters a view as the newest; `offset` must not be cached.
    void Insert(std::uint64_t offset, std::uint8_t* address);
    // Forgets `offset`; whether it was cached.
    bool Erase(std::uint64_t offset);
    // The offset of the least recently used view; the cache must not be
    // empty.
    std::uint64_t Oldest() const { return m_Order.front().offset; }
    std::size_t Size() const { return m_Order.size(); }
    bool Contains(std::uint64_t offset) const { return m_Index.contains(offset); }

    // The cached offsets, oldest first.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const Entry& entry : m_Order)
            visit(entry.offset);
    }
    void Clear();

private:
    struct Entry {
        std::uint64_t offset;
        std::uint8_t* address;
    };

    std::list<Entry> m_Order;
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> m_Index;
    // The newest view, answered without a search: scans and descents ask
    // for the same page many times in a row. Null when the cache is empty.
    std::uint64_t m_NewestOffset = 0;
    std::uint8_t* m_NewestAddress = nullptr;
};

} // namespace VorskBTree
