// The word corrector over real text: the word counts of the index-file
// corpus (the library reference pages of python3.11-doc) fill it, then each misspelling of codespell's dictionary whose
// correction is a frequent word of those pages is corrected; the test
// reports the share corrected right and expects most of them.

#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "../support/LexiconCorpusWords.h"
#include "../support/LexiconTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>

namespace {

using Tolvan::WordCorrectorLexicon;

TEST(WordCorrectorRealData, CodespellMisspellingsOfCorpusWords)
{
    const LexiconTesting::WordCounts& counts = LexiconTesting::LibraryWordCounts();
    const auto pairs = LexiconTesting::CodespellPairs();
    if (counts.empty() || pairs.empty())
        GTEST_SKIP() << "python3.11-doc or codespell is not installed";

    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = LexiconTesting::ConfigFor(folder.Path());
    // A slice of this size gets more than the default 64 KiB of mapped pages.
    config->SetWCLexiconCacheSize(4096);
    const Vorsk::SmartPtr<WordCorrectorLexicon> lexicon(new WordCorrectorLexicon(*config, false));
    const std::atomic<bool> stop{false};
    // Two transactions, each with half of every count.
    for (int half = 0; half < 2; ++half) {
        lexicon->BeginTransaction();
        for (const auto& [word, count] : counts)
            lexicon->AddWord(word, half == 0 ? count / 2 : count - count / 2);
        lexicon->PreCommit(stop);
        lexicon->Commit(stop);
    }
    ASSERT_EQ(lexicon->GetNumberOfWords(), counts.size());

    std::uint32_t asked = 0;
    std::uint32_t right = 0;
    std::uint32_t none = 0;
    for (const auto& [wrong, correct] : pairs) {
        const auto at = counts.find(correct);
        if (at == counts.end() || at->second < WordCorrectorLexicon::FREQUENT_OCCURENCES || wrong.size() < 4)
            continue;
        std::u16string correction;
        lexicon->GetCorrection(wrong, correction);
        ++asked;
        right += correction == correct;
        none += correction.empty();
    }
    std::cout << "codespell misspellings of frequent corpus words: " << asked << ", corrected right " << right << " ("
              << (asked != 0 ? 100.0 * right / asked : 0) << "%), no suggestion " << none << "\n";
    ASSERT_GT(asked, 500u);
    EXPECT_GT(right * 4, asked * 3);
}

} // namespace
