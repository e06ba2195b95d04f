#pragma once
// The dispatch interfaces of the sources of a collection and of their
// starting addresses, address patterns and URI-to-file mappings, in slot
// order after IDispatch's, with the ids of their classes. A collection
// element of an index hands out the sources; none of these classes is
// registered, so their errors name the source "unknown class".
//
// A source is one section of type "Source" under a collection's "Sources"
// (full path /Kyto/PhysicalIndexes/<index>/Collections/<collection>/
// Sources/<source>), which is how every request about it names it.

#include <KytoAdmin/KytoAdminExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace KytoAdmin {

// One address pattern: which found addresses a source takes or refuses.
struct KYTOADMIN_EXPORT IAddressPattern : Platform::IDispatch {
    // {7C3E9A01-4F5D-4B8C-AD1E-2F3A4B5C6D01}
    static constexpr Platform::IID uuid = {0x7C3E9A01, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x01}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Expression(Platform::BSTR* expression) = 0;
    // Stored with the source's scheme in front when the text lacks it.
    virtual Platform::HRESULT put_Expression(Platform::BSTR expression) = 0;
    virtual Platform::HRESULT get_PatternType(Platform::BSTR* type) = 0;
    virtual Platform::HRESULT put_PatternType(Platform::BSTR type) = 0;
    virtual Platform::HRESULT get_Allowed(Platform::VARIANT_BOOL* allowed) = 0;
    virtual Platform::HRESULT put_Allowed(Platform::VARIANT_BOOL allowed) = 0;
    virtual Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IAddressPattern() = default;
};

struct KYTOADMIN_EXPORT IAddressPatterns : Platform::IDispatch {
    // {7C3E9A02-4F5D-4B8C-AD1E-2F3A4B5C6D02}
    static constexpr Platform::IID uuid = {0x7C3E9A02, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x02}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // An allowed wildcard pattern of `expression`.
    virtual Platform::HRESULT Add(Platform::BSTR expression, IAddressPattern** pattern) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IAddressPatterns() = default;
};

// One address a source starts crawling at.
struct KYTOADMIN_EXPORT IStartingAddress : Platform::IDispatch {
    // {7C3E9A03-4F5D-4B8C-AD1E-2F3A4B5C6D03}
    static constexpr Platform::IID uuid = {0x7C3E9A03, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x03}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Address(Platform::BSTR* address) = 0;
    virtual Platform::HRESULT put_Address(Platform::BSTR address) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IStartingAddress() = default;
};

struct KYTOADMIN_EXPORT IStartingAddresses : Platform::IDispatch {
    // {7C3E9A04-4F5D-4B8C-AD1E-2F3A4B5C6D04}
    static constexpr Platform::IID uuid = {0x7C3E9A04, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x04}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR address, IStartingAddress** startingAddress) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IStartingAddresses() = default;
};

// One pair of a URI path and a file path.
struct KYTOADMIN_EXPORT IURIToFileMapping : Platform::IDispatch {
    // {7C3E9A05-4F5D-4B8C-AD1E-2F3A4B5C6D05}
    static constexpr Platform::IID uuid = {0x7C3E9A05, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x05}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_FilePath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_FilePath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_URIPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_URIPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IURIToFileMapping() = default;
};

struct KYTOADMIN_EXPORT IURIToFileMappings : Platform::IDispatch {
    // {7C3E9A06-4F5D-4B8C-AD1E-2F3A4B5C6D06}
    static constexpr Platform::IID uuid = {0x7C3E9A06, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x06}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR uriPath, IURIToFileMapping** mapping) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IURIToFileMappings() = default;
};

// ---- The crawl status of a source: read-only snapshots ----
//
// Dates are automation DATEs in UTC (the stored seconds since 1970-01-01
// 00:00 UTC, 0 giving 25569.0); kinds and states count from 0.

// One timed event of a refresh run.
struct KYTOADMIN_EXPORT IEvent : Platform::IDispatch {
    // {7C3E9A09-4F5D-4B8C-AD1E-2F3A4B5C6D09}
    static constexpr Platform::IID uuid = {0x7C3E9A09, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x09}};

    virtual Platform::HRESULT get_Date(Platform::DATE* date) = 0;
    // 0 created, 1 started, 2 stopped, 3 paused, 4 resumed, 5 interrupted,
    // 6 restarted, 7 ended.
    virtual Platform::HRESULT get_Type(std::int32_t* type) = 0;

protected:
    ~IEvent() = default;
};

