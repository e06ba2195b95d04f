/*
 * Counts paths by linear probing: the hash picks a starting slot and the search walks on, wrapping
 * round, to the path's own slot or a free one.
 */
#include "VorskRecordPathCounts.h"

#include <functional>

namespace VorskXML::Detail {

std::uint32_t RecordPathCounts::Add(std::u16string_view path)
{
    // Half the slots stay free, which is what ends the loop below. With 32 paths in 64 slots, 2 *
    // 33 exceeds 64 and the table doubles, even if `path` is already known.
    if (2 * (m_Used + 1) > m_Slots.size())
        Grow();
    const std::uint64_t hash = std::hash<std::u16string_view>()(path);
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = m_Slots[at];
        if (slot.count == 0) {
            slot.hash = hash;
            slot.offset = m_Paths.size();
            slot.length = path.size();
            slot.count = 1;
            m_Paths.append(path);
            ++m_Used;
            return 1;
        }
        if (slot.hash == hash && std::u16string_view(m_Paths).substr(slot.offset, slot.length) == path)
            return ++slot.count;
    }
}

void RecordPathCounts::Grow()
{
    std::vector<Slot> slots(m_Slots.empty() ? 64 : 2 * m_Slots.size());
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : m_Slots) {
        if (slot.count == 0)
            continue;
        // The old entries are distinct, so finding a free slot is enough.
        std::size_t at = slot.hash & mask;
        while (slots[at].count != 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_Slots.swap(slots);
}

} // namespace VorskXML::Detail
