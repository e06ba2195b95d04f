#pragma once
// IAdmin, the dual interface of the root administration object, in slot
// order after IDispatch's. Scripts reach the members through IDispatch
// under the names of its dispatch table (get_X and put_X are the property
// X; the others are methods of their own name).
//
// Every method answers an HRESULT and lets no exception out; a failure
// raised with a text leaves error information (IErrorInfo) on the calling
// thread whose source is "KytoAdmin.Admin.3.0". Texts are BSTRs (results
// new ones the caller frees), booleans VARIANT_BOOL (-1 true, 0 false);
// a null pointer where a result or a text is expected answers E_POINTER.
// The child objects are handed out as IDispatch with one reference for
// the caller.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIds.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComSafeArray.h>
#include <Platform/OleTime.h>

#include <cstdint>

namespace KytoAdmin {

struct KYTOADMIN_EXPORT IAdmin : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IAdmin;

    // ---- Connection and changes ----
    // To the instance `instance` on `host`, or to the host's first-time-
    // setup pipe while no instance runs there.
    virtual Platform::HRESULT Connect(Platform::BSTR host, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                                      Platform::BSTR clientText) = 0;
    virtual Platform::HRESULT Disconnect() = 0;
    // The six folders of a new instance, sent on the first-time-setup pipe.
    virtual Platform::HRESULT FirstTimeSetup(Platform::BSTR indexFilesPath, Platform::BSTR logFilesPath,
                                             Platform::BSTR converterFilesPath, Platform::BSTR crawlerFilesPath,
                                             Platform::BSTR cacheFilesPath, Platform::BSTR configFilesPath) = 0;
    // Sends every pending change; the word of what the instance must do
    // ("none", "recrawl", "recrawlcollection", "recrawlmapi", "restart").
    virtual Platform::HRESULT ApplyChanges(Platform::BSTR* changeType) = 0;
    virtual Platform::HRESULT DiscardChanges() = 0;
    virtual Platform::HRESULT get_PhysicalIndexes(Platform::IDispatch** indexes) = 0;
    virtual Platform::HRESULT get_Converters(Platform::IDispatch** converters) = 0;
    virtual Platform::HRESULT get_Connected(Platform::VARIANT_BOOL* connected) = 0;
    virtual Platform::HRESULT get_Configured(Platform::VARIANT_BOOL* configured) = 0;

    // ---- Global settings ----
    virtual Platform::HRESULT get_State(std::int32_t* state) = 0;
    virtual Platform::HRESULT put_State(std::int32_t state) = 0;
    virtual Platform::HRESULT get_QueriesDisabled(Platform::VARIANT_BOOL* disabled) = 0;
    virtual Platform::HRESULT put_QueriesDisabled(Platform::VARIANT_BOOL disabled) = 0;
    virtual Platform::HRESULT get_CrawlingPaused(Platform::VARIANT_BOOL* paused) = 0;
    virtual Platform::HRESULT put_CrawlingPaused(Platform::VARIANT_BOOL paused) = 0;
    virtual Platform::HRESULT get_Administrators(Platform::BSTR* accounts) = 0;
    virtual Platform::HRESULT put_Administrators(Platform::BSTR accounts) = 0;
    virtual Platform::HRESULT get_Impersonators(Platform::BSTR* accounts) = 0;
    virtual Platform::HRESULT put_Impersonators(Platform::BSTR accounts) = 0;
    virtual Platform::HRESULT get_LogFilesPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_LogFilesPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_IndexFilesPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_IndexFilesPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_ConverterFilesPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_ConverterFilesPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_CrawlerFilesPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_CrawlerFilesPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_MAPIProfileName(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT put_MAPIProfileName(Platform::BSTR name) = 0;
    virtual Platform::HRESULT get_Schedules(Platform::IDispatch** schedules) = 0;
    virtual Platform::HRESULT get_CustomConverters(Platform::IDispatch** converters) = 0;
    virtual Platform::HRESULT get_SupportSiteUser(Platform::BSTR* user) = 0;
    virtual Platform::HRESULT put_SupportSiteUser(Platform::BSTR user) = 0;
    virtual Platform::HRESULT get_SupportSitePassword(Platform::BSTR* password) = 0;
    virtual Platform::HRESULT put_SupportSitePassword(Platform::BSTR password) = 0;
    // Any Global value by name, typed as its text reads (integer, decimal
    // or text); names with a dedicated property once it ran are refused.
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT get_Statistics(Platform::VARIANT_BOOL forceRefresh, Platform::IDispatch** statistics) = 0;

    // ---- Requests ----
    virtual Platform::HRESULT get_Version(Platform::BSTR* version) = 0;
    virtual Platform::HRESULT get_BuildNumber(std::int32_t* build) = 0;
    virtual Platform::HRESULT UpdateURIInitialValue(Platform::BSTR uri, float initialValue) = 0;
    virtual Platform::HRESULT RefreshLinksRanking() = 0;
    virtual Platform::HRESULT CommitCurrentTransaction() = 0;
    virtual Platform::HRESULT ShrinkIndexes() = 0;
    virtual Platform::HRESULT CancelShrinkIndexes() = 0;
    virtual Platform::HRESULT FlushAllDocuments() = 0;
    virtual Platform::HRESULT Shutdown() = 0;
    virtual Platform::HRESULT UpdateFileSecurityCache() = 0;
    // An array of VARIANTs from 0, one VT_BSTR per profile name.
    virtual Platform::HRESULT get_MAPIProfiles(Platform::SAFEARRAY** profiles) = 0;
    virtual Platform::HRESULT get_DefaultMAPIProfile(Platform::BSTR* profile) = 0;
    // `collections` is an array of texts (or a reference to one).
    virtual Platform::HRESULT GetQueryStatistics(Platform::DATE* beginDate, Platform::DATE* endDate,
                                                 Platform::VARIANT collections, std::int16_t* physicalIndexId,
                                                 Platform::IDispatch** statistics) = 0;
    virtual Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT get_QueryHighlighterConfig(Platform::IDispatch** config) = 0;
    virtual Platform::HRESULT get_ServiceDomain(Platform::BSTR* domain) = 0;
    virtual Platform::HRESULT get_ServiceUser(Platform::BSTR* user) = 0;
    virtual Platform::HRESULT get_ServiceRunningUnderLSA(Platform::VARIANT_BOOL* system) = 0;
    virtual Platform::HRESULT TestMailAlert() = 0;
    virtual Platform::HRESULT RefreshCustomConverter(Platform::BSTR name) = 0;
    virtual Platform::HRESULT RefreshPostConversion() = 0;

protected:
    ~IAdmin() = default;
};

} // namespace KytoAdmin
