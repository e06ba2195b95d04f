#include "COMSearch.h"

#include "COMQueryHighlighter.h"
#include "COMSearchQuery.h"
#include "SearchValues.h"

namespace KytoSearch {

// ---- COMSearch ----

const VorskCOM::DispatchTable& COMSearch::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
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

Platform::HRESULT COMSearch::LoadResult(Platform::BSTR, ISearchResult**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMSearch::get_Collections(ISearchCollections**)
{
    return Platform::E_NOTIMPL;
}

// ---- COMSearch2 ----

const VorskCOM::DispatchTable& COMSearch2::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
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
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMSearch2::LoadDocument(Platform::BSTR, Platform::BSTR, std::int32_t, ISearchDocument**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMSearch2::get_Collections(ISearchCollections**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMSearch2::get_QueryHighlighter(IQueryHighlighter** highlighter)
{
    // No connection check and no exchange: a new highlighter each time.
    return Locked([&] {
        CheckOut(highlighter);
        return HandOut(COMQueryHighlighter::Create(this), highlighter);
    });
}

Platform::HRESULT COMSearch2::WildcardsSupported(std::int32_t, Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoSearch
