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
// The fences live in a set-associative table: a location's granule picks
// a set of WAYS slots, whose locations share one line, so finding a page's
// fences costs one line read. The table never holds more pages than it
// has slots. Which pages keep fences when their set is full:
//   - an internal page always gets them (there are few, and every descent
//     passes one per level), in place of the set's least recently used
//     leaf, or of its least recently used page when the set holds no leaf;
//   - a leaf gets them when its set has a free slot, or when it is the
//     set's last page searched without fences (searched twice in a row
//     there), in place of the set's least recently used leaf. A leaf
//     passed once never evicts anything, so a table much smaller than the
//     tree keeps the leaves it has instead of rebuilding at every search.
//
// Memory: the table has 16 slots per 64 KiB of the tree's cache size. The
// fences of one page are 8 bytes per FENCE_STRIDE records plus the bytes of
// those keys: about 1/16 of the page's key bytes, some 600 bytes for a leaf
// of 16-byte keys and 100-byte values.

#include <VorskBTree/VorskBTree.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace VorskBTree {

// The fence keys of a page, in one block: `count` FenceKeys, then the
// key bytes they point to (offsets from the block's start). Key j
// (0-based) is the key of slot (j + 1) * BTreePageFences::FENCE_STRIDE.
class BTreeFenceBlock {
public:
    // `keys` point into memory the call may release afterwards.
    explicit BTreeFenceBlock(const std::vector<Record>& keys)
    {
        std::size_t bytes = keys.size() * sizeof(FenceKey);
        for (const Record& key : keys)
            bytes += key.KeySize;
        m_Size = bytes;
        m_Block = std::make_unique<std::uint8_t[]>(bytes);
        auto* entries = reinterpret_cast<FenceKey*>(m_Block.get());
        auto at = static_cast<std::uint32_t>(keys.size() * sizeof(FenceKey));
        for (std::size_t j = 0; j < keys.size(); ++j) {
            std::memcpy(m_Block.get() + at, keys[j].Key, keys[j].KeySize);
            entries[j] = FenceKey{at, keys[j].KeySize};
            at += keys[j].KeySize;
        }
        m_Count = static_cast<std::uint32_t>(keys.size());
    }
    const FenceKey* Keys() const { return reinterpret_cast<const FenceKey*>(m_Block.get()); }
    const std::uint8_t* Bytes() const { return m_Block.get(); }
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

class BTreePageFences {
public:
    static constexpr std::uint32_t FENCE_STRIDE = 16;
    static constexpr std::size_t WAYS = 4;
    // Slots of the table per 64 KiB of the tree's cache size.
    static constexpr std::size_t PAGES_PER_VIEW = 16;

    // A table of at least `pages` slots (a power of two, at least one set).
    explicit BTreePageFences(std::size_t pages)
        : m_Sets(std::bit_ceil(std::max<std::size_t>(pages / WAYS, 1)))
    {
    }

    // The fences kept for the page at `location`, null when there are
    // none; a page found becomes its set's most recently used.
    const BTreeFenceBlock* Find(std::uint64_t location)
    {
        Set& set = SetOf(location);
        for (std::size_t way = 0; way < WAYS; ++way) {
            if (set.locations[way] == location) {
                if (way != 0)
                    set.MoveToFront(way);
                return set.fences[0].get();
            }
        }
        return nullptr;
    }

    // After Find found nothing for the page at `location`: its fences when
    // it earns a slot (see the top of this file), else null. `build` fills
    // the key list of the page.
    template <class Build>
    const BTreeFenceBlock* Admit(std::uint64_t location, bool leaf, Build build)
    {
        Set& set = SetOf(location);
        std::size_t victim = WAYS;
        for (std::size_t way = WAYS; way-- > 0;) {
            if (set.locations[way] == NONE) {
                victim = way;
                break;
            }
        }
        if (victim == WAYS) {
            if (leaf && set.candidate != location) {
                set.candidate = location;
                return nullptr;
            }
            // The least recently used leaf, else (for an internal page)
            // the least recently used page.
            for (std::size_t way = WAYS; way-- > 0;) {
                if (set.leaves[way]) {
                    victim = way;
                    break;
                }
            }
            if (victim == WAYS) {
                if (leaf)
                    return nullptr;
                victim = WAYS - 1;
            }
        }
        m_Keys.clear();
        build(m_Keys);
        auto fences = std::make_unique<BTreeFenceBlock>(m_Keys);
        set.locations[victim] = location;
        set.leaves[victim] = leaf;
        set.fences[victim] = std::move(fences);
        if (set.candidate == location)
            set.candidate = NONE;
        set.MoveToFront(victim);
        return set.fences[0].get();
    }

    // A page is written at `location`: its fences go.
    void Forget(std::uint64_t location)
    {
        Set& set = SetOf(location);
        for (std::size_t way = 0; way < WAYS; ++way) {
            if (set.locations[way] == location) {
                set.locations[way] = NONE;
                set.fences[way].reset();
            }
        }
        if (set.candidate == location)
            set.candidate = NONE;
    }
    void Clear()
    {
        for (Set& set : m_Sets)
            set = Set{};
    }

private:
    // Ways in order of use, most recent first; a free way's location is
    // NONE. The locations come first, in the set's first line.
    struct alignas(64) Set {
        std::array<std::uint64_t, WAYS> locations{NONE, NONE, NONE, NONE};
        std::uint64_t candidate = NONE; // the last leaf searched here without fences
        std::array<bool, WAYS> leaves{};
        std::array<std::unique_ptr<BTreeFenceBlock>, WAYS> fences;

        void MoveToFront(std::size_t way)
        {
            std::rotate(locations.begin(), locations.begin() + way, locations.begin() + way + 1);
            std::rotate(leaves.begin(), leaves.begin() + way, leaves.begin() + way + 1);
            std::rotate(fences.begin(), fences.begin() + way, fences.begin() + way + 1);
        }
    };
    static_assert(WAYS == 4, "the set's initialiser lists four ways");

    Set& SetOf(std::uint64_t location)
    {
        // Pages lie at granules: consecutive ones go to consecutive sets.
        return m_Sets[(location / GRANULE_SIZE) & (m_Sets.size() - 1)];
    }

    std::vector<Set> m_Sets;
    // The keys that a build lists, kept for the next build.
    std::vector<Record> m_Keys;
};

} // namespace VorskBTree
