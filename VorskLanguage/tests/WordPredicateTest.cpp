// The word predicates of word extraction.

#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace {

using VorskLanguage::DidYouMeanPredicate;

TEST(WordPredicates, TheDefaultKeepsEverything)
{
    const VorskLanguage::DefaultWordsExtractorPredicate predicate;
    EXPECT_TRUE(predicate.IsValid(u"", 1));
    EXPECT_TRUE(predicate.IsValid(u"xzxzxzxzxzxq12345", 0));
}

TEST(WordPredicates, DidYouMean)
{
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

} // namespace
