/*
 * Implements the root search objects' own methods: creating queries, loading one document by its
 * unique id, listing the collections and, in the second class, handing out highlighters and asking
 * about wildcards. The interface methods run their bodies through Locked, so a body reports
 * failure by throwing and the HRESULT is made at that boundary. Those that talk to the instance
 * check arguments first, then the connection, then send a request and build the object they hand
 * out from its reply. LoadDocument runs WildcardsSupported as a complete exchange before it opens
 * its own session.
 */
#include "COMSearch.h"

#include "COMQueryHighlighter.h"
#include "COMSearchCollections.h"
#include "COMSearchDocument.h"
#include "COMSearchResults.h"
#include "COMSearchQuery.h"
#include "SearchValues.h"
#include "UniqueID.h"

#include <KytoSearch/KytoSearchMessageIds.h>

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestConnect.h>

#include <VorskCOMHelper/VorskCOMErrorInfo.h>

namespace KytoSearch {

namespace COMSearchDetail {

using Tolvan::InstanceMessages;

// The ids of a unique id text; E_INVALIDARG when it holds none.
Tolvan::DocumentAddress AddressOf(Platform::BSTR uniqueId)
{
    Tolvan::DocumentAddress address;
    // The throw relies on the callers running inside Locked, which turns it into the returned
    // HRESULT. Both callers parse the id before they open a session, so a malformed id costs no
    // exchange.
    if (!ReadUniqueID(TextOf(uniqueId), address))
        ThrowError(Platform::E_INVALIDARG);
    return address;
}

} // namespace COMSearchDetail

// ---- COMSearch ----

const VorskCOM::DispatchTable& COMSearch::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    // Built once, on the first call. Late-bound clients call by these numbers, so a number must
    // stay with its member. Param counts from zero: 2 is Connect's impersonate, marked as a
    // boolean because VARIANT_BOOL is only a short to the compiler.
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&ISearch::Connect>(u"Connect", 1).Param(2, Platform::VT_BOOL),
        DispatchMethod<&ISearch::Disconnect>(u"Disconnect", 2),
        DispatchMethod<&ISearch::CreateQuery>(u"CreateQuery", 3),
        DispatchMethod<&ISearch::LoadResult>(u"LoadResult", 4),
        DispatchGet<&ISearch::get_Collections>(u"Collections", 5),
        DispatchGet<&ISearch::get_CanIQuery>(u"CanIQuery", 6).Returns(Platform::VT_BOOL),
        DispatchMethod<&ISearch::Ping>(u"Ping", 7).Returns(Platform::VT_BOOL),
    };
    return table;
}

COMSearch::COMSearch() = default;

// A connection still open is closed by the destructor of SearchObject, which runs after this one.
COMSearch::~COMSearch() = default;

Platform::HRESULT COMSearch::CreateQuery(ISearchQuery** query)
{
    return Locked([&] {
        // Not E_POINTER: the design answers a null pointer so.
        if (query == nullptr)
            ThrowError(Platform::E_INVALIDARG);
        // No connection check: before Connect the query's pipes fail.
        return HandOut(COMSearchQuery::Create(this), query);
    });
}

