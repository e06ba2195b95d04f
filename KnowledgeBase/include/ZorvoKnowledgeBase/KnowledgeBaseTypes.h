#pragma once
// The records the knowledge base hands to the language library: part-of-
// speech bits, the kind of a word the tokenizer keeps whole, rhetorical
// marker properties, key-phrase weights and verb disambiguation rules.

#include <ZorvoKnowledgeBase/ZorvoKnowledgeBaseExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

// One bit per word class; a word's part of speech is the OR of the bits of
// every class list that holds it. The tokens of the language library use
// the same values.
enum EnumPOSTypes : std::uint32_t {
    POS_CONJUNCTION = 0x1,
    POS_DEFINITE_DET = 0x2,
    POS_DEMONSTRATIVE_DET = 0x4,
    POS_INDEFINITE_DET = 0x8,
    POS_POSSESSIVE_DET = 0x10,
    POS_NUMBER = 0x20,
    POS_NUMBER_MULTIPLICATOR = 0x40,
    POS_POSITIVE_CUE = 0x80,
    POS_PREPOSITION = 0x100,
    POS_PRONOUN = 0x200,
    POS_RHETORICAL_MARKER = 0x400,
    POS_VERB = 0x800,
    POS_AUXILIAR = 0x1000,
    POS_NEGATION = 0x2000,
    POS_PARTICLE = 0x4000,
    POS_PRONOUN_SUBSET = 0x8000,
    POS_QUANTIFIER_DET = 0x10000,
    POS_DEMONSTRATIVE_PRONOUN = 0x20000,
    POS_POSSESSIVE_PRONOUN = 0x40000,
    POS_QUANTIFIER_PRONOUN = 0x80000,
    POS_DET_SUBSET = 0x100000,
    POS_SUBJECT_PRONOUN = 0x200000,
    POS_CLITIQUE = 0x400000,
    POS_SURE_CLITIQUE = 0x800000,
    POS_RELATIVE_PRONOUN = 0x1000000,
    POS_STOPWORD = 0x2000000,
    POS_ABBREVIATION = 0x4000000,
    NP_MIDDLE_WORD = 0x8000000,
    ENTITY_MIDDLE_WORD = 0x10000000,
    ADVERB = 0x20000000,
};

// What the tokenizer gives a word that it keeps whole.
struct ZORVOKNOWLEDGEBASE_EXPORT TypeValues {
    // Token types of the language library's tokens.
    static constexpr std::uint32_t TYPE_WORD = 2;
    static constexpr std::uint32_t TYPE_PUNCTUATION = 4;
    // Punctuation kinds (one bit of the character library's kinds).
    static constexpr std::uint32_t PUNCT_COPYRIGHT = 0x20000;
    static constexpr std::uint32_t PUNCT_TRADEMARK = 0x40000;

    std::uint32_t type = 0;
    std::uint32_t punctuationKind = 0;  // 0 for a word
};

// A rhetorical marker's properties, as the rhetoric analysis takes them.
struct ZORVOKNOWLEDGEBASE_EXPORT RhetoricalInformation {
    // Bits of sententialTests: where any selected test holds, the occurrence
    // is a plain part of the sentence and no marker.
    enum SententialTests : std::uint32_t {
        BEGINS_SENTENCE = 0x1,
        INSIDE_SENTENCE = 0x2,  // neither begins nor ends it
        ENDS_SENTENCE = 0x4,
        QUESTION = 0x8,         // the sentence ends with a question mark
        VERB_BEFORE = 0x10,
        VERB_AFTER = 0x20,
        COMMA_BEFORE = 0x40,
        COMMA_AFTER = 0x80,
        NUMBER_BEFORE = 0x100,
    };

    std::uint32_t mobility = 0;
    std::uint32_t link = 0;
    std::uint32_t status = 0;
    std::uint32_t sententialTests = 0;

    bool operator==(const RhetoricalInformation&) const = default;
};

// The weights of the key-phrase scorer; all zero when default-constructed.
struct ZORVOKNOWLEDGEBASE_EXPORT KeyPhraseParams {
    double twoWordWeight = 0;
    double threeWordWeight = 0;
    double longPhraseWeight = 0;  // 4 or more words
    std::uint32_t earlyLimit = 0;
    double earlyWeight = 0;
    std::uint32_t lateLimit = 0;
    double lateWeight = 0;
    double lengthRatio = 0;
    std::uint32_t rankLimit = 0;
    double boostWeight = 0;

    bool operator==(const KeyPhraseParams&) const = default;
};

// One test of a verb disambiguation rule, made on the word under
// examination; a neighbour outside the sentence or the window fails it.
struct ZORVOKNOWLEDGEBASE_EXPORT DisambiguationCondition {
    enum Kind : std::uint32_t {
        COND_PREV_WORD_POS = 0,         // previous word shares a bit with mask1
        COND_NEXT_WORD_POS = 1,         // next word shares a bit with mask1
        COND_PREV_PUNCT = 2,            // previous punctuation kind shares a bit with mask1
        COND_NEXT_PUNCT = 3,            // next punctuation kind shares a bit with mask1
        COND_PREV_PUNCT_THEN_WORD = 4,  // previous punctuation (mask1), then a word (mask2)
        COND_SUFFIX = 5,                // the word ends with text
        COND_PREV_WORD_TEXT = 6,        // the previous word is text
        COND_NEXT_WORD_TEXT = 7,        // the next word is text
        COND_SKIP_BACK = 8,             // skip words with mask1 backwards; then a word with mask2
        COND_SKIP_FORWARD = 9,          // the same forwards
    };

    std::uint32_t kind = 0;
    std::uint32_t mask1 = 0;
    std::uint32_t mask2 = 0;
    std::u16string text;

    bool operator==(const DisambiguationCondition&) const = default;
};

// A rule applies when all its conditions hold; its verdict is isVerb.
struct ZORVOKNOWLEDGEBASE_EXPORT DisambiguationRule {
    bool isVerb = false;
    std::vector<DisambiguationCondition> conditions;

    bool operator==(const DisambiguationRule&) const = default;
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
