// The language object: construction through the init slots, the shared
// word sets, the lookups and the process-wide objects.

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseLanguages.h>

#include "KnowledgeBaseGenerated.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

namespace LanguageDetail {

// The words the tokenizer keeps whole, with their token type; both case
// spellings that must be recognised are listed.
struct UnbreakableRow {
    const char16_t* word;
    // One of the two constants defined below, copied into TypeValues::type.
    std::uint32_t type;
    // Zero in the rows whose type is WORD; only the punctuation rows name a kind.
    std::uint32_t punctuationKind;
};

// Short names that let several rows of the table below fit on one line.
constexpr std::uint32_t PUNCTUATION = TypeValues::TYPE_PUNCTUATION;
constexpr std::uint32_t WORD = TypeValues::TYPE_WORD;

// Lookups do not fold case, so each accepted spelling needs its own row: (tm) takes four, one for
// each mix of cases. A row feeds both the set and the value map of SharedSets.
const UnbreakableRow UNBREAKABLE[] = {
    {u"(c)", PUNCTUATION, TypeValues::PUNCT_COPYRIGHT},  {u"(C)", PUNCTUATION, TypeValues::PUNCT_COPYRIGHT},
    {u"(tm)", PUNCTUATION, TypeValues::PUNCT_TRADEMARK}, {u"(Tm)", PUNCTUATION, TypeValues::PUNCT_TRADEMARK},
    {u"(TM)", PUNCTUATION, TypeValues::PUNCT_TRADEMARK}, {u"(tM)", PUNCTUATION, TypeValues::PUNCT_TRADEMARK},
    {u"(r)", PUNCTUATION, TypeValues::PUNCT_TRADEMARK},  {u"(R)", PUNCTUATION, TypeValues::PUNCT_TRADEMARK},
    {u"c++", WORD, 0},      {u"C++", WORD, 0},      {u"c#", WORD, 0},       {u"C#", WORD, 0},
    {u"\u00B0c", WORD, 0},  {u"\u00B0C", WORD, 0},  {u"\u00B0f", WORD, 0},  {u"\u00B0F", WORD, 0},
    {u"\u00B0k", WORD, 0},  {u"\u00B0K", WORD, 0},  {u"g-7", WORD, 0},      {u"G-7", WORD, 0},
    {u"g-8", WORD, 0},      {u"G-8", WORD, 0},      {u"7-up", WORD, 0},     {u"7-Up", WORD, 0},
    {u"7-UP", WORD, 0},     {u"7-eleven", WORD, 0}, {u"7-Eleven", WORD, 0}, {u"7-ELEVEN", WORD, 0},
    {u"Yahoo!", WORD, 0},
};

// Words that keep their apostrophe as one token (with the "o'" surnames of
// the generated lists).
const char16_t* const APOSTROPHE_FORMS[] = {
    u"ain't", u"aren't", u"can't", u"couldn't", u"could've", u"didn't", u"don't", u"hadn't", u"hasn't",
    u"haven't", u"he'd", u"he'll", u"he's", u"he've", u"how's", u"i'd", u"i'll", u"i'm", u"isn't", u"it'd",
    u"it'll", u"it's", u"it've", u"i've", u"let's", u"mayn't", u"mightn't", u"might've", u"mustn't",
    u"needn't", u"oughtn't", u"shan't", u"she'd", u"she'll", u"she's", u"she've", u"shouldn't", u"that'd",
    u"that'll", u"that's", u"they'd", u"they'll", u"they're", u"they've", u"wasn't", u"we'd", u"we'll",
    u"we're", u"weren't", u"we've", u"what'd", u"what'll", u"what's", u"when's", u"where's", u"who'd",
    u"who'll", u"who're", u"who's", u"who've", u"won't", u"wouldn't", u"you'd", u"you'll", u"you're",
    u"you've", u"aujourd'hui", u"o'clock",
};

// Lower case only, so the caller has to lower a word such as KG first. The micro prefix is the
// micro sign U+00B5; the Greek letter mu is another character and does not match.
const char16_t* const MEASURE_ABBREVIATIONS[] = {
    u"\u00B0c", u"\u00B0f", u"\u00B0k", u"\u00B5g", u"\u00B5l", u"\u00B5m", u"\u00B5mol", u"a", u"atm", u"bq",
    u"btu", u"c", u"cal", u"cc", u"cd", u"cg", u"cl", u"cm", u"cmol", u"cps", u"dg", u"dl", u"dm", u"dmol", u"f",
    u"ft", u"g", u"gal", u"gg", u"ghz", u"gig", u"gl", u"gm", u"gmol", u"gy", u"h", u"hr", u"hrs", u"hg", u"hl",
    u"hm", u"hmol", u"hz", u"j", u"k", u"kb", u"kbs", u"khz", u"kg", u"kgs", u"kl", u"km", u"kmol", u"kv", u"kw",
    u"l", u"lb", u"lbs", u"lm", u"lx", u"m", u"mb", u"meg", u"mg", u"mhz", u"mi", u"min", u"ml", u"mm", u"mmol",
    u"mol", u"ms", u"msec", u"msecs", u"n", u"ng", u"nl", u"nm", u"nmol", u"oz", u"pa", u"pg", u"pl", u"pmol",
    u"ppm", u"pt", u"rad", u"rpm", u"s", u"sec", u"secs", u"sr", u"sv", u"t", u"tg", u"tl", u"tm", u"tmol", u"v",
    u"w", u"wb", u"yd",
};

// The word sets every language shares, built on first use.
struct SharedSets {
    // Holds the same words as unbreakableValues. The set answers the frequent question whether a
    // word is listed, and the map is read only after a hit.
    WordSet unbreakable;
    // Must have a key for each word of unbreakable, because IsUnbreakable reads it with at(),
    // which throws on an unknown key.
    std::unordered_map<std::u16string, TypeValues> unbreakableValues;
    // The contractions listed above together with the generated surnames.
    WordSet apostropheForms;
    WordSet crossLanguageStopWords;
    WordSet measureAbbreviations;

