// Word sets: the words of short lists and of compiled blocks in one hash
// index.

#include <ZorvoKnowledgeBase/KnowledgeBaseWordSet.h>

#include <algorithm>
#include <bit>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

WordSet::WordSet() = default;

// The members start out empty, so the assignment has nothing of its own to discard.
WordSet::WordSet(const WordSet& other)
{
    *this = other;
}

WordSet& WordSet::operator=(const WordSet& other)
{
    if (this == &other)
        return *this;
    // The entries of owned words point into the source's strings: every
    // word is indexed again, each kind as it was inserted.
    m_Owned.clear();
    m_Blocks.clear();
    m_Entries.clear();
    m_Slots.clear();
    // Sizes the table once for all the source's entries, so the insertions below do not rebuild
    // it.
    Rehash(other.m_Entries.size());
    for (const std::u16string& word : other.m_Owned) {
        m_Owned.push_back(word);
        // The entry keeps a raw pointer to the characters, so m_Owned must not move its strings as
        // it grows.
        Add(m_Owned.back().data(), static_cast<std::uint32_t>(m_Owned.back().size()));
    }
    // Block text is shared with the source and not copied, so it must outlive both sets.
    for (const WordBlock& block : other.m_Blocks)
        Insert(block);
    return *this;
}

WordSet::~WordSet() = default;

std::uint64_t WordSet::Hash(std::u16string_view word)
{
    // FNV-1a over the code units, folded: words are short, and a lookup
    // must cost less than the comparisons of a binary search.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char16_t c : word)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ull;
    return hash ^ (hash >> 29);
}

void WordSet::Rehash(std::size_t entries)
{
    // Keeps the table at most half full: 9 entries ask for 18 slots and get 32. The free slots are
    // what end every probe, and a power of two lets a mask replace the modulo.
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, entries * 2));
    if (wanted <= m_Slots.size())
        return;
    m_Slots.assign(wanted, Slot{0, 0});
    const std::size_t mask = wanted - 1;
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        std::size_t slot = m_Entries[i].hash & mask;
        while (m_Slots[slot].index != 0)
            slot = (slot + 1) & mask;
        // Indexes are stored plus one, because 0 marks an empty slot.
        m_Slots[slot] = Slot{static_cast<std::uint32_t>(i + 1), m_Entries[i].hash};
    }
}

void WordSet::Add(const char16_t* text, std::uint32_t length)
{
    const auto hash = static_cast<std::uint32_t>(Hash(std::u16string_view(text, length)));
    // Must come before the push_back; otherwise a rebuild would place the new entry and the code
    // below would place it again.
    Rehash(m_Entries.size() + 1);
    m_Entries.push_back(Entry{text, length, hash});
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_Slots[slot].index != 0)
        slot = (slot + 1) & mask;
    m_Slots[slot] = Slot{static_cast<std::uint32_t>(m_Entries.size()), hash};
}

void WordSet::Insert(std::u16string_view word)
{
    if (Contains(word))
        return;
    m_Owned.emplace_back(word);
    Add(m_Owned.back().data(), static_cast<std::uint32_t>(m_Owned.back().size()));
}

void WordSet::Insert(const char16_t* const* words, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        Insert(std::u16string_view(words[i]));
}

void WordSet::Insert(const WordBlock& block)
{
    if (block.count == 0)
        return;
    m_Blocks.push_back(block);
    Rehash(m_Entries.size() + block.count);
    // Words lie end to end, each closed by a zero: after "de" at 0, the next starts at 3.
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < block.count; ++i) {
        const auto length = static_cast<std::uint32_t>(std::char_traits<char16_t>::length(block.words + at));
        Add(block.words + at, length);
        at += length + 1;
    }
}

bool WordSet::Contains(std::u16string_view word) const
{
    // A set never filled has no slots, and the mask below would wrap around.
    if (m_Entries.empty())
        return false;
    const auto hash = static_cast<std::uint32_t>(Hash(word));
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& at = m_Slots[slot];
        if (at.index == 0)
            return false;
        // Differing hashes skip the text comparison; equal ones still need it, since different
        // words can share a hash.
        if (at.hash != hash)
            continue;
        const Entry& entry = m_Entries[at.index - 1];
        if (entry.length == word.size() &&
            std::char_traits<char16_t>::compare(entry.text, word.data(), word.size()) == 0)
            return true;
    }
}

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
