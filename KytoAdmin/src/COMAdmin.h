#pragma once
// COMAdmin, the root administration object ("KytoAdmin.Admin.3.0"): the
// one object a client creates from outside the server (IAdmin,
// KytoAdminInterfaces.h). Free-threaded: every method holds the object's
// lock for its run.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIds.h>
#include <KytoAdmin/KytoAdminInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoAdmin {

class COMAdmin : public VorskCOM::FTMDispatchObject<COMAdmin, Admin, IAdmin, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    COMAdmin();
    ~COMAdmin();

    Platform::HRESULT Connect(Platform::BSTR host, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate, Platform::BSTR clientText) override;
    Platform::HRESULT Disconnect() override;
    Platform::HRESULT FirstTimeSetup(Platform::BSTR indexFilesPath, Platform::BSTR logFilesPath, Platform::BSTR converterFilesPath, Platform::BSTR crawlerFilesPath, Platform::BSTR cacheFilesPath, Platform::BSTR configFilesPath) override;
    Platform::HRESULT ApplyChanges(Platform::BSTR* changeType) override;
    Platform::HRESULT DiscardChanges() override;
    Platform::HRESULT get_PhysicalIndexes(Platform::IDispatch** indexes) override;
    Platform::HRESULT get_Converters(Platform::IDispatch** converters) override;
    Platform::HRESULT get_Connected(Platform::VARIANT_BOOL* connected) override;
    Platform::HRESULT get_Configured(Platform::VARIANT_BOOL* configured) override;
    Platform::HRESULT get_State(std::int32_t* state) override;
    Platform::HRESULT put_State(std::int32_t state) override;
    Platform::HRESULT get_QueriesDisabled(Platform::VARIANT_BOOL* disabled) override;
    Platform::HRESULT put_QueriesDisabled(Platform::VARIANT_BOOL disabled) override;
    Platform::HRESULT get_CrawlingPaused(Platform::VARIANT_BOOL* paused) override;
    Platform::HRESULT put_CrawlingPaused(Platform::VARIANT_BOOL paused) override;
    Platform::HRESULT get_Administrators(Platform::BSTR* accounts) override;
    Platform::HRESULT put_Administrators(Platform::BSTR accounts) override;
    Platform::HRESULT get_Impersonators(Platform::BSTR* accounts) override;
    Platform::HRESULT put_Impersonators(Platform::BSTR accounts) override;
    Platform::HRESULT get_LogFilesPath(Platform::BSTR* path) override;
    Platform::HRESULT put_LogFilesPath(Platform::BSTR path) override;
    Platform::HRESULT get_IndexFilesPath(Platform::BSTR* path) override;
    Platform::HRESULT put_IndexFilesPath(Platform::BSTR path) override;
    Platform::HRESULT get_ConverterFilesPath(Platform::BSTR* path) override;
    Platform::HRESULT put_ConverterFilesPath(Platform::BSTR path) override;
    Platform::HRESULT get_CrawlerFilesPath(Platform::BSTR* path) override;
    Platform::HRESULT put_CrawlerFilesPath(Platform::BSTR path) override;
    Platform::HRESULT get_MAPIProfileName(Platform::BSTR* name) override;
    Platform::HRESULT put_MAPIProfileName(Platform::BSTR name) override;
    Platform::HRESULT get_Schedules(Platform::IDispatch** schedules) override;
    Platform::HRESULT get_CustomConverters(Platform::IDispatch** converters) override;
    Platform::HRESULT get_SupportSiteUser(Platform::BSTR* user) override;
    Platform::HRESULT put_SupportSiteUser(Platform::BSTR user) override;
    Platform::HRESULT get_SupportSitePassword(Platform::BSTR* password) override;
    Platform::HRESULT put_SupportSitePassword(Platform::BSTR password) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT get_Statistics(Platform::VARIANT_BOOL forceRefresh, Platform::IDispatch** statistics) override;
    Platform::HRESULT get_Version(Platform::BSTR* version) override;
    Platform::HRESULT get_BuildNumber(std::int32_t* build) override;
    Platform::HRESULT UpdateURIInitialValue(Platform::BSTR uri, float initialValue) override;
    Platform::HRESULT RefreshLinksRanking() override;
    Platform::HRESULT CommitCurrentTransaction() override;
    Platform::HRESULT ShrinkIndexes() override;
    Platform::HRESULT CancelShrinkIndexes() override;
    Platform::HRESULT FlushAllDocuments() override;
    Platform::HRESULT Shutdown() override;
    Platform::HRESULT UpdateFileSecurityCache() override;
    Platform::HRESULT get_MAPIProfiles(Platform::SAFEARRAY** profiles) override;
    Platform::HRESULT get_DefaultMAPIProfile(Platform::BSTR* profile) override;
    Platform::HRESULT GetQueryStatistics(Platform::DATE* beginDate, Platform::DATE* endDate, Platform::VARIANT collections, std::int16_t* physicalIndexId, Platform::IDispatch** statistics) override;
    Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT get_QueryHighlighterConfig(Platform::IDispatch** config) override;
    Platform::HRESULT get_ServiceDomain(Platform::BSTR* domain) override;
    Platform::HRESULT get_ServiceUser(Platform::BSTR* user) override;
    Platform::HRESULT get_ServiceRunningUnderLSA(Platform::VARIANT_BOOL* system) override;
    Platform::HRESULT TestMailAlert() override;
    Platform::HRESULT RefreshCustomConverter(Platform::BSTR name) override;
    Platform::HRESULT RefreshPostConversion() override;};

} // namespace KytoAdmin
