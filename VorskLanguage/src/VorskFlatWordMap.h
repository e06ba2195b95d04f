#pragma once
// A map from words to small values for the per-document caches of the
// analysis (a word's classification, ...): open addressing over entries
// that refer to one string buffer. Against a node-based hash map of
// strings it allocates no node and no string per word (the buffers grow
// geometrically), hashes with FNV-1a instead of a general byte hash, and
// finds a slot with a mask instead of a division. Words compare by exact
// code units; values are copied in and never change.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VorskLanguage::Quorin {

template <class Value>
class FlatWordMap {
public:
    // The word's value, or null.
    const Value* Find(std::u16string_view word) const
    {
        if (m_Entries.empty())
            return nullptr;
        const std::uint32_t hash = Hash(word);
        const std::size_t mask = m_Slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& at = m_Slots[slot];
            if (at.index == 0)
                return nullptr;
            if (at.hash == hash && Same(m_Entries[at.index - 1], word))
                return &m_Entries[at.index - 1].value;
        }
    }

    // Adds a word that is not in the map yet.
    void Insert(std::u16string_view word, const Value& value)
    {
        Grow(m_Entries.size() + 1);
        const std::uint32_t hash = Hash(word);
        const std::size_t mask = m_Slots.size() - 1;
        std::size_t slot = hash & mask;
        while (m_Slots[slot].index != 0)
            slot = (slot + 1) & mask;
        m_Entries.push_back(Entry{m_Text.size(), word.size(), value});
        m_Text.append(word);
        m_Slots[slot] = Slot{static_cast<std::uint32_t>(m_Entries.size()), hash};
    }

    std::size_t Size() const { return m_Entries.size(); }

private:
    struct Entry {
        std::size_t offset;
        std::size_t length;
        Value value;
    };
    struct Slot {
        std::uint32_t index;  // entry index + 1, 0 for an empty slot
        std::uint32_t hash;
    };

    static std::uint32_t Hash(std::u16string_view word)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (const char16_t c : word)
            hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ull;
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    bool Same(const Entry& entry, std::u16string_view word) const
    {
        return entry.length == word.size() &&
               std::char_traits<char16_t>::compare(m_Text.data() + entry.offset, word.data(), word.size()) == 0;
    }
    // At most half full.
    void Grow(std::size_t entries)
    {
        const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(256, entries * 2));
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

    std::u16string m_Text;
    std::vector<Entry> m_Entries;
    std::vector<Slot> m_Slots;
};

} // namespace VorskLanguage::Quorin
