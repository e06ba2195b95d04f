// The suffix-table stemmers against the Snowball algorithms they are written
// from: the words of snowball-data's vocabularies through Stemmy300 beside
// that algorithm's own stems. One pass over a merged table cannot do what
// several Snowball steps do (accents removed at the end, chains of steps),
// so the agreement is measured and must not fall below what the tables
// reached when they were made.

#include <VorskLanguage/VorskStemmy.h>
#include <VorskLanguage/VorskStemmyImpl.h>

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using VorskLanguage::Language;
using VorskLanguage::StemmyImpl;
using VorskLanguage::StemmySuffixNode;

// A last line break adds no empty line, and empty content gives no lines at all, which the test
// below takes as the data not being installed.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(Vorsk::Testing::ReadFile(path));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

struct SnowballAgreementCase {
    // Also the name of the folder under the data directory and of the generated test, so it has to
    // stay letters, digits or underscores.
    const char* language;
    std::size_t minimum;  // the agreeing stems first measured
};

class StemmySnowballAgreement : public ::testing::TestWithParam<SnowballAgreementCase> {};

TEST_P(StemmySnowballAgreement, AgreesWithTheSnowballStems)
{
    const std::string folder = std::string(VORSK_SNOWBALL_DATA) + "/" + GetParam().language;
    const std::vector<std::string> words = ReadLines(folder + "/voc.txt");
    const std::vector<std::string> stems = ReadLines(folder + "/output.txt");
    // Has to come before the share is worked out, since with no words that would divide by zero.
    if (words.empty())
        GTEST_SKIP() << "snowball-data is not installed";
    // Word i is compared with stem i, so lists of different lengths would pair words with the
    // wrong stems or read past the shorter one.
    ASSERT_EQ(words.size(), stems.size());

    const VorskLanguage::Stemmy300 stemmer;
    std::size_t agree = 0;
    std::u16string stem;
    for (std::size_t i = 0; i < words.size(); ++i) {
        stemmer.StemWord(Platform::WidenUtf8(words[i]), stem);
        // Both sides are compared as UTF-8, so an accent left on the stem where Snowball removes
        // it counts as a disagreement.
        if (Platform::NarrowToUtf8(stem) == stems[i])
            ++agree;
    }
    const double share = static_cast<double>(agree) / static_cast<double>(words.size());
    std::printf("Stemmy300 %s: %zu of %zu stems agree (%.1f%%)\n", GetParam().language, agree, words.size(),
                share * 100.0);
    // The bound is a count of words rather than the printed share. With another edition of the
    // vocabulary the minimum counts have to be measured again.
    EXPECT_GE(agree, GetParam().minimum);
}

INSTANTIATE_TEST_SUITE_P(Languages, StemmySnowballAgreement,
                         ::testing::Values(SnowballAgreementCase{"english", 24461},
                                           SnowballAgreementCase{"french", 16479},
                                           SnowballAgreementCase{"spanish", 23092},
                                           SnowballAgreementCase{"german", 24743}),
                         [](const auto& info) { return std::string(info.param.language); });

// Walks a trie, counting the suffixes with rules, their lengths and the rule
// kinds.
struct StemmyTrieCensus {
    std::size_t suffixes = 0;
    // The starting values lie outside the expected ranges, so a trie without rules still shows 999
    // as its shortest suffix and fails the check for 1.
    std::size_t shortest = 999, longest = 0;
    std::size_t fewestRules = 999, mostRules = 0;
    std::map<unsigned, std::size_t> kinds;

    // The depth equals the number of letters in the suffix: the root is 0 and the node of "ness"
    // is 4. A node without rules is only a step towards longer suffixes, so it isn't counted, but
    // its children are still visited.
    void Visit(const StemmySuffixNode& node, std::size_t depth)
    {
        if (node.ruleCount != 0) {
            ++suffixes;
            shortest = std::min(shortest, depth);
            longest = std::max(longest, depth);
            fewestRules = std::min<std::size_t>(fewestRules, node.ruleCount);
            mostRules = std::max<std::size_t>(mostRules, node.ruleCount);
            // Counts rules and not suffixes: a suffix with four rules of kind 1 adds four to that
            // kind.
            for (std::uint16_t r = 0; r < node.ruleCount; ++r)
                ++kinds[node.rules[r].kind];
        }
        for (std::uint16_t c = 0; c < node.childCount; ++c)
            Visit(node.children[c], depth + 1);
    }
};

TEST(StemmyTables, SizesBesideTheDesignedTables)
{
    const struct {
        Language::StemmingType type;
        std::size_t designedSuffixes;
    } variants[] = {{Language::STEMMY_300, 2310}, {Language::STEMMY_301, 2315}};
    for (const auto& variant : variants) {
        StemmyTrieCensus census;
        census.Visit(*StemmyImpl::GetTrie(variant.type), 0);
        std::printf("type %d: %zu suffixes (designed %zu), %zu to %zu letters (designed 1 to 16), %zu to %zu rules "
                    "each (designed 1 to 18)\n  kinds:",
                    static_cast<int>(variant.type), census.suffixes, variant.designedSuffixes, census.shortest,
                    census.longest, census.fewestRules, census.mostRules);
        for (const auto& [kind, count] : census.kinds)
            std::printf(" %u:%zu", kind, count);
        std::printf("\n");
        EXPECT_GT(census.suffixes, 0u);
        // A result of 0 would mean that the root, the empty suffix, carries rules.
        EXPECT_EQ(census.shortest, 1u);
        EXPECT_LE(census.longest, 16u);
        // count gives 0 or 1 for a key and adds nothing to the map, so the sum is zero only when
        // neither kind occurs.
        EXPECT_EQ(census.kinds.count(12) + census.kinds.count(13), 0u);
    }
    // Printed for comparison by eye with the line for the second table; nothing checks these
    // numbers.
    std::printf("designed kinds of type 2: 1:8385 5:1846 8:907 10:381 3:327 4:177 7:172 15:157 16:157 17:157 14:152 "
                "2:102 19:23 11:13 18:13 9:11 6:6\n");
}

} // namespace
