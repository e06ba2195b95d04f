#pragma once
// Word predicates: word extraction asks one, for every word it finds,
// whether the word is worth keeping. The default predicate keeps every
// word; the did-you-mean predicate keeps only plausible words for the
// spelling-suggestion lexicon: long enough, not digit-heavy, without
// implausible runs of consonants or vowels and, for English, French,
// German and Spanish, made only of the vowel and consonant groups that the
// language's knowledge base knows.

#include <VorskLanguage/VorskLanguageExport.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VorskLanguage {

class VORSKLANGUAGE_EXPORT WordsExtractorPredicateBase {
public:
    WordsExtractorPredicateBase() = default;
    WordsExtractorPredicateBase(const WordsExtractorPredicateBase&) = default;
    WordsExtractorPredicateBase& operator=(const WordsExtractorPredicateBase&) = default;
    virtual ~WordsExtractorPredicateBase();

    // Whether to keep the word; `language` is the base runtime's language
    // number (1 English, 2 French, 4 German, 5 Spanish).
    virtual bool IsValid(const std::u16string& word, std::int32_t language) const = 0;
};

class VORSKLANGUAGE_EXPORT DefaultWordsExtractorPredicate : public WordsExtractorPredicateBase {
public:
    bool IsValid(const std::u16string& word, std::int32_t language) const override;
};

class VORSKLANGUAGE_EXPORT DidYouMeanPredicate : public WordsExtractorPredicateBase {
public:
    DidYouMeanPredicate(std::uint32_t minimumLength, bool rejectManyDigits, bool rejectConsonantStretch,
                        bool rejectVowelStretch, bool useLanguageRules);

    // The checks in order, the first that rejects deciding: shorter than the
    // minimum; 5 digits or more; 7 consonants in a row; 6 vowels in a row;
    // for the four languages, a vowel or consonant group of two letters or
    // more that the language does not know.
    bool IsValid(const std::u16string& word, std::int32_t language) const override;

private:
    bool IsVowel(char16_t c) const { return c < 0x100 && m_Vowels[c]; }
    bool IsConsonant(char16_t c) const { return c < 0x100 && m_Consonants[c]; }
    static bool IsNumber(char16_t c) { return c >= u'0' && c <= u'9'; }
    // The vowel groups and consonant groups of the word, in order; any other
    // character ends a group and is dropped.
    void SplitWord(const std::u16string& word, std::vector<std::u16string>& vowelGroups,
                   std::vector<std::u16string>& consonantGroups) const;

    std::uint32_t m_MinimumLength;
    bool m_RejectManyDigits;
    bool m_RejectConsonantStretch;
    bool m_RejectVowelStretch;
    bool m_UseLanguageRules;
    std::array<bool, 256> m_Vowels{};
    std::array<bool, 256> m_Consonants{};
};

} // namespace VorskLanguage