    // Fills the sets once; afterwards they are reached only through the const reference that
    // Shared returns, so threads can read them without a lock.
    SharedSets()
    {
        // Above the number of rows, so the map does not rehash while it is filled.
        unbreakableValues.reserve(100);
        for (const UnbreakableRow& row : UNBREAKABLE) {
            unbreakable.Insert(row.word);
            // Starts from the type's own defaults; only the two members set below come from the
            // row.
            TypeValues values;
            values.type = row.type;
            values.punctuationKind = row.punctuationKind;
            unbreakableValues.emplace(row.word, values);  // a repeated word keeps its first values
        }
        apostropheForms.Insert(APOSTROPHE_FORMS, static_cast<std::uint32_t>(std::size(APOSTROPHE_FORMS)));
        apostropheForms.Insert(kSharedSurnames);
        crossLanguageStopWords.Insert(kSharedCrossLanguageStopWords);
        measureAbbreviations.Insert(MEASURE_ABBREVIATIONS,
                                    static_cast<std::uint32_t>(std::size(MEASURE_ABBREVIATIONS)));
    }
};

// Raised inside std::call_once when memory ran out, so that the flag stays
// unset and a later call tries again.
struct OutOfMemory {};

// One process-wide object, built once (std::call_once publishes it to every
// thread) and destroyed when the library unloads. A failed build leaves it
// unbuilt; the next call tries again.
template <class T>
class Singleton {
public:
    // Returns the object, building it on the first call. Null means that the memory for the object
    // itself could not be had. An exception from T's constructor is not caught here: it reaches
    // the caller and leaves the flag unset, so a later call builds again.
    T* Get()
    {
        // Once built, one acquire load: the shared sets are asked about
        // every raw token and a language about every word, and std::call_once
        // sets up its thread-local state on every call.
        if (T* ready = m_Ready.load(std::memory_order_acquire))
            return ready;
        try {
            // Threads that arrive during a build wait here. If the build throws, one of them takes
            // over and tries it. Building a language enters the shared sets' Singleton from inside
            // this call, which works because each Singleton has its own flag; the shared sets must
            // not ask for a language in turn.
            std::call_once(m_Once, [this] {
                // The nothrow form covers only the allocation of T itself; what T allocates while
                // it is being constructed can still throw std::bad_alloc.
                std::unique_ptr<T> object(new (std::nothrow) T());
                if (!object)
                    throw OutOfMemory{};
                // Ownership moves first and the pointer is published last. A thread that sees the
                // pointer through its acquire load therefore also sees the finished object.
                m_Object = std::move(object);
                m_Ready.store(m_Object.get(), std::memory_order_release);
            });
        } catch (const OutOfMemory&) {
            // Only the private marker type ends as null, which keeps this case apart from errors
            // raised by T's constructor.
            return nullptr;
        }
        // Reading the member without the atomic is sound here, because returning from call_once
        // orders this thread after the build.
        return m_Object.get();
    }

private:
    std::once_flag m_Once;
    // Owns the object until static destruction; pointers handed out by Get are borrowed and must
    // not be deleted or used after that.
    std::unique_ptr<T> m_Object;
    // A non-owning copy of m_Object for the fast path, null until the build has finished.
    std::atomic<T*> m_Ready{nullptr};
};

// One holder for each language, so a language that is never asked for costs no word lists.
Singleton<English> g_English;
Singleton<French> g_French;
Singleton<German> g_German;
Singleton<Spanish> g_Spanish;
Singleton<DefaultLanguage> g_Default;
Singleton<SharedSets> g_Shared;

// Turns a null from Get into std::bad_alloc, so the lookups can use a plain reference. The first
// use may therefore throw, also when it happens inside the construction of a language.
const SharedSets& Shared()
{
    const SharedSets* shared = g_Shared.Get();
    if (shared == nullptr)
        throw std::bad_alloc();
    return *shared;
}

} // namespace LanguageDetail

// Tries the rules in turn and accepts on the first one that fits; a rule that fails only passes
// the word on, so their order affects speed and not the answer. With the ending er and the word
// parler, length is 2 and before is 4, so word[3], the l, is checked against notBefore and
// word[2], the r, against notBefore2.
bool SuffixTable::Accepts(const std::u16string& word) const
{
    if (word.size() < minLength)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SuffixRule& rule = rules[i];
        const std::size_t length = std::char_traits<char16_t>::length(rule.ending);
        // The size tests must come before compare: for a word shorter than the ending, word.size()
        // - length would wrap round to a huge position and compare would throw.
        if (word.size() < rule.minLength || word.size() < length ||
            word.compare(word.size() - length, length, rule.ending) != 0)
            continue;
        // The number of characters in front of the ending; zero when the word is the ending
        // itself, and then neither letter check applies.
        const std::size_t before = word.size() - length;
        // The guard keeps before - 1 inside the word. The length of notBefore is read here, so a
        // rule needs a terminated string even when it excludes no letter.
        if (before >= 1 && std::char_traits<char16_t>::find(rule.notBefore, std::char_traits<char16_t>::length(rule.notBefore), word[before - 1]) != nullptr)
            continue;
        // Needs two characters in front of the ending; with just one, the second exclusion is
        // skipped and the rule can still accept.
        if (before >= 2 && std::char_traits<char16_t>::find(rule.notBefore2, std::char_traits<char16_t>::length(rule.notBefore2), word[before - 2]) != nullptr)
            continue;
        return true;
    }
    return false;
}

// For d'abord the first separator is at 1, so d is inserted and start becomes 2. No other
// separator follows, so end becomes 7, abord is inserted, and start becomes 8, which ends the
// loop.
void InsertWordsOf(const char16_t* phrase, WordSet& set)
{
    const std::u16string_view text(phrase);
    std::size_t start = 0;
    // start may equal the size, after a trailing separator or for an empty phrase; that last round
    // finds nothing and inserts nothing.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(u" '", start);
        if (end == std::u16string_view::npos)
            end = text.size();
        // Two separators in a row, or one at the start, give an empty piece, which is skipped.
        if (end > start)
            set.Insert(text.substr(start, end - start));
        start = end + 1;
    }
}

