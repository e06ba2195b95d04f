#pragma once
// What the container's query tests and benchmark share: a way to open
// the security cache that queries need, and a slice that answers from
// prepared values and records what it was asked.

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include "../support/UnexpectedSliceCalls.h"

#include <Platform/Utf8.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <VorskAlgo/VorskShingleBag.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tolvan {

// What the query tests and benchmark reach inside the container; starting
// a container the way Start does is KeywordIndexEngineContainerTesting's.
struct KeywordIndexEngineContainerQueryTesting {
    // Opens all that queries need: the security cache.
    static void StartSecurityCache(KeywordIndexEngineContainer& container)
    {
        container.m_SecurityCache = new FileSecurityCache(container.m_Config, false);
    }
    static std::uint32_t FastPoolWorkers(const KeywordIndexEngineContainer& container)
    {
        return container.m_FastQueryPool.WorkerCount();
    }
    static bool HasPinnedSetting(const KeywordIndexEngineContainer& container, std::uint16_t physicalID)
    {
        return container.m_Config.GetFixedResults().count(physicalID) != 0;
    }
};

} // namespace Tolvan

namespace Tolvan::PreparedSliceTesting {

// A result of document `id` at final sort weight `weight`, whose shingles
// are those of `text` (none when empty).
inline IndexedDocumentWeight PreparedHit(std::uint32_t id, std::int32_t weight, const std::u16string& text = u"")
{
    Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(id));
    if (!text.empty())
        document->GetShingleBag().ExtractShingles(text, 2, VorskAlgo::ShingleBag::NO_LIMIT);
    return IndexedDocumentWeight(Tolvan::IndexedDocumentConstPtr(document.Get()), Tolvan::SORT_BY_RELEVANCE,
                                 static_cast<std::uint32_t>(weight), 0, weight, Vorsk::DateTime(), Vorsk::DateTime(),
                                 {}, false, {}, {});
}

// A suggestion with one corrected word.
inline QueryCorrection Suggestion(const std::u16string& query, const std::u16string& stemmed)
{
    QueryCorrection correction;
    correction.CorrectedQuery(query);
    correction.CorrectedQueryStemmed(stemmed);
    correction.AddCorrectedWord(Tolvan::WordCorrectionPtr(new Tolvan::WordCorrection(u"x", query)));
    return correction;
}

// What a slice answers to every query.
struct PreparedAnswer {
    std::vector<IndexedDocumentWeight> Results;
    std::uint32_t Total = 0;
    std::uint32_t TotalFiltered = 0;
    std::vector<std::u16string> IgnoredWords;
    // Written into the last correction entry when it has words.
    QueryCorrection Correction;
    QueryException Error;
    bool Filtered = false;
    bool Optimized = false;
};

// A slice that answers queries, did-you-mean and wildcards from prepared
// values, records what it was asked, and records the pinned results it is
// told. `OnQuery` runs inside every query (to block, wait or throw).
class PreparedSlice : public KeywordIndexEngineTesting::UnexpectedSliceCalls {
public:
    explicit PreparedSlice(std::atomic<int>* alive = nullptr) : m_Alive(alive)
    {
        if (m_Alive != nullptr)
            ++*m_Alive;
    }
    ~PreparedSlice() override
    {
        if (m_Alive != nullptr)
            --*m_Alive;
    }

    PreparedAnswer Answer;
    std::function<void(const std::u16string& expression)> OnQuery;
    QueryCorrection DidYouMean;
    std::vector<std::u16string> Expansion;
    bool Expands = false;

    int Queries() const { return m_Queries; }
    int DidYouMeanCalls() const { return m_DidYouMeanCalls; }
    std::uint32_t FirstAsked() const { return m_FirstAsked; }
    std::uint32_t CountAsked() const { return m_CountAsked; }
    std::vector<std::uint16_t> CollectionsAsked() const
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Collections;
    }
    Identities IdentitiesAsked() const
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Identities;
    }
    std::vector<std::string> Pinned() const
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Pinned;
    }

    bool PerformQuery(const std::u16string& expression, const std::u16string&, const Identities& identities,
                      const CollectionIDs& collections, std::vector<IndexedDocumentWeight>& results,
                      std::uint32_t firstResult, std::uint32_t count, std::int32_t, bool, bool, Tolvan::SortCriteria,
                      const std::u16string&, bool, std::uint32_t& total, std::uint32_t& totalFiltered, double&,
                      std::vector<std::u16string>& ignoredWords, QueryCorrections& corrections,
                      QueryException& queryError, bool& optimized) const override
    {
        ++m_Queries;
        m_FirstAsked = firstResult;
        m_CountAsked = count;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Collections.assign(collections.begin(), collections.end());
            m_Identities = identities;
        }
        if (OnQuery)
            OnQuery(expression);
        results.insert(results.end(), Answer.Results.begin(), Answer.Results.end());
        total = Answer.Total;
        totalFiltered = Answer.TotalFiltered;
        ignoredWords = Answer.IgnoredWords;
        if (Answer.Correction.GetNumberCorrectedWord() != 0)
            *corrections.back() = Answer.Correction;
        queryError = Answer.Error;
        optimized = Answer.Optimized;
        return Answer.Filtered;
    }
    // PerformDidYouMean and ExpandWildcardTerm note the identities and
    // collections they are asked for, as PerformQuery does.
    void PerformDidYouMean(const std::u16string&, bool, const Identities& identities,
                           const CollectionIDs& collections, QueryCorrections& corrections) const override
    {
        ++m_DidYouMeanCalls;
        NoteCaller(identities, collections);
        if (DidYouMean.GetNumberCorrectedWord() != 0)
            *corrections.back() = DidYouMean;
    }
    void ExpandWildcardTerm(const std::u16string&, const Identities& identities, const CollectionIDs& collections,
                            std::vector<std::u16string>& terms) const override
    {
        NoteCaller(identities, collections);
        if (Expands)
            terms = Expansion;
    }
    void AddFixedResult(const std::u16string& query, const std::u16string& address, std::uint16_t rank,
                        std::uint32_t documentID, std::uint16_t collectionID, std::uint16_t sourceID) override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Pinned.push_back(Platform::NarrowToUtf8(query) + "|" + Platform::NarrowToUtf8(address) + "|" +
                           std::to_string(rank) + "|" + std::to_string(documentID) + "|" +
                           std::to_string(collectionID) + "|" + std::to_string(sourceID));
    }
    void ClearFixedResults() override
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Pinned.push_back("clear");
    }

    // ---- Made by the tree, taken as they come --------------------------------------------
    void Start(bool) override {}
    void Stop(bool) override {}
    void Initialize(Vorsk::LogCallInterface*) override {}
    void AddSupportedCollection(std::uint16_t) override {}
    void RemoveSupportedCollection(std::uint16_t) override {}
    // The statistics thread of a started container asks every slice.
    void GetStatistics(Tolvan::KeywordIndexEngineStatistics&) const override {}

private:
    void NoteCaller(const Identities& identities, const CollectionIDs& collections) const
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Collections.assign(collections.begin(), collections.end());
        m_Identities = identities;
    }

    std::atomic<int>* m_Alive;
    mutable std::atomic<int> m_Queries{0};
    mutable std::atomic<int> m_DidYouMeanCalls{0};
    mutable std::atomic<std::uint32_t> m_FirstAsked{0};
    mutable std::atomic<std::uint32_t> m_CountAsked{0};
    mutable std::mutex m_Mutex;
    mutable std::vector<std::uint16_t> m_Collections;
    mutable Identities m_Identities;
    std::vector<std::string> m_Pinned;
};

} // namespace Tolvan::PreparedSliceTesting
