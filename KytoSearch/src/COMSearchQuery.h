#pragma once
// The search query in its two classes: COMSearchQuery (ISearchQuery, made
// by COMSearch) and COMSearchQuery2 (ISearchQuery2, made by COMSearch2).
// A query holds one search of a client (expression, collections, page,
// sort, zone offset, switches), runs it on the instance (request 1005) and
// keeps the reply: totals, time, ignored terms, the query error, the
// results and the corrections; it also asks the instance to parse (1006),
// expand (1007) or correct (1008) its expression.
//
// Executed is set by a successful execution and cleared by the successful
// puts of the settings that shape the reply (and by every put of a list,
// failed ones included); the reply getters answer E_FAIL while it is clear.
// Every member holds the query's lock for its whole run, pipe exchanges
// included; the pipe is opened through the search object (its lock is
// taken after the query's). The query does not look at the search object's
// connected state: before Connect its pipes fail to open.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "COMQueryCorrections.h"
#include "COMSearchResults.h"
#include "KytoSearchBase.h"

#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace KytoSearch {

// What both classes share; `SECOND` selects the second class's behaviour
// (its collection ids, physical index, wildcards and limit).
template <class T, class CoClass, class Interface, bool SECOND>
class SearchQueryObject : public VorskCOM::FTMDispatchObject<T, CoClass, Interface, 3, 0> {
public:
    using ResultsClass = std::conditional_t<SECOND, COMSearchResults2, COMSearchResults>;

    // The search object every request goes through. The second class then
    // asks the instance for its maximum results per query (request 1014):
    // a pipe failure keeps 1000, any other failure passes.
    void SetSearch(KytoSearchBase* search);

    Platform::HRESULT Execute() override;
    Platform::HRESULT get_Expression(Platform::BSTR* expression) override;
    Platform::HRESULT put_Expression(Platform::BSTR expression) override;
    Platform::HRESULT get_AdvancedExpression(Platform::BSTR* expression) override;
    Platform::HRESULT put_AdvancedExpression(Platform::BSTR expression) override;
    Platform::HRESULT put_Collections(Platform::VARIANT collections) override;
    Platform::HRESULT get_FirstResult(std::int32_t* first) override;
    Platform::HRESULT put_FirstResult(std::int32_t first) override;
    Platform::HRESULT get_NumberOfResults(std::int32_t* count) override;
    Platform::HRESULT put_NumberOfResults(std::int32_t count) override;
    Platform::HRESULT get_FilterDuplicates(Platform::VARIANT_BOOL* filter) override;
    Platform::HRESULT put_FilterDuplicates(Platform::VARIANT_BOOL filter) override;
    Platform::HRESULT get_OffsetLocalGMT(std::int32_t* offset) override;
    Platform::HRESULT put_OffsetLocalGMT(std::int32_t offset) override;
    Platform::HRESULT get_PreferredLanguage(Platform::BSTR* language) override;
    Platform::HRESULT put_PreferredLanguage(Platform::BSTR language) override;
    Platform::HRESULT get_SortCriteria(std::int32_t* criteria) override;
    Platform::HRESULT put_SortCriteria(std::int32_t criteria) override;
    Platform::HRESULT get_Optimize(Platform::VARIANT_BOOL* optimize) override;
    Platform::HRESULT put_Optimize(Platform::VARIANT_BOOL optimize) override;
    Platform::HRESULT get_DoNotLog(Platform::VARIANT_BOOL* doNotLog) override;
    Platform::HRESULT put_DoNotLog(Platform::VARIANT_BOOL doNotLog) override;
    Platform::HRESULT get_TotalCount(std::int32_t* count) override;
    Platform::HRESULT get_TotalCountFiltered(std::int32_t* count) override;
    Platform::HRESULT get_Filtered(Platform::VARIANT_BOOL* filtered) override;
    Platform::HRESULT get_Optimized(Platform::VARIANT_BOOL* optimized) override;
    Platform::HRESULT get_Time(double* time) override;
    Platform::HRESULT get_XML(Platform::BSTR* xml) override;
    Platform::HRESULT get_QueryCorrections(IQueryCorrections** corrections) override;
    Platform::HRESULT get_ExceptionType(std::int32_t* type) override;
    Platform::HRESULT get_ExceptionContext(Platform::BSTR* context) override;
    Platform::HRESULT Parse(ISearchParsedQuery** parsed) override;