// Returns a shared object that the caller does not own; repeated calls with the same number give
// the same pointer. The result can be null when memory runs out, so it has to be checked.
Language* Language::GetLanguage(std::int32_t language)
{
    using namespace LanguageDetail;
    switch (language) {
    case ENGLISH: return g_English.Get();
    case FRENCH: return g_French.Get();
    case GERMAN: return g_German.Get();
    case SPANISH: return g_Spanish.Get();
    // Numbers outside the four cases, negative ones included, get the default language and not an
    // error.
    default: return g_Default.Get();
    }
}

// Only reserves space. Init is left to the derived constructors, since a virtual call made here
// would reach the empty slots of this class.
Language::Language()
{
    m_PartOfSpeech.reserve(100);
    m_RhetoricalInformations.reserve(100);
}

Language::~Language() = default;

// Copies the finished lists, maps and facts member by member; Init is not run again for the copy.
Language::Language(const Language&) = default;
Language& Language::operator=(const Language&) = default;

// A language without verb endings recognises no verb by its suffix. French and German override
// this with their generated tables.
bool Language::IsVerbSuffix(const std::u16string&) const
{
    return false;
}

bool Language::IsAmbiguousVerbSuffix(const std::u16string&) const
{
    return false;
}

bool Language::IsAdjectiveSuffix(const std::u16string&) const
{
    return false;
}

// The word must equal a whole marker text, spaces and case included. information may be null when
// only the answer matters, and it is left untouched when the marker is not found.
bool Language::IsRhetoricalMarker(const std::u16string& word, RhetoricalInformation* information) const
{
    const auto found = m_RhetoricalInformations.find(word);
    if (found == m_RhetoricalInformations.end())
        return false;
    if (information != nullptr)
        *information = found->second;
    return true;
}

// Asks the shared sets, so the answer is the same for each language. values is written only on a
// hit.
bool Language::IsUnbreakable(const std::u16string& word, TypeValues* values) const
{
    const LanguageDetail::SharedSets& shared = LanguageDetail::Shared();
    if (!shared.unbreakable.Contains(word))
        return false;
    // at() finds the key because the SharedSets constructor adds each row to the set and to the
    // map in the same pass.
    if (values != nullptr)
        *values = shared.unbreakableValues.at(word);
    return true;
}

// The contractions are stored in lower case, so a capitalised Don't has to be lowered before the
// call.
bool Language::IsUnbreakableApos(const std::u16string& word) const
{
    return LanguageDetail::Shared().apostropheForms.Contains(word);
}

bool Language::IsCrossLanguageStopWord(const std::u16string& word) const
{
    return LanguageDetail::Shared().crossLanguageStopWords.Contains(word);
}

bool Language::IsMeasureAbbreviation(const std::u16string& word) const
{
    return LanguageDetail::Shared().measureAbbreviations.Contains(word);
}

// The position of a name is a contract: it is the index into the array of FindList and the bit
// number used by BuildFacts. prepositions is fourth, so its index is 3 and its bit is 1 << 3, or
// 8. Adding, removing or moving a name means the same change in that array and in the WordList
// enum.
const std::vector<std::string>& Language::ListNames()
{
    // A function-local static is built once, even with several threads, and its reference stays
    // good until static destruction.
    static const std::vector<std::string> names = {
        "stop-words",
        "stop-phrases",
        "abbreviations",
        "prepositions",
        "adverbs",
        "definite-determinants",
        "indefinite-determinants",
        "demonstrative-determinants",
        "possessive-determinants",
        "quantifier-determinants",
        "pronouns",
        "relative-pronouns",
        "demonstrative-pronouns",
        "possessive-pronouns",
        "quantifier-pronouns",
        "pronoun-subset",
        "subject-pronouns",
        "conjunctions",
        "clitiques",
        "sure-clitiques",
        "adjectives",
        "auxiliars",
        "particles",
        "number-multiplicators",
        "entity-middle-words",
        "noun-phrase-middle-words",
        "numbers",
        "sure-verbs",
        "ambiguous-words",
        "ambiguous-verbs",
        "exception-verbs",
        "sentential-expressions",
        "pleonasm-expressions",
        "pleonasm-state-verb",
        "pleonasm-attribute",
        "pleonasm-pre-verb",
        "pleonasm-post-verb",
        "valid-rhetorical-words",
        "consonant-sequences",
        "vowel-sequences",
    };
    return names;
}

