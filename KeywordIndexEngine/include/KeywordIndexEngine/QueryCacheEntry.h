#pragma once
// One cached query answer of a slice: what the query computed before it
// walked the ranked list to build its page, so that a repeated query skips
// parsing, evaluation, ranking and pinning. Filled by the query that
// computed it, then read-only apart from its time stamp (see
// SliceQueryCache.h).

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

// The process-wide clock of cache time stamps: each call gives the next
// value (the first is 1); the entry with the smallest stamp is the least
// recently used.
KEYWORDINDEXENGINE_EXPORT std::uint32_t NextQueryCacheTime();

class KEYWORDINDEXENGINE_EXPORT QueryCacheEntry : public Vorsk::RefCounted {
public:
    // The ranked entries an answer keeps.
    static constexpr std::size_t MAX_RANKED = 10000;

    QueryCacheEntry() = default;
    QueryCacheEntry(const QueryCacheEntry&) = delete;
    QueryCacheEntry& operator=(const QueryCacheEntry&) = delete;
    ~QueryCacheEntry() override;

    RankingEngine::RankedList Ranked;
    // The total of results before the walk over the ranked list.
    std::uint32_t TotalResults = 0;
    std::vector<std::u16string> IgnoredWords;
    std::vector<std::u16string> HighlightWords;
    std::vector<std::vector<std::u16string>> ExactPhrases;
    // The query's correction list as it stood (the last is this slice's).
    std::vector<QueryCorrection> Corrections;
    QueryException Error;
    bool Optimized = false;

    // Cuts the ranked list to MAX_RANKED entries and computes Size for
    // `key`: 2 * (4 * (20 + 4R + I + W + C) + 6 * (3N + 2P + C) + G + Q + L
    // + M) in unsigned 32-bit arithmetic, with R ranked entries, I ignored
    // words, W highlight words, C corrections, N identities, P phrases, G
    // collections, Q characters of the key text, L of the preferred
    // language and M of the error's label.
    void Seal(const QueryCacheKey& key);

    std::uint32_t GetSize() const { return m_Size; }
    std::uint32_t GetTimeStamp() const { return m_TimeStamp.load(std::memory_order_relaxed); }
    // Stamps with the next clock value (const: hits stamp shared entries).
    void Touch() const { m_TimeStamp.store(NextQueryCacheTime(), std::memory_order_relaxed); }
    void SetTimeStamp(std::uint32_t stamp) const { m_TimeStamp.store(stamp, std::memory_order_relaxed); }

    static std::uint32_t EstimatedSize(const QueryCacheKey& key, const QueryCacheEntry& entry);

private:
    std::uint32_t m_Size = 0;
    mutable std::atomic<std::uint32_t> m_TimeStamp{0};
};

} // namespace Tolvan
