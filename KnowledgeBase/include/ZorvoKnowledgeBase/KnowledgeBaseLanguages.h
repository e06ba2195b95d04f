/*
 * Supplies the per-language data and ending tests behind the lookups of Language. The data goes in
 * during construction: Language::Init passes each init slot a reference to one private member of
 * the base, the override fills it, and the word facts index is then made from the filled lists.
 * Afterwards list lookups run through the base's non-virtual methods, so a language differs there
 * only by its data, while the ending tests are chosen by virtual dispatch on each call. A slot
 * that a class leaves out keeps the base's body, so its list stays empty and the matching lookup
 * answers false.
 */
#pragma once
// The five language classes. Each fills the members of its own lists
// through the init slots it overrides and answers its own ending tests; the
// default language overrides nothing, so all its lists are empty.

#include <ZorvoKnowledgeBase/ZorvoKnowledgeBaseExport.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

// Leaves seven slots to the base: quantifier determinants, the demonstrative, possessive and
// quantifier pronouns, subject pronouns, exception verbs and adjectives. IsAdjective and
// IsExceptionVerb therefore answer false for every English word.
class ZORVOKNOWLEDGEBASE_EXPORT English : public Language {
public:
    // Init has to be called from this constructor, not from Language's: while the base constructor
    // runs, a virtual call reaches the base slots, which fill nothing, and every list would stay
    // empty.
    English();
    // The one ending test English answers; IsVerbSuffix and IsAmbiguousVerbSuffix fall through to
    // the base and are false.
    bool IsAdjectiveSuffix(const std::u16string& word) const override;

protected:
    void v_InitStopWords(WordSet& set) override;
    void v_InitStopPhrases(WordSet& set) override;
    void v_InitAbbreviations(WordSet& set) override;
    // AddPOS ORs its bit in, so a word added under bits 1 and 4 ends up with 5, and the order of
    // the calls doesn't matter. GetPartOfSpeech reads the facts index, not this map, so the bits
    // must be in place before BuildFacts runs.
    void v_InitPartOfSpeech(PartOfSpeechMap& map) override;
    void v_InitPrepositions(WordSet& set) override;
    void v_InitAdverbs(WordSet& set) override;
    void v_InitDefiniteDeterminants(WordSet& set) override;
    void v_InitIndefiniteDeterminants(WordSet& set) override;
    void v_InitDemonstrativeDeterminants(WordSet& set) override;
    void v_InitPossessiveDeterminants(WordSet& set) override;
    void v_InitPronouns(WordSet& set) override;
    void v_InitRelativePronouns(WordSet& set) override;
    // Filled by English alone; IsPronounSubset is false in the other languages. The same holds for
    // the auxiliaries and particles below.
    void v_InitPronounSubset(WordSet& set) override;
    void v_InitConjunctions(WordSet& set) override;
    void v_InitClitiques(WordSet& set) override;
    void v_InitSureClitiques(WordSet& set) override;
    void v_InitAuxiliars(WordSet& set) override;
    void v_InitParticles(WordSet& set) override;
    void v_InitNumbers(WordSet& set) override;
    void v_InitNumberMultiplicators(WordSet& set) override;
    void v_InitNounPhraseMiddleWords(WordSet& set) override;
    void v_InitEntityMiddleWords(WordSet& set) override;
    void v_InitSureVerbs(WordSet& set) override;
    void v_InitAmbiguousWords(WordSet& set) override;
    void v_InitAmbiguousVerbs(WordSet& set) override;
    // Order matters: the first rule that applies decides, so a narrow rule must be pushed before a
    // broader one that would also match.
    void v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules) override;
    // The spelling has to follow the base slot. With override, a corrected name here alone fails
    // to compile; without it, the method would be a new function that Init never calls. The
    // weights set here are starting values, which KeyPhraseParameters replaces as a whole
    // structure.
    void v_InitKeyPhraseParamaters(KeyPhraseParams& parameters) override;
    void v_InitSententialExpressions(WordSet& set) override;
    void v_InitPleonasmExpressions(WordSet& set) override;
    void v_InitPleonasmStateVerb(WordSet& set) override;
    void v_InitPleonasmAttribute(WordSet& set) override;
    void v_InitPleonasmPreVerb(WordSet& set) override;
    void v_InitPleonasmPostVerb(WordSet& set) override;
    void v_InitValidRhetoricalWords(WordSet& set) override;
    // Separate from the valid rhetorical words: filling that set doesn't make a word a marker, and
    // a marker added here isn't added to that set.
    void v_InitRhetoricalInformations(RhetoricalMap& map) override;
    void v_InitConsonantSequences(WordSet& set) override;
    void v_InitVowelSequences(WordSet& set) override;
};

