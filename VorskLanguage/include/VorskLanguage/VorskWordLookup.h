#pragma once
// A dictionary of the normalised words of a text, a text buffer or a list
// of words: each word folded (optionally), then stemmed unless it is a stop
// word, so that a caller can ask in one step whether a normalised word
// occurs in the source and at which index. The first insertion of a word
// wins.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace VorskLanguage {

class Language;
class StopWords;

class VORSKLANGUAGE_EXPORT WordLookup {
public:
    static constexpr std::uint32_t NOT_FOUND = 0xFFFFFFFF;

    // The language (which must have a stemmer) and the stop words are not
    // owned and must outlive the table. Words longer than maximumLength are
    // skipped.
    WordLookup(const std::u16string& text, const Language* language, const StopWords& stopWords,
               std::uint32_t maximumLength, bool fold);
    WordLookup(Vorsk::BinaryStreamBuf& buffer, const Language* language, const StopWords& stopWords,
               std::uint32_t maximumLength, bool fold);
    // Every word found in words[i] gets the value i.
    WordLookup(const std::vector<std::u16string>& words, const Language* language, const StopWords& stopWords,
               std::uint32_t maximumLength, bool fold);

    void Add(const std::u16string& text, bool fold, std::uint32_t maximumLength, std::uint32_t value);
    // The words of the buffer's UTF-16 text, read from its read position,
    // each with value 0.
    void Add(Vorsk::BinaryStreamBuf& buffer, bool fold, std::uint32_t maximumLength);

    // The value of a normalised word, or NOT_FOUND.
    std::uint32_t Lookup(const std::u16string& word) const;
    std::uint32_t NumberOfWords() const { return static_cast<std::uint32_t>(m_Words.size()); }

private:
    void Insert(const std::u16string& word, bool fold, std::uint32_t value);

    // A hash map: the table is only asked about single words (each document
    // term is looked up in several tables), never walked in order.
    std::unordered_map<std::u16string, std::uint32_t> m_Words;
    // Reused by Insert, so that a word costs no allocation once they have
    // grown.
    std::u16string m_Folded;
    std::u16string m_Stem;
    const Language* m_Language;
    const StopWords* m_StopWords;
};

} // namespace VorskLanguage
