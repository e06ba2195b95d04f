#pragma once
// Fence keys of committed pages: every FENCE_STRIDE-th key of a page copied
// side by side, so that a search of the page first narrows to one stretch
// of FENCE_STRIDE records by reading a few contiguous lines, instead of
// following slot after slot to keys scattered over the 64 KiB page.
//
// A committed page never changes at its location (changes go to copies),
// so the fences of a location hold until a page is written there again:
// the tree drops them then, and whenever it reloads its state.

#include <VorskBTree/VorskBTree.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace VorskBTree {

class BTreePageFences {
public:
    static constexpr std::uint32_t FENCE_STRIDE = 16;

    // The fence keys of a page: key j (0-based) is the key of slot
    // (j + 1) * FENCE_STRIDE.
    struct Fences {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> ends; // end of key j in bytes
        // The keys as records pointing into `bytes`, made by Seal once
        // `bytes` is complete.
        std::vector<Record> keys;
        std::uint32_t Count() const { return static_cast<std::uint32_t>(keys.size()); }
        void Seal()
        {
            keys.resize(ends.size());
            for (std::size_t j = 0; j < ends.size(); ++j) {
                const std::uint32_t start = j == 0 ? 0 : ends[j - 1];
                keys[j] = Record{bytes.data() + start, ends[j] - start, nullptr, 0};
            }
        }
    };

    // The fences of the page at `location` when they are worth having: a
    // page is searched once without them (a walk may pass it only once),
    // and gets them on its second search. Null: search the page directly.
    // `build` fills fences for the page.
    template <class Build>
    const Fences* Find(std::uint64_t location, Build build)
    {
        Entry& entry = m_Entries[location];
        if (!entry.fences) {
            if (entry.searches++ == 0)
                return nullptr;
            entry.fences = std::make_unique<Fences>();
            build(*entry.fences);
        }
        return entry.fences.get();
    }

    // A page is written at `location`: its fences go.
    void Forget(std::uint64_t location) { m_Entries.erase(location); }
    void Clear() { m_Entries.clear(); }
    std::size_t Size() const { return m_Entries.size(); }

private:
    struct Entry {
        std::uint32_t searches = 0;
        std::unique_ptr<Fences> fences;
    };
    std::unordered_map<std::uint64_t, Entry> m_Entries;
};

} // namespace VorskBTree
