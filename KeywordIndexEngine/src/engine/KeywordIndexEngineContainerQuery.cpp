// The container's queries: the fan-out of one query over a mirror of each
// physical index and the merge of the slices' answers, did-you-mean over
// every physical index, wildcard expansion, and the collections a caller
// may search.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KIECustomFieldAliases.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEParsedQuery.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include "KIECThreadedQuery.h"
#include "KIECTreeLocks.h"
#include "OperationFailures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <optional>

namespace Tolvan {

namespace KIECQuery {

// Picks the mirror of each query, shared by every container of the process
// so that consecutive queries rotate over the mirrors.
std::atomic<std::uint32_t> QueryMirrorCounter{0};

// The results, counted from the first of the list, that a query sent to
// the fast pool may ask of each slice: a page of a few screens. A larger
// page costs in proportion to its documents (each one read and compared
// with the others for near-duplicates), which the fast pool's two threads
// are not for.
constexpr std::uint32_t FAST_POOL_MAXIMUM_RESULTS = 100;

// Whether the query's texts hold a wildcard that the query expands: a
// wildcard may stand for thousands of words, whatever the terms' count.
bool HoldsWildcard(const std::u16string& expression, const std::u16string& advancedExpression, bool useWildcards)
{
    const auto holds = [](const std::u16string& text) { return text.find_first_of(u"*?") != std::u16string::npos; };
    return useWildcards && (holds(expression) || holds(advancedExpression));
}

// The container's aliases as a parsed query takes them; the container's
// StructureLock is held while it is read.
class AliasView : public KIECustomFieldAliases {
public:
    explicit AliasView(const KeywordIndexEngineContainer::FieldAliasMap& aliases) : m_Aliases(aliases) {}
    void CopyCustomFieldAliases(AliasMap& aliases) const override { aliases = m_Aliases; }

private:
    const KeywordIndexEngineContainer::FieldAliasMap& m_Aliases;
};

// The jobs a query has queued. Leaving the query, normally or not, waits
// for every one of them: no slice call outlives its query, and the slices
// stay under the query's StructureLock until they have answered.
class QueuedJobs {
public:
    QueuedJobs() = default;
    QueuedJobs(const QueuedJobs&) = delete;
    QueuedJobs& operator=(const QueuedJobs&) = delete;
    ~QueuedJobs()
    {
        for (const Vorsk::SmartPtr<ThreadedQuery>& job : m_Jobs) {
            try {
                job->Wait();
            } catch (...) {
                // A wait that fails cannot be waited again; the job's event
                // is the only thing it could have reported on.
            }
        }
    }

    void Add(const Vorsk::SmartPtr<ThreadedQuery>& job) { m_Jobs.push_back(job); }
    const std::vector<Vorsk::SmartPtr<ThreadedQuery>>& Jobs() const { return m_Jobs; }

private:
    std::vector<Vorsk::SmartPtr<ThreadedQuery>> m_Jobs;
};

// The collections of the physical index whose descriptors allow the
// (expanded) identities, in id order.
ThreadedQuery::CollectionIDs SearchableCollections(const PhysicalIndex& index,
                                                   const KeywordIndexEngineContainer::Identities& identities)
{
    ThreadedQuery::CollectionIDs searchable;
    for (const auto& [collectionID, descriptor] : index.CollectionAccess)
        if (descriptor->IsAllowed(identities))
            searchable.push_back(collectionID);
    return searchable;
}

// Drops the corrections without corrected words, then every correction
// whose corrected query, or stemmed corrected query, equals that of an
// earlier one left in the list.
void CleanCorrections(KeywordIndexEngineContainer::QueryCorrections& corrections)
{
    KeywordIndexEngineContainer::QueryCorrections kept;
    kept.reserve(corrections.size());
    for (const QueryCorrectionPtr& correction : corrections) {
        if (correction.IsNull() || correction->GetNumberCorrectedWord() == 0)
            continue;
        const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const QueryCorrectionPtr& earlier) {
            return earlier->CorrectedQuery() == correction->CorrectedQuery() ||
                   earlier->CorrectedQueryStemmed() == correction->CorrectedQueryStemmed();
        });
        if (!repeated)
            kept.push_back(correction);
    }
    corrections.swap(kept);
}

