#pragma once
// The knowledge-base language object: the compiled-in word knowledge of one
// language (stop words and phrases, abbreviations, closed word classes, the
// part-of-speech map, verb forms and their disambiguation rules, rhetorical
// markers, pleonasm expressions, key-phrase weights and the letter
// sequences a word may contain), and the word sets every language shares.
//
// GetLanguage hands out one object per language for the life of the
// process; it is built on first use and read-only afterwards (except the
// key-phrase parameters, which a training run may replace before analysis
// starts), so any number of threads may look words up at once.
//
// Every lookup compares UTF-16 code units exactly: callers pass the
// lower-case canonical form of a word (German without umlauts or sharp s,
// except for the letter sequences).

#include <ZorvoKnowledgeBase/ZorvoKnowledgeBaseExport.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseTypes.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseWordFacts.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseWordSet.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

class ZORVOKNOWLEDGEBASE_EXPORT Language {
public:
    // The language numbers of the base runtime that have tables of their
    // own; every other value gets the default language.
    enum LanguageId : std::int32_t { ENGLISH = 1, FRENCH = 2, GERMAN = 4, SPANISH = 5 };

    // The process-wide object of a language (never null unless memory is
    // exhausted); the caller never frees it.
    static Language* GetLanguage(std::int32_t language);

    // The language's ending tests (false in the base and the default
    // language).
    virtual bool IsVerbSuffix(const std::u16string& word) const;
    virtual bool IsAmbiguousVerbSuffix(const std::u16string& word) const;
    virtual bool IsAdjectiveSuffix(const std::u16string& word) const;

    virtual ~Language();

    // A deep copy; the copy is a plain Language (its ending tests answer
    // false whatever the source's class). Assignment keeps the target's
    // class.
    Language(const Language&);
    Language& operator=(const Language&);

    // Membership of the word in one list of the language.
    bool IsStopWord(const std::u16string& word) const { return m_StopWords.Contains(word); }
    bool IsStopPhrase(const std::u16string& word) const { return m_StopPhrases.Contains(word); }
    bool IsAbbreviation(const std::u16string& word) const { return m_Abbreviations.Contains(word); }
    bool IsPreposition(const std::u16string& word) const { return m_Prepositions.Contains(word); }
    bool IsAdverb(const std::u16string& word) const { return m_Adverbs.Contains(word); }
    bool IsDefiniteDeterminant(const std::u16string& word) const { return m_DefiniteDeterminants.Contains(word); }
    bool IsIndefiniteDeterminant(const std::u16string& word) const { return m_IndefiniteDeterminants.Contains(word); }
    bool IsDemonstrativeDeterminant(const std::u16string& word) const { return m_DemonstrativeDeterminants.Contains(word); }
    bool IsPossessiveDeterminant(const std::u16string& word) const { return m_PossessiveDeterminants.Contains(word); }
    bool IsQuantifierDeterminant(const std::u16string& word) const { return m_QuantifierDeterminants.Contains(word); }
    bool IsPronoun(const std::u16string& word) const { return m_Pronouns.Contains(word); }
    bool IsRelativePronoun(const std::u16string& word) const { return m_RelativePronouns.Contains(word); }
    bool IsDemonstrativePronoun(const std::u16string& word) const { return m_DemonstrativePronouns.Contains(word); }
    bool IsPossessivePronoun(const std::u16string& word) const { return m_PossessivePronouns.Contains(word); }
    bool IsQuantifierPronoun(const std::u16string& word) const { return m_QuantifierPronouns.Contains(word); }
    bool IsPronounSubset(const std::u16string& word) const { return m_PronounSubset.Contains(word); }
    bool IsSubjectPronoun(const std::u16string& word) const { return m_SubjectPronouns.Contains(word); }
    bool IsConjunction(const std::u16string& word) const { return m_Conjunctions.Contains(word); }
    bool IsClitique(const std::u16string& word) const { return m_Clitiques.Contains(word); }
    bool IsSureClitique(const std::u16string& word) const { return m_SureClitiques.Contains(word); }
    bool IsAdjective(const std::u16string& word) const { return m_Adjectives.Contains(word); }
    bool IsAuxiliar(const std::u16string& word) const { return m_Auxiliars.Contains(word); }
    bool IsParticle(const std::u16string& word) const { return m_Particles.Contains(word); }
    bool IsNumberMultiplicator(const std::u16string& word) const { return m_NumberMultiplicators.Contains(word); }
    bool IsEntityMiddleWord(const std::u16string& word) const { return m_EntityMiddleWords.Contains(word); }
    bool IsNounPhraseMiddleWord(const std::u16string& word) const { return m_NounPhraseMiddleWords.Contains(word); }
    bool IsNumber(const std::u16string& word) const { return m_Numbers.Contains(word); }
    bool IsSureVerb(const std::u16string& word) const { return m_SureVerbs.Contains(word); }
    bool IsAmbiguousWord(const std::u16string& word) const { return m_AmbiguousWords.Contains(word); }
    bool IsAmbiguousVerb(const std::u16string& word) const { return m_AmbiguousVerbs.Contains(word); }
    bool IsExceptionVerb(const std::u16string& word) const { return m_ExceptionVerbs.Contains(word); }
    bool IsSententialExpression(const std::u16string& word) const { return m_SententialExpressions.Contains(word); }
    bool IsPleonasmExpression(const std::u16string& word) const { return m_PleonasmExpressions.Contains(word); }
    bool IsPleonasmStateVerb(const std::u16string& word) const { return m_PleonasmStateVerb.Contains(word); }
    bool IsPleonasmAttribute(const std::u16string& word) const { return m_PleonasmAttribute.Contains(word); }
    bool IsPleonasmPreVerb(const std::u16string& word) const { return m_PleonasmPreVerb.Contains(word); }
    bool IsPleonasmPostVerb(const std::u16string& word) const { return m_PleonasmPostVerb.Contains(word); }
    bool IsValidRhetoricalWord(const std::u16string& word) const { return m_ValidRhetoricalWords.Contains(word); }
    bool IsConsonantSequence(const std::u16string& word) const { return m_ConsonantSequences.Contains(word); }
    bool IsVowelSequence(const std::u16string& word) const { return m_VowelSequences.Contains(word); }