// Finds a list by its exact name and returns null for an unknown one. The pointer leads into this
// object, so it lives no longer than the object does.
const WordSet* Language::FindList(const std::string& name) const
{
    // Same order and same length as ListNames. The size check in BuildFacts compares the names
    // with the enum and does not look at this array, so the two have to be kept in step by hand.
    const WordSet* const lists[] = {
        &m_StopWords,
        &m_StopPhrases,
        &m_Abbreviations,
        &m_Prepositions,
        &m_Adverbs,
        &m_DefiniteDeterminants,
        &m_IndefiniteDeterminants,
        &m_DemonstrativeDeterminants,
        &m_PossessiveDeterminants,
        &m_QuantifierDeterminants,
        &m_Pronouns,
        &m_RelativePronouns,
        &m_DemonstrativePronouns,
        &m_PossessivePronouns,
        &m_QuantifierPronouns,
        &m_PronounSubset,
        &m_SubjectPronouns,
        &m_Conjunctions,
        &m_Clitiques,
        &m_SureClitiques,
        &m_Adjectives,
        &m_Auxiliars,
        &m_Particles,
        &m_NumberMultiplicators,
        &m_EntityMiddleWords,
        &m_NounPhraseMiddleWords,
        &m_Numbers,
        &m_SureVerbs,
        &m_AmbiguousWords,
        &m_AmbiguousVerbs,
        &m_ExceptionVerbs,
        &m_SententialExpressions,
        &m_PleonasmExpressions,
        &m_PleonasmStateVerb,
        &m_PleonasmAttribute,
        &m_PleonasmPreVerb,
        &m_PleonasmPostVerb,
        &m_ValidRhetoricalWords,
        &m_ConsonantSequences,
        &m_VowelSequences,
    };
    const std::vector<std::string>& names = ListNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return lists[i];
    return nullptr;
}

// operator[] creates a missing word with zero bits, and the OR then keeps what earlier lists gave
// it. French nous passes through here three times and ends with the pronoun, sure-clitic and
// clitic bits.
void Language::AddPOS(PartOfSpeechMap& map, const char16_t* const* words, std::uint32_t count, EnumPOSTypes bit) const
{
    for (std::uint32_t i = 0; i < count; ++i)
        map[words[i]] |= bit;
}

// The block stores its words end to end, each closed by a null character, and count tells where to
// stop. After a word of 3 characters the pointer moves on by 4, past the null, to the next word.
void Language::AddPOS(PartOfSpeechMap& map, const WordBlock& words, EnumPOSTypes bit) const
{
    const char16_t* word = words.words;
    for (std::uint32_t i = 0; i < words.count; ++i) {
        const std::size_t length = std::char_traits<char16_t>::length(word);
        map[std::u16string(word, length)] |= bit;
        word += length + 1;
    }
}

