// The knowledge base: the language objects and their identities, the
// designed lookups and ending tests, the transcribed list sizes, the given
// first entries and spelling conventions of the generated lists, and
// lookups from many threads.

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>
#include <ZorvoKnowledgeBase/KnowledgeBaseLanguages.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VorskLanguage::Quorin::KnowledgeBaseImport;

// Hands out the object that Language itself keeps for a number, by reference, so tests neither
// copy nor delete it. In the calls below 1 is English, 2 French, 4 German and 5 Spanish; 0 reaches
// the default language.
const Language& Of(std::int32_t language)
{
    const Language* object = Language::GetLanguage(language);
    EXPECT_NE(object, nullptr);
    return *object;
}

// Turns UTF-8 into one UTF-16 unit per code point, so its input must stay at or below U+FFFF; the
// data words and decimal numbers passed here are expected to. The lead byte tells how many
// continuation bytes follow, and its mask shrinks with that count. For "ç", bytes C3 A7, one extra
// byte follows: C3 & 1F gives 3, then (3 << 6) | 27 gives E7.
std::u16string Widen(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t code = c;
        std::size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (extra != 0)
            code = c & (0x3F >> extra);
        // The second bound ends the sequence at the end of the text, so a cut-off last character
        // reads nothing past it.
        for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        out.push_back(static_cast<char16_t>(code));
    }
    return out;
}

// Comparing pointers shows that a number leads to the same object at each call, which the setter
// test further down relies on. The casts check the dynamic type, since GetLanguage returns the
// base class.
TEST(KnowledgeBaseLanguage, OneObjectPerLanguage)
{
    EXPECT_EQ(Language::GetLanguage(1), Language::GetLanguage(1));
    EXPECT_NE(dynamic_cast<English*>(Language::GetLanguage(1)), nullptr);
    EXPECT_NE(dynamic_cast<French*>(Language::GetLanguage(2)), nullptr);
    EXPECT_NE(dynamic_cast<German*>(Language::GetLanguage(4)), nullptr);
    EXPECT_NE(dynamic_cast<Spanish*>(Language::GetLanguage(5)), nullptr);
    Language* defaultLanguage = Language::GetLanguage(3);
    EXPECT_NE(dynamic_cast<DefaultLanguage*>(defaultLanguage), nullptr);
    // Numbers without a language of their own, zero and negative ones included, fall back to the
    // very object that 3 gives, not to null.
    for (std::int32_t other : {0, 6, 99, -1})
        EXPECT_EQ(Language::GetLanguage(other), defaultLanguage) << other;
}

// With its own lists empty, the default language still answers from the sets that all languages
// share. The first group of checks expects nothing, the last four expect hits although no language
// was chosen.
TEST(KnowledgeBaseLanguage, TheDefaultLanguageKnowsOnlyTheSharedSets)
{
    const Language& none = Of(0);
    // FindList gives an empty list rather than null for a name the language has no words for, so
    // callers can ask for Size directly.
    for (const std::string& name : Language::ListNames())
        EXPECT_EQ(none.FindList(name)->Size(), 0u) << name;
    EXPECT_EQ(none.GetPartOfSpeech(u"the"), 0u);
    EXPECT_FALSE(none.IsStopWord(u"the"));
    EXPECT_FALSE(none.IsRhetoricalMarker(u"however", nullptr));
    EXPECT_TRUE(none.DisambiguationVerbRules().empty());
    EXPECT_EQ(none.KeyPhraseParameters(), KeyPhraseParams{});
    EXPECT_FALSE(none.IsVerbSuffix(u"parlez"));
    EXPECT_FALSE(none.IsAmbiguousVerbSuffix(u"a"));
    EXPECT_FALSE(none.IsAdjectiveSuffix(u"capable"));
    EXPECT_TRUE(none.IsUnbreakable(u"C#", nullptr));
    EXPECT_TRUE(none.IsUnbreakableApos(u"o'clock"));
    EXPECT_TRUE(none.IsCrossLanguageStopWord(u"zwischen"));
    EXPECT_TRUE(none.IsMeasureAbbreviation(u"kg"));
}