    // The word's part-of-speech bits; 0 when the word is not in the map.
    std::uint32_t GetPartOfSpeech(const std::u16string& word) const { return m_Facts.Find(word).partOfSpeech; }

    // Every list's answer about the word at once (the language's lists,
    // the shared sets and the part of speech), in one lookup: for callers
    // that ask several lists about the same word.
    WordFacts Facts(std::u16string_view word) const { return m_Facts.Find(word); }

    // True when the word (or phrase of words separated by single spaces) is
    // a rhetorical marker; its properties are then copied into `information`
    // when that is not null. Absent: the record is left untouched.
    bool IsRhetoricalMarker(const std::u16string& word, RhetoricalInformation* information) const;

    // The shared sets: the same answer whichever language is asked.
    // IsUnbreakable copies the word's token type into `values` (when not
    // null) on success.
    bool IsUnbreakable(const std::u16string& word, TypeValues* values) const;
    bool IsUnbreakableApos(const std::u16string& word) const;
    bool IsCrossLanguageStopWord(const std::u16string& word) const;
    bool IsMeasureAbbreviation(const std::u16string& word) const;

    // The verb disambiguation rules in order; the first that applies decides.
    const std::vector<DisambiguationRule>& DisambiguationVerbRules() const { return m_DisambiguationVerbRules; }

    // The key-phrase weights, and their replacement (seen by every user of
    // this language; not synchronised: set them before analysis starts).
    const KeyPhraseParams& KeyPhraseParameters() const { return m_KeyPhraseParamaters; }
    void KeyPhraseParameters(const KeyPhraseParams& parameters) { m_KeyPhraseParamaters = parameters; }

    // A word list by its name (the init slot's list, in lower case with
    // hyphens: "stop-words", "sure-verbs", "consonant-sequences", ...), for
    // diagnostics and tests; null for an unknown name.
    const WordSet* FindList(const std::string& name) const;
    // The names FindList knows, in member order.
    static const std::vector<std::string>& ListNames();

protected:
    using PartOfSpeechMap = std::unordered_map<std::u16string, std::uint32_t>;
    using RhetoricalMap = std::unordered_map<std::u16string, RhetoricalInformation>;

    Language();

    // Fills every member through the init slots, in the fixed build order.
    // A derived constructor calls it once its own class is in place.
    void Init();

    // ORs `bit` into the part of speech of each word (inserting it first
    // when needed).
    void AddPOS(PartOfSpeechMap& map, const char16_t* const* words, std::uint32_t count, EnumPOSTypes bit) const;
    void AddPOS(PartOfSpeechMap& map, const WordBlock& words, EnumPOSTypes bit) const;

    // Indexes the facts of every word of the lists, once they are filled.
    void BuildFacts();

