#pragma once
// A set of words of the knowledge base.
//
// Short lists are inserted word by word and kept as strings of the set.
// The long lists (tens of thousands of verb forms) are compiled as sorted
// blocks of zero-terminated words; the set keeps a block where it is and
// indexes its words once, so a language object costs a few bytes per
// long-list word instead of a heap string each, and is built in
// milliseconds. Every word, of either kind, is in one open-addressing hash
// index, so a lookup hashes the word once and compares it with the one or
// two words of its slot run: the tokenizer asks several sets about every
// word of every document. Each slot holds its word's hash beside its index,
// so a word that is not in the set (most lookups) is turned away without
// reading any stored word. Membership compares exact UTF-16 code units; a
// lookup allocates nothing.

#include <ZorvoKnowledgeBase/ZorvoKnowledgeBaseExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

// A compiled list: `count` zero-terminated words one after another, in
// ascending code-unit order.
struct ZORVOKNOWLEDGEBASE_EXPORT WordBlock {
    const char16_t* words;
    std::uint32_t count;
};

class ZORVOKNOWLEDGEBASE_EXPORT WordSet {
public:
    WordSet();
    // Out of line: a copy indexes its own strings again.
    WordSet(const WordSet&);
    WordSet& operator=(const WordSet&);
    ~WordSet();

    // Inserting a word already present changes nothing.
    void Insert(std::u16string_view word);
    void Insert(const char16_t* const* words, std::uint32_t count);
    // A block's words are counted as they come (a block word met twice
    // counts twice), as Size has always counted them.
    void Insert(const WordBlock& block);

    bool Contains(std::u16string_view word) const;
    std::size_t Size() const { return m_Entries.size(); }
    bool Empty() const { return Size() == 0; }

    // Calls f(std::u16string_view) for every word, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const Entry& entry : m_Entries)
            f(std::u16string_view(entry.text, entry.length));
    }

private:
    struct Entry {
        const char16_t* text;
        std::uint32_t length;
        std::uint32_t hash;
    };

    // A slot of the index: entry index + 1 (0: empty) and the entry's hash.
    struct Slot {
        std::uint32_t index;
        std::uint32_t hash;
    };

    static std::uint64_t Hash(std::u16string_view word);
    // Adds the word to the entries and the index, as it is.
    void Add(const char16_t* text, std::uint32_t length);
    // Builds the index for at least `entries` entries.
    void Rehash(std::size_t entries);

    // The inserted words' own strings; a deque, whose elements never move.
    std::deque<std::u16string> m_Owned;
    // The compiled blocks, as given.
    std::vector<WordBlock> m_Blocks;
    std::vector<Entry> m_Entries;
    // A power of two long, at most half full.
    std::vector<Slot> m_Slots;
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
