#pragma once
// A slice's cache of query answers, and the table of the queries being
// computed, so that identical queries arriving together are computed once.
//
// A key is everything that shapes an answer: the query text (expression,
// one space, advanced expression; lower-cased and cleaned), the sort
// order, the caller's optimize and wildcard flags, the preferred language,
// the collection ids and the identities, each as given (another order of
// collections or identities is another key). An entry is the answer up to
// the walk over the ranked list (at most MAX_RANKED ranked entries, the
// totals, the ignored and highlight words, the exact phrases, the
// corrections, the query error and the optimized flag) and a time stamp.
//
// Size. Each entry counts an estimated size in bytes (EstimatedSize); a
// store evicts the least recently stamped entries (the first in key order
// among equal stamps) until the new entry fits the limit, but always keeps
// the new entry, so a limit of 0 keeps exactly the newest answer.
//
// Threads. Lookups run under the cache's read lock, many at once; a hit
// stamps its entry with an atomic store. Stores and Clear take the write
// lock. Each Clear starts a new generation: a query notes the generation
// before it reads the stores and its answer is stored only while that
// generation lasts, so an answer computed across a change (a transaction
// applied, new ranking settings) never outlives the Clear that followed
// the change. An entry never changes once stored apart from its stamp, so a
// query may keep reading one after Clear dropped it. The pending-queries
// table has its own lock; no operation holds both locks.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tolvan {

class QueryCacheEntry;

struct KEYWORDINDEXENGINE_EXPORT QueryCacheKey {
    std::int32_t Sort = 1;
    std::u16string Text;
    bool Optimize = false;
    bool UseWildcards = false;
    std::u16string PreferredLanguage;
    Vorsk::FastVector<std::uint16_t> Collections;
    std::vector<VorskSecurity::NetworkID> Identities;

    // The key text of a query: `expression`, one space and `advanced`,
    // lower-cased, then with control characters and runs of spaces made
    // one space and one space stripped at each end.
    static std::u16string QueryText(const std::u16string& expression, const std::u16string& advanced);

    // Field by field in declaration order; texts by 16-bit units (a prefix
    // first), lists element by element.
    bool operator<(const QueryCacheKey& other) const;
    bool operator==(const QueryCacheKey& other) const;
};

using QueryCacheEntryPtr = Vorsk::SmartPtrToConst<QueryCacheEntry>;

class KEYWORDINDEXENGINE_EXPORT SliceQueryCache {
public:
    SliceQueryCache();
    ~SliceQueryCache();
    SliceQueryCache(const SliceQueryCache&) = delete;
    SliceQueryCache& operator=(const SliceQueryCache&) = delete;

    // The entry of `key` stamped with the next clock value, or null.
    QueryCacheEntryPtr Lookup(const QueryCacheKey& key) const;

    // The current generation.
    std::uint64_t GetGeneration() const;

    // Stores `entry` (sized and stamped by its maker) under `key` within
    // `sizeLimit` bytes, unless the cache was cleared since `generation`.
    // When another query stored the key meanwhile, the stored entry only
    // takes the new stamp. True when the cache holds the key afterwards.
    bool Store(const QueryCacheKey& key, const QueryCacheEntryPtr& entry, std::uint32_t sizeLimit,
               std::uint64_t generation);

    // Drops every entry and starts a new generation.
    void Clear();

    std::uint32_t GetCount() const;
    std::uint32_t GetSize() const;

    // The dump text: a heading with the count, `sizeLimit` and the size,
    // then one line per entry in key order (see the slice's "@dumpcache").
    std::u16string DumpText(std::uint32_t sizeLimit) const;

private:
    using EntryMap = std::map<QueryCacheKey, QueryCacheEntryPtr>;

    // Evicts the least recently stamped entries until `needed` more bytes
    // fit `sizeLimit` or the cache is empty. Under the write lock.
    void Evict(std::uint32_t needed, std::uint32_t sizeLimit);

    EntryMap m_Entries;
    std::uint32_t m_Size = 0;
    std::atomic<std::uint64_t> m_Generation{0};
    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

// The queries being computed: while one runs, an identical one waits for
// its event and then finds the answer in the cache.
class KEYWORDINDEXENGINE_EXPORT PendingQueries {
public:
    PendingQueries();
    ~PendingQueries();
    PendingQueries(const PendingQueries&) = delete;
    PendingQueries& operator=(const PendingQueries&) = delete;

    // Waits, without limit, until no query with `key` is being computed
    // (returns at once when none is). True when it waited.
    bool WaitFor(const QueryCacheKey& key) const;

    // Registers the calling query as computing `key`: a new unsignalled
    // manual-reset event, or the event of a query that registered the key
    // first.
    VorskThread::EventHandle Register(const QueryCacheKey& key);

    // Signals `event` and removes `key` while the table still holds that
    // event for it. Never throws for a key that is gone.
    void Finish(const QueryCacheKey& key, const VorskThread::EventHandle& event);

    std::size_t GetCount() const;

private:
    std::map<QueryCacheKey, VorskThread::EventHandle> m_Pending;
    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

} // namespace Tolvan