// The events of a refresh run, counted from 1.
struct KYTOADMIN_EXPORT IEvents : Platform::IDispatch {
    // {7C3E9A0A-4F5D-4B8C-AD1E-2F3A4B5C6D0A}
    static constexpr Platform::IID uuid = {0x7C3E9A0A, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x0A}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) = 0;

protected:
    ~IEvents() = default;
};

// One refresh run of a source.
struct KYTOADMIN_EXPORT IRefreshInfo : Platform::IDispatch {
    // {7C3E9A0B-4F5D-4B8C-AD1E-2F3A4B5C6D0B}
    static constexpr Platform::IID uuid = {0x7C3E9A0B, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x0B}};

    // 0 a whole source, 1 a whole source forced, 2 one address.
    virtual Platform::HRESULT get_Type(std::int32_t* type) = 0;
    virtual Platform::HRESULT get_StartDate(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_EndDate(Platform::DATE* date) = 0;
    // 0 pending, 1 running, 2 paused, 3 interrupted, 4 stopped, 5 ended.
    virtual Platform::HRESULT get_State(std::int32_t* state) = 0;
    // The last document the run reached.
    virtual Platform::HRESULT get_Text(Platform::BSTR* text) = 0;
    // Seconds of activity when the snapshot was taken.
    virtual Platform::HRESULT get_Duration(std::int32_t* seconds) = 0;
    virtual Platform::HRESULT get_Events(IEvents** events) = 0;

protected:
    ~IRefreshInfo() = default;
};

// The refresh runs in progress, counted from 1.
struct KYTOADMIN_EXPORT IRefreshInfos : Platform::IDispatch {
    // {7C3E9A0C-4F5D-4B8C-AD1E-2F3A4B5C6D0C}
    static constexpr Platform::IID uuid = {0x7C3E9A0C, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x0C}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~IRefreshInfos() = default;
};

// The crawl status of a source when it was asked for.
struct KYTOADMIN_EXPORT ISourceInfo : Platform::IDispatch {
    // {7C3E9A0D-4F5D-4B8C-AD1E-2F3A4B5C6D0D}
    static constexpr Platform::IID uuid = {0x7C3E9A0D, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x0D}};

    virtual Platform::HRESULT get_CurrentRefreshes(IRefreshInfos** refreshes) = 0;
    // Null (S_OK) for a source never refreshed.
    virtual Platform::HRESULT get_LastRefresh(IRefreshInfo** refresh) = 0;
    // 0 no refresh in progress, 1 idle, 2 paused, 3 waiting, 4 refreshing.
    virtual Platform::HRESULT get_Status(std::int32_t* status) = 0;

protected:
    ~ISourceInfo() = default;
};

// One source: its settings, its children, and its crawling in the
// running instance.
struct KYTOADMIN_EXPORT ISource : Platform::IDispatch {
    // {7C3E9A07-4F5D-4B8C-AD1E-2F3A4B5C6D07}
    static constexpr Platform::IID uuid = {0x7C3E9A07, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x07}};

    // ---- Crawl control, at once ----
    virtual Platform::HRESULT Refresh(Platform::VARIANT_BOOL forceRefresh) = 0;
    virtual Platform::HRESULT StopRefresh() = 0;
    virtual Platform::HRESULT PauseRefresh() = 0;
    virtual Platform::HRESULT ResumeRefresh() = 0;
    virtual Platform::HRESULT RefreshURI(Platform::BSTR address, Platform::VARIANT_BOOL recursive,
                                         Platform::VARIANT_BOOL forceRefresh, Platform::VARIANT_BOOL commit) = 0;
    virtual Platform::HRESULT DeleteURI(Platform::BSTR address, Platform::VARIANT_BOOL recursive,
                                        Platform::VARIANT_BOOL commit, Platform::VARIANT_BOOL* deleted) = 0;

    // ---- Settings and children ----
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT put_Name(Platform::BSTR name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT put_Description(Platform::BSTR description) = 0;
    virtual Platform::HRESULT get_Fields(Platform::IDispatch** fields) = 0;
    virtual Platform::HRESULT get_LiveIndexing(Platform::VARIANT_BOOL* enabled) = 0;
    virtual Platform::HRESULT put_LiveIndexing(Platform::VARIANT_BOOL enabled) = 0;
    virtual Platform::HRESULT get_User(Platform::BSTR* user) = 0;
    virtual Platform::HRESULT put_User(Platform::BSTR user) = 0;
    virtual Platform::HRESULT put_Password(Platform::BSTR password) = 0;
    virtual Platform::HRESULT get_SourceInfo(Platform::IDispatch** info) = 0;
    virtual Platform::HRESULT get_StartingAddresses(Platform::IDispatch** addresses) = 0;
    virtual Platform::HRESULT get_AddressPatterns(Platform::IDispatch** patterns) = 0;
    virtual Platform::HRESULT get_DocumentTypes(Platform::IDispatch** types) = 0;
    virtual Platform::HRESULT get_URIToFileMappings(Platform::IDispatch** mappings) = 0;
    virtual Platform::HRESULT get_XMLIndexing(Platform::IDispatch** indexing) = 0;
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~ISource() = default;
};

