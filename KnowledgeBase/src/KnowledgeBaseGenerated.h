#pragma once
// The lists and tables that tools/kbgen.py generates from Debian data at
// build time (KnowledgeBase<Language>Data.cpp, KnowledgeBaseSharedData.cpp),
// and the helpers the language sources share.

#include <ZorvoKnowledgeBase/KnowledgeBaseTypes.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseWordSet.h>

#include <cstdint>
#include <string>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

// One ending of an ending test: the word ends with `ending`, has at least
// `minLength` characters, and the letter before the ending is none of
// `notBefore`, the one before that none of `notBefore2`.
struct SuffixRule {
    const char16_t* ending;
    std::uint32_t minLength;
    const char16_t* notBefore;
    const char16_t* notBefore2;
};

// An ending test: true when any rule accepts the word; no word shorter
// than minLength passes.
struct SuffixTable {
    const SuffixRule* rules;
    std::uint32_t count;
    std::uint32_t minLength;

    bool Accepts(const std::u16string& word) const;
};

// One rhetorical marker of a language's table.
struct RhetoricalRow {
    const char16_t* text;
    RhetoricalInformation information;
};

// Inserts the words of a phrase, split at spaces and apostrophes ("d'abord"
// gives "d" and "abord").
void InsertWordsOf(const char16_t* phrase, WordSet& set);

// Defines a language's set slot that inserts one list: the slots of every
// language are written with it.
#define VORSK_KB_SET_SLOT(Class, slot, ...) \
    void Class::slot(WordSet& set) { set.Insert(__VA_ARGS__); }

#define VORSK_KB_LANGUAGE_BLOCKS(Language)                                                       \
    extern const WordBlock k##Language##StopWords, k##Language##StopPhrases,                     \
        k##Language##Abbreviations, k##Language##SureVerbs, k##Language##AmbiguousWords,         \
        k##Language##ConsonantSequences, k##Language##VowelSequences, k##Language##ValidRhetoricalWords

VORSK_KB_LANGUAGE_BLOCKS(English);
VORSK_KB_LANGUAGE_BLOCKS(French);
VORSK_KB_LANGUAGE_BLOCKS(German);
VORSK_KB_LANGUAGE_BLOCKS(Spanish);
#undef VORSK_KB_LANGUAGE_BLOCKS

extern const WordBlock kEnglishAdverbs, kFrenchAdverbs, kSpanishAdverbs;
extern const WordBlock kFrenchExceptionVerbs, kGermanExceptionVerbs, kSpanishExceptionVerbs;
extern const WordBlock kSpanishAdjectives;
extern const WordBlock kSharedCrossLanguageStopWords, kSharedSurnames;

extern const SuffixTable kEnglishAdjective, kFrenchVerb, kFrenchAdjective, kGermanVerb, kGermanAdjective,
    kSpanishVerb, kSpanishAmbiguousVerb, kSpanishAdjective;

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