// Exact comparisons pin the whole set of bits of a word; the masked ones below check just the bits
// named, leaving room for others that the word may get from further lists.
TEST(KnowledgeBaseLanguage, PartsOfSpeech)
{
    EXPECT_EQ(Of(1).GetPartOfSpeech(u"the"), POS_DEFINITE_DET | NP_MIDDLE_WORD | ENTITY_MIDDLE_WORD);
    EXPECT_EQ(Of(1).GetPartOfSpeech(u"it"), POS_PRONOUN | POS_CLITIQUE | POS_SURE_CLITIQUE);
    EXPECT_EQ(Of(1).GetPartOfSpeech(u"in"), POS_PREPOSITION | POS_PARTICLE | ADVERB);
    // A number word gets no part-of-speech bit: "eight" answers 0 here and is known through
    // IsNumber alone. A result of 0 therefore does not mean that the word is in no list.
    EXPECT_EQ(Of(1).GetPartOfSpeech(u"eight"), 0u);
    EXPECT_TRUE(Of(1).IsNumber(u"eight"));
    EXPECT_EQ(Of(4).GetPartOfSpeech(u"das") & (POS_DEFINITE_DET | POS_DEMONSTRATIVE_PRONOUN),
              POS_DEFINITE_DET | POS_DEMONSTRATIVE_PRONOUN);
    EXPECT_EQ(Of(2).GetPartOfSpeech(u"me") & (POS_CLITIQUE | POS_SURE_CLITIQUE), POS_CLITIQUE | POS_SURE_CLITIQUE);
    // The lookup respects letter case, so callers must lower a word themselves before asking: "me"
    // is found, "Me" is not.
    EXPECT_EQ(Of(2).GetPartOfSpeech(u"Me"), 0u);
}

// Markers are looked up as whole phrases, blanks and apostrophes included. A hit fills the
// caller's structure, a miss must leave it as it was, and null is accepted when just the yes or no
// matters.
TEST(KnowledgeBaseLanguage, RhetoricalMarkers)
{
    // The nines are values that none of the expected results contains, so a field that a hit fails
    // to write shows up in the comparison.
    RhetoricalInformation information{9, 9, 9, 9};
    EXPECT_TRUE(Of(1).IsRhetoricalMarker(u"for instance", &information));
    EXPECT_EQ(information, (RhetoricalInformation{1, 1, 2, 0}));
    RhetoricalInformation untouched{9, 9, 9, 9};
    // One letter more than a known marker is a miss, and the nines must survive it.
    EXPECT_FALSE(Of(1).IsRhetoricalMarker(u"for instances", &untouched));
    EXPECT_EQ(untouched, (RhetoricalInformation{9, 9, 9, 9}));
    EXPECT_TRUE(Of(1).IsRhetoricalMarker(u"it's", nullptr));
    EXPECT_TRUE(Of(2).IsRhetoricalMarker(u"d'abord", &information));
    EXPECT_EQ(information, (RhetoricalInformation{1, 1, 2, 0}));
    EXPECT_TRUE(Of(4).IsRhetoricalMarker(u"dazu", &information));
    EXPECT_EQ(information, (RhetoricalInformation{1, 1, 2, 134}));
    EXPECT_TRUE(Of(5).IsRhetoricalMarker(u"a menos de", &information));
    EXPECT_EQ(information, (RhetoricalInformation{2, 2, 2, 256}));
    // The words of the markers are valid rhetorical words.
    EXPECT_TRUE(Of(2).IsValidRhetoricalWord(u"abord"));
    EXPECT_TRUE(Of(4).IsValidRhetoricalWord(u"anbetracht"));
    EXPECT_TRUE(Of(1).IsValidRhetoricalWord(u"abnormal"));
    // Each language's first given word, and French's second.
    for (const std::int32_t language : {1, 2, 4, 5})
        EXPECT_TRUE(Of(language).IsValidRhetoricalWord(u"a")) << language;
    EXPECT_TRUE(Of(2).IsValidRhetoricalWord(u"\u00E0"));
    EXPECT_TRUE(Of(5).IsValidRhetoricalWord(u"acerca"));
}

// The match covers the whole word and ignores letter case, as "(Tm)", "c#" and "C#" show. Nothing
// is trimmed: "C++ " with its trailing blank is a miss.
TEST(KnowledgeBaseShared, UnbreakableWords)
{
    TypeValues values{7, 7};
    EXPECT_TRUE(Of(1).IsUnbreakable(u"(Tm)", &values));
    EXPECT_EQ(values.type, 4u);
    EXPECT_EQ(values.punctuationKind, 0x40000u);
    EXPECT_TRUE(Of(2).IsUnbreakable(u"7-Eleven", &values));
    EXPECT_EQ(values.type, 2u);
    // The same structure is used for several calls, so this zero must overwrite the 0x40000 of the
    // first one. A hit has to write both fields, even when a value is 0.
    EXPECT_EQ(values.punctuationKind, 0u);
    EXPECT_TRUE(Of(1).IsUnbreakable(u"(c)", &values));
    EXPECT_EQ(values.punctuationKind, 0x20000u);
    TypeValues untouched{7, 7};
    for (const char16_t* word : {u"(x)", u"c#x", u"C++ ", u"", u"yahoo!"}) {
        EXPECT_FALSE(Of(1).IsUnbreakable(word, &untouched)) << Vorsk::Testing::Utf8(word);
        EXPECT_EQ(untouched.type, 7u);
    }
    EXPECT_TRUE(Of(1).IsUnbreakable(u"c#", nullptr));
    EXPECT_TRUE(Of(1).IsUnbreakable(u"C#", nullptr));
}

