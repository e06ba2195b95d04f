#pragma once
// COMAdmin, the root administration object ("KytoAdmin.Admin.3.0"): the
// one object a client creates from outside the server (IAdmin,
// KytoAdminInterfaces.h).
//
// It connects to one instance on one host through one InstanceConnection,
// or, while the host's service waits for its first-time setup, to the
// service's first-time-setup pipe (exactly one of the two is set while it
// is connected, neither while it is not). It keeps the instance's root and
// Global sections as last fetched, and the one pending change request that
// every object under it appends to; ApplyChanges sends that request (code
// 5), DiscardChanges drops it and what was handed out.
//
// Free-threaded: every method holds the object's lock for its run
// (ShrinkIndexes alone runs without it); the connection and the
// first-time-setup pipe are also read and replaced under a small guard of
// their own, which that one method takes. Lock order: the root, then a
// collection, then an element, then the connection for one exchange.

#include "HighlighterLock.h"

#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIds.h>
#include <KytoAdmin/KytoAdminInterfaces.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace KytoAdmin {

// A collection the root keeps: its reference, and what the root's apply
// and discard do to it.
struct RootCollection {
    Vorsk::SmartPtr<Platform::IDispatch> object;
    // Run after a successful apply (empty: the collection is not told).
    std::function<void()> changesApplied;
    // Run by a discard.
    std::function<void()> invalidate;

    bool Loaded() const { return !object.IsNull(); }

    // A collection class C (an AdminIDCollection, or one with its own
    // Invalidate) kept through its dispatch interface I.
    template <class I, class C>
    static RootCollection Of(C* collection, bool toldOfApplies)
    {
        RootCollection kept;
        kept.object = Vorsk::SmartPtr<Platform::IDispatch>(static_cast<I*>(collection));
        if (toldOfApplies)
            kept.changesApplied = [collection] { collection->ChangesApplied(); };
        kept.invalidate = [collection] { collection->Invalidate(); };
        return kept;
    }
};

class COMAdmin : public VorskCOM::FTMDispatchObject<COMAdmin, Admin, IAdmin, 3, 0> {
public:
    enum class Child { PHYSICAL_INDEXES, CONVERTERS, SCHEDULES, CUSTOM_CONVERTERS };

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
    Platform::HRESULT RefreshPostConversion() override;

    // ---- For the objects of the tree ----

    // The connection (empty while not connected to an instance), read under
    // the small guard.
    KYTOADMIN_EXPORT InstanceConnectionPtr Connection() const;
    const ChangeRequestPtr& PendingChanges() const { return m_PendingChanges; }
    const SectionPtr& RootSection() const { return m_RootSection; }
    const SectionPtr& GlobalSection() const { return m_GlobalSection; }
    // Keeps a collection of the root (its getter's), replacing what was kept.
    KYTOADMIN_EXPORT void KeepChild(Child child, RootCollection collection);
    KYTOADMIN_EXPORT const RootCollection& KeptChild(Child child) const;
    // The lock of the "QueryHighlighter" section, which every settings
    // object the root hands out shares (HighlighterLock.h).
    const HighlighterLock& QueryHighlighterLock() const { return m_HighlighterLock; }

private:
    // Replaces the root and Global sections by the instance's.
    void LoadRootSection();
    void LoadGlobalSection();
    // Code 3 for `path`, reported as the section loads report.
    SectionPtr FetchSection(const std::u16string& path);
    // Ends the session with code 2002 and drops the connection, or drops
    // the first-time-setup pipe.
    void EndSession();
    void SetConnection(const InstanceConnectionPtr& connection);
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> SetupPipe() const;
    void SetSetupPipe(const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>& pipe);
    RootCollection& ChildField(Child child);
    // 0x80040203 without a connection.
    InstanceConnectionPtr RequireConnection() const;

    // ---- Settings ----
    // Appends a value name with a dedicated property (each once, exactly).
    void RegisterDedicated(const std::u16string& name);
    // Message 8 when the object is invalid (never, for the root).
    void CheckValid() const;
    // Message 18 for a name that has a dedicated property that ran.
    void CheckNotDedicated(Platform::BSTR name) const;
    Platform::HRESULT GetGlobalBool(const std::u16string& name, Platform::VARIANT_BOOL* flag);
    Platform::HRESULT PutGlobalBool(const std::u16string& name, Platform::VARIANT_BOOL flag);
    Platform::HRESULT GetGlobalText(const std::u16string& name, Platform::BSTR* text);
    Platform::HRESULT PutGlobalText(const std::u16string& name, Platform::BSTR text);
    Platform::HRESULT GetAccounts(const std::u16string& name, Platform::BSTR* accounts);
    Platform::HRESULT PutAccounts(const std::u16string& name, Platform::BSTR accounts);

    // ---- Requests ----
    // How an error answer of a command is reported.
    enum class AnswerRule {
        FAIL,       // its text (the system's for none) with E_FAIL
        OWN_CODE,   // its text with its own code, E_FAIL for none
        IF_TEXT,    // its text with its own code (E_UNEXPECTED for none);
                    // an error without a text is a success
    };
    // Sends `code` with `request` and checks its answer by `rule`.
    template <class Request>
    void Command(std::uint32_t code, const Request& request, AnswerRule rule);
    void CheckAnswer(const Tolvan::ResultDefaultCommand& result, AnswerRule rule) const;
    // Fills the service-account cache once.
    void LoadServiceAccount();

    // The connection and the first-time-setup pipe, under m_Guard.
    mutable std::mutex m_Guard;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_FirstTimeSetupPipe;
    std::string m_Host;
    std::string m_Instance;
    bool m_Impersonate = false;
    std::u16string m_ClientText;
    std::u16string m_ServiceDomain;
    std::u16string m_ServiceUser;
    bool m_ServiceRunningUnderLSA = false;
    bool m_ServiceAccountLoaded = false;
    SectionPtr m_RootSection;
    SectionPtr m_GlobalSection;
    const ChangeRequestPtr m_PendingChanges{new Tolvan::RequestChangeConfig};
    InstanceConnectionPtr m_Connection;
    RootCollection m_PhysicalIndexes;
    RootCollection m_Converters;
    RootCollection m_Schedules;
    RootCollection m_CustomConverters;
    std::vector<std::u16string> m_DedicatedProperties;
    bool m_IsValid = true;
    const HighlighterLock m_HighlighterLock = NewHighlighterLock();
};

} // namespace KytoAdmin