// `results` becomes the entries [first, first + count) of `merged` once
// ordered by final sort weight, highest first, equal weights in merged
// order. Only the page is ordered and moved.
void CutSortedPage(std::vector<IndexedDocumentWeight>& merged, std::size_t first, std::size_t count,
                   std::vector<IndexedDocumentWeight>& results)
{
    results.clear();
    if (first >= merged.size() || count == 0)
        return;
    const std::size_t end = std::min(first + count, merged.size());
    // (weight, position): the position breaks ties, which keeps the order
    // stable while only the first `end` entries are sorted.
    std::vector<std::pair<std::int32_t, std::uint32_t>> order;
    order.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i)
        order.emplace_back(merged[i].GetFinalSortWeight(), static_cast<std::uint32_t>(i));
    const auto higherFirst = [](const auto& left, const auto& right) {
        return left.first != right.first ? left.first > right.first : left.second < right.second;
    };
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(end), order.end(), higherFirst);
    results.reserve(end - first);
    for (std::size_t i = first; i < end; ++i)
        results.push_back(std::move(merged[order[i].second]));
}

void CutPage(std::vector<IndexedDocumentWeight>& merged, std::size_t first, std::size_t count,
             std::vector<IndexedDocumentWeight>& results)
{
    results.clear();
    if (first >= merged.size())
        return;
    const std::size_t end = std::min(first + count, merged.size());
    results.assign(std::make_move_iterator(merged.begin() + static_cast<std::ptrdiff_t>(first)),
                   std::make_move_iterator(merged.begin() + static_cast<std::ptrdiff_t>(end)));
}

} // namespace KIECQuery

using KIECTreeLocks::TreeReadLocks;

bool KeywordIndexEngineContainer::PerformQuery(
    const std::u16string& expression, const std::u16string& advancedExpression, const Identities& identities,
    const QueryScope& scope, std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
    std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates, bool optimize, SortCriteria sort,
    const std::u16string& preferredLanguage, bool useWildcards, std::uint32_t& totalResults,
    std::uint32_t& totalResultsFiltered, double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
    QueryCorrections& corrections, QueryException& queryError, bool& optimized, bool executeDocumentCount) const
{
    const auto started = std::chrono::steady_clock::now();
    totalResults = 0;
    elapsedSeconds = 0;
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::PerformQuery", [&] {
        TreeReadLocks locks(m_StateLock, m_StructureLock);

        ThreadedQuery::Request request;
        {
            Identities expanded;
            ExpandCallerIdentities(identities, expanded);
            request.ExpandedIdentities = ThreadedQuery::SharedIdentities(new Identities(std::move(expanded)));
        }
        m_Config.ReadLock();
        request.DuplicateFactor = m_Config.GetDocumentDuplicateFactor();
        const std::uint32_t maximum = m_Config.GetMaximumResults();
        m_Config.ReadUnlock();

        // The page: a first result past the maximum shows the last page.
        std::uint32_t first = firstResult;
        if (first >= maximum)
            first = maximum - std::min(maximum, resultCount);
        const std::uint32_t count = std::min(maximum - first, resultCount);

        request.Expression = expression;
        request.AdvancedExpression = advancedExpression;
        request.PreferredLanguage = preferredLanguage;
        request.Count = first + count;
        request.OffsetLocalGMT = offsetLocalGMT;
        request.Sort = sort;
        request.FilterDuplicates = filterDuplicates;
        request.Optimize = optimize;
        request.UseWildcards = useWildcards;

        // The fast pool takes only what is cheap: a simple query (few terms,
        // no phrase, field or proximity), no wildcard, a small page. Parsed
        // only when the main pool is full, once.
        std::optional<bool> cheap;
        const auto choosePool = [&]() -> VorskThread::ThreadPool& {
            if (!m_QueryPool.IsFull())
                return m_QueryPool;
            if (!cheap) {
                cheap = request.Count <= KIECQuery::FAST_POOL_MAXIMUM_RESULTS &&
                        !KIECQuery::HoldsWildcard(expression, advancedExpression, useWildcards);
                if (*cheap) {
                    const KIECQuery::AliasView aliases(m_FieldAliases);
                    cheap = KIEParsedQuery(expression + u" " + advancedExpression, m_QueryLanguage, &aliases)
                                .IsQuerySimple();
                }
            }
            return *cheap ? m_FastQueryPool : m_QueryPool;
        };

        KIECQuery::QueuedJobs jobs;
        for (const auto& [physicalID, requested] : scope) {
            const auto index = m_PhysicalIndexes.find(physicalID);
            if (index == m_PhysicalIndexes.end() || index->second.Mirrors.empty())
                continue;
            ThreadedQuery::CollectionIDs kept;
            for (const std::uint16_t collectionID : requested) {
                const auto access = index->second.CollectionAccess.find(collectionID);
                if (access == index->second.CollectionAccess.end())
                    continue;
                if (executeDocumentCount || access->second->IsAllowed(*request.ExpandedIdentities))
                    kept.push_back(collectionID);
            }
            if (kept.empty())
                continue;

            const std::uint32_t turn = ++KIECQuery::QueryMirrorCounter;
            const auto& mirrors = index->second.Mirrors;
            const auto mirror = std::next(mirrors.begin(), static_cast<std::ptrdiff_t>(turn % mirrors.size()));
            for (const auto& [sliceID, slice] : mirror->second.GetSlices()) {
                QueryCorrectionPtr correction(new QueryCorrection());
                corrections.push_back(correction);
                Vorsk::SmartPtr<ThreadedQuery> job(new ThreadedQuery(*slice, request, kept, correction));
                choosePool().AddFunction(
                    VorskThread::MakeCallable([job](void* argument) { return job->Run(argument); }));
                jobs.Add(job);
            }
        }

        std::vector<IndexedDocumentWeight> merged;
        bool resultsFiltered = false;
        ThreadedQuery::Merged answer{{},           merged,          totalResults, totalResultsFiltered,
                                     ignoredWords, resultsFiltered, queryError,   optimized};
        // Every job must end before the query does, whatever happens: the
        // merged list is sized once, for all of them, before they are
        // collected in order.
        std::size_t answered = 0;
        for (const Vorsk::SmartPtr<ThreadedQuery>& job : jobs.Jobs()) {
            job->Wait();
            answered += job->ResultCount();
        }
        merged.reserve(answered);
        for (const Vorsk::SmartPtr<ThreadedQuery>& job : jobs.Jobs())
            job->Collect(answer);
        KIECQuery::CleanCorrections(corrections);

        // One slice's list keeps the slice's own order.
        if (jobs.Jobs().size() > 1)
            KIECQuery::CutSortedPage(merged, first, count, results);
        else
            KIECQuery::CutPage(merged, first, count, results);
        // Only the page's results get their summaries.
        for (IndexedDocumentWeight& result : results)
            for (const Vorsk::SmartPtr<ThreadedQuery>& job : jobs.Jobs())
                if (job->WriteSummary(result))
                    break;

        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        elapsedSeconds = std::max(static_cast<double>(std::max<std::int64_t>(milliseconds, 0)) / 1000.0, 0.01);
        return resultsFiltered;
    });
}