// Measure abbreviations, unlike the unbreakable words, are compared with their letter case: the
// degree sign with "k" is found, with "K" it is not.
TEST(KnowledgeBaseShared, MeasuresApostrophesAndStopWords)
{
    EXPECT_TRUE(Of(1).IsMeasureAbbreviation(u"\u00B5mol"));
    EXPECT_TRUE(Of(1).IsMeasureAbbreviation(u"\u00B0k"));
    EXPECT_FALSE(Of(1).IsMeasureAbbreviation(u"\u00B0K"));
    EXPECT_TRUE(Of(1).IsUnbreakableApos(u"o'clock"));
    EXPECT_FALSE(Of(1).IsUnbreakableApos(u"o'clocks"));
    EXPECT_TRUE(Of(1).IsUnbreakableApos(u"aujourd'hui"));
    EXPECT_TRUE(Of(1).IsUnbreakableApos(u"o'neill"));
    // The Spanish object is asked on purpose for words of other languages: the cross-language set
    // has to give the same answer through whichever language object it is reached.
    for (const char16_t* word : {u"a", u"\u00E0", u"about", u"ademas", u"zu", u"zwischen", u"your"})
        EXPECT_TRUE(Of(5).IsCrossLanguageStopWord(word)) << Vorsk::Testing::Utf8(word);
}

// The empty word is an edge case for two different mechanisms: the tables must not hold it, and
// the ending tests must cope with a word that has no last letter to look at.
TEST(KnowledgeBaseLanguage, TheEmptyWordIsInNoTable)
{
    for (std::int32_t id : {1, 2, 4, 5}) {
        const Language& language = Of(id);
        for (const std::string& name : Language::ListNames())
            EXPECT_FALSE(language.FindList(name)->Contains(u"")) << id << " " << name;
        EXPECT_EQ(language.GetPartOfSpeech(u""), 0u);
        EXPECT_FALSE(language.IsVerbSuffix(u""));
        EXPECT_FALSE(language.IsAmbiguousVerbSuffix(u""));
        EXPECT_FALSE(language.IsAdjectiveSuffix(u""));
        EXPECT_FALSE(language.IsUnbreakable(u"", nullptr));
        EXPECT_FALSE(language.IsRhetoricalMarker(u"", nullptr));
    }
}

// One row of the ending table: which language is asked, which of its three ending tests runs, and
// the answer wanted for the word.
struct EndingCase {
    std::int32_t language;
    const char* test;  // "verb", "ambiguous", "adjective"
    const char16_t* word;
    bool expected;
};

