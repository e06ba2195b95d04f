// Lexicon compaction on real data: the words of Debian's English, French
// and German word lists (the first 200,000; with KYTO_SOAK=1 all of them,
// or as many as KYTO_SHRINK_REAL_WORDS says) as terms lose a random third, and the lexicon is
// compacted against the dense renumbering of the rest.

#include "KeywordIndexEngineLexiconShrinkSupport.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

class LexiconShrinkRealData : public LexiconShrinkTesting::ShrinkFolders, public testing::Test {};

TEST_F(LexiconShrinkRealData, WordListLosesARandomThird)
{
    using Tolvan::Lexicon;
    std::vector<std::string> words = SliceLexiconTesting::WordListWords();
    if (words.size() < 1000)
        GTEST_SKIP() << "no word lists in /usr/share/dict";
    // The first 200,000 words; under KYTO_SOAK=1, KYTO_SHRINK_REAL_WORDS
    // (0, the default there: all of them).
    const std::uint64_t limit = Vorsk::Testing::SoakNumber("KYTO_SHRINK_REAL_WORDS", 200000, 0);
    if (limit != 0 && limit < words.size())
        words.resize(limit);
    Source().SetCaches(32768);
    const auto source = Source().Open();
    for (std::size_t first = 0; first < words.size(); first += 50000) {
        SliceLexiconTesting::CommitLexicon(*source, [&](Lexicon& l) {
            bool added = false;
            // Every seventh word is frequent; word i takes id i.
            for (std::size_t i = first; i < std::min(words.size(), first + 50000); ++i)
                l.AddTerm(words[i], i % 7 == 0 ? 60 : 1, false, added);
        });
    }
    ASSERT_EQ(source->GetNextTermID(), words.size());

    // A random third goes; the others are numbered densely in id order.
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_SHRINK_SEED", 9410)));
    Lexicon::TermIDs dropped;
    Lexicon::IdPairs renumbering;
    std::vector<std::uint32_t> newIDs(words.size(), Lexicon::NO_TERM_ID);
    std::uint32_t kept = 0;
    for (std::uint32_t id = 0; id < words.size(); ++id) {
        if (random() % 3 == 0) {
            dropped.push_back(id);
            continue;
        }
        if (kept != id)
            renumbering.emplace_back(id, kept);
        newIDs[id] = kept++;
    }

    Vorsk::ByteStreamBuf info;
    const auto start = std::chrono::steady_clock::now();
    source->Shrink(CopyFolder(), info, {}, {}, dropped, renumbering, nullptr, SliceLexiconTesting::g_NoStop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu words, %u kept: compacted in %.2f s\n", words.size(), kept, seconds);

    const auto copy = OpenCopy(info);
    EXPECT_EQ(copy->GetNextTermID(), kept);
    EXPECT_EQ(copy->GetNextSmallTermID(), Lexicon::FIRST_SMALL_TERM_ID);
    const LexiconShrinkTesting::TermPlaces terms = LexiconShrinkTesting::TermsOf(*copy);
    EXPECT_EQ(terms.size(), kept);
    std::size_t wrong = 0;
    for (std::uint32_t id = 0; id < words.size(); ++id) {
        const auto found = terms.find(words[id]);
        if (newIDs[id] == Lexicon::NO_TERM_ID) {
            wrong += found != terms.end() ? 1 : 0;
            continue;
        }
        const bool right = found != terms.end() && found->second == std::make_pair(newIDs[id], id % 7 == 0);
        if (!right && wrong++ < 10)
            ADD_FAILURE() << words[id] << " (id " << id << ") is not copied with id " << newIDs[id];
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