// Has no slot for adjectives, auxiliaries, particles, the pronoun subset or the quantifier lists,
// so those lookups are false.
class ZORVOKNOWLEDGEBASE_EXPORT French : public Language {
public:
    French();
    bool IsVerbSuffix(const std::u16string& word) const override;
    bool IsAdjectiveSuffix(const std::u16string& word) const override;

protected:
    void v_InitStopWords(WordSet& set) override;
    void v_InitStopPhrases(WordSet& set) override;
    void v_InitAbbreviations(WordSet& set) override;
    void v_InitPartOfSpeech(PartOfSpeechMap& map) override;
    void v_InitPrepositions(WordSet& set) override;
    void v_InitAdverbs(WordSet& set) override;
    void v_InitDefiniteDeterminants(WordSet& set) override;
    void v_InitIndefiniteDeterminants(WordSet& set) override;
    void v_InitDemonstrativeDeterminants(WordSet& set) override;
    void v_InitPossessiveDeterminants(WordSet& set) override;
    void v_InitPronouns(WordSet& set) override;
    void v_InitRelativePronouns(WordSet& set) override;
    // Only French fills this list, so IsSubjectPronoun is false for the other languages even where
    // a word is in their pronoun list.
    void v_InitSubjectPronouns(WordSet& set) override;
    void v_InitConjunctions(WordSet& set) override;
    void v_InitClitiques(WordSet& set) override;
    void v_InitSureClitiques(WordSet& set) override;
    void v_InitNumbers(WordSet& set) override;
    void v_InitNumberMultiplicators(WordSet& set) override;
    void v_InitNounPhraseMiddleWords(WordSet& set) override;
    void v_InitEntityMiddleWords(WordSet& set) override;
    void v_InitSureVerbs(WordSet& set) override;
    void v_InitAmbiguousWords(WordSet& set) override;
    void v_InitAmbiguousVerbs(WordSet& set) override;
    void v_InitExceptionVerbs(WordSet& set) override;
    void v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules) override;
    void v_InitKeyPhraseParamaters(KeyPhraseParams& parameters) override;
    void v_InitSententialExpressions(WordSet& set) override;
    void v_InitPleonasmExpressions(WordSet& set) override;
    void v_InitPleonasmStateVerb(WordSet& set) override;
    void v_InitPleonasmAttribute(WordSet& set) override;
    void v_InitPleonasmPreVerb(WordSet& set) override;
    void v_InitPleonasmPostVerb(WordSet& set) override;
    void v_InitValidRhetoricalWords(WordSet& set) override;
    void v_InitRhetoricalInformations(RhetoricalMap& map) override;
    void v_InitConsonantSequences(WordSet& set) override;
    void v_InitVowelSequences(WordSet& set) override;
};

