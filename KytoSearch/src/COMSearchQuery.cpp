/*
 * Implements both query objects with one template, SearchQueryObject, whose SECOND flag adds
 * collection ids, a physical index, wildcards and the instance's result limit. Clients put
 * settings first; Execute copies them into a request, sends it through an instance session, and
 * keeps the reply and a result collection. m_Executed ties the two halves together: a successful
 * run sets it, and changing a setting other than DoNotLog, UseWildcards or PhysicalIndexID clears
 * it. Getters of reply data answer E_FAIL while it is clear. Parsing, expansion and corrections
 * asked for before a run use short sessions of their own.
 */
#include "COMSearchQuery.h"

#include "COMParsedQuery.h"
#include "ResultsXML.h"
#include "SearchValues.h"

#include <KytoSearch/KytoSearchMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskCore/VorskUtilities.h>

#include <Platform/ComSafeArray.h>
#include <Platform/Utf8.h>

#include <exception>

namespace KytoSearch {

namespace COMSearchQueryDetail {

using Tolvan::InstanceMessages;

// A new array of the strings for the caller.
Platform::SAFEARRAY* NewArray(const std::vector<std::u16string>& strings)
{
    // The wrapper owns the array until the return statement, so a throw in between does not leak
    // it.
    VorskCOM::BSTRSafeArray array(strings);
    if (array.GetSafeArray() == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    // Ownership passes to the caller here: the wrapper lets go of the array, which would otherwise
    // be destroyed on return.
    return array.GetSafeArrayAndRelease();
}

Platform::HRESULT PutArray(Platform::SAFEARRAY** out, const std::vector<std::u16string>& strings)
{
    // Checked before the array is made, so a refused pointer leaves no array without an owner.
    CheckOut(out);
    *out = NewArray(strings);
    return Platform::S_OK;
}

// The array in a VARIANT of type VT_ARRAY | VT_VARIANT.
Platform::HRESULT PutArray(Platform::VARIANT* out, const std::vector<std::u16string>& strings)
{
    CheckOut(out);
    // Made before the VARIANT is given its type. If NewArray throws, the VARIANT does not claim to
    // hold an array it never received.
    Platform::SAFEARRAY* array = NewArray(strings);
    out->vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
    out->parray = array;
    return Platform::S_OK;
}

} // namespace COMSearchQueryDetail

// ---- What both classes share ----

template <class T, class CoClass, class Interface, bool SECOND>
void SearchQueryObject<T, CoClass, Interface, SECOND>::SetSearch(KytoSearchBase* search)
{
    // The base class depends on the template parameters, so ObjectLock is found only through
    // this->.
    std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
    m_Search = SearchReference(search);
    // Only the second class exposes the limit, so only it pays for a round trip to the instance
    // when a query is created.
    if constexpr (SECOND) {
        if (search == nullptr)
            return;
        try {
            InstanceSession session(*search);
            WriteRequest(session.Pipe(), COMSearchQueryDetail::InstanceMessages::RetrieveMaximumResultsPerQuery);
            // Read into a local first: a reply that breaks off half-way leaves
            // m_MaximumResultsPerQuery at its default.
            std::uint32_t maximum = 0;
            ReadResult(session.Pipe(), maximum);
            m_MaximumResultsPerQuery = maximum;
            // Ends the exchange in the regular way, after the answer has been read in full.
            session.End();
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
            // No instance to ask: the default stays.
        }
    }
}

// Copies the settings into a request of their own, so sending does not depend on the members. It
// takes no lock; Execute holds it around the call.
template <class T, class CoClass, class Interface, bool SECOND>
Tolvan::RequestPerformQuery SearchQueryObject<T, CoClass, Interface, SECOND>::ExecuteRecord() const
{
    Tolvan::RequestPerformQuery record;
    record.Expression(m_Expression);
    record.AdvancedExpression(m_AdvancedExpression);
    record.Collections(m_Collections);
    // Clients count results from 1 and the request counts from 0: a FirstResult of 1 is sent as 0,
    // and 11 as 10. put_FirstResult refuses 0 because the unsigned subtraction would wrap to
    // 4294967295.
    record.FirstResult(m_FirstResult - 1);
    // The cast keeps the value, since put_NumberOfResults accepts only counts above 0.
    record.NumberOfResult(static_cast<std::uint32_t>(m_NumberOfResults));
    record.PreferredLanguage(m_PreferredLanguage);
    record.FilterDuplicates(m_FilterDuplicates);
    record.Optimize(m_Optimize);
    record.OffsetLocalGMT(m_OffsetLocalGMT);
    // put_SortCriteria has already limited the number to the enumeration's range.
    record.SortCriteria(static_cast<Tolvan::SortCriteria>(m_SortCriteria));
    record.DoNotLog(m_DoNotLog);
    // The first class always sends no collection ids, no physical index and
    // no wildcards.
    if constexpr (SECOND) {
        record.CollectionIDs(m_CollectionIDs);
        record.PhysicalIndexID(m_PhysicalIndexID);
        record.UseWildcards(m_UseWildcards);
    }
    // Asks for the results themselves. The count-only request is built elsewhere, by
    // RequestPerformQuery::DocumentCount in ExecuteDocumentCount.
    record.ExecuteDocumentCount(false);
    return record;
}

// The common path of Execute and ExecuteDocumentCount, which differ only in the record they pass.
// It sends the record, reads the reply, fills the result collection and marks the query executed.
// It is noexcept, so each failure has to become an HRESULT in one of the handlers at its end.
template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::RunExecution(
    const Tolvan::RequestPerformQuery& record) noexcept
{
    using VorskWindows::NamedPipe;
    try {
        // Both callers already hold this lock; the mutex is recursive, so taking it again on the
        // same thread does not block.
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        // Nothing to search for counts as success, but nothing is sent either: the reply, the
        // results and m_Executed stay as they were. A new query therefore still answers E_FAIL to
        // get_TotalCount after such a call.
        if (m_Expression.empty())
            return Platform::S_OK;
        // Tested before the reference is dereferenced for the session. A query without a search
        // object fails as a pipe matter.
        if (!m_Search)
            throw NamedPipe::CannotOpenPipeException();
        InstanceSession session(*m_Search);
        // The session is declared outside this inner try so that the handler below can still reach
        // it.
        try {
            WriteRequest(session.Pipe(), COMSearchQueryDetail::InstanceMessages::PerformQuery, record);
            // The previous reply is gone from here on, also when reading fails.
            m_Reply = std::make_unique<Tolvan::ResultPerformQueryReader>();
            ReadResult(session.Pipe(), *m_Reply);
            std::u16string text;
            // The exchange itself worked, but the instance answered with an error of its own, made
            // of a text and a code.
            if (m_Reply->GetError(text)) {
                const Platform::HRESULT code = m_Reply->GetCode();
                // An error that came without words gets the system's text for its code, so the
                // client has something to show.
                if (text.empty())
                    text = Vorsk::GetLastErrorMessage(code);
                // A code of 0 is S_OK and would report a failure as success, so E_UNEXPECTED is
                // used in its place; any other code is passed on unchanged.
                this->ReportError(text, code != 0 ? code : Platform::E_UNEXPECTED, 0, true);
            }
            // A partly built collection stays in place when a hit's address
            // cannot be parsed; Executed then keeps its value.
            m_Results = ResultsClass::Create();
            // The offset goes along because the hits carry dates to be shown in the client's zone,
            // and the search object because the results outlive this call.
            m_Results->Initialize(m_Search.Get(), m_Reply->GetResultsV(), m_OffsetLocalGMT);
            // Set only after the reply has been read and the collection filled, since the getters
            // take this flag as leave to use both.
            m_Executed = true;
            session.End();
        } catch (...) {
            // The instance sees the pipe break: no end of session.
            session.Abandon();
            throw;
        }
        return Platform::S_OK;
    } catch (const VorskCOM::Exception& error) {
        // Handlers are tried from top to bottom, so the specific types stand before the general
        // ones. This exception already carries its HRESULT, which is returned as it is.
        return error.Error();
    } catch (const NamedPipe::NamedPipeException&) {
        // A broken or absent connection is described by the library's own message, because the
        // pipe's text would say little about the query.
        this->ReportError(KYTOSEARCH_MESSAGE(Messages::CANNOT_EXECUTE_QUERY)->GetMsg(false), Platform::E_FAIL);
        return Platform::E_FAIL;
    } catch (const Vorsk::BaseException& error) {
        this->ReportError(error.What(), Platform::E_UNEXPECTED);
        return Platform::E_INVALIDARG;
    } catch (const std::exception& error) {
        // what() is narrow text, while error reports take UTF-16.
        this->ReportError(Platform::WidenUtf8(error.what()), Platform::E_UNEXPECTED);
        return Platform::E_INVALIDARG;
    } catch (...) {
        // The last resort for types not named above; without it such an exception would leave a
        // noexcept function and end the process.
        return Platform::E_UNEXPECTED;
    }
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::Execute()
{
    // Held from before the settings are copied until the run is over, so another thread can't
    // change a setting between the two steps and leave m_Executed set for a query that was not
    // sent.
    std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
    return RunExecution(ExecuteRecord());
}

// The precondition of the getters that read m_Reply: they call it first and dereference the reply
// only afterwards. It throws E_FAIL both before a first run and after a setting has cleared
// m_Executed.
template <class T, class CoClass, class Interface, bool SECOND>
void SearchQueryObject<T, CoClass, Interface, SECOND>::CheckExecuted() const
{
    if (!m_Executed || !m_Reply)
        ThrowError(Platform::E_FAIL);
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::PutTextSetting(std::u16string& setting,
                                                                                    Platform::BSTR text)
{
    // Null and empty texts are both refused, before anything is changed: the old text and the
    // results stay usable. It also means that a text, once set, can't be emptied again through its
    // property.
    if (text == nullptr || Platform::SysStringLen(text) == 0)
        ThrowError(Platform::E_INVALIDARG);
    setting = TextOf(text);
    // The reply held so far answers the former text, so it is no longer offered.
    m_Executed = false;
    return Platform::S_OK;
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::PutBoolSetting(bool& setting,
                                                                                    Platform::VARIANT_BOOL value,
                                                                                    bool clears)
{
    // Any value but 0 counts as true: the usual VARIANT_TRUE of -1 and a client's plain 1 are
    // stored alike.
    setting = value != 0;
    // The callers decide whether the setting makes the present results outdated. DoNotLog and
    // UseWildcards pass false, FilterDuplicates and Optimize true.
    if (clears)
        m_Executed = false;
    return Platform::S_OK;
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::GetBoolSetting(const bool& setting,
                                                                                    Platform::VARIANT_BOOL* value)
{
    if (value == nullptr)
        ThrowError(Platform::E_INVALIDARG);
    *value = Bool(setting);
    return Platform::S_OK;
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::PutList(std::vector<std::u16string>& list,
                                                                             const Platform::VARIANT& value)
{
    // Every put of a list clears Executed, a refused one too.
    m_Executed = false;
    // The conversion writes straight into the member, and its result is kept so that the texts can
    // be trimmed before it is returned.
    const Platform::HRESULT read = VorskCOM::SetWStringVFromVariant(value, list);
    // A text is cut at its first NUL, as a reader of terminated strings would see it: "web", NUL,
    // "x" has five characters and becomes "web". The loop also runs after a failed conversion,
    // over whatever the list then holds.
    for (std::u16string& text : list) {
        const std::size_t nul = text.find(u'\0');
        if (nul != std::u16string::npos)
            text.resize(nul);
    }
    return read;
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_Expression(Platform::BSTR* expression)
{
    // Gives the text as it was put, whether or not the query has run.
    return Locked([&] { return PutText(expression, m_Expression); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_Expression(Platform::BSTR expression)
{
    // Goes through PutTextSetting, so an empty expression is refused here. The empty case in
    // RunExecution is thus met when no expression was ever put.
    return Locked([&] { return PutTextSetting(m_Expression, expression); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_AdvancedExpression(Platform::BSTR* expression)
{
    return Locked([&] { return PutText(expression, m_AdvancedExpression); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_AdvancedExpression(Platform::BSTR expression)
{
    // Follows the same rule as the plain expression, although an advanced expression alone does
    // not make Execute send a query: RunExecution looks only at m_Expression.
    return Locked([&] { return PutTextSetting(m_AdvancedExpression, expression); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_Collections(Platform::VARIANT collections)
{
    // The VARIANT's forms are sorted out by the shared list reader, which both classes use here;
    // only the getters differ in type.
    return Locked([&] { return PutList(m_Collections, collections); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_FirstResult(std::int32_t* first)
{
    // The cast undoes the one in put_FirstResult: -1 is stored as 4294967295 and read back as -1.
    return Locked([&] { return PutValue(first, static_cast<std::int32_t>(m_FirstResult)); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_FirstResult(std::int32_t first)
{
    return Locked([&] {
        // Results are numbered from 1, and ExecuteRecord subtracts 1 before sending, so 0 has no
        // meaning here.
        if (first == 0)
            ThrowError(Platform::E_INVALIDARG);
        // A negative number is kept as the large unsigned one it reads as.
        m_FirstResult = static_cast<std::uint32_t>(first);
        // Another starting point asks for another page, which the held collection does not
        // contain.
        m_Executed = false;
        return Platform::S_OK;
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_NumberOfResults(std::int32_t* count)
{
    return Locked([&] { return PutValue(count, m_NumberOfResults); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_NumberOfResults(std::int32_t count)
{
    return Locked([&] {
        // Zero and negative counts are refused, which lets ExecuteRecord cast the number to
        // unsigned without changing it.
        if (count <= 0)
            ThrowError(Platform::E_INVALIDARG);
        m_NumberOfResults = count;
        m_Executed = false;
        return Platform::S_OK;
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_FilterDuplicates(Platform::VARIANT_BOOL* filter)
{
    return Locked([&] { return GetBoolSetting(m_FilterDuplicates, filter); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_FilterDuplicates(Platform::VARIANT_BOOL filter)
{
    // Passes true: results found under the other filter setting no longer match what the client
    // asks for.
    return Locked([&] { return PutBoolSetting(m_FilterDuplicates, filter, true); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_OffsetLocalGMT(std::int32_t* offset)
{
    return Locked([&] { return PutValue(offset, m_OffsetLocalGMT); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_OffsetLocalGMT(std::int32_t offset)
{
    return Locked([&] {
        // Both ends are accepted: -720 and 780 pass, -721 and 781 are refused, and a refused value
        // leaves the old offset and the results alone.
        if (offset < -720 || offset > 780)
            ThrowError(Platform::E_INVALIDARG);
        m_OffsetLocalGMT = offset;
        // The held results were built with the former offset, so they can't simply be kept; a new
        // run is needed to get them in the new one.
        m_Executed = false;
        return Platform::S_OK;
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_PreferredLanguage(Platform::BSTR* language)
{
    return Locked([&] { return PutText(language, m_PreferredLanguage); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_PreferredLanguage(Platform::BSTR language)
{
    // An empty language is refused, so a preference that has been set can be replaced but not
    // removed.
    return Locked([&] { return PutTextSetting(m_PreferredLanguage, language); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_SortCriteria(std::int32_t* criteria)
{
    return Locked([&] { return PutValue(criteria, m_SortCriteria); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_SortCriteria(std::int32_t criteria)
{
    return Locked([&] {
        // Relies on the order of the enumeration: these two are taken as its lowest and highest
        // values. A new criterion placed after the last one is refused until this bound is moved.
        if (criteria < Tolvan::SORT_BY_RELEVANCE || criteria > Tolvan::SORT_BY_INDEXED_DATE_OLDEST_FIRST)
            ThrowError(Platform::E_INVALIDARG);
        m_SortCriteria = criteria;
        m_Executed = false;
        return Platform::S_OK;
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_Optimize(Platform::VARIANT_BOOL* optimize)
{
    return Locked([&] { return GetBoolSetting(m_Optimize, optimize); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_Optimize(Platform::VARIANT_BOOL optimize)
{
    // Clears the results like the duplicate filter; get_Optimized then has nothing to report until
    // the next run.
    return Locked([&] { return PutBoolSetting(m_Optimize, optimize, true); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_DoNotLog(Platform::VARIANT_BOOL* doNotLog)
{
    return Locked([&] { return GetBoolSetting(m_DoNotLog, doNotLog); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::put_DoNotLog(Platform::VARIANT_BOOL doNotLog)
{
    // Passes false: whether a query is logged has no effect on results already fetched, so they
    // remain available.
    return Locked([&] { return PutBoolSetting(m_DoNotLog, doNotLog, false); });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_TotalCount(std::int32_t* count)
{
    return Locked([&] {
        CheckExecuted();
        // Filled by a counting run too: ExecuteDocumentCount stores its reply in the same m_Reply,
        // so the client reads the count here after either call.
        return PutValue(count, static_cast<std::int32_t>(m_Reply->TotalResults()));
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_TotalCountFiltered(std::int32_t* count)
{
    return Locked([&] {
        CheckExecuted();
        // Comes from the reply as a separate number; it is not worked out here from the total or
        // from the hits received.
        return PutValue(count, static_cast<std::int32_t>(m_Reply->TotalResultsFiltered()));
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_Filtered(Platform::VARIANT_BOOL* filtered)
{
    return Locked([&] {
        CheckExecuted();
        // Tells what the instance did, as opposed to get_FilterDuplicates, which returns what the
        // client asked for.
        return PutBool(filtered, m_Reply->ResultsFiltered());
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_Optimized(Platform::VARIANT_BOOL* optimized)
{
    return Locked([&] {
        CheckExecuted();
        // The instance's answer to the Optimize setting, taken from the reply and not from
        // m_Optimize.
        return PutBool(optimized, m_Reply->Optimized());
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_Time(double* time)
{
    return Locked([&] {
        CheckExecuted();
        // The CPU time stated in the reply. The time spent on the pipe and on building the
        // collection here is not measured.
        return PutValue(time, m_Reply->CPUTime());
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_XML(Platform::BSTR* xml)
{
    return Locked([&] {
        CheckOut(xml);
        // Also vouches for the two expressions used below: putting either one clears m_Executed,
        // so past this check they are still the texts the query ran with.
        CheckExecuted();
        // One copy of the finished text into the BSTR.
        *xml = NewText(RenderResultsXML(*m_Reply, SECOND, m_Expression, m_AdvancedExpression));
        return Platform::S_OK;
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_QueryCorrections(
    IQueryCorrections** corrections)
{
    return Locked([&] {
        CheckOut(corrections);
        // There are two sources. Without a valid run, the instance is asked directly with a
        // request for corrections only, again at each call; after a run, the reply already holds
        // them and no session is needed.
        if (!m_Executed) {
            if (!m_Search)
                throw VorskWindows::NamedPipe::CannotOpenPipeException();
            InstanceSession session(*m_Search);
            Tolvan::RequestDidYouMean request;
            request.Expression(m_Expression);
            // The first class has no wildcard property, so it sends false whatever the member
            // holds, in line with ExecuteRecord, which leaves the setting out for it.
            request.UseWildcards(SECOND ? m_UseWildcards : false);
            WriteRequest(session.Pipe(), COMSearchQueryDetail::InstanceMessages::DidYouMean, request);
            Tolvan::ResultDidYouMeanReader reply;
            ReadResult(session.Pipe(), reply);
            // Built from the reader's data while the session is still open; the client's object
            // does not depend on the pipe afterwards.
            m_Corrections = COMQueryCorrections::Create(reply.QueryCorrection());
            session.End();
        } else if (!m_Corrections) {
            // Made only when a client asks, since many runs never need it.
            m_Corrections = COMQueryCorrections::Create(m_Reply->GetQueryCorrections());
        }
        return HandOut(m_Corrections, corrections);
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_ExceptionType(std::int32_t* type)
{
    return Locked([&] {
        CheckExecuted();
        // Concerns the query's own text, not the exchange. RunExecution does not look at it, so a
        // query can return S_OK from Execute and still have something to tell here.
        return PutValue(type, static_cast<std::int32_t>(m_Reply->QueryException().GetExceptionType()));
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::get_ExceptionContext(Platform::BSTR* context)
{
    return Locked([&] {
        CheckExecuted();
        // The label that goes with get_ExceptionType, taken from the same exception in the reply,
        // so the two can be read as a pair.
        return PutText(context, m_Reply->QueryException().GetLabel());
    });
}

template <class T, class CoClass, class Interface, bool SECOND>
Platform::HRESULT SearchQueryObject<T, CoClass, Interface, SECOND>::Parse(ISearchParsedQuery** parsed)
{
    return Locked([&] {
        CheckOut(parsed);
        // An empty expression is an error here, while Execute accepts it with S_OK: there is no
        // parsed form to hand out.
        if (m_Expression.empty())
            ThrowError(Platform::E_INVALIDARG);
        if (!m_Search)
            throw VorskWindows::NamedPipe::CannotOpenPipeException();
        InstanceSession session(*m_Search);
        Tolvan::RequestParseQuery request;
        request.Expression(m_Expression);
        WriteRequest(session.Pipe(), COMSearchQueryDetail::InstanceMessages::ParsedQuery, request);
        Tolvan::ResultParseQueryReader reply;
        ReadResult(session.Pipe(), reply);
        // A new object for each call, not kept in a member. Parsing leaves m_Reply and m_Executed
        // untouched, so it can be done before or after a run without losing results.
        const Vorsk::SmartPtr<COMSearchParsedQuery> made = COMSearchParsedQuery::Create();
        made->Initialize(reply.MandatoryTerms(), reply.OptionalTerms(), reply.ExcludedTerms(), reply.ExactPhrases(),
                         reply.FieldExpressions(), reply.NearExpressions(), reply.QueryException());
        // Reached only when the answer has been read and the object filled; a throw before this
        // point skips the regular end.
        session.End();
        return HandOut(made, parsed);
    });
}

// The member definitions stand in this source file, so other translation units can't instantiate
// them. These two lines generate the code for the only combinations in use; a third query class
// would need a line of its own.
template class SearchQueryObject<COMSearchQuery, SearchQuery, ISearchQuery, false>;
// With SECOND true, the if constexpr branches above are compiled in: the limit query in SetSearch
// and the extra fields in ExecuteRecord.
template class SearchQueryObject<COMSearchQuery2, SearchQuery2, ISearchQuery2, true>;

// ---- COMSearchQuery ----

const VorskCOM::DispatchTable& COMSearchQuery::Table()
{
    using I = ISearchQuery;
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // A property's get and put share one id, since automation tells them apart by the kind of
    // call. Members without a put line, from TotalCount on, can't be written. The bool puts need
    // Param(0, VT_BOOL) for the same reason the gets need Returns: VARIANT_BOOL alone is a short.
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&I::Execute>(u"Execute", 1),
        DispatchGet<&I::get_Expression>(u"Expression", 2),
        DispatchPut<&I::put_Expression>(u"Expression", 2),
        DispatchGet<&I::get_AdvancedExpression>(u"AdvancedExpression", 3),
        DispatchPut<&I::put_AdvancedExpression>(u"AdvancedExpression", 3),
        DispatchGet<&I::get_Collections>(u"Collections", 4),
        DispatchPut<&I::put_Collections>(u"Collections", 4),
        DispatchGet<&I::get_FirstResult>(u"FirstResult", 5),
        DispatchPut<&I::put_FirstResult>(u"FirstResult", 5),
        DispatchGet<&I::get_NumberOfResults>(u"NumberOfResults", 6),
        DispatchPut<&I::put_NumberOfResults>(u"NumberOfResults", 6),
        DispatchGet<&I::get_FilterDuplicates>(u"FilterDuplicates", 7).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_FilterDuplicates>(u"FilterDuplicates", 7).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_OffsetLocalGMT>(u"OffsetLocalGMT", 8),
        DispatchPut<&I::put_OffsetLocalGMT>(u"OffsetLocalGMT", 8),
        DispatchGet<&I::get_PreferredLanguage>(u"PreferredLanguage", 9),
        DispatchPut<&I::put_PreferredLanguage>(u"PreferredLanguage", 9),
        DispatchGet<&I::get_SortCriteria>(u"SortCriteria", 10),
        DispatchPut<&I::put_SortCriteria>(u"SortCriteria", 10),
        DispatchGet<&I::get_Optimize>(u"Optimize", 11).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_Optimize>(u"Optimize", 11).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_DoNotLog>(u"DoNotLog", 12).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_DoNotLog>(u"DoNotLog", 12).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_TotalCount>(u"TotalCount", 13),
        DispatchGet<&I::get_TotalCountFiltered>(u"TotalCountFiltered", 14),
        DispatchGet<&I::get_Filtered>(u"Filtered", 15).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_Optimized>(u"Optimized", 16).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_Time>(u"Time", 17),
        DispatchGet<&I::get_IgnoredTerms>(u"IgnoredTerms", 18),
        DispatchGet<&I::get_XML>(u"XML", 19),
        DispatchGet<&I::get_QueryCorrections>(u"QueryCorrections", 20),
        DispatchGet<&I::get_ExceptionType>(u"ExceptionType", 21),
        DispatchGet<&I::get_ExceptionContext>(u"ExceptionContext", 22),
        DispatchMethod<&I::Parse>(u"Parse", 23),
        DispatchGet<&I::get_Results>(u"Results", 24),
    };
    return table;
}

Vorsk::SmartPtr<COMSearchQuery> COMSearchQuery::Create(KytoSearchBase* search)
{
    Vorsk::SmartPtr<COMSearchQuery> query = MakeObject<COMSearchQuery>();
    // Done after construction because it takes the object's lock. For this class it only stores
    // the reference, without a call to the instance.
    query->SetSearch(search);
    return query;
}

Platform::HRESULT COMSearchQuery::get_Collections(Platform::SAFEARRAY** collections)
{
    // This interface returns a bare SAFEARRAY, the second one a VARIANT; the overloads of PutArray
    // hide the difference.
    return Locked([&] { return COMSearchQueryDetail::PutArray(collections, m_Collections); });
}

Platform::HRESULT COMSearchQuery::get_IgnoredTerms(Platform::SAFEARRAY** terms)
{
    return Locked([&] {
        CheckExecuted();
        // The stop words that the instance reports in the reply. An executed query without any
        // gives an empty array, whereas one not executed gives E_FAIL.
        return COMSearchQueryDetail::PutArray(terms, m_Reply->GetStopWord());
    });
}

Platform::HRESULT COMSearchQuery::get_Results(ISearchResults** results)
{
    return Locked([&] {
        CheckOut(results);
        *results = nullptr;
        // Unlike the getters that call CheckExecuted, a query not yet run is no error here: the
        // client gets S_OK and a null pointer, and has to test the pointer.
        if (m_Executed)
            return HandOut(m_Results, results);
        return Platform::S_OK;
    });
}

// ---- COMSearchQuery2 ----

const VorskCOM::DispatchTable& COMSearchQuery2::Table()
{
    using I = ISearchQuery2;
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // The ids are not those of the first class: ExecuteDocumentCount takes 2, so Expression moves
    // from 2 to 3, and CollectionIDs shifts the later ones once more, FirstResult from 5 to 7. An
    // id is therefore valid only with the interface it was read from.
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&I::Execute>(u"Execute", 1),
        DispatchMethod<&I::ExecuteDocumentCount>(u"ExecuteDocumentCount", 2),
        DispatchGet<&I::get_Expression>(u"Expression", 3),
        DispatchPut<&I::put_Expression>(u"Expression", 3),
        DispatchGet<&I::get_AdvancedExpression>(u"AdvancedExpression", 4),
        DispatchPut<&I::put_AdvancedExpression>(u"AdvancedExpression", 4),
        DispatchGet<&I::get_Collections>(u"Collections", 5),
        DispatchPut<&I::put_Collections>(u"Collections", 5),
        DispatchGet<&I::get_CollectionIDs>(u"CollectionIDs", 6),
        DispatchPut<&I::put_CollectionIDs>(u"CollectionIDs", 6),
        DispatchGet<&I::get_FirstResult>(u"FirstResult", 7),
        DispatchPut<&I::put_FirstResult>(u"FirstResult", 7),
        DispatchGet<&I::get_NumberOfResults>(u"NumberOfResults", 8),
        DispatchPut<&I::put_NumberOfResults>(u"NumberOfResults", 8),
        DispatchGet<&I::get_FilterDuplicates>(u"FilterDuplicates", 9).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_FilterDuplicates>(u"FilterDuplicates", 9).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_OffsetLocalGMT>(u"OffsetLocalGMT", 10),
        DispatchPut<&I::put_OffsetLocalGMT>(u"OffsetLocalGMT", 10),
        DispatchGet<&I::get_PreferredLanguage>(u"PreferredLanguage", 11),
        DispatchPut<&I::put_PreferredLanguage>(u"PreferredLanguage", 11),
        DispatchGet<&I::get_SortCriteria>(u"SortCriteria", 12),
        DispatchPut<&I::put_SortCriteria>(u"SortCriteria", 12),
        DispatchGet<&I::get_Optimize>(u"Optimize", 13).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_Optimize>(u"Optimize", 13).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_DoNotLog>(u"DoNotLog", 14).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_DoNotLog>(u"DoNotLog", 14).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_TotalCount>(u"TotalCount", 15),
        DispatchGet<&I::get_TotalCountFiltered>(u"TotalCountFiltered", 16),
        DispatchGet<&I::get_Filtered>(u"Filtered", 17).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_Optimized>(u"Optimized", 18).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_Time>(u"Time", 19),
        DispatchGet<&I::get_IgnoredTerms>(u"IgnoredTerms", 20),
        DispatchGet<&I::get_XML>(u"XML", 21),
        DispatchGet<&I::get_QueryCorrections>(u"QueryCorrections", 22),
        DispatchGet<&I::get_ExceptionType>(u"ExceptionType", 23),
        DispatchGet<&I::get_ExceptionContext>(u"ExceptionContext", 24),
        DispatchMethod<&I::Parse>(u"Parse", 25),
        DispatchGet<&I::get_ExpandedQuery>(u"ExpandedQuery", 26),
        DispatchGet<&I::get_Results>(u"Results", 27),
        DispatchGet<&I::get_PhysicalIndexID>(u"PhysicalIndexID", 28),
        DispatchPut<&I::put_PhysicalIndexID>(u"PhysicalIndexID", 28),
        DispatchGet<&I::get_MaximumResultsPerQuery>(u"MaximumResultsPerQuery", 29),
        DispatchGet<&I::get_UseWildcards>(u"UseWildcards", 30).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_UseWildcards>(u"UseWildcards", 30).Param(0, Platform::VT_BOOL),
    };
    return table;
}

Vorsk::SmartPtr<COMSearchQuery2> COMSearchQuery2::Create(KytoSearchBase* search)
{
    Vorsk::SmartPtr<COMSearchQuery2> query = MakeObject<COMSearchQuery2>();
    // Here the call also asks the instance for its result limit, so creating a query may wait on
    // the pipe. A pipe failure does not prevent the creation; SetSearch absorbs it.
    query->SetSearch(search);
    return query;
}

Platform::HRESULT COMSearchQuery2::ExecuteDocumentCount()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    // Only the settings that decide which documents match are sent; page, sorting and the advanced
    // expression are not passed. Since it shares RunExecution with Execute, it replaces the reply
    // and the results of an earlier run and sets m_Executed as well.
    return RunExecution(Tolvan::RequestPerformQuery::DocumentCount(m_Expression, m_Collections, m_CollectionIDs,
                                                                   m_PreferredLanguage, m_OffsetLocalGMT,
                                                                   m_PhysicalIndexID));
}

Platform::HRESULT COMSearchQuery2::get_Collections(Platform::VARIANT* collections)
{
    return Locked([&] { return COMSearchQueryDetail::PutArray(collections, m_Collections); });
}

Platform::HRESULT COMSearchQuery2::get_CollectionIDs(Platform::VARIANT* ids)
{
    return Locked([&] { return COMSearchQueryDetail::PutArray(ids, m_CollectionIDs); });
}

Platform::HRESULT COMSearchQuery2::put_CollectionIDs(Platform::VARIANT ids)
{
    // Uses the same list reader as the collection names, so putting ids clears m_Executed and cuts
    // texts at a NUL too.
    return Locked([&] { return PutList(m_CollectionIDs, ids); });
}

Platform::HRESULT COMSearchQuery2::get_IgnoredTerms(Platform::VARIANT* terms)
{
    return Locked([&] {
        CheckExecuted();
        // The same stop words as in the first class, through the VARIANT overload.
        return COMSearchQueryDetail::PutArray(terms, m_Reply->GetStopWord());
    });
}

Platform::HRESULT COMSearchQuery2::get_ExpandedQuery(Platform::BSTR* expanded)
{
    return Locked([&] {
        CheckOut(expanded);
        // The expansion is made against one particular index, so an index has to be chosen first;
        // NO_PHYSICAL_INDEX marks that none is.
        if (m_Expression.empty() || m_PhysicalIndexID == Tolvan::RequestPerformQuery::NO_PHYSICAL_INDEX)
            ThrowError(Platform::E_INVALIDARG);
        if (!m_Search)
            throw VorskWindows::NamedPipe::CannotOpenPipeException();
        InstanceSession session(*m_Search);
        Tolvan::RequestExpandedQuery request;
        request.Expression(m_Expression);
        request.PhysicalIndexID(m_PhysicalIndexID);
        WriteRequest(session.Pipe(), COMSearchQueryDetail::InstanceMessages::ExpandedQuery, request);
        Tolvan::ResultExpandedQuery reply;
        ReadResult(session.Pipe(), reply);
        // The session can end before the text is handed out, because reply holds its own data by
        // then. The reply is not cached: each call asks the instance again.
        session.End();
        return PutText(expanded, reply.ExpandedQuery());
    });
}

Platform::HRESULT COMSearchQuery2::get_Results(ISearchResults2** results)
{
    return Locked([&] {
        CheckOut(results);
        *results = nullptr;
        // Same contract as in the first class: null with S_OK until a run has succeeded.
        if (m_Executed)
            return HandOut(m_Results, results);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSearchQuery2::get_PhysicalIndexID(std::int32_t* id)
{
    return Locked([&] { return PutValue(id, static_cast<std::int32_t>(m_PhysicalIndexID)); });
}

Platform::HRESULT COMSearchQuery2::put_PhysicalIndexID(std::int32_t id)
{
    return Locked([&] {
        // NO_PHYSICAL_INDEX itself is excluded, so a client can't put the marker for "no index",
        // and once an index is chosen it can only be exchanged for another. The upper bound also
        // keeps the number within the 16 bits it is cast to below.
        if (id < 0 || id >= Tolvan::RequestPerformQuery::NO_PHYSICAL_INDEX)
            ThrowError(Platform::E_INVALIDARG);
        m_PhysicalIndexID = static_cast<std::uint16_t>(id);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSearchQuery2::get_MaximumResultsPerQuery(std::int32_t* maximum)
{
    // The limit as it was when SetSearch ran, or the default if no instance answered then; it is
    // not asked for again here. Nothing in this class compares NumberOfResults with it, so that is
    // left to the client.
    return Locked([&] { return PutValue(maximum, static_cast<std::int32_t>(m_MaximumResultsPerQuery)); });
}

Platform::HRESULT COMSearchQuery2::get_UseWildcards(Platform::VARIANT_BOOL* use)
{
    return Locked([&] { return GetBoolSetting(m_UseWildcards, use); });
}

Platform::HRESULT COMSearchQuery2::put_UseWildcards(Platform::VARIANT_BOOL use)
{
    // Passes false, so results already fetched stay readable. The new value goes out with the next
    // request that carries it, from Execute or from get_QueryCorrections before a run.
    return Locked([&] { return PutBoolSetting(m_UseWildcards, use, false); });
}

} // namespace KytoSearch