// Calls each slot with its own member, so the slots do not depend on one another's order. It must
// be called from the constructor of the concrete language, where the virtual calls reach that
// language's overrides.
void Language::Init()
{
    v_InitStopWords(m_StopWords);
    v_InitStopPhrases(m_StopPhrases);
    v_InitAbbreviations(m_Abbreviations);
    v_InitPartOfSpeech(m_PartOfSpeech);
    v_InitPrepositions(m_Prepositions);
    v_InitAdverbs(m_Adverbs);
    v_InitDefiniteDeterminants(m_DefiniteDeterminants);
    v_InitIndefiniteDeterminants(m_IndefiniteDeterminants);
    v_InitDemonstrativeDeterminants(m_DemonstrativeDeterminants);
    v_InitPossessiveDeterminants(m_PossessiveDeterminants);
    v_InitQuantifierDeterminants(m_QuantifierDeterminants);
    v_InitPronouns(m_Pronouns);
    v_InitRelativePronouns(m_RelativePronouns);
    v_InitDemonstrativePronouns(m_DemonstrativePronouns);
    v_InitPossessivePronouns(m_PossessivePronouns);
    v_InitQuantifierPronouns(m_QuantifierPronouns);
    v_InitPronounSubset(m_PronounSubset);
    v_InitSubjectPronouns(m_SubjectPronouns);
    v_InitConjunctions(m_Conjunctions);
    v_InitClitiques(m_Clitiques);
    v_InitSureClitiques(m_SureClitiques);
    v_InitAdjectives(m_Adjectives);
    v_InitAuxiliars(m_Auxiliars);
    v_InitParticles(m_Particles);
    v_InitNumbers(m_Numbers);
    v_InitNumberMultiplicators(m_NumberMultiplicators);
    v_InitNounPhraseMiddleWords(m_NounPhraseMiddleWords);
    v_InitEntityMiddleWords(m_EntityMiddleWords);
    v_InitSureVerbs(m_SureVerbs);
    v_InitAmbiguousWords(m_AmbiguousWords);
    v_InitAmbiguousVerbs(m_AmbiguousVerbs);
    v_InitExceptionVerbs(m_ExceptionVerbs);
    v_InitDisambiguationVerbRules(m_DisambiguationVerbRules);
    v_InitKeyPhraseParamaters(m_KeyPhraseParamaters);
    v_InitSententialExpressions(m_SententialExpressions);
    v_InitPleonasmExpressions(m_PleonasmExpressions);
    v_InitPleonasmStateVerb(m_PleonasmStateVerb);
    v_InitPleonasmAttribute(m_PleonasmAttribute);
    v_InitPleonasmPreVerb(m_PleonasmPreVerb);
    v_InitPleonasmPostVerb(m_PleonasmPostVerb);
    v_InitValidRhetoricalWords(m_ValidRhetoricalWords);
    v_InitRhetoricalInformations(m_RhetoricalInformations);
    v_InitConsonantSequences(m_ConsonantSequences);
    v_InitVowelSequences(m_VowelSequences);
    // Has to stay last, because it reads the sets and the part-of-speech map that the slots above
    // have filled.
    BuildFacts();
}

// Merges the lists into one index, so that a single lookup of a word can give its membership in
// each list, as bits, and its part of speech. French avant gets at least bit 3 from prepositions
// and bit 37 from valid-rhetorical-words. Later changes to a set do not reach the index.
void Language::BuildFacts()
{
    m_Facts = WordFactsIndex();
    const std::vector<std::string>& names = ListNames();
    // The shared lists take the bits from LIST_UNBREAKABLE on, so the named lists must fill
    // exactly the ones below it. With one name more or fewer, bits would be read as the wrong
    // list; the exception stops construction instead.
    if (names.size() != LIST_UNBREAKABLE)
        throw std::logic_error("the word lists and their facts bits differ");
    const LanguageDetail::SharedSets& shared = LanguageDetail::Shared();
    // An upper bound: a word found in several lists is counted once for each, so the reserve
    // covers at least the number of distinct words.
    std::size_t words = m_PartOfSpeech.size() + shared.unbreakable.Size() + shared.apostropheForms.Size() +
                        shared.crossLanguageStopWords.Size() + shared.measureAbbreviations.Size();
    for (const std::string& name : names)
        words += FindList(name)->Size();
    m_Facts.Reserve(words);
    for (std::uint32_t list = 0; list < names.size(); ++list) {
        // The 64-bit one matters, because there are 40 named lists and a 32-bit shift would not
        // reach the later bits.
        const std::uint64_t bit = std::uint64_t{1} << list;
        FindList(names[list])->ForEach([&](std::u16string_view word) { m_Facts.AddLists(word, bit); });
    }
    // These four belong to no single language and have no name in ListNames, so their bit numbers
    // come straight from the enum.
    const std::pair<const WordSet*, WordList> sharedLists[] = {
        {&shared.unbreakable, LIST_UNBREAKABLE},
        {&shared.apostropheForms, LIST_UNBREAKABLE_APOSTROPHE},
        {&shared.crossLanguageStopWords, LIST_CROSS_LANGUAGE_STOP_WORDS},
        {&shared.measureAbbreviations, LIST_MEASURE_ABBREVIATIONS},
    };
    for (const auto& [set, list] : sharedLists) {
        const std::uint64_t bit = std::uint64_t{1} << list;
        set->ForEach([&](std::u16string_view word) { m_Facts.AddLists(word, bit); });
    }
    // Runs over the map and not the lists, as the map already holds the combined bits for each
    // word.
    for (const auto& [word, partOfSpeech] : m_PartOfSpeech)
        m_Facts.AddPartOfSpeech(word, partOfSpeech);
}

