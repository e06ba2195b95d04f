#pragma once
// A set of words of the knowledge base.
//
// Short lists are inserted word by word into a hash set. The long lists
// (tens of thousands of verb forms) are compiled as sorted blocks of
// zero-terminated words; the set keeps a block where it is and indexes its
// words once, so a language object costs a few bytes per long-list word
// instead of a heap string each, and is built in milliseconds. Membership
// compares exact UTF-16 code units in both cases; a lookup allocates
// nothing.

#include <ZorvoKnowledgeBase/ZorvoKnowledgeBaseExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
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
    // Out of line, so that users of the set do not compile its hash table.
    WordSet(const WordSet&);
    WordSet& operator=(const WordSet&);
    ~WordSet();

    // Inserting a word already present changes nothing.
    void Insert(std::u16string_view word);
    void Insert(const char16_t* const* words, std::uint32_t count);
    void Insert(const WordBlock& block);

    bool Contains(std::u16string_view word) const;
    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }

    // Calls f(std::u16string_view) for every word, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const std::u16string& word : m_Words)
            f(std::u16string_view(word));
        for (const SortedBlock& block : m_Blocks)
            for (std::size_t i = 0; i < block.starts.size(); ++i)
                f(block.Word(i));
    }

private:
    struct SortedBlock {
        const char16_t* text;
        std::vector<std::uint32_t> starts;     // where each word begins
        std::vector<std::uint32_t> lengths;

        std::u16string_view Word(std::size_t i) const { return {text + starts[i], lengths[i]}; }
        bool Contains(std::u16string_view word) const;
    };

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view word) const { return std::hash<std::u16string_view>()(word); }
    };

    std::unordered_set<std::u16string, Hash, std::equal_to<>> m_Words;
    std::vector<SortedBlock> m_Blocks;
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
