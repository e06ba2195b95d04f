// The slice's query cache on its own: key order and key text, the entry's
// estimated size, least-recently-used eviction within the size limit, the
// dump text, and the table of queries being computed.

#include <KeywordIndexEngine/QueryCacheEntry.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#include "../support/SecurityCacheTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace SliceQueryCacheTests {

using Tolvan::QueryCacheEntry;
using Tolvan::QueryCacheEntryPtr;
using Tolvan::QueryCacheKey;
using Tolvan::SliceQueryCache;

// Order and duplicates are kept as given. The key comparison and the dump text both depend on the
// order of the collections.
Vorsk::FastVector<std::uint16_t> Ids(std::initializer_list<std::uint16_t> ids)
{
    Vorsk::FastVector<std::uint16_t> out;
    for (const std::uint16_t id : ids)
        out.push_back(id);
    return out;
}

// The text goes in as it stands, without passing through QueryText, and the other fields keep
// their defaults, so a test can change one field at a time.
QueryCacheKey Key(const std::u16string& text)
{
    QueryCacheKey key;
    key.Text = text;
    return key;
}

// An entry of `ranked` documents, sealed for `key`.
Vorsk::SmartPtr<QueryCacheEntry> Entry(const QueryCacheKey& key, std::size_t ranked = 1)
{
    Vorsk::SmartPtr<QueryCacheEntry> entry(new QueryCacheEntry());
    // Document ids run from 0 to ranked - 1, all with weight 10. The count is what makes one entry
    // larger than another for the same key.
    for (std::size_t i = 0; i < ranked; ++i)
        entry->Ranked.push_back(Tolvan::DocumentIDWeight{static_cast<std::uint32_t>(i), 10});
    // Sealing fixes the size from the key and the contents, so the ranked documents have to be in
    // place before it.
    entry->Seal(key);
    entry->Touch();
    return entry;
}

TEST(QueryCacheKeys, KeyTextIsLowerCasedAndCleaned)
{
    // The two spaces between the words shrink to one, besides the change of case.
    EXPECT_EQ(QueryCacheKey::QueryText(u"Annual  REPORT", u""), u"annual report");
    // The leading tab and the trailing newline go, and the second part is joined to the first by a
    // single space.
    EXPECT_EQ(QueryCacheKey::QueryText(u"\tBudget", u"@Author=Kim\n"), u"budget @author=kim");
    EXPECT_EQ(QueryCacheKey::QueryText(u"", u""), u"");
}

TEST(QueryCacheKeys, EveryFieldTellsKeysApartInItsOrder)
{
    const QueryCacheKey base = Key(u"report");
    // Seven copies of the base key, one for each field changed below, so each comparison can be
    // decided by that field alone.
    std::vector<QueryCacheKey> others(7, base);
    others[0].Sort = 2;
    others[1].Text = u"reports";
    others[2].Optimize = true;
    others[3].UseWildcards = true;
    others[4].PreferredLanguage = u"en";
    others[5].Collections = Ids({2, 1});
    others[6].Identities = {Tolvan::SecurityCacheTesting::LocalUser(1000)};
    for (const QueryCacheKey& other : others) {
        // Order and equality must agree: if a field were left out of the comparison, two different
        // queries would count as the same key and share one answer.
        EXPECT_TRUE(base < other);
        EXPECT_FALSE(other < base);
        EXPECT_FALSE(base == other);
    }
    // The order of collections counts; the sort order outranks the text.
    QueryCacheKey swapped = others[5];
    // The lists compare element by element: {1, 2} comes before {2, 1} because 1 < 2 in the first
    // place.
    swapped.Collections = Ids({1, 2});
    EXPECT_TRUE(swapped < others[5]);
    // By text alone "a" would come before "reports", but its sort value of 2 against the default
    // puts it after.
    QueryCacheKey text = Key(u"a");
    text.Sort = 2;
    EXPECT_TRUE(others[1] < text);
    EXPECT_TRUE(base == Key(u"report"));
}

TEST(QueryCacheEntries, EstimatedSizeIsTheHandComputedOne)
{
    QueryCacheKey key = Key(u"foo bar"); // Q = 7
    key.PreferredLanguage = u"en";       // L = 2
    key.Collections = Ids({1, 2});            // G = 2
    key.Identities = {Tolvan::SecurityCacheTesting::LocalUser(1000), Tolvan::SecurityCacheTesting::LocalGroup(100)};
    QueryCacheEntry entry;
    entry.Ranked.resize(3);                         // R = 3
    entry.IgnoredWords = {u"the"};                  // I = 1
    entry.HighlightWords = {u"foo", u"bar"};        // W = 2
    entry.ExactPhrases = {{u"foo", u"bar"}};        // P = 1
    entry.Corrections.resize(1);                    // C = 1
    entry.Error = Tolvan::QueryException(Tolvan::QueryException::INVALID_TERM, "abc"); // M = 3
    // 2 * (4 * (20 + 12 + 1 + 2 + 1) + 6 * (6 + 2 + 1) + 2 + 7 + 2 + 3)
    EXPECT_EQ(QueryCacheEntry::EstimatedSize(key, entry), 2u * (144 + 54 + 14));
    entry.Seal(key);
    EXPECT_EQ(entry.GetSize(), 424u);

    // An empty answer of an empty key: 2 * 4 * 20.
    QueryCacheEntry empty;
    empty.Seal(QueryCacheKey());
    EXPECT_EQ(empty.GetSize(), 160u);

    // Sealing cuts the ranked list to MAX_RANKED before it measures: 10005 documents become 10000,
    // and the size is 2 * 4 * 40020 = 320160.
    QueryCacheEntry large;
    large.Ranked.resize(QueryCacheEntry::MAX_RANKED + 5);
    large.Seal(QueryCacheKey());
    EXPECT_EQ(large.Ranked.size(), QueryCacheEntry::MAX_RANKED);
    EXPECT_EQ(large.GetSize(), 2u * 4 * (20 + 4 * 10000));
}

