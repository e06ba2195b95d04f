// Query threads expand patterns and ask for corrections while the reader
// thread adds terms and words and commits them: every answer is one the
// committed or the pending state allows, and nothing breaks (run it under
// the thread sanitizer).

#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "../support/LexiconTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(LexiconsConcurrency, QueriesWhileTransactionsApply)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = LexiconTesting::ConfigFor(folder.Path());
    const Vorsk::SmartPtr<Tolvan::RotatedLexicon> rotated(new Tolvan::RotatedLexicon(*config, false));
    const Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> words(new Tolvan::WordCorrectorLexicon(*config, false));
    // Stays false, so each PreCommit and Commit runs to its end.
    const std::atomic<bool> stop{false};
    std::atomic<bool> done{false};

    std::thread writer([&] {
        for (std::uint32_t transaction = 0; transaction < 12; ++transaction) {
            words->BeginTransaction();
            for (std::uint32_t i = 0; i < 400; ++i) {
                // n runs from 0 to 4799, so each term is new. The words repeat after 100, so each
                // transaction adds each of them four times.
                const std::uint32_t n = transaction * 400 + i;
                rotated->AddTerm("term" + std::to_string(n), n);
                const std::string word = "word" + std::to_string(n % 100);
                words->AddWord(std::u16string(word.begin(), word.end()), 5);
            }
            if (transaction % 3 == 2) {
                Tolvan::WordCorrectorLexicon::WordOccurences deleted;
                // The index repeats after 10 and the entry is assigned, not added to, so the 300
                // rounds leave ten entries, word0 to word9, with 1 each. "word12", needed at the
                // end, is not touched.
                for (std::uint32_t i = 0; i < 300; ++i)
                    deleted[u"word" + std::u16string(1, char16_t(u'0' + i % 10))] = 1;
                words->DeleteDocuments(deleted);
            }
            rotated->PreCommit(stop);
            words->PreCommit(stop);
            rotated->Commit(stop);
            words->Commit(stop);
        }
        done = true;
    });

    std::atomic<std::uint32_t> answers{0};
    std::atomic<std::uint32_t> wrong{0};
    // Counts in plain locals and adds them to the shared atomics once at the end, so the loop
    // itself does not synchronise the threads through them.
    const auto reader = [&] {
        std::uint32_t own = 0;
        std::uint32_t bad = 0;
        while (!done) {
            Tolvan::RotatedLexicon::TermList terms;
            rotated->GetCandidates("term1*", terms);
            for (const std::string& term : terms)
                bad += term.compare(0, 5, "term1") != 0;
            std::u16string correction;
            words->GetCorrection(u"wordd12", correction);
            // An empty correction is allowed, since the words may not be there yet.
            bad += !correction.empty() && correction.compare(0, 4, u"word") != 0;
            ++own;
        }
        answers += own;
        wrong += bad;
    };
    std::thread first(reader);
    // The main thread reads too, so two readers run against the writer.
    reader();
    first.join();
    writer.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_GT(answers.load(), 0u);

    Tolvan::RotatedLexicon::TermList terms;
    // Matches term4790 to term4799, the last ten added, so the final transaction must be visible.
    rotated->GetCandidates("term479?", terms);
    EXPECT_EQ(terms.size(), 10u);
    std::u16string correction;
    // The result is false although a correction is written, so both are checked.
    EXPECT_FALSE(words->GetCorrection(u"wordd12", correction));
    EXPECT_EQ(correction, u"word12");
}

} // namespace