// The sources of one collection, by ID and by name (letter case ignored).
struct KYTOADMIN_EXPORT ISources : Platform::IDispatch {
    // {7C3E9A08-4F5D-4B8C-AD1E-2F3A4B5C6D08}
    static constexpr Platform::IID uuid = {0x7C3E9A08, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x08}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // A complete source: its name, scheme type ("web", "files",
    // "exchange") and starting addresses (one a line), each with its
    // default address pattern.
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR startingAddresses, Platform::BSTR schemeType,
                                  ISource** source) = 0;
    // A source, after its scheduled tasks were taken from their schedules.
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~ISources() = default;
};

// The classes (not registered).
struct KYTOADMIN_EXPORT AddressPattern {
    // {7C3E9A11-4F5D-4B8C-AD1E-2F3A4B5C6D11}
    static constexpr Platform::CLSID uuid = {0x7C3E9A11, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x11}};
};
struct KYTOADMIN_EXPORT AddressPatterns {
    // {7C3E9A12-4F5D-4B8C-AD1E-2F3A4B5C6D12}
    static constexpr Platform::CLSID uuid = {0x7C3E9A12, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x12}};
};
struct KYTOADMIN_EXPORT StartingAddress {
    // {7C3E9A13-4F5D-4B8C-AD1E-2F3A4B5C6D13}
    static constexpr Platform::CLSID uuid = {0x7C3E9A13, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x13}};
};
struct KYTOADMIN_EXPORT StartingAddresses {
    // {7C3E9A14-4F5D-4B8C-AD1E-2F3A4B5C6D14}
    static constexpr Platform::CLSID uuid = {0x7C3E9A14, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x14}};
};
struct KYTOADMIN_EXPORT URIToFileMapping {
    // {7C3E9A15-4F5D-4B8C-AD1E-2F3A4B5C6D15}
    static constexpr Platform::CLSID uuid = {0x7C3E9A15, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x15}};
};
struct KYTOADMIN_EXPORT URIToFileMappings {
    // {7C3E9A16-4F5D-4B8C-AD1E-2F3A4B5C6D16}
    static constexpr Platform::CLSID uuid = {0x7C3E9A16, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x16}};
};
struct KYTOADMIN_EXPORT Source {
    // {7C3E9A17-4F5D-4B8C-AD1E-2F3A4B5C6D17}
    static constexpr Platform::CLSID uuid = {0x7C3E9A17, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x17}};
};
struct KYTOADMIN_EXPORT Sources {
    // {7C3E9A18-4F5D-4B8C-AD1E-2F3A4B5C6D18}
    static constexpr Platform::CLSID uuid = {0x7C3E9A18, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x18}};
};

struct KYTOADMIN_EXPORT Event {
    // {7C3E9A19-4F5D-4B8C-AD1E-2F3A4B5C6D19}
    static constexpr Platform::CLSID uuid = {0x7C3E9A19, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x19}};
};
struct KYTOADMIN_EXPORT Events {
    // {7C3E9A1A-4F5D-4B8C-AD1E-2F3A4B5C6D1A}
    static constexpr Platform::CLSID uuid = {0x7C3E9A1A, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x1A}};
};
struct KYTOADMIN_EXPORT RefreshInfo {
    // {7C3E9A1B-4F5D-4B8C-AD1E-2F3A4B5C6D1B}
    static constexpr Platform::CLSID uuid = {0x7C3E9A1B, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x1B}};
};
struct KYTOADMIN_EXPORT RefreshInfos {
    // {7C3E9A1C-4F5D-4B8C-AD1E-2F3A4B5C6D1C}
    static constexpr Platform::CLSID uuid = {0x7C3E9A1C, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x1C}};
};
struct KYTOADMIN_EXPORT SourceInfo {
    // {7C3E9A1D-4F5D-4B8C-AD1E-2F3A4B5C6D1D}
    static constexpr Platform::CLSID uuid = {0x7C3E9A1D, 0x4F5D, 0x4B8C, {0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x1D}};
};

} // namespace KytoAdmin
