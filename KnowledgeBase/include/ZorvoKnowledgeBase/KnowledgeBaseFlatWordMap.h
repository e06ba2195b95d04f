#pragma once
// A map from words to small values: open addressing over entries that
// refer to one string buffer. It backs the word facts index and the
// analysis' per-document caches (a word's classification, its prepared
// text...). Against a node-based hash map of strings it allocates no node
// and no string per word (the buffers grow geometrically), hashes with
// FNV-1a instead of a general byte hash, and finds a slot with a mask
// instead of a division. Words compare by exact code units.
//
// Invariants: the slot table is a power of two long and at most half full,
// so every probe ends at an empty slot; a slot holds its entry's index + 1
// (0: empty) and the entry's hash, so a probe reads a stored word only when
// the hashes agree. The map owns its words, so a copy is a plain copy. A
// lookup allocates nothing.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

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

    // The word's value, a value-initialised one added first when the word
    // is not in the map.
    Value& FindOrAdd(std::u16string_view word)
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
                return m_Entries[at.index - 1].value;
        }
        return Add(slot, hash, word, Value{});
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
        Add(slot, hash, word, value);
    }

    // Room for `words` words of about `unitsPerWord` code units without
    // growing again.
    void Reserve(std::size_t words, std::size_t unitsPerWord)
    {
        m_Entries.reserve(words);
        m_Text.reserve(words * unitsPerWord);
        Grow(words);
    }

    std::size_t Size() const { return m_Entries.size(); }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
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
    Value& Add(std::size_t slot, std::uint32_t hash, std::u16string_view word, const Value& value)
    {
        if (m_Text.size() + word.size() > UINT32_MAX || m_Entries.size() >= UINT32_MAX - 1)
            throw std::length_error("word map full");
        m_Entries.push_back(
            Entry{static_cast<std::uint32_t>(m_Text.size()), static_cast<std::uint32_t>(word.size()), value});
        m_Text.append(word);
        m_Slots[slot] = Slot{static_cast<std::uint32_t>(m_Entries.size()), hash};
        return m_Entries.back().value;
    }
    // Makes the table at least twice `entries` long (rehashing).
    void Grow(std::size_t entries)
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

    // Every word, one after another.
    std::u16string m_Text;
    std::vector<Entry> m_Entries;
    std::vector<Slot> m_Slots;
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
