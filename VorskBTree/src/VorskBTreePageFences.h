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
//   - a leaf gets them when its set has a free slot and the leaves' budget
//     (below) is not spent, or when it is the set's last page searched
//     without fences (searched twice in a row there), in place of the
//     set's least recently used leaf. A leaf
//     passed once never evicts anything, so a table much smaller than the
//     tree keeps the leaves it has instead of rebuilding at every search.
//
// Memory: the leaves' fence blocks take at most the tree's cache size in
// bytes together, or one block more (a leaf gets fences only while they
// take less); the internal pages' blocks come on top (one page in a
// hundred or fewer is internal), and the table has 64 slots of 16 bytes
// per 64 KiB of the cache size. The fences of one page take 12 bytes plus
// 12 per FENCE_STRIDE records plus the bytes of those keys: about 1/16 of
// the page's key bytes and slots, some 600 bytes for a leaf of 16-byte keys
// and 100-byte values.

#include <VorskBTree/VorskBTreeExport.h>
#include <VorskBTree/VorskBTree.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace VorskBTree {

// The fence keys of a page, in one block that starts with this header:
// Count FenceKeys follow it, then Count + 1 stretch starts (u32), then the
// key bytes the FenceKeys point to (offsets from the block's start). Key j
// (0-based) is the key of slot (j + 1) * BTreePageFences::FENCE_STRIDE;
// stretch start j the offset in the page of the record of slot j *
// FENCE_STRIDE + 1, the first of the stretch that follows fence j - 1 (0
// past the last record).
struct VORSKBTREE_EXPORT BTreeFenceBlock {
    std::uint32_t Count;
    std::uint32_t Size; // bytes of the block, this header included

    const FenceKey* Keys() const { return reinterpret_cast<const FenceKey*>(this + 1); }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
    std::uint32_t StretchStart(std::uint32_t j) const
    {
        std::uint32_t at;
        std::memcpy(&at, Bytes() + sizeof(BTreeFenceBlock) + Count * sizeof(FenceKey) + j * sizeof at, sizeof at);
        return at;
    }

    // A new block of the keys, which point into memory the call may
    // release afterwards, and the stretch starts (one more than keys).
    static std::unique_ptr<std::uint8_t[]> Make(const std::vector<Record>& keys,
                                                const std::vector<std::uint32_t>& starts)
    {
        const std::size_t head = sizeof(BTreeFenceBlock) + keys.size() * sizeof(FenceKey) +
                                 (keys.size() + 1) * sizeof(std::uint32_t);
        std::size_t bytes = head;
        for (const Record& key : keys)
            bytes += key.KeySize;
        auto block = std::make_unique<std::uint8_t[]>(bytes);
        auto* header = new (block.get()) BTreeFenceBlock{static_cast<std::uint32_t>(keys.size()),
                                                          static_cast<std::uint32_t>(bytes)};
        auto* entries = reinterpret_cast<FenceKey*>(header + 1);
        std::uint8_t* stretches = block.get() + sizeof(BTreeFenceBlock) + keys.size() * sizeof(FenceKey);
        for (std::size_t j = 0; j <= keys.size(); ++j) {
            const std::uint32_t at = j < starts.size() ? starts[j] : 0;
            std::memcpy(stretches + j * sizeof at, &at, sizeof at);
        }
        auto at = static_cast<std::uint32_t>(head);
        for (std::size_t j = 0; j < keys.size(); ++j) {
            std::memcpy(block.get() + at, keys[j].Key, keys[j].KeySize);
            entries[j] = FenceKey{at, keys[j].KeySize};
            at += keys[j].KeySize;
        }
        return block;
    }
};

class VORSKBTREE_EXPORT BTreePageFences {
public:
    static constexpr std::uint32_t FENCE_STRIDE = 16;
    static constexpr std::size_t WAYS = 4;
    // Slots of the table per 64 KiB of the tree's cache size.
    static constexpr std::size_t PAGES_PER_VIEW = 64;

    // A table of at least `pages` slots (a power of two, at least one set)
    // whose leaves' fence blocks take `budget` bytes together, or one
    // block more.
    BTreePageFences(std::size_t pages, std::size_t budget)
        : m_Sets(std::bit_ceil(std::max<std::size_t>(pages / WAYS, 1))), m_Budget(budget)
    {
    }

    // The bytes the leaves' fence blocks take.
    std::size_t LeafBytes() const { return m_LeafBytes; }

    // The fences kept for the page at `location`, null when there are
    // none; a page found becomes its set's most recently used. Every line
    // of its block is asked for at once: a binary search then finds its
    // probes on their way instead of waiting for each in turn.
    const BTreeFenceBlock* Find(std::uint64_t location)
    {
        const std::uint32_t granule = GranuleOf(location);
        Set& set = SetOf(granule);
        for (std::size_t way = 0; way < WAYS; ++way) {
            if (set.granules[way] == granule && granule != FREE) {
                const std::uint8_t* block = set.blocks[way].get();
                constexpr std::size_t LINE = 64;
                for (std::size_t line = 0; line < set.lines[way]; ++line)
                    __builtin_prefetch(block + line * LINE);
                if (way != 0)
                    set.MoveToFront(way);
                return reinterpret_cast<const BTreeFenceBlock*>(block);
            }
        }
        return nullptr;
    }