// Fills none of the five pleonasm lists, and no adverbs, relative pronouns or ambiguous verbs. A
// caller can't read a false from IsAdverb as proof that a German word isn't an adverb.
class ZORVOKNOWLEDGEBASE_EXPORT German : public Language {
public:
    German();
    bool IsVerbSuffix(const std::u16string& word) const override;
    bool IsAdjectiveSuffix(const std::u16string& word) const override;

protected:
    // Entries must be stored in the canonical spelling that callers pass. One written with an
    // umlaut or sharp s would never match, because lookups compare code units exactly.
    void v_InitStopWords(WordSet& set) override;
    void v_InitStopPhrases(WordSet& set) override;
    void v_InitAbbreviations(WordSet& set) override;
    void v_InitPartOfSpeech(PartOfSpeechMap& map) override;
    void v_InitPrepositions(WordSet& set) override;
    void v_InitDefiniteDeterminants(WordSet& set) override;
    void v_InitIndefiniteDeterminants(WordSet& set) override;
    void v_InitDemonstrativeDeterminants(WordSet& set) override;
    void v_InitPossessiveDeterminants(WordSet& set) override;
    // German alone fills this list and the demonstrative, possessive and quantifier pronoun lists
    // below.
    void v_InitQuantifierDeterminants(WordSet& set) override;
    void v_InitPronouns(WordSet& set) override;
    void v_InitDemonstrativePronouns(WordSet& set) override;
    void v_InitPossessivePronouns(WordSet& set) override;
    void v_InitQuantifierPronouns(WordSet& set) override;
    void v_InitConjunctions(WordSet& set) override;
    void v_InitClitiques(WordSet& set) override;
    void v_InitNumbers(WordSet& set) override;
    void v_InitNounPhraseMiddleWords(WordSet& set) override;
    void v_InitEntityMiddleWords(WordSet& set) override;
    void v_InitSureVerbs(WordSet& set) override;
    void v_InitAmbiguousWords(WordSet& set) override;
    void v_InitExceptionVerbs(WordSet& set) override;
    void v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules) override;
    void v_InitKeyPhraseParamaters(KeyPhraseParams& parameters) override;
    void v_InitSententialExpressions(WordSet& set) override;
    void v_InitValidRhetoricalWords(WordSet& set) override;
    void v_InitRhetoricalInformations(RhetoricalMap& map) override;
    // The letter sequences are the exception to the canonical spelling: here and in the vowel
    // sequences, umlauts and sharp s stay as they are.
    void v_InitConsonantSequences(WordSet& set) override;
    void v_InitVowelSequences(WordSet& set) override;
};

// The smallest set of overrides among the four languages with tables: like German it has no
// pleonasm lists, adverbs excepted from the shared gaps, since Spanish does fill those.
class ZORVOKNOWLEDGEBASE_EXPORT Spanish : public Language {
public:
    Spanish();
    bool IsVerbSuffix(const std::u16string& word) const override;
    // The only override of this test, so a true answer can come from a Spanish object alone.
    bool IsAmbiguousVerbSuffix(const std::u16string& word) const override;
    bool IsAdjectiveSuffix(const std::u16string& word) const override;

protected:
    void v_InitStopWords(WordSet& set) override;
    void v_InitStopPhrases(WordSet& set) override;
    void v_InitAbbreviations(WordSet& set) override;
    void v_InitPartOfSpeech(PartOfSpeechMap& map) override;
    void v_InitPrepositions(WordSet& set) override;
    void v_InitAdverbs(WordSet& set) override;
    void v_InitDefiniteDeterminants(WordSet& set) override;
    void v_InitIndefiniteDeterminants(WordSet& set) override;
    void v_InitDemonstrativeDeterminants(WordSet& set) override;
    void v_InitPossessiveDeterminants(WordSet& set) override;
    void v_InitPronouns(WordSet& set) override;
    void v_InitConjunctions(WordSet& set) override;
    void v_InitClitiques(WordSet& set) override;
    void v_InitNumbers(WordSet& set) override;
    void v_InitNounPhraseMiddleWords(WordSet& set) override;
    void v_InitEntityMiddleWords(WordSet& set) override;
    void v_InitSureVerbs(WordSet& set) override;
    void v_InitAmbiguousWords(WordSet& set) override;
    void v_InitExceptionVerbs(WordSet& set) override;
    void v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules) override;
    // The only class that fills the adjective list; for the others IsAdjective is false and
    // adjectives can be recognised only by other means, such as IsAdjectiveSuffix.
    void v_InitAdjectives(WordSet& set) override;
    void v_InitKeyPhraseParamaters(KeyPhraseParams& parameters) override;
    void v_InitSententialExpressions(WordSet& set) override;
    void v_InitValidRhetoricalWords(WordSet& set) override;
    void v_InitRhetoricalInformations(RhetoricalMap& map) override;
    void v_InitConsonantSequences(WordSet& set) override;
    void v_InitVowelSequences(WordSet& set) override;
};

// Stands in for language numbers without tables, such as 3. Language's own default constructor is
// protected, so a class of its own is needed to create an empty language. Its part-of-speech
// lookups give 0, but the shared sets, such as IsUnbreakable, answer as they do for any language.
class ZORVOKNOWLEDGEBASE_EXPORT DefaultLanguage : public Language {
public:
    DefaultLanguage();
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