// Many rows come in pairs on either side of a limit. For English adjectives "able" fails and
// "cable" passes, because the ending needs a letter before it. Meaning plays no part: the noun
// "table" passes as well. The limit differs from test to test, since the Spanish ambiguous test
// accepts "a" and "es" standing alone.
TEST(KnowledgeBaseEndings, EveryBoundary)
{
    // The French rows show that an ending does not settle the answer by itself: "mangions" and
    // "mourions" pass while "parions", "nations" and "mentions" fail. In German the umlaut counts,
    // with "hängen" accepted and "hangen" refused. A change to one ending should be checked
    // against all rows of its language.
    const EndingCase cases[] = {
        // English adjectives.
        {1, "adjective", u"able", false}, {1, "adjective", u"cable", true}, {1, "adjective", u"ly", false},
        {1, "adjective", u"sly", true},   {1, "adjective", u"ic", false},   {1, "adjective", u"tic", true},
        {1, "adjective", u"ary", false},  {1, "adjective", u"wary", true},  {1, "adjective", u"ist", false},
        {1, "adjective", u"fist", true},  {1, "adjective", u"table", true}, {1, "adjective", u"cat", false},
        {1, "verb", u"walked", false},    {1, "ambiguous", u"walk", false},
        // French verbs.
        {2, "verb", u"lez", false},       {2, "verb", u"avez", true},       {2, "verb", u"vraiment", false},
        {2, "verb", u"disent", true},     {2, "verb", u"mangions", true},  {2, "verb", u"parions", false},
        {2, "verb", u"mourions", true},   {2, "verb", u"marions", false},   {2, "verb", u"nations", false},
        {2, "verb", u"mentions", false},  {2, "verb", u"cire", false},      {2, "verb", u"dure", false},
        {2, "verb", u"dore", false},      {2, "verb", u"mare", false},      {2, "verb", u"cadre", true},
        {2, "verb", u"mangue", false},    {2, "verb", u"remue", true},      {2, "verb", u"manger", false},
        {2, "verb", u"parler", true},     {2, "verb", u"fois", false},      {2, "verb", u"finis", false},
        {2, "verb", u"cuit", false},      {2, "verb", u"fait", true},       {2, "verb", u"ont", false},
        {2, "verb", u"font", true},       {2, "verb", u"ions", false},      {2, "verb", u"allons", true},
        {2, "verb", u"bons", false},      {2, "verb", u"cuis", true},
        {2, "adjective", u"euse", false}, {2, "adjective", u"fameuse", true}, {2, "adjective", u"if", false},
        {2, "adjective", u"vif", true},   {2, "adjective", u"eux", false},    {2, "adjective", u"deux", true},
        {2, "ambiguous", u"a", false},
        // German.
        {4, "verb", u"iben", false},      {4, "verb", u"schiben", true},    {4, "verb", u"ist", true},
        {4, "verb", u"st", false},        {4, "verb", u"h\u00E4ngen", true}, {4, "verb", u"hangen", false},
        {4, "verb", u"stra\u00DFe", true},
        {4, "adjective", u"lichen", true}, {4, "adjective", u"frohlichen", true}, {4, "adjective", u"gehen", false},
        {4, "adjective", u"iv", false},   {4, "adjective", u"aktiv", true},   {4, "adjective", u"b\u00F6se", true},
        // Spanish.
        {5, "ambiguous", u"a", true},     {5, "ambiguous", u"es", true},      {5, "ambiguous", u"is", false},
        {5, "ambiguous", u"t\u00E9s", true},
        {5, "verb", u"ar", false},        {5, "verb", u"dar", true},          {5, "verb", u"ando", false},
        {5, "verb", u"mando", true},      {5, "verb", u"\u00E1", false},     {5, "verb", u"d\u00E1", true},
        {5, "verb", u"casa", false},
        {5, "adjective", u"ada", false},  {5, "adjective", u"nada", true},    {5, "adjective", u"ales", false},
        {5, "adjective", u"tales", true},
    };
    for (const EndingCase& c : cases) {
        const Language& language = Of(c.language);
        const std::string test = c.test;
        // Any text other than "verb" and "ambiguous" selects the adjective test, so a misspelled
        // name in a new row would quietly run that one.
        const bool actual = test == "verb"        ? language.IsVerbSuffix(c.word)
                            : test == "ambiguous" ? language.IsAmbiguousVerbSuffix(c.word)
                                                  : language.IsAdjectiveSuffix(c.word);
        EXPECT_EQ(actual, c.expected) << c.language << " " << c.test << " " << Vorsk::Testing::Utf8(c.word);
    }
}

// Rules and conditions are checked by position, so inserting or reordering a rule means updating
// the indexes here as well.
TEST(KnowledgeBaseLanguage, RulesAndWeights)
{
    const std::vector<DisambiguationRule>& english = Of(1).DisambiguationVerbRules();
    // An ASSERT, not an EXPECT: it leaves the test when the count is wrong, before the indexing up
    // to english[6] could run past the end.
    ASSERT_EQ(english.size(), 7u);
    EXPECT_FALSE(english[0].isVerb);
    EXPECT_EQ(english[0].conditions[0].mask1, 0x7Eu);
    // A condition has a kind that says how it is to be read, along with a text and masks; the
    // fourth English rule has the suffix "ed" as its second condition.
    EXPECT_EQ(english[3].conditions[1].kind, DisambiguationCondition::COND_SUFFIX);
    EXPECT_EQ(english[3].conditions[1].text, u"ed");
    EXPECT_EQ(english[6].conditions[0].text, u"to");
    ASSERT_EQ(Of(2).DisambiguationVerbRules().size(), 5u);
    EXPECT_EQ(Of(2).DisambiguationVerbRules()[4].conditions[0].kind, DisambiguationCondition::COND_SKIP_BACK);
    EXPECT_EQ(Of(2).DisambiguationVerbRules()[4].conditions[0].mask2, 0x200200u);
    EXPECT_EQ(Of(4).DisambiguationVerbRules()[1].conditions[0].mask1, 0x4F021Eu);
    EXPECT_EQ(Of(5).DisambiguationVerbRules()[0].conditions[1].text, u"mente");

    // English pins the complete set of ten values in one comparison, Spanish a single field.
    EXPECT_EQ(Of(1).KeyPhraseParameters(), (KeyPhraseParams{3.8, 3.9, 3.2, 100, 6.5, 954, 1.0, 1.1, 8, 2.7}));
    EXPECT_EQ(Of(5).KeyPhraseParameters().lateLimit, 1821u);
}

