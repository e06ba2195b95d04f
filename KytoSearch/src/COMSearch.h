#pragma once
// COMSearch ("KytoSearch.Search.3.0", ISearch) and COMSearch2
// ("KytoSearch.Search2.3.0", ISearch2): the two classes clients create, the
// root of the server's object model. Both are KytoSearchBase (the
// connection) over a free-threaded dispatch object whose error reporting
// names their interface and ProgID. Every method holds the object's lock
// for its whole run; Connect, Disconnect, CanIQuery and Ping are those of
// KytoSearchBase.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "KytoSearchBase.h"

#include <KytoSearch/KytoSearchMessageIds.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoSearch {

// What both classes share: the connection, its error reporting and the
// four connection methods.
template <class T, class CoClass, class Interface>
class SearchObject : public VorskCOM::FTMDispatchObject<T, CoClass, Interface, 3, 0>, public KytoSearchBase {
public:
    using DispatchBase = VorskCOM::FTMDispatchObject<T, CoClass, Interface, 3, 0>;

    ~SearchObject() override
    {
        if (KytoSearchBase::Connected())
            KytoSearchBase::Disconnect();
    }

    void ReportError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message, Platform::HRESULT code,
                     std::uint32_t helpContext, bool throwIt) override
    {
        ReportError(message->GetMsg(false), code, helpContext, throwIt);
    }
    void ReportError(const std::u16string& text, Platform::HRESULT code, std::uint32_t helpContext,
                     bool throwIt) override
    {
        DispatchBase::ReportError(text, code, helpContext, throwIt);
    }
    Platform::IDispatch* SearchInterface() noexcept override
    {
        return static_cast<Interface*>(static_cast<T*>(this));
    }

    Platform::HRESULT Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                              Platform::BSTR clientIP) override
    {
        return Locked([&] { return KytoSearchBase::Connect(server, instance, impersonate, clientIP); });
    }
    Platform::HRESULT Disconnect() override
    {
        return Locked([&] { return KytoSearchBase::Disconnect(); });
    }
    Platform::HRESULT get_CanIQuery(Platform::VARIANT_BOOL* canQuery) override
    {
        return Locked([&] { return KytoSearchBase::CanIQuery(canQuery); });
    }
    Platform::HRESULT Ping(Platform::VARIANT_BOOL* alive) override
    {
        return Locked([&] { return KytoSearchBase::Ping(alive); });
    }

protected:
    // `body` under the object's lock, its exceptions turned into HRESULTs.
    template <class Body>
    Platform::HRESULT Locked(Body&& body) noexcept
    {
        return MethodBoundary(this->ObjectLock(), std::forward<Body>(body));
    }
    // Message 2 while not connected.
    void CheckConnected()
    {
        if (!KytoSearchBase::Connected())
            ReportError(KYTOSEARCH_MESSAGE(Messages::CONNECTION_NOT_INITIALIZED), Platform::E_FAIL, 0, true);
    }
};

class KYTOSEARCH_EXPORT COMSearch : public SearchObject<COMSearch, Search, ISearch> {
public:
    static const VorskCOM::DispatchTable& Table();

    COMSearch();
    ~COMSearch() override;

    Platform::HRESULT CreateQuery(ISearchQuery** query) override;
    Platform::HRESULT LoadResult(Platform::BSTR uniqueId, ISearchResult** result) override;
    Platform::HRESULT get_Collections(ISearchCollections** collections) override;
};

class KYTOSEARCH_EXPORT COMSearch2 : public SearchObject<COMSearch2, Search2, ISearch2> {
public:
    static const VorskCOM::DispatchTable& Table();

    COMSearch2();
    ~COMSearch2() override;

    Platform::HRESULT CreateQuery(ISearchQuery2** query) override;
    Platform::HRESULT LoadResult(Platform::BSTR uniqueId, ISearchResult** result) override;
    Platform::HRESULT LoadDocument(Platform::BSTR uniqueId, Platform::BSTR expression, std::int32_t timeZoneOffset,
                                   ISearchDocument** document) override;
    Platform::HRESULT get_Collections(ISearchCollections** collections) override;
    Platform::HRESULT get_QueryHighlighter(IQueryHighlighter** highlighter) override;
    Platform::HRESULT WildcardsSupported(std::int32_t physicalIndexId, Platform::VARIANT_BOOL* supported) override;
};

} // namespace KytoSearch
