// The index of every list word's facts: open addressing over entries that
// refer to one string buffer.

#include <ZorvoKnowledgeBase/KnowledgeBaseWordFacts.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

std::uint32_t WordFactsIndex::Hash(std::u16string_view word)
{
    // FNV-1a over the code units, folded to 32 bits.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char16_t c : word)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void WordFactsIndex::Reserve(std::size_t words)
{
    m_Entries.reserve(words);
    m_Text.reserve(words * 8);
    Grow(words);
}

void WordFactsIndex::Grow(std::size_t entries)
{
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(64, entries * 2));
    if (wanted <= m_Slots.size())
        return;
    m_Slots.assign(wanted, Slot{0, 0});
    const std::size_t mask = wanted - 1;
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        const Entry& entry = m_Entries[i];
        const std::uint32_t hash = Hash(std::u16string_view(m_Text.data() + entry.offset, entry.length));
        std::size_t slot = hash & mask;
        while (m_Slots[slot].index != 0)
            slot = (slot + 1) & mask;
        m_Slots[slot] = Slot{static_cast<std::uint32_t>(i + 1), hash};
    }
}

WordFacts& WordFactsIndex::FindOrAdd(std::u16string_view word)
{
    Grow(m_Entries.size() + 1);
    const std::uint32_t hash = Hash(word);
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t slot = hash & mask;
    for (;; slot = (slot + 1) & mask) {
        const Slot& at = m_Slots[slot];
        if (at.index == 0)
            break;
        if (at.hash == hash && Same(m_Entries[at.index - 1], word))
            return m_Entries[at.index - 1].facts;
    }
    if (m_Text.size() + word.size() > UINT32_MAX || m_Entries.size() >= UINT32_MAX - 1)
        throw std::length_error("word facts index full");
    m_Entries.push_back(Entry{static_cast<std::uint32_t>(m_Text.size()), static_cast<std::uint32_t>(word.size()), {}});
    m_Text.append(word);
    m_Slots[slot] = Slot{static_cast<std::uint32_t>(m_Entries.size()), hash};
    return m_Entries.back().facts;
}

void WordFactsIndex::AddLists(std::u16string_view word, std::uint64_t lists)
{
    FindOrAdd(word).lists |= lists;
}

void WordFactsIndex::AddPartOfSpeech(std::u16string_view word, std::uint32_t partOfSpeech)
{
    FindOrAdd(word).partOfSpeech |= partOfSpeech;
}

WordFacts WordFactsIndex::Find(std::u16string_view word) const
{
    if (m_Entries.empty())
        return WordFacts{};
    const std::uint32_t hash = Hash(word);
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& at = m_Slots[slot];
        if (at.index == 0)
            return WordFacts{};
        if (at.hash == hash && Same(m_Entries[at.index - 1], word))
            return m_Entries[at.index - 1].facts;
    }
}

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