// The setter changes the one object that the whole process shares, so the old values are saved
// first and put back at the end. Without that, later tests in the same run would see the trained
// numbers.
TEST(KnowledgeBaseLanguage, TheKeyPhraseSetterIsSeenThroughEveryPointer)
{
    Language* german = Language::GetLanguage(4);
    const KeyPhraseParams saved = german->KeyPhraseParameters();
    // Ten different values, so that two fields swapped or skipped by the setter would make the
    // comparison fail.
    const KeyPhraseParams trained{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    german->KeyPhraseParameters(trained);
    // A failed EXPECT lets the test go on, so the restoring call below still runs; an ASSERT here
    // would skip it.
    EXPECT_EQ(Language::GetLanguage(4)->KeyPhraseParameters(), trained);
    german->KeyPhraseParameters(saved);
    EXPECT_EQ(Language::GetLanguage(4)->KeyPhraseParameters(), saved);
}

// The data of a language lives in the base class, its ending tests in the overrides of the derived
// class. Copying through the base therefore carries the lists along but not the behavior.
TEST(KnowledgeBaseLanguage, CopiesArePlainLanguages)
{
    // Constructing a plain Language from the French object keeps the base part alone: "abord" is
    // still a stop word, while "parlez" is no longer a verb by its ending.
    const Language copy(Of(2));
    EXPECT_TRUE(copy.IsStopWord(u"abord"));
    EXPECT_TRUE(copy.IsSureVerb(u"abandonne"));
    EXPECT_FALSE(copy.IsVerbSuffix(u"parlez"));
    EXPECT_TRUE(Of(2).IsVerbSuffix(u"parlez"));
    French target;
    // The cast selects the assignment of the base class. It replaces the French lists with the
    // English ones but cannot change the dynamic type, so the ending test stays French.
    static_cast<Language&>(target) = Of(1);
    EXPECT_TRUE(target.IsStopWord(u"about"));
    EXPECT_TRUE(target.IsVerbSuffix(u"parlez"));  // still a French object
}

// The facts of a word are every list's own answer: for every word of every
// list, each list's bit is set exactly when that list holds the word, in
// every language and in copies.
TEST(KnowledgeBaseFacts, EachListBitIsThatListsAnswer)
{
    // A copy must answer Facts as fully as its original, so it goes through the same loop as the
    // shared objects.
    const Language copy(Of(2));
    const std::vector<std::string>& names = Language::ListNames();
    // The position of a name in ListNames is the number of its bit, and the bit right after the
    // last name is LIST_UNBREAKABLE. This check holds the names and the constants together; a list
    // added to one side alone fails here.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(LIST_UNBREAKABLE));
    for (const Language* language : {&Of(0), &Of(1), &Of(2), &Of(4), &Of(5), &copy}) {
        std::vector<std::u16string> words;
        for (const std::string& name : names)
            language->FindList(name)->ForEach([&](std::u16string_view word) { words.emplace_back(word); });
        // Words added by hand to cover what the lists do not supply: the empty word, an unknown
        // one, capital letters, and members of the shared sets.
        for (const char16_t* other : {u"", u"xyzzy", u"The", u"C#", u"o'clock", u"zwischen", u"kg", u"eight"})
            words.emplace_back(other);
        std::size_t checked = 0;
        for (const std::u16string& word : words) {
            const WordFacts facts = language->Facts(word);
            std::uint64_t expected = 0;
            // The expected bits come from asking each list directly, independently of Facts. A
            // word in the lists at positions 0 and 2 gives 1 | 4 = 5. The 64-bit one matters
            // because shifting a plain int could not reach the higher bits.
            for (std::size_t list = 0; list < names.size(); ++list)
                if (language->FindList(names[list])->Contains(word))
                    expected |= std::uint64_t{1} << list;
            // The four shared sets are not among the named lists, so each is asked through its own
            // method and has its own constant for the bit.
            if (language->IsUnbreakable(word, nullptr))
                expected |= std::uint64_t{1} << LIST_UNBREAKABLE;
            if (language->IsUnbreakableApos(word))
                expected |= std::uint64_t{1} << LIST_UNBREAKABLE_APOSTROPHE;
            if (language->IsCrossLanguageStopWord(word))
                expected |= std::uint64_t{1} << LIST_CROSS_LANGUAGE_STOP_WORDS;
            if (language->IsMeasureAbbreviation(word))
                expected |= std::uint64_t{1} << LIST_MEASURE_ABBREVIATIONS;
            // The first mismatch ends the loop for this language, which keeps a general fault from
            // printing thousands of lines. The count checked afterwards then falls short too.
            if (facts.lists != expected) {
                ADD_FAILURE() << Vorsk::Testing::Utf8(word) << ": " << facts.lists << " instead of " << expected;
                break;
            }
            EXPECT_EQ(facts.partOfSpeech, language->GetPartOfSpeech(word));
            ++checked;
        }
        EXPECT_EQ(checked, words.size());
    }
    // The loop compares two answers of the same object and would not notice lists that are all
    // empty. These fixed words tie the facts to known results.
    EXPECT_TRUE(Of(1).Facts(u"the").In(LIST_STOP_WORDS));
    EXPECT_EQ(Of(1).Facts(u"the").partOfSpeech, POS_DEFINITE_DET | NP_MIDDLE_WORD | ENTITY_MIDDLE_WORD);
    EXPECT_EQ(Of(1).Facts(u"xyzzy").lists, 0u);
    EXPECT_TRUE(Of(0).Facts(u"kg").In(LIST_MEASURE_ABBREVIATIONS));
    EXPECT_FALSE(Of(0).Facts(u"the").In(LIST_STOP_WORDS));
}

// Exercises the index without any language: adding to a known word merges into its entry, and an
// unknown word reads as all zero.
TEST(KnowledgeBaseFacts, TheIndexAddsBitsAndGrows)
{
    WordFactsIndex index;
    EXPECT_EQ(index.Find(u"word").lists, 0u);
    index.AddLists(u"word", 0x1);
    // The second call must add to the first, not replace it: 0x1 | 0x4 gives the 0x5 expected
    // below. The part of speech is kept apart from the list bits.
    index.AddLists(u"word", 0x4);
    index.AddPartOfSpeech(u"word", 0x10);
    // The index takes the empty word as an ordinary key, although the language lists do not
    // contain it.
    index.AddLists(u"", 0x8);
    // Enough words to grow the table several times over.
    for (int i = 0; i < 5000; ++i)
        index.AddLists(u"w" + Widen(std::to_string(i)), std::uint64_t{1} << (i % 64));
    // The 5000 numbered words plus "word" and the empty word; the three calls for "word" made one
    // entry.
    EXPECT_EQ(index.Size(), 5002u);
    EXPECT_EQ(index.Find(u"word").lists, 0x5u);
    EXPECT_EQ(index.Find(u"word").partOfSpeech, 0x10u);
    EXPECT_EQ(index.Find(u"").lists, 0x8u);
    // A prefix and an extension of a stored word must both miss, which shows that the full length
    // is compared.
    EXPECT_EQ(index.Find(u"wor").lists, 0u);
    EXPECT_EQ(index.Find(u"words").lists, 0u);
    // Copied after the growth, so the lookups below check both that entries survived it and that
    // the copy holds them all.
    const WordFactsIndex copy = index;
    for (int i = 0; i < 5000; ++i) {
        const std::u16string word = u"w" + Widen(std::to_string(i));
        ASSERT_EQ(copy.Find(word).lists, std::uint64_t{1} << (i % 64)) << i;
        ASSERT_EQ(copy.Find(word).partOfSpeech, 0u) << i;
    }
    // The numbering ends at w4999, which makes this the nearest word that was not added.
    EXPECT_EQ(copy.Find(u"w5000").lists, 0u);
}

// These sizes are exact, so adding or removing a word in one of the lists means changing its
// number here too.
TEST(KnowledgeBaseLists, TranscribedSizes)
{
    const std::map<std::string, std::vector<std::size_t>> sizes = {
        // English, French, German, Spanish; 0 where the language has no list.
        {"prepositions", {26, 22, 34, 7}},
        {"definite-determinants", {1, 6, 6, 4}},
        {"indefinite-determinants", {2, 4, 20, 8}},
        {"demonstrative-determinants", {4, 4, 17, 13}},
        {"possessive-determinants", {7, 11, 37, 14}},
        {"quantifier-determinants", {0, 0, 11, 0}},
        {"pronouns", {11, 11, 32, 12}},
        {"relative-pronouns", {6, 16, 0, 0}},
        {"demonstrative-pronouns", {0, 0, 18, 0}},
        {"possessive-pronouns", {0, 0, 2, 0}},
        {"quantifier-pronouns", {0, 0, 10, 0}},
        {"pronoun-subset", {3, 0, 0, 0}},
        {"subject-pronouns", {0, 8, 0, 0}},
        {"conjunctions", {2, 2, 2, 2}},
        {"clitiques", {54, 19, 15, 10}},
        {"sure-clitiques", {15, 12, 0, 0}},
        {"auxiliars", {23, 0, 0, 0}},
        {"particles", {18, 0, 0, 0}},
        {"numbers", {28, 28, 38, 35}},
        {"number-multiplicators", {8, 6, 0, 0}},
        {"noun-phrase-middle-words", {2, 8, 3, 4}},
        {"entity-middle-words", {2, 5, 3, 4}},
        {"ambiguous-verbs", {9, 61, 0, 0}},
        {"sentential-expressions", {15, 31, 4, 22}},
        {"pleonasm-expressions", {14, 84, 0, 0}},
        {"pleonasm-state-verb", {6, 15, 0, 0}},
        {"pleonasm-attribute", {86, 76, 0, 0}},
        {"pleonasm-pre-verb", {17, 2, 0, 0}},
        {"pleonasm-post-verb", {2, 8, 0, 0}},
    };
    // The order must match the columns of the table above, since the same index picks the language
    // and the expected size.
    const std::int32_t ids[] = {1, 2, 4, 5};
    for (const auto& [name, expected] : sizes)
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Of(ids[i]).FindList(name)->Size(), expected[i]) << name << " of language " << ids[i];
    EXPECT_EQ(Of(1).FindList("adjectives")->Size(), 0u);
    EXPECT_EQ(Of(4).FindList("adverbs")->Size(), 0u);
    EXPECT_EQ(Of(1).FindList("exception-verbs")->Size(), 0u);
}

