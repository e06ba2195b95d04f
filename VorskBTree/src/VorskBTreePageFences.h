#pragma once
// Fence keys of committed pages: every FENCE_STRIDE-th key of a page copied
// side by side, so that a search of the page first narrows to one stretch
// of FENCE_STRIDE records by reading a few contiguous lines, instead of
// following slot after slot to keys scattered over the 64 KiB page.
//
// A committed page never changes at its location (changes go to copies),
// so the fences of a location hold until a page is written there again:
// the tree drops them then, and whenever it reloads its state.
//
// The fences live in a direct-mapped table of a fixed number of slots,
// indexed by the location's granule: finding them costs one read of a
// slot, and the table never holds more pages than it has slots. A page
// gets fences on its second search in a row through its slot (a walk may
// pass a page only once), and they stay until another page of the same
// slot is searched twice in a row, or the location is written.

#include <VorskBTree/VorskBTree.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace VorskBTree {

class BTreePageFences {
public:
    static constexpr std::uint32_t FENCE_STRIDE = 16;
    // About a kilobyte of fences per page: the table has this many slots
    // per 64 KiB of the tree's cache size.
    static constexpr std::size_t PAGES_PER_VIEW = 8;

    // The fence keys of a page, in one block: `count` records pointing
    // into the key bytes that follow them. Key j (0-based) is the key of
    // slot (j + 1) * FENCE_STRIDE.
    class Fences {
    public:
        // `keys` point into memory the call may release afterwards.
        explicit Fences(const std::vector<Record>& keys)
        {
            std::size_t bytes = keys.size() * sizeof(Record);
            for (const Record& key : keys)
                bytes += key.KeySize;
            m_Size = bytes;
            m_Block = std::make_unique<std::uint8_t[]>(bytes);
            auto* records = reinterpret_cast<Record*>(m_Block.get());
            std::uint8_t* at = m_Block.get() + keys.size() * sizeof(Record);
            for (std::size_t j = 0; j < keys.size(); ++j) {
                std::memcpy(at, keys[j].Key, keys[j].KeySize);
                records[j] = Record{at, keys[j].KeySize, nullptr, 0};
                at += keys[j].KeySize;
            }
            m_Count = static_cast<std::uint32_t>(keys.size());
        }
        const Record* Keys() const { return reinterpret_cast<const Record*>(m_Block.get()); }
        std::uint32_t Count() const { return m_Count; }
        // Asks the processor for every line of the block at once: a binary
        // search then finds its probes on their way instead of waiting for
        // each in turn.
        void Prefetch() const
        {
            constexpr std::size_t LINE = 64;
            for (std::size_t at = 0; at < m_Size; at += LINE)
                __builtin_prefetch(m_Block.get() + at);
        }

    private:
        std::unique_ptr<std::uint8_t[]> m_Block;
        std::size_t m_Size = 0;
        std::uint32_t m_Count = 0;
    };

    // A table of at least `pages` slots (a power of two).
    explicit BTreePageFences(std::size_t pages) : m_Slots(std::bit_ceil(std::max<std::size_t>(pages, 1))) {}

    // The fences of the page at `location` when they are worth having (see
    // the top of this file); null: search the page directly. `build` fills
    // the key list of the page.
    template <class Build>
    const Fences* Find(std::uint64_t location, Build build)
    {
        Slot& slot = SlotOf(location);
        if (slot.fences && slot.location == location)
            return slot.fences.get();
        if (slot.candidate != location) {
            slot.candidate = location;
            return nullptr;
        }
        m_Keys.clear();
        build(m_Keys);
        slot.fences = std::make_unique<Fences>(m_Keys);
        slot.location = location;
        slot.candidate = NONE;
        return slot.fences.get();
    }

    // A page is written at `location`: its fences go.
    void Forget(std::uint64_t location)
    {
        Slot& slot = SlotOf(location);
        if (slot.location == location) {
            slot.fences.reset();
            slot.location = NONE;
        }
        if (slot.candidate == location)
            slot.candidate = NONE;
    }
    void Clear()
    {
        for (Slot& slot : m_Slots)
            slot = Slot{};
    }

private:
    struct Slot {
        std::uint64_t location = NONE;  // whose fences these are
        std::uint64_t candidate = NONE; // searched last without fences
        std::unique_ptr<Fences> fences;
    };
    Slot& SlotOf(std::uint64_t location) { return m_Slots[(location / GRANULE_SIZE) & (m_Slots.size() - 1)]; }

    std::vector<Slot> m_Slots;
    // The keys that a build lists, kept for the next build.
    std::vector<Record> m_Keys;
};

} // namespace VorskBTree