TEST(QueryCacheEntries, TheClockCountsUpAcrossThreads)
{
    // One slot for each call. Thread t writes only slots t * 1000 to t * 1000 + 999, so the
    // threads share the vector without a lock.
    std::vector<std::uint32_t> seen(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                seen[t * 1000 + i] = Tolvan::NextQueryCacheTime();
        });
    for (std::thread& thread : threads)
        thread.join();
    // Sorting puts equal values side by side, where adjacent_find sees them, and brings the
    // smallest to the front for the check that 0 is not handed out.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "every value is given once";
    EXPECT_GE(seen.front(), 1u);
}

TEST(QueryCacheStore, TheLeastRecentlyUsedEntryGoesFirst)
{
    SliceQueryCache cache;
    const QueryCacheKey a = Key(u"a"), b = Key(u"b"), c = Key(u"c");
    // The keys have one letter and the entries one document, so all sizes are equal: 2 * (4 * 24 +
    // 1) = 194.
    const std::uint32_t size = Entry(a)->GetSize();
    ASSERT_EQ(size, Entry(b)->GetSize());
    // Room for two entries but not three: the limit is 389, while three entries would take 582.
    const std::uint32_t limit = 2 * size + 1;
    cache.Store(a, Entry(a), limit, cache.GetGeneration());
    cache.Store(b, Entry(b), limit, cache.GetGeneration());
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(cache.GetSize(), 2 * size);
    ASSERT_TRUE(cache.Lookup(a)) << "a hit makes a the newest";
    // The lookup above left b as the oldest, so b has to make room although a was stored before
    // it.
    cache.Store(c, Entry(c), limit, cache.GetGeneration());
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_TRUE(cache.Lookup(a));
    EXPECT_FALSE(cache.Lookup(b));
    EXPECT_TRUE(cache.Lookup(c));
    EXPECT_EQ(cache.GetSize(), 2 * size);

    // A key stored twice (two queries computed it at once) keeps its
    // first entry, which takes the new stamp.
    const QueryCacheEntryPtr first = cache.Lookup(c);
    // Three documents instead of one make this entry larger, so replacing the first would show in
    // the total size as well as in the pointer. The high limit below rules out eviction as a
    // cause.
    const Vorsk::SmartPtr<QueryCacheEntry> second = Entry(c, 3);
    cache.Store(c, second, 100000, cache.GetGeneration());
    EXPECT_EQ(cache.Lookup(c).Get(), first.Get());
    EXPECT_EQ(cache.GetSize(), 2 * size);

    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetSize(), 0u);
    EXPECT_FALSE(cache.Lookup(a));
    EXPECT_EQ(first->Ranked.size(), 1u) << "a held entry outlives Clear";
}

TEST(QueryCacheStore, AnAnswerComputedAcrossAClearIsNotStored)
{
    SliceQueryCache cache;
    // Taken before Clear, as by a query that starts computing earlier. Clear moves the generation
    // on, so a Store with the old value is refused and returns false.
    const std::uint64_t before = cache.GetGeneration();
    cache.Clear();
    EXPECT_FALSE(cache.Store(Key(u"a"), Entry(Key(u"a")), 100000, before));
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_TRUE(cache.Store(Key(u"a"), Entry(Key(u"a")), 100000, cache.GetGeneration()));
    EXPECT_EQ(cache.GetCount(), 1u);
}