// For the generated lists the sizes are printed next to the designed ones for a reader to compare.
// The test itself requires just that a list is empty exactly when its design is.
TEST(KnowledgeBaseLists, GeneratedSizesBesideTheDesign)
{
    const std::map<std::string, std::vector<std::size_t>> designed = {
        {"stop-words", {908, 683, 1294, 710}},        {"stop-phrases", {878, 917, 1381, 814}},
        {"abbreviations", {161, 151, 202, 164}},      {"adverbs", {358, 172, 0, 454}},
        {"sure-verbs", {4925, 10829, 24156, 2302}},   {"ambiguous-words", {15166, 4668, 15806, 247}},
        {"exception-verbs", {0, 5942, 2770, 5611}},   {"adjectives", {0, 0, 0, 422}},
        {"valid-rhetorical-words", {556, 389, 125, 126}}, {"consonant-sequences", {1674, 565, 2245, 249}},
        {"vowel-sequences", {218, 281, 110, 121}},
    };
    const std::int32_t ids[] = {1, 2, 4, 5};
    const char* names[] = {"English", "French", "German", "Spanish"};
    for (const auto& [name, sizes] : designed) {
        std::printf("%-24s", name.c_str());
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t size = Of(ids[i]).FindList(name)->Size();
            std::printf(" %s %zu (designed %zu)", names[i], size, sizes[i]);
            // With 5942 designed, French exception verbs pass at any size but 0; with 0 designed,
            // the English list must have no entry at all.
            EXPECT_EQ(size == 0, sizes[i] == 0) << name << " of " << names[i];
        }
        std::printf("\n");
    }
}

