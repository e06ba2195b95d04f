#pragma once
// The bags of the documents kept so far, filed by hash, so that whether a
// new document is a near-duplicate of one of them costs in proportion to
// the filed bags that share a hash with its own, not to all of them.
//
// HasSimilar answers what ShingleBag::IsSimilar would answer of the new bag
// and some filed bag: it counts, for each filed bag, the hashes it shares
// with the new one (bags hold distinct hashes), and stops as soon as one
// reaches the least count with which IsSimilar's rule holds for the two
// sizes (ShingleBag::IsSimilarByCount; the rule's share falls as the count
// grows). At a percentage above 0 a bag that shares no hash is similar to
// nothing, so only the bags met through the new bag's hashes are looked
// at; at 0 every pair of non-empty bags is similar. A new bag without
// hashes is similar to none here: the filters never drop a document
// without shingles.
//
// Only the hashes and the size of a bag are kept, not the bag. An index
// has no lock.

#include <VorskAlgo/VorskAlgoExport.h>
#include <VorskAlgo/VorskShingleBag.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VorskAlgo {

class VORSKALGO_EXPORT ShingleBagIndex {
public:
    ShingleBagIndex() = default;

    // Files `bag`.
    void Add(const ShingleBag& bag);
    // Whether a filed bag is similar to `bag` by `percentage`.
    bool HasSimilar(const ShingleBag& bag, unsigned int percentage);

    // Bags filed.
    std::size_t Size() const noexcept { return m_Sizes.size(); }

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    // A hash and the last of its postings (NONE: a free slot).
    struct Slot {
        std::uint32_t Hash = 0;
        std::uint32_t Last = NONE;
    };
    // A filed bag that holds a hash, and the posting of the same hash
    // filed before it.
    struct Posting {
        std::uint32_t Bag;
        std::uint32_t Previous;
    };

    // The slot of `hash`: its own, or the free one where it would go.
    std::size_t Find(std::uint32_t hash) const noexcept;
    void Grow();
    // The least count of common hashes with which a filed bag of
    // `filedSize` is similar to one of `size`; NONE when no count is.
    // Kept by filed size for the current test.
    std::uint32_t Needed(std::uint32_t filedSize, std::size_t size, unsigned int percentage);

    // Open addressing with linear probing; a power of 2 in size, at most
    // half full.
    std::vector<Slot> m_Slots;
    std::size_t m_Used = 0;
    std::vector<Posting> m_Postings;
    // The size of each filed bag, and how many are not empty.
    std::vector<std::uint32_t> m_Sizes;
    std::size_t m_NonEmpty = 0;
    // The hashes each filed bag shares with the bag being tested, zero
    // between tests, the count it needs, and the bags met by the test.
    std::vector<std::uint32_t> m_Common;
    std::vector<std::uint32_t> m_Target;
    std::vector<std::uint32_t> m_Met;
    // The needed counts by filed size, valid where stamped with m_Test.
    std::uint32_t m_Test = 0;
    std::vector<std::uint32_t> m_NeededTest;
    std::vector<std::uint32_t> m_Needed;
};

} // namespace VorskAlgo