void KeywordIndexEngineContainer::PerformDidYouMean(const std::u16string& query, bool useWildcards,
                                                    const Identities& identities,
                                                    QueryCorrections& corrections) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::PerformDidYouMean", [&] {
        TreeReadLocks locks(m_StateLock, m_StructureLock);
        Identities expanded;
        ExpandCallerIdentities(identities, expanded);
        const bool countsEverything = FileSecurity::CountsEveryDocument(expanded);
        for (const auto& [physicalID, index] : m_PhysicalIndexes) {
            if (index.Mirrors.empty())
                continue;
            const MirrorIndex::Slices& slices = index.Mirrors.begin()->second.GetSlices();
            if (slices.empty())
                continue;
            const ThreadedQuery::CollectionIDs collections = KIECQuery::SearchableCollections(index, expanded);
            if (!countsEverything && collections.empty())
                continue;
            // The slice fills the last entry of the list.
            corrections.push_back(QueryCorrectionPtr(new QueryCorrection()));
            slices.begin()->second->PerformDidYouMean(query, useWildcards, expanded, collections, corrections);
        }
        KIECQuery::CleanCorrections(corrections);
    });
}

void KeywordIndexEngineContainer::EnumValidCollectionIDs(const Identities& identities,
                                                         CollectionPairs& collections) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::EnumValidCollectionIDs", [&] {
        collections = CollectionPairs();
        TreeReadLocks locks(m_StateLock, m_StructureLock);
        Identities expanded;
        ExpandCallerIdentities(identities, expanded);
        for (const auto& [physicalID, index] : m_PhysicalIndexes)
            for (const auto& [collectionID, descriptor] : index.CollectionAccess)
                if (descriptor->IsAllowed(expanded))
                    collections.push_back(CollectionPair{physicalID, collectionID});
    });
}

void KeywordIndexEngineContainer::ExpandWildcardTerm(std::uint16_t physicalID, const std::u16string& term,
                                                     const Identities& identities,
                                                     std::vector<std::u16string>& terms) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::ExpandWildcardTerm", [&] {
        TreeReadLocks locks(m_StateLock, m_StructureLock);
        const PhysicalIndex& index = FindPhysicalIndex(physicalID);
        Identities expanded;
        ExpandCallerIdentities(identities, expanded);
        const ThreadedQuery::CollectionIDs collections = KIECQuery::SearchableCollections(index, expanded);
        if (!FileSecurity::CountsEveryDocument(expanded) && collections.empty())
            return;
        // Every mirror holds the same documents: each first slice replaces
        // the list, so the last mirror's answer is the one returned.
        for (const auto& [mirrorID, mirror] : index.Mirrors)
            if (!mirror.GetSlices().empty())
                mirror.GetSlices().begin()->second->ExpandWildcardTerm(term, expanded, collections, terms);
    });
}

} // namespace Tolvan