// Two checks on the generated lists: the words named in the heads file must be present, and each
// word must keep the spelling rules of its language.
TEST(KnowledgeBaseLists, GivenFirstEntriesAndConventions)
{
    std::istringstream heads(Vorsk::Testing::ReadFile(std::string(VORSK_KB_DATA) + "/given-heads.txt"));
    const std::map<std::string, std::int32_t> ids = {{"english", 1}, {"french", 2}, {"german", 4}, {"spanish", 5}};
    std::string line;
    std::size_t checked = 0;
    while (std::getline(heads, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Fields are split at white space, and "bar" merely swallows the separators. A line such
        // as "english | stop-words | a,about" yields the language, the list and "a,about". The
        // separators need blanks around them, and the word list must contain none, or reading
        // stops at the first.
        std::istringstream fields(line);
        std::string language, bar, list, words;
        fields >> language >> bar >> list >> bar >> words;
        std::istringstream entries(words);
        std::string word;
        while (std::getline(entries, word, ',')) {
            const std::u16string wide = Widen(word);
            // Lines marked "shared" belong to no single language and are checked against the
            // cross-language set. For the others an unknown language name makes at() throw, which
            // fails the test instead of skipping the line.
            if (language == "shared")
                EXPECT_TRUE(Of(1).IsCrossLanguageStopWord(wide)) << word;
            else
                EXPECT_TRUE(Of(ids.at(language)).FindList(list)->Contains(wide)) << language << " " << list << " " << word;
            ++checked;
        }
    }
    // Guards against passing without work: an empty file or lines that no longer split as expected
    // would run few checks or none.
    EXPECT_GT(checked, 250u);

    // Lower case; English ASCII but "français"; German without umlauts and
    // sharp s except the letter sequences; Spanish stop words without accents.
    for (const auto& [language, id] : ids) {
        for (const std::string& name : Language::ListNames()) {
            std::size_t bad = 0;
            Of(id).FindList(name)->ForEach([&](std::u16string_view word) {
                // An empty entry fails at once, since the loop over its letters would find nothing
                // wrong with it.
                bool ok = !word.empty();
                for (char16_t c : word) {
                    // Capitals are refused in ASCII and in the range C0 to DE, which holds the
                    // accented ones. D7 is left out because it is the multiplication sign in the
                    // middle of that range.
                    ok = ok && !(c >= u'A' && c <= u'Z') && !(c >= 0xC0 && c <= 0xDE && c != 0xD7);
                    if (language == "english" && word != u"fran\u00E7ais")
                        ok = ok && c < 0x80;
                    // The four codes are ä, ö, ü and ß. Searching the name for "sequences" exempts
                    // both the consonant and the vowel sequences.
                    if (language == "german" && name.find("sequences") == std::string::npos)
                        ok = ok && c != 0xE4 && c != 0xF6 && c != 0xFC && c != 0xDF;
                    // Only the accented vowels á, é, í, ó and ú are refused; "ñ" stays allowed,
                    // being a letter of its own.
                    if (language == "spanish" && name == "stop-words")
                        ok = ok && c != 0xE1 && c != 0xE9 && c != 0xED && c != 0xF3 && c != 0xFA;
                }
                // Reports at most three words per list. The counter moves only for bad words,
                // because && skips the increment when the word is fine.
                if (!ok && ++bad <= 3)
                    ADD_FAILURE() << language << " " << name << ": " << Vorsk::Testing::Utf8(std::u16string(word));
            });
        }
    }
}

// Runs the generator again into a scratch directory and compares the result with the generated
// files byte for byte. After a change to the data or the tool, those files must be generated anew
// or this fails.
TEST(KnowledgeBaseGenerator, TwoRunsGiveTheSameFiles)
{
    Vorsk::Testing::ScratchDirectory scratch;
    for (const char* language : {"shared", "english"}) {
        const std::string command = std::string(VORSK_PYTHON3) + " " + VORSK_KB_TOOL + " --data " + VORSK_KB_DATA +
                                    " --out " + scratch.Path() + " --language " + language;
        // Stops at a failed run, as the comparison would then have no output to read.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const char* file : {"KnowledgeBaseSharedData.cpp", "KnowledgeBaseEnglishData.cpp"}) {
        const std::string again = Vorsk::Testing::ReadFile(scratch.File(file));
        // Checked separately because two empty texts would compare as equal.
        EXPECT_FALSE(again.empty()) << file;
        // Comparing inside EXPECT_TRUE keeps a failure short: it names the file instead of
        // printing both texts.
        EXPECT_TRUE(again == Vorsk::Testing::ReadFile(std::string(VORSK_KB_GENERATED) + "/" + file)) << file;
    }
}

// Eight threads read the shared language objects at once with no lock of their own, so lookups
// through a const Language must be fit for concurrent use.
TEST(KnowledgeBaseThreads, LookupsFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before the first thread starts and not resized later. Each thread writes its own
    // element, and the main thread reads them after the joins, so the counters need no lock.
    std::vector<int> found(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // thread runs; the vector is captured by reference so that the counts come back.
        threads.emplace_back([t, &found] {
            const std::int32_t ids[] = {1, 2, 4, 5, 0};
            for (int round = 0; round < 200; ++round) {
                // The offset makes neighboring threads start on different languages: in round 0
                // thread 0 asks English and thread 4 the default. Over 200 rounds each thread
                // visits each of the five 40 times.
                const Language* language = Language::GetLanguage(ids[(t + round) % 5]);
                found[t] += language->IsStopWord(u"about") + language->IsSureVerb(u"abase") +
                            language->IsUnbreakable(u"C++", nullptr) + (language->GetPartOfSpeech(u"the") != 0) +
                            language->IsConsonantSequence(u"bb") + language->IsMeasureAbbreviation(u"kg");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The exact count is not compared. "kg" is in a shared set that even the default language
    // answers from, so a count of 0 means that a thread's lookups failed.
    for (int count : found)
        EXPECT_GT(count, 0);
}

} // namespace
