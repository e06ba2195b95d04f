// The word predicates of word extraction.

#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <VorskTestSupport.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using VorskLanguage::DidYouMeanPredicate;

TEST(WordPredicates, TheDefaultKeepsEverything)
{
    const VorskLanguage::DefaultWordsExtractorPredicate predicate;
    // Even an empty word and a language number of 0 are accepted.
    EXPECT_TRUE(predicate.IsValid(u"", 1));
    EXPECT_TRUE(predicate.IsValid(u"xzxzxzxzxzxq12345", 0));
}

TEST(WordPredicates, DidYouMean)
{
    // The first predicate argument is a minimum length, and the four switches turn on the rules
    // for digits, consonant runs, vowel runs and language. Apart from the length cases, each row
    // turns on a single rule, so a rejection can be traced to it. The pairs mark the limits: three
    // letters fail and four pass; seven consonants in a row fail and six pass; six vowels fail,
    // with "y" counted, and five pass. "strxqzt" passes for languages 3 and 0, where the group
    // rule does not reject it.
    const struct {
        DidYouMeanPredicate predicate;
        const char16_t* word;
        std::int32_t language;
        bool kept;
    } cases[] = {
        {{4, false, false, false, false}, u"cat", 1, false},
        {{4, false, false, false, false}, u"cats", 1, true},
        {{0, true, false, false, false}, u"ab12c34d5", 1, false},
        {{0, true, false, false, false}, u"ab1234", 1, true},
        {{0, false, true, false, false}, u"schtschen", 1, false},
        {{0, false, true, false, false}, u"abcdfgha", 1, true},
        {{0, false, true, false, false}, u"abcdfghja", 1, false},
        {{0, false, false, true, false}, u"aeiouy", 1, false},
        {{0, false, false, true, false}, u"aeiou", 1, true},
        // Language rules: groups of two letters or more must be known.
        {{0, false, false, false, true}, u"street", 1, true},
        {{0, false, false, false, true}, u"strxqzt", 1, false},
        {{0, false, false, false, true}, u"strxqzt", 3, true},
        {{0, false, false, false, true}, u"strxqzt", 0, true},
        {{0, false, false, false, true}, u"aqzxa", 1, false},
        {{0, false, false, false, true}, u"baiuoeb", 1, false},
        // Single letters are never looked up; capitals and digits split groups.
        {{0, false, false, false, true}, u"bax", 1, true},
        {{0, false, false, false, true}, u"sXz9q", 1, true},
        {{0, false, false, false, true}, u"Stra\u00DFe", 4, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.predicate.IsValid(c.word, c.language), c.kept) << Vorsk::Testing::Utf8(c.word) << " " << c.language;
}

// The language rules give what asking the lists about each group of the
// word gives (vowel groups, then consonant groups, as they are cut), over
// every word of several lists of each language and over random words of
// letters, accented letters, capitals and digits.
TEST(WordPredicates, LanguageRulesAskTheListsAboutEveryGroup)
{
    using KnowledgeBase = VorskLanguage::Quorin::KnowledgeBaseImport::Language;
    const std::u16string vowels = u"aeiouy\u00E0\u00E1\u00E2\u00E3\u00E4\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED"
                                  u"\u00EE\u00EF\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC";
    const std::u16string consonants = u"bcdfghjklmnpqrstvwxz\u00DF\u00E7\u00F1";
    // A plain second version of the language rules, slow but easy to check. It cuts the word into
    // groups of one kind and asks the lists about those of two letters or more. "street" gives
    // "str", "ee" and "t": the first two are looked up and the single "t" is not.
    const auto reference = [&](const std::u16string& word, std::int32_t language) {
        const KnowledgeBase& knowledge = *KnowledgeBase::GetLanguage(language);
        std::vector<std::u16string> vowelGroups, consonantGroups;
        std::u16string group;
        int state = 0;  // 1 vowels, 2 consonants, 3 other
        // In states 0 and 3 nothing is stored, and the group is empty anyway, since only vowels
        // and consonants are added to it.
        const auto close = [&] {
            if (state == 1)
                vowelGroups.push_back(group);
            else if (state == 2)
                consonantGroups.push_back(group);
            group.clear();
        };
        for (const char16_t c : word) {
            const int kind = vowels.find(c) != std::u16string::npos       ? 1
                             : consonants.find(c) != std::u16string::npos ? 2
                                                                          : 3;
            // The group must be closed before the state changes, because close() files it by the
            // old state.
            if (kind != state)
                close();
            state = kind;
            if (kind != 3)
                group.push_back(c);
        }
        // The last group has no change of kind after it, so it is closed here; without this the
        // end of the word would go unchecked.
        close();
        for (const std::u16string& g : vowelGroups)
            if (g.size() >= 2 && !knowledge.IsVowelSequence(g))
                return false;
        for (const std::u16string& g : consonantGroups)
            if (g.size() >= 2 && !knowledge.IsConsonantSequence(g))
                return false;
        return true;
    };
    // The minimum length is 0 and the other rules are off, so a rejection can come from the
    // language rules alone.
    const DidYouMeanPredicate predicate(0, false, false, false, true);
    // A fixed seed gives the same words on each run. The generator's sequence is set by the C++
    // standard, and taking remainders avoids the distributions, whose results differ between
    // libraries.
    std::mt19937 random(216);
    // The added capitals, digits, hyphen and apostrophe are of the third kind, so they split
    // groups in the middle of random words.
    const std::u16string letters = vowels + consonants + u"AEXZ09-'";
    std::size_t rejected = 0;
    std::size_t checked = 0;
    for (const std::int32_t language : {1, 2, 4, 5}) {
        const KnowledgeBase& knowledge = *KnowledgeBase::GetLanguage(language);
        std::vector<std::u16string> words;
        // The list hands out views, and emplace_back makes a string of its own from each, so the
        // words outlast the call.
        for (const char* list : {"sure-verbs", "stop-words", "adjectives", "ambiguous-words", "abbreviations"})
            knowledge.FindList(list)->ForEach([&](std::u16string_view word) { words.emplace_back(word); });
        for (int i = 0; i < 20000; ++i) {
            std::u16string word;
            // Lengths run from 1 to 12, so single letters and long groups both occur.
            const std::size_t length = 1 + random() % 12;
            for (std::size_t k = 0; k < length; ++k)
                word.push_back(letters[random() % letters.size()]);
            words.push_back(word);
        }
        for (const std::u16string& word : words) {
            const bool expected = reference(word, language);
            // The word and the language are printed on failure, and the assertion stops at the
            // first difference instead of reporting thousands.
            ASSERT_EQ(predicate.IsValid(word, language), expected) << Vorsk::Testing::Utf8(word) << " " << language;
            rejected += expected ? 0 : 1;
            ++checked;
        }
    }
    // Both answers are common.
    EXPECT_GT(rejected, checked / 20);
    EXPECT_LT(rejected, checked - checked / 20);
}

} // namespace
