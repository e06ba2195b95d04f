#pragma once
// Information extraction over a token-list window, per segment of a
// document:
//   - Disambiguate: words the knowledge base cannot classify by themselves
//     are decided as verbs or not (suffix tests and the language's ordered
//     disambiguation rules) and get POS_VERB; the three-argument form then
//     finds the rhetorical markers (Rhetoric);
//   - ExtractNounPhrases: runs of content words, every shorter run inside
//     them and phrases joined by middle words ("bank of England"), each
//     recorded once per base text with every occurrence and the most
//     readable spelling; their tokens get TYPE_NOUNPHRASE;
//   - ExtractKeyPhrases: the best NumKeyPhrases phrases, scored with the
//     language's key-phrase weights, returned in rank order; their tokens get
//     TYPE_KEYPHRASE.
//
// Maps are visited in key order (the noun-phrase and stem maps are ordered
// maps), so the spelling and flags a stem keeps and the expansion that wins
// never change between runs, builds or library versions.
//
// The context's stop flag is read once per token (and between the key-phrase
// steps); a set flag ends the work with what was done.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskNounPhrase.h>
#include <VorskLanguage/VorskRhetoric.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseTypes.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VorskLanguage::Quorin {

class Context;

class VORSKLANGUAGE_EXPORT InformationExtraction {
public:
    // Base text (canonical words joined by spaces, accents removed) -> phrase.
    using NounPhraseMap = std::map<std::u16string, NounPhrase>;
    // Stem key (stems joined by spaces) -> grouped phrase.
    using StemMap = std::map<std::u16string, StemmedNounPhrase>;

    // The kinds of a disambiguation condition.
    enum EnumRuleKind : std::uint32_t {
        RULE_PREVIOUS_WORD = 0,
        RULE_NEXT_WORD = 1,
        RULE_PREVIOUS_PUNCTUATION = 2,
        RULE_NEXT_PUNCTUATION = 3,
        RULE_PUNCTUATION_AFTER_WORD = 4,
        RULE_SUFFIX = 5,
        RULE_PREVIOUS_TEXT = 6,
        RULE_NEXT_TEXT = 7,
        RULE_SKIP_BACK = 8,
        RULE_SKIP_FORWARD = 9,
    };

    // An element of the key-phrase working set: a single-word stem and the
    // entry shown for it (itself, or a longer phrase containing it).
    struct StemExpansionElem {
        StemMap::const_iterator stem;
        StemMap::const_iterator expansion;
        double score;
    };
    // Higher score first; on equal scores the stem first seen later first.
    struct MyStemSort {
        bool operator()(const StemExpansionElem& a, const StemExpansionElem& b) const;
    };
    using WorkingSet = std::set<StemExpansionElem, MyStemSort>;
    using KeyPhraseParams = KnowledgeBaseImport::KeyPhraseParams;

    InformationExtraction() = delete;

    // ---- Verb disambiguation
    static bool RuleApply(const KnowledgeBaseImport::DisambiguationRule& rule,
                          const TokenList::TokenConstIterator& it, const TokenListWindow& window);
    // The verdict of the first rule that applies, else `defaultResult`.
    static bool RuleSystemApply(const std::vector<KnowledgeBaseImport::DisambiguationRule>& rules,
                                const TokenList::TokenConstIterator& it, const TokenListWindow& window,
                                bool defaultResult);
    static void Disambiguate(const TokenListWindow& window, const Context& context);
    static void Disambiguate(const TokenListWindow& window, const Context& context, Rhetoric::MarkerMap& markers);

    // ---- Noun phrases
    static void ExtractNounPhrases(const TokenListWindow& window, const Context& context, NounPhraseMap& nounPhrases);
    // A word, a dash and a word, all three at the word position.
    static bool IsWordDashWord(const TokenList::TokenConstIterator& first, const TokenList::TokenConstIterator& middle,
                               const TokenList::TokenConstIterator& last, std::uint32_t wordPosition);
    // Fewer upper-case letters, or as many and more characters.
    static bool IsBestCapitalization(const std::u16string& candidate, const std::u16string& current);

    // ---- Key phrases
    // Appends the chosen key phrases, best first; nothing for an empty map.
    static void ExtractKeyPhrases(const TokenListWindow& window, const Context& context,
                                  const NounPhraseMap& nounPhrases, std::vector<KeyPhrase>& keyPhrases);
    static void GroupNounPhrasesByStem(const NounPhraseMap& nounPhrases, const Context& context, StemMap& stems);
    static double GetBasicScore(StemMap::const_iterator entry, const KeyPhraseParams& parameters, bool useHead);
    static double GetBoostedScore(StemMap::const_iterator entry, const KeyPhraseParams& parameters);
    static void KeyPhraseAlgorithmCreateSet(const Context& context, const StemMap& stems, WorkingSet& set,
                                            const KeyPhraseParams& parameters);
    static void KeyPhraseAlgorithmFindExpansions(const StemMap& stems, WorkingSet& set,
                                                 const KeyPhraseParams& parameters);
    // Returns the average length of the kept expansions' spellings.
    static double KeyPhraseAlgorithmRemoveDuplicates(const Context& context, WorkingSet& set);
    static void KeyPhraseAlgorithmFilterExpansions(const Context& context, double averageLength,
                                                   const KeyPhraseParams& parameters, WorkingSet& set);
    static void KeyPhraseAlgorithmSelect(const TokenListWindow& window, const Context& context, const WorkingSet& set,
                                         std::vector<KeyPhrase>& keyPhrases);
    static bool KeyPhraseAdjectiveTest(const Context& context, const std::u16string& text,
                                       const std::u16string& prepared, std::uint32_t size);
    // True when the phrase passes the length test.
    static bool KeyPhraseRankLengthTest(const std::u16string& prepared, double averageLength, std::uint32_t rank,
                                        const KeyPhraseParams& parameters, bool abbreviation);
    static bool KeyPhraseStopPhraseTest(const Context& context, const std::u16string& prepared);
    static bool KeyPhraseProperNameTest(const Context& context, const std::u16string& text);
    static bool KeyPhraseAllCapTest(const std::u16string& text);

    // Replaces the key-phrase weights of the context's knowledge-base
    // language, a process-wide object, without a lock: no key-phrase
    // selection for that language may run at the same time.
    static void SetTrainingParameters(const Context& context, const KeyPhraseParams& parameters);

private:
    static void DisambiguateVerbs(const TokenListWindow& window, const Context& context);
    class NounPhraseExtractor;
};

} // namespace VorskLanguage::Quorin