    // For the tests: the held state.
    bool Executed() const
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        return m_Executed;
    }

protected:
    // The record of Execute from the query's settings.
    Tolvan::RequestPerformQuery ExecuteRecord() const;
    // Steps 1 to 8 of an execution with `record`, inside the execution's
    // boundary (its failures as the executions report them).
    Platform::HRESULT RunExecution(const Tolvan::RequestPerformQuery& record) noexcept;
    // The boundary of the members other than the executions: no error
    // information, a pipe failure E_UNEXPECTED.
    template <class Body>
    Platform::HRESULT Locked(Body&& body) noexcept
    {
        return MethodBoundary(this->ObjectLock(), std::forward<Body>(body), Platform::E_UNEXPECTED);
    }
    // E_FAIL while no reply is held.
    void CheckExecuted() const;
    Platform::HRESULT PutList(std::vector<std::u16string>& list, const Platform::VARIANT& value);
    Platform::HRESULT PutTextSetting(std::u16string& setting, Platform::BSTR text);
    Platform::HRESULT PutBoolSetting(bool& setting, Platform::VARIANT_BOOL value, bool clears);
    Platform::HRESULT GetBoolSetting(const bool& setting, Platform::VARIANT_BOOL* value);

    SearchReference m_Search;
    bool m_Executed = false;
    Vorsk::SmartPtr<ResultsClass> m_Results;
    std::unique_ptr<Tolvan::ResultPerformQueryReader> m_Reply;
    Vorsk::SmartPtr<COMQueryCorrections> m_Corrections;
    std::u16string m_Expression;
    std::u16string m_AdvancedExpression;
    std::vector<std::u16string> m_Collections;
    std::vector<std::u16string> m_CollectionIDs;
    std::uint32_t m_FirstResult = 1;
    std::int32_t m_NumberOfResults = 10;
    bool m_FilterDuplicates = true;
    std::int32_t m_OffsetLocalGMT = 0;
    std::u16string m_PreferredLanguage;
    std::int32_t m_SortCriteria = Tolvan::SORT_BY_RELEVANCE;
    bool m_Optimize = true;
    bool m_DoNotLog = false;
    std::uint16_t m_PhysicalIndexID = Tolvan::RequestPerformQuery::NO_PHYSICAL_INDEX;
    std::uint32_t m_MaximumResultsPerQuery = 1000;
    bool m_UseWildcards = false;
};

class KYTOSEARCH_EXPORT COMSearchQuery
    : public SearchQueryObject<COMSearchQuery, SearchQuery, ISearchQuery, false> {
public:
    static const VorskCOM::DispatchTable& Table();
    // A new query bound to `search`.
    static Vorsk::SmartPtr<COMSearchQuery> Create(KytoSearchBase* search);

    Platform::HRESULT get_Collections(Platform::SAFEARRAY** collections) override;
    Platform::HRESULT get_IgnoredTerms(Platform::SAFEARRAY** terms) override;
    Platform::HRESULT get_Results(ISearchResults** results) override;
};

class KYTOSEARCH_EXPORT COMSearchQuery2
    : public SearchQueryObject<COMSearchQuery2, SearchQuery2, ISearchQuery2, true> {
public:
    static const VorskCOM::DispatchTable& Table();
    // A new query bound to `search`, which read the instance's limit.
    static Vorsk::SmartPtr<COMSearchQuery2> Create(KytoSearchBase* search);

    Platform::HRESULT ExecuteDocumentCount() override;
    Platform::HRESULT get_Collections(Platform::VARIANT* collections) override;
    Platform::HRESULT get_CollectionIDs(Platform::VARIANT* ids) override;
    Platform::HRESULT put_CollectionIDs(Platform::VARIANT ids) override;
    Platform::HRESULT get_IgnoredTerms(Platform::VARIANT* terms) override;
    Platform::HRESULT get_ExpandedQuery(Platform::BSTR* expanded) override;
    Platform::HRESULT get_Results(ISearchResults2** results) override;
    Platform::HRESULT get_PhysicalIndexID(std::int32_t* id) override;
    Platform::HRESULT put_PhysicalIndexID(std::int32_t id) override;
    Platform::HRESULT get_MaximumResultsPerQuery(std::int32_t* maximum) override;
    Platform::HRESULT get_UseWildcards(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseWildcards(Platform::VARIANT_BOOL use) override;
};

} // namespace KytoSearch
