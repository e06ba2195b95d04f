// A slice under the container's concurrent calls: the indexing thread
// adds and deletes, the transaction thread pre-commits and commits, other
// threads flush, load documents with their summaries, expand wildcards and
// ask for corrections, all at once. Run under ThreadSanitizer too.

#include "SliceTransactionTestSupport.h"

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace SliceTxTest {

using Tolvan::KeywordIndexEngine;

// Runs a thread's body; a failure becomes the test's and ends the
// indexing.
template <class Body>
void SliceTxThreadBody(std::atomic<bool>& indexing, Body&& body)
{
    // An exception that leaves a std::thread's function calls std::terminate, so it is caught
    // here. Clearing the flag ends the loops of the other threads, and the joins in the test then
    // return.
    try {
        body();
    } catch (const Vorsk::BaseException& error) {
        ADD_FAILURE() << Platform::NarrowToUtf8(error.What());
        indexing = false;
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        indexing = false;
    }
}

TEST(SliceTransactionsConcurrency, AddsLoadsCommitsAndFlushesRunTogether)
{
    Vorsk::Testing::ScratchDirectory scratch;
    Tolvan::KeywordIndexEngineConfig config = SliceTxConfig(scratch.File("slice"));
    // Both lexicons are switched on for the reader threads below, so that wildcard expansion and
    // correction have data that the commits are changing at the same moment.
    config.SetEnableWildcards(true);
    config.SetEnableWordCorrectorLexicon(true);
    config.SetDocumentLevelSecurity(true);
    Vorsk::SmartPtr<SliceTxLog> log(new SliceTxLog());
    Tolvan::KeywordIndexEngine slice(config, Tolvan::RankingEngineConfig());
    slice.Initialize(log.Get());
    slice.AddSupportedCollection(1);
    slice.Start(false);

    constexpr std::uint32_t DOCUMENTS = 300;
    const KeywordIndexEngine::Identities readers{VorskSecurity::NetworkID(u"readers", u"test")};
    KeywordIndexEngine::CollectionIDs collections;
    collections.push_back(1);
    std::atomic<bool> indexing{true};
    std::atomic<std::uint32_t> added{0};
    std::atomic<std::uint32_t> loaded{0};
    // The container's commit lock: no change comes between the two
    // phases of a commit.
    std::mutex commitLock;
    std::vector<std::thread> threads;
    threads.emplace_back([&] { SliceTxThreadBody(indexing, [&] {
        for (std::uint32_t n = 1; n <= DOCUMENTS; ++n) {
            // The lock is taken per document, so a commit can fall between two additions and
            // transactions vary in size. A deletion is made under the same hold as the addition
            // before it: n = 10 adds document 10 and deletes document 5 in one transaction.
            const std::lock_guard lock(commitLock);
            slice.AddDocument(SliceTxDocument(n, {"shared"}, u"readers"), n);
            if (n % 10 == 0)
                slice.DeleteDocuments({{n - 5, 1}});
            added = n;
        }
        indexing = false;
    }); });
    threads.emplace_back([&] { SliceTxThreadBody(indexing, [&] {
        while (indexing) {
            {
                const std::lock_guard lock(commitLock);
                slice.PreCommit();
                slice.Commit();
            }
            // The pause comes after the lock's scope has closed, which lets the indexing thread
            // take it between two commits.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }); });
    threads.emplace_back([&] { SliceTxThreadBody(indexing, [&] {
        // Flush runs without the commit lock, so it meets open, pre-committed and committed
        // transactions alike.
        while (indexing)
            slice.Flush();
    }); });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&, reader] { SliceTxThreadBody(indexing, [&] {
            std::uint32_t n = 1;
            while (indexing) {
                // Goes round 1 to DOCUMENTS: 299 gives 300, and 300 gives 1. A number not yet
                // added or already deleted loads as null, which is no failure here.
                n = n % DOCUMENTS + 1;
                if (slice.LoadDocument(n, readers, false))
                    ++loaded;
                Tolvan::IndexedDocumentWeight weight;
                slice.LoadDocumentAndHighlights(n, readers, false, u"shared OR uniq7", reader == 1, weight);
                std::vector<std::u16string> words;
                slice.ExpandWildcardTerm(u"uniq1*", readers, collections, words);
                KeywordIndexEngine::QueryCorrections corrections;
                corrections.push_back(new Tolvan::QueryCorrection());
                slice.PerformDidYouMean(u"sharde", false, readers, collections, corrections);
            }
        }); });
    // The threads hold references to the locals above, so they must end before the test goes on to
    // its checks and returns.
    for (std::thread& thread : threads)
        thread.join();

    // The transaction thread may see the flag fall before it has committed the last additions.
    // This final commit takes them in, and Flush waits until they are applied.
    slice.PreCommit();
    slice.Commit();
    slice.Flush();
    for (std::uint32_t n = 1; n <= DOCUMENTS; ++n) {
        // Deletions ran at n = 10, 20 up to 300, each for n - 5, so exactly 5, 15 up to 295 must
        // be gone.
        const bool deleted = n % 10 == 5;
        EXPECT_EQ(static_cast<bool>(slice.LoadDocument(n, readers, false)), !deleted) << n;
    }
    slice.Stop(false);
    EXPECT_TRUE(log->Errors().empty());
    // The count depends on thread timing, so it is recorded and not asserted.
    RecordProperty("loadedWhileIndexing", static_cast<int>(loaded.load()));
}

} // namespace SliceTxTest
