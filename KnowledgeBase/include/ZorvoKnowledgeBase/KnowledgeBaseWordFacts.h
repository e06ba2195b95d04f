#pragma once
// What the knowledge base knows of one word, in one lookup: which of a
// language's word lists (and of the shared sets) hold it, and its
// part-of-speech bits.
//
// The tokenizer and the analysis steps ask several lists about the same
// word (a new word of a document: stop word, number, part of speech, sure
// verb, rhetorical word, abbreviation...; a word token in verb
// disambiguation: exception verb, ambiguous word, ambiguous verb). Each
// list is its own hash set, so every question hashed the word again and
// probed another table. A language object also keeps every word of every
// list in this one index, with a bit per list, so such a caller hashes the
// word once and reads all the answers from one entry. The answers are the
// lists' own: a bit is set exactly when that list holds the word.
//
// The index owns its words (one string buffer, entries by offset), so a
// copy of it is a plain copy. A lookup allocates nothing.

#include <ZorvoKnowledgeBase/KnowledgeBaseFlatWordMap.h>
#include <ZorvoKnowledgeBase/ZorvoKnowledgeBaseExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

// The lists of the index: a language's word lists in the order of
// Language::ListNames, then the sets every language shares.
enum WordList : std::uint32_t {
    LIST_STOP_WORDS,
    LIST_STOP_PHRASES,
    LIST_ABBREVIATIONS,
    LIST_PREPOSITIONS,
    LIST_ADVERBS,
    LIST_DEFINITE_DETERMINANTS,
    LIST_INDEFINITE_DETERMINANTS,
    LIST_DEMONSTRATIVE_DETERMINANTS,
    LIST_POSSESSIVE_DETERMINANTS,
    LIST_QUANTIFIER_DETERMINANTS,
    LIST_PRONOUNS,
    LIST_RELATIVE_PRONOUNS,
    LIST_DEMONSTRATIVE_PRONOUNS,
    LIST_POSSESSIVE_PRONOUNS,
    LIST_QUANTIFIER_PRONOUNS,
    LIST_PRONOUN_SUBSET,
    LIST_SUBJECT_PRONOUNS,
    LIST_CONJUNCTIONS,
    LIST_CLITIQUES,
    LIST_SURE_CLITIQUES,
    LIST_ADJECTIVES,
    LIST_AUXILIARS,
    LIST_PARTICLES,
    LIST_NUMBER_MULTIPLICATORS,
    LIST_ENTITY_MIDDLE_WORDS,
    LIST_NOUN_PHRASE_MIDDLE_WORDS,
    LIST_NUMBERS,
    LIST_SURE_VERBS,
    LIST_AMBIGUOUS_WORDS,
    LIST_AMBIGUOUS_VERBS,
    LIST_EXCEPTION_VERBS,
    LIST_SENTENTIAL_EXPRESSIONS,
    LIST_PLEONASM_EXPRESSIONS,
    LIST_PLEONASM_STATE_VERB,
    LIST_PLEONASM_ATTRIBUTE,
    LIST_PLEONASM_PRE_VERB,
    LIST_PLEONASM_POST_VERB,
    LIST_VALID_RHETORICAL_WORDS,
    LIST_CONSONANT_SEQUENCES,
    LIST_VOWEL_SEQUENCES,
    // The shared sets.
    LIST_UNBREAKABLE,
    LIST_UNBREAKABLE_APOSTROPHE,
    LIST_CROSS_LANGUAGE_STOP_WORDS,
    LIST_MEASURE_ABBREVIATIONS,
    LIST_COUNT
};

static_assert(LIST_COUNT <= 64, "one bit per list in a 64-bit word");

struct ZORVOKNOWLEDGEBASE_EXPORT WordFacts {
    // Bit 1 << list for every list holding the word.
    std::uint64_t lists = 0;
    // The part-of-speech map's bits; 0 when the word is not in the map.
    std::uint32_t partOfSpeech = 0;

    bool In(WordList list) const { return (lists & (std::uint64_t{1} << list)) != 0; }
};

class ZORVOKNOWLEDGEBASE_EXPORT WordFactsIndex {
public:
    // ORs the bits into the word's facts (adding the word first if needed).
    void AddLists(std::u16string_view word, std::uint64_t lists);
    void AddPartOfSpeech(std::u16string_view word, std::uint32_t partOfSpeech);

    // Room for `words` words without growing the table again.
    void Reserve(std::size_t words);

    // The word's facts; all zero for a word of no list and no part of
    // speech.
    WordFacts Find(std::u16string_view word) const;
    std::size_t Size() const { return m_Words.Size(); }

private:
    FlatWordMap<WordFacts> m_Words;
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
