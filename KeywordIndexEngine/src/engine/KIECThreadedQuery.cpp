#include "KIECThreadedQuery.h"

#include <KeywordIndexEngine/KIEException.h>

#include <Platform/Utf8.h>
#include <VorskThread/VorskThreadException.h>

#include <algorithm>
#include <exception>

namespace Tolvan {

ThreadedQuery::ThreadedQuery(const KeywordIndexEngineCallInterface& slice, const Request& request,
                             const CollectionIDs& collections, const QueryCorrectionPtr& correction)
    : m_Slice(slice), m_Request(request), m_Collections(collections), m_Corrections{correction}
{
}

ThreadedQuery::~ThreadedQuery() = default;

void* ThreadedQuery::Run(void*)
{
    std::exception_ptr propagate;
    try {
        double ignoredSeconds = 0;
        m_ResultsFiltered = m_Slice.PerformQueryDeferringSummaries(
            m_Request.Expression, m_Request.AdvancedExpression, *m_Request.ExpandedIdentities, m_Collections,
            m_Results, 0, m_Request.Count, m_Request.OffsetLocalGMT, m_Request.FilterDuplicates, m_Request.Optimize,
            m_Request.Sort, m_Request.PreferredLanguage, m_Request.UseWildcards, m_TotalResults,
            m_TotalResultsFiltered, ignoredSeconds, m_IgnoredWords, m_Corrections, m_QueryError, m_Optimized,
            m_Summaries);
    } catch (const Vorsk::Exception&) {
        KeepCurrentError();
    } catch (const Vorsk::BaseException&) {
        KeepCurrentError();
        propagate = std::current_exception();
    } catch (const std::exception&) {
        KeepCurrentError();
    } catch (...) {
        KeepCurrentError();
        propagate = std::current_exception();
    }
    // After this the querying thread owns every field the slice wrote.
    m_Done.Post();
    // A processor fault or an unknown object also goes to the pool, which
    // reports it to the process's notifications.
    if (propagate)
        std::rethrow_exception(propagate);
    return nullptr;
}

void ThreadedQuery::KeepCurrentError() noexcept
{
    Vorsk::BaseException* copy = nullptr;
    try {
        try {
            throw;
        } catch (const Vorsk::BaseException& error) {
            copy = error.Copy();
        } catch (const std::exception& error) {
            copy = new KIEQueryException(Platform::WidenUtf8(error.what()));
        } catch (...) {
            copy = new KIEException(u"UNEXPECTED ERROR");
        }
    } catch (...) {
        // No memory left for the copy: the plain error below says so.
    }
    m_Error.reset(copy != nullptr ? copy : new (std::nothrow) KIEException(u"UNEXPECTED ERROR"));
}

void ThreadedQuery::Wait()
{
    const VorskThread::WaitResults result = m_Done.Wait();
    if (result != VorskThread::SIGNALED && result != VorskThread::ABANDONED)
        VorskThread::ThrowLastError();
}

void ThreadedQuery::MergedShingles::Catch(const std::vector<IndexedDocumentWeight>& merged)
{
    // A result without a document is filed as an empty bag, similar to none.
    static const VorskAlgo::ShingleBag NO_BAG;
    for (; m_Filed < merged.size(); ++m_Filed) {
        const IndexedDocumentConstPtr& document = merged[m_Filed].GetDocument();
        m_Bags.Add(document.IsNull() ? NO_BAG : document->GetShingleBag());
    }
}

bool ThreadedQuery::MergedShingles::HasSimilar(const IndexedDocumentWeight& result, unsigned int factor)
{
    const IndexedDocumentConstPtr& document = result.GetDocument();
    return !document.IsNull() && m_Bags.HasSimilar(document->GetShingleBag(), factor);
}

void ThreadedQuery::Collect(Merged& merged)
{
    // Results of one job are never compared with each other: the slice has
    // filtered them already.
    const bool filter = merged.TotalResults > 0 && m_Request.FilterDuplicates;
    Wait();
    if (m_Error != nullptr)
        m_Error->Throw();

    std::vector<IndexedDocumentWeight>& list = merged.Results;
    // Only the results of earlier jobs are filed while this job's are
    // tested.
    if (filter)
        merged.Shingles.Catch(list);
    if (list.capacity() < list.size() + m_Results.size())
        list.reserve(list.size() + m_Results.size());
    for (IndexedDocumentWeight& result : m_Results) {
        if (filter && merged.Shingles.HasSimilar(result, m_Request.DuplicateFactor)) {
            if (m_TotalResultsFiltered > 0)
                --m_TotalResultsFiltered;
            m_ResultsFiltered = true;
            continue;
        }
        list.push_back(std::move(result));
    }
    m_Results.clear();

    merged.TotalResults += m_TotalResults;
    merged.TotalResultsFiltered += m_TotalResultsFiltered;
    if (merged.IgnoredWords.empty())
        merged.IgnoredWords = m_IgnoredWords;
    if (m_ResultsFiltered)
        merged.ResultsFiltered = true;
    if (m_Optimized)
        merged.Optimized = true;
    merged.QueryError = m_QueryError;
}

} // namespace Tolvan
