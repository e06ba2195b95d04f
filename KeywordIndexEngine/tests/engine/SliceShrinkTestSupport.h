#pragma once
// A slice with documents for the compaction tests: numbered documents added
// and deleted in committed transactions, and the checks that a slice holds
// exactly a set of them, under dense slice ids.

#include "SliceTransactionTestSupport.h"

#include <KeywordIndexCorpus/PageQuery.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryException.h>

#include <gtest/gtest.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

// The addresses a query finds, all pages at once.
inline std::set<std::string> Found(const Tolvan::KeywordIndexEngine& slice, const std::u16string& expression)
{
    KeywordIndexCorpus::PageRequest request;
    request.count = 1000;
    request.useWildcards = false;
    const KeywordIndexCorpus::PageAnswer answer = KeywordIndexCorpus::AskPage(slice, expression, {}, {}, request);
    std::set<std::string> found;
    for (const Tolvan::IndexedDocumentWeight& result : answer.results)
        found.insert(result.GetDocument()->GetURI());
    EXPECT_EQ(found.size(), answer.total) << Platform::NarrowToUtf8(expression);
    return found;
}

// A fixed set of queries over the documents of SliceTxDocument.
inline std::vector<std::set<std::string>> FoundByQuerySet(const Tolvan::KeywordIndexEngine& slice)
{
    std::vector<std::set<std::string>> answers;
    for (const char16_t* expression :
         {u"common", u"uniq1", u"uniq4 OR uniq5 OR uniq7", u"common AND NOT uniq2", u"uniq*", u"uniq28 uniq29"})
        answers.push_back(Found(slice, expression));
    return answers;
}

} // namespace SliceShrinkTest