    // After Find found nothing for the page at `location`: its fences when
    // it earns a slot (see the top of this file), else null. `build` fills
    // the key list and the stretch starts of the page.
    template <class Build>
    const BTreeFenceBlock* Admit(std::uint64_t location, bool leaf, Build build)
    {
        const std::uint32_t granule = GranuleOf(location);
        if (granule == FREE)
            return nullptr;
        Set& set = SetOf(granule);
        std::size_t victim = WAYS;
        // A free slot, for a leaf only while the leaves' budget lasts.
        if (!leaf || m_LeafBytes < m_Budget) {
            for (std::size_t way = WAYS; way-- > 0;) {
                if (set.granules[way] == FREE) {
                    victim = way;
                    break;
                }
            }
        }
        if (victim == WAYS) {
            if (leaf && set.candidate != granule) {
                set.candidate = granule;
                return nullptr;
            }
            // The least recently used leaf, else (for an internal page)
            // the least recently used page.
            for (std::size_t way = WAYS; way-- > 0;) {
                if (set.granules[way] != FREE && set.leaves[way] != 0) {
                    victim = way;
                    break;
                }
            }
            if (victim == WAYS) {
                if (leaf)
                    return nullptr;
                victim = WAYS - 1;
            }
            if (leaf && m_LeafBytes - BlockSize(set.blocks[victim]) >= m_Budget)
                return nullptr;
        }
        m_Keys.clear();
        m_Starts.clear();
        build(m_Keys, m_Starts);
        std::unique_ptr<std::uint8_t[]> block = BTreeFenceBlock::Make(m_Keys, m_Starts);
        const std::uint32_t size = reinterpret_cast<const BTreeFenceBlock*>(block.get())->Size;
        Drop(set, victim);
        if (leaf)
            m_LeafBytes += size;
        set.granules[victim] = granule;
        set.lines[victim] = static_cast<std::uint16_t>(std::min<std::uint32_t>((size + 63) / 64, 0xFFFF));
        set.leaves[victim] = leaf ? 1 : 0;
        set.blocks[victim] = std::move(block);
        if (set.candidate == granule)
            set.candidate = FREE;
        set.MoveToFront(victim);
        return reinterpret_cast<const BTreeFenceBlock*>(set.blocks[0].get());
    }

    // A page is written at `location`: its fences go.
    void Forget(std::uint64_t location)
    {
        const std::uint32_t granule = GranuleOf(location);
        if (granule == FREE)
            return;
        Set& set = SetOf(granule);
        for (std::size_t way = 0; way < WAYS; ++way) {
            if (set.granules[way] == granule)
                Drop(set, way);
        }
        if (set.candidate == granule)
            set.candidate = FREE;
    }
    void Clear()
    {
        for (Set& set : m_Sets)
            set = Set{};
        m_LeafBytes = 0;
    }

private:
    // Granule numbers name locations; FREE marks a free way (and stands
    // for locations too far out to have fences: 256 TiB).
    static constexpr std::uint32_t FREE = ~std::uint32_t(0);

    // One line: ways in order of use, most recent first.
    struct alignas(64) Set {
        std::array<std::uint32_t, WAYS> granules{FREE, FREE, FREE, FREE};
        std::array<std::uint16_t, WAYS> lines{};       // lines of each block
        std::array<std::uint8_t, WAYS> leaves{};       // 1: the way holds a leaf's fences
        std::uint32_t candidate = FREE;                 // the last leaf searched here without fences
        std::array<std::unique_ptr<std::uint8_t[]>, WAYS> blocks;

        void MoveToFront(std::size_t way)
        {
            std::rotate(granules.begin(), granules.begin() + way, granules.begin() + way + 1);
            std::rotate(lines.begin(), lines.begin() + way, lines.begin() + way + 1);
            std::rotate(leaves.begin(), leaves.begin() + way, leaves.begin() + way + 1);
            std::rotate(blocks.begin(), blocks.begin() + way, blocks.begin() + way + 1);
        }
    };
    static_assert(WAYS == 4, "the set's initialiser lists four ways");
    static_assert(sizeof(Set) == 64, "a set is one line");

    static std::uint32_t GranuleOf(std::uint64_t location)
    {
        const std::uint64_t granule = location / GRANULE_SIZE;
        return granule < FREE ? static_cast<std::uint32_t>(granule) : FREE;
    }
    // Consecutive granules go to consecutive sets.
    Set& SetOf(std::uint32_t granule) { return m_Sets[granule & (m_Sets.size() - 1)]; }
    static std::size_t BlockSize(const std::unique_ptr<std::uint8_t[]>& block)
    {
        return block ? reinterpret_cast<const BTreeFenceBlock*>(block.get())->Size : 0;
    }
    // Empties the way.
    void Drop(Set& set, std::size_t way)
    {
        if (set.granules[way] != FREE && set.leaves[way] != 0)
            m_LeafBytes -= BlockSize(set.blocks[way]);
        set.granules[way] = FREE;
        set.leaves[way] = 0;
        set.blocks[way].reset();
    }

    std::vector<Set> m_Sets;
    // The bytes that leaves' fence blocks may take, and take.
    const std::size_t m_Budget;
    std::size_t m_LeafBytes = 0;
    // The keys and stretch starts that a build lists, kept for the next
    // build.
    std::vector<Record> m_Keys;
    std::vector<std::uint32_t> m_Starts;
};

} // namespace VorskBTree
