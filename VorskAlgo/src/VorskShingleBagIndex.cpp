#include <VorskAlgo/VorskShingleBagIndex.h>

#include <algorithm>

namespace VorskAlgo {

namespace {

// Spreads a hash over the slots (the hashes of a bag are its smallest
// ones, so their low bits alone would crowd).
inline std::size_t Spread(std::uint32_t hash, std::size_t mask) noexcept
{
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

constexpr std::size_t FIRST_SLOTS = 1024;

} // namespace

std::size_t ShingleBagIndex::Find(std::uint32_t hash) const noexcept
{
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t slot = Spread(hash, mask);; slot = (slot + 1) & mask) {
        const Slot& entry = m_Slots[slot];
        if (entry.Last == NONE || entry.Hash == hash)
            return slot;
    }
}

void ShingleBagIndex::Grow()
{
    std::vector<Slot> old;
    old.swap(m_Slots);
    m_Slots.assign(old.empty() ? FIRST_SLOTS : old.size() * 2, Slot{});
    for (const Slot& entry : old)
        if (entry.Last != NONE)
            m_Slots[Find(entry.Hash)] = entry;
}

void ShingleBagIndex::Add(const ShingleBag& bag)
{
    const auto id = static_cast<std::uint32_t>(m_Sizes.size());
    const Vorsk::FastVector<unsigned int>& hashes = bag.Shingles();
    m_Sizes.push_back(static_cast<std::uint32_t>(hashes.size()));
    m_Common.push_back(0);
    m_Target.push_back(NONE);
    if (hashes.empty())
        return;
    ++m_NonEmpty;
    while (2 * (m_Used + hashes.size()) > m_Slots.size())
        Grow();
    for (const unsigned int hash : hashes) {
        Slot& entry = m_Slots[Find(hash)];
        if (entry.Last == NONE) {
            entry.Hash = hash;
            ++m_Used;
        }
        m_Postings.push_back(Posting{id, entry.Last});
        entry.Last = static_cast<std::uint32_t>(m_Postings.size() - 1);
    }
}

std::uint32_t ShingleBagIndex::Needed(std::uint32_t filedSize, std::size_t size, unsigned int percentage)
{
    if (filedSize < m_NeededTest.size() && m_NeededTest[filedSize] == m_Test)
        return m_Needed[filedSize];
    if (filedSize >= m_NeededTest.size()) {
        m_NeededTest.resize(filedSize + std::size_t{1}, 0);
        m_Needed.resize(filedSize + std::size_t{1}, NONE);
    }
    // The rule's share falls as the count grows: the least count it takes
    // is found by halving, from the rule itself.
    std::uint32_t low = 0;
    std::uint32_t high = static_cast<std::uint32_t>(std::min<std::size_t>(filedSize, size));
    std::uint32_t needed = NONE;
    if (ShingleBag::IsSimilarByCount(filedSize, size, high, percentage)) {
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (ShingleBag::IsSimilarByCount(filedSize, size, middle, percentage))
                high = middle;
            else
                low = middle + 1;
        }
        needed = low;
    }
    m_NeededTest[filedSize] = m_Test;
    m_Needed[filedSize] = needed;
    return needed;
}

bool ShingleBagIndex::HasSimilar(const ShingleBag& bag, unsigned int percentage)
{
    const Vorsk::FastVector<unsigned int>& hashes = bag.Shingles();
    if (hashes.empty() || m_NonEmpty == 0)
        return false;
    // Every pair of non-empty bags is similar at 0 percent.
    if (percentage == 0)
        return true;
    if (++m_Test == 0) {
        std::fill(m_NeededTest.begin(), m_NeededTest.end(), 0);
        m_Test = 1;
    }
    // Each filed bag met counts the hashes it shares with `bag`, up to the
    // count the rule needs for the two sizes: the first to reach it is a
    // similar bag, and the test ends.
    m_Met.clear();
    bool similar = false;
    for (const unsigned int hash : hashes) {
        const Slot& entry = m_Slots[Find(hash)];
        for (std::uint32_t posting = entry.Last; posting != NONE; posting = m_Postings[posting].Previous) {
            const std::uint32_t filed = m_Postings[posting].Bag;
            std::uint32_t& common = m_Common[filed];
            if (common == 0) {
                m_Met.push_back(filed);
                m_Target[filed] = Needed(m_Sizes[filed], hashes.size(), percentage);
            }
            if (++common >= m_Target[filed]) {
                similar = true;
                break;
            }
        }
        if (similar)
            break;
    }
    for (const std::uint32_t filed : m_Met)
        m_Common[filed] = 0;
    return similar;
}

} // namespace VorskAlgo