    // The init slots, in slot order; each fills the one member it is given.
    // The base fills nothing.
    virtual void v_InitStopWords(WordSet& stopWords);
    virtual void v_InitStopPhrases(WordSet& stopPhrases);
    virtual void v_InitAbbreviations(WordSet& abbreviations);
    virtual void v_InitPartOfSpeech(PartOfSpeechMap& partOfSpeech);
    virtual void v_InitPrepositions(WordSet& prepositions);
    virtual void v_InitAdverbs(WordSet& adverbs);
    virtual void v_InitDefiniteDeterminants(WordSet& definiteDeterminants);
    virtual void v_InitIndefiniteDeterminants(WordSet& indefiniteDeterminants);
    virtual void v_InitDemonstrativeDeterminants(WordSet& demonstrativeDeterminants);
    virtual void v_InitPossessiveDeterminants(WordSet& possessiveDeterminants);
    virtual void v_InitQuantifierDeterminants(WordSet& quantifierDeterminants);
    virtual void v_InitPronouns(WordSet& pronouns);
    virtual void v_InitRelativePronouns(WordSet& relativePronouns);
    virtual void v_InitDemonstrativePronouns(WordSet& demonstrativePronouns);
    virtual void v_InitPossessivePronouns(WordSet& possessivePronouns);
    virtual void v_InitQuantifierPronouns(WordSet& quantifierPronouns);
    virtual void v_InitPronounSubset(WordSet& pronounSubset);
    virtual void v_InitSubjectPronouns(WordSet& subjectPronouns);
    virtual void v_InitConjunctions(WordSet& conjunctions);
    virtual void v_InitClitiques(WordSet& clitiques);
    virtual void v_InitSureClitiques(WordSet& sureClitiques);
    virtual void v_InitAuxiliars(WordSet& auxiliars);
    virtual void v_InitParticles(WordSet& particles);
    virtual void v_InitNumbers(WordSet& numbers);
    virtual void v_InitNumberMultiplicators(WordSet& numberMultiplicators);
    virtual void v_InitNounPhraseMiddleWords(WordSet& nounPhraseMiddleWords);
    virtual void v_InitEntityMiddleWords(WordSet& entityMiddleWords);
    virtual void v_InitSureVerbs(WordSet& sureVerbs);
    virtual void v_InitAmbiguousWords(WordSet& ambiguousWords);
    virtual void v_InitAmbiguousVerbs(WordSet& ambiguousVerbs);
    virtual void v_InitExceptionVerbs(WordSet& exceptionVerbs);
    virtual void v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& disambiguationVerbRules);
    virtual void v_InitAdjectives(WordSet& adjectives);
    virtual void v_InitKeyPhraseParamaters(KeyPhraseParams& keyPhraseParamaters);
    virtual void v_InitSententialExpressions(WordSet& sententialExpressions);
    virtual void v_InitPleonasmExpressions(WordSet& pleonasmExpressions);
    virtual void v_InitPleonasmStateVerb(WordSet& pleonasmStateVerb);
    virtual void v_InitPleonasmAttribute(WordSet& pleonasmAttribute);
    virtual void v_InitPleonasmPreVerb(WordSet& pleonasmPreVerb);
    virtual void v_InitPleonasmPostVerb(WordSet& pleonasmPostVerb);
    virtual void v_InitValidRhetoricalWords(WordSet& validRhetoricalWords);
    virtual void v_InitRhetoricalInformations(RhetoricalMap& rhetoricalInformations);
    virtual void v_InitConsonantSequences(WordSet& consonantSequences);
    virtual void v_InitVowelSequences(WordSet& vowelSequences);

private:
    WordSet m_StopWords;
    WordSet m_StopPhrases;
    WordSet m_Abbreviations;
    PartOfSpeechMap m_PartOfSpeech;
    WordSet m_Prepositions;
    WordSet m_Adverbs;
    WordSet m_DefiniteDeterminants;
    WordSet m_IndefiniteDeterminants;
    WordSet m_DemonstrativeDeterminants;
    WordSet m_PossessiveDeterminants;
    WordSet m_QuantifierDeterminants;
    WordSet m_Pronouns;
    WordSet m_RelativePronouns;
    WordSet m_DemonstrativePronouns;
    WordSet m_PossessivePronouns;
    WordSet m_QuantifierPronouns;
    WordSet m_PronounSubset;
    WordSet m_SubjectPronouns;
    WordSet m_Conjunctions;
    WordSet m_Clitiques;
    WordSet m_SureClitiques;
    WordSet m_Adjectives;
    WordSet m_Auxiliars;
    WordSet m_Particles;
    WordSet m_NumberMultiplicators;
    WordSet m_EntityMiddleWords;
    WordSet m_NounPhraseMiddleWords;
    WordSet m_Numbers;
    WordSet m_SureVerbs;
    WordSet m_AmbiguousWords;
    WordSet m_AmbiguousVerbs;
    WordSet m_ExceptionVerbs;
    std::vector<DisambiguationRule> m_DisambiguationVerbRules;
    KeyPhraseParams m_KeyPhraseParamaters;
    WordSet m_SententialExpressions;
    WordSet m_PleonasmExpressions;
    WordSet m_PleonasmStateVerb;
    WordSet m_PleonasmAttribute;
    WordSet m_PleonasmPreVerb;
    WordSet m_PleonasmPostVerb;
    WordSet m_ValidRhetoricalWords;
    RhetoricalMap m_RhetoricalInformations;
    WordSet m_ConsonantSequences;
    WordSet m_VowelSequences;
    // Every word above, with the lists that hold it and its part of speech.
    WordFactsIndex m_Facts;
};

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
