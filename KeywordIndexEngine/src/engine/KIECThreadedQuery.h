#pragma once
// One slice's share of a container query: the job that a query pool runs
// (Run) and the querying thread then merges into the container's answer
// (Collect).
//
// A job is held by the querying thread's job list and by the pool's
// function object; whichever lets go last frees it. Run writes the job's
// answer (or its error) and only then signals the done event; the querying
// thread reads them only after waiting for that event, so the answer needs
// no lock. The request fields never change after construction.
//
// What the job borrows from its query is counted (the expanded
// identities, the job's correction entry), so a job outliving its query
// frees nothing the query still uses; the container nevertheless waits for
// every job it queued before its query returns, normally or not, so no
// slice call outlives the query that made it.

#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/ResultSummaries.h>

#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskAlgo/VorskShingleBagIndex.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class ThreadedQuery : public Vorsk::RefCounted {
public:
    using Identities = KeywordIndexEngineCallInterface::Identities;
    using SharedIdentities = Vorsk::RefCountToConst<Identities>;
    using CollectionIDs = KeywordIndexEngineCallInterface::CollectionIDs;
    using QueryCorrections = KeywordIndexEngineCallInterface::QueryCorrections;

    // What every job of one query asks of its slice.
    struct Request {
        std::u16string Expression;
        std::u16string AdvancedExpression;
        std::u16string PreferredLanguage;
        SharedIdentities ExpandedIdentities;
        // Results asked of each slice (first result 0).
        std::uint32_t Count = 0;
        std::int32_t OffsetLocalGMT = 0;
        SortCriteria Sort = SORT_BY_RELEVANCE;
        bool FilterDuplicates = false;
        bool Optimize = false;
        bool UseWildcards = false;
        // DocumentDuplicateFactor, read when the query started.
        std::uint32_t DuplicateFactor = 85;
    };

    // The shingle bags of the merged results, filed by shingle, so that the
    // near-duplicate test compares a result only with the merged results
    // that share a shingle with it.
    class MergedShingles {
    public:
        // Files the results of `merged` not filed yet.
        void Catch(const std::vector<IndexedDocumentWeight>& merged);
        // Whether a filed result has a bag similar to `result`'s (a result
        // without shingles is similar to none).
        bool HasSimilar(const IndexedDocumentWeight& result, unsigned int factor);

    private:
        VorskAlgo::ShingleBagIndex m_Bags;
        std::size_t m_Filed = 0;
    };

    // The merged answer of a query, which Collect adds each job to: the
    // merged list and the caller's own outputs.
    struct Merged {
        MergedShingles Shingles;
        std::vector<IndexedDocumentWeight>& Results;
        std::uint32_t& TotalResults;
        std::uint32_t& TotalResultsFiltered;
        std::vector<std::u16string>& IgnoredWords;
        bool& ResultsFiltered;
        QueryException& QueryError;
        bool& Optimized;
    };

    // `correction` is the entry of the caller's list that the slice fills.
    ThreadedQuery(const KeywordIndexEngineCallInterface& slice, const Request& request,
                  const CollectionIDs& collections, const QueryCorrectionPtr& correction);
    ~ThreadedQuery() override;
    ThreadedQuery(const ThreadedQuery&) = delete;
    ThreadedQuery& operator=(const ThreadedQuery&) = delete;

    // The pool's body: queries the slice, keeps its answer or its error,
    // then signals done. A library error that is not an Exception, and
    // anything that is not even that, go on into the pool once kept.
    void* Run(void* ignored);

    // Waits until the job is done, without time limit.
    void Wait();
    // The results the slice returned; valid once the job is done.
    std::size_t ResultCount() const { return m_Results.size(); }
    // Waits, then throws the job's error again, or merges its answer into
    // `merged`: with duplicate filtering on and results merged before, a
    // result whose shingle bag is similar to that of a result merged
    // before this job is dropped (and counted out of the filtered total).
    void Collect(Merged& merged);
    // Writes the summary of `result` when it is one of this job's results
    // returned without its summary; false otherwise. The slice returns
    // its results without their summaries when it can write them later:
    // only the results a page keeps get one.
    bool WriteSummary(IndexedDocumentWeight& result) const { return m_Summaries && m_Summaries->Write(result); }

private:
    // Keeps the error being handled, replacing an earlier one.
    void KeepCurrentError() noexcept;

    const KeywordIndexEngineCallInterface& m_Slice;
    const Request m_Request;
    const CollectionIDs m_Collections;
    // Holds the one entry the slice fills.
    QueryCorrections m_Corrections;
    VorskThread::EventSemaphore m_Done{true, false};

    // Written by Run before it signals done.
    std::vector<IndexedDocumentWeight> m_Results;
    std::vector<std::u16string> m_IgnoredWords;
    QueryException m_QueryError;
    std::uint32_t m_TotalResults = 0;
    std::uint32_t m_TotalResultsFiltered = 0;
    bool m_ResultsFiltered = false;
    bool m_Optimized = false;
    std::shared_ptr<const ResultSummaries> m_Summaries;
    std::unique_ptr<Vorsk::BaseException> m_Error;
};

} // namespace Tolvan