Platform::HRESULT COMSearch::LoadResult(Platform::BSTR uniqueId, ISearchResult** result)
{
    return Locked([&] {
        // Arguments come before the connection, so a caller who gets both wrong hears about the
        // argument.
        CheckOut(uniqueId);
        CheckOut(result);
        CheckConnected();
        Tolvan::RequestLoadDocument request;
        // Assigning through the base reference sets only the address part of the request and
        // leaves its other members as constructed.
        static_cast<Tolvan::DocumentAddress&>(request) = COMSearchDetail::AddressOf(uniqueId);
        InstanceSession session(*this);
        WriteRequest(session.Pipe(), COMSearchDetail::InstanceMessages::LoadDocument, request);
        Tolvan::ResultLoadDocumentReader reply;
        ReadResult(session.Pipe(), reply);
        std::u16string text;
        if (reply.GetError(text))
            ReportError(text, Platform::E_FAIL, 0, true);
        // The document alone: no query gave it a weight, a score or a pin.
        const Tolvan::QueryResultPtr hit = reply.Result();
        // A reply may carry neither an error nor a document. The last argument makes ReportError
        // throw, and the lines below depend on that because they dereference the hit.
        if (!hit)
            ReportError(u"The requested document does not exist.", Platform::E_FAIL, 0, true);
        hit->Weight = 0;
        hit->PctScore = 0;
        hit->Fixed = false;
        // Created only after the three ranking fields are cleared, so the object starts from the
        // zeroed values.
        const Vorsk::SmartPtr<COMSearchResult> loaded = COMSearchResult::Create(this, hit, 0);
        // Reached only on success: the throws above skip it and leave the cleanup to the session's
        // destructor.
        session.End();
        return HandOut(loaded, result);
    });
}

Platform::HRESULT COMSearch::get_Collections(ISearchCollections** collections)
{
    return Locked([&] {
        CheckOut(collections);
        CheckConnected();
        Tolvan::ResultEnumCollectionsDescription reply;
        // The template arguments are spelled out because a null request pointer gives the compiler
        // no type to deduce.
        Exchange<Tolvan::ResultEnumCollectionsDescription, Tolvan::RequestEmptyParameters>(
            COMSearchDetail::InstanceMessages::EnumCollectionsDescriptions, nullptr, reply);
        // The collection is built from this reply alone, so each read of the property costs an
        // exchange and returns a new object.
        return HandOut(COMSearchCollections::Create(reply), collections);
    });
}

// ---- COMSearch2 ----

const VorskCOM::DispatchTable& COMSearch2::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    // The numbers differ from those of COMSearch from 5 on: 5 is LoadDocument here but Collections
    // there. An id looked up on one class must not be used on the other.
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&ISearch2::Connect>(u"Connect", 1).Param(2, Platform::VT_BOOL),
        DispatchMethod<&ISearch2::Disconnect>(u"Disconnect", 2),
        DispatchMethod<&ISearch2::CreateQuery>(u"CreateQuery", 3),
        DispatchMethod<&ISearch2::LoadResult>(u"LoadResult", 4),
        DispatchMethod<&ISearch2::LoadDocument>(u"LoadDocument", 5),
        DispatchGet<&ISearch2::get_Collections>(u"Collections", 6),
        DispatchGet<&ISearch2::get_CanIQuery>(u"CanIQuery", 7).Returns(Platform::VT_BOOL),
        DispatchMethod<&ISearch2::Ping>(u"Ping", 8).Returns(Platform::VT_BOOL),
        DispatchGet<&ISearch2::get_QueryHighlighter>(u"QueryHighlighter", 9),
        DispatchMethod<&ISearch2::WildcardsSupported>(u"WildcardsSupported", 10).Returns(Platform::VT_BOOL),
    };
    return table;
}

COMSearch2::COMSearch2() = default;

COMSearch2::~COMSearch2() = default;

Platform::HRESULT COMSearch2::CreateQuery(ISearchQuery2** query)
{
    return Locked([&] {
        if (query == nullptr)
            ThrowError(Platform::E_INVALIDARG);
        // The query asks the instance for its limit; a pipe failure there
        // leaves the default.
        return HandOut(COMSearchQuery2::Create(this), query);
    });
}

Platform::HRESULT COMSearch2::LoadResult(Platform::BSTR, ISearchResult**)
{
    // Obsolete in this class, whatever the arguments and the connection.
    return Locked([&]() -> Platform::HRESULT {
        ReportError(KYTOSEARCH_MESSAGE(Messages::OBSOLETE_CALL, u"LoadResult", u"LoadDocument"), Platform::E_NOTIMPL,
                    0, true);
        // Not reached, since the report above throws; the lambda's declared return type still
        // wants a value.
        return Platform::E_NOTIMPL;
    });
}

