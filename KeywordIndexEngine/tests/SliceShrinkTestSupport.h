#pragma once
// A slice with documents for the compaction tests: numbered documents added
// and deleted in committed transactions, and the checks that a slice holds
// exactly a set of them, under dense slice ids.

#include "SliceTransactionTestSupport.h"

#include <Tolvan/IndexedDocument.h>

#include <gtest/gtest.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <cstdint>
#include <set>
#include <string>

namespace SliceShrinkTest {

// Adds documents `numbers` (container ids equal to their numbers), commits
// and waits until the reader applied them.
inline void AddCommitted(Tolvan::KeywordIndexEngine& slice, const std::set<std::uint32_t>& numbers)
{
    for (std::uint32_t n : numbers)
        slice.AddDocument(SliceTxTest::SliceTxDocument(n), n);
    slice.PreCommit();
    slice.Commit();
    slice.Flush();
}

inline void DeleteCommitted(Tolvan::KeywordIndexEngine& slice, const std::set<std::uint32_t>& numbers)
{
    Tolvan::KeywordIndexEngine::DocumentDeletions deletions;
    for (std::uint32_t n : numbers)
        deletions.emplace_back(n, 1);
    slice.DeleteDocuments(deletions);
    slice.PreCommit();
    slice.Commit();
    slice.Flush();
}

// The started slice holds exactly the documents `live` (container id n ->
// `renumber`(n)); every number up to `last` that is not live is absent.
// With `dense` they are under slice ids 0 to live.size() - 1.
template <class Renumber>
void ExpectHolds(const Tolvan::KeywordIndexEngine& slice, const std::set<std::uint32_t>& live, std::uint32_t last,
                 Renumber renumber, bool dense = true)
{
    for (std::uint32_t n = 1; n <= last; ++n) {
        SCOPED_TRACE(n);
        const auto loaded = slice.LoadDocument(renumber(n), {}, false);
        if (live.contains(n)) {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->GetURI(), Platform::NarrowToUtf8(SliceTxTest::SliceTxAddress(n)));
        } else {
            EXPECT_FALSE(loaded && loaded->GetURI() == Platform::NarrowToUtf8(SliceTxTest::SliceTxAddress(n)));
        }
    }
    EXPECT_EQ(slice.GetNumberOfDocuments(), live.size());
    if (!dense)
        return;
    std::set<std::string> bySliceID;
    for (std::uint32_t id = 0; id < live.size(); ++id)
        if (const auto loaded = slice.LoadDocument(id, {}, true))
            bySliceID.insert(loaded->GetURI());
    EXPECT_EQ(bySliceID.size(), live.size());
}

inline void ExpectHolds(const Tolvan::KeywordIndexEngine& slice, const std::set<std::uint32_t>& live,
                        std::uint32_t last, bool dense = true)
{
    ExpectHolds(slice, live, last, [](std::uint32_t n) { return n; }, dense);
}

} // namespace SliceShrinkTest
