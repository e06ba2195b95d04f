// Query threads read the slice lexicon while the transaction thread adds
// terms whose postings cross 50 documents (so they move between the term
// trees), string and long field values, and commits: a term once added is
// always found under its id, and a field scan always sees at least the
// values added before it started.

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include <Tolvan/CustomField.h>

#include <VorskCore/VorskBitVector.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

using SliceLexiconTesting::DocumentOperations;
using SliceLexiconTesting::DocumentRange;
using Tolvan::CustomField;
using Tolvan::Lexicon;

TEST(SliceLexiconConcurrency, ReadersDuringAdditionsMovesAndCommits)
{
    constexpr std::uint32_t TERMS = 40;
    constexpr std::uint32_t TRANSACTIONS = 9;
    SliceLexiconTesting::LexiconFolder folder;
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> postings(new Tolvan::FileIndexedTerms(folder.Config(), false, false));
    const Vorsk::SmartPtr<Lexicon> lexicon(new Lexicon(folder.Config(), postings, nullptr, nullptr, false));
    // Term i joins in transaction i / 4 and then gets 10 documents a
    // transaction, crossing 50 five transactions later; its id (string
    // values take ids from the same counter) is kept here before the term
    // is published.
    std::array<std::atomic<std::uint32_t>, TERMS> ids{};
    std::atomic<std::uint32_t> published{0};
    // Documents 0 .. fields - 1 hold "@n" = their id.
    std::atomic<std::uint32_t> fields{0};
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> failures{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::uint32_t round = 0;
            while (!done.load()) {
                const std::uint32_t known = published.load();
                for (std::uint32_t i = 0; i < known; ++i) {
                    std::uint32_t id = 0;
                    if (!lexicon->FindTermID("c" + std::to_string(i), id) || id != ids[i].load())
                        ++failures;
                }
                const std::uint32_t values = fields.load();
                if (values > 0) {
                    Vorsk::RefCountToConst<Vorsk::BitVector> bits;
                    lexicon->GetDocumentsListForCustomField(CustomField("@n", "@n", std::int32_t{0}),
                                                            Lexicon::OPERATOR_GREATEREQUAL, bits);
                    for (std::uint32_t d = 0; d < values; ++d)
                        if (!bits || d >= bits->size() || !bits->at(d))
                            ++failures;
                }
                if ((round++ + r) % 4 == 0 && known > 0)
                    lexicon->LoadTerm("c" + std::to_string(known - 1), false);
            }
        });
    }

    const std::atomic<bool> stop{false};
    for (std::uint32_t t = 0; t < TRANSACTIONS; ++t) {
        lexicon->BeginTransaction();
        postings->SetTotalNumberOfDocuments(1000);
        for (std::uint32_t i = 0; i < TERMS && i / 4 <= t; ++i) {
            const std::string term = "c" + std::to_string(i);
            const std::uint32_t joined = i / 4;
            const std::uint32_t id = joined < t ? ids[i].load() : Lexicon::NO_TERM_ID;
            const std::uint32_t given = lexicon->AddDocumentsForTerm(term, DocumentOperations(DocumentRange((t - joined) * 10, 10)), id);
            if (joined < t) {
                EXPECT_EQ(given, id);
            } else {
                ids[i] = given;
                published = i + 1;
            }
        }
        for (std::uint32_t d = fields.load(); d < (t + 1) * 30; ++d) {
            lexicon->AddCustomField(CustomField("@n", "@n", static_cast<std::int32_t>(d)), d);
            lexicon->AddCustomField(CustomField("@s", "@s", "v" + std::to_string(d % 17)), d);
            fields = d + 1;
        }
        lexicon->PreCommit(stop);
        lexicon->Commit(stop, nullptr);
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failures.load(), 0u);
    // The first terms crossed 50 and moved to the frequent tree.
    const VorskThread::CriticalSectionLock lock(lexicon->GetWordMapsLock());
    EXPECT_NE(lexicon->GetFrequentWords().Find("c0"), lexicon->GetFrequentWords().End());
    EXPECT_NE(lexicon->GetOtherWords().Find("c35"), lexicon->GetOtherWords().End());
}

} // namespace