Platform::HRESULT COMSearch2::LoadDocument(Platform::BSTR uniqueId, Platform::BSTR expression,
                                           std::int32_t timeZoneOffset, ISearchDocument** document)
{
    return Locked([&] {
        CheckOut(uniqueId);
        CheckOut(expression);
        CheckOut(document);
        CheckConnected();
        Tolvan::RequestLoadDocumentAndHighlights request;
        // Must precede the wildcard question, which takes the physical index id from this address.
        static_cast<Tolvan::DocumentAddress&>(request) = COMSearchDetail::AddressOf(uniqueId);
        // Its own exchange: a failure there means no wildcards.
        Platform::VARIANT_BOOL wildcards = Platform::VARIANT_FALSE;
        // This enters Locked a second time on the same thread, which works because the object's
        // lock is recursive. It finishes before the session below is opened, so this method never
        // holds two conversations at once.
        if (Platform::FAILED(WildcardsSupported(request.GetPhysicalIndexID(), &wildcards))) {
            wildcards = Platform::VARIANT_FALSE;
            // The failed call may have left its error on the thread; without this the caller could
            // find it beside a successful load.
            VorskCOM::SetErrorInfo(0, nullptr);
        }
        request.SetExpression(TextOf(expression));
        // Compared with zero, not with 1, because VARIANT_TRUE is -1.
        request.SetUseWildcards(wildcards != 0);
        InstanceSession session(*this);
        WriteRequest(session.Pipe(), COMSearchDetail::InstanceMessages::LoadDocumentAndHighlights, request);
        Tolvan::ResultLoadDocumentAndHighlights reply;
        ReadResult(session.Pipe(), reply);
        std::u16string text;
        // Asked before the document is looked at, so the instance's own text wins over the general
        // message below.
        if (reply.GetError(text))
            ReportError(text, Platform::E_FAIL, 0, true);
        // No document and no error: as the instance says of one it cannot show.
        if (!reply.Document().GetDocument())
            ReportError(u"The requested document does not exist.", Platform::E_FAIL, 0, true);
        // The time zone offset is not put into the request; it goes only to the document object.
        const Vorsk::SmartPtr<COMSearchDocument> loaded =
            COMSearchDocument::Create(this, reply.Document(), timeZoneOffset);
        session.End();
        return HandOut(loaded, document);
    });
}

Platform::HRESULT COMSearch2::get_Collections(ISearchCollections** collections)
{
    return Locked([&] {
        CheckOut(collections);
        CheckConnected();
        Tolvan::ResultEnumCollectionsDescription reply;
        // The same request as in COMSearch; only the item type built from the reply differs,
        // adding the collection's id and physical index.
        Exchange<Tolvan::ResultEnumCollectionsDescription, Tolvan::RequestEmptyParameters>(
            COMSearchDetail::InstanceMessages::EnumCollectionsDescriptions, nullptr, reply);
        return HandOut(COMSearchCollections2::Create(reply), collections);
    });
}

Platform::HRESULT COMSearch2::get_QueryHighlighter(IQueryHighlighter** highlighter)
{
    // No connection check and no exchange: a new highlighter each time.
    return Locked([&] {
        CheckOut(highlighter);
        return HandOut(COMQueryHighlighter::Create(this), highlighter);
    });
}

Platform::HRESULT COMSearch2::WildcardsSupported(std::int32_t physicalIndexId, Platform::VARIANT_BOOL* supported)
{
    return Locked([&] {
        CheckOut(supported);
        CheckConnected();
        Tolvan::RequestWildcardsSupported request;
        // Only the low 16 bits are sent, and a larger value is not refused: 65537 (0x10001) asks
        // about index 1, and -1 about index 65535.
        request.PhysicalIndexID(static_cast<std::uint16_t>(physicalIndexId & 0xFFFF));
        Tolvan::ResultWildcardsSupported reply;
        Exchange(COMSearchDetail::InstanceMessages::WildcardsSupported, &request, reply);
        *supported = Bool(reply.GetWildcardsSupported());
        return Platform::S_OK;
    });
}

} // namespace KytoSearch