TEST(QueryCacheStore, ALimitBelowOneEntryKeepsOnlyTheNewest)
{
    SliceQueryCache cache;
    // Even with a limit of 0 the entry just stored stays. Each round evicts the one before it, so
    // the count remains 1.
    for (const std::u16string text : {u"one", u"two", u"three"}) {
        cache.Store(Key(text), Entry(Key(text)), 0, cache.GetGeneration());
        EXPECT_EQ(cache.GetCount(), 1u);
        EXPECT_TRUE(cache.Lookup(Key(text)));
        EXPECT_EQ(cache.GetSize(), Entry(Key(text))->GetSize());
    }
    // A lowered limit evicts as many entries as it takes, oldest first.
    for (const std::u16string text : {u"a", u"b", u"c", u"d"})
        cache.Store(Key(text), Entry(Key(text)), 100000, cache.GetGeneration());
    // "three" is still there from the loop above, and a, b, c and d join it.
    EXPECT_EQ(cache.GetCount(), 5u);
    // This lookup makes b newer than the other four entries, so it is the one that survives beside
    // x.
    ASSERT_TRUE(cache.Lookup(Key(u"b")));
    const std::uint32_t size = Entry(Key(u"x"))->GetSize();
    // b and x together fill the limit exactly, which is allowed. The other four entries are
    // evicted by this single store.
    cache.Store(Key(u"x"), Entry(Key(u"x")), 2 * size, cache.GetGeneration());
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_TRUE(cache.Lookup(Key(u"b")));
    EXPECT_TRUE(cache.Lookup(Key(u"x")));
}

TEST(QueryCacheStore, DumpTextListsEveryEntryInKeyOrder)
{
    SliceQueryCache cache;
    QueryCacheKey first = Key(u"annual report");
    first.Optimize = true;
    first.PreferredLanguage = u"en";
    first.Collections = Ids({3, 1});
    first.Identities = {Tolvan::SecurityCacheTesting::LocalUser(1000), Tolvan::SecurityCacheTesting::LocalGroup(100)};
    QueryCacheKey second = Key(u"budget");
    second.Sort = 4;
    QueryCacheKey third = Key(u"x");
    third.Sort = 9;
    const Vorsk::SmartPtr<QueryCacheEntry> e1 = Entry(first), e2 = Entry(second), e3 = Entry(third);
    // Stored out of key order, so the dump can't pass by following the order of insertion. The
    // sort values put the keys in the order first, second, third.
    cache.Store(third, e3, 100000, cache.GetGeneration());
    cache.Store(first, e1, 100000, cache.GetGeneration());
    cache.Store(second, e2, 100000, cache.GetGeneration());
    // Decimal digits are ASCII, so widening each char gives the right UTF-16 text.
    const auto n = [](std::uint32_t value) {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    };
    // Built after the stores, since the time stamps differ from run to run and have to be read
    // from the entries themselves.
    const std::u16string expected =
        u"Dump cache\n\nNumber of elements in cache: 3\nMaximum size in bytes: 4096\nSize in bytes of the cache: " +
        n(e1->GetSize() + e2->GetSize() + e3->GetSize()) +
        u"\n\nElements of the cache:\n"
        u"\tQuery: annual report Optimization: On Preferred Language: en Sort Criteria: Revelancy Collections: (3, "
        u"1) Network IDS: (S-1-22-1-1000, S-1-22-2-100) Size in bytes: " +
        n(e1->GetSize()) + u" Time Stamp: " + n(e1->GetTimeStamp()) +
        u"\n"
        u"\tQuery: budget Optimization: Off Preferred Language:  Sort Criteria: Ind Date Desc Collections: () "
        u"Network IDS: () Size in bytes: " +
        n(e2->GetSize()) + u" Time Stamp: " + n(e2->GetTimeStamp()) +
        u"\n"
        u"\tQuery: x Optimization: Off Preferred Language:  Sort Criteria: Invalid !! Collections: () Network IDS: "
        u"() Size in bytes: " +
        n(e3->GetSize()) + u" Time Stamp: " + n(e3->GetTimeStamp()) + u"\n";
    // The argument appears as the maximum size in the text; the entries were stored under a
    // different limit.
    EXPECT_EQ(cache.DumpText(4096), expected);
}

TEST(PendingQueryTable, AWaiterWakesWhenTheComputingQueryFinishes)
{
    Tolvan::PendingQueries pending;
    const QueryCacheKey key = Key(u"report");
    EXPECT_FALSE(pending.WaitFor(key)) << "nothing pending: no wait";
    const VorskThread::EventHandle event = pending.Register(key);
    EXPECT_EQ(pending.Register(key), event) << "a second registration shares the first event";
    EXPECT_EQ(pending.GetCount(), 1u);

    // Atomic because this thread reads it while the waiter may be writing it.
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_TRUE(pending.WaitFor(key));
        woke = true;
    });
    // Gives the waiter time to enter WaitFor while the key is pending, since a wait begun after
    // Finish finds nothing and returns false. It also gives a wait that ends too early time to
    // show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woke);
    // One Finish removes the key although it was registered twice: registrations are not counted.
    pending.Finish(key, event);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(pending.GetCount(), 0u);

    // A finish after the key was registered again leaves the new one.
    const VorskThread::EventHandle again = pending.Register(key);
    // Finish compares the event as well as the key. The old event no longer matches, so the newer
    // registration stays until it is finished with its own.
    pending.Finish(key, event);
    EXPECT_EQ(pending.GetCount(), 1u);
    pending.Finish(key, again);
    EXPECT_EQ(pending.GetCount(), 0u);
}

} // namespace SliceQueryCacheTests