// The slots are empty and not pure, so a language defines only those it has data for, and the
// others leave their list empty.
void Language::v_InitStopWords(WordSet&) {}
void Language::v_InitStopPhrases(WordSet&) {}
void Language::v_InitAbbreviations(WordSet&) {}
void Language::v_InitPartOfSpeech(PartOfSpeechMap&) {}
void Language::v_InitPrepositions(WordSet&) {}
void Language::v_InitAdverbs(WordSet&) {}
void Language::v_InitDefiniteDeterminants(WordSet&) {}
void Language::v_InitIndefiniteDeterminants(WordSet&) {}
void Language::v_InitDemonstrativeDeterminants(WordSet&) {}
void Language::v_InitPossessiveDeterminants(WordSet&) {}
void Language::v_InitQuantifierDeterminants(WordSet&) {}
void Language::v_InitPronouns(WordSet&) {}
void Language::v_InitRelativePronouns(WordSet&) {}
void Language::v_InitDemonstrativePronouns(WordSet&) {}
void Language::v_InitPossessivePronouns(WordSet&) {}
void Language::v_InitQuantifierPronouns(WordSet&) {}
void Language::v_InitPronounSubset(WordSet&) {}
void Language::v_InitSubjectPronouns(WordSet&) {}
void Language::v_InitConjunctions(WordSet&) {}
void Language::v_InitClitiques(WordSet&) {}
void Language::v_InitSureClitiques(WordSet&) {}
void Language::v_InitAuxiliars(WordSet&) {}
void Language::v_InitParticles(WordSet&) {}
void Language::v_InitNumbers(WordSet&) {}
void Language::v_InitNumberMultiplicators(WordSet&) {}
void Language::v_InitNounPhraseMiddleWords(WordSet&) {}
void Language::v_InitEntityMiddleWords(WordSet&) {}
void Language::v_InitSureVerbs(WordSet&) {}
void Language::v_InitAmbiguousWords(WordSet&) {}
void Language::v_InitAmbiguousVerbs(WordSet&) {}
void Language::v_InitExceptionVerbs(WordSet&) {}
// Without an override there are no rules, and the vector stays as it was constructed.
void Language::v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>&) {}
void Language::v_InitAdjectives(WordSet&) {}
// Leaves the parameters at the values they had when the object was constructed.
void Language::v_InitKeyPhraseParamaters(KeyPhraseParams&) {}
void Language::v_InitSententialExpressions(WordSet&) {}
void Language::v_InitPleonasmExpressions(WordSet&) {}
void Language::v_InitPleonasmStateVerb(WordSet&) {}
void Language::v_InitPleonasmAttribute(WordSet&) {}
void Language::v_InitPleonasmPreVerb(WordSet&) {}
void Language::v_InitPleonasmPostVerb(WordSet&) {}
void Language::v_InitValidRhetoricalWords(WordSet&) {}
void Language::v_InitRhetoricalInformations(RhetoricalMap&) {}
void Language::v_InitConsonantSequences(WordSet&) {}
void Language::v_InitVowelSequences(WordSet&) {}

// Needs Init although it brings no words of its own here: Init ends in BuildFacts, which puts the
// shared lists into the index.
DefaultLanguage::DefaultLanguage()
{
    Init();
}

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
